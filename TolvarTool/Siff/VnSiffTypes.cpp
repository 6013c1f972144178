/*
 * Adds the UI manager and its scene-graph node to the engine's type records.
 */
#include "TolvarTool/Siff/VnSiffTypes.h"

#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "core/object/VnTypeRecord.h"

void VnRegisterSiffTypes()
{
    // When this answers false, the call adds neither type.
    if (!VnTypeRecord::BeginLibraryRegistration("siff")) return;
    VN_ADD_MANAGER_TYPE(VnTolvarToolManager, VnManagerBase, "VTTM", &VnTolvarToolManager::ms_pInstance, 0);
    VN_ADD_NODE_TYPE(VnTolvarToolNode, VnSgNode, "VTTN", &VnTolvarToolManager::ms_pInstance, 0);
}
