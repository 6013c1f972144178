/*
 * Registers the debug drawing library's three managers and seven node types with the type system,
 * unless the library guard refuses. The primitive and debug managers are each tied to their own
 * instance pointer, while the gadget manager and the node types all share the gadget manager's.
 */
#include "render/debugdraw/VnRenderDebugDrawTypes.h"

#include "core/object/VnTypeRecord.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnGadgets.h"
#include "render/debugdraw/VnPrimManager.h"

void VnRegisterRenderDebugDrawTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("render_debugdraw")) return;
    VN_ADD_MANAGER_TYPE(VnPrimManager, VnManagerBase, "VPSM", &VnPrimManager::ms_pInstance, 0);
    VN_ADD_MANAGER_TYPE(VnDebugManager, VnManagerBase, "VDBM", &VnDebugManager::ms_pInstance, 0);
    // The address of the static pointer is passed on, not its present value.
    VnManagerBase** ppGadgets = &VnGadgetManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnGadgetManager, VnManagerBase, "VGTM", ppGadgets, 0);
    VN_ADD_NODE_TYPE(VnSgGadNode, VnSgEntityNode, "VGGI", ppGadgets, 0);
    VN_ADD_NODE_TYPE(VnDefGridNode, VnDefRuntimeEntityNode, "VGGD", ppGadgets, 0);
    VN_ADD_NODE_TYPE(VnDefCube, VnDefRuntimeEntityNode, "VGGC", ppGadgets, 0);
    VN_ADD_NODE_TYPE(VnDefControllerNode, VnDefNode, "VGCD", ppGadgets, 0);
    VN_ADD_NODE_TYPE(VnSgControllerNode, VnSgNode, "VGCI", ppGadgets, 0);
    VN_ADD_NODE_TYPE(VnDefLabel, VnDefTransformNode, "VGGL", ppGadgets, 0);
    VN_ADD_NODE_TYPE(VnSgLabel, VnSgTransformNode, "VGGl", ppGadgets, 0);
}
