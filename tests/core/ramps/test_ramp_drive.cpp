// Ramp instances driving an attribute of another node over time: the
// transition, looping, the target found by name or as the parent, unsigned
// members, the captured output maximum, and the paused clock.
#include <limits>

#include "core/object/VnAttribute.h"
#include "tests/core/ramps/test_ramp_fixture.h"

using namespace vnramptest;

class RampDriveTest : public RampTest
{
protected:
    // A linear ramp from 10 to 20 over two seconds driving the parent's
    // LocalTimeScale (a float attribute of every instance node).
    void SetUp() override
    {
        RampTest::SetUp();
        m_def = MakeRamp<VnDefRampLinear>("Fade");
        m_def->m_fOutputMin = 10.0f;
        m_def->m_fOutputMax = 20.0f;
        m_def->m_AttrString = "LocalTimeScale";
        m_def->m_transitionTime = 2.0f;
        m_target = MakeNode("Lamp");
        m_services.m_fDelta = 0.5f;
    }

    VnTNodeRef<VnDefRampLinear> m_def;
    VnTNodeRef<vnsgtest::TestSgNode> m_target;
};

TEST_F(RampDriveTest, TransitionWritesTheRampIntoTheParentsAttributeThenStops)
{
    VnTNodeRef<VnSgRamp> ramp = MakeInstance(m_def, m_target);
    // One value per frame, taken before the frame's time is added.
    for (float fExpected : {10.0f, 12.5f, 15.0f, 17.5f, 20.0f}) {
        ramp->Update();
        EXPECT_FLOAT_EQ(fExpected, m_target->GetLocalTimeScale());
    }
    EXPECT_EQ(m_target.Get(), ramp->GetTarget());
    EXPECT_EQ(0u, ramp->m_uiRunning);
    m_target->SetLocalTimeScale(99.0f);
    ramp->Update();
    EXPECT_FLOAT_EQ(99.0f, m_target->GetLocalTimeScale());

    // Trigger starts it again from the beginning, writing the start at once,
    // and wakes the node.
    ramp->SetBaseFlagBits(VN_BF_PAUSED);
    ramp->ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    EXPECT_EQ(1, ramp->Trigger());
    EXPECT_FALSE(ramp->HasBaseFlags(VN_BF_PAUSED));
    EXPECT_TRUE(ramp->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE));
    EXPECT_FLOAT_EQ(10.0f, m_target->GetLocalTimeScale());
    EXPECT_EQ(1u, ramp->m_uiRunning);
    ramp->Update();
    ramp->Update();
    EXPECT_FLOAT_EQ(12.5f, m_target->GetLocalTimeScale());
}

TEST_F(RampDriveTest, LoopStartsOverOnTheNextFrame)
{
    VnTNodeRef<VnSgRamp> ramp = MakeInstance(m_def, m_target);
    ramp->m_uiLoop = 1;
    ramp->m_fRampValueMultiplier = 2.0f;
    ramp->m_fRampValueOffset = 1.0f;
    for (float fExpected : {21.0f, 26.0f, 31.0f, 36.0f, 41.0f, 21.0f, 26.0f}) {
        ramp->Update();
        EXPECT_FLOAT_EQ(fExpected, m_target->GetLocalTimeScale());
    }
    EXPECT_EQ(1u, ramp->m_uiRunning);
}

TEST_F(RampDriveTest, NothingMovesWhileTheClockIsPaused)
{
    VnTNodeRef<VnSgRamp> ramp = MakeInstance(m_def, m_target);
    ramp->Update();
    ramp->Update();
    EXPECT_FLOAT_EQ(12.5f, m_target->GetLocalTimeScale());
    m_clock.m_bPaused = true;
    m_target->SetLocalTimeScale(3.0f);
    for (int i = 0; i < 5; ++i) ramp->Update();
    EXPECT_FLOAT_EQ(3.0f, m_target->GetLocalTimeScale());
    EXPECT_FLOAT_EQ(1.0f, ramp->m_fElapsed);
    m_clock.m_bPaused = false;
    ramp->Update();
    EXPECT_FLOAT_EQ(15.0f, m_target->GetLocalTimeScale());
}

TEST_F(RampDriveTest, UnsignedAttributesGetTheValueTruncated)
{
    m_def->m_AttrString = "m_uiSgFlags";
    m_def->m_fOutputMin = 2.7f;
    m_def->m_fOutputMax = 3.7f;
    VnTNodeRef<VnSgRamp> ramp = MakeInstance(m_def, m_target);
    ramp->Update();
    EXPECT_EQ(2u, m_target->GetSgFlags());
    ramp->ApplyValue(0.5f); // 3.2
    EXPECT_EQ(3u, m_target->GetSgFlags());
    ramp->ApplyValue(1.0f); // 3.7
    EXPECT_EQ(3u, m_target->GetSgFlags());
    // A value that no 32-bit integer holds is not converted as it stands.
    ramp->m_fRampValueMultiplier = std::numeric_limits<float>::quiet_NaN();
    ramp->ApplyValue(1.0f);
    EXPECT_EQ(0u, m_target->GetSgFlags());
}

TEST_F(RampDriveTest, TargetUidNamesTheDrivenNode)
{
    VnTNodeRef<vnsgtest::TestSgNode> lamp = MakeNode("Hall|Lamp2");
    m_pManager->AddSgNode(lamp);
    VnTNodeRef<VnSgRamp> ramp = MakeInstance(m_def, m_target);
    ramp->m_TargetUid = "Hall|Lamp2";
    ramp->Update();
    EXPECT_EQ(lamp.Get(), ramp->GetTarget());
    EXPECT_FLOAT_EQ(10.0f, lamp->GetLocalTimeScale());
    EXPECT_FLOAT_EQ(1.0f, m_target->GetLocalTimeScale()); // the parent is left alone

    // A name that matches no node leaves the ramp without effect.
    VnTNodeRef<VnSgRamp> lost = MakeInstance(m_def, m_target, "Lost");
    lost->m_TargetUid = "NoSuchLamp";
    lost->Update();
    lost->Update();
    EXPECT_EQ(nullptr, lost->GetTarget());
    EXPECT_FLOAT_EQ(1.0f, m_target->GetLocalTimeScale());

    // So does an attribute name that matches no attribute.
    VnTNodeRef<VnSgRamp> nameless = MakeInstance(m_def, m_target, "Nameless");
    nameless->m_AttributeName = "NoSuchAttribute";
    nameless->Update();
    EXPECT_EQ(m_target.Get(), nameless->GetTarget());
    EXPECT_EQ(nullptr, nameless->GetResolvedAttribute());
    EXPECT_FLOAT_EQ(1.0f, m_target->GetLocalTimeScale());
}

TEST_F(RampDriveTest, TakeAttributeValueAsOutputMaxScalesByTheCapturedValue)
{
    m_target->SetLocalTimeScale(4.0f);
    VnTNodeRef<VnSgRamp> ramp = MakeInstance(m_def, m_target);
    ramp->m_uiTakeAttributeValueAsOutputMax = 1;
    ramp->PostReset();
    EXPECT_FLOAT_EQ(4.0f, ramp->m_fCapturedValue);
    ramp->ApplyValue(0.25f); // 0.25 x 4
    EXPECT_FLOAT_EQ(1.0f, m_target->GetLocalTimeScale());
    // Trigger captures the member as last bound (now 1) and writes the curve at 0.
    ramp->ApplyValue(0.5f);
    EXPECT_FLOAT_EQ(2.0f, m_target->GetLocalTimeScale());
    ramp->Trigger();
    EXPECT_FLOAT_EQ(2.0f, ramp->m_fCapturedValue);
    EXPECT_FLOAT_EQ(0.0f, m_target->GetLocalTimeScale());
}

TEST_F(RampDriveTest, ResetStartsTheTransitionAgainWithTheTargetLookedUpAnew)
{
    VnTNodeRef<VnSgRamp> ramp = MakeInstance(m_def, m_target);
    for (int i = 0; i < 5; ++i) ramp->Update();
    EXPECT_EQ(0u, ramp->m_uiRunning);
    ramp->m_TargetUid = "Other";
    VnTNodeRef<vnsgtest::TestSgNode> other = MakeNode("Other");
    m_pManager->AddSgNode(other);
    EXPECT_EQ(1, ramp->Reset());
    EXPECT_EQ(other.Get(), ramp->GetTarget());
    EXPECT_EQ(1u, ramp->m_uiRunning);
    EXPECT_FLOAT_EQ(0.0f, ramp->m_fElapsed);
    EXPECT_TRUE(ramp->HasBaseFlags(VN_BF_RESET_PENDING));
    ramp->Update();
    EXPECT_FLOAT_EQ(10.0f, other->GetLocalTimeScale());

    // Without an attribute name Reset only rewinds.
    VnTNodeRef<VnSgRamp> idle = MakeInstance(m_def, m_target, "Idle");
    idle->m_AttributeName = "";
    idle->m_uiRunning = 0;
    idle->m_fElapsed = 1.5f;
    idle->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    EXPECT_EQ(1, idle->Reset());
    EXPECT_FLOAT_EQ(0.0f, idle->m_fElapsed);
    EXPECT_EQ(0u, idle->m_uiRunning);
    EXPECT_FALSE(idle->HasBaseFlags(VN_BF_RESET_PENDING));
}

TEST_F(RampDriveTest, ARampWithoutParentOrTimeDoesNothing)
{
    VnTNodeRef<VnSgRamp> orphan = MakeInstance(m_def);
    orphan->Update();
    EXPECT_EQ(nullptr, orphan->GetTarget());

    VnTNodeRef<VnSgRamp> instant = MakeInstance(m_def, m_target, "Instant");
    instant->m_fTransitionTime = 0.0f;
    instant->Update();
    EXPECT_FLOAT_EQ(1.0f, m_target->GetLocalTimeScale());
}
