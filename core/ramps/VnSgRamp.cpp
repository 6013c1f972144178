/*
 * Evaluates ramp instances and plays a ramp's curve into an unsigned or float attribute of another
 * node. The target is held by a counted reference, while the attribute descriptor belongs to the
 * target's type record and has to be bound to the target before its member is used. Update turns
 * elapsed time into an input between the start and end values and hands it to ApplyValue, which
 * writes the result. Reset, PostReset and Trigger renew parts of that state. Evaluate is a
 * separate path that touches neither target nor timing.
 */
#include "core/ramps/VnSgRamp.h"

#include <cmath>
#include <cstring>

#include "core/memory/VnSpinLock.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/ramps/VnDefRamp.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTimeSource.h"

namespace
{
// Depth first through the table, case-sensitive.
VnAttribute* FindAttributeByName(VnAttribute* pTable, const char* pcName)
{
    if (!pTable) return nullptr;
    for (uint32_t i = 0; i < pTable->GetChildCount(); ++i) {
        VnAttribute* pChild = pTable->GetChild(i);
        // A child is tested before its own children, so a group's name wins over the same name
        // inside it, and both win over later siblings.
        if (std::strcmp(pChild->GetName().GetCStr(), pcName) == 0) return pChild;
        if (VnAttribute* pFound = FindAttributeByName(pChild, pcName)) return pFound;
    }
    return nullptr;
}

// The attribute of that name declared by the node's class or one of its bases
// (each class's own table first, then its parent's).
VnAttribute* FindAttributeOfNode(VnNodeBase* pNode, const char* pcName)
{
    if (!pNode || !pcName || !*pcName) return nullptr;
    for (VnTypeRecord* pRecord = pNode->GetClassRecord(); pRecord; pRecord = pRecord->GetParent()) {
        if (VnAttribute* pFound = FindAttributeByName(pRecord->GetAttributes(), pcName)) return pFound;
    }
    return nullptr;
}

// The first instance node, else the first definition node, named exactly so in
// any manager's lists; counted, or null.
VnNodeRef FindNodeByExactName(const char* pcName)
{
    VnApplicationBase* pApp = VnGetApplication();
    if (!pApp || !pcName || !*pcName) return VnNodeRef();
    // Pass 0 walks the instance lists of all managers and pass 1 the definition lists, so an
    // instance in the last manager still wins over a definition in the first.
    for (int iDefinitions = 0; iDefinitions < 2; ++iDefinitions) {
        for (VnManagerBase* pManager = pApp->GetFirstManager(); pManager; pManager = pManager->GetNextManager()) {
            VnSpinLockGuard lock(pManager->GetListLock());
            VnNodeBase* pNode = iDefinitions ? pManager->GetFirstDefNode() : pManager->GetFirstSgNode();
            for (; pNode; pNode = iDefinitions ? VnManagerBase::NextDef(pNode) : VnManagerBase::NextSg(pNode)) {
                // A node on its way out cannot take a count; it is not found.
                if (pNode->GetName() && std::strcmp(pNode->GetName(), pcName) == 0 && pNode->TryAddRef()) {
                    // TryAddRef has already taken the count, under the list lock, so the reference
                    // adopts it; adding another would leave one that is never released.
                    return VnNodeRef::Adopt(pNode);
                }
            }
        }
    }
    return VnNodeRef();
}

// The unsigned member gets the value truncated toward zero. Values outside
// the 32-bit range (and NaN) are not converted as they stand: that would be
// undefined; they wrap like a 64-bit integer's low word, NaN becomes 0.
uint32_t TruncateToUnsigned(float fValue)
{
    // The negated comparison also catches NaN, which compares false with everything. The limit
    // lies just below 2^63, so the 64-bit conversion is defined. For example, -1.5 becomes -1 and
    // then 4294967295.
    if (!(std::fabs(fValue) < 9.2e18f)) return 0u;
    return static_cast<uint32_t>(static_cast<int64_t>(fValue));
}
} // namespace

// --- VnSgRamp ---

void VnSgRamp::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(VN_RAMP_ICON);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;

    const VnAttributeType floatType(VN_ATTR_FLOAT);
    const VnAttributeType flagType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT);
    pTable->AddChild(VnAttributeDesc("TargetUid", VnAttributeType(VN_ATTR_STRING), &m_TargetUid));
    pTable->AddChild(VnAttributeDesc("AttributeName", VnAttributeType(VN_ATTR_STRING), &m_AttributeName));
    pTable->AddChild(VnAttributeDesc("TakeAttributeValueAsOutputMax", flagType, &m_uiTakeAttributeValueAsOutputMax));
    pTable->AddChild(VnAttributeDesc("StartInputValue", floatType, &m_fStartInputValue));
    pTable->AddChild(VnAttributeDesc("EndInputValue", floatType, &m_fEndInputValue));
    pTable->AddChild(VnAttributeDesc("TransitionTime", floatType, &m_fTransitionTime));
    pTable->AddChild(VnAttributeDesc("Loop", flagType, &m_uiLoop));
    pTable->AddChild(VnAttributeDesc("RampValueMultiplier", floatType, &m_fRampValueMultiplier));
    pTable->AddChild(VnAttributeDesc("RampValueOffset", floatType, &m_fRampValueOffset));
    VnAttribute* pBlend = pTable->AddChild(
        VnAttributeDesc("BlendChildMode", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM), &m_uiBlendChildMode));
    // The order has to match VnRampBlendChildMode: "Subtract" is entry 3, as is its enum value.
    static const char* const s_apcModes[] = {"None", "Multiply", "Add", "Subtract", "Divide"};
    for (const char* pcMode : s_apcModes) pBlend->GetValueNames().Add(VnString(pcMode));
}

void VnSgRamp::Cleanup()
{
    // The target may hold this ramp in its tree: let go first.
    m_target.Release();
    m_pAttribute = nullptr;
    VnSgNode::Cleanup();
}

VnDefRamp* VnSgRamp::GetRampDefinition() const { return VnNodeAs<VnDefRamp>(GetDefinition()); }

void VnSgRamp::ResolveTarget()
{
    // A held target ends the lookup, so a caller that wants a fresh one releases it first, as
    // Reset and PostReset do.
    if (m_target) return;
    VnNodeRef target;
    if (m_TargetUid.IsEmpty()) {
        target = GetParent();
    } else {
        target = FindNodeByExactName(m_TargetUid.GetCStr());
    }
    if (!target) return;
    // This may be null when no class of the target declares the name. The target is kept even so,
    // which stops Update from searching again each frame, and ApplyValue then writes nothing.
    m_pAttribute = FindAttributeOfNode(target, m_AttributeName.GetCStr());
    m_target = std::move(target);
}

void VnSgRamp::ApplyValue(float fX)
{
    if (!m_pAttribute || !m_target) return;
    VnDefRamp* pDefinition = GetRampDefinition();
    if (!pDefinition) return;
    // The descriptor is shared through the type record and may have been bound to another node
    // since the last call, so it is bound again before GetMember.
    m_pAttribute->Bind(m_target.Get());

    // The raw shape: the attribute's own scale comes from the output range.
    const float fCurve = pDefinition->Curve(fX);
    float fValue;
    // With the flag set, the captured value replaces the output range: curve 0.25, captured 200
    // and multiplier 0.5 give 25. Otherwise, curve 0.25 over an output range of 10 to 30 with
    // multiplier 2 gives 30. The offset is added later, so the multiplier does not scale it.
    if (m_uiTakeAttributeValueAsOutputMax) {
        fValue = fCurve * m_fCapturedValue * m_fRampValueMultiplier;
    } else {
        fValue = (pDefinition->m_fOutputMin + fCurve * (pDefinition->m_fOutputMax - pDefinition->m_fOutputMin)) *
                 m_fRampValueMultiplier;
    }

    void* pMember = m_pAttribute->GetMember();
    if (!pMember) return;
    switch (m_pAttribute->GetKind()) {
    case VN_ATTR_UINT32:
        *static_cast<uint32_t*>(pMember) = TruncateToUnsigned(fValue + m_fRampValueOffset);
        break;
    case VN_ATTR_FLOAT:
        *static_cast<float*>(pMember) = fValue + m_fRampValueOffset;
        break;
    default:
        break;
    }
}

float VnSgRamp::Evaluate(float fX, uint8_t uiInputNormalised, uint8_t uiOutputNormalised)
{
    // An instance without a ramp definition contributes its offset only.
    VnDefRamp* pDefinition = GetRampDefinition();
    const float fDefinition = pDefinition ? pDefinition->Evaluate(fX, uiInputNormalised, uiOutputNormalised) : 0.0f;
    float fResult = fDefinition * m_fRampValueMultiplier + m_fRampValueOffset;

    // The child's own Evaluate includes its multiplier, offset and blending, so a chain of first
    // children is combined from the deepest upwards. With r = 2 and c = 4, subtract gives -2 and
    // divide gives 0.5.
    if (m_uiBlendChildMode != VN_RAMP_BLEND_NONE) {
        VnSgNode* pChild = GetFirstChild();
        // Only the first child counts: if it is not a ramp, nothing is blended, even when a later
        // sibling is one.
        if (pChild && pChild->IsKindOf(VnSgRamp::ms_pTypeRecord)) {
            const float fChild = static_cast<VnSgRamp*>(pChild)->Evaluate(fX, uiInputNormalised, uiOutputNormalised);
            switch (m_uiBlendChildMode) {
            case VN_RAMP_BLEND_MULTIPLY:
                fResult = fChild * fResult;
                break;
            case VN_RAMP_BLEND_ADD:
                fResult = fChild + fResult;
                break;
            case VN_RAMP_BLEND_SUBTRACT:
                fResult = fResult - fChild;
                break;
            case VN_RAMP_BLEND_DIVIDE:
                fResult = fResult / fChild;
                break;
            default:
                break;
            }
        }
    }
    return fResult;
}

void VnSgRamp::CaptureAttributeValue()
{
    // With no attribute, no member or another kind, the previously captured value stays in place.
    const void* pMember = m_pAttribute ? m_pAttribute->GetMember() : nullptr;
    if (!pMember) return;
    switch (m_pAttribute->GetKind()) {
    case VN_ATTR_UINT32:
        m_fCapturedValue = static_cast<float>(*static_cast<const uint32_t*>(pMember));
        break;
    case VN_ATTR_FLOAT:
        m_fCapturedValue = *static_cast<const float*>(pMember);
        break;
    default:
        break;
    }
}

void VnSgRamp::Update()
{
    if (VnSeams::Time().IsPaused()) return;
    ResolveTarget();
    // The target is resolved before this test, so a stopped ramp still acquires one. A transition
    // time of zero writes nothing, not even the end value.
    if (!m_uiRunning || m_fTransitionTime == 0.0f || !m_target) return;

    if (m_fTransitionTime > m_fElapsed) {
        // The value is written before time advances, so a restarted transition begins exactly at
        // the start input. With start 2, end 6, time 4 and elapsed 1, the input is 2 + 0.25 x 4 =
        // 3.
        ApplyValue(m_fStartInputValue + (m_fElapsed / m_fTransitionTime) * (m_fEndInputValue - m_fStartInputValue));
        m_fElapsed += GetDeltaTime();
        return;
    }
    // The end input is written exactly, however far the last step overshot. A loop drops that
    // overshoot and writes the start input on the next running Update.
    ApplyValue(m_fEndInputValue);
    if (m_uiLoop) {
        m_fElapsed = 0.0f;
    } else {
        m_uiRunning = 0;
    }
}

int VnSgRamp::Trigger()
{
    m_fElapsed = 0.0f;
    ClearBaseFlagBits(VN_BF_PAUSED);
    SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    m_uiRunning = 1;
    // The member as last bound: Trigger does not bind.
    if (m_uiTakeAttributeValueAsOutputMax && m_pAttribute) CaptureAttributeValue();
    // Writes the curve at input 0 at once instead of waiting for Update. The capture has to come
    // first, because this write replaces the member it reads.
    ApplyValue(0.0f);
    return 1;
}

int VnSgRamp::Reset()
{
    m_fElapsed = 0.0f;
    m_pAttribute = nullptr;
    // Without an attribute name there is nothing to drive, so the target, the running flag and the
    // base class's state are left as they were.
    if (m_AttributeName.IsEmpty()) return 1;
    m_target.Release();
    ResolveTarget();
    VnSgNode::Reset();
    m_uiRunning = 1;
    return 1;
}

void VnSgRamp::PostReset()
{
    m_target.Release();
    m_pAttribute = nullptr;
    ResolveTarget();
    if (m_uiTakeAttributeValueAsOutputMax && m_pAttribute && m_target) {
        // Binding first makes the capture read this ramp's target and not the node the shared
        // descriptor last served.
        m_pAttribute->Bind(m_target.Get());
        CaptureAttributeValue();
    }
}

// --- VnSgRampRandom ---

void VnSgRampRandom::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(
        VnAttributeDesc("DampenRandom", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT), &m_uiDampenRandom));
    pTable->AddChild(VnAttributeDesc("AccumMultiplier", VnAttributeType(VN_ATTR_FLOAT), &m_fAccumMultiplier));
}

int VnSgRampRandom::Reset()
{
    m_fAccumulator = 0.5f;
    return VnSgRamp::Reset();
}

float VnSgRampRandom::EvaluateDampened(float fX, uint8_t uiInputNormalised, uint8_t uiOutputNormalised)
{
    if (!m_uiDampenRandom) return VnSgRamp::Evaluate(fX, uiInputNormalised, uiOutputNormalised);

    // The step is requested with normalised output whatever the caller asked for, and 2 x step - 1
    // turns 0 to 1 into -1 to 1. From 0.5 with AccumMultiplier 0.2, a step of 0.75 moves the walk
    // to 0.6. Every dampened call advances it, so two calls in one frame take two steps.
    const float fStep = VnSgRamp::Evaluate(fX, uiInputNormalised, 1);
    float fAccumulator = m_fAccumulator + m_fAccumMultiplier * (2.0f * fStep - 1.0f);
    if (fAccumulator < 0.0f) fAccumulator = 0.0f;
    if (fAccumulator > 1.0f) fAccumulator = 1.0f;
    m_fAccumulator = fAccumulator;

    if (uiOutputNormalised != 0) return fAccumulator;
    VnDefRamp* pDefinition = GetRampDefinition();
    if (!pDefinition) return fAccumulator;
    // Maps the walk onto the definition's output range: 0.6 over 10 to 20 gives 0.4 x 10 + 0.6 x
    // 20 = 16.
    return (1.0f - fAccumulator) * pDefinition->m_fOutputMin + fAccumulator * pDefinition->m_fOutputMax;
}
