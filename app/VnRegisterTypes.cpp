#include "app/VnRegisterTypes.h"

#include "core/VnTypeRecord.h"

void VnRegisterAllTypes()
{
    VnRegisterCoreTypes();
}
