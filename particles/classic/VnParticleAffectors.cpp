/*
 * Membership and preparation for particle affectors. The first half finds the one list an affector
 * belongs to, from its kind and its owning system, and enters it there or takes it out as the node
 * is linked, moved or cleaned up. The second half turns those lists into prepared entries at the
 * start of a pass, then narrows them to what one node's records meet and decides how many records
 * may be taken at once. Prepare must come before Select, because the selection points into the
 * arrays that Prepare fills.
 */
#include "particles/classic/VnParticleAffectors.h"

#include "core/object/VnTypeRecord.h"
#include "particles/classic/VnParticleManager.h"
#include "particles/classic/VnParticleSystemNode.h"

namespace VnAffectorLocal
{
// The answer follows m_pOwnerSystem as it stands now, so joining and leaving reach the same list
// only while that pointer is unchanged between them. Null means there is neither an owning system
// nor a manager, or, for a volume, no manager.
Vn_TArray<VnSgParticleAffectorNode*>* ListOf(VnSgParticleAffectorNode& a)
{
    VnSgParticleSystemNode* s = a.m_pOwnerSystem;
    VnParticleManager* m = VnParticleManager::GetInstance();
    switch (a.GetAffectorList()) {
    case VN_PARTICLE_AFFECTOR_COLLISION:
        return s ? &s->m_SystemCollisions : m ? &m->m_GlobalCollisions : nullptr;
    case VN_PARTICLE_AFFECTOR_FORCE:
        return s ? &s->m_SystemForces : m ? &m->m_GlobalForces : nullptr;
    case VN_PARTICLE_AFFECTOR_ANTI_COLLISION:
        return s ? &s->m_SystemAntiCollisions : m ? &m->m_GlobalAntiCollisions : nullptr;
    case VN_PARTICLE_AFFECTOR_VOLUME:
        return m ? &m->m_AttributeVolumes : nullptr;
    }
    return nullptr;
}
} // namespace VnAffectorLocal
using namespace VnAffectorLocal;

void VnSgParticleAffectorNode::JoinAffectorList()
{
    // Cleared first, so that an affector with no system above it falls through to the manager's
    // list.
    m_pOwnerSystem = nullptr;
    // Attribute volumes are always global.
    if (GetAffectorList() != VN_PARTICLE_AFFECTOR_VOLUME)
        m_pOwnerSystem =
            static_cast<VnSgParticleSystemNode*>(FindAncestorOfType(VnSgParticleSystemNode::ms_pTypeRecord));
    if (Vn_TArray<VnSgParticleAffectorNode*>* pList = ListOf(*this)) {
        // A node already listed is not added again, so a repeated join under the same owner does
        // not make it act twice.
        if (pList->IndexOf(this) < 0) pList->Add(this);
    }
}

void VnSgParticleAffectorNode::LeaveAffectorList()
{
    if (Vn_TArray<VnSgParticleAffectorNode*>* pList = ListOf(*this)) {
        // Searches again after each removal until no entry for this node is left.
        for (int i = pList->IndexOf(this); i >= 0; i = pList->IndexOf(this)) pList->RemoveAt(static_cast<uint32_t>(i));
    }
    // Cleared only after the removal, since ListOf needs it to find the list.
    m_pOwnerSystem = nullptr;
}

void VnSgParticleAffectorNode::Cleanup()
{
    LeaveAffectorList();
    VnSgTransformNode::Cleanup();
}

void VnSgParticleAffectorNode::SetParent(VnSgNode* pParent)
{
    // Must come before the join, which overwrites m_pOwnerSystem; the old system's list would
    // otherwise keep this node.
    LeaveAffectorList();
    VnSgTransformNode::SetParent(pParent);
    // Taken out of the tree it acts on nothing until it is linked again.
    if (pParent) JoinAffectorList();
}

namespace VnAffectorLocal
{
void PrepareForces(Vn_TArray<VnParticlePreparedForce>& out, const Vn_TArray<VnSgParticleAffectorNode*>& list)
{
    out.SetSize(0);
    for (VnSgParticleAffectorNode* a : list) {
        VnParticlePreparedForce f;
        // An affector that declines leaves no entry; the rest keep their list order, which Select
        // later walks backwards.
        if (a->PrepareForce(f)) out.Add(f);
    }
}

void PrepareCollisions(Vn_TArray<VnParticlePreparedCollision>& out, const Vn_TArray<VnSgParticleAffectorNode*>& list)
{
    out.SetSize(0);
    for (VnSgParticleAffectorNode* a : list) {
        VnParticlePreparedCollision c;
        if (a->PrepareCollision(c)) out.Add(c);
    }
}
} // namespace VnAffectorLocal

void VnParticleAffectorPlan::Prepare(const VnSgParticleSystemNode* pSystem)
{
    // Stands in for the lists of an absent manager or system, so their prepared arrays are still
    // emptied of the previous pass.
    static const Vn_TArray<VnSgParticleAffectorNode*> s_None;
    const VnParticleManager* m = VnParticleManager::GetInstance();
    PrepareForces(m_GlobalForces, m ? m->m_GlobalForces : s_None);
    PrepareCollisions(m_GlobalAntiCollisions, m ? m->m_GlobalAntiCollisions : s_None);
    PrepareCollisions(m_GlobalCollisions, m ? m->m_GlobalCollisions : s_None);
    PrepareForces(m_LocalForces, pSystem ? pSystem->m_SystemForces : s_None);
    PrepareCollisions(m_LocalAntiCollisions, pSystem ? pSystem->m_SystemAntiCollisions : s_None);
    PrepareCollisions(m_LocalCollisions, pSystem ? pSystem->m_SystemCollisions : s_None);
    // Judged on the prepared entries: lists whose affectors all declined count as empty.
    m_bEmpty = m_GlobalForces.IsEmpty() && m_GlobalAntiCollisions.IsEmpty() && m_GlobalCollisions.IsEmpty() &&
               m_LocalForces.IsEmpty() && m_LocalAntiCollisions.IsEmpty() && m_LocalCollisions.IsEmpty();
}

bool VnParticleAffectorPlan::Select(bool bGlobalForces, uint32_t uiGroup, bool bLocalForces, bool bGlobalColls,
                                    bool bLocalColls)
{
    // The order of the per-record steps: global forces of the node's group,
    // then the system's forces, each list from its last entry to its first.
    m_Selected.SetSize(0);
    if (bGlobalForces) {
        // The unsigned index is tested before it is decremented: three entries give 2, 1, 0 and an
        // empty list gives none.
        for (uint32_t i = m_GlobalForces.GetCount(); i-- > 0;)
            if (m_GlobalForces[i].uiGroup == uiGroup) m_Selected.Add(&m_GlobalForces[i]);
    }
    if (bLocalForces) {
        for (uint32_t i = m_LocalForces.GetCount(); i-- > 0;) m_Selected.Add(&m_LocalForces[i]);
    }
    // A requested scope with no entries is switched off here, so it cannot affect the choices
    // below.
    m_bGlobalColls = bGlobalColls && !(m_GlobalAntiCollisions.IsEmpty() && m_GlobalCollisions.IsEmpty());
    m_bLocalColls = bLocalColls && !(m_LocalAntiCollisions.IsEmpty() && m_LocalCollisions.IsEmpty());
    m_bBatchable = true;
    for (const VnParticlePreparedForce* f : m_Selected)
        if (f->uiDirection == VnParticlePreparedForce::kGeneric) m_bBatchable = false;
    const auto answeredHere = [](const Vn_TArray<VnParticlePreparedCollision>& list) {
        for (const VnParticlePreparedCollision& c : list)
            if (c.uiShape == VnParticlePreparedCollision::kGeneric) return false;
        return true;
    };
    // Generic entries matter only in a scope this node uses.
    if (m_bGlobalColls && !(answeredHere(m_GlobalAntiCollisions) && answeredHere(m_GlobalCollisions)))
        m_bBatchable = false;
    if (m_bLocalColls && !(answeredHere(m_LocalAntiCollisions) && answeredHere(m_LocalCollisions)))
        m_bBatchable = false;
    // Four lanes: only the forms the lanes answer, and at most one
    // collision, an infinite plane with no anti-collision beside it.
    m_pOnlyPlane = nullptr;
    // Lanes are a narrower case of batching: a point force in range with power 2 still batches but
    // rules lanes out.
    m_bFourLane = m_bBatchable;
    for (const VnParticlePreparedForce* f : m_Selected)
        if (!(f->uiForm == VnParticlePreparedForce::kDirectionalEverywhere ||
              (f->uiForm == VnParticlePreparedForce::kPointInRange && f->iPower == 1)))
            m_bFourLane = false;
    // m_pOnlyPlane can carry a single collision, so two active scopes rule lanes out; with none
    // active it stays null and the forces alone decide.
    if (m_bGlobalColls && m_bLocalColls) {
        m_bFourLane = false;
    } else if (m_bGlobalColls || m_bLocalColls) {
        const auto& anti = m_bGlobalColls ? m_GlobalAntiCollisions : m_LocalAntiCollisions;
        const auto& collisions = m_bGlobalColls ? m_GlobalCollisions : m_LocalCollisions;
        if (anti.IsEmpty() && collisions.GetCount() == 1 &&
            collisions[0].uiShape == VnParticlePreparedCollision::kPlane)
            m_pOnlyPlane = &collisions[0];
        else
            m_bFourLane = false;
    }
    return !m_Selected.IsEmpty() || m_bGlobalColls || m_bLocalColls;
}
