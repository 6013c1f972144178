// The crossing tests of trigger volumes: does the segment from a to b cross a
// shape placed by a world matrix (rows X, Y, Z and the centre o) in the
// authored direction? Distances to the shape's plane use the unnormalised Z
// row: n.x - n.o. The crossing point is kept for callers that want it.
#pragma once

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"

namespace VnTriggerShapes
{
// Plane through o across Z: a crossing from the front (distance >= +0.0) to
// the back; from the back to the front only with bBothWays.
bool Plane(const VnMatrix44& m, const VnVector4& a, const VnVector4& b, bool bBothWays, VnVector4* pHit = nullptr);
// The plane test, then the crossing point strictly within fRadius of o.
bool Disk(const VnMatrix44& m, float fRadius, const VnVector4& a, const VnVector4& b, bool bBothWays);
// The plane test, then the crossing point within the rectangle reaching
// fHalfWidth along X and fHalfHeight along Y to each side of o (edges included).
bool Quad(const VnMatrix44& m, float fHalfWidth, float fHalfHeight, const VnVector4& a, const VnVector4& b,
          bool bBothWays);
// Entering, leaving (with bBothWays) or passing through the sphere of
// fRadius around o; a start inside never crosses without bBothWays.
bool Sphere(const VnMatrix44& m, float fRadius, const VnVector4& a, const VnVector4& b, bool bBothWays);
} // namespace VnTriggerShapes
