// Storage facts of the pixel formats: how many bytes a row and a level take,
// which formats are block-compressed and which hold depth.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/gpu/VnGpuTypes.h"

struct VnGpuFormatInfo
{
    VnGpuFormat m_eFormat;
    uint32_t m_uiBitsPerPixel; // per pixel; for block formats the average
    uint32_t m_uiBlockBytes;   // 0 for plain formats, else bytes per 4x4 block
    bool m_bDepth;
    bool m_bStencil;
};

// Null for a format the layer cannot store.
const VnGpuFormatInfo* VnGpuGetFormatInfo(VnGpuFormat eFormat);

// Bytes between the starts of two rows (of 4x4 blocks for compressed formats).
uint32_t VnGpuRowPitch(VnGpuFormat eFormat, uint32_t uiWidth);
// Number of rows a level is stored in (block rows for compressed formats).
uint32_t VnGpuRowCount(VnGpuFormat eFormat, uint32_t uiHeight);
size_t VnGpuLevelBytes(VnGpuFormat eFormat, uint32_t uiWidth, uint32_t uiHeight);
// Size of mip level uiLevel of a uiSize texture (at least 1).
inline uint32_t VnGpuMipSize(uint32_t uiSize, uint32_t uiLevel)
{
    uint32_t ui = uiLevel < 32 ? (uiSize >> uiLevel) : 0;
    return ui ? ui : 1;
}
// Full chain length for a uiWidth x uiHeight texture.
uint32_t VnGpuFullMipCount(uint32_t uiWidth, uint32_t uiHeight);

bool VnGpuIsCompressed(VnGpuFormat eFormat);
bool VnGpuIsDepthFormat(VnGpuFormat eFormat);
