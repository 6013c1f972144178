/*
 * Runs two timeline events that share one weight curve, rising over the lead-in and falling over
 * the lead-out. Each Update advances the event's local time and turns it into a weight. The fade
 * makes a colour and a blend mode of it, which Render then draws as a screen quad with the
 * material built in OnInit or with an override. The time slide makes a time scale of it for one
 * node or for the global clock, and OnEnd and Reset bring the normal pace back.
 */
#include "logic/VnScreenEvents.h"

#include <cmath>
#include <cstdio>

#include "core/maths/VnColour.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnMaterialServices.h"
#include "core/seams/VnSeams.h"
#include "logic/VnLogicCommon.h"
#include "logic/VnLogicSeams.h"
#include "platform/application/VnClockManager.h"
#include "render/debugdraw/VnPrimManager.h"

namespace
{
// The order has to match VnFadeInterpolation, and that of the next table VnFadeBlend, because the
// position of a name is the value stored.
const char* const kInterpolationNames[] = {"SIN", "LIN", "COS"};
const char* const kBlendModeNames[] = {"MUL", "ADD", "SUB"};
constexpr float kFadeHalfPi = 1.5707964f;

// Fields of a material's basic render-state word.
constexpr uint32_t kPreLit = 1u << 2;
constexpr uint32_t kAlphaBlend = 1u << 3;
constexpr uint32_t kAlphaTest = 1u << 4;
constexpr uint32_t kDepthWrite = 1u << 5;
constexpr uint32_t kDepth = 1u << 6;
constexpr uint32_t kAlphaFuncShift = 8;
constexpr uint32_t kAlphaFuncMask = 0x7u << kAlphaFuncShift;
constexpr uint32_t kAlphaFuncAlways = 7;
constexpr uint32_t kBlendFuncShift = 17;
// Five bits from bit 17 up, a mask of 0x3E0000; kBlendAddNoAlpha sits in it as 4 << 17 = 0x80000.
constexpr uint32_t kBlendFuncMask = 0x1Fu << kBlendFuncShift;
constexpr uint32_t kBlendOver = 2;
constexpr uint32_t kBlendAddNoAlpha = 4;
constexpr uint32_t kBlendSubNoAlpha = 5;

// The window's lead-in/lead-out weight at time t of a window of length d.
float Envelope(float t, float d, float fIn, float fOut)
{
    float in = 1.0f;
    // A lead-in of zero skips the division and gives full weight from the start; a zero lead-out
    // likewise never lowers it.
    if (fIn > 0.0f) in = t / fIn < 1.0f ? t / fIn : 1.0f;
    float out = 0.0f;
    if (fOut > 0.0f) {
        const float f = (t - (d - fOut)) / fOut;
        out = f > 0.0f ? f : 0.0f;
    }
    // With d = 4 and both leads 1, t = 0.5 gives 0.5, t = 2 gives 1 and t = 3.25 gives 1 - 0.25 =
    // 0.75. The result stays within 0 and 1 while t lies in the window and both leads fit into it
    // without overlapping.
    return in - out;
}

void SetClockScale(float fScale)
{
    if (VnClockManager* pClock = VnClockManager::GetInstance()) pClock->SetTimeScale(fScale);
}
} // namespace

// --- fade -----------------------------------------------------------------

void VnSgTimeLineEvent_FullScreenFade::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "FadeColour", VN_ATTR_VECTOR4_DIRECT, &m_vColour);
    VnLogic::AddMember(pTable, "FadeInTime", VN_ATTR_FLOAT, &m_fFadeInTime);
    VnLogic::AddMember(pTable, "FadeOutTime", VN_ATTR_FLOAT, &m_fFadeOutTime);
    VnLogic::AddChoices(VnLogic::AddMember(pTable, "BlendMode", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &m_uiBlendMode),
                        kBlendModeNames, 3);
    VnLogic::AddChoices(
        VnLogic::AddMember(pTable, "IntepMethod", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &m_uiInterpolation),
        kInterpolationNames, 3);
    VnLogic::AddMember(pTable, "OverrideMaterial", VN_ATTR_NODEREF, &m_overrideMaterial);
}

void VnSgTimeLineEvent_FullScreenFade::Cleanup()
{
    m_material.Release();
    m_overrideMaterial.Release();
    VnSgTimeLineEventNodeBase::Cleanup();
}

int VnSgTimeLineEvent_FullScreenFade::OnInit()
{
    VnSgTimeLineEventNodeBase::OnInit();
    VnMaterialServices& materials = VnSeams::Materials();
    // Having no material does not fail the event: Update then skips the render state, and Render
    // passes null unless an override is set.
    if (!materials.CreateMaterial(m_material) || !m_material) return 1;
    VnNodeBase* pMaterial = m_material.Get();
    char acName[256];
    std::snprintf(acName, sizeof(acName), "VnSgTimeLineEvent_FullScreenFade_Mat_%s", GetNameOrNoName());
    pMaterial->SetName(acName);
    materials.AddTextureLayer(pMaterial);
    uint32_t uiState = materials.GetBasicState(pMaterial);
    uiState = (uiState & ~kAlphaFuncMask) | (kAlphaFuncAlways << kAlphaFuncShift);
    // Without depth test and depth write the quad covers the picture whatever lies in front, and
    // leaves the depth buffer as it was.
    uiState = (uiState | kAlphaBlend | kPreLit) & ~(kAlphaTest | kDepth | kDepthWrite);
    materials.SetBasicState(pMaterial, uiState);
    const uint32_t uiCode = (materials.GetShaderCodeState(pMaterial) & ~0x76u) | 0x8u;
    materials.SetShaderCodeState(pMaterial, uiCode);
    return 1;
}

void VnSgTimeLineEvent_FullScreenFade::Update()
{
    VnSgTimeLineEventNodeBase::Update();
    // Written as a negated comparison so that a NaN duration is turned away along with zero and
    // negative ones.
    if (!IsActive() || !(m_fDuration > 0.0f)) return;
    const float t = GetLocalTimeValue() + GetDeltaTime();
    SetLocalTimeValue(t);
    float k = Envelope(t, m_fDuration, m_fFadeInTime, m_fFadeOutTime);
    // A weight of 0.5 becomes about 0.707 with SIN or COS and stays 0.5 with LIN. COS runs the
    // other way round: weight 0 gives 1 and weight 1 gives 0.
    if (m_uiInterpolation == VN_FADE_SIN)
        k = std::sin(k * kFadeHalfPi);
    else if (m_uiInterpolation == VN_FADE_COS)
        k = std::cos(k * kFadeHalfPi);
    uint32_t uiBlend = 0;
    switch (m_uiBlendMode) {
    case VN_FADE_MUL:
        uiBlend = kBlendOver;
        // Here the weight travels in alpha and the colour stays whole; the add and subtract modes
        // use no alpha, so there the weight scales the colour itself.
        m_vCurrentColour = VnVector4(m_vColour.x, m_vColour.y, m_vColour.z, k);
        break;
    case VN_FADE_ADD:
    case VN_FADE_SUB:
        uiBlend = m_uiBlendMode == VN_FADE_ADD ? kBlendAddNoAlpha : kBlendSubNoAlpha;
        m_vCurrentColour = VnVector4(m_vColour.x * k, m_vColour.y * k, m_vColour.z * k, 1.0f);
        break;
    default:
        // An unknown mode keeps the last colour and blend state.
        return;
    }
    if (VnNodeBase* pMaterial = m_material.Get()) {
        VnMaterialServices& materials = VnSeams::Materials();
        const uint32_t uiState = materials.GetBasicState(pMaterial);
        // Replaces the blend field alone, so the bits set in OnInit survive.
        materials.SetBasicState(pMaterial, (uiState & ~kBlendFuncMask) | (uiBlend << kBlendFuncShift));
    }
}

uint32_t VnSgTimeLineEvent_FullScreenFade::GetColourWord() const { return VnColour::FromUnit(m_vCurrentColour); }

void VnSgTimeLineEvent_FullScreenFade::Render()
{
    if (!IsActive()) return;
    VnNodeBase* pMaterial = m_material.Get();
    // An override of another type is ignored. Update sets the blend function on the event's own
    // material only, so an override draws with its own state.
    if (VnNodeBase* pOverride = m_overrideMaterial.Get(); pOverride && pOverride->IsKindOfName("VnDefMaterialNode"))
        pMaterial = pOverride;
    // Without the primitive manager (logic on its own) nothing is drawn.
    const uint32_t uiColour = GetColourWord();
    if (VnPrimManager* pPrims = VnPrimManager::GetInstance())
        pPrims->DrawScreenQuad(&uiColour, pMaterial, VN_FADE_RENDER_LIST);
}

// --- time slide -----------------------------------------------------------

void VnSgTimeLineEvent_TimeSlide::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "TargetTimeScale", VN_ATTR_FLOAT, &m_fTargetTimeScale);
    VnLogic::AddMember(pTable, "LeadInTime", VN_ATTR_FLOAT, &m_fLeadInTime);
    VnLogic::AddMember(pTable, "LeadOutTime", VN_ATTR_FLOAT, &m_fLeadOutTime);
    VnLogic::AddMember(pTable, "NodeToSetTimeMulOn", VN_ATTR_NODEREF, &m_node);
}

void VnSgTimeLineEvent_TimeSlide::Cleanup()
{
    m_node.Release();
    VnSgTimeLineEventNodeBase::Cleanup();
}

void VnSgTimeLineEvent_TimeSlide::Update()
{
    VnSgTimeLineEventNodeBase::Update();
    if (!IsActive() || !(m_fDuration > 0.0f)) return;
    const float t = GetLocalTimeValue() + GetDeltaTime();
    SetLocalTimeValue(t);
    // Weight 0 gives normal speed and weight 1 the target: a target of 0.25 at weight 0.5 gives
    // -0.75 * 0.5 + 1 = 0.625.
    const float s = (m_fTargetTimeScale - 1.0f) * Envelope(t, m_fDuration, m_fLeadInTime, m_fLeadOutTime) + 1.0f;
    VnNodeBase* pNode = m_node.Get();
    // A scene node takes the scale in place of the clock; with no node, or one of another kind,
    // the whole game's clock is scaled.
    if (pNode && pNode->IsKindOf(VnSgNode::ms_pTypeRecord))
        static_cast<VnSgNode*>(pNode)->SetLocalTimeScale(s);
    else
        SetClockScale(s);
}

// Sets the clock only; a node's own scale is put back in Reset.
void VnSgTimeLineEvent_TimeSlide::OnEnd() { SetClockScale(1.0f); }

int VnSgTimeLineEvent_TimeSlide::Reset()
{
    ResetEndingEvent();
    VnNodeBase* pNode = m_node.Get();
    if (pNode && pNode->IsKindOf(VnSgNode::ms_pTypeRecord)) static_cast<VnSgNode*>(pNode)->SetLocalTimeScale(1.0f);
    return 1;
}
