/*
 * Makes a follower node move after a leader by rewriting the follower's local matrix.
 * VnCreateTransformLink picks the class from the settings, the constructor binds the two nodes and
 * measures the distance or offset, and Apply then runs the chosen steps. The variants chain: the
 * offset step writes the translation, the distance step starts from that result, and the base
 * steps come last, so a later step can override an earlier one. Positions are read in world space
 * and written as local translations, which agree only while the follower has no transformed
 * parent.
 */
#include "core/scene/VnTransformLink.h"

#include <cmath>
#include <utility>

#include "core/maths/VnMatrix44.h"
#include "core/object/VnApplicationBase.h"

namespace
{
// The length of a vector, 0 when its square is below the epsilon square.
float LengthOrZero(const VnVector4& v)
{
    const float fSq = v.LengthSq3();
    return fSq < VN_EPSILON_SQ ? 0.0f : std::sqrt(fSq);
}

// The direction of a vector, the zero vector when it is too short.
VnVector4 Direction(const VnVector4& v)
{
    VnVector4 d(v.x, v.y, v.z, 0.0f);
    VnVector3::Normalise(d);
    return d;
}

void SetTranslation(VnMatrix44& m, const VnVector4& p) { m.vTran.Set(p.x, p.y, p.z, 1.0f); }
} // namespace

// ---------------------------------------------------------------------------
// VnTransformLink

VnTransformLink::VnTransformLink(VnTransformNodeRef leader, VnTransformNodeRef follower, uint32_t uiSettings,
                                 VnNodeBase* pOwner)
    : m_uiSettings(uiSettings), m_pOwner(pOwner)
{
    // Settings and owner are already set, as SetFollower compares the follower with the owner. A
    // call from a constructor reaches only this class's Bind, so the variants use the protected
    // constructor and call their own.
    Bind(std::move(leader), std::move(follower));
}

VnTransformLink::~VnTransformLink()
{
    // An interface beside the follower's class: type records know only the chain of classes.
    if (auto* pHolder = dynamic_cast<VnTransformLinkHolder*>(m_pFollower)) pHolder->ForgetLink(this);
    // Comes after ForgetLink, since this may give up the last count on the follower.
    SetFollower(nullptr);
    m_leader.Release();
}

void VnTransformLink::SetFollower(VnSgTransformNode* pFollower)
{
    if (pFollower == m_pFollower) return;
    const bool bCount = pFollower && static_cast<VnNodeBase*>(pFollower) != m_pOwner;
    // The new follower is counted before the old one is released. The release comes last, when the
    // fields already name the new follower, because it may destroy the old node.
    if (bCount) pFollower->AddRef();
    VnSgTransformNode* pOld = m_pFollower;
    const bool bOldCounted = m_bCountsFollower;
    m_pFollower = pFollower;
    m_bCountsFollower = bCount;
    if (pOld && bOldCounted) pOld->ReleaseRef();
}

VnVector4 VnTransformLink::WorldPosition(const VnSgTransformNode* pNode)
{
    const VnVector4& t = pNode->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
    // With w at 0, differences of positions are plain directions; SetTranslation puts the 1 back.
    return VnVector4(t.x, t.y, t.z, 0.0f);
}

int VnTransformLink::Bind(VnTransformNodeRef leader, VnTransformNodeRef follower)
{
    if (!leader || !follower) {
        m_uiActive = 0;
        return 0;
    }
    m_leader = leader;
    SetFollower(follower.Get());
    m_uiActive = 1;
    return 1;
}

// Measures nothing: a distance or offset from the last Bind goes on to apply to the new leader.
// The link turns active even for a null leader, and Apply then returns at once.
void VnTransformLink::SetLeader(VnTransformNodeRef leader)
{
    m_uiActive |= 1;
    m_leader = leader;
}

void VnTransformLink::Apply()
{
    VnSgTransformNode* pLeader = m_leader.Get();
    VnSgTransformNode* pFollower = m_pFollower;
    if (!pLeader || !pFollower) return;
    // Replaces whatever translation the variants' steps wrote before, so with this bit set their
    // positions do not last.
    if (m_uiSettings & VN_TLS_COPY_POSITION) {
        pLeader->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        SetTranslation(*pFollower->GetLocalMatrixForEdit(), WorldPosition(pLeader));
    }
    if (m_uiSettings & VN_TLS_FACE_LEADER) {
        pLeader->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        pFollower->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        // From where the follower's world matrix still puts it, before the copy above.
        const VnVector4 d = Direction(WorldPosition(pLeader) - WorldPosition(pFollower));
        pFollower->GetLocalMatrixForEdit()->SetFromForwardUp(d, VnVector4(0.0f, 1.0f, 0.0f, 0.0f));
    }
}

void VnTransformLink::CopyFrom(const VnTransformLink& other)
{
    m_uiActive = other.m_uiActive;
    m_uiSettings = other.m_uiSettings;
    m_leader = other.m_leader;
    // Whether the follower is counted depends on this link's owner, which is not copied from the
    // other link.
    SetFollower(other.m_pFollower);
}

// ---------------------------------------------------------------------------
// VnTransformDistanceLink

VnTransformDistanceLink::VnTransformDistanceLink(VnTransformNodeRef leader, VnTransformNodeRef follower,
                                                 uint32_t uiSettings, VnNodeBase* pOwner)
    : VnTransformLink(uiSettings, pOwner)
{
    VnTransformDistanceLink::Bind(std::move(leader), std::move(follower));
}

int VnTransformDistanceLink::Bind(VnTransformNodeRef leader, VnTransformNodeRef follower)
{
    if (!VnTransformLink::Bind(std::move(leader), std::move(follower))) return 0;
    m_fDistance = LengthOrZero(WorldPosition(m_leader.Get()) - WorldPosition(m_pFollower));
    return 1;
}

// Does not test the nodes itself: Apply has to make sure that both are set.
void VnTransformDistanceLink::ApplyDistance()
{
    VnSgTransformNode* pLeader = m_leader.Get();
    VnSgTransformNode* pFollower = m_pFollower;
    if (!(m_uiSettings & VN_TLS_KEEP_DISTANCE)) return;
    pLeader->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    const VnVector4 l = WorldPosition(pLeader);
    VnMatrix44& local = *pFollower->GetLocalMatrixForEdit();
    // The follower's local translation against the leader's world position:
    // followers are expected to have no transformed parent.
    const VnVector4 d = Direction(VnVector4(local.vTran.x, local.vTran.y, local.vTran.z, 0.0f) - l);
    // With the leader at x = 0, the follower at x = 10 and a distance of 4, d is (1, 0, 0) and the
    // follower lands at x = 4. If both are at the same point, d is zero and the follower is put on
    // the leader.
    SetTranslation(local, l + d * m_fDistance);
}

void VnTransformDistanceLink::Apply()
{
    if (!m_leader || !m_pFollower) return;
    ApplyDistance();
    VnTransformLink::Apply();
}

// Not virtual: the overload is chosen by the static types, so copying through base references
// leaves the distance alone.
void VnTransformDistanceLink::CopyFrom(const VnTransformDistanceLink& other)
{
    VnTransformLink::CopyFrom(other);
    m_fDistance = other.m_fDistance;
}

// ---------------------------------------------------------------------------
// VnTransformOffsetLink

VnTransformOffsetLink::VnTransformOffsetLink(VnTransformNodeRef leader, VnTransformNodeRef follower,
                                             uint32_t uiSettings, VnNodeBase* pOwner)
    : VnTransformDistanceLink(uiSettings, pOwner)
{
    m_fDistance = 0.0f;
    VnTransformOffsetLink::Bind(std::move(leader), std::move(follower));
}

int VnTransformOffsetLink::Bind(VnTransformNodeRef leader, VnTransformNodeRef follower)
{
    // Goes past the distance variant's Bind, because the distance here is the length of the offset
    // in the leader's frame, not one measured in world space.
    if (!VnTransformLink::Bind(std::move(leader), std::move(follower))) return 0;
    VnMatrix44 inverse;
    // A degenerate leader frame still undoes the leader's translation.
    m_leader->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).InverseAffine(inverse);
    VnTransformPoint(m_vOffset, WorldPosition(m_pFollower), inverse);
    m_vOffset.w = 0.0f;
    m_fDistance = LengthOrZero(m_vOffset);
    // Every successful bind resets the factor, so it has to be set after binding. Until then the
    // follower moves only when it is beyond the maximum distance.
    m_fFollowFactor = 0.0f;
    return 1;
}

void VnTransformOffsetLink::Apply()
{
    VnSgTransformNode* pLeader = m_leader.Get();
    VnSgTransformNode* pFollower = m_pFollower;
    if (!pLeader || !pFollower) return;
    if (m_uiSettings & VN_TLS_FOLLOW_OFFSET) {
        pFollower->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        pLeader->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        const VnVector4 f = WorldPosition(pFollower);
        VnVector4 offsetInWorld;
        // Turns the offset into the leader's present orientation without its translation, which is
        // added separately below.
        VnVector3(m_vOffset).TransformNormal(offsetInWorld,
                                             pLeader->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()));
        const VnVector4 t = WorldPosition(pLeader) + offsetInWorld;
        // The factor is a share of the remaining way per call, with no time in it. With f at x =
        // 0, t at 10 and factor 0.01, p is 0.1 and still 9.9 short; a maximum distance of 3 then
        // moves it to 7. From f = 8, p is 8.02, which is near enough to stay.
        VnVector4 p = f + (t - f) * m_fFollowFactor;
        const VnVector4 r = t - p;
        const float fLength = LengthOrZero(r);
        if (m_fMaxDistance < fLength) p = t - Direction(r) * m_fMaxDistance;
        SetTranslation(*pFollower->GetLocalMatrixForEdit(), p);
    }
    VnTransformDistanceLink::Apply();
}

void VnTransformOffsetLink::CopyFrom(const VnTransformOffsetLink& other)
{
    VnTransformDistanceLink::CopyFrom(other);
    m_vOffset.Set(other.m_vOffset.x, other.m_vOffset.y, other.m_vOffset.z, 0.0f);
}

// The caller receives a link made with new. If either node is null it is still returned, but
// inactive. With bits 2 and 3 both set the offset link is made, and its Apply runs the distance
// step too.
VnTransformLink* VnCreateTransformLink(VnTransformNodeRef leader, VnTransformNodeRef follower, uint32_t uiSettings,
                                       VnNodeBase* pOwner)
{
    if (uiSettings & VN_TLS_FOLLOW_OFFSET) {
        auto* pLink = new VnTransformOffsetLink(std::move(leader), std::move(follower), uiSettings, pOwner);
        pLink->SetFollowFactor(0.01f);
        pLink->SetMaxDistance(3.0f);
        return pLink;
    }
    if (uiSettings & VN_TLS_KEEP_DISTANCE)
        return new VnTransformDistanceLink(std::move(leader), std::move(follower), uiSettings, pOwner);
    return new VnTransformLink(std::move(leader), std::move(follower), uiSettings, pOwner);
}
