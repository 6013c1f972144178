// The bloom filter (adds the luminance-thresholded screen into the effects
// manager's Bloom texture), the bloom (four blurred levels of the Bloom texture
// added onto the screen) and the glow (the Glow texture blurred and added).
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "effects/postprocess/VnPostFx.h"
#include "render/materials/VnDefMaterialNode.h"

class VnDefMaterialNode;
class VnDefRenderTextureNode;

// exp(-(x - mean)^2 / (2 sigma^2)) / sqrt(2 pi sigma^2) in single precision.
float VnGaussianWeight(float fX, float fMean, float fSigma);
// The four bloom levels of a target: 1/8, 1/16 and the 1/8 level's quarter and eighth.
void VnBloomLevelSizes(uint32_t uiWidth, uint32_t uiHeight, uint32_t auiWidth[4], uint32_t auiHeight[4]);

// The bloom filter's property table over its two stored vectors (the adaptive glare declares the same one):
// three groups of float views for the editor, then "shaderValues" and "shaderIncomingRGBMultipliers".
void VnDeclareBloomFilterTable(VnAttribute* pTable, VnVector4& values, VnVector4& multipliers);

class VnSgBloomFilter : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgBloomFilter)

public:
    ~VnSgBloomFilter() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    void Cleanup() override;
    void Render() override;
    void PrepareRender() override;

    VnVector4 m_vShaderValues{0.5f, 1.0f, 0.5f, 0.99f}; // ThresholdMin, ThresholdMax, BloomMul, DesaturateResult
    VnVector4 m_vIncomingMultipliers{0.3f, 0.59f, 0.11f, 1.0f}; // MulInR, MulInG, MulInB, MulInAll
    VnTNodeRef<VnDefMaterialNode> m_material;
};

// The blur and composite shared by the bloom and the glow.
class VnSgBloomBase : public VnSgNode
{
public:
    ~VnSgBloomBase() override;
    // Makes the two materials once the node is initialised.
    int OnInit() override;
    // Lets the two materials go, then the node clean-up.
    void Cleanup() override;
    void MakeMaterials();
    void ReleaseMaterials();
    // Blurs the texture n times through a scratch target of its size (kind 11).
    void BlurLevel(VnDefRenderTextureNode* pTexture, uint32_t uiPasses);
    // Adds the texture, tinted, onto the current target with material B.
    void CompositeLevel(VnDefTextureNode* pTexture, const VnVector4& tint, bool bIntoTexture,
                        VnDefRenderTextureNode* pTarget);

    float m_fWeightScale = 0.4f;
    float m_fMean = 0.0f;
    float m_fSigma = 0.8f;
    VnTNodeRef<VnDefMaterialNode> m_blur;      // A
    VnTNodeRef<VnDefMaterialNode> m_composite; // B
};

class VnSgBloom : public VnSgBloomBase
{
    VN_DECLARE_TYPE(VnSgBloom)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Render() override;
    void PrepareRender() override;
    void ExecuteBloomChain();

    uint32_t m_uiBloomLevels = 4;
    uint32_t m_uiStartLevel = 1;
    VnVector4 m_vFinalColour{0.1f, 0.1f, 0.1f, 1.0f};
};

class VnSgGlow : public VnSgBloomBase
{
    VN_DECLARE_TYPE(VnSgGlow)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Render() override;
    void PrepareRender() override;
    void ExecuteGlowChain();
    // Adds the Glow texture onto the current target right after the glow list.
    void Composite();

    uint32_t m_uiGlowLevels = 4;
    uint32_t m_uiStartLevel = 1;
    uint32_t m_uiGlowGridSet = 0;
    uint32_t m_uiGlowColour = 0xFFFFFFFFu;
    uint32_t m_uiAccumulateGlowColour = 0xFFFFFFFFu;
    uint32_t m_uiFinalGlowColour = 0xFFFFFFFFu;
    VnVector4 m_vTint{1.0f, 1.0f, 1.0f, 1.0f};
};

VN_SFX_DEFINITION(VnDefBloomFilter, VnSgBloomFilter, 1, false)
VN_SFX_DEFINITION(VnDefBloom, VnSgBloom, 1, false)
VN_SFX_DEFINITION(VnDefGlow, VnSgGlow, 1, false)
