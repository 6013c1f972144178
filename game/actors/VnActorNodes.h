// The actor pair: VnDefActorNode (class id VARD) holds the authored settings
// of a kind of character; VnSgActorNode (VARS) is the placed character, a
// child of the entity node it moves and shows. The instance owns its physics
// record, perception component, two state machines, control records, head
// look-at state and interaction focus; scripts address it as the actor.
//
// Its parts live in files of their own: the life cycle here
// (VnActorNodes.cpp), the per-frame update (VnActorUpdate.cpp), the
// operations for scripts and game code (VnActorOperations.cpp), the debug
// drawing (VnActorDebugRender.cpp), the head look-at (VnActorLookAt.cpp) and
// the interaction focus (VnActorFocus.cpp).
//
// Bad data never brings an actor down: a record naming a missing entity,
// animator or controller, or a property out of range, gives one message naming
// the actor, and the actor stays inert or keeps its last good state.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"
#include "core/log/VnLog.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/scene/VnSgNode.h"
#include "game/actors/VnActorDialogue.h"
#include "game/actors/VnActorInventory.h"
#include "game/actors/VnActorMovement.h"
#include "game/actors/VnActorObjectives.h"
#include "game/actors/VnActorPerception.h"
#include "game/actors/VnActorRecords.h"
#include "game/actors/VnActorStateMachine.h"
#include "game/actors/VnActorVisibility.h"
#include "game/actors/VnScriptCallback.h"
#include "game/actors/VnSpring.h"
#include "render/scene/entities/VnSgEntityNode.h"

class VnActorPath;
class VnSgAnimatorNode;
class VnSgAnimControllerNode;
class VnSgTransformNode;

enum VnActorRelationship : uint32_t
{
    ACTOR_FRIEND = 0,
    ACTOR_FOE = 1,
    ACTOR_NEUTRAL = 2,
};

enum VnActorType : uint32_t
{
    ACTOR_HUMAN_CONTROLLED = 0,
    ACTOR_NPC = 1,
};

// InCutscene
enum VnActorCutscene : uint32_t
{
    ACTOR_CUTSCENE_NONE = 0,
    ACTOR_CUTSCENE_ACTIVE = 1,
    ACTOR_CUTSCENE_PASSIVE = 2,
};

// ActorDeathCause
enum ActorDeathCause : uint32_t
{
    ACTOR_DEATH_OTHER = 0,
    ACTOR_DEATH_BEAM = 1,
    ACTOR_DEATH_ELECTRIC = 2,
    ACTOR_DEATH_VENOM = 3,
    ACTOR_DEATH_EXPLOSION = 4,
};

// Bits of the instance's debug flags.
enum VnActorDebugFlag : uint32_t
{
    ACTOR_DEBUG_SENSOR_FIRST = 0, // bits 0 to 5: the six sensors
    ACTOR_DEBUG_PHYSICS = 1u << 6,
    ACTOR_DEBUG_STATE = 1u << 7,
    ACTOR_DEBUG_RAYS = 1u << 8,
    ACTOR_DEBUG_SPEED = 1u << 9,
    ACTOR_DEBUG_ANIM_MOTION = 1u << 10,
    ACTOR_DEBUG_IK = 1u << 11,
    ACTOR_DEBUG_READOUT =
        ACTOR_DEBUG_STATE | ACTOR_DEBUG_RAYS | ACTOR_DEBUG_SPEED | ACTOR_DEBUG_ANIM_MOTION | ACTOR_DEBUG_IK,
};

// The angle limits of the head look-at.
constexpr float VN_ACTOR_NECK_CONE_DEGREES = 35.0f;
constexpr float VN_ACTOR_LOOK_AWAY_DEGREES = 85.0f;

class VnDefActorNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefActorNode)

public:
    VnDefActorNode();

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // A "VnSgActorNode" made through the application, initialised from this definition.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    uint32_t m_uiRelationshipToHumanPlayer = ACTOR_FRIEND;
    VnActorSensorDef m_aSensors[VN_ACTOR_SENSOR_COUNT];
    uint32_t m_ActorType = ACTOR_HUMAN_CONTROLLED;
    int32_t StartUp_Behaviour = 10; // WAIT
    VnVector4 m_vCamLookatOffset{0.0f, 1.75f, 0.0f, 0.0f};
    float m_fRunThresholdForAudioFootDowns = 0.7f;
    float FootDownDistance = 0.16f;
    float MaxSpeedMps = 6.0f;
    float AnimDepthRestSpeed = 0.5f;
    float AnimDepthTimeToRest = 2.0f;
    float AnimDepthAccellerationMul = 1.0f;
    float AnimDepthDeccellerationMul = 1.0f;
    uint32_t AnimMotionAllowSliding = 0;
    uint32_t AnimDepthMode = 1; // "LINEAR", "SPEEDMATCH", "UNIT"
    float LinearAnimDepthSpeedMultiplier = 1.0f;
    VnActorPhysicsSettings m_Physics;
    float m_fSlopeLimitDegrees = 50.0f;
    float TurnSpeed = 5.0f;
    uint32_t StickToFloorEnabled = 1;
    uint32_t GravityEnabled = 1;
    uint32_t AutoTraverseActionsEnabled = 1;
    uint32_t StopAtLedge = 1;
    uint32_t SlowForWalls = 1;
    uint32_t TurnOnSpotAnimsEnabled = 1;
    float TurnOnSpotAnimsTheshold = 5.0f;
    float AccellerationStrength = 4.0f;
    float DecellerationStrength = 12.0f;
    float StickToGroundHeight = 0.1f;
    float StickToGroundLerp = 0.25f;
    float StickToGroundOffset = 0.0f;
    float CameraFadeOutRadiusInner = 0.35f;
    float CameraFadeOutRadiusOutter = 0.55f;

protected:
    // An instance of the named type made by its manager, or by pfnNew without the manager (a tool, a test),
    // initialised from this definition with the actor record applied.
    int CreateActorInstance(const char* pcTypeName, VnSgActorNode* (*pfnNew)(), VnTNodeRef<VnSgNode>& out,
                            uint32_t uiKey, const char* pcName, VnSgNode* pParent, int iCreateChildren);
};

class VnSgActorNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgActorNode)

public:
    VnSgActorNode();
    ~VnSgActorNode() override;

    // --- node operations overridden (VnActorNodes.cpp) ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    // The machines, the sensors, the dialogue sound and the scene binding; 0 without a definition.
    int OnInit() override;
    int Reset() override;
    void OnPostLoad() override;
    void OnDetach() override;
    // VnActorDebugRender.cpp
    void DebugRender() override;
    // The locomotion's read-out while "DebugSpeed" is set: the entity's axes, its facing and move directions, the
    // depth state's speed table as lines and a graph with the target, current and actual speeds, the state's
    // animations with their root steps, and the speeds per second and per frame.
    void DebugRenderLocomotion();
    // VnActorUpdate.cpp
    void Update() override;
    // The driving actor's locomotion step, after its animator's update.
    void OnPostUpdate(VnNodeBase* pNode) override;
    void OnMessage(VnMessage& message) override;

    // --- the actor's own virtual operations ---
    virtual void ApplySlowForWalls();
    virtual const VnActorControlInput& SetControlInput(const VnActorControlInput& input);
    virtual void SetBehaviour(const char* pcName);
    virtual void Teleport(VnNodeBase* pTarget);
    virtual void SetMoveTime(float fSeconds);
    virtual void SetTarget(VnNodeBase* pNode);
    virtual void Fire();
    virtual void OnStartActiveCutScene();
    virtual void OnEndActiveCutScene();
    virtual void SetEntityAlpha(float fAlpha);

    VnActorInventory* GetInventory() const { return m_pInventory.get(); }
    VnActorObjectives* GetObjectives() const { return m_pObjectives.get(); }

    // --- life cycle ---
    void ApplyDefinition(const VnDefActorNode& definition);
    // 0 when the actor has no parent or no animation controller was found.
    int BindSceneNodes();

    // --- per frame (VnActorUpdate.cpp) ---
    void UpdateStateMachines();
    // --- the actor's roles, each with its state and operations ---
    // Speeds, facing, the frame's step, the fall (VnActorLocomotion.cpp).
    VnActorMovement& Movement() { return m_movement; }
    const VnActorMovement& Movement() const { return m_movement; }
    // Line of sight, the head look-at, the interaction focus (VnActorSensors.cpp, VnActorLookAt.cpp, VnActorFocus.cpp).
    VnActorPerception& Perception() { return m_perception; }
    const VnActorPerception& Perception() const { return m_perception; }
    // The entities and the invisibility fade (VnActorVisibility.cpp).
    VnActorVisibility& Visibility() { return m_visibility; }
    const VnActorVisibility& Visibility() const { return m_visibility; }
    // The alert, stealth, the scripts' speeds and follow distances, the targets (VnActorPerception.cpp).
    VnActorAIManager& AI() { return m_AI; }
    const VnActorAIManager& AI() const { return m_AI; }
    // The line in play and the subtitle the player may skip (VnActorDialogue.cpp).
    VnActorDialogue& Dialogue() { return m_dialogue; }
    const VnActorDialogue& Dialogue() const { return m_dialogue; }
    // The entity's world Z axis, normalised.
    VnVector4 GetForward() const;

    // --- environment probes (VnActorProbes.cpp) ---
    // The wall, drop and ledge rays ahead of the actor into this frame's probe results.
    void ProbeSurroundings();
    // Casts the rays under the feet, and sends a footstep to the navigation
    // manager's footstep channel for each foot that has just touched down.
    void ProbeFeet();
    void SendFootsteps();
    // Slows the player at the edge of a ledge; returns 0.
    int ApplyStopAtLedge();
    // The traversal tests on this frame's probe results: a wall ahead to climb
    // one metre up, a ledge ahead to drop one metre down (VnActorTraversal.cpp).
    bool CanClimb() const;
    bool CanDrop() const;
    void DrawProbes();
    void SetCallback(VnNodeBase* pScriptNode, const char* pcFunction);
    // Calls the scripted animation's callback once.
    void RunAnimationCallback();

    // --- operations (VnActorOperations.cpp) ---
    const char* GetBehaviour() const;
    void TeleportToOrigin();
    void Die(const char* pcCause);
    void PlayAnim(VnNodeBase* pAnimation, float fSpeed, float fBlendIn, float fBlendOut);
    void PlayAnimBase(VnNodeBase* pAnimation, float fSpeed, float fBlendIn, float fBlendOut);
    void PlayAnimFacial(VnNodeBase* pAnimation, float fSpeed, float fBlendIn, float fBlendOut);
    void DisableAnimLoop();
    void StopAnim(float fBlend);
    void StopAnimBase(float fBlend);
    void StopAnimFacial(float fBlend);
    // The animator's CUTSCENE queue stopped at once, the scripted animation released and its callback run.
    void StopScriptedAnim();
    void Face(float fDuration);
    void EnterStealth();
    void ExitStealth();
    // Checks the pause (a foe's, not negative) and hands it to the foe's controller through StorePatrolPauseTime.
    void SetPatrolPauseTime(float fSeconds);
    // The foe kinds keep a checked patrol pause in their controller; a plain actor has none.
    virtual void StorePatrolPauseTime(float) {}
    bool IsDetected() const;
    VnSgTransformNode* GetTransform() const;
    void SwitchBehaviour(int32_t iId);
    void RevertToSavedBehaviour();
    // Returns the local matrix written, or null.
    const VnMatrix44* PlaceAt(const VnMatrix44& world);
    void SetEntityPosition(const VnVector4& position);
    void GetHeadMatrix(VnMatrix44& out) const;
    static void TriggerDialogue(VnSgActorNode* pActor, const char* pcEvent, bool bForce);
    // The destination counts the source's node when that node is an actor, else is null; the destination.
    static VnTNodeRef<VnSgActorNode>& CastRef(const VnNodeRef& source, VnTNodeRef<VnSgActorNode>& destination);
    void TriggerPlayerDialogue(const char* pcEvent);
    void PlayMusicCue(const char* pcTag);
    VnSgActorNode* FindSensorTarget(const int* piSensors, int iCount) const;
    bool IsAnySensorActive(const int* piSensors, int iCount) const;
    bool IsAnySensorTriggered(const int* piSensors, int iCount) const;
    float GetBearingTo(const VnVector4& point) const;
    float GetBearingToNode(VnNodeBase* pNode) const;
    void SetFacingDirection(const VnVector4& direction);
    void MoveInDirection(const VnVector4& direction, float fSpeed);
    // TargetSpeedMps, CurrentSpeedMps and the speed spring's rate 0, no move direction.
    void StopMotion();

    // --- path planning (VnActorPath.cpp) ---
    // Plans from the actor's position to the point; 1 when the path can be followed.
    int PlanPathTo(VnActorPath& path, const VnVector4& target);

    // --- reading the scene ---
    VnSgEntityNode* GetEntity() const;
    VnSgTransformNode* GetEntityTransform() const;
    VnSgAnimatorNode* GetAnimator() const;
    VnSgAnimControllerNode* GetAnimController() const;
    // The world matrix of a rig channel (current frame buffer, parent applied);
    // the identity when it is out of range or has none this frame.
    VnMatrix44 GetChannelWorldMatrix(int32_t iChannel) const;
    // The entity's world matrix (current frame buffer), the identity without one.
    VnMatrix44 GetEntityWorldMatrix() const;
    bool IsKroval() const;
    const VnDefActorNode* GetActorDefinition() const;
    // Reports through the script host's reporter: the text, then " (<name>)" and a new line.
    void ReportError(const char* pcFormat, ...) const VN_PRINTF_FORMAT(2, 3);

    // --- the switches the scripts, the foes and the rules turn (0 or 1; the properties carry the field names) ---
    // The animation's root motion moves the actor.
    uint32_t GetAnimMotion() const { return AnimMotion; }
    void SetAnimMotion(uint32_t uiOn) { AnimMotion = uiOn; }
    uint32_t GetGravity() const { return Gravity; }
    void SetGravity(uint32_t uiOn) { Gravity = uiOn; }
    uint32_t GetStickToFloor() const { return StickToFloor; }
    void SetStickToFloor(uint32_t uiOn) { StickToFloor = uiOn; }
    // Steps, ledges and gaps met while walking are taken on their own.
    uint32_t GetAutoTraverse() const { return AutoTraverseActionsEnabled; }
    void SetAutoTraverse(uint32_t uiOn) { AutoTraverseActionsEnabled = uiOn; }
    // The actor may wobble at a ledge's edge.
    uint32_t GetTeeter() const { return m_bTeeter; }
    void SetTeeter(uint32_t uiOn) { m_bTeeter = uiOn; }
    uint32_t GetTurnOnSpot() const { return m_bTurnOnSpot; }
    void SetTurnOnSpot(uint32_t uiOn) { m_bTurnOnSpot = uiOn; }
    // Human-controlled or not this moment (the type it started as is m_ActorType).
    uint32_t GetCurrentActorType() const { return Current_ActorType; }
    void SetCurrentActorType(uint32_t uiType) { Current_ActorType = uiType; }
    // ACTOR_CUTSCENE_NONE, _ACTIVE or _PASSIVE.
    uint32_t GetCutscene() const { return InCutscene; }
    void SetCutscene(uint32_t uiState) { InCutscene = uiState; }
    // The foe controller that drives this actor, if any.
    void* GetFoeController() const { return m_FoeController; }
    void SetFoeController(void* pController) { m_FoeController = pController; }

    // --- members (the properties carry their names) ---
    VnActorPhysics m_Physics;
    uint32_t m_uiControlMethod = 0;
    int32_t m_iMoveStateIndex = 0;
    VnNodeRef m_AnimController;
    VnNodeRef m_Entity;
    // The carried items and their ring screen; null when the game has no inventory.
    std::unique_ptr<VnActorInventory> m_pInventory;
    // The actor's own objectives; null when the game keeps none.
    std::unique_ptr<VnActorObjectives> m_pObjectives;
    VnNodeRef m_ActorCamera;
    uint32_t m_uiDebugFlags = 0;
    uint32_t m_uiDeathCause = ACTOR_DEATH_OTHER;
    uint32_t m_ActorType = ACTOR_HUMAN_CONTROLLED;
    uint32_t ReturnToOriginOnLoad = 0;
    VnActorControlInput m_ControlInput;
    VnActorControlInput m_PrevControlInput;
    int32_t m_iHeadChannel = -1;
    int32_t m_iTorsoChannel = -1;
    int32_t m_iNeckChannel = -1;
    uint32_t m_uiRelationshipToHumanPlayer = ACTOR_FRIEND;
    ActorStateMachine m_ActionMachine;
    ActorStateMachine m_BehaviourMachine;
    int32_t Start_Behaviour = 1;
    int32_t SaveGame_Behaviour = 1;
    int32_t Current_Behaviour = 1;
    VnScriptCallback m_animCallback;
    VnNodeRef m_ScriptedAnim;
    float m_fFaceTime = 0.0f;
    // How long the player has stood still or moved (the behaviours write them).
    float m_fIdleTime = 0.0f;
    float m_fMoveTime = 0.0f;
    VnVector4 CamLookat{0.0f, 1.75f, 0.0f, 0.0f};
    uint32_t StopAtLedge = 1;
    uint32_t SlowForWalls = 1;
    // The wall slow-down's debug value: -1 before the wall test, 30 once a distance is known.
    float m_fWallDebugValue = -1.0f;
    // The read-out panel's height (pixels).
    float m_fDebugPanelHeight = 400.0f;

private:
    uint32_t Current_ActorType = ACTOR_HUMAN_CONTROLLED;
    uint32_t AnimMotion = 1;
    uint32_t Gravity = 1;
    uint32_t StickToFloor = 1;
    uint32_t AutoTraverseActionsEnabled = 1;
    uint32_t m_bTurnOnSpot = 1;
    uint32_t m_bTeeter = 1;
    void* m_FoeController = nullptr;
    uint32_t InCutscene = ACTOR_CUTSCENE_NONE;
    VnActorAIManager m_AI;
    VnActorMovement m_movement{*this};
    VnActorPerception m_perception{*this};
    VnActorVisibility m_visibility;
    VnActorDialogue m_dialogue{*this};
    // Facing from a world Z axis, normalised by the usual rules.
    void TakeFacingFrom(const VnMatrix44& world);
    // One message per kind of refused record (the actor stays inert).
    VnLogOnce m_refusals;
    // Set by the first post-load: binding reports what it misses only once the level is complete.
    bool m_bLoaded = false;
    friend class VnActorDefinitionCheck;
};

// The actor's name for messages: "NoName" without one.
const char* VnActorName(const VnNodeBase* pNode);
// Normalises x, y, z in place unless the squared length is below
// 1.4210855e-14 or the length at most 1.1920929e-7 (then it stays as it is).
void VnActorNormalise(VnVector4& v);
// The vector with w 0, normalised so.
VnVector4 VnActorUnit(VnVector4 v);
// Its level part (y 0 as well), normalised so.
VnVector4 VnActorLevelUnit(VnVector4 v);
