// The core library's type registration: one line per type, in the order of
// the engine's type table. The application's start-up calls this (with the
// other libraries' registration functions) before anything else runs.
#include "core/VnCoreTypes.h"

#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnCoreImageDecoders.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/ramps/VnDefRamp.h"
#include "core/ramps/VnDefRampMultiPoint.h"
#include "core/ramps/VnRampManager.h"
#include "core/ramps/VnSgRamp.h"
#include "core/scene/VnDefSceneNode.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnFolderManager.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgManager.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/scene/VnTemplate.h"

// Each entry gives a type, its parent, its four-character class code, the slot of the manager it
// belongs to and a size. The slot is passed by address, so an entry can name a manager whose
// instance does not exist yet: VnDefNode refers to VnSgManager's slot before that manager's own
// entry. A parent may come later in the table as well, as VnSgNode does after VnSgTransformNode.
void VnRegisterCoreTypes()
{
    // When the registry declines the library, nothing below runs, the image decoders included.
    if (!VnTypeRecord::BeginLibraryRegistration("core")) return;

    // The root of the node types: it has no parent, and a null slot because no manager is named
    // for it.
    VN_ADD_NODE_TYPE(VnNodeBase, VnNoParentType, "VCNB", nullptr, VN_NODE_BASE_IMAGE_SIZE);
    // Registered as abstract, it serves as the parent of the manager types below.
    VN_ADD_ABSTRACT_NODE_TYPE(VnManagerBase, VnNodeBase, "VMMB", nullptr, 0);
    VN_ADD_NODE_TYPE(VnDefNode, VnNodeBase, "VBDN", &VnSgManager::ms_pInstance, VN_DEF_NODE_IMAGE_SIZE);
    // Chunk headers have a root of their own and do not descend from VnNodeBase; the scene and
    // template headers below derive from this one.
    VN_ADD_HEADER_TYPE(VnChunkHeaderBase, VnNoParentType, "VCHB", &VnSgManager::ms_pInstance,
                       VN_CHUNK_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefTransformNode, VnDefNode, "VDTN", nullptr, VN_DEF_TRANSFORM_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTransformNode, VnSgNode, "VSTn", nullptr, VN_SG_TRANSFORM_NODE_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnSgManager, VnManagerBase, "VSGM", &VnSgManager::ms_pInstance, 0);
    VN_ADD_NODE_TYPE(VnSgNode, VnNodeBase, "VCSN", &VnSgManager::ms_pInstance, VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnSceneGraphManager, VnManagerBase, "VSCM", &VnSceneGraphManager::ms_pInstance,
                        VN_SCENE_GRAPH_MANAGER_OBJECT_SIZE);
    // A scene takes three types under one manager: the definition, the header of its chunk and the
    // node in the scene graph.
    VN_ADD_NODE_TYPE(VnDefSceneNode, VnDefNode, "VSDN", &VnSceneGraphManager::ms_pInstance,
                     VN_DEF_SCENE_NODE_IMAGE_SIZE);
    VN_ADD_HEADER_TYPE(VnDefSceneHeader, VnChunkHeaderBase, "VSDH", &VnSceneGraphManager::ms_pInstance,
                       VN_DEF_SCENE_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgSceneNode, VnSgNode, "VSCN", &VnSceneGraphManager::ms_pInstance, VN_SG_SCENE_NODE_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnFolderManager, VnManagerBase, "VFLM", &VnFolderManager::ms_pInstance,
                        VN_FOLDER_MANAGER_OBJECT_SIZE);
    // Both folder types pass the size constants of their transform parents, so a folder type that
    // gains data of its own needs a new constant here.
    VN_ADD_NODE_TYPE(VnDefFolderNode, VnDefTransformNode, "VFLD", &VnFolderManager::ms_pInstance,
                     VN_DEF_TRANSFORM_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgFolderNode, VnSgTransformNode, "VFLS", &VnFolderManager::ms_pInstance,
                     VN_SG_TRANSFORM_NODE_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnRampManager, VnManagerBase, "VRRM", &VnRampManager::ms_pInstance, 0);
    // Every ramp definition below derives straight from VnDefRamp, the multi-point ones too. Those
    // that share a size constant, such as the linear and random ramps, must keep the same image
    // size; one that grows needs its own.
    VN_ADD_NODE_TYPE(VnDefRamp, VnDefNode, "VRRD", &VnRampManager::ms_pInstance, VN_DEF_RAMP_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgRamp, VnSgNode, "VRRI", &VnRampManager::ms_pInstance, VN_SG_RAMP_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefRampLinear, VnDefRamp, "VRLL", &VnRampManager::ms_pInstance, VN_DEF_RAMP_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefRampSinWave, VnDefRamp, "VRSW", &VnRampManager::ms_pInstance,
                     VN_DEF_RAMP_SIN_WAVE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefRampRandom, VnDefRamp, "VRRN", &VnRampManager::ms_pInstance, VN_DEF_RAMP_IMAGE_SIZE);
    // The only ramp with an instance type of its own beside VnSgRamp. Its code differs from its
    // definition's only in the case of the last letter (VRRn and VRRN), so codes must be compared
    // with case.
    VN_ADD_NODE_TYPE(VnSgRampRandom, VnSgRamp, "VRRn", &VnRampManager::ms_pInstance, VN_SG_RAMP_RANDOM_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefRampMultiPointLinear, VnDefRamp, "VRML", &VnRampManager::ms_pInstance,
                     VN_DEF_RAMP_MULTI_POINT_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefRampMultiPointBezier1D, VnDefRamp, "VRBO", &VnRampManager::ms_pInstance,
                     VN_DEF_RAMP_MULTI_POINT_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefRampMultiPointBezier2D, VnDefRamp, "VRBT", &VnRampManager::ms_pInstance,
                     VN_DEF_RAMP_BEZIER_2D_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefRampMultiPointVector4, VnDefRamp, "VRV4", &VnRampManager::ms_pInstance,
                     VN_DEF_RAMP_VECTOR4_IMAGE_SIZE);
    // This manager's slot is called ms_pSingleton, where the other managers here use ms_pInstance.
    VN_ADD_MANAGER_TYPE(VnMessageManager, VnManagerBase, "VMMM", &VnMessageManager::ms_pSingleton, 0);
    VN_ADD_MANAGER_TYPE(VnTemplateManager, VnManagerBase, "VTEM", &VnTemplateManager::ms_pInstance, 0);
    VN_ADD_HEADER_TYPE(VnDefTemplateHeader, VnChunkHeaderBase, "VTEH", &VnTemplateManager::ms_pInstance,
                       VN_DEF_TEMPLATE_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefTemplateNode, VnDefNode, "VTED", &VnTemplateManager::ms_pInstance,
                     VN_DEF_TEMPLATE_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTemplateNode, VnSgNode, "VTES", &VnTemplateManager::ms_pInstance,
                     VN_SG_TEMPLATE_NODE_OBJECT_SIZE);
    // The template types come in two pairs, one on the plain node bases and this one on the
    // transform bases. Its codes, VTET and VTEt, again differ only in case.
    VN_ADD_NODE_TYPE(VnDefTemplateTransformNode, VnDefTransformNode, "VTET", &VnTemplateManager::ms_pInstance,
                     VN_DEF_TEMPLATE_TRANSFORM_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTemplateTransformNode, VnSgTransformNode, "VTEt", &VnTemplateManager::ms_pInstance,
                     VN_SG_TEMPLATE_TRANSFORM_NODE_OBJECT_SIZE);

    // Behind the same guard as the types, so the decoders are registered only when the types are.
    VnRegisterCoreImageDecoders();
}
