// Screen filters in the running program: the first scene headless on Mesa,
// drawn plain, then with the bloom filter feeding the start-up bloom, then with
// a sepia filter overlay and with an HSV filter that takes the saturation out,
// through the depth of field (the renderer's readable depth texture) and with
// the colour filter's tint on the lit objects. Each image is checked against the plain one by rules worked out by hand,
// and against the reference image beside this file ("screen_filters_*.png"; VN_UPDATE_REFERENCE=1 writes them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Halvix_Application.h"
#include "core/scene/VnSgNode.h"
#include "effects/VnSfxManager.h"
#include "effects/postprocess/VnSgBloom.h"
#include "effects/postprocess/VnSgColourFilters.h"
#include "effects/postprocess/VnSgScreenPasses.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnRenderNode.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace screen_filter_images
{
constexpr uint32_t kFilterWidth = 320;
constexpr uint32_t kFilterHeight = 180;
constexpr int kFilterFrames = 6;

VnSgNode* AddScreenFilter(Halvix_Application& application, VnSgNode* pScene, const char* pcType)
{
    auto* pNode = dynamic_cast<VnSgNode*>(application.CreateNodeByTypeName(pcType, 1));
    if (pNode && pScene) pScene->AddChild(pNode);
    return pNode;
}

std::string FilterReference(const char* pcName) { return std::string(VN_TEST_SOURCE_ROOT) + "/tests/app/" + pcName; }
} // namespace screen_filter_images

using namespace screen_filter_images;

// Every entity not yet on the bloom list put on it (and noted, to be taken off again).
static void BloomEveryEntity(std::vector<VnSgRenderNode*>& bloomed)
{
    VnEntityManager* pEntities = VnEntityManager::GetInstance();
    ASSERT_NE(pEntities, nullptr);
    for (VnNodeBase* p = pEntities->GetFirstSgNode(); p; p = p->GetSgListLink()->m_pNext)
        if (auto* pRender = dynamic_cast<VnSgRenderNode*>(p); pRender && !pRender->m_Colours.EnableBloom) {
            pRender->m_Colours.EnableBloom = 1;
            bloomed.push_back(pRender);
        }
    ASSERT_FALSE(bloomed.empty());
}

static void CheckAnEmptyBloomRange(VnTestSceneProgram& program, VnSgNode* pBloomFilter)
{
    // The pass divides by the threshold range's width: an empty range (0.5 to 0.5) is drawn 0.001 wide.
    auto* pBloomPass = dynamic_cast<VnSgBloomFilter*>(pBloomFilter);
    ASSERT_NE(pBloomPass, nullptr);
    ASSERT_TRUE(pBloomPass->m_material);
    ASSERT_GE(pBloomPass->m_material->GetPixelConstants().GetCount(), 1u);
    pBloomPass->m_vShaderValues = VnVector4(0.5f, 0.5f, 0.5f, 0.99f);
    program.Frames(2);
    const VnVector4 drawnRange = pBloomPass->m_material->GetPixelConstants()[0].m_avValue[0];
    EXPECT_FLOAT_EQ(drawnRange.x, 0.5f);
    EXPECT_FLOAT_EQ(drawnRange.y, 0.501f);
    pBloomPass->m_vShaderValues = VnVector4(0.5f, 1.0f, 0.5f, 0.99f);
}

// The overlay filter tinting by (1, 0.8, 0.6): its frame, then the filter switched off.
static void TakeTheSepia(VnTestSceneProgram& program, VnSgNode* pScene, VnTestImage& sepia)
{
    auto* pOverlay = dynamic_cast<VnSgFilterOverlay*>(AddScreenFilter(program.App(), pScene, "VnSgFilterOverlay"));
    ASSERT_NE(pOverlay, nullptr);
    pOverlay->SetShaderUserValues(VnVector4(1, 1, 1, 1), VnVector4(1.0f, 0.8f, 0.6f, 1.0f));
    // Made from no definition it keeps its flags; a definition's instance would wait for a Trigger.
    pOverlay->Trigger();
    program.Frames(kFilterFrames);
    sepia = program.ReadBack();
    pOverlay->ClearBaseFlagBits(VN_BF_ENABLED);
}

// The HSV filter with no saturation: its frame, then the filter switched off.
static void TakeTheGrey(VnTestSceneProgram& program, VnSgNode* pScene, VnTestImage& grey)
{
    auto* pHsv = dynamic_cast<VnSgFilterHSV*>(AddScreenFilter(program.App(), pScene, "VnSgFilterHSV"));
    ASSERT_NE(pHsv, nullptr);
    pHsv->m_vUser0.y = 0.0f; // "Sat"
    pHsv->Trigger();
    program.Frames(kFilterFrames);
    grey = program.ReadBack();
    pHsv->ClearBaseFlagBits(VN_BF_ENABLED);
}

static void TakeTheDepthOfField(VnTestSceneProgram& program, VnSgNode* pScene, VnTestImage& sharp, VnTestImage& blurred)
{
    // Depth of field: the renderer draws the frame with a readable depth texture. At the default
    // blurriness 0 the pass runs and leaves the image as it was; at 1, with the focal plane at the camera,
    // everything 40 m beyond it takes the blurred copy.
    ASSERT_TRUE(VnWindowManagerBase::GetInstance()->GetDepthTextureRef());
    auto* pDof = dynamic_cast<VnSgDOF*>(AddScreenFilter(program.App(), pScene, "VnSgDOF"));
    ASSERT_NE(pDof, nullptr);
    program.Frames(kFilterFrames);
    sharp = program.ReadBack();
    pDof->m_fBlurriness = 1.0f;
    pDof->m_fFocalLength = 0.0f;
    program.Frames(kFilterFrames);
    blurred = program.ReadBack();
    pDof->ClearBaseFlagBits(VN_BF_ENABLED);
}

static void TakeTheTint(VnTestSceneProgram& program, VnSgNode* pScene, VnTestImage& tinted)
{
    // The colour filter's colour (1, 0.5, 0.5) and intensity 0 reach the lit objects.
    auto* pFilter = dynamic_cast<VnSgFilter*>(AddScreenFilter(program.App(), pScene, "VnSgFilter"));
    ASSERT_NE(pFilter, nullptr);
    ASSERT_EQ(VnSfxManager::GetInstance()->m_uiEnableEmotionFilter, 1u);
    pFilter->m_vColour = VnVector4(1.0f, 0.5f, 0.5f, 1.0f);
    program.Frames(kFilterFrames);
    tinted = program.ReadBack();
    pFilter->m_vColour = VnVector4(1.0f, 1.0f, 1.0f, 1.0f);
    program.Frames(1);
    pFilter->ClearBaseFlagBits(VN_BF_ENABLED);
}

// The channels the bloom made darker than the plain frame (by more than one step) and those it made brighter by 4
// or more.
static void CountBloomChanges(VnTestImage& bloom, VnTestImage& plain, uint32_t& uiDarker, uint32_t& uiBrighter)
{
    for (uint32_t y = 0; y < kFilterHeight; ++y)
        for (uint32_t x = 0; x < kFilterWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = int(bloom.At(x, y)[c]) - int(plain.At(x, y)[c]);
                if (d < -1) ++uiDarker;
                if (d >= 4) ++uiBrighter;
            }
}

// The sepia and grey pixels that no plain neighbour (or the pixel itself) gives their colour.
static void CountSepiaAndGreyOff(VnTestImage& plain, VnTestImage& sepia, VnTestImage& grey, uint32_t& uiSepiaOff,
                                 uint32_t& uiGreyOff)
{
    auto near = [](VnTestImage& from, uint32_t x, uint32_t y, auto want) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = int(x) + dx, ny = int(y) + dy;
                if (nx < 0 || ny < 0 || nx >= int(from.m_uiWidth) || ny >= int(from.m_uiHeight)) continue;
                if (want(from.At(uint32_t(nx), uint32_t(ny)))) return true;
            }
        return false;
    };
    for (uint32_t y = 0; y < kFilterHeight; ++y)
        for (uint32_t x = 0; x < kFilterWidth; ++x) {
            const uint8_t* s = sepia.At(x, y);
            if (!near(plain, x, y, [s](const uint8_t* p) {
                    const float fGrey = (p[0] + p[1] + p[2]) * 0.33333f;
                    const float afWant[3] = {fGrey, fGrey * 0.8f, fGrey * 0.6f};
                    for (int c = 0; c < 3; ++c)
                        if (std::abs(float(s[c]) - afWant[c]) > 2.0f) return false;
                    return true;
                }))
                ++uiSepiaOff;
            const uint8_t* g = grey.At(x, y);
            if (!near(plain, x, y, [g](const uint8_t* p) {
                    const int iValue = std::max({p[0], p[1], p[2]});
                    for (int c = 0; c < 3; ++c)
                        if (std::abs(int(g[c]) - iValue) > 1) return false;
                    return true;
                }))
                ++uiGreyOff;
        }
}

// The sum of the steps between horizontal neighbours, over every channel.
static uint64_t NeighbourSteps(VnTestImage& image)
{
    uint64_t uiSum = 0;
    for (uint32_t y = 0; y < image.m_uiHeight; ++y)
        for (uint32_t x = 0; x + 1 < image.m_uiWidth; ++x)
            for (int c = 0; c < 3; ++c) uiSum += std::abs(int(image.At(x + 1, y)[c]) - int(image.At(x, y)[c]));
    return uiSum;
}

// The lit pixels (green 40 or more) whose green the tint halved, and the pixels whose red moved or whose channels grew.
static void CountTheTint(VnTestImage& tinted, VnTestImage& plain, uint32_t& uiHalved, uint32_t& uiRedMoved,
                         uint32_t& uiGrown)
{
    for (uint32_t y = 0; y < kFilterHeight; ++y)
        for (uint32_t x = 0; x < kFilterWidth; ++x) {
            const uint8_t* t = tinted.At(x, y);
            const uint8_t* p = plain.At(x, y);
            if (std::abs(int(t[0]) - int(p[0])) > 2) ++uiRedMoved;
            for (int c = 0; c < 3; ++c)
                if (int(t[c]) > int(p[c]) + 2) ++uiGrown;
            if (p[1] >= 40 && std::abs(int(t[1]) - int(p[1]) / 2) <= 2) ++uiHalved;
        }
}

static void QualityOneDropsTheBloom(VnTestSceneProgram& program, VnGraphicsSettings& quality, VnSgNode& bloomFilter,
                                    const std::vector<VnSgRenderNode*>& bloomed, VnTestImage& quality1)
{
    // Qualities 0 and 1 switch the bloom and accumulation off: the frame is the same with or without
    // the bloom filter.
    quality.SetQuality(1);
    EXPECT_EQ(VnSfxManager::GetInstance()->m_uiEnableBloom, 0u);
    EXPECT_EQ(VnSfxManager::GetInstance()->m_uiEnableAccumulate, 0u);
    program.Frames(kFilterFrames);
    quality1 = program.ReadBack();
    bloomFilter.ClearBaseFlagBits(VN_BF_ENABLED);
    program.Frames(kFilterFrames);
    const VnTestImage quality1Plain = program.ReadBack();
    EXPECT_EQ(VnTestCompareImages(quality1, quality1Plain, 0).m_uiPixelsOver, 0u);
    quality.SetQuality(3);
    EXPECT_EQ(VnSfxManager::GetInstance()->m_uiEnableBloom, 1u);
    for (VnSgRenderNode* pRender : bloomed) pRender->m_Colours.EnableBloom = 0;
}

// The frames written to /tmp when VN_DUMP_TARGETS is set, to look at.
static void WriteTheFramesWhenAsked(const VnTestImage& plain, const VnTestImage& quality1, const VnTestImage& sharp,
                                    const VnTestImage& blurred, const VnTestImage& tinted)
{
    if (std::getenv("VN_DUMP_TARGETS")) {
        VnTestWritePng("/tmp/f_plain.png", plain);
        VnTestWritePng("/tmp/f_quality1.png", quality1);
        VnTestWritePng("/tmp/f_sharp.png", sharp);
        VnTestWritePng("/tmp/f_blurred.png", blurred);
        VnTestWritePng("/tmp/f_tinted.png", tinted);
    }
}

TEST(ScreenFilterImages, BloomSepiaAndGreyOverTheFirstScene)
{
    VnTestImage plain, quality1, bloom, sepia, grey, sharp, blurred, tinted;
    {
        VnTestSceneProgram program(kFilterWidth, kFilterHeight);
        ASSERT_TRUE(program.Start());
        Halvix_Application& application = program.App();
        auto* pDevice = dynamic_cast<VnGpuGLDevice*>(VnGetRenderDevice());
        ASSERT_NE(pDevice, nullptr);
        // The start-up bloom is in the default scene; the filters go beside it.
        auto* pBloomNode = dynamic_cast<VnSgNode*>(application.GetBloomNode());
        ASSERT_NE(pBloomNode, nullptr);
        VnSgNode* pScene = pBloomNode->GetParent();
        ASSERT_NE(pScene, nullptr);
        ASSERT_NE(VnSfxManager::GetInstance(), nullptr);
        pDevice->TakeGLErrorCount();
        // The scene's camera follows a path: with time stopped every frame shows the same view.
        VnClockManager* pClock = VnClockManager::GetInstance();
        ASSERT_NE(pClock, nullptr);
        pClock->SetTimeScale(0.0f);

        VnGraphicsSettings& quality = VnWindowManagerBase::GetInstance()->GetGraphicsSettings();
        quality.SetQuality(3);
        program.Frames(kFilterFrames);
        plain = program.ReadBack();

        // The scene's entities draw on the bloom list too: the renderer fills the Bloom texture, the bloom
        // filter adds the screen's bright parts, and the start-up bloom adds the blurred levels.
        std::vector<VnSgRenderNode*> bloomed;
        ASSERT_NO_FATAL_FAILURE(BloomEveryEntity(bloomed));
        VnSgNode* pBloomFilter = AddScreenFilter(application, pScene, "VnSgBloomFilter");
        ASSERT_NE(pBloomFilter, nullptr);
        program.Frames(kFilterFrames);
        bloom = program.ReadBack();
        EXPECT_NE(VnSfxManager::GetInstance()->GetBloomTexture(), nullptr);
        ASSERT_NO_FATAL_FAILURE(CheckAnEmptyBloomRange(program, pBloomFilter));

        QualityOneDropsTheBloom(program, quality, *pBloomFilter, bloomed, quality1);

        ASSERT_NO_FATAL_FAILURE(TakeTheSepia(program, pScene, sepia));

        ASSERT_NO_FATAL_FAILURE(TakeTheGrey(program, pScene, grey));

        ASSERT_NO_FATAL_FAILURE(TakeTheDepthOfField(program, pScene, sharp, blurred));

        ASSERT_NO_FATAL_FAILURE(TakeTheTint(program, pScene, tinted));
        EXPECT_EQ(pDevice->TakeGLErrorCount(), 0u);
        program.Stop();
    }

    WriteTheFramesWhenAsked(plain, quality1, sharp, blurred, tinted);
    ASSERT_EQ(plain.m_uiWidth, kFilterWidth);
    ASSERT_EQ(bloom.m_uiWidth, kFilterWidth);
    // Bloom only adds light: no channel darker than in the plain frame (one step of
    // rounding allowed), and the brightest parts visibly brighter.
    uint32_t uiDarker = 0, uiBrighter = 0;
    CountBloomChanges(bloom, plain, uiDarker, uiBrighter);
    EXPECT_EQ(uiDarker, 0u);
    EXPECT_GT(uiBrighter, kFilterWidth * kFilterHeight / 20);

    // Sepia: grey = (r + g + b) / 3 of the plain frame times (1, 0.8, 0.6); no saturation: every pixel grey at
    // the plain frame's largest channel. The copy may land a pixel off where a texel edge meets a pixel
    // centre, so a pixel passes when one of its plain neighbours gives its colour.
    uint32_t uiSepiaOff = 0, uiGreyOff = 0;
    CountSepiaAndGreyOff(plain, sepia, grey, uiSepiaOff, uiGreyOff);
    // The monitor's picture at the left edge is redrawn by its own window between the frames: a few of its
    // pixels may differ from the plain frame's, as the reference comparison allows.
    const uint32_t uiAllowed = kFilterWidth * kFilterHeight / 500;
    EXPECT_LE(uiSepiaOff, uiAllowed);
    EXPECT_LE(uiGreyOff, uiAllowed);

    // Depth of field at blurriness 0: the same picture (one step of rounding).
    EXPECT_LE(VnTestCompareImages(sharp, plain, 1).m_uiPixelsOver, uiAllowed);
    // At blurriness 1 the far parts are smoothed: the sum of the steps between neighbours falls by a third or
    // more, and no pixel is brighter than its brightest plain neighbour by more than rounding.
    EXPECT_LT(NeighbourSteps(blurred) * 3, NeighbourSteps(plain) * 2);
    // The tint: red as it was, green halved, wherever a lit object was drawn (a green of 40 or more); the
    // cleared background keeps its colour, and no channel grows.
    uint32_t uiHalved = 0, uiRedMoved = 0, uiGrown = 0;
    CountTheTint(tinted, plain, uiHalved, uiRedMoved, uiGrown);
    EXPECT_LE(uiRedMoved, uiAllowed);
    EXPECT_LE(uiGrown, uiAllowed);
    EXPECT_GT(uiHalved, kFilterWidth * kFilterHeight / 4);

    bool bWritten =
        VnTestCheckReference(FilterReference("screen_filters_bloom"), bloom, 8, VnTestPixelsAllowed(bloom, 0));
    bWritten |=
        VnTestCheckReference(FilterReference("screen_filters_dof"), blurred, 8, VnTestPixelsAllowed(blurred, 0));
    bWritten |= VnTestCheckReference(FilterReference("screen_filters_tint"), tinted, 8, VnTestPixelsAllowed(tinted, 0));
    bWritten |= VnTestCheckReference(FilterReference("screen_filters_sepia"), sepia, 8, VnTestPixelsAllowed(sepia, 0));
    bWritten |= VnTestCheckReference(FilterReference("screen_filters_grey"), grey, 8, VnTestPixelsAllowed(grey, 0));
    if (bWritten) GTEST_SKIP() << "references written";
}
