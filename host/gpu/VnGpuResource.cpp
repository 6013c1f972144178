/*
 * Keeps the bytes of surfaces and buffers in system memory, hands out pointers into them through
 * lock and unlock, and counts references so that the last release destroys the object. A texture
 * owns one surface for each face and level, and those surfaces have no lifetime of their own:
 * their reference calls go to the texture. Locks check their arguments, tell the device through
 * its hooks, then record the locked state that the matching unlock needs. Writable buffer locks
 * also advance a contents version, which the index buffer uses to know when a remembered index
 * range is stale. Queries keep only their begin and end state here and leave the counting to the
 * device.
 */
#include "host/gpu/VnGpuResource.h"

#include <algorithm>
#include <cstring>

#include "host/gpu/VnGpuDevice.h"
#include "host/gpu/VnGpuFormatInfo.h"

VnGpuResource::VnGpuResource(VnGpuDevice* pDevice, VnGpuResourceType eType, uint32_t uiUsage, VnGpuPool ePool)
    : m_pDevice(pDevice), m_eType(eType), m_uiUsage(uiUsage), m_ePool(ePool)
{}

VnGpuResource::~VnGpuResource() = default;

uint32_t VnGpuResource::AddRef() { return ++m_uiRefs; }

uint32_t VnGpuResource::Release()
{
    // The count is unsigned, so decrementing it at zero would wrap to 0xFFFFFFFF and the object
    // would seem heavily referenced.
    if (m_uiRefs == 0) {
        VnGpuMessage("gpu: Release of an object with no reference left refused");
        return 0;
    }
    uint32_t uiLeft = --m_uiRefs;
    if (uiLeft == 0) {
        // The device must drop its record while the object still exists; after the delete it would
        // be left with a dangling pointer.
        if (m_pDevice) m_pDevice->Unregister(this);
        delete this;
    }
    return uiLeft;
}

// ---------------------------------------------------------------- surfaces

VnGpuSurface::VnGpuSurface(VnGpuDevice* pDevice, VnGpuBaseTexture* pContainer, uint32_t uiFace, uint32_t uiLevel,
                           uint32_t uiWidth, uint32_t uiHeight)
    : VnGpuResource(pDevice, VnGpuRType_Surface, pContainer->GetUsage(), pContainer->GetPool()),
      m_pContainer(pContainer), m_uiFace(uiFace), m_uiLevel(uiLevel), m_uiWidth(uiWidth), m_uiHeight(uiHeight)
{}

// Holding a surface keeps its whole texture alive, because the count that moves is the
// container's. The surface's own count plays no part.
uint32_t VnGpuSurface::AddRef() { return m_pContainer->AddRef(); }

// When this drops the texture's last reference, the texture destroys its surfaces, this one
// included, so no member may be touched after the call.
uint32_t VnGpuSurface::Release() { return m_pContainer->Release(); }

bool VnGpuSurface::IsStandalone() const { return m_pContainer->IsStandalone(); }

VnGpuFormat VnGpuSurface::GetFormat() const { return m_pContainer->GetFormat(); }

uint32_t VnGpuSurface::GetPitch() const { return VnGpuRowPitch(GetFormat(), m_uiWidth); }

// Storage is allocated, zero-filled, on first use, so a level that nobody locks or otherwise reads
// costs no memory. Code that needs the bytes must come through here before it uses m_Bytes
// directly.
std::vector<uint8_t>& VnGpuSurface::Bytes()
{
    if (m_Bytes.empty()) m_Bytes.assign(VnGpuLevelBytes(GetFormat(), m_uiWidth, m_uiHeight), 0);
    return m_Bytes;
}

void VnGpuSurface::GetDesc(VnGpuSurfaceDesc* pDesc) const
{
    if (!pDesc) return;
    pDesc->m_eFormat = GetFormat();
    pDesc->m_eType = VnGpuRType_Surface;
    pDesc->m_uiUsage = GetUsage();
    pDesc->m_ePool = GetPool();
    pDesc->m_uiMultiSampleType = 0;
    pDesc->m_uiWidth = m_uiWidth;
    pDesc->m_uiHeight = m_uiHeight;
}

VnGpuResult VnGpuSurface::LockRect(VnGpuLockedRect* pLocked, const VnGpuRect* pRect, uint32_t uiFlags)
{
    if (!pLocked) return VnGpuErr_InvalidCall;
    // The outputs are cleared before the other checks, so a refused lock leaves a null pointer and
    // a zero pitch rather than old values.
    pLocked->m_pBits = nullptr;
    pLocked->m_iPitch = 0;
    if (m_bLocked) {
        VnGpuMessage("gpu: surface locked twice");
        return VnGpuErr_InvalidCall;
    }
    VnGpuRect rect = {0, 0, static_cast<int32_t>(m_uiWidth), static_cast<int32_t>(m_uiHeight)};
    if (pRect) {
        rect = *pRect;
        // Right and bottom are exclusive: on a surface 64 wide, 0 to 64 is accepted and 0 to 65
        // refused. Empty and inverted rectangles are refused too.
        if (rect.m_iLeft < 0 || rect.m_iTop < 0 || rect.m_iRight > static_cast<int32_t>(m_uiWidth) ||
            rect.m_iBottom > static_cast<int32_t>(m_uiHeight) || rect.m_iLeft >= rect.m_iRight ||
            rect.m_iTop >= rect.m_iBottom) {
            VnGpuMessage("gpu: lock rectangle outside the surface refused");
            return VnGpuErr_InvalidCall;
        }
    }
    const VnGpuFormatInfo* pInfo = VnGpuGetFormatInfo(GetFormat());
    if (!pInfo) return VnGpuErr_InvalidCall;
    // Compressed data can only be addressed by whole 4x4 blocks, so left and top must be multiples
    // of 4. Right and bottom are not tested, since the returned pointer depends on left and top
    // alone.
    if (pInfo->m_uiBlockBytes && ((rect.m_iLeft & 3) || (rect.m_iTop & 3))) {
        VnGpuMessage("gpu: lock rectangle of a block-compressed surface not on a block edge");
        return VnGpuErr_InvalidCall;
    }
    Bytes();
    // The hook runs once the bytes exist but before the surface is marked as locked and before the
    // caller gets the pointer.
    if (GetDevice()) GetDevice()->OnSurfaceLock(*this, rect, uiFlags);
    uint32_t uiPitch = GetPitch();
    size_t uiOffset;
    // The pitch here spans one row of blocks. With 8-byte blocks and a pitch of 32, left 8 and top
    // 4 give 1 * 32 + 2 * 8 = 48.
    if (pInfo->m_uiBlockBytes) {
        uiOffset = static_cast<size_t>(rect.m_iTop / 4) * uiPitch +
                   static_cast<size_t>(rect.m_iLeft / 4) * pInfo->m_uiBlockBytes;
    } else {
        // With 32 bits per pixel and a pitch of 64, left 3 and top 2 give 2 * 64 + 3 * 4 = 140.
        uiOffset = static_cast<size_t>(rect.m_iTop) * uiPitch +
                   static_cast<size_t>(rect.m_iLeft) * (pInfo->m_uiBitsPerPixel / 8);
    }
    m_bLocked = true;
    // UnlockRect takes no flags, so these are kept for the device's unlock hook.
    m_uiLockFlags = uiFlags;
    pLocked->m_iPitch = static_cast<int32_t>(uiPitch);
    pLocked->m_pBits = m_Bytes.data() + uiOffset;
    return VnGpu_OK;
}

VnGpuResult VnGpuSurface::UnlockRect()
{
    if (!m_bLocked) {
        VnGpuMessage("gpu: unlock of a surface that is not locked");
        return VnGpuErr_InvalidCall;
    }
    m_bLocked = false;
    if (GetDevice()) GetDevice()->OnSurfaceUnlock(*this, m_uiLockFlags);
    return VnGpu_OK;
}

// ---------------------------------------------------------------- textures

VnGpuBaseTexture::VnGpuBaseTexture(VnGpuDevice* pDevice, VnGpuResourceType eType, uint32_t uiWidth, uint32_t uiHeight,
                                   uint32_t uiLevels, uint32_t uiFaces, uint32_t uiUsage, VnGpuFormat eFormat,
                                   VnGpuPool ePool, bool bStandalone)
    : VnGpuResource(pDevice, eType, uiUsage, ePool), m_eFormat(eFormat), m_uiWidth(uiWidth), m_uiHeight(uiHeight),
      m_uiLevels(uiLevels), m_uiFaces(uiFaces), m_bStandalone(bStandalone)
{
    // Surfaces are stored face by face, with all levels of a face together. PeekSurface computes
    // its index from this order, so the two must change together.
    for (uint32_t uiFace = 0; uiFace < uiFaces; ++uiFace) {
        for (uint32_t uiLevel = 0; uiLevel < uiLevels; ++uiLevel) {
            m_Surfaces.emplace_back(new VnGpuSurface(pDevice, this, uiFace, uiLevel, VnGpuMipSize(uiWidth, uiLevel),
                                                     VnGpuMipSize(uiHeight, uiLevel)));
        }
    }
}

VnGpuBaseTexture::~VnGpuBaseTexture() = default;

// Returns a borrowed pointer with no reference added, or null when out of range. With 4 levels,
// face 2 level 1 is entry 2 * 4 + 1 = 9.
VnGpuSurface* VnGpuBaseTexture::PeekSurface(uint32_t uiFace, uint32_t uiLevel) const
{
    if (uiFace >= m_uiFaces || uiLevel >= m_uiLevels) return nullptr;
    return m_Surfaces[uiFace * m_uiLevels + uiLevel].get();
}

VnGpuResult VnGpuBaseTexture::GetLevelDesc(uint32_t uiLevel, VnGpuSurfaceDesc* pDesc) const
{
    // Face 0 can stand for the others, because a surface's size depends on its level and not on
    // its face.
    VnGpuSurface* pSurface = PeekSurface(0, uiLevel);
    if (!pSurface || !pDesc) return VnGpuErr_InvalidCall;
    pSurface->GetDesc(pDesc);
    return VnGpu_OK;
}

VnGpuResult VnGpuBaseTexture::GetSurface(uint32_t uiFace, uint32_t uiLevel, VnGpuSurface** ppSurface)
{
    if (!ppSurface) return VnGpuErr_InvalidCall;
    *ppSurface = PeekSurface(uiFace, uiLevel);
    if (!*ppSurface) return VnGpuErr_InvalidCall;
    // The caller now owns a reference, counted on the texture, and gives it back by calling
    // Release on the surface or the texture.
    AddRef();
    return VnGpu_OK;
}

VnGpuResult VnGpuTexture::GetSurfaceLevel(uint32_t uiLevel, VnGpuSurface** ppSurface)
{
    return GetSurface(0, uiLevel, ppSurface);
}

VnGpuResult VnGpuTexture::LockRect(uint32_t uiLevel, VnGpuLockedRect* pLocked, const VnGpuRect* pRect, uint32_t uiFlags)
{
    VnGpuSurface* pSurface = PeekSurface(0, uiLevel);
    if (!pSurface) return VnGpuErr_InvalidCall;
    return pSurface->LockRect(pLocked, pRect, uiFlags);
}

VnGpuResult VnGpuTexture::UnlockRect(uint32_t uiLevel)
{
    VnGpuSurface* pSurface = PeekSurface(0, uiLevel);
    if (!pSurface) return VnGpuErr_InvalidCall;
    return pSurface->UnlockRect();
}

VnGpuResult VnGpuCubeTexture::GetCubeMapSurface(uint32_t uiFace, uint32_t uiLevel, VnGpuSurface** ppSurface)
{
    return GetSurface(uiFace, uiLevel, ppSurface);
}

VnGpuResult VnGpuCubeTexture::LockRect(uint32_t uiFace, uint32_t uiLevel, VnGpuLockedRect* pLocked,
                                       const VnGpuRect* pRect, uint32_t uiFlags)
{
    // The locked state belongs to the single surface, so different faces and levels can be locked
    // at the same time.
    VnGpuSurface* pSurface = PeekSurface(uiFace, uiLevel);
    if (!pSurface) return VnGpuErr_InvalidCall;
    return pSurface->LockRect(pLocked, pRect, uiFlags);
}

VnGpuResult VnGpuCubeTexture::UnlockRect(uint32_t uiFace, uint32_t uiLevel)
{
    VnGpuSurface* pSurface = PeekSurface(uiFace, uiLevel);
    if (!pSurface) return VnGpuErr_InvalidCall;
    return pSurface->UnlockRect();
}

// ---------------------------------------------------------------- buffers

VnGpuBuffer::VnGpuBuffer(VnGpuDevice* pDevice, VnGpuResourceType eType, uint32_t uiSize, uint32_t uiUsage,
                         VnGpuPool ePool)
    : VnGpuResource(pDevice, eType, uiUsage, ePool), m_Bytes(uiSize, 0)
{}

VnGpuResult VnGpuBuffer::Lock(uint32_t uiOffset, uint32_t uiSize, void** ppData, uint32_t uiFlags)
{
    if (!ppData) return VnGpuErr_InvalidCall;
    *ppData = nullptr;
    if (m_bLocked) {
        VnGpuMessage("gpu: buffer locked twice");
        return VnGpuErr_InvalidCall;
    }
    // The sum is made in 64 bits because it could wrap in 32: offset 16 with size 0xFFFFFFF8 would
    // come out as 8 and pass the test.
    uint64_t uiEnd = static_cast<uint64_t>(uiOffset) + (uiSize ? uiSize : 0);
    if (uiOffset > m_Bytes.size() || uiEnd > m_Bytes.size()) {
        VnGpuMessage("gpu: buffer lock of %u bytes at %u outside a buffer of %zu refused", uiSize, uiOffset,
                     m_Bytes.size());
        return VnGpuErr_InvalidCall;
    }
    // Size 0 means everything from the offset to the end: offset 40 in a buffer of 100 bytes locks
    // 60.
    if (uiSize == 0) uiSize = static_cast<uint32_t>(m_Bytes.size()) - uiOffset;
    if (GetDevice()) GetDevice()->OnBufferLock(*this, uiOffset, uiSize, uiFlags);
    m_bLocked = true;
    m_uiLockOffset = uiOffset;
    m_uiLockSize = uiSize;
    m_uiLockFlags = uiFlags;
    // The caller may write from here until Unlock, so the version moves now, to retire what was
    // derived from the old contents, and again in Unlock, to retire what was derived during the
    // lock. Read-only locks leave it alone.
    if (!(uiFlags & VnGpuLock_ReadOnly)) {
        ++m_uiContentsVersion;
        if (GetDevice()) GetDevice()->OnBufferContentsChanging(this);
    }
    *ppData = m_Bytes.data() + uiOffset;
    return VnGpu_OK;
}

VnGpuResult VnGpuBuffer::Unlock()
{
    if (!m_bLocked) {
        VnGpuMessage("gpu: unlock of a buffer that is not locked");
        return VnGpuErr_InvalidCall;
    }
    m_bLocked = false;
    if (!(m_uiLockFlags & VnGpuLock_ReadOnly)) {
        ++m_uiContentsVersion;
        if (GetDevice()) GetDevice()->OnBufferContentsChanging(this);
    }
    if (GetDevice()) GetDevice()->OnBufferUnlock(*this, m_uiLockOffset, m_uiLockSize, m_uiLockFlags);
    return VnGpu_OK;
}

// Finds the smallest and largest index: 5, 2, 9 gives 2 and 9. An index size other than 2 is read
// as 4 bytes. A count of zero yields minimum 0xFFFFFFFF and maximum 0, so callers can recognise it
// by minimum above maximum.
void VnGpuScanIndices(const uint8_t* pIndices, uint32_t uiIndexBytes, uint32_t uiCount, uint32_t* puiMin,
                      uint32_t* puiMax)
{
    uint32_t uiMin = 0xFFFFFFFFu, uiMax = 0;
    if (uiIndexBytes == 2) {
        for (uint32_t ui = 0; ui < uiCount; ++ui) {
            uint16_t ui16;
            // Copying the bytes out lets the index data start at any address, aligned or not.
            std::memcpy(&ui16, pIndices + static_cast<size_t>(ui) * 2, 2);
            uiMin = std::min<uint32_t>(uiMin, ui16);
            uiMax = std::max<uint32_t>(uiMax, ui16);
        }
    } else {
        for (uint32_t ui = 0; ui < uiCount; ++ui) {
            uint32_t ui32;
            std::memcpy(&ui32, pIndices + static_cast<size_t>(ui) * 4, 4);
            uiMin = std::min(uiMin, ui32);
            uiMax = std::max(uiMax, ui32);
        }
    }
    *puiMin = uiMin;
    *puiMax = uiMax;
}

// Answers from a small table of earlier scans where it can. Nothing here checks the range, so
// start plus count must lie within the buffer.
void VnGpuIndexBuffer::ScanIndexRange(uint32_t uiStart, uint32_t uiCount, uint32_t* puiMin, uint32_t* puiMax) const
{
    const uint8_t* pFirst = Bytes().data() + static_cast<size_t>(uiStart) * GetIndexBytes();
    // While the buffer is locked its bytes can change without the version moving, so the result is
    // scanned afresh and not stored.
    if (IsLocked()) {
        VnGpuScanIndices(pFirst, GetIndexBytes(), uiCount, puiMin, puiMax);
        return;
    }
    // Each range maps to one slot, and a newcomer replaces what was there. Start 0 count 36 and
    // start 1 count 5 both hash to 36, which is why start, count and version are all compared
    // before a slot is believed.
    Range& rSlot = m_aRanges[(uiStart * 31u + uiCount) % kRangeSlots];
    if (rSlot.m_uiCount != uiCount || rSlot.m_uiStart != uiStart || rSlot.m_uiVersion != GetContentsVersion()) {
        VnGpuScanIndices(pFirst, GetIndexBytes(), uiCount, &rSlot.m_uiMin, &rSlot.m_uiMax);
        rSlot.m_uiStart = uiStart;
        rSlot.m_uiCount = uiCount;
        rSlot.m_uiVersion = GetContentsVersion();
    }
    *puiMin = rSlot.m_uiMin;
    *puiMax = rSlot.m_uiMax;
}

// ---------------------------------------------------------------- queries

VnGpuResult VnGpuQuery::Issue(uint32_t uiFlags)
{
    VnGpuDevice* pDevice = GetDevice();
    if (!pDevice) return VnGpuErr_InvalidCall;
    if (uiFlags & VnGpuIssue_Begin) {
        // Only occlusion queries span an interval; other types are issued with an end alone.
        if (m_eQueryType != VnGpuQuery_Occlusion) return VnGpuErr_InvalidCall;
        m_bBegun = true;
        // Starting again withdraws the earlier end, so GetData refuses until the query is ended
        // once more.
        m_bEnded = false;
    } else if (uiFlags & VnGpuIssue_End) {
        m_bEnded = true;
    } else {
        return VnGpuErr_InvalidCall;
    }
    pDevice->DoQueryIssue(*this, uiFlags);
    // Cleared after the device hook, which therefore still sees the query as begun while it
    // handles the end.
    if (uiFlags & VnGpuIssue_End) m_bBegun = false;
    return VnGpu_OK;
}

VnGpuResult VnGpuQuery::GetData(void* pData, uint32_t uiSize, uint32_t uiFlags)
{
    VnGpuDevice* pDevice = GetDevice();
    if (!pDevice) return VnGpuErr_InvalidCall;
    // A query never ended would answer "not yet" for ever to a caller that
    // waits on it; refuse it instead.
    if (!m_bEnded) {
        VnGpuMessage("gpu: data asked of a query that was never ended");
        return VnGpuErr_InvalidCall;
    }
    VnGpuResult r = pDevice->DoQueryGetData(*this, (uiFlags & VnGpuGetData_Flush) != 0);
    // Any answer but OK, including "not yet", goes back to the caller with pData untouched.
    if (r != VnGpu_OK) return r;
    if (pData && uiSize) {
        // Saturates instead of truncating: a result of 0x100000005 reports 0xFFFFFFFF, not 5.
        uint32_t uiValue = m_uiResult > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(m_uiResult);
        if (m_eQueryType == VnGpuQuery_Event) uiValue = 1;
        uint8_t aBytes[8] = {};
        std::memcpy(aBytes, &uiValue, 4);
        // At most 4 bytes are written; the rest of a larger caller buffer keeps its contents.
        std::memcpy(pData, aBytes, uiSize < 4 ? uiSize : 4);
    }
    return VnGpu_OK;
}
