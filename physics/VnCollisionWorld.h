// The collision world: every collision object of the physics world, the
// sweep and prune broad phase that pairs them, and the narrow phase that once
// per sub-step lets a collision algorithm chosen by the two shapes' kinds add
// contact points to each overlapping pair's manifold.
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnMatrix44.h"
#include "core/memory/VnSpinLock.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnContactManifold.h"
#include "physics/VnSweepAndPrune.h"

class CollisionQuery;
class VnRayProbe;

inline constexpr float VN_RAY_NO_HIT = 1000000.0f;

// The result of a segment query. A query only ever replaces the record with a
// hit strictly nearer than the fraction it holds; 1e6 means no hit.
struct VnRayHit
{
    int32_t m_bTwoSided = 0; // input: mesh triangles are hit from both sides
    VnVector4 m_vPoint{0, 0, 0};
    VnVector4 m_vNormal{0, 0, 0};
    VnCollisionObject* m_pObject = nullptr;
    float m_fFraction = VN_RAY_NO_HIT;
    const VnCollisionTriangle* m_pTriangle = nullptr;

    bool HasHit() const { return m_fFraction != VN_RAY_NO_HIT; }
    void CopyFrom(const VnRayHit& o);
};

// The caller's list for RayTestObjectList.
struct VnCollisionObjectList
{
    VnCollisionObject** m_ppObjects = nullptr;
    uint32_t m_uiCount = 0;
};

// The outcode segment-box test: whether from -> from + delta meets the box.
bool VnSegmentMeetsBox(const VnVector4& from, const VnVector4& delta, const VnAabb& box);
// Moeller-Trumbore in the triangle's space: the fraction t in [0, 1] of a hit,
// from either side; false when parallel within 1e-6 or missed.
bool IntersectSegmentTriangle(const VnVector4& direction, const VnCollisionTriangle& triangle, float& t,
                              const VnVector4& origin);
// The GJK ray cast of a point moving along the segment against a convex
// shape placed by the transform; false when it moves away or the hit lies
// beyond the segment's end.
bool CastRayAgainstConvex(VnRayHit& out, const VnConvexShape& shape, const VnVector4& from, const VnVector4& delta,
                          const VnMatrix44& transform);
// Tests one triangle of the object's mesh (placed by the object's world
// transform) into the record; the coherent re-test of ray probes.
bool VnRayTestTriangle(VnRayHit& hit, const VnCollisionTriangle& triangle, VnCollisionObject* pObject,
                       const VnVector4& from, const VnVector4& delta, int32_t bCullBackFaces);
// Tests one object (its shape placed at its world transform) and writes a
// nearer hit; 1 when the record then holds a hit, 0 without a shape.
int TestRayAgainstObject(CollisionQuery* pWorld, VnRayHit& hit, VnCollisionObject* pObject, const VnVector4& from,
                         const VnVector4& delta, uint32_t uiSurfaceMask);

// The convex shape of one mesh triangle, made on the stack by the narrow phase.
class VnTriangleShape : public VnConvexShape
{
public:
    explicit VnTriangleShape(const VnCollisionTriangle* pTriangle) : m_pTriangle(pTriangle) {}
    void ComputeInertia(float, VnVector4& out) const override { out.Set(0.0f, 0.0f, 0.0f); }
    int GetShapeKind() const override { return VN_SHAPE_TRIANGLE; }
    int GetPointCount() const override { return 3; }
    void GetPoint(int iIndex, VnVector4& out) const override;
    void GetSupportPoint(const VnVector4& dir, VnVector4& out) const override;

    const VnCollisionTriangle* m_pTriangle;
};

// The sub-key of a triangle's manifold: its index in its mesh, a stable
// 32-bit identity (an address would not fit the key).
int32_t VnTriangleKey(const VnCollisionTriangle& triangle);

// A contact the narrow phase found and held back instead of adding, so that
// it can be chosen among with the others of its pair (a box's contacts with
// the triangles of a mesh): as AddContactPoint takes it, and its triangle.
struct VnHeldContact
{
    VnVector4 normal;
    VnVector4 pointA;
    VnVector4 pointB;
    float depth = 0.0f;
    VnCollisionObject* pA = nullptr;
    VnCollisionObject* pB = nullptr;
    const VnCollisionTriangle* triangle = nullptr;
};

class VnCollisionAlgorithm
{
public:
    virtual ~VnCollisionAlgorithm() = default;
    virtual void ProcessCollision(VnCollisionObject* pA, VnCollisionObject* pB, CollisionQuery* pWorld) = 0;

    int32_t m_iKey = 0;
    VnContactHook* m_pHook = nullptr;
    // When set, contacts (a face patch's every point) go here, not to a manifold.
    std::vector<VnHeldContact>* m_pHeld = nullptr;
};

class VnManifoldResult
{
public:
    virtual ~VnManifoldResult() = default;
    virtual VnContactPoint* AddContactPoint(VnCollisionObject* pA, VnCollisionObject* pB, const VnVector4& normal,
                                            const VnVector4& pointA, const VnVector4& pointB, float fDepth);
    // The manifold the points of the pair go to (made when needed; none
    // while contacts are held).
    VnContactManifold* ManifoldOf(VnCollisionObject* pA, VnCollisionObject* pB);

    CollisionQuery* m_pWorld = nullptr;
    int32_t m_iKey = 0;
    VnContactHook* m_pHook = nullptr;
    // When set, each contact is held here instead (see VnHeldContact).
    std::vector<VnHeldContact>* m_pHeld = nullptr;
    // The new point is the pair's only one (a ball touches at one place; the
    // points of earlier steps have turned with it and would spin it).
    bool m_bOnlyPoint = false;
    // The manifold of the last point's pair: a face patch adds its points to
    // one manifold, found once (manifolds never move while they live).
    VnCollisionObject* m_pLastA = nullptr;
    VnCollisionObject* m_pLastB = nullptr;
    VnContactManifold* m_pLastManifold = nullptr;
};

class ConvexConvexAlgorithm : public VnCollisionAlgorithm
{
public:
    void ProcessCollision(VnCollisionObject* pA, VnCollisionObject* pB, CollisionQuery* pWorld) override;
    // The working shapes at the working transforms: two boxes by their
    // separating axes, other pairs by the GJK-EPA test.
    void DetectContacts(VnManifoldResult& result);

    const VnConvexShape* m_pShapeA = nullptr;
    const VnConvexShape* m_pShapeB = nullptr;
    VnMatrix44 m_TransformA = VnMatrix44::MakeIdentity();
    VnMatrix44 m_TransformB = VnMatrix44::MakeIdentity();
};

class ConvexMeshAlgorithm : public VnCollisionAlgorithm
{
public:
    void ProcessCollision(VnCollisionObject* pA, VnCollisionObject* pB, CollisionQuery* pWorld) override;

private:
    // A box's contacts with the mesh's triangles, before the four are chosen.
    std::vector<VnHeldContact> m_Held;
};

class CompoundAlgorithm : public VnCollisionAlgorithm
{
public:
    void ProcessCollision(VnCollisionObject* pA, VnCollisionObject* pB, CollisionQuery* pWorld) override;
};

class CollisionQuery
{
public:
    CollisionQuery();
    virtual ~CollisionQuery();

    // --- segment queries ---
    // The nearest hit among everything in the broad phase whose group meets
    // the category mask; 1 when the record was improved.
    virtual int RayCast(VnRayHit* pHit, const VnVector4* pFrom, const VnVector4* pDelta, uint32_t uiCategoryMask,
                        uint32_t uiSurfaceMask, int32_t bTwoSided);
    virtual int RayTestObject(VnRayHit* pHit, VnCollisionObject* pObject, const VnVector4* pFrom,
                              const VnVector4* pDelta);
    virtual int RayTestObjectList(VnRayHit* pHit, const VnCollisionObjectList* pList, const VnVector4* pFrom,
                                  const VnVector4* pDelta);
    CollisionQuery(const CollisionQuery&) = delete;
    CollisionQuery& operator=(const CollisionQuery&) = delete;

    // Sets the object's world and, while its in-broad-phase bit is set, gives
    // it a proxy at its shape's box.
    void AddObject(VnCollisionObject* pObject);
    // Removes the object's proxy, contact pairs and manifolds and clears its world.
    void RemoveObject(VnCollisionObject* pObject);
    // The narrow phase of one sub-step, then the manifold refresh.
    void ProcessOverlaps();
    VnContactManifold* GetManifold(VnCollisionObject* pA, VnCollisionObject* pB, int32_t iKey);
    VnCollisionAlgorithm* GetAlgorithm(const VnCollisionShape* pA, const VnCollisionShape* pB) const;

    SweepAndPrune& GetBroadphase() { return m_Broadphase; }
    ContactManifoldCache& GetManifolds() { return m_Manifolds; }
    const std::vector<VnCollisionObject*>& GetObjects() const { return m_Objects; }

private:
    class WorldCallback : public VnOverlapCallback
    {
    public:
        void OnOverlapBegin(uint32_t uiIdA, uint32_t uiIdB, VnSAPObject* pA, VnSAPObject* pB) override;
        void OnOverlapEnd(uint32_t uiIdA, uint32_t uiIdB, VnSAPObject* pA, VnSAPObject* pB) override;
    };

    std::vector<VnCollisionObject*> m_Objects;
    std::vector<VnCollisionObject*> m_HookObjects;
    OverlapPairCache m_Scratch;
    VnCollisionAlgorithm* m_Dispatch[7][7] = {};
    ConvexConvexAlgorithm m_ConvexConvex;
    ConvexMeshAlgorithm m_ConvexMesh;
    CompoundAlgorithm m_Compound;
    WorldCallback m_OverlapCallback;
    SweepAndPrune m_Broadphase;
    ContactManifoldCache m_Manifolds;
    VnSpinLockWord m_uiLock{0};
};
