// The texture manager's answers to the libraries below it: the renderer
// core's texture seam (render textures, unbinding, the white texture, a
// texture's size, flags and surfaces, rendering into a texture, the device
// reset) and the binary node loader's resource seam (a loaded texture shared
// with an equal one already loaded, or moved into an object of its own). The
// manager installs both while it is open; resources of other kinds go on to
// the provider that was installed before.
#pragma once

#include "core/seams/VnResourceServices.h"
#include "core/seams/VnSeamTenure.h"
#include "core/seams/VnTextureServices.h"

class VnTextureManager;

class VnTextureManagerServices : public VnTextureServices, public VnResourceServices
{
public:
    explicit VnTextureManagerServices(VnTextureManager& rManager) : m_rManager(rManager) {}

    // Installs both seams (remembering the resource provider before) / takes them out.
    void Install();
    void Remove();

    // --- textures ---
    int CreateRenderTexture(VnNodeRef& out, const char* pcName, uint32_t uiWidth, uint32_t uiHeight, uint32_t uiFlags,
                            uint32_t uiMips, const uint32_t* puiPixels, VnNodeBase* pResource) override;
    void UnbindAllTextures() override;
    VnNodeBase* GetWhiteTexture() override;
    void ReleaseDeviceTextures() override;
    void RecreateDeviceTextures() override;
    int GetTextureSize(VnNodeBase* pTexture, uint32_t& uiWidth, uint32_t& uiHeight) override;
    void SetTextureSize(VnNodeBase* pTexture, uint32_t uiWidth, uint32_t uiHeight) override;
    uint32_t GetTextureFlags(VnNodeBase* pTexture) override;
    void ClearTextureFlagBits(VnNodeBase* pTexture, uint32_t uiBits) override;
    uint32_t GetResourceFlags(VnNodeBase* pTexture) override;
    void SetResourceFlagBits(VnNodeBase* pTexture, uint32_t uiBits) override;
    uint32_t GetFrameStamp(VnNodeBase* pTexture) override;
    void GetScreenAlignOffset(VnNodeBase* pTexture, float afOffset[3]) override;
    VnGpuBaseTexture* GetDeviceTexture(VnNodeBase* pTexture) override;
    VnGpuSurface* GetSurface(VnNodeBase* pTexture, uint32_t uiFace, uint32_t uiLevel) override;
    void BeginRenderInto(VnNodeBase* pTexture, uint32_t uiFace) override;
    void EndRenderInto(VnNodeBase* pTexture) override;
    void ClearTarget(VnNodeBase* pTexture, uint32_t uiFlags, uint32_t uiColour) override;

    // --- resources ---
    VnNodeBase* TakeLoadedResource(VnDefNode* pDefinition, VnNodeBase* pResource) override;

private:
    VnTextureManager& m_rManager;
    VnSeamTenure<VnResourceServices, &VnSeams::Resources, &VnSeams::SetResources> m_resourceSeam;
};
