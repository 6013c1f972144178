// Director nodes: schedule their child sounds (or further directors). While
// the listener is in range and inside the parent's volume a director waits
// an initial or repeat delay, then triggers its children by its strategy (all,
// ping-pong, cyclic, random), counts the activation against its limit and
// either starts over or suspends. The footstep player uses the same choice
// without triggering anything to pick a variant sound.
#pragma once

#include <cstdint>

#include "core/maths/VnAabb.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

// "ScheduleMethod" (bits 0-2 of the definition's flags); 4-7 choose nothing.
enum VnDirectorTriggerStrategy : uint32_t
{
    Vn_Dn_Activate_All = 0,
    Vn_Dn_Activate_PingPong = 1,
    Vn_Dn_Activate_Cyclic = 2,
    Vn_Dn_Activate_Random = 3,
};

// Bits of the definition's "m_uiFlags".
inline constexpr uint32_t VN_DIRDEF_SCHEDULE_MASK = 0x7u;
inline constexpr uint32_t VN_DIRDEF_TRIGGER_IN_RANGE = 1u << 3;   // "TriggerWhenInRange"
inline constexpr uint32_t VN_DIRDEF_TRIGGER_IN_PARENT = 1u << 4;  // "TriggerWhenInParentVolume"
inline constexpr uint32_t VN_DIRDEF_STOP_NOT_IN_PARENT = 1u << 5; // "StopIfNotInParentVolume"
inline constexpr uint32_t VN_DIRDEF_STOP_OUT_OF_RANGE = 1u << 6;  // "StopWhenOutOfRange"
inline constexpr uint32_t VN_DIRDEF_USE_INITIAL_DELAY = 1u << 7;  // "UseInitialDelay"

// Bits of the instance's "m_uiFlags".
inline constexpr uint32_t VN_DIR_AUTO_RETRIGGER = 1u << 0;       // "AutoRetrigger"
inline constexpr uint32_t VN_DIR_FIRST_ACTIVATION = 1u << 2;     // no child triggered or picked yet
inline constexpr uint32_t VN_DIR_INIT_DELAY_FROM_DEF = 1u << 3;  // "InitDelayFromDefFlag"
inline constexpr uint32_t VN_DIR_DELAY_FROM_RANGE = 1u << 4;     // "DelayFromDefDelayRange"
inline constexpr uint32_t VN_DIR_WAIT_FOR_CHILD = 1u << 5;       // "WaitForChildBeforeRetrigger"
inline constexpr uint32_t VN_DIR_RESET_LIMIT_INACTIVE = 1u << 6; // "ResetTiggerLimitWhenInactive"

// The mark an audio node sets on itself while its own limit holds it back; a
// director treats such a child as finished.
inline constexpr uint32_t VN_BF_LIMIT_HELD = 1u << 29;

// "CurrentState".
enum VnDirectorState : uint32_t
{
    Vn_SgDir_Suspended = 0,
    Vn_SgDir_WaitingToActivate = 1,
    Vn_SgDir_TriggerConditionsNotMet = 2,
    Vn_SgDir_WaitingForDelay = 3,
    Vn_SgDir_Active = 4,
    Vn_SgDir_InActive = 5,
};

class VnSgDirectorNode;

class VnDefDirectorNode : public VnDefInstanceOf<VnSgDirectorNode, VnDefTransformNode>
{
    VN_DECLARE_TYPE(VnDefDirectorNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Draws the active radius once, then the child definitions.
    void DebugRender() override;

    uint32_t GetStrategy() const { return m_uiFlags & VN_DIRDEF_SCHEDULE_MASK; }

    uint32_t m_uiFlags = 3;          // "m_uiFlags"
    float m_fMinInitialDelay = 0.0f; // "MinInitialDelay"
    float m_fMaxInitialDelay = 0.0f; // "MaxInitialDelay"
    float m_fMinRepeatDelay = 0.0f;  // "MinRepeatDelay"
    float m_fMaxRepeatDelay = 0.0f;  // "MaxRepeatDelay"
    float m_fActiveRadius = 5.0f;    // "ActiveRadius"
};

class VnSgDirectorNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgDirectorNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    // Children disabled, counters and choice state back to the start; 1.
    int Reset() override;
    void DebugRender() override;
    void Update() override;
    // Enables the director, restarts its state machine and runs it twice, so
    // that a director whose conditions hold and whose delay is 0 triggers its
    // children within the call; 1.
    int Trigger() override;
    // A cube of half-size "CurrentActiveRadius" (local and world); 0 without a definition.
    int GetBounds(VnAabb& box) override;

    VnDefDirectorNode* GetDirectorDefinition() const;
    // "ActiveRadius" x "MaxDistMul", kept in "CurrentActiveRadius".
    float ComputeActiveRadius();
    // Draws "CurrentTriggerDelay" from the definition's initial or repeat range.
    void ChooseDelay();
    // Triggers children by the strategy; 1 when at least one was triggered.
    int TriggerChildren();
    // The definition of the child the strategy chooses next, nothing triggered.
    VnDefNode* PickChildDefinition();

    VnSgNode* GetCurrentChild() const { return static_cast<VnSgNode*>(m_currentChild.Get()); }

    VnNodeRef m_currentChild;                               // the child triggered or picked last
    uint32_t m_uiFlags = 0x64;                              // "m_uiFlags"
    uint32_t m_uiCurrentState = Vn_SgDir_WaitingToActivate; // "CurrentState"
    uint32_t m_uiCurrentTriggerCount = 0;                   // "CurrentTriggerCount"
    float m_fCurrentTriggerDelay = 0.0f;                    // "CurrentTriggerDelay"
    float m_fCurrentActiveRadius = 0.0f;                    // "CurrentActiveRadius"
    uint32_t m_uiPreviousRandomIndex = 0;
    bool m_bToldNoChildren = false;    // the missing children were reported
    uint32_t m_uiPingPongBackward = 0; // 0 towards later siblings, 1 towards earlier ones
    float m_fMaxDistMul = 1.0f;        // "MaxDistMul"
    uint32_t m_uiTriggerLimit = 0;     // "TriggerLimit" (0: no limit)

private:
    bool InRange();
    bool InParentVolume();
    // The ping-pong start (steps 1-2): null when nothing is left to walk.
    VnSgNode* PingPongStart();
};
