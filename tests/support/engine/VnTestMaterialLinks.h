// Stand-ins for what materials meet of their neighbours: texture nodes that
// say what their resource is, and material links that answer for the window,
// the textures and the shader programs (a program per key, made on first
// sight) while keeping the default filtering state record over whatever
// device is given to SetDevice. Used by the material tests and benchmark.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "render/materials/VnMaterialLinks.h"

// A texture node standing in for the texture library's: its facts are what
// the material reads of it.
class VnTestTexture : public VnDefNode
{
public:
    VnMaterialTextureFacts m_facts;
};

// A program the fake shader cache hands out for a key.
struct VnTestProgram
{
    uint32_t m_auiKey[8] = {};
    uint32_t m_uiMask = 0;
};

class VnTestMaterialLinks : public VnMaterialLinks
{
public:
    // --- window ---
    uint32_t GetWindowFlags() override { return m_uiWindowFlags; }
    uint32_t GetRenderModeFlags() override { return m_uiRenderMode; }
    uint32_t GetOverrideFlags() override { return m_uiOverride; }
    uint32_t GetFeatureWord(const VnMaterialInstanceFacts&) override { return m_uiFeature; }
    VnMatrix44 GetViewMatrix() override { return m_View; }
    uint32_t GetFrameBufferIndex() override { return m_uiFrameBuffer; }
    void GetRenderTargetSize(uint32_t& w, uint32_t& h) override
    {
        w = m_uiTargetWidth;
        h = m_uiTargetHeight;
    }
    bool IsCurrentRenderTarget(VnDefNode* p) override { return p && p == m_pRenderTarget; }
    VnDefNode* GetShadowMap() override { return m_pShadowMap; }
    bool AreTexturesOff() override { return m_bTexturesOff; }
    uint32_t GetGraphicsQuality() override { return m_uiQuality; }
    uint32_t GetShaderModel() override { return m_uiShaderModel; }
    uint32_t GetClockFrame() override { return m_uiClockFrame; }

    // --- textures ---
    VnMaterialTextureFacts DescribeTexture(VnDefNode* p) override
    {
        VnTestTexture* pTexture = dynamic_cast<VnTestTexture*>(p);
        return pTexture ? pTexture->m_facts : VnMaterialTextureFacts();
    }
    void SetTextureAlphaBit(VnDefNode* p) override
    {
        if (VnTestTexture* pTexture = dynamic_cast<VnTestTexture*>(p)) pTexture->m_facts.m_bAlpha = true;
    }
    VnDefNode* GetNullWhiteTexture() override { return m_nullWhite.Get(); }
    VnTNodeRef<VnDefNode> FindTextureByName(const char* pcName) override
    {
        for (auto& texture : m_named)
            if (texture->GetName() && std::string(texture->GetName()) == pcName)
                return VnTNodeRef<VnDefNode>(texture.Get());
        return {};
    }
    // A sampler record of its own (stand-in textures have no device texture).
    VnDefNode* GetSamplerTexture(uint32_t uiSampler) override
    {
        return uiSampler < 8 ? m_apSamplers[uiSampler] : nullptr;
    }
    void BindTextureToSampler(VnDefNode* pTexture, uint32_t uiSampler) override
    {
        if (uiSampler < 8) m_apSamplers[uiSampler] = pTexture;
    }
    bool HasSeparateAlphaBlend() override { return m_bSeparateAlpha; }

    VnDefNode* GetProjectTexture(int32_t i) override
    {
        return (i >= 0 && static_cast<size_t>(i) < m_project.size()) ? m_project[i].Get() : nullptr;
    }
    VnDefNode* GetScreenCopyTarget() override { return m_screenCopy.Get(); }

    // --- programs ---
    void* GetProgram(const uint32_t* puiKey, VnNodeBase*, VnDefMaterialNode*) override
    {
        ++m_iProgramLookups;
        if ((puiKey[0] >> 1 & 0x3F) > 24) return nullptr;
        std::array<uint32_t, 8> key;
        for (int i = 0; i < 8; ++i) key[i] = puiKey[i];
        auto& program = m_programs[key];
        if (!program) {
            program = std::make_unique<VnTestProgram>();
            for (int i = 0; i < 8; ++i) program->m_auiKey[i] = puiKey[i];
            program->m_uiMask = m_uiNewProgramMask;
        }
        return program.get();
    }
    VnMaterialProgramFacts DescribeProgram(void* p) override
    {
        auto* pProgram = static_cast<VnTestProgram*>(p);
        return {pProgram->m_auiKey, pProgram->m_uiMask};
    }
    void SetProgramObjects(void* p) override { m_boundPrograms.push_back(p); }
    void InvalidateProgramCache() override { ++m_iInvalidations; }
    // The key's layer words are the shader code's business; these tests leave them alone.
    void FillKeyFromLayers(uint32_t*, const VnShaderKeyMesh*, VnDefMaterialNode*) override {}

    // Makes a texture with the given resource flags and alpha bits.
    VnTNodeRef<VnTestTexture> MakeTexture(const char* pcName, uint32_t uiFlags, bool bAlpha = false,
                                          bool bOneBit = false, bool bResource = true)
    {
        VnTNodeRef<VnTestTexture> texture(new VnTestTexture());
        texture->SetName(pcName);
        texture->m_facts.m_bHasResource = bResource;
        texture->m_facts.m_uiResourceFlags = uiFlags;
        texture->m_facts.m_bAlpha = bAlpha;
        texture->m_facts.m_bOneBitAlpha = bOneBit;
        texture->m_facts.m_uiWidth = 256;
        texture->m_facts.m_uiHeight = 128;
        return texture;
    }

    uint32_t m_uiWindowFlags = 0, m_uiRenderMode = 0, m_uiOverride = 0, m_uiFeature = 0;
    VnMatrix44 m_View = VnMatrix44::MakeIdentity();
    uint32_t m_uiFrameBuffer = 0;
    uint32_t m_uiTargetWidth = 0, m_uiTargetHeight = 0;
    VnDefNode* m_pRenderTarget = nullptr;
    VnDefNode* m_pShadowMap = nullptr;
    bool m_bTexturesOff = false;
    uint32_t m_uiQuality = 3, m_uiShaderModel = 3, m_uiClockFrame = 0;
    VnTNodeRef<VnTestTexture> m_nullWhite;
    VnTNodeRef<VnTestTexture> m_screenCopy;
    std::vector<VnTNodeRef<VnTestTexture>> m_named;
    std::vector<VnTNodeRef<VnTestTexture>> m_project;
    std::map<std::array<uint32_t, 8>, std::unique_ptr<VnTestProgram>> m_programs;
    uint32_t m_uiNewProgramMask = 0;
    int m_iProgramLookups = 0;
    int m_iInvalidations = 0;
    VnDefNode* m_apSamplers[8] = {};
    bool m_bSeparateAlpha = true;
    std::vector<void*> m_boundPrograms;
};
