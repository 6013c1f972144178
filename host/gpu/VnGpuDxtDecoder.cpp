/*
 * Turns 4x4 blocks of DXT data into plain 4-byte pixels. Decode walks the blocks row by row, has
 * DecodeColours fill sixteen texels from the colour part, replaces their alpha from the first half
 * of the block for the 16-byte formats, and copies the texels that lie inside the image. Nothing
 * is kept between calls. Multi-byte fields are loaded with memcpy, so the code relies on a
 * little-endian host.
 */
#include "host/gpu/VnGpuDxtDecoder.h"

#include <cstring>

#include "host/gpu/VnGpuFormatInfo.h"

namespace
{

// Repeats each channel's top bits in its low bits so that full scale stays full scale: a 5-bit 31
// becomes 248 | 7 = 255 and a 6-bit 63 becomes 252 | 3 = 255.
void Expand565(uint16_t ui, uint32_t auiOut[3])
{
    uint32_t r = (ui >> 11) & 31, g = (ui >> 5) & 63, b = ui & 31;
    auiOut[0] = (b << 3) | (b >> 2);
    auiOut[1] = (g << 2) | (g >> 4);
    auiOut[2] = (r << 3) | (r >> 2);
}

// Colours of one block as B, G, R, A; bFourAlways for the colour part of DXT3/5.
void DecodeColours(const uint8_t* pBlock, bool bFourAlways, uint8_t aOut[16][4])
{
    uint16_t c0, c1;
    std::memcpy(&c0, pBlock, 2);
    std::memcpy(&c1, pBlock + 2, 2);
    uint32_t aC[4][4];
    Expand565(c0, aC[0]);
    Expand565(c1, aC[1]);
    aC[0][3] = aC[1][3] = 255;
    // The order of the two end colours picks the palette: with c0 > c1 two blends at thirds,
    // otherwise one midpoint and a transparent black. For ends 255 and 0 the thirds are 170 and
    // 85.
    if (c0 > c1 || bFourAlways) {
        for (int i = 0; i < 3; ++i) {
            aC[2][i] = (2 * aC[0][i] + aC[1][i]) / 3;
            aC[3][i] = (aC[0][i] + 2 * aC[1][i]) / 3;
        }
        aC[2][3] = aC[3][3] = 255;
    } else {
        for (int i = 0; i < 3; ++i) {
            aC[2][i] = (aC[0][i] + aC[1][i]) / 2;
            aC[3][i] = 0;
        }
        aC[2][3] = 255;
        aC[3][3] = 0;
    }
    uint32_t uiIndices;
    std::memcpy(&uiIndices, pBlock + 4, 4);
    for (int p = 0; p < 16; ++p) {
        const uint32_t* pC = aC[(uiIndices >> (2 * p)) & 3];
        for (int i = 0; i < 4; ++i) aOut[p][i] = static_cast<uint8_t>(pC[i]);
    }
}

} // namespace

bool VnGpuDxtDecoder::Decode(VnGpuFormat eFormat, const uint8_t* pBlocks, uint32_t uiWidth, uint32_t uiHeight,
                             std::vector<uint8_t>& rOut)
{
    bool bDxt1 = eFormat == VnGpuFmt_DXT1;
    bool bDxt3 = eFormat == VnGpuFmt_DXT2 || eFormat == VnGpuFmt_DXT3;
    bool bDxt5 = eFormat == VnGpuFmt_DXT4 || eFormat == VnGpuFmt_DXT5;
    if (!bDxt1 && !bDxt3 && !bDxt5) return false;
    uint32_t uiBlockBytes = bDxt1 ? 8 : 16;
    uint32_t uiPitch = VnGpuRowPitch(eFormat, uiWidth);
    rOut.assign(static_cast<size_t>(uiWidth) * uiHeight * 4, 0);
    for (uint32_t by = 0; by < (uiHeight + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < (uiWidth + 3) / 4; ++bx) {
            const uint8_t* pBlock =
                pBlocks + static_cast<size_t>(by) * uiPitch + static_cast<size_t>(bx) * uiBlockBytes;
            uint8_t aPixels[16][4];
            DecodeColours(bDxt1 ? pBlock : pBlock + 8, !bDxt1, aPixels);
            if (bDxt3) {
                uint64_t uiAlpha;
                std::memcpy(&uiAlpha, pBlock, 8);
                for (int p = 0; p < 16; ++p) aPixels[p][3] = static_cast<uint8_t>(((uiAlpha >> (4 * p)) & 15) * 17);
            } else if (bDxt5) {
                uint32_t a0 = pBlock[0], a1 = pBlock[1];
                uint32_t aA[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
                // The order of the ends selects the mode here too: a0 = 255 and a1 = 0 give 6 *
                // 255 / 7 = 218 as the first of six blends. With a0 <= a1 there are four blends,
                // and entries 6 and 7 are 0 and 255.
                if (a0 > a1) {
                    for (int i = 1; i < 7; ++i) aA[i + 1] = ((7 - i) * a0 + i * a1) / 7;
                } else {
                    for (int i = 1; i < 5; ++i) aA[i + 1] = ((5 - i) * a0 + i * a1) / 5;
                    aA[6] = 0;
                }
                uint64_t uiBits = 0;
                std::memcpy(&uiBits, pBlock + 2, 6);
                for (int p = 0; p < 16; ++p) aPixels[p][3] = static_cast<uint8_t>(aA[(uiBits >> (3 * p)) & 7]);
            }
            for (uint32_t py = 0; py < 4; ++py) {
                for (uint32_t px = 0; px < 4; ++px) {
                    uint32_t x = bx * 4 + px, y = by * 4 + py;
                    // An image 5 pixels wide takes two blocks; the last three columns of the
                    // second are dropped here.
                    if (x >= uiWidth || y >= uiHeight) continue;
                    std::memcpy(rOut.data() + (static_cast<size_t>(y) * uiWidth + x) * 4, aPixels[py * 4 + px], 4);
                }
            }
        }
    }
    return true;
}
