// The material tests' fresh registry with the material manager made from it,
// stand-in texture nodes that say what their resource is, and material links
// that answer for the window, the textures and the shader programs while
// keeping the default filtering state record over a recording device.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "platform/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace vnmattest
{
// A texture node standing in for the texture library's: its facts are what
// the material reads of it.
class FakeTexture : public VnDefNode
{
public:
    VnMaterialTextureFacts m_facts;
};

// A program the fake shader cache hands out for a key.
struct FakeProgram
{
    uint32_t m_auiKey[8] = {};
    uint32_t m_uiMask = 0;
};

class FakeLinks : public VnMaterialLinks
{
public:
    // --- window ---
    uint32_t GetWindowFlags() override { return m_uiWindowFlags; }
    uint32_t GetRenderModeFlags() override { return m_uiRenderMode; }
    uint32_t GetOverrideFlags() override { return m_uiOverride; }
    uint32_t GetFeatureWord() override { return m_uiFeature; }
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
        FakeTexture* pTexture = dynamic_cast<FakeTexture*>(p);
        return pTexture ? pTexture->m_facts : VnMaterialTextureFacts();
    }
    void SetTextureAlphaBit(VnDefNode* p) override
    {
        if (FakeTexture* pTexture = dynamic_cast<FakeTexture*>(p)) pTexture->m_facts.m_bAlpha = true;
    }
    VnDefNode* GetNullWhiteTexture() override { return m_nullWhite.Get(); }
    VnDefNode* FindTextureByName(const char* pcName) override
    {
        for (auto& texture : m_named)
            if (texture->GetName() && std::string(texture->GetName()) == pcName) return texture.Get();
        return nullptr;
    }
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
            program = std::make_unique<FakeProgram>();
            for (int i = 0; i < 8; ++i) program->m_auiKey[i] = puiKey[i];
            program->m_uiMask = m_uiNewProgramMask;
        }
        return program.get();
    }
    VnMaterialProgramFacts DescribeProgram(void* p) override
    {
        auto* pProgram = static_cast<FakeProgram*>(p);
        return {pProgram->m_auiKey, pProgram->m_uiMask};
    }
    void SetProgramObjects(void* p) override { m_boundPrograms.push_back(p); }
    void InvalidateProgramCache() override { ++m_iInvalidations; }

    // Makes a texture with the given resource flags and alpha bits.
    VnTNodeRef<FakeTexture> MakeTexture(const char* pcName, uint32_t uiFlags, bool bAlpha = false, bool bOneBit = false,
                                        bool bResource = true)
    {
        VnTNodeRef<FakeTexture> texture(new FakeTexture());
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
    VnTNodeRef<FakeTexture> m_nullWhite;
    VnTNodeRef<FakeTexture> m_screenCopy;
    std::vector<VnTNodeRef<FakeTexture>> m_named;
    std::vector<VnTNodeRef<FakeTexture>> m_project;
    std::map<std::array<uint32_t, 8>, std::unique_ptr<FakeProgram>> m_programs;
    uint32_t m_uiNewProgramMask = 0;
    int m_iProgramLookups = 0;
    int m_iInvalidations = 0;
    std::vector<void*> m_boundPrograms;
};

class MaterialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VnTestRegistryBegin();
        m_app = std::make_unique<VnApplication>();
        VnRegisterCoreTypes();
        VnRegisterRenderCoreTypes();
        VnRegisterRenderMaterialsTypes();
        ASSERT_GT(m_app->InstantiateTypes(), 0);
        m_links = std::make_unique<FakeLinks>();
        m_links->m_nullWhite = m_links->MakeTexture("VnT_NULL_WHITE", 0);
        VnSetMaterialLinks(m_links.get());
        m_pManager = VnMaterialManager::GetInstance();
        ASSERT_NE(nullptr, m_pManager);
    }
    void TearDown() override
    {
        m_app->GetUpdateList().Free();
        m_app->GetFrameFlipList().Free();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
        VnSetMaterialLinks(nullptr);
        m_links.reset();
        VnSeams::ResetAll();
    }

    VnTNodeRef<VnDefMaterialNode> Make(const char* pcName = nullptr)
    {
        VnTNodeRef<VnDefMaterialNode> material;
        m_pManager->CreateMaterial(material);
        if (pcName) material->SetName(pcName);
        return material;
    }

    std::unique_ptr<VnApplication> m_app;
    std::unique_ptr<FakeLinks> m_links;
    VnMaterialManager* m_pManager = nullptr;
};
} // namespace vnmattest
