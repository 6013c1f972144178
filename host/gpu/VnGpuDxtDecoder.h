// Decodes DXT1/3/5 blocks to 32-bit B, G, R, A pixels, for drivers without
// block-compressed textures (locks still hand out the block bytes).
#pragma once

#include <cstdint>
#include <vector>

#include "host/gpu/VnGpuTypes.h"

class VnGpuDxtDecoder
{
public:
    // pBlocks holds the level's block rows (VnGpuRowPitch x VnGpuRowCount bytes);
    // rOut receives uiWidth x uiHeight pixels, 4 bytes each.
    static bool Decode(VnGpuFormat eFormat, const uint8_t* pBlocks, uint32_t uiWidth, uint32_t uiHeight,
                       std::vector<uint8_t>& rOut);
};
