// The engine core draws debug lines through this interface; the debug manager
// provides it while it is open. With none installed debug drawing does nothing.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"

class VnDebugLineDrawer
{
public:
    virtual ~VnDebugLineDrawer() = default;
    // Draws uiCount / 2 independent segments (point 2k to point 2k + 1) in one
    // 32-bit ARGB colour with the default debug material.
    virtual void DrawLineListColour(uint32_t, const VnVector4*, uint32_t) {}
};
