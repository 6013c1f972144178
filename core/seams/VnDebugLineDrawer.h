// The engine core draws debug lines through this interface; the debug manager
// implements it and installs itself when it opens. With none installed debug
// drawing does nothing.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"

class VnDebugLineDrawer
{
public:
    virtual ~VnDebugLineDrawer() = default;
    // Draws uiCount / 2 independent segments (point 2k to point 2k + 1) in one
    // 32-bit ARGB colour with the default debug material.
    virtual void DrawLineListColour(uint32_t uiColour, const VnVector4* pPoints, uint32_t uiCount) = 0;
};

// Installs the drawer (null removes it); returns the previous one.
VnDebugLineDrawer* VnSetDebugLineDrawer(VnDebugLineDrawer* pDrawer);
VnDebugLineDrawer* VnGetDebugLineDrawer();
