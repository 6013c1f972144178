// The overlay's texture browser: every texture the texture manager holds as a
// grid of thumbnails, or one of them large with its name, size and format.
// The mouse steps through them; releasing A switches alpha blending.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "debugui/windows/VnROSOverlayWindow.h"

class VnNodeBase;

class VnROSTextureWindow : public VnROSOverlayWindow
{
public:
    void Update() override;
    void DrawContents() override;
    void OnMouseDown(float fPx, float fPy) override;
    void OnRightMouseDown(float fPx, float fPy) override;
    void OnMiddleMouseDown(float fPx, float fPy) override;
    void Scroll(float fDelta) override;

    // Shows the texture at its place in the texture list (all textures when it is not listed).
    void ShowTexture(VnNodeBase* pTexture);
    static uint32_t CountTextures();

    VnString m_Title;
    int32_t m_iTexture = -1;
    uint32_t m_bAlphaBlend = 1;
    // Where the last thumbnails went (top-left corners), for checking the layout.
    uint32_t m_uiThumbnails = 0;
    float m_afLastThumbnail[2] = {0.0f, 0.0f};
};
