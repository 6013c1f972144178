// Planes (a, b, c, d): a point p is on the non-negative side when
// a p.x + b p.y + c p.z + d >= 0.
#pragma once

#include "core/maths/VnVector4.h"

class VnPlane
{
public:
    // Bits of the ClipSegment result.
    enum : int
    {
        START_INSIDE = 1,
        END_INSIDE = 2
    };

    // Bit 0 when start is on the non-negative side, bit 1 when end is. When
    // exactly one of them is, crossing receives the point where the segment
    // meets the plane (w 0); otherwise crossing is not written.
    static int ClipSegment(const VnVector4& start, const VnVector4& end, VnVector4& crossing, const VnVector4& plane);

    // a x + b y + c z + d.
    static float Distance(const VnVector4& plane, const VnVector4& point)
    {
        return plane.x * point.x + plane.y * point.y + plane.z * point.z + plane.w;
    }
};
