// A car mid-jump in one headless frame: a car rolls at 12 m/s up a ramp that
// rises 1 in 8 to 1.5 m and ends in a drop; 0.1 s after its last wheel leaves
// the ramp it is drawn (body box, wheels, the ramp's top and the ground)
// through the debug manager in the prototype scene's window, and the back
// buffer is compared with the reference image beside this file.
// VN_UPDATE_REFERENCE=1 writes the reference instead (look at it first).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "physics/VnPhysicsManager.h"
#include "render/debugdraw/VnDebugManager.h"
#include "tests/physics/test_vehicle_track.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneDrawer.h"

namespace vnjumpimage
{
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr uint32_t kBodyColour = 0xFFC03030u;
constexpr uint32_t kWheelColour = 0xFF202020u;
constexpr uint32_t kRampColour = 0xFF909090u;
constexpr float kRampEndZ = 0.0f;

// Flat, then from z = -12 to the ramp's end at z = 0 rising 1 in 8; beyond it the ground again.
float RampHeight(float, float z) { return z > -12.0f && z <= kRampEndZ ? (z + 12.0f) * 0.125f : 0.0f; }

struct Jump
{
    VnMatrix44 m_Body;
    VnVector4 m_aWheels[4];
    bool m_bAirborne = false;
};

Jump FlyOffTheRamp()
{
    VnManagerBase* pSaved = VnPhysicsManager::ms_pInstance;
    Jump out;
    {
        VnPhysicsManager manager;
        VnTestTrack track;
        track.Build(manager, VnTestGridTerrain(80, 0.5f, -10.0f, -30.0f, RampHeight));

        std::unique_ptr<VehicleBody> car = VnTestMakeCar(0.0f, 0.34f, -25.0f);
        manager.AddBody(car.get());
        for (int i = 0; i < 60; ++i) manager.Step(1.0f / 60.0f);
        car->SetLinearVelocity(VnVector4(0, 0, 12.0f));
        int iAirSteps = 0;
        for (int i = 0; i < 300 && iAirSteps < 6; ++i) {
            manager.Step(1.0f / 60.0f);
            if (car->position.z > kRampEndZ && car->GetGroundedWheelCount() == 0) ++iAirSteps;
        }
        out.m_bAirborne = iAirSteps == 6;
        out.m_Body = car->worldTransform;
        int iWheel = 0;
        for (VehicleAxle* pAxle : car->m_apAxles)
            for (const SuspensionStrut& strut : pAxle->m_Struts) {
                const VnVector4& m = strut.m_vMountPoint;
                const VnMatrix44& b = out.m_Body;
                out.m_aWheels[iWheel++] = b.vRowX * m.x + b.vRowY * (m.y - 0.05f) + b.vRowZ * m.z + b.vTran;
            }
        manager.RemoveAllBodies();
    }
    VnPhysicsManager::ms_pInstance = pSaved;
    return out;
}

// Draws the jump every frame.
class JumpDrawer : public VnTestSceneDrawer
{
public:
    bool Draw() override
    {
        VnDebugManager* pDebug = VnDebugManager::GetInstance();
        if (!pDebug) return false;
        // Seen from the side: the jump turned a quarter about y (its +z to the
        // scene's -x) and its ramp end moved to x -1.5.
        VnMatrix44 view;
        view.SetRotationEuler(0, -90.0f, 0);
        view.vTran.Set(-1.5f, 0, 0, 1.0f);
        // The ramp's last 4 m: 4.03 m along its 1 in 8 slope, from 1.0 m to 1.5 m high.
        VnMatrix44 ramp;
        ramp.SetRotationEuler(std::atan(0.125f) * -57.29578f, 0, 0);
        ramp.vTran.Set(0, 1.25f - 0.1f, kRampEndZ - 2.0f, 1.0f);
        pDebug->DrawSolidBox(ramp * view, 3.0f, 0.2f, 4.03f, 2, 2, 1, kRampColour, 1, VN_RL_VNROS_RENDER);
        // The collision box: 1.8 x 0.6 x 4 m, its centre 0.5 m above the origin.
        VnMatrix44 box = m_Jump.m_Body;
        box.vTran = box.vTran + box.vRowY * 0.5f;
        pDebug->DrawSolidBox(box * view, 1.8f, 0.6f, 4.0f, 2, 2, 1, kBodyColour, 1, VN_RL_VNROS_RENDER);
        for (const VnVector4& w : m_Jump.m_aWheels) {
            const VnVector4 at = view.vRowX * w.x + view.vRowY * w.y + view.vRowZ * w.z + view.vTran;
            pDebug->DrawSphere(kWheelColour, VnVector4(at.x, at.y, at.z, 0), 0.3f, 16);
        }
        return true;
    }
    Jump m_Jump;
};
} // namespace vnjumpimage

TEST(VehicleJumpImage, TheCarMidJumpMatchesTheReferenceImage)
{
    using vnjumpimage::kHeight;
    using vnjumpimage::kWidth;
    vnjumpimage::JumpDrawer drawer;
    drawer.m_Jump = vnjumpimage::FlyOffTheRamp();
    ASSERT_TRUE(drawer.m_Jump.m_bAirborne);
    // Every wheel off: the rear mounts (1.31 m behind the origin) are past the
    // ramp's end. The origin left the 1.5 m top about 0.3 m above it, rising at
    // 12 x sin(7.1 deg) = 1.49 m/s; in the at most 0.3 s since the front wheels
    // left, gravity takes 0.44 m and the rise gives 0.44 m back: above 1.3 m.
    EXPECT_GT(drawer.m_Jump.m_Body.vTran.z, 1.31f);
    EXPECT_GT(drawer.m_Jump.m_Body.vTran.y, 1.3f);

    const VnTestImage got = VnTestDrawScene(drawer, kWidth, kHeight);
    ASSERT_EQ(got.m_uiWidth, kWidth);
    if (VnTestCheckAppReference(got, "vehicle_jump", 0)) GTEST_SKIP() << "reference written";
}
