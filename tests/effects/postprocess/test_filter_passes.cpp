// The screen filters' passes as the renderer runs them: the effects manager's Bloom, Glow and Accumulate textures and
// the filters' pooled targets made by the texture manager on a recording device (a 1280 x 720 back buffer), and every
// blit the passes ask for written down by a blit manager that only records: which texture goes into which target, at
// what size and colour, and what each material holds when its quad is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/object/VnAttribute.h"
#include "core/object/VnNodeRef.h"
#include "effects/VnEffectsTypes.h"
#include "effects/VnSfxManager.h"
#include "effects/postprocess/VnPostFx.h"
#include "effects/postprocess/VnSgBloom.h"
#include "effects/postprocess/VnSgColourFilters.h"
#include "effects/postprocess/VnSgScreenPasses.h"
#include "platform/files/VnFileManager.h"
#include "render/core/VnBlitManager.h"
#include "render/core/VnPostProcessManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnResTexture.h"
#include "tests/support/engine/VnTestTempDataRoot.h"
#include "tests/support/engine/VnTestTextureWorld.h"
#include "tests/support/engine/VnTestWindowManager.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace filterpasses
{
// A texture as the record names it: the manager's screen textures by name, pool targets by their
// kind and real size ("12:160x90"), anything else "?".
std::string Name(const VnNodeBase* pNode)
{
    if (!pNode) return "-";
    const auto* pTexture = dynamic_cast<const VnDefTextureNode*>(pNode);
    uint32_t w = 0, h = 0;
    if (pTexture) VnPostFx::TextureSize(pTexture, w, h);
    const char* pcName = pNode->GetName() ? pNode->GetName() : "";
    unsigned uiKind = 0;
    char ac[64];
    if (std::sscanf(pcName, "VnScreenSizeTarget[%u]", &uiKind) == 1) {
        std::snprintf(ac, sizeof(ac), "%u:%ux%u", uiKind, w, h);
        return ac;
    }
    return pcName;
}

class RecordingBlits : public VnBlitManager
{
public:
    void CopyRenderTarget(VnNodeBase* pTexture) override { m_log.push_back("copy>" + Name(pTexture)); }
    void DrawQuad(uint32_t uiColour, const float* pf, float fWidth, float fHeight) override
    {
        char ac[96];
        std::snprintf(ac, sizeof(ac), "quad %08X %g,%g %gx%g into ", uiColour, pf[0], pf[1], fWidth, fHeight);
        m_log.push_back(ac + Into() + Watched());
    }
    // A draw's position when it is not the plain half-texel one.
    static std::string Offset(const float* pf)
    {
        if (pf[0] == -0.5f && pf[1] == -0.5f) return "";
        char ac[48];
        std::snprintf(ac, sizeof(ac), " at %g,%g", pf[0], pf[1]);
        return ac;
    }
    // The texture being rendered into, else the screen.
    std::string Into() const
    {
        VnSfxManager* pSfx = VnSfxManager::GetInstance();
        if (pSfx)
            for (VnDefRenderTextureNode* p :
                 {pSfx->GetBloomTexture(), pSfx->GetGlowTexture(), pSfx->GetAccumulateTexture()})
                if (p && p->IsRendering()) return Name(p);
        if (VnPostProcessManager* pPool = VnPostProcessManager::GetInstance())
            for (uint32_t k = 0; k < VN_POST_TARGET_KINDS; ++k)
                for (uint32_t c = 0; c < VN_POST_TARGET_CLASSES; ++c)
                    if (auto* p = dynamic_cast<VnDefRenderTextureNode*>(pPool->PeekTarget(k, 1u << c));
                        p && p->IsRendering())
                        return Name(p);
        return "screen";
    }
    // The watched material's program, first layer and two constants (render copy).
    std::string Watched() const
    {
        std::string s;
        for (VnDefMaterialNode* p : m_apWatch) s += Watched(p);
        return s;
    }
    static std::string Watched(VnDefMaterialNode* m_pWatch)
    {
        const uint32_t w = m_pWatch->m_auiShaderWords[0];
        char ac[160];
        const VnVector4 c0 = Constant(m_pWatch, 0), c1 = Constant(m_pWatch, 1);
        std::snprintf(ac, sizeof(ac), " | %s%u %s c0 %g,%g,%g,%g c1 %g,%g,%g,%g", (w & 1u) ? "fx" : "std",
                      (w >> 1) & 0x7FFu,
                      Name(m_pWatch->GetLayerCount() ? m_pWatch->GetLayerTexture(0).Get() : nullptr).c_str(), c0.x,
                      c0.y, c0.z, c0.w, c1.x, c1.y, c1.z, c1.w);
        return ac;
    }
    static VnVector4 Constant(VnDefMaterialNode* m_pWatch, uint32_t i)
    {
        auto& constants = m_pWatch->GetPixelConstants();
        return i < constants.GetCount() ? constants[i].m_avValue[0] : VnVector4(-1, -1, -1, -1);
    }
    std::vector<VnDefMaterialNode*> m_apWatch;
    void DrawTextureMasked(VnNodeBase* pTexture, VnNodeBase* pTarget, uint32_t uiMask, uint32_t uiBlend,
                           uint32_t uiColour, const float* pf, float fWidth, float fHeight, int) override
    {
        char ac[64];
        std::snprintf(ac, sizeof(ac), " mask %u blend %u %08X %gx%g", uiMask, uiBlend, uiColour, fWidth, fHeight);
        m_log.push_back("draw " + Name(pTexture) + ">" + Name(pTarget) + ac + Offset(pf));
    }
    void DrawTextureUV(VnNodeBase* pTexture, VnNodeBase* pTarget, uint32_t uiBlend, uint32_t uiColour, const float* pf,
                       float fWidth, float fHeight, const float* pfUv, int, uint32_t uiMask) override
    {
        char ac[256];
        std::snprintf(ac, sizeof(ac), " mask %u blend %u %08X %g,%g %gx%g uv %g,%g %g,%g", uiMask, uiBlend, uiColour,
                      pf[0], pf[1], fWidth, fHeight, pfUv[0], pfUv[1], pfUv[2], pfUv[3]);
        m_log.push_back("drawuv " + Name(pTexture) + ">" + Name(pTarget) + ac);
    }
    void FillBlend(uint32_t uiMask, uint32_t uiColour, uint32_t) override
    {
        char ac[48];
        std::snprintf(ac, sizeof(ac), "fill %u %08X", uiMask, uiColour);
        m_log.push_back(ac);
    }
    std::vector<std::string> m_log;
};

class FilterPasses : public VnTestTextureWorld
{
protected:
    FilterPasses() : VnTestTextureWorld(1280, 720) {}
    void SetUp() override
    {
        VnTestTextureWorld::SetUp();
        if (HasFatalFailure()) return;
        // The materials' shaders go into the shader cache under the data root: a folder of the test's own, not the
        // folder the program was started in.
        VnFileManager* pFiles = VnFileManager::GetInstance();
        ASSERT_NE(pFiles, nullptr);
        ASSERT_NO_FATAL_FAILURE(VnTestJoinTempRoot(m_pRoot, *pFiles, "vn_filter_passes"));
        m_pSavedWindows = VnWindowManagerBase::ms_pInstance;
        m_pSavedSfx = VnSfxManager::ms_pInstance;
        m_pSavedBlits = VnBlitManager::ms_pInstance;
        m_pSavedPool = VnPostProcessManager::ms_pInstance;
        m_pSavedMaterials = VnMaterialManager::ms_pInstance;
        m_pWindows = new VnTestWindowManager();
        m_pWindows->AddRef();
        m_pWindows->SetDefaultTargetSize(1280, 720);
        VnWindowManagerBase::ms_pInstance = m_pWindows;
        m_window = new VnTestWindow(nullptr);
        m_pWindows->SetCurrentWindow(m_window.Get());
        m_pBlits = new RecordingBlits();
        m_pBlits->AddRef();
        VnBlitManager::ms_pInstance = m_pBlits;
        m_pPool = new VnPostProcessManager();
        m_pPool->AddRef();
        VnPostProcessManager::ms_pInstance = m_pPool;
        m_pMaterials = new VnMaterialManager();
        m_pMaterials->AddRef();
        VnMaterialManager::ms_pInstance = m_pMaterials;
        ASSERT_EQ(m_pMaterials->Open(), 1);
        // The blit manager's own quad material, which the motion blur draws with.
        ASSERT_EQ(m_pBlits->OnInit(), 1);
        VnSfxManager::ms_pInstance = &m_sfx;
    }
    void TearDown() override
    {
        if (m_pWindows) {
            m_pWindows->SetCurrentWindow(nullptr);
            m_window = nullptr;
            m_sfx.Cleanup();
            m_pPool->ReleaseTargets();
            m_pBlits->Cleanup();
            m_pMaterials->Close();
            VnWindowManagerBase::ms_pInstance = m_pSavedWindows;
            VnSfxManager::ms_pInstance = m_pSavedSfx;
            VnBlitManager::ms_pInstance = m_pSavedBlits;
            VnPostProcessManager::ms_pInstance = m_pSavedPool;
            VnMaterialManager::ms_pInstance = m_pSavedMaterials;
            m_pMaterials->ReleaseRef();
            m_pPool->ReleaseRef();
            m_pBlits->ReleaseRef();
            m_pWindows->ReleaseRef();
        }
        VnTestTextureWorld::TearDown();
    }

    std::vector<std::string>& Log() { return m_pBlits->m_log; }

    VnManagerBase* m_pSavedWindows = nullptr;
    VnManagerBase* m_pSavedSfx = nullptr;
    VnManagerBase* m_pSavedBlits = nullptr;
    VnManagerBase* m_pSavedPool = nullptr;
    VnManagerBase* m_pSavedMaterials = nullptr;
    VnTestWindowManager* m_pWindows = nullptr;
    RecordingBlits* m_pBlits = nullptr;
    VnPostProcessManager* m_pPool = nullptr;
    VnMaterialManager* m_pMaterials = nullptr;
    VnSfxManager m_sfx;
    VnTNodeRef<VnTestWindow> m_window;
    std::unique_ptr<VnTestTempFolder> m_pRoot;
};

std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& line : v) s += line + "\n";
    return s;
}

#define EXPECT_LOG(want) EXPECT_EQ(Joined(Log()), Joined(want))

// A shake blur of radius 10 over 2 s in two steps, not yet triggered.
VnTNodeRef<VnSgMotionBlur> ShakeBlur()
{
    VnTNodeRef<VnSgMotionBlur> blur(new VnSgMotionBlur());
    blur->m_uiBlurType = 2;
    blur->m_fRadius = 10.0f;
    blur->m_fShakeLength = 2.0f;
    blur->m_uiExpansionBlurCount = 2;
    return blur;
}
} // namespace filterpasses

using namespace filterpasses;

// 1280 x 720: the Bloom texture goes into levels of 160 x 90, 80 x 45, 40 x 22 and 20 x 11 pixels (each from
// the one before), each blurred once across into its kind-11 scratch and down again with the Gaussian weights
// at 0.25, 0.5, 0.75 and 1 (sigma 0.8, times 0.4) and a step of one texel; then the four levels are added on
// screen, tinted by FinalBloomColourM1 (0.1, 0.1, 0.1, 1).
TEST_F(FilterPasses, TheBloomChainDrawsFourLevelsAndAddsThemOnScreen)
{
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    ASSERT_NE(m_sfx.GetBloomTexture(), nullptr);
    VnTNodeRef<VnSgBloom> bloom(new VnSgBloom());
    ASSERT_EQ(bloom->OnInit(), 1);
    m_pBlits->m_apWatch = {bloom->m_blur.Get()};
    m_window->SetFlags(VN_WF_BLOOM_DRAWN, VN_WF_BLOOM_DRAWN);
    Log().clear();
    bloom->PrepareRender();
    const std::string w = " c1 0.189965,0.16408,0.128537,0.0913245";
    const std::vector<std::string> want = {
        "draw VnBloomTexture>12:160x90 mask 15 blend 2 FFFFFFFF 160x90",
        "quad FFFFFFFF -0.5,-0.5 160x90 into 11:160x90 | fx15 12:160x90 c0 0.00625,0.0111111,0,0" + w,
        "quad FFFFFFFF -0.5,-0.5 160x90 into 12:160x90 | fx16 11:160x90 c0 0.00625,0.0111111,0,0" + w,
        "draw 12:160x90>12:80x45 mask 15 blend 2 FFFFFFFF 80x45",
        "quad FFFFFFFF -0.5,-0.5 80x45 into 11:80x45 | fx15 12:80x45 c0 0.0125,0.0222222,0,0" + w,
        "quad FFFFFFFF -0.5,-0.5 80x45 into 12:80x45 | fx16 11:80x45 c0 0.0125,0.0222222,0,0" + w,
        "draw 12:80x45>12:40x22 mask 15 blend 2 FFFFFFFF 40x22",
        "quad FFFFFFFF -0.5,-0.5 40x22 into 11:40x22 | fx15 12:40x22 c0 0.025,0.0454545,0,0" + w,
        "quad FFFFFFFF -0.5,-0.5 40x22 into 12:40x22 | fx16 11:40x22 c0 0.025,0.0454545,0,0" + w,
        "draw 12:40x22>12:20x11 mask 15 blend 2 FFFFFFFF 20x11",
        "quad FFFFFFFF -0.5,-0.5 20x11 into 11:20x11 | fx15 12:20x11 c0 0.05,0.0909091,0,0" + w,
        "quad FFFFFFFF -0.5,-0.5 20x11 into 12:20x11 | fx16 11:20x11 c0 0.05,0.0909091,0,0" + w,
    };
    std::vector<std::string> blurs(Log().begin(), Log().begin() + std::min<size_t>(Log().size(), 12));
    EXPECT_EQ(Joined(blurs), Joined(want));
    // The composite, level by level, onto the screen.
    m_pBlits->m_apWatch = {bloom->m_composite.Get()};
    m_window->SetFlags(VN_WF_BLOOM_DRAWN, VN_WF_BLOOM_DRAWN);
    Log().clear();
    bloom->PrepareRender();
    ASSERT_EQ(Log().size(), 16u);
    const std::vector<std::string> composite(Log().begin() + 12, Log().end());
    const std::string t = " c0 0.1,0.1,0.1,1 c1 1,1,1,1";
    EXPECT_EQ(Joined(composite), Joined({"quad FFFFFFFF 0,0 1000x1000 into screen | fx20 12:160x90" + t,
                                         "quad FFFFFFFF 0,0 1000x1000 into screen | fx20 12:80x45" + t,
                                         "quad FFFFFFFF 0,0 1000x1000 into screen | fx20 12:40x22" + t,
                                         "quad FFFFFFFF 0,0 1000x1000 into screen | fx20 12:20x11" + t}));
    // The window's bloom input was taken: the next pass without new input draws nothing.
    EXPECT_EQ(m_window->GetFlags() & VN_WF_BLOOM_DRAWN, 0u);
    Log().clear();
    bloom->PrepareRender();
    EXPECT_TRUE(Log().empty());
}

// The chain needs a target 16 pixels wide whose four levels all exist: 15 is too narrow, and 16 has a third
// level of width 0; a 1280 x 8 target has levels 1, 0, ... high. Nothing at all is drawn then.
TEST_F(FilterPasses, TheBloomChainDrawsNothingWithoutAllFourLevels)
{
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    VnTNodeRef<VnSgBloom> bloom(new VnSgBloom());
    ASSERT_EQ(bloom->OnInit(), 1);
    for (const auto& size : {std::pair<uint32_t, uint32_t>{15, 720}, {16, 720}, {1280, 8}, {1280, 63}}) {
        m_pWindows->SetTargetSize(size.first, size.second);
        m_window->SetFlags(VN_WF_BLOOM_DRAWN, VN_WF_BLOOM_DRAWN);
        Log().clear();
        bloom->PrepareRender();
        EXPECT_TRUE(Log().empty()) << size.first << " x " << size.second << "\n" << Joined(Log());
    }
    // 64 high: the last level is one pixel high.
    m_pWindows->SetTargetSize(1280, 64);
    m_window->SetFlags(VN_WF_BLOOM_DRAWN, VN_WF_BLOOM_DRAWN);
    Log().clear();
    bloom->PrepareRender();
    EXPECT_EQ(Log().size(), 16u);
}

// The bloom filter copies the screen and adds its bright part into the Bloom texture with the bright-pass
// program and its two vectors, then puts the material back to the plain program.
TEST_F(FilterPasses, TheBloomFilterAddsTheBrightScreenIntoTheBloomTexture)
{
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    VnTNodeRef<VnSgBloomFilter> filter(new VnSgBloomFilter());
    ASSERT_EQ(filter->OnInit(), 1);
    VnDefMaterialNode* pMaterial = filter->m_material.Get();
    m_pBlits->m_apWatch = {pMaterial};
    Log().clear();
    filter->PrepareRender();
    EXPECT_LOG(std::vector<std::string>({"copy>0:1280x720",
                                         "quad FFFFFFFF -0.5,-0.5 1280x720 into VnBloomTexture | fx4 0:1280x720 c0 "
                                         "0.5,1,0.5,0.99 c1 0.3,0.59,0.11,1"}));
    EXPECT_EQ(pMaterial->m_auiShaderWords[0] & 0xFFFu, 4u << 1) << "back to the plain program";

    // The range is divided by its width: empty, inverted or not a number it is held 0.001 wide.
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* pcName;
        VnVector4 values;
        const char* pcDrawn;
    };
    const Row rows[] = {
        {"empty", VnVector4(0.5f, 0.5f, 0.5f, 0.99f), "c0 0.5,0.501,0.5,0.99"},
        {"inverted", VnVector4(0.6f, 0.4f, 0.25f, 0.5f), "c0 0.6,0.601,0.25,0.5"},
        {"just wide enough", VnVector4(0.25f, 0.5f, 0.5f, 0.99f), "c0 0.25,0.5,0.5,0.99"},
        {"NaN minimum", VnVector4(fNaN, 0.8f, 0.5f, 0.99f), "c0 0.5,0.8,0.5,0.99"},
        {"NaN gain and mix", VnVector4(0.2f, 0.8f, fNaN, fNaN), "c0 0.2,0.8,0.5,0.99"},
    };
    for (const Row& row : rows) {
        filter->m_vShaderValues = row.values;
        Log().clear();
        filter->PrepareRender();
        ASSERT_EQ(Log().size(), 2u) << row.pcName;
        EXPECT_NE(Log()[1].find(row.pcDrawn), std::string::npos) << row.pcName << ": " << Log()[1];
        EXPECT_EQ(filter->m_vShaderValues.y, row.values.y) << row.pcName << ": the property keeps its value";
    }
    // Off, in a window without post effects, or without the Bloom texture: nothing.
    filter->m_vShaderValues = VnVector4(0.5f, 1.0f, 0.5f, 0.99f);
    m_sfx.m_uiEnableAdaptiveBloom = 0;
    Log().clear();
    filter->PrepareRender();
    EXPECT_TRUE(Log().empty()) << "switched off";
    m_sfx.m_uiEnableAdaptiveBloom = 1;
    m_window->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    filter->PrepareRender();
    EXPECT_TRUE(Log().empty()) << "no post effects";
    m_window->ClearBaseFlagBits(VN_BF_NO_POST_EFFECTS);
}

// The glow blurs the Glow texture at half and quarter size and adds both levels back into it, untinted;
// Composite then adds the Glow texture onto the screen.
TEST_F(FilterPasses, TheGlowBlursTwoLevelsIntoItsTextureAndCompositesItOnScreen)
{
    m_sfx.BeginGlowPass();
    m_sfx.EndGlowPass();
    ASSERT_NE(m_sfx.GetGlowTexture(), nullptr);
    VnTNodeRef<VnSgGlow> glow(new VnSgGlow());
    ASSERT_EQ(glow->OnInit(), 1);
    m_pBlits->m_apWatch = {glow->m_blur.Get()};
    Log().clear();
    glow->PrepareRender();
    const std::string w = " c1 0.189965,0.16408,0.128537,0.0913245";
    ASSERT_EQ(Log().size(), 8u) << Joined(Log());
    EXPECT_EQ(
        Joined({Log()[0], Log()[1], Log()[2], Log()[3]}),
        Joined({"draw VnGlowTexture>12:640x360 mask 15 blend 2 FFFFFFFF 640x360",
                "quad FFFFFFFF -0.5,-0.5 640x360 into 11:640x360 | fx15 12:640x360 c0 0.0015625,0.00277778,0,0" + w,
                "quad FFFFFFFF -0.5,-0.5 640x360 into 12:640x360 | fx16 11:640x360 c0 0.0015625,0.00277778,0,0" + w,
                "draw 12:640x360>12:320x180 mask 15 blend 2 FFFFFFFF 320x180"}));
    EXPECT_NE(Log()[4].find("into 11:320x180 | fx15 12:320x180 c0 0.003125,0.00555556,0,0"), std::string::npos)
        << Log()[4];

    m_pBlits->m_apWatch = {glow->m_composite.Get()};
    Log().clear();
    // The Glow texture is read filtered (2 in the minify and magnify fields, bits 0-3: 0xA) while it is blurred
    // and, mipmapped too (2 in bits 4-5: 0x2A), when it is laid on the screen.
    VnDefRenderTextureNode* pGlow = m_sfx.GetGlowTexture();
    pGlow->m_uiSamplingState &= ~0x3Fu;
    glow->PrepareRender();
    EXPECT_EQ(pGlow->m_uiSamplingState & 0x3Fu, 0xAu);
    glow->Composite();
    EXPECT_EQ(pGlow->m_uiSamplingState & 0x3Fu, 0x2Au);
    ASSERT_EQ(Log().size(), 9u) << Joined(Log());
    const std::string t = " c0 1,1,1,1 c1 1,1,1,1";
    EXPECT_EQ(Joined({Log()[6], Log()[7], Log()[8]}),
              Joined({"quad FFFFFFFF -0.5,-0.5 1280x720 into VnGlowTexture | fx20 12:640x360" + t,
                      "quad FFFFFFFF -0.5,-0.5 1280x720 into VnGlowTexture | fx20 12:320x180" + t,
                      "quad FFFFFFFF 0,0 1000x1000 into screen | fx20 VnGlowTexture" + t}));
    EXPECT_FALSE(m_sfx.GetGlowTexture()->IsRendering());
    // Textures off: neither the chain nor the composite draws.
    m_pWindows->m_uiRenderDebugWord = 2;
    Log().clear();
    glow->PrepareRender();
    glow->Composite();
    EXPECT_TRUE(Log().empty());
    m_pWindows->m_uiRenderDebugWord = 0;
}

// The overlay and the HSV filter copy the screen, make its alpha opaque, draw it back with their program and
// the user values, and put the plain program back; in a window that draws into a texture they do nothing.
TEST_F(FilterPasses, TheOverlayAndTheHsvFilterRedrawTheScreenWithTheirUserValues)
{
    VnTNodeRef<VnSgFilterOverlay> overlay(new VnSgFilterOverlay());
    VnTNodeRef<VnSgFilterHSV> hsv(new VnSgFilterHSV());
    ASSERT_EQ(overlay->OnInit(), 1);
    ASSERT_EQ(hsv->OnInit(), 1);
    overlay->SetShaderUserValues(VnVector4(1, 1, 1, 1), VnVector4(1, 0.8f, 0.6f, 1));
    struct Row
    {
        const char* pcName;
        VnSgNode* pNode;
        VnDefMaterialNode* pMaterial;
        const char* pcDrawn;
    };
    const Row rows[] = {{"overlay", overlay.Get(), overlay->m_material.Get(),
                         "quad FFFFFFFF 0,0 1000x1000 into screen | fx3 0:1280x720 c0 1,1,1,1 c1 1,0.8,0.6,1"},
                        {"HSV", hsv.Get(), hsv->m_material.Get(),
                         "quad FFFFFFFF 0,0 1000x1000 into screen | fx13 0:1280x720 c0 1,1,1,0 c1 0,0,0,0"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pcName);
        m_pBlits->m_apWatch = {row.pMaterial};
        row.pNode->Update();
        Log().clear();
        row.pNode->PrepareRender();
        ASSERT_EQ(Log().size(), 4u) << Joined(Log());
        EXPECT_EQ(Log()[0], "copy>0:1280x720");
        EXPECT_EQ(Log()[1], "fill 8 FFFFFFFF");
        EXPECT_EQ(Log()[3], row.pcDrawn);
        EXPECT_EQ(row.pMaterial->m_auiShaderWords[0] & 0xFFFu, 4u << 1) << "back to the plain program";
        // A window that draws into a texture of its own: nothing.
        VnTNodeRef<VnDefRenderTextureNode> target(m_sfx.GetBloomTexture());
        m_sfx.BeginBloomPass();
        m_sfx.EndBloomPass();
        m_window->SetRenderTarget(m_sfx.GetBloomTexture());
        Log().clear();
        row.pNode->PrepareRender();
        EXPECT_TRUE(Log().empty()) << Joined(Log());
        m_window->SetRenderTarget(nullptr);
    }
}

// The output scaler draws the back buffer's copy scaled by display size over back-buffer size: a display
// 640 x 720 wide on a 1280 x 720 back buffer covers the left half.
TEST_F(FilterPasses, TheOutputScalerDrawsTheCopyAtTheDisplaysShare)
{
    VnTNodeRef<VnSgOutputScaler> scaler(new VnSgOutputScaler());
    ASSERT_EQ(scaler->OnInit(), 1);
    m_app->GetDisplaySettings()->m_uiWidth = 640;
    m_app->GetDisplaySettings()->m_uiHeight = 720;
    m_pBlits->m_apWatch = {scaler->m_material.Get()};
    scaler->Update(); // user0 (0, 0, 0, 0) and user1 (1, 1, 1, 0) into the constants
    Log().clear();
    scaler->PrepareRender();
    EXPECT_LOG(std::vector<std::string>(
        {"copy>0:1280x720", "quad FFFFFFFF 0,0 500x1000 into screen | fx21 0:1280x720 c0 0,0,0,0 c1 1,1,1,0"}));
}

// The glare: the luminance of the screen brought down to 2 x 2 and adapted into its 1 x 1 texture at the rate
// 0.1; the bright pass of the quarter copy against it with the gain 2.5; the blur across and down with a step
// of a quarter texel (4 / 1280, 4 / 720) and its four weights; the blurred quarter added onto the screen. With
// the output mode 0 the glare is composited with a copy of the screen instead.
TEST_F(FilterPasses, TheGlareMeasuresBrightensBlursAndAddsTheQuarterImage)
{
    VnTNodeRef<VnSgAdaptiveGlare> glare(new VnSgAdaptiveGlare());
    ASSERT_EQ(glare->OnInit(), 1);
    m_pBlits->m_apWatch = {glare->m_material.Get()};
    Log().clear();
    glare->PrepareRender();
    const std::string s = " c0 0.003125,0.00555556,0,0 c1 0.312,0.234,0.094,0.016";
    EXPECT_LOG(std::vector<std::string>({
        "copy>9:8x8",
        "draw 9:8x8>9:4x4 mask 15 blend 1 FFFFFFFF 4x4",
        "draw 9:4x4>9:2x2 mask 15 blend 1 FFFFFFFF 2x2",
        "quad FFFFFFFF -0.5,-0.5 1x1 into 9:1x1 | fx17 9:2x2 c0 0.5,0.5,0,0.1 c1 0.3,0.59,0.11,2",
        "copy>9:320x180",
        "quad FFFFFFFF -0.5,-0.5 320x180 into 10:320x180 | fx18 9:320x180 c0 0.1,0.1,0.1,1 c1 2.5,0.1,2,1",
        "quad FFFFFFFF -0.5,-0.5 320x180 into 11:320x180 | fx15 10:320x180" + s,
        "quad FFFFFFFF -0.5,-0.5 320x180 into 12:320x180 | fx16 11:320x180" + s,
        "quad FFFFFFFF 0,0 1000x1000 into screen | std4 12:320x180" + s,
    }));
    EXPECT_EQ(VnGetBits(glare->m_material->m_uiState0, VN_MS0_BLEND_FUNC_SHIFT, 5), 4u) << "added";

    glare->m_fOutputMode = 0.0f;
    glare->m_vTint = VnVector4(1.0f, 0.5f, 0.25f, 1.0f);
    Log().clear();
    glare->PrepareRender();
    ASSERT_EQ(Log().size(), 10u) << Joined(Log());
    EXPECT_EQ(Log()[8], "copy>12:1280x720");
    EXPECT_EQ(Log()[9], "quad FFFF7F3F 0,0 1000x1000 into screen | fx19 12:320x180" + s);
    EXPECT_EQ(VnGetBits(glare->m_material->m_uiState0, VN_MS0_BLEND_FUNC_SHIFT, 5), 1u) << "drawn over";

    // The switch of the adaptive bloom stops its passes.
    m_sfx.m_uiEnableAdaptiveBloom = 0;
    Log().clear();
    glare->PrepareRender();
    EXPECT_TRUE(Log().empty());
}

// The accumulate passes: the fade darkens the Accumulate texture by AccumulateDecay per 1/60 s (at 30 frames a
// second 60 of each colour, alpha kept), and the end of the pass smooths it through a quarter-width square
// scratch target AccumulateSmoothPasses times.
TEST_F(FilterPasses, TheAccumulatePassesFadeAndSmoothTheAccumulateTexture)
{
    ASSERT_EQ(m_sfx.OnInit(), 1);
    m_frame.m_fDelta = 0.0332f;
    Log().clear();
    m_sfx.BeginAccumulatePass();
    ASSERT_NE(m_sfx.GetAccumulateTexture(), nullptr);
    EXPECT_LOG(std::vector<std::string>({"quad FF3C3C3C 0,0 1000x1000 into VnAccumulateTexture"}));
    Log().clear();
    m_sfx.EndAccumulatePass();
    EXPECT_FALSE(m_sfx.GetAccumulateTexture()->IsRendering());
    const std::string down = "draw VnAccumulateTexture>6:320x320 mask 15 blend 1 FFFFFFFF 320x320";
    const std::string up = "draw 6:320x320>VnAccumulateTexture mask 15 blend 1 FFFFFFFF 1280x720";
    EXPECT_LOG(std::vector<std::string>({down, up, down, up, down, up}));
    struct Row
    {
        const char* pcName;
        uint32_t uiPasses, uiEnable, uiNoPost;
        size_t uiFades, uiDraws;
    };
    const Row rows[] = {{"one pass", 1, 1, 0, 1, 2},
                        {"no smoothing", 0, 1, 0, 1, 0},
                        {"switched off", 3, 0, 0, 0, 0},
                        {"no post effects", 3, 1, 1, 0, 0},
                        // Held to 16 passes: 32 draws.
                        {"above the limit", 20, 1, 0, 1, 32}};
    for (const Row& row : rows) {
        m_sfx.m_uiAccumulateSmoothPasses = row.uiPasses;
        m_sfx.m_uiEnableAccumulate = row.uiEnable;
        if (row.uiNoPost) m_window->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS);
        Log().clear();
        m_sfx.BeginAccumulatePass();
        const size_t uiFades = Log().size();
        m_sfx.EndAccumulatePass();
        EXPECT_EQ(uiFades, row.uiFades) << row.pcName;
        EXPECT_EQ(Log().size() - uiFades, row.uiDraws) << row.pcName;
        m_window->ClearBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    }
}

// The accumulate filter adds the Accumulate texture onto the screen once for each frame that drew
// accumulation into it.
TEST_F(FilterPasses, TheAccumulateFilterAddsTheTextureOncePerDrawnAccumulation)
{
    ASSERT_EQ(m_sfx.OnInit(), 1);
    m_sfx.BeginAccumulatePass();
    m_sfx.EndAccumulatePass();
    VnTNodeRef<VnSgAccumulate> accumulate(new VnSgAccumulate());
    m_pBlits->m_apWatch = {m_sfx.GetAccumulateCompositeMaterial()};
    m_window->SetFlags(VN_WF_ACCUMULATION_DRAWN, VN_WF_ACCUMULATION_DRAWN);
    Log().clear();
    accumulate->PrepareRender();
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].substr(0, 63), "quad FFFFFFFF 0,0 1000x1000 into screen | std4 VnAccumulateText");
    EXPECT_EQ(VnGetBits(m_sfx.GetAccumulateCompositeMaterial()->m_uiState0, VN_MS0_BLEND_FUNC_SHIFT, 5), 4u);
    Log().clear();
    accumulate->PrepareRender();
    EXPECT_TRUE(Log().empty());
}

// The frame feedback lays the last frame (the kind-2 history at full size) over the screen at BlurFactor's alpha,
// offset by the displacement, negated and not by turns, less half a pixel (0.390625, 0.694444 virtual units at
// 1280 x 720), and keeps the result as the next history. A factor under 0.01 draws nothing and starts the history
// afresh next time; a factor of 1 draws nothing and keeps it.
TEST_F(FilterPasses, TheFeedbackBlurLaysTheLastFrameOverTheScreen)
{
    VnTNodeRef<VnSgMotionBlur> blur(new VnSgMotionBlur());
    blur->m_uiBlurType = 0;
    blur->m_fBlurFactor = 0.5f;
    blur->m_fDisplacementX = 3.0f;
    blur->m_fDisplacementY = -2.0f;
    VnSgMotionBlur::ms_uiToggle = 0;
    Log().clear();
    blur->PrepareRender();
    blur->PrepareRender();
    EXPECT_LOG(std::vector<std::string>({"copy>2:1280x720", "quad 7FFFFFFF -3.39062,1.30556 1000x1000 into screen",
                                         "copy>2:1280x720", "quad 7FFFFFFF 2.60938,-2.69444 1000x1000 into screen",
                                         "copy>2:1280x720"}));
    EXPECT_EQ(blur->m_uiHistoryInvalid, 0u);
    struct Row
    {
        float fFactor;
        uint32_t uiInvalid;
    };
    for (const Row row : {Row{0.005f, 1u}, Row{1.0f, 1u}}) {
        blur->m_fBlurFactor = row.fFactor;
        Log().clear();
        blur->PrepareRender();
        EXPECT_TRUE(Log().empty()) << row.fFactor;
        EXPECT_EQ(blur->m_uiHistoryInvalid, row.uiInvalid) << row.fFactor;
    }
    // Half a frame at start level 1: the history is 640 x 360, copied afresh.
    blur->m_fBlurFactor = 0.5f;
    blur->m_uiStartLevel = 1;
    Log().clear();
    blur->PrepareRender();
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[0], "copy>2:640x360");
    // A factor of exactly 0.01 still draws, at alpha 0.01 x 255 = 2.55 -> 0x02, and starts the history afresh.
    blur->m_fBlurFactor = 0.01f;
    blur->m_uiHistoryInvalid = 1;
    Log().clear();
    blur->PrepareRender();
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[0], "copy>2:640x360");
    EXPECT_EQ(Log()[1].rfind("quad 02FFFFFF ", 0), 0u) << Log()[1];
    EXPECT_EQ(blur->m_uiHistoryInvalid, 0u);
    // Type 3 draws nothing and leaves the history flag.
    blur->m_uiBlurType = 3;
    blur->m_uiHistoryInvalid = 0;
    Log().clear();
    blur->PrepareRender();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(blur->m_uiHistoryInvalid, 0u);
}

// The expansion blur at half size: the screen into S1 and S2, then
// per step the centre of S1, inset by (5.5, 6) growing by (3.6, 4.2) of 1000, half over S2 and S2 back into S1 (not
// after the last); S2 goes on screen at ExpansionBlurFactor's alpha.
TEST_F(FilterPasses, TheExpansionBlurEnlargesEverSmallerCropsOfTheScreen)
{
    VnTNodeRef<VnSgMotionBlur> blur(new VnSgMotionBlur());
    blur->m_uiBlurType = 1;
    blur->m_fExpansionBlurFactor = 0.75f;
    blur->m_uiExpansionBlurCount = 2;
    blur->m_uiHistoryInvalid = 0;
    Log().clear();
    blur->PrepareRender();
    EXPECT_LOG(std::vector<std::string>({
        "copy>Motion Blur, source 1",
        "draw Motion Blur, source 1>Motion Blur, source 2 mask 15 blend 2 FFFFFFFF 640x360",
        "drawuv Motion Blur, source 1>Motion Blur, source 2 mask 15 blend 2 80FFFFFF -0.5,-0.5 640x360 uv 0.0055,0.006 "
        "0.989,0.988",
        "draw Motion Blur, source 2>Motion Blur, source 1 mask 15 blend 2 FFFFFFFF 640x360",
        "drawuv Motion Blur, source 1>Motion Blur, source 2 mask 15 blend 2 80FFFFFF -0.5,-0.5 640x360 uv "
        "0.0091,0.0102 0.9818,0.9796",
        "quad BFFFFFFF -0.390625,-0.694444 1000x1000 into screen",
    }));
    EXPECT_EQ(blur->m_uiHistoryInvalid, 1u);
    // No steps: a plain copy of the screen; a factor under 0.01: nothing.
    blur->m_uiExpansionBlurCount = 0;
    Log().clear();
    blur->PrepareRender();
    EXPECT_EQ(Log().size(), 3u);
    blur->m_fExpansionBlurFactor = 0.009f;
    Log().clear();
    blur->PrepareRender();
    EXPECT_TRUE(Log().empty());
}

// The shake: after Trigger with Radius 10, length 2 s and two steps, the first step lays S1 over S2 10 units
// down (3.6 of S2's 360 pixels), the second at angle 1.5 and radius 10 / 2 = 5 (sin 1.5 x 5 = 4.98747 units,
// 3.19198 pixels; cos 1.5 x 5 = 0.353686, 0.127327 pixels); the composite's alpha is min(5, 1). After the
// length has run out the pass stops and the radius is 0.
TEST_F(FilterPasses, TheShakeBlurCirclesAndDiesAwayAfterATrigger)
{
    VnTNodeRef<VnSgMotionBlur> blur = ShakeBlur();
    Log().clear();
    blur->PrepareRender();
    EXPECT_TRUE(Log().empty()) << "no shake before the trigger";
    blur->Trigger();
    m_frame.m_fDelta = 0.25f;
    Log().clear();
    blur->PrepareRender();
    EXPECT_LOG(std::vector<std::string>({
        "copy>0:640x360",
        "draw 0:640x360>1:640x360 mask 15 blend 2 FFFFFFFF 640x360",
        "draw 0:640x360>1:640x360 mask 15 blend 2 80FFFFFF 640x360 at -0.5,3.1",
        "draw 1:640x360>0:640x360 mask 15 blend 2 FFFFFFFF 640x360",
        "draw 0:640x360>1:640x360 mask 15 blend 2 80FFFFFF 640x360 at 2.69198,-0.372673",
        "quad FFFFFFFF -0.390625,-0.694444 1000x1000 into screen",
    }));
    EXPECT_FLOAT_EQ(blur->m_fShakeTime, 0.25f);
    // A hundred steps asked for: 64 layers are laid, each but the last copied back.
    blur->m_uiExpansionBlurCount = 100;
    blur->Trigger();
    Log().clear();
    blur->PrepareRender();
    size_t uiLayers = 0, uiBack = 0;
    for (const std::string& line : Log()) {
        if (line.find("80FFFFFF 640x360 at ") != std::string::npos) ++uiLayers;
        if (line == "draw 1:640x360>0:640x360 mask 15 blend 2 FFFFFFFF 640x360") ++uiBack;
    }
    EXPECT_EQ(uiLayers, 64u);
    EXPECT_EQ(uiBack, 64u);
    EXPECT_EQ(Log().size(), 131u);
    blur->m_uiExpansionBlurCount = 2;
    blur->m_fShakeTime = 2.01f;
    Log().clear();
    blur->PrepareRender();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(blur->m_fShakeRadius, 0.0f);
}

// HDR: the luminance brought down to 2 x 2 and adapted into 1 x 1 at 0.05 a frame; the bright pass of the half
// copy against the thresholds (0.41, 0.52, 0.52), scale 1 and gain 2.5; the blur across and down with a step of
// a half-size texel (2 / 1280, 2 / 720); the scene copied whole and tone-mapped with the bloom and the adapted
// luminance at exposure 0.45 and range 1, replacing the screen.
TEST_F(FilterPasses, HdrMeasuresBrightensBlursAndToneMapsTheScreen)
{
    VnTNodeRef<VnSgHDR> hdr(new VnSgHDR());
    ASSERT_EQ(hdr->OnInit(), 1);
    m_pBlits->m_apWatch = {hdr->m_material.Get()};
    Log().clear();
    hdr->PrepareRender();
    const std::string blur = " c0 0.0015625,0.00277778,0,0 c1 0.312,0.234,0.094,0.016";
    EXPECT_LOG(std::vector<std::string>({
        "copy>9:8x8",
        "draw 9:8x8>9:4x4 mask 15 blend 1 FFFFFFFF 4x4",
        "draw 9:4x4>9:2x2 mask 15 blend 1 FFFFFFFF 2x2",
        "quad FFFFFFFF -0.5,-0.5 1x1 into 9:1x1 | fx17 9:2x2 c0 0.5,0.5,0,0.05 c1 0.3,0.59,0.11,2",
        "copy>9:640x360",
        "quad FFFFFFFF -0.5,-0.5 640x360 into 10:640x360 | fx18 9:640x360 c0 0.41,0.52,0.52,1 c1 2.5,0.05,2,1",
        "quad FFFFFFFF -0.5,-0.5 640x360 into 11:640x360 | fx15 10:640x360" + blur,
        "quad FFFFFFFF -0.5,-0.5 640x360 into 12:640x360 | fx16 11:640x360" + blur,
        "copy>12:1280x720",
        "quad FFFFFFFF 0,0 1000x1000 into screen | fx22 12:1280x720 c0 0.45,1,0,0 c1 0.312,0.234,0.094,0.016",
    }));
    // Only with the adaptive bloom switched on.
    m_sfx.m_uiEnableAdaptiveBloom = 0;
    Log().clear();
    hdr->PrepareRender();
    EXPECT_TRUE(Log().empty());
}

// God rays: the half-size blurred bright parts added onto the screen with the scatter program, its constants the
// density block (0.34, 1, 0.95, 0.16) and the light's place; the quad's grey is the eased visibility: without a
// light the target stays, from 0.5 toward 0 it is 0.485 (123), and below 0.001 nothing is drawn.
TEST_F(FilterPasses, GodRaysAddTheBlurredBrightPartsByTheEasedVisibility)
{
    VnTNodeRef<VnSgGodRays> rays(new VnSgGodRays());
    ASSERT_EQ(rays->OnInit(), 1);
    m_pBlits->m_apWatch = {rays->m_material.Get()};
    struct Row
    {
        float fVisibility, fTarget;
        const char* pcDrawn; // null: nothing drawn
    };
    const Row rows[] = {
        {1.0f, 1.0f, "quad FFFFFFFF 0,0 1000x1000 into screen | fx23 12:640x360 c0 0.34,1,0.95,0.16 c1 0.5,0.5,0,0"},
        {0.5f, 0.0f, "quad FF7B7B7B 0,0 1000x1000 into screen | fx23 12:640x360 c0 0.34,1,0.95,0.16 c1 0.5,0.5,0,0"},
        {0.001f, 0.0f, nullptr},
    };
    for (const Row& row : rows) {
        VnSgGodRays::ms_fVisibility = row.fVisibility;
        VnSgGodRays::ms_fTargetVisibility = row.fTarget;
        Log().clear();
        rays->PrepareRender();
        if (row.pcDrawn) {
            EXPECT_LOG(std::vector<std::string>({row.pcDrawn}));
        } else {
            EXPECT_TRUE(Log().empty()) << Joined(Log());
        }
    }
    VnSgGodRays::ms_fVisibility = VnSgGodRays::ms_fTargetVisibility = 1.0f;
}

// The gamma ramp's callbacks take turns: the brightness of a 64-wide copy is drawn into the 64 x 64 target
// (opaque alpha first, the luminance program, a quad coloured (255, 0, 255, 255)); the next callback reads it
// and the one after builds the ramp, drawing nothing; then it starts over. Off or without post effects: nothing.
TEST_F(FilterPasses, TheGammaRampMeasuresReadsAndAppliesInTurns)
{
    VnTNodeRef<VnSgGammaCorrection> gamma(new VnSgGammaCorrection());
    ASSERT_EQ(gamma->OnInit(), 1);
    m_pBlits->m_apWatch = {gamma->m_material.Get()};
    VnSgGammaCorrection::ms_uiPhase = 0;
    const std::vector<std::string> measure = {
        "copy>0:64x64", "fill 8 FFFFFFFF",
        "quad FF00FFFF -0.5,-0.5 64x64 into 5:64x64 | fx5 0:64x64 c0 1,1,1,1 c1 1,1,1,1"};
    for (int cycle = 0; cycle < 2; ++cycle) {
        Log().clear();
        gamma->PrepareRender();
        EXPECT_LOG(measure);
        EXPECT_EQ(VnSgGammaCorrection::ms_uiPhase, 1u);
        Log().clear();
        gamma->PrepareRender();
        EXPECT_EQ(VnSgGammaCorrection::ms_uiPhase, 2u);
        gamma->PrepareRender();
        EXPECT_EQ(VnSgGammaCorrection::ms_uiPhase, 0u);
        EXPECT_TRUE(Log().empty()) << Joined(Log());
    }
    m_sfx.m_uiEnableAdaptiveGamma = 0;
    gamma->PrepareRender();
    EXPECT_EQ(VnSgGammaCorrection::ms_uiPhase, 0u) << "switched off, the turn does not pass";
    m_sfx.m_uiEnableAdaptiveGamma = 1;
    m_window->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    gamma->PrepareRender();
    EXPECT_EQ(VnSgGammaCorrection::ms_uiPhase, 0u) << "no post effects";
    m_window->ClearBaseFlagBits(VN_BF_NO_POST_EFFECTS);
}

// The effects manager's default materials: the lightning material adds, blends and tests alpha, writes no depth,
// draws the 16 x 16 strip texture and feeds the bloom; the dot material adds and keeps depth writes; the
// accumulate composite adds without alpha at any depth.
TEST_F(FilterPasses, TheEffectsManagerMakesItsDefaultMaterials)
{
    ASSERT_EQ(m_sfx.OnInit(), 1);
    auto blend = [](VnDefMaterialNode* p) { return VnGetBits(p->m_uiState0, VN_MS0_BLEND_FUNC_SHIFT, 5); };
    VnDefMaterialNode* pLightning = m_sfx.GetLightningMaterial();
    ASSERT_NE(pLightning, nullptr);
    EXPECT_STREQ(pLightning->GetName(), "Vn_SfxDefaultMaterial_Lightning");
    EXPECT_EQ(blend(pLightning), 3u);
    EXPECT_EQ(pLightning->m_uiState0 & (VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST | VN_MS0_DEPTH_WRITE),
              VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST);
    EXPECT_NE(pLightning->m_uiState1 & VN_MS1_BLOOM, 0u);
    EXPECT_EQ(pLightning->m_auiShaderWords[0] & 0xFFFu, 3u << 1) << "standard program 3";
    ASSERT_GE(pLightning->GetLayerCount(), 1u);
    auto* pStrip = dynamic_cast<VnDefTextureNode*>(pLightning->GetLayerTexture(0).Get());
    ASSERT_NE(pStrip, nullptr);
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(VnPostFx::TextureSize(pStrip, w, h));
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 16u);
    VnDefMaterialNode* pDot = m_sfx.GetDotMaterial();
    ASSERT_NE(pDot, nullptr);
    EXPECT_STREQ(pDot->GetName(), "Vn_SfxDefaultMaterial_Dot");
    EXPECT_EQ(blend(pDot), 3u);
    EXPECT_NE(pDot->m_uiState0 & VN_MS0_DEPTH_WRITE, 0u);
    EXPECT_EQ(pDot->m_uiState1 & VN_MS1_BLOOM, 0u);
    VnDefMaterialNode* pComposite = m_sfx.GetAccumulateCompositeMaterial();
    ASSERT_NE(pComposite, nullptr);
    EXPECT_EQ(blend(pComposite), 4u);
    EXPECT_EQ(VnGetBits(pComposite->m_uiState0, VN_MS0_DEPTH_FUNC_SHIFT, 3), 7u) << "always";
    EXPECT_EQ(pComposite->m_uiState0 & VN_MS0_DEPTH_WRITE, 0u);
}

// The screen textures are made at the back buffer's size on their first pass, kept, made again after a device
// reset (InvalidateTargets) and, for Bloom and Glow, when the back buffer's size changes; a window without post
// effects leaves them alone.
TEST_F(FilterPasses, TheScreenTexturesFollowResetsAndTheBackBuffersSize)
{
    m_window->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    m_sfx.BeginBloomPass();
    m_sfx.BeginGlowPass();
    EXPECT_EQ(m_sfx.GetBloomTexture(), nullptr);
    EXPECT_EQ(m_sfx.GetGlowTexture(), nullptr);
    m_window->ClearBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    m_sfx.BeginGlowPass();
    m_sfx.EndGlowPass();
    VnTNodeRef<VnDefRenderTextureNode> bloom(m_sfx.GetBloomTexture()), glow(m_sfx.GetGlowTexture());
    ASSERT_TRUE(bloom && glow);
    EXPECT_EQ(Name(bloom.Get()), "VnBloomTexture");
    EXPECT_EQ(Name(glow.Get()), "VnGlowTexture");
    uint32_t w = 0, h = 0;
    VnPostFx::TextureSize(bloom.Get(), w, h);
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 720u);
    EXPECT_FALSE(bloom->IsRendering());
    // Kept from pass to pass.
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    EXPECT_EQ(m_sfx.GetBloomTexture(), bloom.Get());
    // A device reset: both made again.
    m_sfx.InvalidateTargets();
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    m_sfx.BeginGlowPass();
    m_sfx.EndGlowPass();
    EXPECT_NE(m_sfx.GetBloomTexture(), bloom.Get());
    EXPECT_NE(m_sfx.GetGlowTexture(), glow.Get());
    // The Accumulate texture too is made again after a device reset.
    m_sfx.BeginAccumulatePass();
    m_sfx.EndAccumulatePass();
    VnTNodeRef<VnDefRenderTextureNode> accumulate(m_sfx.GetAccumulateTexture());
    ASSERT_TRUE(accumulate);
    m_sfx.BeginAccumulatePass();
    m_sfx.EndAccumulatePass();
    EXPECT_EQ(m_sfx.GetAccumulateTexture(), accumulate.Get());
    m_sfx.InvalidateTargets();
    m_sfx.BeginAccumulatePass();
    m_sfx.EndAccumulatePass();
    EXPECT_NE(m_sfx.GetAccumulateTexture(), accumulate.Get());
    // A smaller back buffer: made again at its size.
    m_pWindows->SetDefaultTargetSize(640, 360);
    bloom = m_sfx.GetBloomTexture();
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    EXPECT_NE(m_sfx.GetBloomTexture(), bloom.Get());
    VnPostFx::TextureSize(m_sfx.GetBloomTexture(), w, h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 360u);
    // Only the height changed (640 x 480), or only the width (800 x 480): made again each time.
    for (const auto& size : {std::pair<uint32_t, uint32_t>{640, 480}, std::pair<uint32_t, uint32_t>{800, 480}}) {
        m_pWindows->SetDefaultTargetSize(size.first, size.second);
        bloom = m_sfx.GetBloomTexture();
        m_sfx.BeginBloomPass();
        m_sfx.EndBloomPass();
        EXPECT_NE(m_sfx.GetBloomTexture(), bloom.Get()) << size.first << "x" << size.second;
        VnPostFx::TextureSize(m_sfx.GetBloomTexture(), w, h);
        EXPECT_EQ(w, size.first);
        EXPECT_EQ(h, size.second);
    }
}

// The manager's switches and accumulate values load by name, each into its own member.
TEST_F(FilterPasses, TheManagersSwitchesAndAccumulateValuesAreDeclaredEachUnderItsName)
{
    VnAttribute table;
    m_sfx.DeclareAttributes(&table, nullptr);
    const struct
    {
        const char* pcName;
        const void* pMember;
    } want[] = {
        {"m_uiEnableAdaptiveGamma", &m_sfx.m_uiEnableAdaptiveGamma},
        {"m_uiEnableBloom", &m_sfx.m_uiEnableBloom},
        {"m_uiEnableEmotionFilter", &m_sfx.m_uiEnableEmotionFilter},
        {"m_uiEnableBlur", &m_sfx.m_uiEnableBlur},
        {"m_uiEnableAdaptiveBloom", &m_sfx.m_uiEnableAdaptiveBloom},
        {"Accumulate Attributes", nullptr},
        {"AccumulateSmoothPasses", &m_sfx.m_uiAccumulateSmoothPasses},
        {"Accumulate Attributes", nullptr},
        {"AccumulateDecay", &m_sfx.m_vAccumulateDecay},
    };
    ASSERT_EQ(table.GetChildCount(), sizeof(want) / sizeof(want[0]));
    for (uint32_t i = 0; i < table.GetChildCount(); ++i) {
        const VnAttribute& a = *table.GetChild(i);
        EXPECT_STREQ(a.GetName().GetCStr(), want[i].pcName) << i;
        EXPECT_EQ(a.GetMember(), want[i].pMember) << want[i].pcName;
    }
}

// Before any glow pass there is no Glow texture: the glow's chain and its composite draw nothing.
TEST_F(FilterPasses, WithoutAGlowTextureTheGlowDrawsNothing)
{
    ASSERT_EQ(m_sfx.GetGlowTexture(), nullptr);
    VnTNodeRef<VnSgGlow> glow(new VnSgGlow());
    ASSERT_EQ(glow->OnInit(), 1);
    ASSERT_NE(glow->m_blur.Get(), nullptr);
    ASSERT_NE(glow->m_composite.Get(), nullptr);
    Log().clear();
    glow->PrepareRender();
    glow->Composite();
    EXPECT_TRUE(Log().empty()) << Joined(Log());
}

// The bloom's and the glow's composite add their light onto what is drawn (blend 3); their blur draws over (2).
TEST_F(FilterPasses, TheCompositesAddTheirLightAndTheBlursDrawOver)
{
    VnTNodeRef<VnSgBloom> bloom(new VnSgBloom());
    VnTNodeRef<VnSgGlow> glow(new VnSgGlow());
    ASSERT_EQ(bloom->OnInit(), 1);
    ASSERT_EQ(glow->OnInit(), 1);
    auto blend = [](const VnDefMaterialNode* p) { return (p->m_uiState0 >> VN_MS0_BLEND_FUNC_SHIFT) & 0x1Fu; };
    for (VnSgBloomBase* p : {static_cast<VnSgBloomBase*>(bloom.Get()), static_cast<VnSgBloomBase*>(glow.Get())}) {
        ASSERT_TRUE(p->m_composite);
        ASSERT_TRUE(p->m_blur);
        EXPECT_EQ(blend(p->m_composite.Get()), static_cast<uint32_t>(VN_SFX_BLEND_ADD));
        EXPECT_EQ(blend(p->m_blur.Get()), static_cast<uint32_t>(VN_SFX_BLEND_OVER));
    }
}

// The depth of field blurs its half-size copy through the quarter size and back as often as asked, at most 32
// times: one draw each way a pass, 5 passes by default, 32 when asked 40, none when asked 0.
TEST_F(FilterPasses, TheDepthOfFieldBlursItsPassesThroughTheQuarterSize)
{
    struct DepthWindows : VnTestWindowManager
    {
        VnNodeRef m_depth;
        VnNodeRef GetDepthTextureRef() override { return m_depth; }
    };
    auto* pWindows = new DepthWindows();
    pWindows->AddRef();
    pWindows->SetDefaultTargetSize(1280, 720);
    pWindows->SetCurrentWindow(m_window.Get());
    VnTNodeRef<VnDefTextureNode> depth(new VnDefTextureNode());
    pWindows->m_depth = VnNodeRef(depth.Get());
    VnWindowManagerBase::ms_pInstance = pWindows;
    VnTNodeRef<VnSgDOF> dof(new VnSgDOF());
    ASSERT_EQ(dof->OnInit(), 1);
    const struct
    {
        int32_t iAsked;
        int iPasses;
    } rows[] = {{5, 5}, {40, 32}, {0, 0}};
    for (const auto& row : rows) {
        dof->m_iBlurPasses = row.iAsked;
        Log().clear();
        dof->PrepareRender();
        int iDown = 0, iUp = 0;
        for (const std::string& line : Log()) {
            if (line.rfind("draw 6:640x360>4:320x180", 0) == 0) ++iDown;
            if (line.rfind("draw 4:320x180>6:640x360", 0) == 0) ++iUp;
        }
        EXPECT_EQ(iDown, row.iPasses) << row.iAsked << "\n" << Joined(Log());
        EXPECT_EQ(iUp, row.iPasses) << row.iAsked;
    }
    VnWindowManagerBase::ms_pInstance = m_pWindows;
    pWindows->SetCurrentWindow(nullptr);
    pWindows->ReleaseRef();
}

// The screen textures clamp their addressing on both axes (bits 6 to 9 of the sampling state 0).
TEST_F(FilterPasses, TheScreenTexturesClampOnBothAxes)
{
    m_sfx.BeginBloomPass();
    m_sfx.EndBloomPass();
    ASSERT_NE(m_sfx.GetBloomTexture(), nullptr);
    EXPECT_EQ((m_sfx.GetBloomTexture()->m_uiSamplingState >> 6) & 0xFu, 0u);
}

// From level 31 on the history has no width (1280 >> 31 is 0; a shift of 32 or more is none at all): nothing is
// copied or drawn.
TEST_F(FilterPasses, AFeedbackBlurPastTheLastLevelDrawsNothing)
{
    VnTNodeRef<VnSgMotionBlur> blur(new VnSgMotionBlur());
    blur->m_uiBlurType = 0;
    blur->m_fBlurFactor = 0.5f;
    for (const uint32_t uiLevel : {31u, 32u, 40u}) {
        blur->m_uiStartLevel = uiLevel;
        blur->m_uiHistoryInvalid = 1;
        Log().clear();
        blur->PrepareRender();
        EXPECT_TRUE(Log().empty()) << uiLevel;
    }
}

// A target taller than the virtual screen (500 x 1200) is filled, then drawn over at its own size.
TEST_F(FilterPasses, FillingATargetTallerThanTheScreenCoversItsWholeHeight)
{
    VnDefRenderTextureNode* pTall = VnPostFx::Pool(3, 500, 1200);
    ASSERT_NE(pTall, nullptr);
    Log().clear();
    VnPostFx::FillTarget(pTall, 8, VN_SFX_WHITE);
    EXPECT_LOG(std::vector<std::string>({"fill 8 FFFFFFFF", "quad FFFFFFFF 0,0 500x1200 into 3:500x1200"}));
}

// At exactly its length (2 s) the shake still draws its layers, the composite at alpha min(0, 1) = 0 as the radius
// has run down to (1 - 2 / 2) x 10 / 2 = 0; the frame after, past the length, draws nothing.
TEST_F(FilterPasses, TheShakeBlurStillDrawsAtExactlyItsLength)
{
    VnTNodeRef<VnSgMotionBlur> blur = ShakeBlur();
    blur->Trigger();
    m_frame.m_fDelta = 0.25f;
    blur->m_fShakeTime = 2.0f;
    Log().clear();
    blur->PrepareRender();
    ASSERT_EQ(Log().size(), 6u);
    EXPECT_EQ(Log()[5], "quad 00FFFFFF -0.390625,-0.694444 1000x1000 into screen");
    EXPECT_FLOAT_EQ(blur->m_fShakeTime, 2.25f);
    Log().clear();
    blur->PrepareRender();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(blur->m_fShakeRadius, 0.0f);
}
