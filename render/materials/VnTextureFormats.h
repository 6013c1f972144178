// The engine's texture formats: the name of the format code kept in bits 0-4
// of a texture resource's flags (the codes and their descriptors are the
// renderer's format table, render/core/VnDeviceStartup.h), the texture flag
// bits and the format word's fields.
#pragma once

#include <cstdint>
#include <string>

#include "host/gpu/VnGpuTypes.h"
#include "render/core/VnDeviceStartup.h"

// Texture flags of a resource (VnResTexture::m_uiFlags).
enum VnTextureFlags : uint32_t
{
    VnTexFlag_FormatMask = 0x1Fu,
    VnTexFlag_Compressed = 0x400u,
    VnTexFlag_RenderTarget = 0x2000u,
    VnTexFlag_ForceLinear = 0x4000u,
    VnTexFlag_Cube = 0x8000u,
    VnTexFlag_Dynamic = 0x40000u,
    VnTexFlag_MaterialBit2 = 0x80000u,
    VnTexFlag_InterpolatedAlpha = 0x200000u,
    VnTexFlag_ScreenCopy = 0x400000u,
    VnTexFlag_SystemMemory = 0x800000u,
    VnTexFlag_LayerKind10 = 0x1000000u,
    VnTexFlag_CubeFacesInData = 0x4000000u,
    VnTexFlag_KeepX8R8G8B8 = 0x10000000u,
    VnTexFlag_Linear = 0x20000000u,
    VnTexFlag_ScreenSize = 0x40000000u,
};

// Fields of a resource's format word.
namespace VnTextureFormatWord
{
constexpr uint32_t FrameCountMask = 0xFFFFu;
constexpr uint32_t FramesAreTextures = 1u << 16;
constexpr uint32_t HasAlpha = 1u << 17;
constexpr uint32_t OneBitAlpha = 1u << 18;
constexpr uint32_t MipShift = 19;
constexpr uint32_t MipMask = 0xFu << MipShift;
constexpr uint32_t BppShift = 23;
constexpr uint32_t BppMask = 0x3Fu << BppShift;

inline uint32_t GetMips(uint32_t uiWord) { return (uiWord & MipMask) >> MipShift; }
inline uint32_t SetMips(uint32_t uiWord, uint32_t uiMips)
{
    return (uiWord & ~MipMask) | ((uiMips & 0xFu) << MipShift);
}
inline uint32_t GetBpp(uint32_t uiWord) { return (uiWord & BppMask) >> BppShift; }
// The field holds six bits: 128-bit formats do not fit and keep 0 there (the
// resource keeps the true figure beside it).
inline uint32_t SetBpp(uint32_t uiWord, uint32_t uiBpp)
{
    return (uiWord & ~BppMask) | ((uiBpp < 64 ? uiBpp : 0u) << BppShift);
}
} // namespace VnTextureFormatWord

// Bytes per texel of the pixel data of a format code, from the renderer's
// format table (VnGetTextureFormatInfo); 0 for a code it does not hold.
float VnTextureBytesPerTexel(uint32_t uiFlags);
// "VnTF_..." or "Unknown".
const char* VnGetTextureFormatName(uint32_t uiCode);
// The format name of a resource's flags, with ":Compressed" and ":Linear".
std::string VnGetTextureFormatDisplayName(uint32_t uiFlags);
// The device format a resource of these flags is stored in: the table's, or
// the block format when compressed (DXT1; DXT5 with alpha and interpolated
// alpha, DXT3 with alpha alone).
VnGpuFormat VnTextureStorageFormat(uint32_t uiFlags, uint32_t uiFormatWord);
// 8 bytes per 4x4 block for DXT1, 16 for DXT2 to DXT5; 0 for other formats.
uint32_t VnTextureBlockBytes(VnGpuFormat eFormat);
