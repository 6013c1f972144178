// A laser shot on its own: a laser and a muzzle node, the shot's sounds and
// explosion below the laser, and walls in a collision world. Frames of 0.04 s
// (a step of 0.8 m at 20 m/s: the charge takes four frames, age 0.16 > 0.125,
// and the fifth is the first of the flight) or 0.05 s (1 m: three frames).
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "audio/VnSgAudioNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnFoeShot.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"
#include "tests/support/engine/VnTestCountingTriggers.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestPointNode.h"

namespace
{
// A sound node that counts its triggers (no audio manager: the shot places it and triggers it).
using CountingSound = VnTestCountingTriggers<VnSgAudioNode>;

class FoeShots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VnSeams::SetFrame(&m_frame);
        m_pPhysics = std::make_unique<VnPhysicsManager>();
        VnPhysicsManager::ms_pInstance = m_pPhysics.get();
        m_laser = new VnSgTransformNode();
        m_muzzle = new VnSgTransformNode();
        const char* const apcSounds[3] = {"Bolt_Audio_Ricochet", "Bolt_Audio_Hit", "Bolt_Audio_Miss"};
        for (int i = 0; i < 3; ++i) {
            m_sounds[i] = new CountingSound();
            m_sounds[i]->SetName(apcSounds[i]);
            m_laser->AddChild(m_sounds[i].Get());
        }
        m_explosion = new VnSgTransformNode();
        m_explosion->SetTag("LaserExplosionEntity");
        m_laser->AddChild(m_explosion.Get());
        // The muzzle at (0, 1, 0) looking along +Z, in both frame buffers.
        AimMuzzle(VnVector4(0.0f, 1.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
    }
    void TearDown() override
    {
        m_pPhysics->RemoveAllBodies();
        VnPhysicsManager::ms_pInstance = nullptr;
        m_laser.Release();
        VnSeams::ResetAll();
    }
    void AimMuzzle(const VnVector4& at, const VnVector4& z)
    {
        for (uint32_t b = 0; b < 2; ++b) {
            VnMatrix44& m = m_muzzle->GetWorldMatrixForWrite(b);
            m = VnMatrix44::MakeIdentity();
            m.vRowZ = z;
            m.vTran = VnVector4(at.x, at.y, at.z, 1.0f);
        }
    }
    // A wall across the flight: its near face at z, 8 m wide and 4 m high.
    void AddWallAt(float z)
    {
        auto wall = std::make_unique<VnSgRigidBodyNode>();
        wall->SetShape(new VnBoxShape(VnVector4(4.0f, 2.0f, 0.1f, 0.0f)));
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.SetTranslation(0.0f, 1.0f, z + 0.1f);
        wall->SetTransform(m, false);
        wall->SetStatic(true);
        m_pPhysics->AddStaticBody(wall.get());
        m_walls.push_back(std::move(wall));
    }
    // Frames until the shot ends (its updates counted), at most iLimit.
    int FlyOut(VnFoeShot& shot, float fDt, int iLimit = 200)
    {
        int n = 0;
        while (n < iLimit && shot.Update(fDt)) ++n;
        return n + 1;
    }
    int Triggers(int i) const { return static_cast<const CountingSound*>(m_sounds[i].Get())->m_iTriggers; }

    VnTestFrameServices m_frame;
    std::unique_ptr<VnPhysicsManager> m_pPhysics;
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> m_walls;
    VnTNodeRef<VnSgTransformNode> m_laser;
    VnTNodeRef<VnSgTransformNode> m_muzzle;
    VnTNodeRef<VnSgNode> m_sounds[3];
    VnTNodeRef<VnSgTransformNode> m_explosion;
};
} // namespace

TEST_F(FoeShots, AStraightShotRicochetsOffTheFirstWallBeyondItsFirstMetre)
{
    struct Case
    {
        const char* pcName;
        float fDt;
        float fWall;  // the wall's near face, metres ahead of the muzzle; 0 for none
        int iUpdates; // the update that ends the flight
        int iRicochets;
        float fEndZ; // where the bolt ends (for a ricochet, the wall)
    };
    // Step s = 20 dt; the flight's k-th move starts at (k - 1) s. The ray from
    // position p covers p..p + s and is cast only once p is beyond 1 m.
    const Case cases[] = {
        // 0.8 m steps: the ray from 8.8 m reaches 9.6 m past the wall at 9.15 m: update 4 + 12 = 16.
        {"wall at 9.15 m", 0.04f, 9.15f, 16, 1, 9.15f},
        // Within the first metre nothing is tested: out of range at 63 x 0.8 = 50.4 m > 50, update 4 + 64 = 68.
        {"wall at 0.5 m is flown through", 0.04f, 0.5f, 68, 0, 50.4f},
        // 1 m steps (the charge ends after three frames, age 0.15): the move from
        // exactly 1 m is not tested (at most 1 m), so 1.5 m is passed; out of
        // range at 51 m, update 3 + 52 = 55 ...
        {"wall at 1.5 m, from exactly 1 m", 0.05f, 1.5f, 55, 0, 51.0f},
        // ... while the ray from 2 m meets a wall at 2.5 m: update 3 + 3 = 6.
        {"wall at 2.5 m", 0.05f, 2.5f, 6, 1, 2.5f},
        {"no wall: out of range", 0.04f, 0.0f, 68, 0, 50.4f},
    };
    for (const Case& c : cases) {
        m_pPhysics->RemoveAllBodies();
        m_walls.clear();
        if (c.fWall > 0.0f) AddWallAt(c.fWall);
        VnFoeShot shot;
        shot.Init(m_laser.Get(), m_muzzle.Get(), 20.0f, 0);
        const int r0 = Triggers(0), h0 = Triggers(1), f0 = Triggers(2);
        shot.Fire(nullptr);
        ASSERT_TRUE(shot.IsActive()) << c.pcName;
        EXPECT_EQ(0u, m_laser->GetExtFlags() & (VN_EF_DISABLE_RENDER | VN_EF_DISABLE_UPDATE)) << c.pcName;
        EXPECT_EQ(c.iUpdates, FlyOut(shot, c.fDt)) << c.pcName;
        EXPECT_FALSE(shot.IsInFlight()) << c.pcName;
        EXPECT_EQ(c.iRicochets, Triggers(0) - r0) << c.pcName;
        EXPECT_EQ(0, Triggers(1) - h0) << c.pcName;
        EXPECT_EQ(1, Triggers(2) - f0) << c.pcName; // the fly-by at the end (no camera passed)
        EXPECT_EQ(nullptr, shot.GetHitActor()) << c.pcName;
        EXPECT_NEAR(c.fEndZ, shot.GetPosition().z, 1e-3f) << c.pcName;
        EXPECT_NEAR(1.0f, shot.GetPosition().y, 1e-5f) << c.pcName;
        if (c.iRicochets) {
            EXPECT_NEAR(c.fWall, m_explosion->GetLocalMatrix()->vTran.z, 1e-3f) << c.pcName;
            // With no audio manager the ricochet sounds from its node, moved to the wall (a point: w 1).
            const VnVector4 sound = m_sounds[0]->GetLocalMatrix()->vTran;
            EXPECT_NEAR(0.0f, sound.x, 1e-3f) << c.pcName;
            EXPECT_NEAR(1.0f, sound.y, 1e-3f) << c.pcName;
            EXPECT_NEAR(c.fWall, sound.z, 1e-3f) << c.pcName;
            EXPECT_EQ(1.0f, sound.w) << c.pcName;
        }
        EXPECT_EQ(VN_EF_DISABLE_RENDER | VN_EF_DISABLE_UPDATE,
                  m_laser->GetExtFlags() & (VN_EF_DISABLE_RENDER | VN_EF_DISABLE_UPDATE))
            << c.pcName;
    }
}

TEST_F(FoeShots, TheBoltChargesAndGrowsAtTheMuzzle)
{
    // Frames of 0.05 s. The bolt's Z row grows as 4 x age until 0.25 s.
    VnFoeShot shot;
    shot.Init(m_laser.Get(), m_muzzle.Get(), 20.0f, 0);
    shot.Fire(nullptr);
    // Follow-muzzle 0: the muzzle turning during the charge changes nothing.
    AimMuzzle(VnVector4(5.0f, 1.0f, 0.0f, 0.0f), VnVector4(1.0f, 0.0f, 0.0f, 0.0f));
    const float afZ[] = {0.2f, 0.4f, 0.6f}; // ages 0.05, 0.10, 0.15 (grown after the frame's step)
    for (float z : afZ) {
        ASSERT_TRUE(shot.Update(0.05f));
        const VnMatrix44& m = *m_laser->GetLocalMatrix();
        EXPECT_NEAR(z, m.vRowZ.z, 1e-5f);
        EXPECT_NEAR(0.0f, m.vTran.x, 1e-6f);
    }
    // Age 0.15 > 0.125: the flight, along +Z as fired, 1 m a frame.
    shot.Update(0.05f);
    EXPECT_NEAR(1.0f, shot.GetPosition().z, 1e-5f);
    EXPECT_NEAR(0.0f, shot.GetPosition().x, 1e-6f);
    // The flying laser's frame: Z along the flight, X = Z x up, Y = Z x X (rolled half a turn about Z, which a beam
    // does not show), directions with w 0 and the place with w 1, so its children are carried without a skew.
    {
        const VnMatrix44& m = *m_laser->GetLocalMatrix();
        // Still growing at age 0.2: Z is 4 x 0.2 long.
        const float expected[4][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 0.8f, 0}, {0, 1, 1, 1}};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(expected[r][k], m.Row(r).v[k], 1e-5f) << r << " " << k;
    }

    // Follow-muzzle 1: the charging bolt sits on the moved muzzle and leaves along its new axis.
    AimMuzzle(VnVector4(0.0f, 1.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
    VnFoeShot follow;
    follow.Init(m_laser.Get(), m_muzzle.Get(), 20.0f, 1);
    follow.Fire(nullptr);
    AimMuzzle(VnVector4(5.0f, 1.0f, 0.0f, 0.0f), VnVector4(1.0f, 0.0f, 0.0f, 0.0f));
    for (int i = 0; i < 3; ++i) follow.Update(0.05f);
    EXPECT_NEAR(5.0f, follow.GetPosition().x, 1e-5f);
    follow.Update(0.05f);
    EXPECT_NEAR(6.0f, follow.GetPosition().x, 1e-5f);
}

// The charge lasts until the bolt's age is past 0.125 s: in frames of 1/16 s (exact) the frame that starts at
// exactly 0.125 still charges at the muzzle, and the next flies 20 x 1/16 = 1.25 m.
TEST_F(FoeShots, TheBoltLeavesOnlyOnceItsAgeIsPastTheChargeTime)
{
    VnFoeShot shot;
    shot.Init(m_laser.Get(), m_muzzle.Get(), 20.0f, 0);
    shot.Fire(nullptr);
    const float afZ[] = {0.0f, 0.0f, 0.0f, 1.25f, 2.5f}; // ages 0, 1/16, 1/8, 3/16, 1/4 as each frame starts
    for (size_t i = 0; i < std::size(afZ); ++i) {
        ASSERT_TRUE(shot.Update(0.0625f)) << i;
        EXPECT_NEAR(afZ[i], m_laser->GetLocalMatrix()->vTran.z, 1e-5f) << i;
    }
}

TEST_F(FoeShots, AHomingShotArrivesThroughWallsAndEndsWithoutAHitWhenItsTargetLeaves)
{
    // The target's transform at (0, 0, 10): the shot aims 1 m above it, 10 m
    // from the muzzle. 0.8 m steps: after 12 moves 0.4 m are left (< 0.8): it
    // arrives at update 4 + 13 = 17, never stopped by the wall at 5 m.
    AddWallAt(5.0f);
    VnTNodeRef<VnSgTransformNode> place = VnTestPointNode(0.0f, 0.0f, 10.0f);
    VnTNodeRef<VnSgActorNode> target(new VnSgActorNode());
    place->AddChild(target.Get());
    VnFoeShot shot;
    shot.Init(m_laser.Get(), m_muzzle.Get(), 20.0f, 0);
    shot.Fire(target.Get());
    EXPECT_EQ(17, FlyOut(shot, 0.04f));
    EXPECT_EQ(target.Get(), shot.GetHitActor());
    EXPECT_EQ(1, Triggers(1));
    EXPECT_EQ(0, Triggers(0));
    EXPECT_EQ(1, Triggers(2));
    EXPECT_NEAR(9.6f, shot.GetPosition().z, 1e-4f);

    // Fired again, then the target leaves the scene mid-flight: the shot ends, nobody is hit.
    shot.Fire(target.Get());
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(shot.Update(0.04f));
    target->Unlink(1, 1);
    EXPECT_FALSE(shot.Update(0.04f));
    EXPECT_EQ(nullptr, shot.GetHitActor());
    EXPECT_EQ(nullptr, shot.GetTarget()); // let go with the scene
    EXPECT_EQ(1, Triggers(1));
    const VnVector4 p = shot.GetPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

TEST_F(FoeShots, BrokenMuzzlesAndActiveShotsFireNothing)
{
    VnFoeShot unbound;
    unbound.Fire(nullptr);
    EXPECT_FALSE(unbound.IsActive());
    VnFoeShot shot;
    shot.Init(m_laser.Get(), m_muzzle.Get(), 20.0f, 0);
    AimMuzzle(VnVector4(std::nanf(""), 1.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
    shot.Fire(nullptr);
    EXPECT_FALSE(shot.IsActive());
    AimMuzzle(VnVector4(0.0f, 1.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
    shot.Fire(nullptr);
    shot.Update(0.05f);
    const float fAge = shot.m_fAge;
    shot.Fire(nullptr); // already flying: nothing changes
    EXPECT_FLOAT_EQ(fAge, shot.m_fAge);
}

// The fly-by sounds once, as the bolt passes the player's view: when the way
// to the camera turns more than 75 degrees off its flight (cos 75 = 0.259).
// The camera 3 m beside the flight at z 10: the way turns 75 degrees 0.80 m
// short of it, at z 9.20; in steps of 1 m the bolt at 9 m has not passed it, at 10 m it has.
TEST_F(FoeShots, TheFlyBySoundsOnceAsTheBoltPassesTheCamera)
{
    struct Eye : VnCameraServices
    {
        VnSgTransformNode* GetCurrentCamera() override { return m_camera.Get(); }
        VnTNodeRef<VnSgTransformNode> m_camera{new VnSgTransformNode()};
    } eye;
    for (uint32_t b = 0; b < 2; ++b) eye.m_camera->GetWorldMatrixForWrite(b).SetTranslation(3.0f, 1.0f, 10.0f);
    VnSeams::SetCameras(&eye);
    VnFoeShot shot;
    shot.Init(m_laser.Get(), m_muzzle.Get(), 20.0f, 0);
    const int f0 = Triggers(2);
    shot.Fire(nullptr);
    float fPlayedAt = -1.0f;
    for (int i = 0; i < 30 && shot.IsInFlight(); ++i) {
        shot.Update(0.05f);
        if (fPlayedAt < 0.0f && Triggers(2) != f0) fPlayedAt = shot.GetPosition().z;
    }
    EXPECT_TRUE(shot.IsInFlight());
    EXPECT_NEAR(10.0f, fPlayedAt, 1e-3f);
    EXPECT_EQ(1, Triggers(2) - f0);
    // Fired again, the next bolt sounds its own fly-by as it passes.
    shot.Stop();
    shot.Fire(nullptr);
    for (int i = 0; i < 14 && shot.IsInFlight(); ++i) shot.Update(0.05f);
    EXPECT_EQ(2, Triggers(2) - f0);
    VnSeams::RemoveCameras(&eye);
}
