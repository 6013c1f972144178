// VnSgRamp: the instance of a ramp. It evaluates its definition with a
// multiplier and an offset of its own and can blend the value with the ramp
// instance that is its first child. It can also drive an attribute of another
// node (its parent, or the node named by TargetUid): over TransitionTime
// seconds it writes the ramp's value into that attribute every frame, once or
// in a loop. VnSgRampRandom adds a dampened random walk.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"

class VnAttribute;
class VnDefRamp;

// Stored sizes kept in the type records: the instance node followed by the
// ramp fields in declared order (4-byte fields, 8-byte pointer slots).
constexpr uint32_t VN_SG_RAMP_OBJECT_SIZE = 320;
constexpr uint32_t VN_SG_RAMP_RANDOM_OBJECT_SIZE = 336;

// How an instance combines its value r with its first child's value c.
enum VnRampBlendChildMode : uint32_t
{
    VN_RAMP_BLEND_NONE = 0,
    VN_RAMP_BLEND_MULTIPLY = 1, // c x r
    VN_RAMP_BLEND_ADD = 2,      // c + r
    VN_RAMP_BLEND_SUBTRACT = 3, // r - c
    VN_RAMP_BLEND_DIVIDE = 4,   // r / c
};

class VnSgRamp : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgRamp)

public:
    VnSgRamp() = default;

    // --- node operations overridden ---
    // The driving attributes and the icon
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Drops the target, then the instance node's Cleanup
    void Cleanup() override;
    // Starts the transition again with the target looked up anew
    int Reset() override;
    // One step of the transition (nothing while the clock is paused)
    void Update() override;
    // Looks the target up anew and captures its value when asked to
    void PostReset() override;
    // Starts the transition from the beginning
    int Trigger() override;

    // --- ramp operations ---
    // Writes the definition's curve at x into the target's attribute
    virtual void ApplyValue(float fX);
    // The definition's value x multiplier + offset, blended with the first child's
    virtual float Evaluate(float fX, uint8_t uiInputNormalised, uint8_t uiOutputNormalised);

    // Finds the target node and its attribute when no target is set yet.
    void ResolveTarget();

    // The definition as a ramp, or null.
    VnDefRamp* GetRampDefinition() const;
    VnNodeBase* GetTarget() const { return m_target.Get(); }
    const VnAttribute* GetResolvedAttribute() const { return m_pAttribute; }

    // --- fields ---
    float m_fStartInputValue = 0.0f;
    float m_fEndInputValue = 1.0f;
    float m_fTransitionTime = 1.0f;
    float m_fElapsed = 0.0f;
    uint32_t m_uiLoop = 0;
    VnString m_AttributeName;
    VnAttribute* m_pAttribute = nullptr; // a descriptor of the target's type record
    float m_fRampValueMultiplier = 1.0f;
    float m_fRampValueOffset = 0.0f;
    uint32_t m_uiRunning = 1;
    VnString m_TargetUid;
    VnNodeRef m_target;
    uint32_t m_uiTakeAttributeValueAsOutputMax = 0;
    float m_fCapturedValue = 0.0f;
    uint32_t m_uiBlendChildMode = VN_RAMP_BLEND_NONE;

protected:
    // Reads the bound attribute's member into the captured value (unsigned and float kinds).
    void CaptureAttributeValue();
};

class VnSgRampRandom : public VnSgRamp
{
    VN_DECLARE_TYPE(VnSgRampRandom)

public:
    VnSgRampRandom() = default;

    // "DampenRandom" and "AccumMultiplier"
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The walk starts at 0.5 again, then the ramp instance's Reset
    int Reset() override;

    // With DampenRandom, a random walk in [0, 1] taking steps of at
    // most AccumMultiplier; otherwise the instance's Evaluate
    virtual float EvaluateDampened(float fX, uint8_t uiInputNormalised, uint8_t uiOutputNormalised);

    uint32_t m_uiDampenRandom = 0;
    float m_fAccumMultiplier = 1.0f;
    float m_fAccumulator = 0.5f;
};
