// A four-wheeled car simulated as one rigid body of the physics world, with an
// engine, two axles of suspension and four wheels with tyre models. Every
// physics sub-step (its ApplyGravity slot) it turns the driver's inputs, the
// ground under the wheels and the engine into forces on the body. It binds to
// a car model ("StrutFL", "WheelFL", "HardFL" ... nodes), records and plays
// back its inputs with the body's frames, and shows tuning displays.
// Units: metres, kilograms, seconds, newtons; Y up and Z forward.
#pragma once

#include <cstdint>

#include "physics/VnCollisionObject.h"

class CollisionQuery;
class VnContactManifold;
struct VnCollisionTriangle;
class VehicleAxle;
class VehicleEngine;
class VehicleWheel;
class VehicleActorBody;

// The surfaces a wheel drives on (cobbles, dirt, road, stairs and the fake
// surface of a wheel hanging in its driveable extension).
inline constexpr uint32_t VN_GROUND_SURFACES = 0x4210204u;
// The flags the vehicle code takes as they are.
inline constexpr uint32_t VN_KNOWN_SURFACES = 0x4778264u;
// m/s to miles per hour.
inline constexpr float VN_MPS_TO_MPH = 3.6f * 0.6213712f;

// The surface flag the vehicle code gives a triangle: the flag of its surface
// number, or the road flag when there is no triangle, no surface record,
// surface 0 or a flag outside the known surfaces.
uint32_t VnVehicleSurfaceFlag(const VnCollisionTriangle* pTriangle);

enum VehicleWheelIndex : uint32_t
{
    VN_WHEEL_FL = 0,
    VN_WHEEL_FR = 1,
    VN_WHEEL_RL = 2,
    VN_WHEEL_RR = 3,
};

// The "Sect_Generic" record of a vehicle parameter file.
struct VehicleGenericParams
{
    float m_fAirDrag = -8.0f;
    float m_fDragConstant = 0.05f;
    float m_fDriveRatio = 1.0f; // share of the drive torque for the front wheels
    float m_fCarMass = 1140.0f;
    float m_fSteerFadeHighSpeed = 100.0f; // mph
    float m_fSteerMultiplierHighSpeed = 0.3f;
    float m_fSteerFadeLowSpeed = 10.0f; // mph
    float m_fSteerMultiplierLowSpeed = 1.0f;
    float m_fRestitution = 0.0f;
    float m_fDynamicFriction = 0.5f;
    float m_fStaticFriction = 0.5f;
    VnVector4 m_vCentreOfMass{0.0f, 0.465f, 0.0f};
    VnVector4 m_vInertia{1.4329866f, 1.4490442f, 0.3807405f}; // per unit mass
    VnVector4 m_vForceOffset{0.0f, 0.0f, 0.0f};
};

// The owner's side of a vehicle; not owned by it.
class VehicleListener
{
public:
    virtual ~VehicleListener() = default;
    virtual void OnUnused() {}
    virtual int32_t OnContact(VnSgBodyNode*, VnVector4&, VnVector4&, const VnCollisionTriangle*) { return 0; }
    virtual void OnPostStep(float) {}
    virtual void OnPreStep(float) {}
    virtual void OnReactionForced(int32_t) {}
    virtual void OnReactionStarted(int32_t) {}
    virtual int32_t OnImpulse(const VnVector4&, const VnVector4&) { return 1; }
    virtual int32_t OnLaunch() { return 1; }
};

// A recorded frame: the body's frame and two packed words (input targets,
// slip amounts and the gear).
class VehicleFrame : public VnPhysicsFrame
{
public:
    uint32_t GetSize() const override { return 64; }
    // The packed words after the body's state, for files of recorded frames.
    virtual uint32_t GetWordCount() const { return 2; }
    virtual uint32_t& Word(uint32_t uiIndex) { return uiIndex == 0 ? m_uiWordA : m_uiWordB; }

    uint32_t m_uiWordA = 0;
    uint32_t m_uiWordB = 0;
};

// Word B's bit 27 marks a recording in neutral (three gear bits cannot hold it).
inline constexpr uint32_t VN_FRAME_NEUTRAL_BIT = 1u << 27;

// Values of the car-actor layer that the parameter file carries in its
// generic section; a plain vehicle keeps none and answers their defaults.
struct VehicleActorSwitches
{
    float m_fTurnHandbrake = 0.5f;
    float m_fTurnNormal = 0.0f;
    uint32_t m_bAutoLevel = 1;
    uint32_t m_bContactKinds = 1;
    uint32_t m_bReactionsEnabled = 1;
};

class VehicleBody : public VnSgBodyNode
{
public:
    VehicleBody();
    ~VehicleBody() override;

    // --- body overrides ---
    void OnBroadphaseChanged(CollisionQuery* pWorld, bool bOn) override;
    void AddOwnContacts(CollisionQuery* pWorld) override;
    bool HasOwnContacts() const override { return true; }
    void SyncTransformFromState() override;
    void PreStep(float fDt) override;
    void OnContactManifold(VnContactManifold& manifold) override;
    void PostStep(float fDt) override;
    // The vehicle sub-step.
    void ApplyGravity(float fDt) override;

    // --- set-up and binding ---
    virtual void Setup();
    virtual void ApplyGenericParams(const VehicleGenericParams& record);
    virtual void ClearInputs();
    // A box around the entity node's model, as the only child of a compound shape.
    virtual void BuildCollisionShape(VnSgNode* pEntity);
    virtual void BindToModel(VnSgNode* pRoot);
    // The collision box itself: a box of the half extents at the centre (body frame).
    void BuildCollisionBox(const VnVector4& centre, const VnVector4& halfExtents);
    virtual void PlaceStrutNodes();
    virtual void PlaceOnGround(int32_t bSnap);
    virtual void SetGravityFactor(float fFactor);
    virtual void SetInputMode(uint32_t uiMode) { m_uiInputMode = uiMode; }
    virtual void SetHeld(uint32_t bHeld);
    virtual uint32_t GetInputMode() const { return m_uiInputMode; }
    virtual uint32_t GetGroundSurfaces() const { return m_uiGroundSurfaces; }
    virtual float GetGroundedTime() const { return m_fGroundedTime; }
    virtual uint32_t GetGroundedWheelCount() const { return m_uiGroundedWheels; }
    virtual float EstimateBrakingDistance(float fMinimumSpeed, float fDt);
    virtual void UpdateInputs(float fDt);
    virtual void ApplyInputs();
    virtual void UpdateGroundContact(float fDt);
    virtual void PostWheelForces(float) {}
    virtual void CreateWheels();
    virtual void CreateAxles();
    virtual void CreateEngine();

    // --- tuning displays ---
    virtual void DebugRender(bool bShowState);
    virtual void DebugGearText();
    virtual void DebugInputText();
    virtual void DebugWheelText();
    virtual void DebugSuspensionText();
    virtual void DebugDrawFrames();

    // --- the car-actor values of the parameter file ---
    virtual VehicleActorSwitches GetActorSwitches() const { return VehicleActorSwitches(); }
    virtual void SetActorSwitches(const VehicleActorSwitches&) {}

    // --- recording ---
    VnPhysicsFrame* AllocateFrames(uint32_t uiCount) override;
    void FreeFrames(VnPhysicsFrame** ppFrames) override;
    VnPhysicsFrame* GetFrame(VnPhysicsFrame* pFrames, uint32_t uiIndex) override;
    void RecordFrame(VnPhysicsFrame& frame) override;
    void ApplyInterpolatedFrame(const VnPhysicsFrame& a, const VnPhysicsFrame& b, float t) override;

    VehicleBody* AsVehicle() override { return this; }
    virtual VehicleActorBody* AsVehicleActor() { return nullptr; }
    // The car-actor layer answers whether it keeps its barrier contacts; a
    // plain vehicle always counts as ground for other cars' suspension.
    virtual uint32_t GetBarrierContacts() const { return 1; }
    // The manifold key of an axle's bottom-out contacts (below every triangle key).
    int32_t AxleKey(const VehicleAxle* pAxle) const { return pAxle == m_apAxles[0] ? -2 : -3; }
    // The user word that marks a contact as this vehicle's own (a 32-bit word
    // cannot hold the vehicle's address).
    uint32_t OwnContactMark() const { return 0x10000u | objectId; }
    float GetMaxSpeedMph() const;
    void UpdateDrivetrain(float fDt);
    void UpdatePredicted(float fDt);
    void RecomputeStaticLoads();
    // The body matrix from a position, rotation and the shape's local centre.
    VnMatrix44 BodyMatrix(const VnVector4& centre, const VnMatrix44& rotationRows) const;
    VnVector4 GetShapeCentre() const;

    VehicleAxle* m_apAxles[2] = {nullptr, nullptr};                     // front, rear
    VehicleWheel* m_apWheels[4] = {nullptr, nullptr, nullptr, nullptr}; // FL, FR, RL, RR
    VehicleEngine* m_pEngine = nullptr;
    bool m_bOwnGravity = true;
    uint32_t m_uiGroundRayMask = 0xFFFFFFFFu;
    uint32_t m_uiSuspensionRayMask = 0xFFFFFFFFu;
    VnMatrix44 m_PredictedMatrix = VnMatrix44::MakeIdentity();
    VnBodyVelocities m_PredictedVelocities{{0, 0, 0}, {0, 0, 0}};
    VnVector4 m_vPredictedCentre{0, 0, 0};
    VnBodyState m_PredictedState{{0, 0, 0}, VnMatrix44::MakeIdentity()};
    float m_fWheelbaseOffset = 0.0f;
    // Until a collision box gives them, a mid-size car's.
    float m_fHalfLength = 2.0f;
    float m_fHalfWidth = 0.9f;
    uint32_t m_uiGroundedWheels = 4;
    uint32_t m_uiGroundSurfaces = 0;
    float m_fGroundedTime = 0.0f;
    uint32_t m_bHeld = 0;
    VehicleListener* m_pVehicleListener = nullptr; // not owned
    VehicleGenericParams m_Generic;
    float m_fGripBonus = 0.0f;

    // Driver inputs: current values, targets and rates.
    float m_fAccelerator = 0.0f;
    float m_fBrake = 0.0f;
    float m_fClutch = 0.0f;
    float m_fReverse = 0.0f;
    float m_fSteering = 0.0f; // positive turns the front wheels towards +X
    float m_fHandbrake = 0.0f;
    int32_t m_iShiftRequest = 0;
    float m_fAcceleratorTarget = 0.0f;
    float m_fClutchTarget = 0.0f;
    float m_fReverseTarget = 0.0f;
    float m_fBrakeTarget = 0.0f;
    float m_fSteeringTarget = 0.0f;
    float m_fHandbrakeTarget = 0.0f;
    float m_fRestoreSteerSpeed = 6.6666665f;
    float m_fSteerSpeed = 3.6363635f;
    float m_fPedalSpeed = 10.0f;
    float m_fHandbrakeSpeed = 5.0f;
    uint32_t m_uiInputMode = 0; // 0 smoothed, 1 direct

    // Debug switches.
    bool m_bDebugBody = true;
    bool m_bDebugGear = false;
    bool m_bDebugInputs = false;
    bool m_bDebugWheels = false;
    bool m_bDebugSuspension = false;
    bool m_bDebugFrames = false;

private:
    void DeleteParts();
};

// Values packed into recorded frames: q = floor((v - lo) / (hi - lo) x (n^2 - 1))
// over an n-bit field (the square of n, as recorded frames hold them), with v
// clamped to [lo, hi] first so that no value spills into a neighbouring field.
uint32_t VnVehicleQuantize(float fValue, float fLow, float fHigh, uint32_t uiBits);
float VnVehicleDequantize(uint32_t uiValue, float fLow, float fHigh, uint32_t uiBits);
