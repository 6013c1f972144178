// The tuning displays' one way to the screen: text through the debug
// overlay, lines, rectangles and axes through the debug drawing (both do
// nothing while their providers are not there).
#pragma once

#include <cstdint>

#include "core/VnBase.h"

inline constexpr uint32_t VN_DEBUG_WHITE = 0xFFFFFFFFu;
inline constexpr uint32_t VN_DEBUG_RED = 0xFFFF0000u;
inline constexpr uint32_t VN_DEBUG_GREEN = 0xFF00FF00u;
inline constexpr uint32_t VN_DEBUG_BLUE = 0xFF0000FFu;

// printf-style text at the screen position (pixels) in the colour and text style.
void VnVehicleScreenText(float fX, float fY, uint32_t uiColour, int iStyle, const char* pcFormat, ...)
    VN_PRINTF_FORMAT(5, 6);
