/*
 * Draws the glyph frame, title, bars and status line that overlay windows share, and moves or
 * resizes the window with the mouse. Drawing works in coordinates as large as the whole virtual
 * screen, while the viewport holds the window's real place; ScreenToWindow converts between them.
 * A window's drawing is bracketed by BeginDraw and EndDraw, and EndDraw also records the close box
 * that OnMouseDown tests. OnMouseDown stores the drag mode and the edge offsets, OnMouseMove
 * applies them, and OnMouseUp clears the mode.
 */
#include "debugui/windows/VnROSOverlayWindow.h"

#include <cstring>

#include "debugui/VnROSManager.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"

namespace
{
void ScreenSize(float& W, float& H)
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    // Without a window manager a 1000 by 1000 space is assumed, so callers get usable sizes either
    // way.
    W = pWindows ? pWindows->GetVirtualWidth() : 1000.0f;
    H = pWindows ? pWindows->GetVirtualHeight() : 1000.0f;
}

// One glyph's picture stretched over a rectangle.
void GlyphRect(VnROSManager& ros, VnDebugManager& debug, uint32_t uiCode, float x, float y, float w, float h,
               uint32_t uiColour, VnNodeBase* pMaterial)
{
    float u = 0, v = 0, du = 0, dv = 0;
    ros.GetGlyphRect(uiCode & 0xFFu, u, v, du, dv);
    debug.DrawTexturedRect(VnDebugRect{u, v, du, dv}, VnDebugRect{x, y, w, h}, uiColour, pMaterial);
}

VnNodeBase* RosMaterial(VnROSManager& ros) { return ros.GetMaterial2D(); }
} // namespace

VnROSOverlayWindow::VnROSOverlayWindow()
{
    const auto fill = [](char* pc, size_t uiFrom, size_t uiCount, unsigned char c) {
        std::memset(pc + uiFrom, c, uiCount);
    };
    // The 255-byte arrays start zeroed and at most 120 bytes are filled, so each run stays a
    // terminated string.
    m_acStatusBar[0] = ' ';
    fill(m_acStatusBar, 1, 119, 129);
    fill(m_acSeparator, 0, 120, 129);
    fill(m_acMeterA, 0, 10, 169);
    fill(m_acMeterB, 0, 10, 169);
    // Ten more glyphs follow the first ten, alternating by parity: meter A continues 171, 170, 171
    // and so on, meter B 172, 173, 172.
    for (size_t i = 0; i < 10; ++i) {
        m_acMeterA[10 + i] = static_cast<char>(i % 2 ? 170 : 171);
        m_acMeterB[10 + i] = static_cast<char>(i % 2 ? 173 : 172);
    }
}

void VnROSOverlayWindow::Render()
{
    VnSgWindowNode::Render();
    DrawContents();
}

void VnROSOverlayWindow::DrawContents()
{
    BeginDraw(true);
    RenderElements();
    EndDraw(true);
}

uint32_t VnROSOverlayWindow::GetWindowColour() const
{
    return (GetBaseFlags() & VN_BF_ROS_FOCUS) ? 0xFFFFFFFFu : 0x80FFFFFFu;
}

bool VnROSOverlayWindow::RectContains(const float afRect[4], float fX, float fY)
{
    // A negative size swaps the two edges: x 10 with width -4 covers 6 to 10. The close box's
    // initial -1 values therefore cover -2 to -1, out of reach of a press inside the window until
    // EndDraw sets the real box.
    const float x0 = afRect[0], x1 = afRect[0] + afRect[2], y0 = afRect[1], y1 = afRect[1] + afRect[3];
    const bool bX = x0 <= x1 ? (fX >= x0 && fX <= x1) : (fX >= x1 && fX <= x0);
    const bool bY = y0 <= y1 ? (fY >= y0 && fY <= y1) : (fY >= y1 && fY <= y0);
    return bX && bY;
}

void VnROSOverlayWindow::BeginDraw(bool bBackground)
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    if (!pRos) return;
    // Done before the background test, so a call with false still refreshes the font scale.
    pRos->UpdateFontScale();
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!bBackground || !pDebug) return;
    float W, H;
    ScreenSize(W, H);
    const float lh = pRos->GetLineHeight();
    // Starts one line down, which leaves the title row unshaded.
    GlyphRect(*pRos, *pDebug, 170, 0, lh, W, H - lh, GetWindowColour(), RosMaterial(*pRos));
}

void VnROSOverlayWindow::EndDraw(bool bTitle)
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pRos || !pDebug) return;
    float W, H;
    ScreenSize(W, H);
    const float gw = pRos->GetGlyphWidth(), lh = pRos->GetLineHeight();
    const uint32_t c = GetWindowColour();
    VnNodeBase* pMaterial = RosMaterial(*pRos);
    // Edges come first, then corners, each as glyph code and rectangle. Codes 130 and 131 share
    // the top right cell, so 131 is drawn over 130.
    const struct
    {
        uint32_t uiCode;
        float x, y, w, h;
    } parts[9] = {
        {147, 0, lh, gw, H - 2 * lh},
        {148, W - gw, lh, gw, H - 2 * lh},
        {145, gw, H - lh, W - 2 * gw, lh},
        {129, gw, 0, W - 2 * gw, lh},
        {128, 0, 0, gw, lh},
        {130, W - gw, 0, gw, lh},
        {131, W - gw, 0, gw, lh},
        {144, 0, H - lh, gw, lh},
        {149, W - gw, H - lh, gw, lh},
    };
    for (const auto& part : parts) GlyphRect(*pRos, *pDebug, part.uiCode, part.x, part.y, part.w, part.h, c, pMaterial);
    // The same cell as the top right glyphs, in window space, which is why OnMouseDown converts
    // the pointer before testing it.
    m_afCloseBox[0] = W - gw;
    m_afCloseBox[1] = 0;
    m_afCloseBox[2] = gw;
    m_afCloseBox[3] = lh;
    if (bTitle) {
        const float afAt[3] = {gw, 0, 0};
        pRos->DrawText(c, afAt, 0, GetName() ? GetName() : "NoName", -1);
    }
}

void VnROSOverlayWindow::DrawStatusLine(const char* pcText)
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    if (!pRos) return;
    float W, H;
    ScreenSize(W, H);
    const float gw = pRos->GetGlyphWidth(), lh = pRos->GetLineHeight();
    const float afBar[3] = {0, H - lh - 3.0f, 0};
    // Rounds up by about one glyph so the bar reaches the right edge: W 1000 with a glyph width of
    // 8 gives 126, where 125 would just fit. A zero glyph width gives 0 instead of a division by
    // zero.
    const int iGlyphs = gw > 0.0f ? static_cast<int>(W / gw + 1.5f) : 0;
    pRos->DrawText(0xFFB0B0B0u, afBar, 0, m_acStatusBar, iGlyphs);
    const float afText[3] = {gw, H - lh - 3.0f, 0};
    pRos->DrawText(0xFFFFFFFFu, afText, 0, pcText ? pcText : "", 1000);
}

void VnROSOverlayWindow::FillRect(const float afAt[2], float fWidth, float fHeight, uint32_t uiTop, uint32_t uiBottom)
{
    // Top to bottom, as the callers' bars and highlights ask (the debug manager's FillRect2D shades sideways).
    if (VnDebugManager* pDebug = VnDebugManager::GetInstance())
        pDebug->FillGradientRect2D(afAt[0], afAt[1], fWidth, fHeight, uiTop, uiBottom);
}

void VnROSOverlayWindow::FillSplitBar(const float afAt[2], float fWidth, float fHeight, uint32_t uiA, uint32_t uiB,
                                      uint32_t uiPart, uint32_t uiWhole)
{
    // A whole of 0 shows the bar empty rather than dividing by zero.
    const float w1 = uiWhole ? fWidth * static_cast<float>(uiPart) / static_cast<float>(uiWhole) : 0.0f;
    // The two fills meet at w1: a width of 100 with part 1 of 4 gives 25 in uiA and 75 in uiB.
    FillRect(afAt, w1, fHeight, uiA, uiA);
    const float afRest[2] = {afAt[0] + w1, afAt[1]};
    FillRect(afRest, fWidth - w1, fHeight, uiB, uiB);
}

void VnROSOverlayWindow::ScreenToWindow(float afOut[2], const float afScreen[2])
{
    float W, H;
    ScreenSize(W, H);
    const float* v = GetViewport();
    // With W 1000 and a viewport at x 100, 200 wide, a pointer at 150 becomes 250. An empty
    // viewport gives 0 instead of dividing by zero.
    afOut[0] = v[2] != 0.0f ? (afScreen[0] - v[0]) * W / v[2] : 0.0f;
    afOut[1] = v[3] != 0.0f ? (afScreen[1] - v[1]) * H / v[3] : 0.0f;
}

void VnROSOverlayWindow::OnMouseDown(float fPx, float fPy)
{
    const float afPointer[2] = {fPx, fPy};
    float afLocal[2];
    ScreenToWindow(afLocal, afPointer);
    if (RectContains(m_afCloseBox, afLocal[0], afLocal[1])) SetBaseFlags(GetBaseFlags() & ~VN_BF_ACTIVE_RENDER);
    const float* v = GetViewport();
    const float x = v[0], y = v[1], w = v[2], h = v[3];
    // Distances from the pointer to the left, top, right and bottom edges; adding a later pointer
    // position gives the edge's new place.
    m_afDragOffsets[0] = x - fPx;
    m_afDragOffsets[1] = y - fPy;
    m_afDragOffsets[2] = x + w - fPx;
    m_afDragOffsets[3] = y + h - fPy;
    m_uiDragMode = 0;
    // Bit 4 sizes the width, bit 2 the height, and bit 1 moves the window. A press within 16
    // pixels of both the right and bottom edges gives 6. m_iResizable is a factor, so 0 turns
    // sizing off, and moving is chosen only when no sizing bit is set.
    if (x + w - 16.0f < fPx) m_uiDragMode += 4u * static_cast<uint32_t>(m_iResizable);
    if (y + h - 16.0f < fPy) m_uiDragMode += 2u * static_cast<uint32_t>(m_iResizable);
    if (!(m_uiDragMode & 6u) && fPy < y + 16.0f) m_uiDragMode = 1;
}

void VnROSOverlayWindow::OnMouseMove(float fPx, float fPy)
{
    float W, H;
    ScreenSize(W, H);
    const float* v = GetViewport();
    float x = v[0], y = v[1], w = v[2], h = v[3];
    if (m_uiDragMode & 4u) {
        // The left edge stays put. With x 100 and width 200, a press at 290 stores 10, and moving
        // to 320 gives 320 + 10 - 100 = 230. Below 64 the width is held at 64.
        w = fPx + m_afDragOffsets[2] - x;
        if (w < 64.0f) w = 64.0f;
    }
    if (m_uiDragMode & 2u) {
        h = fPy + m_afDragOffsets[3] - y;
        if (h < 64.0f) h = 64.0f;
    }
    if (m_uiDragMode & 1u) {
        x = fPx + m_afDragOffsets[0];
        y = fPy + m_afDragOffsets[1];
        // At a screen edge the offset is taken again, so the window follows as soon as the pointer
        // turns back. With offset -30, a pointer at 10 would give x -20; x becomes 0 and the
        // offset -10, and a pointer at 15 then gives 5.
        if (x < 0.0f) {
            x = 0.0f;
            m_afDragOffsets[0] = -fPx;
        }
        if (y < 0.0f) {
            y = 0.0f;
            m_afDragOffsets[1] = -fPy;
        }
        // Tested after the left limit, so for a window wider than the screen the right edge wins
        // and x goes negative.
        if (x + w > W) {
            x = W - w;
            m_afDragOffsets[0] = x - fPx;
        }
        if (y + h > H) {
            y = H - h;
            m_afDragOffsets[1] = y - fPy;
        }
    }
    SetViewport(x, y, w, h);
}

void VnROSOverlayWindow::Scroll(float fDelta)
{
    // The offset starts at 0, so a positive delta has an effect only after a negative one has
    // taken the offset below zero.
    if (fDelta < 0.0f || (fDelta > 0.0f && m_fScrollOffset < 0.0f)) m_fScrollOffset += fDelta;
}
