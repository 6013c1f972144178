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
