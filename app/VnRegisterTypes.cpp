#include "app/VnRegisterTypes.h"

#include "anim/VnAnimTypes.h"
#include "core/VnCoreTypes.h"
#include "logic/VnLogicTypes.h"
#include "platform/VnPlatformTypes.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"

void VnRegisterAllTypes()
{
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
    VnRegisterRenderCoreTypes();
    VnRegisterRenderMaterialsTypes();
    VnRegisterRenderSceneTypes();
    VnRegisterRenderDebugDrawTypes();
    VnRegisterAnimTypes();
    VnRegisterLogicTypes();
}
