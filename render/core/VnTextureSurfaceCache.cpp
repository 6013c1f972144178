/*
 * Finds a surface by a linear search over the kept entries and asks the device only on a miss; the
 * reference gained by that fetch stays with the entry until Clear gives it back, so callers hold a
 * borrowed pointer.
 */
#include "render/core/VnTextureSurfaceCache.h"

#include "host/gpu/VnGpuResource.h"

VnGpuSurface* VnTextureSurfaceCache::Get(VnGpuBaseTexture* pTexture, uint32_t uiFace, uint32_t uiLevel)
{
    if (!pTexture) return nullptr;
    const bool bCube = pTexture->GetType() == VnGpuRType_CubeTexture;
    // Only the number that selects the surface is part of the key.
    const uint32_t uiKeyFace = bCube ? uiFace : 0;
    const uint32_t uiKeyLevel = bCube ? 0 : uiLevel;
    for (const Entry& entry : m_entries)
        if (entry.m_pTexture == pTexture && entry.m_uiFace == uiKeyFace && entry.m_uiLevel == uiKeyLevel)
            return entry.m_pSurface;
    VnGpuSurface* pSurface = nullptr;
    if (bCube) {
        if (uiFace > 5) return nullptr;
        static_cast<VnGpuCubeTexture*>(pTexture)->GetCubeMapSurface(uiFace, 0, &pSurface);
    } else if (pTexture->GetType() == VnGpuRType_Texture) {
        if (uiLevel >= pTexture->GetLevelCount()) return nullptr;
        static_cast<VnGpuTexture*>(pTexture)->GetSurfaceLevel(uiLevel, &pSurface);
    }
    // Other resource types and failed fetches end here. Nothing is stored for them, so the next
    // request asks the device again.
    if (!pSurface) return nullptr;
    m_entries.push_back({pTexture, uiKeyFace, uiKeyLevel, pSurface});
    return pSurface;
}

void VnTextureSurfaceCache::Clear()
{
    for (Entry& entry : m_entries)
        if (entry.m_pSurface) entry.m_pSurface->Release();
    m_entries.clear();
}
