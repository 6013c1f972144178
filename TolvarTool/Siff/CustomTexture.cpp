/*
 * Turns the PTEX chunks of a package into textures that can be looked up by id. Decode checks the
 * payload and fills chunk.ptex, whose image pointers still lead into that payload. RegisterChunk
 * then has the package's manager build its pages and a CustomTexture for each new id, and
 * UnregisterChunk takes them out again. The tables keep their entries sorted by id for binary
 * search, and one global table stands beside those of the packages. A table's destructor frees
 * only its array, so the textures must be deleted through DeleteAll or by the caller of Remove.
 */
#include "TolvarTool/Siff/CustomTexture.h"

#include <cstdlib>
#include <cstring>

#include "TolvarTool/Siff/SiffPackage.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureManager.h"

// ---------------------------------------------------------------------------
// Table

CustomTextureTable::~CustomTextureTable() { std::free(m_pEntries); }

int CustomTextureTable::Find(uint32_t uiId) const
{
    if (m_uiCount == 0) return -1;
    // Signed 64-bit bounds let iHigh drop to -1 when the id is below the first entry; an unsigned
    // bound would wrap and keep the loop running.
    int64_t iLow = 0, iHigh = int64_t(m_uiCount) - 1;
    while (iLow <= iHigh) {
        const int64_t iMid = iLow + (iHigh - iLow) / 2;
        const uint32_t uiAt = m_pEntries[iMid].uiId;
        if (uiAt == uiId) return static_cast<int>(iMid);
        if (uiAt < uiId)
            iLow = iMid + 1;
        else
            iHigh = iMid - 1;
    }
    return -1;
}

// uiCapacity must be 0 or at least m_uiCount, since entries past it are lost. Slots beyond the
// count are cleared, and running out of memory ends the program.
void CustomTextureTable::Reallocate(uint32_t uiCapacity)
{
    if (uiCapacity == 0) {
        std::free(m_pEntries);
        m_pEntries = nullptr;
        m_uiCapacity = 0;
        return;
    }
    auto* p = static_cast<Entry*>(std::realloc(m_pEntries, sizeof(Entry) * uiCapacity));
    if (!p) std::abort();
    m_pEntries = p;
    for (uint32_t i = m_uiCount; i < uiCapacity; ++i) m_pEntries[i] = {0, nullptr};
    m_uiCapacity = uiCapacity;
}

// Returns false for an id already present and does not store pTexture, which then stays with the
// caller.
bool CustomTextureTable::Add(uint32_t uiId, CustomTexture* pTexture)
{
    if (Find(uiId) >= 0) return false;
    if (m_uiCount == m_uiCapacity) Reallocate(m_uiCapacity + STEP);
    uint32_t i = m_uiCount;
    // Shifts larger ids up from the end to keep the order: adding 5 to 3, 7, 9 moves 9, then 7,
    // and writes 5 at index 1.
    while (i > 0 && m_pEntries[i - 1].uiId > uiId) {
        m_pEntries[i] = m_pEntries[i - 1];
        --i;
    }
    m_pEntries[i] = {uiId, pTexture};
    ++m_uiCount;
    return true;
}

// Drops the entry but does not delete its texture; a caller that owns it must fetch the pointer
// with Get first.
bool CustomTextureTable::Remove(uint32_t uiId)
{
    const int iAt = Find(uiId);
    if (iAt < 0) return false;
    std::memmove(m_pEntries + iAt, m_pEntries + iAt + 1, sizeof(Entry) * (m_uiCount - uint32_t(iAt) - 1));
    --m_uiCount;
    m_pEntries[m_uiCount] = {0, nullptr};
    // The array shrinks by one STEP only when the count is strictly below the smaller capacity.
    // With a capacity of 2 * STEP that happens at STEP - 1 entries, so a slot stays free and the
    // next Add need not grow it again.
    if (m_uiCount == 0)
        Reallocate(0);
    else if (m_uiCount < m_uiCapacity - STEP)
        Reallocate(m_uiCapacity - STEP);
    return true;
}

CustomTexture* CustomTextureTable::Get(uint32_t uiId) const
{
    const int iAt = Find(uiId);
    return iAt < 0 ? nullptr : m_pEntries[iAt].pTexture;
}

void CustomTextureTable::DeleteAll()
{
    for (uint32_t i = 0; i < m_uiCount; ++i) delete m_pEntries[i].pTexture;
    m_uiCount = 0;
    Reallocate(0);
}

CustomTextureTable& TolvarGlobalCustomTextures()
{
    static CustomTextureTable table;
    return table;
}

bool TolvarCustomTextureExists(const SiffPackage* pPackage, uint32_t uiId)
{
    if (TolvarGlobalCustomTextures().Get(uiId)) return true;
    // GetById falls back to the global table too, but that was already searched above, so only the
    // package's own textures can still match here. A null package just gives false.
    return pPackage && const_cast<SiffPackage*>(pPackage)->GetCustomTextures().GetById(uiId);
}

// ---------------------------------------------------------------------------
// Manager

CustomTextureManager::~CustomTextureManager()
{
    m_table.DeleteAll();
    m_pages.clear();
}

void CustomTextureManager::AddFromChunk(const SiffChunk& chunk)
{
    // Page numbers in the entries count from the chunk's own first page. With 3 pages already
    // held, page 1 of this chunk is m_pages[4].
    const size_t uiFirst = m_pages.size();
    VnTextureManager* pTextures = VnTextureManager::GetInstance();
    for (const PtexPage& d : chunk.ptex.aPages) {
        auto page = std::make_unique<CustomTexturePage>();
        page->uiWidth = d.uiWidth;
        page->uiHeight = d.uiHeight;
        page->pImage = d.pImage;
        // Without a texture manager the page is still added with its sizes, so the indices used by
        // the entries below stay right.
        if (pTextures) {
            // The alpha marks go on the resource before the texture is made: they choose the block format.
            VnNodeRef resource(new VnResTexture());
            static_cast<VnResTexture*>(resource.Get())->m_uiFormat |= d.uiFormatBits;
            pTextures->CreateRenderTexture(page->texture, "TolvarTool", d.uiWidth, d.uiHeight, d.uiFlags, 0,
                                           d.pImage + 128, static_cast<VnResTexture*>(resource.Get()));
            // UI textures are clamped.
            if (VnDefTextureNode* pNode = page->texture.Get()) pNode->m_uiSamplingState &= ~VnSampling::AddressBits;
        }
        m_pages.push_back(std::move(page));
    }
    for (const PtexEntry& e : chunk.ptex.aEntries) {
        if (m_table.Find(e.uiId) >= 0) continue; // the first texture of an id stays
        const CustomTexturePage& page = *m_pages[uiFirst + e.uiPage];
        auto* p = new CustomTexture();
        p->texture = page.texture;
        p->uiId = e.uiId;
        // Copies all the coordinates in one go, so the members from u0 on must lie together in the
        // order of afUv.
        std::memcpy(&p->u0, e.afUv, sizeof(e.afUv));
        p->uiPageIndex = e.uiPage;
        p->uiPageWidth = page.uiWidth;
        p->uiPageHeight = page.uiHeight;
        m_table.Add(e.uiId, p);
    }
}

void CustomTextureManager::RemoveFromChunk(const SiffChunk& chunk)
{
    // Pages are recognised by their image pointer, so the chunk must still hold the same decoded
    // pointers it was added with. The break is needed because erase invalidates the iterator.
    for (const PtexPage& d : chunk.ptex.aPages)
        for (auto it = m_pages.begin(); it != m_pages.end(); ++it)
            if ((*it)->pImage == d.pImage) {
                m_pages.erase(it);
                break;
            }
    for (const PtexEntry& e : chunk.ptex.aEntries) {
        CustomTexture* p = m_table.Get(e.uiId);
        if (!p) continue;
        m_table.Remove(e.uiId);
        delete p;
    }
}

CustomTexture* CustomTextureManager::GetById(uint32_t uiId) const
{
    // The package's own texture wins over a global one with the same id.
    if (CustomTexture* p = m_table.Get(uiId)) return p;
    return TolvarGlobalCustomTextures().Get(uiId);
}

// ---------------------------------------------------------------------------
// The PTEX chunk

namespace
{
constexpr uint32_t DDS_HEADER_BYTES = 128;

bool CheckPage(const SiffChunk& chunk, uint32_t uiIndex, uint32_t uiImage, PtexPage& page, SiffError& error)
{
    // The sum is made in 64 bits, as an offset near the 32-bit limit would wrap to a small number
    // and pass.
    if (uint64_t(uiImage) + DDS_HEADER_BYTES > chunk.uiSize)
        return error.Fail("page %u: its DDS header does not fit in the payload", uiIndex);
    const uint8_t* p = chunk.pPayload + uiImage;
    // The 4-byte magic and the 124-byte header it precedes make up DDS_HEADER_BYTES.
    if (std::memcmp(p, "DDS ", 4) != 0 || SiffRead32(p + 4) != 124)
        return error.Fail("page %u: not a DDS image", uiIndex);
    page.pImage = p;
    page.uiHeight = SiffRead32(p + 12);
    page.uiWidth = SiffRead32(p + 16);
    const uint32_t uiFourCc = SiffRead32(p + 84);
    const uint32_t uiBits = SiffRead32(p + 88);
    if (page.uiWidth == 0 || page.uiHeight == 0 || page.uiWidth > 8192 || page.uiHeight > 8192)
        return error.Fail("page %u: size %u x %u", uiIndex, page.uiWidth, page.uiHeight);
    // Sides are rounded up to whole 4 x 4 blocks: 10 x 5 pixels take 3 * 2 = 6 blocks, which is 48
    // bytes as DXT1 and 96 as DXT5.
    const uint64_t uiBlocks = uint64_t((page.uiWidth + 3) / 4) * ((page.uiHeight + 3) / 4);
    uint64_t uiBytes;
    if (uiFourCc == SiffTag("DXT1")) {
        page.uiFlags = 0x405;
        page.uiFormatBits = 1u << 18;
        uiBytes = uiBlocks * 8;
    } else if (uiFourCc == SiffTag("DXT3") || uiFourCc == SiffTag("DXT5")) {
        page.uiFlags = uiFourCc == SiffTag("DXT3") ? 0x401 : 0x200401;
        page.uiFormatBits = 1u << 17;
        uiBytes = uiBlocks * 16;
    } else if (uiFourCc == 0 && uiBits == 32) {
        page.uiFlags = 1;
        uiBytes = uint64_t(page.uiWidth) * page.uiHeight * 4;
    } else {
        // The fifth byte stays zero to end the string, and unprintable bytes become '?' so the
        // message remains readable.
        char acCode[5] = {};
        for (int i = 0; i < 4; ++i) {
            const char c = char((uiFourCc >> (8 * i)) & 0xFF);
            acCode[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
        }
        return error.Fail("page %u: unsupported DDS format (code \"%s\", %u bits)", uiIndex, acCode, uiBits);
    }
    page.uiFourCc = uiFourCc;
    // The first two terms cannot wrap in 32 bits, because the header check above has already
    // bounded their sum by uiSize.
    if (uiImage + DDS_HEADER_BYTES + uiBytes > chunk.uiSize)
        return error.Fail("page %u: %llu bytes of pixels do not fit in the payload", uiIndex,
                          (unsigned long long)uiBytes);
    return true;
}
} // namespace

bool ST_CustomTextureLoader::Decode(SiffChunk& chunk, SiffError& error)
{
    if (chunk.uiSize < 12) return error.Fail("payload of %u bytes is shorter than its head", chunk.uiSize);
    const uint32_t uiTextures = SiffRead32(chunk.pPayload);
    const uint32_t uiPages = SiffRead32(chunk.pPayload + 4);
    // Entries of 40 bytes follow the 12-byte head, so 2 textures need at least 92 bytes.
    if (12 + uint64_t(uiTextures) * 40 > chunk.uiSize)
        return error.Fail("%u texture entries do not fit in the payload of %u bytes", uiTextures, chunk.uiSize);
    const uint8_t* pPages = nullptr;
    // With no pages pPages stays null and the page loop does not run; any texture entry then fails
    // the page check below.
    if (uiPages && !chunk.Span(8, uint64_t(uiPages) * 8, pPages))
        return error.Fail("%u page descriptors do not fit in the payload", uiPages);
    chunk.ptex.aPages.resize(uiPages);
    for (uint32_t i = 0; i < uiPages; ++i) {
        // Reference takes the field's offset in the payload rather than a pointer; descriptors are
        // 8 bytes apart.
        const uint32_t uiField = static_cast<uint32_t>(pPages - chunk.pPayload) + 8 * i;
        uint32_t uiImage;
        if (!chunk.Reference(uiField, uiImage)) return error.Fail("page %u: its image is not a reference", i);
        if (!CheckPage(chunk, i, uiImage, chunk.ptex.aPages[i], error)) return false;
    }
    chunk.ptex.aEntries.resize(uiTextures);
    for (uint32_t i = 0; i < uiTextures; ++i) {
        // An entry is the id, 8 floats and the page number: 4 + 32 + 4 bytes.
        const uint8_t* p = chunk.pPayload + 12 + 40 * i;
        PtexEntry& e = chunk.ptex.aEntries[i];
        e.uiId = SiffRead32(p);
        for (int j = 0; j < 8; ++j) e.afUv[j] = SiffReadFloat(p + 4 + 4 * j);
        e.uiPage = SiffRead32(p + 36);
        // AddFromChunk indexes its pages with this number without checking it again, so a bad one
        // must be stopped here.
        if (e.uiPage >= uiPages) return error.Fail("texture %u (0x%08X): page %u of %u", i, e.uiId, e.uiPage, uiPages);
    }
    return true;
}

void ST_CustomTextureLoader::RegisterChunk(SiffChunk& chunk, uint32_t)
{
    chunk.pPackage->GetCustomTextures().AddFromChunk(chunk);
}

void ST_CustomTextureLoader::UnregisterChunk(SiffChunk& chunk, uint32_t)
{
    chunk.pPackage->GetCustomTextures().RemoveFromChunk(chunk);
}
