// What cameras need of the window manager and of the animator, as interfaces
// that those implement and install. Until they do, the defaults stand in: no
// window allows the debug camera, the render target and the back buffer have
// the size of the application's display settings, queued cuts are dropped,
// and no animator carries camera values.
#pragma once

#include <cstdint>

class VnNodeBase;
class VnSgCameraNode;

class VnCameraWindowServices
{
public:
    virtual ~VnCameraWindowServices() = default;
    // The current window's "AllowVnRosDebugCamera" bit (bit 13 of its window flags).
    virtual int CurrentWindowAllowsDebugCamera() = 0;
    // The current render target, in pixels.
    virtual void GetRenderTargetSize(uint32_t& uiWidth, uint32_t& uiHeight) = 0;
    // The back buffer, in pixels.
    virtual void GetBackBufferSize(uint32_t& uiWidth, uint32_t& uiHeight) = 0;
    // Windows showing the default camera switch to this camera.
    virtual void QueueCameraTakeover(VnSgCameraNode* pCamera) = 0;
    // Windows showing this camera go back to the default camera.
    virtual void QueueCameraRelease(VnSgCameraNode* pCamera) = 0;
};

// The installed services, or the defaults.
VnCameraWindowServices* VnGetCameraWindowServices();
// Installs the services; null restores the defaults. They must outlive their installation.
void VnSetCameraWindowServices(VnCameraWindowServices* pServices);

// A channel record of an animator as a camera reads it.
struct VnCameraChannelRecord
{
    uint32_t m_uiFlags = 0; // 0x1000 NearZ, 0x2000 FarZ, 0x4000 angle, 0x8000 camera cut
    float m_fNearZ = 0.0f;
    float m_fFarZ = 0.0f;
    float m_fAngle = 0.0f;     // radians, used for both angles
    uint32_t m_uiTakeOver = 0; // with a cut: 1 take over the default camera's windows, 0 give them back
};

enum VnCameraChannelFlag : uint32_t
{
    VN_CCF_NEAR = 0x1000,
    VN_CCF_FAR = 0x2000,
    VN_CCF_ANGLE = 0x4000,
    VN_CCF_CUT = 0x8000,
};

// The camera part of an animator node (class id "VAMS"); the animation
// subsystem's animator implements it beside its node base.
class VnCameraChannelAccess
{
public:
    virtual ~VnCameraChannelAccess() = default;
    // The channel count of the animator's definition (0 without one).
    virtual uint32_t GetCameraChannelCount() const = 0;
    // The record of the channel for the buffer; 0 when there is none.
    virtual int GetCameraChannelRecord(uint32_t uiBuffer, uint32_t uiChannel, VnCameraChannelRecord& out) const = 0;

    // The camera part of an animator node, or null.
    static VnCameraChannelAccess* FromNode(VnNodeBase* pNode);
};
