// Contacts between two convex shapes through Bullet's pair detector (GJK
// with the Voronoi simplex solver, then the GJK-EPA penetration solver),
// driven by our shapes' own support functions.
#pragma once

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"

class VnConvexShape;

struct VnConvexContact
{
    VnVector4 pointA; // deepest point of A inside B, world space
    VnVector4 pointB; // deepest point of B inside A, world space
    VnVector4 normal; // unit, from B towards A
    float depth;      // positive while the shapes penetrate
};

// Whether the two shapes at their world transforms penetrate; when they do,
// the witness points, normal and depth are written. Transforms that are not
// finite numbers answer false.
bool VnConvexPenetration(const VnConvexShape& a, const VnMatrix44& ma, const VnConvexShape& b, const VnMatrix44& mb,
                         VnConvexContact& out);
