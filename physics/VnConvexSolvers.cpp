#include "physics/VnConvexSolvers.h"

#include <cmath>

#include <BulletCollision/CollisionShapes/btConvexInternalShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "physics/VnCollisionShapes.h"

namespace
{
// The solvers see each shape rounded by this margin: the closest points of
// the cores come from GJK while the rounded shapes overlap by less than the
// margins, which is exact where the expanding polytope alone turns the normal
// of two parallel faces, or of a small box on a large one, sideways. The
// margin is taken off the result again.
constexpr float SOLVER_MARGIN = 0.02f;

// Our convex shape seen by Bullet: only the support function is asked for.
class SupportShape final : public btConvexInternalShape
{
public:
    explicit SupportShape(const VnConvexShape& shape) : m_Shape(shape)
    {
        m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE;
        m_collisionMargin = SOLVER_MARGIN;
    }
    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& d) const override
    {
        VnVector4 out;
        m_Shape.GetSupportPoint(VnVector4(d.x(), d.y(), d.z()), out);
        return btVector3(out.x, out.y, out.z);
    }
    btVector3 localGetSupportingVertex(const btVector3& d) const override
    {
        btVector3 n = d;
        if (n.length2() < SIMD_EPSILON * SIMD_EPSILON) n.setValue(-1, -1, -1);
        n.normalize();
        return localGetSupportingVertexWithoutMargin(d) + n * m_collisionMargin;
    }
    void batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* pDirs, btVector3* pOut,
                                                           int n) const override
    {
        for (int i = 0; i < n; ++i) pOut[i] = localGetSupportingVertexWithoutMargin(pDirs[i]);
    }
    void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setValue(0, 0, 0); }
    const char* getName() const override { return "VnConvex"; }

private:
    const VnConvexShape& m_Shape;
};

bool ToBullet(const VnMatrix44& m, btTransform& out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(m.At(r, c))) return false;
    // Row vectors on the left: Bullet's basis is the transposed rotation.
    out.setBasis(btMatrix3x3(m.At(0, 0), m.At(1, 0), m.At(2, 0), m.At(0, 1), m.At(1, 1), m.At(2, 1), m.At(0, 2),
                             m.At(1, 2), m.At(2, 2)));
    out.setOrigin(btVector3(m.At(3, 0), m.At(3, 1), m.At(3, 2)));
    return true;
}
} // namespace

bool VnConvexPenetration(const VnConvexShape& a, const VnMatrix44& ma, const VnConvexShape& b, const VnMatrix44& mb,
                         VnConvexContact& out)
{
    btGjkPairDetector::ClosestPointInput input;
    if (!ToBullet(ma, input.m_transformA) || !ToBullet(mb, input.m_transformB)) return false;
    SupportShape sa(a), sb(b);
    // Bullet's pair detector: GJK with its Voronoi simplex solver finds the
    // closest points of the two cores while they are less than the margins
    // apart, and the GJK-EPA solver takes over once they overlap further.
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector detector(&sa, &sb, &simplex, &epa);
    btPointCollector result;
    detector.getClosestPoints(input, result, nullptr);
    if (!result.m_hasResult) return false;
    // The points lie on the rounded surfaces: the cores are 2 x margin nearer.
    const btVector3& n = result.m_normalOnBInWorld;
    const float fCoreDistance = result.m_distance + 2.0f * SOLVER_MARGIN;
    const btVector3 pb = result.m_pointInWorld - n * SOLVER_MARGIN;
    const btVector3 pa = pb + n * fCoreDistance;
    out.normal.Set(n.x(), n.y(), n.z());
    out.pointA.Set(pa.x(), pa.y(), pa.z());
    out.pointB.Set(pb.x(), pb.y(), pb.z());
    out.depth = -fCoreDistance;
    return std::isfinite(out.depth) && out.depth > 0.0f;
}

namespace
{
bool FiniteTransform(const VnMatrix44& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(m.At(r, c))) return false;
    return true;
}

VnVector4 Axis(const VnMatrix44& m, int i) { return VnVector4(m.At(i, 0), m.At(i, 1), m.At(i, 2)); }

// The box's centre moved to the middle of its feature furthest along dir
// (a coordinate whose axis lies across dir, within a small tolerance, stays 0).
VnVector4 DeepestFeature(const VnVector4 (&axes)[3], const float (&half)[3], const VnVector4& centre,
                         const VnVector4& dir, int iSkip)
{
    VnVector4 p = centre;
    for (int k = 0; k < 3; ++k) {
        if (k == iSkip) continue;
        const float f = axes[k].Dot3(dir);
        if (std::fabs(f) > 1e-4f) p += axes[k] * (f > 0.0f ? half[k] : -half[k]);
    }
    p.w = 0.0f;
    return p;
}
} // namespace

bool VnBoxBoxPenetration(const VnBoxShape& a, const VnMatrix44& ma, const VnBoxShape& b, const VnMatrix44& mb,
                         VnConvexContact& out)
{
    if (!FiniteTransform(ma) || !FiniteTransform(mb)) return false;
    const VnVector4 A[3] = {Axis(ma, 0), Axis(ma, 1), Axis(ma, 2)};
    const VnVector4 B[3] = {Axis(mb, 0), Axis(mb, 1), Axis(mb, 2)};
    const float ha[3] = {a.halfExtents.x, a.halfExtents.y, a.halfExtents.z};
    const float hb[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};
    const VnVector4 cA(ma.vTran.x, ma.vTran.y, ma.vTran.z, 0.0f);
    const VnVector4 cB(mb.vTran.x, mb.vTran.y, mb.vTran.z, 0.0f);
    const VnVector4 d = cA - cB;
    float absR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) absR[i][j] = std::fabs(A[i].Dot3(B[j]));

    float fBest = 0.0f;
    int iBest = -1; // 0-2 a face of B, 3-5 a face of A, 6 + 3i + j the edges Ai x Bj
    VnVector4 best(0, 0, 0);
    // Overlap along the unit axis; false when it separates. A candidate
    // replaces the best only when shallower by the factor (faces of B first,
    // then A's, then edges, each needing a clear lead over the ones before).
    auto consider = [&](const VnVector4& axis, float fRadiusA, float fRadiusB, int iKind, float fLead) {
        const float fDist = d.Dot3(axis);
        const float fOverlap = fRadiusA + fRadiusB - std::fabs(fDist);
        if (!(fOverlap > 0.0f)) return false;
        if (iBest < 0 || fOverlap < fBest * fLead) {
            fBest = fOverlap;
            iBest = iKind;
            best = fDist < 0.0f ? VnVector4(-axis.x, -axis.y, -axis.z) : axis;
        }
        return true;
    };
    for (int j = 0; j < 3; ++j)
        if (!consider(B[j], ha[0] * absR[0][j] + ha[1] * absR[1][j] + ha[2] * absR[2][j], hb[j], j, 1.0f)) return false;
    for (int i = 0; i < 3; ++i)
        if (!consider(A[i], ha[i], hb[0] * absR[i][0] + hb[1] * absR[i][1] + hb[2] * absR[i][2], 3 + i, 0.98f))
            return false;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            VnVector4 axis = A[i].Cross3(B[j]);
            const float fLenSq = axis.LengthSq3();
            if (!(fLenSq > 1e-6f)) continue; // parallel edges: the face axes decide
            axis *= 1.0f / std::sqrt(fLenSq);
            axis.w = 0.0f;
            float fRadiusA = 0.0f, fRadiusB = 0.0f;
            for (int k = 0; k < 3; ++k) {
                fRadiusA += ha[k] * std::fabs(A[k].Dot3(axis));
                fRadiusB += hb[k] * std::fabs(B[k].Dot3(axis));
            }
            if (!consider(axis, fRadiusA, fRadiusB, 6 + 3 * i + j, 0.95f)) return false;
        }
    }
    const VnVector4& n = best; // from B towards A
    const VnVector4 back(-n.x, -n.y, -n.z);
    VnVector4 pa, pb;
    if (iBest < 3) {
        pa = DeepestFeature(A, ha, cA, back, -1);
        pb = pa + n * fBest;
    } else if (iBest < 6) {
        pb = DeepestFeature(B, hb, cB, n, -1);
        pa = pb - n * fBest;
    } else {
        const int i = (iBest - 6) / 3, j = (iBest - 6) % 3;
        const VnVector4 p1 = DeepestFeature(A, ha, cA, back, i);
        const VnVector4 p2 = DeepestFeature(B, hb, cB, n, j);
        const VnVector4 r = p1 - p2;
        const float fB = A[i].Dot3(B[j]), fC = A[i].Dot3(r), fF = B[j].Dot3(r);
        const float fDenom = 1.0f - fB * fB;
        float s = fDenom > 1e-6f ? (fB * fF - fC) / fDenom : 0.0f;
        s = std::fmax(-ha[i], std::fmin(ha[i], s));
        float t = fF + s * fB;
        t = std::fmax(-hb[j], std::fmin(hb[j], t));
        s = std::fmax(-ha[i], std::fmin(ha[i], t * fB - fC));
        pa = p1 + A[i] * s;
        pb = p2 + B[j] * t;
    }
    pa.w = pb.w = 0.0f;
    out.normal = n;
    out.pointA = pa;
    out.pointB = pb;
    out.depth = fBest;
    return std::isfinite(fBest);
}
