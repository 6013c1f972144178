// The default material links: the binding materials use while no other links
// are installed in the seam (core/seams/VnMaterialLinkServices.h). Each
// operation reaches the neighbour's real class: the window manager, the
// texture manager and its nodes, the post-process pool, the scene seam and the
// device-state cache. Links of the entity manager and of tests derive from
// this class and change a few answers.
#pragma once

#include <cstdint>

#include "core/seams/VnMaterialLinkServices.h"
#include "core/seams/VnSeams.h"
#include "render/materials/VnShaderKey.h"

class VnGpuDevice;

// Resource flags of a texture that materials look at.
enum VnMaterialTextureFlag : uint32_t
{
    VN_MTF_RENDER_TARGET = 0x2000u,
    VN_MTF_LINEAR = 0x4000u, // always sampled with linear filters
    VN_MTF_CUBE = 0x8000u,
    VN_MTF_80000 = 0x80000u,
    VN_MTF_SCREEN_COPY = 0x400000u, // the pooled screen copy (kind 7, width 512)
    VN_MTF_1000000 = 0x1000000u,
    VN_MTF_2000000 = 0x2000000u,
    VN_MTF_40000000 = 0x40000000u,
};

// Render-mode flags of the window being rendered that choose a colour pair.
constexpr uint32_t VN_WINDOW_MODE_BLOOM = 0x80000u;
constexpr uint32_t VN_WINDOW_MODE_GLOW = 0x100000u;
constexpr uint32_t VN_WINDOW_MODE_ACCUMULATE = 0x200000u;
// Window flag: renders a shadow map.
constexpr uint32_t VN_WINDOW_FLAG_SHADOW_MAP = 0x4000u;

class VnMaterialLinks : public VnMaterialLinkServices
{
public:
    VnMaterialLinks();
    ~VnMaterialLinks() override;
    VnMaterialLinks(const VnMaterialLinks&) = delete;
    VnMaterialLinks& operator=(const VnMaterialLinks&) = delete;

    // Render-mode, override and feature words, the project's textures and the
    // textures-off switch are the seam's own answers (0, null, off) until the
    // window records carry them.

    // --- the window being rendered ---
    uint32_t GetWindowFlags() override;
    VnMatrix44 GetViewMatrix() override;
    uint32_t GetFrameBufferIndex() override;
    void GetRenderTargetSize(uint32_t& uiWidth, uint32_t& uiHeight) override;
    bool IsCurrentRenderTarget(VnDefNode* pTexture) override;
    VnDefNode* GetShadowMap() override;
    uint32_t GetGraphicsQuality() override;
    uint32_t GetShaderModel() override;
    uint32_t GetClockFrame() override;
    VnAttributeTrack* FindTrack(VnNodeBase* pNode, const char* pcAttribute) override;

    // --- textures ---
    VnMaterialTextureFacts DescribeTexture(VnDefNode* pTexture) override;
    void SetTextureAlphaBit(VnDefNode* pTexture) override;
    VnDefNode* GetNullWhiteTexture() override;
    VnTNodeRef<VnDefNode> FindTextureByName(const char* pcName) override;
    VnDefNode* GetScreenCopyTarget() override;
    // The texture node the texture manager last bound on a sampler.
    VnDefNode* GetSamplerTexture(uint32_t uiSampler) override;
    void BindTextureToSampler(VnDefNode* pTexture, uint32_t uiSampler) override;

    // --- shader programs (the shader cache's) ---
    void* GetProgram(const uint32_t* puiKey, VnNodeBase* pNode, VnDefMaterialNode* pMaterial) override;
    VnMaterialProgramFacts DescribeProgram(void* pProgram) override;
    void SetProgramObjects(void* pProgram) override;
    void FillKeyFromLayers(uint32_t* puiKey, const VnShaderKeyMesh* pMesh, VnDefMaterialNode* pMaterial) override;
    void InvalidateProgramCache() override;

    // --- the device-state cache ---
    void SetRenderState(uint32_t uiState, uint32_t uiValue) override;
    // The cache's words.
    uint32_t* GetLastWords() override;
    uint32_t TakeForceMask() override;
    void ForceAllFields() override;
    void SetVertexConstants(uint32_t uiRegister, const float* pfValues, uint32_t uiCount) override;
    void SetPixelConstants(uint32_t uiRegister, const float* pfValues, uint32_t uiCount) override;
    void GetPixelConstant(uint32_t uiRegister, float* pfOut) override;
    void SetPixelConstantW(uint32_t uiRegister, float fValue) override;
    void FlushConstants() override;
    bool HasSeparateAlphaBlend() override;
    void RestoreDefaultRenderStates() override;

    // The device the state cache sends to; the cache forgets what it knew.
    void SetDevice(VnGpuDevice* pDevice);
};

// The links in force: the ones installed in the seam (VnSeams::SetMaterialLinks), else the default object.
VnMaterialLinkServices& VnGetMaterialLinks();
// The default object (its device can be set even while others are installed).
VnMaterialLinks& VnGetDefaultMaterialLinks();
