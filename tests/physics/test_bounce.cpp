// Bodies dropped through the world bounce as their restitution says: a ball
// or a box let go with its centre 5 m up falls 4.5 m onto a static box or a
// mesh floor whose top is at y 0, comes back up to e squared times that (the
// restitution e being the product of the two shapes' values), then comes to
// rest and falls asleep; at e 0 it does not leave the floor at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"
#include "tests/physics/test_physics_util.h"
#include "tests/support/engine/VnTestMaths.h"

namespace
{
struct BounceCase
{
    const char* what;
    bool bBall;
    bool bMesh;
    float fBodyRestitution; // the floor's is 1, so this is the contact's
    float fApex;            // highest centre after the first landing: 0.5 + e^2 x 4.5
};

class Bounce : public ::testing::TestWithParam<BounceCase>
{
protected:
    void SetUp() override
    {
        const BounceCase& c = GetParam();
        floor = std::make_unique<VnSgRigidBodyNode>();
        if (c.bMesh) {
            mesh = VnTestMeshOf(VnTestGridTerrain(8, 1.0f, -4.0f, -4.0f, [](float, float) { return 0.0f; }), words,
                                meshRef);
            ASSERT_NE(mesh, nullptr);
            floor->SetShape(new VnCollMeshShape(mesh));
            floor->SetWorldTransform(VnMatrix44::MakeIdentity());
        } else {
            floor->SetShape(new VnBoxShape(VnVector4(4, 0.5f, 4)));
            floor->SetWorldTransform(VnTestTranslation(0, -0.5f, 0));
        }
        floor->shape->SetMaterial(1.0f, 0.5f, 0.5f);
        floor->SetStatic(true);
        manager.AddStaticBody(floor.get());
        body = std::make_unique<VnSgRigidBodyNode>();
        body->SetShape(c.bBall ? static_cast<VnCollisionShape*>(new VnSphereShape(0.5f))
                               : new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        body->shape->SetMaterial(c.fBodyRestitution, 0.5f, 0.5f);
        // Off the mesh's cell corners, so that the body lands inside a triangle.
        body->SetWorldTransform(VnTestTranslation(0.3f, 5.0f, 0.2f));
        manager.AddBody(body.get());
    }
    void TearDown() override { manager.RemoveAllBodies(); }

    VnPhysicsManager manager;
    std::unique_ptr<VnSgRigidBodyNode> floor;
    std::unique_ptr<VnSgRigidBodyNode> body;
    VnNodeRef meshRef;
    VnCollObject_Mesh* mesh = nullptr;
    VnSurfaceWords words{0, 0x80};
};
} // namespace

TEST_P(Bounce, ReboundsToTheHeightItsRestitutionGivesThenSleeps)
{
    const BounceCase& c = GetParam();
    const float kDt = 1.0f / 60.0f;
    // Down to the first landing: the first step whose fall (9.4 m/s at the
    // floor) is stopped.
    int iStep = 0;
    while (!(body->linearVelocity.y > -1.0f && iStep > 30) && iStep < 120) {
        manager.Step(kDt);
        ++iStep;
        ASSERT_GT(body->position.y, 0.499f) << "through the floor at step " << iStep;
    }
    ASSERT_LT(iStep, 120) << "never landed";
    // Then the highest point over the next two seconds (a rise of 4.5 m takes 0.96 s).
    float fApex = body->position.y;
    for (int i = 0; i < 120; ++i) {
        manager.Step(kDt);
        fApex = std::max(fApex, body->position.y);
        if (body->linearVelocity.y < -1.0f) break; // on its way down again
    }
    if (c.fBodyRestitution == 0.0f) {
        EXPECT_LT(fApex, 0.501f) << "bounced without restitution";
    } else {
        // Within 10 % of the rise that e squared gives.
        EXPECT_NEAR(fApex - 0.5f, c.fApex - 0.5f, 0.1f * (c.fApex - 0.5f));
    }
    if (c.fBodyRestitution >= 1.0f) return; // a ball of restitution 1 bounces for ever
    for (int i = 0; i < 1200 && body->GetActivationState() != VN_ACTIVATION_SLEEPING; ++i) manager.Step(kDt);
    EXPECT_EQ(body->GetActivationState(), VN_ACTIVATION_SLEEPING);
    EXPECT_NEAR(body->position.y, 0.5f, 0.002f);
    // Near where it fell: bounced straight up, neither turned nor thrown
    // aside (on a mesh a bounce near a triangle's edge spins the body a
    // little, up to 2 cm over its bounces).
    EXPECT_NEAR(body->position.x, 0.3f, 0.03f);
    EXPECT_NEAR(body->position.z, 0.2f, 0.03f);
}

// e^2 x 4.5 m: 1.0 -> 4.5, 0.71 -> 2.268, 0.5 -> 1.125.
INSTANTIATE_TEST_SUITE_P(Drops, Bounce,
                         ::testing::Values(BounceCase{"BallOnBoxE1", true, false, 1.0f, 5.0f},
                                           BounceCase{"BallOnBoxE071", true, false, 0.71f, 2.768f},
                                           BounceCase{"BallOnBoxE05", true, false, 0.5f, 1.625f},
                                           BounceCase{"BallOnBoxE0", true, false, 0.0f, 0.5f},
                                           BounceCase{"BallOnMeshE05", true, true, 0.5f, 1.625f},
                                           BounceCase{"BallOnMeshE0", true, true, 0.0f, 0.5f},
                                           BounceCase{"BoxOnBoxE1", false, false, 1.0f, 5.0f},
                                           BounceCase{"BoxOnBoxE05", false, false, 0.5f, 1.625f},
                                           BounceCase{"BoxOnBoxE0", false, false, 0.0f, 0.5f},
                                           BounceCase{"BoxOnMeshE071", false, true, 0.71f, 2.768f},
                                           BounceCase{"BoxOnMeshE0", false, true, 0.0f, 0.5f}),
                         [](const ::testing::TestParamInfo<BounceCase>& info) { return info.param.what; });

// At restitution 1 a contact gives back the energy of the fall and no more:
// over five bounces the apex never rises above the 5 m the body was let go
// from, and the fifth still reaches 4 m (the step's own integration loses a
// little on each).
TEST(BounceEnergy, RestitutionOneNeverRisesAboveTheDrop)
{
    for (const bool bBall : {true, false}) {
        VnPhysicsManager manager;
        VnSgRigidBodyNode floor;
        VnTestAddBounceFloor(manager, floor);
        VnSgRigidBodyNode body;
        VnTestBallOrBox(body, bBall, 1.0f);
        body.SetWorldTransform(VnTestTranslation(0.3f, 5.0f, 0.2f));
        manager.AddBody(&body);
        std::vector<float> apexes;
        float fApex = 0.0f;
        bool bRising = false;
        for (int i = 0; i < 700 && apexes.size() < 5; ++i) {
            manager.Step(1.0f / 60.0f);
            if (body.linearVelocity.y > 0.0f) bRising = true;
            fApex = std::max(fApex, body.position.y);
            if (bRising && body.linearVelocity.y < 0.0f) {
                apexes.push_back(fApex);
                fApex = 0.0f;
                bRising = false;
            }
        }
        ASSERT_EQ(apexes.size(), 5u) << (bBall ? "ball" : "box");
        for (size_t k = 0; k < apexes.size(); ++k) {
            EXPECT_LE(apexes[k], 5.0f) << (bBall ? "ball" : "box") << " bounce " << k;
            EXPECT_GT(apexes[k], 4.0f) << (bBall ? "ball" : "box") << " bounce " << k;
        }
        manager.RemoveAllBodies();
    }
}
