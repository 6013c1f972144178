#include "physics/VnCollisionWorld.h"

#include <algorithm>
#include <cmath>

#include "physics/VnCapsuleContacts.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnConvexSolvers.h"
#include "physics/VnRayProbe.h"

namespace
{
constexpr float DEPTH_THRESHOLD = 1e-6f;

VnCollisionObject* AsObject(VnSAPObject* p) { return static_cast<VnCollisionObject*>(p); }

// Removes one pointer from an unordered list (the last entry takes its place).
void EraseUnordered(std::vector<VnCollisionObject*>& list, VnCollisionObject* p)
{
    auto it = std::find(list.begin(), list.end(), p);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
}

// Collects the triangles near the convex object and turns each into a
// temporary convex shape that the convex algorithm tests.
class VnMeshTriangleCollector : public VnTriangleCallback, public VnContactHook
{
public:
    VnMeshTriangleCollector(CollisionQuery* pWorld, VnCollisionObject* pConvex, VnCollisionObject* pMesh)
        : m_pWorld(pWorld), m_pConvexObject(pConvex), m_pMeshObject(pMesh), m_pMeshShape(pMesh->activeShape)
    {}

    void ProcessTriangle(const VnCollisionTriangle& triangle) override
    {
        VnTriangleShape shape(&triangle);
        VnCollisionAlgorithm* pAlgorithm = m_pWorld->GetAlgorithm(&shape, m_pConvexObject->GetActiveShape());
        if (!pAlgorithm) return;
        m_pTriangle = &triangle;
        const VnCollisionShape* pMeshShape = m_pMeshShape ? m_pMeshShape : m_pMeshObject->shape;
        shape.SetMaterial(pMeshShape->restitution, pMeshShape->friction, pMeshShape->secondFriction);
        m_pMeshObject->activeShape = &shape;
        shape.owner = m_pMeshObject;
        pAlgorithm->m_pHook = this;
        pAlgorithm->m_iKey = VnTriangleKey(triangle);
        pAlgorithm->m_pHeld = m_pHeld;
        const size_t uiHeldBefore = m_pHeld ? m_pHeld->size() : 0;
        pAlgorithm->ProcessCollision(m_pMeshObject, m_pConvexObject, m_pWorld);
        if (m_pHeld)
            for (size_t i = uiHeldBefore; i < m_pHeld->size(); ++i) (*m_pHeld)[i].triangle = &triangle;
        pAlgorithm->m_pHeld = nullptr;
        pAlgorithm->m_iKey = 0;
        pAlgorithm->m_pHook = nullptr;
        m_pMeshObject->activeShape = m_pMeshShape;
        m_pTriangle = nullptr;
    }

    void OnContactAdded(VnContactManifold& manifold, VnContactPoint& point) override
    {
        point.triangle = m_pTriangle;
        VnVector4 f;
        VnVector3(m_pTriangle->faceNormal).TransformNormal(f, m_pMeshObject->worldTransform);
        if (manifold.m_pObjectB == m_pConvexObject) f = VnVector4(-f.x, -f.y, -f.z);
        point.normal.Set(f.x, f.y, f.z, 0.0f);
    }

    const VnCollisionTriangle* m_pTriangle = nullptr;
    // Where the triangles' contacts are held (null: each to its triangle's manifold).
    std::vector<VnHeldContact>* m_pHeld = nullptr;
    CollisionQuery* m_pWorld;
    VnCollisionObject* m_pConvexObject;
    VnCollisionObject* m_pMeshObject;
    // The mesh object's active shape while a compound child stands for it (null otherwise).
    VnCollisionShape* m_pMeshShape;
};

// --- face contacts ---
//
// GJK gives one point a step. Two flat faces pressed together (a box landing
// on the floor or on another box) need the whole patch at once, or the body
// rocks on its one corner and walks. Where a face of either shape lies nearly
// along the contact normal, the other shape's face towards it is clipped to
// the first face's sides, and every clipped corner below it is a contact.

// A shape's face in world space: a convex polygon, its corners in order.
struct VnWorldFace
{
    VnVector4 points[8];
    int count = 0;
    VnVector4 normal{0, 0, 0};
};

// Normals this close to the contact normal (cosine) make a face contact;
// steeper ones meet on an edge or a corner, where the one point is right.
constexpr float FACE_ALIGNMENT = 0.94f;
// A face patch's points this much less far towards a corner than the
// furthest one are averaged with it (see AddFaceContacts).
constexpr float CORNER_BLEND = 0.02f;
// A point of a face patch this much deeper than every point kept takes the
// place of the nearest one.
constexpr float DEEPER_BY = 0.001f;
// A face patch's kept point apart by less than this stays in the manifold.
constexpr float PATCH_MARGIN = 0.002f;

// The face of a box or triangle whose outward normal lies nearest the world
// direction; false for round shapes.
bool ShapeFaceTowards(const VnConvexShape& shape, const VnMatrix44& m, const VnVector4& dir, VnWorldFace& out)
{
    if (shape.GetShapeKind() == VN_SHAPE_BOX) {
        const VnVector4& h = static_cast<const VnBoxShape&>(shape).halfExtents;
        const VnVector4 axes[3] = {VnVector4(m.At(0, 0), m.At(0, 1), m.At(0, 2)),
                                   VnVector4(m.At(1, 0), m.At(1, 1), m.At(1, 2)),
                                   VnVector4(m.At(2, 0), m.At(2, 1), m.At(2, 2))};
        const float half[3] = {h.x, h.y, h.z};
        int k = 0;
        float fBest = -1.0f;
        for (int i = 0; i < 3; ++i) {
            const float f = std::fabs(axes[i].Dot3(dir));
            if (f > fBest) {
                fBest = f;
                k = i;
            }
        }
        const float fSign = axes[k].Dot3(dir) < 0.0f ? -1.0f : 1.0f;
        const int u = (k + 1) % 3, v = (k + 2) % 3;
        const VnVector4 centre = m.vTran + axes[k] * (fSign * half[k]);
        const VnVector4 eu = axes[u] * half[u], ev = axes[v] * half[v];
        out.normal = axes[k] * fSign;
        out.points[0] = centre + eu + ev;
        out.points[1] = centre - eu + ev;
        out.points[2] = centre - eu - ev;
        out.points[3] = centre + eu - ev;
        out.count = 4;
        return true;
    }
    if (shape.GetShapeKind() == VN_SHAPE_TRIANGLE) {
        for (int i = 0; i < 3; ++i) {
            VnVector4 p;
            shape.GetPoint(i, p);
            VnTransformPoint(out.points[i], p, m);
        }
        VnVector4 n = (out.points[1] - out.points[0]).Cross3(out.points[2] - out.points[0]);
        const float fLenSq = n.LengthSq3();
        if (!(fLenSq > VN_EPSILON_SQ)) return false;
        n *= 1.0f / std::sqrt(fLenSq);
        if (n.Dot3(dir) < 0.0f) n = VnVector4(-n.x, -n.y, -n.z);
        out.normal = n;
        out.count = 3;
        return true;
    }
    return false;
}

// Sutherland-Hodgman: keeps the part of the polygon on the inner side of the plane n.p <= d.
int ClipPolygon(const VnVector4* pIn, int n, VnVector4* pOut, const VnVector4& normal, float d)
{
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const VnVector4& a = pIn[i];
        const VnVector4& b = pIn[(i + 1) % n];
        const float da = normal.Dot3(a) - d, db = normal.Dot3(b) - d;
        if (da <= 0.0f) pOut[m++] = a;
        if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f)) pOut[m++] = a + (b - a) * (da / (da - db));
    }
    return m;
}

// Adds the clipped patch; false when no face lies along the normal (the
// caller keeps GJK's one point). n points from B towards A.
bool AddFaceContacts(VnManifoldResult& result, const VnConvexShape& a, const VnMatrix44& ma, const VnConvexShape& b,
                     const VnMatrix44& mb, const VnVector4& n)
{
    const VnVector4 toB(-n.x, -n.y, -n.z);
    VnWorldFace faceA, faceB;
    if (!ShapeFaceTowards(a, ma, toB, faceA) || !ShapeFaceTowards(b, mb, n, faceB)) return false;
    const float fAlignA = faceA.normal.Dot3(toB), fAlignB = faceB.normal.Dot3(n);
    // The better aligned face is the reference; B wins near ties, so that a
    // box on a box or on the floor keeps one reference from step to step.
    const bool bReferenceB = fAlignB >= fAlignA - 0.001f;
    if ((bReferenceB ? fAlignB : fAlignA) < FACE_ALIGNMENT) return false;
    const VnWorldFace& ref = bReferenceB ? faceB : faceA;
    VnWorldFace incident;
    const VnVector4 towardsRef(-ref.normal.x, -ref.normal.y, -ref.normal.z);
    if (!ShapeFaceTowards(bReferenceB ? a : b, bReferenceB ? ma : mb, towardsRef, incident)) return false;

    VnVector4 bufferA[8], bufferB[8];
    int count = incident.count;
    for (int i = 0; i < count; ++i) bufferA[i] = incident.points[i];
    VnVector4* pIn = bufferA;
    VnVector4* pOut = bufferB;
    VnVector4 centre(0, 0, 0);
    for (int i = 0; i < ref.count; ++i) centre += ref.points[i];
    centre *= 1.0f / static_cast<float>(ref.count);
    for (int i = 0; i < ref.count && count > 0; ++i) {
        const VnVector4 edge = ref.points[(i + 1) % ref.count] - ref.points[i];
        VnVector4 side = edge.Cross3(ref.normal);
        if (side.Dot3(ref.points[i] - centre) < 0.0f) side = VnVector4(-side.x, -side.y, -side.z);
        const float fLenSq = side.LengthSq3();
        if (!(fLenSq > VN_EPSILON_SQ)) continue;
        side *= 1.0f / std::sqrt(fLenSq);
        side.w = 0.0f;
        count = ClipPolygon(pIn, count, pOut, side, side.Dot3(ref.points[i]));
        std::swap(pIn, pOut);
    }
    const float fPlane = ref.normal.Dot3(ref.points[0]);
    // The manifold's normal points from B towards A.
    const VnVector4 normal = bReferenceB ? ref.normal : VnVector4(-ref.normal.x, -ref.normal.y, -ref.normal.z);
    // The patch's points, those apart too (see below); none pressed in: no contact.
    VnVector4 points[8];
    float depths[8];
    int found = 0;
    bool bTouching = false;
    for (int i = 0; i < count; ++i) {
        const float fDepth = fPlane - ref.normal.Dot3(pIn[i]);
        if (!std::isfinite(fDepth)) continue;
        bTouching = bTouching || fDepth > DEPTH_THRESHOLD;
        points[found] = pIn[i];
        depths[found++] = fDepth;
    }
    if (result.m_pHeld) {
        // Held: every point of the patch, pressed in or within PATCH_MARGIN
        // (a corner lifted for a step over a triangle of its own stays the
        // same point); the four are chosen among all of the pair's.
        for (int i = 0; i < found; ++i) {
            if (!(depths[i] > -PATCH_MARGIN)) continue;
            const VnVector4 onRef = points[i] + ref.normal * depths[i];
            result.AddContactPoint(a.owner, b.owner, normal, bReferenceB ? points[i] : onRef,
                                   bReferenceB ? onRef : points[i], depths[i]);
        }
        return bTouching;
    }
    if (!bTouching) return false;
    // A manifold keeps four points, chosen here once rather than by the
    // replacement rule point by point: towards each corner of the reference
    // face, the furthest point of the patch (the largest patch). Where two
    // faces lie turned a little on each other, the patch's points come in
    // pairs a few centimetres apart at its corners, about as far towards
    // the corner; taking either would swap them as the body trembles by
    // tenths of a millimetre, and a swapped point starts without its
    // impulse. So the points within CORNER_BLEND of the furthest are
    // averaged, the nearer the more: the kept point moves smoothly as the
    // faces turn. The choice is made among all the patch's points, pressed
    // in or not (a box resting on a box is pressed in by tenths of a
    // millimetre, and which corners are, changes as it trembles); those of
    // the four that are apart by less than PATCH_MARGIN are kept with their
    // depth below 0 (the solver leaves them until they touch, and then they
    // are the same points, not new ones), the others left out. A point deeper by
    // more than DEEPER_BY than every kept one (a body landing tilted)
    // replaces the kept one nearest it.
    VnVector4 kept[4];
    float keptDepths[4];
    int iKept = 0;
    if (found <= 4) {
        for (int i = 0; i < found; ++i) kept[i] = points[i], keptDepths[i] = depths[i];
        iKept = found;
    } else {
        for (int c = 0; c < ref.count && iKept < 4; ++c) {
            VnVector4 towards = ref.points[c] - centre;
            const float fLenSq = towards.LengthSq3();
            if (!(fLenSq > VN_EPSILON_SQ)) continue;
            towards *= 1.0f / std::sqrt(fLenSq);
            float scores[8];
            float fBest = 0.0f;
            for (int i = 0; i < found; ++i) {
                scores[i] = towards.Dot3(points[i] - centre);
                if (i == 0 || scores[i] > fBest) fBest = scores[i];
            }
            VnVector4 sum(0, 0, 0);
            float fDepthSum = 0.0f, fWeights = 0.0f;
            for (int i = 0; i < found; ++i) {
                const float w = 1.0f - (fBest - scores[i]) / CORNER_BLEND;
                if (!(w > 0.0f)) continue;
                sum += points[i] * w;
                fDepthSum += depths[i] * w;
                fWeights += w;
            }
            kept[iKept] = sum * (1.0f / fWeights);
            kept[iKept].w = 0.0f;
            keptDepths[iKept++] = fDepthSum / fWeights;
        }
        int iDeepest = 0;
        for (int i = 1; i < found; ++i)
            if (depths[i] > depths[iDeepest]) iDeepest = i;
        float fShallowest = keptDepths[0], fDeepestKept = keptDepths[0];
        for (int k = 1; k < iKept; ++k) {
            fShallowest = std::min(fShallowest, keptDepths[k]);
            fDeepestKept = std::max(fDeepestKept, keptDepths[k]);
        }
        // A triangle's three corners leave a fourth place: the deepest point;
        // and it stands in for one when none kept is pressed in.
        if (iKept < 4 || depths[iDeepest] > fShallowest + DEEPER_BY || !(fDeepestKept > DEPTH_THRESHOLD)) {
            int iNearest = iKept;
            if (iKept == 4) {
                iNearest = 0;
                for (int k = 1; k < iKept; ++k)
                    if ((kept[k] - points[iDeepest]).LengthSq3() < (kept[iNearest] - points[iDeepest]).LengthSq3())
                        iNearest = k;
            } else {
                ++iKept;
            }
            kept[iNearest] = points[iDeepest];
            keptDepths[iNearest] = depths[iDeepest];
        }
    }
    VnContactManifold* pManifold = result.ManifoldOf(a.owner, b.owner);
    if (pManifold) pManifold->BeginPatch();
    for (int k = 0; k < iKept; ++k) {
        const VnVector4& p = kept[k];
        const float fDepth = keptDepths[k];
        if (!(fDepth > -PATCH_MARGIN)) continue;
        const VnVector4 onRef = p + ref.normal * fDepth;
        if (bReferenceB) {
            result.AddContactPoint(a.owner, b.owner, normal, p, onRef, fDepth);
        } else {
            result.AddContactPoint(a.owner, b.owner, normal, onRef, p, fDepth);
        }
    }
    if (pManifold) pManifold->EndPatch();
    return true;
}

// A ball resting on a face: the normal is the face's own and the point lies
// under the centre (the solvers' normal leans a little, and the ball rolls
// away on it). False when the centre is not over the face (an edge or corner
// holds the ball; GJK's point stands).
bool AddBallOnFaceContact(VnManifoldResult& result, const VnConvexShape& a, const VnMatrix44& ma,
                          const VnConvexShape& b, const VnMatrix44& mb, const VnVector4& n)
{
    const bool bBallA = a.GetShapeKind() == VN_SHAPE_SPHERE;
    const VnConvexShape& ball = bBallA ? a : b;
    const VnConvexShape& other = bBallA ? b : a;
    const VnMatrix44& mBall = bBallA ? ma : mb;
    // From the other shape towards the ball.
    const VnVector4 towardsBall = bBallA ? n : VnVector4(-n.x, -n.y, -n.z);
    VnWorldFace face;
    if (!ShapeFaceTowards(other, bBallA ? mb : ma, towardsBall, face)) return false;
    if (face.normal.Dot3(towardsBall) < FACE_ALIGNMENT) return false;
    const VnVector4 centre(mBall.vTran.x, mBall.vTran.y, mBall.vTran.z);
    VnVector4 previous = face.points[face.count - 1];
    for (int i = 0; i < face.count; ++i) {
        const VnVector4 edge = face.points[i] - previous;
        if (edge.Cross3(centre - previous).Dot3(face.normal) *
                edge.Cross3(face.points[(i + 1) % face.count] - previous).Dot3(face.normal) <
            0.0f)
            return false;
        previous = face.points[i];
    }
    const float fRadius = static_cast<const VnSphereShape&>(ball).radius;
    const float fHeight = face.normal.Dot3(centre - face.points[0]);
    const float fDepth = fRadius - fHeight;
    if (!(fDepth > DEPTH_THRESHOLD) || fHeight < 0.0f) return false;
    const VnVector4 onBall = centre - face.normal * fRadius;
    const VnVector4 onFace = centre - face.normal * fHeight;
    if (bBallA) {
        result.AddContactPoint(a.owner, b.owner, face.normal, onBall, onFace, fDepth);
    } else {
        result.AddContactPoint(a.owner, b.owner, VnVector4(-face.normal.x, -face.normal.y, -face.normal.z), onFace,
                               onBall, fDepth);
    }
    return true;
}
// A capsule lying on a face (its core nearly along the face, the face along
// the contact normal): the core clipped to the face's sides, each end still
// within the radius a point, so that it rests on both and does not roll on
// one. False when fewer than two points result (the one point stands).
bool AddCapsuleOnFaceContacts(VnManifoldResult& result, const VnConvexShape& a, const VnMatrix44& ma,
                              const VnConvexShape& b, const VnMatrix44& mb, const VnVector4& n)
{
    const bool bCapsuleA = a.AsCapsule() != nullptr;
    const VnCapsuleShape& capsule = *(bCapsuleA ? a : b).AsCapsule();
    const VnVector4 towardsCapsule = bCapsuleA ? n : VnVector4(-n.x, -n.y, -n.z);
    VnWorldFace face;
    if (!ShapeFaceTowards(bCapsuleA ? b : a, bCapsuleA ? mb : ma, towardsCapsule, face)) return false;
    if (face.normal.Dot3(towardsCapsule) < FACE_ALIGNMENT) return false;
    VnVector4 ends[2];
    VnCapsuleSegment(capsule, bCapsuleA ? ma : mb, ends[0], ends[1]);
    const VnVector4 core = ends[1] - ends[0];
    const float fCoreSq = core.LengthSq3();
    // Within about 11 degrees of lying along the face.
    const float fAlong = face.normal.Dot3(core);
    if (!(fCoreSq > VN_EPSILON_SQ) || fAlong * fAlong > 0.04f * fCoreSq) return false;
    VnVector4 centre(0, 0, 0);
    for (int i = 0; i < face.count; ++i) centre += face.points[i];
    centre *= 1.0f / static_cast<float>(face.count);
    for (int i = 0; i < face.count; ++i) {
        const VnVector4 edge = face.points[(i + 1) % face.count] - face.points[i];
        VnVector4 side = edge.Cross3(face.normal);
        if (side.Dot3(face.points[i] - centre) < 0.0f) side = VnVector4(-side.x, -side.y, -side.z);
        const float d0 = side.Dot3(ends[0] - face.points[i]), d1 = side.Dot3(ends[1] - face.points[i]);
        if (d0 > 0.0f && d1 > 0.0f) return false;
        if (d0 > 0.0f) ends[0] = ends[0] + (ends[1] - ends[0]) * (d0 / (d0 - d1));
        if (d1 > 0.0f) ends[1] = ends[1] + (ends[0] - ends[1]) * (d1 / (d1 - d0));
    }
    if (!((ends[1] - ends[0]).LengthSq3() > 1e-8f)) return false;
    float heights[2];
    for (int i = 0; i < 2; ++i) {
        heights[i] = face.normal.Dot3(ends[i] - face.points[0]);
        if (heights[i] < 0.0f || !(capsule.radius - heights[i] > DEPTH_THRESHOLD)) return false;
    }
    const VnVector4 normal = bCapsuleA ? face.normal : VnVector4(-face.normal.x, -face.normal.y, -face.normal.z);
    VnContactManifold* pManifold = result.ManifoldOf(a.owner, b.owner);
    if (pManifold) pManifold->BeginPatch();
    for (int i = 0; i < 2; ++i) {
        ends[i].w = 0.0f;
        const VnVector4 onCapsule = ends[i] - face.normal * capsule.radius;
        const VnVector4 onFace = ends[i] - face.normal * heights[i];
        const float fDepth = capsule.radius - heights[i];
        if (bCapsuleA) {
            result.AddContactPoint(a.owner, b.owner, normal, onCapsule, onFace, fDepth);
        } else {
            result.AddContactPoint(a.owner, b.owner, normal, onFace, onCapsule, fDepth);
        }
    }
    if (pManifold) pManifold->EndPatch();
    return true;
}

// A ball against a ball or a box, worked out directly (GJK and EPA would
// iterate to the same answer): the witness points, the normal from B towards
// A and the depth, as VnConvexPenetration gives them; false when apart or
// when a transform is not made of finite numbers.
bool BallPenetration(const VnConvexShape& a, const VnMatrix44& ma, const VnConvexShape& b, const VnMatrix44& mb,
                     VnConvexContact& out)
{
    auto finite = [](const VnMatrix44& m) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                if (!std::isfinite(m.At(r, c))) return false;
        return true;
    };
    if (!finite(ma) || !finite(mb)) return false;
    const bool bBallA = a.GetShapeKind() == VN_SHAPE_SPHERE;
    const VnConvexShape& ball = bBallA ? a : b;
    const VnConvexShape& other = bBallA ? b : a;
    const VnMatrix44& mBall = bBallA ? ma : mb;
    const VnMatrix44& mOther = bBallA ? mb : ma;
    const float fRadius = static_cast<const VnSphereShape&>(ball).radius;
    const VnVector4 centre(mBall.vTran.x, mBall.vTran.y, mBall.vTran.z);
    VnVector4 onOther, towardsBall; // world; unit, from the other shape towards the ball
    float fDepth;
    if (other.GetShapeKind() == VN_SHAPE_SPHERE) {
        const VnVector4 c2(mOther.vTran.x, mOther.vTran.y, mOther.vTran.z);
        const VnVector4 d = centre - c2;
        const float fDistSq = d.LengthSq3();
        const float fR2 = static_cast<const VnSphereShape&>(other).radius;
        if (!(fDistSq > VN_EPSILON_SQ)) return false; // one centre on the other: no direction
        const float fDist = std::sqrt(fDistSq);
        fDepth = fRadius + fR2 - fDist;
        towardsBall = d * (1.0f / fDist);
        onOther = c2 + towardsBall * fR2;
    } else {
        const VnVector4& h = static_cast<const VnBoxShape&>(other).halfExtents;
        const VnVector4 axes[3] = {VnVector4(mOther.At(0, 0), mOther.At(0, 1), mOther.At(0, 2)),
                                   VnVector4(mOther.At(1, 0), mOther.At(1, 1), mOther.At(1, 2)),
                                   VnVector4(mOther.At(2, 0), mOther.At(2, 1), mOther.At(2, 2))};
        const VnVector4 rel = centre - VnVector4(mOther.vTran.x, mOther.vTran.y, mOther.vTran.z);
        const float half[3] = {h.x, h.y, h.z};
        float local[3], clamped[3];
        bool bInside = true;
        for (int k = 0; k < 3; ++k) {
            local[k] = axes[k].Dot3(rel);
            clamped[k] = std::fmin(std::fmax(local[k], -half[k]), half[k]);
            bInside = bInside && clamped[k] == local[k];
        }
        if (!bInside) {
            VnVector4 q(mOther.vTran.x, mOther.vTran.y, mOther.vTran.z);
            for (int k = 0; k < 3; ++k) q += axes[k] * clamped[k];
            const VnVector4 d = centre - q;
            const float fDist = std::sqrt(d.LengthSq3());
            if (!(fDist > VN_EPSILON)) return false;
            fDepth = fRadius - fDist;
            towardsBall = d * (1.0f / fDist);
            onOther = q;
        } else {
            // The centre inside the box: out through the nearest face.
            int k = 0;
            for (int i = 1; i < 3; ++i)
                if (half[i] - std::fabs(local[i]) < half[k] - std::fabs(local[k])) k = i;
            const float fSign = local[k] < 0.0f ? -1.0f : 1.0f;
            fDepth = fRadius + half[k] - std::fabs(local[k]);
            towardsBall = axes[k] * fSign;
            onOther = centre + towardsBall * (half[k] - std::fabs(local[k]));
        }
    }
    if (!(fDepth > 0.0f)) return false;
    towardsBall.w = 0.0f;
    const VnVector4 onBall = centre - towardsBall * fRadius;
    VnSetPairContact(out, bBallA, onBall, onOther, towardsBall, fDepth);
    return true;
}

// A box on a mesh touches several triangles at once (about eight on a
// terrain of 1 m cells), and a manifold a triangle gave it up to thirty
// points to solve where four carry it. For speed, a box's contacts with the
// whole mesh make one manifold of at most four points, as a box on a box
// has: chosen among every triangle's patch points as one face patch's are
// (AddFaceContacts): towards each corner of the box's face that meets the
// mesh, the furthest point (those within CORNER_BLEND of it averaged), and a
// point deeper than every kept one by DEEPER_BY (a fold of the mesh under
// the box) in place of the nearest.
// Each point keeps its own triangle and that triangle's face normal (the
// collector's hook sets it, as for every mesh contact), so the edges between
// triangles snag nothing, and each triangle is still tested on its own, so
// nothing passes through where only some of them are kept.
constexpr int32_t MESH_MANIFOLD_KEY = -1;

// A mesh point under a box's face this much deeper than the face's four
// corners give there (spread bilinearly over the face) is a bump: a terrain
// vertex or fold the face rests on while its corners hover.
constexpr float BUMP_DEPTH = 0.0005f;

// A mesh point under a box's face this much deeper than every point chosen
// (the corners and the bumps) is kept in place of the shallowest of them. A
// fold crossing the face less than BUMP_DEPTH above the corners, or a bump
// passed over for one by a corner that hovers (whose low depth makes the
// points near it look high), was otherwise left out, and the face sank onto
// it: boxes on the terrain fell asleep with a fold or a vertex 1-2 mm into
// their bottom face.
constexpr float LEFT_OUT_DEPTH = 0.0003f;

// The held points most above the corners' depths by more than BUMP_DEPTH,
// at most two (their count is returned): the highest, and the highest of
// those apart from it by more than BUMP_APART of the face's shorter side.
// Without the first the face sank onto the bump, which was found deep,
// pushed out the next step and, once less than DEEPER_BY deeper than the
// deepest corner, left out again: the box rocked on it and fell asleep with
// the bump 1-2 mm into its face. A fold of the mesh (a ridge between two
// triangles) crosses the face from edge to edge and is two such points: with
// one of them kept, the face sank onto the other. kept[c] is the point
// towards the face's corner c.
constexpr float BUMP_APART = 0.25f;
template <typename OnBox>
int BumpsUnderFace(const std::vector<VnHeldContact>& held, const VnHeldContact (&kept)[4], const VnWorldFace& face,
                   const VnVector4& centre, OnBox&& onBox, size_t (&out)[2])
{
    // The face's corners are centre + u + v, - u + v, - u - v, + u - v.
    const VnVector4 u = (face.points[0] - face.points[1]) * 0.5f, v = (face.points[1] - face.points[2]) * 0.5f;
    const float fU = u.LengthSq3(), fV = v.LengthSq3();
    if (!(fU > VN_EPSILON_SQ) || !(fV > VN_EPSILON_SQ)) return 0;
    auto above = [&](const VnHeldContact& h) {
        const VnVector4 d = onBox(h) - centre;
        const float s = std::clamp(d.Dot3(u) / fU, -1.0f, 1.0f), t = std::clamp(d.Dot3(v) / fV, -1.0f, 1.0f);
        const float fCorners = 0.25f * ((1 + s) * (1 + t) * kept[0].depth + (1 - s) * (1 + t) * kept[1].depth +
                                        (1 - s) * (1 - t) * kept[2].depth + (1 + s) * (1 - t) * kept[3].depth);
        return h.depth - fCorners;
    };
    // (BUMP_APART x the shorter side), squared.
    const float fApartSq = BUMP_APART * BUMP_APART * 4.0f * std::min(fU, fV);
    int iFound = 0;
    for (int k = 0; k < 2; ++k) {
        size_t iBest = held.size();
        float fBest = BUMP_DEPTH;
        for (size_t i = 0; i < held.size(); ++i) {
            if (k == 1 && !((onBox(held[i]) - onBox(held[out[0]])).LengthSq3() > fApartSq)) continue;
            const float f = above(held[i]);
            if (f > fBest) fBest = f, iBest = i;
        }
        if (iBest == held.size()) break;
        out[iFound++] = iBest;
    }
    return iFound;
}

// A point chosen afresh for a box on a mesh where the manifold's last point
// was gives way to that point again unless it is deeper than it by more
// than MESH_KEPT_DEPTH. The points chosen from a face's patch can change
// from step to step as the box moves by a hair over the mesh's folds and
// vertices; a new point starts without the impulse the old one carried,
// the face sank where it was and rose where the old one had pushed, and a
// box on a terrain vertex rocked on it, its points changing every step,
// until it was put to sleep mid-rock 1-2 mm into the mesh.
constexpr float MESH_KEPT_DEPTH = 0.00025f;
void KeepLastPoints(const VnContactManifold& m, const VnCollisionObject* pBox, VnHeldContact (&kept)[4])
{
    const bool bBoxA = m.m_pObjectA == pBox;
    VnContactPoint last[4];
    bool lastTaken[4] = {false, false, false, false}, keptMatched[4] = {false, false, false, false};
    for (int j = 0; j < 4; ++j) {
        last[j] = m.m_Points[j];
        last[j].RefreshPositions(*m.m_pObjectA, *m.m_pObjectB);
    }
    auto onBox = [pBox](const VnHeldContact& h) -> const VnVector4& { return h.pA == pBox ? h.pointA : h.pointB; };
    auto lastOnBox = [bBoxA](const VnContactPoint& p) -> const VnVector4& { return bBoxA ? p.worldA : p.worldB; };
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            if (!lastTaken[j] && (lastOnBox(last[j]) - onBox(kept[k])).LengthSq3() < VN_CONTACT_MATCH_DISTANCE2) {
                lastTaken[j] = keptMatched[k] = true;
                break;
            }
    for (int k = 0; k < 4; ++k) {
        if (keptMatched[k]) continue;
        int iNearest = -1;
        for (int j = 0; j < 4; ++j)
            if (!lastTaken[j] && (iNearest < 0 || (lastOnBox(last[j]) - onBox(kept[k])).LengthSq3() <
                                                      (lastOnBox(last[iNearest]) - onBox(kept[k])).LengthSq3()))
                iNearest = j;
        if (iNearest < 0) break;
        const VnContactPoint& p = last[iNearest];
        // Still touching, still over its point of the mesh (as a refresh keeps it), and not passed by much.
        const VnVector4 projected = p.worldB - p.normal * p.depth;
        if (!p.triangle || !(p.depth > 0.0f) || kept[k].depth > p.depth + MESH_KEPT_DEPTH ||
            (p.worldA - projected).LengthSq3() > VN_CONTACT_MATCH_DISTANCE2)
            continue;
        lastTaken[iNearest] = true;
        VnHeldContact& h = kept[k];
        h.pA = m.m_pObjectA;
        h.pB = m.m_pObjectB;
        h.normal = p.normal;
        h.pointA = p.worldA;
        h.pointB = p.worldB;
        h.depth = p.depth;
        h.triangle = p.triangle;
    }
}

void AddMeshContacts(const std::vector<VnHeldContact>& held, VnCollisionObject* pBox,
                     VnMeshTriangleCollector& collector, CollisionQuery* pWorld)
{
    const size_t n = held.size();
    // Points only apart change nothing: the manifold's points of the last
    // step are kept and refreshed, as a triangle's own manifold's were.
    bool bTouching = false;
    for (const VnHeldContact& h : held) bTouching = bTouching || h.depth > DEPTH_THRESHOLD;
    if (!bTouching) return;
    auto onBox = [pBox](const VnHeldContact& h) -> const VnVector4& { return h.pA == pBox ? h.pointA : h.pointB; };
    VnHeldContact kept[4];
    int iKept = 0;
    if (n <= 4) {
        for (size_t i = 0; i < n; ++i) kept[iKept++] = held[i];
    } else {
        // The box's face towards the points.
        VnVector4 mean(0, 0, 0);
        for (const VnHeldContact& h : held) mean += onBox(h);
        mean *= 1.0f / static_cast<float>(n);
        const VnMatrix44& m = pBox->worldTransform;
        VnWorldFace face;
        if (!ShapeFaceTowards(*static_cast<const VnConvexShape*>(pBox->GetActiveShape()), m,
                              mean - VnVector4(m.vTran.x, m.vTran.y, m.vTran.z), face))
            return;
        VnVector4 centre(0, 0, 0);
        for (int c = 0; c < face.count; ++c) centre += face.points[c];
        centre *= 1.0f / static_cast<float>(face.count);
        for (int c = 0; c < face.count && iKept < 4; ++c) {
            VnVector4 towards = face.points[c] - centre;
            const float fLenSq = towards.LengthSq3();
            if (!(fLenSq > VN_EPSILON_SQ)) continue;
            towards *= 1.0f / std::sqrt(fLenSq);
            size_t iBest = 0;
            float fBest = 0.0f;
            for (size_t i = 0; i < n; ++i) {
                const float f = towards.Dot3(onBox(held[i]) - centre);
                if (i == 0 || f > fBest) fBest = f, iBest = i;
            }
            VnVector4 sumA(0, 0, 0), sumB(0, 0, 0);
            float fDepthSum = 0.0f, fWeights = 0.0f;
            for (size_t i = 0; i < n; ++i) {
                const float w = 1.0f - (fBest - towards.Dot3(onBox(held[i]) - centre)) / CORNER_BLEND;
                if (!(w > 0.0f)) continue;
                sumA += held[i].pointA * w;
                sumB += held[i].pointB * w;
                fDepthSum += held[i].depth * w;
                fWeights += w;
            }
            if (!(fWeights > 0.0f)) continue; // no finite point
            // The furthest point's triangle and normal stand for the average.
            VnHeldContact& k = kept[iKept++];
            k = held[iBest];
            k.pointA = sumA * (1.0f / fWeights);
            k.pointB = sumB * (1.0f / fWeights);
            k.pointA.w = k.pointB.w = 0.0f;
            k.depth = fDepthSum / fWeights;
        }
        if (!iKept) return;
        size_t iDeepest = 0;
        for (size_t i = 1; i < n; ++i)
            if (held[i].depth > held[iDeepest].depth) iDeepest = i;
        float fDeepestKept = kept[0].depth;
        for (int k = 1; k < iKept; ++k) fDeepestKept = std::max(fDeepestKept, kept[k].depth);
        // Deeper than every kept one by DEEPER_BY, not than the shallowest
        // (as a face patch has it): on a slope the lower corners are the
        // deepest and are kept, and a point near them taking the place of
        // an upper corner let that corner sink and come back each step.
        // Or, with all four corners kept, the bumps of the mesh under the
        // face (BumpsUnderFace).
        size_t bumps[2];
        const int iBumps = iKept == 4 ? BumpsUnderFace(held, kept, face, centre, onBox, bumps) : 0;
        const bool bDeeper = held[iDeepest].depth > fDeepestKept + DEEPER_BY;
        // The new points: the deepest, or the bumps.
        size_t added[2] = {iDeepest, n};
        if (iBumps > 0 && !bDeeper) {
            added[0] = bumps[0];
            if (iBumps > 1) added[1] = bumps[1];
        }
        if (iKept < 4 || bDeeper || iBumps > 0 || !(fDeepestKept > DEPTH_THRESHOLD)) {
            // The nearest kept point less deep than the new one gives way (a
            // bump near a corner sunk deeper than it leaves that corner be),
            // never one a bump has just taken.
            bool taken[4] = {false, false, false, false};
            for (size_t a : added) {
                if (a == n) continue;
                int iNearest = iKept;
                if (iKept == 4) {
                    iNearest = -1;
                    const VnVector4& at = onBox(held[a]);
                    for (int k = 0; k < iKept; ++k)
                        if (!taken[k] && !(kept[k].depth > held[a].depth) &&
                            (iNearest < 0 ||
                             (onBox(kept[k]) - at).LengthSq3() < (onBox(kept[iNearest]) - at).LengthSq3()))
                            iNearest = k;
                } else {
                    ++iKept;
                }
                if (iNearest >= 0) kept[iNearest] = held[a], taken[iNearest] = true;
            }
        }
        // The deepest point of all, left out and still deeper than every
        // kept one by LEFT_OUT_DEPTH, takes the place of the shallowest.
        if (iKept == 4) {
            int iShallowest = 0;
            float fKeptDeepest = kept[0].depth;
            for (int k = 1; k < 4; ++k) {
                if (kept[k].depth < kept[iShallowest].depth) iShallowest = k;
                fKeptDeepest = std::max(fKeptDeepest, kept[k].depth);
            }
            if (held[iDeepest].depth > fKeptDeepest + LEFT_OUT_DEPTH) kept[iShallowest] = held[iDeepest];
        }
    }
    VnManifoldResult result;
    result.m_pWorld = pWorld;
    result.m_iKey = MESH_MANIFOLD_KEY;
    result.m_pHook = &collector;
    VnContactManifold* pManifold = result.ManifoldOf(kept[0].pA, kept[0].pB);
    if (!pManifold) return;
    if (iKept == 4 && pManifold->m_uiNumPoints == 4) KeepLastPoints(*pManifold, pBox, kept);
    pManifold->BeginPatch();
    for (int k = 0; k < iKept; ++k) {
        if (!(kept[k].depth > -PATCH_MARGIN)) continue;
        collector.m_pTriangle = kept[k].triangle;
        result.AddContactPoint(kept[k].pA, kept[k].pB, kept[k].normal, kept[k].pointA, kept[k].pointB, kept[k].depth);
    }
    collector.m_pTriangle = nullptr;
    pManifold->EndPatch();
}
} // namespace

int32_t VnTriangleKey(const VnCollisionTriangle& triangle)
{
    if (triangle.owner && !triangle.owner->triangles.empty())
        return static_cast<int32_t>(&triangle - triangle.owner->triangles.data());
    return triangle.meshIndex;
}

// --- triangle shape ---

void VnTriangleShape::GetPoint(int iIndex, VnVector4& out) const
{
    out = m_pTriangle->owner->vertices[m_pTriangle->vertices[iIndex]];
    out.w = 0.0f;
}

void VnTriangleShape::GetSupportPoint(const VnVector4& d, VnVector4& out) const
{
    int iBest = 0;
    float fBest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        VnVector4 p;
        GetPoint(i, p);
        float f = p.Dot3(d);
        if (i == 0 || f > fBest) {
            fBest = f;
            iBest = i;
        }
    }
    GetPoint(iBest, out);
}

// --- results and algorithms ---

VnContactPoint* VnManifoldResult::AddContactPoint(VnCollisionObject* pA, VnCollisionObject* pB, const VnVector4& n,
                                                  const VnVector4& pointA, const VnVector4& pointB, float fDepth)
{
    if (m_pHeld) {
        VnHeldContact& h = m_pHeld->emplace_back();
        h.normal = n;
        h.pointA = pointA;
        h.pointB = pointB;
        h.depth = fDepth;
        h.pA = pA;
        h.pB = pB;
        return nullptr;
    }
    VnContactManifold* pManifold = ManifoldOf(pA, pB);
    if (!pManifold) return nullptr;
    pManifold->m_pHook = m_pHook;
    VnContactPoint* pPoint = pManifold->AddContactPoint(pB, n, pointA, pointB, fDepth);
    pManifold->m_pHook = nullptr;
    if (pPoint && m_bOnlyPoint) {
        if (pPoint != &pManifold->m_Points[0]) pManifold->m_Points[0] = *pPoint;
        pManifold->m_uiNumPoints = 1;
        pPoint = &pManifold->m_Points[0];
    }
    return pPoint;
}

VnContactManifold* VnManifoldResult::ManifoldOf(VnCollisionObject* pA, VnCollisionObject* pB)
{
    if (m_pHeld) return nullptr;
    if (m_pLastManifold && pA == m_pLastA && pB == m_pLastB) return m_pLastManifold;
    VnContactManifold* pManifold = m_pWorld->GetManifold(pA, pB, m_iKey);
    if (!pManifold) return nullptr;
    m_pLastA = pA;
    m_pLastB = pB;
    m_pLastManifold = pManifold;
    return pManifold;
}

void ConvexConvexAlgorithm::ProcessCollision(VnCollisionObject* pA, VnCollisionObject* pB, CollisionQuery* pWorld)
{
    m_pShapeA = static_cast<const VnConvexShape*>(pA->GetActiveShape());
    m_pShapeB = static_cast<const VnConvexShape*>(pB->GetActiveShape());
    m_TransformA = pA->worldTransform;
    m_TransformB = pB->worldTransform;
    VnManifoldResult result;
    result.m_pWorld = pWorld;
    result.m_iKey = m_iKey;
    result.m_pHook = m_pHook;
    result.m_pHeld = m_pHeld;
    DetectContacts(result);
}

void ConvexConvexAlgorithm::DetectContacts(VnManifoldResult& result)
{
    VnConvexContact c;
    VnVector4 n;
    const int iKindA = m_pShapeA->GetShapeKind(), iKindB = m_pShapeB->GetShapeKind();
    if (VnIsCapsulePair(*m_pShapeA, *m_pShapeB)) {
        // A capsule against a triangle, box, ball or capsule from its core
        // segment (the general solver only where that has no direction).
        const int iFound = VnCapsulePenetration(*m_pShapeA, m_TransformA, *m_pShapeB, m_TransformB, c);
        if (iFound == 0 || (iFound == 1 && !(c.depth > DEPTH_THRESHOLD))) return;
        if (iFound == 1) {
            if ((iKindA == VN_SHAPE_BOX || iKindA == VN_SHAPE_TRIANGLE || iKindB == VN_SHAPE_BOX ||
                 iKindB == VN_SHAPE_TRIANGLE) &&
                AddCapsuleOnFaceContacts(result, *m_pShapeA, m_TransformA, *m_pShapeB, m_TransformB, c.normal))
                return;
            result.m_bOnlyPoint = iKindA == VN_SHAPE_SPHERE || iKindB == VN_SHAPE_SPHERE;
            result.AddContactPoint(m_pShapeA->owner, m_pShapeB->owner, c.normal, c.pointA, c.pointB, c.depth);
            return;
        }
    }
    if ((iKindA == VN_SHAPE_BOX && iKindB == VN_SHAPE_TRIANGLE) ||
        (iKindA == VN_SHAPE_TRIANGLE && iKindB == VN_SHAPE_BOX)) {
        // A box on a mesh triangle: apart along the triangle's normal, there
        // is no contact; pressed flat on it, the face patch along that normal
        // is the contact (the mesh's contacts take the triangle's normal),
        // without the iterations of GJK and EPA.
        const bool bBoxA = iKindA == VN_SHAPE_BOX;
        VnWorldFace tri;
        const VnMatrix44& mBox = bBoxA ? m_TransformA : m_TransformB;
        const VnVector4 boxCentre(mBox.vTran.x, mBox.vTran.y, mBox.vTran.z);
        if (ShapeFaceTowards(bBoxA ? *m_pShapeB : *m_pShapeA, bBoxA ? m_TransformB : m_TransformA, VnVector4(0, 0, 0),
                             tri)) {
            VnVector4 up = tri.normal; // the triangle's normal, turned towards the box
            if (up.Dot3(boxCentre - tri.points[0]) < 0.0f) up = VnVector4(-up.x, -up.y, -up.z);
            const VnVector4& h = static_cast<const VnBoxShape*>(bBoxA ? m_pShapeA : m_pShapeB)->halfExtents;
            float fReach = 0.0f; // the box's extent below its centre along -up
            for (int k = 0; k < 3; ++k)
                fReach += std::fabs(VnVector4(mBox.At(k, 0), mBox.At(k, 1), mBox.At(k, 2)).Dot3(up)) * h.v[k];
            const float fDepth = fReach - up.Dot3(boxCentre - tri.points[0]);
            if (std::isfinite(fDepth)) {
                // Held contacts take the patch of a face just apart too (see AddFaceContacts).
                if (!(fDepth > (result.m_pHeld ? -PATCH_MARGIN : DEPTH_THRESHOLD))) return;
                const VnVector4 towardsA = bBoxA ? up : VnVector4(-up.x, -up.y, -up.z);
                if (AddFaceContacts(result, *m_pShapeA, m_TransformA, *m_pShapeB, m_TransformB, towardsA)) return;
                if (!(fDepth > DEPTH_THRESHOLD)) return;
            }
        }
    }
    if (iKindA == VN_SHAPE_BOX && iKindB == VN_SHAPE_BOX) {
        // Two boxes by their separating axes: the normal is the axis itself.
        if (!VnBoxBoxPenetration(*static_cast<const VnBoxShape*>(m_pShapeA), m_TransformA,
                                 *static_cast<const VnBoxShape*>(m_pShapeB), m_TransformB, c))
            return;
        if (!(c.depth > DEPTH_THRESHOLD)) return;
        n = c.normal;
    } else {
        const int kindA = m_pShapeA->GetShapeKind(), kindB = m_pShapeB->GetShapeKind();
        const bool bBall = (kindA == VN_SHAPE_SPHERE && (kindB == VN_SHAPE_SPHERE || kindB == VN_SHAPE_BOX)) ||
                           (kindB == VN_SHAPE_SPHERE && kindA == VN_SHAPE_BOX);
        if (bBall ? !BallPenetration(*m_pShapeA, m_TransformA, *m_pShapeB, m_TransformB, c)
                  : !VnConvexPenetration(*m_pShapeA, m_TransformA, *m_pShapeB, m_TransformB, c))
            return;
        if (!(c.depth > DEPTH_THRESHOLD)) return;
        n.Set(c.pointB.x - c.pointA.x, c.pointB.y - c.pointA.y, c.pointB.z - c.pointA.z);
        const float fLenSq = n.LengthSq3();
        if (!(fLenSq > 0.0f)) return;
        const float fLen = std::sqrt(fLenSq);
        if (fLen > VN_EPSILON) n *= 1.0f / fLen;
    }
    if (AddFaceContacts(result, *m_pShapeA, m_TransformA, *m_pShapeB, m_TransformB, n)) return;
    result.m_bOnlyPoint = m_pShapeA->GetShapeKind() == VN_SHAPE_SPHERE || m_pShapeB->GetShapeKind() == VN_SHAPE_SPHERE;
    if (result.m_bOnlyPoint && m_pShapeA->GetShapeKind() != m_pShapeB->GetShapeKind() &&
        AddBallOnFaceContact(result, *m_pShapeA, m_TransformA, *m_pShapeB, m_TransformB, n))
        return;
    result.AddContactPoint(m_pShapeA->owner, m_pShapeB->owner, n, c.pointA, c.pointB, c.depth);
}

void ConvexMeshAlgorithm::ProcessCollision(VnCollisionObject* pA, VnCollisionObject* pB, CollisionQuery* pWorld)
{
    if (pA->GetActiveShape()->GetShapeKind() == VN_SHAPE_MESH) std::swap(pA, pB);
    VnMeshTriangleCollector collector(pWorld, pA, pB);
    const auto* pMeshShape = static_cast<const VnTriangleSetShape*>(pB->GetActiveShape());
    // A box on a mesh: one manifold for the pair, not one per triangle (see
    // AddMeshContacts). Only for the objects' own shapes: a compound's
    // children would share the one manifold and take each other's points.
    const bool bOneManifold = pA->GetActiveShape()->GetShapeKind() == VN_SHAPE_BOX &&
                              pA->GetActiveShape() == pA->shape && pB->GetActiveShape() == pB->shape;
    if (!bOneManifold) {
        pMeshShape->CollectTriangles(pA->GetActiveShape()->GetWorldBox(), collector, 0xFFFFFFFFu);
        return;
    }
    m_Held.clear();
    collector.m_pHeld = &m_Held;
    pMeshShape->CollectTriangles(pA->GetActiveShape()->GetWorldBox(), collector, 0xFFFFFFFFu);
    collector.m_pHeld = nullptr;
    if (m_Held.empty()) return;
    AddMeshContacts(m_Held, pA, collector, pWorld);
}

void CompoundAlgorithm::ProcessCollision(VnCollisionObject* pA, VnCollisionObject* pB, CollisionQuery* pWorld)
{
    VnCollisionObject* pC = pA;
    VnCollisionObject* pO = pB;
    if (pA->GetActiveShape()->GetShapeKind() != VN_SHAPE_COMPOUND) std::swap(pC, pO);
    auto* pCompound = static_cast<VnCompoundShape*>(pC->GetActiveShape());
    const VnMatrix44 saved = pC->worldTransform;
    // The compound is the active shape while its children are visited; a
    // nested compound is set as active in turn and put back afterwards.
    VnCollisionShape* pSavedActive = pC->activeShape;
    for (uint32_t i = 0; i < pCompound->GetChildCount(); ++i) {
        const VnCompoundShape::Child& child = pCompound->GetChild(i);
        VnCollisionAlgorithm* pAlgorithm = pWorld->GetAlgorithm(child.m_pShape, pO->GetActiveShape());
        if (!pAlgorithm) continue;
        child.m_pShape->owner = pC;
        pC->activeShape = child.m_pShape;
        pC->SetTransform(child.m_Local * saved, false);
        pAlgorithm->ProcessCollision(pC, pO, pWorld);
        pC->activeShape = pSavedActive;
        child.m_pShape->owner = nullptr;
    }
    pC->SetTransform(saved, false);
}

// --- world ---

void CollisionQuery::WorldCallback::OnOverlapBegin(uint32_t uiIdA, uint32_t uiIdB, VnSAPObject* pA, VnSAPObject* pB)
{
    const bool bProbeA = (pA->m_uiObjectFlags & VN_SAP_RAY_PROBE) != 0;
    const bool bProbeB = (pB->m_uiObjectFlags & VN_SAP_RAY_PROBE) != 0;
    if (bProbeA || bProbeB) {
        if (bProbeA && bProbeB) return;
        VnRayProbe* pProbe = static_cast<VnRayProbe*>(bProbeA ? pA : pB);
        pProbe->m_Overlaps.AddPair(uiIdA, uiIdB, pA, pB, 0);
        return;
    }
    if ((pA->m_uiObjectFlags & VN_SAP_NAV_BODY) && (pB->m_uiObjectFlags & VN_SAP_NAV_BODY)) return;
    if (!(pA->m_uiObjectFlags & VN_SAP_CONTACTS) || !(pB->m_uiObjectFlags & VN_SAP_CONTACTS)) return;
    if (AsObject(pA)->IsStatic() && AsObject(pB)->IsStatic()) return;
    m_pPairs->AddPair(uiIdA, uiIdB, pA, pB, 0);
}

void CollisionQuery::WorldCallback::OnOverlapEnd(uint32_t uiIdA, uint32_t uiIdB, VnSAPObject* pA, VnSAPObject* pB)
{
    m_pPairs->RemovePair(uiIdA, uiIdB, 0);
    if (pA->m_uiObjectFlags & VN_SAP_RAY_PROBE) static_cast<VnRayProbe*>(pA)->m_Overlaps.RemovePair(uiIdA, uiIdB, 0);
    if (pB->m_uiObjectFlags & VN_SAP_RAY_PROBE) static_cast<VnRayProbe*>(pB)->m_Overlaps.RemovePair(uiIdA, uiIdB, 0);
}

CollisionQuery::CollisionQuery() : m_Broadphase(&m_OverlapCallback)
{
    // 1/64 m: a resting body's tremble seldom crosses a cell's edge, and a
    // box grows by at most 1.6 cm a side (the narrow phase tests the shapes).
    m_Broadphase.SetBoundsGrid(1.0f / 64.0f);
    m_Objects.reserve(1024);
    m_HookObjects.reserve(16);
    m_Scratch.Reserve(64);
    for (int a = 0; a < 7; ++a) {
        for (int b = 0; b < 7; ++b) {
            const bool bConvexA = a <= 3, bConvexB = b <= 3;
            VnCollisionAlgorithm* p = nullptr;
            if (a == 5 || b == 5) {
                p = (a == 6 || b == 6) ? ((a == 5 || b == 5) ? &m_Compound : nullptr) : &m_Compound;
            } else if (bConvexA && bConvexB) {
                p = &m_ConvexConvex;
            } else if ((bConvexA && b == 4) || (a == 4 && bConvexB)) {
                p = &m_ConvexMesh;
            }
            m_Dispatch[a][b] = p;
        }
    }
    m_Manifolds.Reserve(1024);
}

CollisionQuery::~CollisionQuery()
{
    // Objects still in the world lose their world rather than keep a pointer to it.
    for (VnCollisionObject* p : m_Objects) {
        p->world = nullptr;
        p->proxy = -1;
    }
    // So do ray probes still registered: each minimum endpoint is one live proxy.
    for (uint32_t i = 0; i < m_Broadphase.GetEndpointCount(0); ++i) {
        const VnSapEndpoint& e = m_Broadphase.GetEndpoint(0, i);
        if (e.m_uiHandle & VN_SAP_MAX_BIT) continue;
        VnSAPObject* pObject = m_Broadphase.GetHandle(e.m_uiHandle).m_pObject;
        if (pObject && (pObject->m_uiObjectFlags & VN_SAP_RAY_PROBE))
            static_cast<VnRayProbe*>(pObject)->ForgetWorld(this);
    }
}

VnCollisionAlgorithm* CollisionQuery::GetAlgorithm(const VnCollisionShape* pA, const VnCollisionShape* pB) const
{
    if (!pA || !pB || !VnCollisionShape::CanCollide(*pA, *pB)) return nullptr;
    const int a = pA->GetShapeKind(), b = pB->GetShapeKind();
    if (a < 0 || a > 6 || b < 0 || b > 6) return nullptr;
    return m_Dispatch[a][b];
}

VnContactManifold* CollisionQuery::GetManifold(VnCollisionObject* pA, VnCollisionObject* pB, int32_t iKey)
{
    return m_Manifolds.GetManifold(pA, pB, this, iKey);
}

void CollisionQuery::AddObject(VnCollisionObject* pObject)
{
    VnSpinLockGuard guard(m_uiLock);
    if (pObject->world == this) return;
    m_Objects.push_back(pObject);
    pObject->world = this;
    if (pObject->IsInBroadphase() && pObject->proxy < 0) {
        VnSpinLockGuard membership(VnBroadphaseMembershipLock());
        const VnAabb* pBox = pObject->shape ? &pObject->shape->GetWorldBox() : nullptr;
        pObject->proxy = static_cast<int32_t>(m_Broadphase.AddHandle(pBox, pObject));
    }
    if (pObject->HasOwnContacts()) m_HookObjects.push_back(pObject);
}

void CollisionQuery::RemoveObject(VnCollisionObject* pObject)
{
    VnSpinLockGuard guard(m_uiLock);
    if (pObject->world != this) return;
    EraseUnordered(m_Objects, pObject);
    m_Manifolds.RemoveObjectPairs(pObject);
    // Searched whatever the object answers now: a destructor's call no longer reaches the override.
    EraseUnordered(m_HookObjects, pObject);
    {
        VnSpinLockGuard membership(VnBroadphaseMembershipLock());
        if (pObject->proxy >= 0) m_Broadphase.RemoveHandle(static_cast<uint32_t>(pObject->proxy));
        pObject->proxy = -1;
    }
    pObject->world = nullptr;
}

void CollisionQuery::ProcessOverlaps()
{
    m_Broadphase.FlushMoves(); // moves written but not yet sorted in
    VnSpinLockGuard guard(m_uiLock);
    for (uint32_t i = 0; i < m_Broadphase.GetCount(); ++i) {
        const VnOverlapPair& pair = m_Broadphase.GetPair(i);
        VnCollisionObject* pA = AsObject(pair.m_pObjectA);
        VnCollisionObject* pB = AsObject(pair.m_pObjectB);
        if (!(pA->m_uiObjectFlags & VN_SAP_CONTACTS) || !(pB->m_uiObjectFlags & VN_SAP_CONTACTS)) continue;
        // Nothing new can happen between objects that are each static or
        // asleep; a sleeping body on static ground would otherwise refill its
        // contacts every sub-step and be woken by them, and never stay asleep.
        if ((pA->IsStatic() || pA->IsSimulationSuspended()) && (pB->IsStatic() || pB->IsSimulationSuspended()))
            continue;
        // The pair's first object is whichever the broad phase met first,
        // which depends on how the moves were sorted in; the narrow phase
        // tells the two apart (the reference face of two faces alike), so
        // its order is fixed here: the object made earlier second (by
        // serial: ids are reused, so theirs would depend on what was freed
        // before).
        if (pA->creationSerial < pB->creationSerial) std::swap(pA, pB);
        if (VnCollisionAlgorithm* pAlgorithm = GetAlgorithm(pA->GetActiveShape(), pB->GetActiveShape()))
            pAlgorithm->ProcessCollision(pA, pB, this);
    }
    for (size_t i = 0; i < m_HookObjects.size(); ++i) m_HookObjects[i]->AddOwnContacts(this);
    m_Manifolds.ProcessManifolds();
}
