/*
 * Turns PNG images or BGRA texels into the resource and header records of a texture chunk. A PNG
 * is decoded to a VnTextureWriterImage; WriteChunk then has WriteResource build the mip levels,
 * encode each as DXT1, DXT5 or plain BGRA, and store them behind a fixed-size record, while
 * WriteHeader writes the record of names and sampling settings. Texels keep the byte order blue,
 * green, red, alpha throughout, and the block encoders rely on it. Nothing is shared between
 * calls; failures are logged and returned as false.
 */
#include "tools/VnTextureWriter.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnClassId.h"
#include "tools/VnVpcWriter.h"

namespace
{
// Sizes in bytes of the fixed part of each record; the offsets used in WriteResource and
// WriteHeader must stay inside them.
constexpr uint32_t kTexResourceSize = 144;
constexpr uint32_t kTexHeaderSize = 124;
constexpr uint32_t kTexDefinitionBaseFlags = 0x40080381u;
constexpr uint32_t kTexFormatCodeArgb8888 = 1;
constexpr uint32_t kTexFlagCompressed = 0x400u;
constexpr uint32_t kTexFlagRenderTarget = 0x2000u;
constexpr uint32_t kTexFlagScreenCopy = 0x400000u;
constexpr uint32_t kTexFlagCube = 0x8000u;
constexpr uint32_t kTexFlagInterpolatedAlpha = 0x200000u;
// The alpha bits lie just below the mip level count, which WriteResource puts at bit 19 and up.
constexpr uint32_t kTexWordHasAlpha = 1u << 17;
constexpr uint32_t kTexWordOneBitAlpha = 1u << 18;

// The texel at (x, y), the edge repeating beyond the image.
const uint8_t* TexTexel(const VnTextureWriterImage& image, uint32_t x, uint32_t y)
{
    // Both sides must be at least 1, since 0 - 1 would wrap and the clamp would do nothing. In an
    // image 5 wide, columns 4 to 7 of the second block all read column 4.
    x = std::min(x, image.m_uiWidth - 1);
    y = std::min(y, image.m_uiHeight - 1);
    return &image.m_bgra[(static_cast<size_t>(y) * image.m_uiWidth + x) * 4];
}

// Rounds to the nearest step instead of cutting off: 255 gives 31 and 128 gives 16 in five bits.
// Red lands in the top bits, though it is the last argument.
uint16_t TexTo565(uint32_t b, uint32_t g, uint32_t r)
{
    return static_cast<uint16_t>(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255));
}

// Repeats the top bits in the freed low ones, so the full range comes back: 31 gives 255 and 0
// gives 0. The result is in blue, green, red order to line up with the texels.
void TexFrom565(uint16_t ui, int aOut[3])
{
    const int r = (ui >> 11) & 31, g = (ui >> 5) & 63, b = ui & 31;
    aOut[0] = (b << 3) | (b >> 2);
    aOut[1] = (g << 2) | (g >> 4);
    aOut[2] = (r << 3) | (r >> 2);
}

// The colour part of a block: two endpoints, four colours between them, each
// texel its nearest.
void TexColourBlock(const uint8_t aTexels[16][4], uint8_t* pOut)
{
    // The two texels furthest apart span the line the block's colours lie on.
    int iFar0 = 0, iFar1 = 0, iFarthest = -1;
    // Compares all 120 pairs by squared distance in blue, green and red; alpha is left out. The
    // first pair wins a tie.
    for (int p = 0; p < 16; ++p) {
        for (int q = p + 1; q < 16; ++q) {
            int iDistance = 0;
            for (int i = 0; i < 3; ++i) {
                const int d = aTexels[p][i] - aTexels[q][i];
                iDistance += d * d;
            }
            if (iDistance > iFarthest) {
                iFarthest = iDistance;
                iFar0 = p;
                iFar1 = q;
            }
        }
    }
    // Despite the names these are the two chosen texels, not the highest and lowest of each
    // channel.
    const int aMax[3] = {aTexels[iFar0][0], aTexels[iFar0][1], aTexels[iFar0][2]};
    const int aMin[3] = {aTexels[iFar1][0], aTexels[iFar1][1], aTexels[iFar1][2]};
    uint16_t c0 = TexTo565(aMax[0], aMax[1], aMax[2]);
    uint16_t c1 = TexTo565(aMin[0], aMin[1], aMin[2]);
    // A DXT1 decoder uses four colours only when the first endpoint is the larger; otherwise index
    // 3 means transparent black. Swapping costs nothing here because the indices are worked out
    // afterwards.
    if (c0 < c1) std::swap(c0, c1);
    uint32_t uiIndices = 0;
    // With equal endpoints the indices stay 0 and each texel takes the first colour, which keeps
    // clear of index 3.
    if (c0 != c1) {
        int aPalette[4][3];
        TexFrom565(c0, aPalette[0]);
        TexFrom565(c1, aPalette[1]);
        for (int i = 0; i < 3; ++i) {
            // Endpoints of 255 and 0 give 170 and 85. The weights follow the decoder's meaning of
            // indices 2 and 3, so their order matters.
            aPalette[2][i] = (2 * aPalette[0][i] + aPalette[1][i]) / 3;
            aPalette[3][i] = (aPalette[0][i] + 2 * aPalette[1][i]) / 3;
        }
        for (int p = 0; p < 16; ++p) {
            int iBest = 0, iBestDistance = 1 << 30;
            for (int k = 0; k < 4; ++k) {
                int iDistance = 0;
                for (int i = 0; i < 3; ++i) {
                    const int d = aTexels[p][i] - aPalette[k][i];
                    iDistance += d * d;
                }
                if (iDistance < iBestDistance) {
                    iBestDistance = iDistance;
                    iBest = k;
                }
            }
            // Two bits a texel, the first texel lowest, 32 bits for the block.
            uiIndices |= static_cast<uint32_t>(iBest) << (2 * p);
        }
    }
    pOut[0] = static_cast<uint8_t>(c0);
    pOut[1] = static_cast<uint8_t>(c0 >> 8);
    pOut[2] = static_cast<uint8_t>(c1);
    pOut[3] = static_cast<uint8_t>(c1 >> 8);
    for (int i = 0; i < 4; ++i) pOut[4 + i] = static_cast<uint8_t>(uiIndices >> (8 * i));
}

// The alpha part of a DXT5 block: the block's highest and lowest alpha and
// six values between them.
void TexAlphaBlock(const uint8_t aTexels[16][4], uint8_t* pOut)
{
    int iMin = 255, iMax = 0;
    for (int p = 0; p < 16; ++p) {
        iMin = std::min<int>(iMin, aTexels[p][3]);
        iMax = std::max<int>(iMax, aTexels[p][3]);
    }
    uint64_t uiBits = 0;
    // When all alphas are equal the indices stay 0 and pick the first value. Otherwise the highest
    // stands first, which is what selects the mode with eight values in the decoder.
    if (iMax != iMin) {
        int aPalette[8] = {iMax, iMin};
        // For 255 and 0 the places 2 to 7 become 218, 182, 145, 109, 72 and 36.
        for (int i = 1; i < 7; ++i) aPalette[i + 1] = ((7 - i) * iMax + i * iMin) / 7;
        for (int p = 0; p < 16; ++p) {
            int iBest = 0, iBestDistance = 1 << 30;
            for (int k = 0; k < 8; ++k) {
                const int d = aTexels[p][3] - aPalette[k];
                if (d * d < iBestDistance) {
                    iBestDistance = d * d;
                    iBest = k;
                }
            }
            // Three bits for each of 16 texels make 48 bits, hence the 64-bit variable and the six
            // bytes written below.
            uiBits |= static_cast<uint64_t>(iBest) << (3 * p);
        }
    }
    pOut[0] = static_cast<uint8_t>(iMax);
    pOut[1] = static_cast<uint8_t>(iMin);
    for (int i = 0; i < 6; ++i) pOut[2 + i] = static_cast<uint8_t>(uiBits >> (8 * i));
}

void TexCompress(const VnTextureWriterImage& image, bool bAlpha, std::vector<uint8_t>& out)
{
    out.clear();
    // Rounded up, so a side of 5 takes two blocks and a side of 1 still takes one.
    const uint32_t uiBlocksX = (image.m_uiWidth + 3) / 4, uiBlocksY = (image.m_uiHeight + 3) / 4;
    for (uint32_t by = 0; by < uiBlocksY; ++by) {
        for (uint32_t bx = 0; bx < uiBlocksX; ++bx) {
            uint8_t aTexels[16][4];
            // Texels are gathered row by row; TexTexel fills the places beyond the image by
            // repeating its edge.
            for (uint32_t p = 0; p < 16; ++p)
                std::memcpy(aTexels[p], TexTexel(image, bx * 4 + p % 4, by * 4 + p / 4), 4);
            uint8_t aBlock[16];
            // A DXT5 block is eight bytes of alpha followed by eight of colour; DXT1 is the colour
            // half alone.
            if (bAlpha) {
                TexAlphaBlock(aTexels, aBlock);
                TexColourBlock(aTexels, aBlock + 8);
            } else {
                TexColourBlock(aTexels, aBlock);
            }
            out.insert(out.end(), aBlock, aBlock + (bAlpha ? 16 : 8));
        }
    }
}

// The second half of both PNG readers. They do not look at the result of the begin call, so its
// failure is detected here. On failure out keeps its old content.
bool TexFinishRead(png_image& png, const char* pcName, VnTextureWriterImage& out)
{
    // The limit of 65535 matches WriteResource, which stores each side in 16 bits. libpng's
    // message is empty when only the size is at fault, hence the other text.
    if (PNG_IMAGE_FAILED(png) || png.width == 0 || png.height == 0 || png.width > 65535 || png.height > 65535) {
        VnLog("Texture writer: \"%s\" is not a readable PNG image of 1 to 65535 texels a side (%s).", pcName,
              png.message[0] ? png.message : "no texels");
        png_image_free(&png);
        return false;
    }
    // Must be set before the size is asked for, because PNG_IMAGE_SIZE is computed from the
    // format. libpng converts grey, palette and other images to these four bytes a texel.
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> bgra(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bgra.data(), 0, nullptr)) {
        VnLog("Texture writer: \"%s\" could not be decoded (%s).", pcName, png.message);
        png_image_free(&png);
        return false;
    }
    // No release is needed on this path: png_image_finish_read has already freed the decoder's
    // state.
    out.m_uiWidth = png.width;
    out.m_uiHeight = png.height;
    out.m_bgra = std::move(bgra);
    return true;
}
} // namespace

// The 32-bit FNV-1a hash: each byte is mixed in before the multiplication, which wraps at 32 bits.
// Empty data gives the starting value.
uint32_t VnTextureWriter::ContentId(const uint8_t* pData, size_t uiSize)
{
    uint32_t uiHash = 2166136261u;
    for (size_t i = 0; i < uiSize; ++i) {
        uiHash ^= pData[i];
        uiHash *= 16777619u;
    }
    return uiHash;
}

bool VnTextureWriter::ReadPngFile(const char* pcPath, VnTextureWriterImage& out)
{
    png_image png;
    // libpng requires the structure to be zeroed and its version set before a begin call.
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_file(&png, pcPath);
    return TexFinishRead(png, pcPath, out);
}

// pData has to stay valid only during this call, as decoding finishes inside it. pcName serves the
// log messages only.
bool VnTextureWriter::ReadPngMemory(const void* pData, size_t uiSize, const char* pcName, VnTextureWriterImage& out)
{
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&png, pData, uiSize);
    return TexFinishRead(png, pcName, out);
}

// The result starts with a copy of the image and counts it in uiMaxLevels. An image without
// texels, or a limit of 0, gives an empty list.
std::vector<VnTextureWriterImage> VnTextureWriter::MakeMips(const VnTextureWriterImage& image, uint32_t uiMaxLevels)
{
    std::vector<VnTextureWriterImage> levels;
    if (image.m_uiWidth == 0 || image.m_uiHeight == 0 || uiMaxLevels == 0) return levels;
    levels.push_back(image);
    // Goes on until both sides are 1: 5 x 3 leads to 2 x 1 and then 1 x 1. Each level is made from
    // the one above, not from the full image.
    while (levels.size() < uiMaxLevels && (levels.back().m_uiWidth > 1 || levels.back().m_uiHeight > 1)) {
        // This reference is good only until the push_back at the end of the round, which may move
        // the levels.
        const VnTextureWriterImage& above = levels.back();
        VnTextureWriterImage level;
        level.m_uiWidth = std::max(1u, above.m_uiWidth / 2);
        level.m_uiHeight = std::max(1u, above.m_uiHeight / 2);
        level.m_bgra.resize(size_t{level.m_uiWidth} * level.m_uiHeight * 4);
        for (uint32_t y = 0; y < level.m_uiHeight; ++y) {
            for (uint32_t x = 0; x < level.m_uiWidth; ++x) {
                // Once a side is down to 1, the second column or row falls outside and TexTexel
                // gives the first one again, so the average still has four terms.
                const uint8_t* a = TexTexel(above, 2 * x, 2 * y);
                const uint8_t* b = TexTexel(above, 2 * x + 1, 2 * y);
                const uint8_t* c = TexTexel(above, 2 * x, 2 * y + 1);
                const uint8_t* d = TexTexel(above, 2 * x + 1, 2 * y + 1);
                uint8_t* pOut = &level.m_bgra[(size_t{y} * level.m_uiWidth + x) * 4];
                // Adding 2 rounds to nearest: 255, 255, 0 and 0 give 128. Alpha is averaged like a
                // colour, and the colours are not weighted by it.
                for (int i = 0; i < 4; ++i) pOut[i] = static_cast<uint8_t>((a[i] + b[i] + c[i] + d[i] + 2) / 4);
            }
        }
        levels.push_back(std::move(level));
    }
    return levels;
}

void VnTextureWriter::CompressDxt1(const VnTextureWriterImage& image, std::vector<uint8_t>& out)
{
    TexCompress(image, false, out);
}

void VnTextureWriter::CompressDxt5(const VnTextureWriterImage& image, std::vector<uint8_t>& out)
{
    TexCompress(image, true, out);
}

bool VnTextureWriter::WriteResource(const VnTextureWriterImage& image, const VnTextureWriterOptions& options,
                                    std::vector<uint8_t>& out)
{
    // The byte count must fit the sides exactly, since TexTexel computes offsets from them without
    // looking at the vector's size.
    if (image.m_uiWidth == 0 || image.m_uiHeight == 0 || image.m_uiWidth > 65535 || image.m_uiHeight > 65535 ||
        image.m_bgra.size() != size_t{image.m_uiWidth} * image.m_uiHeight * 4) {
        VnLog("Texture writer: \"%s\": an image of %u x %u texels cannot be written.", options.m_name.c_str(),
              image.m_uiWidth, image.m_uiHeight);
        return false;
    }
    // Fifteen levels reach a single texel for sides up to 32767; a longer side stops before that.
    const std::vector<VnTextureWriterImage> levels = MakeMips(image, options.m_bMips ? 15 : 1);
    std::vector<uint8_t> pixels;
    for (const VnTextureWriterImage& level : levels) {
        std::vector<uint8_t> bytes;
        switch (options.m_eFormat) {
        case VnTextureWriterFormat::DXT1:
            CompressDxt1(level, bytes);
            break;
        case VnTextureWriterFormat::DXT5:
            CompressDxt5(level, bytes);
            break;
        default:
            bytes = level.m_bgra;
            break;
        }
        // Levels follow one another from the largest down with no gap: a 4 x 4 DXT1 image with
        // mips is three blocks, 24 bytes.
        pixels.insert(pixels.end(), bytes.begin(), bytes.end());
    }
    // Nine levels, as for 256 x 256, put 9 from bit 19 up.
    uint32_t uiFormatWord = static_cast<uint32_t>(levels.size()) << 19;
    bool bAlpha = false, bOneBit = true;
    // Looks at the alpha byte of each texel of the full-size image; the smaller levels are not
    // examined. One-bit alpha means that only 0 and 255 occur.
    for (size_t i = 3; i < image.m_bgra.size(); i += 4) {
        if (image.m_bgra[i] != 255) bAlpha = true;
        if (image.m_bgra[i] != 0 && image.m_bgra[i] != 255) bOneBit = false;
    }
    uint32_t uiFlags = kTexFormatCodeArgb8888;
    // The compressed formats keep the same format code and are told apart by their flags. DXT1
    // blocks are written without transparency, so the alpha found above is discarded; DXT5 is
    // marked as having alpha whatever the texels hold.
    if (options.m_eFormat == VnTextureWriterFormat::DXT1) {
        uiFlags |= kTexFlagCompressed;
        bAlpha = false;
    } else if (options.m_eFormat == VnTextureWriterFormat::DXT5) {
        uiFlags |= kTexFlagCompressed | kTexFlagInterpolatedAlpha;
        bAlpha = true;
    }
    if (options.m_bRenderTarget) uiFlags |= kTexFlagRenderTarget;
    if (options.m_bCube) uiFlags |= kTexFlagCube;
    if (options.m_bScreenCopy) uiFlags |= kTexFlagScreenCopy;
    if (bAlpha) uiFormatWord |= kTexWordHasAlpha;
    if (bAlpha && bOneBit) uiFormatWord |= kTexWordOneBitAlpha;

    VnImageBuilder record = VnImageBuilder::NodeImage(VN_CLASSID("VMTR"), kTexResourceSize);
    record.U32(112, uiFormatWord);
    record.U16(116, static_cast<uint16_t>(image.m_uiWidth));
    record.U16(118, static_cast<uint16_t>(image.m_uiHeight));
    record.U32(120, uiFlags);
    record.U32(124, 0);
    // Hashes the encoded bytes of all levels, so another format or mip setting generally gives
    // another value for the same picture.
    record.U32(128, ContentId(pixels.data(), pixels.size()));
    record.U32(132, static_cast<uint32_t>(pixels.size()));
    // The texels are appended behind the fixed part and the slot at 136 refers to them, so this
    // has to come before Finish.
    record.Slot(136, pixels.empty() ? 0 : record.Append(pixels.data(), pixels.size()));
    out = record.Finish();
    return true;
}

void VnTextureWriter::WriteHeader(const VnTextureWriterOptions& options, std::vector<uint8_t>& out)
{
    VnImageBuilder record(VN_CLASSID("VMTH"), kTexHeaderSize);
    record.U32(24, VN_CLASSID("VMDT"));
    record.I32(52, -1); // no parent chunk
    record.U32(56, kTexDefinitionBaseFlags);
    record.U32(60, 0x1Fu);
    record.U32(96, 1023);
    record.F32(104, options.m_fMipBias);
    record.U32(108, options.m_uiSamplingState);
    record.U32(112, options.m_uiBorderColour);
    record.Slot(116, 0); // no animation block
    // An empty name or tag appends nothing, and its slot is left as the builder made it.
    if (!options.m_name.empty()) record.Slot(32, record.AppendText(options.m_name));
    if (!options.m_tag.empty()) record.Slot(40, record.AppendText(options.m_tag));
    out = record.Finish();
}

bool VnTextureWriter::WriteChunk(const VnTextureWriterImage& image, const VnTextureWriterOptions& options,
                                 VnVpcWriterChunk& out)
{
    // Resetting first means a failed write leaves no data from an earlier chunk behind.
    out = VnVpcWriterChunk();
    if (!WriteResource(image, options, out.m_aResource)) return false;
    WriteHeader(options, out.m_aHeaderImage);
    // This class and the size below repeat what WriteHeader gave its record, so they must change
    // together. The size is that of the fixed part, without the appended texts.
    out.m_cHeaderClass = VN_CLASSID("VMTH");
    out.m_uiObjectSize = kTexHeaderSize;
    out.m_cDefClass = VN_CLASSID("VMDT");
    out.m_name = options.m_name;
    out.m_tag = options.m_tag;
    return true;
}
