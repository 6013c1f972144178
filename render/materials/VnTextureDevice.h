// What the texture code needs of the renderer around it, in one place: the
// device it creates textures on, the settings it reads (the texture detail
// level, the largest texture side, the sampler index tables) and the
// per-stage records of the sampling state last applied. Every texture,
// sampler state and texture-matrix constant goes through the renderer's
// device-state cache, so that the device sees it only when it changes.
#pragma once

#include <cstdint>

#include "host/gpu/VnGpuTypes.h"

class VnGpuDevice;
class VnGpuBaseTexture;

constexpr uint32_t VN_TEXTURE_STAGES = 8;
// First vertex constant of the texture matrices: stage n uses c(55 + 2n) and c(56 + 2n).
constexpr uint32_t VN_TEXTURE_MATRIX_REGISTER = 55;

// Index tables of the render settings that turn a node's 2-bit sampling
// indices into device values. The texture manager's start-up replaces the
// anisotropic magnification entry by linear on a device without it.
struct VnTextureSettings
{
    uint32_t m_auiMinFilter[4] = {VnGpuFilter_Point, VnGpuFilter_Point, VnGpuFilter_Linear, VnGpuFilter_Anisotropic};
    uint32_t m_auiMagFilter[4] = {VnGpuFilter_Point, VnGpuFilter_Point, VnGpuFilter_Linear, VnGpuFilter_Anisotropic};
    uint32_t m_auiMipFilter[4] = {VnGpuFilter_None, VnGpuFilter_Point, VnGpuFilter_Linear, 3};
    uint32_t m_auiAddress[4] = {VnGpuAddress_Clamp, VnGpuAddress_Wrap, VnGpuAddress_Mirror, VnGpuAddress_Border};
};

// The sampling state last applied on a stage.
struct VnSamplerStageRecord
{
    uint32_t m_uiStateWord = 330; // sampling state word
    float m_fBias = 0.0f;         // mip bias
    bool m_bForce = true;         // the next bind writes its states whatever the word says
};

class VnTextureDeviceBinding
{
public:
    // The device of the renderer's state cache; null before it exists.
    static VnGpuDevice* GetDevice();
    // Gives the state cache a device and forgets every cached state (tests and tools).
    static void SetDevice(VnGpuDevice* pDevice);
    // The device's largest texture side; 4096 before the device exists.
    static uint32_t GetMaxTextureSize();
    // The most texture memory one texture may ask the device for, in bytes: every level of every
    // frame or face it declares. A file that declares more is refused before anything is made.
    static uint64_t GetTextureMemoryLimit();
    static void SetTextureMemoryLimit(uint64_t uiBytes);
    // The texture detail level 0..3 (3 keeps every level).
    static uint32_t GetTextureDetail();

    static VnTextureSettings& Settings();

    static VnSamplerStageRecord& Stage(uint32_t uiStage);
    // The device texture the state cache holds for a stage.
    static VnGpuBaseTexture* GetStageTexture(uint32_t uiStage);
    // True when the stage may hold a texture (set, or not known).
    static bool IsStageBound(uint32_t uiStage);
    static void SetTexture(uint32_t uiStage, VnGpuBaseTexture* pTexture);
    static void SetSamplerState(uint32_t uiStage, uint32_t uiState, uint32_t uiValue);
    static void SetVertexConstant(uint32_t uiRegister, const float* pfValue);
    // Every stage record forgets what it applied: the next binds write their states.
    static void ForceAllStages();

    // The renderer's current material may ask that a stage's texture matrix is
    // left alone (a layer whose coordinates come from elsewhere). Null: never.
    using SkipMatrixQuery = bool (*)(uint32_t uiStage);
    static void SetSkipMatrixQuery(SkipMatrixQuery pfn);
    static bool SkipTextureMatrix(uint32_t uiStage);
    // What is kept of the renderer's current material: the stages (bit n: stage n) whose layer reads the screen
    // plus the texture matrix (coordinate mode 6) while no layer texture is sampled linearly always. Their
    // matrices are left as they are when a texture is bound there. Cleared with the texture bindings.
    static void SetMaterialMatrixStages(uint32_t uiMask);
    static uint32_t GetMaterialMatrixStages();
};
