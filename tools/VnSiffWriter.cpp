/*
 * Builds a UI package as three byte images (.dat, .rel, .gpu) and reads the sources it is made
 * from. ReadDescription turns XML into the writer's images, fonts, texts, elements and scenes,
 * with ReadPng and BakeFont loading the files it names; Build checks how these refer to each other
 * and lays out the chunks; Write calls Build and stores the results. Each chunk is assembled in an
 * SwPayload, whose Ref notes every field that holds an offset, and SwEmitChunk then appends the
 * payload to .dat and those notes to .rel. Items refer to each other by the TolvarHash of a name.
 */
#include "tools/VnSiffWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/xml/VnCLocale.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "tools/VnTextureWriter.h"

namespace
{
uint32_t SwHash(const std::string& s) { return TolvarHash(s.c_str()); }

// The records in the order of their names' hashes, the order the package's
// tables keep.
template <class T>
std::vector<const T*> SwByNameHash(const std::vector<T>& records)
{
    // The pointers reach into records, which must not change while they are used. Equal hashes
    // come out in no fixed order, so Build refuses them beforehand or by comparing neighbours.
    std::vector<const T*> sorted;
    for (const T& r : records) sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(),
              [](const T* a, const T* b) { return SwHash(a->m_name) < SwHash(b->m_name); });
    return sorted;
}

uint32_t SwTag(const char* pc)
{
    // Needs at least four characters. The first goes in the low byte, so "PTEX" is 0x58455450 and
    // reads as PTEX again once stored low byte first.
    return uint32_t(uint8_t(pc[0])) | uint32_t(uint8_t(pc[1])) << 8 | uint32_t(uint8_t(pc[2])) << 16 |
           uint32_t(uint8_t(pc[3])) << 24;
}

// A chunk's payload with the offsets of its reference fields.
struct SwPayload
{
    std::vector<uint8_t> bytes;
    // Byte offsets of the fields written by Ref; SwEmitChunk turns them into the .rel entries.
    std::vector<uint32_t> refs;

    // Appends a zeroed block, rounded up to a multiple of 4, and returns its offset: Grow(6) adds
    // 8 bytes, Grow(0) adds none and returns the current end. Offsets are kept rather than
    // pointers because a later Grow can move the bytes. The setters below do not grow anything, so
    // space must be reserved first.
    uint32_t Grow(size_t uiBytes)
    {
        const uint32_t uiAt = static_cast<uint32_t>(bytes.size());
        bytes.resize(bytes.size() + ((uiBytes + 3) & ~size_t(3)), 0);
        return uiAt;
    }
    void U32(uint32_t uiAt, uint32_t v)
    {
        // Written byte by byte, low byte first, so the result does not depend on the host's byte
        // order.
        for (int i = 0; i < 4; ++i) bytes[uiAt + i] = uint8_t(v >> (8 * i));
    }
    void U16(uint32_t uiAt, uint16_t v)
    {
        bytes[uiAt] = uint8_t(v);
        bytes[uiAt + 1] = uint8_t(v >> 8);
    }
    void F32(uint32_t uiAt, float f)
    {
        uint32_t v;
        // memcpy takes over the float's bit pattern; a cast would convert the value.
        std::memcpy(&v, &f, 4);
        U32(uiAt, v);
    }
    // A reference field: the target's offset from the payload start, listed for relocation.
    void Ref(uint32_t uiAt, uint32_t uiTarget)
    {
        U32(uiAt, uiTarget);
        refs.push_back(uiAt);
    }
};

void SwAppend32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void SwEmitChunk(const char* pcTag, uint32_t uiCount, const SwPayload& p, std::vector<uint8_t>& dat,
                 std::vector<uint8_t>& rel)
{
    // .dat: tag @0, whole size @4, count @8, reserved @12, payload @16.
    SwAppend32(dat, SwTag(pcTag));
    // The size counts the 16-byte header too. The payload only grows in multiples of 4, so the
    // next chunk starts on such a multiple as well.
    SwAppend32(dat, uint32_t(16 + p.bytes.size()));
    SwAppend32(dat, uiCount);
    SwAppend32(dat, 0);
    dat.insert(dat.end(), p.bytes.begin(), p.bytes.end());
    // .rel: reserved @0, size @4, 12 reserved bytes, entries of 8 bytes from @20 ending with kind 0.
    std::vector<uint32_t> refs = p.refs;
    // Build calls Ref in the order that suits each chunk; sorting a copy puts the entries in
    // ascending field offset.
    std::sort(refs.begin(), refs.end());
    SwAppend32(rel, 0);
    // One entry more than there are references, for the closing one: 3 references give 20 + 8 * 4
    // = 52.
    SwAppend32(rel, uint32_t(20 + 8 * (refs.size() + 1)));
    SwAppend32(rel, 0);
    SwAppend32(rel, 0);
    SwAppend32(rel, 0);
    for (uint32_t uiField : refs) {
        SwAppend32(rel, 1); // kind 1, reserved 0
        // The offset counts from the payload start, so the 16 header bytes are not included.
        SwAppend32(rel, uiField);
    }
    SwAppend32(rel, 0);
    SwAppend32(rel, 0);
}

bool SwFail(std::string& error, const std::string& text)
{
    // The result is always false, so a caller can set the message and leave with one return
    // statement.
    error = text;
    return false;
}

// ---------------------------------------------------------------------------
// Pages

struct SwPlaced
{
    // The image's top-left texel, already inside its gap.
    uint32_t uiPage, uiX, uiY;
};

// Shelf packing of images into pages of at most uiPageSize (an image larger
// than that gets a page of its own size).
void SwPackImages(const std::vector<const VnSiffImage*>& images, uint32_t uiPageSize, std::vector<SwPlaced>& out,
                  std::vector<VnSiffImage>& pages)
{
    // Placed tallest first, so that a shelf's height is set by its first image and little space is
    // lost. Among equal heights the input order stays, which keeps the pages the same for the same
    // input.
    std::vector<size_t> order(images.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return images[a]->m_uiHeight > images[b]->m_uiHeight; });
    out.assign(images.size(), SwPlaced{0, 0, 0});
    struct Open
    {
        // uiShelfY and uiShelfH are the top and height of the shelf being filled, uiX its next
        // free column. uiUsedW 0 with uiUsedH uiPageSize + 1 marks a page given to one large
        // image; a shared page has a uiUsedW of at least 2.
        uint32_t uiShelfY = 0, uiShelfH = 0, uiX = 0, uiUsedW = 0, uiUsedH = 0;
    };
    std::vector<Open> open;
    // The image that owns a page alone, or UINT32_MAX for a shared page.
    std::vector<uint32_t> pageOf;
    for (size_t k : order) {
        const VnSiffImage& im = *images[k];
        const uint32_t w = im.m_uiWidth + 2, h = im.m_uiHeight + 2; // a texel of gap on every side
        bool bPlaced = false;
        if (w <= uiPageSize && h <= uiPageSize)
            for (size_t p = 0; p < open.size() && !bPlaced; ++p) {
                Open& o = open[p];
                if (o.uiUsedW == 0 && o.uiUsedH == uiPageSize + 1) continue; // a page of one large image
                // No room is left on this shelf, so a new one starts under it; earlier shelves are
                // not used again.
                if (o.uiX + w > uiPageSize) {
                    o.uiShelfY += o.uiShelfH;
                    o.uiShelfH = 0;
                    o.uiX = 0;
                }
                if (o.uiShelfY + h > uiPageSize) continue;
                // The slot includes the gap, the recorded place does not: a first image 30 wide
                // takes columns 0 to 31 and sits at 1, and the next one on the shelf sits at 33.
                out[k] = SwPlaced{uint32_t(p), o.uiX + 1, o.uiShelfY + 1};
                o.uiX += w;
                o.uiShelfH = std::max(o.uiShelfH, h);
                o.uiUsedW = std::max(o.uiUsedW, o.uiX);
                o.uiUsedH = std::max(o.uiUsedH, o.uiShelfY + o.uiShelfH);
                bPlaced = true;
            }
        if (bPlaced) continue;
        Open o;
        out[k] = SwPlaced{uint32_t(open.size()), 1, 1};
        // The gaps count: with a page size of 1024, an image 1023 wide needs 1025 and gets its own
        // page.
        if (w > uiPageSize || h > uiPageSize) {
            o.uiUsedW = 0;
            o.uiUsedH = uiPageSize + 1;
            open.push_back(o);
            pageOf.push_back(uint32_t(k));
            continue;
        }
        o.uiX = w;
        o.uiShelfH = h;
        o.uiUsedW = w;
        o.uiUsedH = h;
        open.push_back(o);
        pageOf.push_back(UINT32_MAX);
    }
    pages.assign(open.size(), VnSiffImage());
    for (size_t p = 0; p < open.size(); ++p) {
        // Shared pages double from 4 until the used area fits, so 70 used columns give a width of
        // 128. A page of one image is that image plus its gaps.
        uint32_t w = 4, h = 4;
        if (pageOf[p] != UINT32_MAX) {
            w = images[pageOf[p]]->m_uiWidth + 2;
            h = images[pageOf[p]]->m_uiHeight + 2;
        } else {
            while (w < open[p].uiUsedW) w *= 2;
            while (h < open[p].uiUsedH) h *= 2;
        }
        pages[p].m_uiWidth = w;
        pages[p].m_uiHeight = h;
        // Zero texels are transparent black, which is what the gaps keep.
        pages[p].m_bgra.assign(size_t(w) * h * 4, 0);
    }
    // Copied row by row, since the page's rows are longer than the image's. m_bgra must hold width
    // * height * 4 bytes.
    for (size_t k = 0; k < images.size(); ++k) {
        const VnSiffImage& im = *images[k];
        VnSiffImage& page = pages[out[k].uiPage];
        for (uint32_t y = 0; y < im.m_uiHeight; ++y)
            std::memcpy(&page.m_bgra[(size_t(out[k].uiY + y) * page.m_uiWidth + out[k].uiX) * 4],
                        &im.m_bgra[size_t(y) * im.m_uiWidth * 4], size_t(im.m_uiWidth) * 4);
    }
}
} // namespace

std::vector<uint8_t> VnSiffDdsImage(const VnSiffImage& image)
{
    // The header and the texels in one block of their final size: the texels are copied in, never appended.
    std::vector<uint8_t> out(128 + image.m_bgra.size(), 0);
    // Fields that are not put below stay 0 from the fill above.
    auto put = [&](uint32_t uiAt, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[uiAt + i] = uint8_t(v >> (8 * i));
    };
    std::memcpy(out.data(), "DDS ", 4);
    put(4, 124);                  // header size
    put(8, 0x100F);               // caps, height, width, pitch, pixel format
    put(12, image.m_uiHeight);    // height
    put(16, image.m_uiWidth);     // width
    put(20, image.m_uiWidth * 4); // pitch
    put(76, 32);                  // pixel format size
    put(80, 0x41);                // RGB with alpha
    put(84, 0);                   // no four-character code
    put(88, 32);                  // bits per texel
    // The masks apply to a 32-bit value stored low byte first, so blue is the first byte in
    // memory, as in m_bgra.
    put(92, 0x00FF0000);          // red mask
    put(96, 0x0000FF00);          // green mask
    put(100, 0x000000FF);         // blue mask
    put(104, 0xFF000000);         // alpha mask
    put(108, 0x1000);             // caps: texture
    std::copy(image.m_bgra.begin(), image.m_bgra.end(), out.begin() + 128);
    return out;
}

// ---------------------------------------------------------------------------
// Building

bool VnSiffWriter::Build(std::vector<uint8_t>& dat, std::vector<uint8_t>& rel, std::vector<uint8_t>& gpu,
                         std::string& error) const
{
    // A false result can leave chunks that were already finished in dat and rel, so the images
    // count only when Build returns true.
    dat.clear();
    rel.clear();
    // The .gpu image is always 16 zero bytes; the texels travel inside PTEX in .dat.
    gpu.assign(16, 0);

    // Names must be unique where they become ids.
    std::map<uint32_t, std::string> ids;
    // Mixing the tag into the id keeps the kinds apart: an element and a scene may both be called
    // "menu", two elements may not.
    auto unique = [&](const std::string& name, const char* pcWhat) {
        auto [it, bNew] = ids.emplace(SwHash(name) ^ SwTag(pcWhat), name);
        if (!bNew)
            return SwFail(error, std::string(pcWhat) + " \"" + name + "\" is named twice (or shares its id with \"" +
                                     it->second + "\")");
        return true;
    };
    std::map<std::string, const VnSiffElement*> elements;
    for (const VnSiffElement& e : m_elements) {
        if (!unique(e.m_name, "OBJS")) return false;
        if (e.m_keys.empty()) return SwFail(error, "element \"" + e.m_name + "\" has no key frame");
        // Equal frames are allowed; only a step back is refused.
        for (size_t i = 1; i < e.m_keys.size(); ++i)
            if (e.m_keys[i - 1].m_uiFrame > e.m_keys[i].m_uiFrame)
                return SwFail(error, "element \"" + e.m_name + "\": key frames are not in frame order");
        // The count is stored in 16 bits in KFRM.
        if (e.m_keys.size() > 0xFFFF) return SwFail(error, "element \"" + e.m_name + "\" has too many key frames");
        elements[e.m_name] = &e;
    }
    for (const VnSiffScene& s : m_scenes) {
        if (!unique(s.m_name, "SCNE")) return false;
        for (const std::string& o : s.m_objects)
            if (!elements.count(o)) return SwFail(error, "scene \"" + s.m_name + "\" names no element \"" + o + "\"");
    }
    std::set<std::string> images;
    for (const VnSiffImage& im : m_images) images.insert(im.m_name);
    std::set<std::string> fonts;
    for (const VnSiffFont& f : m_fonts) fonts.insert(f.m_name);
    // A second pass over the elements, because a group may name a child that is listed after it.
    for (const VnSiffElement& e : m_elements) {
        if (e.m_kind == "TEXT" && !fonts.count(e.m_font))
            return SwFail(error, "text element \"" + e.m_name + "\" names no font \"" + e.m_font + "\"");
        if (e.m_kind == "TEXT" && !m_texts.count(e.m_text))
            return SwFail(error, "text element \"" + e.m_name + "\" names no text \"" + e.m_text + "\"");
        if (e.m_kind == "TXTR" && !images.count(e.m_texture))
            return SwFail(error, "texture element \"" + e.m_name + "\" names no image \"" + e.m_texture + "\"");
        for (const std::string& c : e.m_children)
            if (!elements.count(c)) return SwFail(error, "group \"" + e.m_name + "\" names no element \"" + c + "\"");
    }

    // PTEX: every image and every font's glyph page, packed into pages.
    {
        // A font's glyph page is packed like any other image, so its name shares the id space of
        // the images.
        std::vector<const VnSiffImage*> all;
        for (const VnSiffImage& im : m_images) all.push_back(&im);
        for (const VnSiffFont& f : m_fonts) all.push_back(&f.m_page);
        // The indices are sorted rather than the images, so that order[n] still finds the image in
        // all and its place in placed.
        std::vector<uint32_t> order(all.size());
        for (size_t i = 0; i < all.size(); ++i) order[i] = uint32_t(i);
        // Entries are written in id order, an id only once.
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return TolvarHash(all[a]->m_name.c_str()) < TolvarHash(all[b]->m_name.c_str());
        });
        for (size_t i = 1; i < order.size(); ++i)
            if (SwHash(all[order[i]]->m_name) == SwHash(all[order[i - 1]]->m_name))
                return SwFail(error, "image \"" + all[order[i]]->m_name + "\" is named twice");
        std::vector<SwPlaced> placed;
        std::vector<VnSiffImage> pages;
        SwPackImages(all, m_uiPageSize, placed, pages);
        SwPayload p;
        p.Grow(12 + 40 * all.size());
        p.U32(0, uint32_t(all.size()));   // texture count
        p.U32(4, uint32_t(pages.size())); // page count
        for (size_t n = 0; n < order.size(); ++n) {
            const VnSiffImage& im = *all[order[n]];
            const SwPlaced& at = placed[order[n]];
            const VnSiffImage& page = pages[at.uiPage];
            const uint32_t e = uint32_t(12 + 40 * n);
            // The gap is left out of the corners: an image 30 wide at x 1 on a page 64 wide runs
            // from 1/64 to 31/64.
            const float u0 = float(at.uiX) / float(page.m_uiWidth), v0 = float(at.uiY) / float(page.m_uiHeight);
            const float u1 = float(at.uiX + im.m_uiWidth) / float(page.m_uiWidth);
            const float v1 = float(at.uiY + im.m_uiHeight) / float(page.m_uiHeight);
            p.U32(e + 0, SwHash(im.m_name)); // id
            p.F32(e + 4, u0);                // corner 0, top-left
            p.F32(e + 8, v0);
            p.F32(e + 12, u1); // corner 1, top-right
            p.F32(e + 16, v0);
            p.F32(e + 20, u1); // corner 2, bottom-right
            p.F32(e + 24, v1);
            p.F32(e + 28, u0); // corner 3, bottom-left
            p.F32(e + 32, v1);
            p.U32(e + 36, at.uiPage); // page index
        }
        // The descriptors are reserved before any page image, so they stay one unbroken table of 8
        // bytes a page.
        const uint32_t uiDescriptors = p.Grow(8 * pages.size());
        p.Ref(8, uiDescriptors); // pages
        for (size_t i = 0; i < pages.size(); ++i) {
            const std::vector<uint8_t> dds = VnSiffDdsImage(pages[i]);
            const uint32_t uiImage = p.Grow(dds.size());
            std::memcpy(&p.bytes[uiImage], dds.data(), dds.size());
            p.Ref(uint32_t(uiDescriptors + 8 * i), uiImage); // image; 4 bytes not read
        }
        SwEmitChunk("PTEX", uint32_t(all.size()), p, dat, rel);
    }

    // FONT
    if (!m_fonts.empty()) {
        const std::vector<const VnSiffFont*> sorted = SwByNameHash(m_fonts);
        for (size_t i = 1; i < sorted.size(); ++i)
            if (SwHash(sorted[i]->m_name) == SwHash(sorted[i - 1]->m_name))
                return SwFail(error, "font \"" + sorted[i]->m_name + "\" is named twice");
        SwPayload p;
        p.Grow(12 + 32 * sorted.size());
        p.U32(8, uint32_t(sorted.size())); // font count; @0, @4 list links at load
        for (size_t i = 0; i < sorted.size(); ++i) {
            const VnSiffFont& f = *sorted[i];
            // Sorted as a copy because Build must not change the writer; the glyph table is in
            // character code order.
            std::vector<VnSiffGlyph> glyphs = f.m_glyphs;
            std::sort(glyphs.begin(), glyphs.end(),
                      [](const VnSiffGlyph& a, const VnSiffGlyph& b) { return a.m_usCode < b.m_usCode; });
            if (glyphs.size() > 0xFFFF || f.m_kerning.size() > 0xFFFF)
                return SwFail(error, "font \"" + f.m_name + "\" has too many glyphs or kerning pairs");
            const uint32_t r = uint32_t(12 + 32 * i);
            p.U32(r + 0, SwHash(f.m_name));             // font hash
            p.U16(r + 4, uint16_t(glyphs.size()));      // glyph count
            p.U16(r + 6, uint16_t(f.m_kerning.size())); // kerning pair count
            p.U32(r + 20, uint32_t(f.m_iLineHeight));   // line height; @16 not read
            p.F32(r + 24, f.m_fXScale);
            p.F32(r + 28, f.m_fYScale);
            const uint32_t uiGlyphs = p.Grow(24 * glyphs.size());
            p.Ref(r + 8, uiGlyphs);
            // The same hash that the PTEX entry of this page carries, which links the glyphs to
            // their texture. The glyph positions below count texels from the corner of the font's
            // own page, not of the larger page PTEX puts it on.
            const uint32_t uiPage = SwHash(f.m_page.m_name);
            for (size_t g = 0; g < glyphs.size(); ++g) {
                const VnSiffGlyph& gl = glyphs[g];
                const uint32_t a = uint32_t(uiGlyphs + 24 * g);
                p.U32(a + 0, uiPage); // page texture hash
                p.U16(a + 4, gl.m_usCode);
                p.U16(a + 6, gl.m_usU);
                p.U16(a + 8, gl.m_usV);
                p.U16(a + 10, gl.m_usWidth);
                p.U16(a + 12, gl.m_usHeight);
                // A negative value keeps its two's complement bits: -3 is stored as 0xFFFD.
                p.U16(a + 14, uint16_t(gl.m_sXOffset));
                p.U16(a + 16, uint16_t(gl.m_sAdvance));
                p.U16(a + 18, uint16_t(gl.m_sYOffset));
                p.U16(a + 20, gl.m_usDrawable); // @22 reserved
            }
            const uint32_t uiKerning = p.Grow(8 * f.m_kerning.size());
            p.Ref(r + 12, uiKerning);
            size_t k = 0;
            for (const auto& [uiKey, iAdjust] : f.m_kerning) {
                p.U32(uint32_t(uiKerning + 8 * k), uiKey);
                p.U32(uint32_t(uiKerning + 8 * k + 4), uint32_t(iAdjust));
                ++k;
            }
        }
        SwEmitChunk("FONT", uint32_t(sorted.size()), p, dat, rel);
    }

    // TEXT
    if (!m_texts.empty()) {
        // Hashes are paired with the texts so the table can be put in id order; two keys with one
        // hash could not be told apart and are refused.
        std::vector<std::pair<uint32_t, const std::string*>> sorted;
        for (const auto& [key, text] : m_texts) sorted.emplace_back(SwHash(key), &text);
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 1; i < sorted.size(); ++i)
            if (sorted[i].first == sorted[i - 1].first) return SwFail(error, "two text keys share one id");
        SwPayload p;
        p.Grow(12 + 8 * sorted.size());
        p.U32(8, uint32_t(sorted.size()));
        for (size_t i = 0; i < sorted.size(); ++i) {
            const uint32_t e = uint32_t(12 + 8 * i);
            p.U32(e, sorted[i].first);
            // One byte more than the text, which Grow leaves 0 as the terminator: 5 characters
            // take 6 bytes, rounded up to 8.
            const uint32_t uiString = p.Grow(sorted[i].second->size() + 1);
            std::memcpy(&p.bytes[uiString], sorted[i].second->c_str(), sorted[i].second->size());
            p.Ref(e + 4, uiString);
        }
        SwEmitChunk("TEXT", uint32_t(sorted.size()), p, dat, rel);
    }

    // KFRM: one track per element, named by the element path.
    {
        const std::vector<const VnSiffElement*> sorted = SwByNameHash(m_elements);
        SwPayload p;
        p.Grow(4 + 20 * sorted.size());
        p.U32(0, uint32_t(sorted.size()));
        for (size_t i = 0; i < sorted.size(); ++i) {
            const VnSiffElement& e = *sorted[i];
            const bool bQuad = e.m_kind == "GORD" || e.m_kind == "GNRC";
            const bool bParticle = e.m_kind == "PART";
            // The first 40 bytes are common to all kinds. The quad kinds add 16 bytes of corner
            // colours (56); PART adds 4 words and 11 floats, 60 bytes (100).
            const uint32_t uiStride = bQuad ? 56 : bParticle ? 100 : 40;
            const uint32_t t = uint32_t(4 + 20 * i);
            // The element's own hash, so the definitions in OBJS refer to the track by the same
            // value in uiTrack.
            p.U32(t + 0, SwHash(e.m_name)); // track id
            p.U16(t + 8, uint16_t(e.m_keys.size()));
            p.F32(t + 12, e.m_fWidth);
            p.F32(t + 16, e.m_fHeight);
            const uint32_t uiKeys = p.Grow(size_t(uiStride) * e.m_keys.size());
            p.Ref(t + 4, uiKeys);
            for (size_t k = 0; k < e.m_keys.size(); ++k) {
                const VnSiffKey& key = e.m_keys[k];
                const uint32_t a = uint32_t(uiKeys + uiStride * k);
                p.U32(a + 0, SwHash(key.m_name)); // key name hash
                p.U32(a + 4, key.m_uiFrame);
                for (int c = 0; c < 4; ++c) p.bytes[a + 8 + c] = key.m_aucColour[c]; // red, green, blue, alpha
                p.F32(a + 12, key.m_fX);
                p.F32(a + 16, key.m_fY);
                p.F32(a + 20, key.m_fScaleX);
                p.F32(a + 24, key.m_fScaleY);
                p.U16(a + 30, key.m_usVisible); // @28 reserved
                p.F32(a + 32, key.m_fRotation);
                p.F32(a + 36, key.m_fDepth);
                if (bQuad)
                    for (int c = 0; c < 4; ++c)
                        for (int b = 0; b < 4; ++b) p.bytes[a + 40 + 4 * c + b] = key.m_aucCorners[c][b];
                if (bParticle) {
                    p.U32(a + 40, key.m_uiParticleHeld);
                    p.U32(a + 44, key.m_uiParticleUnsigned);
                    p.U32(a + 48, uint32_t(key.m_aiParticleSigned[0]));
                    p.U32(a + 52, uint32_t(key.m_aiParticleSigned[1]));
                    for (int f = 0; f < 11; ++f) p.F32(uint32_t(a + 56 + 4 * f), key.m_afParticle[f]);
                }
            }
        }
        SwEmitChunk("KFRM", uint32_t(sorted.size()), p, dat, rel);
    }

    // OBJS
    {
        const std::vector<const VnSiffElement*> sorted = SwByNameHash(m_elements);
        SwPayload p;
        p.Grow(12 + 16 * sorted.size());
        p.U32(8, uint32_t(sorted.size()));
        for (size_t i = 0; i < sorted.size(); ++i) {
            const VnSiffElement& e = *sorted[i];
            const uint32_t r = uint32_t(12 + 16 * i);
            p.U32(r + 0, SwHash(e.m_name));
            // SwTag reads four characters, so the length is checked before the call.
            if (e.m_kind.size() != 4) return SwFail(error, "element \"" + e.m_name + "\": kind \"" + e.m_kind + "\"");
            p.U32(r + 4, SwTag(e.m_kind.c_str()));
            const uint32_t uiTrack = SwHash(e.m_name);
            // 0 stands for no link.
            const uint32_t uiLink = e.m_link.empty() ? 0 : SwHash(e.m_link);
            uint32_t d;
            if (e.m_kind == "TEXT") {
                // Bytes that are not set below stay 0, in this definition and in those of the
                // other kinds.
                d = p.Grow(60);
                p.U32(d + 0, SwHash(e.m_font));
                p.U32(d + 4, SwHash(e.m_text));
                p.U32(d + 8, uiTrack);
                p.U32(d + 12, uiLink);
                p.U16(d + 32, e.m_usAlign);
                p.bytes[d + 34] = e.m_ucWrap;
                p.bytes[d + 35] = e.m_ucShrink;
                p.F32(d + 36, e.m_fMaxWidth);
                p.U32(d + 48, e.m_uiLayer);
                p.F32(d + 52, e.m_fOffsetX);
                p.F32(d + 56, e.m_fOffsetY);
            } else if (e.m_kind == "TXTR") {
                d = p.Grow(52);
                p.U32(d + 0, SwHash(e.m_texture));
                p.U32(d + 4, e.m_texture2.empty() ? 0 : SwHash(e.m_texture2));
                p.U32(d + 8, uiTrack);
                p.U32(d + 12, uiLink);
                p.U32(d + 36, e.m_uiBlend);
                p.U32(d + 40, e.m_uiLayer);
                p.F32(d + 44, e.m_fPivotX);
                p.F32(d + 48, e.m_fPivotY);
            } else if (e.m_kind == "SCIS") {
                d = p.Grow(8);
                p.U32(d + 0, uiTrack);
            } else if (e.m_kind == "HELP") {
                d = p.Grow(12);
                p.U32(d + 0, uiTrack);
                p.U32(d + 8, e.m_uiLayer);
            } else if (e.m_kind == "GORD" || e.m_kind == "GNRC") {
                // The two share one layout; GNRC only adds the callback id as a word at 32, after
                // GORD's 32 bytes.
                d = p.Grow(e.m_kind == "GNRC" ? 36 : 32);
                if (e.m_kind == "GNRC") p.U32(d + 32, e.m_uiCallbackId);
                p.U32(d + 0, uiTrack);
                p.U32(d + 4, uiLink);
                p.U32(d + 16, e.m_uiBlend);
                p.U32(d + 20, e.m_uiLayer);
                p.F32(d + 24, e.m_fPivotX);
                p.F32(d + 28, e.m_fPivotY);
            } else if (e.m_kind == "PART") {
                d = p.Grow(36);
                p.U32(d + 4, uiTrack);
                p.U32(d + 32, e.m_uiLayer);
            } else if (e.m_kind == "GROP") {
                d = p.Grow(28);
                p.U32(d + 0, uiTrack);
                p.U32(d + 8, e.m_uiLayer);
                p.F32(d + 12, e.m_fPivotX);
                p.F32(d + 16, e.m_fPivotY);
                p.U32(d + 20, uint32_t(e.m_children.size()));
                // d stays valid across this Grow because it is an offset. An empty group has count
                // 0 and a reference to the end of the payload.
                const uint32_t uiChildren = p.Grow(4 * e.m_children.size());
                for (size_t c = 0; c < e.m_children.size(); ++c)
                    p.U32(uint32_t(uiChildren + 4 * c), SwHash(e.m_children[c]));
                p.Ref(d + 24, uiChildren);
            } else
                return SwFail(error, "element \"" + e.m_name + "\": kind \"" + e.m_kind + "\" is not written");
            p.Ref(r + 8, d); // definition; @12 package at load
        }
        SwEmitChunk("OBJS", uint32_t(sorted.size()), p, dat, rel);
    }

    // SCNE
    if (!m_scenes.empty()) {
        SwPayload p;
        p.Grow(4 + 24 * m_scenes.size());
        p.U32(0, uint32_t(m_scenes.size()));
        // Scenes keep the order in which they were added, unlike the tables sorted by hash above.
        for (size_t i = 0; i < m_scenes.size(); ++i) {
            const VnSiffScene& s = m_scenes[i];
            const uint32_t r = uint32_t(4 + 24 * i);
            p.U32(r + 0, SwHash(s.m_name));
            p.U32(r + 4, uint32_t(s.m_objects.size()));
            p.U32(r + 8, s.m_uiFit);
            p.F32(r + 16, s.m_fWidth);
            p.F32(r + 20, s.m_fHeight);
            const uint32_t uiObjects = p.Grow(4 * s.m_objects.size());
            for (size_t o = 0; o < s.m_objects.size(); ++o) p.U32(uint32_t(uiObjects + 4 * o), SwHash(s.m_objects[o]));
            p.Ref(r + 12, uiObjects);
        }
        SwEmitChunk("SCNE", uint32_t(m_scenes.size()), p, dat, rel);
    }
    return true;
}

bool VnSiffWriter::Write(const char* pcBase, std::string& error) const
{
    std::vector<uint8_t> files[3];
    // A description that does not build touches no file.
    if (!Build(files[0], files[1], files[2], error)) return false;
    const char* apcExt[3] = {".dat", ".rel", ".gpu"};
    for (int i = 0; i < 3; ++i) {
        const std::string path = std::string(pcBase) + apcExt[i];
        // Written under a temporary name and renamed when complete, so a failed write does not
        // leave half a file under the final name. The three files are replaced one after another,
        // so a failure at .rel leaves the new .dat in place.
        const std::string temp = path + ".tmp";
        FILE* pFile = std::fopen(temp.c_str(), "wb");
        if (!pFile) return SwFail(error, "cannot create \"" + temp + "\"");
        const bool bWritten = std::fwrite(files[i].data(), 1, files[i].size(), pFile) == files[i].size();
        // fclose comes first so that the file is closed whatever fwrite gave; rename runs only
        // when both succeeded.
        if (std::fclose(pFile) != 0 || !bWritten || std::rename(temp.c_str(), path.c_str()) != 0) {
            std::remove(temp.c_str());
            return SwFail(error, "cannot write \"" + path + "\"");
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Sources

bool VnSiffWriter::ReadPng(const char* pcPath, VnSiffImage& out, std::string& error)
{
    VnTextureWriterImage image;
    if (!VnTextureWriter::ReadPngFile(pcPath, image))
        return SwFail(error, std::string("cannot read \"") + pcPath + "\"");
    // m_name is left alone; ReadDescription sets it afterwards.
    out.m_uiWidth = image.m_uiWidth;
    out.m_uiHeight = image.m_uiHeight;
    out.m_bgra = std::move(image.m_bgra);
    return true;
}

// out must come in with its name set and no glyphs: the page name is made from m_name, and the
// loop at the end matches out.m_glyphs with the placed bitmaps by index.
bool VnSiffWriter::BakeFont(const char* pcFontFile, uint32_t uiPixelSize, const std::vector<uint16_t>& codes,
                            VnSiffFont& out, std::string& error)
{
    FT_Library library;
    if (FT_Init_FreeType(&library)) return SwFail(error, "FreeType does not start");
    FT_Face face;
    if (FT_New_Face(library, pcFontFile, 0, &face)) {
        FT_Done_FreeType(library);
        return SwFail(error, std::string("cannot read the font \"") + pcFontFile + "\"");
    }
    // A width of 0 tells FreeType to use the same size as the height.
    FT_Set_Pixel_Sizes(face, 0, uiPixelSize);
    // FreeType gives these in 1/64 pixels; shifting by 6 drops the fraction, so 1536 becomes 24.
    const int iAscender = int(face->size->metrics.ascender >> 6);
    out.m_iLineHeight = int32_t(face->size->metrics.height >> 6);
    // Each glyph's coverage as white texels, then packed into the font's page.
    std::vector<VnSiffImage> bitmaps;
    // 0xFFFF stands for the fallback glyph and is added to the codes of every font; sorting and
    // erasing duplicates bakes each code once.
    std::vector<uint16_t> all = codes;
    all.push_back(0xFFFF);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (uint16_t usCode : all) {
        // The fallback glyph is drawn as the font's missing-character box.
        const FT_UInt uiIndex = usCode == 0xFFFF ? 0 : FT_Get_Char_Index(face, usCode);
        // The font has no glyph for this code; it is skipped rather than stored as another copy of
        // the box.
        if (usCode != 0xFFFF && uiIndex == 0) continue;
        if (FT_Load_Glyph(face, uiIndex, FT_LOAD_RENDER)) continue;
        // The slot belongs to the face and the next FT_Load_Glyph overwrites it, so measures and
        // coverage are copied out.
        const FT_GlyphSlot slot = face->glyph;
        VnSiffGlyph g;
        g.m_usCode = usCode;
        g.m_usWidth = uint16_t(slot->bitmap.width);
        g.m_usHeight = uint16_t(slot->bitmap.rows);
        g.m_sXOffset = int16_t(slot->bitmap_left);
        // The glyph top above the line top (the runtime moves a glyph down by minus this).
        g.m_sYOffset = int16_t(slot->bitmap_top - iAscender);
        g.m_sAdvance = int16_t(slot->advance.x >> 6);
        // A space has an advance but no bitmap, so it is kept and marked as not drawable.
        g.m_usDrawable = (slot->bitmap.width && slot->bitmap.rows) ? 1 : 0;
        VnSiffImage bitmap;
        bitmap.m_uiWidth = slot->bitmap.width;
        bitmap.m_uiHeight = slot->bitmap.rows;
        bitmap.m_bgra.resize(size_t(bitmap.m_uiWidth) * bitmap.m_uiHeight * 4);
        for (uint32_t y = 0; y < bitmap.m_uiHeight; ++y)
            for (uint32_t x = 0; x < bitmap.m_uiWidth; ++x) {
                uint8_t* t = &bitmap.m_bgra[(size_t(y) * bitmap.m_uiWidth + x) * 4];
                t[0] = t[1] = t[2] = 255;
                // FreeType's rows lie pitch bytes apart, which need not equal the width.
                t[3] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
            }
        out.m_glyphs.push_back(g);
        bitmaps.push_back(std::move(bitmap));
    }
    // Each ordered pair of codes is asked for: 95 codes make 9025 pairs.
    if (FT_HAS_KERNING(face))
        for (uint16_t a : all)
            for (uint16_t b : all) {
                if (a == 0xFFFF || b == 0xFFFF) continue;
                FT_Vector k;
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_DEFAULT,
                                   &k))
                    continue;
                // The left code is in the upper half of the key: "AV" is 0x00410056. Adjustments
                // that come to 0 whole pixels are not stored.
                if (k.x >> 6) out.m_kerning[uint32_t(a) << 16 | b] = int32_t(k.x >> 6);
            }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    std::vector<const VnSiffImage*> refs;
    // The pointers reach into bitmaps, which must not grow from here on.
    for (const VnSiffImage& b : bitmaps) refs.push_back(&b);
    std::vector<SwPlaced> placed;
    std::vector<VnSiffImage> pages;
    SwPackImages(refs, 1024, placed, pages);
    // All glyph records of a font carry one page hash, so a second page could not be referred to.
    if (pages.size() > 1) return SwFail(error, "the font's glyphs do not fit on one 1024 x 1024 page");
    for (size_t i = 0; i < out.m_glyphs.size(); ++i) {
        out.m_glyphs[i].m_usU = uint16_t(placed[i].uiX);
        out.m_glyphs[i].m_usV = uint16_t(placed[i].uiY);
    }
    // Build packs a page for every font, so a font without glyphs gets a small transparent one: 4
    // * 4 * 4 = 64 bytes.
    out.m_page = pages.empty() ? VnSiffImage{"", 4, 4, std::vector<uint8_t>(64, 0)} : std::move(pages[0]);
    // The suffix lets an image and a font share a name without a clash of ids in PTEX.
    out.m_page.m_name = out.m_name + "#glyphs";
    return true;
}

namespace
{
std::string SwText(const VnAttribute& element, const char* pcName)
{
    // A missing child and an empty one both give an empty string.
    const VnAttribute* p = element.FindChild(pcName);
    return p ? std::string(p->GetValueText().GetCStr()) : std::string();
}

bool SwNumbers(const VnAttribute& element, const char* pcName, size_t uiCount, float* pfOut, std::string& error,
               const std::string& where)
{
    const VnAttribute* pAttr = element.FindChild(pcName);
    if (!pAttr) return true; // the default stays
    const char* p = pAttr->GetValueText().GetCStr();
    // Numbers may be separated by commas as well as blanks. Values are stored as they are read, so
    // on failure the first ones may already have been replaced.
    for (size_t i = 0; i < uiCount; ++i) {
        while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        const char* pcEnd = nullptr;
        float f;
        // Too few numbers, other text and values that are not finite all end here.
        if (!*p || !VnParseFloatC(p, f, &pcEnd) || pcEnd == p || !std::isfinite(f))
            return SwFail(error, where + ": <" + pcName + "> needs " + std::to_string(uiCount) + " numbers");
        pfOut[i] = f;
        p = pcEnd;
    }
    return true;
}

template <class T>
bool SwWhole(const VnAttribute& element, const char* pcName, double dMax, T& out, std::string& error,
             const std::string& where)
{
    // The current value of out goes in as the default for a missing child.
    float f = float(out);
    if (!SwNumbers(element, pcName, 1, &f, error, where)) return false;
    // A fraction is refused rather than cut off, since 1.5 differs from its floor, 1; a failure
    // leaves out as it was.
    if (f < 0 || f > dMax || f != std::floor(f))
        return SwFail(error,
                      where + ": <" + pcName + "> is not a whole number in 0.." + std::to_string((long long)dMax));
    out = T(f);
    return true;
}

std::string SwJoined(const std::string& folder, const std::string& file)
{
    // "icons/a.png" with the folder "ui" becomes "ui/icons/a.png"; a file that begins with '/' is
    // taken as it stands.
    if (file.empty() || file[0] == '/' || folder.empty()) return file;
    return folder + "/" + file;
}
} // namespace

// Items are added to what the writer already holds, and those read before a failure stay in it.
// How names refer to each other is not looked at here but in Build, so items may come in any
// order.
bool VnSiffWriter::ReadDescription(const char* pcXml, size_t uiLength, const char* pcBaseFolder, std::string& error)
{
    VnXmlDocument document;
    // The text is copied by its length, so it need not end in a zero byte; a null pcXml gives
    // empty text.
    VnStringStream stream(VnString(std::string(pcXml ? pcXml : "", pcXml ? uiLength : 0).c_str()),
                          "UI package description");
    if (document.Load(&stream) != 1)
        return SwFail(error,
                      std::string("the description is not well-formed XML: ") + document.GetErrorText().GetCStr());
    const VnAttribute& root = document.GetRoot();
    if (std::strcmp(root.GetName().GetCStr(), "SiffPackage") != 0)
        return SwFail(error, "the description's root is not <SiffPackage>");
    const std::string folder = pcBaseFolder ? pcBaseFolder : "";
    for (uint32_t i = 0; i < root.GetChildCount(); ++i) {
        const VnAttribute& item = *root.GetChild(i);
        const std::string kind = item.GetName().GetCStr();
        const std::string name = SwText(item, "Name");
        const std::string where = "<" + kind + "> \"" + name + "\"";
        if (kind == "Image") {
            VnSiffImage image;
            if (!ReadPng(SwJoined(folder, SwText(item, "File")).c_str(), image, error)) return false;
            image.m_name = name;
            m_images.push_back(std::move(image));
        } else if (kind == "Font") {
            uint32_t uiSize = 24;
            if (!SwWhole(item, "Size", 512, uiSize, error, where)) return false;
            float afRange[2] = {32, 126};
            if (!SwNumbers(item, "Characters", 2, afRange, error, where)) return false;
            // Codes are 16-bit and 0xFFFF is the fallback glyph's. Counted in floats, a range from far below 0
            // never ended (a large float plus one is itself).
            if (!(afRange[0] >= 0.0f && afRange[0] <= 65535.0f && afRange[1] >= 0.0f && afRange[1] <= 65535.0f) ||
                afRange[0] != std::floor(afRange[0]) || afRange[1] != std::floor(afRange[1]))
                return SwFail(error, where + ": <Characters> needs a first and a last code, whole numbers in 0..65535");
            std::vector<uint16_t> codes;
            // A last code below the first gives an empty list, which leaves BakeFont only the
            // fallback glyph to draw.
            for (uint32_t c = uint32_t(afRange[0]); c <= uint32_t(afRange[1]) && c < 0xFFFF; ++c)
                codes.push_back(uint16_t(c));
            VnSiffFont font;
            // Set before BakeFont, which names the glyph page after it.
            font.m_name = name;
            if (!BakeFont(SwJoined(folder, SwText(item, "File")).c_str(), uiSize, codes, font, error)) return false;
            m_fonts.push_back(std::move(font));
        } else if (kind == "Text") {
            // A key given twice keeps the later string.
            m_texts[SwText(item, "Key")] = SwText(item, "String");
        } else if (kind == "Scene") {
            VnSiffScene scene;
            scene.m_name = name;
            if (!SwWhole(item, "Fit", 3, scene.m_uiFit, error, where)) return false;
            if (!SwNumbers(item, "Width", 1, &scene.m_fWidth, error, where)) return false;
            if (!SwNumbers(item, "Height", 1, &scene.m_fHeight, error, where)) return false;
            for (uint32_t j = 0; j < item.GetChildCount(); ++j) {
                const VnAttribute& o = *item.GetChild(j);
                if (std::string(o.GetName().GetCStr()) != "Element") continue;
                VnSiffElement e;
                e.m_name = SwText(o, "Name");
                const std::string at = "element \"" + e.m_name + "\"";
                e.m_kind = SwText(o, "Kind");
                e.m_font = SwText(o, "Font");
                e.m_text = SwText(o, "Text");
                e.m_texture = SwText(o, "Texture");
                e.m_texture2 = SwText(o, "Texture2");
                e.m_link = SwText(o, "Link");
                // SwNumbers fills consecutive floats, so pairs go through arrays that hold the
                // defaults and are copied to the members afterwards.
                float afSize[2] = {e.m_fWidth, e.m_fHeight}, afPivot[2] = {0, 0}, afOffset[2] = {0, 0};
                if (!SwNumbers(o, "Size", 2, afSize, error, at) || !SwNumbers(o, "Pivot", 2, afPivot, error, at) ||
                    !SwNumbers(o, "Offset", 2, afOffset, error, at) ||
                    !SwNumbers(o, "MaxWidth", 1, &e.m_fMaxWidth, error, at) ||
                    !SwWhole(o, "Layer", 4294967295.0, e.m_uiLayer, error, at) ||
                    !SwWhole(o, "Align", 2, e.m_usAlign, error, at) || !SwWhole(o, "Wrap", 1, e.m_ucWrap, error, at) ||
                    !SwWhole(o, "Shrink", 1, e.m_ucShrink, error, at) ||
                    !SwWhole(o, "Blend", 2, e.m_uiBlend, error, at) ||
                    !SwWhole(o, "CallbackId", 4294967295.0, e.m_uiCallbackId, error, at))
                    return false;
                e.m_fWidth = afSize[0];
                e.m_fHeight = afSize[1];
                e.m_fPivotX = afPivot[0];
                e.m_fPivotY = afPivot[1];
                e.m_fOffsetX = afOffset[0];
                e.m_fOffsetY = afOffset[1];
                for (uint32_t k = 0; k < o.GetChildCount(); ++k) {
                    const VnAttribute& c = *o.GetChild(k);
                    if (std::string(c.GetName().GetCStr()) == "Child")
                        e.m_children.push_back(c.GetValueText().GetCStr());
                    if (std::string(c.GetName().GetCStr()) != "Key") continue;
                    VnSiffKey key;
                    key.m_name = SwText(c, "Name");
                    const std::string kat = at + " key \"" + key.m_name + "\"";
                    // A key without these children is opaque white at 0, 0 with scale 1.
                    float afColour[4] = {255, 255, 255, 255}, afPos[2] = {0, 0}, afScale[2] = {1, 1};
                    float afCorners[16];
                    for (float& f : afCorners) f = 255;
                    if (!SwWhole(c, "Frame", 4294967295.0, key.m_uiFrame, error, kat) ||
                        !SwNumbers(c, "Colour", 4, afColour, error, kat) ||
                        !SwNumbers(c, "Position", 2, afPos, error, kat) ||
                        !SwNumbers(c, "Scale", 2, afScale, error, kat) ||
                        !SwWhole(c, "Visible", 1, key.m_usVisible, error, kat) ||
                        !SwNumbers(c, "Rotation", 1, &key.m_fRotation, error, kat) ||
                        !SwNumbers(c, "Depth", 1, &key.m_fDepth, error, kat) ||
                        !SwNumbers(c, "Corners", 16, afCorners, error, kat))
                        return false;
                    // Clamped before the cast, which cuts off fractions: 300 becomes 255, -5
                    // becomes 0 and 127.9 becomes 127.
                    for (int b = 0; b < 4; ++b) key.m_aucColour[b] = uint8_t(std::clamp(afColour[b], 0.0f, 255.0f));
                    // Sixteen numbers in a row, four to a corner: number 6, counted from 0, is
                    // byte 2 of corner 1.
                    for (int b = 0; b < 16; ++b)
                        key.m_aucCorners[b / 4][b % 4] = uint8_t(std::clamp(afCorners[b], 0.0f, 255.0f));
                    key.m_fX = afPos[0];
                    key.m_fY = afPos[1];
                    key.m_fScaleX = afScale[0];
                    key.m_fScaleY = afScale[1];
                    // No child sets the particle values, so they keep what VnSiffKey starts with.
                    e.m_keys.push_back(key);
                }
                // An element marked 0 is left out of the scene's list but still written, as suits
                // a group's child. The name is copied before the next line moves e away.
                if (SwText(o, "TopLevel") != std::string("0")) scene.m_objects.push_back(e.m_name);
                m_elements.push_back(std::move(e));
            }
            m_scenes.push_back(std::move(scene));
        } else
            return SwFail(error, "unknown item <" + kind + ">");
    }
    return true;
}
