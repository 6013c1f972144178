// What the texture code needs of the renderer around it, in one place: the
// device it creates textures on, the render settings it reads (texture detail,
// largest texture, the sampler index tables) and the per-stage state caches
// through which every sampler write goes, so that the device sees a texture,
// sampler state or texture-matrix constant only when it changes.
#pragma once

#include <cstdint>

#include "host/gpu/VnGpuTypes.h"

class VnGpuDevice;
class VnGpuBaseTexture;

constexpr uint32_t VN_TEXTURE_STAGES = 8;
// First vertex constant of the texture matrices: stage n uses c(55 + 2n) and c(56 + 2n).
constexpr uint32_t VN_TEXTURE_MATRIX_REGISTER = 55;

// The render settings the texture code reads.
struct VnTextureSettings
{
    // 0..3: how many mip levels textures keep (3: all).
    uint32_t m_uiTextureDetail = 3;
    // Index tables turning a node's 2-bit sampling indices into device values.
    uint32_t m_auiMinFilter[4] = {VnGpuFilter_Point, VnGpuFilter_Point, VnGpuFilter_Linear, VnGpuFilter_Anisotropic};
    uint32_t m_auiMagFilter[4] = {VnGpuFilter_Point, VnGpuFilter_Point, VnGpuFilter_Linear, VnGpuFilter_Anisotropic};
    uint32_t m_auiMipFilter[4] = {VnGpuFilter_None, VnGpuFilter_Point, VnGpuFilter_Linear, 3};
    uint32_t m_auiAddress[4] = {VnGpuAddress_Clamp, VnGpuAddress_Wrap, VnGpuAddress_Mirror, VnGpuAddress_Border};
};

// Sampler-state slots of a stage's cache, in the renderer's order.
enum VnSamplerCacheSlot : uint32_t
{
    VnSamplerCache_AddressU = 0,
    VnSamplerCache_AddressV = 1,
    VnSamplerCache_Unused = 2,
    VnSamplerCache_BorderColour = 3,
    VnSamplerCache_MagFilter = 4,
    VnSamplerCache_MinFilter = 5,
    VnSamplerCache_MipFilter = 6,
    VnSamplerCache_MipBias = 7,
    VnSamplerCache_Count = 8,
};

// The renderer's per-stage cache of what the device holds.
struct VnSamplerStageCache
{
    VnGpuBaseTexture* m_pTexture = nullptr;
    uint32_t m_auiStates[VnSamplerCache_Count] = {};
    bool m_abKnown[VnSamplerCache_Count] = {}; // unknown until first written
    uint32_t m_uiStateWord = 330;              // sampling state word last applied
    float m_fBias = 0.0f;                      // mip bias last applied
    bool m_bForce = true;                      // the next bind writes its states whatever the word says
};

class VnTextureDeviceBinding
{
public:
    // The device textures are made on and bound to; null before it exists.
    static VnGpuDevice* GetDevice();
    static void SetDevice(VnGpuDevice* pDevice);
    // The device's largest texture side (the smaller of its width and height
    // limits); 4096 before the device exists.
    static uint32_t GetMaxTextureSize();

    static VnTextureSettings& Settings();

    // Stage caches: every write goes through these.
    static VnSamplerStageCache& Stage(uint32_t uiStage);
    // Sets the texture of the stage when it differs from the cached one.
    static void SetTexture(uint32_t uiStage, VnGpuBaseTexture* pTexture);
    // Sets one sampler state when it differs from the cached one.
    static void SetSamplerState(uint32_t uiStage, VnSamplerCacheSlot eSlot, uint32_t uiValue);
    // Copies a vertex constant when it differs from the cached one.
    static void SetVertexConstant(uint32_t uiRegister, const float* pfValue);
    // Forgets everything the caches know (a new device, a device reset): the
    // next writes go to the device.
    static void ResetCaches();

    // The renderer's current material may ask that a stage's texture matrix is
    // left alone (a layer whose coordinates come from elsewhere). Null: never.
    using SkipMatrixQuery = bool (*)(uint32_t uiStage);
    static void SetSkipMatrixQuery(SkipMatrixQuery pfn);
    static bool SkipTextureMatrix(uint32_t uiStage);
};
