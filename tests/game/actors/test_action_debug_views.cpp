// The debug drawing of the walk's turn and of the two ledge moves, as the actor's panel draws each state of its
// stacks: every line with its colours and end points, the crosses by colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/actors/VnActorActionStates.h"
#include "game/actors/VnActorNodes.h"
#include "physics/VnRayProbe.h"
#include "render/debugdraw/VnDebugManager.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestRecordingDebug.h"
#include "tests/support/engine/VnTestScreenTexts.h"

namespace
{
constexpr uint32_t kMagenta = 0xFFFF00FFu, kBlue = 0xFF0000FFu, kRed = 0xFFFF0000u, kOrange = 0xFFFF8000u,
                   kYellow = 0xFFFFFF00u, kWhite = 0xFFFFFFFFu;

// A state of the hero's action machine without being on its stack.
template <class TState>
struct Bound : TState
{
    explicit Bound(ActorStateMachine& machine) { this->m_pMachine = &machine; }
};

struct Expected
{
    uint32_t uiFrom, uiTo;
    float ax, ay, az, bx, by, bz;
};

void ExpectLines(const std::vector<VnTestRecordingDebug::Line>& lines, std::initializer_list<Expected> expected)
{
    ASSERT_EQ(expected.size(), lines.size());
    size_t i = 0;
    for (const Expected& e : expected) {
        const VnTestRecordingDebug::Line& l = lines[i++];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.uiFrom, l.uiFrom);
        EXPECT_EQ(e.uiTo, l.uiTo);
        EXPECT_NEAR(e.ax, l.a.x, 1e-5f);
        EXPECT_NEAR(e.ay, l.a.y, 1e-5f);
        EXPECT_NEAR(e.az, l.a.z, 1e-5f);
        EXPECT_NEAR(e.bx, l.b.x, 1e-5f);
        EXPECT_NEAR(e.by, l.b.y, 1e-5f);
        EXPECT_NEAR(e.bz, l.b.z, 1e-5f);
    }
}
} // namespace

TEST(ActorActionDebugViews, TheTurnAndTheLedgeMovesDrawTheirGeometry)
{
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    VnSgActorNode* pHero = room.Hero();
    ASSERT_NE(nullptr, pHero);
    VnTestActorRoom::PutEntity(pHero, 2.0f, 0.5f, -3.0f);
    VnTestRecordingDebug debug;
    VnTestRecordingDebugScope installed(debug);

    // The walk: from a metre above the actor (2, 1.5, -3), the desired direction magenta to blue, the turn's
    // starting forward magenta to red.
    Bound<VnActorState_Action_MOVING> walk(pHero->m_ActionMachine);
    walk.m_vDesired = VnVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    walk.m_vTurnForward = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    walk.DebugRender();
    ExpectLines(debug.m_lines, {{kMagenta, kBlue, 2.0f, 1.5f, -3.0f, 1.0f, 1.5f, -3.0f},
                                {kMagenta, kRed, 2.0f, 1.5f, -3.0f, 2.0f, 1.5f, -2.0f}});
    EXPECT_TRUE(debug.m_crosses.empty());

    // The climb: orange from the actor to the start point (2, 0, -2) and to the ledge's origin (2, 1, -1.5), a
    // magenta cross at the start point and a magenta line from the origin to it.
    debug.m_lines.clear();
    Bound<VnActorState_Action_CLIMB_1M> climb(pHero->m_ActionMachine);
    climb.m_Move.m_vPoint = VnVector4(2.0f, 0.0f, -2.0f, 0.0f);
    climb.m_Move.m_Ledge.vTran = VnVector4(2.0f, 1.0f, -1.5f, 1.0f);
    climb.DebugRender();
    ExpectLines(debug.m_lines, {{kOrange, kOrange, 2.0f, 0.5f, -3.0f, 2.0f, 0.0f, -2.0f},
                                {kOrange, kOrange, 2.0f, 0.5f, -3.0f, 2.0f, 1.0f, -1.5f},
                                {kMagenta, kMagenta, 2.0f, 1.0f, -1.5f, 2.0f, 0.0f, -2.0f}});
    EXPECT_EQ(std::vector<uint32_t>({kMagenta}), debug.m_crosses);

    // The drop: yellow from the actor to the end point (2, -0.5, -1), orange from the end point back to the start
    // (2, 0.5, -2) and along the drop's facing (0, 0, 1); a white cross at the start point, an orange one at the end.
    debug.m_lines.clear();
    debug.m_crosses.clear();
    Bound<VnActorState_Action_DROP_1M> drop(pHero->m_ActionMachine);
    drop.m_Move.m_vPoint = VnVector4(2.0f, 0.5f, -2.5f, 0.0f);
    drop.m_Move.m_vStart = VnVector4(2.0f, 0.5f, -2.0f, 0.0f);
    drop.m_Move.m_vEnd = VnVector4(2.0f, -0.5f, -1.0f, 0.0f);
    drop.m_Move.m_vFacing = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    drop.DebugRender();
    ExpectLines(debug.m_lines, {{kYellow, kYellow, 2.0f, 0.5f, -3.0f, 2.0f, -0.5f, -1.0f},
                                {kOrange, kOrange, 2.0f, -0.5f, -1.0f, 2.0f, 0.5f, -2.0f},
                                {kOrange, kOrange, 2.0f, -0.5f, -1.0f, 2.0f, -0.5f, 0.0f}});
    EXPECT_EQ(std::vector<uint32_t>({kWhite, kOrange}), debug.m_crosses);
}

// The probes' view: every ray cast this frame (to its hit yellow then red; a miss red fading to orange; orange to
// the hit of the cast before when only that one hit), and for the player's actor five lines of the results.
TEST(ActorActionDebugViews, TheProbesDrawTheirRaysAndThePlayersResults)
{
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    VnSgActorNode* pHero = room.Hero();
    ASSERT_NE(nullptr, pHero);
    VnActorPhysics& physics = pHero->m_Physics;
    // The room has no physics manager: the rays get probes of their own, which the record deletes with them.
    for (VnActorRay& ray : physics.m_aRays) {
        if (!ray.m_pProbe) ray.m_pProbe = new VnRayProbe();
        physics.ResetRay(ray);
    }
    auto set = [&physics](int i, VnVector4 from, VnVector4 to, uint32_t uiHit, uint32_t uiBefore) {
        VnActorRay& ray = physics.m_aRays[i];
        ray.m_vFrom = from;
        ray.m_vTo = to;
        ray.m_bFromSet = ray.m_bToSet = 1;
        ray.m_bHit = uiHit;
        ray.m_bPreviousHit = uiBefore;
        ray.m_pProbe->m_bHit = static_cast<int32_t>(uiHit);
        ray.m_pProbe->m_Hit.m_vPoint = VnVector4(0.0f, -1.0f, 2.0f, 0.0f);
    };
    set(VN_ACTOR_RAY_AHEAD_1, VnVector4(0.0f, 4.0f, 1.0f, 0.0f), VnVector4(0.0f, -4.0f, 1.0f, 0.0f), 0, 0);
    set(VN_ACTOR_RAY_AHEAD_2, VnVector4(0.0f, 4.0f, 2.0f, 0.0f), VnVector4(0.0f, -4.0f, 2.0f, 0.0f), 1, 0);
    set(VN_ACTOR_RAY_WALL, VnVector4(0.0f, 0.25f, 0.0f, 0.0f), VnVector4(0.0f, 0.25f, 2.0f, 0.0f), 0, 1);
    VnActorProbeResults& r = physics.m_current;
    r.m_fGroundHeight = 0.25f;
    r.m_fDrop = r.m_fDropAhead = -2.0f;
    r.m_fSlope = 0.5f;
    r.m_fWallDistance = 1.5f;
    r.m_fLedgeDistance = 0.75f;
    r.m_fProximity = 1.25f;
    r.m_pFloorObject = r.m_pWallObject = nullptr;
    pHero->SetCurrentActorType(ACTOR_HUMAN_CONTROLLED);

    VnTestRecordingDebug debug;
    VnTestRecordingDebugScope installed(debug);
    VnTestScreenTexts texts;
    pHero->DrawProbes();
    // In slot order: the ray one ahead (missed), two ahead (hit), the wall (only the cast before hit).
    ExpectLines(debug.m_lines, {{kRed, kOrange, 0.0f, 4.0f, 1.0f, 0.0f, -4.0f, 1.0f},
                                {kYellow, kYellow, 0.0f, 4.0f, 2.0f, 0.0f, -1.0f, 2.0f},
                                {kRed, kRed, 0.0f, -1.0f, 2.0f, 0.0f, -4.0f, 2.0f},
                                {kOrange, kOrange, 0.0f, 0.25f, 0.0f, 0.0f, -1.0f, 2.0f}});
    EXPECT_EQ(texts.texts, std::vector<std::string>(
                               {"H: 0.25 HA: -2.00 G:0.50", "Dist Wall:1.50 Drp:-2.00 DrpAhd -2.00 Dist Ledge:0.75",
                                "CollObj Floor 0x       0 -", "CollObj Fwd 0x       0 -", "Proximity 1.250000"}));

    // Another actor: the rays alone.
    debug.m_lines.clear();
    texts.texts.clear();
    pHero->SetCurrentActorType(ACTOR_NPC);
    pHero->DrawProbes();
    EXPECT_EQ(4u, debug.m_lines.size());
    EXPECT_TRUE(texts.texts.empty());
}
