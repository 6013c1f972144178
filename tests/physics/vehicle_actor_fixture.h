// What the arcade car's tests share: the car on its track, stepped, and the reactions it plays.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/maths/VnRandom.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "physics/VnContactManifold.h"
#include "physics/vehicles/VehicleActorBody.h"
#include "tests/physics/test_physics_util.h"
#include "tests/physics/test_vehicle_track.h"

constexpr float kActorStep = 1.0f / 60.0f;

struct FakeReactionPlayer : VehicleReactionPlayer
{
    bool IsPlaying() const override { return playing; }
    void Start(bool bLoop) override
    {
        playing = true;
        loop = bLoop;
        ++starts;
    }
    void Stop() override { playing = false; }
    void EndLoop() override { loop = false; }
    float GetElapsed() const override { return elapsed; }
    float GetDuration() const override { return 1.0f; }
    bool playing = false;
    bool loop = false;
    int starts = 0;
    float elapsed = 0.0f;
};

inline std::unique_ptr<VehicleActorBody> MakeActor()
{
    std::unique_ptr<VehicleActorBody> car = VnTestMakeCarBody<VehicleActorBody>();
    car->GetActiveShape()->SetCollisionGroup(2);
    return car;
}

inline void OnRoad(VehicleActorBody& car)
{
    for (VehicleWheel* p : car.m_apWheels) {
        p->m_uiSurfaceFlags = e_SURFACE_ROAD;
        p->m_vContactNormal.Set(0, 1, 0);
    }
    car.m_uiGroundedWheels = 4;
}

struct Landings : ::testing::Test
{
    std::unique_ptr<VehicleActorBody> car = MakeActor();
    FakeReactionPlayer players[VN_REACTION_SLOTS];
    void SetUp() override
    {
        for (int i = 0; i < VN_REACTION_SLOTS; ++i) car->SetReactionPlayer(i, &players[i]);
        OnRoad(*car);
    }
    // A manifold of the car, as its first body, with the other body: that many points, all still to be filled.
    VnContactManifold CarAgainst(VnCollisionObject* pOther, uint32_t uiPoints)
    {
        VnContactManifold m;
        m.m_pObjectA = car.get();
        m.m_pObjectB = pOther;
        m.m_uiNumPoints = uiPoints;
        return m;
    }
    int32_t Land(float fAirTime, float fHeight)
    {
        car->StopReaction();
        car->ClearImpulseState();
        car->m_fAirTime = fAirTime;
        car->m_fAirYDelta = fHeight;
        car->CheckLanding(kActorStep);
        EXPECT_EQ(car->m_fAirTime, 0.0f);
        EXPECT_EQ(car->m_fAirYDelta, 0.0f);
        return car->GetReaction();
    }
    // The car at 15 m/s along z touches rOther, put 2 m to its +x (closing speed 0): their contact after one
    // pre-solve, for the test to solve again.
    VnContactPoint HitAlongside(VehicleActorBody& rOther)
    {
        rOther.position.Set(2, 0, 0);
        car->linearVelocity.Set(0, 0, 15);
        VnContactPoint point;
        point.flags = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | 1u;
        car->OnContactPreSolve(point, car.get(), &rOther, kActorStep);
        return point;
    }
};

struct ActorTrack : ::testing::Test
{
    VnPhysicsManager manager;
    VnTestTrack track;
    void SetUp() override { track.Build(manager, 20, -20.0f, -20.0f, true); }
    void TearDown() override { manager.RemoveAllBodies(); }
    // A level car with its body's origin put at (x, y, z), added to the manager.
    std::unique_ptr<VehicleActorBody> CarAt(float x, float y, float z)
    {
        auto car = MakeActor();
        VnMatrix44 at = VnMatrix44::MakeIdentity();
        at.vTran.Set(x, y, z, 1);
        car->SetWorldTransform(at);
        manager.AddBody(car.get());
        return car;
    }
    // A car set down with its body 0.34 m up and stepped 30 times: it stands on the track.
    std::unique_ptr<VehicleActorBody> SettledCar()
    {
        auto car = CarAt(0, 0.34f, 0);
        for (int i = 0; i < 30; ++i) manager.Step(kActorStep);
        return car;
    }
};

struct ReactionsHeard : VehicleListener
{
    int iForced = -1, iStarted = -1;
    void OnReactionForced(int32_t i) override { iForced = i; }
    void OnReactionStarted(int32_t i) override { iStarted = i; }
};

struct ActorTextLog : VnOverlayServices
{
    void DrawScreenText(uint32_t, const VnVector4& at, int, const char* pcText, int) override
    {
        if (at.y == 940.0f) third = pcText;
    }
    std::string third;
};
