/*
 * Decides whether a point, given relative to its control's position, lies in a circle, a rectangle
 * or a polygon. The circle and the rectangle compare it with their stored sizes, borders included.
 * The polygon counts how many of its edges a horizontal segment meets on its way to the point and
 * answers inside when that count is odd.
 */
#include "game/ui/screens/VnAdventureGame_TolvarBound.h"

#include <cmath>
#include <cstring>

namespace
{
// The hit areas' own segment test: each segment's ends lie on opposite sides
// of the other's line or on it, both ways. Unlike the engine's general test, a
// touch counts, so a point exactly on an edge crosses that edge.
bool SegmentsCrossOrTouch(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4)
{
    // The sign of a cross product tells which side of the line a point lies on and zero means on
    // it, so only two strictly equal signs rule a crossing out.
    const float fDx = fX2 - fX1, fDy = fY2 - fY1;
    const float s3 = (fY3 - fY1) * fDx - fDy * (fX3 - fX1);
    const float s4 = (fY4 - fY1) * fDx - fDy * (fX4 - fX1);
    if ((s3 > 0.0f && s4 > 0.0f) || (s3 < 0.0f && s4 < 0.0f)) return false;
    const float fEx = fX4 - fX3, fEy = fY4 - fY3;
    const float s1 = (fY1 - fY3) * fEx - fEy * (fX1 - fX3);
    const float s2 = (fY2 - fY3) * fEx - fEy * (fX2 - fX3);
    return !((s1 > 0.0f && s2 > 0.0f) || (s1 < 0.0f && s2 < 0.0f));
}
} // namespace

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
    // Begins left of the leftmost point and so outside the polygon: with a smallest x of -20 the
    // segment starts at -25.
    const float fX0 = GetMinX() - 5.0f;
    int iCrossings = 0;
    for (int i = 0; i < m_iCount; ++i) {
        const VnBoundPoint& a = m_aPoints[i];
        // The remainder joins the last point back to the first, closing the outline.
        const VnBoundPoint& b = m_aPoints[(i + 1) % m_iCount];
        if (SegmentsCrossOrTouch(fX0, fY, fX, fY, a.x, a.y, b.x, b.y)) ++iCrossings;
    }
    return (iCrossings & 1) ? 1 : 0;
}
