// The actor's movement: what the behaviours want (a target speed, a facing, a
// move direction) becomes the entity's movement each frame (VnActorLocomotion.cpp).
// It holds the speeds and the speed spring, the facing, the frame's motion
// deltas, the fall and the ring of places the actor last stood on the ground.
// The actor owns one and reaches it by VnSgActorNode::Movement(); its state is
// its own, changed through the operations below (the actor's attribute table
// binds the speeds the properties name).
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "game/actors/VnSpring.h"

class VnSgActorNode;

class VnActorMovement
{
public:
    explicit VnActorMovement(VnSgActorNode& actor) : m_actor(actor) { m_SpeedSpring.m_uiCriticallyDamped = 1; }
    VnActorMovement(const VnActorMovement&) = delete;
    VnActorMovement& operator=(const VnActorMovement&) = delete;

    // The step of the frame: TurnToFacing, UpdateSpeed, ComputeStep, ApplyStep.
    void Step();
    // Motion delta, previous motion delta and body displacement zero.
    void ResetDeltas();
    // Neither falling nor any time spent falling.
    void ForgetFall()
    {
        m_bFalling = 0;
        m_fFallTime = 0.0f;
    }
    void TurnToFacing();
    void UpdateSpeed();
    void ComputeStep();
    void ApplyStep();
    // The displacement a physics body reports at the end of its frame.
    void ApplyBodyStep(const VnVector4& displacement);
    // The move state's depth for a speed, 0 to 1.
    float SpeedToAnimDepth(float fSpeed) const;
    // The walk's depth for the current speed: 0 below the depth threshold's speed.
    void SetAnimDepthFromSpeed();
    bool CanTurnOnSpot() const;
    // Casts the ground ray under the point (the probe results' ground height and point).
    void ProbeGround(const VnVector4& point);

    // --- the speeds ---
    // The speed the behaviours ask for; the spring eases the current speed toward it.
    float GetTargetSpeed() const { return TargetSpeedMps; }
    void SetTargetSpeed(float fSpeed) { TargetSpeedMps = fSpeed; }
    // The target speed no higher than fCap (a wall or a ledge ahead slows the actor).
    void LimitTargetSpeed(float fCap) { TargetSpeedMps = std::min(TargetSpeedMps, fCap); }
    float GetCurrentSpeed() const { return CurrentSpeedMps; }
    // The speed right now, with the speed spring starting from it at the given velocity (0: at rest), so
    // that no ease left over from before carries the cut speed back up.
    void SetSpeed(float fSpeed, float fSpringVelocity = 0.0f)
    {
        CurrentSpeedMps = fSpeed;
        m_SpeedSpring.m_fValue = fSpeed;
        m_SpeedSpring.m_fVelocity = fSpringVelocity;
    }
    // Target and current speed 0, the spring at rest and no move direction.
    void Stop()
    {
        TargetSpeedMps = 0.0f;
        SetSpeed(0.0f);
        m_vMoveDirection = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const VnSpring& GetSpeedSpring() const { return m_SpeedSpring; }
    // The speed spring's stiffness until the next change of speed sets it from the acceleration or deceleration.
    void SetSpeedSpringStiffness(float fStiffness) { m_SpeedSpring.m_fStrength = fStiffness; }
    float GetMaxSpeed() const { return MaxSpeedMps; }
    void SetMaxSpeed(float fSpeed) { MaxSpeedMps = fSpeed; }
    // The move state's depth, 0 to 1 (the behaviours set it where no speed drives it).
    float GetAnimDepth() const { return AnimDepth; }
    void SetAnimDepth(float fDepth) { AnimDepth = fDepth; }
    // Below this speed the walk's depth is 0.
    void SetAnimDepthThreshold(float fSpeed) { AnimDepthMinSpeedMpsThreshold = fSpeed; }
    // An action's own turn speed, acceleration and deceleration in place of the definition's; negative: none.
    void OverrideTurnSpeed(float fSpeed) { m_fTurnSpeedOverride = fSpeed; }
    void RestoreTurnSpeed() { m_fTurnSpeedOverride = -1.0f; }
    float GetTurnSpeedOverride() const { return m_fTurnSpeedOverride; }
    void OverrideEasing(float fAcceleration, float fDeceleration)
    {
        m_fAccelerationOverride = fAcceleration;
        m_fDecelerationOverride = fDeceleration;
    }
    void RestoreEasing() { OverrideEasing(-1.0f, -1.0f); }
    float GetAccelerationOverride() const { return m_fAccelerationOverride; }
    float GetDecelerationOverride() const { return m_fDecelerationOverride; }

    // --- directions and places ---
    // Where the actor turns to, and where it moves (zero: nowhere).
    const VnVector4& GetFacing() const { return m_vFacingDirection; }
    void SetFacing(const VnVector4& facing) { m_vFacingDirection = facing; }
    const VnVector4& GetMoveDirection() const { return m_vMoveDirection; }
    void SetMoveDirection(const VnVector4& direction) { m_vMoveDirection = direction; }
    // Turns to and moves along one direction.
    void FaceAndMoveAlong(const VnVector4& direction)
    {
        m_vFacingDirection = direction;
        m_vMoveDirection = direction;
    }
    // Where the last step or placing left the entity (its local translation).
    const VnVector4& GetPlacedPosition() const { return m_vPlacedPosition; }
    void SetPlacedPosition(const VnVector4& position) { m_vPlacedPosition = position; }

    // --- the frame's step and the fall ---
    // The frame's motion starts from nothing.
    void StartFrame() { m_vMotionDelta = VnVector4(0.0f, 0.0f, 0.0f, 0.0f); }
    // This frame's step so far, the last frame's, and the body's last displacement.
    const VnVector4& GetMotionDelta() const { return m_vMotionDelta; }
    const VnVector4& GetPrevMotionDelta() const { return m_vPrevMotionDelta; }
    const VnVector4& GetBodyDisplacement() const { return m_vBodyDisplacement; }
    // The frame's step as a physics frame or a test begins it.
    void SetMotionDelta(const VnVector4& delta) { m_vMotionDelta = delta; }
    // The three deltas at once (a test's half-finished frame).
    void SetDeltas(const VnVector4& motion, const VnVector4& previous, const VnVector4& body)
    {
        m_vMotionDelta = motion;
        m_vPrevMotionDelta = previous;
        m_vBodyDisplacement = body;
    }
    // How much longer this frame's step is than the last one's.
    float GetStepLengthChange() const { return m_fStepLengthChange; }
    bool IsFalling() const { return m_bFalling != 0; }
    float GetFallTime() const { return m_fFallTime; }
    // Falling for fSeconds so far (a test's fall in progress).
    void SetFalling(float fSeconds)
    {
        m_bFalling = 1;
        m_fFallTime = fSeconds;
    }

private:
    // The actor's attribute table binds the speeds below.
    friend class VnSgActorNode;

    // The ground handling at the probed point, the platform's carry and the step's application.
    void HandleGround(const VnVector4& point);
    void CarryOnPlatform();
    void FinishStep();

    VnSgActorNode& m_actor;
    // The speeds (the properties carry their names).
    float TargetSpeedMps = 0.0f;
    float CurrentSpeedMps = 0.0f;
    float MaxSpeedMps = 6.0f;
    float AnimDepth = 0.0f;
    float AnimDepthMinSpeedMpsThreshold = 0.005f;
    float SlideTurnSpeed = 5.0f;
    float m_fTurnSpeedOverride = -1.0f;
    float m_fAccelerationOverride = -1.0f;
    float m_fDecelerationOverride = -1.0f;
    VnSpring m_SpeedSpring;
    VnVector4 m_vMoveDirection{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vFacingDirection{0.0f, 0.0f, 1.0f, 0.0f};
    VnVector4 m_vPlacedPosition{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vMotionDelta{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vPrevMotionDelta{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fStepLengthChange = 0.0f;
    VnVector4 m_vBodyDisplacement{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fFallTime = 0.0f;
    uint32_t m_bFalling = 0;
    VnVector4 m_vTargetFacing{0.0f, 0.0f, 1.0f, 0.0f};
    VnMatrix44 m_LastGroundedMatrix = VnMatrix44::MakeIdentity();
    VnVector4 m_vFallOffset{0.0f, 0.0f, 0.0f, 0.0f};
    // Where the actor has recently stood on the ground: a ring.
    static constexpr int32_t kTransformHistory = 100;
    VnMatrix44 m_aTransformHistory[kTransformHistory];
    uint32_t m_uiHistoryWrite = 0;
    uint32_t m_uiHistoryCount = 0;
};
