// What the renderer core needs of the texture classes (the texture manager,
// texture definition nodes and texture resources): render textures made on
// request, sampler unbinding, the plain white texture, a texture's size,
// flags and device surfaces, rendering into a texture, and the device-texture
// life cycle around a reset. The texture manager implements it and installs
// itself while it is open. Textures are passed as their definition nodes
// (VnDefTextureNode) typed as node bases, so that the lower libraries never
// see the texture classes. Until a provider is installed nothing is created,
// queries answer 0 or null and the operations do nothing.
#pragma once

#include <cstdint>

class VnNodeBase;
template <typename T>
class VnTNodeRef;
using VnNodeRef = VnTNodeRef<VnNodeBase>;
class VnGpuSurface;
class VnGpuBaseTexture;

// Texture flags: the format in the low 5 bits (VnTF_ formats), and these bits.
inline constexpr uint32_t VN_TEXTURE_FORMAT_MASK = 0x1Fu;
inline constexpr uint32_t VN_TEXTURE_FLAG_RENDER_TARGET = 0x2000u;
// Texture resource flags.
inline constexpr uint32_t VN_TEXTURE_RES_CUBE = 0x8000u;
// A pooled screen target of kind 7: materials using it get a new one after a reset.
inline constexpr uint32_t VN_TEXTURE_RES_POOLED_KIND7 = 0x400000u;

class VnTextureServices
{
public:
    virtual ~VnTextureServices() = default;

    // --- the texture manager ---
    // A texture resource of that size, format (flags' low 5 bits; 0x2000 makes
    // a render target) and level count, or the given resource; filled from the
    // pixels (32 bits each, row after row) when they are given and it is no
    // render target; wrapped in a texture node of that name. The node goes to
    // out with one count; out stays null (and 0 is answered) when the device
    // texture cannot be made.
    virtual int CreateRenderTexture(VnNodeRef&, const char*, uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t*,
                                    VnNodeBase*)
    {
        return 0;
    }
    // Every sampler stage that holds a texture is unbound (texture manager slot 109).
    virtual void UnbindAllTextures() {}
    // The texture node that samples as opaque white; null without a texture manager.
    virtual VnNodeBase* GetWhiteTexture() { return nullptr; }
    // Before a device reset every device texture is released; after it they are made again.
    virtual void ReleaseDeviceTextures() {}
    virtual void RecreateDeviceTextures() {}

    // --- a texture node ---
    // Width and height in pixels (of its resource); 0 when it has none.
    virtual int GetTextureSize(VnNodeBase*, uint32_t& uiWidth, uint32_t& uiHeight)
    {
        uiWidth = uiHeight = 0;
        return 0;
    }
    // Gives a render texture another size, taken when its device texture is made again (after a device reset).
    virtual void SetTextureSize(VnNodeBase*, uint32_t /*uiWidth*/, uint32_t /*uiHeight*/) {}
    // The texture flags (format in the low 5 bits); 0 without a resource.
    virtual uint32_t GetTextureFlags(VnNodeBase*) { return 0; }
    // Clears bits of the texture flags.
    virtual void ClearTextureFlagBits(VnNodeBase*, uint32_t) {}
    // The resource flags (VN_TEXTURE_RES_...); 0 without a resource.
    virtual uint32_t GetResourceFlags(VnNodeBase*) { return 0; }
    virtual void SetResourceFlagBits(VnNodeBase*, uint32_t) {}
    // The clock frame in which the resource was last rendered into.
    virtual uint32_t GetFrameStamp(VnNodeBase*) { return 0; }
    // The position offset (x, y, z, virtual screen units) that aligns a
    // full-screen quad with the texture's pixels.
    virtual void GetScreenAlignOffset(VnNodeBase*, float afOffset[3])
    {
        afOffset[0] = afOffset[1] = afOffset[2] = 0.0f;
    }
    // The device texture of the resource's current frame; null without one.
    virtual VnGpuBaseTexture* GetDeviceTexture(VnNodeBase*) { return nullptr; }
    // The device surface of a level (plain texture) or face (cube texture) of
    // the current frame, not counted for the caller; null without one.
    virtual VnGpuSurface* GetSurface(VnNodeBase*, uint32_t /*uiFace*/, uint32_t /*uiLevel*/) { return nullptr; }
    // The mip level that rendering into a plain texture writes: the
    // resource's current mip level when it asks for rendering into one, else 0.
    virtual uint32_t GetRenderLevel(VnNodeBase*) { return 0; }
    // The render texture (the cube face, 0 for a plain texture) becomes the
    // render target until EndRenderInto, which restores the previous target
    // (texture slots 78 and 80).
    virtual void BeginRenderInto(VnNodeBase*, uint32_t /*uiFace*/) {}
    virtual void EndRenderInto(VnNodeBase*) {}
    // Clears the current target with the clear flags (1 colour, 2 depth, 4
    // stencil), the colour and depth 1.0 (texture slot 81).
    virtual void ClearTarget(VnNodeBase*, uint32_t /*uiFlags*/, uint32_t /*uiColour*/) {}
};
