// The device's objects: counted like the original API's interfaces (a new
// object holds one reference; the last Release destroys it). Every object
// keeps its bytes in memory, so lock and read-back move real data on any
// backend; the backend keeps its own object beside them (m_uiBackendName).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/gpu/VnGpuShaderCompiler.h"
#include "host/gpu/VnGpuTypes.h"

class VnGpuDevice;
class VnGpuBaseTexture;

class VnGpuResource
{
public:
    VnGpuResource(const VnGpuResource&) = delete;
    VnGpuResource& operator=(const VnGpuResource&) = delete;

    virtual uint32_t AddRef();
    // Returns the count left; at 0 the object is gone.
    virtual uint32_t Release();

    VnGpuResourceType GetType() const { return m_eType; }
    // Null once the device that made the object has been destroyed.
    VnGpuDevice* GetDevice() const { return m_pDevice; }
    VnGpuPool GetPool() const { return m_ePool; }
    uint32_t GetUsage() const { return m_uiUsage; }

    // Backend object (a GL name); 0 when the backend keeps none.
    uint32_t m_uiBackendName = 0;
    uint32_t m_uiBackendName2 = 0;

protected:
    VnGpuResource(VnGpuDevice* pDevice, VnGpuResourceType eType, uint32_t uiUsage, VnGpuPool ePool);
    virtual ~VnGpuResource();

private:
    friend class VnGpuDevice;
    VnGpuDevice* m_pDevice;
    VnGpuResourceType m_eType;
    uint32_t m_uiUsage;
    VnGpuPool m_ePool;
    uint32_t m_uiRefs = 1;
};

// One level of one face of a texture. A surface made on its own (a render
// target, a depth surface, the back buffer) lives in a hidden one-level
// texture; its count is that texture's count, as a level's is its texture's.
class VnGpuSurface final : public VnGpuResource
{
public:
    uint32_t AddRef() override;
    uint32_t Release() override;

    void GetDesc(VnGpuSurfaceDesc* pDesc) const;
    // pRect null locks the whole surface; the pitch is that of a whole row.
    VnGpuResult LockRect(VnGpuLockedRect* pLocked, const VnGpuRect* pRect, uint32_t uiFlags);
    VnGpuResult UnlockRect();

    VnGpuBaseTexture* GetContainerTexture() const { return m_pContainer; }
    // True for a surface made on its own rather than a level of a visible texture.
    bool IsStandalone() const;
    uint32_t GetFace() const { return m_uiFace; }
    uint32_t GetLevel() const { return m_uiLevel; }
    uint32_t GetWidth() const { return m_uiWidth; }
    uint32_t GetHeight() const { return m_uiHeight; }
    VnGpuFormat GetFormat() const;
    bool IsLocked() const { return m_bLocked; }

    // The bytes, rows of VnGpuRowPitch; allocated (zeroed) on first use.
    std::vector<uint8_t>& Bytes();
    bool HasBytes() const { return !m_Bytes.empty(); }
    uint32_t GetPitch() const;

    // Set by a backend when the device wrote the surface (draw, clear, copy),
    // so the next lock reads it back first.
    bool m_bDeviceNewer = false;

private:
    friend class VnGpuBaseTexture;
    VnGpuSurface(VnGpuDevice* pDevice, VnGpuBaseTexture* pContainer, uint32_t uiFace, uint32_t uiLevel,
                 uint32_t uiWidth, uint32_t uiHeight);

    VnGpuBaseTexture* m_pContainer;
    uint32_t m_uiFace;
    uint32_t m_uiLevel;
    uint32_t m_uiWidth;
    uint32_t m_uiHeight;
    bool m_bLocked = false;
    uint32_t m_uiLockFlags = 0;
    std::vector<uint8_t> m_Bytes;
};

class VnGpuBaseTexture : public VnGpuResource
{
public:
    VnGpuFormat GetFormat() const { return m_eFormat; }
    uint32_t GetLevelCount() const { return m_uiLevels; }
    uint32_t GetFaceCount() const { return m_uiFaces; }
    uint32_t GetWidth() const { return m_uiWidth; }
    uint32_t GetHeight() const { return m_uiHeight; }
    bool IsStandalone() const { return m_bStandalone; }
    VnGpuResult GetLevelDesc(uint32_t uiLevel, VnGpuSurfaceDesc* pDesc) const;
    // No reference added: for the device and backends.
    VnGpuSurface* PeekSurface(uint32_t uiFace, uint32_t uiLevel) const;
    // The resource as a texture, by its type (only textures are made with the two texture types); null otherwise.
    static VnGpuBaseTexture* FromResource(VnGpuResource* pResource)
    {
        const VnGpuResourceType eType = pResource ? pResource->GetType() : VnGpuRType_Surface;
        return eType == VnGpuRType_Texture || eType == VnGpuRType_CubeTexture
                   ? static_cast<VnGpuBaseTexture*>(pResource)
                   : nullptr;
    }

protected:
    VnGpuBaseTexture(VnGpuDevice* pDevice, VnGpuResourceType eType, uint32_t uiWidth, uint32_t uiHeight,
                     uint32_t uiLevels, uint32_t uiFaces, uint32_t uiUsage, VnGpuFormat eFormat, VnGpuPool ePool,
                     bool bStandalone);
    ~VnGpuBaseTexture() override;
    VnGpuResult GetSurface(uint32_t uiFace, uint32_t uiLevel, VnGpuSurface** ppSurface);

private:
    friend class VnGpuDevice;
    VnGpuFormat m_eFormat;
    uint32_t m_uiWidth;
    uint32_t m_uiHeight;
    uint32_t m_uiLevels;
    uint32_t m_uiFaces;
    bool m_bStandalone;
    std::vector<std::unique_ptr<VnGpuSurface>> m_Surfaces; // face-major
};

class VnGpuTexture final : public VnGpuBaseTexture
{
public:
    VnGpuResult GetSurfaceLevel(uint32_t uiLevel, VnGpuSurface** ppSurface);
    VnGpuResult LockRect(uint32_t uiLevel, VnGpuLockedRect* pLocked, const VnGpuRect* pRect, uint32_t uiFlags);
    VnGpuResult UnlockRect(uint32_t uiLevel);

private:
    friend class VnGpuDevice;
    VnGpuTexture(VnGpuDevice* pDevice, uint32_t uiWidth, uint32_t uiHeight, uint32_t uiLevels, uint32_t uiUsage,
                 VnGpuFormat eFormat, VnGpuPool ePool, bool bStandalone)
        : VnGpuBaseTexture(pDevice, VnGpuRType_Texture, uiWidth, uiHeight, uiLevels, 1, uiUsage, eFormat, ePool,
                           bStandalone)
    {}
};

class VnGpuCubeTexture final : public VnGpuBaseTexture
{
public:
    VnGpuResult GetCubeMapSurface(uint32_t uiFace, uint32_t uiLevel, VnGpuSurface** ppSurface);
    VnGpuResult LockRect(uint32_t uiFace, uint32_t uiLevel, VnGpuLockedRect* pLocked, const VnGpuRect* pRect,
                         uint32_t uiFlags);
    VnGpuResult UnlockRect(uint32_t uiFace, uint32_t uiLevel);

private:
    friend class VnGpuDevice;
    VnGpuCubeTexture(VnGpuDevice* pDevice, uint32_t uiEdge, uint32_t uiLevels, uint32_t uiUsage, VnGpuFormat eFormat,
                     VnGpuPool ePool)
        : VnGpuBaseTexture(pDevice, VnGpuRType_CubeTexture, uiEdge, uiEdge, uiLevels, 6, uiUsage, eFormat, ePool, false)
    {}
};

// Vertex and index buffers.
class VnGpuBuffer : public VnGpuResource
{
public:
    // uiSize 0 locks from uiOffset to the end.
    VnGpuResult Lock(uint32_t uiOffset, uint32_t uiSize, void** ppData, uint32_t uiFlags);
    VnGpuResult Unlock();
    uint32_t GetSize() const { return static_cast<uint32_t>(m_Bytes.size()); }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    bool IsLocked() const { return m_bLocked; }
    // Changes whenever the contents may have changed (a lock that can write, and its unlock).
    uint32_t GetContentsVersion() const { return m_uiContentsVersion; }

protected:
    VnGpuBuffer(VnGpuDevice* pDevice, VnGpuResourceType eType, uint32_t uiSize, uint32_t uiUsage, VnGpuPool ePool);

private:
    std::vector<uint8_t> m_Bytes;
    bool m_bLocked = false;
    uint32_t m_uiLockOffset = 0;
    uint32_t m_uiLockSize = 0;
    uint32_t m_uiLockFlags = 0;
    uint32_t m_uiContentsVersion = 0;
};

// The lowest and highest of uiCount indices of uiIndexBytes (2 or 4) each.
void VnGpuScanIndices(const uint8_t* pIndices, uint32_t uiIndexBytes, uint32_t uiCount, uint32_t* puiMin,
                      uint32_t* puiMax);

class VnGpuVertexBuffer final : public VnGpuBuffer
{
private:
    friend class VnGpuDevice;
    VnGpuVertexBuffer(VnGpuDevice* pDevice, uint32_t uiSize, uint32_t uiUsage, VnGpuPool ePool)
        : VnGpuBuffer(pDevice, VnGpuRType_VertexBuffer, uiSize, uiUsage, ePool)
    {}
};

class VnGpuIndexBuffer final : public VnGpuBuffer
{
public:
    VnGpuFormat GetFormat() const { return m_eFormat; }
    uint32_t GetIndexBytes() const { return m_eFormat == VnGpuFmt_Index32 ? 4 : 2; }
    // The lowest and highest index of [uiStart, uiStart + uiCount), which the
    // caller has checked lies inside the buffer. A draw repeats its ranges
    // frame after frame, so each is scanned once while the contents stay the
    // same; a buffer that is locked is scanned every time.
    void GetIndexRange(uint32_t uiStart, uint32_t uiCount, uint32_t* puiMin, uint32_t* puiMax) const
    {
        const Range& rSlot = m_aRanges[(uiStart * 31u + uiCount) % kRangeSlots];
        if (rSlot.m_uiCount == uiCount && rSlot.m_uiStart == uiStart && rSlot.m_uiVersion == GetContentsVersion() &&
            !IsLocked()) {
            *puiMin = rSlot.m_uiMin;
            *puiMax = rSlot.m_uiMax;
            return;
        }
        ScanIndexRange(uiStart, uiCount, puiMin, puiMax);
    }

private:
    friend class VnGpuDevice;
    VnGpuIndexBuffer(VnGpuDevice* pDevice, uint32_t uiSize, uint32_t uiUsage, VnGpuFormat eFormat, VnGpuPool ePool)
        : VnGpuBuffer(pDevice, VnGpuRType_IndexBuffer, uiSize, uiUsage, ePool), m_eFormat(eFormat)
    {}
    VnGpuFormat m_eFormat;
    struct Range
    {
        uint32_t m_uiStart = 0;
        uint32_t m_uiCount = 0; // 0: an empty slot
        uint32_t m_uiVersion = 0;
        uint32_t m_uiMin = 0;
        uint32_t m_uiMax = 0;
    };
    static constexpr uint32_t kRangeSlots = 16;
    mutable Range m_aRanges[kRangeSlots];
    void ScanIndexRange(uint32_t uiStart, uint32_t uiCount, uint32_t* puiMin, uint32_t* puiMax) const;
};

class VnGpuVertexDeclaration final : public VnGpuResource
{
public:
    // The elements without the end marker.
    const std::vector<VnGpuVertexElement>& GetElements() const { return m_Elements; }

private:
    friend class VnGpuDevice;
    VnGpuVertexDeclaration(VnGpuDevice* pDevice, std::vector<VnGpuVertexElement> elements)
        : VnGpuResource(pDevice, VnGpuRType_VertexDeclaration, 0, VnGpuPool_Default), m_Elements(std::move(elements))
    {}
    std::vector<VnGpuVertexElement> m_Elements;
};

// A compiled vertex or pixel shader (the compiler's GLSL and its reflection).
class VnGpuShader final : public VnGpuResource
{
public:
    const VnGpuCompiledShader& GetCode() const { return m_Code; }
    bool IsVertex() const { return GetType() == VnGpuRType_VertexShader; }

private:
    friend class VnGpuDevice;
    VnGpuShader(VnGpuDevice* pDevice, VnGpuResourceType eType, VnGpuCompiledShader code)
        : VnGpuResource(pDevice, eType, 0, VnGpuPool_Default), m_Code(std::move(code))
    {}
    VnGpuCompiledShader m_Code;
};

class VnGpuQuery final : public VnGpuResource
{
public:
    VnGpuQueryType GetQueryType() const { return m_eQueryType; }
    VnGpuResult Issue(uint32_t uiFlags);
    // S_OK with the data, VnGpu_FALSE while the result is not ready.
    VnGpuResult GetData(void* pData, uint32_t uiSize, uint32_t uiFlags);

    // Kept by the backends.
    bool m_bBegun = false;
    bool m_bEnded = false;
    uint64_t m_uiResult = 0;

private:
    friend class VnGpuDevice;
    VnGpuQuery(VnGpuDevice* pDevice, VnGpuQueryType eType)
        : VnGpuResource(pDevice, VnGpuRType_Query, 0, VnGpuPool_Default), m_eQueryType(eType)
    {}
    VnGpuQueryType m_eQueryType;
};
