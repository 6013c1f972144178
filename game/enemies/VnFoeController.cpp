/*
 * Holds what a foe needs from frame to frame: the turning of head and torso, the sweeping sight
 * beams, the laser shots, the patrol spline and the locator marking where a target was last
 * detected. Update moves the shots, runs the sensors, places the locator and picks the beams'
 * colour; LateUpdate then turns the rotators and sweeps the beams, and FoeActorLateUpdate writes
 * the finished angles into the animator. OnPostLoad binds the nodes under the owner's parent and
 * Reset undoes most of that, so shots can be fired only between the two. An owner must be set
 * first, as most methods do nothing without one.
 */
#include "game/enemies/VnFoeController.h"

#include <cmath>

#include "anim/VnAnimatorNodes.h"
#include "anim/VnSplineNodes.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNodeSearch.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "physics/VnPhysicsManager.h"

namespace foe_controller
{
constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;
// The square of kSmall, for tests on squared lengths.
constexpr float kSmallSq = 1.4210855e-14f;
constexpr float kSmall = 1.1920929e-7f;

// Takes off or adds a single turn: 190 becomes -170, but 600 becomes only 240. Input must lie
// within -540 to 540 for the result to land in -180 to 180.
float WrapOnce(float a)
{
    if (a > 180.0f) return a - 360.0f;
    if (a < -180.0f) return a + 360.0f;
    return a;
}

// The clamp stops it exactly on the target: 0.95 with a step of 0.1 towards 1 gives 1, not 1.05.
// ApplyColour's test for exactly 0 depends on this.
float StepTowards(float v, float target, float fStep)
{
    if (v < target) return std::fmin(v + fStep, target);
    if (v > target) return std::fmax(v - fStep, target);
    return target;
}

const VnMatrix44& WorldNow(const VnSgTransformNode* p)
{
    // The node must not be null; callers check before they ask.
    return p->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
}

bool IsFinite3(const VnVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace foe_controller

// ---------------------------------------------------------------------------
// Rotator

void VnFoeRotator::Update(float fDt)
{
    m_fPrevious = m_fCurrent;
    float fValue = m_fTarget;
    // Equal times mean the turn is over, or had no duration, and the value is the target itself.
    // This also keeps a zero duration out of the division below.
    if (m_fElapsed != m_fDuration) {
        // The minimum makes elapsed land exactly on the duration, which is what the test above
        // looks for.
        m_fElapsed = std::fmin(m_fElapsed + fDt, m_fDuration);
        const float s = std::fmin(m_fElapsed / m_fDuration, 1.0f);
        // A sine ease, slow at both ends. Going from 0 to 40 in 2 s, after 0.5 s s is 0.25 and the
        // factor about 0.146, so the angle is about 5.9; halfway it is 20.
        fValue = m_fStart +
                 (m_fTarget - m_fStart) * (0.5f + 0.5f * std::sin(foe_controller::kPi * s - foe_controller::kHalfPi));
    }
    // SetTarget may aim beyond 180 to go the short way round, so the result is brought back into
    // range here.
    m_fCurrent = foe_controller::WrapOnce(fValue);
}

void VnFoeRotator::TurnTowards(float fBearing, float fDt)
{
    // A NaN would not stop at the limit below: std::fmin returns its other argument, and the
    // rotator would take a full step.
    if (!std::isfinite(fBearing)) return;
    const float fLimit = m_fSpeed * fDt;
    // The wrapped difference picks the shorter way. From 175 to a bearing of -175 the raw
    // difference is -350, wrapped 10; with a speed of 90 and a frame of 0.1 the step is 9, and the
    // new target 184 wraps to -176.
    const float d = std::fmax(-fLimit, std::fmin(foe_controller::WrapOnce(fBearing - m_fCurrent), fLimit));
    // This cancels a timed turn, so the next Update jumps straight to the target, which is at most
    // one step away. Update must follow for the angle to change.
    m_fElapsed = m_fDuration = 0.0f;
    m_fTarget = foe_controller::WrapOnce(m_fCurrent + d);
}

void VnFoeRotator::SetTarget(float fAngle, float fDuration)
{
    // A broken angle leaves the turn as it was; a broken duration turns at once.
    if (!std::isfinite(fAngle)) return;
    m_fElapsed = 0.0f;
    m_fDuration = std::isfinite(fDuration) && fDuration > 0.0f ? fDuration : 0.0f;
    m_fStart = m_fCurrent;
    m_fTarget = fAngle;
    // The target is moved by a full turn when the direct way would be the long one: from 170 to
    // -170 it becomes 190, a turn of 20 instead of 340.
    if (m_fStart - fAngle > 180.0f) m_fTarget = fAngle + 360.0f;
    if (m_fStart - fAngle < -180.0f) m_fTarget = fAngle - 360.0f;
}

// The turning speed is kept, as it is set by the constructor.
void VnFoeRotator::Clear() { m_fElapsed = m_fDuration = m_fStart = m_fTarget = m_fCurrent = m_fPrevious = 0.0f; }

// ---------------------------------------------------------------------------
// Sight sweep

VnFoeSightSweep::VnFoeSightSweep() { Reset(); }

VnFoeSightSweep::~VnFoeSightSweep() = default;

VnSgSfxSwoosh* VnFoeSightSweep::GetBeam(int i) const
{
    return VnNodeAs<VnSgSfxSwoosh>(i == 0 ? m_beam1.Get() : m_beam2.Get());
}

void VnFoeSightSweep::Reset()
{
    // A random phase keeps several foes' beams from swinging in step.
    m_fPhase = VnRandomFloatRange(-foe_controller::kHalfPi, foe_controller::kHalfPi);
    m_uiRising = 1;
    // With w at 0 the beams start out hidden, and they fade in once Update sets a target colour
    // with w 1.
    m_vColour = m_vTargetColour = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    m_beam1.Release();
    m_beam2.Release();
    m_look.Release();
    m_base.Release();
}

void VnFoeSightSweep::SetNodes(VnNodeBase* pBeam1, VnNodeBase* pBeam2, VnNodeBase* pLook, VnNodeBase* pBase,
                               float fFovX, float fRange)
{
    m_beam1 = pBeam1;
    m_beam2 = pBeam2;
    m_look = pLook;
    m_base = pBase;
    m_fFov = fFovX;
    m_fRange = fRange;
    // A beam is placed at the base and directed by the look node, so without both transforms there
    // is nothing to sweep and the beams are let go.
    if (!vn_actor::TransformOf(pLook) || !vn_actor::TransformOf(pBase)) {
        m_beam1.Release();
        m_beam2.Release();
    }
}

void VnFoeSightSweep::Update(VnCollisionObject* pIgnore, float fDt)
{
    if (!HasBeams()) return;
    // The phase moves by about 2 radians a second, so one pass from end to end takes about 1.6 s;
    // the small random part makes the pace uneven.
    const float fStep = fDt * (2.0f + VnRandomFloatRange(-0.1f, 0.1f));
    if (m_uiRising) {
        m_fPhase += fStep;
        // The phase is held at the end before it turns back. Between these ends the sine in
        // UpdateBeam covers its full range once per pass.
        if (m_fPhase > foe_controller::kHalfPi) {
            m_fPhase = foe_controller::kHalfPi;
            m_uiRising = 0;
        }
    } else {
        m_fPhase -= fStep;
        if (m_fPhase < -foe_controller::kHalfPi) {
            m_fPhase = -foe_controller::kHalfPi;
            m_uiRising = 1;
        }
    }
    // All four channels, w included, change by at most 2 a second, so a fade from 0 to 1 takes
    // half a second.
    for (int i = 0; i < 4; ++i)
        m_vColour.v[i] = foe_controller::StepTowards(m_vColour.v[i], m_vTargetColour.v[i], 2.0f * fDt);
    if (VnSgSfxSwoosh* p = GetBeam(0)) UpdateBeam(p, 1.0f, pIgnore);
    // The opposite side sign makes the second beam swing as a mirror image of the first.
    if (VnSgSfxSwoosh* p = GetBeam(1)) UpdateBeam(p, -1.0f, pIgnore);
}

void VnFoeSightSweep::UpdateBeam(VnSgSfxSwoosh* pBeam, float fSide, VnCollisionObject* pIgnore)
{
    VnSgTransformNode* pLook = vn_actor::TransformOf(m_look.Get());
    VnSgTransformNode* pBase = vn_actor::TransformOf(m_base.Get());
    if (!pLook || !pBase) return;
    // 1. The frame: the look direction made level with up (0, 1, 0), turned by the phase.
    const VnVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    VnVector4 look = foe_controller::WorldNow(pLook).vRowZ;
    look.w = 0.0f;
    const float fLength = look.Length3();
    // A look direction of almost no length is left as it is, which avoids dividing by nearly zero.
    if (fLength > foe_controller::kSmall) look = look * (1.0f / fLength);
    VnMatrix44 frame = VnMatrix44::MakeIdentity();
    // Two cross products with up remove the height: a look of (0, 0.6, 0.8) gives row X (-0.8, 0,
    // 0) and row Z (0, 0, 0.8). Row Z is built from row X, so the order matters.
    frame.vRowX = look.Cross3(up);
    frame.vRowY = up;
    frame.vRowZ = up.Cross3(frame.vRowX);
    frame.vRowX.w = frame.vRowZ.w = 0.0f;
    VnMatrix44 turn;
    // With a field of view of 60 the first beam swings between -30 and 30; at a phase of a sixth
    // of pi it stands at 15 and the second at -15.
    turn.SetRotationEuler(0.0f, fSide * m_fFov * 0.5f * std::sin(m_fPhase), 0.0f);
    VnMatrix44 local = turn * frame;
    const VnVector4 origin = foe_controller::WorldNow(pBase).vTran;
    local.vTran = VnVector4(origin.x, origin.y, origin.z, 1.0f);
    if (VnMatrix44* pLocal = pBeam->GetLocalMatrixForEdit()) *pLocal = local;
    // The world matrix has to be current before step 3 reads the beam's position and direction
    // from it.
    pBeam->UpdateWorldMatrix();
    // 2. The colour.
    ApplyColour(pBeam);
    // 3. The length: up to the first obstacle within the range.
    const VnMatrix44& world = foe_controller::WorldNow(pBeam);
    VnVector4 forward = world.vRowZ;
    forward.w = 0.0f;
    // The cast starts one forward vector ahead of the beam's origin.
    const VnVector4 from = world.vTran + forward;
    const VnVector4 delta = forward * m_fRange;
    // The full range stands when nothing is hit and also when the cast is skipped.
    float fBeam = m_fRange;
    // The probe casts from the physics world's broad phase: only there does a cast pass over the body to ignore.
    if (VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance()) {
        CollisionQuery* pWorld = pPhysics->GetCollisionWorld();
        // The probe is bound again when the world has changed or it has no valid proxy, not on
        // each frame.
        if (pWorld && (m_probe.m_pWorld != pWorld || m_probe.m_iProxy < 0)) m_probe.SetWorld(pWorld, 1);
    }
    if (foe_controller::IsFinite3(from) && foe_controller::IsFinite3(delta) &&
        m_probe.CastRay(from, delta, 3u, pIgnore, 0, 0x10000u)) {
        // The length is measured from the beam's origin, not from where the cast began: with a
        // forward vector of length 1, a hit 4 beyond the start gives a beam of 5.
        VnVector4 d = m_probe.GetHit()->m_vPoint - world.vTran;
        d.w = 0.0f;
        fBeam = d.LengthSq3() < foe_controller::kSmallSq ? 0.0f : d.Length3();
    }
    pBeam->SetLength(fBeam);
}

void VnFoeSightSweep::ApplyColour(VnSgSfxSwoosh* pBeam)
{
    // A fully faded beam is switched off; the flag set at the end switches it on again as soon as
    // w rises.
    if (m_vColour.w == 0.0f) {
        pBeam->ClearBaseFlagBits(VN_BF_ENABLED);
        return;
    }
    const VnVector4& c = m_vColour;
    pBeam->SetPulseStartColour(VnVector4(c.x, c.y, c.z, c.w * 0.25f));
    pBeam->SetStartColour(VnVector4(c.x, c.y, c.z, 0.0f));
    pBeam->SetEndColour(VnVector4(c.x, c.y, c.z, 0.0f));
    pBeam->SetBaseFlagBits(VN_BF_ENABLED);
}

// ---------------------------------------------------------------------------
// Controller

VnFoeController::VnFoeController(float fHeadSpeed, float fTorsoSpeed)
    : m_Head(fHeadSpeed), m_Torso(fTorsoSpeed), m_TargetLocator(new VnSgTransformNode())
{}

VnFoeController::~VnFoeController()
{
    m_ShotSound.Release();
    m_TargetLocator.Release();
}

void VnFoeController::SetOwner(VnSgActorNode* pOwner)
{
    m_pOwner = pOwner;
    // The link goes both ways: behaviour states reach the controller through the actor.
    if (pOwner) pOwner->SetFoeController(this);
}

float VnFoeController::FrameTime() const
{
    const float fDt = m_pOwner ? m_pOwner->GetDeltaTime() : 0.0f;
    // A missing owner and a negative or non-finite time all give 0, which callers treat as a frame
    // in which nothing moves.
    return std::isfinite(fDt) && fDt > 0.0f ? fDt : 0.0f;
}

VnVector4 VnFoeController::GetTargetLocatorPosition() const
{
    VnVector4 p = foe_controller::WorldNow(m_TargetLocator.Get()).vTran;
    p.w = 0.0f;
    return p;
}

void VnFoeController::Update()
{
    // In the steps below, sensing has to come before the search for a detected actor, or the
    // locator would follow the previous frame's result.
    if (!m_pOwner) return;
    const float fDt = FrameTime();
    // 1. Shots.
    if (fDt != 0.0f) UpdateShots();
    // 2. Perception of the player's side.
    m_pOwner->Perception().Sense(ACTOR_FRIEND, fDt);
    // 3. The target locator on the first actor detected.
    if (VnSgActorNode* pSeen = m_pOwner->FindSensorTarget(kFoeSensorOrder, 6))
        PlaceTargetLocator(pSeen->GetTransform());
    // 4. The beams' colour: the alert level while the foe is watchful.
    auto* pControlled = VnNodeAs<VnSgActorNode>(VnActorPlayer::GetInstance().GetControlledActor());
    if (m_pOwner->AI().SensorsActive() || (pControlled && pControlled->AI().StealthArea())) {
        static const VnVector4 kColours[3] = {
            {0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}};
        // Levels above 2 share the last colour, so the index stays inside the table.
        m_Sweep.m_vTargetColour = kColours[m_pOwner->AI().AlertLevel() > 2 ? 2 : m_pOwner->AI().AlertLevel()];
    } else if (m_Sweep.HasBeams()) {
        // Only w goes to 0, so the beams keep their hue while they fade out over about half a
        // second.
        m_Sweep.m_vTargetColour.w = 0.0f;
    }
}

void VnFoeController::PlaceTargetLocator(VnSgTransformNode* pNode)
{
    if (!pNode) return;
    const VnMatrix44& world = pNode->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
    // A broken position leaves the locator at its last good place.
    if (!foe_controller::IsFinite3(world.vTran)) return;
    VnSgTransformNode* pLocator = m_TargetLocator.Get();
    // The locator was created without a parent, so a world matrix can serve as its local one.
    if (VnMatrix44* pLocal = pLocator->GetLocalMatrixForEdit()) *pLocal = world;
    pLocator->UpdateWorldMatrix();
    // Both frame buffers are written, so a reader sees the new place this frame whichever index it
    // uses.
    for (uint32_t b = 0; b < 2; ++b) pLocator->GetWorldMatrixForWrite(b) = world;
}

void VnFoeController::LateUpdate()
{
    if (!m_pOwner) return;
    const float fDt = FrameTime();
    if (fDt != 0.0f) {
        // While there is a focus, this overrides a timed head turn such as the patrol's
        // look-around; without one, that turn runs on.
        if (VnSgTransformNode* pFocus = vn_actor::TransformOf(m_pOwner->AI().Focus()))
            m_Head.TurnTowards(m_pOwner->GetBearingTo(foe_controller::WorldNow(pFocus).vTran), fDt);
        if (VnSgTransformNode* pAim = vn_actor::TransformOf(m_pOwner->AI().Aim()))
            m_Torso.TurnTowards(m_pOwner->GetBearingTo(foe_controller::WorldNow(pAim).vTran), fDt);
    }
    // The angles advance only here, so the new targets have to be set before this.
    m_Head.Update(fDt);
    m_Torso.Update(fDt);
    // The beams leave from inside the foe's own capsule: its body must not cut them short.
    m_Sweep.Update(m_pOwner->m_Physics.m_pBody, fDt);
}

void VnFoeController::FindPatrolSpline()
{
    // Both are cleared first: each early return below then leaves no path, and a patrol in that
    // state only looks around.
    m_Path.Clear();
    m_pPatrolSpline = nullptr;
    if (!m_pOwner) return;
    // A spline assigned to the actor's AI comes first; otherwise one is searched for beneath its
    // entity.
    m_pPatrolSpline = VnNodeAs<VnSgSplineNode>(m_pOwner->AI().Spline());
    if (!m_pPatrolSpline)
        m_pPatrolSpline = static_cast<VnSgSplineNode*>(
            VnFindDescendantOfType(VnNodeAs<VnSgNode>(m_pOwner->m_Entity.Get()), VnSgSplineNode::ms_pTypeRecord));
    if (!m_pPatrolSpline) return;
    // A temporary path is used just to read the spline's first point, so m_Path stays free for the
    // way there.
    VnActorPath probe;
    probe.Start(m_pPatrolSpline, 0.0f);
    if (!probe.HasPath()) return;
    const VnVector4 first = probe.m_sample.m_vPosition;
    // A free straight line joins the spline at once, also from its very first point,
    // where the planned line has no length to follow.
    m_pOwner->PlanPathTo(m_Path, first);
    // If the way is not straight, m_Path keeps the planned approach, and the patrol changes to the
    // spline once that has ended.
    if (m_Path.m_uiStraight) m_Path.Start(m_pPatrolSpline, 0.0f);
}

void VnFoeController::Fire(VnSgActorNode* pTarget)
{
    if (!m_pOwner) return;
    const bool bGuard = m_pOwner->SaveGame_Behaviour == BEHAVIOUR_GUARD;
    VnSgActorNode::TriggerDialogue(m_pOwner, bGuard ? "GuardAttack" : "PatrolAttack", false);
    VnSgActorNode* pSeen = m_pOwner->FindSensorTarget(kFoeSensorOrder, 6);
    if (pSeen && pSeen->m_BehaviourMachine.TopId() == BEHAVIOUR_HUMANCONTROL)
        VnSgActorNode::TriggerDialogue(pSeen, "FiredAtByEnemy", false);
    // A foe without a bound laser still speaks its line but fires nothing and makes no sound.
    if (m_uiShotCount == 0) return;
    // The count itself stands for "none free", as no valid index can equal it.
    uint32_t uiShot = m_uiShotCount;
    for (uint32_t i = 0; i < m_uiShotCount; ++i) {
        if (!m_aShots[i].IsInFlight()) {
            uiShot = i;
            break;
        }
    }
    if (uiShot == m_uiShotCount) {
        // If no laser can be added, shot 0 is tried, and the IsActive test below decides whether
        // it may fire.
        uiShot = 0;
        // Every bound shot flies: another laser from the first one's definition, until there are 20.
        auto* pFirst = VnNodeAs<VnSgNode>(m_aShots[0].GetLaser());
        VnDefNode* pDef = pFirst ? pFirst->GetDefinition() : nullptr;
        if (m_uiShotCount < kMaxShots && pDef) {
            VnTNodeRef<VnSgNode> laser;
            pDef->CreateInstance(laser, 0, nullptr, pFirst->GetParent(), 1);
            if (laser) {
                laser->PostLoadTree();
                m_aShots[m_uiShotCount].Init(laser.Get(), m_aShots[0].GetMuzzle(), kShotSpeed, m_uiFollowMuzzle);
                // The count goes up only after the new record is set up, so the loops over the
                // shots do not meet an unbound one.
                uiShot = m_uiShotCount++;
            }
        }
    }
    if (!m_aShots[uiShot].IsActive()) {
        m_aShots[uiShot].Fire(pTarget, FrameTime());
        // The shot is counted only if firing made it active.
        if (m_aShots[uiShot].IsActive()) ++m_uiShotsFired;
    }
    // The sound node itself is triggered only when no copy could be played.
    if (!VnPlayFoeSoundCopy(m_ShotSound.Get(), VnVector4(0.0f, 0.0f, 0.0f, 1.0f)) && m_ShotSound)
        m_ShotSound->Trigger();
}

void VnFoeController::UpdateShots()
{
    const float fDt = FrameTime();
    if (fDt == 0.0f) return;
    for (uint32_t i = 0; i < m_uiShotCount; ++i) {
        VnFoeShot& shot = m_aShots[i];
        if (!shot.IsInFlight()) continue;
        // A shot that has ended with an actor hit kills that actor; one that ended without a hit
        // has no effect.
        if (!shot.Update(fDt) && shot.GetHitActor()) shot.GetHitActor()->Die("beam");
    }
}

void VnFoeController::Reset()
{
    if (m_ShotSound) m_ShotSound->StopTrigger();
    for (uint32_t i = 0; i < m_uiShotCount; ++i) {
        m_aShots[i].Stop();
        // Shot 0 uses the laser that was loaded with the foe, so it is only stopped. The others
        // were created in Fire and are taken out of the scene and unbound.
        if (i == 0) continue;
        if (VnNodeBase* pLaser = m_aShots[i].GetLaser()) pLaser->Unlink(1, 1);
        m_aShots[i].Unbind();
    }
    m_Head.Clear();
    m_Torso.Clear();
    m_Sweep.Reset();
    OnPatrolSpline = 0;
    m_pPatrolSpline = nullptr;
    // This must come after the loop, which still needs the count. The next OnPostLoad sets it back
    // to 1.
    m_uiShotCount = 0;
}

void VnFoeController::BindSweep(VnSgNode* pRoot, const VnActorSensorDef* pSensor)
{
    VnSgNode* pBeam1 = VnFindDescendantOfType(pRoot, VnSgSfxSwoosh::ms_pTypeRecord);
    // Without a sensor definition the field of view and the range are 0, so the beams neither
    // swing nor reach anywhere.
    m_Sweep.SetNodes(pBeam1, VnFindDescendantByTag(pRoot, "Swoosh2"), VnFindDescendantByTag(pRoot, "SwooshLook"),
                     VnFindDescendantByTag(pRoot, "SwooshBase"), pSensor ? pSensor->m_fFovX : 0.0f,
                     pSensor ? pSensor->m_fDistance : 0.0f);
}

void VnFoeController::OnPostLoad(uint32_t uiFollowMuzzle)
{
    if (!m_pOwner) return;
    VnSgNode* pRoot = m_pOwner->GetParent();
    const VnDefActorNode* pDef = m_pOwner->GetActorDefinition();
    // Sight warning is sensor 0.
    BindSweep(pRoot, pDef ? &pDef->m_aSensors[0] : nullptr);
    VnSgNode* pLaser = VnFindDescendantByTag(pRoot, "Laser");
    VnSgNode* pMuzzle = VnFindDescendantByTag(pRoot, "LaserLoc");
    m_uiFollowMuzzle = uiFollowMuzzle;
    // The first laser is shot 0. A second post-load without a reset between
    // binds it again rather than giving the one laser to a second record.
    if (pLaser && pMuzzle) {
        m_aShots[0].Init(pLaser, pMuzzle, kShotSpeed, uiFollowMuzzle);
        // The count is raised only from 0, so lasers added by Fire are kept on a second post-load.
        if (m_uiShotCount == 0) m_uiShotCount = 1;
    }
    m_ShotSound = VnFindNodeByNameFragment("_Audio_Shoot", pRoot);
}

void VnFoeController::RebindSightSweep(const VnActorSensorDef* pSensor)
{
    // The reset also hides the beams and picks a new phase, so they fade in again after a rebind.
    m_Sweep.Reset();
    if (m_pOwner) BindSweep(m_pOwner->GetParent(), pSensor);
}

// ---------------------------------------------------------------------------
// Shared helpers

VnSgNode* VnFindNodeByNameFragment(const char* pcName, const VnSgNode* pNode)
{
    return VnFindDescendantByNameFragment(pNode, pcName);
}

void ApplyRotatorToChannel(VnSgActorNode& actor, const VnFoeRotator& rotator, int32_t iChannel)
{
    // A negative channel means the rig has none to turn. It must be ruled out before the cast to
    // unsigned below.
    if (iChannel < 0) return;
    auto* pAnimator =
        VnNodeAs<VnSgAnimatorNode>(actor.GetEntity() ? actor.GetEntityTransform()->FindAnimator() : nullptr);
    if (!pAnimator) return;
    uint32_t uiCount = 0, uiSecond = 0;
    if (!pAnimator->GetChannelCounts(uiCount, uiSecond) || static_cast<uint32_t>(iChannel) >= uiCount) return;
    VnMatrix44 rotation = VnMatrix44::MakeIdentity();
    // The factor turns degrees into radians: 90 becomes about 1.571.
    rotation.SetRotationEulerRadians(0.0f, rotator.m_fCurrent * 0.017453292f, 0.0f);
    // The matrix is replaced, not multiplied, so the turn does not build up from frame to frame.
    pAnimator->GetAdjustMatrix(static_cast<uint32_t>(iChannel)) = rotation;
}

void VnDeclareFoeGuardAttributes(VnAttribute* pTable, VnFoeController& controller)
{
    pTable->AddChild(VnAttributeDesc("Guard_Angle", VnAttributeType(VN_ATTR_FLOAT), &controller.Guard_Angle));
    pTable->AddChild(VnAttributeDesc("Guard_Time", VnAttributeType(VN_ATTR_FLOAT), &controller.Guard_Time));
    pTable->AddChild(VnAttributeDesc("Guard_Pause", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, 0, 1),
                                     &controller.Guard_Pause, 1, 0));
}

void FoeActorLateUpdate(VnSgActorNode& actor, VnFoeController& controller)
{
    // This goes first, or the channels would get the previous frame's angles.
    controller.LateUpdate();
    ApplyRotatorToChannel(actor, controller.m_Head, actor.m_iHeadChannel);
    ApplyRotatorToChannel(actor, controller.m_Torso, actor.m_iTorsoChannel);
}

// ---------------------------------------------------------------------------
// The animation-stream holder

VnDefActorLookHeresAnAnimStreamForYou::~VnDefActorLookHeresAnAnimStreamForYou() { Animation.Release(); }

void VnDefActorLookHeresAnAnimStreamForYou::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    // The attribute is added only to this type's own table.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    // Meant for an animation-stream definition ("VnDefAnimStreamNode"); nothing reads it.
    pTable->AddChild(VnAttributeDesc("Animation", VnAttributeType(VN_ATTR_NODEREF), &Animation));
}
