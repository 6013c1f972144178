/*
 * Drives a camera that orbits and follows a target node, or blends to a point of interest and
 * back. Callers set goal values; springs carry the current look-at point, position, angles and
 * distance towards them, and each frame Step corrects the result for elevation limits, walls and
 * distance before writing it to the camera node as a matrix. Follow mode and the point-of-interest
 * states share the same springs and goals, so the camera can return to following without a jump.
 * Wall tests need a ray probe, which Update creates once the physics manager exists and which this
 * class owns.
 */
#include "game/actors/VnAdventureGameCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorDebugColours.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnRayProbe.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"

namespace camera_controller
{
using namespace vn_actor;

const char* const kCameraIcon = "Icons/VnCameraNode.bmp";
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kOrange = 0xFFFF8000u;
// Points and directions here carry w = 0, so their sums and differences stay clean; only
// BuildViewMatrix writes a translation with w = 1.
const VnVector4 kUp(0.0f, 1.0f, 0.0f, 0.0f);

float Length(const VnVector4& v) { return std::sqrt(v.LengthSq3()); }

// The blend curve of the point-of-interest transitions, 0 to 1 over t in [0, 1].
float Blend(float t) { return 0.5f + 0.5f * std::cos((std::cos(kPi * t) + 1.0f) * kPi / 2.0f); }

// A phase of no length (or a damaged one) is complete at once.
bool PhaseRuns(float fElapsed, float fLength)
{
    // A NaN in either argument fails a comparison and so ends the phase, and the division by
    // fLength that follows a true answer is always by a positive number.
    return fLength > 0.0f && std::isfinite(fLength) && fElapsed <= fLength;
}

void InitSpring(VnSpring& s, float fStrength, float fValue = 0.0f)
{
    s.m_fStrength = fStrength;
    s.m_fDamping = 6.3245554f;
    s.m_uiCriticallyDamped = 1;
    s.m_fValue = fValue;
}

// The vector form sets no starting value; SnapToTargets or one of the setters gives the spring its
// place.
void InitSpring(VnSpringVector& s, float fStrength)
{
    s.m_fStrength = fStrength;
    s.m_fDamping = 6.3245554f;
    s.m_uiCriticallyDamped = 1;
}
} // namespace camera_controller

VnSgTransformNode* VnPlayerViewCamera()
{
    // May return null when neither the camera service nor the default window has a camera, so
    // callers must test the result.
    if (VnSgTransformNode* pCamera = VnCameraServices::GetInstance().GetCurrentCamera()) return pCamera;
    // Between frames the camera manager holds no active camera; the window keeps the one it draws.
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetDefaultWindow() : nullptr;
    return pWindow ? pWindow->GetActiveCamera() : nullptr;
}

using namespace camera_controller;

void VnDefAdventureGame_CameraController::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kCameraIcon);
}

VnSgAdventureGame_CameraController::VnSgAdventureGame_CameraController()
{
    InitSpring(m_position, 400.0f);
    InitSpring(m_lookAt, 200.0f);
    InitSpring(m_offset, 1.0f);
    InitSpring(m_distance, 10.0f, 3.0f);
    InitSpring(m_actualDistance, 10.0f);
    InitSpring(m_elevation, 200.0f);
    InitSpring(m_bearing, 400.0f);
    // The elevation limits are springs too, in degrees. They start from a usable range, so
    // ClampElevation has valid bounds before ElevationMin and ElevationMax have been sprung in.
    InitSpring(m_minElevation, 10.0f, -25.0f);
    InitSpring(m_maxElevation, 10.0f, 60.0f);
}

VnSgAdventureGame_CameraController::~VnSgAdventureGame_CameraController()
{
    DropProbe();
    m_target.Release();
    m_camera.Release();
}

void VnSgAdventureGame_CameraController::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kCameraIcon);
    // The icon is set on each call, but the attributes are added only when the table passes as
    // this type's own.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    auto group = [pTable](const char* pcName) {
        pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP), nullptr));
    };
    // Passes the address of the member itself, so the field must live as long as the table uses
    // it. The range goes into the attribute type; step and scale are set afterwards on the added
    // child.
    auto value = [pTable](const char* pcName, const float* p, float fStep, float fScale, float fMin, float fMax) {
        VnAttribute* pA = pTable->AddChild(
            VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT, fMin, fMax), p));
        pA->GetType().m_fStep = fStep;
        pA->GetType().m_fScale = fScale;
    };
    group("SpringStrengths");
    const struct
    {
        const char* pcName;
        const float* p;
    } aStrengths[] = {{"PositionStrength", &m_position.m_fStrength},
                      {"LookAtStrength", &m_lookAt.m_fStrength},
                      {"LookAtOffsetStrength", &m_offset.m_fStrength},
                      {"DistanceStrength", &m_distance.m_fStrength},
                      {"ElevationStrength", &m_elevation.m_fStrength},
                      {"BearingStrength", &m_bearing.m_fStrength},
                      {"CurrentActualDistanceStrength", &m_actualDistance.m_fStrength},
                      {"CurrentMinElevationStrength", &m_minElevation.m_fStrength},
                      {"CurrentMaxElevationStrength", &m_maxElevation.m_fStrength}};
    for (const auto& s : aStrengths) value(s.pcName, s.p, 1.0f, 10.0f, 0.0f, 1000000.0f);
    group("Bounds");
    value("BearingMin", &BearingMin, 1.0f, 10.0f, 0.0f, 360.0f);
    value("BearingMax", &BearingMax, 1.0f, 10.0f, 0.0f, 360.0f);
    value("ElevationMin", &ElevationMin, 1.0f, 10.0f, -90.0f, 90.0f);
    value("ElevationMax", &ElevationMax, 1.0f, 10.0f, -90.0f, 90.0f);
    value("DistanceMin", &DistanceMin, 1.0f, 10.0f, 0.0f, 3.4028235e37f);
    value("DistanceMax", &DistanceMax, 1.0f, 10.0f, 0.0f, 3.4028235e37f);
    value("SwingRadiusOutter", &SwingRadiusOutter, 0.01f, 1.0f, 0.0f, 10000000.0f);
    group("CurrentTargets");
    value("TargetDistance", &TargetDistance, 1.0f, 10.0f, 0.0f, 3.4028235e37f);
    group("UserInput");
    value("UserInputMulX", &UserInputMulX, 0.01f, 0.1f, 0.0f, 3.4028235e37f);
    value("UserInputMulY", &UserInputMulY, 0.01f, 0.1f, 0.0f, 3.4028235e37f);
    value("ElevationSpeedLimit", &ElevationSpeedLimit, 0.01f, 1.0f, 0.0f, 3.4028235e37f);
    value("BearingSpeedLimit", &BearingSpeedLimit, 0.01f, 1.0f, 0.0f, 3.4028235e37f);
    group("Flags");
    // The order is the bit order: entry i is bound to bit i of m_uiFlags, so SpringLerp at index 3
    // is the mask 8. A name inserted in the middle would shift the ones after it away from their
    // flag constants, and the loop's count of 9 has to follow the array.
    const char* const apcFlags[] = {
        "DisableSlideAroundTarget",   "DisableApplySetDistance",      "DisablePhysicsCollision", "SpringLerp",
        "ForceCurrentLookAtToTarget", "ForceCurrentPositionToTarget", "DisableFollowRotate",     "DisableTargetPhysics",
        "DisableCurrentPhysics"};
    for (int i = 0; i < 9; ++i)
        pTable->AddChild(VnAttributeDesc(
            apcFlags[i], VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, 0, 1), &m_uiFlags, 1,
            i));
    group("Physics");
    value("WallOffsetRadius", &WallOffsetRadius, 0.01f, 1.0f, 0.0f, 10000000.0f);
}

// The controller owns the probe. It is taken out of the collision world before the delete, undoing
// the SetWorld call in Update, and the pointer is cleared so that repeated calls do nothing and a
// later Update can create a new one.
void VnSgAdventureGame_CameraController::DropProbe()
{
    if (!m_pProbe) return;
    m_pProbe->SetWorld(nullptr, 0);
    delete m_pProbe;
    m_pProbe = nullptr;
}

void VnSgAdventureGame_CameraController::Cleanup()
{
    // The camera reference is kept here and released by the destructor; the base class cleans up
    // last.
    DropProbe();
    m_target.Release();
    m_poiLookAtNode.Release();
    m_poiPositionNode.Release();
    VnSgNode::Cleanup();
}

int VnSgAdventureGame_CameraController::Reset()
{
    // Only the target node and the orbit angles are dropped. The look-at and position goals stay
    // as they were, and the springs snap onto them.
    m_target.Release();
    ZeroOrbit();
    SnapToTargets();
    VnSgNode::Reset();
    return 1;
}

// --- operations ---

void VnSgAdventureGame_CameraController::SetLookAtTarget(const VnVector4& point, bool bSnap)
{
    m_vLookAtTarget = VnVector4(point.x, point.y, point.z, 0.0f);
    // Without bSnap the spring glides to the new goal over the following frames; with it the
    // current value jumps there now.
    if (bSnap) m_lookAt.SnapTo(m_vLookAtTarget);
}

void VnSgAdventureGame_CameraController::SetPositionTarget(const VnVector4& point, bool bSnap)
{
    m_vPositionTarget = VnVector4(point.x, point.y, point.z, 0.0f);
    if (bSnap) m_position.SnapTo(m_vPositionTarget);
}

void VnSgAdventureGame_CameraController::ResetLookAtOffset(bool bSnap)
{
    m_vOffsetTarget = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    if (bSnap) m_offset.SnapTo(m_vOffsetTarget);
}

void VnSgAdventureGame_CameraController::SetTargetDistance(float fDistance, bool bSnap)
{
    if (!std::isfinite(fDistance)) return;
    // Needs DistanceMin no greater than DistanceMax, as std::clamp is undefined otherwise. With
    // bounds of 2 and 5 a request for 7 becomes 5.
    TargetDistance = std::clamp(fDistance, DistanceMin, DistanceMax);
    if (bSnap) {
        m_distance.SnapTo(TargetDistance);
        m_actualDistance.SnapTo(TargetDistance);
    }
}

void VnSgAdventureGame_CameraController::AddUserInput(float x, float y)
{
    // Input during a point of interest is dropped rather than stored, so it cannot swing the
    // camera when following resumes. A NaN must not get in either: the goals are running sums and
    // would keep it.
    if (m_uiPoiState != POI_NONE || !std::isfinite(x) || !std::isfinite(y)) return;
    m_fBearingTarget += UserInputMulX * x;
    m_fElevationTarget += UserInputMulY * y;
}

// Puts each spring on its goal at once, for a cut where the camera must not be seen travelling.
void VnSgAdventureGame_CameraController::SnapToTargets()
{
    m_position.SnapTo(m_vPositionTarget);
    m_lookAt.SnapTo(m_vLookAtTarget);
    m_offset.SnapTo(m_vOffsetTarget);
    m_distance.SnapTo(TargetDistance);
    m_actualDistance.SnapTo(TargetDistance);
    m_elevation.SnapTo(m_fElevationTarget);
    m_bearing.SnapTo(m_fBearingTarget);
    m_minElevation.SnapTo(ElevationMin);
    m_maxElevation.SnapTo(ElevationMax);
}

void VnSgAdventureGame_CameraController::ZeroOrbit()
{
    m_fBearingTarget = m_fElevationTarget = 0.0f;
    m_bearing.SnapTo(0.0f);
    m_elevation.SnapTo(0.0f);
}

void VnSgAdventureGame_CameraController::ReleasePOI()
{
    // Makes the camera's present place the goal, so the blend out ends where the camera stands now
    // instead of at the older follow position. A hold of 0 lets UpdatePOI leave the hold on its
    // next step; a blend in under way still finishes first.
    m_vPositionTarget = m_position.m_vValue;
    m_vLookAtTarget = m_lookAt.m_vValue;
    m_fPoiHold = 0.0f;
}

// A kept node is followed by UpdatePOI each frame; a released one leaves the stored point in
// force. The keep flags therefore suit a caller that has already set the node references. A
// negative fHold lasts until ReleasePOI.
void VnSgAdventureGame_CameraController::BeginPOI(float fBlendIn, float fHold, float fBlendOut, bool bKeepLookAtNode,
                                                  bool bKeepPositionNode)
{
    if (!bKeepLookAtNode) m_poiLookAtNode.Release();
    if (!bKeepPositionNode) m_poiPositionNode.Release();
    m_uiPoiState = POI_BLEND_IN;
    m_fPoiBlendIn = fBlendIn;
    m_fPoiHold = fHold;
    m_fPoiBlendOut = fBlendOut;
    m_fPoiElapsed = 0.0f;
    // Otherwise Orbit, which also runs during a point of interest, would go on turning the goal by
    // the last input.
    ZeroOrbit();
}

// --- the frame ---

void VnSgAdventureGame_CameraController::Update()
{
    if (VnActorActRules::GetInstance().IsReturningToMenus()) {
        DropProbe();
        return;
    }
    // Tried each frame until it succeeds, because the physics manager may come up after the
    // camera. Until then CollideSegment returns its end point unchanged.
    if (!m_pProbe)
        if (VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance()) {
            m_pProbe = pPhysics->CreateRayProbe();
            if (m_pProbe) m_pProbe->SetWorld(pPhysics->GetCollisionWorld(), 1);
        }
    VnClockManager* pClock = VnClockManager::GetInstance();
    // The probe work above still runs while paused; only the motion waits.
    if ((pClock && pClock->IsPaused()) || !m_camera) return;
    Step(GetDeltaTime());
}

void VnSgAdventureGame_CameraController::Step(float fDt)
{
    // A frame that is not a number, or a stall, must not throw the camera out of the world.
    if (!std::isfinite(fDt) || fDt < 0.0f) fDt = 0.0f;
    fDt = std::min(fDt, 1.0f);
    // During a point of interest the springs and the orbit still run, which keeps the follow goals
    // moving with the target. UpdatePOI must come last, since it overwrites the sprung position
    // and look-at point.
    if (m_uiPoiState != POI_NONE) {
        UpdateSprings(fDt);
        Orbit(fDt);
        UpdatePOI(fDt);
    } else {
        UpdateFollow(fDt);
    }
    BuildViewMatrix();
    // The matrix is built from world positions but written as the local one, so it fits a camera
    // whose parent adds no transform.
    if (auto* pCamera = VnNodeAs<VnSgNode>(m_camera.Get()))
        if (VnMatrix44* pLocal = pCamera->GetLocalMatrixForEdit()) *pLocal = m_view;
}

// Each spring is given its remaining error, goal minus value. The two elevation limits take no
// lerp even with SPRING_LERP set, and the distance is clamped after its step because a spring can
// overshoot its range.
void VnSgAdventureGame_CameraController::UpdateSprings(float fDt)
{
    const bool bLerp = (m_uiFlags & SPRING_LERP) != 0;
    m_minElevation.Step(ElevationMin - m_minElevation.m_fValue, fDt, false);
    m_maxElevation.Step(ElevationMax - m_maxElevation.m_fValue, fDt, false);
    m_bearing.Step(m_fBearingTarget - m_bearing.m_fValue, fDt, bLerp);
    m_elevation.Step(m_fElevationTarget - m_elevation.m_fValue, fDt, bLerp);
    m_distance.Step(TargetDistance - m_distance.m_fValue, fDt, bLerp);
    m_distance.m_fValue = std::clamp(m_distance.m_fValue, DistanceMin, DistanceMax);
    m_position.Step(m_vPositionTarget - m_position.m_vValue, fDt, bLerp);
    m_lookAt.Step(m_vLookAtTarget - m_lookAt.m_vValue, fDt, bLerp);
    m_offset.Step(m_vOffsetTarget - m_offset.m_vValue, fDt, bLerp);
}

void VnSgAdventureGame_CameraController::UpdateFollow(float fDt)
{
    // The springs run before Orbit moves the position goal, so the position chases the goal as the
    // previous frame left it.
    UpdateSprings(fDt);
    if (m_target && m_uiFollowing) {
        Orbit(fDt);
        SlideAroundTarget(fDt);
        // The goal is limited first, then the current position; limiting only the goal would let
        // the camera swing past the limit on its way there.
        ClampElevation(false);
        ClampElevation(true);
    }
    // The forced copies come after the orbit and the clamps, to take the finished goals, and
    // before the collision test, so that a forced position is still held off walls.
    if (m_uiFlags & FORCE_CURRENT_LOOK_AT_TO_TARGET) m_lookAt.m_vValue = m_vLookAtTarget;
    if (m_uiFlags & FORCE_CURRENT_POSITION_TO_TARGET) m_position.m_vValue = m_vPositionTarget;
    if (!(m_uiFlags & DISABLE_PHYSICS_COLLISION)) AvoidCollisions();
    if (!(m_uiFlags & DISABLE_APPLY_SET_DISTANCE)) {
        const VnVector4 look = GetLookAtPoint();
        VnVector4 v = m_position.m_vValue - look;
        v.w = 0.0f;
        const float fSq = v.LengthSq3();
        // A camera practically on its look-at point counts as distance 0 and is given DistanceMin
        // below.
        const float L = (fSq < kSmallSq || std::sqrt(fSq) <= kEpsilon) ? 0.0f : std::sqrt(fSq);
        v = VnActorUnit(v);
        const float fApplied = std::clamp(L, DistanceMin, DistanceMax);
        m_position.m_vValue = look + v * fApplied;
        m_position.m_vValue.w = 0.0f;
        // The spring is seeded with the distance really applied and then stepped towards the
        // wanted one. The position has already been set from fApplied, so this step does not move
        // the camera.
        m_actualDistance.m_fValue = fApplied;
        m_actualDistance.Step(m_distance.m_fValue - fApplied, fDt, false);
    }
}

void VnSgAdventureGame_CameraController::Orbit(float fDt)
{
    VnSgTransformNode* pTarget = TransformOf(m_target.Get());
    if (!pTarget || !m_uiFollowing) return;
    const VnVector4 p = GetTargetLookAtPoint();
    // Only the direction of the goal is kept; its length is replaced by the sprung distance n
    // below, which is how zooming reaches the position goal.
    const VnVector4 d = VnActorUnit(m_vPositionTarget - p);
    const float n = m_distance.m_fValue;
    VnVector4 s = kUp.Cross3(d);
    // With d along the up axis the cross product vanishes and gives no side axis, so the X axis
    // stands in.
    if (std::fabs(d.Dot3(kUp)) >= 0.9999999f) s = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    const float fElevationBound = ElevationSpeedLimit * kDegToRad * fDt;
    const float fBearingBound = BearingSpeedLimit * kDegToRad * fDt;
    // The spring values are read as radians to turn in this call, not as absolute angles. The
    // bounds scale with the frame time: a limit of 90 degrees per second at 1/60 s allows 1.5
    // degrees. With both angles 0, turned equals d.
    const float e = std::clamp(m_elevation.m_fValue, -fElevationBound, fElevationBound);
    const float b = std::clamp(m_bearing.m_fValue, -fBearingBound, fBearingBound);
    VnVector4 turned = d * (std::cos(e) * std::cos(b)) + s.Cross3(d) * std::sin(e) - s * (std::cos(e) * std::sin(b));
    turned.w = 0.0f;
    m_vPositionTarget = p + turned * n;
    m_vPositionTarget.w = 0.0f;
    const VnVector4 now = pTarget->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran;
    const VnVector4 before = pTarget->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
    // The target's move between its two buffered world matrices. Adding it to the goal carries the
    // camera along with the target.
    VnVector4 m = now - before;
    m.w = 0.0f;
    if (m_uiFlags & DISABLE_FOLLOW_ROTATE) {
        m_vPositionTarget += m;
        return;
    }
    VnSgTransformNode* pCamera = TransformOf(m_camera.Get());
    if (!pCamera || m.LengthSq3() < kSmallSq) return;
    const float fLength = Length(m);
    const VnVector4 u = fLength > kEpsilon ? m * (1.0f / fLength) : VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    const VnVector4 x = pCamera->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vRowX;
    // How far the move runs along the camera's own X axis, 0 to 1. Up to 0.8 the whole move is
    // followed, at 0.9 half of it, at 1 none, so for a target crossing the view the camera turns
    // more than it travels.
    const float a = std::fabs(VnVector4(x.x, x.y, x.z, 0.0f).Dot3(u));
    const float w = std::clamp((a - 0.8f) * 5.0f, 0.0f, 1.0f);
    m_vPositionTarget += m * (1.0f - w);
}

// Keeps a camera close to the look-at point from passing through it when its goal lies on the far
// side, by pushing it sideways or upwards round the point.
void VnSgAdventureGame_CameraController::SlideAroundTarget(float fDt)
{
    if (m_uiFlags & DISABLE_SLIDE_AROUND_TARGET) return;
    const VnVector4 look = GetLookAtPoint();
    const float d = std::clamp(Length(m_position.m_vValue - look), DistanceMin, DistanceMax);
    // Guards the division below: the swing radius must exceed DistanceMin. v is 0 at DistanceMin
    // and 1 at the radius, where the push ends.
    if (!(DistanceMin < SwingRadiusOutter)) return;
    const float v = std::clamp((d - DistanceMin) / (SwingRadiusOutter - DistanceMin), 0.0f, 1.0f);
    if (!(v < 1.0f)) return;
    const VnVector4 a = VnActorLevelUnit(m_vPositionTarget - m_position.m_vValue);
    const VnVector4 e = VnActorLevelUnit(look - m_position.m_vValue);
    const VnVector4 i = VnActorLevelUnit(m_vPositionTarget - look);
    // Positive only when the goal lies beyond the look-at point as seen from the camera; otherwise
    // the way is clear.
    if (!(i.Dot3(e) > 0.0f)) return;
    // Near 1 the goal is straight through the point and neither side is better, so the push goes
    // up; the smaller s is, the more it goes to the side nearer the goal.
    const float s = std::fabs(e.Dot3(a));
    VnVector4 slide = kUp;
    if (s < 1.0f) {
        VnVector4 side(e.z, 0.0f, -e.x, 0.0f);
        if (side.Dot3(a) < 0.0f) side = side * -1.0f;
        slide = side * (1.0f - s) + kUp * s;
    }
    // The push fades with the square of 1 - v: 2 units per second at DistanceMin, 0.5 halfway to
    // the swing radius.
    m_position.m_vValue += slide * ((1.0f - v) * (1.0f - v) * 2.0f * fDt);
    m_position.m_vValue.w = 0.0f;
}

void VnSgAdventureGame_CameraController::ClampElevation(bool bCurrent)
{
    if (!m_target || !m_uiFollowing) return;
    const VnVector4 look = bCurrent ? GetLookAtPoint() : GetTargetLookAtPoint();
    VnVector4& position = bCurrent ? m_position.m_vValue : m_vPositionTarget;
    VnVector4 offset = position - look;
    offset.w = 0.0f;
    const float h = Length(offset);
    const VnVector4 d = VnActorUnit(offset);
    const float fElevation = std::asin(std::clamp(d.y, -1.0f, 1.0f)) * kRadToDeg;
    // Taken from the springs rather than from ElevationMin and ElevationMax, so a changed limit
    // moves the camera over gradually.
    const float fLow = m_minElevation.m_fValue, fHigh = m_maxElevation.m_fValue;
    if (fElevation >= fLow && fElevation <= fHigh) return;
    const float fClamped = std::clamp(fElevation, fLow, fHigh) * kDegToRad;
    const VnVector4 horizontal = VnActorLevelUnit(d);
    // Rebuilds the direction at the limit with the same heading, then restores the old distance.
    // At 75 degrees with a limit of 60 and a distance of 3, the camera ends 2.6 above the point
    // and 1.5 away on the level.
    const VnVector4 turned = VnActorUnit(kUp * std::sin(fClamped) + horizontal * std::cos(fClamped));
    position = look + turned * h;
    position.w = 0.0f;
    // Stops the motion that drove the camera into the limit, which would otherwise keep pressing
    // against it on later frames.
    if (bCurrent) {
        m_elevation.SnapTo(0.0f);
        m_position.m_vVelocity = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void VnSgAdventureGame_CameraController::AvoidCollisions()
{
    // The goal gets the near-plane test only when the current position is forced onto it. The
    // current position comes second, so the corner records left for DebugRender are its own when
    // both are tested.
    if (!(m_uiFlags & DISABLE_TARGET_PHYSICS))
        m_vPositionTarget = CollideSegment(GetTargetLookAtPoint(), m_vPositionTarget,
                                           (m_uiFlags & FORCE_CURRENT_POSITION_TO_TARGET) != 0);
    if (!(m_uiFlags & DISABLE_CURRENT_PHYSICS))
        m_position.m_vValue = CollideSegment(GetLookAtPoint(), m_position.m_vValue, true);
}

VnVector4 VnSgAdventureGame_CameraController::CollideSegment(const VnVector4& from, const VnVector4& to,
                                                             bool bNearPlane)
{
    VnVector4 delta = to - from;
    delta.w = 0.0f;
    if (!m_pProbe || delta.LengthSq3() < kSmallSq) return to;
    const VnVector4 dir = VnActorUnit(delta);
    const VnVector4 x = dir * WallOffsetRadius;
    VnVector4 p = to;
    // The ray runs WallOffsetRadius past the end, so a wall just behind the camera counts too.
    // With a radius of 0.2 and an end 3 away, a wall at 2.5 puts the camera at 2.3 and one at 3.1
    // puts it at 2.9.
    if (m_pProbe->CastRay(from, delta + x, 1u, nullptr, 0, 0x1000u)) p = m_pProbe->GetHit()->m_vPoint - x;
    p.w = 0.0f;
    auto* pCamera = VnNodeAs<VnSgCameraNode>(m_camera.Get());
    if (!bNearPlane || !pCamera || !pCamera->GetPerspective()) return p;
    const float fNear = pCamera->GetNearZ();
    // The near plane's width as the camera projects it: its reciprocal aspect narrows tan(HorizFov / 2).
    const float hw = pCamera->GetReciprocalAspect() * std::tan(0.5f * pCamera->GetHorizFov() * kDegToRad) * fNear;
    const float hh = std::tan(0.5f * pCamera->GetVertFov() * kDegToRad) * fNear;
    // The camera looks from the end of the segment towards its start, so this is the viewing
    // direction and the near plane lies along it.
    const VnVector4 back = VnActorUnit(dir * -1.0f);
    const VnVector4 side = VnActorUnit(kUp.Cross3(back));
    const VnVector4 up = VnActorUnit(back.Cross3(side));
    const VnVector4 c = p + back * fNear;
    const float aCorners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
    VnVector4 sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) {
        // Rays run from the plane's centre to its corners. A hit adds the part of the ray cut off,
        // as a push away from the wall. For two corners on one side cut equally, the up parts
        // cancel and the side parts add.
        const VnVector4 q = c + side * (aCorners[i][0] * hw) + up * (aCorners[i][1] * hh);
        m_aProbes[i] = VnCameraProbeRecord{c, q, VnVector4(0.0f, 0.0f, 0.0f, 0.0f)};
        if (m_pProbe->CastRay(c, q - c, 1u, nullptr, 0, 0x1000u)) {
            m_aProbes[i].m_vHit = m_pProbe->GetHit()->m_vPoint;
            sum += m_pProbe->GetHit()->m_vPoint - q;
        }
    }
    VnVector4 result = p + sum;
    result.w = 0.0f;
    return result;
}

void VnSgAdventureGame_CameraController::UpdatePOI(float fDt)
{
    m_fPoiElapsed += fDt;
    // Read again each frame, so a moving node is followed; without a node the last stored point
    // stays.
    if (VnSgTransformNode* p = TransformOf(m_poiLookAtNode.Get()))
        m_vPoiLookAt = p->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran;
    if (VnSgTransformNode* p = TransformOf(m_poiPositionNode.Get()))
        m_vPoiPosition = p->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran;
    m_vPoiLookAt.w = m_vPoiPosition.w = 0.0f;
    // Snapping leaves the springs on the placed values, so nothing pulls the camera off them
    // within this frame.
    auto place = [this](const VnVector4& look, const VnVector4& position) {
        m_lookAt.SnapTo(look);
        m_position.SnapTo(position);
    };
    switch (m_uiPoiState) {
    case POI_BLEND_IN:
        // Blends from the follow goals to the point of interest. With a blend of 2 s, 1 s elapsed
        // gives a weight of 0.5, midway.
        if (PhaseRuns(m_fPoiElapsed, m_fPoiBlendIn)) {
            const float s = Blend(m_fPoiElapsed / m_fPoiBlendIn);
            place(m_vLookAtTarget * (1.0f - s) + m_vPoiLookAt * s, m_vPositionTarget * (1.0f - s) + m_vPoiPosition * s);
        } else {
            place(m_vPoiLookAt, m_vPoiPosition);
            m_fPoiElapsed = 0.0f;
            m_uiPoiState = POI_HOLD;
        }
        break;
    case POI_HOLD:
        // A negative hold fails the first test and stays until ReleasePOI sets it to 0. Each phase
        // counts its time from 0 again.
        if (m_fPoiHold >= 0.0f && m_fPoiElapsed >= m_fPoiHold) {
            m_fPoiElapsed = 0.0f;
            m_uiPoiState = POI_BLEND_OUT;
        }
        place(m_vPoiLookAt, m_vPoiPosition);
        break;
    case POI_BLEND_OUT:
        if (PhaseRuns(m_fPoiElapsed, m_fPoiBlendOut)) {
            const float s = Blend(m_fPoiElapsed / m_fPoiBlendOut);
            place(m_vLookAtTarget * s + m_vPoiLookAt * (1.0f - s), m_vPositionTarget * s + m_vPoiPosition * (1.0f - s));
        } else {
            // Ends exactly on the follow goals, so UpdateFollow takes over next frame without a
            // jump. The nodes are released so that they are not kept past their use.
            place(m_vLookAtTarget, m_vPositionTarget);
            m_fPoiElapsed = 0.0f;
            m_uiPoiState = POI_NONE;
            m_fPoiBlendIn = m_fPoiHold = m_fPoiBlendOut = 0.0f;
            m_poiLookAtNode.Release();
            m_poiPositionNode.Release();
        }
        break;
    default:
        break;
    }
    // Runs after the placing, so the blend and the point of interest itself are held off walls as
    // well.
    if (!(m_uiFlags & DISABLE_PHYSICS_COLLISION)) AvoidCollisions();
}

void VnSgAdventureGame_CameraController::BuildViewMatrix()
{
    m_view = VnMatrix44::MakeIdentity();
    m_view.vTran = VnVector4(m_position.m_vValue.x, m_position.m_vValue.y, m_position.m_vValue.z, 1.0f);
    VnVector4 up = kUp;
    // The target's own Y axis serves as up, so the view tilts with a tilted target; without a
    // target it is the world's.
    if (VnSgTransformNode* pTarget = TransformOf(m_target.Get())) {
        const VnVector4 y = pTarget->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vRowY;
        up = VnVector4(y.x, y.y, y.z, 0.0f);
    }
    VnVector4 forward = GetLookAtPoint() - m_position.m_vValue;
    forward.w = 0.0f;
    // With the look-at point on the camera there is no direction to normalise, so a fixed forward
    // is used.
    if (forward.LengthSq3() < kSmallSq)
        forward = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    else
        forward = VnActorUnit(forward);
    m_view.SetFromForwardUp(forward, up);
}

void VnSgAdventureGame_CameraController::DebugRender()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug) return;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    const bool bDebugCamera = pCameras && pCameras->IsDebugCameraMode();
    // White shows the current view line, yellow the goals it is chasing, green the line to the
    // target node itself.
    pDebug->DrawLine(kWhite, m_position.m_vValue, GetLookAtPoint());
    pDebug->DrawLine(kYellow, m_vPositionTarget, GetTargetLookAtPoint());
    if (VnSgTransformNode* pTarget = TransformOf(m_target.Get()))
        pDebug->DrawLine(kGreen, m_position.m_vValue,
                         pTarget->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran);
    if (bDebugCamera) {
        pDebug->DrawCross(kWhite, m_position.m_vValue, 1.0f);
        pDebug->DrawCross(kYellow, m_vPositionTarget, 1.0f);
    }
    // The distance the camera keeps, round the point it looks at (level, about the up axis).
    pDebug->DrawCircle(kCyan, GetLookAtPoint(), m_actualDistance.m_fValue, 16, 0, 2);
    char ac[256];
    // In this text and the two below, p is the current value, v its velocity and T its goal. Nine
    // very large values can exceed the buffer; snprintf then cuts the text short instead of
    // writing past it.
    std::snprintf(ac, sizeof(ac), "Pos p (%f,%f,%f) v (%f,%f,%f) T(%f,%f,%f)",
                  static_cast<double>(m_position.m_vValue.x), static_cast<double>(m_position.m_vValue.y),
                  static_cast<double>(m_position.m_vValue.z), static_cast<double>(m_position.m_vVelocity.x),
                  static_cast<double>(m_position.m_vVelocity.y), static_cast<double>(m_position.m_vVelocity.z),
                  static_cast<double>(m_vPositionTarget.x), static_cast<double>(m_vPositionTarget.y),
                  static_cast<double>(m_vPositionTarget.z));
    VnOverlayServices::GetInstance().DrawScreenText(kWhite, VnVector4(100.0f, 100.0f, 0.0f, 0.0f), 0, ac, -1);
    std::snprintf(ac, sizeof(ac), "Bearing p (%f) v (%f) T (%f)", static_cast<double>(m_bearing.m_fValue),
                  static_cast<double>(m_bearing.m_fVelocity), static_cast<double>(m_fBearingTarget));
    VnOverlayServices::GetInstance().DrawScreenText(kWhite, VnVector4(100.0f, 116.0f, 0.0f, 0.0f), 0, ac, -1);
    std::snprintf(ac, sizeof(ac), "Elev p (%f) v (%f) T (%f)", static_cast<double>(m_elevation.m_fValue),
                  static_cast<double>(m_elevation.m_fVelocity), static_cast<double>(m_fElevationTarget));
    VnOverlayServices::GetInstance().DrawScreenText(kWhite, VnVector4(100.0f, 132.0f, 0.0f, 0.0f), 0, ac, -1);
    // The view's frustum: from the camera's place to the four corners of its frustum record.
    if (auto* pCamera = VnNodeAs<VnSgCameraNode>(m_camera.Get())) {
        const VnFrustum& frustum = pCamera->GetFrustum();
        const VnVector4 eye = pCamera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
        // Bounded by the record's own count too, as it may hold fewer than four corners.
        for (uint32_t i = 0; i < 4 && i < frustum.m_uiCornerCount; ++i)
            pDebug->DrawLine(kMagenta, eye, frustum.m_aCorners[i]);
    }
    if (!bDebugCamera) return;
    // The near plane's corner rays of the last collision test, and where they met a wall.
    for (const VnCameraProbeRecord& probe : m_aProbes) {
        pDebug->DrawLineColours(kRed, kOrange, probe.m_vFrom, probe.m_vTo);
        pDebug->DrawCross(kOrange, probe.m_vHit, 0.05f);
    }
}
