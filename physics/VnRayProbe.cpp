#include "physics/VnRayProbe.h"

#include <cmath>

#include "physics/VnPhysicsManager.h"

namespace
{
// Registration of every probe runs under this one lock.
VnSpinLockWord g_uiProbeLock{0};

constexpr float kProbeBoxMargin = 0.01f;

bool ProbeSegmentFinite(const VnVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

VnRayProbe::VnRayProbe()
{
    m_uiObjectFlags |= VN_SAP_RAY_PROBE;
    m_Overlaps.Reserve(64);
}

VnRayProbe::~VnRayProbe() { SetWorld(m_pWorld, 0); }

void VnRayProbe::SetWorld(CollisionQuery* pWorld, int32_t bAdd)
{
    VnSpinLockGuard guard(g_uiProbeLock);
    // Leaving a world (for another one or for none) takes the proxy along.
    if (m_pWorld && m_iProxy >= 0 && (pWorld != m_pWorld || !bAdd)) {
        m_pWorld->GetBroadphase().RemoveHandle(static_cast<uint32_t>(m_iProxy));
        m_iProxy = -1;
        m_Overlaps.Clear();
    }
    m_pWorld = pWorld;
    if (pWorld && bAdd && m_iProxy < 0)
        m_iProxy = static_cast<int32_t>(pWorld->GetBroadphase().AddHandle(nullptr, this));
}

void VnRayProbe::ForgetWorld(const CollisionQuery* pWorld)
{
    VnSpinLockGuard guard(g_uiProbeLock);
    if (m_pWorld != pWorld) return;
    m_pWorld = nullptr;
    m_iProxy = -1;
    m_Overlaps.Clear();
    m_bHit = 0;
    m_Hit = VnRayHit();
}

int32_t VnRayProbe::CastRay(const VnVector4& from, const VnVector4& delta, uint32_t uiCategoryMask,
                            VnCollisionObject* pIgnore, int32_t bTwoSided, uint32_t uiSurfaceMask)
{
    if (!ProbeSegmentFinite(from) || !ProbeSegmentFinite(delta)) {
        m_bHit = 0;
        return 0;
    }
    // 1. The triangle hit last time, while the segment still crosses it.
    VnCollisionObject* pLast = m_Hit.m_pObject;
    const VnCollisionTriangle* pTriangle = m_Hit.m_pTriangle;
    if (m_bCoherent && m_bHit && pTriangle && (pTriangle->GetLogicFlags() & uiSurfaceMask) && pLast &&
        pLast != pIgnore) {
        const VnCollisionShape* pShape = pLast->GetActiveShape();
        if (pShape && (pShape->collisionGroup & uiCategoryMask) &&
            (!m_pfnFilter || m_pfnFilter(pLast, m_pFilterData))) {
            VnRayHit local;
            if (VnRayTestTriangle(local, *pTriangle, pLast, from, delta, !bTwoSided)) {
                m_Hit.m_vPoint = local.m_vPoint;
                m_Hit.m_vNormal = local.m_vNormal;
                m_Hit.m_fFraction = local.m_fFraction;
                m_bHit = 1;
                return 1;
            }
        }
    }
    // 2. A full cast.
    m_Hit = VnRayHit();
    m_Hit.m_bTwoSided = bTwoSided;
    if (!m_pWorld || m_iProxy < 0) {
        VnPhysicsManager* pManager = VnPhysicsManager::GetInstance();
        m_bHit = pManager ? pManager->GetCollisionWorld()->RayCast(&m_Hit, &from, &delta, uiCategoryMask, uiSurfaceMask,
                                                                   bTwoSided)
                          : 0;
        return m_bHit;
    }
    // The segment's box, grown by a centimetre: the broad phase pairs only
    // boxes that overlap, while a box query (and the world's cast) counts
    // touching as meeting. A segment along an object's face (a ground ray on
    // a floor's edge) would otherwise never reach the object; candidates are
    // tested exactly below anyway.
    const VnVector4 to = from + delta;
    const VnVector4 grow(kProbeBoxMargin, kProbeBoxMargin, kProbeBoxMargin, 0.0f);
    VnAabb box;
    box.SetEmpty();
    box.AddPoint(VnVector4(std::fmin(from.x, to.x), std::fmin(from.y, to.y), std::fmin(from.z, to.z)) - grow);
    box.AddPoint(VnVector4(std::fmax(from.x, to.x), std::fmax(from.y, to.y), std::fmax(from.z, to.z)) + grow);
    m_pWorld->GetBroadphase().UpdateHandle(&box, static_cast<uint32_t>(m_iProxy));
    m_pWorld->GetBroadphase().FlushMoves(); // inside a physics step's moves too
    int32_t bFound = 0;
    for (uint32_t i = 0; i < m_Overlaps.GetCount(); ++i) {
        const VnOverlapPair& pair = m_Overlaps.GetPair(i);
        VnSAPObject* pOther = nullptr;
        if (pair.m_pObjectA == this) {
            pOther = pair.m_pObjectB;
        } else if (pair.m_pObjectB == this) {
            pOther = pair.m_pObjectA;
        }
        if (!pOther || !(pOther->m_uiObjectFlags & VN_SAP_CONTACTS)) continue;
        auto* pCandidate = static_cast<VnCollisionObject*>(pOther);
        if (pCandidate == pIgnore) continue;
        const VnCollisionShape* pShape = pCandidate->GetActiveShape();
        if (!pShape || !(uiCategoryMask & pShape->collisionGroup)) continue;
        if (m_pfnFilter && !m_pfnFilter(pCandidate, m_pFilterData)) continue;
        VnRayHit local;
        local.m_bTwoSided = bTwoSided;
        if (TestRayAgainstObject(m_pWorld, local, pCandidate, from, delta, uiSurfaceMask) &&
            m_Hit.m_fFraction > local.m_fFraction) {
            m_Hit.CopyFrom(local);
            bFound = 1;
        }
    }
    m_bHit = bFound;
    return m_bHit;
}
