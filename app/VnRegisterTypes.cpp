#include "app/VnRegisterTypes.h"

#include "anim/VnAnimTypes.h"
#include "core/VnCoreTypes.h"
#include "platform/VnPlatformTypes.h"

void VnRegisterAllTypes()
{
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
    VnRegisterAnimTypes();
}
