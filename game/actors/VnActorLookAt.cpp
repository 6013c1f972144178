// The head look-at: a target point (the focus target, or the interactable in
// focus), smoothed by a critically damped spring, limited to a cone around
// the neck and handed to the animator as an override of the head channel,
// faded in and out over HeadIKReactTime.
#include <algorithm>
#include <cmath>

#include "anim/VnAnimatorNodes.h"
#include "core/maths/VnQuaternion.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorInteractable.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "render/scene/entities/VnSgEntityNode.h"

namespace actor_look_at
{
using namespace vn_actor;

VnVector4 Position(const VnMatrix44& m) { return VnVector4(m.vTran.x, m.vTran.y, m.vTran.z, 0.0f); }

VnVector4 Axis(const VnVector4& row) { return VnVector4(row.x, row.y, row.z, 0.0f); }

// Normalised when its length is above the float epsilon (kept as it is otherwise).
VnVector4 NormalisedAboveEpsilon(VnVector4 v)
{
    const float fLength = std::sqrt(v.LengthSq3());
    if (fLength > kEpsilon) v *= 1.0f / fLength;
    v.w = 0.0f;
    return v;
}

// The weight's change over the frame; a react time of no length makes the change at once.
float WeightStep(float fDt, float fReactTime)
{
    if (!(fReactTime > 0.0f) || !std::isfinite(fReactTime)) return 1.0f;
    return fDt / fReactTime;
}

// v rotated by q (q v q^-1; q^-1 the conjugate over the squared length, the identity when that is 0).
VnVector4 Rotate(const VnQuaternion& q, const VnVector4& v)
{
    const float fSq = q.Dot(q);
    if (fSq == 0.0f) return VnVector4(v.x, v.y, v.z, 0.0f);
    const VnQuaternion p(v.x, v.y, v.z, 0.0f);
    const VnQuaternion inverse(-q.x / fSq, -q.y / fSq, -q.z / fSq, q.w / fSq);
    auto mul = [](const VnQuaternion& a, const VnQuaternion& b) {
        return VnQuaternion(
            a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y, a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
            a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    };
    const VnQuaternion r = mul(mul(q, p), inverse);
    return VnVector4(r.x, r.y, r.z, 0.0f);
}
} // namespace actor_look_at

using namespace actor_look_at;
using namespace vn_actor;

VnVector4 VnActorPerception::ComputeLookDirection(const VnVector4& head, const VnMatrix44& neck, float fCone) const
{
    const VnVector4 v = NormalisedAboveEpsilon(m_LookAtSpring.m_vValue - head);
    const VnVector4 n = Axis(neck.vRowZ);
    const float fDot = n.Dot3(v);
    VnQuaternion q;
    if (fDot < -0.9999999f) {
        q = VnQuaternion(0.0f, 1.0f, 0.0f, 0.0f);
    } else {
        const VnVector4 c = n.Cross3(v);
        q = VnQuaternion(c.x * 0.5f, c.y * 0.5f, c.z * 0.5f, (fDot + 1.0f) * 0.5f);
        const float fSq = q.Dot(q);
        if (fSq >= kSmallSq) {
            const float fInv = 1.0f / std::sqrt(fSq);
            q = VnQuaternion(q.x * fInv, q.y * fInv, q.z * fInv, q.w * fInv);
        }
    }
    // The cone narrows as the look goes down.
    if (v.y < 0.0f) fCone *= std::max(v.y + 1.0f, 0.0f);
    const float fAngle = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f));
    if (fCone < fAngle) {
        const VnVector4 axis = NormalisedAboveEpsilon(VnVector4(q.x, q.y, q.z, 0.0f));
        q.FromAxisAngle(axis, fCone);
    }
    return Rotate(q, n);
}

void VnActorPerception::UpdateLookAt(float fDt)
{
    if (m_actor.IsKroval()) return;
    if (!std::isfinite(fDt) || fDt < 0.0f) fDt = 0.0f;
    // 1. The target node: the focus target, or the entity of a focus target that is an actor.
    VnNodeBase* pTarget = m_actor.AI().Focus();
    if (auto* pActor = VnNodeAs<VnSgActorNode>(pTarget)) pTarget = pActor->m_Entity.Get();
    VnVector4 offset(0.0f, 0.0f, 0.0f, 0.0f);
    // 2. The head.
    const bool bHead = m_actor.m_iHeadChannel != -1;
    const VnMatrix44 head = bHead ? m_actor.GetChannelWorldMatrix(m_actor.m_iHeadChannel) : VnMatrix44::MakeIdentity();
    const VnVector4 h = Position(head);
    const VnMatrix44 entity = m_actor.GetEntityWorldMatrix();
    // 3. Else what the player is about to use.
    if (!pTarget && m_actor.GetCutscene() != ACTOR_CUTSCENE_ACTIVE) {
        pTarget = m_FocusEntity.Get();
        if (const VnActorInteractable* pFocus = VnActorInteractableOf(m_FocusInteractable.Get()))
            offset = pFocus->GetLookAtOffset();
    }
    // The default look point: straight ahead of the head, at its height.
    auto defaultPoint = [&]() {
        const VnVector4 z = Axis(head.vRowZ);
        const float fSq = z.LengthSq3();
        float qx = entity.vRowZ.x, qz = entity.vRowZ.z;
        if (fSq >= kSmallSq && std::sqrt(fSq) > kEpsilon) {
            const float fLength = std::sqrt(fSq);
            qx = z.x / fLength;
            qz = z.z / fLength;
        }
        return VnVector4(h.x + qx, h.y, h.z + qz, 0.0f);
    };
    // 4.
    VnVector4 p = m_LookAtSpring.m_vValue;
    if (pTarget) {
        VnSgTransformNode* pTransform = TransformOf(pTarget);
        const VnVector4 targetPos = pTransform
                                        ? Position(pTransform->GetWorldMatrix(VnApplicationBase::GetRenderIndex()))
                                        : VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
        VnVector4 d = targetPos - Position(entity);
        d.w = 0.0f;
        if (d.LengthSq3() >= kSmallSq && std::sqrt(d.LengthSq3()) > kEpsilon) d = NormalisedAboveEpsilon(d);
        const float k = std::clamp(d.Dot3(Axis(entity.vRowZ)), kEpsilon, 0.9999999f);
        const float fAngle = std::acos(k);
        if (bHead && fAngle >= m_fLookAwayRadians)
            m_fLookAtWeight = std::max(m_fLookAtWeight - WeightStep(fDt, HeadIKReactTime), 0.0f);
        else
            m_fLookAtWeight = std::min(m_fLookAtWeight + WeightStep(fDt, HeadIKReactTime), 1.0f);
        if (auto* pEntity = VnNodeAs<VnSgEntityNode>(pTarget)) {
            VnAabb box;
            box.SetEmpty(); // an entity without bounds of its own merges its place into the box given
            pEntity->GetBounds(box);
            VnVector4 c = (box.m_vMin + box.m_vMax) * 0.5f;
            c.w = 0.0f;
            if (!bHead) {
                p = c + offset;
            } else {
                if (h.y > c.y && h.y < box.m_vMax.y) c.y = h.y;
                const VnVector4 e = NormalisedAboveEpsilon(c - h + offset);
                p = e.Dot3(Axis(head.vRowZ)) < 0.0f ? defaultPoint() : h + e;
            }
        } else if (bHead) {
            p = targetPos + offset;
        }
    } else {
        m_fLookAtWeight = std::max(m_fLookAtWeight - WeightStep(fDt, HeadIKReactTime), 0.0f);
        if (bHead) p = defaultPoint() + offset;
    }
    p.w = 0.0f;
    // 5. The spring follows the point.
    m_LookAtSpring.m_fStrength = HeadIKLookAtStrength;
    m_LookAtSpring.Step(p - m_LookAtSpring.m_vValue, fDt, false);
    // 6. The head's override.
    if (!bHead || m_actor.m_iNeckChannel == -1) return;
    VnSgAnimatorNode* pAnimator = m_actor.GetAnimator();
    if (!pAnimator) return;
    VnMatrix44 override = head;
    if (m_fLookAtWeight > 0.0f) {
        const VnVector4 f =
            ComputeLookDirection(h, m_actor.GetChannelWorldMatrix(m_actor.m_iNeckChannel), m_fNeckConeRadians);
        const VnVector4 x = VnVector4(0.0f, 1.0f, 0.00001f, 0.0f).Cross3(f);
        const VnVector4 y = f.Cross3(x);
        override.vRowX = VnVector4(x.x, x.y, x.z, 0.0f);
        override.vRowY = VnVector4(y.x, y.y, y.z, 0.0f);
        override.vRowZ = VnVector4(f.x, f.y, f.z, 0.0f);
    }
    pAnimator->SetChannelOverride(static_cast<uint32_t>(m_actor.m_iHeadChannel),
                                  HeadIKBlendMultiplier * m_fLookAtWeight, 0.0f, 0.0f, override, 1);
}
