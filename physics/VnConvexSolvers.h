// Contacts between two convex shapes through Bullet's pair detector (GJK
// with the Voronoi simplex solver, then the GJK-EPA penetration solver),
// driven by our shapes' own support functions.
#pragma once

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"

class VnBoxShape;
class VnConvexShape;

struct VnConvexContact
{
    VnVector4 pointA; // deepest point of A inside B, world space
    VnVector4 pointB; // deepest point of B inside A, world space
    VnVector4 normal; // unit, from B towards A
    float depth;      // positive while the shapes penetrate
};

// The contact of one shape of the pair with the other, written in the pair's
// order: onShape and onOther are their points, n the normal from the other
// towards the shape; when the shape is B the points swap and the normal turns.
inline void VnSetPairContact(VnConvexContact& out, bool bShapeIsA, const VnVector4& onShape, const VnVector4& onOther,
                             const VnVector4& n, float fDepth)
{
    out.depth = fDepth;
    if (bShapeIsA) {
        out.pointA = onShape;
        out.pointB = onOther;
        out.normal = n;
    } else {
        out.pointA = onOther;
        out.pointB = onShape;
        out.normal = VnVector4(-n.x, -n.y, -n.z);
    }
}

// Whether the two shapes at their world transforms penetrate; when they do,
// the witness points, normal and depth are written. Transforms that are not
// finite numbers answer false.
bool VnConvexPenetration(const VnConvexShape& a, const VnMatrix44& ma, const VnConvexShape& b, const VnMatrix44& mb,
                         VnConvexContact& out);

// Two boxes by their separating axes (the three face normals of each and the
// nine crosses of an edge of each): the axis of least overlap is the normal,
// face axes kept unless an edge pair is clearly shallower, and the witness
// points are the deepest vertex (or the middle of the deepest edge or face)
// or the closest points of the two edges. The same answer as the pair
// detector's for boxes, without its iterations.
bool VnBoxBoxPenetration(const VnBoxShape& a, const VnMatrix44& ma, const VnBoxShape& b, const VnMatrix44& mb,
                         VnConvexContact& out);
