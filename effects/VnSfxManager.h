// VnSfxManager (class id VMSX): owns every effect type, the global effect
// switches, the "Sfx Menu", the default lightning and dot materials and the
// screen-size Accumulate, Bloom and Glow textures with the passes the renderer
// draws their lists through (it provides the renderer's effects seam while it
// is open), and a private glow node that composites the Glow texture.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnEffectsServices.h"

class VnDefMaterialNode;
class VnDefTextureNode;
class VnDefRenderTextureNode;
class VnSgGlow;

inline constexpr int32_t VN_SFX_MANAGER_PRIORITY = -910;
// The smoothing passes an edit may ask for (the declared limits; the default is 3).
inline constexpr uint32_t VN_SFX_MAX_SMOOTH_PASSES = 16;

class VnSfxManager : public VnManagerBase, public VnEffectsServices
{
    VN_DECLARE_TYPE(VnSfxManager)

public:
    VnSfxManager();
    ~VnSfxManager() override;
    static VnManagerBase* ms_pInstance;
    static VnSfxManager* GetInstance();

    // --- manager operations ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The default materials and their textures, then the glow node.
    int OnInit() override;
    void Cleanup() override;
    // Serves the renderer's effects seam while open.
    int Open() override;
    int Close() override;

    // --- the passes the renderer calls ---
    void InvalidateTargets();
    void BeginGlowPass() override;
    void EndGlowPass() override;
    void RenderGlowNode() override;
    void CompositeGlow() override;
    uint32_t IsBloomEnabled() override { return m_uiEnableBloom; }
    void BeginBloomPass() override;
    void EndBloomPass() override;
    uint32_t IsAccumulationEnabled() override { return m_uiEnableAccumulate; }
    void BeginAccumulatePass() override;
    void EndAccumulatePass() override;
    void ClearAccumulateTarget() override;
    void SetBloomSwitches(uint32_t uiBloom, uint32_t uiAccumulation) override;

    // The fade colour of one accumulate pass for a frame time (seconds), as
    // ARGB: decay x (dt / 0.0166, at most 25; 1 for dt <= 0), alpha the decay's
    // own; each channel truncated and held to 0..255.
    static uint32_t AccumulateFadeColour(const VnVector4& decay, float fDeltaTime);
    // The two generated 16 x 16 images (B, G, R, A bytes, rows top down).
    static void BuildLightningImage(uint8_t aucOut[16 * 16 * 4]);
    static void BuildDotImage(uint8_t aucOut[16 * 16 * 4]);

    // --- members read by the effects ---
    VnDefMaterialNode* GetLightningMaterial() const;
    VnDefMaterialNode* GetDotMaterial() const;
    VnDefMaterialNode* GetAccumulateCompositeMaterial() const;
    VnDefRenderTextureNode* GetAccumulateTexture() const;
    VnDefRenderTextureNode* GetBloomTexture() const;
    VnDefRenderTextureNode* GetGlowTexture() const;
    VnSgGlow* GetGlowNode() const;

    VnNodeRef m_lightningMaterial;
    VnNodeRef m_dotMaterial;
    VnNodeRef m_accumulateTexture;
    VnNodeRef m_accumulateCompositeMaterial;
    VnNodeRef m_accumulateFadeMaterial;
    VnNodeRef m_bloomTexture;
    VnNodeRef m_glowNode;
    VnNodeRef m_glowTexture;
    uint32_t m_uiAccumulateSmoothPasses = 3;
    VnVector4 m_vAccumulateDecay{30.0f, 30.0f, 30.0f, 255.0f};
    uint32_t m_uiAccumulateInvalid = 0;
    uint32_t m_uiBloomInvalid = 0;
    uint32_t m_uiGlowInvalid = 0;
    uint32_t m_uiEnableAdaptiveGamma = 1;
    uint32_t m_uiEnableBloom = 1;
    uint32_t m_uiEnableEmotionFilter = 1;
    uint32_t m_uiEnableBlur = 1;
    uint32_t m_uiEnableAdaptiveBloom = 1;
    uint32_t m_uiEnableAccumulate = 1;
    uint32_t m_uiEnableAdaptiveGlare = 1;
    uint32_t m_uiEnableHSVFilter = 1;
    uint32_t m_uiEnableHDR = 1;
    uint32_t m_uiEnableGodRays = 1;

private:
    void CreateDefaultSfxMaterials();
    // Lets go of the shared textures and materials (clean-up and destruction).
    void ReleaseSharedResources();
    // Handles the invalid flag and (re-)creates the texture; null when there is none.
    VnDefRenderTextureNode* PrepareScreenTexture(VnNodeRef& texture, uint32_t& uiInvalid, const char* pcName,
                                                 const char* pcRename, bool bFollowBackBuffer);
    bool WindowAllowsPasses() const;
};
