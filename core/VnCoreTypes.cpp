// The core library's type registration: one line per type, in the order of
// the engine's type table. The application's start-up calls this (with the
// other libraries' registration functions) before anything else runs.
#include "core/VnCoreTypes.h"

#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefSceneNode.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnFolderManager.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgManager.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/scene/VnSgTransformNode.h"

void VnRegisterCoreTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("core")) return;

    VN_ADD_NODE_TYPE(VnNodeBase, VnNoParentType, "VCNB", nullptr, VN_NODE_BASE_IMAGE_SIZE);
    VN_ADD_ABSTRACT_NODE_TYPE(VnManagerBase, VnNodeBase, "VMMB", nullptr, 0);
    VN_ADD_NODE_TYPE(VnDefNode, VnNodeBase, "VBDN", &VnSgManager::ms_pInstance, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_HEADER_TYPE(VnChunkHeaderBase, VnNoParentType, "VCHB", &VnSgManager::ms_pInstance,
                       VN_CHUNK_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefTransformNode, VnDefNode, "VDTN", nullptr, VN_DEF_TRANSFORM_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTransformNode, VnSgNode, "VSTn", nullptr, VN_SG_TRANSFORM_NODE_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnSgManager, VnManagerBase, "VSGM", &VnSgManager::ms_pInstance, 0);
    VN_ADD_NODE_TYPE(VnSgNode, VnNodeBase, "VCSN", &VnSgManager::ms_pInstance, VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnSceneGraphManager, VnManagerBase, "VSCM", &VnSceneGraphManager::ms_pInstance,
                        VN_SCENE_GRAPH_MANAGER_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefSceneNode, VnDefNode, "VSDN", &VnSceneGraphManager::ms_pInstance,
                     VN_DEF_SCENE_NODE_IMAGE_SIZE);
    VN_ADD_HEADER_TYPE(VnDefSceneHeader, VnChunkHeaderBase, "VSDH", &VnSceneGraphManager::ms_pInstance,
                       VN_DEF_SCENE_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgSceneNode, VnSgNode, "VSCN", &VnSceneGraphManager::ms_pInstance, VN_SG_SCENE_NODE_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnFolderManager, VnManagerBase, "VFLM", &VnFolderManager::ms_pInstance,
                        VN_FOLDER_MANAGER_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefFolderNode, VnDefTransformNode, "VFLD", &VnFolderManager::ms_pInstance,
                     VN_DEF_TRANSFORM_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgFolderNode, VnSgTransformNode, "VFLS", &VnFolderManager::ms_pInstance,
                     VN_SG_TRANSFORM_NODE_OBJECT_SIZE);
    // (ramp and template types register here when they exist)
    VN_ADD_MANAGER_TYPE(VnMessageManager, VnManagerBase, "VMMM", &VnMessageManager::ms_pSingleton, 0);
}
