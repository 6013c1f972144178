// The materials' texture tests: the shared texture world (tests/support/engine/VnTestTextureWorld.h) on a
// 64 x 32 back buffer, and helpers that make textures and read their levels back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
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
#include "tests/support/engine/VnTestTextureWorld.h"

namespace vntextest
{
// The shared texture world on a 64 x 32 back buffer, with the helpers of the materials' texture tests.
class TextureTest : public VnTestTextureWorld
{
protected:
    TextureTest() : VnTestTextureWorld(64, 32) {}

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
        const float* pf = VnDeviceStateCache::GetInstance().VertexRegisters() + 4 * uiRegister;
        return std::vector<float>(pf, pf + 4);
    }
};

inline uint32_t MipWord(uint32_t uiMips) { return VnTextureFormatWord::SetMips(0, uiMips); }
} // namespace vntextest
