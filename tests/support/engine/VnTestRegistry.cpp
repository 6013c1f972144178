/*
 * Empties, fills and checks the type registry, which is shared by the whole process, so each test
 * has to start and leave it empty. Registration comes before instantiation, and the records are
 * destroyed last.
 */
#include "tests/support/engine/VnTestRegistry.h"

#include <gtest/gtest.h>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnClassId.h"
#include "core/object/VnNodeDeleteQueue.h"
#include "core/object/VnTypeRecord.h"

void VnTestRegistryBegin()
{
    VnTypeRecord::DestroyAll();
    VnApplicationBase::ResetBufferIndices();
}

void VnTestRegistryEnd(VnApplicationBase* pApp)
{
    // Queued nodes are deleted and the application lets go of its types while the records are
    // still there; destroying the records first would pull them from under both.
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

void VnTestExpectKinds(std::span<const VnTestKindRow> rows)
{
    for (const VnTestKindRow& row : rows) {
        // A missing record ends the whole check here, since the lines below read through it; a
        // wrong id or parent is reported and the loop goes on.
        ASSERT_NE(row.pRecord, nullptr) << row.pcId;
        // Four letters and a closing zero.
        char acId[5] = {};
        VnClassIdToText(row.pRecord->GetClassId(), acId);
        EXPECT_STREQ(acId, row.pcId);
        EXPECT_EQ(row.pRecord->GetParent(), row.pParent) << row.pcId;
    }
}
