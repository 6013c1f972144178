#include "app/VnRegisterTypes.h"

#include "core/object/VnTypeRecord.h"
#include "platform/VnPlatformTypes.h"

void VnRegisterAllTypes()
{
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
}
