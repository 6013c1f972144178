// The overlay's statistics windows: resolution, frame time, frame rate,
// polygon count and memory figures; a frame-rate histogram; a raw timing
// strip; the output window (frame only) and a menu window listing an editor
// menu's items. They only read figures produced elsewhere.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/VnString.h"
#include "debugui/windows/VnROSOverlayWindow.h"

// Per-frame figures in two copies (update and render buffer): timer 0 is the
// frame time in seconds, timers 1 to 4 are reserved, and a polygon counter.
struct VnFrameStats
{
    float m_afTimers[5] = {0, 0, 0, 0, 0};
    float m_fPolygons = 0.0f;

    static VnFrameStats& Get(uint32_t uiBuffer);
};

// 16 opaque marker colours (ARGB).
extern const uint32_t VnOverlayColourTable[16];

class VnROSStatsWindow : public VnROSOverlayWindow
{
public:
    void Update() override;
    void DrawContents() override;

    float m_afSums[5] = {0, 0, 0, 0, 0};
    float m_afAverages[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_fPolygonCount = 1.0f;
    uint32_t m_uiFrameCount = 0;
    float m_afLast[5] = {0, 0, 0, 0, 0};
};

class VnROSFpsHistogramWindow : public VnROSOverlayWindow
{
public:
    void Update() override;
    void Render() override;
    void DrawContents() override;
    // The bin a frame rate counts into.
    static uint32_t Bin(float fRate);

    float m_afAllTime[200] = {};
    float m_afRecent[200] = {};
    uint32_t m_uiRecentSamples = 0;
};

// One marker of the raw strip: a span in the strip's units, shown once.
struct VnROSRawMarker
{
    float m_fStart = 0.0f;
    float m_fEnd = 0.0f;
    uint32_t m_uiPending = 0;
};

class VnROSRawStatsWindow : public VnROSOverlayWindow
{
public:
    void DrawContents() override;
    // The number of 750-pixel lengths the strip is scaled down by (1 to 10).
    static uint32_t ScaleCount(const float afLengths[3]);

    float m_afBars[3] = {0, 0, 0};
    VnROSRawMarker m_aMarkers[2][16];
};

class VnROSOutputWindow : public VnROSOverlayWindow
{
public:
    void DrawContents() override
    {
        BeginDraw(true);
        EndDraw(true);
    }
};

// One item of the menu window: its label and command id (bit 0 shows it in light blue).
struct VnROSMenuItem
{
    VnString m_label;
    uint32_t m_uiCommand = 0;
};

class VnROSMenuWindow : public VnROSOverlayWindow
{
public:
    void DrawContents() override;
    // Width of a label in font pixels: 8 for a blank, 16 less the trim otherwise.
    static uint32_t LabelPixels(const char* pcLabel);

    std::vector<VnROSMenuItem> m_aItems;
    const VnROSMenuItem* m_pHovered = nullptr;
    // The pointer in screen pixels (set by the overlay's mouse routing).
    float m_afPointer[2] = {-1.0f, -1.0f};
};
