// The actor's collision body follows the actor when game code places it
// (PlaceAt, Teleport, SetEntityPosition) and leaves the physics world when the
// actor leaves the scene; the probe rays' debug drawing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/maths/VnMatrix44.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorNodes.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnRayProbe.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"
#include "tests/support/engine/VnTestRecordingDebug.h"
#include "tests/support/engine/VnTestScreenTexts.h"

namespace
{
class ActorBodyPlacing : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        m_pSaved = VnPhysicsManager::ms_pInstance;
        VnPhysicsManager::ms_pInstance = &m_manager;
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pRoom->Frame();
        m_pRoom->Frame();
        ASSERT_NE(nullptr, m_pHero->m_Physics.m_pBody);
    }
    void TearDown() override
    {
        m_pRoom.reset();
        VnPhysicsManager::ms_pInstance = m_pSaved;
    }
    VnPhysicsManager m_manager;
    VnManagerBase* m_pSaved = nullptr;
};

// The body stands 1 m above the entity's origin (its offset) with its capsule's centre on top.
TEST_F(ActorBodyPlacing, PlacingTheActorCarriesTheBodyWithIt)
{
    VnActorPhysics& physics = m_pHero->m_Physics;
    const float fCentreY = physics.m_pBody->shape->localCentre.y;
    VnMatrix44 world = VnMatrix44::MakeIdentity();
    world.SetTranslation(4.0f, 2.0f, -7.0f);
    ASSERT_NE(nullptr, m_pHero->PlaceAt(world));
    EXPECT_NEAR(4.0f, physics.m_pBody->position.x, 1e-5f);
    EXPECT_NEAR(3.0f + fCentreY, physics.m_pBody->position.y, 1e-5f);
    EXPECT_NEAR(-7.0f, physics.m_pBody->position.z, 1e-5f);
    EXPECT_NEAR(-7.0f, physics.m_pBody->worldTransform.vTran.z, 1e-5f);

    // SetEntityPosition puts the body at the actor as it stood, then moves the entity's local matrix only.
    physics.m_pBody->position.x = 50.0f;
    m_pHero->SetEntityPosition(VnVector4(9.0f, 0.0f, 9.0f, 0.0f));
    EXPECT_NEAR(4.0f, physics.m_pBody->position.x, 1e-5f);
    EXPECT_NEAR(9.0f, m_pHero->GetEntityTransform()->GetLocalMatrix()->vTran.x, 1e-5f);
}

TEST_F(ActorBodyPlacing, CleanupTakesTheBodyOutOfThePhysicsWorld)
{
    ASSERT_EQ(1u, m_manager.GetBodies().size());
    m_pHero->m_Physics.PhysicsCollision = 0;
    m_pHero->Cleanup();
    EXPECT_EQ(nullptr, m_pHero->m_Physics.m_pBody);
    EXPECT_EQ(0u, m_manager.GetBodies().size());
    EXPECT_EQ(1u, m_pHero->m_Physics.PhysicsCollision);
}
// Rays drawn: one hit (yellow to the hit, red beyond), one missed (red fading to orange), one missed that hit the
// cast before (orange to that hit); rays not cast are not drawn. The player's actor then writes its five lines.
TEST_F(ActorBodyPlacing, TheProbeRaysAreDrawnByTheirHitsAndThePlayerGetsItsFiveLines)
{
    VnActorPhysics& physics = m_pHero->m_Physics;
    ASSERT_NE(nullptr, physics.m_aRays[0].m_pProbe);
    for (VnActorRay& ray : physics.m_aRays) physics.ResetRay(ray);
    const VnVector4 from(0.0f, 1.0f, 0.0f, 0.0f), to(0.0f, 1.0f, 2.0f, 0.0f), hit(0.0f, 1.0f, 1.5f, 0.0f);
    const uint32_t aSlots[3] = {VN_ACTOR_RAY_AHEAD_1, VN_ACTOR_RAY_WALL, VN_ACTOR_RAY_PROXIMITY};
    for (uint32_t uiSlot : aSlots) {
        VnActorRay& ray = physics.m_aRays[uiSlot];
        ray.m_vFrom = from;
        ray.m_vTo = to;
        ray.m_bFromSet = ray.m_bToSet = 1;
        ray.m_bHit = ray.m_bPreviousHit = 0;
        ray.m_pProbe->GetHit()->m_vPoint = hit;
    }
    physics.m_aRays[VN_ACTOR_RAY_WALL].m_bHit = 1;
    physics.m_aRays[VN_ACTOR_RAY_PROXIMITY].m_bPreviousHit = 1;
    VnActorProbeResults& r = physics.m_current;
    r.m_pFloorObject = physics.m_pBody;
    physics.m_pBody->attachedNode = m_pHero->GetEntityTransform();
    r.m_pWallObject = nullptr;
    r.m_fProximity = 1.5f;

    VnTestRecordingDebug debug;
    VnTestRecordingDebugScope scope(debug);
    VnTestScreenTexts texts;
    m_pHero->DrawProbes();
    physics.m_pBody->attachedNode = nullptr;
    ASSERT_EQ(4u, debug.m_lines.size());
    const struct
    {
        uint32_t uiFrom, uiTo;
        VnVector4 a, b;
    } expected[] = {{0xFFFF0000u, 0xFFFF8000u, from, to},  // ray 3 missed
                    {0xFFFF8000u, 0xFFFF8000u, from, hit}, // ray 7: the cast before hit
                    {0xFFFFFF00u, 0xFFFFFF00u, from, hit}, // ray 6
                    {0xFFFF0000u, 0xFFFF0000u, hit, to}};
    // Rays are drawn in slot order: 3, 6, 7.
    const int aOrder[4] = {0, 2, 3, 1};
    for (int i = 0; i < 4; ++i) {
        const auto& e = expected[aOrder[i]];
        EXPECT_EQ(e.uiFrom, debug.m_lines[i].uiFrom) << i;
        EXPECT_EQ(e.uiTo, debug.m_lines[i].uiTo) << i;
        EXPECT_EQ(e.a.z, debug.m_lines[i].a.z) << i;
        EXPECT_EQ(e.b.z, debug.m_lines[i].b.z) << i;
    }
    ASSERT_EQ(5u, texts.texts.size());
    char acFloor[64];
    std::snprintf(acFloor, sizeof(acFloor), "CollObj Floor 0x%8x HeroBody:0",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(physics.m_pBody) & 0xFFFFFFFFu));
    EXPECT_EQ(acFloor, texts.texts[2]);
    EXPECT_EQ("CollObj Fwd 0x       0 -", texts.texts[3]);
    EXPECT_EQ("Proximity 1.500000", texts.texts[4]);
}
} // namespace
