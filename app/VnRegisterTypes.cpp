#include "app/VnRegisterTypes.h"

#include "core/VnTypeRecord.h"
#include "platform/VnPlatformTypes.h"

void VnRegisterAllTypes()
{
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
}
