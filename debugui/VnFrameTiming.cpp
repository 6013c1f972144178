/*
 * Turns successive clock readings into frame times, averages and counts, then prints them as
 * rates. Measure updates one shared record, and VnFormatFrameStats only reads it, so the text
 * shows the state after the last Measure. Times are stored and inverted only when printed.
 */
#include "debugui/VnFrameTiming.h"

#include <cstdio>

namespace
{
// A rate from a time: a time of 0 shows as a rate of 1.
double Rate(double dTime) { return dTime != 0.0 ? 1.0 / dTime : 1.0; }
} // namespace

VnFrameTiming& VnFrameTiming::GetInstance()
{
    static VnFrameTiming s_timing;
    return s_timing;
}

void VnFrameTiming::Measure(double dNow)
{
    m_dNow = dNow;
    // The first call has no earlier reading, so it only stores the time; a clock that has not
    // advanced counts no frame either.
    if (m_dPrevious > 0.0 && m_dNow > m_dPrevious) {
        ++m_uiWindowFrames;
        ++m_uiTotalFrames;
        m_dFrameTime = m_dNow - m_dPrevious;
        m_dWindowTime += m_dFrameTime;
        if (1.0 / m_dFrameTime > 59.0) {
            ++m_uiWindowFastFrames;
            ++m_uiTotalFastFrames;
        }
        m_dTotalTime += m_dFrameTime;
        // The average is taken before the counters are cleared. The frame that closes the window
        // then seeds the new shortest and longest times below.
        if (m_dWindowTime > 2.0) {
            m_dWindowAverage = m_dWindowTime / m_uiWindowFrames;
            m_uiWindowFrames = 0;
            m_uiWindowFastFrames = 0;
            m_dWindowTime = 0.0;
            m_dShortest = 100000.0;
            m_dLongest = 0.00001;
        }
        m_dOverallAverage = m_dTotalTime / m_uiTotalFrames;
        if (m_dFrameTime > m_dLongest) m_dLongest = m_dFrameTime;
        if (m_dFrameTime < m_dShortest) m_dShortest = m_dFrameTime;
        if (m_dShortest < 0.000001) m_dShortest = 0.000001;
    }
    if (m_dFrameTime == 0.0) m_dFrameTime = 1.0;
    m_dPrevious = m_dNow;
}

double VnFrameTiming::WindowFastShare() const
{
    return m_uiWindowFrames ? 100.0 * m_uiWindowFastFrames / m_uiWindowFrames : 0.0;
}

size_t VnFormatFrameStats(char* pcOut, size_t uiSize, const VnFrameTiming& t, const VnFrameStatsInputs& in)
{
    if (!pcOut || uiSize == 0) return 0;
    const double dRaster = (t.m_uiTotalFrames && in.m_uiPresents) ? 100.0 * in.m_uiRasterKnown / in.m_uiPresents : 0.0;
    // The longest time gives the lowest rate, hence Min from m_dLongest: 0.05 s prints as 20.00.
    const int n =
        std::snprintf(pcOut, uiSize,
                      "Fb Addr:%lx,%lx pitch:%u W:%u H:%u\nFrm:%u\nGame Cycle:%u\n(Min:%2.2f)\nCur:%2.2f\n(Max:%2.2f)\n"
                      "(Av:%2.2f(%2.2f))\nGP@60:%2.2f %%\np@60:%2.2f %%\n",
                      static_cast<unsigned long>(in.m_auiFrameBuffer[0]),
                      static_cast<unsigned long>(in.m_auiFrameBuffer[1]), in.m_uiPitch, in.m_uiWidth, in.m_uiHeight,
                      in.m_uiFrame, in.m_uiGameCycle, Rate(t.m_dLongest), Rate(t.m_dFrameTime), Rate(t.m_dShortest),
                      Rate(t.m_dWindowAverage), Rate(t.m_dOverallAverage), dRaster, t.WindowFastShare());
    if (n < 0) {
        pcOut[0] = 0;
        return 0;
    }
    // snprintf returns the length it wanted, so a 200-character text in a 16-byte buffer reports
    // 15.
    return static_cast<size_t>(n) < uiSize ? static_cast<size_t>(n) : uiSize - 1;
}
