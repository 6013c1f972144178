#include "render/debugdraw/VnRenderDebugDrawTypes.h"

#include "core/object/VnTypeRecord.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"

void VnRegisterRenderDebugDrawTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("render_debugdraw")) return;
    VN_ADD_MANAGER_TYPE(VnPrimManager, VnManagerBase, "VPSM", &VnPrimManager::ms_pInstance, 0);
    VN_ADD_MANAGER_TYPE(VnDebugManager, VnManagerBase, "VDBM", &VnDebugManager::ms_pInstance, 0);
}
