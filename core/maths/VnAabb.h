// Axis-aligned boxes. The box is kept twice: the minimum and maximum corners,
// then a second copy of both that every operation changing the box keeps equal
// to the first. The plane test, the corner list and the debug drawing read the
// second copy. An empty box has every minimum component +1000000 and every
// maximum component -1000000.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"

inline constexpr float VN_AABB_EMPTY_MIN = 1000000.0f;
inline constexpr float VN_AABB_EMPTY_MAX = -1000000.0f;

// A box given as its centre (x, y, z) followed by its half extents (x, y, z).
struct VnCentreExtent
{
    float afCentre[3];
    float afExtent[3];
};

class VnAabb
{
public:
    VnVector4 m_vMin;
    VnVector4 m_vMax;
    VnVector4 m_vMin2; // second copy, equal to m_vMin
    VnVector4 m_vMax2; // second copy, equal to m_vMax

    VnAabb() = default; // uninitialised; call SetEmpty

    // Every minimum +1000000, every maximum -1000000, w 0, both copies.
    VnAabb& SetEmpty();
    // Sets both copies to the box from minimum to maximum (w 0).
    VnAabb& Set(const VnVector4& vMin, const VnVector4& vMax);
    // Grows the box to contain the point (x, y, z); both copies updated.
    VnAabb& AddPoint(const VnVector4& point);
    // Grows the box to contain centre + extent, then centre - extent.
    VnAabb& AddCentreExtent(const VnCentreExtent& box);
    // The eight corners: (lo, lo, lo), (lo, hi, lo), (lo, lo, hi), (lo, hi, hi),
    // (hi, lo, hi), (hi, hi, hi), (hi, lo, lo), (hi, hi, lo); w = 0.
    void GetCorners(VnVector4 aOut[8]) const;
    // 0 when the box lies wholly behind one of the planes (normal x, y, z and
    // distance d); 3 when it is wholly in front of at least one plane and
    // behind none; otherwise 2. No planes: 2.
    int ClassifyPlanes(uint32_t uiCount, const VnVector4* pPlanes) const;
    // 1 when min < p < max on all three axes of the second copy.
    int ContainsStrict(const VnVector4& point) const;
    // The 12 edges scaled by fScale about the centre, through the debug line
    // drawer; nothing is drawn when none is installed.
    void DebugDraw(uint32_t uiColour, float fScale) const;
    // An empty box, AddCentreExtent, DebugDraw.
    static void DebugDrawBounds(const VnCentreExtent& box, uint32_t uiColour, float fScale);
};

static_assert(sizeof(VnAabb) == 64, "a box is four vectors");
