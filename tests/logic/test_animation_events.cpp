// Animation, move and cut-scene events: the animator found for the object,
// the stream pushed on its queue for the event's length, the teleport, the
// editing rules, the actor's walk in order, and the cut-scene's length taking
// over the event's duration (the cut-scene read from a node file through the
// platform's file manager); missing nodes are skipped with a message.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "anim/VnCutSceneManager.h"
#include "host/os/VnHostFile.h"
#include "logic/VnAnimationEvents.h"
#include "platform/VnPlatformTypes.h"
#include "platform/files/VnFileManager.h"
#include "test_logic_fixture.h"
#include "tests/support/engine/VnTestNodeFiles.h"
#include "tests/support/engine/VnTestTempDataRoot.h"
#include "tests/support/engine/VnTestWindowStage.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace logictest
{
namespace
{
// Starts time-line events by hand and checks what they leave behind: entries on an animator's
// queue, moved transforms, calls recorded by the actor services, and the event's own duration.
// AnimationEventTest builds its nodes in memory, while CutSceneEventTest further down brings up
// the platform application so that a cut-scene is read from a real file. Edits go through Change,
// which tells the event which property was altered after the test has set it. Refused starts are
// recognised by their log text, so the log capture has to exist before OnStart is called.
class AnimationEventTest : public LogicTest
{
protected:
    using AnimEvent = VnSgTimeLineEvent_Animation;
    AnimEvent* NewAnimationEvent() { return NewEvent<VnDefTimeLineEvent_Animation, AnimEvent>(nullptr, 0.0f, 2.0f); }
    // The returned pointer is borrowed: the local reference lets go on return, and from then on
    // the parent's child list keeps the animator alive.
    VnSgAnimatorNode* Animator(const char* pcName, VnSgNode* pParent)
    {
        VnTNodeRef<VnSgAnimatorNode> animator(new VnSgAnimatorNode());
        animator->SetName(pcName);
        animator->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        pParent->AddChild(animator);
        return animator.Get();
    }
    // Only the duration is filled in. The stream has no channels, which is enough for tests that
    // look at lengths and queue entries.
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
    // Three places to find the animator: a child of the object, a sibling beside it, and the
    // object being an animator itself.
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
        // The first and third cases share pChild, so its queue already holds an entry the second
        // time; the count is compared with the one before, not with 1.
        const uint32_t uiBefore = c.pAnimator->GetQueue(CUTSCENE).GetActiveCount();
        pEvent->OnStart();
        EXPECT_EQ(pEvent->m_animator.Get(), c.pAnimator) << c.pObject->GetNameOrNoName();
        VnPlayQueue& queue = c.pAnimator->GetQueue(CUTSCENE);
        ASSERT_EQ(queue.GetActiveCount(), uiBefore + 1);
        // A new entry goes to the end of the queue, so the list is followed to its last entry; in
        // the third case the first one is still that of case one.
        VnPlayQueueEntry* pEntry = queue.GetFirst();
        while (pEntry->m_pNext) pEntry = pEntry->m_pNext;
        EXPECT_EQ(pEntry->m_uiBehaviour, static_cast<uint32_t>(OVER));
        // 2.0 s of animation x 1.5 loops = 3.0 s. The event itself lasts 2.0 s, so taking its
        // duration by mistake would show.
        EXPECT_FLOAT_EQ(pEntry->m_fDuration, 3.0f);
    }

    VnTestLogCapture log;
    AnimEvent* pLonely = NewAnimationEvent();
    pLonely->m_object = Node("Lonely");
    pLonely->m_animation = Stream("Walk", 2.0f);
    pLonely->OnStart();
    EXPECT_FALSE(pLonely->m_object); // forgotten: it has no animator
    // The first start cleared m_object, so this one stops at an earlier check and logs the other
    // message, "names no node".
    pLonely->OnStart();
    AnimEvent* pNoStream = NewAnimationEvent();
    pNoStream->m_object = pMesh;
    // The object is pMesh, which does have an animator, so the node of the wrong type is the only
    // thing left to refuse.
    pNoStream->m_animation = Node("NotAStream");
    pNoStream->OnStart();
    EXPECT_TRUE(log.Contains("Ev:0: \"ObjectToPlayOn\" has no animator; skipped"));
    EXPECT_TRUE(log.Contains("Ev:0: \"ObjectToPlayOn\" names no node; skipped"));
    EXPECT_TRUE(log.Contains("Ev:0: \"AnimationToPlay\" names no animation stream; skipped"));
}

TEST_F(AnimationEventTest, AnAnimatorBelowASiblingOfTheObjectIsFound)
{
    // Group: Prop (no animator), Rig (its child the animator).
    Recorder* pGroup = Node("Group");
    Recorder* pProp = Node("Prop", pGroup);
    // The animator is neither below Prop nor directly beside it: the search has to go up to Group
    // and down again through Rig.
    Recorder* pRig = Node("Rig", pGroup);
    VnSgAnimatorNode* pAnimator = Animator("RigAnimator", pRig);
    AnimEvent* pEvent = NewAnimationEvent();
    pEvent->m_object = pProp;
    pEvent->m_animation = Stream("Walk", 2.0f);
    pEvent->m_fAnimDuration = 2.0f;
    pEvent->OnStart();
    EXPECT_EQ(pEvent->m_animator.Get(), pAnimator);
    EXPECT_EQ(pAnimator->GetQueue(CUTSCENE).GetActiveCount(), 1u);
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
    // Both the update and the render copy of the world matrix must hold the new place at once. Box
    // has no parent, so its world position equals the local one, y = 6.
    EXPECT_FLOAT_EQ(pBox->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran.y, 6.0f);
    EXPECT_FLOAT_EQ(pBox->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran.y, 6.0f);
    EXPECT_NE(pBox->GetExtFlags() & VN_EF_TRANSFORM_CHANGED, 0u);

    auto* pActor = Keep(new Actor(), "Mara");
    pEvent->m_object = pActor;
    pEvent->OnStart();
    // An actor is not moved by writing its matrix; the request goes to the services. The list
    // holds this one call, so the jump of the plain node above recorded nothing.
    EXPECT_EQ(m_services.m_calls, std::vector<std::string>{"teleport Mark"});
}

TEST_F(AnimationEventTest, EditingKeepsLengthLoopsAndDurationTogether)
{
    AnimEvent* pEvent = NewAnimationEvent();
    pEvent->m_animation = Stream("Walk", 1.5f);
    pEvent->m_fLoopCount = 2.0f;
    // Choosing the animation copies its length, 1.5 s, and sets the duration from it: 1.5 x 2
    // loops = 3.0 s.
    Change(pEvent, "AnimationToPlay");
    EXPECT_FLOAT_EQ(pEvent->m_fAnimDuration, 1.5f);
    EXPECT_FLOAT_EQ(pEvent->GetDuration(), 3.0f);
    pEvent->SetDuration(6.0f);
    // Now the duration leads and the loop count follows: 6.0 / 1.5 = 4 loops.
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
    // The calls are compared as one ordered list, so a behaviour started before its target and
    // time were set would fail. The time is the event's own duration of 3.0 s.
    EXPECT_EQ(m_services.m_calls, (std::vector<std::string>{"target Door", "time 3.000000", "behaviour move"}));

    // Emptied so that the check below proves neither refused start reached the services, not even
    // with a part of the sequence.
    m_services.m_calls.clear();
    VnTestLogCapture log;
    pMove->m_actor = Node("NotAnActor");
    pMove->OnStart();
    pMove->m_actor = pActor;
    // The actor is valid again and the target is now empty, so each of the two starts fails for
    // one reason only.
    pMove->m_target.Release();
    pMove->OnStart();
    EXPECT_TRUE(m_services.m_calls.empty());
    EXPECT_TRUE(log.Contains("Ev:0: \"Actor\" names no actor; skipped"));
    EXPECT_TRUE(log.Contains("Ev:0: \"Target\" names no transform node; skipped"));
}

// The platform's application (its cached managers filled), whose file manager
// reads a temporary data root.
class PlatformApp : public VnTestStageApplication
{
public:
    VnMessageManager* GetMessageManager() override
    {
        return static_cast<VnMessageManager*>(VnMessageManager::ms_pSingleton);
    }
};

class CutSceneEventTest : public LogicTestOn<PlatformApp>
{
protected:
    void RegisterMoreTypes() override { VnRegisterPlatformTypes(); }
    // The order matters: the base makes m_pApp, FillCached then fills its managers, and only after
    // that is the file manager fetched and joined to the temporary root. The wrapper around the
    // last call turns a fatal failure inside it into one of SetUp, so the test body does not run.
    void SetUp() override
    {
        LogicTestOn::SetUp();
        m_pApp->FillCached(); // the file manager the cut-scenes ask is the application's
        m_pFiles = VnFileManager::GetInstance();
        ASSERT_NE(m_pFiles, nullptr);
        ASSERT_NO_FATAL_FAILURE(VnTestJoinTempRoot(m_pRoot, *m_pFiles, "vn_cut_scene_events"));
    }
    // GoogleTest calls this even when SetUp failed, hence the null test. The file manager is
    // closed first and the temporary folder released last, so the folder outlasts everything that
    // reads from it.
    void TearDown() override
    {
        if (m_pFiles) m_pFiles->Close();
        m_pApp->ForgetCached();
        LogicTestOn::TearDown();
        m_pRoot.reset();
    }
    // Writes the node file of a writer description below the data root.
    void WriteWorkspace(const std::string& tail, const std::string& description)
    {
        // A failure here leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(VnTestWriteNodeFile(m_pRoot->Path(), tail, description));
    }

    VnFileManager* m_pFiles = nullptr;
    std::unique_ptr<VnTestTempFolder> m_pRoot;
};

TEST_F(CutSceneEventTest, ACutSceneLendsTheEventItsLengthAndIsLoadedOnce)
{
    ASSERT_NE(VnAnimationCutsceneManager::GetInstance(), nullptr);
    // One workspace: a stream 12.5 s long that no animator plays (one still channel).
    ASSERT_NO_FATAL_FAILURE(WriteWorkspace("Cuts/Intro.vpc", R"(<VnNodeFile>
        <AnimStream>
            <Name>Cam_Anim_Fly</Name><EndTime>12.5</EndTime><Duration>12.5</Duration>
            <Channel><Name>Root</Name><Track><Keys>0 0</Keys></Track></Channel>
        </AnimStream>
    </VnNodeFile>)"));
    using CutEvent = VnSgTimeLineEvent_AnimationCutScene;
    // Created with 2 s, so the 12.5 s seen after OnStart can only have come from the file.
    auto* pEvent = NewEvent<VnDefTimeLineEvent_AnimationCutScene, CutEvent>(nullptr, 0.0f, 2.0f);
    EXPECT_FLOAT_EQ(pEvent->GetDuration(), 2.0f);
    pEvent->m_fileName = "Cuts/Intro.vpc";
    pEvent->OnStart();
    EXPECT_FLOAT_EQ(pEvent->GetDuration(), 12.5f);
    EXPECT_FLOAT_EQ(pEvent->m_fAnimDuration, 12.5f);
    pEvent->OnEnd();
    // Loaded once: started again with its file gone, it still plays.
    std::filesystem::remove(m_pRoot->Path() + "/Cuts/Intro.vpc");
    // Without this a remembered folder listing could still name the deleted file, and the second
    // start would prove less.
    VnHostClearFolderCache();
    {
        VnTestLogCapture again;
        pEvent->OnStart();
        EXPECT_FALSE(again.Contains("could not be started")) << again.GetText();
    }

    VnTestLogCapture log;
    auto* pMissing = NewEvent<VnDefTimeLineEvent_AnimationCutScene, CutEvent>(nullptr, 0.0f, 2.0f);
    pMissing->m_fileName = "Cuts/Missing.vpc";
    pMissing->OnStart();
    // A start that fails leaves the duration as it was. Two messages are expected, one with the
    // file's name and one from the event itself.
    EXPECT_FLOAT_EQ(pMissing->GetDuration(), 2.0f);
    EXPECT_TRUE(log.Contains("The cut-scene Cuts/Missing.vpc does not exist"));
    EXPECT_TRUE(log.Contains("Ev:0: its cut-scene could not be started; skipped"));
}
// A duration set to twice the cut-scene's length is kept when the file is chosen again: 2 x 12.5 = 25.
TEST_F(CutSceneEventTest, ADurationOfTwoLengthsIsKeptWhenTheFileIsChosenAgain)
{
    ASSERT_NE(VnAnimationCutsceneManager::GetInstance(), nullptr);
    ASSERT_NO_FATAL_FAILURE(WriteWorkspace("Cuts/Twice.vpc", R"(<VnNodeFile>
        <AnimStream>
            <Name>Cam_Anim_Twice</Name><EndTime>12.5</EndTime><Duration>12.5</Duration>
            <Channel><Name>Root</Name><Track><Keys>0 0</Keys></Track></Channel>
        </AnimStream>
    </VnNodeFile>)"));
    using CutEvent = VnSgTimeLineEvent_AnimationCutScene;
    auto* pEvent = NewEvent<VnDefTimeLineEvent_AnimationCutScene, CutEvent>(nullptr, 0.0f, 2.0f);
    pEvent->m_fileName = "Cuts/Twice.vpc";
    // The first choice replaces the initial 2 s with the cut-scene's 12.5 s; the same notice
    // further down must leave 25 s alone.
    Change(pEvent, "CutSceneFilename");
    ASSERT_FLOAT_EQ(pEvent->GetDuration(), 12.5f);
    pEvent->SetDuration(25.0f);
    // Reported like an edit, so the event takes the 25 s into account before the file is chosen
    // again.
    Change(pEvent, "Duration");
    Change(pEvent, "CutSceneFilename");
    EXPECT_FLOAT_EQ(pEvent->GetDuration(), 25.0f);
}
} // namespace
} // namespace logictest
