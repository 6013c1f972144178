// The animation library's type registration: one line per type, in the order
// of the engine's type table.
#include "anim/VnAnimTypes.h"

#include "anim/VnAnimControllerNodes.h"
#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimationManager.h"
#include "anim/VnAnimatorNodes.h"
#include "anim/VnCutSceneManager.h"
#include "anim/VnSplineNodes.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnLibraryServices.h"

// Registers the animation library's types in one pass, then the decoders for stored images. It
// starts by asking the type records whether this library still has to be registered, and does
// nothing if not. Each type is added with its base, a four-character id, the variable of the
// manager it belongs to, and a size. Streams, animators and controllers go to the animation
// manager, while cut scenes and splines have managers of their own. The decoders come last and use
// the same ids as the types above them.
void VnRegisterAnimTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("anim")) return;

    // The interfaces this library calls up through, for the start-up check of their providers.
    VN_LIBRARY_SERVICE_ADD(VnCutSceneHost);

    // Passes the address of the manager variable, not its value. The variable starts out null, so
    // types can be tied to a manager that does not exist yet.
    VnManagerBase** ppManager = &VnAnimationManager::ms_pInstance;
    VN_ADD_NODE_TYPE(VnResAnimStreamNode, VnNodeBase, "VARN", ppManager, VN_RES_ANIM_STREAM_NODE_SIZE);
    VN_ADD_HEADER_TYPE(VnDefAnimHeader, VnChunkHeaderBase, "VADH", ppManager, VN_DEF_ANIM_HEADER_SIZE);
    VN_ADD_NODE_TYPE(VnDefAnimStreamNode, VnDefNode, "VADN", ppManager, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgAnimStreamNode, VnSgNode, "VASN", ppManager, VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_HEADER_TYPE(VnDefAnimatorHeader, VnChunkHeaderBase, "VMAD", ppManager, VN_DEF_ANIMATOR_HEADER_SIZE);
    VN_ADD_HEADER_TYPE(VnSgAnimatorHeader, VnChunkHeaderBase, "VMAI", ppManager, VN_SG_ANIMATOR_HEADER_SIZE);
    VN_ADD_NODE_TYPE(VnDefAnimatorNode, VnDefTransformNode, "VAMD", ppManager, VN_DEF_TRANSFORM_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgAnimatorNode, VnSgTransformNode, "VAMS", ppManager, VN_SG_TRANSFORM_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefACAnimNode, VnDefNode, "VAAD", ppManager, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefACStateNode, VnDefNode, "VASD", ppManager, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefAnimControllerNode, VnDefNode, "VATD", ppManager, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgAnimControllerNode, VnSgNode, "VATI", ppManager, VN_SG_NODE_OBJECT_SIZE);
    VnManagerBase** ppCutScenes = &VnAnimationCutsceneManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnAnimationCutsceneManager, VnManagerBase, "VCSM", ppCutScenes, 0);
    VN_ADD_NODE_TYPE(VnDefAnimationCutSceneNode, VnDefNode, "VCSD", ppCutScenes, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_MANAGER_TYPE(VnAnimationManager, VnManagerBase, "VANM", ppManager, 0);

    VnManagerBase** ppSplines = &VnSplineManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnSplineManager, VnManagerBase, "VSNM", ppSplines, 0);
    VN_ADD_NODE_TYPE(VnDefSplineElementNode, VnDefTransformNode, "VSNE", ppSplines, VN_DEF_TRANSFORM_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefSplineNode, VnDefTransformNode, "VSND", ppSplines, VN_DEF_TRANSFORM_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgSplineNode, VnSgTransformNode, "VSNS", ppSplines, VN_SG_TRANSFORM_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnSgSplineElementNode, VnSgTransformNode, "VSNT", ppSplines, VN_SG_TRANSFORM_NODE_OBJECT_SIZE);

    // The stored records binary node files carry.
    VnRegisterImageDecoder(VN_CLASSID("VARN"), [](VnObjectBase* p, const VnStoredImage& image) {
        // The cast is unchecked and relies on the id: an object reaching the VARN decoder must be
        // the class registered under VARN above. The same pairing holds for VADH and VMAD, so an
        // id changed in one place must change in both. The decoder's result is passed on as it is.
        return static_cast<VnResAnimStreamNode*>(p)->DecodeImage(image.GetData(), image.GetSize());
    });
    VnRegisterImageDecoder(VN_CLASSID("VADH"), [](VnObjectBase* p, const VnStoredImage& image) {
        return static_cast<VnDefAnimHeader*>(p)->DecodeImage(image.GetData(), image.GetSize());
    });
    VnRegisterImageDecoder(VN_CLASSID("VMAD"), [](VnObjectBase* p, const VnStoredImage& image) {
        return static_cast<VnDefAnimatorHeader*>(p)->DecodeImage(image.GetData(), image.GetSize());
    });
}
