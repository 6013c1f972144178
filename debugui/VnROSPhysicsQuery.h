// The overlay's way to the physics world: the edit window's entity pick,
// surface pick and Control snap cast rays through an object the application
// installs, so the overlay itself does not depend on the physics library.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"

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

class VnROSPhysicsQuery
{
public:
    virtual ~VnROSPhysicsQuery() = default;
    // The world query's nearest hit along from -> from + delta among bodies of the category mask.
    virtual bool CastWorldRay(const VnVector4& from, const VnVector4& delta, uint32_t uiCategoryMask,
                              VnROSRayResult& out) = 0;
    // A ray probe: one-sided, every surface, no body ignored; the hit point.
    virtual bool CastProbe(const VnVector4& from, const VnVector4& delta, uint32_t uiCategoryMask,
                           VnVector4& point) = 0;
};

// The installed query (none: the picks and the snap leave everything as it is).
void VnROSSetPhysicsQuery(VnROSPhysicsQuery* pQuery);
VnROSPhysicsQuery* VnROSGetPhysicsQuery();
