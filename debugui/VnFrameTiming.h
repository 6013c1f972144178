// The overlay's own frame-rate figures: measured once a frame from the clock,
// over a rolling two-second window and over the whole run, and the block of
// statistics text made from them.
#pragma once

#include <cstddef>
#include <cstdint>

struct VnFrameTiming
{
    double m_dNow = 0.0;
    double m_dPrevious = 0.0;
    double m_dFrameTime = 0.0;
    double m_dWindowTime = 0.0;
    uint32_t m_uiWindowFrames = 0;
    uint32_t m_uiWindowFastFrames = 0;
    double m_dTotalTime = 0.0;
    uint32_t m_uiTotalFrames = 0;
    uint32_t m_uiTotalFastFrames = 0;
    double m_dShortest = 100000.0;
    double m_dLongest = 0.00001;
    double m_dWindowAverage = 0.0;
    double m_dOverallAverage = 0.0;

    // One frame's measurement at dNow seconds since the clock started.
    void Measure(double dNow);
    // Share of frames of the current window faster than 59 a second, in percent.
    double WindowFastShare() const;

    // The one record of the program.
    static VnFrameTiming& GetInstance();
};

// What the statistics block shows besides the rates.
struct VnFrameStatsInputs
{
    uintptr_t m_auiFrameBuffer[2] = {0, 0};
    uint32_t m_uiPitch = 0;
    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
    uint32_t m_uiFrame = 0;
    uint32_t m_uiGameCycle = 0;
    // Presents counted, and those that found the raster in a known position.
    uint32_t m_uiPresents = 0;
    uint32_t m_uiRasterKnown = 0;
};

// Writes the statistics block; the length written (the text is cut to fit).
size_t VnFormatFrameStats(char* pcOut, size_t uiSize, const VnFrameTiming& t, const VnFrameStatsInputs& in);
