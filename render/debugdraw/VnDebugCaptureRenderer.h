// What image capture asks of the renderer, answered by the texture manager
// (a device's frames become a texture) and the debug manager (a device's
// image is shown as a textured quad). One object for the whole run: it finds
// the managers at each call, so it answers nothing while they do not exist.
#pragma once

#include "platform/capture/VnImageCaptureManager.h"

class VnDebugCaptureRenderer : public VnImageCaptureRenderer
{
public:
    VnNodeRef CreateTexture(const char* pcName, uint32_t uWidth, uint32_t uHeight, uint32_t uFlags,
                            const uint8_t* pPixels) override;
    void DrawTexture(VnNodeBase* pTexture, float fX, float fY, float fWidth, float fHeight, uint32_t uColour) override;
};

// The program's one capture renderer (installed at start-up).
VnDebugCaptureRenderer& VnGetDebugCaptureRenderer();
