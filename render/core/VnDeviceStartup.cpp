/*
 * Fills the shared capability record, brings the device and its state cache to the same starting
 * point, and answers questions about format sizes. The probe takes its device from the state
 * cache, so the cache must have been given one first; without a device only the pixel constant
 * count of the record is set. The shader model has to be settled before that count, which depends
 * on it. The size functions build on each other: a texture adds up its surfaces, and a surface
 * uses the block rule or the bits table.
 */
#include "render/core/VnDeviceStartup.h"

#include <cmath>

#include "host/gpu/VnGpuDevice.h"
#include "render/core/VnDeviceStateCache.h"

VnRenderCaps& VnGetRenderCaps()
{
    // Built on the first call, so the defaults are in place whoever asks first. The fields are
    // plain values without a lock.
    static VnRenderCaps s_caps;
    return s_caps;
}

void VnDetectShaderModel(VnGpuDevice* pDevice)
{
    if (!pDevice) return;
    VnGpuCaps caps;
    // A failed query leaves the record as it was.
    if (VnGpuFailed(pDevice->GetDeviceCaps(&caps))) return;
    VnRenderCaps& rCaps = VnGetRenderCaps();
    // The major version sits in bits 8 to 15 and the minor below it is dropped: 0xFFFE0300 gives
    // 3.
    rCaps.m_fVertexShaderVersion = static_cast<float>((caps.m_uiVertexShaderVersion >> 8) & 0xFF);
    rCaps.m_fPixelShaderVersion = static_cast<float>((caps.m_uiPixelShaderVersion >> 8) & 0xFF);
    // No vertex shaders in hardware: vertices are processed in software, which runs model 3.
    if (rCaps.m_fVertexShaderVersion == 0.0f) rCaps.m_fVertexShaderVersion = 3.0f;
    // The lowest of the three wins: vertex 3, pixel 2 and an allowed 3 give model 2.
    rCaps.m_fShaderModel =
        std::fmin(std::fmin(std::floor(rCaps.m_fVertexShaderVersion), std::floor(rCaps.m_fPixelShaderVersion)),
                  rCaps.m_fHighestShaderModel);
}

void VnProbeDeviceCaps()
{
    VnDeviceStateCache& rCache = VnDeviceStateCache::GetInstance();
    VnGpuDevice* pDevice = rCache.GetDevice();
    VnRenderCaps& rCaps = VnGetRenderCaps();
    if (pDevice) {
        VnGpuCaps caps;
        pDevice->GetDeviceCaps(&caps);
        // Must come before the pixel constant count below, which reads the model chosen here.
        VnDetectShaderModel(pDevice);
        rCaps.m_uiMaxVertexShaderConst = caps.m_uiMaxVertexShaderConst;
        // The smaller side is kept, so a square texture of this size fits both limits.
        rCaps.m_uiMaxTextureSize =
            caps.m_uiMaxTextureWidth < caps.m_uiMaxTextureHeight ? caps.m_uiMaxTextureWidth : caps.m_uiMaxTextureHeight;
        rCaps.m_uiSeparateAlphaBlend = (caps.m_uiPrimitiveMiscCaps & VnGpuMiscCaps_SeparateAlphaBlend) ? 1 : 0;
    }
    // Runs without a device too: the default model 1.0 then gives 32.
    rCaps.m_uiPixelConstantCount = rCaps.m_fShaderModel >= 3.0f ? 128 : 32;

    // The zeroes go to the device directly below, not through the cache's setters: those would
    // find them equal to the shadows just cleared and filter them away.
    rCache.ClearConstantShadows();
    if (pDevice) {
        // The pixel upload may be longer than the cache's 33 registers: it is
        // sent from a zeroed buffer of the full count.
        static const float s_afZero[VnDeviceStateCache::kVertexConstantCount * 4] = {};
        pDevice->SetVertexShaderConstantF(0, s_afZero, VnDeviceStateCache::kVertexConstantCount);
        // The shared buffer has 256 registers of four floats, which covers the larger pixel count
        // of 128.
        pDevice->SetPixelShaderConstantF(0, s_afZero, rCaps.m_uiPixelConstantCount);
    }
    rCache.UnbindInputs();
}

void VnClearShaderConstantShadows() { VnDeviceStateCache::GetInstance().ClearConstantShadows(); }

namespace
{
// Block-compressed rows hold an average over the 4x4 block: DXT1 spends 8 bytes on 16 pixels,
// which is 4 bits. A row of -1 reads the same as a missing one.
struct FormatBits
{
    VnGpuFormat m_eFormat;
    int32_t m_iBits;
};

// In search order.
constexpr FormatBits kFormatBits[] = {
    {VnGpuFmt_R8G8B8, 24},
    {VnGpuFmt_A8R8G8B8, 32},
    {VnGpuFmt_X8R8G8B8, 32},
    {VnGpuFmt_R5G6B5, 16},
    {VnGpuFmt_X1R5G5B5, 16},
    {VnGpuFmt_A1R5G5B5, 16},
    {VnGpuFmt_A4R4G4B4, 16},
    {VnGpuFmt_R3G3B2, 8},
    {VnGpuFmt_A8, 8},
    {VnGpuFmt_A8R3G3B2, 16},
    {VnGpuFmt_X4R4G4B4, 16},
    {VnGpuFmt_A2B10G10R10, 32},
    {VnGpuFmt_A8B8G8R8, 32},
    {VnGpuFmt_X8B8G8R8, 32},
    {VnGpuFmt_G16R16, 32},
    {VnGpuFmt_A2R10G10B10, 32},
    {VnGpuFmt_A16B16G16R16, 64},
    {VnGpuFmt_A8P8, 16},
    {VnGpuFmt_P8, 8},
    {VnGpuFmt_L8, 8},
    {VnGpuFmt_A8L8, 16},
    {VnGpuFmt_A4L4, 8},
    {VnGpuFmt_V8U8, 16},
    {VnGpuFmt_L6V5U5, 16},
    {VnGpuFmt_X8L8V8U8, 32},
    {VnGpuFmt_Q8W8V8U8, 32},
    {VnGpuFmt_V16U16, 32},
    {VnGpuFmt_A2W10V10U10, 32},
    {VnGpuFmt_UYVY, -1},
    {VnGpuFmt_R8G8_B8G8, 32},
    {VnGpuFmt_YUY2, -1},
    {VnGpuFmt_G8R8_G8B8, 32},
    {VnGpuFmt_DXT1, 4},
    {VnGpuFmt_DXT2, 8},
    {VnGpuFmt_DXT3, 8},
    {VnGpuFmt_DXT4, 8},
    {VnGpuFmt_DXT5, 8},
    {VnGpuFmt_D16_Lockable, 16},
    {VnGpuFmt_D32, 32},
    {VnGpuFmt_D15S1, 16},
    {VnGpuFmt_D24S8, 32},
    {VnGpuFmt_D24X8, 32},
    {VnGpuFmt_D24X4S4, 32},
    {VnGpuFmt_D16, 16},
    {VnGpuFmt_D32F_Lockable, 32},
    {VnGpuFmt_D24FS8, 32},
    {VnGpuFmt_L16, 16}, // one 16-bit channel
    {VnGpuFmt_Q16W16V16U16, 64},
    {VnGpuFmt_R16F, 16},
    {VnGpuFmt_G16R16F, 32},
    {VnGpuFmt_A16B16G16R16F, 64},
    {VnGpuFmt_R32F, 32},
    {VnGpuFmt_G32R32F, 64},
    {VnGpuFmt_A32B32G32R32F, 128},
    {VnGpuFmt_INTZ, 32},
};

// In search order; the last row ends the table.
constexpr VnTextureFormatInfo kTextureFormats[] = {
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
    {4.0f, VnGpuFmt_INTZ, VnTF_INTZ}, // readable depth
    {8.0f, VnGpuFmt_G16R16F, VnTF_G16R16F},
    {0.0f, VnGpuFmt_R5G6B5, VnTF_INVALID}, // end row
};
// Counts the end row too, so the last real row is at this number minus 2.
constexpr uint32_t kTextureFormatRows = sizeof kTextureFormats / sizeof kTextureFormats[0];

// Writes the block size only when it returns true; otherwise the caller's value is left alone.
bool IsBlockFormat(VnGpuFormat eFormat, uint32_t* puiBlockBytes)
{
    switch (eFormat) {
    case VnGpuFmt_DXT1:
        *puiBlockBytes = 8;
        return true;
    case VnGpuFmt_DXT2:
    case VnGpuFmt_DXT3:
    case VnGpuFmt_DXT4:
    case VnGpuFmt_DXT5:
        *puiBlockBytes = 16;
        return true;
    default:
        return false;
    }
}
} // namespace

int32_t VnD3DFormatBitsPerPixel(VnGpuFormat eFormat)
{
    for (const FormatBits& rRow : kFormatBits)
        if (rRow.m_eFormat == eFormat) return rRow.m_iBits;
    return -1;
}

uint32_t VnD3DSurfaceBytes(const VnGpuSurfaceDesc& rDesc)
{
    uint32_t uiBlockBytes = 0;
    // Block formats must be taken out first, because the 4 bits of DXT1 would become 0 bytes in
    // the division by 8 below. A 10 by 5 DXT1 surface has 3 * 2 blocks of 8 bytes, 48 in all.
    if (IsBlockFormat(rDesc.m_eFormat, &uiBlockBytes)) {
        // A level smaller than a block still takes a whole block.
        const uint64_t uiBlocks = ((uint64_t{rDesc.m_uiWidth} + 3) / 4) * ((uint64_t{rDesc.m_uiHeight} + 3) / 4);
        return static_cast<uint32_t>(uiBlocks * uiBlockBytes);
    }
    const int32_t iBits = VnD3DFormatBitsPerPixel(rDesc.m_eFormat);
    // Unknown formats count as 0 bytes, as do UYVY and YUY2, whose rows hold -1.
    if (iBits < 0) return 0;
    // The rows that get here are multiples of 8 bits, so the division is exact.
    return static_cast<uint32_t>(static_cast<uint64_t>(iBits / 8) * rDesc.m_uiHeight * rDesc.m_uiWidth);
}

uint32_t VnD3DTextureMemorySize(const VnGpuBaseTexture* pTexture)
{
    if (!pTexture) return 0;
    // Other resource types, volumes among them, are not counted and give 0.
    uint32_t uiFaces = 0;
    if (pTexture->GetType() == VnGpuRType_Texture)
        uiFaces = 1;
    else if (pTexture->GetType() == VnGpuRType_CubeTexture)
        uiFaces = 6;
    else
        return 0;
    uint64_t uiTotal = 0;
    for (uint32_t ui = 0; ui < pTexture->GetLevelCount(); ++ui) {
        VnGpuSurfaceDesc desc;
        // A level that cannot be described adds nothing, and the others still count.
        if (VnGpuFailed(pTexture->GetLevelDesc(ui, &desc))) continue;
        // A cube of 4x4, 2x2 and 1x1 levels at 32 bits takes 6 * (64 + 16 + 4) = 504 bytes.
        uiTotal += uint64_t{uiFaces} * VnD3DSurfaceBytes(desc);
    }
    // The sum is kept in 64 bits and held at the largest 32-bit value rather than wrapping to a
    // small one.
    return uiTotal > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(uiTotal);
}

const VnTextureFormatInfo* VnGetTextureFormatInfo(uint16_t uiEngineFormat)
{
    // Stops before the end row, which is the answer for a code without a row, such as VnTF_LIN_8.
    // The result is therefore never null, and it points into a constant table that the caller must
    // not free.
    for (uint32_t ui = 0; ui + 1 < kTextureFormatRows; ++ui)
        if (kTextureFormats[ui].m_uiEngineFormat == uiEngineFormat) return &kTextureFormats[ui];
    return &kTextureFormats[kTextureFormatRows - 1];
}
