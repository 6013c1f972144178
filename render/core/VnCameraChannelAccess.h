// What cameras need of the window manager and of the animator. The window
// manager's part is the seam VnCameraWindowServices (core/seams), installed
// through VnSeams::SetCameraWindows; while none is installed the fallback
// here answers: no window allows the debug camera, the render target and the
// back buffer have the size of the application's display settings and queued
// cuts are dropped. The animator's part is reached through its node; without
// one no animator carries camera values.
#pragma once

#include <cstdint>

#include "core/seams/VnCameraWindowServices.h"
#include "core/seams/VnSeams.h"

class VnNodeBase;

// The installed services, or the fallback.
VnCameraWindowServices* VnGetCameraWindowServices();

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
