#include "render/core/VnFrustum.h"

#include <cmath>

#include "core/log/VnLog.h"

namespace
{

constexpr float kSmallestNear = 0.001f;
constexpr float kOpenReach = 1000.0f;

// The unit corners in corner order: (-x, -y), (-x, +y), (+x, +y), (+x, -y).
constexpr float s_aafUnitCorners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};

// Which corners make each closed-volume plane: the edges are a - m and b - m,
// and the plane passes through m.
struct PlaneCorners
{
    int a, m, b;
};
constexpr PlaneCorners s_aPlaneCorners[6] = {
    {0, 1, 4}, // local -x side
    {6, 2, 3}, // local +x side
    {1, 2, 6}, // top
    {3, 0, 4}, // bottom
    {4, 5, 6}, // near
    {1, 0, 2}, // far
};

void NormaliseIfLong(VnVector4& v)
{
    const float fLength = v.Length3();
    if (fLength > VN_EPSILON) v *= 1.0f / fLength;
}

VnVector4 WithoutW(const VnVector4& v) { return VnVector4(v.x, v.y, v.z, 0.0f); }

} // namespace

VnFrustum::VnFrustum()
{
    for (VnVector4& plane : m_aPlanes) plane.SetZero();
    for (VnVector4& corner : m_aCorners) corner.SetZero();
    m_vEye.SetZero();
    Reset();
}

VnFrustum::VnFrustum(const VnFrustum& other) { *this = other; }

VnFrustum& VnFrustum::operator=(const VnFrustum& other)
{
    for (uint32_t i = 0; i < MAX_PLANES; ++i) m_aPlanes[i] = other.m_aPlanes[i];
    m_Bounds.m_vMin = WithoutW(other.m_Bounds.m_vMin);
    m_Bounds.m_vMax = WithoutW(other.m_Bounds.m_vMax);
    m_Bounds.m_vMin2 = WithoutW(other.m_Bounds.m_vMin2);
    m_Bounds.m_vMax2 = WithoutW(other.m_Bounds.m_vMax2);
    for (uint32_t i = 0; i < MAX_CORNERS; ++i) m_aCorners[i] = WithoutW(other.m_aCorners[i]);
    m_uiPlaneCount = other.m_uiPlaneCount;
    m_uiCornerCount = other.m_uiCornerCount;
    m_vEye = WithoutW(other.m_vEye);
    m_iClosed = other.m_iClosed;
    return *this;
}

void VnFrustum::Reset()
{
    m_uiPlaneCount = 0;
    m_uiCornerCount = 0;
    m_aPlanes[0].SetZero();
    m_iClosed = 0;
    m_Bounds.SetEmpty();
}

void VnFrustum::UpdatePlanes()
{
    m_vEye.w = 0.0f;
    m_Bounds.Set(m_vEye, m_vEye);

    if (m_iClosed) {
        for (uint32_t i = 0; i < 6; ++i) {
            const PlaneCorners& pc = s_aPlaneCorners[i];
            const VnVector4& p = m_aCorners[pc.m];
            VnVector4 u = WithoutW(m_aCorners[pc.a] - p);
            VnVector4 v = WithoutW(m_aCorners[pc.b] - p);
            if (u.LengthSq3() < VN_EPSILON_SQ || v.LengthSq3() < VN_EPSILON_SQ) {
                m_aPlanes[i].Set(0.0f, 0.0f, 1.0f, 0.0f);
                continue;
            }
            NormaliseIfLong(u);
            NormaliseIfLong(v);
            VnVector4 n = u.Cross3(v);
            if (n.LengthSq3() >= VN_EPSILON_SQ) NormaliseIfLong(n);
            m_aPlanes[i].Set(n.x, n.y, n.z, -n.Dot3(p));
        }
        // A left-right turned matrix (a mirror's camera) winds the corners the
        // other way and would leave every plane facing out: the middle of the
        // volume must lie on each plane's inner side.
        VnVector4 vMiddle(0.0f, 0.0f, 0.0f, 0.0f);
        for (uint32_t i = 0; i < 8; ++i) vMiddle = vMiddle + WithoutW(m_aCorners[i]) * 0.125f;
        const VnVector4& rFirst = m_aPlanes[0];
        if (rFirst.x * vMiddle.x + rFirst.y * vMiddle.y + rFirst.z * vMiddle.z + rFirst.w < 0.0f)
            for (uint32_t i = 0; i < 6; ++i) m_aPlanes[i] = m_aPlanes[i] * -1.0f;
        // The box of a closed volume is that of its corners alone.
        m_Bounds.SetEmpty();
        for (uint32_t i = 0; i < 8; ++i) m_Bounds.AddPoint(m_aCorners[i]);
        m_uiPlaneCount = 6;
        m_uiCornerCount = 8;
        return;
    }

    // Open volume: one plane through the eye per edge of the portal polygon.
    if (m_uiCornerCount > MAX_CORNERS) {
        VnLog("View volume: %u corners given, only %u are used", m_uiCornerCount, MAX_CORNERS);
        m_uiCornerCount = MAX_CORNERS;
    }
    const uint32_t k = m_uiCornerCount;
    m_uiPlaneCount = 0;
    for (uint32_t i = 0; i < k; ++i) {
        const uint32_t j = (i + 1) % k;
        const VnVector4& ci = m_aCorners[i];
        const VnVector4& cj = m_aCorners[j];
        const VnVector4 n = WithoutW(cj - m_vEye).Cross3(WithoutW(ci - cj));
        const float fLengthSq = n.LengthSq3();
        VnVector4& plane = m_aPlanes[m_uiPlaneCount++];
        if (fLengthSq < VN_EPSILON_SQ || !std::isfinite(fLengthSq)) {
            // A degenerate edge (repeated corner, or an edge in line with the
            // eye) bounds nothing: a zero plane keeps every point inside.
            plane.SetZero();
        } else {
            const VnVector4 nn = n * (1.0f / std::sqrt(fLengthSq));
            plane.Set(nn.x, nn.y, nn.z, -nn.Dot3(m_vEye));
        }
        VnVector4 dir = WithoutW(ci - m_vEye);
        NormaliseIfLong(dir);
        m_Bounds.AddPoint(m_vEye + dir * kOpenReach);
    }
}

int VnFrustum::ClipSegment(const VnVector4& start, const VnVector4& end, VnVector4& outStart, VnVector4& outEnd) const
{
    VnVector4 s = start;
    VnVector4 e = end;
    const uint32_t uiCount = m_uiPlaneCount < MAX_PLANES ? m_uiPlaneCount : MAX_PLANES;
    for (uint32_t i = 0; i < uiCount; ++i) {
        VnVector4 crossing;
        const int iSides = VnPlane::ClipSegment(s, e, crossing, m_aPlanes[i]);
        if (iSides == 0) return 0;
        if (iSides == VnPlane::START_INSIDE)
            e = crossing;
        else if (iSides == VnPlane::END_INSIDE)
            s = crossing;
    }
    outStart = WithoutW(s);
    outEnd = WithoutW(e);
    return 1;
}

int VnFrustum::ContainsPoint(const VnVector4& point) const
{
    const uint32_t uiCount = m_uiPlaneCount < MAX_PLANES ? m_uiPlaneCount : MAX_PLANES;
    for (uint32_t i = 0; i < uiCount; ++i) {
        if (VnPlane::Distance(m_aPlanes[i], point) < 0.0f) return 0;
    }
    return 1;
}

void VnBuildFrustumCorners(VnVector4 aOut[8], const VnVector4& vNear, const VnVector4& vFar, int iUseViewport,
                           const VnVector4* pViewport)
{
    float sx = 1.0f, sy = 1.0f, sz = 1.0f;
    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
    if (iUseViewport && pViewport != nullptr && pViewport->z != 0.0f && pViewport->w != 0.0f) {
        const VnVector4& vp = *pViewport; // x, y, width, height
        sx = vp.z;
        sy = vp.w;
        ox = 1.0f - vp.z - 2.0f * vp.x;
        oy = 1.0f - vp.w - 2.0f * vp.y;
    }
    const bool bTinyNear = vNear.x < kSmallestNear;
    for (int i = 0; i < 4; ++i) {
        const float ax = sx * s_aafUnitCorners[i][0] + ox;
        const float ay = sy * s_aafUnitCorners[i][1] + oy;
        const float az = sz + oz;
        aOut[i].Set(ax * vFar.x, ay * vFar.y, az * vFar.z, 0.0f);
        if (bTinyNear) {
            aOut[i + 4].Set(ax * kSmallestNear, ay * kSmallestNear, az * kSmallestNear, 0.0f);
        } else {
            aOut[i + 4].Set(ax * vNear.x, ay * vNear.y, az * vNear.z, 0.0f);
        }
    }
}
