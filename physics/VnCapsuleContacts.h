// Capsule contacts worked out from the capsule's core segment: against a mesh
// triangle, a box, a ball or another capsule, by closest points while the core
// stays outside the other shape and by separating axes once it is inside,
// without the iterations of GJK and EPA.
#pragma once

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "physics/VnConvexSolvers.h"

class VnCapsuleShape;
class VnConvexShape;

// Whether one of the two is a capsule and the other a triangle, box, ball or capsule.
bool VnIsCapsulePair(const VnConvexShape& a, const VnConvexShape& b);

// The capsule's core segment in world space, from its lower end to its upper.
void VnCapsuleSegment(const VnCapsuleShape& capsule, const VnMatrix44& m, VnVector4& lower, VnVector4& upper);

// As VnConvexPenetration for a capsule pair: 1 with the witness points, the
// normal from B towards A and the depth written; 0 when the shapes are apart
// or a transform is not made of finite numbers; -1 when the direct answer has
// no direction (a degenerate triangle, two round cores through each other)
// and the general solver is to be asked.
int VnCapsulePenetration(const VnConvexShape& a, const VnMatrix44& ma, const VnConvexShape& b, const VnMatrix44& mb,
                         VnConvexContact& out);
