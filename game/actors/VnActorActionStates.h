// The action states of the actor's action machine: the bodily action that
// plays right now. RESTING is the bottom, MOVING the walk in which the
// locomotion moves the actor (with turns on the spot), and the others play
// one state of the animation controller and pop themselves once it has
// ended. An animation the controller does not know makes the action pop at
// once, so a badly named action never holds the actor.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "game/actors/VnActorStateMachine.h"

class VnAnimControllerState;
class VnSgActorNode;

// Helpers the actions share (also for the behaviours and tests).
namespace vn_actor_actions
{
// Plays the state on the actor's controller; null without a controller or such a state.
VnAnimControllerState* Play(VnSgActorNode& actor, const char* pcState, uint32_t uiMode, float f1 = 1.0f);
// Neither waiting to start nor playing.
bool HasEnded(const VnAnimControllerState* pRecord);
// The state's definition is named with the text in it ("_Move" in "Hero_Move"); false for no state.
bool StateNameContains(const VnAnimControllerState* pState, const char* pcText);
} // namespace vn_actor_actions

class VnActorState_Action_RESTING : public VnActionStateOf<VnActorState_Action_RESTING, 0>
{
public:
    void OnEnter(VnActorStateBase*) override {}
};

class VnActorState_Action_MOVING : public VnActionStateOf<VnActorState_Action_MOVING, 1>
{
public:
    void Clear() override { m_pTurn = nullptr; }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnResume(int32_t iPoppedId) override;
    void OnSwitchRequest(int32_t iNewId) override;
    void Update() override;
    // From a metre above the actor: the direction the turn was asked toward and the forward it started from.
    void DebugRender() override;

    // The turn kind for a facing seen from the actor (fwd, side, both within
    // +-1) and the sine of the threshold angle; the scale is the turned share.
    static int32_t ChooseTurn(float fFwd, float fSide, float fThresholdSin, float& fScale);

    int32_t m_iTurn = 0;
    int32_t m_iChosen = 0;
    VnAnimControllerState* m_pTurn = nullptr;
    float m_fScale = 1.0f;
    VnVector4 m_vDesired{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vTurnForward{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fTurnTime = 0.0f;

private:
    void ForgetTurn();
    void StartTurn(VnSgActorNode& actor);
    void AdvanceTurn(VnSgActorNode& actor);
};

// An action that plays one animation state and pops once it has ended.
class VnActorSingleAnimAction : public VnActorStateBase
{
public:
    VnActorSingleAnimAction(int32_t iId, const char* pcState, uint32_t uiMode, bool bHoldStill)
        : VnActorStateBase(iId, ActorStateFamily::Action), m_pcState(pcState), m_uiMode(uiMode),
          m_bHoldStill(bHoldStill)
    {}
    void Clear() override { m_pRecord = nullptr; }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void Update() override;
    const char* GetAnimationName() const { return m_pcState; }
    void SetAnimationName(const char* pc) { m_pcState = pc; }

    VnAnimControllerState* m_pRecord = nullptr;

protected:
    const char* m_pcState;
    uint32_t m_uiMode;
    bool m_bHoldStill; // the actor stands while the animation plays
};

#define VN_ACTOR_SINGLE_ACTION(ClassName, Id, State, Mode, Still)                                                      \
    class ClassName : public VnActorSingleAnimAction                                                                   \
    {                                                                                                                  \
    public:                                                                                                            \
        ClassName() : VnActorSingleAnimAction(Id, State, Mode, Still) {}                                               \
        VnActorStateBase* CreateInstance() const override                                                              \
        {                                                                                                              \
            auto* p = new ClassName();                                                                                 \
            p->SetAnimationName(m_pcState);                                                                            \
            return p;                                                                                                  \
        }                                                                                                              \
    };

VN_ACTOR_SINGLE_ACTION(VnActorState_Action_STEP_BACK, 6, "MoveAway", 3, false)
VN_ACTOR_SINGLE_ACTION(VnActorState_Action_JUMP_2M, 20, "Jump_2m", 3, false)
VN_ACTOR_SINGLE_ACTION(VnActorState_Action_INTERACT_1M, 23, "Interact_1m", 3, true)
VN_ACTOR_SINGLE_ACTION(VnActorState_Action_STEP_LEFT, 2, "step_l", 3, false)
VN_ACTOR_SINGLE_ACTION(VnActorState_Action_STEP_RIGHT, 3, "step_r", 3, false)
VN_ACTOR_SINGLE_ACTION(VnActorState_Action_Turn90_L, 7, "turn90_left", 3, true)
VN_ACTOR_SINGLE_ACTION(VnActorState_Action_Turn90_R, 8, "turn90_right", 3, true)
VN_ACTOR_SINGLE_ACTION(VnActorState_Action_Turn180_L, 9, "turn180_left", 3, true)
VN_ACTOR_SINGLE_ACTION(VnActorState_Action_Turn180_R, 10, "turn180_right", 3, true)

#undef VN_ACTOR_SINGLE_ACTION

class VnActorState_Action_WOBBLE_FRONT : public VnActorSingleAnimAction
{
public:
    VnActorState_Action_WOBBLE_FRONT() : VnActorSingleAnimAction(11, "_TeeterOnEdge", 3, true) {}
    VnActorStateBase* CreateInstance() const override
    {
        auto* p = new VnActorState_Action_WOBBLE_FRONT();
        p->SetAnimationName(m_pcState);
        return p;
    }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;

private:
    uint32_t m_uiSavedAnimMotion = 1;
};

// Plays "_death" and then holds the stack busy for good.
class VnActorState_Action_DEATH : public VnActionStateOf<VnActorState_Action_DEATH, 27>
{
public:
    void Clear() override { m_pRecord = nullptr; }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void Update() override;
    VnAnimControllerState* m_pRecord = nullptr;
};

class VnActorState_Action_MoveToStealth : public VnActionStateOf<VnActorState_Action_MoveToStealth, 13>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void Update() override;
    VnAnimControllerState* m_pRecord = nullptr;
};

class VnActorState_Action_StealthToMove : public VnActionStateOf<VnActorState_Action_StealthToMove, 14>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void Update() override;
    VnAnimControllerState* m_pRecord = nullptr;

private:
    void Leave();
};

class VnActorState_Action_STEALTH : public VnActionStateOf<VnActorState_Action_STEALTH, 15>
{
public:
    void Clear() override { m_pCreep = nullptr; }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void Finish() override;
    void OnExit(VnActorStateBase* pNext) override;
    void OnResume(int32_t) override {}
    void Update() override;

    VnAnimControllerState* m_pCreep = nullptr;
    bool m_bExiting = false;
    float m_fExitTimer = 0.0f;
};

// The ledge actions (VnActorLedgeActions.cpp): slide to the ledge's start
// point, then climb up or drop down one metre on the animation the action
// below names, or straight to the end point without one. Without a ledge from
// the actor's probes they pop at once.
struct VnActorLedgeMove
{
    VnVector4 m_vStart{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vStartForward{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vEnd{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vPoint{0.0f, 0.0f, 0.0f, 0.0f};  // where the slide ends
    VnVector4 m_vFacing{0.0f, 0.0f, 0.0f, 0.0f}; // the drop's facing
    VnVector4 m_vExtent{0.0f, 0.0f, 0.0f, 0.0f};
    VnMatrix44 m_Ledge = VnMatrix44::MakeIdentity();
    VnMatrix44 m_LedgeInverse = VnMatrix44::MakeIdentity();
    VnAnimControllerState* m_pRecord = nullptr;
    bool m_bNoAnimation = false;
    bool m_bOnce = false;
    int m_iPhase = 0; // 0 idle, 1 sliding, 2 climbing or dropping, 3 done
    float m_fSlideTime = 0.0f;
    float m_fElapsed = 0.0f;
    float m_fSlideDistance = 0.0f;
    float m_fSavedDepth = 0.0f;
    uint32_t m_uiSavedResponse = 1;
    uint32_t m_uiSavedStick = 1;
    uint32_t m_uiSavedGravity = 1;
    uint32_t m_uiSavedAnimMotion = 1;
    uint32_t m_uiSavedTurnOnSpot = 1;
};

class VnActorState_Action_CLIMB_1M : public VnActionStateOf<VnActorState_Action_CLIMB_1M, 16>
{
public:
    void Clear() override;
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;
    // The start point, the ledge's origin and the lines between them and the actor.
    void DebugRender() override;

    void StartClimb(VnSgActorNode& actor);
    void FinishClimb(VnSgActorNode& actor);
    VnActorLedgeMove m_Move;
};

class VnActorState_Action_DROP_1M : public VnActionStateOf<VnActorState_Action_DROP_1M, 17>
{
public:
    void Clear() override;
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;
    // The start point, the end point and the lines between them and the actor.
    void DebugRender() override;

    void StartDrop(VnSgActorNode& actor);
    void FinishDrop(VnSgActorNode& actor);
    VnActorLedgeMove m_Move;
};
