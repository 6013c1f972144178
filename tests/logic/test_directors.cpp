// Director nodes: the state machine (conditions, delays, limits, Trigger,
// Reset), the four strategies and the choice without triggering.
#include <string>
#include <vector>

#include "logic/VnDirectorNodes.h"
#include "test_logic_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace logictest
{
namespace
{
class DirectorTest : public LogicTest
{
protected:
    // uiStrategy goes into the definition and uiInstanceFlags into the instance, so the two flag
    // sets stay apart. New children are appended to m_children, which is not cleared here: a test
    // building a second director clears the list first if it wants index 0 to mean the new
    // director's first child. iChildren may be at most 4, the length of kNames.
    VnSgDirectorNode* Director(uint32_t uiStrategy, uint32_t uiInstanceFlags, int iChildren)
    {
        m_pDef = Def<VnDefDirectorNode>("dirdef");
        m_pDef->m_uiFlags = uiStrategy;
        VnSgDirectorNode* pDirector = Instance<VnSgDirectorNode>(m_pDef, "dir");
        pDirector->m_uiFlags = uiInstanceFlags;
        static const char* const kNames[] = {"A", "B", "C", "D"};
        // New nodes start enabled: the children wait as a reset director's would.
        for (int i = 0; i < iChildren; ++i) {
            m_children.push_back(Node(kNames[i], pDirector));
            Finish(m_children.back());
        }
        return pDirector;
    }
    // Clears both run flags, which makes a child look as if it had played out; the strategies and
    // the wait for the current child can then move on.
    static void Finish(VnSgNode* pNode) { pNode->ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE); }
    static std::string Current(VnSgDirectorNode* pDirector)
    {
        return pDirector->GetCurrentChild() ? pDirector->GetCurrentChild()->GetName() : "-";
    }
    // The order matters: the local matrix is edited first, the world matrix is derived from it,
    // and the buffers are synced last, so that range and bounds checks see the new position.
    static void Place(VnSgTransformNode* pNode, float x, float y, float z)
    {
        pNode->GetLocalMatrixForEdit()->SetTranslation(x, y, z);
        pNode->UpdateWorldMatrix();
        pNode->SyncWorldMatrixBuffers();
    }

    // The definition of the latest Director() call. Changing its flags or delays after the call
    // still affects that director, since the instance reads them when it runs.
    VnDefDirectorNode* m_pDef = nullptr;
    std::vector<Recorder*> m_children;
};

TEST_F(DirectorTest, PingPongVisitsEachEndOnceAndASingleChildOnlyOnce)
{
    // Three children give the walk A B C and back B A, then B C again: an end is not played twice
    // when the direction turns. Seven triggers cover both turns.
    VnSgDirectorNode* pDirector = Director(Vn_Dn_Activate_PingPong, VN_DIR_WAIT_FOR_CHILD, 3);
    std::string order;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(pDirector->Trigger(), 1);
        EXPECT_EQ(pDirector->m_uiCurrentState, Vn_SgDir_Suspended);
        order += Current(pDirector);
        // With VN_DIR_WAIT_FOR_CHILD set, the next Trigger would stay on this child if it were
        // left playing.
        Finish(pDirector->GetCurrentChild());
    }
    EXPECT_EQ(order, "ABCBABC");

    m_children.clear();
    // With one child there is no neighbour to turn to, so the first trigger plays it and the other
    // three find nothing, although it is finished each time.
    VnSgDirectorNode* pSingle = Director(Vn_Dn_Activate_PingPong, 0, 1);
    for (int i = 0; i < 4; ++i) {
        pSingle->Trigger();
        Finish(m_children[0]);
    }
    EXPECT_EQ(m_children[0]->m_iTriggers, 1);
    EXPECT_EQ(pSingle->m_uiCurrentState, Vn_SgDir_Active); // retries every update
}

TEST_F(DirectorTest, CyclicSkipsAnActiveChildAndWaitsForTheCurrentOneWhenAsked)
{
    VnSgDirectorNode* pDirector = Director(Vn_Dn_Activate_Cyclic, 0, 3);
    m_children[1]->Trigger(); // B is still playing
    pDirector->Trigger();
    EXPECT_EQ(Current(pDirector), "A");
    // B is next in turn but still playing, so the choice passes on to C. A is also still playing,
    // which does not hold the director back because the wait flag is not set yet.
    pDirector->Trigger();
    EXPECT_EQ(Current(pDirector), "C");
    Finish(m_children[0]);
    pDirector->Trigger();
    EXPECT_EQ(Current(pDirector), "A");
    EXPECT_EQ(m_children[0]->m_iTriggers, 2);
    EXPECT_EQ(m_children[2]->m_iTriggers, 1);

    // Waiting for the child: nothing while A plays, unless A is held by its own limit.
    pDirector->m_uiFlags |= VN_DIR_WAIT_FOR_CHILD;
    // C was never finished, so B has to be free here for the later step to have a child to move
    // to.
    Finish(m_children[1]);
    pDirector->Trigger();
    EXPECT_EQ(Current(pDirector), "A");
    EXPECT_EQ(pDirector->m_uiCurrentState, Vn_SgDir_Active);
    // The hold flag lets the director treat A as done even though its run flags are still set; the
    // same wait that kept A above now ends in one Update.
    m_children[0]->SetBaseFlagBits(VN_BF_LIMIT_HELD);
    pDirector->Update();
    EXPECT_EQ(Current(pDirector), "B");
}

TEST_F(DirectorTest, RandomNeverRepeatsAndNeverStartsWithTheFirstChild)
{
    VnSgDirectorNode* pDirector = Director(Vn_Dn_Activate_Random, 0, 4);
    pDirector->Trigger();
    // The remembered index starts at 0, which counts as the previous pick, so the first child is
    // ruled out for the first draw.
    EXPECT_NE(Current(pDirector), "A");
    std::string previous = Current(pDirector);
    // A draw that allowed repeats among four children would pass 200 rounds with a chance of about
    // 0.75 to the power of 200, practically nil. The children are never finished, so this strategy
    // also picks ones still playing.
    for (int i = 0; i < 200; ++i) {
        pDirector->Trigger();
        ASSERT_NE(Current(pDirector), previous) << "activation " << i;
        previous = Current(pDirector);
    }
    // Reset puts the remembered index back to 0, drops the current child and disables the
    // children, so the rule against starting with A applies once more.
    EXPECT_EQ(pDirector->Reset(), 1);
    EXPECT_EQ(pDirector->m_uiPreviousRandomIndex, 0u);
    EXPECT_EQ(pDirector->GetCurrentChild(), nullptr);
    for (Recorder* pChild : m_children) EXPECT_FALSE(pChild->GetBaseFlags() & VN_BF_ENABLED);
    pDirector->Trigger();
    EXPECT_NE(Current(pDirector), "A");

    m_children.clear();
    VnSgDirectorNode* pSingle = Director(Vn_Dn_Activate_Random, 0, 1);
    // The ban on repeats gives way when there is only one child: all five triggers reach it.
    for (int i = 0; i < 5; ++i) pSingle->Trigger();
    EXPECT_EQ(m_children[0]->m_iTriggers, 5);
}

TEST_F(DirectorTest, AllTriggersEveryChildAndStrategiesFourToSevenNothing)
{
    VnSgDirectorNode* pDirector = Director(Vn_Dn_Activate_All, VN_DIR_WAIT_FOR_CHILD, 3);
    pDirector->Trigger();
    pDirector->Trigger(); // regardless of children still playing
    for (Recorder* pChild : m_children) EXPECT_EQ(pChild->m_iTriggers, 2);
    EXPECT_EQ(pDirector->m_uiFlags & VN_DIR_FIRST_ACTIVATION, 0u);

    // Strategy 5 matches no known one. The change on the definition takes effect at the next
    // Trigger, which activates nothing: the counts stay at 2 and the director remains Active
    // instead of suspending.
    m_pDef->m_uiFlags = 5;
    pDirector->Trigger();
    EXPECT_EQ(m_children[0]->m_iTriggers, 2);
    EXPECT_EQ(pDirector->m_uiCurrentState, Vn_SgDir_Active);
    EXPECT_EQ(pDirector->PickChildDefinition(), nullptr);
}

TEST_F(DirectorTest, ADirectorWithoutChildrenSaysSoOnceAndTriggersNothing)
{
    VnTestLogCapture log;
    for (uint32_t uiStrategy : {Vn_Dn_Activate_All, Vn_Dn_Activate_PingPong, Vn_Dn_Activate_Cyclic}) {
        VnSgDirectorNode* pDirector = Director(uiStrategy, 0, 0);
        // Two calls on each of three directors make six attempts but only three log lines, which
        // shows the message is remembered per director and not per process.
        EXPECT_EQ(pDirector->TriggerChildren(), 0);
        EXPECT_EQ(pDirector->TriggerChildren(), 0);
    }
    size_t uiTold = 0;
    for (const std::string& line : log.GetLines())
        if (line == "dir: the director has no children to trigger; skipped") ++uiTold;
    EXPECT_EQ(uiTold, 3u); // once per director
}

TEST_F(DirectorTest, InitialDelayOnlyOnTheFirstActivationUnlessTheRangeIsAskedFor)
{
    VnSgDirectorNode* pDirector =
        Director(Vn_Dn_Activate_All, VN_DIR_AUTO_RETRIGGER | VN_DIR_FIRST_ACTIVATION | VN_DIR_INIT_DELAY_FROM_DEF, 1);
    m_pDef->m_uiFlags |= VN_DIRDEF_USE_INITIAL_DELAY;
    // Equal bounds make the random draw predictable: 2 s for the initial delay, 1 s for the repeat
    // delay.
    m_pDef->m_fMinInitialDelay = 2.0f;
    m_pDef->m_fMaxInitialDelay = 2.0f;
    m_pDef->m_fMinRepeatDelay = 1.0f;
    m_pDef->m_fMaxRepeatDelay = 1.0f;
    m_frames.m_fDelta = 0.5f;
    pDirector->Trigger(); // the delay drawn, then one frame of it
    EXPECT_EQ(pDirector->m_uiCurrentState, Vn_SgDir_WaitingForDelay);
    EXPECT_FLOAT_EQ(pDirector->m_fCurrentTriggerDelay, 1.5f);
    // The remaining 1.5 s run out in three frames (1.0, 0.5, 0). Reaching 0 only makes the
    // director Active; the children are triggered by the next Update.
    for (int i = 0; i < 3; ++i) pDirector->Update();
    EXPECT_EQ(pDirector->m_uiCurrentState, Vn_SgDir_Active);
    EXPECT_EQ(m_children[0]->m_iTriggers, 0);
    pDirector->Update();
    EXPECT_EQ(m_children[0]->m_iTriggers, 1);
    // Later activations keep the run-out delay of 0 ...
    pDirector->Update();
    pDirector->Update();
    EXPECT_EQ(m_children[0]->m_iTriggers, 2);
    // ... and draw the repeat range when asked to.
    pDirector->m_uiFlags |= VN_DIR_DELAY_FROM_RANGE;
    // This Update only draws the delay of 1 s and takes no frame off it, unlike Trigger above. Two
    // more bring it to 0 and the third triggers.
    pDirector->Update();
    EXPECT_FLOAT_EQ(pDirector->m_fCurrentTriggerDelay, 1.0f);
    pDirector->Update();
    pDirector->Update();
    pDirector->Update();
    EXPECT_EQ(m_children[0]->m_iTriggers, 3);
}

// A reset director waits its initial delay again (2 s, one frame of 0.5 s gone by the trigger: 1.5).
TEST_F(DirectorTest, AResetDirectorWaitsItsInitialDelayAgain)
{
    VnSgDirectorNode* pDirector =
        Director(Vn_Dn_Activate_All, VN_DIR_AUTO_RETRIGGER | VN_DIR_FIRST_ACTIVATION | VN_DIR_INIT_DELAY_FROM_DEF, 1);
    m_pDef->m_uiFlags |= VN_DIRDEF_USE_INITIAL_DELAY;
    m_pDef->m_fMinInitialDelay = 2.0f;
    m_pDef->m_fMaxInitialDelay = 2.0f;
    m_frames.m_fDelta = 0.5f;
    pDirector->Trigger();
    // Three updates use up the 1.5 s left and the fourth triggers, so the first activation is
    // spent before Reset. Without a renewed first activation the delay would stay at its run-out
    // 0.
    for (int i = 0; i < 4; ++i) pDirector->Update();
    ASSERT_EQ(m_children[0]->m_iTriggers, 1);
    pDirector->Reset();
    pDirector->Trigger();
    EXPECT_EQ(pDirector->m_uiCurrentState, Vn_SgDir_WaitingForDelay);
    EXPECT_FLOAT_EQ(pDirector->m_fCurrentTriggerDelay, 1.5f);
}

// A repeat range whose maximum lies below its minimum (2 to 1) waits the minimum, whatever the draw.
TEST_F(DirectorTest, AnInvertedDelayRangeWaitsItsMinimum)
{
    VnSgDirectorNode* pDirector = Director(Vn_Dn_Activate_All, VN_DIR_AUTO_RETRIGGER | VN_DIR_DELAY_FROM_RANGE, 1);
    m_pDef->m_fMinRepeatDelay = 2.0f;
    m_pDef->m_fMaxRepeatDelay = 1.0f;
    m_frames.m_fDelta = 0.5f;
    // Each Trigger draws afresh instead of counting the old delay down: 2.0 less 0.5 gives 1.5
    // every time, where a continued wait would give 1.0 on the second pass.
    for (int i = 0; i < 3; ++i) {
        pDirector->Trigger(); // the delay drawn, then one frame of it
        EXPECT_FLOAT_EQ(pDirector->m_fCurrentTriggerDelay, 1.5f) << i;
    }
}

TEST_F(DirectorTest, LimitDisablesTheDirectorOrClearsTheCountWhenAsked)
{
    VnSgDirectorNode* pDirector = Director(Vn_Dn_Activate_All, VN_DIR_AUTO_RETRIGGER, 1);
    pDirector->m_uiTriggerLimit = 3;
    // Eight updates are more than three activations need, so the spare ones show that the count
    // stops at the limit and the director switches itself off.
    for (int i = 0; i < 8; ++i) pDirector->Update();
    EXPECT_EQ(m_children[0]->m_iTriggers, 3);
    EXPECT_FALSE(pDirector->GetBaseFlags() & VN_BF_ENABLED);
    EXPECT_EQ(pDirector->m_uiCurrentTriggerCount, 3u);

    m_children.clear();
    VnSgDirectorNode* pAgain = Director(Vn_Dn_Activate_All, VN_DIR_AUTO_RETRIGGER | VN_DIR_RESET_LIMIT_INACTIVE, 1);
    pAgain->m_uiTriggerLimit = 2;
    for (int i = 0; i < 10; ++i) pAgain->Update();
    // Five activations exceed the limit of 2, which is possible only because the count is cleared
    // whenever the limit is reached; the director therefore stays enabled.
    EXPECT_EQ(m_children[0]->m_iTriggers, 5);
    EXPECT_TRUE(pAgain->GetBaseFlags() & VN_BF_ENABLED);

    // Without AutoRetrigger the director suspends after one activation.
    m_children.clear();
    VnSgDirectorNode* pOnce = Director(Vn_Dn_Activate_All, 0, 1);
    for (int i = 0; i < 6; ++i) pOnce->Update();
    EXPECT_EQ(m_children[0]->m_iTriggers, 1);
    EXPECT_EQ(pOnce->m_uiCurrentState, Vn_SgDir_Suspended);
}

TEST_F(DirectorTest, RangeIsStrictAndScaledByTheInstanceMultiplier)
{
    // No audio manager: the listener is at the origin.
    struct Case
    {
        float fX;
        uint32_t uiState;
    };
    // The definition's radius of 5 times the multiplier 2 gives 10. A distance of 9.99 is inside,
    // while exactly 10 is already outside.
    const Case cases[] = {{9.99f, Vn_SgDir_Suspended}, {10.0f, Vn_SgDir_TriggerConditionsNotMet}};
    for (const Case& c : cases) {
        m_children.clear();
        VnSgDirectorNode* pDirector = Director(Vn_Dn_Activate_All, 0, 1);
        m_pDef->m_uiFlags |= VN_DIRDEF_TRIGGER_IN_RANGE;
        pDirector->m_fMaxDistMul = 2.0f;
        Place(pDirector, c.fX, 0.0f, 0.0f);
        pDirector->Trigger();
        EXPECT_EQ(pDirector->m_uiCurrentState, c.uiState) << c.fX;
        EXPECT_FLOAT_EQ(pDirector->m_fCurrentActiveRadius, 10.0f);
    }

    // Leaving the range while active: the stop condition clears the count.
    m_children.clear();
    // Having no children keeps this director in Active after the trigger, the state in which the
    // stop condition is looked at.
    VnSgDirectorNode* pDirector = Director(Vn_Dn_Activate_All, VN_DIR_WAIT_FOR_CHILD | VN_DIR_RESET_LIMIT_INACTIVE, 0);
    m_pDef->m_uiFlags |= VN_DIRDEF_STOP_OUT_OF_RANGE;
    pDirector->Trigger();
    EXPECT_EQ(pDirector->m_uiCurrentState, Vn_SgDir_Active); // no children: retries
    // Set by hand so that the clearing is visible; nothing was triggered that could have counted.
    // The move to z = 6 then lies beyond the radius of 5.
    pDirector->m_uiCurrentTriggerCount = 4;
    Place(pDirector, 0.0f, 0.0f, 6.0f);
    pDirector->Update();
    EXPECT_EQ(pDirector->m_uiCurrentState, Vn_SgDir_TriggerConditionsNotMet);
    EXPECT_EQ(pDirector->m_uiCurrentTriggerCount, 0u);
}

TEST_F(DirectorTest, PickChildDefinitionChoosesWithoutTriggering)
{
    m_pDef = Def<VnDefDirectorNode>("dirdef");
    m_pDef->m_uiFlags = Vn_Dn_Activate_Cyclic;
    VnSgDirectorNode* pDirector = Instance<VnSgDirectorNode>(m_pDef, "dir");
    VnDefDirectorNode* apDefs[3] = {Def<VnDefDirectorNode>("a"), Def<VnDefDirectorNode>("b"),
                                    Def<VnDefDirectorNode>("c")};
    // All children share the name "child", so the picks are told apart by their definitions. The
    // fourth pick wraps round to the first.
    for (VnDefDirectorNode* pChildDef : apDefs) Instance<VnSgDirectorNode>(pChildDef, "child", pDirector);
    const VnDefNode* aExpected[] = {apDefs[0], apDefs[1], apDefs[2], apDefs[0]};
    for (const VnDefNode* pExpected : aExpected) EXPECT_EQ(pDirector->PickChildDefinition(), pExpected);
    for (VnSgNode* p = pDirector->GetFirstChild(); p; p = p->GetNextSibling())
        EXPECT_EQ(static_cast<VnSgDirectorNode*>(p)->m_uiCurrentState, Vn_SgDir_WaitingToActivate);

    m_pDef->m_uiFlags = Vn_Dn_Activate_PingPong;
    // The cyclic picks above have already advanced the position; Reset makes the ping-pong walk
    // start from a.
    pDirector->Reset();
    std::string order;
    for (int i = 0; i < 5; ++i) order += pDirector->PickChildDefinition()->GetName();
    EXPECT_EQ(order, "abcba");
}

TEST_F(DirectorTest, WithoutADefinitionNothingHappensAndBoundsFollowTheRadius)
{
    // Created directly and not through Instance, so no definition is attached. Update must leave
    // the state alone, and the calls that would need a definition answer 0 or null.
    VnTNodeRef<VnSgDirectorNode> bare(new VnSgDirectorNode());
    bare->Update();
    EXPECT_EQ(bare->m_uiCurrentState, Vn_SgDir_WaitingToActivate);
    EXPECT_EQ(bare->TriggerChildren(), 0);
    EXPECT_EQ(bare->PickChildDefinition(), nullptr);
    VnAabb box;
    box.SetEmpty();
    EXPECT_EQ(bare->GetBounds(box), 0);

    VnSgDirectorNode* pDirector = Director(Vn_Dn_Activate_All, 0, 0);
    pDirector->m_fMaxDistMul = 0.5f; // 5 x 0.5
    Place(pDirector, 1.0f, 2.0f, 3.0f);
    ASSERT_EQ(pDirector->GetBounds(box), 1);
    // The radius is 2.5. The first pair of corners is centred on the origin, the second on the
    // director's position (1, 2, 3): 1 - 2.5 = -1.5, 2 - 2.5 = -0.5 and 3 + 2.5 = 5.5.
    EXPECT_FLOAT_EQ(box.m_vMin.x, -2.5f);
    EXPECT_FLOAT_EQ(box.m_vMax.z, 2.5f);
    EXPECT_FLOAT_EQ(box.m_vMin2.x, -1.5f);
    EXPECT_FLOAT_EQ(box.m_vMin2.y, -0.5f);
    EXPECT_FLOAT_EQ(box.m_vMax2.z, 5.5f);
}
} // namespace
} // namespace logictest
