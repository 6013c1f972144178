// The overlay's own windows: what the set-up makes, the per-frame stepping
// through them, the mouse routing to the top window, the clean-up, and the
// statistics, histogram, raw strip, menu, texture and mouse windows.
#include <memory>
#include <string>

#include "core/scene/VnSgSceneNode.h"
#include "debugui/windows/VnROSMouseWindow.h"
#include "debugui/windows/VnROSStatsWindows.h"
#include "debugui/windows/VnROSTextureWindow.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureManager.h"
#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnMeshDraw.h"
#include "tests/debugui/test_ros_fixture.h"
#include "tests/support/host/VnTestRecordingDevice.h"

namespace
{
constexpr uint32_t kLeft = 0x20, kRight = 0x10, kMiddle = 0x40;

std::vector<std::string> ListedNames(VnROSManager& ros)
{
    std::vector<std::string> out;
    for (VnNodeBase* p = ros.GetFirstSgNode(); p; p = VnManagerBase::NextSg(p))
        out.emplace_back(p->GetName() ? p->GetName() : "");
    return out;
}

void ExpectViewport(VnSgWindowNode* w, float x, float y, float fw, float fh)
{
    ASSERT_NE(w, nullptr);
    const float* v = w->GetViewport();
    EXPECT_FLOAT_EQ(v[0], x);
    EXPECT_FLOAT_EQ(v[1], y);
    EXPECT_FLOAT_EQ(v[2], fw);
    EXPECT_FLOAT_EQ(v[3], fh);
}

bool Shown(VnNodeBase* p) { return (p->GetBaseFlags() & VN_BF_ACTIVE_RENDER) != 0; }
bool Focused(VnNodeBase* p) { return (p->GetBaseFlags() & VN_BF_ROS_FOCUS) != 0; }
} // namespace

TEST_F(RosTest, SetUpMakesTheSevenWindowsTheOverlayCameraWindowAndScene)
{
    // Each window goes to the front of the list: the first made is the last listed (on top).
    const std::string title = m_app->GetTitle().GetCStr();
    const std::vector<std::string> expected = {"VnROS: Mouse",
                                               "VnROS: Menu",
                                               "VnROS: Output",
                                               "VnROS: Textures",
                                               "VnROS: Stats " + title,
                                               "VnROS: RawStats",
                                               "VnROS: Stats Fps Histogram"};
    EXPECT_EQ(ListedNames(*m_pRos), expected);

    ExpectViewport(m_pRos->GetHistogramWindow(), 50, 50, 575, 300);
    ExpectViewport(m_pRos->GetRawStatsWindow(), 0, 0, 1000, 1000);
    ExpectViewport(m_pRos->GetStatsWindow(), 50, 50, 550, 800);
    ExpectViewport(m_pRos->GetTextureWindow(), 100, 100, 550, 800);
    ExpectViewport(m_pRos->GetOutputWindow(), 150, 150, 550, 800);
    ExpectViewport(m_pRos->GetMenuWindow(), 0, 0, 150, 200);
    ExpectViewport(m_pRos->GetMouseWindow(), 0, 0, 1000, 1000);
    // Only the mouse window is shown; the prepared ones lose clear colour, depth and bit 4 but keep bit 3.
    for (VnNodeBase* p = m_pRos->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p))
        EXPECT_EQ(Shown(p), p == m_pRos->GetMouseWindow()) << p->GetName();
    EXPECT_EQ(m_pRos->GetTextureWindow()->GetFlags() & 0x1Fu, 0xCu);
    EXPECT_EQ(m_pRos->GetStatsWindow()->GetFlags() & VN_WF_ALLOW_ROS_DEBUG, 0u);

    VnSgCameraNode* pCamera = m_pRos->GetOverlayCamera();
    ASSERT_NE(pCamera, nullptr);
    EXPECT_STREQ(pCamera->GetName(), "VnRosCamera");
    EXPECT_FLOAT_EQ(pCamera->GetNearZ(), 100.0f);
    EXPECT_FLOAT_EQ(pCamera->m_vTranslate.z, -900.0f);
    VnSgWindowNode* pWindow = m_pRos->GetOverlayWindow();
    ASSERT_NE(pWindow, nullptr);
    EXPECT_STREQ(pWindow->GetName(), "VnROSWindow");
    EXPECT_EQ(pWindow->GetBaseFlags() & VN_BF_ENABLED, 0u); // made, never rendered
    EXPECT_EQ(pWindow->GetActiveCamera(), pCamera);
    EXPECT_EQ(pWindow->GetPackedClearColour() & 0x00FFFFFFu, 0x00A2A2A2u);
    ASSERT_EQ(pWindow->GetScenes().GetCount(), 1u);
    EXPECT_STREQ(pWindow->GetScenes()[0]->GetName(), "VnROSScene");
    EXPECT_EQ(m_stage.m_pManager->FindWindow("VnROSWindow"), pWindow);
}

TEST_F(RosTest, RenderStepsThroughTheShownWindowsOnlyInDebugMode)
{
    VnROSStatsWindow* pStats = m_pRos->GetStatsWindow();
    pStats->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    VnFrameStats::Get(VnApplicationBase::GetRenderIndex()).m_afTimers[0] = 0.02f;
    VnSgWindowNode* pBefore = m_stage.m_pManager->GetCurrentWindow();

    m_pRos->RenderInWindow(); // debug mode off
    EXPECT_EQ(pStats->m_uiFrameCount, 0u);

    m_pRos->SetDebugMode(1);
    m_pRos->RenderInWindow();
    // Updated though hidden; its figures read and the render buffer's copy cleared.
    EXPECT_EQ(pStats->m_uiFrameCount, 1u);
    EXPECT_FLOAT_EQ(pStats->m_afLast[0], 0.02f);
    EXPECT_FLOAT_EQ(VnFrameStats::Get(VnApplicationBase::GetRenderIndex()).m_afTimers[0], 0.0f);
    EXPECT_EQ(m_stage.m_pManager->GetCurrentWindow(), pBefore);
    m_pRos->SetDebugMode(0);
}

TEST_F(RosTest, MousePressesGoToTheTopWindowUnderThePointer)
{
    VnROSStatsWindow* pStats = m_pRos->GetStatsWindow();       // 50..600 x 50..850
    VnROSTextureWindow* pTex = m_pRos->GetTextureWindow();     // 100..650 x 100..900
    VnROSMouseWindow* pMouseWindow = m_pRos->GetMouseWindow(); // the whole screen, listed first
    pStats->SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
    pTex->SetBaseFlagBits(VN_BF_ACTIVE_RENDER | VN_BF_ROS_FOCUS);

    // Over both: the stats window (later in the list) takes the press; the others lose focus.
    m_mouse.Set(300, 600, kLeft, kLeft);
    EXPECT_EQ(m_pRos->RouteMouse(), 0);
    EXPECT_TRUE(Focused(pStats));
    EXPECT_FALSE(Focused(pTex));
    EXPECT_FALSE(Focused(pMouseWindow));
    EXPECT_EQ(m_pRos->GetCapturedWindow(), pStats);
    EXPECT_EQ(pTex->m_iTexture, -1);

    // Over the texture window only, a right press: from all textures to the last one.
    const int32_t iLast = static_cast<int32_t>(VnROSTextureWindow::CountTextures()) - 1;
    m_mouse.Set(620, 880, kRight, kRight);
    EXPECT_EQ(m_pRos->RouteMouse(), 1); // the right button is held
    EXPECT_EQ(pTex->m_iTexture, iLast);
    EXPECT_EQ(m_pRos->GetCapturedWindow(), pTex);
    EXPECT_TRUE(Focused(pStats)); // focus changes with left presses only

    // A middle press goes back to all textures; the wheel steps without a press.
    m_mouse.Set(620, 880, 0, kMiddle);
    m_pRos->RouteMouse();
    EXPECT_EQ(pTex->m_iTexture, -1);
    // Outside every overlay window but the full-screen one: it takes the press.
    pMouseWindow->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    m_mouse.Set(990, 990, kLeft, kLeft);
    m_pRos->RouteMouse();
    ExpectViewport(pStats, 50, 50, 550, 800);
    EXPECT_FALSE(Focused(pStats));
    EXPECT_FALSE(Focused(pTex));

    m_keys.Down(226); // left Alt
    m_mouse.Set(990, 990, 0, 0);
    EXPECT_EQ(m_pRos->RouteMouse(), 1);
}

TEST_F(RosTest, CleanUpLetsGoOfWindowsCameraAndScene)
{
    VnNodeRef window(m_pRos->GetOverlayWindow());
    VnNodeRef camera(m_pRos->GetOverlayCamera());
    VnNodeRef mouse(m_pRos->GetMouseWindow());
    VnNodeRef held(new VnROSOutputWindow());
    m_pRos->AddSgNode(held.Get());
    m_pRos->GetHeldNodes().Add(held.Get());
    m_pRos->Cleanup();
    EXPECT_EQ(m_pRos->GetFirstSgNode(), nullptr);
    EXPECT_EQ(m_pRos->GetMouseWindow(), nullptr);
    EXPECT_EQ(m_pRos->GetOverlayWindow(), nullptr);
    EXPECT_EQ(m_pRos->GetHeldNodes().GetCount(), 0);
    EXPECT_EQ(m_stage.m_pManager->FindWindow("VnROSWindow"), nullptr);
    EXPECT_EQ(static_cast<VnSgWindowNode*>(window.Get())->GetScenes().GetCount(), 0u);
    EXPECT_EQ(mouse->GetRefCount(), 1); // only this test's reference is left
    EXPECT_EQ(held->GetRefCount(), 1);
    // A node let go of later is not a mouse window's concern any more.
    m_pRos->OnNodeReleased(held.Get());
}

TEST_F(RosTest, StatisticsAverageEverySixtyOneFramesAndHistogramsBinRates)
{
    VnROSStatsWindow stats;
    VnFrameStats& in = VnFrameStats::Get(VnApplicationBase::GetRenderIndex());
    for (int i = 0; i < 60; ++i) {
        in.m_afTimers[0] = 0.02f;
        in.m_fPolygons = 300.0f;
        stats.Update();
    }
    EXPECT_FLOAT_EQ(stats.m_afAverages[0], 1.0f); // still the starting value
    in.m_afTimers[0] = 0.02f;
    stats.Update();
    EXPECT_NEAR(stats.m_afAverages[0], 0.02f, 1e-6f);
    EXPECT_EQ(stats.m_uiFrameCount, 0u);
    EXPECT_FLOAT_EQ(stats.m_afSums[0], 0.0f);
    EXPECT_FLOAT_EQ(stats.m_fPolygonCount, 0.0f); // the last frame wrote no polygons

    struct
    {
        float fRate;
        uint32_t uiBin;
    } cases[] = {{0.0f, 0}, {59.9f, 59}, {199.0f, 199}, {199.5f, 199}, {200.0f, 199}, {-3.0f, 199}};
    for (const auto& c : cases) EXPECT_EQ(VnROSFpsHistogramWindow::Bin(c.fRate), c.uiBin) << c.fRate;

    VnROSFpsHistogramWindow histogram;
    for (int i = 0; i < 1000; ++i) histogram.Update();
    EXPECT_EQ(histogram.m_uiRecentSamples, 1000u);
    histogram.Update(); // the 1001st sample restarts the recent counts
    EXPECT_EQ(histogram.m_uiRecentSamples, 0u);
    float fAll = 0.0f, fRecent = 0.0f;
    for (uint32_t i = 0; i < 200; ++i) {
        fAll += histogram.m_afAllTime[i];
        fRecent += histogram.m_afRecent[i];
    }
    EXPECT_FLOAT_EQ(fAll, 1001.0f);
    EXPECT_FLOAT_EQ(fRecent, 0.0f);
}

TEST_F(RosTest, RawStripScalesAndMenuWindowFitsItsItems)
{
    struct
    {
        float afLengths[3];
        uint32_t uiScale;
    } cases[] = {{{0, 0, 0}, 1},    {{750, 10, 0}, 1},  {{751, 0, 0}, 2},
                 {{0, 0, 2250}, 3}, {{7500, 0, 0}, 10}, {{9000, 0, 0}, 10}};
    for (const auto& c : cases) EXPECT_EQ(VnROSRawStatsWindow::ScaleCount(c.afLengths), c.uiScale);

    // Blank 8, "A" 16 - 8, "i" 16 - 12; control codes count nothing.
    EXPECT_EQ(VnROSMenuWindow::LabelPixels("A i\t"), 8u + 8u + 4u);

    // No items: 32 by 32 back-buffer pixels, here 1000 / 1000 and 1000 / 500 screen units each.
    VnROSMenuWindow* pMenu = m_pRos->GetMenuWindow();
    pMenu->SetBaseFlagBits(VN_BF_ENABLED);
    pMenu->DrawContents();
    ExpectViewport(pMenu, 0, 0, 32, 64);
    // Two items, the widest "Open" (8 + 7 + 7 + 7 = 29): (29 + 32) by 4 rows of 16.
    pMenu->m_aItems.push_back({VnString("Open"), 1});
    pMenu->m_aItems.push_back({VnString("Go"), 0});
    pMenu->m_afPointer[1] = 40.0f; // one line (32) below the top: row 1, "Open"
    pMenu->DrawContents();
    ExpectViewport(pMenu, 0, 0, 61, 128);
    ASSERT_NE(pMenu->m_pHovered, nullptr);
    EXPECT_EQ(pMenu->m_pHovered, &pMenu->m_aItems[0]);
}

TEST_F(RosTest, TextureBrowserStepsWrapsAndLaysOutThumbnails)
{
    // Eleven 64 by 32 textures, then a cube and one whose resource is not loaded yet.
    VnTextureManager* pTextures = VnTextureManager::GetInstance();
    ASSERT_NE(pTextures, nullptr);
    std::vector<VnTNodeRef<VnDefTextureNode>> nodes;
    for (int i = 0; i < 13; ++i) {
        VnTNodeRef<VnDefTextureNode> node(new VnDefTextureNode());
        node->SetName(("T" + std::to_string(i)).c_str());
        if (i < 12) {
            VnNodeRef resource(new VnResTexture());
            auto* pRes = static_cast<VnResTexture*>(resource.Get());
            pRes->m_uiWidth = 64;
            pRes->m_uiHeight = 32;
            pRes->m_uiFlags = i == 11 ? 0x8000u : 0u;
            node->SetResource(pRes);
        }
        pTextures->AddDefNodeLast(node.Get());
        nodes.push_back(std::move(node));
    }
    VnROSTextureWindow* pTex = m_pRos->GetTextureWindow();
    const int32_t n = static_cast<int32_t>(VnROSTextureWindow::CountTextures());
    ASSERT_GE(n, 13);
    pTex->OnRightMouseDown(0, 0); // from all textures: the last one
    EXPECT_EQ(pTex->m_iTexture, n - 1);
    pTex->OnMiddleMouseDown(0, 0);
    EXPECT_EQ(pTex->m_iTexture, -1);
    pTex->OnMouseDown(300, 500); // inside, away from the frame: the first texture
    EXPECT_EQ(pTex->m_iTexture, 0);
    pTex->Scroll(2.0f); // two steps back: below -1 wraps to the last
    EXPECT_EQ(pTex->m_iTexture, n - 1);
    pTex->OnMouseDown(300, 105); // in the title row: the press moves the window, the texture stays
    EXPECT_EQ(pTex->m_iTexture, n - 1);

    // Past the end: the next draw falls back to all textures. The thumbnails
    // step 98 to the right; the tenth ends within 5 of the 1000-pixel edge, so
    // the eleventh starts a row 93 lower. The cube and the unloaded one are skipped.
    pTex->m_iTexture = n;
    pTex->DrawContents();
    EXPECT_EQ(pTex->m_iTexture, -1);
    EXPECT_STREQ(pTex->m_Title.GetCStr(), "All Textures");
    EXPECT_EQ(pTex->m_uiThumbnails, static_cast<uint32_t>(n - 2));
    EXPECT_FLOAT_EQ(pTex->m_afLastThumbnail[0], 15.0f + 98.0f * static_cast<float>((n - 3) % 10));
    EXPECT_FLOAT_EQ(pTex->m_afLastThumbnail[1], 33.0f + 93.0f * static_cast<float>((n - 3) / 10));

    // One shown alone: name, size and format; a cube still gets its title; an unloaded one none.
    pTex->ShowTexture(nodes[4].Get());
    EXPECT_EQ(pTex->m_iTexture, n - 9);
    pTex->DrawContents();
    EXPECT_EQ(std::string(pTex->m_Title.GetCStr()).rfind("T4(64x32)", 0), 0u) << pTex->m_Title.GetCStr();
    pTex->ShowTexture(nodes[11].Get());
    pTex->DrawContents();
    EXPECT_EQ(std::string(pTex->m_Title.GetCStr()).rfind("T11(64x32)", 0), 0u);
    pTex->ShowTexture(nodes[12].Get());
    pTex->DrawContents();
    EXPECT_STREQ(pTex->m_Title.GetCStr(), "");
    pTex->ShowTexture(nullptr);
    EXPECT_EQ(pTex->m_iTexture, -1);

    // Releasing A toggles blending only while the routing holds a window.
    m_keys.Release(4);
    pTex->Update();
    EXPECT_EQ(pTex->m_bAlphaBlend, 1u);
    m_mouse.Set(620, 880, kRight, kRight);
    pTex->SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
    m_pRos->RouteMouse();
    pTex->Update();
    EXPECT_EQ(pTex->m_bAlphaBlend, 0u);
    for (auto& node : nodes) pTextures->RemoveDefNode(node.Get());
}

TEST_F(RosTest, MouseWindowKeysChooseToolsSpacesAndGizmoSize)
{
    VnROSMouseWindow* w = m_pRos->GetMouseWindow();
    const auto frame = [&](std::initializer_list<uint32_t> pressed, std::initializer_list<uint32_t> held = {}) {
        m_keys.Clear();
        for (uint32_t k : held) m_keys.Down(k);
        for (uint32_t k : pressed) m_keys.Press(k);
        w->DrawContents();
    };
    frame({45}); // minus at 1.0
    EXPECT_FLOAT_EQ(w->m_fGizmoScale, 0.5f);
    frame({45});
    EXPECT_FLOAT_EQ(w->m_fGizmoScale, 0.5f);
    frame({46});
    EXPECT_FLOAT_EQ(w->m_fGizmoScale, 1.0f);

    frame({26}); // W: Move
    EXPECT_EQ(w->m_eTool, VN_ROS_TOOL_MOVE);
    EXPECT_STREQ(m_pRos->GetMessageLine(4).m_text.GetCStr(), "Tool: Move");
    EXPECT_FLOAT_EQ(m_pRos->GetMessageLine(4).m_fTimeLeft, 2.0f);
    frame({21}); // R: Scale
    EXPECT_EQ(w->m_eTool, VN_ROS_TOOL_SCALE);
    frame({26}, {224}); // with Control: nothing
    EXPECT_EQ(w->m_eTool, VN_ROS_TOOL_SCALE);

    frame({26}, {225}); // Shift+W: Object to World
    EXPECT_EQ(w->m_eSpace, VN_ROS_SPACE_WORLD);
    EXPECT_EQ(w->m_bObjectAxes, 0u);
    EXPECT_STREQ(m_pRos->GetMessageLine(4).m_text.GetCStr(), "World Space");
    frame({26}, {229}); // back to Object
    EXPECT_EQ(w->m_eSpace, VN_ROS_SPACE_OBJECT);
    EXPECT_EQ(w->m_bObjectAxes, 1u);
    frame({6}, {225}); // Shift+C: Camera, then Shift+W goes to World
    EXPECT_EQ(w->m_eSpace, VN_ROS_SPACE_CAMERA);
    frame({26}, {225});
    EXPECT_EQ(w->m_eSpace, VN_ROS_SPACE_WORLD);

    // A held handle ignores the bindings, the gizmo size keys still work.
    w->m_eHandle = VN_ROS_HANDLE_X;
    frame({20, 46});
    EXPECT_EQ(w->m_eTool, VN_ROS_TOOL_SCALE);
    EXPECT_FLOAT_EQ(w->m_fGizmoScale, 1.5f);
    w->m_eHandle = VN_ROS_HANDLE_NONE;
    w->m_eState = VN_ROS_STATE_ARMED;
    frame({20}); // Q: Select and Idle
    EXPECT_EQ(w->m_eTool, VN_ROS_TOOL_SELECT);
    EXPECT_EQ(w->m_eState, VN_ROS_STATE_IDLE);

    // Clearing drops the selection, the current index and the surface pick.
    VnNodeRef node(new VnROSOutputWindow());
    w->m_Selection.emplace_back(node.Get());
    w->m_iCurrent = 0;
    EXPECT_EQ(w->GetCurrentNode(), node.Get());
    m_pRos->GetSurfacePick().m_bSurfacePickValid = 1;
    w->ClearSelection();
    EXPECT_EQ(w->GetCurrentNode(), nullptr);
    EXPECT_TRUE(w->m_Selection.empty());
    EXPECT_EQ(m_pRos->GetSurfacePick().m_bSurfacePickValid, 0u);
    EXPECT_EQ(node->GetRefCount(), 1);
}

// Primitives whose holder's buffers the device cannot make are not drawn (they would draw from no buffers);
// the next frame makes them and draws.
TEST_F(RosTest, PrimitivesWhoseBuffersTheDeviceCannotMakeAreNotDrawnThatFrame)
{
    // Outlives the holders' meshes, which release their buffers when the registry ends.
    static std::unique_ptr<VnGpuRecordingDevice> s_device = VnTestMakeRecordingDevice(8, 8);
    VnMeshBuffers::SetDevice(s_device.get());
    VnSgWindowNode* pWindow = m_stage.m_pManager->GetCurrentWindow();
    pWindow->EmptyPassList(VnApplicationBase::GetUpdateIndex() & 1);
    pWindow->AddPass(0, 0, 1.0f, 0, 0);
    const float afTopLeft[2] = {100.0f, 100.0f};
    VnDebugManager::GetInstance()->FillRect2D(afTopLeft, 200.0f, 100.0f, 0xFFFF0000u, 0xFF0000FFu);
    ASSERT_EQ(1u, [&] {
        uint32_t n = 0;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext) ++n;
        return n;
    }());
    const uint64_t uiSubmitted = m_pPrims->m_uiSubmitted;
    s_device->FailNextCreates(VnGpuRType_VertexBuffer, 1);
    m_pPrims->Render();
    EXPECT_EQ(uiSubmitted, m_pPrims->m_uiSubmitted);
    EXPECT_EQ(1u, m_pPrims->m_uiUnbuilt);

    m_pPrims->BeginFrame();
    VnDebugManager::GetInstance()->FillRect2D(afTopLeft, 200.0f, 100.0f, 0xFFFF0000u, 0xFF0000FFu);
    m_pPrims->Render();
    EXPECT_EQ(uiSubmitted + 1, m_pPrims->m_uiSubmitted);
    EXPECT_EQ(1u, m_pPrims->m_uiUnbuilt);
    VnMeshBuffers::SetDevice(nullptr);
}

// The primitives' pixel register 3 carries the window's ambient scalar in w.
TEST_F(RosTest, PrimitivesPassTheWindowsAmbientScalarInPixelRegisterThree)
{
    static std::unique_ptr<VnGpuRecordingDevice> s_device = VnTestMakeRecordingDevice(8, 8);
    VnMeshBuffers::SetDevice(s_device.get());
    VnSgWindowNode* pWindow = m_stage.m_pManager->GetCurrentWindow();
    const uint32_t b = VnApplicationBase::GetUpdateIndex() & 1;
    const float afTopLeft[2] = {100.0f, 100.0f};
    for (const float fScalar : {1.0f, 0.25f}) {
        pWindow->SetAmbientScalar(fScalar);
        pWindow->EmptyPassList(b);
        pWindow->AddPass(0, 0, 1.0f, 0, 0);
        VnDebugManager::GetInstance()->FillRect2D(afTopLeft, 200.0f, 100.0f, 0xFFFF0000u, 0xFF0000FFu);
        m_pPrims->Render();
        const VnWindowPass* pPass = pWindow->GetFirstPass(b);
        ASSERT_NE(pPass, nullptr);
        const VnRenderCommand* pCommand = pPass->m_lists.m_apHead[VN_RL_VNROS_RENDER];
        ASSERT_NE(pCommand, nullptr);
        const auto* pState = static_cast<const VnMeshMaterialState*>(pCommand->m_pBinding);
        ASSERT_NE(pState, nullptr);
        ASSERT_NE(pState->m_pEntries, nullptr);
        const VnShaderConstantBlock* pBlock = pState->m_pEntries[0].m_pPixel;
        while (pBlock && pBlock->m_uiFirst != 3) pBlock = pBlock->m_pNext;
        ASSERT_NE(pBlock, nullptr);
        EXPECT_EQ(pBlock->m_uiCount, 1u);
        EXPECT_EQ(pBlock->m_pfData[0], 1.0f);
        EXPECT_EQ(pBlock->m_pfData[3], fScalar);
        m_pPrims->BeginFrame();
    }
    pWindow->SetAmbientScalar(1.0f);
    VnMeshBuffers::SetDevice(nullptr);
}

// The overlay windows' bars and highlights shade from their top colour down to their bottom colour.
TEST_F(RosTest, OverlayBarsShadeFromTheirTopColourToTheirBottomColour)
{
    VnTNodeRef<VnROSOutputWindow> window(new VnROSOutputWindow());
    const float afAt[2] = {100.0f, 200.0f};
    window->FillRect(afAt, 80.0f, 40.0f, 0xFF102030u, 0xFFA0B0C0u);
    const VnPrimCommand* pLast = nullptr;
    for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext) pLast = c;
    ASSERT_NE(pLast, nullptr);
    const VnPrimBatch* pBatch = pLast->m_pLastBatch;
    ASSERT_NE(pBatch, nullptr);
    ASSERT_EQ(2u, pBatch->m_uiPrimitiveCount);
    const VnPrimDataPosCol* h = pLast->m_pHolder;
    int iCorners = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint16_t v = h->m_pIndices[pBatch->m_uiFirstIndex + i];
        const VnVector4& at = h->m_pPositions[v];
        SCOPED_TRACE(::testing::Message() << at.x << ", " << at.y);
        EXPECT_TRUE(at.x == 100.0f || at.x == 180.0f);
        if (at.y == 200.0f) {
            EXPECT_EQ(0xFF102030u, h->m_pColours[v]);
        } else if (at.y == 240.0f) {
            EXPECT_EQ(0xFFA0B0C0u, h->m_pColours[v]);
        }
        iCorners += at.y == 200.0f || at.y == 240.0f;
    }
    EXPECT_EQ(4, iCorners);
}
