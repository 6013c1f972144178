/*
 * Answers storage questions about pixel formats from one constant table. VnGpuGetFormatInfo
 * searches the table, and pitch, row count and level size are built on the entry it finds, with
 * block formats counted in rows of 4x4 blocks. A format missing from the table has no entry, so
 * its pitch and level size come out as 0 and both predicates as false.
 */
#include "host/gpu/VnGpuFormatInfo.h"

namespace
{

const VnGpuFormatInfo s_aFormats[] = {
    {VnGpuFmt_R8G8B8, 24, 0, false, false},
    {VnGpuFmt_A8R8G8B8, 32, 0, false, false},
    {VnGpuFmt_X8R8G8B8, 32, 0, false, false},
    {VnGpuFmt_R5G6B5, 16, 0, false, false},
    {VnGpuFmt_X1R5G5B5, 16, 0, false, false},
    {VnGpuFmt_A1R5G5B5, 16, 0, false, false},
    {VnGpuFmt_A4R4G4B4, 16, 0, false, false},
    {VnGpuFmt_X4R4G4B4, 16, 0, false, false},
    {VnGpuFmt_A8, 8, 0, false, false},
    {VnGpuFmt_L8, 8, 0, false, false},
    {VnGpuFmt_A8L8, 16, 0, false, false},
    {VnGpuFmt_L16, 16, 0, false, false},
    {VnGpuFmt_A2B10G10R10, 32, 0, false, false},
    {VnGpuFmt_A8B8G8R8, 32, 0, false, false},
    {VnGpuFmt_X8B8G8R8, 32, 0, false, false},
    {VnGpuFmt_A2R10G10B10, 32, 0, false, false},
    {VnGpuFmt_G16R16, 32, 0, false, false},
    {VnGpuFmt_A16B16G16R16, 64, 0, false, false},
    {VnGpuFmt_R16F, 16, 0, false, false},
    {VnGpuFmt_G16R16F, 32, 0, false, false},
    {VnGpuFmt_A16B16G16R16F, 64, 0, false, false},
    {VnGpuFmt_R32F, 32, 0, false, false},
    {VnGpuFmt_G32R32F, 64, 0, false, false},
    {VnGpuFmt_A32B32G32R32F, 128, 0, false, false},
    {VnGpuFmt_DXT1, 4, 8, false, false},
    {VnGpuFmt_DXT2, 8, 16, false, false},
    {VnGpuFmt_DXT3, 8, 16, false, false},
    {VnGpuFmt_DXT4, 8, 16, false, false},
    {VnGpuFmt_DXT5, 8, 16, false, false},
    {VnGpuFmt_D16, 16, 0, true, false},
    {VnGpuFmt_D16_Lockable, 16, 0, true, false},
    {VnGpuFmt_D32, 32, 0, true, false},
    {VnGpuFmt_D32F_Lockable, 32, 0, true, false},
    {VnGpuFmt_D24X8, 32, 0, true, false},
    {VnGpuFmt_D24S8, 32, 0, true, true},
    {VnGpuFmt_D24FS8, 32, 0, true, true},
    {VnGpuFmt_INTZ, 32, 0, true, true},
};

} // namespace

// Linear search; the pointer refers to the static table, so it stays valid and must not be freed.
const VnGpuFormatInfo* VnGpuGetFormatInfo(VnGpuFormat eFormat)
{
    for (const VnGpuFormatInfo& info : s_aFormats) {
        if (info.m_eFormat == eFormat) return &info;
    }
    return nullptr;
}

// Partial blocks count as whole: a DXT1 row 5 pixels wide is (5 + 3) / 4 = 2 blocks, 16 bytes.
// Plain rows have no padding, so 3 pixels of R8G8B8 take 9 bytes.
uint32_t VnGpuRowPitch(VnGpuFormat eFormat, uint32_t uiWidth)
{
    const VnGpuFormatInfo* pInfo = VnGpuGetFormatInfo(eFormat);
    if (!pInfo) return 0;
    if (pInfo->m_uiBlockBytes) return ((uiWidth + 3) / 4) * pInfo->m_uiBlockBytes;
    return uiWidth * (pInfo->m_uiBitsPerPixel / 8);
}

uint32_t VnGpuRowCount(VnGpuFormat eFormat, uint32_t uiHeight)
{
    return VnGpuIsCompressed(eFormat) ? (uiHeight + 3) / 4 : uiHeight;
}

// Widened to size_t before multiplying, so that the product is not cut to 32 bits on a 64-bit
// host.
size_t VnGpuLevelBytes(VnGpuFormat eFormat, uint32_t uiWidth, uint32_t uiHeight)
{
    return static_cast<size_t>(VnGpuRowPitch(eFormat, uiWidth)) * VnGpuRowCount(eFormat, uiHeight);
}

// Counts the halvings of the larger side down to 1: 640x480 goes 640, 320, 160, 80, 40, 20, 10, 5,
// 2, 1, which is 10 levels. A size of 0 still gives 1.
uint32_t VnGpuFullMipCount(uint32_t uiWidth, uint32_t uiHeight)
{
    uint32_t uiMax = uiWidth > uiHeight ? uiWidth : uiHeight;
    uint32_t uiCount = 1;
    while (uiMax > 1) {
        uiMax >>= 1;
        ++uiCount;
    }
    return uiCount;
}

bool VnGpuIsCompressed(VnGpuFormat eFormat)
{
    const VnGpuFormatInfo* pInfo = VnGpuGetFormatInfo(eFormat);
    return pInfo && pInfo->m_uiBlockBytes != 0;
}

bool VnGpuIsDepthFormat(VnGpuFormat eFormat)
{
    const VnGpuFormatInfo* pInfo = VnGpuGetFormatInfo(eFormat);
    return pInfo && pInfo->m_bDepth;
}
