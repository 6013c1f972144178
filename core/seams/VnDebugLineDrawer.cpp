/*
 * Keeps one plain global pointer, null at first; setting it returns the previous drawer so it can
 * be restored.
 */
#include "core/seams/VnDebugLineDrawer.h"

namespace
{
VnDebugLineDrawer* g_pDebugLineDrawer = nullptr;
}

VnDebugLineDrawer* VnSetDebugLineDrawer(VnDebugLineDrawer* pDrawer)
{
    VnDebugLineDrawer* pPrevious = g_pDebugLineDrawer;
    g_pDebugLineDrawer = pDrawer;
    return pPrevious;
}

VnDebugLineDrawer* VnGetDebugLineDrawer() { return g_pDebugLineDrawer; }
