#include "app/VnRegisterTypes.h"

#include "core/object/VnTypeRecord.h"
#include "platform/VnPlatformTypes.h"
#include "render/core/VnRenderCoreTypes.h"

void VnRegisterAllTypes()
{
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
    VnRegisterRenderCoreTypes();
}
