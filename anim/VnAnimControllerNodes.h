// Animation controller definitions: a controller (VnDefAnimControllerNode)
// whose children are states (VnDefACStateNode), whose children are
// animations (VnDefACAnimNode). Each animation names a stream definition and
// the rules by which the controller plays it: looping, fades, a depth window,
// random choice and a phase-in delay. Only the controller has an instance
// (VnSgAnimControllerNode), which reads its states and animations.
#pragma once

#include <cstdint>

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

// The controller's instance. It plays its definition's states on the
// animator above it; the state machine that drives it is not built yet, so
// for now it holds its place in the scene graph and does nothing per frame.
class VnSgAnimControllerNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgAnimControllerNode)

public:
    // The icon only.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override { return 1; }
};
