// The records an actor embeds beside its node data: the player's control
// record of one frame, the physics record's settings and probe results, the
// sensor slots its perception keeps, and the perception component's settings,
// alert and targets. The actor's
// update and operations read and write them; the body, the probes and the
// sensing that fill them in the frame are their own parts of the actor.
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"

class VnCollisionObject;
class VnContactManifold;
struct VnCollisionTriangle;
class VnSgActorNode;

// VnActorControlInput: 36 floats, four-float vectors with w = 0.
// The control record's buttons that the player's behaviour reads.
enum VnActorButton : int
{
    ACTOR_BUTTON_INTERACT = 0,
    ACTOR_BUTTON_SKIP_LINE = 1,
    ACTOR_BUTTON_INVENTORY = 2,
    ACTOR_BUTTON_COLLECTIONS = 3,
    ACTOR_BUTTON_PAUSE = 4,
};

struct VnActorControlInput
{
    VnVector4 CameraInput{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 MoveDirection{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 MoveInput{0.0f, 0.0f, 0.0f, 0.0f};
    float ButtonPressed[8] = {};
    float ButtonHeld[8] = {};
    VnVector4 CameraForward{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 CameraRight{0.0f, 0.0f, 0.0f, 0.0f};
};

// One sensor block of the actor definition (VnActorSensorDef).
struct VnActorSensorDef
{
    float m_fDistance = 0.0f;
    float m_fFovX = 0.0f; // degrees across
    float m_fFovY = 0.0f; // degrees up and down
    float m_fWarmUp = 2.0f;
    float m_fCoolDown = 4.0f;
    uint32_t m_uiAttenuateDetection = 0;
    uint32_t m_uiSpare = 0;
};
constexpr int VN_ACTOR_SENSOR_COUNT = 6;

// One sensor slot of the actor's perception: its definition block and its level.
struct VnActorSensor
{
    // The attenuation of detection from the edge of the field of view (entry 0) to its centre.
    static constexpr float kAttenuation[6] = {0.0f, 0.2f, 0.6f, 0.8f, 1.0f, 1.0f};

    // The candidate is sensed this frame: its level grows and it becomes the
    // detected actor (1); else 0 with the slot unchanged. fDt: the frame time.
    int TestTarget(VnSgActorNode& observer, VnSgActorNode& candidate, float fDt);
    // Within the sensor's distance and no farther than the actor already detected.
    bool IsInRange(const VnVector4& offset, const VnVector4& observer) const;
    // Degrees between the facing and the offset, both flattened to the ground.
    static float HorizontalAngle(const VnVector4& facing, const VnVector4& offset);
    // Degrees between the offset and the offset at the facing's height.
    static float VerticalAngle(const VnVector4& offset, const VnVector4& facing);
    // The attenuation entry for a horizontal angle within half the field of view.
    static int AttenuationIndex(float fAngle, float fHalfFov);

    const VnActorSensorDef* m_pDef = nullptr;
    float m_fLevel = 0.0f;
    VnNodeRef m_detected;
    // level / warm-up x 100; 100 when the warm-up is 0 or less.
    float GetDetectionPercentage() const
    {
        if (!m_pDef || m_pDef->m_fWarmUp <= 0.0f) return 100.0f;
        return m_fLevel / m_pDef->m_fWarmUp * 100.0f;
    }
};

// Relationship values as the perception compares them.
constexpr uint32_t ACTOR_RELATIONSHIP_FRIEND = 0;
constexpr uint32_t ACTOR_RELATIONSHIP_FOE = 1;
constexpr uint32_t ACTOR_RELATIONSHIP_NEUTRAL = 2;

// ActorAlertLevel
enum ActorAlertLevel : uint32_t
{
    ACTOR_ALERT_GREEN = 0,
    ACTOR_ALERT_AMBER = 1,
    ACTOR_ALERT_RED = 2,
};

// The perception component's settings and state (VnActorAIManager): the alert,
// stealth, the speeds and follow distances the scripts set, and the targets;
// the sensors are the perception role's. The node reads and writes the fields
// through its property table.
class VnActorAIManager
{
public:
    explicit VnActorAIManager(VnSgActorNode* pActor) : m_pActor(pActor) {}
    virtual ~VnActorAIManager() = default;
    VnActorAIManager(const VnActorAIManager&) = delete;
    VnActorAIManager& operator=(const VnActorAIManager&) = delete;
    // Forgets the targets and what the sensors saw; the settings stay.
    void Reset();

    // --- the alert (VnActorPerception.cpp) ---
    // The alert level (0 to 2), with the guard's or patrol's dialogue event
    // when something is detected; the level it has already changes nothing,
    // and a level above 2 is refused.
    void SetAlertLevel(uint32_t uiLevel);
    // The level as a saved game restores it: no dialogue event.
    void SetAlertLevelQuietly(uint32_t uiLevel) { m_uiAlertLevel = uiLevel; }
    uint32_t AlertLevel() const { return m_uiAlertLevel; }
    // The opposing side's alarm turned into the stealth level, the awareness
    // events of the hero and the stealth music.
    void UpdateAwareness();
    int IsStandingIdle() const;
    // Setters of the scripts: a value out of range changes nothing and is reported.
    void SetMinSpeed(float fSpeed);
    void SetMaxSpeed(float fSpeed);
    void SetFollowDistance(float fDistance);
    // The distance the path follower keeps to its target.
    float GetFollowDistance() const;
    void UpdateAwarenessWithTime(float fDt);

    // --- what the actor is doing about being seen ---
    uint32_t SensorsActive() const { return ActiveSensors; }
    void SetSensorsActive(uint32_t uiOn) { ActiveSensors = uiOn; }
    // Creeping (the stealth pose) and standing in a stealth area.
    uint32_t Stealth() const { return m_uiStealth; }
    void SetStealth(uint32_t uiOn) { m_uiStealth = uiOn; }
    uint32_t StealthArea() const { return m_uiStealthArea; }
    void SetStealthArea(uint32_t uiIn) { m_uiStealthArea = uiIn; }
    // 0 just after being seen, rising to 1 while no enemy is alert.
    float StealthLevel() const { return m_fStealthLevel; }
    void SetStealthLevel(float fLevel) { m_fStealthLevel = fLevel; }
    // Seconds since the actor entered a stealth area.
    float StealthAreaTime() const { return m_fStealthAreaTime; }
    void SetStealthAreaTime(float fSeconds) { m_fStealthAreaTime = fSeconds; }
    uint32_t StealthMusic() const { return m_uiStealthMusic; }
    void SetStealthMusic(uint32_t uiOn) { m_uiStealthMusic = uiOn; }
    // A follower's stealth as its leader sees it.
    float FollowerStealth() const { return m_fFollowerStealth; }
    void SetFollowerStealth(float fStealth) { m_fFollowerStealth = fStealth; }

    // --- moving to a target ---
    float MinSpeed() const { return CurrentMinSpeed; }
    float MaxSpeed() const { return CurrentMaxSpeed; }
    // The scripted move's duration (0: at the speed).
    float MoveDuration() const { return m_fMoveDuration; }
    void SetMoveDuration(float fSeconds) { m_fMoveDuration = fSeconds; }
    // The scripted move may pass through walls only when set.
    uint32_t MoveWalls() const { return m_bMoveWalls; }
    void SetMoveWalls(uint32_t uiOn) { m_bMoveWalls = uiOn; }
    float SavedFollowDistance() const { return SaveFollowDistance; }
    float StepAwayDistance() const { return m_fStepAwayDistance; }
    // The follow distances from the level: in the open, creeping, after being seen.
    float FollowDistance() const { return m_fFollowDistance; }
    float StealthFollowDistance() const { return m_fStealthFollowDistance; }
    float DetectedFollowDistance() const { return m_fDetectedFollowDistance; }
    uint32_t LastEnemyAlert() const { return m_uiLastEnemyAlert; }

    // --- set as a saved game or a half-finished frame leaves them, unchecked (tests) ---
    void SetSpeedLimits(float fMin, float fMax)
    {
        CurrentMinSpeed = fMin;
        CurrentMaxSpeed = fMax;
    }
    void SetFollowDistances(float fStealth, float fDetected, float fSaved)
    {
        m_fStealthFollowDistance = fStealth;
        m_fDetectedFollowDistance = fDetected;
        SaveFollowDistance = fSaved;
    }
    void SetLastEnemyAlert(uint32_t uiLevel) { m_uiLastEnemyAlert = uiLevel; }

    // --- the targets ---
    VnNodeBase* Focus() const { return m_FocusTarget.Get(); }
    void SetFocus(VnNodeBase* pNode) { m_FocusTarget = pNode; }
    void ClearFocus() { m_FocusTarget.Release(); }
    VnNodeBase* Aim() const { return m_AimTarget.Get(); }
    void SetAim(VnNodeBase* pNode) { m_AimTarget = pNode; }
    void ClearAim() { m_AimTarget.Release(); }
    // The follow target from the level, and the one a script set over it.
    VnNodeBase* Target() const { return TargetNode.Get(); }
    void SetTarget(VnNodeBase* pNode) { TargetNode = pNode; }
    void ClearTarget() { TargetNode.Release(); }
    VnNodeBase* SavedTarget() const { return SaveTargetNode.Get(); }
    void SetSavedTarget(VnNodeBase* pNode) { SaveTargetNode = pNode; }
    void ClearSavedTarget() { SaveTargetNode.Release(); }
    // The script's target over the level's.
    VnNodeBase* CurrentTarget() const { return SaveTargetNode ? SaveTargetNode.Get() : TargetNode.Get(); }
    VnNodeBase* Spline() const { return CurrentSpline.Get(); }
    void SetSpline(VnNodeBase* pNode) { CurrentSpline = pNode; }
    void ClearSpline() { CurrentSpline.Release(); }

private:
    friend class VnSgActorNode; // the property table
    VnSgActorNode* m_pActor;
    uint32_t m_uiAlertLevel = ACTOR_ALERT_GREEN;
    uint32_t ActiveSensors = 0;
    uint32_t m_uiStealth = 0;
    uint32_t m_uiStealthArea = 0;
    uint32_t m_uiLastEnemyAlert = ACTOR_ALERT_GREEN;
    uint32_t m_bMoveWalls = 0;
    float m_fFollowerStealth = 5.0f;
    float SaveFollowDistance = 5.0f;
    float m_fStepAwayDistance = 0.75f;
    float m_fFollowDistance = 5.0f;
    float m_fStealthFollowDistance = 2.0f;
    float m_fDetectedFollowDistance = 3.0f;
    float CurrentMinSpeed = 0.0f;
    float CurrentMaxSpeed = 6.0f;
    float m_fMoveDuration = 0.0f; // "SetMoveTime"
    float m_fStealthAreaTime = 60.0f;
    float m_fStealthLevel = 1.0f;
    uint32_t m_uiStealthMusic = 1;
    VnNodeRef m_FocusTarget; // "Focus Target"
    VnNodeRef m_AimTarget;   // "Aim Target"
    VnNodeRef TargetNode;
    VnNodeRef SaveTargetNode;
    VnNodeRef CurrentSpline;
};

// The frame of a floor, wall or ledge triangle a probe hit: Z row its normal,
// X level along a wall (along world X for a floor-like triangle), Y = Z x X,
// the translation at the centre of the triangle's box in that frame, whose
// size along the axes is the extent (VnActorProbes.cpp). A floor's frame also
// keeps the nearest vertices of the steep triangles around it that lie lower
// (a drop) and higher (a rise).
struct VnActorContactFrame
{
    static constexpr float kNoVertex = 3.4028235e37f;

    const VnCollisionTriangle* m_pPart = nullptr;
    VnMatrix44 m_Frame = VnMatrix44::MakeIdentity();
    VnMatrix44 m_Inverse = VnMatrix44::MakeIdentity();
    VnVector4 m_vExtent{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fLowerDistance = kNoVertex;
    VnVector4 m_vLower{0.0f, 0.0f, 0.0f, 0.0f};
    const VnCollisionTriangle* m_pLowerTriangle = nullptr;
    float m_fUpperDistance = kNoVertex;
    VnVector4 m_vUpper{0.0f, 0.0f, 0.0f, 0.0f};
    const VnCollisionTriangle* m_pUpperTriangle = nullptr;
};

// Builds the frame of frame.m_pPart, whose triangle lies in the body's space.
void VnBuildContactFrame(VnActorContactFrame& frame, const VnCollisionObject* pObject);
// The nearest vertices to the point of the steep triangles within two steps
// of frame.m_pPart over its navigation mesh's links, lower and higher than
// the point; none when the part is not of a navigation mesh.
void VnFindEdgeVertices(VnActorContactFrame& frame, const VnVector4& point);

// The probe results the update reads (a wall ahead: its distance, -1 when
// none, and the triangle's normal).
struct VnActorProbeResults
{
    static constexpr float kNone = 3.4028235e37f;

    // Ray 0, under the point the locomotion steps to: how far the ground lies
    // below it (2t - 1; 1 when missed), where, and the body and triangle hit.
    bool m_bGroundCast = false;
    bool m_bGroundHit = false;
    float m_fGroundHeight = 0.0f;
    VnVector4 m_vGroundPoint{0.0f, 0.0f, 0.0f, 0.0f};
    VnCollisionObject* m_pFloorObject = nullptr;
    const VnCollisionTriangle* m_pFloorTriangle = nullptr;
    // Rays 3 and 4: the ground one and two metres ahead relative to the actor (negative below).
    float m_fDrop = 0.0f;
    float m_fDropAhead = 0.0f;
    float m_fSlope = 0.0f;
    // Ray 6: a wall ahead at knee height (its distance, -1 when none; its triangle's normal).
    bool m_bWallHit = false;
    float m_fWallDistance = -1.0f;
    bool m_bHasWallPart = false;
    VnVector4 m_vWallNormal{0.0f, 0.0f, 0.0f, 0.0f};
    VnCollisionObject* m_pWallObject = nullptr;
    const VnCollisionTriangle* m_pWallTriangle = nullptr;
    // Ray 5: the edge of a ledge ahead.
    float m_fLedgeDistance = kNone;
    // The frames of the wall and ledge triangles hit, for walls and ledges (surface flags 0xf00) only.
    VnActorContactFrame m_FloorFrame;
    VnActorContactFrame m_WallFrame;
    VnActorContactFrame m_LedgeFrame;
    // From the actor to the plane of a drop more than 1.1 m high beside the floor triangle.
    float m_fFloorEdgeDistance = kNone;
    VnCollisionObject* m_pLedgeObject = nullptr;
    const VnCollisionTriangle* m_pLedgeTriangle = nullptr;
    // The way ahead is blocked (a wall with no ground ahead, or ground more than 1.1 m up).
    bool m_bBlocked = false;
    // The nearest obstacle of the last eight proximity samples around the head.
    float m_fProximity = kNone;
    bool m_abFootDown[2] = {false, false};
    VnVector4 m_avFootPoint[2];
};

class VnSgActorRigidBodyNode;
class VnActorPhysicsListener;
class VnRayProbe;

// One persistent ray of the actor's probes: its segment, whether its two ends
// are set (it is cast only then), its last two hit flags and the physics
// manager's probe that casts it.
struct VnActorRay
{
    uint32_t m_bPreviousHit = 0;
    uint32_t m_bHit = 0;
    uint32_t m_bFromSet = 0;
    uint32_t m_bToSet = 0;
    uint32_t m_uiCategoryMask = 1;
    VnRayProbe* m_pProbe = nullptr; // owned
    VnVector4 m_vFrom{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vTo{0.0f, 0.0f, 0.0f, 0.0f};

    bool IsSet() const { return m_bFromSet && m_bToSet; }
};

// The rays' slots.
enum VnActorRaySlot : uint32_t
{
    VN_ACTOR_RAY_GROUND = 0,
    VN_ACTOR_RAY_LEFT_FOOT = 1,
    VN_ACTOR_RAY_RIGHT_FOOT = 2,
    VN_ACTOR_RAY_AHEAD_1 = 3,
    VN_ACTOR_RAY_AHEAD_2 = 4,
    VN_ACTOR_RAY_LEDGE = 5,
    VN_ACTOR_RAY_WALL = 6,
    VN_ACTOR_RAY_PROXIMITY = 7,
    VN_ACTOR_RAY_COUNT = 8,
};

// A contact that may push the actor in the current sub-step.
struct VnActorContact
{
    VnVector4 m_vPoint{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vNormal{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fDepth = 0.0f;
};

// The actor's physics record (VnActorPhysics): its switches and sizes, and the
// collision body the physics manager drives along the locomotion's movement
// (VnActorBody.cpp).
class VnActorPhysics
{
public:
    explicit VnActorPhysics(VnSgActorNode* pActor) : m_pActor(pActor) {}
    ~VnActorPhysics();
    VnActorPhysics(const VnActorPhysics&) = delete;
    VnActorPhysics& operator=(const VnActorPhysics&) = delete;

    // Makes body and listener through the physics manager (none without one).
    void CreateBody();
    // Takes body and listener out of the physics manager and deletes them.
    void ReleaseBody();
    void SetCapsuleSize(bool bStealth);
    // Puts the body back at the actor and stops it.
    void SyncBodyToActor();
    // Switches the collision (the walls) on or off; a change puts the body back at the actor.
    void SetCollision(bool bOn);
    // The actor takes part in physics frames at all.
    bool TakesPart() const;
    // ... and answers actor contacts.
    bool IsResponding() const;
    // The physics frame's hooks (listener and body).
    void OnFrameBegin();
    void OnFrameEnd();
    void PreStep();
    void OnContactManifold(VnContactManifold& manifold);
    void PostStep();

    VnSgActorNode* m_pActor;
    VnSgActorRigidBodyNode* m_pBody = nullptr;
    VnActorPhysicsListener* m_pListener = nullptr;
    std::vector<VnActorContact> m_Contacts;
    VnVector4 m_vCorrection{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vBodyPosition{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vPushMin{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vPushMax{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vSavedPushMin{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vSavedPushMax{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vMovement{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vBodyTarget{0.0f, 0.0f, 0.0f, 0.0f};
    // The entity's world translation when the physics frame began.
    VnVector4 m_vFrameStart{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_uiSubSteps = 0;
    VnVector4 m_vBodyOffset{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fCapsuleRadius = 0.5f;
    uint32_t PhysicsCollision = 1;
    uint32_t PhysicsResponse = 1;
    float BlockTestRadius = 0.75f;
    float WallStartStopDistance = 1.5f;
    float SlopeStartDistance = 0.25f;
    float m_fCapsuleHeight = 1.8f;
    float m_fCapsuleOffsetHeight = 0.5f;
    bool m_bHasFootProbes = false;
    // The eight rays (VnActorProbes.cpp), made once a physics manager exists.
    bool MakeRays();
    void ReleaseRays();
    void ResetRay(VnActorRay& ray);
    void CastRay(VnActorRay& ray);
    // The ray's ends are set and its probe reports the hit.
    bool RayHit(const VnActorRay& ray) const;
    bool m_bRaysMade = false;
    // The record's ray count, 0 until the rays are made and 8 after: the foot-probe setting the foes test
    // (a foot's ray is cast only once they exist).
    uint32_t GetRayCount() const { return m_bRaysMade ? VN_ACTOR_RAY_COUNT : 0u; }
    // The foot's ray (0 left, 1 right) hit in its last cast and not in the cast before: the foot has just come down.
    bool IsFootJustDown(int iFoot) const
    {
        const VnActorRay& ray = m_aRays[VN_ACTOR_RAY_LEFT_FOOT + (iFoot ? 1 : 0)];
        return ray.m_bHit && !ray.m_bPreviousHit;
    }
    VnActorRay m_aRays[VN_ACTOR_RAY_COUNT];
    // The last eight proximity samples and where the next one goes.
    float m_afProximity[8] = {3.4028235e37f, 3.4028235e37f, 3.4028235e37f, 3.4028235e37f,
                              3.4028235e37f, 3.4028235e37f, 3.4028235e37f, 3.4028235e37f};
    uint32_t m_uiProximityWrite = 0;
    // The "Foot_L" and "Foot_R" channels of the entity's animator (-1 until found).
    int32_t m_aiFootChannel[2] = {-1, -1};
    VnActorProbeResults m_current;
    VnActorProbeResults m_previous;
};

// The physics settings record of the actor definition.
struct VnActorPhysicsSettings
{
    const void* m_pOwner = nullptr;
    uint32_t MasterPhysicsCollisionEnabled = 1;
    uint32_t GiveActorCollision = 0;
    uint32_t RecieveActorCollision = 0;
    uint32_t ActorCollisionResponseType = 1; // "NONE", "HARD", "SOFT"
};
