// The actor's movement: what the behaviours want (a target speed, a facing, a
// move direction) becomes the entity's movement each frame (VnActorLocomotion.cpp).
// It holds the speeds and the speed spring, the facing, the frame's motion
// deltas, the fall and the ring of places the actor last stood on the ground.
// The actor owns one and reaches it by VnSgActorNode::Movement(); the fields
// the behaviours, actions and scripts set are open, the fall's own record is not.
#pragma once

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

    // --- the speeds (the properties carry their names) ---
    float TargetSpeedMps = 0.0f;
    float CurrentSpeedMps = 0.0f;
    float MaxSpeedMps = 6.0f;
    float AnimDepth = 0.0f;
    float AnimDepthMinSpeedMpsThreshold = 0.005f;
    float SlideTurnSpeed = 5.0f;
    // Negative: the definition's turn speed, acceleration and deceleration.
    float m_fTurnSpeedOverride = -1.0f;
    float m_fAccelerationOverride = -1.0f;
    float m_fDecelerationOverride = -1.0f;
    VnSpring m_SpeedSpring;
    // --- directions and places ---
    VnVector4 m_vMoveDirection{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vFacingDirection{0.0f, 0.0f, 1.0f, 0.0f};
    VnVector4 m_vPlacedPosition{0.0f, 0.0f, 0.0f, 0.0f};
    // --- the frame's step and the fall ---
    VnVector4 m_vMotionDelta{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vPrevMotionDelta{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fStepLengthChange = 0.0f;
    VnVector4 m_vBodyDisplacement{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fFallTime = 0.0f;
    uint32_t m_bFalling = 0;

private:
    // The ground handling at the probed point, the platform's carry and the step's application.
    void HandleGround(const VnVector4& point);
    void CarryOnPlatform();
    void FinishStep();

    VnSgActorNode& m_actor;
    VnVector4 m_vTargetFacing{0.0f, 0.0f, 1.0f, 0.0f};
    VnMatrix44 m_LastGroundedMatrix = VnMatrix44::MakeIdentity();
    VnVector4 m_vFallOffset{0.0f, 0.0f, 0.0f, 0.0f};
    // Where the actor has recently stood on the ground: a ring.
    static constexpr int32_t kTransformHistory = 100;
    VnMatrix44 m_aTransformHistory[kTransformHistory];
    uint32_t m_uiHistoryWrite = 0;
    uint32_t m_uiHistoryCount = 0;
};
