// The engine core draws debug lines through this interface; the debug manager
// provides it while it is open. With none installed debug drawing does nothing.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"

class VnDebugLineDrawer
{
public:
    virtual ~VnDebugLineDrawer() = default;
    // The installed provider, or this stand-in: VnSeams::DebugLines() as the game, app/ and script/ spell it.
    static VnDebugLineDrawer& GetInstance();
    // Draws uiCount / 2 independent segments (point 2k to point 2k + 1) in one
    // 32-bit ARGB colour with the default debug material.
    virtual void DrawLineListColour(uint32_t, const VnVector4*, uint32_t) {}

    // Screen drawing in pixels for tuning displays of lower libraries.
    // A line shaded from the first colour at (x0, y0) to the second at (x1, y1).
    virtual void DrawLine2DColours(uint32_t, uint32_t, float, float, float, float) {}
    // A filled rectangle from its top-left corner, shaded from the left colour to the right one.
    virtual void FillRect2D(const float[2], float, float, uint32_t, uint32_t) {}
    // The outline of the rectangle with the corners (x0, y0) and (x1, y1).
    virtual void DrawRect2D(uint32_t, float, float, float, float) {}
    // Three axes of the matrix in the three colours; with iConstantSize the
    // size is in screen terms rather than metres.
    virtual void DrawAxes(const VnMatrix44&, float, int, uint32_t, uint32_t, uint32_t) {}
};
