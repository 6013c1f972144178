// VnDeviceStateCache: the one cache of the device's state. Every state the
// renderer sets goes through it, so that a call reaches the device only when
// the value changes; shader constants are compared by bytes, collected into
// dirty register ranges and uploaded just before drawing, vertex ranges first.
//
// Every entry starts "unknown" (after construction and after Clear): the next
// set of an unknown entry always reaches the device, whatever the value. A
// cache that started from zeroes would filter away a first request for 0 that
// the device does not hold (its colour write mask and depth test start on).
//
// Indices beyond the cache's tables (vertex samplers, pixel registers above
// c32, render states above 255) are passed straight to the device, never
// cached, so a caller's number can never write outside the tables.
#pragma once

#include <bitset>
#include <cstdint>

#include "host/gpu/VnGpuTypes.h"

class VnGpuDevice;
class VnGpuBaseTexture;
class VnGpuVertexBuffer;
class VnGpuIndexBuffer;
class VnGpuVertexDeclaration;
class VnGpuShader;
class VnGpuSurface;

// {first register, count}: one merged upload.
struct VnDirtyRange
{
    uint32_t m_uiFirst;
    uint32_t m_uiCount;
};

// A dirty-range list: marking register r extends the last record when r is
// where that record ends, otherwise appends {r, 1}.
class VnDirtyRangeList
{
public:
    static constexpr uint32_t kCapacity = 1024;

    // False when the list is full (the caller flushes first).
    bool Mark(uint32_t uiFirst, uint32_t uiCount);
    bool IsFull() const { return m_uiCount >= kCapacity; }
    uint32_t GetCount() const { return m_uiCount; }
    const VnDirtyRange& operator[](uint32_t ui) const { return m_aRanges[ui]; }
    void Empty() { m_uiCount = 0; }

private:
    VnDirtyRange m_aRanges[kCapacity];
    uint32_t m_uiCount = 0;
};

class VnDeviceStateCache
{
public:
    static constexpr uint32_t kRenderStateCount = 256;
    static constexpr uint32_t kSamplerCount = 8;
    static constexpr uint32_t kSamplerStateCount = 16;
    static constexpr uint32_t kStageCount = 8;
    static constexpr uint32_t kStageStateCount = 34;
    static constexpr uint32_t kStreamCount = 16;
    static constexpr uint32_t kVertexConstantCount = 256;
    static constexpr uint32_t kPixelConstantCount = 33;
    // The basic and shader-code words of a material made new.
    static constexpr uint32_t kNewMaterialWord0 = 8690789;
    static constexpr uint32_t kNewMaterialWord1 = 28;

    // The process-wide cache.
    static VnDeviceStateCache& GetInstance();

    VnDeviceStateCache();

    // The device the cache sends to (null: calls are cached only).
    void SetDevice(VnGpuDevice* pDevice) { m_pDevice = pDevice; }
    VnGpuDevice* GetDevice() const { return m_pDevice; }

    // Forgets everything: every entry unknown, constants zero, dirty lists empty.
    void Clear();
    // Zeroes both constant caches without touching the device.
    void ClearConstantShadows();
    // Clear, then the device defaults (the material manager's reset of render states).
    void ResetRenderStates();

    // --- states: each answers true when the call reached the device ---
    bool SetRenderState(uint32_t uiState, uint32_t uiValue);
    bool SetSamplerState(uint32_t uiSampler, uint32_t uiState, uint32_t uiValue);
    bool SetTextureStageState(uint32_t uiStage, uint32_t uiState, uint32_t uiValue);
    bool SetTexture(uint32_t uiSampler, VnGpuBaseTexture* pTexture);
    bool SetStreamSource(uint32_t uiStream, VnGpuVertexBuffer* pBuffer, uint32_t uiOffset, uint32_t uiStride);
    bool SetIndices(VnGpuIndexBuffer* pBuffer);
    bool SetVertexDeclaration(VnGpuVertexDeclaration* pDecl);
    bool SetVertexShader(VnGpuShader* pShader);
    bool SetPixelShader(VnGpuShader* pShader);
    bool SetViewport(const VnGpuViewport& rViewport);
    // Render target 0; the cache keeps the current colour surface.
    bool SetColourSurface(VnGpuSurface* pSurface);

    // Cached values (meaningful only when known).
    uint32_t GetRenderState(uint32_t uiState) const;
    bool IsRenderStateKnown(uint32_t uiState) const { return uiState < kRenderStateCount && m_RenderKnown[uiState]; }
    uint32_t GetSamplerState(uint32_t uiSampler, uint32_t uiState) const;
    bool IsSamplerStateKnown(uint32_t uiSampler, uint32_t uiState) const
    {
        return uiSampler < kSamplerCount && uiState < kSamplerStateCount &&
               m_SamplerKnown[uiSampler * kSamplerStateCount + uiState];
    }
    uint32_t GetTextureStageState(uint32_t uiStage, uint32_t uiState) const;
    VnGpuBaseTexture* GetTexture(uint32_t uiSampler) const;
    // True when the sampler's texture may be bound (set, or not known).
    bool IsTextureBound(uint32_t uiSampler) const;
    VnGpuVertexBuffer* GetStreamSource(uint32_t uiStream) const;
    VnGpuIndexBuffer* GetIndices() const { return m_pIndices; }
    VnGpuVertexDeclaration* GetVertexDeclaration() const { return m_pDecl; }
    VnGpuShader* GetVertexShader() const { return m_pVertexShader; }
    VnGpuShader* GetPixelShader() const { return m_pPixelShader; }
    VnGpuSurface* GetColourSurface() const { return m_pColourSurface; }
    const VnGpuViewport& GetViewport() const { return m_Viewport; }
    // The next viewport is sent whatever it is (the window manager forgets it after a reset).
    void ForgetViewport() { m_bViewportKnown = false; }
    // The next colour surface is sent whatever it is.
    void ForgetColourSurface() { m_bColourSurfaceKnown = false; }

    // Unbinds every bound (or unknown) stream, the index buffer, the
    // declaration and both shaders, in that order: the device start-up.
    void UnbindInputs();
    // Unbinds textures 0..uiCount-1 where bound (or unknown).
    void UnbindTextures(uint32_t uiCount = kSamplerCount);
    // A user-pointer draw leaves stream 0 (and, indexed, the index buffer)
    // unbound on the device: callers of those draws tell the cache.
    void NoteUserPointerDraw(bool bIndexed);

    // --- shader constants ---
    // A block of registers is compared by bytes; when it differs it is copied
    // and its registers are marked dirty together. Registers beyond the cache
    // go to the device at once.
    void SetVertexConstants(uint32_t uiFirst, const float* pfData, uint32_t uiCount);
    void SetPixelConstants(uint32_t uiFirst, const float* pfData, uint32_t uiCount);
    // Marks registers dirty without comparing (after a caller wrote the cache itself).
    void MarkVertexDirty(uint32_t uiFirst, uint32_t uiCount = 1);
    void MarkPixelDirty(uint32_t uiFirst, uint32_t uiCount = 1);
    float* VertexRegisters() { return m_afVertex; }
    float* PixelRegisters() { return m_afPixel; }
    const VnDirtyRangeList& GetVertexDirty() const { return m_VertexDirty; }
    const VnDirtyRangeList& GetPixelDirty() const { return m_PixelDirty; }
    // Uploads the dirty ranges, vertex list first, and empties both lists.
    void FlushConstants();

    // --- material words ---
    // The last applied material words; the material code may edit them to keep
    // them in step with states it sets itself.
    uint32_t m_auiLastMaterialWords[2] = {kNewMaterialWord0, kNewMaterialWord1};
    // ORed into both change masks at the next material application, then cleared.
    uint32_t m_uiForceMask = 0xFFFFFFFFu;

    // --- counts, for the statistics and the benchmark ---
    uint64_t GetSentCount() const { return m_uiSent; }
    uint64_t GetFilteredCount() const { return m_uiFiltered; }
    void ResetCounts() { m_uiSent = m_uiFiltered = 0; }

private:
    void FlushVertex();
    void FlushPixel();
    bool Filtered()
    {
        ++m_uiFiltered;
        return false;
    }
    bool Sent()
    {
        ++m_uiSent;
        return true;
    }
    // One bound object (a bool or a bit of a bitset says whether it is known).
    template <class TKnown, class T, class TBind>
    bool BindObject(TKnown&& rKnown, T*& rpBound, T* pObject, TBind bind);

    VnGpuDevice* m_pDevice = nullptr;

    uint32_t m_auiRender[kRenderStateCount] = {};
    std::bitset<kRenderStateCount> m_RenderKnown;
    uint32_t m_auiSampler[kSamplerCount][kSamplerStateCount] = {};
    std::bitset<kSamplerCount * kSamplerStateCount> m_SamplerKnown;
    uint32_t m_auiStage[kStageCount][kStageStateCount] = {};
    std::bitset<kStageCount * kStageStateCount> m_StageKnown;
    VnGpuBaseTexture* m_apTextures[kSamplerCount] = {};
    std::bitset<kSamplerCount> m_TextureKnown;

    struct Stream
    {
        VnGpuVertexBuffer* m_pBuffer = nullptr;
        uint32_t m_uiOffset = 0;
        uint32_t m_uiStride = 0;
    };
    Stream m_aStreams[kStreamCount];
    std::bitset<kStreamCount> m_StreamKnown;
    VnGpuIndexBuffer* m_pIndices = nullptr;
    VnGpuVertexDeclaration* m_pDecl = nullptr;
    VnGpuShader* m_pVertexShader = nullptr;
    VnGpuShader* m_pPixelShader = nullptr;
    bool m_bIndicesKnown = false;
    bool m_bDeclKnown = false;
    bool m_bVertexShaderKnown = false;
    bool m_bPixelShaderKnown = false;

    VnGpuViewport m_Viewport = {0, 0, 0, 0, 0.0f, 1.0f};
    bool m_bViewportKnown = false;
    VnGpuSurface* m_pColourSurface = nullptr;
    bool m_bColourSurfaceKnown = false;

    alignas(16) float m_afVertex[kVertexConstantCount * 4] = {};
    alignas(16) float m_afPixel[kPixelConstantCount * 4] = {};
    VnDirtyRangeList m_VertexDirty;
    VnDirtyRangeList m_PixelDirty;

    uint64_t m_uiSent = 0;
    uint64_t m_uiFiltered = 0;
};
