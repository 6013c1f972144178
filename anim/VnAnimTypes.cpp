// The animation library's type registration: one line per type, in the order
// of the engine's type table. Controllers and cut-scenes register here when
// they exist.
#include "anim/VnAnimTypes.h"

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimationManager.h"
#include "anim/VnAnimatorNodes.h"
#include "core/object/VnTypeRecord.h"

void VnRegisterAnimTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("anim")) return;

    VnManagerBase** ppManager = &VnAnimationManager::ms_pInstance;
    VnTypeRecord::AddNodeType(&VnResAnimStreamNode::ms_pTypeRecord, "VnResAnimStreamNode", &VnNodeBase::ms_pTypeRecord,
                              VN_CLASSID("VARN"), ppManager, VN_RES_ANIM_STREAM_NODE_SIZE,
                              &VnResAnimStreamNode::CreateObject);
    VnTypeRecord::AddHeaderType(&VnDefAnimHeader::ms_pTypeRecord, "VnDefAnimHeader", &VnChunkHeaderBase::ms_pTypeRecord,
                                VN_CLASSID("VADH"), ppManager, VN_DEF_ANIM_HEADER_SIZE, &VnDefAnimHeader::CreateObject);
    VnTypeRecord::AddNodeType(&VnDefAnimStreamNode::ms_pTypeRecord, "VnDefAnimStreamNode", &VnDefNode::ms_pTypeRecord,
                              VN_CLASSID("VADN"), ppManager, VN_DEF_NODE_IMAGE_SIZE,
                              &VnDefAnimStreamNode::CreateObject);
    VnTypeRecord::AddNodeType(&VnSgAnimStreamNode::ms_pTypeRecord, "VnSgAnimStreamNode", &VnSgNode::ms_pTypeRecord,
                              VN_CLASSID("VASN"), ppManager, VN_SG_NODE_OBJECT_SIZE, &VnSgAnimStreamNode::CreateObject);
    VnTypeRecord::AddHeaderType(&VnDefAnimatorHeader::ms_pTypeRecord, "VnDefAnimatorHeader",
                                &VnChunkHeaderBase::ms_pTypeRecord, VN_CLASSID("VMAD"), ppManager,
                                VN_DEF_ANIMATOR_HEADER_SIZE, &VnDefAnimatorHeader::CreateObject);
    VnTypeRecord::AddHeaderType(&VnSgAnimatorHeader::ms_pTypeRecord, "VnSgAnimatorHeader",
                                &VnChunkHeaderBase::ms_pTypeRecord, VN_CLASSID("VMAI"), ppManager,
                                VN_SG_ANIMATOR_HEADER_SIZE, &VnSgAnimatorHeader::CreateObject);
    VnTypeRecord::AddNodeType(&VnDefAnimatorNode::ms_pTypeRecord, "VnDefAnimatorNode",
                              &VnDefTransformNode::ms_pTypeRecord, VN_CLASSID("VAMD"), ppManager,
                              VN_DEF_TRANSFORM_NODE_IMAGE_SIZE, &VnDefAnimatorNode::CreateObject);
    VnTypeRecord::AddNodeType(&VnSgAnimatorNode::ms_pTypeRecord, "VnSgAnimatorNode", &VnSgTransformNode::ms_pTypeRecord,
                              VN_CLASSID("VAMS"), ppManager, VN_SG_TRANSFORM_NODE_OBJECT_SIZE,
                              &VnSgAnimatorNode::CreateObject);
    // (VnDefACAnimNode, VnDefACStateNode, VnDefAnimControllerNode, VnSgAnimControllerNode,
    // VnAnimationCutsceneManager and VnDefAnimationCutSceneNode register here when they exist)
    VnTypeRecord::AddManagerType(&VnAnimationManager::ms_pTypeRecord, "VnAnimationManager",
                                 &VnManagerBase::ms_pTypeRecord, VN_CLASSID("VANM"), ppManager, 0,
                                 &VnAnimationManager::CreateObject);
}
