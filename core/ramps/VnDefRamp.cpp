/*
 * Computes a ramp's value for an input and creates scene ramps from definitions. Evaluate prepares
 * the input, calls the virtual Curve for the shape and then works on the result, so the formula
 * ramps here change the outcome by replacing Curve alone. PreInf and PostInf are not applied by
 * Evaluate: a Curve that wants them calls WrapInput itself, as the sine wave does. The settings
 * these steps read are fields that DeclareAttributes registers by address.
 */
#include "core/ramps/VnDefRamp.h"

#include <cmath>

#include "core/maths/VnMathUtil.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/ramps/VnSgRamp.h"
#include "core/scene/VnDefInstanceOf.h"

namespace
{
// Brings t into [0, 1) (bLow, from below) or (0, 1] (from above) by whole
// steps. t - floor(t) gives what adding or subtracting 1 until in range gives,
// without stepping forever where t + 1 == t; an infinite input goes to its end.
float WrapCyclic(float fT, bool bLow)
{
    // Infinity has to be answered first: inf - floor(inf) is NaN, which would fail both range
    // tests below and be returned.
    if (std::isinf(fT)) return bLow ? 0.0f : 1.0f;
    float fWrapped = fT - std::floor(fT);
    if (bLow) {
        // A tiny negative input rounds up to the excluded end: -1e-9 - (-1) is exactly 1 in float.
        if (fWrapped >= 1.0f) fWrapped = 0.0f;
    } else if (fWrapped <= 0.0f) {
        fWrapped = 1.0f;
    }
    return fWrapped;
}
} // namespace

VnDefRamp::VnDefRamp() = default;

void VnDefRamp::DeclareIcon(VnTypeRecord* pRecord)
{
    if (pRecord) pRecord->SetIcon(VN_RAMP_ICON);
}

void VnDefRamp::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon(VN_RAMP_ICON);
        ms_pTypeRecord->SetOption(2, 0);
    }
    // The icon and option are set whichever table is passed; the attributes go only into a table
    // that IsOwnTable accepts for this type record.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;

    const VnAttributeType floatType(VN_ATTR_FLOAT);
    const VnAttributeType flagType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT);
    pTable->AddChild(VnAttributeDesc("m_AttrString", VnAttributeType(VN_ATTR_STRING), &m_AttrString));
    pTable->AddChild(VnAttributeDesc("m_transitionTime", floatType, &m_transitionTime));
    pTable->AddChild(VnAttributeDesc("InputMin", floatType, &m_fInputMin));
    pTable->AddChild(VnAttributeDesc("InputMax", floatType, &m_fInputMax));
    pTable->AddChild(VnAttributeDesc("OutputMin", floatType, &m_fOutputMin));
    pTable->AddChild(VnAttributeDesc("OutputMax", floatType, &m_fOutputMax));
    pTable->AddChild(VnAttributeDesc("OffsetX", floatType, &m_fOffsetX));
    pTable->AddChild(VnAttributeDesc("OffsetY", floatType, &m_fOffsetY));
    pTable->AddChild(VnAttributeDesc("ScaleX", floatType, &m_fScaleX));
    pTable->AddChild(VnAttributeDesc("ScaleY", floatType, &m_fScaleY));
    pTable->AddChild(VnAttributeDesc("PreInf", VnAttributeType(VN_ATTR_UINT32), &m_uiPreInf));
    pTable->AddChild(VnAttributeDesc("PostInf", VnAttributeType(VN_ATTR_UINT32), &m_uiPostInf));
    pTable->AddChild(VnAttributeDesc("InvertX", flagType, &m_uiInvertX));
    pTable->AddChild(VnAttributeDesc("InvertY", flagType, &m_uiInvertY));
    pTable->AddChild(VnAttributeDesc("ClampOutput", flagType, &m_uiClampOutput));
}

int VnDefRamp::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                              int iCreateChildren)
{
    VnTNodeRef<VnSgRamp> ramp(new VnSgRamp());
    InitInstance(ramp, uiKey, pcName, pParent, iCreateChildren, 1);
    ramp->m_AttributeName = m_AttrString;
    ramp->m_fTransitionTime = m_transitionTime;
    out = ramp.Get();
    return 1;
}

float VnDefRamp::Curve(float) { return 0.0f; }

// With InputMin 10, InputMax 20, OffsetX 0.25 and ScaleX 0.5, x = 15 becomes 0.5 and then (0.5 -
// 0.25) / 0.5 = 0.5 before Curve sees it. An input flagged as normalised skips the range step but
// still gets offset, scale and inversion.
float VnDefRamp::Evaluate(float fX, uint8_t uiInputNormalised, uint8_t uiOutputNormalised)
{
    float fT = fX;
    if (uiInputNormalised != 1) {
        // An empty input range would divide by zero and carry inf or NaN into
        // driven attributes: such a ramp stays at its start.
        const float fRange = m_fInputMax - m_fInputMin;
        fT = (fRange != 0.0f) ? (fX - m_fInputMin) / fRange : 0.0f;
    }
    fT = (m_fScaleX == 0.0f) ? 0.0f : (fT - m_fOffsetX) / m_fScaleX;
    if (m_uiInvertX) fT = 1.0f - fT;

    float fY = Curve(fT);
    if (m_uiInvertY) fY = 1.0f - fY;
    fY = m_fScaleY * fY + m_fOffsetY;
    // The clamp acts on the unit value, before the output range is applied. NaN fails both tests
    // and stays NaN.
    if (m_uiClampOutput) {
        if (fY < 0.0f) fY = 0.0f;
        if (fY > 1.0f) fY = 1.0f;
    }
    if (uiOutputNormalised == 1) return fY;
    return (1.0f - fY) * m_fOutputMin + fY * m_fOutputMax;
}

// Exactly 0 and exactly 1 pass through unchanged, so a cyclic ramp still reaches its end value at
// 1. NaN fails both comparisons and is returned as it is.
float VnDefRamp::WrapInput(float fT)
{
    // An inverted input below 0 came from an input above 1, and the reverse.
    if (fT < 0.0f) {
        const uint32_t uiMode = m_uiInvertX ? m_uiPostInf : m_uiPreInf;
        if (uiMode == VN_RAMP_INF_CLAMP) return 0.0f;
        if (uiMode == VN_RAMP_INF_CYCLE || uiMode == VN_RAMP_INF_CYCLE2) return WrapCyclic(fT, true);
        return fT;
    }
    if (fT > 1.0f) {
        // With InvertX set, an input of -0.25 arrives here as 1.25 and is ruled by PreInf; a cycle
        // mode turns it into 0.25.
        const uint32_t uiMode = m_uiInvertX ? m_uiPreInf : m_uiPostInf;
        if (uiMode == VN_RAMP_INF_CLAMP) return 1.0f;
        if (uiMode == VN_RAMP_INF_CYCLE || uiMode == VN_RAMP_INF_CYCLE2) return WrapCyclic(fT, false);
        return fT;
    }
    return fT;
}

// --- formula ramps ---

VnDefRampLinear::VnDefRampLinear() { m_pcKindName = "VnRampLinear"; }

void VnDefRampLinear::DeclareAttributes(VnAttribute*, VnEditorMenu*) { DeclareIcon(ms_pTypeRecord); }

VnDefRampSinWave::VnDefRampSinWave() { m_pcKindName = "VnDefRampSinWave"; }

void VnDefRampSinWave::DeclareAttributes(VnAttribute*, VnEditorMenu*) { DeclareIcon(ms_pTypeRecord); }

float VnDefRampSinWave::Curve(float fT)
{
    const float fW = WrapInput(fT);
    // Moves the sine from [-1, 1] to [0, 1]: with frequency 1 and phase 0, fW = 0.25 gives 1 and
    // fW = 0.75 gives 0.
    return (std::sin(VN_TWO_PI * m_fFrequency * fW + VN_TWO_PI * m_fPhase) + 1.0f) * 0.5f;
}

VnDefRampRandom::VnDefRampRandom() { m_pcKindName = "VnRampRamdom"; }

void VnDefRampRandom::DeclareAttributes(VnAttribute*, VnEditorMenu*) { DeclareIcon(ms_pTypeRecord); }

int VnDefRampRandom::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                    int iCreateChildren)
{
    VnMakeInstance<VnSgRampRandom>(*this, out, uiKey, pcName, pParent, iCreateChildren);
    return 1;
}

float VnDefRampRandom::Curve(float)
{
    // 0.000 ... 0.999: the random ramp never reaches 1.
    return static_cast<float>(VnRandom::GetInstance().NextUInt32() % 1000u) * 0.001f;
}
