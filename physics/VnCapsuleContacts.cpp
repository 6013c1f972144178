/*
 * Computes the contact between a capsule and a triangle, box, ball or second capsule directly from
 * geometry. The entry point turns the capsule into a world-space core segment with a radius, picks
 * the routine for the other shape, and hands the result over with the roles put back in the
 * caller's order. The routines share one pattern: find the nearest points between the core and the
 * other shape, and take the line between them as the normal. Where a triangle or box is touched or
 * pierced by the core, that line has no length, and the least push along a set of candidate axes
 * is used instead. Results travel as 1 for a contact, 0 for none and -1 for no answer from this
 * method.
 */
#include "physics/VnCapsuleContacts.h"

#include <cmath>

#include "physics/VnCollisionShapes.h"

namespace capsule_contacts
{
// Cores nearer than this touch: the closest points give no direction and the
// separating axes decide.
constexpr float CORE_TOUCH = 1e-4f;

// A value that is not a number fails both comparisons and comes back unchanged.
float Clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

// Tests the first three columns of all four rows; the fourth column is not looked at.
bool IsFinite(const VnMatrix44& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(m.At(r, c))) return false;
    return true;
}

// Rows 0 to 2 are used as the shape's local axes in world space; the callers treat them as unit
// vectors.
VnVector4 Row(const VnMatrix44& m, int r) { return VnVector4(m.At(r, 0), m.At(r, 1), m.At(r, 2)); }

// The closest points of the segments p1-q1 and p2-q2; answers their squared distance.
float ClosestSegmentSegment(const VnVector4& p1, const VnVector4& q1, const VnVector4& p2, const VnVector4& q2,
                            VnVector4& c1, VnVector4& c2)
{
    // The points sought are p1 + d1 * s and p2 + d2 * t with s and t in 0 to 1; a and e are the
    // squared lengths, near zero for a segment that has shrunk to a point. A ball is passed in as
    // such a segment, so these cases are ordinary input.
    const VnVector4 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const float a = d1.Dot3(d1), e = d2.Dot3(d2), f = d2.Dot3(r);
    float s = 0.0f, t = 0.0f;
    if (a <= VN_EPSILON_SQ && e <= VN_EPSILON_SQ) {
        // two points
    } else if (a <= VN_EPSILON_SQ) {
        // The first segment is a point, so s stays 0 and that point is projected onto the second
        // segment.
        t = Clamp01(f / e);
    } else {
        const float c = d1.Dot3(r);
        if (e <= VN_EPSILON_SQ) {
            s = Clamp01(-c / a);
        } else {
            // fDenom is a * e times the squared sine of the angle between the segments. Comparing
            // it with a share of a * e makes the parallel test independent of the lengths: a sine
            // below about 0.001 counts as parallel.
            const float b = d1.Dot3(d2), fDenom = a * e - b * b;
            // Parallel segments: any s is as near; the first end is taken.
            s = fDenom > 1e-6f * a * e ? Clamp01((b * f - c * e) / fDenom) : 0.0f;
            // This is the best t for the chosen s. If it leaves 0 to 1 it is pinned to that end
            // and s is worked out again for it. For (0,0,0)-(2,0,0) against (3,1,0)-(3,3,0), s
            // clamps from 1.5 to 1, t comes to -0.5 and is pinned to 0, s stays 1, and the squared
            // distance is 2.
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = Clamp01(-c / a);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = Clamp01((b - c) / a);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
    return (c1 - c2).LengthSq3();
}

// The point of the triangle abc nearest p, by the seven regions of its plane.
VnVector4 ClosestOnTriangle(const VnVector4& p, const VnVector4& a, const VnVector4& b, const VnVector4& c)
{
    // The regions are tried as corner a, corner b, edge ab, corner c, edge ac, edge bc, then the
    // inside. Each test relies on the earlier ones having failed, so the order matters.
    const VnVector4 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.Dot3(ap), d2 = ac.Dot3(ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    const VnVector4 bp = p - b;
    const float d3 = ab.Dot3(bp), d4 = ac.Dot3(bp);
    if (d3 >= 0.0f && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
    const VnVector4 cp = p - c;
    const float d5 = ab.Dot3(cp), d6 = ac.Dot3(cp);
    if (d6 >= 0.0f && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Only the inside is left, where va, vb and vc are the weights of the corners. For a (0,0,0),
    // b (4,0,0), c (0,4,0) and p (1,1,5) they are 128, 64 and 64, which gives (1,1,0). The sum is
    // the divisor, so the triangle must have area; AgainstTriangle turns away flat ones first.
    const float fInv = 1.0f / (va + vb + vc);
    return a + ab * (vb * fInv) + ac * (vc * fInv);
}

// Whether the segment p0-p1 passes through the triangle (normal n, not unit).
bool SegmentCrossesTriangle(const VnVector4& p0, const VnVector4& p1, const VnVector4* v, const VnVector4& n)
{
    const float d0 = n.Dot3(p0 - v[0]), d1 = n.Dot3(p1 - v[0]);
    // Equal distances mean a segment parallel to the plane, or lying in it; refusing it also keeps
    // the next division from being by zero. One end exactly on the plane still counts as crossing.
    if ((d0 > 0.0f && d1 > 0.0f) || (d0 < 0.0f && d1 < 0.0f) || d0 == d1) return false;
    const VnVector4 x = p0 + (p1 - p0) * (d0 / (d0 - d1));
    // The crossing point must lie on the inner side of all three edges, an edge itself included.
    // The sign is right only if n follows the winding of v.
    for (int i = 0; i < 3; ++i)
        if ((v[(i + 1) % 3] - v[i]).Cross3(x - v[i]).Dot3(n) < 0.0f) return false;
    return true;
}

// Whether the segment p0-p1 (in the box's frame) meets the box of half sizes h.
bool SegmentMeetsBox(const VnVector4& p0, const VnVector4& p1, const float* h)
{
    // t0 to t1 is the part of the segment still inside all the slabs tested so far. On an axis
    // with half size 1, running from -3 to 3 leaves 1/3 to 2/3; once the range is empty the
    // segment misses.
    float t0 = 0.0f, t1 = 1.0f;
    for (int k = 0; k < 3; ++k) {
        const float d = p1.v[k] - p0.v[k];
        // A segment running along the slab has no usable d to divide by, so it is either outside
        // for good or puts no limit on the range.
        if (std::fabs(d) <= VN_EPSILON) {
            if (std::fabs(p0.v[k]) > h[k]) return false;
            continue;
        }
        float ta = (-h[k] - p0.v[k]) / d, tb = (h[k] - p0.v[k]) / d;
        if (ta > tb) std::swap(ta, tb);
        t0 = ta > t0 ? ta : t0;
        t1 = tb < t1 ? tb : t1;
        if (t0 > t1) return false;
    }
    return true;
}

// The capsule's core and radius, and the other shape as seen by the axes.
struct Core
{
    // Both ends are in world space and may coincide; the radius is kept apart and added only where
    // distances are compared.
    VnVector4 p0, p1;
    float radius;
};

// Separating axes of a core through the other shape: the least push along
// any candidate axis (the faces of the other shape swept along the core),
// written as the unit normal from the other shape towards the capsule.
template <typename Project>
bool LeastPush(const Core& core, const VnVector4* pAxes, int count, Project project, VnVector4& normal, float& fDepth)
{
    const VnVector4 mid = (core.p0 + core.p1) * 0.5f, half = (core.p1 - core.p0) * 0.5f;
    bool bFound = false;
    for (int i = 0; i < count; ++i) {
        VnVector4 l = pAxes[i];
        const float fLenSq = l.LengthSq3();
        // The cross product of parallel directions is nearly zero and names no axis. The negated
        // test also skips a length that is not a number.
        if (!(fLenSq > 1e-10f)) continue;
        l *= 1.0f / std::sqrt(fLenSq);
        float fMin, fMax;
        project(l, fMin, fMax);
        const float c = l.Dot3(mid), s = std::fabs(l.Dot3(half)) + core.radius;
        // With the other shape at -1 to 1 and the capsule at -0.25 to 1.25, fUp is 1.25 and fDown
        // is 2.25, so the push goes along +l by 1.25. On an axis that separates the two, one push
        // is negative; it then wins as the least, and VnCapsulePenetration reports no contact.
        const float fUp = fMax - (c - s), fDown = (c + s) - fMin; // pushes along +l and -l
        const float f = fUp <= fDown ? fUp : fDown;
        // Only a strictly smaller push replaces the best, so on a tie the earlier axis stays. The
        // callers list the face normals first, which favours them over the edge axes.
        if (!bFound || f < fDepth) {
            bFound = true;
            fDepth = f;
            normal = fUp <= fDown ? l : VnVector4(-l.x, -l.y, -l.z);
        }
    }
    return bFound;
}

// The contact of a capsule with its core inside the other shape, pushed out
// along the normal: the capsule's deepest point and the one on the other
// shape a depth away.
void DeepContact(const Core& core, const VnVector4& n, float fDepth, VnVector4& onCapsule, VnVector4& onOther)
{
    // The end lying lower along n is the deepest. When both ends are level within the tolerance
    // the middle is taken, so that a capsule lying flat does not have its contact jump from end to
    // end on rounding.
    const float f0 = n.Dot3(core.p0), f1 = n.Dot3(core.p1);
    const float fTie = 1e-6f * (1.0f + std::fabs(f0) + std::fabs(f1));
    const VnVector4 deepest = std::fabs(f0 - f1) <= fTie ? (core.p0 + core.p1) * 0.5f : (f0 < f1 ? core.p0 : core.p1);
    onCapsule = deepest - n * core.radius;
    onOther = onCapsule + n * fDepth;
}

// Capsule against triangle v (world); n from the triangle towards the capsule.
int AgainstTriangle(const Core& core, const VnVector4* v, VnVector4& n, float& fDepth, VnVector4& onCapsule,
                    VnVector4& onOther)
{
    const VnVector4 face = (v[1] - v[0]).Cross3(v[2] - v[0]);
    // A triangle with next to no area has no usable normal and would break the divisions in
    // ClosestOnTriangle.
    if (!(face.LengthSq3() > VN_EPSILON_SQ)) return -1;
    if (!SegmentCrossesTriangle(core.p0, core.p1, v, face)) {
        VnVector4 s, t, cs, ct;
        float fBest;
        // When the core does not pass through the triangle, the nearest pair involves an end of
        // the core or an edge of the triangle, so two ends and three edges cover it. Ties keep the
        // earlier candidate.
        t = ClosestOnTriangle(core.p0, v[0], v[1], v[2]);
        s = core.p0;
        fBest = (s - t).LengthSq3();
        ct = ClosestOnTriangle(core.p1, v[0], v[1], v[2]);
        float f = (core.p1 - ct).LengthSq3();
        if (f < fBest) fBest = f, s = core.p1, t = ct;
        for (int i = 0; i < 3; ++i) {
            f = ClosestSegmentSegment(core.p0, core.p1, v[i], v[(i + 1) % 3], cs, ct);
            if (f < fBest) fBest = f, s = cs, t = ct;
        }
        // Shapes that just touch, at exactly the radius, count as apart.
        if (fBest >= core.radius * core.radius) return 0;
        const float fDist = std::sqrt(fBest);
        if (fDist > CORE_TOUCH) {
            n = (s - t) * (1.0f / fDist);
            n.w = 0.0f;
            // With a radius of 0.5 and a core 0.3 away the depth is 0.2. A core nearer than
            // CORE_TOUCH does not come here but goes on to the axes below.
            fDepth = core.radius - fDist;
            onCapsule = s - n * core.radius;
            onOther = t;
            return 1;
        }
    }
    const VnVector4 u = core.p1 - core.p0;
    // The face normal and the core crossed with each edge are the candidates. If the core is a
    // point, the three cross products vanish and LeastPush skips them, leaving the face.
    const VnVector4 axes[4] = {face, u.Cross3(v[1] - v[0]), u.Cross3(v[2] - v[1]), u.Cross3(v[0] - v[2])};
    auto project = [v](const VnVector4& l, float& fMin, float& fMax) {
        fMin = fMax = l.Dot3(v[0]);
        for (int i = 1; i < 3; ++i) {
            const float f = l.Dot3(v[i]);
            fMin = f < fMin ? f : fMin;
            fMax = f > fMax ? f : fMax;
        }
    };
    if (!LeastPush(core, axes, 4, project, n, fDepth)) return -1;
    DeepContact(core, n, fDepth, onCapsule, onOther);
    return 1;
}

// Capsule against a box placed by m; n from the box towards the capsule.
int AgainstBox(const Core& core, const VnBoxShape& box, const VnMatrix44& m, VnVector4& n, float& fDepth,
               VnVector4& onCapsule, VnVector4& onOther)
{
    // The dot products below give box coordinates only while these rows are unit length and at
    // right angles, so the transform must carry no scale.
    const VnVector4 axes[3] = {Row(m, 0), Row(m, 1), Row(m, 2)};
    const VnVector4 centre(m.vTran.x, m.vTran.y, m.vTran.z);
    const float h[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
    auto toLocal = [&](const VnVector4& p) {
        const VnVector4 d = p - centre;
        return VnVector4(axes[0].Dot3(d), axes[1].Dot3(d), axes[2].Dot3(d));
    };
    auto toWorld = [&](const VnVector4& p) { return centre + axes[0] * p.x + axes[1] * p.y + axes[2] * p.z; };
    const VnVector4 a = toLocal(core.p0), b = toLocal(core.p1);
    if (!SegmentMeetsBox(a, b, h)) {
        // Outside: the nearest of the two ends to the box, or of the core to one of its twelve edges.
        VnVector4 s = a, t, cs, ct;
        auto clampToBox = [&h](const VnVector4& p) {
            VnVector4 q(0.0f, 0.0f, 0.0f);
            for (int k = 0; k < 3; ++k) q.v[k] = std::fmin(std::fmax(p.v[k], -h[k]), h[k]);
            return q;
        };
        t = clampToBox(a);
        float fBest = (a - t).LengthSq3();
        ct = clampToBox(b);
        float f = (b - ct).LengthSq3();
        if (f < fBest) fBest = f, s = b, t = ct;
        // k is the direction of the edge, and the two bits of corner choose the signs on the other
        // two axes: corner 1 is +h[i], -h[j]. Three directions with four corners give the twelve
        // edges.
        for (int k = 0; k < 3; ++k) {
            const int i = (k + 1) % 3, j = (k + 2) % 3;
            for (int corner = 0; corner < 4; ++corner) {
                VnVector4 e0(0.0f, 0.0f, 0.0f);
                e0.v[i] = (corner & 1) ? h[i] : -h[i];
                e0.v[j] = (corner & 2) ? h[j] : -h[j];
                VnVector4 e1 = e0;
                e0.v[k] = -h[k];
                e1.v[k] = h[k];
                f = ClosestSegmentSegment(a, b, e0, e1, cs, ct);
                if (f < fBest) fBest = f, s = cs, t = ct;
            }
        }
        if (fBest >= core.radius * core.radius) return 0;
        const float fDist = std::sqrt(fBest);
        if (fDist > CORE_TOUCH) {
            // Turned out of the box's frame as a direction, so that it stays unit.
            const VnVector4 d = (s - t) * (1.0f / fDist);
            n = axes[0] * d.x + axes[1] * d.y + axes[2] * d.z;
            n.w = 0.0f;
            fDepth = core.radius - fDist;
            onCapsule = toWorld(s) - n * core.radius;
            // This is the box point t again, since s moved back by the radius and forward by
            // radius minus distance ends one distance from s.
            onOther = onCapsule + n * fDepth;
            return 1;
        }
    }
    const VnVector4 u = core.p1 - core.p0;
    // Three face normals and the core crossed with each box axis; the box's opposite faces need no
    // axes of their own, as LeastPush tries both directions.
    const VnVector4 candidates[6] = {axes[0],           axes[1],           axes[2],
                                     u.Cross3(axes[0]), u.Cross3(axes[1]), u.Cross3(axes[2])};
    auto project = [&](const VnVector4& l, float& fMin, float& fMax) {
        const float c = l.Dot3(centre);
        const float r =
            h[0] * std::fabs(l.Dot3(axes[0])) + h[1] * std::fabs(l.Dot3(axes[1])) + h[2] * std::fabs(l.Dot3(axes[2]));
        fMin = c - r;
        fMax = c + r;
    };
    if (!LeastPush(core, candidates, 6, project, n, fDepth)) return -1;
    DeepContact(core, n, fDepth, onCapsule, onOther);
    return 1;
}

// Capsule against a round core (a ball's centre, or another capsule's segment)
// of radius r; n from the other towards the capsule.
int AgainstRound(const Core& core, const VnVector4& q0, const VnVector4& q1, float r, VnVector4& n, float& fDepth,
                 VnVector4& onCapsule, VnVector4& onOther)
{
    VnVector4 s, t;
    const float fDistSq = ClosestSegmentSegment(core.p0, core.p1, q0, q1, s, t);
    const float fReach = core.radius + r;
    if (fDistSq >= fReach * fReach) return 0;
    const float fDist = std::sqrt(fDistSq);
    // Two round cores that meet give no direction and there are no faces to take one from, hence
    // -1 and no axis test. A distance that is not a number ends here too.
    if (!(fDist > CORE_TOUCH)) return -1;
    n = (s - t) * (1.0f / fDist);
    n.w = 0.0f;
    fDepth = fReach - fDist;
    onCapsule = s - n * core.radius;
    onOther = t + n * r;
    return 1;
}
} // namespace capsule_contacts

bool VnIsCapsulePair(const VnConvexShape& a, const VnConvexShape& b)
{
    const bool bA = a.AsCapsule() != nullptr, bB = b.AsCapsule() != nullptr;
    if (!bA && !bB) return false;
    // If both are capsules, a plays the capsule and b the other shape; VnCapsulePenetration makes
    // the same choice.
    const VnConvexShape& other = bA ? b : a;
    if (other.AsCapsule()) return true;
    const int k = other.GetShapeKind();
    return k == VN_SHAPE_TRIANGLE || k == VN_SHAPE_BOX || k == VN_SHAPE_SPHERE;
}

void VnCapsuleSegment(const VnCapsuleShape& capsule, const VnMatrix44& m, VnVector4& lower, VnVector4& upper)
{
    const VnVector4 centre(m.vTran.x, m.vTran.y, m.vTran.z);
    // The core runs along the local Y axis, and halfHeight measures the core alone, without the
    // round caps. The names lower and upper follow that axis, so on a capsule turned upside down
    // lower is the higher end.
    const VnVector4 half = capsule_contacts::Row(m, 1) * capsule.halfHeight;
    lower = centre - half;
    upper = centre + half;
}

int VnCapsulePenetration(const VnConvexShape& a, const VnMatrix44& ma, const VnConvexShape& b, const VnMatrix44& mb,
                         VnConvexContact& out)
{
    if (!capsule_contacts::IsFinite(ma) || !capsule_contacts::IsFinite(mb)) return 0;
    const bool bCapsuleA = a.AsCapsule() != nullptr;
    // One of the two shapes has to be a capsule, which callers can establish with VnIsCapsulePair;
    // the pointer is used without a test.
    const VnCapsuleShape& capsule = *(bCapsuleA ? a : b).AsCapsule();
    const VnConvexShape& other = bCapsuleA ? b : a;
    const VnMatrix44& mOther = bCapsuleA ? mb : ma;
    capsule_contacts::Core core;
    VnCapsuleSegment(capsule, bCapsuleA ? ma : mb, core.p0, core.p1);
    core.radius = capsule.radius;

    VnVector4 n(0.0f, 0.0f, 0.0f), onCapsule, onOther;
    float fDepth = 0.0f;
    // Stays -1 for a shape kind that none of the branches below handles.
    int iFound = -1;
    if (const VnCapsuleShape* pOtherCapsule = other.AsCapsule()) {
        VnVector4 q0, q1;
        VnCapsuleSegment(*pOtherCapsule, mOther, q0, q1);
        iFound = capsule_contacts::AgainstRound(core, q0, q1, pOtherCapsule->radius, n, fDepth, onCapsule, onOther);
    } else if (other.GetShapeKind() == VN_SHAPE_SPHERE) {
        // A ball is passed as a segment with both ends at its centre.
        const VnVector4 c(mOther.vTran.x, mOther.vTran.y, mOther.vTran.z);
        iFound = capsule_contacts::AgainstRound(core, c, c, static_cast<const VnSphereShape&>(other).radius, n, fDepth,
                                                onCapsule, onOther);
    } else if (other.GetShapeKind() == VN_SHAPE_BOX) {
        iFound = capsule_contacts::AgainstBox(core, static_cast<const VnBoxShape&>(other), mOther, n, fDepth, onCapsule,
                                              onOther);
    } else if (other.GetShapeKind() == VN_SHAPE_TRIANGLE) {
        VnVector4 v[3];
        for (int i = 0; i < 3; ++i) {
            VnVector4 p;
            other.GetPoint(i, p);
            p.w = 0.0f;
            VnTransformPoint(v[i], p, mOther);
            v[i].w = 0.0f;
        }
        iFound = capsule_contacts::AgainstTriangle(core, v, n, fDepth, onCapsule, onOther);
    }
    // On 0 and -1 the caller's contact is left unwritten.
    if (iFound != 1) return iFound;
    // The axis test can leave a depth of zero or less, which means that an axis separates the
    // shapes after all.
    if (!(fDepth > 0.0f) || !std::isfinite(fDepth)) return 0;
    onCapsule.w = onOther.w = 0.0f;
    // The normal found here points from the other shape towards the capsule, whichever argument
    // that was; bCapsuleA tells the call which side the capsule is on.
    VnSetPairContact(out, bCapsuleA, onCapsule, onOther, n, fDepth);
    return 1;
}
