/*
 * Samples a cubic Bezier curve at even steps of t and turns the samples into vertex positions,
 * which each struct keeps in its own vectors. Init sizes those vectors and the later calls check
 * the size, so they do nothing until it has run. The strip and the bolt then work in two steps:
 * UpdatePoints lays the centre line, and BuildSides or BuildStrip reads it to spread vertices
 * across the view, so the centre line must be current first. The cylinder does everything in one
 * Update from the control points it holds. The bolt is handed its control points on each update
 * and is the one shape here that draws random numbers.
 */
#include "effects/world/VnSfxArcs.h"

#include <algorithm>
#include <cmath>

#include "core/maths/VnColour.h"
#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnMathUtil.h"

namespace
{
constexpr float kPi = 3.14159265359f;

VnVector4 ArcSub(const VnVector4& a, const VnVector4& b) { return VnVector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
VnVector4 ArcAdd(const VnVector4& a, const VnVector4& b) { return VnVector4(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f); }
VnVector4 ArcScale(const VnVector4& a, float f) { return VnVector4(a.x * f, a.y * f, a.z * f, 0.0f); }

// The side direction of a ribbon at a point: across the path and the view from the camera.
VnVector4 ArcSide(const VnVector4& from, const VnVector4& to, const VnVector4& camera)
{
    // Both inputs to the outer cross are unit length, so its length is the sine of the angle
    // between path and view; the last normalisation removes that. Looking straight along the path
    // gives a zero cross, which stays zero, and the ribbon has no width there.
    return VnSfxNormalised(VnSfxNormalised(ArcSub(to, from)).Cross3(VnSfxNormalised(ArcSub(camera, from))));
}

// Needs a neighbour on both sides of j, so callers handle the first and last points themselves.
// The averaged side is made unit length again and is not lengthened at corners; two opposite sides
// cancel to zero.
VnVector4 ArcMitre(const std::vector<VnVector4>& q, size_t j, const VnVector4& camera)
{
    const VnVector4 c0 = ArcSide(q[j - 1], q[j], camera);
    const VnVector4 c1 = ArcSide(q[j], q[j + 1], camera);
    return VnSfxNormalised(ArcScale(ArcAdd(c0, c1), 0.5f));
}

// Divides by 19 for 20 points, so the first has t = 0 and the last exactly t = 1.
float ArcArcT(uint32_t i) { return static_cast<float>(i) / static_cast<float>(VN_SFX_ARC_POINTS - 1); }

// 1 - (sin(2 pi t + pi/2) / 2 + 1/2): 0 at both ends, 1 in the middle.
float ArcHump(float t) { return 1.0f - (std::sin(VN_TWO_PI * t + kPi * 0.5f) * 0.5f + 0.5f); }

// One draw in 200 steps from -1.00 to 0.99, times fJitter: a remainder of 50 gives -0.5 fJitter.
float ArcSplineRandom(float fJitter) { return (static_cast<float>(VnCrtRand() % 200) / 100.0f - 1.0f) * fJitter; }

// The limit is a tenth of the largest float, so an infinite coordinate becomes finite and the
// difference of two held ones cannot overflow.
float ArcHoldCoordinate(float f) { return std::clamp(f, -3.4028235e37f, 3.4028235e37f); }
} // namespace

// The four weights sum to 1, so the curve starts at P0 and ends at P3. At t = 0.5 they are 0.125,
// 0.375, 0.375 and 0.125.
VnVector4 VnSfxBezier(const VnVector4 aP[4], float t)
{
    const float u = 1.0f - t;
    const float a = u * u * u, b = 3.0f * t * u * u, c = 3.0f * t * t * u, d = t * t * t;
    return VnVector4(a * aP[0].x + b * aP[1].x + c * aP[2].x + d * aP[3].x,
                     a * aP[0].y + b * aP[1].y + c * aP[2].y + d * aP[3].y,
                     a * aP[0].z + b * aP[1].z + c * aP[2].z + d * aP[3].z, 0.0f);
}

VnVector4 VnSfxNormalised(const VnVector4& v)
{
    const float fSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (fSquared == 0.0f) return v;
    const float fLength = std::sqrt(fSquared);
    if (fLength <= 1.1920929e-7f) return v;
    // w is divided by the length of x, y and z, though it takes no part in that length.
    return VnVector4(v.x / fLength, v.y / fLength, v.z / fLength, v.w / fLength);
}

// ---------------------------------------------------------------------------
// Arc strip

void VnSfxArcStrip::Init()
{
    aPoints.assign(VN_SFX_ARC_POINTS, VnVector4(0, 0, 0, 0));
    aPlus.assign(VN_SFX_ARC_POINTS, VnVector4(0, 0, 0, 0));
    aMinus.assign(VN_SFX_ARC_POINTS, VnVector4(0, 0, 0, 0));
    auiColours.assign(VN_SFX_ARC_POINTS, 0u);
    for (VnVector4& p : aControl) p = VnVector4(0, 0, 0, 0);
}

void VnSfxArcStrip::UpdatePoints(const VnVector4& localTranslation, uint32_t uiColour, uint32_t uiAlphaMode)
{
    if (aPoints.size() != VN_SFX_ARC_POINTS) return; // cleaned up: nothing until the next OnInit
    for (uint32_t i = 0; i < VN_SFX_ARC_POINTS; ++i) {
        const float t = ArcArcT(i);
        aPoints[i] = ArcAdd(VnSfxBezier(aControl, t), localTranslation);
        // Modes 1 to 3 replace the colour's own alpha with a profile that peaks at about half
        // opacity: mode 1 runs from 127 at the first point to 0 at the last. Other modes keep the
        // alpha passed in.
        uint32_t uiAlpha = uiColour >> 24;
        switch (uiAlphaMode) {
        case 1:
            uiAlpha = static_cast<uint32_t>((1.0f - t) * 127.5f);
            break;
        case 2:
            uiAlpha = static_cast<uint32_t>(ArcHump(t) * 127.5f);
            break;
        case 3:
            uiAlpha = static_cast<uint32_t>(t * 127.5f);
            break;
        default:
            break;
        }
        auiColours[i] = (uiColour & 0x00FFFFFFu) | (std::min(uiAlpha, 255u) << 24);
    }
}

// Reads aPoints as UpdatePoints left it, so the camera must be in the same space as those points.
void VnSfxArcStrip::BuildSides(const VnVector4& camera, const VnVector4& k, float fThickness, uint32_t uiScaleMode)
{
    const uint32_t n = VN_SFX_ARC_POINTS;
    if (aPoints.size() != n) return;
    for (uint32_t j = 0; j < n; ++j) {
        const float t = ArcArcT(j);
        float f = 1.0f;
        switch (uiScaleMode) {
        case 1:
            f = 1.0f - t;
            break;
        case 2:
            f = ArcHump(t);
            break;
        case 3:
            f = t;
            break;
        default:
            break;
        }
        VnVector4 s;
        if (j == 0) {
            s = ArcSide(aPoints[0], aPoints[1], camera);
        } else if (j == n - 1) {
            s = ArcSide(aPoints[n - 2], aPoints[n - 1], camera);
        } else {
            s = ArcMitre(aPoints, j, camera);
        }
        // The ends have full width except where the profile vanishes there.
        if (j == 0) f = (uiScaleMode == 2 || uiScaleMode == 3) ? 0.0f : 1.0f;
        if (j == n - 1) f = (uiScaleMode == 1 || uiScaleMode == 2) ? 0.0f : 1.0f;
        // The offset goes to both sides, so fThickness is a half width: with k at 1 and full scale
        // the sides lie 2 fThickness apart.
        const VnVector4 offset(s.x * k.x * f * fThickness, s.y * k.y * f * fThickness, s.z * k.z * f * fThickness,
                               0.0f);
        aPlus[j] = ArcAdd(aPoints[j], offset);
        aMinus[j] = ArcSub(aPoints[j], offset);
    }
}

// ---------------------------------------------------------------------------
// Arc cylinder

void VnSfxArcCylinder::Init()
{
    aCentre.assign(VN_SFX_ARC_POINTS, VnVector4(0, 0, 0, 0));
    for (std::vector<VnVector4>& rim : aaRims) rim.assign(VN_SFX_ARC_POINTS, VnVector4(0, 0, 0, 0));
    aControl[0] = VnVector4(0, 0, 0, 0);
    aControl[1] = VnVector4(0, 5, 0, 0);
    aControl[2] = VnVector4(0, 10, 0, 0);
    aControl[3] = VnVector4(0, 15, 0, 0);
}

void VnSfxArcCylinder::Update(const VnVector4& nodeAxisX, float fRadius, float fPinch)
{
    const uint32_t n = VN_SFX_ARC_POINTS;
    if (aCentre.size() != n) return;
    for (uint32_t i = 0; i < n; ++i) aCentre[i] = VnSfxBezier(aControl, ArcArcT(i));
    const VnVector4 R(nodeAxisX.x, nodeAxisX.y, nodeAxisX.z, 0.0f);
    // Kept outside the loop because the last two rings reuse what an earlier pass left here.
    VnVector4 U(0, 0, 0, 0), V(0, 0, 0, 0);
    const float h = 0.708f;
    for (uint32_t i = 0; i < n; ++i) {
        if (i < n - 2) { // the last two points keep the frame of the one before them
            const VnVector4 T = VnSfxNormalised(ArcSub(aCentre[i + 1], aCentre[i]));
            // U and V are perpendicular to the path and to each other. V is the reversed part of R
            // across the path, so a path parallel to R leaves both at zero and the ring shrinks to
            // its centre.
            U = VnSfxNormalised(T.Cross3(R));
            V = VnSfxNormalised(T.Cross3(U));
        }
        // sin(x + pi) is -sin(x), so a positive pinch narrows the middle: radius 2 and pinch 0.5
        // give 2 at the ends and about 1 halfway. A negative pinch widens it.
        const float r = fRadius * (1.0f + fPinch * std::sin(kPi * ArcArcT(i) + kPi));
        const VnVector4& c = aCentre[i];
        const VnVector4 vr = ArcScale(V, r), ur = ArcScale(U, r);
        // V + U has length 1.414, and 0.708 brings it back to about 1, so the diagonal rims lie on
        // the same circle as the others.
        const VnVector4 d1 = ArcScale(ArcAdd(V, U), r * h), d2 = ArcScale(ArcSub(U, V), r * h);
        // Rims go round in steps of 45 degrees, and rim k + 4 is opposite rim k. The first index
        // is the rim, the second the ring along the path.
        aaRims[0][i] = ArcAdd(c, vr);
        aaRims[1][i] = ArcAdd(c, d1);
        aaRims[2][i] = ArcAdd(c, ur);
        aaRims[3][i] = ArcAdd(c, d2);
        aaRims[4][i] = ArcSub(c, vr);
        aaRims[5][i] = ArcSub(c, d1);
        aaRims[6][i] = ArcSub(c, ur);
        aaRims[7][i] = ArcSub(c, d2);
    }
    const float fGrow = fRadius * std::max(1.0f, std::fabs(fPinch));
    VnVector4 lo(1e6f, 1e6f, 1e6f, 0.0f), hi(-1e6f, -1e6f, -1e6f, 0.0f);
    // A Bezier curve stays within the box of its control points, so the centre line need not be
    // scanned.
    for (const VnVector4& p : aControl) {
        lo = VnVector4(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z), 0.0f);
        hi = VnVector4(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z), 0.0f);
    }
    const VnVector4 boxMin(ArcHoldCoordinate(lo.x - fGrow), ArcHoldCoordinate(lo.y - fGrow),
                           ArcHoldCoordinate(lo.z - fGrow), 0.0f);
    const VnVector4 boxMax(ArcHoldCoordinate(hi.x + fGrow), ArcHoldCoordinate(hi.y + fGrow),
                           ArcHoldCoordinate(hi.z + fGrow), 0.0f);
    bounds.Set(boxMin, boxMax);
}

// ---------------------------------------------------------------------------
// Spline lightning

bool VnSfxSplineBolt::Init(uint32_t uiSegments, const VnVector4& cs, const VnVector4& ce)
{
    // At least one segment keeps n - 1 above zero in the divisions here and in the later calls.
    const uint32_t uiHeld = std::clamp(uiSegments, 1u, VN_SFX_SPLINE_MAX_SEGMENTS);
    const uint32_t n = uiHeld + 1;
    aPoints.assign(n, VnVector4(0, 0, 0, 0));
    aStrip.assign(2 * n, VnVector4(0, 0, 0, 0));
    auiColours.assign(n, 0u);
    for (uint32_t i = 0; i < n; ++i) {
        // A tent over the bolt: four segments give e = 0, 0.5, 1, 0.5, 0. With a single segment
        // both points have e = 0 and the end colour does not appear.
        const float e = 1.0f - std::fabs(2.0f * static_cast<float>(i) / static_cast<float>(n - 1) - 1.0f);
        const VnVector4 c(cs.x * (1.0f - e) + ce.x * e, cs.y * (1.0f - e) + ce.y * e, cs.z * (1.0f - e) + ce.z * e,
                          cs.w * (1.0f - e) + ce.w * e);
        auiColours[i] = VnColour::FromUnit(c);
    }
    return uiHeld == uiSegments;
}

void VnSfxSplineBolt::UpdatePoints(const VnVector4 aControl[4], float fDrift, float fJitter)
{
    const size_t n = aPoints.size();
    if (n < 2) return;
    VnVector4 d;
    // Draws go z, y, x here and in the loop, 3 + 3n in all. Changing their order or number changes
    // the bolt a given generator state produces, and what later users of the generator get.
    d.z = ArcSplineRandom(fJitter);
    d.y = ArcSplineRandom(fJitter);
    d.x = ArcSplineRandom(fJitter);
    d.w = 0.0f;
    d = VnSfxNormalised(d);
    // Each point nudges the previous direction instead of picking a new one, so with a small
    // jitter neighbours are pushed similar ways. With fJitter 0 the direction stays zero and the
    // points lie on the plain curve, whatever the drift.
    for (size_t i = 0; i < n; ++i) {
        d.z += ArcSplineRandom(fJitter);
        d.y += ArcSplineRandom(fJitter);
        d.x += ArcSplineRandom(fJitter);
        d = VnSfxNormalised(d);
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        // The sine is zero at both ends, up to rounding, which pins the bolt to the first and last
        // control points.
        aPoints[i] = ArcAdd(VnSfxBezier(aControl, t), ArcScale(d, fDrift * std::sin(kPi * t)));
    }
}

void VnSfxSplineBolt::BuildStrip(const VnVector4& camera, float fThickness, float fPinch)
{
    const size_t n = aPoints.size();
    if (n < 2 || aStrip.size() < 2 * n) return;
    const std::vector<VnVector4>& q = aPoints;
    // Unlike the interior mitres, the end crosses are not normalised, so an end narrows as the
    // path turns towards the camera: at 30 degrees between them its half width is 0.5 fThickness.
    const VnVector4 s0 =
        ArcScale(VnSfxNormalised(ArcSub(q[1], q[0])).Cross3(VnSfxNormalised(ArcSub(camera, q[0]))), fThickness);
    aStrip[0] = ArcAdd(q[0], s0);
    aStrip[1] = ArcSub(q[0], s0);
    const VnVector4 s1 = ArcScale(
        VnSfxNormalised(ArcSub(q[n - 1], q[n - 2])).Cross3(VnSfxNormalised(ArcSub(camera, q[n - 1]))), fThickness);
    aStrip[2 * n - 2] = ArcAdd(q[n - 1], s1);
    aStrip[2 * n - 1] = ArcSub(q[n - 1], s1);
    for (size_t j = 1; j + 1 < n; ++j) {
        const VnVector4 m = ArcMitre(q, j, camera);
        // With five points, thickness 0.2 and pinch 0.3, point 1 gets 0.3 x 0.707 + 0.2, about
        // 0.41.
        const float w = fPinch * std::sin(kPi * static_cast<float>(j) / static_cast<float>(n - 1)) + fThickness;
        // Vertices alternate between the two sides, the pair of point j at 2j and 2j + 1, the same
        // layout as the ends above.
        aStrip[2 * j] = ArcAdd(q[j], ArcScale(m, w));
        aStrip[2 * j + 1] = ArcSub(q[j], ArcScale(m, w));
    }
}
