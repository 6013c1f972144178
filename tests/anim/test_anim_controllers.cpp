// Animation controller definitions: the defaults of a new animation, the
// attributes read from a record (flag bits included), and instancing that
// makes the controller alone.
#include "tests/anim/test_anim_fixture.h"

#include <iterator>

#include "anim/VnAnimControllerNodes.h"
#include "core/maths/VnCrtRandom.h"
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
    VnDefACStateNode* AddState(const char* pcName, VnDefAnimStreamNode* pStream, uint32_t uiFlags,
                               bool bAnimWithoutStream = false)
    {
        VnTNodeRef<VnDefACStateNode> state(new VnDefACStateNode());
        state->SetName(pcName);
        m_controllerDef->AddChild(state);
        m_defs.emplace_back(state.Get());
        if (!pStream && !bAnimWithoutStream) return state.Get();
        VnTNodeRef<VnDefACAnimNode> anim(new VnDefACAnimNode());
        anim->m_animNode = pStream;
        anim->m_uiFlagStorage = uiFlags;
        state->AddChild(anim);
        m_defs.emplace_back(anim.Get());
        return state.Get();
    }
    // A looped depth animation of the state: its stream plays over the depths from fStart for fDuration.
    void AddDepthAnim(VnDefACStateNode* pState, VnDefAnimStreamNode* pStream, float fStart, float fDuration)
    {
        VnTNodeRef<VnDefACAnimNode> anim(new VnDefACAnimNode());
        anim->m_animNode = pStream;
        anim->m_uiFlagStorage = VN_AC_DEPTH_ANIM | VN_AC_PLAY_LOOPED;
        anim->m_fDepthStart = fStart;
        anim->m_fDepthDuration = fDuration;
        pState->AddChild(anim);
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

TEST_F(ControllerRun, AFollowingStateStopsTheStateItFollowedOnceItRuns)
{
    // The walk (half a second, not looped) ends; the idle follows it and, once
    // running, stops it: the walk fades out and leaves the list.
    VnAnimControllerState* pWalk = m_pController->PlayState(VnString("Walk"), VN_AC_MODE_CROSS_FADE);
    VnAnimControllerState* pIdle = m_pController->PlayState(VnString("Idle"), VN_AC_MODE_FOLLOW);
    for (int i = 0; i < 8 && pIdle->m_uiState != VN_AC_RUNNING; ++i) Step();
    ASSERT_EQ(VN_AC_RUNNING, pIdle->m_uiState);
    EXPECT_EQ(pIdle, m_pController->GetActiveHead());
    EXPECT_EQ(VN_AC_STOP, pWalk->m_uiState);
    EXPECT_EQ(0.0f, pWalk->m_fWeight);
    for (int i = 0; i < 6; ++i) Step(); // stop, fade out, end, leave: four steps
    EXPECT_EQ(VN_AC_IDLE, pWalk->m_uiState);
    EXPECT_EQ(1u, m_pController->GetActiveCount());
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
    VnDefACStateNode* pMoveDef = AddState("Move", nullptr, 0);
    const struct
    {
        float m_fSpeed, m_fStart, m_fDuration;
    } aAnims[] = {{1.0f, 0.0f, 0.5f}, {3.0f, 0.4f, 0.6f}};
    for (const auto& a : aAnims) AddDepthAnim(pMoveDef, Mover(a.m_fSpeed), a.m_fStart, a.m_fDuration);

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

// A walk of two depth animations (the stride 1 s over depths 0 to 0.5, the run 1 s over 0.4 to 1.0), then a stop
// queued to follow it. While the depth is driven the walk loops and the stop waits; released, the walk's depth is
// no longer the actor's, its animations stop looping and run on their own time (the run, below its window, is no
// longer held at its start), so the walk ends and the stop starts.
TEST_F(ControllerRun, ReleasingTheDepthLetsAWalkFinishSoThatTheStateAfterItStarts)
{
    auto Mover = [&](float fMetresPerSecond) {
        std::vector<Track> locator = Pose(VnQuaternion::MakeIdentity(), 1, 0, 0, 0);
        locator[9].m_aKeys = {{0, 0}, {1, fMetresPerSecond}}; // z
        return MakeStream({locator}, {0xFFFF}, 1.0f, VN_ANIM_DEF_PLAY_LOOPED | VN_ANIM_DEF_AUTO_PLAY,
                          {"Rig|VN_LOCATOR_Distance"});
    };
    VnDefACStateNode* pMoveDef = AddState("Move", nullptr, 0);
    AddDepthAnim(pMoveDef, Mover(1.0f), 0.0f, 0.5f);
    AddDepthAnim(pMoveDef, Mover(3.0f), 0.4f, 0.6f);
    VnAnimControllerState* pMove = m_pController->PlayState(VnString("Move"), VN_AC_MODE_CROSS_FADE);
    Step();
    Step();
    ASSERT_EQ(pMove, m_pController->FindDepthState());
    pMove->SetDepth(0.2f);
    VnAnimControllerState* pStop = m_pController->PlayState(VnString("Walk"), VN_AC_MODE_FOLLOW);
    VnSgAnimStreamNode* pRun = pMove->m_aAnims[1].m_stream.Get();
    // Driven: 3 s of looping, the run held at 0, the stop still waiting.
    for (int i = 0; i < 12; ++i) Step();
    EXPECT_EQ(VN_AC_RUNNING, pMove->m_uiState);
    EXPECT_EQ(VN_AC_IDLE, pStop->m_uiState);
    EXPECT_FLOAT_EQ(0.0f, pRun->GetLocalTimeValue());

    pMove->ReleaseDepthControl();
    EXPECT_TRUE(pMove->IsDepthReleased());
    EXPECT_EQ(nullptr, m_pController->FindDepthState());
    for (const VnACStateAnim& a : pMove->m_aAnims) EXPECT_EQ(0u, a.m_stream->GetFlags() & VN_ANIM_LOOP);
    Step();
    EXPECT_FLOAT_EQ(0.25f, pRun->GetLocalTimeValue());
    EXPECT_FLOAT_EQ(0.2f, pMove->m_fDepth); // kept where it was left
    // Both streams reach their end within the second; then the stop runs and the walk's record is free again.
    int iSteps = 1;
    while (pStop->m_uiState != VN_AC_RUNNING && iSteps < 12) {
        Step();
        ++iSteps;
    }
    EXPECT_EQ(VN_AC_RUNNING, pStop->m_uiState);
    EXPECT_LE(iSteps, 6);
    for (int i = 0; i < 4 && pMove->m_uiState != VN_AC_IDLE; ++i) Step();
    EXPECT_EQ(VN_AC_IDLE, pMove->m_uiState);
    EXPECT_FALSE(pMove->IsDepthReleased());
}

// Between states: the newest playing record, or the one waiting to start, neither idle, running nor ended.
TEST_F(ControllerRun, AControllerIsInTransitionWhileItsNewestOrNextRecordIsBetweenStates)
{
    EXPECT_FALSE(m_pController->IsInTransition()); // nothing plays
    VnAnimControllerState* pIdle = m_pController->PlayState(VnString("Idle"), VN_AC_MODE_CROSS_FADE);
    Step();
    ASSERT_EQ(m_pController->GetActiveHead(), pIdle);
    const bool abBetween[] = {false, true, true, true, false, true, true, true, false}; // by VnACState
    for (uint32_t s = 0; s < std::size(abBetween); ++s) {
        pIdle->m_uiState = s;
        EXPECT_EQ(abBetween[s], m_pController->IsInTransition()) << s;
    }
    pIdle->m_uiState = VN_AC_RUNNING;
    // A walk queued to follow the idle waits, idle, as the next state; starting, it is between states.
    VnAnimControllerState* pWalk = m_pController->PlayState(VnString("Walk"), VN_AC_MODE_FOLLOW);
    Step();
    ASSERT_EQ(m_pController->GetNextState(), pWalk);
    EXPECT_FALSE(m_pController->IsInTransition());
    pWalk->m_uiState = VN_AC_READY_TO_START;
    EXPECT_TRUE(m_pController->IsInTransition());
    pWalk->m_uiState = VN_AC_IDLE;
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

namespace
{
// The animation definition AddState made last.
VnDefACAnimNode* LastAnim(std::vector<VnTNodeRef<VnDefNode>>& defs)
{
    return static_cast<VnDefACAnimNode*>(defs.back().Get());
}
} // namespace

TEST_F(ControllerRun, AFadeInRisesOverItsTimeAndAFadeOutFallsBeforeTheEnd)
{
    // Two seconds, fading in over the first second and out over the last; 0.25 s a frame.
    AddState("Fade", MakeStream({Pose(VnQuaternion::MakeIdentity(), 1, 0, 0, 0)}, {0}, 2.0f, VN_ANIM_DEF_AUTO_PLAY),
             VN_AC_BLEND_IN | VN_AC_BLEND_OUT | VN_AC_PLAY_LOOPED);
    VnDefACAnimNode* pDef = LastAnim(m_defs);
    pDef->m_fBlendInTime = 1.0f;
    pDef->m_fBlendOutTime = 1.0f;
    VnAnimControllerState* pFade = m_pController->PlayState(VnString("Fade"), VN_AC_MODE_CROSS_FADE);
    ASSERT_NE(pFade, nullptr);
    ASSERT_EQ(pFade->m_aAnims.size(), 1u);
    VnACStateAnim& a = pFade->m_aAnims[0];
    // Frame 1 starts it at weight 0; then elapsed / 1 s a frame, 1 once the second has passed.
    for (float fWant : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        Step();
        EXPECT_FLOAT_EQ(a.m_stream->m_fStreamWeight, fWant) << a.m_uiState;
    }
    EXPECT_EQ(a.m_uiState, VN_AC_ANIM_RUNNING);
    Step();
    EXPECT_EQ(pFade->m_uiState, VN_AC_RUNNING);
    // The fade-out begins in the frame that finds the stream's time at 2 - 1 s (the stream then moves on to 1.25).
    int iFrames = 0;
    while (a.m_uiState == VN_AC_ANIM_RUNNING && iFrames++ < 20) Step();
    ASSERT_EQ(a.m_uiState, VN_AC_ANIM_BLENDING_OUT);
    EXPECT_FLOAT_EQ(a.m_stream->GetLocalTimeValue(), 1.25f);
    EXPECT_FLOAT_EQ(a.m_stream->m_fStreamWeight, 1.0f);
    for (float fWant : {0.75f, 0.5f, 0.25f}) { // 1 - elapsed / 1 s
        Step();
        EXPECT_FLOAT_EQ(a.m_stream->m_fStreamWeight, fWant);
    }
    Step();
    EXPECT_EQ(a.m_uiState, VN_AC_ANIM_ENDED);
    EXPECT_FLOAT_EQ(a.m_stream->m_fStreamWeight, 0.0f);
}

TEST_F(ControllerRun, TheWeightScaleAndASineShapeApplyToTheFade)
{
    AddState("Fade", MakeStream({Pose(VnQuaternion::MakeIdentity(), 1, 0, 0, 0)}, {0}, 2.0f, VN_ANIM_DEF_AUTO_PLAY),
             VN_AC_BLEND_IN | VN_AC_SINE_WAVE_WEIGHT | VN_AC_PLAY_LOOPED);
    LastAnim(m_defs)->m_fBlendInTime = 1.0f;
    VnAnimControllerState* pFade = m_pController->PlayState(VnString("Fade"), VN_AC_MODE_CROSS_FADE);
    ASSERT_NE(pFade, nullptr);
    pFade->m_fWeightScale = 0.5f;
    // B = elapsed x f with f = 0.5; the weight sin(B x f x pi / 2): at 0.5 s, sin(0.125 pi / 2) = 0.19509032.
    Step();
    Step();
    Step();
    EXPECT_NEAR(pFade->m_aAnims[0].m_stream->m_fStreamWeight, 0.19509032f, 1e-6f);
    Step();
    Step();
    // Faded in: sin(0.5 pi / 2) = 0.70710678.
    EXPECT_NEAR(pFade->m_aAnims[0].m_stream->m_fStreamWeight, 0.70710678f, 1e-6f);
}

TEST_F(ControllerRun, ARandomStateStartsTheAnimationWhoseWindowHoldsTheDraw)
{
    // Two random animations: windows [0, 0.5] and [0.5, 1] (both ends belong to a window).
    AddState("Lottery", MakeStream({Pose(VnQuaternion::MakeIdentity(), 1, 0, 0, 0)}, {0}, 1.0f, VN_ANIM_DEF_AUTO_PLAY),
             VN_AC_PLAY_AT_RANDOM);
    LastAnim(m_defs)->m_fDepthStart = 0.0f;
    LastAnim(m_defs)->m_fDepthDuration = 0.5f;
    VnTNodeRef<VnDefACAnimNode> second(new VnDefACAnimNode());
    second->m_animNode = MakeStream({Pose(VnQuaternion::MakeIdentity(), 1, 2, 0, 0)}, {0}, 1.0f, VN_ANIM_DEF_AUTO_PLAY);
    second->m_uiFlagStorage = VN_AC_PLAY_AT_RANDOM;
    second->m_fDepthStart = 0.5f;
    second->m_fDepthDuration = 0.5f;
    m_defs[m_defs.size() - 2]->AddChild(second);
    m_defs.emplace_back(second.Get());
    VnAnimControllerState* pLottery = m_pController->PlayState(VnString("Lottery"), VN_AC_MODE_CROSS_FADE);
    ASSERT_NE(pLottery, nullptr);
    ASSERT_EQ(pLottery->m_aAnims.size(), 2u);
    const struct
    {
        float x;
        int iAnim;
    } aCases[] = {{0.0f, 0}, {0.25f, 0}, {0.5f, 0}, {0.5001f, 1}, {1.0f, 1}, {1.001f, -1}, {-0.001f, -1}};
    for (const auto& c : aCases) EXPECT_EQ(pLottery->FindRandomAnimAt(c.x), c.iAnim) << c.x;

    m_pController->Reset();
    // The start draws (rand() % 1000) / 1000 once: for each seed the animation whose window holds it runs.
    for (uint32_t uiSeed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        VnCrtSrand(uiSeed);
        const float x = static_cast<float>(VnCrtRand() % 1000) / 1000.0f;
        const int iWant = x <= 0.5f ? 0 : 1;
        VnCrtSrand(uiSeed);
        VnAnimControllerState* pDraw = m_pController->PlayState(VnString("Lottery"), VN_AC_MODE_CROSS_FADE);
        ASSERT_NE(pDraw, nullptr);
        Step();
        EXPECT_EQ(pDraw->m_aAnims[iWant].m_uiState, VN_AC_ANIM_RUNNING) << uiSeed << " " << x;
        EXPECT_EQ(pDraw->m_aAnims[1 - iWant].m_uiState, VN_AC_ANIM_IDLE) << uiSeed << " " << x;
        m_pController->Reset();
    }
}

TEST_F(ControllerRun, ReplaceAllStopsEveryStateAndLayerStopsNone)
{
    VnAnimControllerState* pIdle = m_pController->PlayState(VnString("Idle"), VN_AC_MODE_CROSS_FADE);
    Step();
    Step();
    // Layer: the walk joins the idle, which keeps running.
    VnAnimControllerState* pWalk = m_pController->PlayState(VnString("Walk"), VN_AC_MODE_LAYER);
    Step();
    EXPECT_EQ(pWalk->m_uiState, VN_AC_RUNNING);
    EXPECT_EQ(pIdle->m_uiState, VN_AC_RUNNING);
    EXPECT_EQ(m_pController->GetActiveCount(), 2u);
    EXPECT_EQ(m_pController->GetActiveHead(), pWalk);

    // Replace-all drops what was queued and stops both the walk and the idle.
    ASSERT_NE(m_pController->PlayState(VnString("Empty"), VN_AC_MODE_CROSS_FADE), nullptr);
    VnAnimControllerState* pIdle2 = m_pController->PlayState(VnString("Idle"), VN_AC_MODE_REPLACE_ALL);
    EXPECT_EQ(m_pController->GetPendingCount(), 1u);
    Step();
    EXPECT_EQ(pIdle2->m_uiState, VN_AC_RUNNING);
    EXPECT_EQ(pWalk->m_uiState, VN_AC_STOP);
    EXPECT_EQ(pIdle->m_uiState, VN_AC_STOP);
    EXPECT_FLOAT_EQ(pWalk->m_fWeight, 0.0f);
    EXPECT_FLOAT_EQ(pIdle->m_fWeight, 0.0f);
    EXPECT_EQ(m_pController->GetActiveCount(), 3u);
}

TEST_F(ControllerRun, ClearingWithStopStartingStopsTheStateThatWasStarting)
{
    VnAnimControllerState* pIdle = m_pController->PlayState(VnString("Idle"), VN_AC_MODE_CROSS_FADE);
    Step();
    Step();
    // A follow waits behind the looped idle; queued behind it, another request.
    VnAnimControllerState* pWalk = m_pController->PlayState(VnString("Walk"), VN_AC_MODE_FOLLOW);
    Step();
    ASSERT_EQ(m_pController->GetNextState(), pWalk);
    ASSERT_NE(m_pController->PlayState(VnString("Empty"), VN_AC_MODE_CROSS_FADE), nullptr);
    // Not yet starting (idle): dropped with the queue either way.
    m_pController->ClearPendingStates(true);
    EXPECT_EQ(m_pController->GetPendingCount(), 0u);
    EXPECT_EQ(m_pController->GetNextState(), nullptr);
    EXPECT_EQ(pWalk->m_uiReserved, 0u);
    // A state that has begun to start: without the flag it goes on, with it it stops.
    for (const bool bStop : {false, true}) {
        m_pController->ClearPendingStates(false);
        VnAnimControllerState* pNext = m_pController->PlayState(VnString("Walk"), VN_AC_MODE_FOLLOW);
        ASSERT_NE(pNext, nullptr);
        Step();
        ASSERT_EQ(m_pController->GetNextState(), pNext);
        pNext->m_uiState = VN_AC_READY_TO_START;
        m_pController->ClearPendingStates(bStop);
        EXPECT_EQ(pNext->m_uiState, bStop ? VN_AC_STOP : VN_AC_READY_TO_START) << bStop;
        EXPECT_EQ(m_pController->GetNextState(), pNext) << bStop;
        pNext->m_uiState = VN_AC_IDLE;
    }
    EXPECT_EQ(pIdle->m_uiState, VN_AC_RUNNING);
}

TEST_F(ControllerRun, StopLoopingLetsALoopedStatePlayToItsEnd)
{
    VnAnimControllerState* pIdle = m_pController->PlayState(VnString("Idle"), VN_AC_MODE_CROSS_FADE);
    Step();
    Step();
    VnSgAnimStreamNode* pStream = pIdle->m_aAnims[0].m_stream.Get();
    ASSERT_NE(pStream->GetFlags() & VN_ANIM_LOOP, 0u);
    EXPECT_EQ(pIdle->StopLooping(), 1);
    EXPECT_EQ(pIdle->m_uiPlayOut, 1u);
    EXPECT_EQ(pStream->GetFlags() & VN_ANIM_LOOP, 0u);
    // The one-second idle now ends: its animations end and the lone record finishes.
    int iFrames = 0;
    while (pIdle->m_uiState != VN_AC_IDLE && iFrames++ < 12) Step();
    EXPECT_EQ(pIdle->m_uiState, VN_AC_IDLE);
    EXPECT_EQ(pIdle->m_uiPlayOut, 0u);
    // Played again, it loops as its definition says.
    ASSERT_EQ(m_pController->PlayState(VnString("Idle"), VN_AC_MODE_CROSS_FADE), pIdle);
    Step();
    EXPECT_NE(pStream->GetFlags() & VN_ANIM_LOOP, 0u);
}

TEST_F(ControllerRun, APhaseInDelayHoldsTheFadeUntilTheOlderStateReachesIt)
{
    VnAnimControllerState* pIdle = m_pController->PlayState(VnString("Idle"), VN_AC_MODE_CROSS_FADE);
    Step();
    VnAnimControllerState* pWalk = m_pController->PlayState(VnString("Walk"), VN_AC_MODE_LAYER);
    Step();
    ASSERT_EQ(m_pController->GetActiveHead(), pWalk);
    ASSERT_EQ(pWalk->m_pNext, pIdle);
    Step();
    ASSERT_FLOAT_EQ(pIdle->m_aAnims[0].m_stream->GetLocalTimeValue(), 0.5f);
    // The walk's animation fades in again over a second, but only from the
    // moment the older idle's normalised time comes round to 0.5.
    VnACStateAnim& a = pWalk->m_aAnims[0];
    a.m_pAnimDefinition->m_uiFlagStorage = VN_AC_PLAY_LOOPED;
    a.m_pAnimDefinition->m_fPhaseInDelay = 0.5f;
    a.m_uiState = VN_AC_ANIM_BLENDING_IN;
    a.m_fBlendDuration = 1.0f;
    a.m_fBlendElapsed = 0.0f;
    a.m_uiPhaseStep = 0;
    // The idle's stream is found at normalised time 0.75, then 0 (looped round), 0.25 and 0.5:
    // step 0 stays 0 above the delay, becomes 1 at or below it and 2 once back at it.
    const struct
    {
        uint32_t uiStep;
        float fElapsed;
    } aFrames[] = {{0, 0.0f}, {1, 0.0f}, {1, 0.0f}, {2, 0.25f}, {2, 0.5f}, {2, 0.75f}};
    for (const auto& f : aFrames) {
        Step();
        EXPECT_EQ(a.m_uiPhaseStep, f.uiStep) << f.fElapsed;
        EXPECT_FLOAT_EQ(a.m_fBlendElapsed, f.fElapsed);
        EXPECT_EQ(a.m_uiState, VN_AC_ANIM_BLENDING_IN);
        if (f.uiStep != 2) {
            EXPECT_FLOAT_EQ(a.m_stream->GetLocalTimeValue(), 0.0f); // held at its start
        }
    }
    Step();
    EXPECT_EQ(a.m_uiState, VN_AC_ANIM_RUNNING);
    EXPECT_EQ(a.m_uiPhaseStep, 0u);
    // Found exactly at the delay (0.5), then past it (0.75): one frame held, then the fade goes on.
    a.m_uiState = VN_AC_ANIM_BLENDING_IN;
    a.m_fBlendElapsed = 0.0f;
    Step();
    EXPECT_EQ(a.m_uiPhaseStep, 1u);
    EXPECT_FLOAT_EQ(a.m_fBlendElapsed, 0.0f);
    Step();
    EXPECT_EQ(a.m_uiPhaseStep, 2u);
    EXPECT_FLOAT_EQ(a.m_fBlendElapsed, 0.25f);
}

TEST_F(ControllerRun, DepthWeighsTheAnimationsByTheirWindowsAndCouplesNeighbours)
{
    // "Gait": three depth animations, windows [0, 0.5], [0.4, 0.6] and [0.5, 1]; the third is two seconds long.
    VnDefACStateNode* pGaitDef = AddState("Gait", nullptr, 0);
    const struct
    {
        float fStart, fDuration, fLength;
    } aAnims[] = {{0.0f, 0.5f, 1.0f}, {0.4f, 0.2f, 1.0f}, {0.5f, 0.5f, 2.0f}};
    for (const auto& c : aAnims)
        AddDepthAnim(
            pGaitDef,
            MakeStream({Pose(VnQuaternion::MakeIdentity(), 1, 0, 0, 0)}, {0}, c.fLength, VN_ANIM_DEF_AUTO_PLAY),
            c.fStart, c.fDuration);
    VnAnimControllerState* pGait = m_pController->PlayState(VnString("Gait"), VN_AC_MODE_CROSS_FADE);
    ASSERT_NE(pGait, nullptr);
    ASSERT_EQ(pGait->m_aAnims.size(), 3u);
    Step();
    Step();
    VnSgAnimStreamNode* apStream[3] = {pGait->m_aAnims[0].m_stream.Get(), pGait->m_aAnims[1].m_stream.Get(),
                                       pGait->m_aAnims[2].m_stream.Get()};
    // Depth 0.45: the first always weighs 1; the second is 0.05 into its 0.1 overlap with the first: 0.5;
    // the third has not begun: 0, its time held at 0.
    pGait->m_fDepth = 0.45f;
    Step();
    EXPECT_FLOAT_EQ(apStream[0]->m_fStreamWeight, 1.0f);
    EXPECT_NEAR(apStream[1]->m_fStreamWeight, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(apStream[2]->m_fStreamWeight, 0.0f);
    EXPECT_FLOAT_EQ(apStream[2]->GetLocalTimeValue(), 0.0f);
    // Depth 0.55: the second is past its overlap (1); the third is 0.05 into its 0.1 overlap with the
    // second (0.5): the second's speed becomes 1 x 0.5 + (1 s / 2 s) x 0.5 = 0.75 and the third
    // follows the second's phase.
    pGait->m_fDepth = 0.55f;
    Step();
    EXPECT_FLOAT_EQ(apStream[1]->m_fStreamWeight, 1.0f);
    EXPECT_NEAR(apStream[2]->m_fStreamWeight, 0.5f, 1e-5f);
    EXPECT_NEAR(apStream[1]->GetLocalTimeScale(), 0.75f, 1e-5f);
    // The second at 0.5 s of its 1 s, the third at the same phase of its 2 s.
    EXPECT_FLOAT_EQ(apStream[1]->GetLocalTimeValue(), 0.5f);
    EXPECT_FLOAT_EQ(apStream[2]->GetLocalTimeValue(), 1.0f);
    Step(); // the second moves 0.25 x 0.75 s
    EXPECT_NEAR(apStream[1]->GetLocalTimeValue(), 0.6875f, 1e-5f);
    EXPECT_NEAR(apStream[2]->GetLocalTimeValue(), 1.375f, 1e-5f);
    // Depth 0.7: the third weighs 1 and leads (it moves 0.25 s to 1.625 s); the second takes its
    // phase (0.8125 of 1 s) and the speed of the lengths' ratio, 0.5.
    pGait->m_fDepth = 0.7f;
    Step();
    EXPECT_FLOAT_EQ(apStream[2]->m_fStreamWeight, 1.0f);
    EXPECT_NEAR(apStream[2]->GetLocalTimeValue(), 1.625f, 1e-5f);
    EXPECT_NEAR(apStream[1]->GetLocalTimeValue(), 0.8125f, 1e-5f);
    EXPECT_NEAR(apStream[1]->GetLocalTimeScale(), 0.5f, 1e-5f);
}

TEST_F(ControllerRun, ALayeredStateWeighsAHundredthAboveItsBlendInAndAFadeOutStartsAtItsThreshold)
{
    // A state of two looped seconds laid over the running idle: its weight is
    // elapsed / 1 s + 0.01, limited to 1; 0.25 s a frame.
    VnDefACStateNode* pDef =
        AddState("Fade", MakeStream({Pose(VnQuaternion::MakeIdentity(), 1, 0, 0, 0)}, {0}, 2.0f, VN_ANIM_DEF_AUTO_PLAY),
                 VN_AC_BLEND_IN | VN_AC_BLEND_OUT | VN_AC_PLAY_LOOPED);
    pDef->m_fBlendInTime = 1.0f;
    VnDefACAnimNode* pAnim = LastAnim(m_defs);
    pAnim->m_fBlendInTime = 1.0f;
    pAnim->m_fBlendOutTime = 0.5f;
    m_pController->PlayState(VnString("Idle"), VN_AC_MODE_CROSS_FADE);
    Step();
    Step();
    VnAnimControllerState* pFade = m_pController->PlayState(VnString("Fade"), VN_AC_MODE_LAYER);
    ASSERT_NE(pFade, nullptr);
    Step(); // started at weight 0
    EXPECT_EQ(pFade->m_fWeight, 0.0f);
    for (float fWant : {0.26f, 0.51f, 0.76f, 1.0f}) {
        Step();
        EXPECT_NEAR(pFade->m_fWeight, fWant, 1e-6f);
    }
    // The animation fades out from the frame its stream reaches 2 - 0.5 s.
    VnACStateAnim& a = pFade->m_aAnims[0];
    VnSgAnimStreamNode* pStream = a.m_stream.Get();
    int iFrames = 0;
    while (pStream->GetLocalTimeValue() < 1.25f && iFrames++ < 20) Step();
    ASSERT_EQ(pStream->GetLocalTimeValue(), 1.25f);
    EXPECT_EQ(a.m_uiState, VN_AC_ANIM_RUNNING);
    Step();
    EXPECT_EQ(pStream->GetLocalTimeValue(), 1.5f);
    EXPECT_EQ(a.m_uiState, VN_AC_ANIM_BLENDING_OUT);
    Step();
    EXPECT_FLOAT_EQ(a.m_fBlendFactor, 0.5f); // 1 - 0.25 / 0.5
}
