// The device start-up values: the renderer's capability record and the probe
// that fills it, the shader-model choice, and the texture format tables with
// the texture memory count built on them.
#pragma once

#include <cstdint>

#include "host/gpu/VnGpuTypes.h"

class VnGpuDevice;
class VnGpuBaseTexture;

// The renderer's capabilities: the shader words from the adapter, the rest
// filled at device start-up.
struct VnRenderCaps
{
    float m_fVertexShaderVersion = 1.1f;
    float m_fPixelShaderVersion = 1.1f;
    float m_fShaderModel = 1.0f;        // in use
    float m_fHighestShaderModel = 3.0f; // allowed
    uint32_t m_uiMaxVertexShaderConst = 0;
    uint32_t m_uiPixelConstantCount = 0; // 32, or 128 from shader model 3
    uint32_t m_uiMaxTextureSize = 0;
    uint32_t m_uiSeparateAlphaBlend = 0;
};

// The one record.
VnRenderCaps& VnGetRenderCaps();

// Fills the shader words of the record from the device's capabilities.
void VnDetectShaderModel(VnGpuDevice* pDevice);
// Device start-up of the state cache: fills the device words of the record,
// detects the shader model, zeroes and uploads both constant files and
// unbinds every stream, the index buffer, the declaration and both shaders.
void VnProbeDeviceCaps();
// Zeroes the cached constants without touching the device.
void VnClearShaderConstantShadows();

// Bits per pixel of a format, -1 for one the table does not know.
int32_t VnD3DFormatBitsPerPixel(VnGpuFormat eFormat);
// Bytes of one surface; block-compressed formats count whole 4x4 blocks.
uint32_t VnD3DSurfaceBytes(const VnGpuSurfaceDesc& rDesc);
// Bytes of every level (and face) of a texture; 0 for other objects.
uint32_t VnD3DTextureMemorySize(const VnGpuBaseTexture* pTexture);

// The engine's texture format codes, kept in bits 0-4 of a texture
// resource's flags.
enum VnTextureFormat : uint32_t
{
    VnTF_INVALID = 0,
    VnTF_ARGB8888 = 1,
    VnTF_ARGB4444 = 2,
    VnTF_ARGB1555 = 4,
    VnTF_XRGB8888 = 5,
    VnTF_RGB565 = 6,
    VnTF_ARGB32323232F = 7,
    VnTF_RGB888 = 8,
    VnTF_R32F = 9,
    VnTF_RG1616F = 10,
    VnTF_TILED_XRGB8888 = 11,
    VnTF_LE_XRGB8888 = 12,
    VnTF_LIN_8 = 13,
    VnTF_RG1616 = 14,
    VnTF_G32R32F = 15,
    VnTF_G16R16F = 16,
    VnTF_D24FS8 = 17,
    VnTF_INTZ = 19,
};

// One row of the engine texture format table.
struct VnTextureFormatInfo
{
    float m_fBytesPerPixel;
    VnGpuFormat m_eD3DFormat;
    uint16_t m_uiEngineFormat; // the texture classes' format code (VnTextureFormat)
};

// The first row with the code; the end row (code 0, 0 bytes) when none has it.
const VnTextureFormatInfo* VnGetTextureFormatInfo(uint16_t uiEngineFormat);
