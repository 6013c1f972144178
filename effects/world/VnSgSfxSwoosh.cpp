#include "effects/world/VnSgSfxSwoosh.h"

#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"

namespace
{
const char* const kSwooshIcon = "Icons/VnSfx.bmp";
} // namespace

// ---------------------------------------------------------------------------
// Definition

void VnDefSfxSwoosh::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kSwooshIcon);
    const uint32_t bit = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("Flags", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_HIDDEN), &m_uiFlags));
    const char* const apcBits[] = {"Hard_Edge",       "Pulse",          "Pulse_Loop",
                                   "Linear_Fade_Off", "Override_Start", "Linear_Pulse_Movement",
                                   "Fixed_Width"};
    for (int i = 0; i < 7; ++i)
        pTable->AddChild(VnAttributeDesc(apcBits[i], VnAttributeType(bit, 0, 1), &m_uiFlags, 1, i));
    pTable->AddChild(VnAttributeDesc("Pulse_Position", VnAttributeType(VN_ATTR_FLOAT), &m_fPulsePosition));
    pTable->AddChild(VnAttributeDesc("Pulse_Speed", VnAttributeType(VN_ATTR_FLOAT), &m_fPulseSpeed));
    pTable->AddChild(VnAttributeDesc("Quads", VnAttributeType(VN_ATTR_UINT32), &m_uiQuads));
    pTable->AddChild(VnAttributeDesc("Width", VnAttributeType(VN_ATTR_FLOAT), &m_fWidth));
    pTable->AddChild(VnAttributeDesc("Length", VnAttributeType(VN_ATTR_FLOAT), &m_fLength));
    pTable->AddChild(VnAttributeDesc("Soft_Edge_Width", VnAttributeType(VN_ATTR_FLOAT), &m_fSoftEdgeWidth));
    pTable->AddChild(VnAttributeDesc("Start_Colour", VnAttributeType(VN_ATTR_VECTOR4_DIRECT), &m_vStartColour));
    pTable->AddChild(VnAttributeDesc("End_Colour", VnAttributeType(VN_ATTR_VECTOR4_DIRECT), &m_vEndColour));
    pTable->AddChild(VnAttributeDesc("Pulse_Colour", VnAttributeType(VN_ATTR_VECTOR4_DIRECT), &m_vPulseColour));
}

void VnDefSfxSwoosh::OnChanged(VnNodeBase*)
{
    if (m_uiQuads < 2) m_uiQuads = 2;
}

int VnDefSfxSwoosh::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                   int iCreateChildren)
{
    VnTNodeRef<VnSgSfxSwoosh> instance(new VnSgSfxSwoosh());
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    InitInstanceTransform(instance, m_iAnimatorControlChannelIndex);
    out = instance.Get();
    return 1;
}

// ---------------------------------------------------------------------------
// Instance

void VnSgSfxSwoosh::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kSwooshIcon);
    const uint32_t c4 = VN_ATTR_VECTOR4_DIRECT | VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("Length", VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT), &Length));
    pTable->AddChild(VnAttributeDesc("Start_Colour", VnAttributeType(c4), &Start_Colour));
    pTable->AddChild(VnAttributeDesc("End_Colour", VnAttributeType(c4), &End_Colour));
    pTable->AddChild(VnAttributeDesc("Pulse_Start_Colour", VnAttributeType(c4), &Pulse_Start_Colour));
}

const VnDefSfxSwoosh* VnSgSfxSwoosh::GetSwooshDefinition() const { return VnNodeAs<VnDefSfxSwoosh>(GetDefinition()); }

int VnSgSfxSwoosh::Reset()
{
    m_usNewest = 0;
    m_usCount = 0;
    return VnSgTransformNode::Reset();
}

void VnSgSfxSwoosh::OnPostLoad()
{
    const VnDefSfxSwoosh* pDef = GetSwooshDefinition();
    if (!pDef) return;
    m_fTrailWidth = pDef->GetWidth();
    Length = pDef->GetLength();
    Start_Colour = pDef->GetStartColour();
    End_Colour = pDef->GetEndColour();
    Pulse_Start_Colour = pDef->GetPulseColour();
    m_fPulsePosition = pDef->GetPulsePosition();
    m_uiPulseForward = pDef->IsPulseBackwards() ? 0u : 1u;
}
