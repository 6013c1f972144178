// The gamma correction's debug view: its measured targets and its histogram and ramp, in two boxes on screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/VnEffectsTypes.h"
#include "effects/postprocess/VnSgColourFilters.h"
#include "platform/application/VnApplication.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"
#include "platform/input/VnKeyCodes.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "tests/support/engine/VnTestRecordingDebug.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
// The debug manager's 2D calls as they came.
struct Screen2D final : VnTestRecordingDebug
{
    struct Line
    {
        uint32_t uiColour;
        float x0, y0, x1, y1;
    };
    std::vector<std::string> fills;
    std::vector<Line> lines;
    void FillRect2D(const float afTopLeft[2], float fWidth, float fHeight, uint32_t uiLeft, uint32_t uiRight) override
    {
        char ac[96];
        std::snprintf(ac, sizeof ac, "%g,%g %gx%g %08X %08X", static_cast<double>(afTopLeft[0]),
                      static_cast<double>(afTopLeft[1]), static_cast<double>(fWidth), static_cast<double>(fHeight),
                      uiLeft, uiRight);
        fills.push_back(ac);
    }
    void DrawLine2D(uint32_t uiColour, float fX0, float fY0, float fX1, float fY1) override
    {
        lines.push_back({uiColour, fX0, fY0, fX1, fY1});
    }
};
} // namespace

// Targets black 0.1, white 0.9, middle 0.5 mark the first box (48..148 x 175..255) at x 58 (green), 138 (red) and
// 98 (blue). In the second box (310..390) half the texels in bin 0 and a quarter in bin 255 rise 80 and 40 from its
// bottom at x 48 and 148; the identity ramp (entry i = 255 i) runs in 255 white segments from (48, 390) to
// (148, 390 - 80 x 65025 / 65535 = 310.6227).
TEST(GammaCorrection, TheDebugViewShowsTheTargetsTheHistogramAndTheRamp)
{
    VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterRenderDebugDrawTypes, VnRegisterEffectsTypes});
    Screen2D screen;
    VnTestRecordingDebugScope scope(screen);
    VnSgGammaCorrection gamma;
    for (int i = 0; i < 256; ++i) VnSgGammaCorrection::ms_aauiRamp[0][i] = static_cast<uint16_t>(i * 255);
    gamma.m_fTargetBlack = 0.1f;
    gamma.m_fTargetWhite = 0.9f;
    gamma.m_fTargetMiddle = 0.5f;
    gamma.m_afHistogram[0] = 0.5f;
    gamma.m_afHistogram[255] = 0.25f;
    gamma.DebugRender();

    EXPECT_EQ(screen.fills,
              (std::vector<std::string>{"48,175 100x80 10808080 10808080", "48,310 100x80 10808080 10808080"}));
    ASSERT_EQ(screen.lines.size(), 3u + 2u + 255u);
    const Screen2D::Line expected[] = {
        {0xFF00FF00u, 58.0f, 175.0f, 58.0f, 255.0f},   {0xFFFF0000u, 138.0f, 175.0f, 138.0f, 255.0f},
        {0xFF0000FFu, 98.0f, 175.0f, 98.0f, 255.0f},   {0xFF808080u, 48.0f, 390.0f, 48.0f, 310.0f},
        {0xFF808080u, 148.0f, 390.0f, 148.0f, 350.0f},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(screen.lines[i].uiColour, expected[i].uiColour);
        EXPECT_NEAR(screen.lines[i].x0, expected[i].x0, 1e-4f);
        EXPECT_NEAR(screen.lines[i].y0, expected[i].y0, 1e-4f);
        EXPECT_NEAR(screen.lines[i].x1, expected[i].x1, 1e-4f);
        EXPECT_NEAR(screen.lines[i].y1, expected[i].y1, 1e-4f);
    }
    const Screen2D::Line& first = screen.lines[5];
    const Screen2D::Line& last = screen.lines.back();
    EXPECT_EQ(first.uiColour, 0xFFFFFFFFu);
    EXPECT_NEAR(first.x0, 48.0f, 1e-4f);
    EXPECT_NEAR(first.y0, 390.0f, 1e-4f);
    EXPECT_NEAR(last.x1, 148.0f, 1e-4f);
    EXPECT_NEAR(last.y1, 310.6227f, 1e-3f);
}

namespace
{
// The first keyboard holds the keys set, of an application whose input manager is the test's.
class HeldKeys final : public VnInputKeyboard
{
public:
    int IsDown(uint32_t uiKey) override { return uiKey == m_uiHeld ? 1 : 0; }
    uint32_t m_uiHeld = 0;
};
class KeysApplication final : public VnApplication
{
public:
    VnManagerBase* GetInputManager() override { return m_input.Get(); }
    VnTNodeRef<VnInputManager> m_input{new VnInputManager()};
};
class DebugOverlay final : public VnOverlayServices
{
public:
    int IsActive() override { return m_iActive; }
    int m_iActive = 1;
};
} // namespace

// Under the debug overlay, H held shows the identity ramp and J held the measured targets without the minimum
// ranges; with the overlay off, or another key held, the keys do nothing. A uniform image of 102 (0.4) measures
// black = white = middle = 0.4; the ranges make them 0.2 and 0.6. Black 0, white 1, middle 0.5 give entry 255 of
// the ramp 255 x 255.5 = 65152 (exponent 1.4); the identity gives 255 x 255 = 65025.
TEST(GammaCorrection, TheDebugKeysHAndJHeldUnderTheOverlayShowTheRampAndTargetsUncorrected)
{
    KeysApplication app;
    auto* pKeys = new HeldKeys();
    app.m_input->AddDevice(pKeys);
    DebugOverlay overlay;
    VnSeams::SetOverlay(&overlay);
    const struct
    {
        uint32_t uiKey;
        int iOverlay;
        float fBlack, fWhite;
        uint16_t uiEntry255;
    } rows[] = {{0, 1, 0.2f, 0.6f, 65152},        {VN_KEY_H, 1, 0.2f, 0.6f, 65025}, {VN_KEY_J, 1, 0.4f, 0.4f, 65152},
                {VN_KEY_H, 0, 0.2f, 0.6f, 65152}, {VN_KEY_J, 0, 0.2f, 0.6f, 65152}, {VN_KEY_G, 1, 0.2f, 0.6f, 65152}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "key " << r.uiKey << ", overlay " << r.iOverlay);
        pKeys->m_uiHeld = r.uiKey;
        overlay.m_iActive = r.iOverlay;
        VnSgGammaCorrection gamma;
        std::vector<uint8_t> texels(4096 * 4, 0);
        for (size_t i = 0; i < 4096; ++i) texels[i * 4] = 102;
        gamma.BuildHistogram(texels.data(), 4096);
        EXPECT_NEAR(gamma.m_fTargetBlack, r.fBlack, 1e-6f);
        EXPECT_NEAR(gamma.m_fTargetWhite, r.fWhite, 1e-6f);
        EXPECT_NEAR(gamma.m_fTargetMiddle, 0.4f, 1e-6f);
        gamma.SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
        gamma.m_fBlack = 0.0f;
        gamma.m_fWhite = 1.0f;
        gamma.m_fMiddle = 0.5f;
        gamma.ApplyGammaRamp();
        EXPECT_EQ(VnSgGammaCorrection::ms_aauiRamp[2][255], r.uiEntry255);
    }
    VnSeams::RemoveOverlay(&overlay);
    app.m_input->DeleteDevices();
}
