// What cameras need of the window manager: whether the window being drawn
// allows the debug camera, the sizes of the render target and the back buffer,
// and the queued cuts that hand the default camera's windows to another
// camera and back. The window manager provides it while it is open; while
// none is installed the cameras' own fallback answers (render/core
// VnGetCameraWindowServices: the display settings' sizes). The stand-in
// allows no debug camera, knows no sizes (0) and drops the cuts.
#pragma once

#include <cstdint>

class VnSgCameraNode;

class VnCameraWindowServices
{
public:
    virtual ~VnCameraWindowServices() = default;
    // The current window's "AllowVnRosDebugCamera" bit (bit 13 of its window flags).
    virtual int CurrentWindowAllowsDebugCamera() { return 0; }
    // The current render target, in pixels.
    virtual void GetRenderTargetSize(uint32_t& uiWidth, uint32_t& uiHeight)
    {
        uiWidth = 0;
        uiHeight = 0;
    }
    // The back buffer, in pixels.
    virtual void GetBackBufferSize(uint32_t& uiWidth, uint32_t& uiHeight)
    {
        uiWidth = 0;
        uiHeight = 0;
    }
    // Windows showing the default camera switch to this camera.
    virtual void QueueCameraTakeover(VnSgCameraNode*) {}
    // Windows showing this camera go back to the default camera.
    virtual void QueueCameraRelease(VnSgCameraNode*) {}
};
