/*
 * Builds and evaluates curves through control points, with a parameter that is a fraction of the
 * summed segment lengths or times. The order is Reset, one AddPoint call per point, Rebuild for
 * the first tangents and then Refine, because each step reads what the one before it stored.
 * Evaluation turns the fraction into a segment and a local parameter in FindSegmentFrom, then
 * interpolates on that segment, straight or as a cubic Hermite. Tangents are kept per unit of
 * length or time and are multiplied by the segment's length only when a point is evaluated.
 */
#include "anim/VnSplineCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/object/VnApplicationBase.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"

namespace
{
// Squared lengths below this count as zero; lengths at or below the float
// epsilon are not divided by.
constexpr float kTinySquared = 1.4210855e-14f;
constexpr float kEpsilon = 1.1920929e-7f;
// Points closer than this to the previous one are not added.
constexpr float kMinSpacing = 1e-6f;
// The spline node's DebugSampleStepTotal attribute has the same upper limit; raising that one
// alone would not draw more steps.
constexpr uint32_t kMaxDebugSteps = 3000;
constexpr uint32_t kPointColour = 0xFF00FF00u;
constexpr uint32_t kClosingColour = 0xFFFF0000u;

// The threshold is the square of kEpsilon, so a vector shorter than about 1.19e-7 measures exactly
// 0, which is the value SafeRatio tests for.
float Length(const VnVector4& v)
{
    const float fSq = v.LengthSq3();
    return fSq < kTinySquared ? 0.0f : std::sqrt(fSq);
}

// Returns a zero vector when v is too short to divide by. Rebuild needs this where the curve turns
// straight back on itself: the two directions cancel out and the tangent becomes zero instead of
// infinite.
VnVector4 Direction(const VnVector4& v)
{
    const float fLength = Length(v);
    if (fLength <= kEpsilon) return VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    return VnVector4(v.x / fLength, v.y / fLength, v.z / fLength, 0.0f);
}

VnVector4 NoW(const VnVector4& v) { return VnVector4(v.x, v.y, v.z, 0.0f); }

// a / b, or 0 when b is 0 (a degenerate segment adds nothing).
float SafeRatio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// Inlined into the samplers: the call was a fifth of a sample.
inline VnVector4 HermiteAt(const VnVector4& p0, const VnVector4& v0, const VnVector4& p1, const VnVector4& v1, float u)
{
    const float u2 = u * u;
    const float u3 = u2 * u;
    // (u^3, u^2, u, 1) times the basis rows (2,-2,1,1), (-3,3,-2,-1), (0,0,1,0), (1,0,0,0).
    const float a = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const float b = -2.0f * u3 + 3.0f * u2;
    const float c = u3 - 2.0f * u2 + u;
    const float d = u3 - u2;
    // At u = 0.5 the weights are a = b = 0.5, c = 0.125 and d = -0.125. a + b is 1 for every u, so
    // moving both end points moves the result by the same amount.
    return VnVector4(a * p0.x + b * p1.x + c * v0.x + d * v1.x, a * p0.y + b * p1.y + c * v0.y + d * v1.y,
                     a * p0.z + b * p1.z + c * v0.z + d * v1.z, 0.0f);
}
} // namespace

// v0 and v1 are derivatives by u over the whole segment. A tangent taken from a curve point is per
// unit of length and must first be multiplied by the segment length, as PointOnSegment does.
VnVector4 VnHermitePoint(const VnVector4& p0, const VnVector4& v0, const VnVector4& p1, const VnVector4& v1, float u)
{
    return HermiteAt(p0, v0, p1, v1, u);
}

VnSplineCurve::~VnSplineCurve() = default;

std::unique_ptr<VnSplineCurve> VnSplineCurve::Create(uint32_t uiType)
{
    switch (uiType) {
    case VN_SPLINE_LINEAR:
        return std::make_unique<VnSplineCurveLinear>();
    case VN_SPLINE_ROUNDED:
        return std::make_unique<VnSplineCurveRounded>();
    case VN_SPLINE_SMOOTHED:
        return std::make_unique<VnSplineCurveSmoothed>();
    case VN_SPLINE_TIME_STEPPED:
        return std::make_unique<VnSplineCurveTimeStepped>();
    default:
        return nullptr;
    }
}

// m_uiCount, not the size of the array, tells how many points are in use. The closed flag and the
// debug step count stay as they were; Rebuild sets the flag again.
void VnSplineCurve::Reset(uint32_t uiCapacity)
{
    m_aPoints.assign(uiCapacity, VnSplinePoint());
    m_uiCount = 0;
    m_fMarker = 0.0f;
    m_fTotal = 0.0f;
    m_lastElement.Release();
}

// The time is dropped here, so a caller can pass one for any kind of curve; only TimeStepped
// overrides this method and uses it.
int VnSplineCurve::AddPoint(const VnVector4& position, VnSgTransformNode* pElement, float, float fFovX, float fFovY)
{
    return AddDistancePoint(position, pElement, fFovX, fFovY);
}

int VnSplineCurve::AddDistancePoint(const VnVector4& position, VnSgTransformNode* pElement, float fFovX, float fFovY)
{
    return AddTimedPoint(position, pElement, -1.0f, fFovX, fFovY);
}

// fTime belongs to the segment that arrives at this point, so it is stored in the previous point,
// and the first point's time has no effect. Times 9, 2 and 3 give starts of 0, 2 and 5 and a total
// of 5.
int VnSplineCurve::AddTimedPoint(const VnVector4& position, VnSgTransformNode* pElement, float fTime, float fFovX,
                                 float fFovY)
{
    // A negative time stands for "the distance" (the distance-weighted kinds).
    if (m_uiCount > 0) {
        const float d = Length(m_aPoints[m_uiCount - 1].m_vPosition - position);
        // Nothing has been changed yet at this return, so a rejected point leaves the curve as it
        // was and its time is not added to the total either.
        if (d <= kMinSpacing) return 0;
        const float fSegment = fTime < 0.0f ? d : fTime;
        m_aPoints[m_uiCount - 1].m_fSegmentLength = fSegment;
        m_fTotal += fSegment;
    } else {
        m_fTotal = 0.0f;
    }
    // The owner sizes the array; a curve given more points than room still takes them.
    if (m_uiCount >= m_aPoints.size()) m_aPoints.resize(m_uiCount + 1);
    VnSplinePoint& point = m_aPoints[m_uiCount];
    // The fresh point has segment length 0. FindSegmentFrom takes that value on the last point as
    // the sign that no segment leaves it. Without an element the frame stays the identity and the
    // fields of view stay 60, whatever was passed.
    point = VnSplinePoint();
    if (pElement) {
        point.m_frame = *pElement->GetLocalMatrix();
        point.m_qFrame.FromMatrix(point.m_frame);
        point.m_fFovX = fFovX;
        point.m_fFovY = fFovY;
    }
    point.m_vPosition = NoW(position);
    point.m_fStart = m_fTotal;
    ++m_uiCount;
    // Holds the element of the newest point, or null. Sample tests it before it gives out a frame
    // for a curve of one or two points.
    m_lastElement = pElement;
    return 1;
}

// The tangent at the start of segment i that makes the curve's second derivative zero there: (3 *
// chord / length - next tangent) / 2. On a straight segment of length 2 whose next tangent has
// size 1 this is (3 - 1) / 2 = 1, so a straight run keeps its unit speed.
VnVector4 VnSplineCurve::GetStartVelocity(uint32_t i) const
{
    const uint32_t uiNext = Next(i);
    const float fInv = SafeRatio(1.0f, m_aPoints[i].m_fSegmentLength);
    return NoW(
        ((m_aPoints[uiNext].m_vPosition - m_aPoints[i].m_vPosition) * (3.0f * fInv) - m_aPoints[uiNext].m_vTangent) *
        0.5f);
}

// The mirror of GetStartVelocity for the segment that ends at i, made from the previous point's
// tangent and that point's segment length.
VnVector4 VnSplineCurve::GetEndVelocity(uint32_t i) const
{
    const uint32_t uiPrev = Prev(i);
    const float fInv = SafeRatio(1.0f, m_aPoints[uiPrev].m_fSegmentLength);
    return NoW(
        ((m_aPoints[i].m_vPosition - m_aPoints[uiPrev].m_vPosition) * (3.0f * fInv) - m_aPoints[uiPrev].m_vTangent) *
        0.5f);
}

// Call it once after the points are added and before Refine, which starts from these tangents and
// reads the closed flag. A second call on a closed curve without a Reset would add the closing
// length to the total again.
void VnSplineCurve::Rebuild(bool bClosed)
{
    m_bClosed = bClosed;
    const uint32_t n = m_uiCount;
    // With fewer than three points the flag is stored, but the tangents stay zero and no closing
    // length is added.
    if (n < 3) return;
    // The unit direction to the next point minus the unit direction to the previous one. Being of
    // equal length, they give a vector that splits the corner evenly: with the next point along +X
    // and the previous one along -Y it is (1, 1, 0), and about (0.707, 0.707, 0) once normalised.
    auto splitAngle = [&](uint32_t i) {
        const VnVector4& p = m_aPoints[i].m_vPosition;
        return Direction(m_aPoints[Next(i)].m_vPosition - p) - Direction(m_aPoints[Prev(i)].m_vPosition - p);
    };
    if (bClosed) {
        const float fClosing = Length(m_aPoints[n - 1].m_vPosition - m_aPoints[0].m_vPosition);
        // The last point now starts a real segment back to point 0. A square with sides of 1 goes
        // from a total of 3 to 4, and t = 0.875 gives distance 3.5, halfway along the closing
        // side.
        m_aPoints[n - 1].m_fSegmentLength = fClosing;
        m_fTotal += fClosing;
        for (uint32_t i = 1; i + 1 < n; ++i) m_aPoints[i].m_vTangent = Direction(splitAngle(i));
        m_aPoints[0].m_vTangent = GetStartVelocity(0);
        m_aPoints[n - 1].m_vTangent = GetEndVelocity(n - 1);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        VnVector4 v = NoW(splitAngle(i));
        const float fSq = v.LengthSq3();
        if (fSq >= kTinySquared) v = v * (1.0f / std::sqrt(fSq));
        m_aPoints[i].m_vTangent = NoW(v);
    }
}

// Averages the two velocities at a point, each weighted by the length of the other segment, so the
// shorter segment counts for more. With 1 before the point and 3 after it, the velocity from the
// segment before gets 3/4 and the one from the segment after gets 1/4. Two zero lengths give a
// zero tangent.
VnVector4 VnSplineCurve::Blend(uint32_t i, uint32_t a, uint32_t b) const
{
    const float fA = m_aPoints[a].m_fSegmentLength;
    const float fB = m_aPoints[b].m_fSegmentLength;
    const float fInv = SafeRatio(1.0f, fA + fB);
    return NoW((GetStartVelocity(i) * fA + GetEndVelocity(b) * fB) * fInv);
}

void VnSplineCurve::ComputeTangents()
{
    const uint32_t n = m_uiCount;
    if (n < 3) return;
    // Each tangent is written one step after the next one was computed, so
    // every new value is made from the tangents as they stood.
    if (!m_bClosed) {
        VnVector4 old = GetStartVelocity(0);
        for (uint32_t i = 1; i + 1 < n; ++i) {
            const VnVector4 fresh = Blend(i, i - 1, i);
            m_aPoints[i - 1].m_vTangent = old;
            old = fresh;
        }
        // Must come before the next line: GetEndVelocity reads the tangent of point n - 2, which
        // still has its value from before this pass.
        m_aPoints[n - 1].m_vTangent = GetEndVelocity(n - 1);
        m_aPoints[n - 2].m_vTangent = old;
        return;
    }
    // Starts with the new tangent of the last point, which the first turn of the loop stores,
    // since point 0 follows the last point on a closed curve.
    VnVector4 old = Blend(n - 1, n - 2, n - 1);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t b = i == n - 1 ? n - 2 : i;
        const uint32_t a = b == 0 ? n - 1 : b - 1;
        const VnVector4 fresh = Blend(i, a, b);
        m_aPoints[i == 0 ? n - 1 : i - 1].m_vTangent = old;
        old = fresh;
    }
}

// Shortens the tangent of a point where the speed changes, so that the curve does not swing out
// there. The end points of an open curve are left out, having a segment on one side only.
void VnSplineCurve::ConstrainTangents()
{
    const uint32_t n = m_uiCount;
    if (n < 3) return;
    const uint32_t uiFirst = m_bClosed ? 0 : 1;
    const uint32_t uiEnd = m_bClosed ? n : n - 1;
    for (uint32_t k = uiFirst; k < uiEnd; ++k) {
        const uint32_t uiPrev = Prev(k);
        const uint32_t uiNext = Next(k);
        const float r0 = SafeRatio(Length(m_aPoints[k].m_vPosition - m_aPoints[uiPrev].m_vPosition),
                                   m_aPoints[uiPrev].m_fSegmentLength);
        const float r1 =
            SafeRatio(Length(m_aPoints[uiNext].m_vPosition - m_aPoints[k].m_vPosition), m_aPoints[k].m_fSegmentLength);
        const float fSum = r0 + r1;
        // Equal speeds give 1 and leave the tangent alone; speeds of 1 and 3 give 4 * 3 / 16 =
        // 0.75. The factor does not exceed 1 beyond rounding, and it is 0 when either speed is 0.
        const float fScale = SafeRatio(4.0f * r0 * r1, fSum * fSum);
        m_aPoints[k].m_vTangent = NoW(m_aPoints[k].m_vTangent * fScale);
    }
}

void VnSplineCurveSmoothed::Refine()
{
    for (int i = 0; i < 3; ++i) ComputeTangents();
}

// The correction runs inside the loop, so the next smoothing pass works from tangents that are
// already scaled. Three passes followed by one correction would give another curve.
void VnSplineCurveTimeStepped::Refine()
{
    for (int i = 0; i < 3; ++i) {
        ComputeTangents();
        ConstrainTangents();
    }
}

void VnSplineCurve::FindSegment(float t, uint32_t& uiSegment, float& u) const
{
    ScanMark mark;
    FindSegmentFrom(t, mark, uiSegment, u);
}

// A distance exactly on a point belongs to the segment before it. With starts of 0, 2 and 5 and t
// = 0.4 the distance is 2, which gives segment 0 with u = 1. t is not clamped here: a negative t
// stays on segment 0 with a negative u.
void VnSplineCurve::FindSegmentFrom(float t, ScanMark& mark, uint32_t& uiSegment, float& u) const
{
    uiSegment = 0;
    u = 0.0f;
    const uint32_t n = m_uiCount;
    if (n == 0) return;
    const float d = m_fTotal * t;
    // Lengths are never negative, so every sum before the mark is at most the
    // mark's: a distance past it would have carried the scan past them all.
    uint32_t i = 0;
    // The test is strict because a distance equal to the mark's sum belongs to an earlier segment;
    // the scan then begins again at 0.
    if (mark.m_uiSegment > 0 && mark.m_uiSegment < n && d > mark.m_fSum) i = mark.m_uiSegment;
    // Each point keeps the sum of the segments before it, added in the order
    // a scan from the start adds them, so the comparisons see the same
    // numbers without a chain of additions.
    while (i + 1 < n && d > m_aPoints[i + 1].m_fStart) ++i;
    float fSum = m_aPoints[i].m_fStart;
    mark.m_uiSegment = i;
    mark.m_fSum = fSum;
    // Past the end of an open curve the scan stops on the last point, which has no segment, so the
    // one before it is used and u goes above 1. Two segments of 5 at t = 1.2 give distance 12,
    // segment 1 and u = (12 - 5) / 5 = 1.4. The mark keeps the position before this step back,
    // which PointAndDirection checks.
    if (i == n - 1 && n >= 2 && m_aPoints[n - 1].m_fSegmentLength == 0.0f) {
        --i;
        fSum -= m_aPoints[i].m_fSegmentLength;
    }
    uiSegment = i;
    u = SafeRatio(d - fSum, m_aPoints[i].m_fSegmentLength);
}

// Cubic kinds wrap t on a closed curve (2.25 becomes 0.25) and stop at 1 on an open one. The
// linear kind keeps t as given, so beyond 1 it runs on along its last segment.
VnVector4 VnSplineCurve::PointFrom(float t, ScanMark& mark, uint32_t& uiSegment, float& u, float& fUsed) const
{
    u = 0.0f;
    fUsed = t;
    if (m_uiCount == 0) {
        uiSegment = 0;
        return VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const bool bLinear = GetType() == VN_SPLINE_LINEAR;
    if (!bLinear) {
        if (m_bClosed) {
            if (t >= 1.0f) t = std::fmod(t, 1.0f);
        } else if (t > 1.0f) {
            t = 1.0f;
        }
    }
    fUsed = t;
    FindSegmentFrom(t, mark, uiSegment, u);
    return PointOnSegment(uiSegment, u, bLinear);
}

VnVector4 VnSplineCurve::PointOnSegment(uint32_t i, float u, bool bLinear) const
{
    const VnSplinePoint& a = m_aPoints[i];
    const VnSplinePoint& b = m_aPoints[Next(i)];
    if (bLinear) return NoW(a.m_vPosition + (b.m_vPosition - a.m_vPosition) * u);
    // Both tangents are scaled by this segment's own length, b's included, because both must be
    // derivatives by the u of this segment.
    return HermiteAt(a.m_vPosition, a.m_vTangent * a.m_fSegmentLength, b.m_vPosition, b.m_vTangent * a.m_fSegmentLength,
                     u);
}

VnVector4 VnSplineCurve::LinearPointAt(float t, uint32_t& uiSegment) const
{
    if (m_uiCount == 0) {
        uiSegment = 0;
        return VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    float u = 0.0f;
    FindSegment(t, uiSegment, u);
    const VnVector4& p0 = m_aPoints[uiSegment].m_vPosition;
    const VnVector4& p1 = m_aPoints[Next(uiSegment)].m_vPosition;
    return NoW(p0 + (p1 - p0) * u);
}

// Keep this and LinearPointAt in step with PointFrom. PointAndDirection subtracts the results of
// one path from the other, so a difference between them would turn the direction.
VnVector4 VnSplineCurve::CubicPointAt(float t, uint32_t& uiSegment) const
{
    if (m_uiCount == 0) {
        uiSegment = 0;
        return VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    if (m_bClosed) {
        // Below 1 the remainder is the fraction itself: the costly call is only needed past a lap.
        if (t >= 1.0f) t = std::fmod(t, 1.0f);
    } else if (t > 1.0f) {
        t = 1.0f;
    }
    float u = 0.0f;
    FindSegment(t, uiSegment, u);
    const VnSplinePoint& a = m_aPoints[uiSegment];
    const VnSplinePoint& b = m_aPoints[Next(uiSegment)];
    return HermiteAt(a.m_vPosition, a.m_vTangent * a.m_fSegmentLength, b.m_vPosition, b.m_vTangent * a.m_fSegmentLength,
                     u);
}

VnQuaternion VnSplineCurve::OrientationAt(float t, uint32_t& uiSegment) const
{
    if (m_uiCount == 0) {
        uiSegment = 0;
        return VnQuaternion::MakeIdentity();
    }
    float u = 0.0f;
    FindSegment(t, uiSegment, u);
    return OrientationOnSegment(uiSegment, u);
}

VnQuaternion VnSplineCurve::OrientationOnSegment(uint32_t i, float u) const
{
    const VnQuaternion& q0 = m_aPoints[i].m_qFrame;
    VnQuaternion q1 = m_aPoints[Next(i)].m_qFrame;
    // q and -q are the same rotation; changing the sign makes the blend take the shorter way
    // round.
    if (q0.Dot(q1) < 0.0f) q1 = VnQuaternion(-q1.x, -q1.y, -q1.z, -q1.w);
    VnQuaternion q(q0.x + (q1.x - q0.x) * u, q0.y + (q1.y - q0.y) * u, q0.z + (q1.z - q0.z) * u,
                   q0.w + (q1.w - q0.w) * u);
    // A straight blend of two unit quaternions is shorter than 1 between its ends, about 0.707
    // halfway when their dot product is 0, so it is scaled back to unit length.
    const float fSq = q.Dot(q);
    if (fSq >= kTinySquared) {
        const float fInv = 1.0f / std::sqrt(fSq);
        q = VnQuaternion(q.x * fInv, q.y * fInv, q.z * fInv, q.w * fInv);
    }
    return q;
}

// The negated test also sends a NaN total to 0, so there is no division by an empty length. A
// negative distance is not clamped and gives a negative fraction.
float VnSplineCurve::DistanceToFraction(float d) const
{
    if (!(m_fTotal > 0.0f)) return 0.0f;
    if (d >= m_fTotal) return 1.0f;
    return d / m_fTotal;
}

void VnSplineCurve::PointAndDirection(float t, VnVector4& position, VnVector4& direction, uint32_t& uiSegment,
                                      float& fPointU, float& fUsed) const
{
    // Only for more than two points (Sample answers fewer itself).
    uint32_t uiUnused = 0;
    const uint32_t n = m_uiCount;
    direction = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    // The look-ahead goes on from the point's scan, and the frame takes the
    // point's segment, instead of summing the segments from the start again.
    ScanMark mark;
    position = PointFrom(t, mark, uiSegment, fPointU, fUsed);
    // The direction looks a centimetre along the curve (back at the end of an open one).
    const float c = DistanceToFraction(0.01f);
    VnVector4 along;
    // Past 1 a closed curve looks ahead from its start again, while an open one looks back
    // instead. With a total of 10 the step c is 0.001, so t = 0.9995 on an open curve uses the
    // position minus the point at 0.9985. If the step back would pass 0, as on a curve shorter
    // than the step, the start point is used.
    const float fAhead = t + c;
    const float dAhead = m_fTotal * fAhead;
    // The mark's segment equals uiSegment only if FindSegmentFrom did not step back from the last
    // point; only then is the mark's sum the start of this segment. The last segment has no
    // following point to pass, hence the test against n.
    if (fAhead < 1.0f && mark.m_uiSegment == uiSegment &&
        (uiSegment + 1 >= n || !(dAhead > mark.m_fSum + m_aPoints[uiSegment].m_fSegmentLength))) {
        // Still on the point's segment (almost always): the scan would stop
        // where it stopped for the point, so only the parameter moves.
        const float fAheadU = SafeRatio(dAhead - mark.m_fSum, m_aPoints[uiSegment].m_fSegmentLength);
        along = PointOnSegment(uiSegment, fAheadU, GetType() == VN_SPLINE_LINEAR) - position;
    } else if (t + c <= 1.0f) {
        float fAheadU = 0.0f;
        float fAheadUsed = 0.0f;
        along = PointFrom(t + c, mark, uiUnused, fAheadU, fAheadUsed) - position;
    } else if (m_bClosed)
        along = PointAt(t + c - 1.0f, uiUnused) - position;
    else if (t - c < 0.0f)
        along = position - PointAt(0.0f, uiUnused);
    else
        along = position - PointAt(t - c, uiUnused);
    // Two samples at the same place give no direction, so the chord of the whole curve is used. On
    // a closed cubic curve 1 wraps to 0 and that chord is zero as well, and the direction then
    // stays zero.
    if (along.LengthSq3() < kTinySquared) along = PointAt(1.0f, uiUnused) - PointAt(0.0f, uiUnused);
    const float fSq = along.LengthSq3();
    if (fSq >= kTinySquared) {
        const float fLength = std::sqrt(fSq);
        if (fLength > kEpsilon) along = along * (1.0f / fLength);
        direction = NoW(along);
    }
}

bool VnSplineCurve::SamplePoint(float t, VnVector4& position, VnVector4& direction) const
{
    if (m_uiCount <= 2) return false;
    uint32_t uiSegment = 0;
    float fPointU = 0.0f;
    float fUsed = 0.0f;
    PointAndDirection(t, position, direction, uiSegment, fPointU, fUsed);
    return true;
}

void VnSplineCurve::Sample(VnSplineSample& out, float t, uint32_t uiFlags) const
{
    // Copied from one constant: building the identity frame in place each call cost a third of the sample.
    static const VnSplineSample s_empty;
    out = s_empty;
    const uint32_t n = m_uiCount;
    if (n == 0) return;
    // One or two points do not make a curve here: the sample is the first point whatever t is,
    // with the Z row of its frame as the direction. The flags are not looked at, and the frame's
    // translation stays that of the identity.
    if (n <= 2) {
        const VnSplinePoint& first = m_aPoints[0];
        if (m_lastElement) {
            out.m_vDirection = NoW(first.m_frame.vRowZ);
            out.m_fFovX = first.m_fFovX;
            out.m_fFovY = first.m_fFovY;
            out.m_frame.vRowX = first.m_frame.vRowX;
            out.m_frame.vRowY = first.m_frame.vRowY;
            out.m_frame.vRowZ = first.m_frame.vRowZ;
        }
        out.m_uiValid = 1;
        out.m_vPosition = first.m_vPosition;
        return;
    }
    out.m_uiValid = 1;
    uint32_t uiSegment = 0;
    float fPointU = 0.0f;
    float fUsed = 0.0f;
    PointAndDirection(t, out.m_vPosition, out.m_vDirection, uiSegment, fPointU, fUsed);
    out.m_uiSegment = uiSegment;
    if (uiFlags & VN_SPLINE_SAMPLE_FRAME) {
        uint32_t i = uiSegment;
        float u = fPointU;
        // The frame and the fields of view follow t as it was passed in. If the position used a
        // wrapped or clamped fraction, its segment does not match t and has to be looked up again.
        if (fUsed != t) FindSegment(t, i, u);
        const VnSplinePoint& a = m_aPoints[i];
        const VnSplinePoint& b = m_aPoints[Next(i)];
        out.m_fFovX = a.m_fFovX + (b.m_fFovX - a.m_fFovX) * u;
        out.m_fFovY = a.m_fFovY + (b.m_fFovY - a.m_fFovY) * u;
        OrientationOnSegment(i, u).ToMatrix(out.m_frame);
    }
}

void VnSplineCurve::DebugDraw(uint32_t uiColour)
{
    const uint32_t n = m_uiCount;
    if (n == 0) return;
    std::vector<VnVector4> lines;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        lines.push_back(m_aPoints[i].m_vPosition);
        lines.push_back(m_aPoints[i + 1].m_vPosition);
    }
    if (!lines.empty())
        VnSeams::DebugLines().DrawLineListColour(kPointColour, lines.data(), static_cast<uint32_t>(lines.size()));
    if (m_bClosed && n > 1) {
        const VnVector4 closing[2] = {m_aPoints[n - 1].m_vPosition, m_aPoints[0].m_vPosition};
        VnSeams::DebugLines().DrawLineListColour(kClosingColour, closing, 2);
    }
    char acIndex[16];
    for (uint32_t i = 0; i < n; ++i) {
        std::snprintf(acIndex, sizeof(acIndex), "%u", i);
        VnSeams::Overlay().DrawText3D(kPointColour, m_aPoints[i].m_vPosition, 4, acIndex, 0, 1);
    }
    if (n >= 4) {
        // At least four steps per point, at most 3000, and the result is kept for the next call:
        // 100 points with a setting of 10 are drawn in 400 steps.
        m_uiDebugSteps = std::min(std::max(m_uiDebugSteps, 4 * n), kMaxDebugSteps);
        lines.clear();
        uint32_t uiUnused = 0;
        VnVector4 previous = PointAt(0.0f, uiUnused);
        for (uint32_t k = 1; k <= m_uiDebugSteps; ++k) {
            const float t = std::min(1.0f, static_cast<float>(k) / static_cast<float>(m_uiDebugSteps));
            const VnVector4 point = PointAt(t, uiUnused);
            lines.push_back(previous);
            lines.push_back(point);
            previous = point;
        }
        VnSeams::DebugLines().DrawLineListColour(uiColour, lines.data(), static_cast<uint32_t>(lines.size()));
    }
    // The marker rides along the curve, drawn as a small frame.
    m_fMarker += 0.001f;
    // The marker moves 0.001 per call, so a lap takes about 1000 calls. GetMarkerAddress lets
    // others write the value, and the clamp brings anything still out of range back to 0..1.
    if (m_fMarker > 1.0f) m_fMarker -= 1.0f;
    m_fMarker = std::clamp(m_fMarker, 0.0f, 1.0f);
    VnSplineSample sample;
    Sample(sample, m_fMarker, 0);
    const VnVector4& d = sample.m_vDirection;
    const VnVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    // x is up cross d and y is d cross x. For d along +Z that gives x = (1, 0, 0) and y = (0, 1,
    // 0), the order in which the rows of the camera frame are filled below.
    const VnVector4 x(up.y * d.z - up.z * d.y, up.z * d.x - up.x * d.z, up.x * d.y - up.y * d.x, 0.0f);
    const VnVector4 y(d.y * x.z - d.z * x.y, d.z * x.x - d.x * x.z, d.x * x.y - d.y * x.x, 0.0f);
    const VnVector4 axes[6] = {sample.m_vPosition, sample.m_vPosition + x * 2.0f,
                               sample.m_vPosition, sample.m_vPosition + y * 2.0f,
                               sample.m_vPosition, sample.m_vPosition + d * 2.0f};
    VnSeams::DebugLines().DrawLineListColour(uiColour, axes, 6);
    // The user test camera rides along with the marker.
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pTest = pCameras ? pCameras->GetUserTestCamera() : nullptr;
    if (!pTest) return;
    VnMatrix44 frame = VnMatrix44::MakeIdentity();
    frame.vRowX = x;
    frame.vRowY = y;
    frame.vRowZ = NoW(d);
    frame.vTran.Set(sample.m_vPosition.x, sample.m_vPosition.y, sample.m_vPosition.z, 1.0f);
    *pTest->GetLocalMatrixForEdit() = frame;
    // The world matrix of the current update index gets the same frame as the local one, so the
    // marker's place is in both before the changed flag is set.
    pTest->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = frame;
    pTest->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
}
