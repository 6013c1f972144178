// VnROSOverlayWindow: the look and behaviour every small overlay window shares:
// a frame, title bar and close box from the overlay font's glyphs, a shaded
// client area, the name in the title, a status line, meter bars, and moving
// and resizing with the mouse. It draws in a space of the whole screen size
// mapped onto its viewport, after its scene.
#pragma once

#include <cstdint>

#include "render/core/VnSgWindowNode.h"

// The focus flag the overlay's mouse routing sets on the window last pressed.
inline constexpr uint32_t VN_BF_ROS_FOCUS = 0x400000u;

class VnROSOverlayWindow : public VnSgWindowNode
{
public:
    VnROSOverlayWindow();
    ~VnROSOverlayWindow() override = default;

    // Nothing: derived windows gather their figures here.
    void Update() override {}
    // The scene, then the window's own drawing.
    void Render() override;

    virtual int IsOverlayWindow() const { return 1; }
    // BeginDraw(true), RenderElements, EndDraw(true).
    virtual void DrawContents();
    virtual void RenderElements() {}
    // Pointer positions are screen pixels.
    virtual void OnMouseDown(float fPx, float fPy);
    virtual void OnMouseMove(float fPx, float fPy);
    virtual void OnMouseUp() { m_uiDragMode = 0; }
    virtual void OnRightMouseDown(float, float) {}
    virtual void OnMiddleMouseDown(float, float) {}
    virtual void Scroll(float fDelta);
    virtual void ScreenToWindow(float afOut[2], const float afScreen[2]);

    // Refreshes the font scale and, when asked, shades the client area.
    void BeginDraw(bool bBackground);
    // The frame, the close box and, when asked, the name in the title bar.
    void EndDraw(bool bTitle);
    void DrawStatusLine(const char* pcText);
    void FillRect(const float afAt[2], float fWidth, float fHeight, uint32_t uiTop, uint32_t uiBottom);
    void FillSplitBar(const float afAt[2], float fWidth, float fHeight, uint32_t uiA, uint32_t uiB, uint32_t uiPart,
                      uint32_t uiWhole);
    // Opaque white with focus, half-transparent white without.
    uint32_t GetWindowColour() const;
    // Whether the rectangle (x, y, w, h; w or h may be negative) holds the point, edges included.
    static bool RectContains(const float afRect[4], float fX, float fY);

    float m_afCloseBox[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    int32_t m_iResizable = 1;
    float m_afDragOffsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_uiDragMode = 0;
    float m_fScrollOffset = 0.0f;
    char m_acStatusBar[255] = {};
    char m_acSeparator[255] = {};
    char m_acMeterA[255] = {};
    char m_acMeterB[255] = {};
};
