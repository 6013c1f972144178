#include "render/materials/VnTextureFormats.h"

namespace
{
// In the engine's table order; the last entry ends the table and answers
// every code it does not hold.
constexpr VnTextureFormatInfo kFormats[] = {
    {3.0f, VnGpuFmt_X8R8G8B8, VnTF_RGB888},
    {4.0f, VnGpuFmt_X8R8G8B8, VnTF_XRGB8888},
    {4.0f, VnGpuFmt_A8R8G8B8, VnTF_ARGB8888},
    {2.0f, VnGpuFmt_A4R4G4B4, VnTF_ARGB4444},
    {2.0f, VnGpuFmt_A1R5G5B5, VnTF_ARGB1555},
    {2.0f, VnGpuFmt_R5G6B5, VnTF_RGB565},
    {4.0f, VnGpuFmt_R32F, VnTF_R32F},
    {8.0f, VnGpuFmt_G32R32F, VnTF_G32R32F},
    {4.0f, VnGpuFmt_G16R16F, VnTF_RG1616F},
    {3.0f, VnGpuFmt_X8R8G8B8, VnTF_TILED_XRGB8888},
    {3.0f, VnGpuFmt_X8R8G8B8, VnTF_LE_XRGB8888},
    {4.0f, VnGpuFmt_G16R16, VnTF_RG1616},
    {16.0f, VnGpuFmt_A32B32G32R32F, VnTF_ARGB32323232F},
    {4.0f, VnGpuFmt_D24FS8, VnTF_D24FS8},
    {4.0f, VnGpuFmt_INTZ, VnTF_INTZ},
    {8.0f, VnGpuFmt_G16R16F, VnTF_G16R16F},
    {0.0f, VnGpuFmt_R5G6B5, VnTF_INVALID},
};

const char* const kNames[20] = {
    "VnTF_INVALID",     "VnTF_ARGB8888", "VnTF_ARGB4444", "Unknown",
    "VnTF_ARGB1555",    "VnTF_XRGB8888", "VnTF_RGB565",   "VnTF_ARGB32323232F",
    "VnTF_RGB888",      "VnTF_R32F",     "VnTF_RG1616F",  "VnTF_TILED_XRGB8888",
    "VnTF_LE_XRGB8888", "VnTF_LIN_8",    "VnTF_RG1616",   "VnTF_G32R32F",
    "VnTF_G16R16F",     "Unknown",       "Unknown",       "Unknown",
};
} // namespace

const VnTextureFormatInfo& VnGetTextureFormatInfo(uint32_t uiCode)
{
    for (const VnTextureFormatInfo& rInfo : kFormats) {
        if (rInfo.m_uiCode == uiCode || rInfo.m_uiCode == VnTF_INVALID) return rInfo;
    }
    return kFormats[sizeof(kFormats) / sizeof(kFormats[0]) - 1];
}

const char* VnGetTextureFormatName(uint32_t uiCode) { return uiCode < 20 ? kNames[uiCode] : "Unknown"; }

std::string VnGetTextureFormatDisplayName(uint32_t uiFlags)
{
    std::string name = VnGetTextureFormatName(uiFlags & VnTexFlag_FormatMask);
    if (uiFlags & VnTexFlag_Compressed) name += ":Compressed";
    if (uiFlags & VnTexFlag_Linear) name += ":Linear";
    return name;
}

VnGpuFormat VnTextureStorageFormat(uint32_t uiFlags, uint32_t uiFormatWord)
{
    if (uiFlags & VnTexFlag_Compressed) {
        if (!(uiFormatWord & VnTextureFormatWord::HasAlpha)) return VnGpuFmt_DXT1;
        return (uiFlags & VnTexFlag_InterpolatedAlpha) ? VnGpuFmt_DXT5 : VnGpuFmt_DXT3;
    }
    return VnGetTextureFormatInfo(uiFlags & VnTexFlag_FormatMask).m_eD3DFormat;
}

uint32_t VnTextureBlockBytes(VnGpuFormat eFormat)
{
    switch (eFormat) {
    case VnGpuFmt_DXT1:
        return 8;
    case VnGpuFmt_DXT2:
    case VnGpuFmt_DXT3:
    case VnGpuFmt_DXT4:
    case VnGpuFmt_DXT5:
        return 16;
    default:
        return 0;
    }
}
