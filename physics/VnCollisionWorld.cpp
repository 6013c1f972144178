#include "physics/VnCollisionWorld.h"

#include <algorithm>
#include <cmath>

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
        pAlgorithm->ProcessCollision(m_pMeshObject, m_pConvexObject, m_pWorld);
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
    CollisionQuery* m_pWorld;
    VnCollisionObject* m_pConvexObject;
    VnCollisionObject* m_pMeshObject;
    // The mesh object's active shape while a compound child stands for it (null otherwise).
    VnCollisionShape* m_pMeshShape;
};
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
    VnContactManifold* pManifold = m_pWorld->GetManifold(pA, pB, m_iKey);
    if (!pManifold) return nullptr;
    pManifold->m_pHook = m_pHook;
    VnContactPoint* pPoint = pManifold->AddContactPoint(pB, n, pointA, pointB, fDepth);
    pManifold->m_pHook = nullptr;
    return pPoint;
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
    DetectContacts(result);
}

void ConvexConvexAlgorithm::DetectContacts(VnManifoldResult& result)
{
    VnConvexContact c;
    if (!VnConvexPenetration(*m_pShapeA, m_TransformA, *m_pShapeB, m_TransformB, c)) return;
    if (!(c.depth > DEPTH_THRESHOLD)) return;
    VnVector4 n(c.pointB.x - c.pointA.x, c.pointB.y - c.pointA.y, c.pointB.z - c.pointA.z);
    const float fLenSq = n.LengthSq3();
    if (!(fLenSq > 0.0f)) return;
    const float fLen = std::sqrt(fLenSq);
    if (fLen > VN_EPSILON) n *= 1.0f / fLen;
    result.AddContactPoint(m_pShapeA->owner, m_pShapeB->owner, n, c.pointA, c.pointB, c.depth);
}

void ConvexMeshAlgorithm::ProcessCollision(VnCollisionObject* pA, VnCollisionObject* pB, CollisionQuery* pWorld)
{
    if (pA->GetActiveShape()->GetShapeKind() == VN_SHAPE_MESH) std::swap(pA, pB);
    VnMeshTriangleCollector collector(pWorld, pA, pB);
    const auto* pMeshShape = static_cast<const VnTriangleSetShape*>(pB->GetActiveShape());
    pMeshShape->CollectTriangles(pA->GetActiveShape()->GetWorldBox(), collector, 0xFFFFFFFFu);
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
        if (VnCollisionAlgorithm* pAlgorithm = GetAlgorithm(pA->GetActiveShape(), pB->GetActiveShape()))
            pAlgorithm->ProcessCollision(pA, pB, this);
    }
    for (size_t i = 0; i < m_HookObjects.size(); ++i) m_HookObjects[i]->AddOwnContacts(this);
    m_Manifolds.ProcessManifolds();
}
