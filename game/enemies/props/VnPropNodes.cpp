/*
 * Moves an entity from script: timed motions, teleports, animations, water bobbing, bouncing and
 * two spin channels. OnPostLoad caches the entity and copies its local matrix to m_Current, the
 * base pose that motions and teleports change. Update steps the motion, copies m_Current to the
 * entity and then lays bob, bounce and spins over that copy, so these never build up in the base
 * pose. Motions, animations and spins share a single callback slot, which the first of them to
 * finish uses up. Without a cached entity, as after Reset, Update does nothing.
 */
#include "game/enemies/props/VnPropNodes.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <strings.h>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "anim/VnPlayQueue.h"
#include "core/maths/VnMathUtil.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnFolderManager.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "platform/application/VnClockManager.h"
#include "render/scene/entities/VnSgEntityNode.h"

namespace prop_node
{
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
// The square of kSmall, for tests on squared lengths that need no root.
constexpr float kSmallSq = 1.4210855e-14f;
constexpr float kSmall = 1.1920929e-7f;

// Takes off one turn at most and handles rising angles alone, which is enough for phases that grow
// by less than a turn per frame: 3.2 becomes about -3.08.
float Wrap(float a) { return a > kPi ? a - VN_TWO_PI : a; }
} // namespace prop_node

// ---------------------------------------------------------------------------
// Interpolation

bool VnPropInterpolation::Set(const char* pcName, float fTime)
{
    // The index of a name is stored as the kind, so the order here has to match the VN_PROP_
    // constants that Evaluate switches on.
    static const char* const kNames[] = {"lerp", "sine", "sine_top", "sine_bottom", "acc"};
    // An unknown or null name falls back to lerp and returns false, but time and duration are
    // still set, so callers can report the name and carry on.
    iKind = VN_PROP_LERP;
    bool bKnown = false;
    for (int i = 0; i < 5; ++i)
        if (pcName && strcasecmp(pcName, kNames[i]) == 0) {
            iKind = i;
            bKnown = true;
        }
    fDuration = fTime;
    fElapsed = 0.0f;
    // Chosen so that elapsed squared times this factor reaches 1 at the end: a time of 2 gives
    // 0.25, hence 0.25 after one second and 1 after two.
    fAcceleration = fTime > 0.0f ? 1.0f / (fTime * fTime) : 0.0f;
    return bKnown;
}

// Advances the clock itself, so it is to be called once per frame. From the end on it returns
// exactly 1.0f, which callers compare against to notice the finish. A duration of zero ends at
// once, and the negated test sends a NaN the same way.
float VnPropInterpolation::Evaluate(float fDt)
{
    fElapsed += fDt;
    const float t = fDuration > 0.0f ? fElapsed / fDuration : 1.0f;
    if (!(t < 1.0f)) return 1.0f;
    switch (iKind) {
    case VN_PROP_SINE:
        // Slow at both ends: a quarter of the time gives about 0.15, half gives 0.5.
        return 0.5f + 0.5f * std::sin(prop_node::kPi * t - prop_node::kHalfPi);
    case VN_PROP_SINE_TOP:
        // Fast start and slow end: half the time already gives about 0.71.
        return std::sin(t * prop_node::kHalfPi);
    case VN_PROP_SINE_BOTTOM:
        // The mirror of sine_top, slow start and fast end: half the time gives about 0.29.
        return 1.0f + std::sin(-(1.0f - t) * prop_node::kHalfPi);
    case VN_PROP_ACC:
        return fElapsed * fElapsed * fAcceleration;
    default:
        return t;
    }
}

// ---------------------------------------------------------------------------
// The node pair

void VnDefPropNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon("Icons/VnProp.bmp");
}

VnSgPropNode::~VnSgPropNode()
{
    // The animation is let go without running the callback, unlike in Reset.
    m_animation.Release();
    m_callback.Clear();
}

void VnSgPropNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon("Icons/VnProp.bmp");
}

void VnSgPropNode::Report(const char* pcFormat, ...) const
{
    char acText[512];
    va_list args;
    va_start(args, pcFormat);
    // Text beyond 511 characters is cut off and still terminated; a negative result means the
    // formatting failed, and nothing is reported.
    const int n = std::vsnprintf(acText, sizeof(acText), pcFormat, args);
    va_end(args);
    if (n < 0) return;
    VnActorScriptHost::GetInstance().ReportScriptError(acText);
}

float VnSgPropNode::FrameTime()
{
    const float fDt = VnGetFrameDeltaTime();
    // Negative, infinite and NaN frame times become 0, so the timers and phases fed from here
    // cannot run backward or be spoiled for good.
    return std::isfinite(fDt) && fDt > 0.0f ? fDt : 0.0f;
}

VnVector4 VnSgPropNode::ActorPosition(const VnSgActorNode& actor)
{
    const VnSgTransformNode* pTransform = actor.GetTransform();
    // An actor without a transform counts as standing at the origin.
    if (!pTransform) return VnVector4(0.0f, 0.0f, 0.0f, 1.0f);
    return pTransform->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
}

VnVector4 VnSgPropNode::UnitOrAsIs(VnVector4 v)
{
    v.w = 0.0f;
    const float fLength = v.Length3();
    // A vector too short to have a direction comes back unscaled, which avoids a division by zero.
    return fLength > prop_node::kSmall ? v * (1.0f / fLength) : v;
}

void VnSgPropNode::AimAlong(VnMatrix44& frame, const VnVector4& direction)
{
    // Z takes the direction, X is the world's up crossed with Z, and Y completes the frame; the
    // translation row is not touched. The direction must not be vertical, as the cross product
    // with up is then zero and so are X and Y.
    frame.vRowZ = UnitOrAsIs(direction);
    frame.vRowX = UnitOrAsIs(VnVector4(0.0f, 1.0f, 0.0f, 0.0f).Cross3(frame.vRowZ));
    frame.vRowY = UnitOrAsIs(frame.vRowZ.Cross3(frame.vRowX));
}

void VnSgPropNode::NormaliseIfLong(VnQuaternion& q)
{
    const float f = q.Dot(q);
    // Written as a negated test so that a NaN is left alone along with a quaternion close to zero.
    if (!(f >= prop_node::kSmallSq)) return;
    const float s = 1.0f / std::sqrt(f);
    q = VnQuaternion(q.x * s, q.y * s, q.z * s, q.w * s);
}

VnSgEntityNode* VnSgPropNode::GetEntity() const
{
    VnSgNode* pParent = GetParent();
    // The prop may sit directly below its entity or in one folder below it; a second level of
    // folders is not climbed.
    if (VnNodeAs<VnSgFolderNode>(pParent)) pParent = pParent->GetParent();
    return VnNodeAs<VnSgEntityNode>(pParent);
}

VnSgAnimatorNode* VnSgPropNode::GetAnimator() const
{
    VnSgEntityNode* pEntity = GetEntity();
    // Looks at the direct children of the entity and takes the first animator among them.
    for (VnSgNode* p = pEntity ? pEntity->GetFirstChild() : nullptr; p; p = p->GetNextSibling())
        if (auto* pAnimator = VnNodeAs<VnSgAnimatorNode>(p)) return pAnimator;
    return nullptr;
}

void VnSgPropNode::OnPostLoad()
{
    VnSgNode::OnPostLoad();
    m_pEntity = GetEntity();
    m_Current = m_pEntity ? *m_pEntity->GetLocalMatrix() : VnMatrix44::MakeIdentity();
}

int VnSgPropNode::Reset()
{
    // An animation cut short by a reset still runs its callback, and this has to happen before
    // m_callback is cleared below. A callback that waits for a motion or a spin alone is dropped.
    if (m_animation) {
        m_animation.Release();
        FireCallback();
    }
    m_fBobAmplitude = m_fSideAmplitude = m_fBounceSpeed = 0.0f;
    m_iMotionActive = 0;
    m_aSpins[0].interpolation.fDuration = m_aSpins[1].interpolation.fDuration = 0.0f;
    // Stops Update until OnPostLoad finds the entity again.
    m_pEntity = nullptr;
    m_callback.Clear();
    return VnSgNode::Reset();
}

void VnSgPropNode::SetCallback(VnNodeBase* pScriptNode, const char* pcFunction)
{
    m_callback.Set(pScriptNode, pcFunction);
}

void VnSgPropNode::FireCallback()
{
    // A callback naming a function its script lacks is reported.
    if (const VnScriptCallback callback = m_callback.Take())
        VnActorScriptHost::GetInstance().CallScriptFunction(callback.GetNode(), callback.GetFunction(), 1);
}

// ---------------------------------------------------------------------------
// Motions

void VnSgPropNode::StartMotion(const VnMatrix44& target, float fTime, const char* pcInterpolation)
{
    // The negated comparison also turns away NaN, and a motion already running goes on
    // undisturbed.
    if (!(fTime > 0.0f)) {
        Report("VnSgPropNode fTime is negative or zero: %f (%s)\n", static_cast<double>(fTime), GetNameOrNoName());
        return;
    }
    if (!m_motion.Set(pcInterpolation, fTime))
        Report("VnSgPropNode Unknown interpolation: \"%s\" (%s)\n", pcInterpolation ? pcInterpolation : "",
               GetNameOrNoName());
    // The start is read from m_Current, so a motion begun in the middle of another continues from
    // the pose reached so far without a jump. Rotation, scale and translation are taken apart here
    // because StepMotion blends them separately.
    m_qStart.FromMatrix(m_Current);
    NormaliseIfLong(m_qStart);
    m_Current.GetScale(m_vStartScale);
    m_vStartTranslation = VnVector4(m_Current.vTran.x, m_Current.vTran.y, m_Current.vTran.z, 0.0f);
    m_qTarget.FromMatrix(target);
    NormaliseIfLong(m_qTarget);
    VnVector4 targetScale;
    target.GetScale(targetScale);
    m_vScaleChange = targetScale - m_vStartScale;
    m_vScaleChange.w = 0.0f;
    m_vTranslationChange = VnVector4(target.vTran.x, target.vTran.y, target.vTran.z, 0.0f) - m_vStartTranslation;
    m_iMotionActive = 1;
}

void VnSgPropNode::StepMotion(float fDt)
{
    const float f = m_motion.Evaluate(fDt);
    // The short way round: the target taken with the sign nearer the start.
    VnQuaternion target = m_qTarget;
    if (m_qStart.Dot(target) < 0.0f) target = VnQuaternion(-target.x, -target.y, -target.z, -target.w);
    VnQuaternion q = m_qStart;
    q.Lerp(target, f);
    // A component-wise blend of two unit quaternions is shorter than one: halfway between
    // rotations 90 degrees apart the length is about 0.92. Normalising keeps that loss out of the
    // matrix, where it would distort the rotation.
    NormaliseIfLong(q);
    const VnVector4 scale = m_vStartScale + m_vScaleChange * f;
    const VnVector4 translation = m_vStartTranslation + m_vTranslationChange * f;
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    q.ToMatrix(m);
    // The scale goes onto the rows of the pure rotation, so the prop is scaled along its own axes
    // and then turned.
    m.vRowX = m.vRowX * scale.x;
    m.vRowY = m.vRowY * scale.y;
    m.vRowZ = m.vRowZ * scale.z;
    m.vRowX.w = m.vRowY.w = m.vRowZ.w = 0.0f;
    m.vTran = VnVector4(translation.x, translation.y, translation.z, 1.0f);
    m_Current = m;
    if (f == 1.0f) {
        // The flag is cleared before the callback, because the script may start the next motion
        // from it; clearing it afterwards would cancel that motion.
        m_iMotionActive = 0;
        FireCallback();
    }
}

void VnSgPropNode::Face(VnNodeBase* pNode, float fTime, const char* pcInterpolation)
{
    VnSgTransformNode* pTarget = vn_actor::TransformOf(pNode);
    VnSgTransformNode* pParent = GetParent() ? GetParent()->AsTransformNode() : nullptr;
    if (!pTarget || !pParent) return;
    const uint32_t b = VnApplicationBase::GetUpdateIndex();
    const VnVector4 from = pParent->GetWorldMatrix(b).vTran;
    VnVector4 d = pTarget->GetWorldMatrix(b).vTran - from;
    d.w = 0.0f;
    // A target at the prop's own position gives no direction to face, so no motion is started.
    if (!(d.LengthSq3() >= prop_node::kSmallSq)) return;
    const float fLength = d.Length3();
    if (fLength > 1.1920929e-7f) d = d * (1.0f / fLength);
    VnMatrix44 target = VnMatrix44::MakeIdentity();
    target.SetFromForwardUp(d, VnVector4(0.0f, 1.0f, 0.0f, 0.0f));
    target.vTran = VnVector4(from.x, from.y, from.z, 1.0f);
    StartMotion(target, fTime, pcInterpolation);
}

void VnSgPropNode::Move(VnNodeBase* pNode, float fTime, const char* pcInterpolation)
{
    VnSgTransformNode* pTarget = vn_actor::TransformOf(pNode);
    VnSgEntityNode* pEntity = GetEntity();
    if (!pTarget || !pEntity) return;
    VnMatrix44 target = pTarget->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    // StartMotion blends from the local pose in m_Current, so the target's world matrix is
    // converted first.
    pEntity->WorldToLocal(target);
    StartMotion(target, fTime, pcInterpolation);
}

void VnSgPropNode::MoveToOrigin(float fTime, const char* pcInterpolation)
{
    VnSgTransformNode* pParent = GetParent() ? GetParent()->AsTransformNode() : nullptr;
    if (!pParent) return;
    VnMatrix44 target;
    pParent->ComposeLocalMatrix(target);
    StartMotion(target, fTime, pcInterpolation);
}

void VnSgPropNode::Teleport(VnNodeBase* pNode)
{
    VnSgTransformNode* pTarget = vn_actor::TransformOf(pNode);
    VnSgEntityNode* pEntity = GetEntity();
    if (!pEntity || !pTarget) {
        Report("Prop teleport to %s failed, no %s (%s)\n", pNode ? pNode->GetNameOrNoName() : "NoName",
               pEntity ? "target" : "entity", GetNameOrNoName());
        return;
    }
    // A running motion is dropped without its callback; left active, its next step would overwrite
    // the new pose.
    m_iMotionActive = 0;
    m_Current = pTarget->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    // Writing the entity as well as m_Current shows the new place at once, even while Update is
    // held by a pause.
    if (VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit()) *pLocal = m_Current;
}

void VnSgPropNode::TeleportToOrigin()
{
    VnSgEntityNode* pEntity = GetEntity();
    if (!pEntity) {
        Report("Prop TeleportToOrigin no entity (%s)\n", GetNameOrNoName());
        return;
    }
    m_iMotionActive = 0;
    pEntity->ComposeLocalMatrix(m_Current);
    if (VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit()) *pLocal = m_Current;
}

// ---------------------------------------------------------------------------
// Animation

VnNodeRef VnSgPropNode::PlayAnimStream(VnNodeBase* pAnimation, float fSpeed, float fBlendTime)
{
    VnTNodeRef<VnSgAnimStreamNode> stream;
    // Without an animator the returned reference is empty, and PlayAnim checks for one beforehand
    // so that it can report the lack.
    if (VnSgAnimatorNode* pAnimator = GetAnimator())
        pAnimator->PlayAnim(stream, CUTSCENE, pAnimation, OVER, fSpeed, fBlendTime, 0.0f, -1.0f);
    return VnNodeRef(stream.Get());
}

void VnSgPropNode::PlayAnim(VnNodeBase* pAnimation, float fSpeed, float fBlendTime)
{
    if (!pAnimation) {
        Report("VnSgPropNode PlayAnim animation definition is nil (%s)\n", GetNameOrNoName());
        return;
    }
    if (fBlendTime < 0.0f) {
        Report("VnSgPropNode PlayAnim animation blend time is negative (%s)\n", GetNameOrNoName());
        return;
    }
    if (!GetAnimator()) {
        Report("VnSgPropNode PlayAnim cannot find animator (%s)\n", GetNameOrNoName());
        return;
    }
    // An animation still held counts as finished when another one replaces it, so the waiting
    // callback runs before the new stream begins.
    if (m_animation) FireCallback();
    m_animation = PlayAnimStream(pAnimation, fSpeed, fBlendTime);
}

void VnSgPropNode::CheckAnimFinished()
{
    auto* pStream = VnNodeAs<VnSgAnimStreamNode>(m_animation.Get());
    if (!m_animation) return;
    const VnDefAnimStreamNode* pDef = pStream ? pStream->GetStreamDefinition() : nullptr;
    // The stream's local time starts at the definition's start time, which is taken off: start 2,
    // duration 3 and local time 5 give 3 elapsed and the end. If the reference no longer leads to
    // a stream, both values are 0 and the animation also counts as finished.
    const float fElapsed = pStream ? pStream->GetLocalTime() - (pDef ? pDef->m_fStartTime : 0.0f) : 0.0f;
    const float fDuration = pDef ? pDef->m_fDuration : 0.0f;
    if (fDuration <= fElapsed) {
        // Released before the callback, so that a PlayAnim made by the script finds the slot empty
        // and its new stream is not let go here.
        m_animation.Release();
        FireCallback();
    }
}

// ---------------------------------------------------------------------------
// Bob, bounce and spins

void VnSgPropNode::WaterBob(float fAmplitude)
{
    if (!std::isfinite(fAmplitude)) return;
    // The phases are set just when bobbing starts from rest; a later change of amplitude keeps
    // them, so the wave does not jump. The sine of pi is about 0, so the prop starts at its
    // resting height. An amplitude of 0 ends the bobbing.
    if (m_fBobAmplitude == 0.0f) m_fPhaseA = m_fPhaseB = prop_node::kPi;
    m_fBobAmplitude = fAmplitude;
}

void VnSgPropNode::WaterBobSide(float fAmplitude)
{
    if (!std::isfinite(fAmplitude)) return;
    if (m_fSideAmplitude == 0.0f) {
        // Random phases keep x and z, and props started together, from swaying in step.
        m_fPhaseC = VnRandomFloatRange(-prop_node::kPi, prop_node::kPi);
        m_fPhaseD = VnRandomFloatRange(-prop_node::kPi, prop_node::kPi);
    }
    m_fSideAmplitude = fAmplitude;
}

void VnSgPropNode::Bounce(float fSpeed, float fDamping)
{
    if (!(fSpeed > 0.0f) || !std::isfinite(fSpeed)) {
        Report("VnSgPropNode, bounce requires a positive speed: %f (%s)\n", static_cast<double>(fSpeed),
               GetNameOrNoName());
        return;
    }
    if (!(fDamping >= 0.0f && fDamping <= 1.0f)) {
        Report("VnSgPropNode, damping requires to be between 0 and 1: %f (%s)\n", static_cast<double>(fDamping),
               GetNameOrNoName());
        return;
    }
    // A speed other than zero is what switches the bounce on in Update. With a damping of 0 the
    // prop hops once, with 1 it goes on bouncing at full height.
    m_fBounceSpeed = fSpeed;
    m_fBounceTime = 0.0f;
    m_fBounceDamping = fDamping;
}

void VnSgPropNode::Spin(int iChannel, VnNodeBase* pNode, int32_t iRevolutions, float fTime, const char* pcInterpolation)
{
    if (iRevolutions == 0) {
        Report("VnSgPropNode, Spin requires non zero revolutions (%s)\n", GetNameOrNoName());
        return;
    }
    if (!(fTime > 0.0f)) {
        Report("VnSgPropNode, Spin requires positive time (%s)\n", GetNameOrNoName());
        return;
    }
    VnSgTransformNode* pTarget = vn_actor::TransformOf(pNode);
    VnSgEntityNode* pEntity = GetEntity();
    if (!pTarget || !pEntity || iChannel < 0 || iChannel > 1) return;
    VnMatrix44 M = pTarget->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    pEntity->WorldToLocal(M);
    VnPropSpin& spin = m_aSpins[iChannel];
    // The time set here also switches the channel on, since Update skips a spin whose duration is
    // 0. An unknown name is reported and the spin runs as lerp.
    if (!spin.interpolation.Set(pcInterpolation, fTime))
        Report("VnSgPropNode Unknown interpolation: \"%s\" (%s)\n", pcInterpolation ? pcInterpolation : "",
               GetNameOrNoName());
    // The spin turns about the target's y axis. The pivot is kept relative to the entity's local
    // translation, and a negative number of revolutions turns the other way.
    spin.axis = VnVector4(M.vRowY.x, M.vRowY.y, M.vRowY.z, 0.0f);
    const VnVector4 local = pEntity->GetLocalMatrix()->vTran;
    spin.pivot = VnVector4(M.vTran.x - local.x, M.vTran.y - local.y, M.vTran.z - local.z, 0.0f);
    spin.iRevolutions = iRevolutions;
}

// ---------------------------------------------------------------------------
// The frame

void VnSgPropNode::Update()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    if (!m_pEntity || (pClock && pClock->IsPaused())) return;
    const float fDt = FrameTime();
    // The motion and the animation are stepped before the copy below, so a pose reached, or set by
    // a callback, in this frame is shown in the same frame.
    if (m_iMotionActive) StepMotion(fDt);
    CheckAnimFinished();
    VnMatrix44* pLocal = m_pEntity->GetLocalMatrixForEdit();
    if (!pLocal) return;
    *pLocal = m_Current;
    // All offsets from here on go onto the fresh copy of m_Current, so they start from zero each
    // frame.
    VnVector4& t = pLocal->vTran;
    if (m_fBobAmplitude != 0.0f) {
        // Two waves of half the amplitude each, with periods of 4 s and about 3.64 s, drift in and
        // out of step; together they stay within the full amplitude and repeat after 40 s.
        m_fPhaseA = prop_node::Wrap(m_fPhaseA + fDt * 1.5707964f);
        m_fPhaseB = prop_node::Wrap(m_fPhaseB + fDt * 1.7278761f);
        t.y += 0.5f * m_fBobAmplitude * std::sin(m_fPhaseA);
        t.y += 0.5f * m_fBobAmplitude * std::sin(m_fPhaseB);
    }
    if (m_fSideAmplitude != 0.0f) {
        // The rate is drawn anew each frame between 0.5 and 0.6 of pi per second, so a sway takes
        // about 3.3 to 4 s and does not repeat exactly.
        m_fPhaseC = prop_node::Wrap(m_fPhaseC + fDt * prop_node::kPi * VnRandomFloatRange(0.5f, 0.6f));
        m_fPhaseD = prop_node::Wrap(m_fPhaseD + fDt * prop_node::kPi * VnRandomFloatRange(0.5f, 0.6f));
        t.x += m_fSideAmplitude * std::sin(m_fPhaseC);
        t.z += m_fSideAmplitude * std::sin(m_fPhaseD);
    }
    if (m_fBounceSpeed != 0.0f) {
        m_fBounceTime += fDt;
        // The height is zero again at speed / 9.81 seconds and highest halfway: a speed of 9.81
        // lands after 1 s and peaks at about 2.45. With a damping of 0.5 the next hop takes 0.5 s
        // and peaks at about 0.61.
        const float h = m_fBounceSpeed * m_fBounceTime - 9.81f * m_fBounceTime * m_fBounceTime;
        if (h <= 0.0f) {
            // Damping alone would shrink the speed without reaching zero, so a speed below 0.01
            // ends the bounce on landing.
            m_fBounceSpeed = m_fBounceSpeed < 0.01f ? 0.0f : m_fBounceSpeed * m_fBounceDamping;
            m_fBounceTime = 0.0f;
        } else {
            t.y += h;
        }
    }
    for (VnPropSpin& spin : m_aSpins) {
        if (spin.interpolation.fDuration == 0.0f) continue;
        const float f = spin.interpolation.Evaluate(fDt);
        if (f == 1.0f) {
            // Switched off before the callback, so that the script can start the same channel
            // again from it. Skipping the rotation in this frame shows no jump, as whole
            // revolutions end where they began.
            spin.interpolation.fDuration = 0.0f;
            FireCallback();
            continue;
        }
        // Two revolutions at f = 0.25 give half a turn.
        const float fAngle = static_cast<float>(spin.iRevolutions) * VN_TWO_PI * f;
        VnMatrix44 R;
        R.MakeRotationAxis(spin.axis, fAngle);
        // With row vectors the leftmost matrix acts first: the pivot is moved to the origin, the
        // turn is made, the pivot is moved back, and the pose follows. When both channels run, the
        // second is multiplied in front of the first.
        VnMatrix44 toPivot = VnMatrix44::MakeIdentity(), back = VnMatrix44::MakeIdentity();
        toPivot.vTran = VnVector4(-spin.pivot.x, -spin.pivot.y, -spin.pivot.z, 1.0f);
        back.vTran = VnVector4(spin.pivot.x, spin.pivot.y, spin.pivot.z, 1.0f);
        *pLocal = toPivot * R * back * *pLocal;
    }
}
