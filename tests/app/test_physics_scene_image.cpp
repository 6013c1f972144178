// The physics scene in one headless frame: the scene's crates and balls are
// dropped onto a floor and stepped until they rest, then the program's own
// start-up runs the first scene headless and draws them where they came to
// rest (solid boxes and spheres through the debug manager); the back buffer
// is compared with the reference image beside this file. VN_UPDATE_REFERENCE=1
// writes the reference instead (look at it before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "render/debugdraw/VnDebugManager.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestPhysicsDrops.h"
#include "tests/support/engine/VnTestSceneDrawer.h"

namespace vnphysicsimage
{
constexpr uint32_t kBodiesWidth = 320;
constexpr uint32_t kBodiesHeight = 180;
constexpr uint32_t kCrateColour = 0xFFD08030u;
constexpr uint32_t kBallColour = 0xFF3060E0u;

struct Rested
{
    VnMatrix44 m_Matrix;
    bool m_bBall;
};

// The scene's drops stepped for ten seconds on a floor whose top is y = 0,
// with the collision definitions' materials (restitution 0.1, friction 0.5).
std::vector<Rested> RestTheDrops()
{
    VnManagerBase* pSaved = VnPhysicsManager::ms_pInstance;
    std::vector<Rested> out;
    {
        VnPhysicsManager manager;
        VnSgRigidBodyNode floor;
        floor.SetShape(new VnBoxShape(VnVector4(8, 0.5f, 8)));
        floor.shape->SetMaterial(0.1f, 0.5f, 0.5f);
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran.Set(0, -0.5f, 0, 1.0f);
        floor.SetWorldTransform(m);
        floor.SetStatic(true);
        manager.AddStaticBody(&floor);
        std::vector<std::unique_ptr<VnSgRigidBodyNode>> bodies;
        for (const VnTestPhysicsDrop& drop : kVnTestPhysicsDrops) {
            auto body = std::make_unique<VnSgRigidBodyNode>();
            body->SetShape(drop.m_bBall ? static_cast<VnCollisionShape*>(new VnSphereShape(0.5f))
                                        : new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
            body->shape->SetMaterial(0.1f, 0.5f, 0.5f);
            body->SetMass(10.0f);
            body->SetWorldTransform(VnTestPhysicsDropMatrix(drop));
            manager.AddBody(body.get());
            bodies.push_back(std::move(body));
        }
        for (int i = 0; i < 600; ++i) manager.Step(1.0f / 60.0f);
        for (size_t i = 0; i < bodies.size(); ++i) {
            EXPECT_NEAR(bodies[i]->position.y, kVnTestPhysicsDrops[i].m_fRestY, kVnTestPhysicsDrops[i].m_fTolerance);
            out.push_back({bodies[i]->worldTransform, kVnTestPhysicsDrops[i].m_bBall});
        }
        manager.RemoveAllBodies();
    }
    VnPhysicsManager::ms_pInstance = pSaved;
    return out;
}

// Draws the rested bodies in the scene's window every frame.
class BodyDrawer : public VnTestSceneDrawer
{
public:
    bool Draw() override
    {
        VnDebugManager* pDebug = VnDebugManager::GetInstance();
        if (!pDebug) return false;
        for (const Rested& body : m_Bodies) {
            if (body.m_bBall) {
                pDebug->DrawSphere(kBallColour, body.m_Matrix.vTran, 0.5f, 24);
            } else {
                // The box is given by its whole sides.
                pDebug->DrawSolidBox(body.m_Matrix, 1.0f, 1.0f, 1.0f, 2, 2, 1, kCrateColour, 1, VN_RL_VNROS_RENDER);
            }
        }
        return true;
    }
    std::vector<Rested> m_Bodies;
};
} // namespace vnphysicsimage

TEST(PhysicsSceneImage, TheRestedCratesAndBallsMatchTheReferenceImage)
{
    using vnphysicsimage::kBodiesHeight;
    using vnphysicsimage::kBodiesWidth;
    vnphysicsimage::BodyDrawer drawer;
    drawer.m_Bodies = vnphysicsimage::RestTheDrops();
    ASSERT_EQ(drawer.m_Bodies.size(), 5u);

    const VnTestImage got = VnTestDrawScene(drawer, kBodiesWidth, kBodiesHeight);
    ASSERT_EQ(got.m_uiWidth, kBodiesWidth);
    // Rounding in the software rasteriser: a little per channel, a few edge pixels.
    if (VnTestCheckAppReference(got, "physics_scene", 109)) GTEST_SKIP() << "reference written";
}
