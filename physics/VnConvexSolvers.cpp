#include "physics/VnConvexSolvers.h"

#include <cmath>

#include <BulletCollision/CollisionShapes/btConvexInternalShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "physics/VnCollisionShapes.h"

namespace
{
// The solver sees each shape rounded by this margin: faces of two boxes that
// lie exactly parallel give the expanding polytope ties it cannot resolve,
// while rounded corners never do. The margin is taken off the result again.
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
    btTransform ta, tb;
    if (!ToBullet(ma, ta) || !ToBullet(mb, tb)) return false;
    SupportShape sa(a), sb(b);
    btGjkEpaSolver2::sResults res;
    btVector3 guess = tb.getOrigin() - ta.getOrigin();
    if (guess.length2() < 1e-12f) guess.setValue(1, 0, 0);
    if (!btGjkEpaSolver2::Penetration(&sa, ta, &sb, tb, guess, res)) return false;
    // Bullet's normal, like ours, points from the second shape towards the first.
    // The witnesses lie on the rounded surfaces: each moves back by its margin.
    const btVector3& n = res.normal;
    const btVector3 wa = res.witnesses[0] + n * SOLVER_MARGIN;
    const btVector3 wb = res.witnesses[1] - n * SOLVER_MARGIN;
    out.normal.Set(n.x(), n.y(), n.z());
    out.pointA.Set(wa.x(), wa.y(), wa.z());
    out.pointB.Set(wb.x(), wb.y(), wb.z());
    out.depth = -res.distance - 2.0f * SOLVER_MARGIN;
    return std::isfinite(out.depth) && out.depth > 0.0f;
}
