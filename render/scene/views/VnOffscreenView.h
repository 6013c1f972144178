// What the offscreen-render nodes (render targets, reflectors and cube
// environments) have in common: the view fields their definitions and headers
// carry, and the making of their cameras and windows through the managers.
#pragma once

#include <cstdint>

#include "core/object/VnNodeRef.h"

class VnSgCameraNode;
class VnSgWindowNode;

// Stored object size of the render-target, reflector and cube-environment
// headers ("VTDH", "VRDH", "VCVH"): the entity header, then the view fields
// (docs/formats.md, "Offscreen-view headers").
inline constexpr uint32_t VN_DEF_OFFSCREEN_HEADER_IMAGE_SIZE = 360;

// Base flag of offscreen cameras and windows (never a player's view, no post
// effects); the shadow pass marks its windows with the same bit.
inline constexpr uint32_t VN_OFFSCREEN_BASE_FLAG = 1u << 17;

// Field of view, clip planes and render flags, as the header reads them and
// the definition keeps them (the meaning of the flag bits is each kind's own).
struct VnOffscreenViewFields
{
    float m_fVertFov = 90.0f;
    float m_fHorizFov = 90.0f;
    float m_fNearZ = 0.01f;
    float m_fFarZ = 1000.0f;
    uint32_t m_uiRenderFlags = 0;

    void CopyViewFields(const VnOffscreenViewFields& rFrom) { *this = rFrom; }
};

// A camera from the camera manager, or a plain one when there is none.
VnTNodeRef<VnSgCameraNode> VnNewOffscreenCamera();
// A window from the window manager, or a plain one when there is none; null
// when the manager hands back something that is not a window.
VnSgWindowNode* VnNewOffscreenWindow(VnNodeRef& rOut);
