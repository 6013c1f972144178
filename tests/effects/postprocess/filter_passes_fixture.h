// What the filter passes' tests share: the effects manager on a recording device, and readers of the
// draws it records.
#pragma once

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
inline std::string Name(const VnNodeBase* pNode)
{
    if (!pNode) return "-";
    const auto* pTexture = dynamic_cast<const VnDefTextureNode*>(pNode);
    uint32_t w = 0, h = 0;
    if (pTexture) VnPostFx::TextureSize(pTexture, w, h);
    const char* pcName = pNode->GetName() ? pNode->GetName() : "";
    unsigned uiKind = 0;
    char ac[64];
    // One converted field means both the prefix and the number matched: "VnScreenSizeTarget[12]"
    // at 160 x 90 becomes "12:160x90", which tells two pool targets of one kind apart by their
    // size.
    if (std::sscanf(pcName, "VnScreenSizeTarget[%u]", &uiKind) == 1) {
        std::snprintf(ac, sizeof(ac), "%u:%ux%u", uiKind, w, h);
        return ac;
    }
    return pcName;
}

// Overrides the drawing calls so that each appends one line of text to m_log and draws nothing; a
// test can then compare a whole pass, order included, with a list of strings. DrawQuad gets no
// target argument, so it looks the target up with Into.
class RecordingBlits : public VnBlitManager
{
public:
    void CopyRenderTarget(VnNodeBase* pTexture) override { m_log.push_back("copy>" + Name(pTexture)); }
    void DrawQuad(uint32_t uiColour, const float* pf, float fWidth, float fHeight) override
    {
        char ac[96];
        // %g keeps six significant digits, so a step of 2 / 720 has to be expected as 0.00277778.
        std::snprintf(ac, sizeof(ac), "quad %08X %g,%g %gx%g into ", uiColour, pf[0], pf[1], fWidth, fHeight);
        m_log.push_back(ac + Into() + Watched());
    }
    // A draw's position when it is not the plain half-texel one.
    static std::string Offset(const float* pf)
    {
        // The offset is printed when either coordinate differs: a layer moved 3.6 pixels down from
        // -0.5 reads " at -0.5,3.1".
        if (pf[0] == -0.5f && pf[1] == -0.5f) return "";
        char ac[48];
        std::snprintf(ac, sizeof(ac), " at %g,%g", pf[0], pf[1]);
        return ac;
    }
    // The texture being rendered into, else the screen.
    std::string Into() const
    {
        // The first texture found rendering wins, the effects manager's three before the pool's,
        // so the order of this search matters if two are open at once.
        VnSfxManager* pSfx = VnSfxManager::GetInstance();
        if (pSfx)
            for (VnDefRenderTextureNode* p :
                 {pSfx->GetBloomTexture(), pSfx->GetGlowTexture(), pSfx->GetAccumulateTexture()})
                if (p && p->IsRendering()) return Name(p);
        // The class is passed as a single bit, 1 << c. A null slot or another node type fails the
        // cast and is passed over.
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
        // With nothing watched this is empty and a quad's line ends at its target.
        std::string s;
        for (VnDefMaterialNode* p : m_apWatch) s += Watched(p);
        return s;
    }
    static std::string Watched(VnDefMaterialNode* m_pWatch)
    {
        // Bit 0 tells custom programs ("fx") from standard ones ("std"), and the next eleven bits
        // are the program number: 0x1F is fx15.
        const uint32_t w = m_pWatch->m_auiShaderWords[0];
        char ac[160];
        const VnVector4 c0 = Constant(m_pWatch, 0), c1 = Constant(m_pWatch, 1);
        // The values become text at the time of the draw, so a pass may change the same material
        // for its next quad without altering earlier lines.
        std::snprintf(ac, sizeof(ac), " | %s%u %s c0 %g,%g,%g,%g c1 %g,%g,%g,%g", (w & 1u) ? "fx" : "std",
                      (w >> 1) & 0x7FFu,
                      Name(m_pWatch->GetLayerCount() ? m_pWatch->GetLayerTexture(0).Get() : nullptr).c_str(), c0.x,
                      c0.y, c0.z, c0.w, c1.x, c1.y, c1.z, c1.w);
        return ac;
    }
    static VnVector4 Constant(VnDefMaterialNode* m_pWatch, uint32_t i)
    {
        auto& constants = m_pWatch->GetPixelConstants();
        // An index past the end gives -1 four times instead of reading outside the array, so a
        // constant the material lacks shows up in the record.
        return i < constants.GetCount() ? constants[i].m_avValue[0] : VnVector4(-1, -1, -1, -1);
    }
    // Plain pointers that hold no reference: a watched material has to outlive the quads drawn
    // while it is listed.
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

// Gives each test its own window, blit, pool, material and effects managers by swapping the five
// static instance pointers in SetUp and putting the former ones back in TearDown.
class FilterPasses : public VnTestTextureWorld
{
protected:
    FilterPasses() : VnTestTextureWorld(1280, 720) {}
    void SetUp() override
    {
        VnTestTextureWorld::SetUp();
        // A fatal assertion in the base leaves just that function, so the failure has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        // The materials' shaders go into the shader cache under the data root: a folder of the test's own, not the
        // folder the program was started in.
        VnFileManager* pFiles = VnFileManager::GetInstance();
        ASSERT_NE(pFiles, nullptr);
        ASSERT_NO_FATAL_FAILURE(VnTestJoinTempRoot(m_pRoot, *pFiles, "vn_filter_passes"));
        // The five former pointers are saved before m_pWindows is set, because TearDown takes a
        // non-null m_pWindows as the sign that there is something to put back. A failure further
        // down, such as in Open, therefore still restores them all.
        m_pSavedWindows = VnWindowManagerBase::ms_pInstance;
        m_pSavedSfx = VnSfxManager::ms_pInstance;
        m_pSavedBlits = VnBlitManager::ms_pInstance;
        m_pSavedPool = VnPostProcessManager::ms_pInstance;
        m_pSavedMaterials = VnMaterialManager::ms_pInstance;
        m_pWindows = new VnTestWindowManager();
        // The fixture's own reference, given back by ReleaseRef in TearDown; the blit, pool and
        // material managers are held the same way.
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
        // m_sfx is a member of the fixture, so its address is lent here without a reference and
        // must be withdrawn before the fixture is destroyed.
        VnSfxManager::ms_pInstance = &m_sfx;
    }
    void TearDown() override
    {
        if (m_pWindows) {
            m_pWindows->SetCurrentWindow(nullptr);
            m_window = nullptr;
            // Targets and materials are let go while the test's managers are still installed, then
            // the former instances return, and the references go last, in the reverse order of
            // creation.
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

inline std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& line : v) s += line + "\n";
    return s;
}

// A list in braces must be wrapped as std::vector<std::string>({...}), because the preprocessor
// splits macro arguments at commas that no parentheses enclose.
#define EXPECT_LOG(want) EXPECT_EQ(Joined(Log()), Joined(want))

// A shake blur of radius 10 over 2 s in two steps, not yet triggered.
inline VnTNodeRef<VnSgMotionBlur> ShakeBlur()
{
    VnTNodeRef<VnSgMotionBlur> blur(new VnSgMotionBlur());
    blur->m_uiBlurType = 2;
    blur->m_fRadius = 10.0f;
    blur->m_fShakeLength = 2.0f;
    // The shake takes its number of steps from the expansion blur's count.
    blur->m_uiExpansionBlurCount = 2;
    return blur;
}
} // namespace filterpasses

using namespace filterpasses;
