// The overlay's debug keys: manager debug drawing and its option bits, the
// light cycle, safe frames, window toggles, time scale, camera switching and
// cycling past shadow cameras, grid presets, and no keyboard at all.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "audio/VnAudioManager.h"
#include "core/scene/VnSceneGraphManager.h"
#include "debugui/windows/VnROSStatsWindows.h"
#include "debugui/windows/VnROSTextureWindow.h"
#include "host/os/VnHostFile.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/debugdraw/VnGadgets.h"
#include "render/materials/VnTextureManager.h"
#include "render/scene/entities/VnRenderNode.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnShadowManager.h"
#include "render/scene/visibility/VnPvsVolume.h"
#include "tests/debugui/test_ros_fixture.h"
#include "tests/support/host/VnTestScopedEnv.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace
{
class RosCommandTest : public RosTest
{
protected:
    // One frame in which the key goes up with the modifiers held.
    void Release(uint32_t uiKey, std::initializer_list<uint32_t> held = {})
    {
        m_keys.Clear();
        for (uint32_t k : held) m_keys.Down(k);
        m_keys.Release(uiKey);
        m_pRos->HandleRosDebugCommand();
    }
    void Hold(uint32_t uiKey, std::initializer_list<uint32_t> held = {})
    {
        m_keys.Clear();
        for (uint32_t k : held) m_keys.Down(k);
        m_keys.Down(uiKey);
        m_pRos->HandleRosDebugCommand();
    }
    const char* Message(uint32_t i) { return m_pRos->GetMessageLine(i).m_text.GetCStr(); }
};
constexpr uint32_t kShift = 225, kCtrl = 224;
} // namespace

TEST_F(RosCommandTest, ManagerDebugDrawingTogglesWithItsOptionBits)
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    ASSERT_NE(pCameras, nullptr);
    pCameras->ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    // F3: the camera manager's debug drawing with bit 4 only.
    Release(60);
    EXPECT_NE(pCameras->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER, 0u);
    EXPECT_EQ(pCameras->GetManagerFlags() & 0x30u, 0x10u);
    Release(60);
    EXPECT_EQ(pCameras->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER, 0u);
    EXPECT_EQ(pCameras->GetManagerFlags() & 0x30u, 0u);

    // Shift+F3: bit 3 of the camera manager's mode word flips, its debug
    // drawing follows the bit, bit 4 is the opposite and bit 5 is cleared.
    const uint32_t uiMode = pCameras->GetMode() & ~0x8u;
    pCameras->SetMode(uiMode);
    pCameras->SetManagerFlagBits(0x30u);
    Release(60, {kShift});
    EXPECT_EQ(pCameras->GetMode(), uiMode | 0x8u);
    EXPECT_NE(pCameras->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER, 0u);
    EXPECT_EQ(pCameras->GetManagerFlags() & 0x30u, 0u);
    pCameras->SetManagerFlagBits(0x20u);
    Release(60, {kShift});
    EXPECT_EQ(pCameras->GetMode(), uiMode);
    EXPECT_EQ(pCameras->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER, 0u);
    EXPECT_EQ(pCameras->GetManagerFlags() & 0x30u, 0x10u);
    // Ctrl+Shift+F3 is the terrain manager's key: the camera manager's mode stays.
    Release(60, {kCtrl, kShift});
    EXPECT_EQ(pCameras->GetMode(), uiMode);
    pCameras->ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    pCameras->ClearManagerFlagBits(0x30u);

    // The force and clear forms, and a name no manager has (nothing happens).
    VnROSManager::ForceManagerDebugRender("VnCameraManager", 1, 1);
    EXPECT_EQ(pCameras->GetManagerFlags() & 0x30u, 0x30u);
    VnROSManager::ClearManagerDebugRender("VnCameraManager");
    EXPECT_EQ(pCameras->GetManagerFlags() & 0x30u, 0u);
    EXPECT_EQ(pCameras->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER, 0u);
    VnROSManager::ToggleManagerDebugRender("VnNoSuchManager", 1, 1);

    // F4 four times from the start: the light cycle 1, 2, 3, 0.
    for (uint32_t want : {1u, 2u, 3u, 0u}) {
        Release(61);
        EXPECT_EQ(m_pRos->m_uiLightCycle, want);
    }
    // Keypad 7 five times: safe frames 1, 2, 3, 0, 1.
    for (uint32_t want : {1u, 2u, 3u, 0u, 1u}) {
        Release(95);
        EXPECT_EQ(m_pRos->m_uiSafeFrameMode, want);
    }
    // With Shift the second group is skipped.
    Release(95, {kShift});
    EXPECT_EQ(m_pRos->m_uiSafeFrameMode, 1u);
    // A key held down, not let go, does nothing.
    Hold(95);
    EXPECT_EQ(m_pRos->m_uiSafeFrameMode, 1u);
}

TEST_F(RosCommandTest, NumberKeysShowAndHideTheWindows)
{
    VnNodeBase* apWindows[5] = {m_pRos->GetStatsWindow(), m_pRos->GetTextureWindow(), m_pRos->GetOutputWindow(),
                                m_pRos->GetHistogramWindow(), m_pRos->GetRawStatsWindow()};
    for (uint32_t i = 0; i < 5; ++i) {
        ASSERT_NE(apWindows[i], nullptr);
        EXPECT_EQ(apWindows[i]->GetBaseFlags() & VN_BF_ACTIVE_RENDER, 0u);
        Release(30 + i);
        EXPECT_NE(apWindows[i]->GetBaseFlags() & VN_BF_ACTIVE_RENDER, 0u) << i;
        Release(30 + i);
        EXPECT_EQ(apWindows[i]->GetBaseFlags() & VN_BF_ACTIVE_RENDER, 0u) << i;
    }
}

TEST_F(RosCommandTest, TimeScaleKeys)
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    if (!pClock) GTEST_SKIP() << "no clock manager in this fixture";
    pClock->SetTimeScale(0.005f);
    Hold(45); // minus held: 0.005 - 0.01 stops at 0
    EXPECT_FLOAT_EQ(pClock->GetTimeScale(), 0.0f);
    m_pRos->GetMessageLine(3).m_text = "";
    Hold(45); // at 0: nothing, not even a message
    EXPECT_FLOAT_EQ(pClock->GetTimeScale(), 0.0f);
    EXPECT_STREQ(Message(3), "");
    pClock->SetTimeScale(0.005f);
    Hold(45, {kShift}); // with Shift there is no lower limit
    EXPECT_FLOAT_EQ(pClock->GetTimeScale(), -0.005f);

    pClock->SetTimeScale(1.995f);
    Hold(46);
    EXPECT_FLOAT_EQ(pClock->GetTimeScale(), 2.0f);
    EXPECT_STREQ(Message(3), "TimeScale: 2.000000");

    pClock->SetTimeScale(1.0f);
    Release(42, {kShift}); // Shift+Backspace: the scale turns round
    EXPECT_FLOAT_EQ(pClock->GetTimeScale(), -1.0f);
    Release(42); // Backspace: back to 1
    EXPECT_FLOAT_EQ(pClock->GetTimeScale(), 1.0f);
    EXPECT_STREQ(Message(3), "TimeScale: 1.0");
}

TEST_F(RosCommandTest, CameraKeysSwitchToTheDebugCameraAndCyclePastShadowCameras)
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgWindowNode* pMain = m_stage.m_pManager->GetDefaultWindow();
    ASSERT_NE(pCameras, nullptr);
    ASSERT_NE(pMain, nullptr);
    VnTNodeRef<VnSgCameraNode> a, shadow, b;
    pCameras->CreateCamera(a);
    pCameras->CreateCamera(shadow);
    pCameras->CreateCamera(b);
    a->SetName("Level|Cams\\MainCam");
    shadow->SetName("SunShadowCam");
    b->SetName("Other");
    pMain->SetActiveCamera(a.Get());

    const int iWas = pCameras->IsDebugCameraMode();
    Release(6); // C
    EXPECT_NE(pCameras->IsDebugCameraMode(), iWas);
    if (pCameras->IsDebugCameraMode()) {
        EXPECT_STREQ(Message(0), "Using Debug Camera");
        Release(6);
    }
    EXPECT_STREQ(Message(0), "Using Camera MainCam");

    // Shift+C: the next camera, passing the shadow camera.
    Release(6, {kShift});
    EXPECT_EQ(pMain->GetActiveCamera(), b.Get());
    EXPECT_STREQ(Message(0), "Using Camera Other");
    // After the last one, the camera manager's first camera.
    Release(6, {kShift});
    EXPECT_EQ(pMain->GetActiveCamera(), dynamic_cast<VnSgCameraNode*>(pCameras->GetFirstSgNode()));
    for (auto* p : {&a, &shadow, &b}) pCameras->RemoveSgNode(p->Get());
    pMain->SetActiveCamera(nullptr);
}

TEST_F(RosCommandTest, GridPresetsSetTheMainWindowsClearColourAndNoKeyboardDoesNothing)
{
    VnSgWindowNode* pMain = m_stage.m_pManager->GetDefaultWindow();
    Release(96); // Keypad 8: the random background is asked for
    EXPECT_EQ(m_pRos->m_uiBackgroundRequest, 1u);
    Release(94); // Keypad 6
    EXPECT_EQ(m_pRos->m_uiBackgroundRequest, 0u);
    const float* c = pMain->GetClearColour();
    EXPECT_FLOAT_EQ(c[0], 0x40 / 255.0f);
    EXPECT_FLOAT_EQ(c[1], 0xC4 / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 1.0f);
    EXPECT_FLOAT_EQ(c[3], 0.0f);
    Release(89, {kCtrl}); // with Control the preset does not fire
    EXPECT_FLOAT_EQ(pMain->GetClearColour()[0], 0x40 / 255.0f);

    m_pRos->SetInputDevices(nullptr, &m_mouse);
    m_keys.Clear();
    m_keys.Release(95);
    m_pRos->HandleRosDebugCommand();
    EXPECT_EQ(m_pRos->m_uiSafeFrameMode, 0u);
}

TEST_F(RosCommandTest, F12SwitchesTheOverlayWhileItIsAllowed)
{
    m_app->SetTitle("Corvane");
    VnFrameStats& stats = VnFrameStats::Get(VnApplicationBase::GetUpdateIndex());
    stats = VnFrameStats();
    m_keys.Clear();
    m_keys.Release(VnROSManager::kToggleKey);
    m_pRos->Update();
    // Each update adds the frame time to timer 0 of the statistics being gathered.
    VnClockManager* pClock = VnClockManager::GetInstance();
    ASSERT_NE(pClock, nullptr);
    EXPECT_FLOAT_EQ(stats.m_afTimers[0], pClock->GetUnscaledFrameDelta());
    EXPECT_EQ(m_pRos->IsDebugMode(), 1u);
    EXPECT_STREQ(m_app->GetName(), "Corvane (VnROS Debug Mode)");
    m_pRos->Update(); // the key is still reported let go this frame: off again
    EXPECT_EQ(m_pRos->IsDebugMode(), 0u);
    EXPECT_STREQ(m_app->GetName(), "Corvane");
    m_pRos->SetDebugAllowed(0);
    m_pRos->Update();
    EXPECT_EQ(m_pRos->IsDebugMode(), 0u);
    m_pRos->SetDebugAllowed(1);
    // While on, the debug keys run from the same update.
    m_pRos->Update();
    EXPECT_EQ(m_pRos->IsDebugMode(), 1u);
    Release(95);
    m_keys.Clear();
    m_keys.Release(95);
    const uint32_t uiBefore = m_pRos->m_uiSafeFrameMode;
    m_pRos->Update();
    EXPECT_EQ(m_pRos->m_uiSafeFrameMode, (uiBefore + 1) % 4);
    m_pRos->SetDebugMode(0);
}

namespace
{
// A switch of the debug keys: its key and the keys held with it, the word it flips (read), that word after the first
// and the second press, and message line 0 after each ("": not looked at).
struct SwitchRow
{
    const char* pcWhat;
    uint32_t uiKey;
    std::vector<uint32_t> held;
    std::function<uint32_t()> read;
    uint32_t uiFirst, uiSecond;
    const char *pcFirst, *pcSecond;
};
uint32_t Bit(uint32_t uiWord, uint32_t uiBit) { return (uiWord & uiBit) ? 1u : 0u; }

// The render, light, scene and focus switches, each read from its manager.
std::vector<SwitchRow> RenderSwitchRows(VnTestStageApplication* pApp, VnWindowManagerBase* pWindows,
                                        VnCameraManager* pCameras, VnLightManager* pLights, VnShadowManager* pShadows,
                                        VnPVSManager* pPvs, VnMaterialManagerBase* pMaterials,
                                        VnSceneGraphManager* pScenes, VnTextureManagerBase* pTextures)
{
    return {
        {"Ctrl+S shadows",
         22,
         {kCtrl},
         [=] { return pShadows->m_uiEnableShadowMapping; },
         0,
         1,
         "Shadow Mapping:Off ",
         "Shadow Mapping:On "},
        {"Ctrl+W render switch", 26, {kCtrl}, [=] { return Bit(pWindows->m_uiRenderDebugWord, 1); }, 1, 0, "", ""},
        {"Ctrl+T textures",
         23,
         {kCtrl},
         [=] { return Bit(pWindows->m_uiRenderDebugWord, 2); },
         1,
         0,
         "Textures Off",
         "Textures On"},
        {"Ctrl+C backfaces",
         6,
         {kCtrl},
         [=] { return Bit(pWindows->m_uiRenderDebugWord, 4); },
         1,
         0,
         "Backface Culling Off",
         "Backface Culling On"},
        {"Ctrl+U box culling",
         24,
         {kCtrl},
         [=] { return Bit(pCameras->GetMode(), 4); },
         1,
         0,
         "AABB Culling:Off ",
         "AABB Culling:On "},
        {"Ctrl+Shift+V vsync", 25, {kCtrl, kShift}, [=] { return pApp->GetVsync(); }, 0, 1, "Vsync: Off", "Vsync: On"},
        {"Ctrl+V visibility sets",
         25,
         {kCtrl},
         [=] { return Bit(pPvs->GetBaseFlags(), VN_BF_ENABLED); },
         0,
         1,
         "Pvs Engine: Off",
         "Pvs Engine: On"},
        {"Ctrl+L lighting",
         15,
         {kCtrl},
         [=] { return Bit(pLights->GetBaseFlags(), VN_BF_ENABLED); },
         0,
         1,
         "Lighting Off",
         "Lighting On"},
        {"L default light",
         15,
         {},
         [=] { return pLights->m_uiDefaultLightDisabled; },
         0,
         1,
         "DefaultLight Enabled",
         "DefaultLight Disabled"},
        {"; non-lit ambient",
         51,
         {},
         [=] { return pLights->m_uiNonLitAmbient; },
         1,
         0,
         "Non-lit To Full Ambient On",
         "Non-lit To Full Ambient Off"},
        {"Y parallax",
         28,
         {},
         [=] { return pMaterials->m_uiParallaxMaps; },
         0,
         1,
         "Parallax Maps Off",
         "Parallax Maps On"},
        {"Ctrl+R scene pass", 21, {kCtrl}, [=] { return pScenes->m_uiScenePassSuspend; }, 1, 0, "", ""},
        {"A focus switch", 4, {}, [=] { return pApp->GetFocusSwitch(); }, 1, 0, "", ""},
        {"Ctrl+Keypad- detail",
         86,
         {kCtrl},
         [=] { return uint32_t(pWindows->m_iEnvironmentDetail + 1); },
         4,
         3,
         "Env Detail:3",
         "Env Detail:2"},
        {"Ctrl+Keypad+ detail",
         87,
         {kCtrl},
         [=] { return uint32_t(pWindows->m_iEnvironmentDetail + 1); },
         4,
         5,
         "Env Detail(0-Low 4-Highest):3",
         "Env Detail(0-Low 4-Highest):4"},
        {"Ctrl+M mip offset",
         16,
         {kCtrl},
         [=] { return uint32_t(std::lround(pTextures->m_fGlobalMipMapBias * 10)); },
         5,
         10,
         "MipMap Offset 0.5",
         "MipMap Offset 1.0"},
    };
}
} // namespace

TEST_F(RosCommandTest, RenderLightSceneAndFocusSwitchesFlipTheirManagersWords)
{
    VnWindowManagerBase* pWindows = m_stage.m_pManager;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnLightManager* pLights = VnLightManager::GetInstance();
    VnShadowManager* pShadows = VnShadowManager::GetInstance();
    VnPVSManager* pPvs = VnPVSManager::GetInstance();
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    auto* pScenes = VnSceneGraphManager::GetInstance();
    auto* pTextures = dynamic_cast<VnTextureManagerBase*>(m_app->GetTextureManager());
    for (const void* p :
         {static_cast<const void*>(pCameras), static_cast<const void*>(pLights), static_cast<const void*>(pShadows),
          static_cast<const void*>(pPvs), static_cast<const void*>(pMaterials), static_cast<const void*>(pScenes),
          static_cast<const void*>(pTextures)})
        ASSERT_NE(p, nullptr);
    pShadows->m_uiEnableShadowMapping = 1;
    pPvs->SetBaseFlagBits(VN_BF_ENABLED);
    pLights->SetBaseFlagBits(VN_BF_ENABLED);
    pTextures->m_fGlobalMipMapBias = 0.0f;
    m_app->SetVsync(1);

    const std::vector<SwitchRow> rows =
        RenderSwitchRows(m_app.get(), pWindows, pCameras, pLights, pShadows, pPvs, pMaterials, pScenes, pTextures);
    pWindows->m_iEnvironmentDetail = 4;
    for (const SwitchRow& row : rows) {
        for (int iPress = 0; iPress < 2; ++iPress) {
            m_keys.Clear();
            for (uint32_t k : row.held) m_keys.Down(k);
            m_keys.Release(row.uiKey);
            m_pRos->GetMessageLine(0).m_text = "";
            m_pRos->HandleRosDebugCommand();
            EXPECT_EQ(row.read(), iPress ? row.uiSecond : row.uiFirst) << row.pcWhat << " press " << iPress;
            const char* pcWant = iPress ? row.pcSecond : row.pcFirst;
            if (*pcWant) {
                EXPECT_STREQ(Message(0), pcWant) << row.pcWhat << " press " << iPress;
            }
        }
    }
    // The detail stays within -1..4 and the mip offset within -8..8.
    pWindows->m_iEnvironmentDetail = -1;
    Release(86, {kCtrl});
    EXPECT_EQ(pWindows->m_iEnvironmentDetail, -1);
    pTextures->m_fGlobalMipMapBias = -7.8f;
    Release(16, {kCtrl, kShift});
    EXPECT_FLOAT_EQ(pTextures->m_fGlobalMipMapBias, -8.0f);
    EXPECT_STREQ(Message(0), "MipMap Offset -8.0");
    pTextures->m_fGlobalMipMapBias = 0.0f;
}

TEST_F(RosCommandTest, F4CyclesTheLightDebugWordAndShiftF11SwitchesTheMasterVolume)
{
    VnLightManager* pLights = VnLightManager::GetInstance();
    ASSERT_NE(pLights, nullptr);
    pLights->m_uiDebugWord = 0;
    // Drawing on with both option bits, then word bit 0, then bit 1, then all off.
    const uint32_t auiWords[4] = {0u, 1u, 2u, 0u};
    for (uint32_t i = 0; i < 4; ++i) {
        Release(61);
        EXPECT_EQ(pLights->m_uiDebugWord, auiWords[i]) << i;
        EXPECT_EQ((pLights->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER) != 0, i != 3) << i;
    }

    // No audio manager: nothing. Then one: off and on again.
    Release(68, {kShift});
    EXPECT_STREQ(Message(0), "");
    VnAudioManagerBase audio;
    VnManagerBase* pPrevious = VnAudioManagerBase::ms_pInstance;
    VnAudioManagerBase::ms_pInstance = &audio;
    Release(68, {kShift});
    EXPECT_EQ(audio.GetMasterVolume(), 0.0f);
    EXPECT_STREQ(Message(0), "MasterVolume OFF");
    Release(68, {kShift});
    EXPECT_EQ(audio.GetMasterVolume(), 1.0f);
    EXPECT_STREQ(Message(0), "MasterVolume 1.0f");
    audio.SetMasterVolume(0.25f);
    Release(68, {kShift});
    EXPECT_EQ(audio.GetMasterVolume(), 0.0f);
    VnAudioManagerBase::ms_pInstance = pPrevious;
}

TEST_F(RosCommandTest, PauseKeysKeepTheirPauseKind)
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    ASSERT_NE(pClock, nullptr);
    // The hold key pauses with kind 2, which the pause key then takes back.
    Release(50);
    EXPECT_EQ(pClock->GetPauseKind(), 2u);
    pClock->Tick();
    ASSERT_TRUE(pClock->IsPaused());
    Release(19);
    EXPECT_STREQ(Message(2), "Unpaused");
    pClock->Tick();
    EXPECT_FALSE(pClock->IsPaused());
    // A pause of kind 1 is not taken back by the pause key: it asks for the pause again.
    Release(19);
    pClock->Tick();
    ASSERT_TRUE(pClock->IsPaused());
    pClock->SetPauseKind(1);
    Release(19);
    EXPECT_STREQ(Message(2), "Paused");
    pClock->Tick();
    EXPECT_TRUE(pClock->IsPaused());
    pClock->SetPauseKind(0);
    Release(19);
    pClock->Tick();
    EXPECT_FALSE(pClock->IsPaused());
}

TEST_F(RosCommandTest, GridKeysColourMoveAndSwitchTheEditorGrid)
{
    VnGadgetManager* pGadgets = VnGadgetManager::GetInstance();
    ASSERT_NE(pGadgets, nullptr);
    if (!pGadgets->GetGrid()) {
        ASSERT_EQ(pGadgets->OnInit(), 1);
    }
    ASSERT_NE(pGadgets->GetGrid(), nullptr);
    VnTNodeRef<VnSgNode> grid;
    pGadgets->GetGrid()->CreateInstance(grid, 0, nullptr, nullptr, 1);
    auto* pGrid = dynamic_cast<VnSgRenderNode*>(grid.Get());
    ASSERT_NE(pGrid, nullptr);

    Release(92); // Keypad 4: background and the grid's colours
    EXPECT_FLOAT_EQ(pGrid->m_Colours.ColourMul.x, 1.0f);
    EXPECT_FLOAT_EQ(pGrid->m_Colours.ColourAdd.x, 0.1f);
    EXPECT_FLOAT_EQ(pGrid->m_Colours.ColourAdd.w, 1.0f);
    Release(89); // Keypad 1
    EXPECT_FLOAT_EQ(pGrid->m_Colours.ColourMul.y, 0.5f);
    EXPECT_FLOAT_EQ(pGrid->m_Colours.ColourAdd.x, 0.0f);

    const uint32_t uiEnabled = pGrid->GetBaseFlags() & VN_BF_ENABLED;
    Release(10); // G
    EXPECT_NE(pGrid->GetBaseFlags() & VN_BF_ENABLED, uiEnabled);
    Release(10);
    EXPECT_EQ(pGrid->GetBaseFlags() & VN_BF_ENABLED, uiEnabled);

    // Shift+G held: the debug camera takes the fixed pose; M brings the grid to it; Shift+M back home.
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    ASSERT_NE(pCameras, nullptr);
    VnSgCameraNode* pDebug = pCameras->GetDebugCamera();
    ASSERT_NE(pDebug, nullptr);
    Hold(10, {kShift});
    EXPECT_FLOAT_EQ(pDebug->GetLocalMatrix()->vTran.x, -302.1508f);
    EXPECT_FLOAT_EQ(pDebug->GetLocalMatrix()->vRowY.y, 0.9454101f);
    pDebug->UpdateWorldMatrix();
    Release(16);
    EXPECT_STREQ(Message(0), "Grid Moved To Camera");
    EXPECT_FLOAT_EQ(pGrid->GetLocalMatrix()->vTran.x, -302.1508f);
    EXPECT_FLOAT_EQ(pGrid->GetUpdateWorldMatrix().vTran.z, 111.393f);
    Release(16, {kShift});
    EXPECT_STREQ(Message(0), "Grid Reset");
    EXPECT_FLOAT_EQ(pGrid->GetLocalMatrix()->vTran.x, 0.0f);
    EXPECT_FLOAT_EQ(pGrid->GetUpdateWorldMatrix().vTran.z, 0.0f);
    pGrid->Unlink(1, 1);
}

TEST_F(RosCommandTest, TheRandomBackgroundIsOpaqueAndChangesEachCall)
{
    VnSgWindowNode* pMain = m_stage.m_pManager->GetDefaultWindow();
    Release(96);
    const float afFirst[3] = {pMain->GetClearColour()[0], pMain->GetClearColour()[1], pMain->GetClearColour()[2]};
    EXPECT_FLOAT_EQ(pMain->GetClearColour()[3], 1.0f);
    m_keys.Clear();
    m_pRos->HandleRosDebugCommand();
    const float* c = pMain->GetClearColour();
    EXPECT_TRUE(c[0] != afFirst[0] || c[1] != afFirst[1] || c[2] != afFirst[2]);
    Release(91); // a preset ends it
    EXPECT_FLOAT_EQ(pMain->GetClearColour()[0], 0x7F / 255.0f);
    m_keys.Clear();
    m_pRos->HandleRosDebugCommand();
    EXPECT_FLOAT_EQ(pMain->GetClearColour()[0], 0x7F / 255.0f);
}

TEST_F(RosCommandTest, ShiftF9AndCtrlGCopyTheDebugCameraIntoTheDefaultCamera)
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    ASSERT_NE(pCameras, nullptr);
    VnSgCameraNode* pDebug = pCameras->GetDebugCamera();
    VnSgCameraNode* pDefault = pCameras->GetDefaultCamera();
    ASSERT_NE(pDebug, nullptr);
    ASSERT_NE(pDefault, nullptr);
    ASSERT_NE(pDebug, pDefault);
    VnManagerBase* pPortals = m_app->FindManagerByName("VnPortalManager");
    ASSERT_NE(pPortals, nullptr);
    pPortals->ClearManagerFlagBits(2u);
    pDebug->GetLocalMatrixForEdit()->vTran.Set(5.0f, 6.0f, 7.0f, 1.0f);
    pDebug->SetHorizFov(42.0f);
    pDebug->SetFarZ(333.0f);
    Release(66, {kShift}); // the portal bit goes on: the copy is made
    EXPECT_NE(pPortals->GetManagerFlags() & 2u, 0u);
    EXPECT_FLOAT_EQ(pDefault->GetHorizFov(), 42.0f);
    EXPECT_FLOAT_EQ(pDefault->GetFarZ(), 333.0f);
    EXPECT_FLOAT_EQ(pDefault->GetLocalMatrix()->vTran.y, 6.0f);
    EXPECT_FLOAT_EQ(pDefault->GetWorldMatrix(0).vTran.z, pDefault->GetWorldMatrix(1).vTran.z);
    pDebug->SetHorizFov(50.0f);
    Release(66, {kShift}); // the bit goes off: no copy
    EXPECT_FLOAT_EQ(pDefault->GetHorizFov(), 42.0f);

    pDebug->GetLocalMatrixForEdit()->vTran.Set(-1.0f, -2.0f, -3.0f, 1.0f);
    Release(10, {kCtrl}); // Ctrl+G: the pose only
    EXPECT_FLOAT_EQ(pDefault->GetLocalMatrix()->vTran.x, -1.0f);
    EXPECT_FLOAT_EQ(pDefault->GetHorizFov(), 42.0f);
}

TEST_F(RosCommandTest, MemoryReportsAreWrittenIntoTheUsersDataFolder)
{
    // The data tree may be read-only: both reports go under $XDG_DATA_HOME/Corvane/, its missing folders made.
    VnTestTempFolder home("vn_ros_reports");
    VnTestScopedEnv data("XDG_DATA_HOME", home.P("share"));
    Release(98, {kShift, kCtrl}); // Keypad 0: the brief dump
    Release(89, {kShift, kCtrl}); // Keypad 1: every block of 128 KB or more
    EXPECT_EQ(VnHostGetPathKind(home.P("share/Corvane/brief_memory_dump.txt").c_str()), VN_HOST_PATH_FILE);
    EXPECT_EQ(VnHostGetPathKind(home.P("share/Corvane/memory_report.txt").c_str()), VN_HOST_PATH_FILE);
}
