/*
 * Builds, grows and queries axis-aligned boxes. Changes are made to the first pair of corners and
 * then copied to the second, which the queries and the drawing read, so code that writes m_vMin or
 * m_vMax directly must update the copies too. A box grown from points has to start from SetEmpty
 * or Set.
 */
#include "core/maths/VnAabb.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"

VnAabb& VnAabb::SetEmpty()
{
    m_vMin.Set(VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, 0.0f);
    m_vMax.Set(VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, 0.0f);
    m_vMin2 = m_vMin;
    m_vMax2 = m_vMax;
    return *this;
}

VnAabb& VnAabb::Set(const VnVector4& vMin, const VnVector4& vMax)
{
    m_vMin.Set(vMin.x, vMin.y, vMin.z, 0.0f);
    m_vMax.Set(vMax.x, vMax.y, vMax.z, 0.0f);
    m_vMin2 = m_vMin;
    m_vMax2 = m_vMax;
    return *this;
}

VnAabb& VnAabb::AddPoint(const VnVector4& point)
{
    // Two separate tests, not an else-if: the first point added to an empty box must set both
    // ends, as x = 5 is below 1000000 and above -1000000. A NaN component fails both and leaves
    // its axis unchanged.
    for (int i = 0; i < 3; ++i) {
        if (point.v[i] < m_vMin.v[i]) m_vMin.v[i] = point.v[i];
        if (point.v[i] > m_vMax.v[i]) m_vMax.v[i] = point.v[i];
    }
    m_vMin.w = 0.0f;
    m_vMax.w = 0.0f;
    m_vMin2 = m_vMin;
    m_vMax2 = m_vMax;
    return *this;
}

VnAabb& VnAabb::AddCentreExtent(const VnCentreExtent& box)
{
    const float* c = box.afCentre;
    const float* e = box.afExtent;
    // AddPoint compares each axis by itself, so a negative extent gives the same box as a positive
    // one.
    AddPoint(VnVector4(c[0] + e[0], c[1] + e[1], c[2] + e[2], 0.0f));
    AddPoint(VnVector4(c[0] - e[0], c[1] - e[1], c[2] - e[2], 0.0f));
    return *this;
}

void VnAabb::GetCorners(VnVector4 aOut[8]) const
{
    const VnVector4& lo = m_vMin2;
    const VnVector4& hi = m_vMax2;
    // DebugDraw's edge table indexes the corners in this order, so the two must change together.
    aOut[0].Set(lo.x, lo.y, lo.z, 0.0f);
    aOut[1].Set(lo.x, hi.y, lo.z, 0.0f);
    aOut[2].Set(lo.x, lo.y, hi.z, 0.0f);
    aOut[3].Set(lo.x, hi.y, hi.z, 0.0f);
    aOut[4].Set(hi.x, lo.y, hi.z, 0.0f);
    aOut[5].Set(hi.x, hi.y, hi.z, 0.0f);
    aOut[6].Set(hi.x, lo.y, lo.z, 0.0f);
    aOut[7].Set(hi.x, hi.y, lo.z, 0.0f);
}

int VnAabb::ClassifyPlanes(uint32_t uiCount, const VnVector4* pPlanes) const
{
    if (uiCount == 0 || pPlanes == nullptr) return 2;
    bool bWhollyInFront = false;
    for (uint32_t i = 0; i < uiCount; ++i) {
        const VnVector4& plane = pPlanes[i];
        // p: the corner farthest along the normal; n: the nearest one.
        VnVector4 p, n;
        for (int k = 0; k < 3; ++k) {
            if (plane.v[k] >= 0.0f) {
                p.v[k] = m_vMax2.v[k];
                n.v[k] = m_vMin2.v[k];
            } else {
                p.v[k] = m_vMin2.v[k];
                n.v[k] = m_vMax2.v[k];
            }
        }
        // For a box with x from 0 to 2 and plane (1, 0, 0, d): d = -3 gives far -1, so 0 is
        // returned; d = -1 gives far 1 and near -1, a straddle; d = 1 gives near 1, wholly in
        // front.
        const float fFar = plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
        if (fFar < 0.0f) return 0;
        const float fNear = plane.x * n.x + plane.y * n.y + plane.z * n.z + plane.w;
        // The loop goes on, since a later plane may still have the box behind it and return 0.
        if (fNear >= 0.0f) bWhollyInFront = true;
    }
    return bWhollyInFront ? 3 : 2;
}

int VnAabb::ContainsStrict(const VnVector4& point) const
{
    for (int k = 0; k < 3; ++k) {
        // A point on a face is outside, and the negated test makes a NaN component answer 0 as
        // well.
        if (!(m_vMin2.v[k] < point.v[k] && point.v[k] < m_vMax2.v[k])) return 0;
    }
    return 1;
}

void VnAabb::DebugDraw(uint32_t uiColour, float fScale) const
{
    if (!VnSeams::HasDebugLines()) return;
    VnDebugLineDrawer* pDrawer = &VnSeams::DebugLines();

    VnVector4 aCorners[8];
    GetCorners(aCorners);
    const VnVector4 vCentre = (m_vMin2 + m_vMax2) * 0.5f;
    for (VnVector4& corner : aCorners) {
        corner = vCentre + (corner - vCentre) * fScale;
        corner.w = 0.0f;
    }

    // Corner pairs that differ in one axis: four edges along y, z and x each.
    static constexpr int s_aiEdges[24] = {0, 1, 2, 3, 4, 5, 6, 7,  // along y
                                          0, 2, 1, 3, 6, 4, 7, 5,  // along z
                                          0, 6, 1, 7, 2, 4, 3, 5}; // along x
    VnVector4 aPoints[24];
    for (int i = 0; i < 24; ++i) aPoints[i] = aCorners[s_aiEdges[i]];
    pDrawer->DrawLineListColour(uiColour, aPoints, 24);
}

void VnAabb::DebugDrawBounds(const VnCentreExtent& box, uint32_t uiColour, float fScale)
{
    VnAabb aabb;
    aabb.SetEmpty();
    aabb.AddCentreExtent(box);
    aabb.DebugDraw(uiColour, fScale);
}
