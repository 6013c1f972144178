// The level-logic library's type registration: one line per type. The event
// node pair and every timeline event type live in the timeline manager's lists.
#include "logic/VnLogicTypes.h"

#include "audio/VnAudioManager.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnLibraryServices.h"
#include "logic/VnAnimationEvents.h"
#include "logic/VnCameraEvents.h"
#include "logic/VnDirectorNodes.h"
#include "logic/VnEventNodes.h"
#include "logic/VnLogicSeams.h"
#include "logic/VnScreenEvents.h"
#include "logic/VnScriptNodes.h"
#include "logic/VnSoundEvents.h"
#include "logic/VnTimeline.h"
#include "logic/VnTimelineEvents.h"
#include "logic/VnTriggerVolume.h"

// Adds this library's services, managers and node types to the registry. A node line gives the
// class, its parent, a four-character class id, the address of the owning manager's instance
// pointer and a size constant. Parents from this library stand above the types that derive from
// them; keep that order when adding one.
void VnRegisterLogicTypes()
{
    // Later calls for the same registry stop here, so neither services nor types are added twice.
    if (!VnTypeRecord::BeginLibraryRegistration("logic")) return;

    // The interfaces this library calls up through, for the start-up check of their providers.
    VN_LIBRARY_SERVICE_ADD(VnLogicGameServices);
    // The interface's methods have empty default bodies, so a missing provider raises no error
    // when an event calls it; this entry is what lets the start-up check know of it.
    VN_LIBRARY_SERVICE_ADD(VnLogicActorServices);

    // The address of the pointer is passed, not its value, so the manager need not exist yet. That
    // is also why the event pair can name this list before the timeline manager's own line further
    // down.
    VnManagerBase** ppTimelines = &VnTimelineManager::ms_pInstance;
    // VnDefEventNode::DeclareAttributes uses the same id for its "Add Event" menu item, so change
    // both together. The id differs from "VEVD" of the timeline event node only in the case of one
    // letter.
    VN_ADD_NODE_TYPE(VnDefEventNode, VnDefNode, "VEvD", ppTimelines, VN_DEF_NODE_IMAGE_SIZE);
    // The size constant goes by the core base class: types that descend from VnSgNode take this
    // one, those from VnSgTransformNode the transform one. Definitions follow the same scheme with
    // the IMAGE sizes.
    VN_ADD_NODE_TYPE(VnSgEventNode, VnSgNode, "VEvS", ppTimelines, VN_SG_NODE_OBJECT_SIZE);

    VnManagerBase** ppScripts = &VnScriptManager::ms_pInstance;
    // A manager is registered with size 0 and points at its own instance pointer.
    VN_ADD_MANAGER_TYPE(VnScriptManager, VnManagerBase, "VSPM", ppScripts, 0);
    VN_ADD_NODE_TYPE(VnDefScriptNode, VnDefNode, "VSPD", ppScripts, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgScriptNode, VnSgNode, "VSPS", ppScripts, VN_SG_NODE_OBJECT_SIZE);

    VnManagerBase** ppTriggers = &VnTriggerVolumeManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnTriggerVolumeManager, VnManagerBase, "VTVM", ppTriggers, 0);
    VN_ADD_NODE_TYPE(VnDefTriggerVolumeNode, VnDefTransformNode, "VTVD", ppTriggers, VN_DEF_TRANSFORM_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTriggerVolumeNode, VnSgTransformNode, "VTVS", ppTriggers, VN_SG_TRANSFORM_NODE_OBJECT_SIZE);
    // Watch groups share the trigger manager with the volumes but derive from the plain node
    // classes, hence the plain sizes.
    VN_ADD_NODE_TYPE(VnDefTriggerWatchGroupNode, VnDefNode, "VTGD", ppTriggers, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTriggerWatchGroupNode, VnSgNode, "VTGS", ppTriggers, VN_SG_NODE_OBJECT_SIZE);

    VN_ADD_MANAGER_TYPE(VnTimelineManager, VnManagerBase, "VTLM", ppTimelines, 0);
    VN_ADD_NODE_TYPE(VnDefTimelineNode, VnDefTransformNode, "VTLD", ppTimelines, VN_DEF_TRANSFORM_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimelineNode, VnSgTransformNode, "VTLS", ppTimelines, VN_SG_TRANSFORM_NODE_OBJECT_SIZE);
    // The two event bases come first because nearly every event type below names one of them as
    // its parent, definitions the first and instances the second.
    VN_ADD_NODE_TYPE(VnDefTimeLineEventNodeBase, VnDefNode, "VEVB", ppTimelines, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEventNodeBase, VnSgNode, "VE00", ppTimelines, VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefTimeLineEventNode, VnDefTimeLineEventNodeBase, "VEVD", ppTimelines, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEventNode, VnSgTimeLineEventNodeBase, "VEBS", ppTimelines, VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefTimeLineFlowControlEventNode, VnDefTimeLineEventNodeBase, "VEFD", ppTimelines,
                     VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineFlowControlEventNode, VnSgTimeLineEventNodeBase, "VEFS", ppTimelines,
                     VN_SG_NODE_OBJECT_SIZE);
    // Ids follow no rule that could be computed: this definition is "VE0a" and its instance
    // "VE03", while the camera cut uses "VE01" and "VE02". Check a new id against the whole list.
    VN_ADD_NODE_TYPE(VnDefTimeLineEvent_Attribute, VnDefTimeLineEventNodeBase, "VE0a", ppTimelines,
                     VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEvent_Attribute, VnSgTimeLineEventNodeBase, "VE03", ppTimelines,
                     VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefTimeLineEvent_CameraCut, VnDefTimeLineEventNodeBase, "VE01", ppTimelines,
                     VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEvent_CameraCut, VnSgTimeLineEventNodeBase, "VE02", ppTimelines,
                     VN_SG_NODE_OBJECT_SIZE);
    // Both halves derive from the camera cut's halves, not from the event bases, so a kind test
    // for a camera cut also accepts a static one.
    VN_ADD_NODE_TYPE(VnDefTimeLineEvent_CameraCutStatic, VnDefTimeLineEvent_CameraCut, "VE31", ppTimelines,
                     VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEvent_CameraCutStatic, VnSgTimeLineEvent_CameraCut, "VE32", ppTimelines,
                     VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefTimeLineEvent_FollowPath, VnDefTimeLineEventNodeBase, "VE04", ppTimelines,
                     VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEvent_FollowPath, VnSgTimeLineEventNodeBase, "VE05", ppTimelines,
                     VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefTimeLineEvent_CameraShake, VnDefTimeLineEventNodeBase, "VE06", ppTimelines,
                     VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEvent_CameraShake, VnSgTimeLineEventNodeBase, "VE07", ppTimelines,
                     VN_SG_NODE_OBJECT_SIZE);
    // The dialogue event reaches its actor through VnLogicActorServices, so without a provider the
    // line is not spoken.
    VN_ADD_NODE_TYPE(VnDefTimeLineEvent_ActorDialog, VnDefTimeLineEventNodeBase, "VE09", ppTimelines,
                     VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEvent_ActorDialog, VnSgTimeLineEventNodeBase, "VE10", ppTimelines,
                     VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefTimeLineEvent_Animation, VnDefTimeLineEventNodeBase, "VE11", ppTimelines,
                     VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEvent_Animation, VnSgTimeLineEventNodeBase, "VE12", ppTimelines,
                     VN_SG_NODE_OBJECT_SIZE);
    // In C++ the fade and time slide definitions derive from the template VnDefTimeLineEventOf;
    // the parent given here is the event base, so the template does not appear as a parent in the
    // record.
    VN_ADD_NODE_TYPE(VnDefTimeLineEvent_FullScreenFade, VnDefTimeLineEventNodeBase, "VE13", ppTimelines,
                     VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEvent_FullScreenFade, VnSgTimeLineEventNodeBase, "VE14", ppTimelines,
                     VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefTimeLineEvent_TimeSlide, VnDefTimeLineEventNodeBase, "VE15", ppTimelines,
                     VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEvent_TimeSlide, VnSgTimeLineEventNodeBase, "VE16", ppTimelines,
                     VN_SG_NODE_OBJECT_SIZE);
    // Audio events stay in the timeline manager's lists like the other events, unlike the
    // directors at the end, which go to the audio manager.
    VN_ADD_NODE_TYPE(VnDefTimeLineEvent_Audio, VnDefTimeLineEventNodeBase, "VE17", ppTimelines, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEvent_Audio, VnSgTimeLineEventNodeBase, "VE18", ppTimelines, VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefTimeLineEvent_Move, VnDefTimeLineEventNodeBase, "VE19", ppTimelines, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEvent_Move, VnSgTimeLineEventNodeBase, "VE20", ppTimelines, VN_SG_NODE_OBJECT_SIZE);
    // The cut-scene pair is the only one here whose parents are VnDefTimeLineEventNode and
    // VnSgTimeLineEventNode, so those two must be registered above it.
    VN_ADD_NODE_TYPE(VnDefTimeLineEvent_AnimationCutScene, VnDefTimeLineEventNode, "VE21", ppTimelines,
                     VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgTimeLineEvent_AnimationCutScene, VnSgTimeLineEventNode, "VE22", ppTimelines,
                     VN_SG_NODE_OBJECT_SIZE);

    // Directors schedule sounds: the audio manager owns them.
    VnManagerBase** ppAudio = &VnAudioManagerBase::ms_pInstance;
    // The audio manager has no type line of its own here, unlike the three managers above; only
    // its instance pointer is borrowed.
    VN_ADD_NODE_TYPE(VnDefDirectorNode, VnDefTransformNode, "VDID", ppAudio, VN_DEF_TRANSFORM_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgDirectorNode, VnSgTransformNode, "VDII", ppAudio, VN_SG_TRANSFORM_NODE_OBJECT_SIZE);
}
