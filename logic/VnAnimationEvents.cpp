/*
 * Carries out three kinds of time-line event: playing an animation stream on an object's animator,
 * sending an actor to a target, and running a cut-scene by file name. The first two check their
 * references in OnStart and skip the event with a log entry when one is unusable. For streams and
 * cut-scenes, OnAttributeChanged keeps the duration equal to one pass's length times a loop
 * figure, whichever side is edited. Cut-scenes are held by the shared manager, so the event ends
 * its own by name in OnEnd, Reset and Cleanup.
 */
#include "logic/VnAnimationEvents.h"

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "anim/VnCutSceneManager.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "logic/VnLogicCommon.h"
#include "logic/VnLogicSeams.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnWindowManagerBase.h"

namespace
{
const char* const kAnimQueueNames[] = {"BASE", "CUTSCENE", "EXPRESSSION", "FACIAL_EXPRESSION", "LIPSYNC"};

VnSgAnimatorNode* AnimatorOf(VnNodeBase* pNode)
{
    return pNode && pNode->IsKindOf(VnSgAnimatorNode::ms_pTypeRecord) ? static_cast<VnSgAnimatorNode*>(pNode) : nullptr;
}

// The first animator at or after pNode among its siblings, then below the
// first of them that has one (the siblings are tried before the children).
VnSgAnimatorNode* FindAnimatorFrom(VnSgNode* pNode)
{
    // Siblings before pNode are not visited, so a caller wanting all of them passes the first
    // child. With siblings A and B, an animator at B wins over one below A.
    for (VnSgNode* p = pNode; p; p = p->GetNextSibling())
        if (VnSgAnimatorNode* pAnimator = AnimatorOf(p)) return pAnimator;
    for (VnSgNode* p = pNode; p; p = p->GetNextSibling())
        if (VnSgAnimatorNode* pAnimator = FindAnimatorFrom(p->GetFirstChild())) return pAnimator;
    return nullptr;
}

// The length of a stream definition or of a stream instance's definition; 0 for anything else.
float StreamLength(VnNodeBase* pAnimation)
{
    if (!pAnimation) return 0.0f;
    if (pAnimation->IsKindOf(VnDefAnimStreamNode::ms_pTypeRecord))
        return static_cast<VnDefAnimStreamNode*>(pAnimation)->m_fDuration;
    if (pAnimation->IsKindOf(VnSgAnimStreamNode::ms_pTypeRecord)) {
        const VnDefAnimStreamNode* pDefinition = static_cast<VnSgAnimStreamNode*>(pAnimation)->GetStreamDefinition();
        return pDefinition ? pDefinition->m_fDuration : 0.0f;
    }
    return 0.0f;
}

// Needed beside StreamLength, whose 0 may mean no stream or a stream of no length.
bool IsStream(VnNodeBase* pAnimation)
{
    return pAnimation && (pAnimation->IsKindOf(VnDefAnimStreamNode::ms_pTypeRecord) ||
                          pAnimation->IsKindOf(VnSgAnimStreamNode::ms_pTypeRecord));
}

// Does nothing without a manager, so Reset and OnEnd can call it without a test of their own.
void EndCutScene(const VnString& fileName, int iRestore)
{
    if (VnAnimationCutsceneManager* pCutScenes = VnAnimationCutsceneManager::GetInstance())
        pCutScenes->EndCutScene(fileName.GetCStr(), iRestore);
}
} // namespace

// --- definitions ----------------------------------------------------------

// --- animation ------------------------------------------------------------

void VnSgTimeLineEvent_Animation::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "TeleportTo", VN_ATTR_NODEREF, &m_teleportTo);
    VnLogic::AddMember(pTable, "AnimationToPlay", VN_ATTR_NODEREF, &m_animation);
    VnLogic::AddMember(pTable, "AnimDuration", VnLogic::kReadOnlyFloat, &m_fAnimDuration);
    VnLogic::AddMember(pTable, "ObjectToPlayOn", VN_ATTR_NODEREF, &m_object);
    VnLogic::AddMember(pTable, "PlayBackSpeed", VN_ATTR_FLOAT, &m_fPlayBackSpeed);
    VnLogic::AddMember(pTable, "LeadInTime", VN_ATTR_FLOAT, &m_fLeadInTime);
    VnLogic::AddMember(pTable, "LeadOutTime", VN_ATTR_FLOAT, &m_fLeadOutTime);
    VnLogic::AddMember(pTable, "LoopCount", VN_ATTR_FLOAT, &m_fLoopCount);
    VnLogic::AddChoices(VnLogic::AddMember(pTable, "Queue", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &m_uiQueue),
                        kAnimQueueNames, 5);
    VnLogic::AddChoices(
        VnLogic::AddMember(pTable, "QueueBehaviour", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &m_uiQueueBehaviour),
        VnLogic::kQueueBehaviourNames, 5);
}

void VnSgTimeLineEvent_Animation::Cleanup()
{
    m_animation.Release();
    m_object.Release();
    m_teleportTo.Release();
    m_animator.Release();
    VnSgTimeLineEventNodeBase::Cleanup();
}

// Tries the object itself, then the animator its transform finds, then the parent's children and
// what lies below them. The result is kept in m_animator for later starts. When none is found
// m_object is released too, so the next OnStart stops at its first check.
VnSgAnimatorNode* VnSgTimeLineEvent_Animation::ResolveAnimator()
{
    VnNodeBase* pObjectNode = m_object.Get();
    auto* pObject = VnNodeAs<VnSgNode>(pObjectNode);
    VnSgAnimatorNode* pAnimator = nullptr;
    if (pObject) {
        pAnimator = AnimatorOf(pObject);
        if (!pAnimator)
            if (VnSgTransformNode* pTransform = VnLogic::TransformOf(pObject))
                pAnimator = AnimatorOf(pTransform->FindAnimator());
        // Starting at the parent's first child covers siblings on both sides of the object.
        if (!pAnimator && pObject->GetParent()) pAnimator = FindAnimatorFrom(pObject->GetParent()->GetFirstChild());
    }
    m_animator = pAnimator;
    if (!pAnimator) m_object.Release();
    return pAnimator;
}

void VnSgTimeLineEvent_Animation::OnStart()
{
    if (!m_object) {
        VnLogic::LogSkipped(this, "\"ObjectToPlayOn\" names no node");
        return;
    }
    // The move comes before the animator and stream checks, so the object is teleported even when
    // the animation is then skipped. An actor goes through the actor services; for other nodes the
    // target's matrices are copied.
    if (VnNodeBase* pTeleport = m_teleportTo.Get()) {
        if (VnLogicIsActor(m_object.Get())) {
            VnLogicActorServices::GetInstance().Teleport(m_object.Get(), VnLogic::TransformOf(pTeleport));
        } else if (VnSgTransformNode* pObject = VnLogic::TransformOf(m_object.Get()),
                   *pTarget = VnLogic::TransformOf(pTeleport);
                   pObject && pTarget) {
            const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
            *pObject->GetLocalMatrixForEdit() = *pTarget->GetLocalMatrix();
            pObject->GetWorldMatrixForWrite(uiBuffer) = pTarget->GetWorldMatrix(uiBuffer);
            pObject->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
            pObject->SyncWorldMatrixBuffers();
        }
    }
    VnSgAnimatorNode* pAnimator = AnimatorOf(m_animator.Get());
    if (!pAnimator) pAnimator = ResolveAnimator();
    if (!pAnimator) {
        VnLogic::LogSkipped(this, "\"ObjectToPlayOn\" has no animator");
        return;
    }
    if (!IsStream(m_animation.Get())) {
        VnLogic::LogSkipped(this, "\"AnimationToPlay\" names no animation stream");
        return;
    }
    // PlayAnim gets the total time, one pass's length times the loops: 2.0 * 2.5 = 5.0. The stream
    // reference is dropped on return.
    VnTNodeRef<VnSgAnimStreamNode> stream;
    pAnimator->PlayAnim(stream, m_uiQueue, m_animation.Get(), m_uiQueueBehaviour, m_fPlayBackSpeed, m_fLeadInTime,
                        m_fLeadOutTime, m_fAnimDuration * m_fLoopCount);
}

// Length, loops and duration are kept in step. A length of 2 with LoopCount 3 sets the duration to
// 6; editing Duration to 5 then makes LoopCount 2.5.
void VnSgTimeLineEvent_Animation::OnAttributeChanged(void* pArgument)
{
    const char* pcName = VnLogic::ChangedAttributeName(pArgument);
    if (VnStricmp(pcName, "Duration") == 0) {
        // A length of 0 would divide by zero, so LoopCount is then left alone.
        if (m_fAnimDuration > 0.0f) m_fLoopCount = m_fDuration / m_fAnimDuration;
    } else if (VnStricmp(pcName, "AnimationToPlay") == 0 || VnStricmp(pcName, "LoopCount") == 0) {
        if (IsStream(m_animation.Get())) {
            const float fLength = StreamLength(m_animation.Get());
            SetDuration(fLength * m_fLoopCount);
            m_fAnimDuration = fLength;
        }
    } else if (VnStricmp(pcName, "ObjectToPlayOn") == 0) {
        if (m_object) ResolveAnimator();
    }
}

// --- move -----------------------------------------------------------------

void VnSgTimeLineEvent_Move::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "Actor", VN_ATTR_NODEREF, &m_actor);
    VnLogic::AddMember(pTable, "Target", VN_ATTR_NODEREF, &m_target);
}

void VnSgTimeLineEvent_Move::Cleanup()
{
    m_actor.Release();
    m_target.Release();
    VnSgTimeLineEventNodeBase::Cleanup();
}

// Both references are checked before the first call that changes the actor, so a skipped event
// leaves it untouched. The event's duration becomes the move time, and the behaviour is set last,
// once target and time are in place.
void VnSgTimeLineEvent_Move::OnStart()
{
    if (!VnLogicIsActor(m_actor.Get())) {
        VnLogic::LogSkipped(this, "\"Actor\" names no actor");
        return;
    }
    if (!VnLogic::TransformOf(m_target.Get())) {
        VnLogic::LogSkipped(this, "\"Target\" names no transform node");
        return;
    }
    VnLogicActorServices& actors = VnLogicActorServices::GetInstance();
    actors.SetTarget(m_actor.Get(), m_target.Get());
    actors.SetMoveTime(m_actor.Get(), m_fDuration);
    actors.SetBehaviour(m_actor.Get(), "move");
}

// --- cut-scene ------------------------------------------------------------

void VnSgTimeLineEvent_AnimationCutScene::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "CutSceneFilename", VN_ATTR_PATH, &m_fileName);
    VnLogic::AddMember(pTable, "AnimDuration", VnLogic::kReadOnlyFloat, &m_fAnimDuration);
    VnLogic::AddMember(pTable, "FreezePropsOnEnd", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, &m_uiFreezeProps);
}

void VnSgTimeLineEvent_AnimationCutScene::Cleanup()
{
    // Ends the scene even if OnEnd never ran; restore is 1 here whatever m_uiFreezeProps says.
    if (VnAnimationCutsceneManager::GetInstance() && !m_fileName.IsEmpty()) EndCutScene(m_fileName, 1);
    m_cutScene.Release();
    VnSgTimeLineEventNode::Cleanup();
}

int VnSgTimeLineEvent_AnimationCutScene::Reset()
{
    EndCutScene(m_fileName, 1);
    m_uiActive = 0;
    m_cutScene.Release();
    return VnSgTimeLineEventNode::Reset();
}

// Puts the player view on the default camera before the scene starts and resets the camera shake
// after. A scene that fails to start is logged, but the length check still runs if the manager can
// find it.
void VnSgTimeLineEvent_AnimationCutScene::OnStart()
{
    VnSgTimeLineEventNode::OnStart();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    if (pWindows && pCameras) pWindows->SetPlayerViewCamera(pCameras->GetDefaultCamera());
    VnAnimationCutsceneManager* pCutScenes = VnAnimationCutsceneManager::GetInstance();
    if (!pCutScenes || !pCutScenes->StartCutScene(m_fileName.GetCStr()))
        VnLogic::LogSkipped(this, "its cut-scene could not be started");
    if (pCameras) pCameras->GetShake().Reset();
    VnTNodeRef<VnDefAnimationCutSceneNode> cutScene;
    // The scene's real length wins over the stored duration: length 5 against a duration of 10
    // gives duration 5 and loop factor 1, and the application is told of the change.
    if (pCutScenes && pCutScenes->FindCutScene(cutScene, m_fileName.GetCStr()) &&
        cutScene->GetLength() != m_fDuration) {
        m_fAnimDuration = cutScene->GetLength();
        m_fLoopFactor = 1.0f;
        SetDuration(m_fAnimDuration);
        if (VnApplicationBase* pApp = VnGetApplication()) pApp->NotifyChanged(this);
    }
}

// The restore argument is the reverse of the freeze flag: m_uiFreezeProps 1 passes 0, any other
// value passes 1.
void VnSgTimeLineEvent_AnimationCutScene::OnEnd()
{
    EndCutScene(m_fileName, m_uiFreezeProps == 1 ? 0 : 1);
    VnSgTimeLineEventNode::OnEnd();
}

// A new file is loaded just to measure it and ended again. Length 4 with loop factor 1.5 gives a
// duration of 6; editing Duration to 8 then makes the factor 2.
void VnSgTimeLineEvent_AnimationCutScene::OnAttributeChanged(void* pArgument)
{
    const char* pcName = VnLogic::ChangedAttributeName(pArgument);
    if (VnStricmp(pcName, "CutSceneFilename") == 0) {
        m_cutScene.Release();
        VnAnimationCutsceneManager* pCutScenes = VnAnimationCutsceneManager::GetInstance();
        if (pCutScenes && pCutScenes->LoadCutScene(m_fileName.GetCStr())) {
            VnTNodeRef<VnDefAnimationCutSceneNode> cutScene;
            if (pCutScenes->FindCutScene(cutScene, m_fileName.GetCStr())) {
                m_fAnimDuration = cutScene->GetLength();
                SetDuration(m_fAnimDuration * m_fLoopFactor);
            }
            // Reached whether or not the scene was found, so each successful load is ended.
            pCutScenes->EndCutScene(m_fileName.GetCStr(), 0);
        }
    } else if (VnStricmp(pcName, "Duration") == 0) {
        if (m_fAnimDuration > 0.0f) m_fLoopFactor = m_fDuration / m_fAnimDuration;
    }
}
