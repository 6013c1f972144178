/*
 * Plays cut-scenes by loading a workspace, hanging instances of its definitions under live
 * animators, areas or the scene root, and undoing that afterwards. LoadCutScene creates a
 * definition whose Assemble turns the workspace's nodes into entries; an entry pairs an instance
 * with its target and, for streams, saves the state of the nodes it will drive. StartCutScene
 * loads on demand and attaches the entries, and EndCutScene detaches them and puts nodes and
 * actors back. Preparation happens once at loading, so the saved state serves repeated plays,
 * while the actors' former parents are recorded at each start and dropped at the end. The free
 * functions reach the file, area, camera, window, clock and message managers and mostly do nothing
 * when a manager is absent.
 */
#include "anim/VnCutSceneManager.h"

#include <cstdlib>
#include <cstring>
#include <functional>

#include "anim/VnAnimControllerNodes.h"
#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimationManager.h"
#include "anim/VnAnimatorNodes.h"
#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttributeTrack.h"
#include "core/object/VnMessage.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnAttributeTrackServices.h"
#include "core/seams/VnLibraryServices.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManagerBase.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/visibility/VnArea.h"

namespace
{
constexpr VnClassId kEntityClass = VN_CLASSID("VSEN");
constexpr VnClassId kAreaClass = VN_CLASSID("VSAN");
constexpr VnClassId kActorClass = VN_CLASSID("VARS");
// Bit in a stream definition's m_uiFlags that BindStream clears before the stream's instance is
// made.
constexpr uint32_t kPlayLooped = 1u;

// Climbs the type records from the node's own type to the root, so classes derived from the wanted
// one match too. Comparing ids means the class itself need not be declared here.
bool HasClassInChain(const VnNodeBase* pNode, VnClassId cClassId)
{
    if (!pNode) return false;
    for (const VnTypeRecord* pType = pNode->GetTypeRecord(); pType; pType = pType->GetParent())
        if (pType->GetClassId() == cClassId) return true;
    return false;
}

// The text after the first occurrence of pcMark (the whole text when it is missing).
const char* After(const char* pcText, const char* pcMark)
{
    const char* pc = std::strstr(pcText, pcMark);
    return pc ? pc + std::strlen(pcMark) : pcText;
}

// Like After but ignoring case, and likewise returns the whole text when the mark is missing. The
// result points into pcText and is valid no longer than that text.
const char* AfterNoCase(const char* pcText, const char* pcMark)
{
    const size_t uiMark = std::strlen(pcMark);
    for (const char* pc = pcText; *pc; ++pc)
        if (VnStrnicmp(pc, pcMark, uiMark) == 0) return pc + uiMark;
    return pcText;
}

// Every node below pRoot (not pRoot itself), depth first.
void ForEachBelow(VnSgNode* pRoot, const std::function<void(VnSgNode*)>& visit)
{
    // The next sibling is read after the visit and the recursion, so a visitor must not unlink or
    // move the node it is given. A null root visits nothing.
    for (VnSgNode* pChild = pRoot ? pRoot->GetFirstChild() : nullptr; pChild; pChild = pChild->GetNextSibling()) {
        visit(pChild);
        ForEachBelow(pChild, visit);
    }
}

// The node itself counts as below: IsBelow(p, p) is true. A null ancestor gives false, because the
// loop ends before p becomes null.
bool IsBelow(const VnSgNode* pNode, const VnNodeBase* pAncestor)
{
    for (const VnSgNode* p = pNode; p; p = p->GetParent())
        if (p == pAncestor) return true;
    return false;
}

VnSgTransformNode* AsTransform(VnNodeBase* pNode)
{
    return pNode && pNode->IsKindOf(VnSgTransformNode::ms_pTypeRecord) ? static_cast<VnSgTransformNode*>(pNode)
                                                                       : nullptr;
}

VnSgAnimatorNode* AsAnimator(VnNodeBase* pNode)
{
    return pNode && pNode->IsKindOf(VnSgAnimatorNode::ms_pTypeRecord) ? static_cast<VnSgAnimatorNode*>(pNode) : nullptr;
}

// An animator whose definition has no bounds extras (those keep their own channel records).
VnSgAnimatorNode* PlainAnimator(VnNodeBase* pNode)
{
    // An animator without a definition also counts as plain; null comes back for a node that is no
    // animator or whose rig has bounds extras.
    VnSgAnimatorNode* pAnimator = AsAnimator(pNode);
    if (!pAnimator) return nullptr;
    const VnDefAnimatorNode* pDefinition = pAnimator->GetAnimatorDefinition();
    return pDefinition && pDefinition->HasBoundsExtras() ? nullptr : pAnimator;
}

// The streams and controllers below the node play (or not).
void EnableAnimationBelow(VnSgNode* pRoot, bool bEnable)
{
    ForEachBelow(pRoot, [bEnable](VnSgNode* pNode) {
        if (!pNode->IsKindOf(VnSgAnimStreamNode::ms_pTypeRecord) &&
            !pNode->IsKindOf(VnSgAnimControllerNode::ms_pTypeRecord))
            return;
        if (bEnable)
            pNode->SetBaseFlagBits(VN_BF_ENABLED);
        else
            pNode->ClearBaseFlagBits(VN_BF_ENABLED);
    });
}

void SendText(VnNodeBase* pNode, const char* pcText)
{
    VnMessage message;
    message.SetText(VnString(pcText));
    pNode->OnMessage(message);
}

VnFileManagerBase* FileManager()
{
    VnApplication* pApp = VnGetPlatformApplication();
    return pApp ? VnNodeAs<VnFileManagerBase>(pApp->GetFileManager()) : nullptr;
}

VnSgCameraNode* AsCamera(VnNodeBase* pNode) { return VnNodeAs<VnSgCameraNode>(pNode); }

// Neutral values: scale one, the rest zero. EndActiveCutScene calls this once a node's placement
// has been written into its local matrix.
void ResetManipulators(VnSgTransformNode* pNode)
{
    pNode->m_vRotation = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    pNode->m_vScale = VnVector4(1.0f, 1.0f, 1.0f, 0.0f);
    pNode->m_vTranslate = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    pNode->m_vShear = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
}
} // namespace

VN_LIBRARY_SERVICE_DEFINE(VnCutSceneHost)

// --- the managers below ---------------------------------------------------

int VnCutSceneFileExists(const char* pcName)
{
    VnFileManagerBase* pFiles = FileManager();
    return pFiles && pcName ? pFiles->FileExists(pcName) : 0;
}

// On failure returns 0 and leaves nodes untouched. A loaded workspace that is not a file node
// still returns 1 with nodes unchanged, so callers empty the list first.
int VnCutSceneLoadWorkspace(const char* pcName, VnNodeRef& workspace, std::vector<VnNodeRef>& nodes)
{
    VnFileManagerBase* pFiles = FileManager();
    if (!pFiles || !pFiles->LoadFile(workspace, pcName, 0, nullptr, nullptr, nullptr) || !workspace) return 0;
    if (auto* pFile = VnNodeAs<VnDefFileNode>(workspace.Get())) nodes = pFile->GetDefinitions();
    return 1;
}

// Takes the first area definition that has an instance and whose name contains the key in any
// case, and returns its first instance. Definitions without instances are passed over, so a later
// match can still be found.
VnSgNode* VnCutSceneFindArea(const char* pcKey)
{
    VnAreaManager* pAreas = VnAreaManager::GetInstance();
    if (!pAreas || !pcKey) return nullptr;
    for (VnNodeBase* pNode = pAreas->GetFirstDefNode(); pNode; pNode = VnManagerBase::NextDef(pNode)) {
        auto* pDef = VnNodeAs<VnDefAreaNode>(pNode);
        if (pDef && pDef->GetInstanceCount() && VnStrContainsNoCase(pDef->GetNameOrNoName(), pcKey))
            return pDef->GetInstances()[0];
    }
    return nullptr;
}

VnSgNode* VnCutSceneDefaultSceneRoot()
{
    VnSceneGraphManager* pScenes = VnSceneGraphManager::GetInstance();
    return pScenes ? pScenes->GetDefaultScene() : nullptr;
}

VnSgCameraNode* VnCutSceneDefaultCamera()
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    return pCameras ? pCameras->GetDefaultCamera() : nullptr;
}

// Does nothing unless both nodes are cameras, so callers may pass whatever node they have.
void VnCutSceneReplaceCamera(VnNodeBase* pNew, VnNodeBase* pOld)
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (pWindows && AsCamera(pNew) && AsCamera(pOld)) pWindows->ReplaceCamera(AsCamera(pNew), AsCamera(pOld));
}

void VnCutSceneClearPendingCameras()
{
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance()) pWindows->ClearPendingCameras();
}

void VnCutSceneRestartFrameClock()
{
    if (VnClockManager* pClock = VnClockManager::GetInstance()) {
        pClock->SampleTime();
        pClock->ClearFrameDelta();
    }
}

// Tests the node itself, then its children depth first, and stops at the first skinned mesh.
// Prepare and EndActiveCutScene both rely on this answer to decide whether an entity's matrix is
// replaced and restored.
int VnCutSceneHasSkinnedMesh(VnNodeBase* pEntity)
{
    auto* pNode = VnNodeAs<VnSgNode>(pEntity);
    if (!pNode) return 0;
    if (auto* p = VnNodeAs<VnSgEntityNode>(pNode); p && p->GetMesh() && (p->GetMesh()->m_uiMeshFlags & VN_MESH_SKINNED))
        return 1;
    for (VnSgNode* pChild = pNode->GetFirstChild(); pChild; pChild = pChild->GetNextSibling())
        if (VnCutSceneHasSkinnedMesh(pChild)) return 1;
    return 0;
}

// Reads the number out of a speech file name by dropping the folders, the extension and the "SID_"
// marks. "audio/SID_1042_Bob.wav" becomes "SID_1042_Bob", then "1042_Bob", which gives 1042;
// "door.wav" gives 0.
int VnCutSceneSpeechId(const char* pcFileName)
{
    const char* pcLeaf = pcFileName ? pcFileName : "";
    for (const char* pc = pcLeaf; *pc; ++pc)
        if (*pc == '/' || *pc == '\\') pcLeaf = pc + 1;
    std::string name(pcLeaf);
    if (const size_t uiDot = name.rfind('.'); uiDot != std::string::npos) name.resize(uiDot);
    // After an erase the index stays put, so a mark that slides into its place is removed as well:
    // "SID_SID_7" becomes "7". The bound keeps names shorter than four characters out of the loop.
    for (size_t i = 0; i + 4 <= name.size();) {
        if (VnStrnicmp(name.c_str() + i, "SID_", 4) == 0)
            name.erase(i, 4);
        else
            ++i;
    }
    // "%d": optional sign and digits at the start, 0 when none.
    return static_cast<int>(std::strtol(name.c_str(), nullptr, 10));
}

// Normalises a name to "VN_AREA_" plus what follows that mark, up to the next bar.
// "Level|vn_area_Dock|Mesh" gives "VN_AREA_Dock"; a name without the mark gets the prefix in
// front, so "Dock" gives the same key.
VnString VnCutSceneAreaKey(const char* pcName)
{
    std::string key = std::string("VN_AREA_") + AfterNoCase(pcName ? pcName : "", "VN_AREA_");
    if (const size_t uiBar = key.find('|'); uiBar != std::string::npos) key.resize(uiBar);
    return VnString(key.c_str());
}

// Derives the animator's name from a stream's name: cut at the first "_Anim_", drop everything up
// to the first "::", then take the bar leaf. "Scene::VN_ANIMATOR_Hero_Anim_Walk" is cut to
// "Scene::VN_ANIMATOR_Hero" and ends as "VN_ANIMATOR_Hero". Both marks are matched with exact
// case.
VnString VnCutSceneAnimatorKey(const char* pcName)
{
    std::string text(pcName ? pcName : "");
    if (const size_t uiAnim = text.find("_Anim_"); uiAnim != std::string::npos) text.resize(uiAnim);
    text = After(text.c_str(), "::");
    return VnString(VnGetBarLeaf(text.c_str()));
}

void VnCutSceneTellNarrative(const char* pcText, uint32_t uiValue)
{
    VnApplicationBase* pApp = VnGetApplication();
    VnMessageManager* pMessages = pApp ? pApp->GetMessageManager() : nullptr;
    if (pMessages) pMessages->SendToManager(VN_CLASSID("VNAM"), VnString(pcText), uiValue);
}

// --- entries --------------------------------------------------------------

void VnCutSceneEntry::Prepare(VnSgAnimatorNode* pAnimator)
{
    // Records what the cut-scene will disturb around the animator, then makes the nodes ready to
    // be driven. Flags, matrix and node are pushed together, so index i means the same node in all
    // three lists, and saving has to come before the changes below it.
    VnSgNode* pParent = pAnimator->GetParent();
    auto save = [this](VnSgTransformNode* pNode) {
        m_aSavedFlags.push_back(pNode->GetBaseFlags());
        m_aSavedMatrices.push_back(*pNode->GetLocalMatrix());
        m_aSavedNodes.emplace_back(pNode);
    };
    // The entity above the animator is handled here unless it is itself driven by a channel.
    VnSgTransformNode* pEntity = AsTransform(pParent);
    if (pEntity && HasClassInChain(pEntity, kEntityClass) && pEntity->GetAnimatorChannel() == -1) {
        save(pEntity);
        // Areas are saved but left as they are; EndActiveCutScene likewise does not write their
        // flags back.
        if (!HasClassInChain(pEntity, kAreaClass)) {
            pEntity->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
            pEntity->ClearExtFlagBits(VN_EF_DISABLE_UPDATE | VN_EF_DISABLE_RENDER);
            // A skinned entity is moved to identity relative to its parent, while other entities
            // keep their placement. EndActiveCutScene applies the same test when it restores
            // matrices.
            if (VnCutSceneHasSkinnedMesh(pEntity)) {
                *pEntity->GetLocalMatrixForEdit() = VnMatrix44::MakeIdentity();
                pEntity->UpdateWorldMatrix();
            }
        }
    }
    // Transforms bound to a channel start from identity, so no earlier local placement is left in
    // them. Those with channel -1 are not driven and are neither saved nor changed.
    ForEachBelow(pAnimator, [&](VnSgNode* pNode) {
        VnSgTransformNode* pTransform = AsTransform(pNode);
        if (!pTransform || pTransform->GetAnimatorChannel() == -1) return;
        save(pTransform);
        if (HasClassInChain(pTransform, kAreaClass)) return;
        *pTransform->GetLocalMatrixForEdit() = VnMatrix44::MakeIdentity();
        pTransform->UpdateWorldMatrix();
        pTransform->SetBaseFlagBits(VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
        pTransform->ClearExtFlagBits(VN_EF_DISABLE_UPDATE | VN_EF_DISABLE_RENDER);
    });
    // The search starts at the animator's parent, so actors beside the animator are found as well
    // as those below it. Their order matters: m_aPreviousParents is matched to this list by index.
    ForEachBelow(pParent, [this](VnSgNode* pNode) {
        if (HasClassInChain(pNode, kActorClass)) m_aActors.emplace_back(pNode);
    });
}

void VnCutSceneEntry::StartActiveCutScene()
{
    // Moves the actors into the cut-scene's area, clears what the target was playing and attaches
    // the instance last. EndActiveCutScene is the counterpart and depends on the parents recorded
    // here.
    VnSgNode* pArea = static_cast<VnSgNode*>(m_area.Get());
    for (VnNodeRef& actorRef : m_aActors) {
        auto* pActor = static_cast<VnSgNode*>(actorRef.Get());
        // The reference keeps the root held while it has no parent between Unlink and
        // AddChildFirst.
        if (VnTNodeRef<VnSgNode> root = pActor->GetParent()) {
            // The parent is recorded even if the root is not moved, so that the lists stay in
            // step. An actor whose root has no parent adds nothing, and the shorter list later
            // tells EndActiveCutScene to move nobody back.
            if (VnSgNode* pPrevious = root->GetParent()) m_aPreviousParents.emplace_back(pPrevious);
            if (pArea && root->GetParent() != pArea) {
                // Streams and controllers are switched off just for roots that change parent;
                // EndActiveCutScene switches them on again when it moves the root back.
                EnableAnimationBelow(root, false);
                root->Unlink(0, 0);
                pArea->AddChildFirst(root);
            }
        }
        SendText(pActor, "StartActiveCutScene");
        pActor->ClearBaseFlagBits(VN_BF_ENABLED);
    }
    auto* pTarget = static_cast<VnSgNode*>(m_target.Get());
    auto* pInstance = static_cast<VnSgNode*>(m_instance.Get());
    // Drops the pose and the queued streams left from before, so the cut-scene's stream does not
    // blend with them.
    if (VnSgAnimatorNode* pAnimator = PlainAnimator(pTarget)) {
        pAnimator->ClearChannelRecords();
        pAnimator->FreeQueueLists();
        ForEachBelow(pAnimator, [](VnSgNode* pNode) {
            VnSgTransformNode* pTransform = AsTransform(pNode);
            // The two channels can differ after an earlier EndActiveCutScene, which sets the
            // channel to -1 on nodes it leaves in place. Resetting such nodes comes before the new
            // instance is attached.
            if (pTransform && pTransform->GetAnimatorChannel() != pTransform->GetResetChannel()) pTransform->Reset();
        });
    }
    // By now the actors have been moved and told; a missing target or instance skips nothing but
    // the attachment.
    if (!pTarget || !pInstance) return;
    // Animators with bounds extras, passed over above, keep their channel records but lose their
    // queues here too.
    if (VnSgAnimatorNode* pAnimator = AsAnimator(pTarget)) {
        pAnimator->FreeQueueLists();
        pAnimator->AddChild(pInstance);
    } else {
        pTarget->AddChildFirst(pInstance);
    }
}

void VnCutSceneEntry::ReplayAttributeTracks(VnSgAnimatorNode* pAnimator)
{
    if (!VnSeams::HasAttributeTracks()) return;
    // A node whose first track loops over a stream's length was animated with
    // that stream: its track's clock takes the stream's time.
    struct Replay
    {
        float m_fDuration;
        float m_fTime;
    };
    // For each stream below the animator, walks all nodes that have attribute tracks and looks at
    // the first track alone. Durations are compared exactly: a stream of 12.5 seconds at local
    // time 4 sets the clock of a track lasting 12.5 to 4. When two streams share a duration, the
    // one visited later decides.
    ForEachBelow(pAnimator, [](VnSgNode* pNode) {
        auto* pStream = VnNodeAs<VnSgAnimStreamNode>(pNode);
        const VnDefAnimStreamNode* pDefinition = pStream ? pStream->GetStreamDefinition() : nullptr;
        if (!pDefinition) return;
        Replay replay{pDefinition->m_fDuration, pStream->GetLocalTimeValue()};
        // The inner callback captures nothing and gets the stream's values through pUser.
        VnSeams::AttributeTracks().ForEachTrackNode(
            [](VnNodeBase* pTracked, void* pUser) {
                const auto& r = *static_cast<const Replay*>(pUser);
                VnAttributeTrack* pFirst = pTracked ? pTracked->GetAttributeTracks() : nullptr;
                if (pFirst && pFirst->HasKeys() && pFirst->GetDuration() == r.m_fDuration)
                    pFirst->SetPlayTime(r.m_fTime);
            },
            &replay);
    });
}

void VnCutSceneEntry::EndActiveCutScene(int iRestore)
{
    auto* pInstance = static_cast<VnSgNode*>(m_instance.Get());
    if (!pInstance) return;
    VnCutSceneHost& host = VnCutSceneHost::GetInstance();
    if (pInstance->IsKindOfName("VnSgCameraNode")) {
        // Windows left on the default camera by the cut-scene's end show this camera again.
        VnCutSceneReplaceCamera(pInstance, VnCutSceneDefaultCamera());
        VnCutSceneClearPendingCameras();
    }
    // Settles the transforms the animator still drives: they are either reset or frozen in the
    // pose of the last frame. This has to precede the detaching of the instance at the end.
    if (VnSgAnimatorNode* pAnimator = PlainAnimator(m_target.Get())) {
        const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
        uint32_t uiDriven = 0;
        ForEachBelow(pAnimator, [&](VnSgNode* pNode) {
            VnSgTransformNode* pTransform = AsTransform(pNode);
            if (!pTransform || pTransform->GetAnimatorChannel() == -1) return;
            ++uiDriven;
            bool bActorsOwn = false;
            // Transforms inside an actor's own entity are reset even when iRestore is 0, since
            // they belong to the actor and not to the scenery left behind.
            for (VnNodeRef& actor : m_aActors)
                if (IsBelow(pTransform, host.GetActorEntity(actor.Get()))) bActorsOwn = true;
            if (iRestore || bActorsOwn) {
                pTransform->Reset();
                return;
            }
            // Left where the last frame put it.
            *pTransform->GetLocalMatrixForEdit() = pTransform->GetWorldMatrix(uiBuffer);
            pTransform->SyncWorldMatrixBuffers();
            // The local matrix now holds a world placement, so inheriting would apply the parent's
            // transform a second time. Channel -1 then stops the animator from driving the node.
            pTransform->SetTransformFlags(pTransform->GetTransformFlags() & ~VN_TF_INHERIT);
            pTransform->SetAnimatorChannel(-1);
            pTransform->UpdateWorldMatrix();
            ResetManipulators(pTransform);
        });
        if (uiDriven) ReplayAttributeTracks(pAnimator);
    }
    // When the game is about to return to the menus, neither the saved nodes nor the actors are
    // put back; the instance is still detached below.
    if (!host.IsReturnToMenusPending()) {
        for (size_t i = 0; i < m_aSavedNodes.size(); ++i) {
            VnSgTransformNode* pNode = AsTransform(m_aSavedNodes[i].Get());
            if (!pNode) continue;
            const bool bEntity = HasClassInChain(pNode, kEntityClass);
            // Entities without a skinned mesh stay where the cut-scene left them. For the others
            // the saved matrix replaces whatever the loop above wrote, because this runs after it.
            if (!bEntity || VnCutSceneHasSkinnedMesh(pNode)) {
                *pNode->GetLocalMatrixForEdit() = m_aSavedMatrices[i];
                pNode->UpdateWorldMatrix();
                pNode->SyncWorldMatrixBuffers();
            }
            if (!HasClassInChain(pNode, kAreaClass)) pNode->SetBaseFlags(m_aSavedFlags[i]);
        }
        // Equal counts mean previous parent i belongs to actor i. With three actors and two
        // recorded parents the pairing is unknown, so none of them is moved back.
        const bool bAllRecorded = m_aPreviousParents.size() == m_aActors.size();
        for (size_t i = 0; i < m_aActors.size(); ++i) {
            auto* pActor = static_cast<VnSgNode*>(m_aActors[i].Get());
            VnTNodeRef<VnSgNode> root = pActor->GetParent();
            if (bAllRecorded && m_area && root && root->GetParent() != m_aPreviousParents[i].Get()) {
                EnableAnimationBelow(root, true);
                root->Unlink(0, 0);
                static_cast<VnSgNode*>(m_aPreviousParents[i].Get())->AddChildFirst(root);
                // Clears the pose records of animators under the moved root, so the cut-scene's
                // pose is not carried into normal play.
                ForEachBelow(root, [](VnSgNode* pNode) {
                    if (VnSgAnimatorNode* pAnimator = AsAnimator(pNode)) pAnimator->ClearChannelRecords();
                });
            }
            // Sent to actors that were not moved as well, mirroring the message and the cleared
            // flag in StartActiveCutScene.
            SendText(pActor, "EndActiveCutScene");
            pActor->SetBaseFlagBits(VN_BF_ENABLED);
        }
    }
    // Emptied so that the next start records from index 0 again; the saved flags and matrices
    // stay, because Prepare does not run again.
    m_aPreviousParents.clear();
    // Detached and reset, the instance is ready for StartActiveCutScene to attach it once more.
    if (pInstance->GetParent()) pInstance->Unlink(0, 1);
    pInstance->Reset();
}

// --- the cut-scene definition ---------------------------------------------

VnDefAnimationCutSceneNode::~VnDefAnimationCutSceneNode()
{
    // Entries go first, because they hold instances of definitions that live in the workspace.
    DestroyEntries();
    m_workspace.Release();
    m_further.Release();
}

void VnDefAnimationCutSceneNode::Cleanup()
{
    DestroyEntries();
    m_aNodes.clear();
    m_workspace.Release();
    VnDefNode::Cleanup();
}

void VnDefAnimationCutSceneNode::DestroyEntries()
{
    // Instances still in the scene are unlinked before the entries go, since dropping an entry's
    // reference does not take the instance out of its parent.
    for (auto& pEntry : m_aEntries)
        if (auto* pInstance = static_cast<VnSgNode*>(pEntry->m_instance.Get()); pInstance && pInstance->GetParent())
            pInstance->Unlink(1, 1);
    m_aEntries.clear();
}

int VnDefAnimationCutSceneNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t, const char*, VnSgNode*, int)
{
    // A cut-scene definition has no scene instance of its own; its entries hold the instances.
    out = nullptr;
    return 0;
}

void VnDefAnimationCutSceneNode::AddEntry(VnNodeBase* pDefinition, VnNodeBase* pTarget, VnNodeBase* pArea,
                                          VnSgAnimatorNode* pPrepare)
{
    // The instance is created without a parent and stays out of the scene until
    // StartActiveCutScene attaches it. Entries without pPrepare save no node state and have no
    // actors.
    auto pEntry = std::make_unique<VnCutSceneEntry>();
    pEntry->m_definition = pDefinition;
    pEntry->m_target = pTarget;
    pEntry->m_area = pArea;
    if (auto* pDef = VnNodeAs<VnDefNode>(pDefinition)) {
        VnTNodeRef<VnSgNode> instance;
        pDef->CreateInstance(instance, 0, nullptr, nullptr, 1);
        pEntry->m_instance = instance.Get();
    }
    if (pPrepare) pEntry->Prepare(pPrepare);
    m_aEntries.push_back(std::move(pEntry));
}

void VnDefAnimationCutSceneNode::BindStream(VnNodeBase* pNode)
{
    // The caller must have checked that pNode is a stream definition. The cut-scene's length grows
    // to the longest stream, counted before the early returns, so streams that end up unbound are
    // included.
    auto* pStream = static_cast<VnDefAnimStreamNode*>(pNode);
    if (pStream->m_fDuration > m_fLength) m_fLength = pStream->m_fDuration;
    VnAnimationManager* pAnimation = VnAnimationManager::GetInstance();
    if (!pAnimation) return;
    VnNodeRef tagged;
    // A stream whose tag already names a definition in the animation manager gets no entry.
    if (pAnimation->FindDefNodeByName(tagged, pStream->GetTagOrNoTag())) return;

    const VnString key = VnCutSceneAnimatorKey(pStream->GetNameOrNoName());
    VnSgNode* pArea = VnCutSceneFindArea(VnCutSceneAreaKey(pStream->GetNameOrNoName()).GetCStr());
    const std::string keyTail = AfterNoCase(key.GetCStr(), "VN_ANIMATOR_");
    VnSgAnimatorNode* pChosen = nullptr;
    for (VnNodeBase* pDef = pAnimation->GetFirstDefNode(); pDef && !pChosen; pDef = VnManagerBase::NextDef(pDef)) {
        auto* pAnimatorDef = VnNodeAs<VnDefAnimatorNode>(pDef);
        if (!pAnimatorDef || pAnimatorDef->GetInstanceCount() == 0) continue;
        if (!VnStrContainsNoCase(pAnimatorDef->GetNameOrNoName(), key.GetCStr())) continue;
        const auto& instances = pAnimatorDef->GetInstances();
        // The first instance is the fallback. With key "VN_ANIMATOR_Hero" the tail is "Hero"; an
        // instance named "VN_ANIMATOR_Hero_0:3" is cut at the colon and leaves "Hero_0", which
        // matches. If several match, the last one is taken.
        pChosen = AsAnimator(instances[0]);
        // An instance named after the key itself (or its first copy) wins over the first one.
        for (uint32_t i = 0; i < instances.GetCount(); ++i) {
            std::string name = instances[i]->GetNameOrNoName();
            if (const size_t uiColon = name.find(':'); uiColon != std::string::npos) name.resize(uiColon);
            const std::string tail = AfterNoCase(name.c_str(), "VN_ANIMATOR_");
            if ((tail == keyTail || tail == keyTail + "_0") && AsAnimator(instances[i]))
                pChosen = AsAnimator(instances[i]);
        }
    }
    // Runs when no definition gave an animator, and looks for the key in the names of the scene
    // instances themselves.
    for (VnNodeBase* pSg = pAnimation->GetFirstSgNode(); pSg && !pChosen; pSg = VnManagerBase::NextSg(pSg))
        if (AsAnimator(pSg) && VnStrContainsNoCase(pSg->GetNameOrNoName(), key.GetCStr())) pChosen = AsAnimator(pSg);
    if (!pChosen) return;
    // Looping is switched off before AddEntry creates the instance from this definition. The
    // animator is passed both as target and as the node to prepare.
    pStream->m_uiFlags &= ~kPlayLooped;
    AddEntry(pStream, pChosen, pArea, pChosen);
}

int VnDefAnimationCutSceneNode::Assemble()
{
    VnCutSceneHost& host = VnCutSceneHost::GetInstance();
    // Emptied first because loading may succeed without filling the list.
    m_aNodes.clear();
    if (!VnCutSceneLoadWorkspace(GetNameOrNoName(), m_workspace, m_aNodes) || !m_workspace) return 0;
    VnAnimationManager* pAnimation = VnAnimationManager::GetInstance();
    for (VnNodeRef& nodeRef : m_aNodes) {
        VnNodeBase* pNode = nodeRef.Get();
        if (!pNode) continue;
        auto* pDef = VnNodeAs<VnDefNode>(pNode);
        // The mark on a node or any of its ancestors puts it in a forced branch. Just the marked
        // nodes get entries, under the matching area or else the scene root; the unmarked ones
        // below are skipped, as creating an instance is asked to include children.
        bool bForcedBranch = false;
        for (VnDefNode* p = pDef; p; p = p->GetParent())
            if (VnStrContainsNoCase(p->GetNameOrNoName(), "VN_FORCEEXPORT_")) bForcedBranch = true;
        if (bForcedBranch) {
            if (VnStrContainsNoCase(pNode->GetNameOrNoName(), "VN_FORCEEXPORT_")) {
                VnNodeBase* pArea = VnCutSceneFindArea(VnCutSceneAreaKey(pNode->GetNameOrNoName()).GetCStr());
                AddEntry(pNode, pArea ? pArea : VnCutSceneDefaultSceneRoot(), nullptr, nullptr);
            }
            continue;
        }
        if (pNode->IsKindOf(VnDefAnimStreamNode::ms_pTypeRecord)) BindStream(pNode);
        const bool bAudio = pNode->IsKindOfName("VnDefAudioNode");
        if (bAudio) {
            host.SetAudioCategory(pNode, 3);
            const VnString fileName = host.GetAudioFilename(pNode);
            // Tells the narrative side to ignore this speech id while the cut-scene is loaded;
            // ending the cut-scene sends the reset.
            VnCutSceneTellNarrative("AddSidToIgnore", static_cast<uint32_t>(VnCutSceneSpeechId(fileName.GetCStr())));
        }
        // From here on only audio and cameras matter: each looks upwards for the animator
        // definition it belongs to, and one without such an ancestor needs no entry.
        if (!bAudio && !pNode->IsKindOfName("VnDefCameraNode")) continue;
        VnDefNode* pAnimatorDef = pDef ? pDef->GetParent() : nullptr;
        while (pAnimatorDef && !pAnimatorDef->IsKindOf(VnDefAnimatorNode::ms_pTypeRecord))
            pAnimatorDef = pAnimatorDef->GetParent();
        if (!pAnimatorDef) continue;
        // Bound to the scene root unless a live animator of the same name plays it.
        const char* pcName = After(pAnimatorDef->GetNameOrNoName(), "::");
        bool bLive = false;
        for (VnNodeBase* p = pAnimation ? pAnimation->GetFirstDefNode() : nullptr; p && !bLive;
             p = VnManagerBase::NextDef(p)) {
            auto* pOther = VnNodeAs<VnDefAnimatorNode>(p);
            bLive = pOther && pOther->GetInstanceCount() > 0 && VnStrContainsNoCase(pOther->GetNameOrNoName(), pcName);
        }
        if (!bLive) AddEntry(pAnimatorDef, VnCutSceneDefaultSceneRoot(), nullptr, nullptr);
    }
    return 1;
}

void VnDefAnimationCutSceneNode::Start()
{
    for (auto& pEntry : m_aEntries) pEntry->StartActiveCutScene();
}

int VnDefAnimationCutSceneNode::End(int iRestore)
{
    VnCutSceneTellNarrative("ResetSidToIgnore", 0);
    // Windows showing a workspace camera go to the default camera before any entry is ended.
    // EndActiveCutScene then swaps the default for its own instance where that instance is a
    // camera, so this order must be kept.
    VnNodeBase* pDefault = VnCutSceneDefaultCamera();
    for (VnNodeRef& nodeRef : m_aNodes) {
        auto* pCamera = VnNodeAs<VnDefNode>(nodeRef.Get());
        if (!pCamera || !pCamera->IsKindOfName("VnDefCameraNode")) continue;
        const auto& instances = pCamera->GetInstances();
        for (uint32_t i = 0; i < instances.GetCount(); ++i) VnCutSceneReplaceCamera(pDefault, instances[i]);
    }
    for (auto& pEntry : m_aEntries) pEntry->EndActiveCutScene(iRestore);
    return 1;
}

// --- the manager ----------------------------------------------------------

VnAnimationCutsceneManager::VnAnimationCutsceneManager() { SetPriority(VN_ANIMATION_MANAGER_PRIORITY); }

VnAnimationCutsceneManager::~VnAnimationCutsceneManager() { ReleaseCutScenes(); }

void VnAnimationCutsceneManager::ReleaseCutScenes()
{
    // The list is swapped out first, so the manager's own list is already empty while the
    // cut-scenes clean up, and the local references hold them until the loop is done.
    std::vector<VnNodeRef> cutScenes;
    cutScenes.swap(m_aCutScenes);
    for (VnNodeRef& cutScene : cutScenes) cutScene->Cleanup();
}

int VnAnimationCutsceneManager::Close()
{
    ReleaseCutScenes();
    return VnManagerBase::Close();
}

VnAnimationCutsceneManager* VnAnimationCutsceneManager::GetInstance()
{
    return VnNodeAs<VnAnimationCutsceneManager>(ms_pInstance);
}

void VnAnimationCutsceneManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Animation");
}

int VnAnimationCutsceneManager::Open()
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon("Icons/VnAnimatorNode.bmp");
    return 1;
}

int VnAnimationCutsceneManager::FindCutScene(VnTNodeRef<VnDefAnimationCutSceneNode>& out, const char* pcName)
{
    VnNodeRef found;
    // Cleared up front, so out is null after any failure, including a definition of that name with
    // another type.
    out = nullptr;
    if (!pcName || !FindDefNodeByName(found, pcName)) return 0;
    out = VnNodeAs<VnDefAnimationCutSceneNode>(found.Get());
    return out ? 1 : 0;
}

int VnAnimationCutsceneManager::LoadCutScene(const char* pcFileName)
{
    VnTNodeRef<VnDefAnimationCutSceneNode> cutScene;
    // A cut-scene that is already loaded counts as success and is not assembled again.
    // FindCutScene rejects a null name itself, so the check may follow.
    if (FindCutScene(cutScene, pcFileName)) return 1;
    if (!pcFileName || !*pcFileName) return 0;
    if (!VnCutSceneFileExists(pcFileName)) {
        VnLog("The cut-scene %s does not exist", pcFileName);
        return 0;
    }
    // The node is named after the file: Assemble loads the workspace by that name and FindCutScene
    // looks it up by the same name.
    VnTNodeRef<VnDefAnimationCutSceneNode> created(
        VnNodeAs<VnDefAnimationCutSceneNode>(CreateNodeOfClass(VN_CLASSID("VCSD"), 1, true, pcFileName)));
    if (!created) return 0;
    if (!created->Assemble()) {
        VnLog("The cut-scene %s could not be loaded", pcFileName);
        // A definition that failed to assemble must leave the manager, or the next FindCutScene
        // would return it as loaded.
        created->Cleanup();
        RemoveDefNode(created);
        return 0;
    }
    m_aCutScenes.emplace_back(created.Get());
    return 1;
}

int VnAnimationCutsceneManager::StartCutScene(const char* pcFileName)
{
    // The result is not needed, since the lookup below fails if loading did.
    LoadCutScene(pcFileName);
    VnTNodeRef<VnDefAnimationCutSceneNode> cutScene;
    if (!FindCutScene(cutScene, pcFileName)) return 0;
    cutScene->Start();
    // Loading must not count as time spent in the cut-scene.
    VnCutSceneRestartFrameClock();
    return 1;
}

int VnAnimationCutsceneManager::EndCutScene(const char* pcName, int iRestore)
{
    // Sent even when no cut-scene of that name is found. The cut-scene stays loaded after ending
    // and can be started again.
    VnCutSceneTellNarrative("ResetSidToIgnore", 0);
    VnTNodeRef<VnDefAnimationCutSceneNode> cutScene;
    if (!FindCutScene(cutScene, pcName)) return 0;
    return cutScene->End(iRestore);
}
