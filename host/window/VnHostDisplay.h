#pragma once
// Display modes of the primary display.
#include <vector>

struct VnHostDisplayMode
{
    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iRefreshRate = 0; // Hz, 0 when unknown
    int m_iBitsPerPixel = 0;
};

// The desktop mode of the primary display; false when video has not started.
bool VnHostGetDesktopMode(VnHostDisplayMode& out);
// Every full-screen mode of the primary display, largest first; empty when
// video has not started.
std::vector<VnHostDisplayMode> VnHostGetDisplayModes();
