#pragma once
// The colours the actors' and the camera's debug views share (ARGB), named once so that the two
// files can sit in one unity batch.

#include <cstdint>

namespace vn_actor
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kCyan = 0xFF00FFFFu;
constexpr uint32_t kMagenta = 0xFFFF00FFu;
} // namespace vn_actor
