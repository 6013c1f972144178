// The edit window's picking and moving: the pointer ray, nodes picked by
// their bounds near the ray, the nearest box centre as the current node, the
// viewing camera never picked, arrow-key cycling, the selection handed to the
// application, and a Move drag written into Translate with Control snapping;
// the physics picks cast into the physics manager's world.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/maths/VnAabb.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "debugui/windows/VnROSMouseWindow.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnPhysicsTypes.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/debugui/test_ros_fixture.h"
#include "tests/physics/test_physics_util.h"

namespace
{
// A node whose bounds a test chooses.
class BoxNode : public VnSgTransformNode
{
public:
    int GetBounds(VnAabb& box) override
    {
        box.Set(m_min, m_max);
        return 1;
    }
    int Reset() override
    {
        ++m_iResets;
        return VnSgTransformNode::Reset();
    }
    VnVector4 m_min{-0.5f, -0.5f, -0.5f, 0}, m_max{0.5f, 0.5f, 0.5f, 0};
    int m_iResets = 0;
};

class RosPickTest : public RosTest
{
protected:
    void RegisterMoreTypes() override { VnRegisterPhysicsTypes(); }
    void SetUp() override
    {
        RosTest::SetUp();
        m_pCameras = VnCameraManager::GetInstance();
        ASSERT_NE(m_pCameras, nullptr);
        // A camera at the origin looking along +z with a 90-degree horizontal field.
        m_pCameras->CreateCamera(m_camera);
        m_camera->SetHorizFov(90.0f);
        m_camera->SetVertFov(90.0f);
        m_camera->SetNearZ(1.0f);
        m_camera->SetFarZ(1000.0f);
        m_camera->UpdateWorldMatrix();
        m_camera->UpdateView();
        m_camera->UpdateProjection();
        m_camera->UpdateViewProjection();
        m_pCameras->SetActiveCamera(m_camera.Get());
        m_scene = new VnSgSceneNode();
        m_pWindow = m_stage.m_pManager->GetDefaultWindow();
        VnNodeRef scene(m_scene.Get());
        m_pWindow->AddScene(scene);
        m_stage.m_pManager->AddWindow(m_pWindow);
        m_pMouse = m_pRos->GetMouseWindow();
        m_pRos->SetInputMode(1);
    }
    void TearDown() override
    {
        m_pMouse->ClearSelection();
        m_pWindow->RemoveScene(m_scene.Get());
        m_scene->Unlink(1, 1);
        m_scene.Release();
        m_pCameras->SetActiveCamera(nullptr);
        m_pCameras->RemoveSgNode(m_camera.Get());
        m_camera.Release();
        RosTest::TearDown();
    }
    BoxNode* Add(float x, float y, float z)
    {
        auto* p = new BoxNode();
        p->m_vTranslate = VnVector4(x, y, z, 0);
        p->NotifyChanged(p);
        p->SyncWorldMatrixBuffers();
        p->m_min = VnVector4(x - 0.5f, y - 0.5f, z - 0.5f, 0);
        p->m_max = VnVector4(x + 0.5f, y + 0.5f, z + 0.5f, 0);
        m_scene->AddChild(p);
        return p;
    }
    // A box at (0, 0, 10), the one selected, for the tool working along world axes.
    BoxNode* SelectForWorldAxes(VnROSEditTool eTool)
    {
        BoxNode* a = Add(0, 0, 10);
        m_pMouse->m_Selection.emplace_back(a);
        m_pMouse->m_iCurrent = 0;
        m_pMouse->m_eTool = eTool;
        m_pMouse->m_eSpace = VN_ROS_SPACE_WORLD;
        m_pMouse->m_bObjectAxes = 0;
        return a;
    }
    // That box grabbed by its world Y handle with the snap tool from the middle of the screen.
    BoxNode* StartSnapDrag()
    {
        BoxNode* a = SelectForWorldAxes(VN_ROS_TOOL_SNAP);
        m_pMouse->m_eState = VN_ROS_STATE_DRAGGING;
        m_pMouse->m_eHandle = VN_ROS_HANDLE_Y;
        m_pMouse->m_DragAxis = VnVector4(0, 1, 0, 0);
        m_pMouse->m_GrabPosition = VnVector4(0, 0, 10, 0);
        m_pMouse->m_GrabDelta = VnVector4(0, 0, 0, 0);
        m_pMouse->ComputeRay(500, 500);
        m_pMouse->m_GrabRayDir = m_pMouse->m_RayDir;
        return a;
    }
    // One frame of the edit window with the pointer at (x, y) and the buttons held/pressed.
    void Frame(float x, float y, uint32_t uiHeld, uint32_t uiPressed = 0)
    {
        m_mouse.Set(x, y, uiHeld, uiPressed);
        m_pMouse->RunFrame();
    }

    // The pointer (screen units) where the camera shows a world point.
    void PointerAt(const VnVector4& p, float& x, float& y) const
    {
        VnVector4 screen;
        m_camera->WorldToScreen(screen, VnVector4(p.x, p.y, p.z, 1));
        uint32_t uiW = 0, uiH = 0;
        VnWindowManagerBase::GetInstance()->GetRenderTargetSize(uiW, uiH);
        x = screen.x * 1000.0f / static_cast<float>(uiW);
        y = screen.y * 1000.0f / static_cast<float>(uiH);
    }

    VnCameraManager* m_pCameras = nullptr;
    VnTNodeRef<VnSgCameraNode> m_camera;
    VnTNodeRef<VnSgSceneNode> m_scene;
    VnSgWindowNode* m_pWindow = nullptr;
    VnROSMouseWindow* m_pMouse = nullptr;
};
} // namespace

TEST(RosPickRules, SegmentBoxTestsAndSnapping)
{
    VnAabb box;
    box.Set(VnVector4(-1, -1, -1, 0), VnVector4(1, 1, 1, 0));
    struct
    {
        VnVector4 s, d;
        bool bHit;
    } cases[] = {
        {VnVector4(-5, 0, 0, 0), VnVector4(10, 0, 0, 0), true},    // straight through
        {VnVector4(-5, 0, 0, 0), VnVector4(3.9f, 0, 0, 0), false}, // stops short of x = -1
        {VnVector4(-5, 0, 0, 0), VnVector4(4, 0, 0, 0), true},     // ends on the face
        {VnVector4(-5, 1.5f, 0, 0), VnVector4(10, 0, 0, 0), false},
        {VnVector4(0, 0, 0, 0), VnVector4(0, 0, 0, 0), false}, // no direction: no face crossed
    };
    for (const auto& c : cases) EXPECT_EQ(VnAabbIntersectsSegment(box, c.s, c.d), c.bHit) << c.s.x << " " << c.d.x;
    EXPECT_FLOAT_EQ(VnSnapToStep(-0.27f, 0.1f), -0.2f);
    EXPECT_FLOAT_EQ(VnSnapToStep(0.27f, 0.1f), 0.2f);
    EXPECT_FLOAT_EQ(VnSnapToStep(37.0f, 15.0f), 30.0f);
    EXPECT_FLOAT_EQ(VnSnapToStep(-37.0f, 15.0f), -30.0f);
}

TEST_F(RosPickTest, NodesNearTheRayArePickedTheNearestCentreIsCurrent)
{
    BoxNode* a = Add(0.3f, 0, 10);
    BoxNode* b = Add(0, 0, 20); // its centre on the ray: the current one though further away
    Add(3, 0, 10);              // off the ray
    BoxNode* big = Add(10, 0, 15);
    big->m_min = VnVector4(-20, -20, 10, 0); // the ray goes through it, 10 from its centre
    big->m_max = VnVector4(40, 20, 20, 0);

    m_pMouse->m_eTool = VN_ROS_TOOL_MOVE;
    Frame(500, 500, 0x20, 0x20); // the left button is the tool button in the default mode
    ASSERT_EQ(m_pMouse->m_Selection.size(), 2u);
    EXPECT_EQ(m_pMouse->m_Selection[0].Get(), a);
    EXPECT_EQ(m_pMouse->GetCurrentNode(), b);
    EXPECT_EQ(m_app->GetSelectedNode(), b); // a tool other than Select hands it over at once

    // Up and Down cycle and wrap; a key held on does not step again.
    m_keys.Press(81);
    Frame(500, 500, 0x20);
    EXPECT_EQ(m_pMouse->GetCurrentNode(), a);
    Frame(500, 500, 0x20);
    EXPECT_EQ(m_pMouse->GetCurrentNode(), a); // the latch holds while Down stays pressed
    m_keys.Clear();
    Frame(500, 500, 0x20);
    m_keys.Press(82);
    Frame(500, 500, 0x20);
    EXPECT_EQ(m_pMouse->GetCurrentNode(), b);
    m_keys.Clear();

    // Let go: with a tool chosen the window arms; both buttons clear everything.
    Frame(500, 500, 0);
    EXPECT_EQ(m_pMouse->m_eState, VN_ROS_STATE_ARMED);
    Frame(500, 500, 0x30, 0x30);
    EXPECT_EQ(m_pMouse->m_eState, VN_ROS_STATE_IDLE);
    EXPECT_TRUE(m_pMouse->m_Selection.empty());
    EXPECT_EQ(m_app->GetSelectedNode(), nullptr);
}

// The viewing camera, never picked, is the camera manager's default camera (its debug camera in debug-camera
// mode), whichever camera is active.
TEST_F(RosPickTest, TheViewingCameraIsNeverPicked)
{
    auto* pCameraNode = m_camera.Get();
    VnSgCameraNode* pDefault = m_pCameras->GetDefaultCamera();
    ASSERT_TRUE(pDefault && m_pCameras->GetDebugCamera());
    ASSERT_NE(pDefault, pCameraNode);
    m_scene->AddChild(pDefault); // the camera itself lies on its own ray
    Frame(500, 500, 0x20, 0x20);
    EXPECT_EQ(m_pMouse->m_pViewingCamera, pDefault);
    for (const VnNodeRef& r : m_pMouse->m_Selection) EXPECT_NE(r.Get(), pDefault);
    pDefault->Unlink(0, 1);
    m_pCameras->SetDebugCameraMode(1);
    Frame(500, 500, 0, 0);
    Frame(500, 500, 0x20, 0x20);
    EXPECT_EQ(m_pMouse->m_pViewingCamera, m_pCameras->GetDebugCamera());
    m_pCameras->SetDebugCameraMode(0);
    EXPECT_EQ(m_pCameras->GetActiveCamera(), pCameraNode);
}

TEST_F(RosPickTest, AMoveDragFollowsThePointerAlongTheAxisAndControlSnaps)
{
    BoxNode* a = SelectForWorldAxes(VN_ROS_TOOL_MOVE);
    // The X handle held since the pointer was at the node.
    m_pMouse->ComputeRay(500, 500);
    m_pMouse->m_eState = VN_ROS_STATE_DRAGGING;
    m_pMouse->m_eHandle = VN_ROS_HANDLE_X;
    m_pMouse->m_DragAxis = VnVector4(1, 0, 0, 0);
    m_pMouse->m_GrabPosition = VnVector4(0, 0, 10, 0);
    m_pMouse->m_GrabRayDir = m_pMouse->m_RayDir;
    m_pMouse->m_GrabDelta = VnVector4(0, 0, 0, 0);

    // The pointer where the camera shows the point (2, 0, 10): 90 degrees over 1000 units puts
    // it 100 units from the middle. The drag meets the plane z = 10 there.
    VnVector4 screen;
    m_camera->WorldToScreen(screen, VnVector4(2, 0, 10, 1));
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    uint32_t uiW = 0, uiH = 0;
    pWindows->GetRenderTargetSize(uiW, uiH);
    const float fScreenX = screen.x * 1000.0f / static_cast<float>(uiW);
    EXPECT_NEAR(std::fabs(fScreenX - 500.0f), 100.0f, 0.5f);
    m_pMouse->ComputeRay(fScreenX, 450); // up as well: only the x part counts on the X axis
    m_pMouse->DragMove();
    EXPECT_NEAR(a->m_vTranslate.x, 2.0f, 0.01f);
    EXPECT_NEAR(a->m_vTranslate.y, 0.0f, 1e-4f);
    EXPECT_NEAR(a->m_vTranslate.z, 10.0f, 1e-4f);
    EXPECT_NEAR(a->GetUpdateWorldMatrix().vTran.x, 2.0f, 0.01f);

    // Control: x toward zero to a tenth (-0.27 becomes -0.2).
    m_keys.Down(224);
    m_pMouse->ApplyTranslation(VnVector4(-0.27f, 0.0f, 10.0f, 0));
    EXPECT_NEAR(a->m_vTranslate.x, -0.2f, 1e-6f);
    m_keys.Clear();

    // A ray parallel to the drag plane: the last delta is used again.
    VnVector4 delta, point;
    m_pMouse->m_RayDir = VnVector4(1, 0, 0, 0);
    EXPECT_FALSE(m_pMouse->ComputeDragDelta(delta, point));
    EXPECT_NEAR(delta.x, 2.0f, 0.01f);
}

TEST(RosPickRules, SurfaceSnapTakesTheNearestCornerMidpointOrCentroid)
{
    const VnVector4 c[3] = {VnVector4(0, 0, 0, 0), VnVector4(6, 0, 0, 0), VnVector4(0, 6, 0, 0)};
    struct
    {
        VnVector4 p, want;
    } cases[] = {
        {VnVector4(0, 0, 0, 0), VnVector4(0, 0, 0, 0)},                       // exactly on a corner: the corner
        {VnVector4(3.2f, 0.1f, 0, 0), VnVector4(3, 0, 0, 0)},                 // nearer the 0-1 midpoint than any corner
        {VnVector4(2.1f, 1.9f, 0, 0), VnVector4(1.999998f, 1.999998f, 0, 0)}, // the centroid
        {VnVector4(5.5f, 0.2f, 0, 0), VnVector4(6, 0, 0, 0)},
    };
    for (const auto& k : cases) {
        const VnVector4 got = VnNearestTrianglePoint(c, k.p);
        EXPECT_NEAR(got.x, k.want.x, 1e-5f) << k.p.x << "," << k.p.y;
        EXPECT_NEAR(got.y, k.want.y, 1e-5f) << k.p.x << "," << k.p.y;
    }
}

TEST_F(RosPickTest, ASnapDragMovesTheNodeOnceOntoTheSurfacePick)
{
    BoxNode* a = StartSnapDrag();
    float x, y;
    PointerAt(VnVector4(0, 2, 10, 0), x, y);
    m_pMouse->ComputeRay(500, y);

    // No surface pick yet: nothing moves.
    m_pMouse->DragSnap();
    EXPECT_NEAR(a->m_vTranslate.y, 0.0f, 1e-6f);
    // A pick at (5, 3, 7): the Y handle takes its height and keeps x and z; once.
    VnROSSurfacePick& pick = m_pRos->GetSurfacePick();
    pick.m_SurfacePoint = VnVector4(5, 3, 7, 0);
    pick.m_bSurfacePickValid = 1;
    m_pMouse->DragSnap();
    EXPECT_NEAR(a->m_vTranslate.x, 0.0f, 1e-5f);
    EXPECT_NEAR(a->m_vTranslate.y, 3.0f, 1e-5f);
    EXPECT_NEAR(a->m_vTranslate.z, 10.0f, 1e-5f);
    EXPECT_EQ(m_pMouse->m_eHandle, VN_ROS_HANDLE_NONE);
    pick.m_SurfacePoint = VnVector4(5, 8, 7, 0);
    m_pMouse->DragSnap(); // the handle is let go: no second move
    EXPECT_NEAR(a->m_vTranslate.y, 3.0f, 1e-5f);
    // The centre handle goes to the point itself.
    m_pMouse->m_eHandle = VN_ROS_HANDLE_CENTRE;
    m_pMouse->DragSnap();
    EXPECT_NEAR(a->m_vTranslate.x, 5.0f, 1e-5f);
    EXPECT_NEAR(a->m_vTranslate.y, 8.0f, 1e-5f);
    EXPECT_NEAR(a->m_vTranslate.z, 7.0f, 1e-5f);
    pick.m_bSurfacePickValid = 0;
}

namespace
{
// Bodies in the physics manager's world, taken out again when this goes: each
// the floor triangle (0,0,0) (0,0,6) (6,0,0) facing up, turned by the rows of a
// matrix and moved by its translation.
class PhysicsBodies
{
public:
    ~PhysicsBodies()
    {
        for (auto& body : m_bodies) World().RemoveObject(body.get());
    }
    static CollisionQuery& World() { return *VnPhysicsManager::GetInstance()->GetCollisionWorld(); }

    VnSgRigidBodyNode* Triangle(const VnMatrix44& at, uint32_t uiGroup = 1)
    {
        auto* pMesh = new VnCollObject_Mesh();
        m_meshes.emplace_back(pMesh);
        EXPECT_EQ(pMesh->SetData(VnTestFloorTriangle(6.0f)), 1);
        pMesh->InitSurfaces([this](int32_t, VnNodeRef&, const VnSurfaceWords*& w) {
            w = &m_words;
            return true;
        });
        auto body = std::make_unique<VnSgRigidBodyNode>();
        auto* pShape = new VnCollMeshShape(pMesh);
        pShape->SetCollisionGroup(uiGroup);
        body->SetShape(pShape);
        body->SetWorldTransform(at);
        body->SetStatic(true);
        World().AddObject(body.get());
        m_bodies.push_back(std::move(body));
        return m_bodies.back().get();
    }
    // Facing the camera (-z) at depth z: the corners (x,y,z) (x,y+6,z) (x+6,y,z).
    VnSgRigidBodyNode* Wall(float z, uint32_t uiGroup = 1, float x = 0.0f, float y = 0.0f)
    {
        VnMatrix44 at = VnMatrix44::MakeIdentity();
        at.vRowY.Set(0, 0, -1, 0);
        at.vRowZ.Set(0, 1, 0, 0);
        at.vTran.Set(x, y, z, 1);
        return Triangle(at, uiGroup);
    }
    // The wall at depth z moved so that the line from the camera (the origin)
    // through (3.2, 0.1, 10) meets it where it meets the wall at depth 10.
    VnSgRigidBodyNode* WallOnTheRay(float z) { return Wall(z, 1, 0.32f * z - 3.2f, 0.01f * z - 0.1f); }
    // Facing up at height y below the point (0, y, 10).
    VnSgRigidBodyNode* Floor(float y)
    {
        VnMatrix44 at = VnMatrix44::MakeIdentity();
        at.vTran.Set(-2, y, 8, 1);
        return Triangle(at);
    }
    void Remove(VnSgRigidBodyNode* pBody)
    {
        for (size_t i = 0; i < m_bodies.size(); ++i)
            if (m_bodies[i].get() == pBody) {
                World().RemoveObject(pBody);
                m_bodies.erase(m_bodies.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }

private:
    VnSurfaceWords m_words{0, 0x80};
    std::vector<VnNodeRef> m_meshes;
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> m_bodies;
};
} // namespace

TEST_F(RosPickTest, ARotateGrabTakesTheRingUnderThePointerAndTheDragTurnsTheNode)
{
    BoxNode* a = Add(0, 0, 10);
    m_pMouse->m_Selection.emplace_back(a);
    m_pMouse->m_iCurrent = 0;
    m_pMouse->m_eTool = VN_ROS_TOOL_ROTATE;
    // The rings' radius: 0.1 world units scaled by the distance 10 and tan(45 degrees).
    const float r = 0.1f * VnDebugManager::ScreenSizeFactor(VnVector4(0, 0, 10, 1), true);
    EXPECT_NEAR(r, 1.0f, 1e-4f);
    auto onZRing = [&](float fDegrees, float& x, float& y) {
        const float t = fDegrees * 0.017453292f;
        PointerAt(VnVector4(r * std::cos(t), r * std::sin(t), 10, 0), x, y);
    };
    float x, y;
    // Far from every ring: no grab, picking goes on.
    m_pMouse->ComputeRay(100, 100);
    m_pMouse->BeginRotate();
    EXPECT_EQ(m_pMouse->m_eState, VN_ROS_STATE_IDLE);
    EXPECT_EQ(m_pMouse->m_eHandle, VN_ROS_HANDLE_NONE);
    // On the Z ring (facing the camera) at 45 degrees, away from the edge-on X and Y rings.
    onZRing(45.0f, x, y);
    m_pMouse->ComputeRay(x, y);
    m_pMouse->BeginRotate();
    EXPECT_EQ(m_pMouse->m_eState, VN_ROS_STATE_DRAGGING);
    ASSERT_EQ(m_pMouse->m_eHandle, VN_ROS_HANDLE_Z);
    EXPECT_NEAR(m_pMouse->m_GrabRingPoint.z, 45.0f, 0.5f);
    // A quarter turn along the ring: the node's X axis turns onto +y.
    onZRing(135.0f, x, y);
    m_pMouse->ComputeRay(x, y);
    m_pMouse->DragRotate();
    EXPECT_NEAR(std::fabs(a->m_vRotation.z), 90.0f, 0.6f);
    const VnMatrix44& w = a->GetUpdateWorldMatrix();
    EXPECT_NEAR(w.vRowX.x, 0.0f, 0.01f);
    EXPECT_NEAR(w.vRowX.y, 1.0f, 0.01f);
    EXPECT_NEAR(w.vTran.z, 10.0f, 1e-4f);
    // 50 degrees with Control: 45.
    onZRing(95.0f, x, y);
    m_pMouse->ComputeRay(x, y);
    m_keys.Down(224);
    m_pMouse->DragRotate();
    m_keys.Clear();
    EXPECT_NEAR(std::fabs(a->m_vRotation.z), 45.0f, 1e-4f);
    EXPECT_NEAR(a->m_vRotation.x, 0.0f, 1e-4f);
}

TEST_F(RosPickTest, ThePointerIsHeldOnTheDraggedAxissScreenLine)
{
    BoxNode* a = Add(0, 0, 10);
    m_pMouse->m_Selection.emplace_back(a);
    m_pMouse->m_iCurrent = 0;
    m_pMouse->m_bObjectAxes = 0;
    m_pMouse->m_GrabPosition = VnVector4(0, 0, 10, 0);
    m_pMouse->m_eState = VN_ROS_STATE_DRAGGING;
    struct
    {
        VnROSGizmoHandle eHandle;
        float x, y;
    } cases[] = {{VN_ROS_HANDLE_X, 600, 500}, {VN_ROS_HANDLE_Y, 500, 400}, {VN_ROS_HANDLE_CENTRE, 600, 400}};
    float cx, cy;
    PointerAt(VnVector4(0, 0, 10, 0), cx, cy);
    EXPECT_NEAR(cx, 500.0f, 1e-3f);
    EXPECT_NEAR(cy, 500.0f, 1e-3f);
    for (const auto& k : cases) {
        m_pMouse->m_eHandle = k.eHandle;
        float x = 600, y = 400;
        m_pMouse->ConstrainPointerToAxis(x, y);
        EXPECT_NEAR(x, k.x, 0.01f) << k.eHandle;
        EXPECT_NEAR(y, k.y, 0.01f) << k.eHandle;
    }
    // Not dragging: the pointer is free.
    m_pMouse->m_eState = VN_ROS_STATE_ARMED;
    m_pMouse->m_eHandle = VN_ROS_HANDLE_X;
    float x = 600, y = 400;
    m_pMouse->ConstrainPointerToAxis(x, y);
    EXPECT_EQ(y, 400.0f);
}

TEST_F(RosPickTest, PhysicsPicksEntitiesTheSurfaceAndTheControlSnap)
{
    VnROSSurfacePick& pick = m_pRos->GetSurfacePick();
    float x, y;
    PointerAt(VnVector4(3.2f, 0.1f, 10, 0), x, y);
    // Nothing in the physics world: nothing happens.
    m_pMouse->ComputeRay(x, y);
    m_pMouse->PickSurface();
    EXPECT_EQ(pick.m_bSurfacePickValid, 0u);

    PhysicsBodies bodies;
    // Only bodies of category 1 are picked, up to 1000 units along the ray: the
    // ray meets depth z after 1.05 z (|(3.2, 0.1, 10)| = 10.5), so depth 965 is
    // beyond it and depth 940 within.
    VnSgRigidBodyNode* pOther = bodies.Wall(10.0f, 2);
    VnSgRigidBodyNode* pFar = bodies.WallOnTheRay(965.0f);
    m_pMouse->PickSurface();
    EXPECT_EQ(pick.m_bSurfacePickValid, 0u);
    bodies.Remove(pOther);
    bodies.Remove(pFar);
    VnSgRigidBodyNode* pNear = bodies.WallOnTheRay(940.0f);
    m_pMouse->PickSurface();
    ASSERT_EQ(pick.m_bSurfacePickValid, 1u);
    EXPECT_NEAR(pick.m_SurfacePoint.x, 300.8f, 0.94f); // half a pixel at depth 940
    EXPECT_NEAR(pick.m_SurfacePoint.z, 940.0f, 0.05f);
    bodies.Remove(pNear);
    pick.m_bSurfacePickValid = 0;

    VnSgRigidBodyNode* pWall = bodies.Wall(10.0f);
    m_pMouse->PickSurface();
    ASSERT_EQ(pick.m_bSurfacePickValid, 1u);
    // Where the pointer's ray meets the wall: (3.2, 0.1) within half a pixel (0.01 at depth 10).
    EXPECT_NEAR(pick.m_SurfacePoint.x, 3.2f, 0.01f);
    EXPECT_NEAR(pick.m_SurfacePoint.y, 0.1f, 0.01f);
    EXPECT_NEAR(pick.m_SurfacePoint.z, 10.0f, 1e-4f);
    EXPECT_NEAR(pick.m_SurfaceCorner[2].x, 6.0f, 1e-5f);
    EXPECT_NEAR(pick.m_SurfaceCorner[2].y, 0.01f, 1e-5f); // raised
    EXPECT_NEAR(pick.m_SurfaceCorner[2].z, 10.0f, 1e-5f);
    // With Control the edge middle nearest the hit.
    m_keys.Down(224);
    m_pMouse->PickSurface();
    EXPECT_NEAR(pick.m_SurfacePoint.x, 3.0f, 1e-5f);
    EXPECT_NEAR(pick.m_SurfacePoint.y, 0.0f, 1e-5f);
    // A miss (the pointer beside the wall) keeps the last pick.
    float xOff, yOff;
    PointerAt(VnVector4(-3, 0.1f, 10, 0), xOff, yOff);
    m_pMouse->ComputeRay(xOff, yOff);
    m_pMouse->PickSurface();
    EXPECT_NEAR(pick.m_SurfacePoint.x, 3.0f, 1e-5f);
    m_keys.Clear();

    // The entity pick: an entity hit joins the candidates, another node does not.
    VnTNodeRef<VnSgEntityNode> entity(new VnSgEntityNode());
    BoxNode* box = Add(50, 0, 10); // off the ray: found only by physics, which it is not
    pWall->SetAttachedNode(box);
    m_pMouse->ComputeRay(x, y); // the pick casts the pointer's ray
    m_pMouse->PickAtPointer(x, y);
    EXPECT_TRUE(m_pMouse->m_PickCandidates.empty());
    pWall->SetAttachedNode(entity.Get());
    m_pMouse->PickAtPointer(x, y);
    ASSERT_EQ(m_pMouse->m_PickCandidates.size(), 1u);
    EXPECT_EQ(m_pMouse->m_PickCandidates[0].Get(), entity.Get());
    EXPECT_EQ(m_pMouse->m_iCurrent, -1); // never the best
    pWall->SetAttachedNode(nullptr);
    m_pMouse->ClearSelection();
    m_pMouse->m_PickCandidates.clear();
    bodies.Remove(pWall);

    // Control snap along the held axis: the probe runs from one unit behind the node along
    // ten units of the axis (from y 1 to y -9), and the node lands on its hit.
    struct
    {
        float fFloor;
        bool bHit;
    } snaps[] = {{-4.0f, true}, {-8.5f, true}, {-9.5f, false}};
    for (const auto& k : snaps) {
        VnSgRigidBodyNode* pFloor = bodies.Floor(k.fFloor);
        BoxNode* a = StartSnapDrag();
        PointerAt(VnVector4(0, -2, 10, 0), x, y); // dragged down: the probe looks down
        m_pMouse->ComputeRay(x, y);
        m_keys.Down(224);
        m_pMouse->DragSnap();
        m_keys.Clear();
        EXPECT_NEAR(a->m_vTranslate.y, k.bHit ? k.fFloor : 0.0f, 1e-4f) << k.fFloor;
        EXPECT_NEAR(a->m_vTranslate.x, 0.0f, 1e-4f) << k.fFloor;
        EXPECT_NEAR(a->m_vTranslate.z, 10.0f, 1e-4f) << k.fFloor;
        EXPECT_EQ(m_pMouse->m_eHandle, VN_ROS_HANDLE_NONE);
        m_pMouse->ClearSelection();
        bodies.Remove(pFloor);
    }
    pick.m_bSurfacePickValid = 0;
}

TEST_F(RosPickTest, TheViewAxesShowTheCameraTurnInTheTopRightCorner)
{
    // The camera looks along +z with y up; its view is right-handed, so world X shows to the
    // left (as in the Move drag above), Y up, and Z away from the viewer (a point).
    m_pMouse->DrawViewAxes();
    struct Vertex
    {
        float x, y;
        uint32_t c;
    };
    std::vector<Vertex> lines, strips;
    for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext)
        for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext)
            for (uint32_t v = b->m_uiFirstVertex; v < b->m_uiVertexEnd; ++v) {
                const Vertex vertex{c->m_pHolder->m_pPositions[v].x, c->m_pHolder->m_pPositions[v].y,
                                    c->m_pHolder->m_pColours[v]};
                (b->m_uiKind == VN_PRIM_LINELIST ? lines : strips).push_back(vertex);
            }
    auto has = [](const std::vector<Vertex>& list, float x, float y, uint32_t c) {
        for (const Vertex& v : list)
            if (std::fabs(v.x - x) < 0.01f && std::fabs(v.y - y) < 0.01f && v.c == c) return true;
        return false;
    };
    EXPECT_NEAR(m_camera->GetView().At(0, 0), -1.0f, 1e-6f);
    EXPECT_TRUE(has(lines, 912.0f, 60.0f, 0xFFFF0000u)); // 940 - 28
    EXPECT_TRUE(has(lines, 940.0f, 32.0f, 0xFF00FF00u)); // 60 - 28
    EXPECT_TRUE(has(lines, 940.0f, 60.0f, 0xFF0000FFu));
    // The patch over a third of X and Y: its far corner at (940 - 9.24, 60 - 9.24), both sides.
    EXPECT_TRUE(has(strips, 930.76f, 50.76f, 0x80FFFF00u));
    EXPECT_TRUE(has(strips, 930.76f, 50.76f, 0x80404040u));
}

TEST_F(RosPickTest, InDisabledInputModeARightPressPicksTheSurfaceOnlyWhileHosted)
{
    PhysicsBodies bodies;
    bodies.Wall(10.0f);
    float x, y;
    PointerAt(VnVector4(3.2f, 0.1f, 10, 0), x, y);
    VnROSSurfacePick& pick = m_pRos->GetSurfacePick();
    m_pRos->SetInputMode(0);
    const uint32_t uiState = m_app->GetState();
    m_app->SetState(VN_APP_RUNNING);
    Frame(x, y, 0x10u, 0x10u);
    EXPECT_EQ(pick.m_bSurfacePickValid, 0u);
    m_app->SetState(VN_APP_RUNNING_HOSTED);
    Frame(x, y, 0x10u, 0x10u);
    EXPECT_EQ(pick.m_bSurfacePickValid, 1u);
    EXPECT_NEAR(pick.m_SurfacePoint.x, 3.2f, 0.01f); // within half a pixel
    m_app->SetState(uiState);
    pick.m_bSurfacePickValid = 0;
}

TEST_F(RosPickTest, TheInfoBarShadesFromTheToolsGreyAtTheTopToNothingAtTheBottom)
{
    BoxNode* a = Add(0, 0, 10);
    m_pMouse->m_Selection.emplace_back(a);
    m_pMouse->m_iCurrent = 0;
    m_pRos->UpdateFontScale();
    const float W = VnWindowManagerBase::GetInstance()->GetVirtualWidth();
    const float H = VnWindowManagerBase::GetInstance()->GetVirtualHeight();
    const float h = m_pRos->GetLineHeight();
    ASSERT_GT(h, 0.0f);
    for (const VnROSEditTool eTool : {VN_ROS_TOOL_SELECT, VN_ROS_TOOL_MOVE}) {
        m_pPrims->BeginFrame();
        m_pMouse->m_eTool = eTool;
        m_pMouse->DrawSelection();
        const uint32_t uiTop = eTool == VN_ROS_TOOL_SELECT ? 0x40404040u : 0x80808080u;
        // The bar's four corners: the top pair in the tool's grey, the bottom pair clear.
        int iCorners = 0;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext)
            for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext) {
                if (b->m_uiKind != VN_PRIM_TRIANGLESTRIP) continue;
                for (uint32_t v = b->m_uiFirstVertex; v < b->m_uiVertexEnd; ++v) {
                    const VnVector4& p = c->m_pHolder->m_pPositions[v];
                    const uint32_t uiColour = c->m_pHolder->m_pColours[v];
                    const bool bEdgeX = p.x == 0.0f || p.x == W;
                    if (bEdgeX && p.y == H - h && uiColour == uiTop) ++iCorners;
                    if (bEdgeX && p.y == H && uiColour == 0x00000000u) ++iCorners;
                }
            }
        EXPECT_EQ(iCorners, 4) << static_cast<int>(eTool);
    }
    m_pMouse->m_eTool = VN_ROS_TOOL_SELECT;
}

TEST_F(RosPickTest, HomeHeldResetsTheCurrentTransformNodeAndHandsItOver)
{
    BoxNode* a = SelectForWorldAxes(VN_ROS_TOOL_MOVE);
    a->ClearBaseFlagBits(VN_BF_ROS_FOCUS);
    m_app->SetSelectedNode(nullptr, 0);
    m_keys.Down(224); // with Control, Home is the debug camera's key: nothing here
    m_keys.Down(74);
    m_pMouse->ReadKeys();
    EXPECT_EQ(a->m_iResets, 0);
    m_keys.Clear();
    m_keys.Down(74);
    m_pMouse->ReadKeys();
    m_pMouse->ReadKeys(); // held: every frame
    EXPECT_EQ(a->m_iResets, 2);
    EXPECT_TRUE(a->GetBaseFlags() & VN_BF_ROS_FOCUS);
    EXPECT_EQ(m_app->GetSelectedNode(), a);
    m_keys.Clear();
}

TEST_F(RosPickTest, AScaleDragOnTheXHandleStretchesXAndShowsTheScale)
{
    BoxNode* a = SelectForWorldAxes(VN_ROS_TOOL_SCALE);
    m_pMouse->ComputeRay(500, 500);
    m_pMouse->m_eState = VN_ROS_STATE_DRAGGING;
    m_pMouse->m_eHandle = VN_ROS_HANDLE_X;
    m_pMouse->m_DragAxis = VnVector4(1, 0, 0, 0);
    m_pMouse->m_GrabPosition = VnVector4(0, 0, 10, 0);
    m_pMouse->m_GrabScale = VnVector4(1, 1, 1, 0);
    m_pMouse->m_GrabRayDir = m_pMouse->m_RayDir;
    m_pMouse->m_GrabDelta = VnVector4(0, 0, 0, 0);
    // The pointer over (2, 0, 10): a drag of 2 along x scales by a tenth of it.
    float x = 0, y = 0;
    PointerAt(VnVector4(2, 0, 10, 0), x, y);
    m_pMouse->ComputeRay(x, y);
    const auto yellowGlyphs = [this] {
        size_t n = 0;
        for (const RosQuad& q : Quads()) n += q.uiColour == 0xFFFFFF00u;
        return n;
    };
    const size_t before = yellowGlyphs();
    m_pMouse->DragScale();
    EXPECT_NEAR(a->m_vScale.x, 1.2f, 0.002f);
    EXPECT_EQ(a->m_vScale.y, 1.0f);
    EXPECT_EQ(a->m_vScale.z, 1.0f);
    // "(1.20,1.00,1.00)": sixteen glyphs in opaque yellow at the node.
    EXPECT_EQ(yellowGlyphs() - before, 16u);
}

TEST_F(RosPickTest, InWorldSpaceTheSelectionStillShowsTheNodesOwnTurnedAxes)
{
    BoxNode* a = SelectForWorldAxes(VN_ROS_TOOL_MOVE);
    a->m_vRotation = VnVector4(0, 90, 0, 0); // its X axis now along z
    a->NotifyChanged(a);
    a->SyncWorldMatrixBuffers();
    m_pMouse->DrawSelection();
    // The faint red X axis at half length: from (0, 0, 10) along z, not along world x.
    float fFar = 0.0f;
    for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext)
        for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext)
            for (uint32_t v = b->m_uiFirstVertex; v < b->m_uiVertexEnd; ++v) {
                if (c->m_pHolder->m_pColours[v] != 0xFF602020u) continue;
                const VnVector4& p = c->m_pHolder->m_pPositions[v];
                EXPECT_LT(std::fabs(p.x), 0.1f); // the arrow head spreads 0.025 about the axis
                fFar = std::max(fFar, std::fabs(p.z - 10.0f));
            }
    // Half of 0.1 scaled by the camera distance 10 x tan 45: the shaft 0.5 long along z, the head beyond.
    EXPECT_GE(fFar, 0.5f);
}
