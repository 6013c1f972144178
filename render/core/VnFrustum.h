// The view volume of a camera: planes with inward normals, corners, a box
// around the volume and the viewer's position. A closed volume has six planes
// built from eight corners; an open one is a portal polygon seen from the eye,
// one plane per edge.
#pragma once

#include <cstdint>

#include "core/maths/VnAabb.h"
#include "core/maths/VnPlane.h"
#include "core/maths/VnVector4.h"

class VnFrustum
{
public:
    static constexpr uint32_t MAX_PLANES = 10;
    static constexpr uint32_t MAX_CORNERS = 8;

    // Plane order of a closed volume.
    enum : uint32_t
    {
        PLANE_LEFT = 0,   // local -x side
        PLANE_RIGHT = 1,  // local +x side
        PLANE_TOP = 2,    // local +y side
        PLANE_BOTTOM = 3, // local -y side
        PLANE_NEAR = 4,
        PLANE_FAR = 5,
    };

    // Plane i is (a, b, c, d): p is inside when a p.x + b p.y + c p.z + d >= 0.
    VnVector4 m_aPlanes[MAX_PLANES];
    VnAabb m_Bounds;
    // Corners in world space (w 0). Closed volume: 0 far (-x, -y), 1 far
    // (-x, +y), 2 far (+x, +y), 3 far (+x, -y), 4 to 7 the same at the near end.
    VnVector4 m_aCorners[MAX_CORNERS];
    uint32_t m_uiPlaneCount;
    uint32_t m_uiCornerCount;
    VnVector4 m_vEye;
    int32_t m_iClosed; // 1 closed, 0 open

    // Everything zero, then Reset.
    VnFrustum();
    VnFrustum(const VnFrustum& other);
    // Copies everything; the w of the bounds, the corners and the eye is cleared.
    VnFrustum& operator=(const VnFrustum& other);

    // No planes and no corners, the first plane zero, open, empty bounds. The
    // eye and the other planes and corners keep their values.
    void Reset();
    // Recomputes the planes and the bounds from the eye and the corners.
    void UpdatePlanes();
    // Clips the segment against every plane in order. Returns 0 when it lies
    // wholly outside one of them (the outputs are then not written); otherwise
    // 1 with the kept part in outStart and outEnd (w 0).
    int ClipSegment(const VnVector4& start, const VnVector4& end, VnVector4& outStart, VnVector4& outEnd) const;
    // 1 when the point is on the inner side of every plane in use.
    int ContainsPoint(const VnVector4& point) const;
};

// Fills the 8 corners of a closed volume in the camera's local frame, from the
// near and far extents (half-width, half-height, distance). With useViewport
// set and a viewport (x, y, width, height as fractions of the full view, x
// from the left, y from the top) of non-zero size, only that part is spanned.
// A near half-width below 0.001 shrinks the near face to a square 0.001 in
// front of the eye.
void VnBuildFrustumCorners(VnVector4 aOut[8], const VnVector4& vNear, const VnVector4& vFar, int iUseViewport,
                           const VnVector4* pViewport);
