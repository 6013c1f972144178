/*
 * Turns stored texture images into device textures and looks after them until release. DecodeImage
 * checks an image and copies its pixels into the object; OnInit then calls CreateDeviceTexture,
 * which validates the declared sizes, picks format and pool, creates one texture per frame or one
 * cube, and fills them through FillLevels or UploadCubeFaces. The device objects live in
 * m_pRecord, which most methods test first, since it is empty before creation and after release.
 * Shared counters and the manager's default-pool list are kept in step by creation and release.
 */
#include "render/materials/VnResTexture.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log/VnLog.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuDevice.h"
#include "host/gpu/VnGpuFormatInfo.h"
#include "host/gpu/VnGpuResource.h"
#include "host/gpu/VnGpuTextureWriter.h"
#include "render/core/VnDeviceStartup.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/materials/VnTextureDevice.h"
#include "render/materials/VnTextureFormats.h"
#include "render/materials/VnTextureManager.h"

namespace
{
// Cube faces lie in the data as +X, +Y, +Z, -X, -Y, -Z.
constexpr uint32_t kDataFaceOrder[6] = {VnGpuFace_PositiveX, VnGpuFace_PositiveY, VnGpuFace_PositiveZ,
                                        VnGpuFace_NegativeX, VnGpuFace_NegativeY, VnGpuFace_NegativeZ};

// Rounds up to whole 4-texel blocks, so small levels still take a full block: 5 texels give 2
// blocks, 1 texel gives 1.
uint32_t Blocks(uint32_t uiSide) { return (uiSide + 3u) / 4u; }

// Bytes one level of the pixel data takes as stored.
uint64_t SourceLevelBytes(uint32_t uiFlags, VnGpuFormat eFormat, uint32_t uiWidth, uint32_t uiHeight)
{
    // Block formats are counted in blocks, not texels: a 16 x 16 level with 8-byte blocks takes 4
    // * 4 * 8 = 128 bytes.
    if (uint32_t uiBlock = VnTextureBlockBytes(eFormat); uiBlock && (uiFlags & VnTexFlag_Compressed))
        return uint64_t{Blocks(uiWidth)} * Blocks(uiHeight) * uiBlock;
    // The row is cut to whole bytes before it is multiplied by the height, and rows have no
    // padding: 5 texels of 3 bytes are 15 bytes, not 16.
    const float fTexel = VnTextureBytesPerTexel(uiFlags);
    return static_cast<uint64_t>(fTexel * static_cast<float>(uiWidth)) * uiHeight;
}

uint32_t SourceRowBytes(uint32_t uiFlags, uint32_t uiWidth)
{
    // Gives the row length of uncompressed data. For block formats the upload methods work out the
    // pitch from blocks instead and ignore this value.
    const float fTexel = VnTextureBytesPerTexel(uiFlags);
    return static_cast<uint32_t>(fTexel * static_cast<float>(uiWidth));
}

// Levels a texture keeps at a detail level (3 keeps all).
uint32_t KeptLevels(uint32_t uiMips, uint32_t uiDetail)
{
    // With 9 levels the settings 0, 1 and 2 keep 6, 7 and 8. At least one level is kept, which
    // also keeps the unsigned subtraction from wrapping.
    switch (uiDetail) {
    case 0:
        return uiMips <= 4 ? 1 : uiMips - 3;
    case 1:
        return uiMips <= 3 ? 1 : uiMips - 2;
    case 2:
        return uiMips <= 2 ? 1 : uiMips - 1;
    default:
        return uiMips;
    }
}

// Copies one level: rows of the source (its own row length) into the locked
// rows, expanding 3-byte texels to X8R8G8B8 with alpha 255.
void CopyRows(uint8_t* pDest, uint32_t uiDestPitch, uint32_t uiDestRowBytes, uint32_t uiDestRows,
              const uint8_t* pSource, uint32_t uiSourcePitch, uint32_t uiSourceRows, bool bExpand3)
{
    // Source and destination may differ in height, so the smaller row count bounds both the reads
    // and the writes.
    const uint32_t uiRows = uiDestRows < uiSourceRows ? uiDestRows : uiSourceRows;
    for (uint32_t y = 0; y < uiRows; ++y) {
        uint8_t* pRow = pDest + static_cast<size_t>(y) * uiDestPitch;
        const uint8_t* pSrc = pSource + static_cast<size_t>(y) * uiSourcePitch;
        if (bExpand3) {
            // Counts texels that fit on both sides: a 1024-byte destination row and a 768-byte
            // source row both hold 256.
            const uint32_t uiTexels =
                (uiDestRowBytes / 4) < (uiSourcePitch / 3) ? uiDestRowBytes / 4 : uiSourcePitch / 3;
            for (uint32_t x = 0; x < uiTexels; ++x) {
                pRow[4 * x + 0] = pSrc[3 * x + 0];
                pRow[4 * x + 1] = pSrc[3 * x + 1];
                pRow[4 * x + 2] = pSrc[3 * x + 2];
                pRow[4 * x + 3] = 0xFF;
            }
        } else {
            // Copies the shorter of the two row lengths; the padding that the locked pitch may add
            // is left untouched.
            std::memcpy(pRow, pSrc, uiDestRowBytes < uiSourcePitch ? uiDestRowBytes : uiSourcePitch);
        }
    }
}

bool IsThreeByteSource(uint32_t uiFlags, VnGpuFormat eFormat)
{
    // Expansion is wanted only where the data have 3 bytes per texel and the device format has 4;
    // block data are copied as they are.
    if (uiFlags & VnTexFlag_Compressed) return false;
    return VnTextureBytesPerTexel(uiFlags) == 3.0f && (eFormat == VnGpuFmt_X8R8G8B8 || eFormat == VnGpuFmt_A8R8G8B8);
}

// Reads little-endian bytes one by one, so the address needs no alignment. The top byte is widened
// to unsigned before the shift, since a value of 128 or more would not fit a signed int.
uint32_t ImageU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t ImageU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The part of a name after its last separator, without its extension;
// "NoName" when nothing usable is left.
std::string DumpLeaf(const char* pcName)
{
    // A null name becomes an empty one and ends as "NoName". "maps/wall.tga" gives "wall", and
    // ".tga" gives "NoName" because nothing stands before the dot.
    std::string leaf = pcName ? pcName : "";
    const size_t uiSep = leaf.find_last_of("/\\|:");
    if (uiSep != std::string::npos) leaf.erase(0, uiSep + 1);
    const size_t uiDot = leaf.find_last_of('.');
    if (uiDot != std::string::npos) leaf.erase(uiDot);
    if (leaf.empty() || leaf == "..") leaf = "NoName";
    return leaf;
}
} // namespace

uint32_t VnTextureContentHash(const uint8_t* pData, size_t uiSize)
{
    // This is 32-bit FNV-1a: XOR first, then multiply, wrapping at 32 bits. DecodeImage compares
    // the result with the id stored in the image, so a change to the constants or the order would
    // make it refuse existing data. Empty input returns the starting value.
    uint32_t uiHash = 2166136261u;
    for (size_t i = 0; i < uiSize; ++i) {
        uiHash ^= pData[i];
        uiHash *= 16777619u;
    }
    return uiHash;
}

VnTextureStatistics& VnGetTextureStatistics()
{
    // One set of counters serves all textures; it is built on the first call.
    static VnTextureStatistics s;
    return s;
}

// ---------------------------------------------------------------------------

int VnResTextureBase::OnInit()
{
    // The base is set up first and its result is not looked at; success here depends on the device
    // texture alone.
    VnNodeBase::OnInit();
    return CreateDeviceTexture();
}

// Passing false also takes the texture off the manager's default-pool list, so the list does not
// keep a pointer to a destroyed object.
VnResTexture::~VnResTexture() { ReleaseDeviceTextures(false); }

void VnResTexture::Cleanup()
{
    // Device objects go before the base is cleaned up. The destructor may repeat this call without
    // harm, because the record is then already empty.
    ReleaseDeviceTextures(false);
    VnNodeBase::Cleanup();
}

void VnResTexture::Refuse(const char* pcFormat, ...) const
{
    // Longer reasons are cut to fit the buffer. This method only writes the log line; the caller
    // still has to return its failure.
    char acWhy[256];
    va_list args;
    va_start(args, pcFormat);
    std::vsnprintf(acWhy, sizeof(acWhy), pcFormat, args);
    va_end(args);
    VnLog("Texture \"%s\" (of \"%s\"): %s; refused.", GetNameOrNoName(),
          m_pOwner ? m_pOwner->GetNameOrNoName() : "NoName", acWhy);
}

void VnResTexture::SetOwnedData(const uint8_t* pData, uint32_t uiSize)
{
    // The bytes are copied, so the caller's buffer may go away afterwards. It must not point into
    // m_ownedData itself, because assign would overwrite its own source. m_pData stays valid only
    // while the vector is unchanged.
    m_ownedData.assign(pData, pData + uiSize);
    m_pData = m_ownedData.data();
    m_uiDataSize = uiSize;
}

VnGpuBaseTexture* VnResTexture::GetDeviceTexture(uint32_t uiFrame) const
{
    // Null covers both a texture not yet created and a frame out of range. The pointer is
    // borrowed: no reference is added for the caller.
    if (!m_pRecord || uiFrame >= m_pRecord->m_apTextures.size()) return nullptr;
    return m_pRecord->m_apTextures[uiFrame];
}

void VnResTexture::ForgetBindings()
{
    // Must run while the record still holds its textures, because stages are matched by comparing
    // pointers. A texture may be bound to several stages, so the search does not stop at the first
    // match.
    if (!m_pRecord) return;
    for (VnGpuBaseTexture* pTexture : m_pRecord->m_apTextures) {
        for (uint32_t i = 0; i < VN_TEXTURE_STAGES; ++i) {
            if (VnTextureDeviceBinding::GetStageTexture(i) == pTexture) VnTextureDeviceBinding::SetTexture(i, nullptr);
        }
    }
    if (VnTextureManager* pManager = VnTextureManager::GetInstance()) pManager->ForgetResource(this);
}

void VnResTexture::ReleaseDeviceTextures(bool bKeepListed)
{
    // CreateDeviceTexture passes true when it replaces or abandons its textures, which leaves the
    // manager's list as it is; destruction and Cleanup pass false. This step comes before the
    // record test so that a texture without a record is delisted too.
    if (!bKeepListed) {
        if (VnTextureManager* pManager = VnTextureManager::GetInstance()) pManager->RemoveFromDefaultPool(this);
    }
    if (!m_pRecord) return;
    // Bindings are dropped before the references below are released, so that no stage is left
    // holding a texture this object has given up.
    ForgetBindings();
    VnTextureStatistics& rStats = VnGetTextureStatistics();
    // These two are made on demand, the surface by ClearRenderTarget and the read copy by
    // LockForRead, so either may be null.
    if (m_pRecord->m_pSurface0) m_pRecord->m_pSurface0->Release();
    if (m_pRecord->m_pReadCopy) m_pRecord->m_pReadCopy->Release();
    for (VnGpuBaseTexture* pTexture : m_pRecord->m_apTextures) {
        if (!pTexture) continue;
        // The counters are unsigned; testing for zero first keeps them from wrapping to a huge
        // value.
        if (rStats.m_uiDeviceTextures) --rStats.m_uiDeviceTextures;
        if (VnTextureBlockBytes(m_pRecord->m_eFormat) && rStats.m_uiCompressedTextures) --rStats.m_uiCompressedTextures;
        pTexture->Release();
    }
    // Subtracts at most what is there: a total of 100 less a size of 300 becomes 0 instead of
    // wrapping.
    rStats.m_uiTotalMemory -= rStats.m_uiTotalMemory >= m_uiMemorySize ? m_uiMemorySize : rStats.m_uiTotalMemory;
    // With the record gone, a second release returns early and counts nothing twice.
    m_pRecord.reset();
}

uint64_t VnResTexture::SourceFrameBytes() const
{
    const VnGpuFormat eFormat = VnTextureStorageFormat(m_uiFlags, m_uiFormat);
    // Such cubes store level 0 of the six faces and nothing smaller. With 4-byte texels and an
    // edge of 64 that is 6 * 16384 = 98304 bytes.
    if (IsCube() && (m_uiFlags & VnTexFlag_CubeFacesInData))
        return 6 * SourceLevelBytes(m_uiFlags, eFormat, m_uiWidth, m_uiWidth);
    // A level count of zero is read as one, as CreateDeviceTexture does.
    const uint32_t uiMips = VnTextureFormatWord::GetMips(m_uiFormat) ? VnTextureFormatWord::GetMips(m_uiFormat) : 1;
    uint64_t uiBytes = 0;
    // Sums the full stored chain, whatever levels the device texture keeps: 8 x 8 with 4-byte
    // texels and 4 levels is 256 + 64 + 16 + 4 = 340 bytes.
    for (uint32_t l = 0; l < uiMips; ++l)
        uiBytes += SourceLevelBytes(m_uiFlags, eFormat, VnGpuMipSize(m_uiWidth, l), VnGpuMipSize(m_uiHeight, l));
    return uiBytes;
}

int VnResTexture::CreateDeviceTexture()
{
    using namespace VnTextureFormatWord;
    // Creating again replaces the old textures; releasing them first drops their bindings and
    // takes them out of the counters before new ones are counted.
    if (m_pRecord) ReleaseDeviceTextures(true);
    // The corrected count is written back into the format word, so that later readers see one
    // level too.
    if (GetMips(m_uiFormat) == 0) m_uiFormat = SetMips(m_uiFormat, 1);
    const uint32_t uiMips = GetMips(m_uiFormat);

    VnGpuDevice* pDevice = VnTextureDeviceBinding::GetDevice();
    if (!pDevice) {
        Refuse("no device to create it on");
        return 0;
    }
    // The result is dereferenced at once, so the lookup has to return an entry for any code; an
    // unknown code is recognised by its invalid engine format.
    const VnTextureFormatInfo& rInfo = *VnGetTextureFormatInfo(static_cast<uint16_t>(m_uiFlags & VnTexFlag_FormatMask));
    if (rInfo.m_uiEngineFormat == VnTF_INVALID) {
        Refuse("unknown format code %u", m_uiFlags & VnTexFlag_FormatMask);
        return 0;
    }
    if (m_uiWidth == 0 || m_uiHeight == 0) {
        Refuse("size %u x %u", m_uiWidth, m_uiHeight);
        return 0;
    }
    // The frame count matters only when the word says that frames are separate textures;
    // otherwise, or with a count of zero, there is one.
    const uint32_t uiFrames =
        ((m_uiFormat & FramesAreTextures) && (m_uiFormat & FrameCountMask)) ? (m_uiFormat & FrameCountMask) : 1;
    const bool bCube = IsCube();
    const bool bFacesInData = bCube && (m_uiFlags & VnTexFlag_CubeFacesInData);
    // What it declares is checked with pixels or without: a texture with no data still asks the device for
    // every level of every frame.
    {
        const VnGpuFormat eSource = VnTextureStorageFormat(m_uiFlags, m_uiFormat);
        // Summed in 64 bits because the sizes can be large: 65535 x 65535 texels of 4 bytes
        // already exceed what 32 bits can hold.
        uint64_t uiChain = 0;
        for (uint32_t l = 0; l < uiMips; ++l)
            uiChain += SourceLevelBytes(m_uiFlags, eSource, VnGpuMipSize(m_uiWidth, l),
                                        VnGpuMipSize(bCube ? m_uiWidth : m_uiHeight, l));
        // A cube counts six faces and ignores frames. An edge of 1024 with 4-byte texels and one
        // level comes to 4194304 * 6 = 25165824 bytes.
        const uint64_t uiDeclared = uiChain * (bCube ? 6 : uiFrames);
        const uint64_t uiLimit = VnTextureDeviceBinding::GetTextureMemoryLimit();
        if (uiDeclared > uiLimit) {
            Refuse("%u x %u with %u levels and %u frames need %llu bytes, more than the device may hold (%llu)",
                   m_uiWidth, m_uiHeight, uiMips, bCube ? 6 : uiFrames, static_cast<unsigned long long>(uiDeclared),
                   static_cast<unsigned long long>(uiLimit));
            return 0;
        }
    }
    if (m_pData) {
        // SourceFrameBytes already includes a cube's six faces when they lie in the data, so a
        // cube is counted once. A data size of zero means the size is unknown, and the comparison
        // is skipped.
        const uint64_t uiNeeded = (bCube ? 1 : uiFrames) * SourceFrameBytes();
        if (m_uiDataSize != 0 && uiNeeded > m_uiDataSize) {
            Refuse("pixel data of %u bytes, %llu needed for %u x %u with %u levels and %u frames", m_uiDataSize,
                   static_cast<unsigned long long>(uiNeeded), m_uiWidth, m_uiHeight, uiMips, uiFrames);
            return 0;
        }
    }

    VnGpuFormat eFormat = rInfo.m_eD3DFormat;
    // Render targets and true cubes get a real alpha channel in place of the unused byte, unless
    // the flags ask to keep the format.
    if ((IsRenderTarget() || IsTrueCube()) && !(m_uiFlags & VnTexFlag_KeepX8R8G8B8) && eFormat == VnGpuFmt_X8R8G8B8)
        eFormat = VnGpuFmt_A8R8G8B8;
    // Comes last so that the compressed format overrides the choices above.
    if (m_uiFlags & VnTexFlag_Compressed) eFormat = VnTextureStorageFormat(m_uiFlags, m_uiFormat);
    const int32_t iBits = VnD3DFormatBitsPerPixel(eFormat);
    // A negative bit count is stored as zero, both in the member and in the format word.
    m_uiBitsPerPixel = iBits > 0 ? static_cast<uint32_t>(iBits) : 0;
    m_uiFormat = SetBpp(m_uiFormat, m_uiBitsPerPixel);

    uint32_t uiUsage = 0;
    VnGpuPool ePool = VnGpuPool_Managed;
    uint32_t uiLevels = uiMips;
    bool bDefaultPool = false;
    // Render targets and dynamic textures have one level and live in the default pool. If both
    // flags are set, the render target usage wins. Other textures stay managed unless they ask for
    // system memory.
    if (m_uiFlags & (VnTexFlag_RenderTarget | VnTexFlag_Dynamic)) {
        uiLevels = 1;
        uiUsage = (m_uiFlags & VnTexFlag_RenderTarget) ? VnGpuUsage_RenderTarget : VnGpuUsage_Dynamic;
        ePool = VnGpuPool_Default;
        bDefaultPool = true;
        ++VnGetTextureStatistics().m_uiDefaultPoolCreated;
    } else if (m_uiFlags & VnTexFlag_SystemMemory) {
        uiLevels = 1;
        uiUsage = VnGpuUsage_Dynamic;
        ePool = VnGpuPool_SystemMem;
    }
    // A depth texture needs depth-stencil usage, which replaces whatever usage was chosen above;
    // the pool is not changed.
    if ((m_uiFlags & VnTexFlag_FormatMask) == VnTF_INTZ) uiUsage = VnGpuUsage_DepthStencil;

    // Held locally until it is ready, so an early return frees it and leaves m_pRecord empty.
    auto pRecord = std::make_unique<VnTextureDeviceRecord>();
    pRecord->m_eFormat = eFormat;
    pRecord->m_bCube = bCube;
    pRecord->m_bDefaultPool = bDefaultPool;
    pRecord->m_uiRequestedWidth = m_uiWidth;
    pRecord->m_uiRequestedHeight = m_uiHeight;
    pRecord->m_uiRequestedMips = uiMips;
    const uint32_t uiMax = VnTextureDeviceBinding::GetMaxTextureSize();
    VnTextureStatistics& rStats = VnGetTextureStatistics();
    const bool bCompressed = VnTextureBlockBytes(eFormat) != 0;

    if (bCube) {
        if (m_uiWidth > uiMax) {
            Refuse("cube edge %u beyond the device's limit %u", m_uiWidth, uiMax);
            return 0;
        }
        // Only level 0 of each face lies in the data: such a cube has one level,
        // so that no level is sampled that was never filled.
        if (bFacesInData) uiLevels = 1;
        VnGpuCubeTexture* pCube = nullptr;
        // A cube the device refuses is reported as a failure: answering success
        // without a texture would leave the caller (a render target, a cube
        // environment) drawing into nothing it could notice.
        if (VnGpuFailed(pDevice->CreateCubeTexture(m_uiWidth, uiLevels, uiUsage, eFormat, ePool, &pCube))) {
            Refuse("the device could not create a %u cube texture", m_uiWidth);
            return 0;
        }
        // The record now owns the reference that the device handed out; ReleaseDeviceTextures
        // gives it back.
        pRecord->m_apTextures.push_back(pCube);
        pRecord->m_uiTextureCount = 1;
        pRecord->m_uiWidth = pRecord->m_uiHeight = m_uiWidth;
        pRecord->m_uiMips = uiLevels;
        ++rStats.m_uiDeviceTextures;
        if (bCompressed) ++rStats.m_uiCompressedTextures;
        // The record has to be in place before the upload, because UploadCubeFaces reads the
        // texture and format from it.
        m_pRecord = std::move(pRecord);
        if (bFacesInData && m_pData) UploadCubeFaces(m_pData);
    } else {
        // Detail reduction: drop the largest levels, but never below a 16-texel width.
        uint32_t uiDropped = 0;
        if (uiLevels > 1 && !(m_uiFlags & VnTexFlag_KeepX8R8G8B8)) {
            // A width of 256 with 9 levels at detail 0 drops 3 and starts at 32. A width of 64
            // with 7 levels would also drop 3, but 8 is below the limit, so it drops 2 and starts
            // at 16.
            uiDropped = uiLevels - KeptLevels(uiLevels, VnTextureDeviceBinding::GetTextureDetail());
            while (uiDropped > 0 && (static_cast<uint32_t>(m_uiWidth) >> uiDropped) < 16) --uiDropped;
        }
        // Textures that keep their format have a single level, so the search for a smaller one
        // below does not run for them.
        if (m_uiFlags & VnTexFlag_KeepX8R8G8B8) uiLevels = 1;
        // A texture larger than the device takes: start from a smaller level
        // of the data, as long as the data holds one.
        while ((VnGpuMipSize(m_uiWidth, uiDropped) > uiMax || VnGpuMipSize(m_uiHeight, uiDropped) > uiMax) &&
               uiDropped + 1 < uiLevels)
            ++uiDropped;
        uint32_t uiWidth = VnGpuMipSize(m_uiWidth, uiDropped);
        uint32_t uiHeight = VnGpuMipSize(m_uiHeight, uiDropped);
        // Reached when the data hold no level small enough for the device.
        if (uiWidth > uiMax || uiHeight > uiMax) {
            Refuse("size %u x %u beyond the device's limit %u", m_uiWidth, m_uiHeight, uiMax);
            return 0;
        }
        // A reduced side is held at 4 texels, one whole block: 256 x 8 with 3 levels dropped would
        // be 32 x 1 and is created as 32 x 4.
        if (uiDropped) {
            if (uiWidth < 4) uiWidth = 4;
            if (uiHeight < 4) uiHeight = 4;
        }
        const uint32_t uiCreated = uiLevels - uiDropped;
        pRecord->m_uiWidth = uiWidth;
        pRecord->m_uiHeight = uiHeight;
        pRecord->m_uiMips = uiCreated;
        pRecord->m_uiDropped = uiDropped;
        // Moved into the member before the loop, so that a failure at a later frame can release
        // the earlier ones through ReleaseDeviceTextures.
        m_pRecord = std::move(pRecord);
        // Frame f's pixels start f whole stored frames in, whether or not the
        // frames before it uploaded and however many of their levels the
        // detail setting dropped: the data hold every level of every frame.
        // (Advancing by the created levels only, or not at all after a frame
        // that failed, would give every later frame another frame's bytes.)
        const uint64_t uiFrameBytes = SourceFrameBytes();
        // This is the row length of the largest stored level; UploadLevels reduces it for the
        // smaller ones.
        const uint32_t uiPitch = SourceRowBytes(m_uiFlags, m_uiWidth);
        for (uint32_t f = 0; f < uiFrames; ++f) {
            VnGpuTexture* pTexture = nullptr;
            if (VnGpuFailed(pDevice->CreateTexture(uiWidth, uiHeight, uiCreated, uiUsage, eFormat, ePool, &pTexture))) {
                Refuse("the device could not create a %u x %u texture", uiWidth, uiHeight);
                ReleaseDeviceTextures(true);
                return 0;
            }
            // Recorded and counted at once, before filling, so that a release finds every texture
            // made so far.
            m_pRecord->m_apTextures.push_back(pTexture);
            ++m_pRecord->m_uiTextureCount;
            ++rStats.m_uiDeviceTextures;
            if (bCompressed) ++rStats.m_uiCompressedTextures;
            if (!IsRenderTarget() && m_pData) {
                // The size check above ensures that this does not go below zero. With 3 frames of
                // 340 bytes, frame 2 starts at 680 and has 340 left. An unknown size is passed on
                // as the largest value.
                const uint32_t uiLeft =
                    m_uiDataSize ? static_cast<uint32_t>(m_uiDataSize - f * uiFrameBytes) : 0xFFFFFFFFu;
                // A frame that cannot be filled is logged, but its texture stays and creation goes
                // on.
                if (!FillLevels(m_pData + f * uiFrameBytes, uiLeft, uiPitch, f))
                    Refuse("frame %u could not be filled", f);
            }
        }
    }
    // Listed only now, when every texture exists.
    if (bDefaultPool) {
        if (VnTextureManager* pManager = VnTextureManager::GetInstance()) pManager->AddToDefaultPool(this);
    }
    m_pRecord->m_bLocked = false;
    // A size that came with the image is kept; otherwise it is measured from the first texture.
    // ReleaseDeviceTextures later subtracts the same member, so it must not change in between.
    if (m_uiMemorySize == 0) m_uiMemorySize = VnD3DTextureMemorySize(m_pRecord->m_apTextures[0]);
    rStats.m_uiTotalMemory += m_uiMemorySize;
    return 1;
}

int VnResTexture::UploadCubeFaces(const uint8_t* pData)
{
    // Needs a record whose first texture is a cube; the cast does not check it.
    VnGpuCubeTexture* pCube = static_cast<VnGpuCubeTexture*>(m_pRecord->m_apTextures[0]);
    const VnGpuFormat eFormat = m_pRecord->m_eFormat;
    // Faces lie one after another without gaps, so face i starts at i * uiFace.
    const uint64_t uiFace = SourceLevelBytes(m_uiFlags, eFormat, m_uiWidth, m_uiWidth);
    const bool bExpand = IsThreeByteSource(m_uiFlags, eFormat);
    const uint32_t uiSourcePitch = VnTextureBlockBytes(eFormat) ? Blocks(m_uiWidth) * VnTextureBlockBytes(eFormat)
                                                                : SourceRowBytes(m_uiFlags, m_uiWidth);
    for (uint32_t i = 0; i < 6; ++i) {
        VnGpuLockedRect locked;
        // A failed lock stops here; faces copied before it keep their new pixels.
        if (VnGpuFailed(pCube->LockRect(kDataFaceOrder[i], 0, &locked, nullptr, 0)) || !locked.m_pBits) return 0;
        CopyRows(static_cast<uint8_t*>(locked.m_pBits), static_cast<uint32_t>(locked.m_iPitch),
                 VnGpuRowPitch(eFormat, m_uiWidth), VnGpuRowCount(eFormat, m_uiWidth), pData + i * uiFace,
                 uiSourcePitch, VnGpuRowCount(eFormat, m_uiWidth), bExpand);
        pCube->UnlockRect(kDataFaceOrder[i], 0);
    }
    if (m_pRecord->m_uiDataSize == 0) m_pRecord->m_uiDataSize = static_cast<uint32_t>(6 * uiFace);
    return 1;
}

int VnResTexture::UploadLevels(VnGpuTexture* pTexture, const uint8_t* pData, uint32_t uiPitch)
{
    // pData must point to the largest stored level, even if the device texture starts at a smaller
    // one.
    const VnGpuFormat eFormat = m_pRecord->m_eFormat;
    const uint32_t uiBlock = VnTextureBlockBytes(eFormat);
    const bool bExpand = IsThreeByteSource(m_uiFlags, eFormat);
    // Skip the source levels that were dropped.
    for (uint32_t l = 0; l < m_pRecord->m_uiDropped; ++l) {
        // With 64 x 64, a pitch of 256 and 2 dropped levels, this skips 256 * 64 + 128 * 32 =
        // 20480 bytes.
        const uint32_t w = VnGpuMipSize(m_uiWidth, l), h = VnGpuMipSize(m_uiHeight, l);
        pData += uiBlock ? uint64_t{Blocks(w)} * Blocks(h) * uiBlock : uint64_t{VnGpuMipSize(uiPitch, l)} * h;
    }
    uint32_t uiWritten = 0;
    for (uint32_t l = 0; l < m_pRecord->m_uiMips; ++l) {
        // Device level l is stored level m_uiDropped + l: with 2 dropped, device level 0 reads
        // stored level 2.
        const uint32_t uiSource = m_pRecord->m_uiDropped + l;
        const uint32_t w = VnGpuMipSize(m_uiWidth, uiSource), h = VnGpuMipSize(m_uiHeight, uiSource);
        VnGpuLockedRect locked;
        if (VnGpuFailed(pTexture->LockRect(l, &locked, nullptr, 0)) || !locked.m_pBits) return 0;
        // Asked of the texture itself, because a side held at 4 texels can be larger than its
        // stored level; CopyRows then takes the smaller extent.
        const uint32_t uiDestW = VnGpuMipSize(pTexture->GetWidth(), l),
                       uiDestH = VnGpuMipSize(pTexture->GetHeight(), l);
        const uint32_t uiSourcePitch = uiBlock ? Blocks(w) * uiBlock : VnGpuMipSize(uiPitch, uiSource);
        const uint32_t uiSourceRows = uiBlock ? Blocks(h) : h;
        CopyRows(static_cast<uint8_t*>(locked.m_pBits), static_cast<uint32_t>(locked.m_iPitch),
                 VnGpuRowPitch(eFormat, uiDestW), VnGpuRowCount(eFormat, uiDestH), pData, uiSourcePitch, uiSourceRows,
                 bExpand);
        // Counts bytes on the device side, including the padding of the locked pitch, so it can
        // differ from the stored size.
        uiWritten += static_cast<uint32_t>(locked.m_iPitch) * VnGpuRowCount(eFormat, uiDestH);
        pTexture->UnlockRect(l);
        // Moves on by the stored size of the level, not by the device pitch, which would run past
        // the next level's start.
        pData += uint64_t{uiSourcePitch} * uiSourceRows;
    }
    if (m_pRecord->m_uiDataSize == 0) m_pRecord->m_uiDataSize = uiWritten;
    return 1;
}

int VnResTexture::FillLevels(const uint8_t* pData, uint32_t uiSize, uint32_t uiPitch, uint32_t uiFrame)
{
    if (!m_pRecord || !pData) return 0;
    if (m_pRecord->m_bCube) {
        // The same length test as for flat textures, made before any face is locked.
        if (uiSize < SourceFrameBytes()) return 0;
        return UploadCubeFaces(pData);
    }
    if (uiFrame >= m_pRecord->m_apTextures.size()) return 0;
    // Every level this texture reads from the data must be there.
    if (uiSize < SourceFrameBytes()) return 0;
    // A pitch of zero asks for tightly packed rows.
    if (uiPitch == 0) uiPitch = SourceRowBytes(m_uiFlags, m_uiWidth);
    return UploadLevels(static_cast<VnGpuTexture*>(m_pRecord->m_apTextures[uiFrame]), pData, uiPitch);
}

int VnResTexture::RefillLevels()
{
    if (!m_pData) return 0;
    // Refills frame 0 only. An unknown data size is passed as the largest value, so the length
    // test then lets it through.
    return FillLevels(m_pData, m_uiDataSize ? m_uiDataSize : 0xFFFFFFFFu, SourceRowBytes(m_uiFlags, m_uiWidth), 0);
}

int VnResTexture::UploadPixels(const void* pPixels, uint32_t uiSize, uint32_t uiRowBytes, uint32_t)
{
    // Writes frame 0 and ignores the last argument. A row length of zero means packed rows, and
    // the pixels must hold the full stored chain.
    return FillLevels(static_cast<const uint8_t*>(pPixels), uiSize, uiRowBytes, 0);
}

int VnResTexture::LockForRead(VnTextureReadLock& rOut)
{
    // Reset first, so a caller that gets 0 back does not see values from an earlier lock.
    rOut = VnTextureReadLock();
    VnGpuDevice* pDevice = VnTextureDeviceBinding::GetDevice();
    if (!m_pRecord || m_pRecord->m_apTextures.empty() || m_pRecord->m_bCube || !pDevice) return 0;
    VnGpuTexture* pTexture = static_cast<VnGpuTexture*>(m_pRecord->m_apTextures[0]);
    VnGpuTexture* pLock = pTexture;
    // Default-pool textures are read through a copy in system memory. The copy is created on the
    // first read, kept in the record for later ones, and refreshed from the device each time.
    if (m_pRecord->m_bDefaultPool) {
        if (!m_pRecord->m_pReadCopy &&
            VnGpuFailed(pDevice->CreateTexture(pTexture->GetWidth(), pTexture->GetHeight(), 1, VnGpuUsage_Dynamic,
                                               m_pRecord->m_eFormat, VnGpuPool_SystemMem, &m_pRecord->m_pReadCopy)))
            return 0;
        VnGpuSurface* pSource = nullptr;
        VnGpuSurface* pDest = nullptr;
        pTexture->GetSurfaceLevel(0, &pSource);
        m_pRecord->m_pReadCopy->GetSurfaceLevel(0, &pDest);
        const VnGpuResult r = (pSource && pDest) ? pDevice->GetRenderTargetData(pSource, pDest) : VnGpuErr_Fail;
        // Both surface references are given back before the result is tested, so a failed copy
        // does not leak them.
        if (pSource) pSource->Release();
        if (pDest) pDest->Release();
        if (VnGpuFailed(r)) return 0;
        pLock = m_pRecord->m_pReadCopy;
    }
    VnGpuLockedRect locked;
    if (VnGpuFailed(pLock->LockRect(0, &locked, nullptr, VnGpuLock_ReadOnly))) return 0;
    m_pRecord->m_bLocked = true;
    // Unlock needs to know which of the two textures was locked. The data pointer handed out is
    // valid until that call.
    m_pRecord->m_bReadCopyLocked = pLock != pTexture;
    rOut.m_uiPitch = static_cast<uint32_t>(locked.m_iPitch);
    rOut.m_uiBitsPerPixel = m_uiBitsPerPixel;
    rOut.m_pData = static_cast<const uint8_t*>(locked.m_pBits);
    return 1;
}

void VnResTexture::Unlock()
{
    // Calling this without a lock does nothing, so it may be repeated.
    if (!m_pRecord || !m_pRecord->m_bLocked) return;
    VnGpuTexture* pLocked =
        m_pRecord->m_bReadCopyLocked ? m_pRecord->m_pReadCopy : static_cast<VnGpuTexture*>(m_pRecord->m_apTextures[0]);
    pLocked->UnlockRect(0);
    m_pRecord->m_bLocked = false;
    m_pRecord->m_bReadCopyLocked = false;
}

int VnResTexture::ClearRenderTarget(uint32_t uiFlags, uint32_t uiColour)
{
    VnGpuDevice* pDevice = VnTextureDeviceBinding::GetDevice();
    if (!IsRenderTarget() || !m_pRecord || m_pRecord->m_apTextures.empty() || !pDevice) return 0;
    VnGpuSurface* pTarget = nullptr;
    if (m_pRecord->m_bCube) {
        static_cast<VnGpuCubeTexture*>(m_pRecord->m_apTextures[0])->GetCubeMapSurface(VnGpuFace_PositiveX, 0, &pTarget);
    } else {
        // The level 0 surface is fetched once and kept in the record until release.
        if (!m_pRecord->m_pSurface0)
            static_cast<VnGpuTexture*>(m_pRecord->m_apTextures[0])->GetSurfaceLevel(0, &m_pRecord->m_pSurface0);
        pTarget = m_pRecord->m_pSurface0;
        // Adds a reference so that both branches own one, and the single Release at the end fits
        // both; the record keeps its own.
        if (pTarget) pTarget->AddRef();
    }
    if (!pTarget) return 0;
    // Remember what the device draws into, clear, and put it all back (through
    // the state cache, which must stay in step with the device).
    VnDeviceStateCache& rCache = VnDeviceStateCache::GetInstance();
    VnGpuViewport saved;
    pDevice->GetViewport(&saved);
    VnGpuSurface* pOldTarget = nullptr;
    VnGpuSurface* pOldDepth = nullptr;
    pDevice->GetRenderTarget(0, &pOldTarget);
    pDevice->GetDepthStencilSurface(&pOldDepth);
    // A depth test state the cache does not know counts as on: it is switched off for the clear
    // and set to on afterwards.
    const bool bDepthTest = !rCache.IsRenderStateKnown(VnGpuRS_ZEnable) || rCache.GetRenderState(VnGpuRS_ZEnable);
    if (bDepthTest) rCache.SetRenderState(VnGpuRS_ZEnable, 0);
    pDevice->SetDepthStencilSurface(nullptr);
    rCache.SetColourSurface(pTarget);
    // Covers the whole target, since the viewport in force belongs to another surface and may be
    // smaller.
    const VnGpuViewport whole = {0, 0, pTarget->GetWidth(), pTarget->GetHeight(), 0.0f, 1.0f};
    rCache.SetViewport(whole);
    // Without its depth surface only the colour is cleared.
    pDevice->Clear(0, nullptr, uiFlags & VnGpuClear_Target, uiColour, 1.0f, 0);
    if (pOldTarget) rCache.SetColourSurface(pOldTarget);
    pDevice->SetDepthStencilSurface(pOldDepth);
    if (bDepthTest) rCache.SetRenderState(VnGpuRS_ZEnable, 1);
    // Restored after the old target, because the viewport is measured in that target's pixels.
    rCache.SetViewport(saved);
    // The two getters handed out references, which are returned once the surfaces are bound again.
    if (pOldTarget) pOldTarget->Release();
    if (pOldDepth) pOldDepth->Release();
    pTarget->Release();
    m_uiFrameStamp = VnSeams::Frame().GetFrameCounter();
    return 1;
}

int VnResTexture::SaveToFile(const char* pcFileName)
{
    if (!m_pRecord || m_pRecord->m_apTextures.empty()) return 0;
    std::string path;
    VnGpuImageFileFormat eFile;
    // Cubes go to DDS, which can hold six faces; flat textures go to TGA, which holds one picture.
    if (IsTrueCube()) {
        // Names from the data keep only their leaf, so a dump never leaves the working folder.
        path = DumpLeaf(pcFileName && *pcFileName ? pcFileName : GetName()) + ".dds";
        eFile = VnGpuImageFile_Dds;
    } else {
        if (!(m_uiFlags & 1u)) return 0;
        if (pcFileName && *pcFileName) {
            // A name passed by the caller is used as it stands, folder and extension included.
            path = pcFileName;
        } else {
            // Falls back to the owner's name, and DumpLeaf turns a missing one into "NoName".
            path = DumpLeaf(GetName() ? GetName() : (m_pOwner ? m_pOwner->GetName() : nullptr)) + ".tga";
        }
        eFile = VnGpuImageFile_Tga;
    }
    // Writes the first texture only, so of several frames just frame 0 is saved.
    if (VnGpuFailed(VnGpuTextureWriter::Save(path.c_str(), eFile, m_pRecord->m_apTextures[0]))) {
        VnLog("Texture \"%s\": could not be written to \"%s\".", GetNameOrNoName(), path.c_str());
        return 0;
    }
    return 1;
}

VnResTextureBase* VnResTexture::RelocateFromChunk()
{
    // The result may be this same object or a new one, so the caller must go on with the returned
    // pointer.
    if (HasExtFlags(VN_EF_KEEP_TEXTURE)) return this;
    VnResTexture* pCopy = new VnResTexture();
    pCopy->SetBaseFlags(GetBaseFlags() & ~VN_BF_FROM_FILE);
    // List membership and pending deletion describe the old object, so the copy starts without
    // them.
    pCopy->SetExtFlags(GetExtFlags() & ~(VN_EF_IN_MANAGER_LIST | VN_EF_PENDING_DELETE | VN_EF_DELETING));
    pCopy->SetSignature(GetSignature());
    pCopy->SetInstanceKey(GetInstanceKey());
    std::memcpy(pCopy->m_auiOwnerWords, m_auiOwnerWords, sizeof(m_auiOwnerWords));
    pCopy->m_uiFormat = m_uiFormat;
    pCopy->m_uiWidth = m_uiWidth;
    pCopy->m_uiHeight = m_uiHeight;
    pCopy->m_uiFlags = m_uiFlags;
    pCopy->m_uiMemorySize = m_uiMemorySize;
    pCopy->m_uiContentId = m_uiContentId;
    std::memcpy(pCopy->m_auiWords, m_auiWords, sizeof(m_auiWords));
    pCopy->m_uiWord = m_uiWord;
    pCopy->m_uiBitsPerPixel = m_uiBitsPerPixel;
    // Our pixel bytes are the resource's own copy, never the chunk's, so they move along.
    pCopy->m_ownedData = std::move(m_ownedData);
    // The pointer is taken again from the moved vector. Pixels that the old object did not own are
    // not carried over: the copy then has no data and a size of zero.
    pCopy->m_pData = pCopy->m_ownedData.empty() ? nullptr : pCopy->m_ownedData.data();
    pCopy->m_uiDataSize = pCopy->m_pData ? m_uiDataSize : 0;
    m_pData = nullptr;
    m_uiDataSize = 0;
    // The device textures change owner without being created again. The old object is left without
    // a record, so its destructor does not release them.
    pCopy->m_pRecord = std::move(m_pRecord);
    // The default-pool list must name the copy from now on, as the old object no longer has the
    // textures.
    if (VnTextureManager* pManager = VnTextureManager::GetInstance()) pManager->ReplaceInDefaultPool(this, pCopy);
    pCopy->SetName(GetName() ? GetName() : "NoName");
    pCopy->SetTag(GetTag() ? GetTag() : "NoTag");
    return pCopy;
}

int VnResTexture::DecodeImage(const uint8_t* pImage, uint32_t uiSize)
{
    // The fixed part must be complete before its fields are read at the offsets below.
    if (!pImage || uiSize < VN_RES_TEXTURE_IMAGE_SIZE) {
        Refuse("image of %u bytes, at least %u needed", uiSize, VN_RES_TEXTURE_IMAGE_SIZE);
        return 0;
    }
    // Fields go into locals first; the members change only after all checks pass, so a refused
    // image leaves the object as it was.
    const uint32_t uiFormat = ImageU32(pImage + 112);
    const uint16_t uiWidth = ImageU16(pImage + 116);
    const uint16_t uiHeight = ImageU16(pImage + 118);
    const uint32_t uiFlags = ImageU32(pImage + 120);
    const uint32_t uiMemory = ImageU32(pImage + 124);
    const uint32_t uiContent = ImageU32(pImage + 128);
    const uint32_t uiBytes = ImageU32(pImage + 132);
    const uint32_t uiOffset = ImageU32(pImage + 136);
    // Comparing with the room left avoids adding offset and size, which could wrap. The offset is
    // tested first, so the subtraction cannot wrap either. In an image of 1000 bytes, offset 400
    // leaves 600, and 601 bytes are refused.
    if (uiBytes != 0 && (uiOffset < VN_RES_TEXTURE_IMAGE_SIZE || uiOffset > uiSize || uiBytes > uiSize - uiOffset)) {
        Refuse("pixel data of %u bytes at %u lies outside the image (%u bytes)", uiBytes, uiOffset, uiSize);
        return 0;
    }
    // An image without pixels has nothing to hash, so its content id is taken unchecked.
    if (uiBytes != 0 && VnTextureContentHash(pImage + uiOffset, uiBytes) != uiContent) {
        Refuse("content id %08x does not match its pixel data", uiContent);
        return 0;
    }
    m_uiFormat = uiFormat;
    m_uiWidth = uiWidth;
    m_uiHeight = uiHeight;
    m_uiFlags = uiFlags;
    m_uiMemorySize = uiMemory;
    m_uiContentId = uiContent;
    m_auiOwnerWords[0] = ImageU32(pImage + 104);
    m_auiOwnerWords[1] = ImageU32(pImage + 108);
    if (uiBytes) {
        // Copies the pixels, so the image buffer is not needed after this call. The device texture
        // is not made here but in CreateDeviceTexture.
        SetOwnedData(pImage + uiOffset, uiBytes);
    } else {
        // Drops pixels from an earlier decode, which would not belong to the new size and format.
        m_ownedData.clear();
        m_pData = nullptr;
        m_uiDataSize = 0;
    }
    return 1;
}
