// The device surfaces of a texture resource, fetched on first use and kept:
// one per frame texture, face and level, so that copies into and out of other
// cube faces or mip levels reach the surface they ask for. The texture
// resource owns one and answers its surface lookups through it; the cache
// holds a device reference on every surface until it is cleared (before a
// device reset, or when the resource goes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VnGpuBaseTexture;
class VnGpuSurface;

class VnTextureSurfaceCache
{
public:
    VnTextureSurfaceCache() = default;
    ~VnTextureSurfaceCache() { Clear(); }
    VnTextureSurfaceCache(const VnTextureSurfaceCache&) = delete;
    VnTextureSurfaceCache& operator=(const VnTextureSurfaceCache&) = delete;

    // The surface of a cube texture's face (level 0) or of a plain texture's
    // level; the face is ignored for a plain texture and the level for a cube
    // one. Not counted for the caller; null when the device has no such surface.
    VnGpuSurface* Get(VnGpuBaseTexture* pTexture, uint32_t uiFace, uint32_t uiLevel);
    // Releases every kept surface.
    void Clear();
    size_t GetCount() const { return m_entries.size(); }

private:
    struct Entry
    {
        VnGpuBaseTexture* m_pTexture;
        uint32_t m_uiFace;
        uint32_t m_uiLevel;
        VnGpuSurface* m_pSurface;
    };
    std::vector<Entry> m_entries;
};
