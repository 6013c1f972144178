/*
 * Answers questions about a texture's format from its flags. The low five bits index the
 * renderer's format table, while the compressed flag overrides that table and picks a DXT format.
 */
#include "render/materials/VnTextureFormats.h"

namespace
{
const char* const kNames[20] = {
    "VnTF_INVALID",     "VnTF_ARGB8888", "VnTF_ARGB4444", "Unknown",
    "VnTF_ARGB1555",    "VnTF_XRGB8888", "VnTF_RGB565",   "VnTF_ARGB32323232F",
    "VnTF_RGB888",      "VnTF_R32F",     "VnTF_RG1616F",  "VnTF_TILED_XRGB8888",
    "VnTF_LE_XRGB8888", "VnTF_LIN_8",    "VnTF_RG1616",   "VnTF_G32R32F",
    "VnTF_G16R16F",     "Unknown",       "Unknown",       "Unknown",
};
} // namespace

float VnTextureBytesPerTexel(uint32_t uiFlags)
{
    return VnGetTextureFormatInfo(static_cast<uint16_t>(uiFlags & VnTexFlag_FormatMask))->m_fBytesPerPixel;
}

// The five-bit mask lets codes up to 31 through, but the table holds 20 names, hence the bound.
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
        // Alpha is tested first: flags 0x200400 give DXT5 when the format word has bit 17 set, but
        // DXT1 when it is clear, whatever the interpolated flag says.
        if (!(uiFormatWord & VnTextureFormatWord::HasAlpha)) return VnGpuFmt_DXT1;
        return (uiFlags & VnTexFlag_InterpolatedAlpha) ? VnGpuFmt_DXT5 : VnGpuFmt_DXT3;
    }
    return VnGetTextureFormatInfo(static_cast<uint16_t>(uiFlags & VnTexFlag_FormatMask))->m_eD3DFormat;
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
