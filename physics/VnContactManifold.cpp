/*
 * Keeps up to four contact points per pair of objects alive between steps, and owns the pool their
 * manifolds come from. GetManifold finds or allocates a pair's manifold, AddContactPoint matches a
 * contact to a stored point or finds it a slot, and ProcessManifolds refreshes the pairs and
 * releases those left without points. Points are stored in both objects' centre frames, so a
 * refresh can follow the bodies from their current transforms. The at-rest flags, placement counts
 * and untested bits let that refresh be skipped while nothing moves, so code that changes the
 * points must clear the flags.
 */
#include "physics/VnContactManifold.h"

#include <bit>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsMaths.h"

namespace
{
VnVector4 MapInverse(const VnVector4& p, const VnMatrix44& m)
{
    // Rigid transforms: the inverse is the transposed rotation of (p - t).
    return VnPhysInverseRotate(VnVector4(p.x - m.vTran.x, p.y - m.vTran.y, p.z - m.vTran.z), m);
}
} // namespace

void VnContactPoint::RefreshPositions(const VnCollisionObject& a, const VnCollisionObject& b)
{
    worldA = VnPhysTransformPoint(localA, a.centreTransform);
    worldB = VnPhysTransformPoint(localB, b.centreTransform);
    VnVector4 d = worldB - worldA;
    // Positive means overlap, since the normal points from B to A: with normal (0,1,0), A's point
    // at y -0.01 and B's at 0 give depth 0.01.
    depth = normal.Dot3(d);
    addedDepth = addedNormal[0] * d.x + addedNormal[1] * d.y + addedNormal[2] * d.z;
    const VnVector4& ta = a.centreTransform.vTran;
    const VnVector4& tb = b.centreTransform.vTran;
    rA.Set(worldA.x - ta.x, worldA.y - ta.y, worldA.z - ta.z);
    rB.Set(worldB.x - tb.x, worldB.y - tb.y, worldB.z - tb.z);
}

int VnContactManifold::SortCachedPoints(const VnVector4& pt, float fDepth) const
{
    // Stays -1 when no stored point is deeper than the new one; otherwise the deepest keeps its
    // slot because its score stays 0.
    int iDeepest = -1;
    float fMax = fDepth;
    for (int i = 0; i < 4; ++i) {
        if (m_Points[i].depth > fMax) {
            fMax = m_Points[i].depth;
            iDeepest = i;
        }
    }
    const VnVector4& p0 = m_Points[0].localA;
    const VnVector4& p1 = m_Points[1].localA;
    const VnVector4& p2 = m_Points[2].localA;
    const VnVector4& p3 = m_Points[3].localA;
    float res[4] = {0, 0, 0, 0};
    // res[i] is the squared cross product of two spans of the quad left if the new point replaces
    // i. For corners (0,0), (1,0), (1,1), (0,1) and a new point (2,0) the scores are 0, 0, 4, 4,
    // and slot 2 wins the tie.
    if (iDeepest != 0) res[0] = (pt - p1).Cross3(p3 - p2).LengthSq3();
    if (iDeepest != 1) res[1] = (pt - p0).Cross3(p3 - p2).LengthSq3();
    if (iDeepest != 2) res[2] = (pt - p0).Cross3(p3 - p1).LengthSq3();
    if (iDeepest != 3) res[3] = (pt - p0).Cross3(p2 - p1).LengthSq3();
    int iBest = -1;
    float fBest = 0.0f;
    for (int i = 0; i < 4; ++i) {
        if (res[i] > fBest) {
            fBest = res[i];
            iBest = i;
        }
    }
    // Still -1 when every score is 0, as with points all on one line; AddContactPoint then drops
    // the new point.
    return iBest;
}

VnContactPoint* VnContactManifold::AddContactPoint(const VnCollisionObject* pObject, const VnVector4& n,
                                                   const VnVector4& pointA, const VnVector4& pointB, float fDepth)
{
    m_bRefreshedAtRest = false;
    m_bAtRest = false;
    // The contact may come with the objects the other way round from the manifold; then the points
    // swap and the normal flips, so that it still points from B to A.
    const bool bSwap = pObject == m_pObjectA;
    const VnVector4& onA = bSwap ? pointB : pointA;
    const VnVector4& onB = bSwap ? pointA : pointB;
    VnVector4 normal = bSwap ? VnVector4(-n.x, -n.y, -n.z) : VnVector4(n.x, n.y, n.z);

    VnVector4 localA = MapInverse(onA, m_pObjectA->centreTransform);
    VnVector4 localB = MapInverse(onB, m_pObjectB->centreTransform);

    int iIndex = -1;
    // The limit is squared: 0.0004 is 2 cm. The nearest stored point within it is taken as the
    // same touch.
    float fNearest = VN_CONTACT_MATCH_DISTANCE2;
    for (uint32_t i = 0; i < m_uiNumPoints; ++i) {
        float d2 = (m_Points[i].localA - localA).LengthSq3();
        if (d2 < fNearest) {
            fNearest = d2;
            iIndex = static_cast<int>(i);
        }
    }
    bool bNew = iIndex < 0;
    if (bNew) {
        if (m_uiNumPoints < 4) {
            // countr_one gives the lowest slot the patch has not filled: 0b0101 gives 1. The test
            // against 0xF keeps the result below 4.
            iIndex = static_cast<int>(m_uiNumPoints++);
        } else if (m_bPatch && m_uiPatchFilled != 0xF) {
            // A point of an earlier step gives way; the patch's own stay.
            iIndex = std::countr_one(static_cast<unsigned>(m_uiPatchFilled));
        } else {
            iIndex = SortCachedPoints(localA, fDepth);
            if (iIndex < 0) return nullptr;
        }
    }
    if (m_bPatch) m_uiPatchFilled |= static_cast<uint8_t>(1u << iIndex);
    VnContactPoint& p = m_Points[iIndex];
    p.normal = normal;
    // A matched point skips this reset, so its impulses, pending bounce and friction anchors carry
    // over to the next solve.
    if (bNew) {
        p.normalMass = 0.0f;
        p.normalImpulse = 0.0f;
        p.bounceVelocity = 0.0f;
        p.lastImpulse = 0.0f;
        p.anchorA = localA;
        p.anchorB = localB;
    }
    p.friction1.rowMass = p.friction1.rowImpulse = 0.0f;
    p.friction2.rowMass = p.friction2.rowImpulse = 0.0f;
    p.depth = fDepth;
    p.localA = localA;
    p.localB = localB;
    p.age = 0.0f;
    p.triangle = nullptr;
    p.userData = 0;
    p.debugColour = 0xFF00FF00u;
    p.addedNormal[0] = normal.x;
    p.addedNormal[1] = normal.y;
    p.addedNormal[2] = normal.z;
    p.addedDepth = fDepth;
    // Clears the owner, no-correction, drop and mode bits of the slot's last use. The apply bits
    // are set again because the solver clears them for a static or sleeping side.
    p.flags &= ~(VN_CONTACT_IMPULSE_MODE_MASK | 0x3Fu);
    p.flags |= VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B;
    p.flags = bNew ? (p.flags & ~VN_CONTACT_REFILLED) : (p.flags | VN_CONTACT_REFILLED);
    // Called once the defaults are in, so that the hook can change flags or the normal; the depth
    // is then measured again along the normal it leaves.
    if (m_pHook) m_pHook->OnContactAdded(*this, p);
    p.RefreshPositions(*m_pObjectA, *m_pObjectB);
    const VnCollisionShape* pSa = m_pObjectA->GetActiveShape();
    const VnCollisionShape* pSb = m_pObjectB->GetActiveShape();
    if (pSa && pSb) {
        p.restitution = pSa->restitution * pSb->restitution;
        p.secondFriction = pSa->secondFriction * pSb->secondFriction;
        p.friction = pSa->friction * pSb->friction;
    }
    return &p;
}

void VnContactManifold::EndPatch()
{
    m_bPatch = false;
    // Going down from the top, each unfilled slot takes the last point. With three points and
    // filled bits 0b101, slot 1 takes point 2 and two points remain.
    for (uint32_t i = m_uiNumPoints; i-- > 0;) {
        if (m_uiPatchFilled & (1u << i)) continue;
        // The last point is at or above i: kept already (or i itself).
        m_Points[i] = m_Points[m_uiNumPoints - 1];
        if (m_uiPatchFilled & (1u << (m_uiNumPoints - 1))) m_uiPatchFilled |= static_cast<uint8_t>(1u << i);
        --m_uiNumPoints;
    }
    m_uiPatchFilled = 0;
    m_bRefreshedAtRest = false;
    m_bAtRest = false;
}

void VnContactManifold::RefreshContactPoints()
{
    const VnCollisionObject& a = *m_pObjectA;
    const VnCollisionObject& b = *m_pObjectB;
    const bool bDropAll = !a.IsInBroadphase() || !b.IsInBroadphase() || (a.IsStatic() && b.IsStatic()) ||
                          (a.IsSimulationSuspended() && b.IsSimulationSuspended());
    const bool bAtRest =
        !bDropAll && (a.IsStatic() || a.IsSimulationSuspended()) && (b.IsStatic() || b.IsSimulationSuspended());
    // Both objects are held and neither has been placed anew, so the points would come out the
    // same.
    if (bAtRest && m_bRefreshedAtRest && a.placementCount == m_uiPlacementA && b.placementCount == m_uiPlacementB) {
        bool bChanged = false;
        for (uint32_t k = 0; k < m_uiNumPoints; ++k) {
            const VnContactPoint& p = m_Points[k];
            bChanged |= (p.flags & VN_CONTACT_DROP) != 0 || ((m_uiUntested >> k) & 1u && p.age > 0.0f);
        }
        if (!bChanged) return;
    }
    m_bRefreshedAtRest = bAtRest;
    m_bAtRest = false; // the points are refreshed: prepared again in full
    m_uiPlacementA = a.placementCount;
    m_uiPlacementB = b.placementCount;
    m_uiUntested = 0;
    uint32_t i = 0;
    while (i < m_uiNumPoints) {
        VnContactPoint& p = m_Points[i];
        bool bDrop = bDropAll;
        // A point of age 0 was filled since the last solve and is kept untested, even one marked
        // to drop: it gets its one step first.
        if (!bDrop && p.age > 0.0f) {
            if (p.flags & VN_CONTACT_DROP) {
                bDrop = true;
            } else {
                p.RefreshPositions(a, b);
                if (p.depth < VN_CONTACT_BREAK_DEPTH) {
                    bDrop = true;
                } else {
                    // Takes the normal part out of the gap, leaving the sideways slide: 3 cm gives
                    // 0.0009 and drops the point, 1.5 cm gives 0.000225 and keeps it.
                    VnVector4 projected = p.worldB - p.normal * p.depth;
                    bDrop = (p.worldA - projected).LengthSq3() > VN_CONTACT_MATCH_DISTANCE2;
                }
            }
        }
        if (bDrop) {
            // The last point moves into slot i, and i does not advance, so that the moved point is
            // tested too.
            m_Points[i] = m_Points[m_uiNumPoints - 1];
            --m_uiNumPoints;
        } else {
            if (!(p.age > 0.0f)) m_uiUntested |= static_cast<uint8_t>(1u << i);
            ++i;
        }
    }
}

// --- cache ---

void ContactManifoldCache::Reserve(uint32_t n)
{
    m_FreeManifolds.reserve(n);
    // Rounds up to whole blocks of 1024: 1025 manifolds need 2.
    uint32_t uiBlocks = (n + BLOCK_MASK) >> BLOCK_SHIFT;
    while (m_Blocks.size() < uiBlocks) m_Blocks.emplace_back(new VnContactManifold[BLOCK_MASK + 1]);
    OverlapPairCache::Reserve(n);
}

void ContactManifoldCache::FreeManifold(int32_t iIndex)
{
    // A pair that never got a manifold carries a negative index and has nothing to give back.
    if (iIndex < 0) return;
    if (m_FreeManifolds.size() == m_FreeManifolds.capacity())
        m_FreeManifolds.reserve(m_FreeManifolds.empty() ? 32 : m_FreeManifolds.capacity() * 2);
    m_FreeManifolds.push_back(iIndex);
}

VnContactManifold* ContactManifoldCache::GetManifold(VnCollisionObject* pA, VnCollisionObject* pB,
                                                     CollisionQuery* pWorld, int32_t iKey)
{
    VnOverlapPair* pPair = AddPair(pA->objectId, pB->objectId, pA, pB, iKey);
    if (!pPair) return nullptr;
    // Only a pair without a manifold gets one here; a known pair gets its own back, with its
    // points and its first A and B order.
    if (pPair->m_iManifold == -1) {
        int32_t iIndex;
        if (!m_FreeManifolds.empty()) {
            iIndex = m_FreeManifolds.back();
            m_FreeManifolds.pop_back();
        } else {
            iIndex = static_cast<int32_t>(m_uiManifoldCount++);
            // Indices grow by one, so one new block is always enough: index 1024 is the first to
            // need the second.
            if ((static_cast<uint32_t>(iIndex) >> BLOCK_SHIFT) >= m_Blocks.size())
                m_Blocks.emplace_back(new VnContactManifold[BLOCK_MASK + 1]);
        }
        pPair->m_iManifold = iIndex;
        VnContactManifold& m = GetManifoldAt(static_cast<uint32_t>(iIndex));
        m.m_uiNumPoints = 0;
        m.m_bAtRest = false;
        m.m_bRefreshedAtRest = false;
        m.m_uiUntested = 0; // a reused manifold's bits are its last pair's
        m.m_pObjectA = pA;
        m.m_pObjectB = pB;
        m.m_pWorld = pWorld;
    }
    return &GetManifoldAt(static_cast<uint32_t>(pPair->m_iManifold));
}

void ContactManifoldCache::RemoveObjectPairs(const VnCollisionObject* pObject)
{
    uint32_t i = 0;
    while (i < GetCount()) {
        VnOverlapPair& p = GetPair(i);
        if (p.m_pObjectA == pObject || p.m_pObjectB == pObject) {
            // Freed before RemovePair, because p refers into the list that call changes. The index
            // then stays at i, to look at whatever pair stands there next.
            FreeManifold(p.m_iManifold);
            RemovePair(p.m_uiIdA, p.m_uiIdB, p.m_iKey);
        } else {
            ++i;
        }
    }
}

void ContactManifoldCache::ProcessManifolds()
{
    uint32_t i = 0;
    while (i < GetCount()) {
        VnOverlapPair& p = GetPair(i);
        // A pair without a manifold has nothing to refresh and goes.
        if (p.m_iManifold >= 0) {
            VnContactManifold& m = GetManifoldAt(static_cast<uint32_t>(p.m_iManifold));
            m.RefreshContactPoints();
            // A pair lives only while it has points. Once its manifold is freed, a pointer kept
            // from GetManifold may show another pair's contacts.
            if (m.m_uiNumPoints) {
                ++i;
                continue;
            }
        }
        FreeManifold(p.m_iManifold);
        RemovePair(p.m_uiIdA, p.m_uiIdB, p.m_iKey);
    }
}
