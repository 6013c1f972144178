// Ramps are the engine's value curves. A definition ramp maps an input value
// (a time, an age, a distance) to an output: the input is normalised through
// the input range, offset and scale, optionally inverted, passed through the
// ramp's shape (Curve), optionally inverted, scaled, offset, clamped and
// mapped onto the output range. VnDefRamp's own shape is 0; the formula
// shapes (linear, sine wave, random) are here, the point shapes in
// VnDefRampMultiPoint.h.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/object/VnDefNode.h"

class VnSgNode;

// Stored sizes kept in the type records: the definition node followed by the
// ramp fields in declared order (4-byte fields, 8-byte pointer slots).
constexpr uint32_t VN_DEF_RAMP_IMAGE_SIZE = 296;
constexpr uint32_t VN_DEF_RAMP_SIN_WAVE_IMAGE_SIZE = 304;

// What a ramp does with inputs outside [0, 1] (PreInf below, PostInf above).
enum VnRampInfinity : uint32_t
{
    VN_RAMP_INF_CLAMP = 0,  // the end value
    VN_RAMP_INF_CYCLE = 1,  // wrapped into the unit range
    VN_RAMP_INF_CYCLE2 = 2, // the same
    // any other value: the input is used as it is
};

// Value kinds of the ramp classes.
enum VnRampValueKind : uint32_t
{
    VN_RAMP_VALUE_FORMULA = 0,
    VN_RAMP_VALUE_POINTS = 1,
    VN_RAMP_VALUE_VECTOR4 = 3,
};

constexpr const char* VN_RAMP_ICON = "Icons/VnRampNode.bmp";

class VnDefRamp : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefRamp)

public:
    VnDefRamp();

    // --- node operations overridden ---
    // The ramp attributes and the icon
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // A VnSgRamp with the attribute name and transition time handed on
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    // --- ramp operations ---
    // The shape over the normalised input; the base ramp's is 0
    virtual float Curve(float fT);
    // The ramp's value at x; the flags count only when they are exactly 1
    virtual float Evaluate(float fX, uint8_t uiInputNormalised, uint8_t uiOutputNormalised);
    // Brings t into [0, 1] by PreInf and PostInf
    virtual float WrapInput(float fT);

    // --- fields ---
    float m_fInputMin = 0.0f;
    float m_fInputMax = 1.0f;
    float m_fOutputMin = 0.0f;
    float m_fOutputMax = 1.0f;
    float m_fOffsetX = 0.0f;
    float m_fOffsetY = 0.0f;
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;
    uint32_t m_uiPreInf = VN_RAMP_INF_CLAMP;
    uint32_t m_uiPostInf = VN_RAMP_INF_CLAMP;
    uint32_t m_uiInvertX = 0;
    uint32_t m_uiInvertY = 0;
    uint32_t m_uiClampOutput = 0;
    VnString m_AttrString;
    float m_transitionTime = 1.0f;
    const char* m_pcKindName = "VnRampBase";
    uint32_t m_uiValueKind = VN_RAMP_VALUE_FORMULA;

protected:
    // The icon-only declaration of the ramp subclasses.
    static void DeclareIcon(VnTypeRecord* pRecord);
};

// Curve(t) = t, without wrapping: inputs outside [0, 1] extrapolate.
class VnDefRampLinear : public VnDefRamp
{
    VN_DECLARE_TYPE(VnDefRampLinear)

public:
    VnDefRampLinear();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    float Curve(float fT) override { return fT; }
};

// One sine period over [0, 1] starting at 0.5 (with the fixed frequency 1 and phase 0).
class VnDefRampSinWave : public VnDefRamp
{
    VN_DECLARE_TYPE(VnDefRampSinWave)

public:
    VnDefRampSinWave();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    float Curve(float fT) override;

    // Not attributes: they keep these values.
    float m_fFrequency = 1.0f;
    float m_fPhase = 0.0f;
};

// A new value from the global generator on every call, one of 0.000 ... 0.999.
class VnDefRampRandom : public VnDefRamp
{
    VN_DECLARE_TYPE(VnDefRampRandom)

public:
    VnDefRampRandom();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // A VnSgRampRandom; the attribute name and transition time are not handed on.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
    float Curve(float fT) override;
};
