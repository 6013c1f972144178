/*
 * Tests whether a point lies in a control's circle, rectangle or polygon, with the circle and
 * rectangle centred on the origin and their edges counted as inside. The polygon takes its width
 * from its points instead of m_fSize.
 */
#include "game/ui/VnAdventureGame_TolvarBound.h"

#include <cmath>
#include <cstring>

#include "core/maths/VnMathUtil.h"

int VnAdventureGame_TolvarBoundCircle::HitTest(float fX, float fY) const
{
    return std::sqrt(fX * fX + fY * fY) <= m_fSize ? 1 : 0;
}

int VnAdventureGame_TolvarBoundRect::HitTest(float fX, float fY) const
{
    return (-m_fSize <= fX && fX <= m_fSize && -m_fHalfHeight <= fY && fY <= m_fHalfHeight) ? 1 : 0;
}

void VnAdventureGame_TolvarBoundPoly::SetPoints(const VnBoundPoint* pPoints)
{
    m_fSize = 0.0f;
    m_iCount = POINT_COUNT;
    // A non-null array must hold as many points as m_aPoints, since the whole array is copied.
    if (pPoints)
        std::memcpy(m_aPoints, pPoints, sizeof(m_aPoints));
    else
        std::memset(m_aPoints, 0, sizeof(m_aPoints));
}

float VnAdventureGame_TolvarBoundPoly::GetMinX() const
{
    if (m_iCount <= 0) return 0.0f;
    float f = m_aPoints[0].x;
    for (int i = 1; i < m_iCount; ++i) f = std::fmin(f, m_aPoints[i].x);
    return f;
}

float VnAdventureGame_TolvarBoundPoly::GetSize() const
{
    if (m_iCount <= 0) return 0.0f;
    float fMax = m_aPoints[0].x;
    for (int i = 1; i < m_iCount; ++i) fMax = std::fmax(fMax, m_aPoints[i].x);
    return fMax - GetMinX();
}

int VnAdventureGame_TolvarBoundPoly::HitTest(float fX, float fY) const
{
    // A horizontal line from 5 units left of the polygon to the point crosses the outline an odd
    // number of times when the point is inside. For a square from 0 to 10, (4, 5) crosses once and
    // hits, while (12, 5) crosses twice and misses.
    const float fX0 = GetMinX() - 5.0f;
    int iCrossings = 0;
    for (int i = 0; i < m_iCount; ++i) {
        const VnBoundPoint& a = m_aPoints[i];
        // The modulo joins the last point back to the first, closing the outline.
        const VnBoundPoint& b = m_aPoints[(i + 1) % m_iCount];
        if (VnSegmentsIntersect2D(fX0, fY, fX, fY, a.x, a.y, b.x, b.y)) ++iCrossings;
    }
    return (iCrossings & 1) ? 1 : 0;
}
