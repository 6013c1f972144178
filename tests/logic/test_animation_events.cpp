// Animation, move and cut-scene events: the animator found for the object,
// the stream pushed on its queue for the event's length, the teleport, the
// editing rules, the actor's walk in order, and the cut-scene's length taking
// over the event's duration; missing nodes are skipped with a message.
#include <string>
#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "anim/VnCutSceneManager.h"
#include "logic/VnAnimationEvents.h"
#include "test_logic_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace logictest
{
namespace
{
// One workspace: a stream 12.5 s long that no animator plays.
class CutSceneFiles : public VnCutSceneHost
{
public:
    int FileExists(const char* pcName) override { return std::string(pcName) == "Cuts/Intro.vpc"; }
    int LoadWorkspace(const char*, VnNodeRef& workspace, std::vector<VnNodeRef>& nodes) override
    {
        ++m_iLoads;
        workspace = m_pStream;
        nodes.emplace_back(m_pStream);
        return 1;
    }
    VnDefAnimStreamNode* m_pStream = nullptr;
    int m_iLoads = 0;
};

class AnimationEventTest : public LogicTest
{
protected:
    using AnimEvent = VnSgTimeLineEvent_Animation;
    AnimEvent* NewAnimationEvent() { return NewEvent<VnDefTimeLineEvent_Animation, AnimEvent>(nullptr, 0.0f, 2.0f); }
    VnSgAnimatorNode* Animator(const char* pcName, VnSgNode* pParent)
    {
        VnTNodeRef<VnSgAnimatorNode> animator(new VnSgAnimatorNode());
        animator->SetName(pcName);
        animator->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        pParent->AddChild(animator);
        return animator.Get();
    }
    VnDefAnimStreamNode* Stream(const char* pcName, float fLength)
    {
        auto* pStream = Def<VnDefAnimStreamNode>(pcName);
        pStream->m_fDuration = fLength;
        return pStream;
    }
};

TEST_F(AnimationEventTest, TheStreamPlaysOnTheObjectsAnimatorForItsLengthTimesTheLoops)
{
    // The animator below the object, one beside it, and none at all.
    Recorder* pMesh = Node("Mesh");
    VnSgAnimatorNode* pChild = Animator("MeshAnimator", pMesh);
    Recorder* pGroup = Node("Group");
    Recorder* pProp = Node("Prop", pGroup);
    VnSgAnimatorNode* pSibling = Animator("GroupAnimator", pGroup);
    const struct
    {
        VnSgNode* pObject;
        VnSgAnimatorNode* pAnimator;
    } cases[] = {{pMesh, pChild}, {pProp, pSibling}, {pChild, pChild}};
    for (const auto& c : cases) {
        AnimEvent* pEvent = NewAnimationEvent();
        pEvent->m_object = c.pObject;
        pEvent->m_animation = Stream("Walk", 2.0f);
        pEvent->m_fAnimDuration = 2.0f;
        pEvent->m_fLoopCount = 1.5f;
        const uint32_t uiBefore = c.pAnimator->GetQueue(CUTSCENE).GetActiveCount();
        pEvent->OnStart();
        EXPECT_EQ(pEvent->m_animator.Get(), c.pAnimator) << c.pObject->GetNameOrNoName();
        VnPlayQueue& queue = c.pAnimator->GetQueue(CUTSCENE);
        ASSERT_EQ(queue.GetActiveCount(), uiBefore + 1);
        VnPlayQueueEntry* pEntry = queue.GetFirst();
        while (pEntry->m_pNext) pEntry = pEntry->m_pNext;
        EXPECT_EQ(pEntry->m_uiBehaviour, static_cast<uint32_t>(OVER));
        EXPECT_FLOAT_EQ(pEntry->m_fDuration, 3.0f);
    }

    VnTestLogCapture log;
    AnimEvent* pLonely = NewAnimationEvent();
    pLonely->m_object = Node("Lonely");
    pLonely->m_animation = Stream("Walk", 2.0f);
    pLonely->OnStart();
    EXPECT_FALSE(pLonely->m_object); // forgotten: it has no animator
    pLonely->OnStart();
    AnimEvent* pNoStream = NewAnimationEvent();
    pNoStream->m_object = pMesh;
    pNoStream->m_animation = Node("NotAStream");
    pNoStream->OnStart();
    EXPECT_TRUE(log.Contains("Ev:0: \"ObjectToPlayOn\" has no animator; skipped"));
    EXPECT_TRUE(log.Contains("Ev:0: \"ObjectToPlayOn\" names no node; skipped"));
    EXPECT_TRUE(log.Contains("Ev:0: \"AnimationToPlay\" names no animation stream; skipped"));
}

TEST_F(AnimationEventTest, TeleportTakesTheTargetsPoseOrAsksTheActor)
{
    Recorder* pBox = Node("Box", nullptr, 1.0f, 0.0f, 0.0f);
    Recorder* pMark = Node("Mark", nullptr, 5.0f, 6.0f, 7.0f);
    AnimEvent* pEvent = NewAnimationEvent();
    pEvent->m_object = pBox;
    pEvent->m_teleportTo = pMark;
    pEvent->OnStart(); // no animator: the jump still happens
    EXPECT_FLOAT_EQ(pBox->GetLocalMatrix()->vTran.x, 5.0f);
    EXPECT_FLOAT_EQ(pBox->GetLocalMatrix()->vTran.z, 7.0f);
    EXPECT_FLOAT_EQ(pBox->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran.y, 6.0f);
    EXPECT_FLOAT_EQ(pBox->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran.y, 6.0f);
    EXPECT_NE(pBox->GetExtFlags() & VN_EF_TRANSFORM_CHANGED, 0u);

    auto* pActor = Keep(new Actor(), "Mara");
    pEvent->m_object = pActor;
    pEvent->OnStart();
    EXPECT_EQ(m_services.m_calls, std::vector<std::string>{"teleport Mark"});
}

TEST_F(AnimationEventTest, EditingKeepsLengthLoopsAndDurationTogether)
{
    AnimEvent* pEvent = NewAnimationEvent();
    pEvent->m_animation = Stream("Walk", 1.5f);
    pEvent->m_fLoopCount = 2.0f;
    Change(pEvent, "AnimationToPlay");
    EXPECT_FLOAT_EQ(pEvent->m_fAnimDuration, 1.5f);
    EXPECT_FLOAT_EQ(pEvent->GetDuration(), 3.0f);
    pEvent->SetDuration(6.0f);
    Change(pEvent, "Duration");
    EXPECT_FLOAT_EQ(pEvent->m_fLoopCount, 4.0f);
}

TEST_F(AnimationEventTest, AMoveSetsTargetTimeAndBehaviourInOrder)
{
    auto* pActor = Keep(new Actor(), "Mara");
    auto* pMove = NewEvent<VnDefTimeLineEvent_Move, VnSgTimeLineEvent_Move>(nullptr, 0.0f, 3.0f);
    pMove->m_actor = pActor;
    pMove->m_target = Node("Door");
    pMove->OnStart();
    EXPECT_EQ(m_services.m_calls, (std::vector<std::string>{"target Door", "time 3.000000", "behaviour move"}));

    m_services.m_calls.clear();
    VnTestLogCapture log;
    pMove->m_actor = Node("NotAnActor");
    pMove->OnStart();
    pMove->m_actor = pActor;
    pMove->m_target.Release();
    pMove->OnStart();
    EXPECT_TRUE(m_services.m_calls.empty());
    EXPECT_TRUE(log.Contains("Ev:0: \"Actor\" names no actor; skipped"));
    EXPECT_TRUE(log.Contains("Ev:0: \"Target\" names no transform node; skipped"));
}

TEST_F(AnimationEventTest, ACutSceneLendsTheEventItsLengthAndIsLoadedOnce)
{
    ASSERT_NE(VnAnimationCutsceneManager::Get(), nullptr);
    CutSceneFiles files;
    files.m_pStream = Stream("Cam_Anim_Fly", 12.5f);
    VnCutSceneHost::Set(&files);
    using CutEvent = VnSgTimeLineEvent_AnimationCutScene;
    auto* pEvent = NewEvent<VnDefTimeLineEvent_AnimationCutScene, CutEvent>(nullptr, 0.0f, 2.0f);
    EXPECT_FLOAT_EQ(pEvent->GetDuration(), 2.0f);
    pEvent->m_fileName = "Cuts/Intro.vpc";
    pEvent->OnStart();
    EXPECT_FLOAT_EQ(pEvent->GetDuration(), 12.5f);
    EXPECT_FLOAT_EQ(pEvent->m_fAnimDuration, 12.5f);
    pEvent->OnEnd();
    pEvent->OnStart();
    EXPECT_EQ(files.m_iLoads, 1);

    VnTestLogCapture log;
    auto* pMissing = NewEvent<VnDefTimeLineEvent_AnimationCutScene, CutEvent>(nullptr, 0.0f, 2.0f);
    pMissing->m_fileName = "Cuts/Missing.vpc";
    pMissing->OnStart();
    EXPECT_FLOAT_EQ(pMissing->GetDuration(), 2.0f);
    EXPECT_TRUE(log.Contains("The cut-scene Cuts/Missing.vpc does not exist"));
    EXPECT_TRUE(log.Contains("Ev:0: its cut-scene could not be started; skipped"));
    VnCutSceneHost::Set(nullptr);
}
} // namespace
} // namespace logictest
