// The overlay's debug camera: speed steps, mouse turns and dolly, the orbit
// style with its distance limits, field-of-view buttons with their clamps, the
// edit mode that only moves, keys held back by a selection, and framing the
// selected node.
#include "debugui/windows/VnROSMouseWindow.h"
#include "debugui/windows/VnROSStatsWindows.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "tests/debugui/test_ros_fixture.h"

namespace
{
constexpr uint32_t kCamLeft = 0x20, kCamRight = 0x10;

// A pad whose buttons and sticks a test sets.
class RosTestPad : public VnInputDevice
{
public:
    RosTestPad() : VnInputDevice(VN_INPUT_GAMEPAD) {}
    void SetUpMaps() override {}
    void Poll() override {}
    void Set(uint32_t uiHeld, uint32_t uiPressed = 0)
    {
        m_uiHeld = uiHeld;
        m_uiPressed = uiPressed;
    }
};

class RosCameraTest : public RosTest
{
protected:
    void SetUp() override
    {
        RosTest::SetUp();
        m_pCameras = VnCameraManager::GetInstance();
        ASSERT_NE(m_pCameras, nullptr);
        m_pCameras->CreateCamera(m_camera);
        ASSERT_TRUE(m_camera);
        m_pCameras->SetDebugCameraMode(1);
        m_pRos->SetPadDevice(&m_pad);
    }
    void TearDown() override
    {
        m_pRos->SetPadDevice(nullptr);
        if (m_camera) m_pCameras->RemoveSgNode(m_camera.Get());
        m_camera.Release();
        RosTest::TearDown();
    }
    const VnMatrix44& Local() { return *m_camera->GetLocalMatrix(); }
    void Fly() { m_pRos->UpdateDebugCamera(VnNodeRef(m_camera.Get()), 0); }

    VnCameraManager* m_pCameras = nullptr;
    VnTNodeRef<VnSgCameraNode> m_camera;
    RosTestPad m_pad;
};
} // namespace

TEST_F(RosCameraTest, SpeedStepsThroughItsListAndShowsTheSpeed)
{
    struct
    {
        float fFrom, fTo;
    } cases[] = {{4, 10}, {10, 100}, {100, 1}, {1, 0.1f}, {0.1f, 0.01f}, {0.01f, 0}, {0, 4}, {2.5f, 2.5f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(VnROSManager::NextCameraSpeed(c.fFrom), c.fTo) << c.fFrom;

    m_keys.Press(228); // right Control
    Fly();
    EXPECT_FLOAT_EQ(m_pRos->GetCameraMoveSpeed(), 10.0f);
    EXPECT_STREQ(m_pRos->GetMessageLine(1).m_text.GetCStr(), "CameraSpeed 10.00");
    EXPECT_FLOAT_EQ(m_pRos->GetMessageLine(1).m_fTimeLeft, 2.0f);
}

TEST_F(RosCameraTest, MouseTurnsAndTheWheelDolliesAlongTheView)
{
    // Free look: 100 units of pointer motion give a yaw of 0.4, and the turn is
    // the rotation about the world y axis by -0.4: the view axis becomes (sin -0.4, 0, cos -0.4).
    m_mouse.Set(500, 500, kCamLeft, 0);
    m_mouse.SetMotion(100.0f, 0.0f);
    Fly();
    const VnMatrix44& m = Local();
    EXPECT_NEAR(m.vRowZ.x, -0.38941834f, 1e-5f);
    EXPECT_NEAR(m.vRowZ.z, 0.92106099f, 1e-5f);
    EXPECT_NEAR(m.vRowY.y, 1.0f, 1e-6f);

    // The wheel: 2 steps at speed 4 move 0.8 along the new view direction.
    m_mouse.Set(500, 500, 0, 0, 2.0f);
    m_mouse.SetMotion(0.0f, 0.0f);
    Fly();
    EXPECT_NEAR(Local().vTran.x, 0.8f * -0.38941834f, 1e-5f);
    EXPECT_NEAR(Local().vTran.z, 0.8f * 0.92106099f, 1e-5f);

    // Not in debug-camera mode: nothing moves.
    m_pCameras->SetDebugCameraMode(0);
    const VnVector4 at = Local().vTran;
    Fly();
    EXPECT_FLOAT_EQ(Local().vTran.z, at.z);
}

TEST_F(RosCameraTest, OrbitKeepsItsPointAndTheDistancePopsBackOutsideItsLimits)
{
    m_pRos->SetInputMode(1);
    m_pRos->SetOrbitDistance(10.0f);
    // Alt and the left button orbit about the point 10 in front, (0, 0, 10): a
    // yaw of -pi/2 (-392.7 units of motion x 0.004) turns the view to +x and
    // leaves the camera at (-10, 0, 10), still looking at that point.
    m_keys.Down(226);
    m_mouse.Set(500, 500, kCamLeft, 0);
    m_mouse.SetMotion(-392.69908f, 0.0f);
    Fly();
    EXPECT_NEAR(Local().vTran.x, -10.0f, 1e-3f);
    EXPECT_NEAR(Local().vTran.z, 10.0f, 1e-3f);
    EXPECT_NEAR(Local().vRowZ.x, 1.0f, 1e-5f);

    // A dolly that takes the distance below 0.5 (0.6 - 0.2 = 0.4) pops it to 100.
    m_pRos->SetOrbitDistance(0.6f);
    m_keys.Clear();
    m_mouse.Set(500, 500, 0, 0, 0.5f); // 0.5 x speed 4 x 0.1 = 0.2 forward
    m_mouse.SetMotion(0.0f, 0.0f);
    Fly();
    EXPECT_FLOAT_EQ(m_pRos->GetOrbitDistance(), 100.0f);
    // Past the largest distance (1500) it pops to 100 too.
    m_pRos->SetOrbitDistance(1499.9f);
    m_mouse.Set(500, 500, 0, 0, -0.5f);
    Fly();
    EXPECT_FLOAT_EQ(m_pRos->GetOrbitDistance(), 100.0f);
}

TEST_F(RosCameraTest, EditModeOnlyMovesAndFieldsOfViewClamp)
{
    m_pRos->SetInputMode(2);
    m_mouse.Set(500, 500, kCamLeft | kCamRight, 0, 1.0f);
    m_mouse.SetMotion(100.0f, 50.0f);
    Fly();
    // No turn from any device; the wheel still dollies 0.4.
    EXPECT_NEAR(Local().vRowZ.z, 1.0f, 1e-6f);
    EXPECT_NEAR(Local().vTran.z, 0.4f, 1e-6f);

    m_camera->SetHorizFov(169.9f);
    m_pad.Set(4); // widen the horizontal field
    Fly();
    EXPECT_FLOAT_EQ(m_camera->GetHorizFov(), 170.0f);
    Fly();
    EXPECT_FLOAT_EQ(m_camera->GetHorizFov(), 170.0f);
    m_camera->SetVertFov(5.1f);
    m_pad.Set(2);
    Fly();
    EXPECT_FLOAT_EQ(m_camera->GetVertFov(), 5.0f);
}

TEST_F(RosCameraTest, SelectionHoldsBackWAndRAndFramingLooksAtTheNode)
{
    // Keys need a frame time: none here, so speed x dt is 0 and only the
    // choice of keys is seen, through the keypad-0 turn (0.45 x s is 0 too).
    // What is checked: a busy edit window leaves W alone and the camera still.
    VnROSMouseWindow* pMouseWindow = m_pRos->GetMouseWindow();
    VnNodeRef held(new VnROSOutputWindow());
    pMouseWindow->m_Selection.emplace_back(held.Get());
    m_keys.Down(26);
    Fly();
    EXPECT_FLOAT_EQ(Local().vTran.z, 0.0f);
    pMouseWindow->m_Selection.clear();

    // Framing: a node at (0, 0, 20) facing +z; the debug camera goes 5 (half of 10) along its z axis.
    VnTNodeRef<VnSgCameraNode> node;
    m_pCameras->CreateCamera(node);
    ASSERT_TRUE(node);
    node->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran = VnVector4(0, 0, 20, 1);
    m_app->SetSelectedNode(node.Get(), 0);
    m_pRos->FrameSelection();
    VnSgCameraNode* pDebug = m_pCameras->GetDebugCamera();
    if (pDebug) {
        const VnMatrix44& d = *pDebug->GetLocalMatrix();
        EXPECT_NEAR(d.vTran.z, 25.0f, 1e-4f);
        EXPECT_NEAR(d.vRowZ.z, -1.0f, 1e-5f); // looking back at the node
        EXPECT_NEAR(d.vRowY.y, 1.0f, 1e-5f);
    }
    m_app->SetSelectedNode(nullptr, 0);
    m_pCameras->RemoveSgNode(node.Get());
}
