#include "logic/VnTriggerShapes.h"

#include <cmath>

namespace VnTriggerShapes
{
bool Plane(const VnMatrix44& m, const VnVector4& a, const VnVector4& b, bool bBothWays, VnVector4* pHit)
{
    const VnVector4& n = m.vRowZ;
    const float fOrigin = n.Dot3(m.vTran);
    const float da = n.Dot3(a) - fOrigin;
    const float db = n.Dot3(b) - fOrigin;
    // The sign bit decides the side, so +0.0 lies in front.
    if (da == db || std::signbit(da) == std::signbit(db)) return false;
    if (std::signbit(da) && !bBothWays) return false;
    if (pHit) {
        const float fA = std::fabs(da);
        const VnVector4 hit = a + (b - a) * (fA / (fA + std::fabs(db)));
        *pHit = VnVector4(hit.x, hit.y, hit.z, 0.0f);
    }
    return true;
}

bool Disk(const VnMatrix44& m, float fRadius, const VnVector4& a, const VnVector4& b, bool bBothWays)
{
    VnVector4 hit;
    if (!Plane(m, a, b, bBothWays, &hit)) return false;
    const VnVector4 d = hit - m.vTran;
    return fRadius * fRadius > d.Dot3(d);
}

bool Quad(const VnMatrix44& m, float fHalfWidth, float fHalfHeight, const VnVector4& a, const VnVector4& b,
          bool bBothWays)
{
    VnVector4 hit;
    if (!Plane(m, a, b, bBothWays, &hit)) return false;
    const VnVector4 corner = m.vTran + m.vRowX * fHalfWidth + m.vRowY * fHalfHeight;
    const VnVector4 d = corner - hit;
    const float u = m.vRowX.Dot3(d);
    const float v = m.vRowY.Dot3(d);
    return u >= 0.0f && u <= 2.0f * fHalfWidth && v >= 0.0f && v <= 2.0f * fHalfHeight;
}

bool Sphere(const VnMatrix44& m, float fRadius, const VnVector4& a, const VnVector4& b, bool bBothWays)
{
    const float fR2 = fRadius * fRadius;
    const VnVector4 wa = a - m.vTran;
    const VnVector4 wb = b - m.vTran;
    const bool bInA = fR2 > wa.Dot3(wa);
    const bool bInB = fR2 > wb.Dot3(wb);
    if (bInA && !bBothWays) return false;
    if (bInA != bInB) return true;
    if (bInA) return false;
    // Both outside: does the segment pass through?
    const VnVector4 step = b - a;
    const float fLength2 = step.Dot3(step);
    if (fLength2 <= 1e-7f) return false;
    const float fLength = std::sqrt(fLength2);
    if (fLength <= 1.1920929e-7f) return false;
    const VnVector4 d = step * (1.0f / fLength);
    const float t0 = -wa.Dot3(d);
    const VnVector4 closest = wa + d * t0;
    const float q = fR2 - closest.Dot3(closest);
    if (q <= 0.0f) return false;
    // The line enters the sphere at t; only an entry on the segment itself
    // is a crossing (one behind the start would fire for a node moving away).
    const float t = t0 - std::sqrt(q);
    return t >= 0.0f && t <= fLength;
}
} // namespace VnTriggerShapes
