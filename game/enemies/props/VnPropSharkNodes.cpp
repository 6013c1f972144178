/*
 * Update runs a state machine that decides which path m_Path holds, and Steer then carries
 * m_Current one step along it. Each frame handles one state, and the base Update runs last, so it
 * works from the pose Steer has just stored. Scripts only swap the references m_spline and
 * m_chargeTarget; the states act on them when they next read them.
 */
#include "game/enemies/props/VnPropSharkNodes.h"

#include <algorithm>
#include <cmath>

#include "anim/VnSplineNodes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorMaths.h"
#include "render/scene/entities/VnSgEntityNode.h"

namespace prop_shark
{
constexpr float kSmall = 1.1920929e-7f;

// A vector too short to have a direction becomes zero, so a degenerate forward row just drops its
// offset from the charge path's points.
VnVector4 Unit(VnVector4 v)
{
    v.w = 0.0f;
    const float fLength = v.Length3();
    return fLength > kSmall ? v * (1.0f / fLength) : VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
}
} // namespace prop_shark

VnSgPropSharkNode::~VnSgPropSharkNode()
{
    m_chargeTarget.Release();
    m_spline.Release();
    Spline.Release();
}

void VnSgPropSharkNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgPropNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("Spline", VnAttributeType(VN_ATTR_NODEREF), &Spline));
    pTable->AddChild(VnAttributeDesc("Speed", VnAttributeType(VN_ATTR_FLOAT), &Speed));
    pTable->AddChild(VnAttributeDesc("Turn_Speed", VnAttributeType(VN_ATTR_FLOAT), &Turn_Speed));
    pTable->AddChild(VnAttributeDesc("Charge_Distance", VnAttributeType(VN_ATTR_FLOAT), &Charge_Distance));
    pTable->AddChild(VnAttributeDesc("Charge_Time", VnAttributeType(VN_ATTR_FLOAT), &Charge_Time));
}

// Reference and path go together, so no state steers along points of a spline it no longer holds.
// The authored Spline is untouched.
void VnSgPropSharkNode::DropSpline()
{
    m_spline.Release();
    m_Path.Clear();
}

int VnSgPropSharkNode::Reset()
{
    m_Path.Clear();
    m_iState = VN_SHARK_START;
    m_chargeTarget.Release();
    // Back to the authored route (none when the level gives none): dropping
    // it, as the loader's reset runs after the references are read, would
    // lose every authored "Spline".
    m_spline = Spline.Get();
    return VnSgPropNode::Reset();
}

void VnSgPropSharkNode::OnPostLoad()
{
    VnSgPropNode::OnPostLoad();
    WaterBob(0.1f);
    WaterBobSide(0.1f);
}

void VnSgPropSharkNode::DebugRender() { m_Path.DebugRender(); }

// Only the reference changes here; the cruise state sees that it differs from the path's own
// spline and restarts. A spline set during a charge waits until the strike is over.
void VnSgPropSharkNode::SetSpline(VnNodeBase* pSpline)
{
    if (pSpline != m_spline.Get()) m_spline = pSpline;
}

// Only the cruise state starts a charge, so a target given while waiting for a spline is kept
// until cruising begins.
void VnSgPropSharkNode::Charge(VnNodeBase* pTarget)
{
    m_spline.Release();
    m_chargeTarget = pTarget;
}

bool VnSgPropSharkNode::StartOnSpline()
{
    auto* pSpline = VnNodeAs<VnSgSplineNode>(m_spline.Get());
    if (!pSpline) return false;
    m_Path.Start(pSpline, 0.0f);
    return m_Path.HasPath();
}

// The target's matrix is read once, so the path does not follow a target that moves later.
void VnSgPropSharkNode::BuildChargePath()
{
    VnSgTransformNode* pTarget = vn_actor::TransformOf(m_chargeTarget.Get());
    if (!pTarget) return;
    const VnMatrix44& target = pTarget->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    const VnVector4 F = prop_shark::Unit(m_Current.vRowZ), G = prop_shark::Unit(target.vRowZ);
    const VnVector4 P(m_Current.vTran.x, m_Current.vTran.y, m_Current.vTran.z, 0.0f);
    const VnVector4 T(target.vTran.x, target.vTran.y, target.vTran.z, 0.0f);
    const float D = Charge_Distance;
    m_Path.Clear();
    // With D = 50, a shark at z 0 and a target at z 200, both facing +z, the points lie at z 0,
    // 25, 100 and 150. The path ends D short of the target, and the strike covers the rest.
    m_Path.m_aPoints = {P, P + F * (0.5f * D), T - G * (2.0f * D), T - G * D};
    m_Path.BuildSpline();
}

void VnSgPropSharkNode::Steer(float fSpeed, float fDt)
{
    VnSgEntityNode* pEntity = GetEntity();
    if (!pEntity || !m_Path.HasPath()) return;
    const VnVector4 position(m_Current.vTran.x, m_Current.vTran.y, m_Current.vTran.z, 0.0f);
    const VnSplineSample& sample = m_Path.GetLookAheadPoint(position, 0.99f, 5.0f, 20.0f);
    // The aim: looking at the path's point, level with the world's up.
    VnMatrix44 aim = VnMatrix44::MakeIdentity();
    AimAlong(aim, sample.m_vPosition - position);
    // Turned no faster than Turn_Speed.
    VnVector4 current = m_Current.vRowZ;
    current.w = 0.0f;
    // Rounding can push the dot product just past 1, where acos gives NaN.
    const float c = std::clamp(aim.vRowZ.Dot3(current), -1.0f, 1.0f);
    const float fAngle = std::acos(c) * 57.29578f;
    const float fLargest = Turn_Speed * fDt;
    VnMatrix44 result = aim;
    // At 45 degrees a second and a frame of 1/30 s the limit is 1.5 degrees; an aim 30 degrees
    // away is then blended in by 0.05. An aim within the limit is taken whole.
    if (fLargest < fAngle) {
        VnQuaternion from, to;
        from.FromMatrix(m_Current);
        to.FromMatrix(aim);
        // A quaternion and its negative are the same rotation; flipping the sign makes the blend
        // take the shorter way round.
        if (from.Dot(to) < 0.0f) to = VnQuaternion(-to.x, -to.y, -to.z, -to.w);
        from.Lerp(to, fLargest / fAngle);
        NormaliseIfLong(from);
        result = VnMatrix44::MakeIdentity();
        from.ToMatrix(result);
    }
    VnVector4 forward = result.vRowZ;
    forward.w = 0.0f;
    const VnVector4 next = position + forward * (fSpeed * fDt);
    result.vTran = VnVector4(next.x, next.y, next.z, 1.0f);
    // A position that is not finite is refused before anything is stored, so m_Current keeps its
    // last good pose.
    if (!std::isfinite(next.x) || !std::isfinite(next.y) || !std::isfinite(next.z)) return;
    m_Current = result;
    if (VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit()) *pLocal = result;
}

void VnSgPropSharkNode::Update()
{
    const float fDt = FrameTime();
    if (fDt != 0.0f) {
        switch (m_iState) {
        case VN_SHARK_START:
            m_iState = VN_SHARK_WAIT_SPLINE;
            break;
        case VN_SHARK_WAIT_SPLINE:
            if (!VnNodeAs<VnSgSplineNode>(m_spline.Get())) break;
            if (StartOnSpline()) {
                m_iState = VN_SHARK_CRUISE;
                Steer(Speed, fDt);
            } else {
                // Dropping a spline that gives no path keeps it from being tried again every
                // frame.
                DropSpline();
            }
            break;
        case VN_SHARK_CRUISE: {
            // This comes before the spline checks because Charge has released m_spline, and they
            // would send the shark back to waiting.
            auto* pTarget = VnNodeAs<VnSgNode>(m_chargeTarget.Get());
            if (pTarget && pTarget->AsTransformNode()) {
                BuildChargePath();
                m_iState = VN_SHARK_CHARGE;
                Steer(Speed, fDt);
                break;
            }
            auto* pSpline = VnNodeAs<VnSgSplineNode>(m_spline.Get());
            // The last term also does work: a spline swapped in by a script restarts the path
            // here, and counts as unusable only if that fails.
            const bool bUnusable = !pSpline || !m_Path.HasPath() || m_Path.m_fFraction == 1.0f ||
                                   (pSpline != m_Path.m_pSpline && !StartOnSpline());
            if (bUnusable) {
                DropSpline();
                m_iState = VN_SHARK_WAIT_SPLINE;
            } else {
                Steer(Speed, fDt);
            }
            break;
        }
        case VN_SHARK_CHARGE:
            // The speed factor is 1 - f^8: about 0.996 at f = 0.5, 0.57 at 0.9 and 0.34 at 0.95.
            // Handing over at 0.95 avoids creeping towards a speed of zero at the end.
            if (m_Path.HasPath() && m_Path.m_fFraction < 0.95f) {
                const float f = m_Path.m_fFraction;
                const float f2 = f * f, f4 = f2 * f2;
                Steer((1.0f - f4 * f4) * Speed, fDt);
            } else {
                // The transform is read afresh, so the strike goes to where the target is now.
                // Without one no motion starts.
                if (VnSgTransformNode* pTarget = vn_actor::TransformOf(m_chargeTarget.Get()))
                    StartMotion(pTarget->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()), Charge_Time, "acc");
                m_iState = VN_SHARK_STRIKE;
            }
            break;
        case VN_SHARK_STRIKE:
            if (m_iMotionActive || !VnNodeAs<VnSgSplineNode>(m_spline.Get())) break;
            // Left set, the target would start another charge on the first cruising frame.
            m_chargeTarget.Release();
            if (StartOnSpline()) {
                m_iState = VN_SHARK_CRUISE;
                Steer(Speed, fDt);
            } else {
                DropSpline();
                m_iState = VN_SHARK_WAIT_SPLINE;
            }
            break;
        default:
            m_iState = VN_SHARK_START;
            break;
        }
    }
    VnSgPropNode::Update();
}
