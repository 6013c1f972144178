// One wheel of a vehicle: the load on its tyre, its slip angle, the lateral
// force from its tyre models and the longitudinal force from drive, brake and
// drag torques, both limited by friction and applied to the vehicle at the
// contact; it spins and steers its scene nodes and keeps slip amounts for
// effects. Vectors are in world space unless named otherwise.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "physics/vehicles/TyreModel.h"

class VehicleBody;
class VnSgNode;
class VnSgTransformNode;

// Beyond this ground speed (20 mph) the tyre model gives the lateral force.
inline constexpr float VN_TYRE_MODEL_SPEED = 8.9408f;
// The spin angle is kept within plus or minus this (200 pi).
inline constexpr float VN_WHEEL_SPIN_RANGE = 628.31854f;

class VehicleWheel
{
public:
    VehicleWheel() = default;
    virtual ~VehicleWheel() = default;
    VehicleWheel(const VehicleWheel&) = delete;
    VehicleWheel& operator=(const VehicleWheel&) = delete;

    virtual void ComputeSlipAngle();
    virtual void ComputeForces();
    virtual void ComputeLoad();
    virtual void DebugText(int iIndex);
    virtual void DebugDraw();
    virtual void DebugHook() {}

    void Reset();
    void Init(VehicleBody* pVehicle);
    // Takes the strut node only when it is a transform node, and the wheel node
    // only with it; with both, the wheel's size comes from the wheel node's box.
    void BindNodes(VnSgNode* pStrut, VnSgNode* pWheel);
    void Update(float fDt);
    void UpdateNodes();
    float BrakeForce(float fOmega, float fBrake, float fHandbrake, float fSpeed) const;

    float m_fRadius = 0.3f;
    float m_fHalfWidth = 0.13f;
    float m_fSpinAngle = 0.0f;
    float m_fSteerInput = 0.0f;
    float m_fSteerMultiplier = 1.0f;
    float m_fSteerAngle = 0.0f;
    float m_fDriveTorque = 0.0f;
    float m_fAngularVelocity = 0.0f;
    float m_fVisualAngularVelocity = 0.0f;
    bool m_bLimitAngularVelocity = false;
    float m_fMaxAngularVelocity = 0.0f;
    float m_fBrake = 0.0f;
    float m_fHandbrake = 0.0f;
    float m_fSideSlipForce = 0.0f;
    float m_fSideSlipAmount = 0.0f;
    float m_fForwardSlipForce = 0.0f;
    float m_fForwardSlipAmount = 0.0f;
    float m_fStaticLoad = 0.0f;
    uint32_t m_uiSurfaceFlags = 0;
    VnVector4 m_vContactPoint{0, 0, 0};
    VnVector4 m_vForcePoint{0, 0, 0};
    VnVector4 m_vContactNormal{0, 0, 0};
    VnVector4 m_vForceOffset{0, 0, 0}; // vehicle frame
    VnVector4 m_vLateralAxis{0, 0, 0};
    VnVector4 m_vNormalCopy{0, 0, 0};
    VnVector4 m_vForwardAxis{0, 0, 0};
    VnVector4 m_vVelocityDirection{0, 0, 0};
    VnVector4 m_vNormalCrossVelocity{0, 0, 0};
    float m_fGroundSpeed = 0.0f;
    float m_fSlipAngle = 0.0f; // radians
    float m_fLongitudinalForce = 0.0f;
    float m_fLateralForce = 0.0f;
    float m_fLateralDemand = 0.0f;
    float m_fLongitudinalDemand = 0.0f;
    float m_fHandbrakeLateralForce = 0.0f;
    VnVector4 m_vSpringForce{0, 0, 0};
    float m_fLoad = 0.0f;
    VehicleBody* m_pVehicle = nullptr;
    VnSgTransformNode* m_pStrutNode = nullptr; // not counted
    VnSgTransformNode* m_pWheelNode = nullptr; // not counted
    float m_fMaxSteerAngle = 0.3926991f;
    float m_fFriction = 3.5f;
    float m_fHandbrakeFriction = 3.0f;
    float m_fRollingRadius = 0.316f;
    float m_fLongitudinalFriction = 1.5f;
    float m_fRollingDrag = 4.0f;
    float m_fBrakeTorque = 3000.0f;
    float m_fHandbrakeTorque = 4500.0f;
    float m_fHandbrakeInfluence = 1.0f;
    TyreModel m_Tyre;
    TyreModel m_HandbrakeTyre;
    VnVector4 m_vSideForce{0, 0, 0};
    VnVector4 m_vLongitudinalForceVector{0, 0, 0};

protected:
    // On a driveable surface: the wheel's speeds from the ground speed along
    // its forward axis, and the drive force of its torque; with the engine's
    // limit passed, no drive and a braking force in fExtra instead.
    float DriveForce(float& fExtra);
};

// The wheel of the arcade car: the static load as its tyre load, the
// handbrake braking and blending the two tyres, and no friction clamp.
class VehicleActorWheel : public VehicleWheel
{
public:
    void ComputeLoad() override;
    void ComputeForces() override;
};
