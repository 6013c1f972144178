// Animation controller definitions: a controller (VnDefAnimControllerNode)
// whose children are states (VnDefACStateNode), whose children are
// animations (VnDefACAnimNode). Each animation names a stream definition and
// the rules by which the controller plays it: looping, fades, a depth window,
// random choice and a phase-in delay. Only the controller has an instance
// (VnSgAnimControllerNode), which reads its states and animations.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "core/containers/VnString.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"

// Bits of an animation's "m_uiFlagStorage".
enum VnACAnimFlag : uint32_t
{
    VN_AC_PLAY_AT_RANDOM = 1u << 0,   // "m_bPlayAtRandom"
    VN_AC_DEPTH_ANIM = 1u << 1,       // "m_bDepthAnim"
    VN_AC_PLAY_LOOPED = 1u << 2,      // "m_bPlayLooped"
    VN_AC_BLEND_IN = 1u << 3,         // "m_bBlend_In"
    VN_AC_BLEND_OUT = 1u << 4,        // "m_bBlend_Out"
    VN_AC_DRIVE_FORWARD = 1u << 5,    // "m_bDriveForward"
    VN_AC_SINE_WAVE_WEIGHT = 1u << 6, // "m_bSineWaveWeight"
};
// Looped, fading in and out, with a sine-shaped weight.
inline constexpr uint32_t VN_AC_ANIM_FLAGS_DEFAULT = 92;

// Bit of a state's "m_uiFlagStorage".
inline constexpr uint32_t VN_AC_STATE_IS_DEPTH_ANIM = 1u << 0; // "IsDepthAnim"

class VnDefAnimControllerNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefAnimControllerNode)

public:
    // Icon, the "Add Anim Controller State" item and "m_fTimelineRulerScale".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // A controller instance; its states and animations are not instantiated.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    float m_fTimelineRulerScale = 100.0f; // "m_fTimelineRulerScale" (editor only)
};

class VnDefACStateNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefACStateNode)

public:
    // Icon, the "Add Anim" item and the state's attributes.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // States have no instance of their own: null.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    uint32_t m_uiFlagStorage = 0; // "m_uiFlagStorage"
    float m_fBlendInTime = 0.0f;  // "m_fBlendInTime"
};

class VnDefACAnimNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefACAnimNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;

    bool HasFlag(uint32_t uiFlag) const { return (m_uiFlagStorage & uiFlag) != 0; }

    VnNodeRef m_animNode;                                // "m_AnimNode": the stream definition to play
    float m_fDepthStart = 0.0f;                          // "m_fDepthStart"
    float m_fDepthDuration = 0.1f;                       // "m_fDepthDuration"
    uint32_t m_uiFlagStorage = VN_AC_ANIM_FLAGS_DEFAULT; // "m_uiFlagStorage"
    float m_fPlaybackSpeedMul = 1.0f;                    // "m_fPlaybackSpeedMul"
    float m_fBlendInTime = 0.1f;                         // "m_fBlendInTime"
    float m_fBlendOutTime = 0.01f;                       // "m_fBlendOutTime"
    float m_fMoveDistance = 0.0f;                        // "m_fMoveDistance" (not read by the controller)
    float m_fPhaseInDelay = 0.0f;                        // "m_fPhaseInDelay", 0..1
    float m_fPhaseOutDelay = 0.0f;                       // "m_fPhaseOutDelay" (not read by the controller)
    uint32_t m_bBlendInBeforePlay = 0;                   // "m_bBlend_In_BeforePlay"
    uint32_t m_bBlendOutAfterPlay = 0;                   // "m_bBlend_Out_AfterPlay"
};

class VnSgAnimStreamNode;
class VnSgAnimatorNode;

// VnACState
enum VnACState : uint32_t
{
    VN_AC_IDLE = 0,
    VN_AC_READY_TO_START = 1,
    VN_AC_BLENDING_IN = 2,
    VN_AC_BLENDING_OUT = 3,
    VN_AC_RUNNING = 4,
    VN_AC_ANIMS_ENDED = 5,
    VN_AC_WAITING_FOR_END = 6,
    VN_AC_STOP = 7,
    VN_AC_ENDED = 8,
};

// VnACAnimState
enum VnACAnimState : uint32_t
{
    VN_AC_ANIM_IDLE = 0,
    VN_AC_ANIM_READY_TO_START = 1,
    VN_AC_ANIM_WAITING_FOR_SYNC = 2, // defined, never entered
    VN_AC_ANIM_BLENDING_IN = 3,      // "Blinding_In"
    VN_AC_ANIM_BLENDING_OUT = 4,
    VN_AC_ANIM_RUNNING = 5,
    VN_AC_ANIM_STOPPING = 6,
    VN_AC_ANIM_ENDED = 7,
};

// Play modes of PlayState.
enum VnACPlayMode : uint32_t
{
    VN_AC_MODE_CROSS_FADE = 0,  // the newest running state stops once the new one runs
    VN_AC_MODE_REPLACE_ALL = 1, // pending requests dropped; every running state stops
    VN_AC_MODE_FOLLOW = 2,      // waits until the newest running state's animations have ended
    VN_AC_MODE_LAYER = 3,       // nothing stops
};

// One animation inside a state record.
struct VnACStateAnim
{
    uint32_t m_uiState = VN_AC_ANIM_IDLE;
    uint32_t m_uiPhaseStep = 0;
    float m_fBlendDuration = 0.0f;
    float m_fBlendElapsed = 0.0f;
    float m_fBlendFactor = 0.0f;
    uint32_t m_uiPlayCount = 0;
    uint32_t m_uiFrameCount = 0;
    VnDefACStateNode* m_pStateDefinition = nullptr;
    VnDefACAnimNode* m_pAnimDefinition = nullptr;
    VnTNodeRef<VnSgAnimStreamNode> m_stream;
};

// The runtime record of one state: pooled per state definition and reused.
class VnAnimControllerState
{
public:
    // Sets the play-out flag and clears "Loop" on every animation's stream, so
    // that they run to their end; the number of animations.
    int StopLooping();
    // Hands the state's depth back from its user: the actor no longer sets its
    // depth from its speed (FindDepthState passes it by), its animations run
    // at their own speed, no longer phase-locked to one another, and they
    // play to their end, so that a walk cycle finishes and a state queued to
    // follow it starts. Cleared when the record ends.
    void ReleaseDepthControl();
    bool IsDepthReleased() const { return m_uiDepthReleased != 0; }
    // The first animation with a stream and "m_bPlayAtRandom" whose depth
    // window holds x (both ends included); -1 when none.
    int FindRandomAnimAt(float x) const;

    // The depth-speed table of the actor code: (depth, root speed in m/s)
    // pairs from the state's depth animations, sorted by depth. Built once,
    // while the table is empty and the state has animations; it stays empty,
    // and is tried again, while any animation is not a depth animation or its
    // stream is not bound to an animator yet (its speed is then unknown).
    // True when the table has entries.
    bool BuildDepthSpeedTable();
    // Clamped to 0..1. Leaving depth 0, every depth animation's stream
    // restarts at its definition's start time.
    void SetDepth(float fDepth);
    // The depth at which the table's animations move at the speed: 0 for no
    // speed, 1 at or past the last entry's speed, else between the first
    // neighbouring entries whose speeds hold it and whose speed and depth
    // both rise; fCurrent when no pair holds it or the table is empty.
    float DepthForSpeed(float fSpeed, float fCurrent) const;

    VnAnimControllerState* m_pNext = nullptr; // older
    VnAnimControllerState* m_pPrev = nullptr; // newer
    VnDefACStateNode* m_pDefinition = nullptr;
    uint32_t m_uiState = VN_AC_IDLE;
    uint32_t m_uiReserved = 0;
    uint32_t m_uiActive = 0;
    uint32_t m_uiPlayOut = 0;
    uint32_t m_uiDepthReleased = 0; // ReleaseDepthControl
    float m_fWeight = 0.0f;
    float m_fWeightScale = 1.0f;
    float m_afSpare[2] = {-1.0f, -1.0f};
    float m_fBlendInTime = 0.0f;
    float m_fBlendInElapsed = 0.0f;
    float m_fBlendInRate = 1.0f;
    float m_fBlendOutRate = 1.0f;
    float m_fSpeedFactor = 1.0f;
    float m_fDepth = 0.0f; // written by the user of the controller
    uint32_t m_uiMode = VN_AC_MODE_CROSS_FADE;
    std::vector<VnACStateAnim> m_aAnims;
    std::vector<std::pair<float, float>> m_aDepthSpeed; // (depth, speed): BuildDepthSpeedTable
};

// The controller's instance: plays its definition's states on the animator
// above it. States are requested by name, queued, started one at a time,
// cross-faded against the running states by a play mode, and retired.
class VnSgAnimControllerNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgAnimControllerNode)

public:
    VnSgAnimControllerNode();
    ~VnSgAnimControllerNode() override;

    // The icon only.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override { return 1; }
    // Every record, stream and request dropped; the animator looked up again.
    int Reset() override;
    void Cleanup() override;
    // One step of the state machine.
    void Update() override;
    void PostReset() override { FindAnimator(); }
    // The records, their animations, the animator's streams and the queue as
    // text lines stacked above the animator.
    void DebugRender() override;
    void OnDetach() override { m_pAnimator = nullptr; }
    // A message whose text names one of the states plays it (as PlayState
    // does) in the mode its parameter gives (0-3; any other value
    // cross-fades), so that level logic can switch states. Other messages go
    // to the node base; one without a handler whose text names no state is
    // logged and dropped.
    void OnMessage(VnMessage& message) override;

    // Queues the state whose name contains the text (ignoring case); the
    // record that will play it, or null when the controller has no such state.
    VnAnimControllerState* PlayState(const VnString& name, uint32_t uiMode, float fSpeedFactor = 1.0f,
                                     float fBlendInRate = 1.0f, float fBlendOutRate = 1.0f);
    // Drops every queued request; with bStopStarting a starting state stops.
    void ClearPendingStates(bool bStopStarting);

    // --- what the callers and the tests read ---
    VnAnimControllerState* GetNextState() const { return m_pNextState; }
    VnAnimControllerState* GetActiveHead() const { return m_pHead; }
    uint32_t GetActiveCount() const { return m_uiActiveCount; }
    uint32_t GetPendingCount() const { return static_cast<uint32_t>(m_pending.size()); }
    const VnString& GetRequestedState() const { return m_requestedState; }
    VnSgAnimatorNode* GetAnimator() const { return m_pAnimator; }
    // Whether the record waiting to start or the newest playing record is
    // between states: neither idle, running nor ended (starting, fading in or
    // out, its animations ended, waiting for its end, or stopping).
    bool IsInTransition() const;
    // The first playing record, newest first, whose depth-speed table has
    // entries and whose depth is not released (tables are built on the way);
    // null when none.
    VnAnimControllerState* FindDepthState();

private:
    struct Pending
    {
        int32_t m_iPoolIndex = -1;
        float m_fSpeedFactor = 1.0f;
        float m_fBlendInRate = 1.0f;
        float m_fBlendOutRate = 1.0f;
        uint32_t m_uiMode = 0;
        VnAnimControllerState* m_pRecord = nullptr;
    };

    VnAnimControllerState* CreateStateRecord(VnDefACStateNode* pStateDefinition);
    void FindAnimator();
    void PushHead(VnAnimControllerState* pRecord);
    void UnlinkRecord(VnAnimControllerState* pRecord);
    bool IsLone(const VnAnimControllerState* pRecord) const;
    void StateUpdate(VnAnimControllerState& record);
    void AnimUpdate(VnAnimControllerState& record, uint32_t i, float fPreviousNormalised);

    VnString m_requestedState;
    std::vector<std::vector<std::unique_ptr<VnAnimControllerState>>> m_pool;
    VnAnimControllerState* m_pNextState = nullptr;
    VnAnimControllerState* m_pHead = nullptr;
    VnAnimControllerState* m_pTail = nullptr;
    uint32_t m_uiActiveCount = 0;
    std::deque<Pending> m_pending;
    VnSgAnimatorNode* m_pAnimator = nullptr;
};
