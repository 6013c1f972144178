// The arcade layer over the simulated car: it holds the wheels to the road
// except where the road allows a jump, reacts to landings, lets its owner
// knock it about with queued impulses (spin-outs and launches), levels the
// car in the air and rights it after a roll, turns its velocity with the
// steering, applies its own gravity, overrides the driver while knocked out
// and fades the engine's torque on request. Reactions are short animations
// played through the slots' players; a slot without one never plays.
#pragma once

#include <cstdint>
#include <memory>

#include "physics/VnRayProbe.h"
#include "physics/vehicles/VehicleBody.h"

class VnDefNode;
class VehicleReactionAnim;

// The reactions, by priority (the lower the index the higher).
enum VehicleReaction : int32_t
{
    VN_REACTION_SPINOUT_BIG = 0,
    VN_REACTION_SPINOUT_SMALL = 1,
    VN_REACTION_BIG_HIT = 2,
    VN_REACTION_MEDIUM_HIT_LEFT = 7,
    VN_REACTION_MEDIUM_HIT_RIGHT = 8,
    VN_REACTION_TALK = 15,
    VN_REACTION_COBBLES = 16,
    VN_REACTION_DIRT = 17,
    VN_REACTION_NONE = 18,
};
inline constexpr int32_t VN_REACTION_SLOTS = 18;

// What a reaction slot plays: the animation stream of the reaction's instance
// (the program binds the authored animations; tests use a stand-in).
class VehicleReactionPlayer
{
public:
    virtual ~VehicleReactionPlayer() = default;
    virtual bool IsPlaying() const = 0;
    // From the start, looping or not, at speed 1.
    virtual void Start(bool bLoop) = 0;
    virtual void Stop() = 0;
    // A running loop ends at the end of its cycle.
    virtual void EndLoop() = 0;
    // Seconds since the start and the length of one cycle.
    virtual float GetElapsed() const = 0;
    virtual float GetDuration() const = 0;
    virtual float GetSpeed() const { return 1.0f; }
    // The playback speed of a running reaction.
    virtual void SetSpeed(float) {}
};

// The recorded frame of the arcade car: the vehicle's frame and one packed
// word (the reaction to replay, the owner's values, the knocked-out flag).
class VehicleActorFrame : public VehicleFrame
{
public:
    uint32_t GetSize() const override { return 68; }
    uint32_t GetWordCount() const override { return 3; }
    uint32_t& Word(uint32_t uiIndex) override { return uiIndex < 2 ? VehicleFrame::Word(uiIndex) : m_uiActorWord; }

    uint32_t m_uiActorWord = 0;
};

class VehicleActorBody : public VehicleBody
{
public:
    VehicleActorBody();
    ~VehicleActorBody() override;

    // --- overrides ---
    void OnBroadphaseChanged(CollisionQuery* pWorld, bool bOn) override;
    void AddOwnContacts(CollisionQuery* pWorld) override;
    void PreStep(float fDt) override;
    void ApplyGravity(float fDt) override;
    void UpdateState(float fDt) override;
    void BuildCollisionShape(VnSgNode* pEntity) override;
    void PlaceOnGround(int32_t bSnap) override;
    void ApplyInputs() override;
    void UpdateGroundContact(float fDt) override;
    void PostWheelForces(float fDt) override;
    void CreateWheels() override;
    VehicleActorSwitches GetActorSwitches() const override;
    void SetActorSwitches(const VehicleActorSwitches& s) override;
    uint32_t GetBarrierContacts() const override { return m_bBarrierContacts; }
    VehicleActorBody* AsVehicleActor() override { return this; }
    void DebugRender(bool bShowState) override;
    // The arcade car's own tuning lines (jump allowance, impact, air time, reaction, ground).
    virtual int32_t DebugText();
    void OnPrepareManifold(VnContactManifold& manifold) override;
    void OnContactPreSolve(VnContactPoint& point, VnSgBodyNode* pA, VnSgBodyNode* pB, float fDt) override;
    void OnContactPostSolve(VnContactPoint& point, VnSgBodyNode* pA, VnSgBodyNode* pB, float fDt) override;
    void OnContactManifold(VnContactManifold& manifold) override;

    // --- recording ---
    VnPhysicsFrame* AllocateFrames(uint32_t uiCount) override;
    void FreeFrames(VnPhysicsFrame** ppFrames) override;
    VnPhysicsFrame* GetFrame(VnPhysicsFrame* pFrames, uint32_t uiIndex) override;
    void RecordFrame(VnPhysicsFrame& frame) override;
    void ApplyInterpolatedFrame(const VnPhysicsFrame& a, const VnPhysicsFrame& b, float t) override;

    // --- reactions ---
    // The slot's player (not owned; null: the slot never plays).
    void SetReactionPlayer(int32_t iIndex, VehicleReactionPlayer* pPlayer);
    // Binds the slot to an authored reaction: an instance of the definition is
    // made under the attached node (first child the animation stream, next the
    // transform on the rig channel that moves the car). Nothing without a
    // definition or an attached node; a definition without a stream leaves the
    // slot silent.
    virtual void SetReactionAnim(int32_t iIndex, VnDefNode* pDefinition);
    // The current reaction's offset of the visual; false without a bound
    // animation playing as the current reaction.
    bool GetReactionOffset(VnMatrix44& out) const;
    // The bound animation of a slot, or null.
    const VehicleReactionAnim* GetReactionAnim(int32_t iIndex) const;
    // The vehicle's own placement of the visual, then the reaction's offset on top.
    void SyncTransformFromState() override;
    virtual void ForceReaction(int32_t iIndex);
    virtual void StopReaction();
    virtual int32_t GetReaction() const { return m_iReaction; }
    void PlayReaction(int32_t iIndex);
    void PlayReactionByPriority(int32_t iIndex);
    void PlaySurfaceLoop(int32_t iIndex, bool bActive, float fMph);
    void EndFinishedReaction();
    static const char* GetReactionName(uint32_t uiIndex);

    // --- knocks ---
    virtual int32_t ApplyImpulseAtPoint(const VnVector4& force, const VnVector4& point);
    virtual int32_t SpinOut();
    virtual int32_t Launch();

    // --- switches and owner values ---
    virtual void SetReactionsEnabled(uint32_t b) { m_bReactionsEnabled = b; }
    virtual void SetAutoLevel(uint32_t b) { m_bAutoLevel = b; }
    virtual void SetContactKinds(uint32_t b) { m_bContactKinds = b; }
    virtual void SetUseJumpHeight(uint32_t b) { m_bUseJumpHeight = b; }
    virtual void SetTurnHandbrake(float f) { m_fTurnHandbrake = f; }
    virtual void SetTurnNormal(float f) { m_fTurnNormal = f; }
    virtual void SetTurnBase(float f) { m_fTurnBase = f; }
    virtual void SetMaxCanLeaveGround(float f) { m_fMaxCanLeaveGround = f; }
    virtual void SetListener(VehicleListener* p)
    {
        m_pListener = p;
        m_pVehicleListener = p;
    }
    virtual void SetBarrierContacts(uint32_t b) { m_bBarrierContacts = b; }
    // The owner's six values (stored and recorded, never read by the car), 1 to 6.
    virtual void SetUser1(uint32_t v) { m_uiUser[0] = v; }
    virtual void SetUser2(uint32_t v) { m_uiUser[1] = v; }
    virtual void SetUser3(uint32_t v) { m_uiUser[2] = v; }
    virtual void SetUser4(uint32_t v) { m_uiUser[3] = v; }
    virtual void SetUser5(uint32_t v) { m_uiUser[4] = v; }
    virtual void SetUser6(uint32_t v) { m_uiUser[5] = v; }
    virtual uint32_t GetReactionsEnabled() const { return m_bReactionsEnabled; }
    virtual uint32_t GetAutoLevel() const { return m_bAutoLevel; }
    virtual uint32_t GetContactKinds() const { return m_bContactKinds; }
    virtual uint32_t GetUseJumpHeight() const { return m_bUseJumpHeight; }
    virtual float GetTurnHandbrake() const { return m_fTurnHandbrake; }
    virtual float GetTurnNormal() const { return m_fTurnNormal; }
    virtual uint32_t GetUser1() const { return m_uiUser[0]; }
    virtual uint32_t GetUser2() const { return m_uiUser[1]; }
    virtual uint32_t GetUser3() const { return m_uiUser[2]; }
    virtual uint32_t GetUser4() const { return m_uiUser[3]; }
    virtual uint32_t GetUser5() const { return m_uiUser[4]; }
    virtual uint32_t GetUser6() const { return m_uiUser[5]; }
    virtual uint32_t IsKnockedOut() const { return m_bKnockedOut; }
    virtual uint32_t IsRolled() const { return m_iRollState != 0 ? 1 : 0; }
    virtual float GetBoxHalfHeight() const { return m_fBoxHalfHeight; }
    virtual float GetAirYDelta() const { return m_fAirYDelta; }
    virtual void StartTorqueFade();
    virtual void StopTorqueFade()
    {
        m_iTorqueFadeBand = 9;
        m_fTorqueFadeTime = 0.0f;
    }
    virtual int32_t GetTorqueFadeBand() const { return m_iTorqueFadeBand; }

    // The actor reset (after placing on the ground).
    void ActorReset();
    void ClearImpulseState();

    float m_fAirTime = 0.0f;
    float m_fAirYDelta = 0.0f;
    float m_fTurnHandbrake = 0.5f;
    float m_fTurnNormal = 0.0f;
    float m_fTurnBase = 0.0f;
    float m_fImpactVel = 0.0f;
    float m_fImpactAngle = 0.0f; // degrees
    VnVector4 m_vPrevSlideNormal{0, 0, 0};
    VnVector4 m_vSlideNormal{0, 0, 0};
    float m_fSlidePending = 0.0f;
    VnVector4 m_vSlideContactNormal{0, 0, 0};
    float m_fSlideScore = 0.0f;
    float m_fSlideMemory = 0.0f;
    float m_fHitCooldown = 0.0f;
    uint32_t m_uiTouchedCategories = 0;
    VnVector4 m_vPendingForce{0, 0, 0};
    VnVector4 m_vPendingOffset{0, 0, 0};
    uint32_t m_bImpulsePending = 0;
    uint32_t m_bKnockedOut = 0;
    uint32_t m_bLaunched = 0;
    float m_fLaunchRestTime = 0.0f;
    uint32_t m_bRollRecovery = 1;
    int32_t m_iRollState = 0;
    float m_fMaxCanLeaveGround = 1000000.0f;
    float m_fJumpHeight = 0.0f;
    float m_fJumpTimer = 0.0f;
    VnVector4 m_vFrontPoint{0, 0, 0};
    float m_fBoxHalfHeight = 1.0f;
    VnRayProbe m_FrontProbe;
    VnRayProbe m_DownProbe;
    VehicleReactionPlayer* m_apReactions[VN_REACTION_SLOTS] = {};
    std::unique_ptr<VehicleReactionAnim> m_apReactionAnims[VN_REACTION_SLOTS];
    int32_t m_iReaction = VN_REACTION_NONE;
    uint32_t m_uiUser[6] = {0, 0, 0, 0, 0, 0};
    VehicleListener* m_pListener = nullptr;
    uint32_t m_bReactionsEnabled = 1;
    uint32_t m_bAutoLevel = 1;
    uint32_t m_bContactKinds = 1;
    uint32_t m_bUseJumpHeight = 1;
    uint32_t m_bBarrierContacts = 1;
    int32_t m_iTorqueFadeBand = 9;
    float m_fTorqueFadeTime = 0.0f;
    VnVector4 m_vBarrierPush{0, 0, 0};
    uint32_t m_bBarrierPushPending = 0;
    bool m_bShowDebugText = false;

    // --- the steps of the per-step update and the world hook ---
    void UpdateTorqueFade(float fDt);
    void ApplyVehicleGravity();
    void SteerVelocity(float fDt);
    void UpdateSurfaceLoops();
    void ProbeFront();
    void HoldWheelsToGround(CollisionQuery* pWorld);
    void CheckLanding(float fDt);
    int32_t QueueImpulse(const VnVector4& force, const VnVector4& point);
    void SettleAfterImpulse(float fDt);
    void ClampSpin();
    void AutoLevel(float fDt);
    void RecoverRoll();
    void ClassifyContacts(VnContactManifold& manifold);
    void HitCar(VnContactPoint& point, VnSgBodyNode* pThem);
    void ImpactWall(VnContactPoint& point, const VnVector4& n, bool bWeAreA, VnSgBodyNode* pThem);
    void SlideAlongWall(const VnVector4& n);
    void GlanceOffWall(VnContactPoint& point, const VnVector4& n);

private:
    void StopSlot(int32_t iIndex);
    void StartSlot(int32_t iIndex, bool bLoop);
    bool ReactionsBlocked() const;
    void Wake();
};
