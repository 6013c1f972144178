// Animation controller definitions: the defaults of a new animation, the
// attributes read from a record (flag bits included), and instancing that
// makes the controller alone.
#include "tests/anim/test_anim_fixture.h"

#include "anim/VnAnimControllerNodes.h"
#include "core/object/VnAttribute.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTimeSource.h"

using namespace animtest;

namespace
{
class AnimControllers : public AnimTest
{};

// A record's class element with one value.
void AddValue(VnAttribute& record, const char* pcClass, const char* pcName, const char* pcValue)
{
    VnAttribute* pClass = record.FindChild(pcClass);
    if (!pClass) pClass = record.AddElement(pcClass);
    pClass->AddElement(pcName)->SetValueText(pcValue);
}
} // namespace

TEST_F(AnimControllers, ANewAnimationLoopsFadesAndWeighsLikeASine)
{
    VnTNodeRef<VnDefACAnimNode> anim(new VnDefACAnimNode());
    EXPECT_EQ(92u, anim->m_uiFlagStorage);
    EXPECT_TRUE(anim->HasFlag(VN_AC_PLAY_LOOPED));
    EXPECT_TRUE(anim->HasFlag(VN_AC_BLEND_IN));
    EXPECT_TRUE(anim->HasFlag(VN_AC_BLEND_OUT));
    EXPECT_TRUE(anim->HasFlag(VN_AC_SINE_WAVE_WEIGHT));
    EXPECT_FALSE(anim->HasFlag(VN_AC_PLAY_AT_RANDOM | VN_AC_DEPTH_ANIM | VN_AC_DRIVE_FORWARD));
    EXPECT_FLOAT_EQ(0.1f, anim->m_fBlendInTime);
    EXPECT_FLOAT_EQ(0.01f, anim->m_fBlendOutTime);
    EXPECT_FLOAT_EQ(1.0f, anim->m_fPlaybackSpeedMul);
    EXPECT_FLOAT_EQ(0.1f, anim->m_fDepthDuration);
    EXPECT_EQ(nullptr, anim->m_animNode.Get());
}

TEST_F(AnimControllers, RecordsSetTheAttributesAndTheFlagWord)
{
    VnTNodeRef<VnDefACAnimNode> anim(new VnDefACAnimNode());
    VnAttribute record;
    AddValue(record, "VnDefACAnimNode", "m_fDepthStart", "0.250000 ");
    AddValue(record, "VnDefACAnimNode", "m_uiFlagStorage", "00000003 ");
    AddValue(record, "VnDefACAnimNode", "m_fPlaybackSpeedMul", "1.500000 ");
    AddValue(record, "VnDefACAnimNode", "m_fPhaseInDelay", "0.400000 ");
    AddValue(record, "VnDefACAnimNode", "m_bBlend_Out_AfterPlay", "1");
    anim->ReadAttributes(&record);
    EXPECT_FLOAT_EQ(0.25f, anim->m_fDepthStart);
    EXPECT_EQ(3u, anim->m_uiFlagStorage);
    EXPECT_TRUE(anim->HasFlag(VN_AC_PLAY_AT_RANDOM));
    EXPECT_FALSE(anim->HasFlag(VN_AC_PLAY_LOOPED));
    EXPECT_FLOAT_EQ(1.5f, anim->m_fPlaybackSpeedMul);
    EXPECT_FLOAT_EQ(0.4f, anim->m_fPhaseInDelay);
    EXPECT_EQ(1u, anim->m_bBlendOutAfterPlay);

    VnTNodeRef<VnDefACStateNode> state(new VnDefACStateNode());
    VnAttribute stateRecord;
    AddValue(stateRecord, "VnDefACStateNode", "m_uiFlagStorage", "00000001 ");
    AddValue(stateRecord, "VnDefACStateNode", "m_fBlendInTime", "0.300000 ");
    state->ReadAttributes(&stateRecord);
    EXPECT_EQ(VN_AC_STATE_IS_DEPTH_ANIM, state->m_uiFlagStorage);
    EXPECT_FLOAT_EQ(0.3f, state->m_fBlendInTime);
}

TEST_F(AnimControllers, OnlyTheControllerHasAnInstanceAndItsChildrenAreNotInstanced)
{
    VnTNodeRef<VnDefAnimControllerNode> controller(new VnDefAnimControllerNode());
    controller->SetName("Walker_AC");
    VnTNodeRef<VnDefACStateNode> idle(new VnDefACStateNode());
    idle->SetName("Idle");
    VnTNodeRef<VnDefACAnimNode> breathe(new VnDefACAnimNode());
    controller->AddChild(idle);
    idle->AddChild(breathe);

    VnTNodeRef<VnSgNode> out;
    EXPECT_EQ(1, controller->CreateInstance(out, 0, "Walker_AC:0", nullptr, 1));
    ASSERT_NE(nullptr, dynamic_cast<VnSgAnimControllerNode*>(out.Get()));
    EXPECT_EQ(controller.Get(), out->GetDefinition());
    EXPECT_EQ(nullptr, out->GetFirstChild());
    EXPECT_EQ(0u, idle->GetInstanceCount());

    VnTNodeRef<VnSgNode> none;
    EXPECT_EQ(0, idle->CreateInstance(none, 0, "Idle:0", nullptr, 0));
    EXPECT_EQ(nullptr, none.Get());
    out->Unlink(1, 1);
    idle->Unlink(1, 1);
    breathe->Unlink(1, 1);
}

namespace
{
// A rig of one channel, its animator, and a controller under it with the
// states "Idle" (one looped second), "Walk" (half a second, not looped, no
// fades), "Empty" (no animations) and "Broken" (an animation naming no stream).
class ControllerRun : public AnimTest
{
protected:
    void SetUp() override
    {
        AnimTest::SetUp();
        VnDefAnimatorNode* pRig = MakeRig({{"root", -1, VnMatrix44::MakeIdentity()}});
        m_animator = MakeAnimator(pRig);
        m_controllerDef = new VnDefAnimControllerNode();
        m_controllerDef->SetName("Hero_AC");
        AddState("Idle", MakeStream({Pose(VnQuaternion::MakeIdentity(), 1, 0, 0, 0)}, {0}, 1.0f, VN_ANIM_DEF_AUTO_PLAY),
                 VN_AC_PLAY_LOOPED);
        AddState("Walk", MakeStream({Pose(VnQuaternion::MakeIdentity(), 1, 1, 0, 0)}, {0}, 0.5f, VN_ANIM_DEF_AUTO_PLAY),
                 0);
        AddState("Empty", nullptr, 0);
        AddState("Broken", nullptr, 0, true);
        VnTNodeRef<VnSgNode> out;
        m_controllerDef->CreateInstance(out, 0, "Hero_AC:0", m_animator, 0);
        m_pController = static_cast<VnSgAnimControllerNode*>(out.Get());
        m_pController->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    }
    void TearDown() override
    {
        m_pController->Reset();
        for (auto& def : m_defs) def->Unlink(1, 1);
        m_defs.clear();
        m_controllerDef = nullptr;
        AnimTest::TearDown();
    }
    void AddState(const char* pcName, VnDefAnimStreamNode* pStream, uint32_t uiFlags, bool bAnimWithoutStream = false)
    {
        VnTNodeRef<VnDefACStateNode> state(new VnDefACStateNode());
        state->SetName(pcName);
        m_controllerDef->AddChild(state);
        m_defs.emplace_back(state.Get());
        if (!pStream && !bAnimWithoutStream) return;
        VnTNodeRef<VnDefACAnimNode> anim(new VnDefACAnimNode());
        anim->m_animNode = pStream;
        anim->m_uiFlagStorage = uiFlags;
        state->AddChild(anim);
        m_defs.emplace_back(anim.Get());
    }
    void Step() { Frame(m_animator, 0.25f); }

    VnTNodeRef<VnSgAnimatorNode> m_animator;
    VnTNodeRef<VnDefAnimControllerNode> m_controllerDef;
    VnSgAnimControllerNode* m_pController = nullptr;
    std::vector<VnTNodeRef<VnDefNode>> m_defs;
};

class PausedClock : public VnTimeSource
{
public:
    bool IsPaused() const override { return true; }
};
} // namespace

TEST_F(ControllerRun, AStateWithoutAnimationsRunsEndsAndStopsAtOnce)
{
    VnAnimControllerState* pState = m_pController->PlayState(VnString("empty"), VN_AC_MODE_CROSS_FADE);
    ASSERT_NE(nullptr, pState);
    EXPECT_TRUE(pState->m_aAnims.empty());
    const uint32_t aExpected[] = {VN_AC_RUNNING, VN_AC_ANIMS_ENDED, VN_AC_WAITING_FOR_END, VN_AC_ENDED, VN_AC_IDLE};
    for (uint32_t uiState : aExpected) {
        Step();
        EXPECT_EQ(uiState, pState->m_uiState);
    }
    EXPECT_EQ(0u, m_pController->GetActiveCount());

    EXPECT_EQ(pState, m_pController->PlayState(VnString("Empty"), VN_AC_MODE_CROSS_FADE)); // reused from the pool
    Step();
    pState->m_uiState = VN_AC_STOP;
    Step();
    EXPECT_EQ(VN_AC_ENDED, pState->m_uiState);
    EXPECT_FLOAT_EQ(1.0f, pState->m_fWeight); // a lone record weighs 1 once updated
}

TEST_F(ControllerRun, UnknownStatesAndAnimationsWithoutStreamsAreLeftOut)
{
    EXPECT_EQ(nullptr, m_pController->PlayState(VnString("Swim"), VN_AC_MODE_CROSS_FADE));
    EXPECT_EQ(0u, m_pController->GetPendingCount());
    VnAnimControllerState* pBroken = m_pController->PlayState(VnString("Broken"), VN_AC_MODE_CROSS_FADE);
    ASSERT_NE(nullptr, pBroken);
    EXPECT_TRUE(pBroken->m_aAnims.empty());
    VnTNodeRef<VnSgAnimControllerNode> loose(new VnSgAnimControllerNode());
    EXPECT_EQ(nullptr, loose->PlayState(VnString("Idle"), VN_AC_MODE_CROSS_FADE));
}

TEST_F(ControllerRun, ALoneStateThatEndsKeepsItsStreamAtItsLastPose)
{
    VnAnimControllerState* pWalk = m_pController->PlayState(VnString("Walk"), VN_AC_MODE_CROSS_FADE);
    ASSERT_EQ(1u, pWalk->m_aAnims.size());
    VnSgAnimStreamNode* pStream = pWalk->m_aAnims[0].m_stream.Get();
    // Started (and attached) in frame 1; the stream plays 0.25 s a frame from frame 2.
    const uint32_t aExpected[] = {VN_AC_RUNNING,         VN_AC_RUNNING, VN_AC_ANIMS_ENDED,
                                  VN_AC_WAITING_FOR_END, VN_AC_ENDED,   VN_AC_IDLE};
    for (uint32_t uiState : aExpected) {
        Step();
        EXPECT_EQ(uiState, pWalk->m_uiState);
    }
    EXPECT_EQ(m_pController, pStream->GetParent());
    EXPECT_FLOAT_EQ(0.5f, pStream->GetLocalTimeValue());
    EXPECT_FLOAT_EQ(1.0f, pStream->m_fStreamWeight);
    EXPECT_EQ(1u, pWalk->m_aAnims[0].m_uiPlayCount);
}

TEST_F(ControllerRun, FollowWaitsCrossFadeStopsTheRunningStateAndRecordsAreReused)
{
    VnAnimControllerState* pIdle = m_pController->PlayState(VnString("Idle"), VN_AC_MODE_CROSS_FADE);
    Step();
    Step();
    ASSERT_EQ(VN_AC_RUNNING, pIdle->m_uiState);

    // A state already playing gets a second record.
    VnAnimControllerState* pIdleAgain = m_pController->PlayState(VnString("Idle"), VN_AC_MODE_LAYER);
    EXPECT_NE(pIdle, pIdleAgain);
    m_pController->ClearPendingStates(false);
    EXPECT_EQ(0u, pIdleAgain->m_uiReserved);

    // Follow: the looped idle never ends, so the walk never starts.
    VnAnimControllerState* pWalk = m_pController->PlayState(VnString("Walk"), VN_AC_MODE_FOLLOW);
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(VN_AC_IDLE, pWalk->m_uiState);
    EXPECT_EQ(pWalk, m_pController->GetNextState());
    EXPECT_EQ(1u, m_pController->GetActiveCount());

    // Dropped, then asked for with a cross-fade: the same record runs and the idle stops.
    m_pController->ClearPendingStates(false);
    EXPECT_EQ(nullptr, m_pController->GetNextState());
    EXPECT_EQ(pWalk, m_pController->PlayState(VnString("Walk"), VN_AC_MODE_CROSS_FADE));
    Step();
    EXPECT_EQ(VN_AC_RUNNING, pWalk->m_uiState);
    EXPECT_EQ(pWalk, m_pController->GetActiveHead());
    EXPECT_EQ(VN_AC_STOP, pIdle->m_uiState);
    EXPECT_EQ(2u, m_pController->GetActiveCount());
    Step();
    EXPECT_EQ(VN_AC_BLENDING_OUT, pIdle->m_uiState);
}

TEST_F(ControllerRun, NothingAdvancesWhileTheClockIsPausedAndAZeroDepthWindowWeighsNothing)
{
    PausedClock paused;
    VnSeams::SetTime(&paused);
    VnAnimControllerState* pIdle = m_pController->PlayState(VnString("Idle"), VN_AC_MODE_CROSS_FADE);
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(VN_AC_IDLE, pIdle->m_uiState);
    EXPECT_EQ(1u, m_pController->GetPendingCount());
    VnSeams::RemoveTime(&paused);

    // The idle's animation made a depth animation without a window.
    VnDefACAnimNode* pAnim = pIdle->m_aAnims[0].m_pAnimDefinition;
    pAnim->m_uiFlagStorage = VN_AC_DEPTH_ANIM | VN_AC_PLAY_LOOPED;
    pAnim->m_fDepthDuration = 0.0f;
    Step();
    Step();
    EXPECT_EQ(VN_AC_RUNNING, pIdle->m_uiState);
    EXPECT_FLOAT_EQ(1.0f, pIdle->m_fWeight);
    EXPECT_FLOAT_EQ(0.0f, pIdle->m_aAnims[0].m_stream->m_fStreamWeight);
}

TEST_F(ControllerRun, TheDepthSpeedTableComesFromTheDepthAnimationsOnceTheirStreamsAreBound)
{
    // "Move": a walk moving its root 1 m a second over depths 0 to 0.5, a run
    // moving it 3 m a second over 0.4 to 1.0 (the windows overlap by 0.1).
    auto Mover = [&](float fMetresPerSecond) {
        std::vector<Track> locator = Pose(VnQuaternion::MakeIdentity(), 1, 0, 0, 0);
        locator[9].m_aKeys = {{0, 0}, {1, fMetresPerSecond}}; // z
        return MakeStream({locator}, {0xFFFF}, 1.0f, VN_ANIM_DEF_PLAY_LOOPED, {"Rig|VN_LOCATOR_Distance"});
    };
    VnTNodeRef<VnDefACStateNode> move(new VnDefACStateNode());
    move->SetName("Move");
    m_controllerDef->AddChild(move);
    m_defs.emplace_back(move.Get());
    const struct
    {
        float m_fSpeed, m_fStart, m_fDuration;
    } aAnims[] = {{1.0f, 0.0f, 0.5f}, {3.0f, 0.4f, 0.6f}};
    for (const auto& a : aAnims) {
        VnTNodeRef<VnDefACAnimNode> anim(new VnDefACAnimNode());
        anim->m_animNode = Mover(a.m_fSpeed);
        anim->m_uiFlagStorage = VN_AC_DEPTH_ANIM | VN_AC_PLAY_LOOPED;
        anim->m_fDepthStart = a.m_fStart;
        anim->m_fDepthDuration = a.m_fDuration;
        move->AddChild(anim);
        m_defs.emplace_back(anim.Get());
    }

    // A state without depth animations never has a table.
    VnAnimControllerState* pIdle = m_pController->PlayState(VnString("Idle"), VN_AC_MODE_CROSS_FADE);
    Step();
    Step();
    EXPECT_EQ(nullptr, m_pController->FindDepthState());
    EXPECT_TRUE(pIdle->m_aDepthSpeed.empty());

    // Made before its streams are bound (their speeds unknown): no table yet.
    VnAnimControllerState* pMove = m_pController->PlayState(VnString("Move"), VN_AC_MODE_LAYER);
    ASSERT_EQ(2u, pMove->m_aAnims.size());
    EXPECT_TRUE(pMove->m_aDepthSpeed.empty());
    Step();
    Step();
    ASSERT_EQ(pMove, m_pController->FindDepthState());
    // (0, 0) twice; the walk's (0, 1), (0.5, 1); the run's (0.4, 3), (1, 3). The
    // walk's end and the run's start change depths (0.5 > 0.4); sorted by
    // depth, the repeated (0, 0) goes.
    const std::vector<std::pair<float, float>> expected = {
        {0.0f, 0.0f}, {0.0f, 1.0f}, {0.4f, 1.0f}, {0.5f, 3.0f}, {1.0f, 3.0f}};
    ASSERT_EQ(expected.size(), pMove->m_aDepthSpeed.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(expected[i].first, pMove->m_aDepthSpeed[i].first) << i;
        EXPECT_FLOAT_EQ(expected[i].second, pMove->m_aDepthSpeed[i].second) << i;
    }
    // Speed to depth: between 1 and 3 m/s from 0.4 to 0.5; 1 from the last speed on;
    // 0 standing; a speed no rising pair holds keeps the depth it had.
    EXPECT_FLOAT_EQ(0.45f, pMove->DepthForSpeed(2.0f, 0.2f));
    EXPECT_FLOAT_EQ(1.0f, pMove->DepthForSpeed(3.0f, 0.2f));
    EXPECT_FLOAT_EQ(0.0f, pMove->DepthForSpeed(0.0f, 0.2f));
    EXPECT_FLOAT_EQ(0.2f, pMove->DepthForSpeed(0.5f, 0.2f));

    // Leaving depth 0 restarts the depth streams at their start; later depths do not; depths are clamped.
    VnSgAnimStreamNode* pWalk = pMove->m_aAnims[0].m_stream.Get();
    pWalk->SetLocalTimeValue(0.75f);
    pMove->SetDepth(0.5f);
    EXPECT_FLOAT_EQ(0.0f, pWalk->GetLocalTimeValue());
    pWalk->SetLocalTimeValue(0.75f);
    pMove->SetDepth(2.0f);
    EXPECT_FLOAT_EQ(1.0f, pMove->m_fDepth);
    EXPECT_FLOAT_EQ(0.75f, pWalk->GetLocalTimeValue());
    pMove->SetDepth(-1.0f);
    EXPECT_FLOAT_EQ(0.0f, pMove->m_fDepth);
}

namespace
{
class TextOverlay : public VnOverlayServices
{
public:
    void DrawText3D(uint32_t, const VnVector4&, int, const char* pcText, int, int) override
    {
        m_lines.push_back(pcText);
    }
    std::vector<std::string> m_lines;
};
} // namespace

TEST_F(ControllerRun, TheDebugViewListsRecordsAnimationsAndTheQueue)
{
    TextOverlay overlay;
    VnSeams::SetOverlay(&overlay);
    m_pController->PlayState(VnString("Walk"), VN_AC_MODE_CROSS_FADE);
    Step();
    m_pController->PlayState(VnString("Idle"), VN_AC_MODE_FOLLOW);
    m_pController->PlayState(VnString("Empty"), VN_AC_MODE_LAYER);
    m_pController->DebugRender();
    VnSeams::RemoveOverlay(&overlay);
    const std::vector<std::string>& l = overlay.m_lines;
    ASSERT_GE(l.size(), 8u);
    EXPECT_EQ("Current State", l[0]);
    EXPECT_EQ("State:Walk Depth:0.000000 BlW:1.000000 State:RUNNING", l[1]);
    EXPECT_EQ(0u, l[2].find("[0000] "));
    EXPECT_NE(std::string::npos, l[2].find("State:Running "));
    EXPECT_EQ("Next State", l[3]);
    EXPECT_EQ("Active Anims:-", l[4]);
    EXPECT_EQ("02 Pending States:", l[l.size() - 3]);
    EXPECT_EQ("1", l[l.size() - 2]); // the idle's pool array
    EXPECT_EQ("2", l[l.size() - 1]);
}
