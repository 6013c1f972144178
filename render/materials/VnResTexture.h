// Texture resources: the pixel data of a texture and the device textures made
// from it. VnResTextureBase is the abstract resource the loaders and the
// definition node see; VnResTexture makes, fills, reads back, clears, dumps
// and re-creates its device textures.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/object/VnDefNode.h"
#include "core/object/VnNodeBase.h"
#include "host/gpu/VnGpuTypes.h"

class VnGpuBaseTexture;
class VnGpuSurface;
class VnGpuTexture;

// Stored sizes of the resource images (after the 112-byte resource-node base).
constexpr uint32_t VN_RES_TEXTURE_IMAGE_SIZE = 144;

// The device side of a resource, made with its device textures.
struct VnTextureDeviceRecord
{
    bool m_bLocked = false;
    VnGpuFormat m_eFormat = VnGpuFmt_Unknown; // the device format actually used
    uint32_t m_uiTextureCount = 0;
    uint32_t m_uiDataSize = 0;                   // bytes of one texture's levels, set by the first upload
    std::vector<VnGpuBaseTexture*> m_apTextures; // one per frame of a texture array, else one
    VnGpuSurface* m_pSurface0 = nullptr;         // level 0 surface, fetched once
    VnGpuTexture* m_pReadCopy = nullptr;         // system-memory copy for read-back
    uint32_t m_uiRequestedWidth = 0;
    uint32_t m_uiRequestedHeight = 0;
    uint32_t m_uiRequestedMips = 0;
    // What was made: size, levels, source levels skipped, and which texture is locked.
    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
    uint32_t m_uiMips = 0;
    uint32_t m_uiDropped = 0;
    bool m_bCube = false;
    bool m_bDefaultPool = false;
    bool m_bReadCopyLocked = false;
};

// A locked level 0 for reading.
struct VnTextureReadLock
{
    uint32_t m_uiPitch = 0;
    uint32_t m_uiBitsPerPixel = 0;
    const uint8_t* m_pData = nullptr;
};

class VnResTextureBase : public VnNodeBase, public VnResourceOwnerLink
{
    VN_DECLARE_ABSTRACT_TYPE(VnResTextureBase)

public:
    // The initialisation step makes the device textures.
    int OnInit() override;
    int OnLoaded() override { return 1; }

    virtual int CreateDeviceTexture() = 0;
    // The resource to keep once its chunk is freed (itself when it stays).
    virtual VnResTextureBase* RelocateFromChunk() { return this; }
    virtual void NoOp72() {}
    virtual int LockForRead(VnTextureReadLock& rOut) = 0;
    virtual void Unlock() = 0;
    virtual int ClearRenderTarget(uint32_t uiFlags, uint32_t uiColour) = 0;
    virtual int FillLevels(const uint8_t* pData, uint32_t uiSize, uint32_t uiPitch, uint32_t uiFrame) = 0;
    virtual int RefillLevels() = 0;

    void SetOwnerDefinition(VnDefNode* pDefinition) override { m_pOwner = pDefinition; }
    VnDefNode* GetOwnerDefinition() const override { return m_pOwner; }

protected:
    VnDefNode* m_pOwner = nullptr;
    uint32_t m_auiOwnerWords[3] = {0, 0, 0};
};

class VnResTexture : public VnResTextureBase
{
    VN_DECLARE_TYPE(VnResTexture)

public:
    VnResTexture() = default;
    ~VnResTexture() override;

    // Releases the device textures and leaves the default-pool list.
    void Cleanup() override;

    int CreateDeviceTexture() override;
    VnResTextureBase* RelocateFromChunk() override;
    int LockForRead(VnTextureReadLock& rOut) override;
    void Unlock() override;
    int ClearRenderTarget(uint32_t uiFlags, uint32_t uiColour) override;
    int FillLevels(const uint8_t* pData, uint32_t uiSize, uint32_t uiPitch, uint32_t uiFrame) override;
    int RefillLevels() override;
    // Fills the first texture from packed pixels (rows of uiRowBytes).
    int UploadPixels(const void* pPixels, uint32_t uiSize, uint32_t uiRowBytes, uint32_t uiWord);
    // Writes the texture for debugging: true cubes as ".dds", other textures
    // (with flag bit 0) as ".tga". A name taken from the data is reduced to
    // its leaf; a given name is used as given. 1 when a file was written.
    virtual int SaveToFile(const char* pcFileName);

    // Reads a stored resource image (our layout, docs/formats.md): the fields
    // and a copy of the pixel data. 0, with a logged message naming the
    // resource, when the image is damaged; nothing changes then.
    int DecodeImage(const uint8_t* pImage, uint32_t uiSize);

    // Releases every device texture and the record (default-pool textures
    // before a device reset); the resource stays in the default-pool list
    // when bKeepListed.
    void ReleaseDeviceTextures(bool bKeepListed);

    // --- fields ---
    uint32_t m_uiFormat = 0; // format word
    uint16_t m_uiWidth = 0;
    uint16_t m_uiHeight = 0;
    uint32_t m_uiFlags = 0;
    uint32_t m_uiMemorySize = 0; // bytes of all created levels
    uint32_t m_uiContentId = 0;  // hash of the pixel bytes
    uint32_t m_auiWords[2] = {0, 0};
    // Pixel data: levels largest first, rows top to bottom without gaps. Either
    // the caller's memory (m_uiDataSize 0: the caller sized it) or the
    // resource's own copy (m_ownedData).
    const uint8_t* m_pData = nullptr;
    uint32_t m_uiDataSize = 0;
    uint32_t m_uiWord = 0;
    // The clock frame in which the texture was last rendered into or cleared.
    uint32_t m_uiFrameStamp = 0;
    // Bits per pixel of the device format, beside the format word's six-bit field.
    uint32_t m_uiBitsPerPixel = 0;

    // Takes a copy of the bytes as the pixel data.
    void SetOwnedData(const uint8_t* pData, uint32_t uiSize);
    const std::vector<uint8_t>& GetOwnedData() const { return m_ownedData; }

    VnTextureDeviceRecord* GetDeviceRecord() const { return m_pRecord.get(); }
    // The device texture of a frame (null when there is none).
    VnGpuBaseTexture* GetDeviceTexture(uint32_t uiFrame = 0) const;
    uint32_t GetFrameCount() const { return m_uiFormat & 0xFFFFu; }
    bool IsCube() const { return (m_uiFlags & 0x8000u) != 0; }
    bool IsTrueCube() const { return (m_uiFlags & 0x8000u) && !(m_uiFlags & 0x4000000u); }
    bool IsRenderTarget() const { return (m_uiFlags & 0x2000u) != 0; }

private:
    // The message of a refusal, naming the texture and its owner.
    void Refuse(const char* pcFormat, ...) const __attribute__((format(printf, 2, 3)));
    int UploadCubeFaces(const uint8_t* pData);
    int UploadLevels(VnGpuTexture* pTexture, const uint8_t* pData, uint32_t uiPitch);
    uint64_t SourceFrameBytes() const;
    void ForgetBindings();

    std::unique_ptr<VnTextureDeviceRecord> m_pRecord;
    std::vector<uint8_t> m_ownedData;
};

// FNV-1a over the pixel bytes: the content id our writer stores and the reader checks.
uint32_t VnTextureContentHash(const uint8_t* pData, size_t uiSize);

// Counters of the texture code.
struct VnTextureStatistics
{
    uint32_t m_uiDefaultPoolCreated = 0;
    uint32_t m_uiDefaultPoolListAdds = 0;
    uint64_t m_uiTotalMemory = 0;
    uint32_t m_uiDeviceTextures = 0;
    uint32_t m_uiCompressedTextures = 0;
};
VnTextureStatistics& VnGetTextureStatistics();
