#include "tests/support/engine/VnTestRegistry.h"

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeDeleteQueue.h"
#include "core/object/VnTypeRecord.h"

void VnTestRegistryBegin()
{
    VnTypeRecord::DestroyAll();
    VnApplicationBase::ResetBufferIndices();
}

void VnTestRegistryEnd(VnApplicationBase* pApp)
{
    pApp->GetDeleteQueue()->Flush(-1);
    pApp->ReleaseTypes();
    VnTypeRecord::DestroyAll();
}

int VnTestRegisterAndInstantiate(VnApplicationBase& rApp, std::initializer_list<VnTestRegistration> registrations)
{
    for (const VnTestRegistration& registration : registrations) registration();
    return rApp.InstantiateTypes();
}

VnTestRegisteredTypes::VnTestRegisteredTypes(std::initializer_list<VnTestRegistration> registrations)
{
    VnTestRegistryBegin();
    for (const VnTestRegistration& registration : registrations) registration();
}

VnTestRegisteredTypes::~VnTestRegisteredTypes() { VnTypeRecord::DestroyAll(); }
