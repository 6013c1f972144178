// Segment queries of the collision world: the nearest hit of a segment
// against everything, one object or a list of objects.
#include <cmath>
#include <utility>

#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionWorld.h"

namespace
{
bool SegmentFinite(const VnVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

VnAabb SegmentBox(const VnVector4& from, const VnVector4& delta)
{
    VnAabb box;
    box.SetEmpty();
    box.AddPoint(from);
    box.AddPoint(from + delta);
    return box;
}

void Normalised(VnVector4& v)
{
    const float fLen = std::sqrt(v.LengthSq3());
    if (fLen > VN_EPSILON) {
        v *= 1.0f / fLen;
    } else {
        v.Set(0, 0, 0);
    }
    v.w = 0.0f;
}

// The triangles' test for one segment: the segment is taken into the mesh's
// space by the transform it was placed with (none: world space).
class VnRayTestCallback : public VnTriangleCallback
{
public:
    void ProcessTriangle(const VnCollisionTriangle& triangle) override
    {
        const VnVector4& from = m_vLocalFrom;
        const VnVector4& delta = m_vLocalDelta;
        if (m_bCullBackFaces && !(triangle.faceNormal.Dot3(delta) <= 0.0f)) return;
        float t = 0.0f;
        if (!IntersectSegmentTriangle(delta, triangle, t, from)) return;
        if (!(t < m_pHit->m_fFraction)) return;
        m_pHit->m_fFraction = t;
        m_pHit->m_pTriangle = &triangle;
        VnVector4 point = from + delta * t;
        VnVector4 normal = triangle.faceNormal;
        if (m_pTransform) {
            VnVector3(triangle.faceNormal).TransformNormal(normal, *m_pTransform);
            VnVector3(from + delta * t).TransformPoint(point, *m_pTransform);
        }
        normal.w = point.w = 0.0f;
        m_pHit->m_vNormal = normal;
        m_pHit->m_vPoint = point;
    }

    // The segment in the triangles' space, mapped once.
    void Prepare()
    {
        m_vLocalFrom = m_vFrom;
        m_vLocalDelta = m_vDelta;
        if (m_pTransform) {
            VnVector3(m_vFrom).TransformPoint(m_vLocalFrom, m_Inverse);
            VnVector3(m_vDelta).TransformNormal(m_vLocalDelta, m_Inverse);
        }
    }

    int32_t m_bCullBackFaces = 1;
    VnVector4 m_vLocalFrom{0, 0, 0};
    VnVector4 m_vLocalDelta{0, 0, 0};
    VnVector4 m_vFrom{0, 0, 0};
    VnVector4 m_vDelta{0, 0, 0};
    VnRayHit* m_pHit = nullptr;
    const VnMatrix44* m_pTransform = nullptr;
    VnMatrix44 m_Inverse = VnMatrix44::MakeIdentity();
};

// One shape at one transform. Compound children are tested at their own
// placement computed here, so a query never changes the object it tests and
// can run beside the physics step's use of that object.
void TestShape(VnRayHit& hit, VnCollisionObject* pObject, const VnCollisionShape* pShape, const VnMatrix44& transform,
               const VnVector4& from, const VnVector4& delta, uint32_t uiSurfaceMask)
{
    const int iKind = pShape->GetShapeKind();
    if (iKind >= VN_SHAPE_BOX && iKind <= VN_SHAPE_CYLINDER) {
        VnRayHit local;
        if (CastRayAgainstConvex(local, *static_cast<const VnConvexShape*>(pShape), from, delta, transform) &&
            local.m_fFraction < hit.m_fFraction) {
            hit.CopyFrom(local);
            hit.m_pObject = pObject;
        }
    } else if (iKind == VN_SHAPE_MESH) {
        VnRayHit local;
        VnRayTestCallback callback;
        callback.m_bCullBackFaces = !hit.m_bTwoSided;
        callback.m_vFrom = from;
        callback.m_vDelta = delta;
        callback.m_pHit = &local;
        callback.m_pTransform = &transform;
        transform.InverseAffine(callback.m_Inverse);
        callback.Prepare();
        // The segment's box is taken into the mesh's frame by the placement
        // the shape is tested at (its owner's for the object's own shape).
        const VnAabb worldBox = SegmentBox(from, delta);
        static_cast<const VnTriangleSetShape*>(pShape)->CollectTrianglesLocal(
            VnBoxInFrame(worldBox, callback.m_Inverse), callback, uiSurfaceMask);
        if (local.HasHit() && local.m_fFraction < hit.m_fFraction) {
            hit.CopyFrom(local);
            hit.m_pObject = pObject;
        }
    } else if (iKind == VN_SHAPE_COMPOUND) {
        const auto* pCompound = static_cast<const VnCompoundShape*>(pShape);
        for (uint32_t i = 0; i < pCompound->GetChildCount(); ++i) {
            const VnCompoundShape::Child& child = pCompound->GetChild(i);
            VnRayHit local; // one-sided for children, as the query's rule has it
            TestShape(local, pObject, child.m_pShape, child.m_Local * transform, from, delta, uiSurfaceMask);
            if (local.HasHit() && local.m_fFraction < hit.m_fFraction) {
                hit.CopyFrom(local);
                hit.m_pObject = pObject;
            }
        }
    }
}
} // namespace

void VnRayHit::CopyFrom(const VnRayHit& o)
{
    m_bTwoSided = o.m_bTwoSided;
    m_vPoint.Set(o.m_vPoint.x, o.m_vPoint.y, o.m_vPoint.z, 0.0f);
    m_vNormal.Set(o.m_vNormal.x, o.m_vNormal.y, o.m_vNormal.z, 0.0f);
    m_pObject = o.m_pObject;
    m_fFraction = o.m_fFraction;
    m_pTriangle = o.m_pTriangle;
}

bool VnSegmentMeetsBox(const VnVector4& from, const VnVector4& delta, const VnAabb& box)
{
    const VnVector4 c = (box.m_vMin2 + box.m_vMax2) * 0.5f;
    const VnVector4 e = (box.m_vMax2 - box.m_vMin2) * 0.5f;
    const VnVector4 s = from - c;
    const VnVector4 t = from + delta - c;
    auto outcode = [&](const VnVector4& p) {
        uint32_t code = 0;
        for (int k = 0; k < 3; ++k) {
            if (p.v[k] < -e.v[k]) code |= 1u << k;
            if (p.v[k] > e.v[k]) code |= 8u << k;
        }
        return code;
    };
    const uint32_t cs = outcode(s), ct = outcode(t);
    if (cs & ct) return false;
    const VnVector4 r = t - s;
    float fEnter = 0.0f, fExit = 1.0f;
    for (int bit = 0; bit < 6; ++bit) {
        const int axis = bit % 3;
        const float sign = bit < 3 ? 1.0f : -1.0f;
        const float f = (-s.v[axis] - sign * e.v[axis]) / r.v[axis];
        if (cs & (1u << bit)) {
            fEnter = std::fmax(fEnter, f);
        } else if (ct & (1u << bit)) {
            fExit = std::fmin(fExit, f);
        }
    }
    return fEnter <= fExit;
}

bool IntersectSegmentTriangle(const VnVector4& dir, const VnCollisionTriangle& tri, float& t, const VnVector4& origin)
{
    const VnCollObject_Mesh* pMesh = tri.owner;
    if (!pMesh) return false;
    const VnVector4& a = pMesh->vertices[tri.vertices[0]];
    const VnVector4 e1 = pMesh->vertices[tri.vertices[1]] - a;
    const VnVector4 e2 = pMesh->vertices[tri.vertices[2]] - a;
    const VnVector4 p = dir.Cross3(e2);
    const float det = e1.Dot3(p);
    if (det > -1e-6f && det < 1e-6f) return false;
    const float inv = 1.0f / det;
    const VnVector4 s = origin - a;
    const float u = s.Dot3(p) * inv;
    if (u < 0.0f || u > 1.0f) return false;
    const VnVector4 q = s.Cross3(e1);
    const float w = dir.Dot3(q) * inv;
    if (w < 0.0f || u + w > 1.0f) return false;
    t = e2.Dot3(q) * inv;
    return t >= 0.0f && t <= 1.0f;
}

namespace
{
struct Vec3d
{
    double x, y, z;
    Vec3d operator+(const Vec3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3d operator-(const Vec3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3d operator*(double f) const { return {x * f, y * f, z * f}; }
    double Dot(const Vec3d& o) const { return x * o.x + y * o.y + z * o.z; }
};

// Where the line p + t d first enters the ball of radius r about c, for t
// from 0 on: -1 when it never does, 0 when p lies inside. The root is taken
// in the form that keeps its digits when the ball is far off or large.
double EnterBall(const Vec3d& p, const Vec3d& d, const Vec3d& c, double r)
{
    const Vec3d q = p - c;
    const double cc = q.Dot(q) - r * r;
    if (cc <= 0.0) return 0.0;
    const double a = d.Dot(d), b = q.Dot(d);
    if (!(a > 0.0) || b >= 0.0) return -1.0;
    const double disc = b * b - a * cc;
    if (disc < 0.0) return -1.0;
    return cc / (-b + std::sqrt(disc));
}

// The same for the infinite cylinder x^2 + z^2 = r^2 about the y axis.
double EnterSide(const Vec3d& p, const Vec3d& d, double r)
{
    const double cc = p.x * p.x + p.z * p.z - r * r;
    if (cc <= 0.0) return 0.0;
    const double a = d.x * d.x + d.z * d.z, b = p.x * d.x + p.z * d.z;
    if (!(a > 0.0) || b >= 0.0) return -1.0;
    const double disc = b * b - a * cc;
    if (disc < 0.0) return -1.0;
    return cc / (-b + std::sqrt(disc));
}

// The exact first crossing of the segment p + t d (t in 0..1, the shape's
// own frame) with a box, ball, capsule or cylinder, in doubles: the slab
// test for a box, the quadratic for the round surfaces. Answers false when
// the shape is none of these; hit false when the segment misses. A segment
// starting inside hits at 0 (normal left 0).
bool CastPrimitive(const VnConvexShape& shape, const Vec3d& p, const Vec3d& d, bool& bHit, double& t, Vec3d& n)
{
    bHit = false;
    n = {0, 0, 0};
    const VnPrimitiveKind eKind = shape.GetPrimitiveKind();
    if (eKind == VN_PRIMITIVE_BOX) {
        const VnVector4& h = static_cast<const VnBoxShape&>(shape).halfExtents;
        const double he[3] = {h.x, h.y, h.z}, pp[3] = {p.x, p.y, p.z}, dd[3] = {d.x, d.y, d.z};
        double fEnter = 0.0, fExit = 1.0;
        int iAxis = -1;
        for (int k = 0; k < 3; ++k) {
            if (dd[k] == 0.0) {
                if (pp[k] < -he[k] || pp[k] > he[k]) return true;
                continue;
            }
            double t0 = (-he[k] - pp[k]) / dd[k], t1 = (he[k] - pp[k]) / dd[k];
            if (t0 > t1) std::swap(t0, t1);
            if (t0 > fEnter) {
                fEnter = t0;
                iAxis = k;
            }
            fExit = std::fmin(fExit, t1);
            if (fEnter > fExit) return true;
        }
        bHit = true;
        t = fEnter;
        if (iAxis >= 0) {
            double nn[3] = {0, 0, 0};
            nn[iAxis] = dd[iAxis] > 0.0 ? -1.0 : 1.0;
            n = {nn[0], nn[1], nn[2]};
        }
        return true;
    }
    if (eKind == VN_PRIMITIVE_SPHERE) {
        const double r = static_cast<const VnSphereShape&>(shape).radius;
        t = EnterBall(p, d, {0, 0, 0}, r);
        if (t < 0.0 || t > 1.0) return true;
        bHit = true;
        if (t > 0.0) n = (p + d * t) * (1.0 / r);
        return true;
    }
    if (eKind != VN_PRIMITIVE_CAPSULE && eKind != VN_PRIMITIVE_CYLINDER) return false;
    const VnCapsuleShape* pCapsule = shape.AsCapsule();
    const auto* pCylinder = pCapsule ? nullptr : static_cast<const VnCylinderShape*>(&shape);
    const double r = pCapsule ? pCapsule->radius : pCylinder->radius;
    const double hh = pCapsule ? pCapsule->halfHeight : pCylinder->halfHeight;
    double best = 2.0;
    // The side, where it lies between the ends.
    const double fSide = EnterSide(p, d, r);
    if (fSide >= 0.0) {
        const double y = p.y + d.y * fSide;
        if (y >= -hh && y <= hh) {
            best = fSide;
            n = fSide > 0.0 ? Vec3d{(p.x + d.x * fSide) / r, 0.0, (p.z + d.z * fSide) / r} : Vec3d{0, 0, 0};
        }
    }
    for (const double fEnd : {-hh, hh}) {
        if (pCapsule) {
            const double f = EnterBall(p, d, {0, fEnd, 0}, r);
            if (f >= 0.0 && f < best) {
                best = f;
                n = f > 0.0 ? (p + d * f - Vec3d{0, fEnd, 0}) * (1.0 / r) : Vec3d{0, 0, 0};
            }
        } else {
            // A flat cap, met from outside its plane.
            const double fOut = fEnd > 0.0 ? p.y - hh : -hh - p.y;
            if (fOut <= 0.0) continue;
            const double dy = fEnd > 0.0 ? d.y : -d.y;
            if (!(dy < 0.0)) continue;
            const double f = fOut / -dy;
            const Vec3d at = p + d * f;
            if (at.x * at.x + at.z * at.z <= r * r && f < best) {
                best = f;
                n = {0.0, fEnd > 0.0 ? 1.0 : -1.0, 0.0};
            }
        }
    }
    // A point inside a cylinder: within its side and between its caps.
    if (!pCapsule && p.x * p.x + p.z * p.z <= r * r && p.y >= -hh && p.y <= hh) {
        best = 0.0;
        n = {0, 0, 0};
    }
    if (best > 1.0) return true;
    bHit = true;
    t = best;
    return true;
}
} // namespace

bool CastRayAgainstConvex(VnRayHit& out, const VnConvexShape& shape, const VnVector4& from, const VnVector4& delta,
                          const VnMatrix44& m)
{
    {
        // The primitives' exact crossing, in the shape's frame (p.R + t maps
        // it out): the search below works in floats and from support
        // points, and beside a face hundreds of metres wide it could not
        // tell a point a few centimetres off the face from one on it, and
        // reported a hit at the segment's start.
        const VnVector4* rows[3] = {&m.vRowX, &m.vRowY, &m.vRowZ};
        const Vec3d o{static_cast<double>(from.x) - m.vTran.x, static_cast<double>(from.y) - m.vTran.y,
                      static_cast<double>(from.z) - m.vTran.z};
        Vec3d lp{}, ld{};
        double* lpv[3] = {&lp.x, &lp.y, &lp.z};
        double* ldv[3] = {&ld.x, &ld.y, &ld.z};
        for (int k = 0; k < 3; ++k) {
            const Vec3d row{rows[k]->x, rows[k]->y, rows[k]->z};
            *lpv[k] = o.Dot(row);
            *ldv[k] = Vec3d{delta.x, delta.y, delta.z}.Dot(row);
        }
        bool bHit = false;
        double t = 0.0;
        Vec3d n{};
        if (std::isfinite(lp.x + lp.y + lp.z + ld.x + ld.y + ld.z) && CastPrimitive(shape, lp, ld, bHit, t, n)) {
            if (!bHit) return false;
            out.m_fFraction = static_cast<float>(t);
            out.m_vPoint = from + delta * out.m_fFraction;
            out.m_vPoint.w = 0.0f;
            if (t > 0.0) {
                VnVector4 world(0, 0, 0);
                for (int k = 0; k < 3; ++k) world += *rows[k] * static_cast<float>(k == 0 ? n.x : (k == 1 ? n.y : n.z));
                out.m_vNormal = world;
            } else {
                // Started inside: no surface was crossed, it faces back along the segment.
                out.m_vNormal = VnVector4(-delta.x, -delta.y, -delta.z);
            }
            Normalised(out.m_vNormal);
            out.m_pTriangle = nullptr;
            return true;
        }
    }
    // World-space support point: the local support for the direction taken
    // into the shape's frame, placed by the transform.
    auto sup = [&](const VnVector4& d) {
        VnVector4 local, p;
        VnVector3(d).InverseRotate(local, m);
        shape.GetSupportPoint(local, p);
        VnTransformPoint(p, p, m);
        return btVector3(p.x, p.y, p.z);
    };
    const btVector3 f(from.x, from.y, from.z), r(delta.x, delta.y, delta.z);
    btVoronoiSimplexSolver simplex;
    simplex.reset(); // its constructor leaves the point count unset
    float lambda = 0.0f;
    btVector3 n(0, 0, 0);
    btVector3 x = f;
    btVector3 v = f - sup(delta);
    for (int i = 0; i < 32 && v.length2() > VN_EPSILON; ++i) {
        btVector3 p = sup(VnVector4(v.x(), v.y(), v.z()));
        btVector3 w = x - p;
        const float vw = v.dot(w);
        if (vw > 0.0f) {
            const float vr = v.dot(r);
            if (vr >= -VN_EPSILON_SQ) return false;
            n = v;
            lambda = lambda - vw / vr;
            x = f + r * lambda;
            w = x - p;
            simplex.reset();
        }
        simplex.addVertex(w, x, p);
        if (!simplex.closest(v)) break;
        // Four points that keep enclosing the origin: the point lies inside
        // the shape. Adding a fifth would write past the simplex's storage.
        if (simplex.fullSimplex()) break;
        if (v.length2() != 0.0f) n = v;
    }
    // A hit beyond the segment's end is no hit of the segment.
    if (!std::isfinite(lambda) || lambda > 1.0f) return false;
    out.m_fFraction = lambda;
    out.m_vPoint = from + delta * lambda;
    out.m_vPoint.w = 0.0f;
    // The normal is the shape's own at the hit (a box's face, a ball's
    // radius), not the search direction the loop ended on: by then that is
    // a vector of a fraction of a millimetre, mostly rounding, up to 90
    // degrees off. A segment starting inside the shape crossed no surface:
    // its normal faces back along it.
    VnVector4 dir = delta;
    Normalised(dir);
    if (lambda > 0.0f && dir.LengthSq3() > 0.0f) {
        VnVector4 localPoint, localDir;
        VnVector3(out.m_vPoint - m.vTran).InverseRotate(localPoint, m);
        VnVector3(dir).InverseRotate(localDir, m);
        const VnVector4 local = shape.GetSurfaceNormal(localPoint, localDir);
        VnVector3(local).TransformNormal(out.m_vNormal, m);
    } else {
        out.m_vNormal.Set(n.x(), n.y(), n.z());
        if (lambda == 0.0f) out.m_vNormal = VnVector4(-delta.x, -delta.y, -delta.z);
    }
    Normalised(out.m_vNormal);
    out.m_pTriangle = nullptr;
    return true;
}

bool VnRayTestTriangle(VnRayHit& hit, const VnCollisionTriangle& triangle, VnCollisionObject* pObject,
                       const VnVector4& from, const VnVector4& delta, int32_t bCullBackFaces)
{
    VnRayTestCallback callback;
    callback.m_bCullBackFaces = bCullBackFaces;
    callback.m_vFrom = from;
    callback.m_vDelta = delta;
    callback.m_pHit = &hit;
    if (pObject) {
        callback.m_pTransform = &pObject->worldTransform;
        pObject->worldTransform.InverseAffine(callback.m_Inverse);
    }
    callback.Prepare();
    callback.ProcessTriangle(triangle);
    return hit.HasHit();
}

int TestRayAgainstObject(CollisionQuery*, VnRayHit& hit, VnCollisionObject* pObject, const VnVector4& from,
                         const VnVector4& delta, uint32_t uiSurfaceMask)
{
    const VnCollisionShape* pShape = pObject->GetActiveShape();
    if (!pShape) return 0;
    TestShape(hit, pObject, pShape, pObject->worldTransform, from, delta, uiSurfaceMask);
    return hit.HasHit() ? 1 : 0;
}

int CollisionQuery::RayCast(VnRayHit* pHit, const VnVector4* pFrom, const VnVector4* pDelta, uint32_t uiCategoryMask,
                            uint32_t uiSurfaceMask, int32_t bTwoSided)
{
    // A segment that is not made of finite numbers hits nothing.
    if (!pHit || !pFrom || !pDelta || !SegmentFinite(*pFrom) || !SegmentFinite(*pDelta)) return 0;
    VnSpinLockGuard guard(m_uiLock);
    const VnAabb box = SegmentBox(*pFrom, *pDelta);
    m_Scratch.Clear();
    m_Broadphase.QueryBox(&m_Scratch, &box);
    int iImproved = 0;
    for (uint32_t i = 0; i < m_Scratch.GetCount(); ++i) {
        VnSAPObject* pSap = m_Scratch.GetPair(i).m_pObjectB;
        if (!pSap || !(pSap->m_uiObjectFlags & VN_SAP_CONTACTS)) continue;
        auto* pObject = static_cast<VnCollisionObject*>(pSap);
        const VnCollisionShape* pShape = pObject->GetActiveShape();
        if (!pShape || !(uiCategoryMask & pShape->collisionGroup)) continue;
        VnRayHit local;
        local.m_bTwoSided = bTwoSided;
        TestRayAgainstObject(this, local, pObject, *pFrom, *pDelta, uiSurfaceMask);
        if (local.HasHit() && pHit->m_fFraction > local.m_fFraction) {
            pHit->CopyFrom(local);
            iImproved = 1;
        }
    }
    return iImproved;
}

int CollisionQuery::RayTestObject(VnRayHit* pHit, VnCollisionObject* pObject, const VnVector4* pFrom,
                                  const VnVector4* pDelta)
{
    if (!pHit || !pObject || !pFrom || !pDelta || !SegmentFinite(*pFrom) || !SegmentFinite(*pDelta)) return 0;
    const VnCollisionShape* pShape = pObject->GetActiveShape();
    if (!pShape || !VnSegmentMeetsBox(*pFrom, *pDelta, pShape->GetWorldBox())) return 0;
    return TestRayAgainstObject(this, *pHit, pObject, *pFrom, *pDelta, 0xFFFFFFFFu);
}

int CollisionQuery::RayTestObjectList(VnRayHit* pHit, const VnCollisionObjectList* pList, const VnVector4* pFrom,
                                      const VnVector4* pDelta)
{
    if (!pHit || !pList || !pFrom || !pDelta || !SegmentFinite(*pFrom) || !SegmentFinite(*pDelta)) return 0;
    for (uint32_t i = 0; i < pList->m_uiCount; ++i) {
        VnCollisionObject* pObject = pList->m_ppObjects[i];
        const VnCollisionShape* pShape = pObject ? pObject->GetActiveShape() : nullptr;
        if (!pShape || !VnSegmentMeetsBox(*pFrom, *pDelta, pShape->GetWorldBox())) continue;
        VnRayHit local;
        TestRayAgainstObject(this, local, pObject, *pFrom, *pDelta, 0xFFFFFFFFu);
        if (local.HasHit() && pHit->m_fFraction > local.m_fFraction) {
            pHit->CopyFrom(local);
            pHit->m_pObject = pObject;
        }
    }
    return pHit->HasHit() ? 1 : 0;
}
