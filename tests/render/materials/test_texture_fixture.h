// The texture tests' world: a fresh registry with the core, platform,
// renderer-core and materials types, the texture manager made from it on a
// recording device behind the renderer's state cache (4096 x 4096 textures,
// no anisotropic magnification), and frame services the test moves by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "platform/VnApplication.h"
#include "platform/VnPlatformTypes.h"
#include "render/core/VnDeviceStartup.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/core/VnRenderList.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureDevice.h"
#include "render/materials/VnTextureFormats.h"
#include "render/materials/VnTextureManager.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace vntextest
{
class TextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VnTestRegistryBegin();
        m_app = std::make_unique<VnApplication>();
        VnRegisterCoreTypes();
        VnRegisterPlatformTypes();
        VnRegisterRenderCoreTypes();
        VnRegisterRenderMaterialsTypes();
        ASSERT_GT(m_app->InstantiateTypes(), 0);
        VnGpuPresentParameters params;
        params.m_uiBackBufferWidth = 64;
        params.m_uiBackBufferHeight = 32;
        m_pDevice = VnGpuRecordingDevice::Create(params);
        ASSERT_TRUE(m_pDevice);
        m_pDevice->Caps().m_uiMaxTextureWidth = 4096;
        m_pDevice->Caps().m_uiMaxTextureHeight = 4096;
        m_pDevice->Caps().m_uiTextureFilterCaps = VnGpuFilterCaps_MinAnisotropic;
        VnTextureDeviceBinding::SetDevice(m_pDevice.get());
        VnTextureDeviceBinding::Settings() = VnTextureSettings();
        VnGetRenderSettings().m_uiDetailLevel = 3;
        VnGetRenderCaps().m_uiMaxTextureSize = 4096;
        m_frame.m_uiFrame = 1;
        m_frame.m_fDelta = 0.25f;
        VnSeams::SetFrame(&m_frame);
        m_pManager = VnTextureManager::GetInstance();
        ASSERT_NE(m_pManager, nullptr);
        ASSERT_EQ(m_pManager->Open(), 1);
        ASSERT_EQ(m_pManager->OnInit(), 1);
        m_pDevice->ClearCalls();
    }
    void TearDown() override
    {
        m_pManager->Close();
        m_pManager->Cleanup();
        VnSeams::ResetAll();
        m_app->GetUpdateList().Free();
        m_app->GetFrameFlipList().Free();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
        VnTextureDeviceBinding::SetDevice(nullptr);
        VnGetRenderCaps().m_uiMaxTextureSize = 0;
        VnGetRenderSettings().m_uiDetailLevel = 3;
        m_pDevice.reset();
    }

    // A texture of the manager from 32-bit pixels.
    VnTNodeRef<VnDefTextureNode> Make(const char* pcName, uint32_t uiWidth, uint32_t uiHeight, uint32_t uiFlags,
                                      uint32_t uiMips, const void* pPixels)
    {
        VnTNodeRef<VnDefTextureNode> node;
        m_pManager->CreateRenderTexture(node, pcName, uiWidth, uiHeight, uiFlags, uiMips, pPixels, nullptr);
        return node;
    }
    // A resource holding its own copy of the bytes, made on the device; the node holds it.
    VnTNodeRef<VnDefTextureNode> MakeFromData(const char* pcName, uint32_t uiWidth, uint32_t uiHeight, uint32_t uiFlags,
                                              uint32_t uiFormatWord, const std::vector<uint8_t>& data,
                                              int* piCreated = nullptr)
    {
        VnTNodeRef<VnDefTextureNode> node;
        m_pManager->CreateTextureNode(node, 1);
        VnResTexture* pTexture = node->GetTextureResource();
        pTexture->SetName(pcName);
        pTexture->m_uiWidth = static_cast<uint16_t>(uiWidth);
        pTexture->m_uiHeight = static_cast<uint16_t>(uiHeight);
        pTexture->m_uiFlags = uiFlags;
        pTexture->m_uiFormat = uiFormatWord;
        pTexture->SetOwnedData(data.data(), static_cast<uint32_t>(data.size()));
        const int iCreated = pTexture->CreateDeviceTexture();
        if (piCreated) *piCreated = iCreated;
        node->SetResource(pTexture);
        return node;
    }
    // The bytes of one level (rows packed) of a device texture.
    static std::vector<uint8_t> LevelBytes(VnGpuBaseTexture* pTexture, uint32_t uiFace, uint32_t uiLevel)
    {
        VnGpuSurface* pSurface = pTexture->PeekSurface(uiFace, uiLevel);
        return pSurface ? pSurface->Bytes() : std::vector<uint8_t>();
    }
    uint32_t Count(const char* pcName) const { return m_pDevice->CountCalls(pcName); }
    // A vertex constant as the renderer's state cache holds it (uploaded before the next draw).
    static std::vector<float> CachedConstant(uint32_t uiRegister)
    {
        const float* pf = VnDeviceStateCache::Get().VertexRegisters() + 4 * uiRegister;
        return std::vector<float>(pf, pf + 4);
    }

    std::unique_ptr<VnApplication> m_app;
    std::unique_ptr<VnGpuRecordingDevice> m_pDevice;
    VnTestFrameServices m_frame;
    VnTextureManager* m_pManager = nullptr;
};

inline uint32_t MipWord(uint32_t uiMips) { return VnTextureFormatWord::SetMips(0, uiMips); }
} // namespace vntextest
