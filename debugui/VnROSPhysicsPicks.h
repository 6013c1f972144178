// The overlay's rays into the physics world: the edit window's entity pick,
// surface pick and Control snap cast them into the physics manager's
// collision world. Without a physics manager nothing is hit, and the picks and
// the snap leave everything as it is.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"

class CollisionQuery;
class VnNodeBase;

struct VnROSRayResult
{
    VnVector4 m_Point{0, 0, 0, 0};
    // The hit triangle's corners, when the hit was on a mesh triangle.
    VnVector4 m_Corners[3];
    bool m_bTriangle = false;
    // The node the hit body is attached to (none for bodies without one).
    VnNodeBase* m_pNode = nullptr;
};

// The world query's nearest hit along from -> from + delta among bodies of
// the category mask: in the physics manager's world, or in the world given.
bool VnROSCastWorldRay(const VnVector4& from, const VnVector4& delta, uint32_t uiCategoryMask, VnROSRayResult& out);
bool VnROSCastWorldRay(CollisionQuery& world, const VnVector4& from, const VnVector4& delta, uint32_t uiCategoryMask,
                       VnROSRayResult& out);
// A ray probe in the physics manager's world: one-sided, every surface, no
// body ignored; the hit point.
bool VnROSCastProbe(const VnVector4& from, const VnVector4& delta, uint32_t uiCategoryMask, VnVector4& point);
