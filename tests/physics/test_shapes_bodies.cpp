// Shapes' boxes, support points and inertia; rigid bodies' mass rules,
// integration, damping floors, locks, gravity, waking, recording and the
// contact filter body.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnContactManifold.h"
#include "physics/VnConvexSolvers.h"
#include "tests/support/engine/VnTestMaths.h"

namespace
{
// 90 degrees about y: x -> -z, z -> x (rows are the rotated axes).
VnMatrix44 QuarterTurnY() { return VnMatrix44({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}); }

// Compares x, y and z and leaves w out. The default tolerance is absolute, so checks on
// coordinates near 10, where neighbouring floats lie about 1e-6 apart, pass a wider one. A NaN
// component fails the check.
void ExpectVec(const VnVector4& v, float x, float y, float z, float tol = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}
} // namespace

// For a finite transform the expected box is the shape's own extent widened by 0.001 on each side,
// then cut to the world's limit of 1e6 along an axis.
TEST(Shapes, WorldBoxesFollowTheTransformAndClampToTheWorld)
{
    VnBoxShape box(VnVector4(1, 2, 3));
    VnAabb out;
    box.ComputeWorldBounds(QuarterTurnY(), out);
    // The quarter turn swaps the x and z half extents: (1, 2, 3) becomes (3, 2, 1), and the margin
    // comes on top.
    ExpectVec(out.m_vMax, 3.001f, 2.001f, 1.001f);
    ExpectVec(out.m_vMin2, -3.001f, -2.001f, -1.001f);

    VnSphereShape sphere(5.0f);
    // The sphere spans 1999995 to 2000005 on x, wholly past the limit, so both ends land on 1e6
    // and the box is flat there. The axes are cut one by one: y keeps its 5 + 0.001.
    sphere.ComputeWorldBounds(VnTestTranslation(2e6f, 0, 0), out);
    EXPECT_EQ(out.m_vMin.x, 1e6f);
    EXPECT_EQ(out.m_vMax.x, 1e6f);
    EXPECT_FLOAT_EQ(out.m_vMax.y, 5.001f);

    VnCylinderShape cyl(1.0f, 2.0f);
    // The second size is half the height, so the bottom is at 10 - 2 - 0.001 = 7.999.
    cyl.ComputeWorldBounds(VnTestTranslation(0, 10, 0), out);
    ExpectVec(out.m_vMin, -1.001f, 7.999f, -1.001f, 1e-5f);

    // A transform with NaN leaves an empty box, never NaN in the broad phase.
    VnMatrix44 bad = VnTestTranslation(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    box.ComputeWorldBounds(bad, out);
    // An empty box has its limits the wrong way round, min 1e6 over max -1e6, so code that reads a
    // box must not take min <= max for granted.
    EXPECT_EQ(out.m_vMin.x, 1e6f);
    EXPECT_EQ(out.m_vMax.x, -1e6f);
}

TEST(Shapes, SupportPointsAndInertia)
{
    VnCylinderShape cyl(0.5f, 2.0f);
    VnVector4 p;
    // A direction along the axis has no sideways part to choose a rim point by; the point then
    // falls on the +x side of the rim, not on the cap's centre.
    cyl.GetSupportPoint(VnVector4(0, 1, 0), p);
    ExpectVec(p, 0.5f, 2.0f, 0.0f);
    cyl.GetSupportPoint(VnVector4(0, -1, 0), p);
    ExpectVec(p, 0.5f, -2.0f, 0.0f);
    // The sideways part (3, 4) has length 5, so the rim point is 0.5 x (3/5, 4/5) = (0.3, 0.4). A
    // y of 0 counts as up and takes the top cap.
    cyl.GetSupportPoint(VnVector4(3, 0, 4), p);
    ExpectVec(p, 0.3f, 2.0f, 0.4f);

    VnSphereShape sphere(2.0f);
    // The direction need not have unit length: (0, 0, -3) still gives a point exactly one radius
    // out.
    sphere.GetSupportPoint(VnVector4(0, 0, -3), p);
    ExpectVec(p, 0, 0, -2);
    sphere.GetSupportPoint(VnVector4(0, 0, 0), p);
    ExpectVec(p, 1, 0, 0);
    sphere.GetSupportPoint(VnVector4(1e-8f, 0, 0), p);
    ExpectVec(p, 0, 0, 0);

    VnBoxShape box(VnVector4(0.5f, 0.5f, 0.5f));
    // Each axis is chosen by its sign alone, and a 0 takes the positive side, as y does here.
    box.GetSupportPoint(VnVector4(-1, 0, 2), p);
    ExpectVec(p, -0.5f, 0.5f, 0.5f);
    // A set bit in the index picks the negative side of its axis: 5 has bits 0 and 2 set, so x and
    // z are negative and y stays positive.
    box.GetPoint(5, p); // bits 0 and 2
    ExpectVec(p, -0.5f, 0.5f, -0.5f);

    VnVector4 inertia;
    // The box's full edges are 1, so each axis gets 12/12 x (1 + 1) = 2. Using the half extents as
    // edges would give a quarter of that.
    box.ComputeInertia(12.0f, inertia);
    ExpectVec(inertia, 2, 2, 2);
    sphere.ComputeInertia(10.0f, inertia); // 0.4 * 10 * 4
    ExpectVec(inertia, 16, 16, 16, 1e-5f);
    VnCylinderShape c2(1.0f, 1.5f); // m/12 * 9 + m/4 on the sides, m/2 on y
    c2.ComputeInertia(12.0f, inertia);
    ExpectVec(inertia, 12.0f, 6.0f, 12.0f, 1e-5f);
}

TEST(Shapes, CompoundCentresGroupsAndMaterials)
{
    VnCompoundShape comp;
    comp.collisionGroup = 4;
    auto* a = new VnBoxShape(VnVector4(1, 1, 1));
    auto* b = new VnBoxShape(VnVector4(1, 1, 1));
    // The centre is worked out anew as children come in: two equal boxes at x 0 and 2 put it at 1.
    // The local box stays in the compound's own frame, so its far side is 2 + 1 + 0.001, not
    // measured from the centre.
    comp.AddChild(VnTestTranslation(0, 0, 0), a);
    comp.AddChild(VnTestTranslation(2, 0, 0), b);
    ExpectVec(comp.localCentre, 1, 0, 0);
    // The compound's group is added to the child's own bits instead of replacing them: 4 | 1 = 5.
    EXPECT_EQ(a->collisionGroup, 5u);
    ExpectVec(comp.localBox.m_vMax, 3.001f, 1.001f, 1.001f);

    VnCompoundShape fixed;
    fixed.fixedCentre = 1;
    // With fixedCentre set, the centre given by hand survives AddChild; otherwise the one child
    // would have pulled it to x 2.
    fixed.localCentre.Set(7, 0, 0);
    fixed.AddChild(VnTestTranslation(2, 0, 0), new VnSphereShape(1.0f));
    ExpectVec(fixed.localCentre, 7, 0, 0);

    comp.SetMaterial(0.1f, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(b->restitution, 0.1f);
    EXPECT_FLOAT_EQ(b->friction, 0.2f);
    EXPECT_FLOAT_EQ(b->secondFriction, 0.3f);
    // Group bits pile up in the children: 8 joins the 5 already there, giving 13, so setting a new
    // group does not take the old one away.
    comp.SetCollisionGroup(8);
    EXPECT_EQ(b->collisionGroup, 13u);

    VnAabb out;
    // The lowest x is 10 + 0 - 1 - 0.001 = 8.999: the margin is counted once, not once for the
    // child and again for the compound.
    comp.ComputeWorldBounds(VnTestTranslation(10, 0, 0), out);
    ExpectVec(out.m_vMin, 8.999f, -1.001f, -1.001f, 1e-5f);

    VnBoxShape x(VnVector4(1, 1, 1)), y(VnVector4(1, 1, 1));
    // One side's empty mask is enough to bar the pair, although the other side's mask would let it
    // through.
    y.collisionMask = 0;
    EXPECT_TRUE(VnCollisionShape::CanCollide(x, x));
    EXPECT_FALSE(VnCollisionShape::CanCollide(x, y));
}

TEST(ConvexPenetration, OverlappingShapesGiveDepthNormalAndWitnesses)
{
    VnBoxShape box(VnVector4(0.5f, 0.5f, 0.5f));
    VnSphereShape sphere(0.5f);
    VnConvexContact c;
    // Sphere resting 0.1 deep on top of the box.
    ASSERT_TRUE(VnConvexPenetration(sphere, VnTestTranslation(0.1f, 0.9f, 0), box, VnTestTranslation(0, 0, 0), c));
    // The sphere's lowest point is at 0.9 - 0.5 = 0.4 and the box's top at 0.5, hence the depth of
    // 0.1. The normal points from the second shape towards the first, and each witness lies on its
    // own shape's surface, so A's is the lower one while they overlap.
    EXPECT_NEAR(c.depth, 0.1f, 1e-3f);
    ExpectVec(c.normal, 0, 1, 0, 1e-3f);
    EXPECT_NEAR(c.pointA.y, 0.4f, 1e-3f);
    EXPECT_NEAR(c.pointB.y, 0.5f, 1e-3f);
    // Here the sphere's lowest point is at 0.7, a gap of 0.2: separation is reported by the return
    // value, as is the transform that is not finite below.
    EXPECT_FALSE(VnConvexPenetration(sphere, VnTestTranslation(0, 1.2f, 0), box, VnTestTranslation(0, 0, 0), c));
    VnMatrix44 bad = VnTestTranslation(0, std::numeric_limits<float>::infinity(), 0);
    EXPECT_FALSE(VnConvexPenetration(sphere, bad, box, VnTestTranslation(0, 0, 0), c));
}

// Two boxes by their separating axes: a face, an edge lying on a face and two
// crossed edges, with depths, normals and witnesses worked out by hand, and
// the same normal and depth as the pair detector's; apart or not finite, none.
TEST(ConvexPenetration, BoxPairsBySeparatingAxes)
{
    const float r = 0.70710678f; // half the diagonal of a unit square's side
    VnBoxShape unit(VnVector4(0.5f, 0.5f, 0.5f)), ground(VnVector4(5, 0.5f, 5));
    // A unit box turned by 45 degrees reaches r below its centre, so a centre at r - 0.02 puts its
    // lowest edge 2 cm under the ground's top at y 0. Against a second turned box, whose upper
    // edge is at r, the centre goes to 2r - 0.03 for 3 cm of overlap.
    VnMatrix44 aboutZ = VnTestTranslation(0, r - 0.02f, 0), aboutX = VnTestTranslation(0, 2 * r - 0.03f, 0);
    aboutZ.At(0, 0) = aboutZ.At(0, 1) = aboutZ.At(1, 1) = r; // 45 degrees about z
    aboutZ.At(1, 0) = -r;
    aboutX.At(1, 1) = aboutX.At(1, 2) = aboutX.At(2, 2) = r; // 45 degrees about x
    aboutX.At(2, 1) = -r;
    VnMatrix44 edgeUp = aboutZ;
    // Centred at the origin, this box has its upper edge at y r, running along z. The lower edge
    // of aboutX runs along x, so the two cross at x = z = 0, the one place where the witnesses can
    // lie.
    edgeUp.vTran.Set(0, 0, 0, 1);
    struct Case
    {
        const char* what;
        const VnBoxShape* pB;
        VnMatrix44 ma, mb;
        // The witness on A is given in full, the one on B by its y alone: the normals are
        // vertical, so both witnesses share x and z.
        float depth, ax, ay, az, by;
    };
    const Case cases[] = {
        {"flat, 1 cm deep", &ground, VnTestTranslation(0, 0.49f, 0), VnTestTranslation(0, -0.5f, 0), 0.01f, 0, -0.01f,
         0, 0.0f},
        {"an edge down, 2 cm deep", &ground, aboutZ, VnTestTranslation(0, -0.5f, 0), 0.02f, 0, -0.02f, 0, 0.0f},
        {"crossed edges, 3 cm", &unit, aboutX, edgeUp, 0.03f, 0, r - 0.03f, 0, r},
    };
    for (const Case& c : cases) {
        VnConvexContact sat, gjk;
        ASSERT_TRUE(VnBoxBoxPenetration(unit, c.ma, *c.pB, c.mb, sat)) << c.what;
        EXPECT_NEAR(sat.depth, c.depth, 1e-5f) << c.what;
        ExpectVec(sat.normal, 0, 1, 0, 1e-5f);
        ExpectVec(sat.pointA, c.ax, c.ay, c.az, 1e-5f);
        ExpectVec(sat.pointB, c.ax, c.by, c.az, 1e-5f);
        // The second solver gets the same pair and has to agree within a looser 1e-3 in depth and
        // about 2.5 degrees in direction. A dot product near +1 also rules out a normal of
        // opposite sign.
        ASSERT_TRUE(VnConvexPenetration(unit, c.ma, *c.pB, c.mb, gjk)) << c.what;
        EXPECT_NEAR(gjk.depth, sat.depth, 1e-3f) << c.what;
        EXPECT_GT(gjk.normal.Dot3(sat.normal), 0.999f) << c.what;
    }
    VnConvexContact none;
    EXPECT_FALSE(VnBoxBoxPenetration(unit, VnTestTranslation(0, 1.1f, 0), unit, VnTestTranslation(0, 0, 0), none));
    // The shift stands on the right of the product, so it acts along the world's y: 3 cm of
    // overlap less 4 cm leaves the 1 cm gap. The other way round it would follow the turned axes,
    // sink the box by only 2.8 cm and leave the two touching.
    EXPECT_FALSE(VnBoxBoxPenetration(unit, aboutX, unit, edgeUp * VnTestTranslation(0, -0.04f, 0), none))
        << "edges 1 cm apart";
    EXPECT_FALSE(VnBoxBoxPenetration(unit, VnTestTranslation(0, std::numeric_limits<float>::quiet_NaN(), 0), unit,
                                     VnTestTranslation(0, 0, 0), none));
}

TEST(Bodies, MassRules)
{
    VnSgRigidBodyNode body;
    body.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    body.SetMass(12.0f);
    EXPECT_FLOAT_EQ(body.inverseMass, 1.0f / 12.0f);
    // Mass 12 on unit edges gives an inertia of 2 about each axis, stored as its inverse.
    EXPECT_FLOAT_EQ(body.localInverseInertia.At(0, 0), 0.5f);
    // A mass of 0 leaves an inverse mass of 0 but an identity inverse inertia, not a zero one, so
    // the inertia alone does not tell that a body has no mass.
    body.SetMass(0.0f);
    EXPECT_EQ(body.inverseMass, 0.0f);
    EXPECT_EQ(body.localInverseInertia, VnMatrix44::MakeIdentity());
    body.SetMass(-3.0f);
    EXPECT_EQ(body.inverseMass, 0.0f);
    body.SetMass(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(body.mass, 0.0f);

    // Without a shape the inertia is (1, 1, 1) and the transform moves alone.
    body.SetShape(nullptr);
    body.SetMass(4.0f);
    EXPECT_FLOAT_EQ(body.localInverseInertia.At(1, 1), 1.0f);
    body.SetWorldTransform(VnTestTranslation(1, 2, 3));
    ExpectVec(body.worldTransform.vTran, 1, 2, 3);

    // The override is taken per unit of mass: on z the inertia is 2 x 4 = 8, its inverse 0.125.
    // Flag and values are set before SetMass, the call that works out the inverse.
    body.motionFlags |= VN_MOTION_INERTIA_OVERRIDE;
    body.inertiaOverride.Set(1, 2, 4);
    body.SetMass(2.0f);
    EXPECT_FLOAT_EQ(body.localInverseInertia.At(2, 2), 0.125f);

    // NaN and infinite input is refused: velocities, forces and impulses stay finite.
    const float inf = std::numeric_limits<float>::infinity();
    body.SetLinearVelocity(VnVector4(inf, 0, 0));
    body.AddForce(VnVector4(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    // The impulse itself is finite; its infinite offset would spoil the spin, since the cross
    // product holds infinity times 0. That is why an angular component is checked too.
    body.ApplyImpulse(VnVector4(1, 0, 0), VnVector4(inf, 0, 0), 0);
    // A force shows in the velocity only after this integration, so a NaN kept by AddForce would
    // come out here.
    body.UpdateVelocities(1.0f / 60.0f);
    EXPECT_TRUE(std::isfinite(body.linearVelocity.x));
    EXPECT_TRUE(std::isfinite(body.angularVelocity.z));

    // Negative and NaN sizes are taken as their magnitude or 0.
    VnBoxShape box(VnVector4(-1, 2, std::numeric_limits<float>::quiet_NaN()));
    ExpectVec(box.halfExtents, 1, 2, 0);
    VnCylinderShape cyl(-2.0f, inf);
    EXPECT_EQ(cyl.radius, 2.0f);
    EXPECT_EQ(cyl.halfHeight, 0.0f);

    // A NaN transform is refused.
    body.SetWorldTransform(VnTestTranslation(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    // The refusal covers the whole transform: y and z stay at 2 and 3 although the refused one
    // held finite zeros there.
    ExpectVec(body.worldTransform.vTran, 1, 2, 3);
}

TEST(Bodies, GravityFactorsAndLocks)
{
    const float dt = 1.0f / 60.0f;
    struct Case
    {
        const char* what;
        uint32_t uiFlags;
        float fFactor, fScale, fExpectedVy;
    };
    const Case cases[] = {
        {"normal", VN_MOTION_GRAVITY, 1.0f, 1.0f, -9.81f * dt},
        {"twice", VN_MOTION_GRAVITY, 2.0f, 1.0f, -2.0f * 9.81f * dt},
        {"scale 0", VN_MOTION_GRAVITY, 1.0f, 0.0f, 0.0f},
        {"floats", 0, 1.0f, 1.0f, 0.0f},
        {"locked y", VN_MOTION_GRAVITY | VN_MOTION_LOCK_LINEAR_Y, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        VnSgRigidBodyNode body;
        // A mass other than 1 shows that gravity gives the same change of speed whatever the mass,
        // 9.81/60 in one step.
        body.SetMass(3.0f);
        body.motionFlags = c.uiFlags;
        body.gravityFactor = c.fFactor;
        // The scale is static, shared by all bodies, and is put back to 1 after the loop so that
        // later tests do not inherit it.
        VnSgBodyNode::ms_fGravityScale = c.fScale;
        body.ApplyGravity(dt);
        body.UpdateVelocities(dt);
        EXPECT_NEAR(body.linearVelocity.y, c.fExpectedVy, 1e-6f) << c.what;
    }
    VnSgBodyNode::ms_fGravityScale = 1.0f;

    // All six locks: forces give nothing, an impulse still moves it until the next integration.
    VnSgRigidBodyNode body;
    body.motionFlags = 0x3F | VN_MOTION_GRAVITY;
    body.AddForceAtOffset(VnVector4(10, 0, 0), VnVector4(0, 1, 0));
    body.ApplyGravity(dt);
    body.UpdateVelocities(dt);
    ExpectVec(body.linearVelocity, 0, 0, 0);
    ExpectVec(body.angularVelocity, 0, 0, 0);
    // The spin comes from offset x impulse: (0, 1, 0) x (1, 0, 0) = (0, 0, -1). The locks are not
    // looked at here or in UpdateState, so the body travels 1 m in the second that follows;
    // UpdateVelocities is what zeroes the locked axes.
    body.ApplyImpulse(VnVector4(1, 0, 0), VnVector4(0, 1, 0), 0);
    ExpectVec(body.linearVelocity, 1, 0, 0);
    ExpectVec(body.angularVelocity, 0, 0, -1);
    body.UpdateState(1.0f);
    ExpectVec(body.position, 1, 0, 0);
    body.ClearForces();
    body.UpdateVelocities(dt);
    ExpectVec(body.linearVelocity, 0, 0, 0);

    // A static body takes no impulse.
    VnSgRigidBodyNode fixed;
    fixed.SetStatic(true);
    fixed.ApplyImpulse(VnVector4(1, 0, 0), VnVector4(0, 1, 0), 0);
    ExpectVec(fixed.linearVelocity, 0, 0, 0);
}

TEST(Bodies, DampingFloors)
{
    const float dt = 1.0f / 60.0f;
    VnSgRigidBodyNode body;
    body.motionFlags = 0;
    body.linearDamping = 0.1f;
    body.linearVelocity.Set(0.003f, 0, 0);
    // Damping by itself would leave 0.003 x (1 - 0.1/60), just under 0.003. The zero comes from
    // the floor that stops slow bodies, and the next case shows that it needs a damping above 0.
    body.UpdateVelocities(dt);
    ExpectVec(body.linearVelocity, 0, 0, 0);

    body.linearDamping = 0.0f;
    body.linearVelocity.Set(0.003f, 0, 0);
    body.UpdateVelocities(dt);
    ExpectVec(body.linearVelocity, 0.003f, 0, 0);

    // Angular damping 0.5: 0.3 rad/s -> 0.3 * (1 - 0.5/60) = 0.2975, then 0.005 less.
    body.angularVelocity.Set(0, 0.3f, 0);
    // The factor comes before the subtraction: the other order would give 0.29254, which the
    // tolerance tells apart.
    body.UpdateVelocities(dt);
    EXPECT_NEAR(body.angularVelocity.y, 0.2925f, 1e-6f);
}

TEST(Bodies, VelocityWakesASleepingBodyOnlyAboveTheThreshold)
{
    VnSgRigidBodyNode body;
    body.SetActivationState(VN_ACTIVATION_SLEEPING);
    body.SetLinearVelocity(VnVector4(0.1f, 0, 0));
    EXPECT_EQ(body.GetActivationState(), VN_ACTIVATION_SLEEPING);
    // Set by hand to a value other than 0, so that the reset on waking can be seen.
    body.sleepTimer = 1.5f;
    body.SetLinearVelocity(VnVector4(1.0f, 0, 0));
    EXPECT_EQ(body.GetActivationState(), VN_ACTIVATION_ACTIVE);
    EXPECT_EQ(body.sleepTimer, 0.0f);
    // Disabled bodies stay disabled.
    body.SetActivationState(VN_ACTIVATION_DISABLED);
    body.SetAngularVelocity(VnVector4(5, 0, 0));
    EXPECT_EQ(body.GetActivationState(), VN_ACTIVATION_DISABLED);
    EXPECT_TRUE(body.IsSimulationSuspended());
}

TEST(Bodies, StateIntegrationRotatesAndPlacesTheShapeAroundItsCentre)
{
    VnSgRigidBodyNode body;
    auto* comp = new VnCompoundShape();
    comp->AddChild(VnTestTranslation(1, 0, 0), new VnSphereShape(0.5f));
    body.SetShape(comp);
    // The position is the centre of mass, not the body's origin: the child at x 1 puts it at 1
    // while the origin stays at 0. The shape is set first, as the centre comes from it.
    body.SetWorldTransform(VnTestTranslation(0, 0, 0));
    ExpectVec(body.position, 1, 0, 0);
    ExpectVec(body.centreTransform.vTran, 1, 0, 0);
    // Half a turn about y through the centre of mass keeps the centre and
    // moves the body's origin to (2, 0, 0).
    body.angularVelocity.Set(0, 3.14159265f, 0);
    body.angularDamping = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        // 1000 steps of 1/1000 s at pi rad/s make the half turn. The origin, 1 m from the centre,
        // swings from x 0 to 2; its wider tolerance leaves room for the error the steps add up.
        body.UpdateState(1.0f / 1000.0f);
        body.SyncTransformFromState();
    }
    ExpectVec(body.position, 1, 0, 0);
    ExpectVec(body.worldTransform.vTran, 2, 0, 0, 1e-2f);
    EXPECT_NEAR(body.rotation.At(0, 0), -1.0f, 1e-3f);
}

TEST(Recording, InterpolatedFramesReproduceTheEndsAndTakeTheShortWay)
{
    VnSgRigidBodyNode body;
    VnPhysicsFrame* frames = body.AllocateFrames(2);
    body.SetWorldTransform(VnTestTranslation(1, 2, 3));
    body.SetLinearVelocity(VnVector4(1, 0, 0));
    body.RecordFrame(frames[0]);
    VnMatrix44 m = QuarterTurnY();
    m.vTran.Set(3, 2, 1, 1);
    body.SetWorldTransform(m);
    body.SetLinearVelocity(VnVector4(0, 0, 5));
    // The recorded velocity is the sum of the linear and the pseudo velocity, (0, 0, 5) + (0, 1,
    // 0), so halfway from (1, 0, 0) it is (0.5, 0.5, 2.5).
    body.pseudoLinearVelocity.Set(0, 1, 0);
    body.RecordFrame(*body.GetFrame(frames, 1));
    EXPECT_FLOAT_EQ(frames[1].m_afLinearVelocity[1], 1.0f);

    body.ApplyInterpolatedFrame(frames[0], frames[1], 0.0f);
    ExpectVec(body.position, 1, 2, 3);
    ExpectVec(body.linearVelocity, 1, 0, 0);
    EXPECT_NEAR(body.rotation.At(0, 0), 1.0f, 1e-6f);
    body.ApplyInterpolatedFrame(frames[0], frames[1], 1.0f);
    ExpectVec(body.position, 3, 2, 1);
    ExpectVec(body.worldTransform.vTran, 3, 2, 1);
    EXPECT_NEAR(body.rotation.At(0, 2), -1.0f, 1e-5f);
    body.ApplyInterpolatedFrame(frames[0], frames[1], 0.5f);
    ExpectVec(body.position, 2, 2, 2);
    ExpectVec(body.linearVelocity, 0.5f, 0.5f, 2.5f);

    // q and -q are the same rotation: halfway stays that rotation.
    VnPhysicsFrame f2 = frames[1];
    // A plain blend halfway between q and -q is the zero quaternion, which stands for no rotation,
    // so the signs have to be matched before blending.
    for (float& q : f2.m_afRotation) q = -q;
    body.ApplyInterpolatedFrame(frames[1], f2, 0.5f);
    EXPECT_NEAR(body.rotation.At(0, 2), -1.0f, 1e-5f);
    EXPECT_NEAR(body.rotation.At(2, 0), 1.0f, 1e-5f);

    body.FreeFrames(&frames);
    EXPECT_EQ(frames, nullptr);
    // The first call set the pointer to null, so this one checks that freeing again does nothing.
    body.FreeFrames(&frames);
}

namespace
{
class CountingFilterBody : public VnSgContactFilterBodyNode
{
public:
    void OnDeactivated() override { ++deactivations; }
    int deactivations = 0;
};
} // namespace

TEST(ContactFilterBody, PushedByCategoryOneWithoutPushingBack)
{
    CollisionQuery world;
    struct Case
    {
        const char* what;
        uint32_t uiOtherCategories, uiContactMask, uiOwnCategories;
        bool bFiltered;
    };
    // Filtering needs both conditions: the other body has category bit 1, and the contact mask
    // shares no bit with the filter's own categories. 0x5 sets bits 0 and 2 and so fails the
    // first.
    const Case cases[] = {
        {"category bit 1, mask 0", 0x2, 0, 0x1, true},
        {"category bit 1, mask meets own categories", 0x2, 0x1, 0x1, false},
        {"other categories only", 0x5, 0, 0x1, false},
    };
    for (const Case& c : cases) {
        CountingFilterBody filter;
        VnSgRigidBodyNode other;
        filter.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        other.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        filter.SetWorldTransform(VnTestTranslation(0, 1, 0));
        other.categoryBits = c.uiOtherCategories;
        filter.SetContactMask(c.uiContactMask);
        filter.categoryBits = c.uiOwnCategories;
        world.AddObject(&filter);
        world.AddObject(&other);
        VnContactManifold* m = world.GetManifolds().GetManifold(&filter, &other, &world, 0);
        // The witnesses at 0.49 and 0.5 match the depth of 0.01. The point is added by hand, so
        // the flags can be checked without running a step.
        m->AddContactPoint(&other, VnVector4(0, 1, 0), VnVector4(0, 0.49f, 0), VnVector4(0, 0.5f, 0), 0.01f);
        filter.OnPrepareManifold(*m);
        const uint32_t uiFlags = m->GetPoint(0).flags;
        if (c.bFiltered) {
            EXPECT_EQ(uiFlags & (VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B | VN_CONTACT_NO_CORRECTION),
                      VN_CONTACT_APPLY_A | VN_CONTACT_NO_CORRECTION)
                << c.what;
        } else {
            EXPECT_EQ(uiFlags & (VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B | VN_CONTACT_NO_CORRECTION),
                      VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B)
                << c.what;
        }
        // Touched categories are gathered whether or not the contact was filtered, and PostStep
        // clears them for the next step.
        filter.OnContactManifold(*m);
        EXPECT_EQ(filter.touchedCategories, c.uiOtherCategories) << c.what;
        filter.PostStep(0.0f);
        EXPECT_EQ(filter.touchedCategories, 0u);
        // The world outlives the two bodies of a case, so both are taken out before they go out of
        // scope.
        world.RemoveObject(&filter);
        world.RemoveObject(&other);
    }
}

TEST(ContactFilterBody, LeavesTheBroadphaseBelowTheFloorAndReportsDeactivation)
{
    CollisionQuery world;
    CountingFilterBody filter;
    filter.SetShape(new VnSphereShape(0.5f));
    world.AddObject(&filter);
    ASSERT_GE(filter.proxy, 0);
    filter.SetWorldTransform(VnTestTranslation(0, -999.0f, 0));
    EXPECT_TRUE(filter.IsInBroadphase());
    // The body leaves within SetWorldTransform itself, with no step run, and a proxy of -1 marks
    // it as out.
    filter.SetWorldTransform(VnTestTranslation(0, -1000.5f, 0));
    EXPECT_FALSE(filter.IsInBroadphase());
    EXPECT_EQ(filter.proxy, -1);

    filter.SetActivationState(VN_ACTIVATION_DISABLED);
    filter.SetActivationState(VN_ACTIVATION_DISABLED);
    filter.SetActivationState(VN_ACTIVATION_ACTIVE);
    filter.SetActivationState(VN_ACTIVATION_SLEEPING);
    // The total since the body was made, the moves above included. Four state calls give at most 3
    // reports, so not each change of state counts as a deactivation.
    EXPECT_EQ(filter.deactivations, 3);
    world.RemoveObject(&filter);
}

TEST(CollisionObjects, ProxiesFollowTheirObjectsAndGoWithThem)
{
    CollisionQuery world;
    // Made with new so that it can be deleted while the world still holds it.
    auto* a = new VnSgRigidBodyNode();
    VnSgRigidBodyNode b;
    a->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    b.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    a->SetWorldTransform(VnTestTranslation(5, 0, 0));
    world.AddObject(a);
    world.AddObject(&b);
    // The count is of overlapping pairs, not of objects: both bodies are in, but 5 m apart. At 0.9
    // m the unit boxes overlap by 0.1, and the pair appears as soon as the transform is set.
    EXPECT_EQ(world.GetBroadphase().GetCount(), 0u);
    a->SetWorldTransform(VnTestTranslation(0.9f, 0, 0));
    EXPECT_EQ(world.GetBroadphase().GetCount(), 1u);
    world.GetManifolds().GetManifold(a, &b, &world, 0);
    // Deleting an object takes its proxy, pairs and manifolds with it.
    delete a;
    EXPECT_EQ(world.GetBroadphase().GetCount(), 0u);
    EXPECT_EQ(world.GetManifolds().GetCount(), 0u);
    // The manifold is not given back to the heap but kept on a free list for the next pair.
    EXPECT_EQ(world.GetManifolds().GetFreeManifoldCount(), 1u);
    world.RemoveObject(&b);
}
