// The vis-eye in the guard room, its eye 1 m up at the origin looking along
// +Z: its look grid's cells and limits, the sensor band and field of view,
// the sighting of the hero through a clear line (and not through a wall),
// the quarter-second turn, the wait and the trigger that follow, and its
// level changes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "game/enemies/props/VnPropVisEyeNodes.h"
#include "physics/VnCollisionObject.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestCountingTriggers.h"
#include "tests/support/engine/VnTestGuardRoom.h"
#include "tests/support/engine/VnTestRecordingDebug.h"

namespace
{
using Counter = VnTestCountingTriggers<VnSgNode>;

class VisEyeProp : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        m_pRoom = std::make_unique<VnTestGuardRoom>(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
        Put(m_pRoom->Guard(), 40.0f, 0.0f, -40.0f);
        Put(m_pRoom->Sentry(), -40.0f, 0.0f, -40.0f);
    }
    static void TearDownTestSuite() { m_pRoom.reset(); }
    void SetUp() override
    {
        m_entity = new VnSgEntityNode();
        m_entity->GetLocalMatrixForEdit()->SetTranslation(0.0f, 1.0f, 0.0f);
        m_entity->m_vTranslate = VnVector4(0.0f, 1.0f, 0.0f, 0.0f); // where a cut-scene's reset returns it
        m_entity->UpdateWorldMatrix();
        m_entity->SyncWorldMatrixBuffers();
        m_eye = new VnSgPropVisEyeNode();
        m_entity->AddChild(m_eye.Get());
        m_eye->OnPostLoad();
        m_pRoom->Room().m_frames.m_fDelta = 0.125f;
    }
    void TearDown() override
    {
        m_eye.Release();
        m_entity.Release();
    }
    static void Put(VnSgActorNode* p, float x, float y, float z) { VnTestActorRoom::PutEntity(p, x, y, z); }
    // The hero at her start with her body (earlier tests move her, and placing her takes her body along), the eye
    // 1 m up 10 m behind her.
    void EyeBehind(VnSgActorNode* pHero)
    {
        VnTestActorRoom::Place(pHero, 0.0f, 0.0f, 0.0f);
        m_entity->GetLocalMatrixForEdit()->SetTranslation(0.0f, 1.0f, -10.0f);
        m_entity->m_vTranslate = VnVector4(0.0f, 1.0f, -10.0f, 0.0f);
        m_entity->UpdateWorldMatrix();
        m_entity->SyncWorldMatrixBuffers();
        m_eye->OnPostLoad();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) m_eye->Update();
    }

    inline static std::unique_ptr<VnTestGuardRoom> m_pRoom;
    VnTNodeRef<VnSgEntityNode> m_entity;
    VnTNodeRef<VnSgPropVisEyeNode> m_eye;
};
} // namespace

TEST(VisEyeLookGrid, CellsKeepHalfMillimetresUpTo32Metres)
{
    VnVisEyeLookGrid grid;
    float f = -1.0f;
    EXPECT_EQ(0, grid.Get(0.0f, 0.0f, f)); // empty
    EXPECT_EQ(-1.0f, f);
    grid.Set(0.0f, 0.0f, 40.0f); // 80,000 > 65535
    ASSERT_EQ(1, grid.Get(0.0f, 0.0f, f));
    EXPECT_FLOAT_EQ(32.7675f, f);
    grid.Set(-12.9f, 7.9f, 1.00049f); // 2000.98 -> 2000; cell of -12, 7
    ASSERT_EQ(1, grid.Get(-12.2f, 7.1f, f));
    EXPECT_EQ(1.0f, f);
    // Cells by whole degree, clamped: (-65, -30) is cell 0, (65, 30) the last of 131 x 61.
    EXPECT_EQ(0, VnVisEyeLookGrid::Index(-65.0f, -30.0f));
    EXPECT_EQ(0, VnVisEyeLookGrid::Index(-90.0f, -45.0f));
    EXPECT_EQ(130 * 61 + 60, VnVisEyeLookGrid::Index(65.0f, 30.0f));
    EXPECT_EQ(130 * 61 + 60, VnVisEyeLookGrid::Index(400.0f, 99.0f));
    EXPECT_EQ(65 * 61 + 30, VnVisEyeLookGrid::Index(0.9f, -0.9f)); // truncated toward zero
}

TEST_F(VisEyeProp, TheSensorBandAndFieldOfViewAndLevels)
{
    struct Case
    {
        float x, y, z;
        bool bRange, bView;
    };
    const float s44 = 10.0f * std::sin(44.0f / 57.29578f), c44 = 10.0f * std::cos(44.0f / 57.29578f);
    const float s46 = 10.0f * std::sin(46.0f / 57.29578f), c46 = 10.0f * std::cos(46.0f / 57.29578f);
    const Case cases[] = {{0.0f, 0.0f, 4.0f, false, true},    // inside the inner 5 m
                          {0.0f, 0.0f, 5.0f, true, true},     // on it
                          {0.0f, 0.0f, 30.0f, true, true},    // on the outer 30 m
                          {0.0f, 0.0f, 30.1f, false, true},   // beyond
                          {0.0f, 5.0f, 10.0f, true, true},    // 4 m above the eye: half the band's 8 m
                          {0.0f, 5.5f, 10.0f, false, true},   // above the band
                          {s44, 0.0f, c44, true, true},       // 44 degrees aside, within level 0's 90
                          {s46, 0.0f, c46, true, false},      // 46 degrees
                          {0.0f, 0.0f, -10.0f, true, false}}; // behind
    for (const Case& c : cases) {
        Put(m_pRoom->Hero(), c.x, c.y, c.z);
        EXPECT_EQ(c.bRange, m_eye->IsInRange(*m_pRoom->Hero())) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(c.bView, m_eye->IsInFov(*m_pRoom->Hero())) << c.x << " " << c.y << " " << c.z;
    }
    // Level 1's field of view is 60: 44 degrees is out of it. Levels outside 0..2 change nothing.
    Put(m_pRoom->Hero(), s44, 0.0f, c44);
    m_eye->SetLevel(1);
    EXPECT_FALSE(m_eye->IsInFov(*m_pRoom->Hero()));
    m_eye->SetName("Eye");
    m_pRoom->Room().m_services.m_errors.clear();
    m_eye->SetLevel(3);
    m_eye->SetLevel(-1);
    EXPECT_EQ(1u, m_eye->Current_Level);
    const std::vector<std::string> expected = {"VnSgPropVisEyeNode SetLevel level must be 0, 1 or 2: 3 (Eye)\n",
                                               "VnSgPropVisEyeNode SetLevel level must be 0, 1 or 2: -1 (Eye)\n"};
    EXPECT_EQ(expected, m_pRoom->Room().m_services.m_errors);
    m_eye->Current_Level = 7; // an editor's edit
    m_eye->OnChanged(nullptr);
    EXPECT_EQ(2u, m_eye->Current_Level);
}

TEST_F(VisEyeProp, TheHeroInPlainSightIsCaughtFacedAndMadeToWait)
{
    VnSgActorNode* pHero = m_pRoom->Hero();
    VnActorPlayer::GetInstance().SetPlayerActor(pHero);
    pHero->SetBehaviour("pc");
    m_pRoom->Frame();
    ASSERT_EQ(BEHAVIOUR_HUMANCONTROL, pHero->m_BehaviourMachine.TopId());
    VnTNodeRef<Counter> trap(new Counter());
    m_eye->Attack_Trigger_Node = trap.Get();
    EyeBehind(pHero);
    // A wall between: the sight ray stops at it.
    VnSgRigidBodyNode* pWall = m_pRoom->AddWall(0.0f, 1.0f, -4.0f, 2.0f, 2.0f, 0.2f);
    m_pRoom->Frame();
    EXPECT_FALSE(m_eye->HasLineOfSight(*pHero));
    pWall->SetTransform(VnMatrix44::MakeIdentity().SetTranslation(50.0f, 1.0f, 50.0f), false);
    m_pRoom->Frame();
    ASSERT_TRUE(m_eye->HasLineOfSight(*pHero));

    Frames(1); // START: the first half sweep; the FLAP row twice, its ten rays cast once
    EXPECT_EQ(VN_VISEYE_SWEEP_A, m_eye->m_iState);
    EXPECT_EQ(2u, m_eye->m_uiFans);
    EXPECT_EQ(10u, m_eye->m_uiRaysCast);
    // Each fan starts a metre in front of the eye, along its look.
    for (uint32_t f = 0; f < 2; ++f) {
        const VnMatrix44& eye = m_eye->m_Current;
        EXPECT_NEAR(eye.vTran.x + eye.vRowZ.x, m_eye->m_aFans[f][0].x, 1e-5f) << f;
        EXPECT_NEAR(eye.vTran.y + eye.vRowZ.y, m_eye->m_aFans[f][0].y, 1e-5f) << f;
        EXPECT_NEAR(eye.vTran.z + eye.vRowZ.z, m_eye->m_aFans[f][0].z, 1e-5f) << f;
        EXPECT_NEAR(-9.0f, m_eye->m_aFans[f][0].z, 0.1f) << f; // the eye at z -10, looking about +Z
    }
    Frames(1); // sighted: level 2 and its one VERTICAL fan at once
    EXPECT_EQ(VN_VISEYE_CAUGHT, m_eye->m_iState);
    EXPECT_EQ(2u, m_eye->Current_Level);
    EXPECT_EQ(1u, m_eye->m_uiFans);
    Frames(1); // 0.125 of the 0.25 s turn
    EXPECT_EQ(VN_VISEYE_CAUGHT, m_eye->m_iState);
    EXPECT_EQ(0, trap->m_iTriggers);
    Frames(1);
    EXPECT_EQ(VN_VISEYE_DONE, m_eye->m_iState);
    EXPECT_EQ(1, trap->m_iTriggers);
    // Facing the hero from (0, 1, 0): forward (0, -1, 10) / sqrt(101).
    EXPECT_NEAR(-0.0995037f, m_eye->m_Current.vRowZ.y, 1e-5f);
    EXPECT_NEAR(0.9950372f, m_eye->m_Current.vRowZ.z, 1e-5f);
    m_pRoom->Frame(); // the hero takes the request
    EXPECT_EQ(BEHAVIOUR_WAIT, pHero->m_BehaviourMachine.TopId());
    Frames(4);
    EXPECT_EQ(1, trap->m_iTriggers);

    // After the cut-scene the eye starts again from its authored place and looks afresh.
    m_eye->CutsceneReset();
    EXPECT_EQ(VN_VISEYE_START, m_eye->m_iState);
    EXPECT_EQ(2u, m_eye->Current_Level);
    m_eye->SetLevel(0);
    Frames(1);
    EXPECT_EQ(10u, m_eye->m_uiRaysCast);
    m_eye->Attack_Trigger_Node.Release();
}

// The eye's pattern, frames of 0.3125 s: a flap sweeps its two rows of rays up and down, its phase rising by the
// frame time to a quarter turn (1.5707964), then falling to minus a quarter turn and rising again; a spin sweeps one
// line, its phase going round by the frame time over 2.5 s (0.125 a frame) from -1 to 1; a vertical line is one fan.
TEST_F(VisEyeProp, ThePatternsFlapSpinAndStandAtTheirPace)
{
    m_pRoom->Room().m_frames.m_fDelta = 0.3125f;
    m_pRoom->Room().Frame();
    m_eye->m_aLevels[0].sfx_type = VN_VISEYE_FLAP;
    const float q = 1.5707964f;
    const float afFlap[] = {0.3125f, 0.625f, 0.9375f, 1.25f, 1.5625f, q, q - 0.3125f, q - 0.625f};
    for (float fPhase : afFlap) {
        Frames(1);
        EXPECT_FLOAT_EQ(fPhase, m_eye->m_fPhase);
        EXPECT_EQ(2u, m_eye->m_uiFans);
    }
    for (int i = 0; i < 12; ++i) Frames(1); // past the bottom: it rises again
    EXPECT_EQ(1, m_eye->m_iDirection);
    EXPECT_GT(m_eye->m_fPhase, -q);
    m_eye->m_aLevels[0].sfx_type = VN_VISEYE_SPIN;
    m_eye->m_fPhase = 0.0f;
    for (int i = 1; i <= 8; ++i) {
        Frames(1);
        EXPECT_EQ(0.125f * static_cast<float>(i), m_eye->m_fPhase) << i;
        EXPECT_EQ(1u, m_eye->m_uiFans);
    }
    Frames(1); // past 1: round to -0.875
    EXPECT_EQ(-0.875f, m_eye->m_fPhase);
    m_eye->m_aLevels[0].sfx_type = VN_VISEYE_VERTICAL;
    Frames(1);
    EXPECT_EQ(-0.875f, m_eye->m_fPhase);
    EXPECT_EQ(1u, m_eye->m_uiFans);
}

// The eye catches only a hero under the player's control: in plain sight but waiting (as a cut-scene holds her) she
// is passed over; once the player has her again, the eye's next look catches her.
TEST_F(VisEyeProp, OnlyAHeroUnderThePlayersControlIsCaught)
{
    VnSgActorNode* pHero = m_pRoom->Hero();
    VnActorPlayer::GetInstance().SetPlayerActor(pHero);
    pHero->SetBehaviour("wait");
    EyeBehind(pHero);
    m_pRoom->Frame();
    ASSERT_EQ(BEHAVIOUR_WAIT, pHero->m_BehaviourMachine.TopId());
    ASSERT_TRUE(m_eye->HasLineOfSight(*pHero));
    Frames(3);
    EXPECT_NE(VN_VISEYE_CAUGHT, m_eye->m_iState);
    EXPECT_EQ(nullptr, m_eye->m_caught.Get());
    pHero->SetBehaviour("pc");
    m_pRoom->Frame();
    Frames(1);
    EXPECT_EQ(VN_VISEYE_CAUGHT, m_eye->m_iState);
    EXPECT_EQ(pHero, m_eye->m_caught.Get());
}

// While it sweeps, the debug view shows the sensor band's far edge: three arcs of the outer 30 m across level 0's
// 90 degrees, one segment per ten degrees and one more (10 segments, 11 points), at the eye's height (1 m) and 4 m
// below and above it, from the eye's yaw of -45 degrees (the engine's yaw turns +Z toward +X for negative angles)
// through its forward axis (+Z) to +45.
TEST_F(VisEyeProp, TheDebugViewDrawsTheSensorBandsFarEdgeAsArcs)
{
    Frames(1); // sweeping, still at rest
    ASSERT_EQ(VN_VISEYE_SWEEP_A, m_eye->m_iState);
    VnTestRecordingDebug debug;
    VnTestRecordingDebugScope scope(debug);
    m_eye->DebugRender();
    std::vector<std::string> arcs;
    for (const std::string& call : debug.m_calls)
        if (call.rfind("polyline FF0000FF", 0) == 0) arcs.push_back(call);
    const std::vector<std::string> expected = {"polyline FF0000FF 11 (21.2132 1 21.2132)",
                                               "polyline FF0000FF 11 (21.2132 -3 21.2132)",
                                               "polyline FF0000FF 11 (21.2132 5 21.2132)"};
    EXPECT_EQ(expected, arcs);
    ASSERT_EQ(11u, debug.m_polyline.size());
    const VnVector4 middle = debug.m_polyline[5], last = debug.m_polyline[10];
    EXPECT_NEAR(0.0f, middle.x, 1e-4f);
    EXPECT_NEAR(5.0f, middle.y, 1e-5f);
    EXPECT_NEAR(30.0f, middle.z, 1e-4f);
    EXPECT_NEAR(-21.2132f, last.x, 1e-3f);
    EXPECT_NEAR(21.2132f, last.z, 1e-3f);
}
