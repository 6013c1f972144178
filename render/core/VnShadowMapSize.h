// The edge of the cascaded shadow map in texels: each quarter holds one
// cascade. At 1024 the near cascade's 512 texels are still finer than the
// window's pixels where it falls at 1280 x 720, and a frame on a software
// renderer fills a quarter of what 2048 asked for.
#pragma once

#include <cstdint>

inline constexpr uint32_t VN_SHADOW_MAP_SIZE = 1024;
