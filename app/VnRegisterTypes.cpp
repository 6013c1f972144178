#include "app/VnRegisterTypes.h"

#include "core/VnCoreTypes.h"
#include "platform/VnPlatformTypes.h"

void VnRegisterAllTypes()
{
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
}
