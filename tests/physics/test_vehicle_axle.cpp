// The axle on its own, over a floor of two static boxes whose tops may stand
// at different heights under the left and the right wheels: the struts'
// extensions and forces, and the anti-roll share by which the more
// compressed side pulls the other down.
#include <gtest/gtest.h>

#include <memory>

#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnContactManifold.h"
#include "physics/vehicles/VehicleActorBody.h"
#include "tests/anim/test_anim_fixture.h"
#include "tests/physics/test_vehicle_track.h"

namespace
{
// On the scene's node types, for the struts' nodes.
struct StepFloor : animtest::AnimTest
{
    VnPhysicsManager manager;
    std::unique_ptr<VnSgRigidBodyNode> sides[2];
    VnTNodeRef<VnSgTransformNode> struts[2], wheels[2]; // outlive the car, which may hold them
    std::unique_ptr<VehicleBody> car;

    // Left half (x < 0) with its top at fLeft, right half at fRight.
    void Build(float fLeft, float fRight)
    {
        const float afTop[2] = {fLeft, fRight};
        for (int i = 0; i < 2; ++i) {
            sides[i] = std::make_unique<VnSgRigidBodyNode>();
            sides[i]->SetShape(new VnBoxShape(VnVector4(5.0f, 0.5f, 10.0f)));
            VnMatrix44 m = VnMatrix44::MakeIdentity();
            m.vTran.Set(i == 0 ? -5.0f : 5.0f, afTop[i] - 0.5f, 0.0f, 1.0f);
            sides[i]->SetWorldTransform(m);
            sides[i]->SetStatic(true);
            manager.AddStaticBody(sides[i].get());
        }
    }
    // The test car (mounts at x -0.8 and 0.8, y 0), level, its origin at height y.
    VehicleBody& Car(float y)
    {
        car = VnTestMakeCar(0.0f, y, 0.0f);
        car->GetActiveShape()->SetCollisionGroup(2);
        car->m_uiSuspensionRayMask = 1;
        manager.AddBody(car.get());
        car->OnBroadphaseChanged(manager.GetCollisionWorld(), true);
        car->UpdatePredicted(0.0f);
        return *car;
    }
    // A strut node with its wheel node below it for each front wheel, bound to it (the test lets go of them).
    void BindFrontNodes(VehicleBody& v)
    {
        for (int i = 0; i < 2; ++i) {
            struts[i] = new VnSgTransformNode();
            wheels[i] = new VnSgTransformNode();
            struts[i]->AddChild(wheels[i].Get());
            v.m_apWheels[i]->BindNodes(struts[i].Get(), wheels[i].Get());
        }
    }
    // The axle's bottom-out contacts added to the world: how many points the car's manifolds with the two
    // floor halves hold.
    uint32_t BottomOutPoints(VehicleAxle& rAxle, VehicleBody& rCar)
    {
        CollisionQuery* pWorld = manager.GetCollisionWorld();
        rAxle.AddBottomOutContacts(pWorld);
        uint32_t uiPoints = 0;
        for (auto& side : sides) uiPoints += pWorld->GetManifold(side.get(), &rCar, -2)->GetNumPoints();
        return uiPoints;
    }
    void TearDown() override
    {
        manager.RemoveAllBodies();
        animtest::AnimTest::TearDown();
    }
};
} // namespace

// The car's origin 0.4 m above the left floor: the left ray meets it 0.4 m
// below the mount, so with the 0.3 m wheel the left spring is 0.1 of its
// 0.12 m long; the spring pushes (0.12 - 0.1) x 30 x 1140 = 684 N. With the
// right floor 5 cm higher the right spring is 0.05 long and pushes 0.07 x 30
// x 1140 = 2394 N, and the anti-roll share c = 0.05 / (0.75 x 0.12) = 0.5556
// of it pulls the left down: 684 - 0.5556 x 2394 = -646 N. Mirrored, the
// left pulls the right. A floor 0.5 m below leaves that side hanging at its
// full length with no force of its own, and the other side's share 0.07 /
// 0.09 = 0.7778 pulls it down: -1862 N. Without anti-roll each side keeps its own.
// At rest (dt 0) the damper gives nothing. (The box's ray hits come within
// 0.05 mm, 2 N of spring.)
TEST_F(StepFloor, TheMoreCompressedSidePullsTheOtherDownByItsShare)
{
    const struct
    {
        const char* pcName;
        float fLeft, fRight;
        int32_t bAntiRoll;
        float fExtLeft, fExtRight, fForceLeft, fForceRight;
    } cases[] = {
        {"level", 0.0f, 0.0f, 1, 0.1f, 0.1f, 684.0f, 684.0f},
        {"right 5 cm higher", 0.0f, 0.05f, 1, 0.1f, 0.05f, -646.0f, 2394.0f},
        {"left 5 cm higher", 0.05f, 0.0f, 1, 0.05f, 0.1f, 2394.0f, -646.0f},
        {"left hanging", -0.5f, 0.05f, 1, 0.12f, 0.05f, -1862.0f, 2394.0f},
        {"no anti-roll", 0.0f, 0.05f, 0, 0.1f, 0.05f, 684.0f, 2394.0f},
        {"left hanging, no anti-roll", -0.5f, 0.05f, 0, 0.12f, 0.05f, 0.0f, 2394.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pcName);
        Build(c.fLeft, c.fRight);
        VehicleBody& v = Car(0.4f);
        VehicleAxle& front = *v.m_apAxles[0];
        front.m_bAntiRoll = c.bAntiRoll;
        v.ClearForces();
        // What a step before left behind is not carried over.
        for (auto& strut : front.m_Struts) strut.m_vTotalForce.Set(0, 12345.0f, 0);
        front.Update(0.0f);
        EXPECT_NEAR(c.fExtLeft, front.m_Struts[0].m_fExtension, 1e-4f);
        EXPECT_NEAR(c.fExtRight, front.m_Struts[1].m_fExtension, 1e-4f);
        EXPECT_NEAR(c.fForceLeft, front.m_Struts[0].m_vTotalForce.y, 2.0f);
        EXPECT_NEAR(c.fForceRight, front.m_Struts[1].m_vTotalForce.y, 2.0f);
        // The spring's own part is what the wheel is told, before the share.
        EXPECT_NEAR(c.fExtLeft < 0.12f ? (0.12f - c.fExtLeft) * 34200.0f : 0.0f, v.m_apWheels[0]->m_vSpringForce.y,
                    2.0f);
        // Both forces reach the body.
        EXPECT_NEAR(c.fForceLeft + c.fForceRight, v.force.y, 2.0f);
        manager.RemoveAllBodies();
    }
}

// The springs hold the car's weight as its gravity factor makes it: level and
// 0.02 m in, a spring pushes 0.02 x 30 x 1140 x the factor: 342 N at 0.5, 684
// at 1, 1368 at 2.
TEST_F(StepFloor, TheSpringsCarryTheWeightAtTheCarsGravityFactor)
{
    for (const float fFactor : {0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << "gravity factor " << fFactor);
        Build(0.0f, 0.0f);
        VehicleBody& v = Car(0.4f);
        VehicleAxle& front = *v.m_apAxles[0];
        front.m_bAntiRoll = 0;
        v.SetGravityFactor(fFactor);
        v.ClearForces();
        front.Update(0.0f);
        EXPECT_NEAR(front.m_Struts[0].m_fExtension, 0.1f, 1e-4f);
        EXPECT_NEAR(front.m_Struts[0].m_vTotalForce.y, 684.0f * fFactor, 2.0f);
        EXPECT_NEAR(front.m_Struts[1].m_vTotalForce.y, 684.0f * fFactor, 2.0f);
        manager.RemoveAllBodies();
    }
}

// The damper works against the strut's speed: -speed x 3.5 x 1140 N, held
// within the spring's own push (684 N at 0.1 of 0.12 m). Over a step of
// 1/16 s a strut 1 mm longer before is closing at 0.016 m/s: 63.84 N more;
// 1 mm shorter before, opening: 63.84 N less. Closing from full length
// (0.32 m/s, 1276.8 N) is held at +684, opening from 0.05 (0.8 m/s) at -684.
// The wheel is told the spring's part alone.
TEST_F(StepFloor, TheDamperPushesAgainstTheStrutsSpeedWithinTheSpringsPush)
{
    const struct
    {
        float fBefore; // the extension before the step, from the one it finds
        float fTotal;
    } cases[] = {{0.0f, 684.0f}, {0.001f, 747.84f}, {-0.001f, 620.16f}, {0.02f, 1368.0f}, {-0.05f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "before " << c.fBefore);
        Build(0.0f, 0.0f);
        VehicleBody& v = Car(0.4f);
        VehicleAxle& front = *v.m_apAxles[0];
        front.m_bAntiRoll = 0;
        front.Update(0.0f);
        const float fFound = front.m_Struts[0].m_fExtension;
        ASSERT_NEAR(fFound, 0.1f, 1e-4f);
        for (auto& strut : front.m_Struts) strut.m_fExtension = fFound + c.fBefore;
        v.ClearForces();
        front.Update(1.0f / 16.0f);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(front.m_Struts[i].m_vTotalForce.y, c.fTotal, 2.0f) << i;
            EXPECT_NEAR(v.m_apWheels[i]->m_vSpringForce.y, 684.0f, 2.0f) << i;
        }
        manager.RemoveAllBodies();
    }
}

// The rear springs are scaled by 1.18 / 1.31 = 0.9008 (the mounts' distances
// from the centre): on the step 616.1 and 2156.4 N, and the left pulled to
// 616.1 - 0.5556 x 2156.4 = -581.9 N.
TEST_F(StepFloor, TheRearAxlesShareScalesWithItsSprings)
{
    Build(0.0f, 0.05f);
    VehicleBody& v = Car(0.4f);
    VehicleAxle& rear = *v.m_apAxles[1];
    rear.Update(0.0f);
    EXPECT_NEAR(-581.9f, rear.m_Struts[0].m_vTotalForce.y, 2.0f);
    EXPECT_NEAR(2156.4f, rear.m_Struts[1].m_vTotalForce.y, 2.0f);
}

// The left floor 7 cm below the test's usual: its ray meets it 0.47 m below
// the mount, within the wheel's reach 0.3 + 0.12 + 0.1 but 0.05 past the
// spring's length. The wheel counts as down on a fake surface (road and fake)
// with its spring at full length and no force; the right (5 cm higher) is
// down on the road at 0.05. Placed by the axle, each strut node hangs from
// its mount by its extension: 0.12 and 0.05 below.
TEST_F(StepFloor, AWheelInItsDriveableExtensionIsDownOnAFakeSurfaceAndTheStrutsHangByTheirExtension)
{
    Build(-0.07f, 0.05f);
    VehicleBody& v = Car(0.4f);
    BindFrontNodes(v);
    VehicleAxle& front = *v.m_apAxles[0];
    front.Update(0.0f);
    EXPECT_EQ(e_SURFACE_ROAD | e_SURFACE_FAKE, v.m_apWheels[VN_WHEEL_FL]->m_uiSurfaceFlags);
    EXPECT_EQ(e_SURFACE_ROAD, v.m_apWheels[VN_WHEEL_FR]->m_uiSurfaceFlags);
    EXPECT_NEAR(0.12f, front.m_Struts[0].m_fExtension, 1e-4f);
    EXPECT_EQ(0.0f, v.m_apWheels[VN_WHEEL_FL]->m_vSpringForce.y);
    EXPECT_NEAR(0.05f, front.m_Struts[1].m_fExtension, 1e-4f);
    for (VnTNodeRef<VnSgTransformNode>& n : struts) n->GetLocalMatrixForEdit()->vTran.Set(9, 9, 9, 0);
    front.PlaceStrutNodes();
    const float afX[2] = {-0.8f, 0.8f}, afY[2] = {-0.12f, -0.05f};
    for (int i = 0; i < 2; ++i) {
        const VnVector4& t = struts[i]->GetLocalMatrix()->vTran;
        EXPECT_FLOAT_EQ(afX[i], t.x) << i;
        EXPECT_NEAR(afY[i], t.y, 1e-4f) << i;
        EXPECT_FLOAT_EQ(1.18f, t.z) << i;
        EXPECT_EQ(1.0f, t.w) << i << ": a place, not a direction or a scale";
    }
    for (VehicleWheel* p : v.m_apWheels) p->BindNodes(nullptr, nullptr);
}

// A wheel that finds no ground within its reach hangs at it: its contact
// point is its mount lowered by the reach, 0.3 + 0.12 + 0.1 = 0.52 m, with
// the car's up as its normal and no surface.
TEST_F(StepFloor, AWheelWithNoGroundHangsAtItsReach)
{
    Build(-0.5f, 0.0f);
    VehicleBody& v = Car(0.4f);
    v.m_apAxles[0]->Update(0.0f);
    const VehicleWheel& w = *v.m_apWheels[VN_WHEEL_FL];
    EXPECT_EQ(0u, w.m_uiSurfaceFlags);
    EXPECT_NEAR(-0.8f, w.m_vContactPoint.x, 1e-5f);
    EXPECT_NEAR(0.4f - 0.52f, w.m_vContactPoint.y, 1e-5f);
    EXPECT_NEAR(1.18f, w.m_vContactPoint.z, 1e-5f);
    EXPECT_EQ(VnVector4(0, 1, 0, 0), w.m_vContactNormal);
    EXPECT_EQ(e_SURFACE_ROAD, v.m_apWheels[VN_WHEEL_FR]->m_uiSurfaceFlags);
}

// With its origin 0.25 m over the floor the car's tyres reach 5 cm into it:
// the front springs are fully compressed and the axle holds each tyre up
// with a contact of its own (one a side, on the axle's key -2). Switched off,
// the axle's springs count as none (both at 0) and it adds no contact.
TEST_F(StepFloor, OnlyAnEnabledAxleHoldsItsBottomedTyresUp)
{
    for (int32_t bEnabled : {1, 0}) {
        Build(0.0f, 0.0f);
        VehicleBody& v = Car(0.25f);
        VehicleAxle& front = *v.m_apAxles[0];
        front.m_bEnabled = bEnabled;
        front.Update(0.0f);
        EXPECT_EQ(0.0f, front.m_Struts[0].m_fExtension) << bEnabled;
        EXPECT_EQ(0.0f, front.m_Struts[1].m_fExtension) << bEnabled;
        EXPECT_EQ(bEnabled ? 2u : 0u, BottomOutPoints(front, v)) << bEnabled;
        manager.RemoveAllBodies();
    }
}

// A strut still extended adds no bottom-out contact, even where its tyre would reach into the ground: the car
// found at 0.4 (springs 0.1 long) and then 0.2 lower without a new cast.
TEST_F(StepFloor, AStrutNotBottomedOutAddsNoContact)
{
    Build(0.0f, 0.0f);
    VehicleBody& v = Car(0.4f);
    VehicleAxle& front = *v.m_apAxles[0];
    front.Update(0.0f);
    ASSERT_NEAR(0.1f, front.m_Struts[0].m_fExtension, 1e-4f);
    v.position.y -= 0.2f;
    EXPECT_EQ(0u, BottomOutPoints(front, v));
}

// An arcade car lying under the wheels (its box's top 5 cm over the floor) is
// ground for the struts only while it keeps its barrier contacts: then the
// springs are 0.05 long on its roof, else the rays pass it to the floor (0.1).
TEST_F(StepFloor, AnotherArcadeCarIsGroundOnlyWhileItKeepsItsBarrierContacts)
{
    for (uint32_t bBarrier : {1u, 0u}) {
        Build(0.0f, 0.0f);
        VehicleActorBody other;
        other.Setup();
        other.BuildCollisionBox(VnVector4(0, 0.5f, 0), VnVector4(0.9f, 0.3f, 2.0f));
        other.m_bBarrierContacts = bBarrier;
        VnMatrix44 under = VnMatrix44::MakeIdentity();
        under.vTran.Set(0.0f, -0.75f, 0.0f, 1.0f);
        other.SetWorldTransform(under);
        other.SetStatic(true);
        manager.AddStaticBody(&other);
        VehicleBody& v = Car(0.4f);
        v.m_uiSuspensionRayMask = 0xFFFFFFFFu;
        VehicleAxle& front = *v.m_apAxles[0];
        front.Update(0.0f);
        const float fExtension = bBarrier ? 0.05f : 0.1f;
        EXPECT_NEAR(fExtension, front.m_Struts[0].m_fExtension, 1e-4f) << bBarrier;
        EXPECT_NEAR(fExtension, front.m_Struts[1].m_fExtension, 1e-4f) << bBarrier;
        manager.RemoveAllBodies();
    }
}

// Shown on a scene node, the car places its struts from fresh rays cast from
// the node's pose: on the step (the right 5 cm higher) the left strut hangs
// 0.1 below its mount, the right 0.05.
TEST_F(StepFloor, ACarOnItsNodePlacesItsStrutsFromFreshRays)
{
    Build(0.0f, 0.05f);
    VehicleBody& v = Car(0.4f);
    VnTNodeRef<VnSgTransformNode> node(new VnSgTransformNode());
    v.SetAttachedNode(node.Get());
    BindFrontNodes(v);
    v.PlaceStrutNodes();
    EXPECT_NEAR(-0.1f, struts[0]->GetLocalMatrix()->vTran.y, 1e-4f);
    EXPECT_NEAR(-0.05f, struts[1]->GetLocalMatrix()->vTran.y, 1e-4f);
    for (VehicleWheel* p : v.m_apWheels) p->BindNodes(nullptr, nullptr);
    v.SetAttachedNode(nullptr);
}
