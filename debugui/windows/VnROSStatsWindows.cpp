/*
 * Implements the statistics page, the frame-rate histogram, the raw timing strip and the menu of
 * the overlay. The first two gather figures in Update and draw them in DrawContents, while the
 * strip and the menu draw straight from their own fields. Frame figures arrive through two shared
 * VnFrameStats buffers; the statistics window reads the one the render index selects and then
 * clears it. Text and bars are placed in glyph widths and line heights of the ROS font.
 */
#include "debugui/windows/VnROSStatsWindows.h"

#include <cstdio>

#include "core/memory/VnMemoryManager.h"
#include "core/object/VnApplicationBase.h"
#include "debugui/VnROSManager.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"

namespace
{
// The parts are not masked, so each must stay within 0 to 255 or it spills into its neighbour.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

struct Screen
{
    float W = 1000.0f, H = 1000.0f;
    // Left at 0 without a window manager; the menu checks for that before dividing by them.
    uint32_t uiBw = 0, uiBh = 0;
};

Screen ReadScreen()
{
    Screen s;
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance()) {
        s.W = pWindows->GetVirtualWidth();
        s.H = pWindows->GetVirtualHeight();
        pWindows->GetBackBufferSize(s.uiBw, s.uiBh);
    }
    return s;
}

void Text(float x, float y, uint32_t uiColour, const char* pc, int iMax = -1)
{
    if (VnROSManager* pRos = VnROSManager::GetInstance()) {
        const float af[3] = {x, y, 0.0f};
        pRos->DrawText(uiColour, af, 0, pc, iMax);
    }
}
} // namespace

// The raw timing strip picks a marker's colour by its column, 0 to 15, so the table needs all
// sixteen entries.
const uint32_t VnOverlayColourTable[16] = {
    0xFFFFFF00u, 0xFFFF0000u, 0xFF0000FFu, 0xFF00FFFFu, 0xFFFF00FFu, 0xFF00FF00u, 0xFF000000u, 0xFFFFFFFFu,
    0xFF404040u, 0xFF800000u, 0xFF008000u, 0xFF000080u, 0xFF808000u, 0xFF800080u, 0xFF008080u, 0xFF808080u,
};

VnFrameStats& VnFrameStats::Get(uint32_t uiBuffer)
{
    static VnFrameStats s_a[2];
    // The mask maps every index onto one of the two buffers: 0 and 2 share the first, 1 and 3 the
    // second.
    return s_a[uiBuffer & 1];
}

// ---------------------------------------------------------------------------
// Statistics

void VnROSStatsWindow::Update()
{
    VnFrameStats& stats = VnFrameStats::Get(VnApplicationBase::GetRenderIndex());
    for (uint32_t i = 0; i < 4; ++i) {
        m_afSums[i] += stats.m_afTimers[i];
        m_afLast[i] = stats.m_afTimers[i];
    }
    m_afSums[4] += stats.m_fPolygons;
    m_afLast[4] = stats.m_fPolygons;
    m_fPolygonCount = stats.m_fPolygons;
    // The reference makes this clear the shared buffer, so it must follow all the reads above. A
    // second Update on the same buffer, with nothing added in between, would count zeros.
    stats = VnFrameStats();
    // The count passes 60 on the 61st frame, and the sums hold 61 frames by then, so the division
    // matches. Averages change only at that moment and stay fixed in between.
    if (++m_uiFrameCount > 60) {
        for (uint32_t i = 0; i < 4; ++i) m_afAverages[i] = m_afSums[i] / static_cast<float>(m_uiFrameCount);
        m_uiFrameCount = 0;
        for (float& f : m_afSums) f = 0.0f;
    }
}

void VnROSStatsWindow::DrawContents()
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    if (!pRos) return;
    BeginDraw(true);
    const bool bFocus = (GetBaseFlags() & VN_BF_ROS_FOCUS) != 0;
    const uint32_t uiText = bFocus ? 0xFFFFFFFFu : 0x80FFFFFFu;
    // Alpha of the bars, halved without focus as the text's is.
    const uint32_t a = bFocus ? 128 : 64;
    const Screen s = ReadScreen();
    const float gw = pRos->GetGlyphWidth(), lh = pRos->GetLineHeight();
    const int iColumns = gw > 0.0f ? static_cast<int>(s.W / gw + 0.5f) : 0;
    // The scroll offset moves the starting row, so -3 puts the first header three lines above the
    // top. The row helpers below draw at iRow and step it on, so the order of their calls is the
    // layout.
    int iRow = static_cast<int>(m_fScrollOffset);
    char ac[256];

    // The separator run goes down first and the label lies over it, one glyph in.
    const auto header = [&](const char* pcLabel) {
        Text(0.0f, static_cast<float>(iRow) * lh, uiText, m_acSeparator, iColumns);
        Text(gw, static_cast<float>(iRow) * lh, uiText, pcLabel);
        ++iRow;
    };
    // Leaves iRow alone, so more can be drawn over the same row; the memory section relies on
    // this.
    const auto meter = [&](const char* pcMeter) {
        if (pcMeter) Text(0.3f * gw, static_cast<float>(iRow) * lh, uiText, pcMeter, iColumns);
    };
    // A negative fBar means no bar at all. Bars start at 10.3 glyphs and are scaled so that full
    // is 10 glyphs, which leaves the value text at 21.3 clear of a full bar.
    const auto value = [&](const char* pcMeter, float fBar, uint32_t uiTop, uint32_t uiBottom, const char* pcValue) {
        meter(pcMeter);
        if (fBar >= 0.0f) {
            const float at[2] = {10.3f * gw, static_cast<float>(iRow) * lh};
            FillRect(at, fBar, lh, uiTop, uiBottom);
        }
        Text(21.3f * gw, static_cast<float>(iRow) * lh, uiText, pcValue);
        ++iRow;
    };

    header("Resolution:");
    std::snprintf(ac, sizeof(ac), "%dx%dx%d", static_cast<int>(s.uiBw), static_cast<int>(s.uiBh), 32);
    value(m_acMeterB, -1.0f, 0, 0, ac);

    const float fFrame = m_afLast[0], fAverage = m_afAverages[0];
    header("Total:");
    // A frame of 0.02 counts as 100%, so an average of 0.01 prints 50%. The bar uses the last
    // frame instead of the average: 0.01 there gives 5 of the 10 glyphs.
    std::snprintf(ac, sizeof(ac), "%2.4f (%d%%)", static_cast<double>(fAverage),
                  static_cast<int>(fAverage / 0.02f * 100.0f));
    value(m_acMeterB, fFrame / 0.02f * 10.0f * gw, Argb(a, 224, 224, 255), Argb(a, 0, 0, 255), ac);

    header("Fps:");
    std::snprintf(ac, sizeof(ac), "%2.2f", static_cast<double>(1.0f / fAverage));
    // The inverse of the bar above: a frame of 0.04 fills half, 0.02 fills it. The test avoids
    // dividing by a zero frame time.
    value(m_acMeterB, fFrame > 0.0f ? 0.02f / fFrame * 10.0f * gw : 0.0f, Argb(a, 224, 224, 255), Argb(a, 0, 0, 240),
          ac);

    header("PolyCount:");
    // The rate is cut to a whole number before multiplying: an average of 0.03 gives 33, so 1000
    // polygons print as 33000 pps.
    std::snprintf(ac, sizeof(ac), "%d (%d pps)", static_cast<int>(m_fPolygonCount),
                  static_cast<int>(1.0f / fAverage) * static_cast<int>(m_fPolygonCount));
    // The bar is full at 50000 polygons.
    value(m_acMeterA, m_afLast[4] / 50000.0f * 10.0f * gw, Argb(a, 224, 224, 240), Argb(a, 0, 0, 255), ac);

    header("Memory:");
    VnMemoryManager* pMemory = VnMemoryManager::GetInstance();
    VnMemoryStats m;
    // The row's meter is drawn first in any case; the memory row, when there is one, lies over it.
    meter(m_acMeterB);
    // Leaving early still needs EndDraw, or the frame, the title and the close box would be lost.
    if (!pMemory || !pMemory->GetStats(m)) {
        EndDraw(true);
        return;
    }
    const uint32_t uiM = bFocus ? 255 : 128;
    // Like value, but the bar is always 10 glyphs wide and shared between two colours, uiA for the
    // part and uiB for the rest.
    const auto split = [&](const char* pcMeter, uint32_t uiPart, uint32_t uiWhole, uint32_t uiA, uint32_t uiB,
                           const char* pcText) {
        meter(pcMeter);
        const float at[2] = {10.3f * gw, static_cast<float>(iRow) * lh};
        FillSplitBar(at, 10.0f * gw, lh, uiA, uiB, uiPart, uiWhole);
        Text(21.3f * gw, static_cast<float>(iRow) * lh, uiText, pcText);
        ++iRow;
    };
    // Bytes per megabyte as a double, so the divisions below keep their fraction and suit the %f
    // formats.
    const double dMb = 1048576.0;
    std::snprintf(ac, sizeof(ac), "mem: %d/%d bytes %2.2f/%2.2f Mb (%2.2f)%%", static_cast<int>(m.m_uiBytesInUse),
                  static_cast<int>(m.m_uiHeapSize), m.m_uiBytesInUse / dMb, m.m_uiHeapSize / dMb,
                  m.m_uiHeapSize ? 100.0 * m.m_uiBytesInUse / m.m_uiHeapSize : 0.0);
    split(m_acMeterA, m.m_uiBytesInUse, m.m_uiHeapSize, Argb(uiM, 255, 0, 0), Argb(uiM, 0, 255, 0), ac);
    // The row appears only when there is a debug area; without it the rows below move up by one.
    if (m.m_uiDebugAreaSize != 0) {
        std::snprintf(ac, sizeof(ac), "dbg: %.2f/%.2fMB", m.m_uiReserved / dMb, m.m_uiDebugAreaSize / dMb);
        split(m_acMeterB, m.m_uiReserved, m.m_uiDebugAreaSize, Argb(uiM, 0, 0, 255), Argb(uiM, 0, 255, 255), ac);
    }
    std::snprintf(ac, sizeof(ac), "blocks: %u U %u F", m.m_uiLiveAllocations, m.m_uiFreeBlocks);
    value(m_acMeterA, -1.0f, 0, 0, ac);
    std::snprintf(ac, sizeof(ac), "calls: %u A %u F", m.m_uiAllocationCalls, m.m_uiFreeCalls);
    value(m_acMeterB, -1.0f, 0, 0, ac);
    const float fFrag = pMemory->GetFragmentation();
    std::snprintf(ac, sizeof(ac), "frag: %.3f", static_cast<double>(fFrag));
    // FillSplitBar takes whole numbers, so the fraction is scaled to thousandths: 0.25 becomes 250
    // of 1000, a quarter of the bar. This row has no meter glyphs.
    split(nullptr, static_cast<uint32_t>(static_cast<int>(fFrag * 1000.0f)), 1000, Argb(uiM, 255, 255, 0),
          Argb(uiM, 100, 0, 255), ac);
    EndDraw(true);
}

// ---------------------------------------------------------------------------
// Frame-rate histogram

uint32_t VnROSFpsHistogramWindow::Bin(float fRate)
{
    // The rate is cut to a whole number, so 59.9 goes to bin 59. Results above 199 or below 0
    // share the last bin.
    const int i = static_cast<int>(fRate);
    return (i > 199 || i < 0) ? 199u : static_cast<uint32_t>(i);
}

void VnROSFpsHistogramWindow::Update()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    const uint32_t b = Bin(pClock ? pClock->GetFramesPerSecond() : 0.0f);
    m_afAllTime[b] += 1.0f;
    m_afRecent[b] += 1.0f;
    // The recent counts are emptied all at once after the 1001st sample, not sliding, so the red
    // bars start afresh each time. The all-time counts are kept.
    if (++m_uiRecentSamples > 1000) {
        for (float& f : m_afRecent) f = 0.0f;
        m_uiRecentSamples = 0;
    }
}

// The qualified call passes over VnROSOverlayWindow::Render, so only the scene is drawn here and
// DrawContents is not run.
void VnROSFpsHistogramWindow::Render() { VnSgWindowNode::Render(); }

void VnROSFpsHistogramWindow::DrawContents()
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    if (!pRos) return;
    // OnMouseDown multiplies its sizing bits by this, so 0 leaves only moving.
    m_iResizable = 0;
    BeginDraw(true);
    const bool bFocus = (GetBaseFlags() & VN_BF_ROS_FOCUS) != 0;
    const float gw = pRos->GetGlyphWidth(), lh = pRos->GetLineHeight();
    const float y = 11.0f * lh;
    Text(0.0f, y, 0xFFFFFFFFu, m_acSeparator);
    char ac[16];
    // Five units per frame per second: the label 60 stands at x 300.
    for (int i = 0; i < 200; i += 10) {
        std::snprintf(ac, sizeof(ac), "%d", i);
        Text(5.0f * static_cast<float>(i), y, 0xFFFFFFFFu, ac);
    }
    VnClockManager* pClock = VnClockManager::GetInstance();
    // The added 1 keeps the divisor above zero, also when there is no clock.
    const float fFrames = static_cast<float>(pClock ? pClock->GetFrameCounter() : 0) + 1.0f;
    const uint32_t b = bFocus ? 192 : 96, c = bFocus ? 96 : 48;
    for (uint32_t i = 0; i < 200; ++i) {
        const float at[2] = {gw + 5.0f * static_cast<float>(i), y - 10.0f};
        // Negative width and height make the bar grow left and up from its foot. A bin holding 5%
        // of the frames stands 100 units high.
        FillRect(at, -5.0f, -2000.0f * m_afAllTime[i] / fFrames, Argb(b, 224, 224, 255), Argb(b, 0, 0, 255));
    }
    // Recent bars are scaled by their own sample count and drawn second at half the alpha, so the
    // all-time bars show through.
    const float fRecent = static_cast<float>(m_uiRecentSamples) + 1.0f;
    for (uint32_t i = 0; i < 200; ++i) {
        const float at[2] = {gw + 5.0f * static_cast<float>(i), y - 10.0f};
        FillRect(at, -5.0f, -2000.0f * m_afRecent[i] / fRecent, Argb(c, 224, 0, 0), Argb(c, 255, 0, 0));
    }
    pRos->UpdateFontScale();
    EndDraw(true);
}

// ---------------------------------------------------------------------------
// Raw timing strip

uint32_t VnROSRawStatsWindow::ScaleCount(const float afLengths[3])
{
    // Finds the smallest number of 750-unit spans that holds all three lengths: 800, 300 and 0
    // give 2. Lengths beyond 7500 still give 10.
    for (uint32_t s = 1; s <= 10; ++s) {
        const float fLimit = static_cast<float>(s) * 750.0f;
        if (fLimit >= afLengths[0] && fLimit >= afLengths[1] && fLimit >= afLengths[2]) return s;
    }
    return 10;
}

void VnROSRawStatsWindow::DrawContents()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug) return;
    // A bar value of 100 makes one full span of 750 units.
    const float afLengths[3] = {m_afBars[0] * 7.5f, m_afBars[1] * 7.5f, m_afBars[2] * 7.5f};
    const uint32_t s = ScaleCount(afLengths);
    const float k = 1.0f / static_cast<float>(s);
    // The grey box is one span wide after shrinking by k: at scale 2 it covers 375 units, and the
    // bars shrink by the same factor.
    pDebug->DrawRect2D(Argb(255, 128, 128, 128), 125.0f, 25.0f, 125.0f + 750.0f * k, 35.0f);
    static constexpr uint32_t kBarColours[3] = {Argb(255, 255, 64, 64), Argb(255, 64, 255, 64),
                                                Argb(255, 255, 64, 255)};
    for (uint32_t b = 0; b < 3; ++b)
        for (uint32_t l = 0; l < 3; ++l) {
            // Three lines per bar fill y 26 to 34, just inside the box's 25 to 35.
            const float y = 26.0f + static_cast<float>(b * 3 + l);
            pDebug->DrawLine2D(kBarColours[b], 125.0f, y, 125.0f + afLengths[b] * k, y);
        }
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t j = 0; j < 16; ++j) {
            VnROSRawMarker& m = m_aMarkers[row][j];
            if (!m.m_uiPending) continue;
            // Each marker is drawn once and must be set pending again to reappear. When the debug
            // manager is missing, the early return leaves it pending.
            m.m_uiPending = 0;
            for (uint32_t l = 0; l < 3; ++l) {
                // Marker row 0 covers y 29 to 31 and row 1 covers 32 to 34, on top of the second
                // and third bars.
                const float y = 29.0f + static_cast<float>(row * 3 + l);
                pDebug->DrawLine2D(VnOverlayColourTable[j], 125.0f + m.m_fStart * 7.5f * k, y,
                                   125.0f + m.m_fEnd * 7.5f * k, y);
            }
        }
    // Starts at 2 because the grey box already ends at the first span. The last tick always lands
    // at x 875.
    for (uint32_t j = 2; j <= s; ++j) {
        const float x = 125.0f + 750.0f * k * static_cast<float>(j);
        pDebug->DrawLine2D(Argb(255, 128, 128, 128), x, 25.0f, x, 35.0f);
    }
}

// ---------------------------------------------------------------------------
// Menu

uint32_t VnROSMenuWindow::LabelPixels(const char* pcLabel)
{
    uint32_t ui = 0;
    // Read as unsigned char so that codes above 127 stay positive. A null label counts as empty,
    // and control codes add no width.
    for (const auto* p = reinterpret_cast<const unsigned char*>(pcLabel ? pcLabel : ""); *p; ++p) {
        if (*p < 32) continue;
        ui += *p == 32 ? 8u : VnROSManager::GlyphAdvancePixels(*p);
    }
    return ui;
}

void VnROSMenuWindow::DrawContents()
{
    if (!(GetBaseFlags() & VN_BF_ENABLED)) return;
    VnROSManager* pRos = VnROSManager::GetInstance();
    if (!pRos) return;
    BeginDraw(true);
    // Found afresh in every draw. It points into m_aItems, so it holds only while that list is
    // unchanged.
    m_pHovered = nullptr;
    uint32_t uiWidest = 0;
    for (const VnROSMenuItem& item : m_aItems) {
        const uint32_t ui = LabelPixels(item.m_label.GetCStr());
        uiWidest = ui > uiWidest ? ui : uiWidest;
    }
    const Screen s = ReadScreen();
    float* pfViewport = GetViewport();
    // Sizes are worked out in back buffer pixels and scaled to virtual units: a widest label of 68
    // plus 32 is 100 pixels, or 50 units when 2000 pixels span 1000. Height is 16 pixels a row,
    // with two rows beyond the items.
    if (s.uiBw && s.uiBh)
        SetViewport(pfViewport[0], pfViewport[1],
                    (s.W / static_cast<float>(s.uiBw)) * static_cast<float>(uiWidest + 32),
                    (s.H / static_cast<float>(s.uiBh)) * static_cast<float>((m_aItems.size() + 2) * 16));
    const float gw = pRos->GetGlyphWidth(), lh = pRos->GetLineHeight();
    const float fBelow = m_afPointer[1] - pfViewport[1];
    for (size_t i = 0; i < m_aItems.size(); ++i) {
        // Row 0 is the title bar, so item i stands on row i + 1.
        const float r = static_cast<float>(i + 1);
        const char* pcLabel = m_aItems[i].m_label.GetCStr();
        // Both comparisons are strict, so a pointer exactly between two rows highlights neither.
        if (fBelow > r * lh && fBelow < (r + 1.0f) * lh) {
            const float at[2] = {0.0f, r * lh};
            const float fLength = static_cast<float>(m_aItems[i].m_label.GetLength() + 1);
            FillRect(at, fLength * gw, lh, Argb(255, 208, 255, 208), Argb(255, 208, 176, 208));
            m_pHovered = &m_aItems[i];
        }
        // Bit 0 of the command picks the light blue text; other items are white.
        Text(gw, r * lh, (m_aItems[i].m_uiCommand & 1) ? Argb(255, 128, 200, 255) : 0xFFFFFFFFu,
             pcLabel ? pcLabel : "");
    }
    EndDraw(true);
}
