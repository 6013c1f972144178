// The image capture manager: the dummy device's test image and texture
// through a stand-in renderer, the capture rate (the timer reset to the
// interval, not carried over), debug drawing, and clean-up.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/capture/VnImageCaptureManager.h"

namespace
{

int g_iTexturesDestroyed = 0;

class FakeTexture : public VnNodeBase
{
public:
    ~FakeTexture() override { ++g_iTexturesDestroyed; }
};

// Stands in for the texture and debug managers: records what it was asked.
class FakeRenderer : public VnImageCaptureRenderer
{
public:
    FakeRenderer() { m_pPrevious = VnSetImageCaptureRenderer(this); }
    ~FakeRenderer() override { VnSetImageCaptureRenderer(m_pPrevious); }

    VnNodeRef CreateTexture(const char* pcName, uint32_t uWidth, uint32_t uHeight, uint32_t uFlags,
                            const uint8_t* pPixels) override
    {
        m_sName = pcName;
        m_uWidth = uWidth;
        m_uHeight = uHeight;
        m_uFlags = uFlags;
        m_pixels.assign(pPixels, pPixels + uWidth * uHeight * 4);
        return VnNodeRef(new FakeTexture());
    }
    void DrawTexture(VnNodeBase* pTexture, float fX, float fY, float fWidth, float fHeight, uint32_t uColour) override
    {
        m_draws.push_back({pTexture, fX, fY, fWidth, fHeight, uColour});
    }

    struct Draw
    {
        VnNodeBase* m_pTexture;
        float m_fX, m_fY, m_fWidth, m_fHeight;
        uint32_t m_uColour;
    };
    std::string m_sName;
    uint32_t m_uWidth = 0, m_uHeight = 0, m_uFlags = 0;
    std::vector<uint8_t> m_pixels;
    std::vector<Draw> m_draws;

private:
    VnImageCaptureRenderer* m_pPrevious = nullptr;
};

class CountingDevice : public VnImageCaptureDevice
{
public:
    explicit CountingDevice(std::vector<std::string>& rLog) : m_rLog(rLog) {}
    void Capture() override { m_rLog.push_back("capture " + std::to_string(GetIndex())); }
    void Stop() override { m_rLog.push_back("stop " + std::to_string(GetIndex())); }
    int DeviceQuery6() override { return 0; }

private:
    std::vector<std::string>& m_rLog;
};

} // namespace

TEST(ImageCapture, DummyDeviceMakesItsTextureFromTheFace)
{
    FakeRenderer renderer;
    g_iTexturesDestroyed = 0;
    {
        VnImageCaptureManager manager;
        EXPECT_EQ(manager.GetPriority(), -942);
        EXPECT_EQ(manager.OnInit(), 1);
        ASSERT_EQ(manager.GetDeviceCount(), 1u);
        VnImageCaptureDevice* pDevice = manager.GetDevice(0);
        EXPECT_EQ(pDevice->GetIndex(), 0);
        EXPECT_EQ(pDevice->GetWidth(), 16u);
        EXPECT_EQ(pDevice->GetHeight(), 16u);
        EXPECT_EQ(pDevice->GetBitsPerPixel(), 32u);
        ASSERT_NE(pDevice->GetTexture(), nullptr);
        EXPECT_EQ(renderer.m_sName, "VnImageCaptureDeviceDummy");
        EXPECT_EQ(renderer.m_uWidth, 16u);
        EXPECT_EQ(renderer.m_uHeight, 16u);
        EXPECT_EQ(renderer.m_uFlags, 1u);
        ASSERT_EQ(renderer.m_pixels.size(), 1024u);

        // Row 0 is 0x03C0: pixels 6 to 9 lit. Bytes blue, green, red, alpha.
        const uint8_t* p = renderer.m_pixels.data();
        const uint8_t aLit[4] = {127, 255, 127, 255}, aDark[4] = {0, 0, 0, 255};
        EXPECT_EQ(std::memcmp(p + 5 * 4, aDark, 4), 0);
        EXPECT_EQ(std::memcmp(p + 6 * 4, aLit, 4), 0);
        EXPECT_EQ(std::memcmp(p + 9 * 4, aLit, 4), 0);
        EXPECT_EQ(std::memcmp(p + 10 * 4, aDark, 4), 0);
        // Row 10 is 0x23C4: pixels 2, 6-9 and 13; the last pixel of the image is dark.
        const uint8_t* pRow10 = p + 10 * 16 * 4;
        for (int x : {2, 6, 7, 8, 9, 13}) EXPECT_EQ(std::memcmp(pRow10 + x * 4, aLit, 4), 0) << x;
        for (int x : {0, 1, 3, 5, 10, 12, 14, 15}) EXPECT_EQ(std::memcmp(pRow10 + x * 4, aDark, 4), 0) << x;
        EXPECT_EQ(std::memcmp(p + 255 * 4, aDark, 4), 0);
        // 50 lit pixels in all, counted from the row masks by hand.
        int iLit = 0;
        for (size_t i = 0; i < 1024; i += 4) iLit += renderer.m_pixels[i + 1] == 255;
        EXPECT_EQ(iLit, 50);

        // Debug drawing shows the texture at the origin, 200 x 200, untinted.
        manager.DebugRender();
        ASSERT_EQ(renderer.m_draws.size(), 1u);
        EXPECT_EQ(renderer.m_draws[0].m_pTexture, pDevice->GetTexture());
        EXPECT_EQ(renderer.m_draws[0].m_fX, 0.0f);
        EXPECT_EQ(renderer.m_draws[0].m_fY, 0.0f);
        EXPECT_EQ(renderer.m_draws[0].m_fWidth, 200.0f);
        EXPECT_EQ(renderer.m_draws[0].m_fHeight, 200.0f);
        EXPECT_EQ(renderer.m_draws[0].m_uColour, 0xFFFFFFFFu);

        // A second Init releases the first texture.
        pDevice->Init();
        EXPECT_EQ(g_iTexturesDestroyed, 1);
        manager.Cleanup();
        EXPECT_EQ(manager.GetDeviceCount(), 0u);
        EXPECT_EQ(g_iTexturesDestroyed, 2);
    }
}

TEST(ImageCapture, WithoutARendererTheDummyHasNoTextureAndDrawsNothing)
{
    ASSERT_EQ(VnGetImageCaptureRenderer(), nullptr);
    VnImageCaptureManager manager;
    manager.OnInit();
    ASSERT_EQ(manager.GetDeviceCount(), 1u);
    EXPECT_EQ(manager.GetDevice(0)->GetTexture(), nullptr);
    manager.DebugRender(); // nothing to draw with, nothing drawn
    FakeRenderer renderer; // installed after Init: the device still has no texture
    manager.DebugRender();
    EXPECT_TRUE(renderer.m_draws.empty());
}

TEST(ImageCapture, DevicesCaptureOnEveryThirdFrameOfSixteenMilliseconds)
{
    std::vector<std::string> log;
    VnImageCaptureManager manager;
    manager.AddDevice(new CountingDevice(log));
    manager.AddDevice(new CountingDevice(log));
    EXPECT_EQ(manager.GetDevice(1)->GetIndex(), 1);
    EXPECT_NEAR(manager.GetCaptureInterval(), 0.0333333f, 1e-6f);

    // Frames of 0.016 s: the timer starts at 0, so frame 1 captures and sets it
    // to 0.0333; frames 2 and 3 leave 0.0173 and 0.0013; frame 4 captures.
    std::vector<int> captureFrames;
    for (int iFrame = 1; iFrame <= 10; ++iFrame) {
        const size_t uBefore = log.size();
        manager.Advance(0.016f);
        if (log.size() != uBefore) {
            captureFrames.push_back(iFrame);
            // Every device, in list order.
            EXPECT_EQ(log.size() - uBefore, 2u);
            EXPECT_EQ(log[uBefore], "capture 0");
            EXPECT_EQ(log[uBefore + 1], "capture 1");
        }
    }
    EXPECT_EQ(captureFrames, (std::vector<int>{1, 4, 7, 10}));
    EXPECT_NEAR(manager.GetCaptureTimer(), 0.0333333f, 1e-6f); // reset, not 0.0333 - 0.0147

    // A broken delta does not stop capturing for good.
    manager.Advance(std::nanf(""));
    manager.Advance(0.04f);
    EXPECT_EQ(log.back(), "capture 1");

    log.clear();
    manager.Cleanup();
    EXPECT_EQ(log, (std::vector<std::string>{"stop 0", "stop 1"}));
    manager.Advance(1.0f); // no devices left, nothing called
    EXPECT_EQ(log.size(), 2u);
}
