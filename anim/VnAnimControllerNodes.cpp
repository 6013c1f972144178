#include "anim/VnAnimControllerNodes.h"

#include "core/object/VnAttribute.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnTypeRecord.h"

namespace
{
const char* const kControllerIcon = "Icons/VnACNode.bmp";
const char* const kStateIcon = "Icons/VnACState.bmp";
const char* const kAnimIcon = "Icons/VnACStateAnim.bmp";

void SetControllerIcons(VnTypeRecord* pRecord, const char* pcIcon)
{
    if (!pRecord) return;
    pRecord->SetIcon(pcIcon);
    pRecord->SetIcon2(pcIcon);
}

VnAttribute* AddFloat(VnAttribute* pTable, const char* pcName, float* pfMember, float fMin = -1.0e9f,
                      float fMax = 1.0e9f)
{
    return pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_FLOAT, fMin, fMax), pfMember));
}

// A one-bit view of a flag word, kept out of files (the word is written).
void AddBit(VnAttribute* pTable, const char* pcName, uint32_t* puiWord, int iBit)
{
    pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT),
                                     puiWord, 1, iBit));
}
} // namespace

void VnDefAnimControllerNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    SetControllerIcons(ms_pTypeRecord, kControllerIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    if (pMenu) pMenu->AddItem("Add Anim Controller State", 1, 1, 1, VN_CLASSID("VASD"));
    AddFloat(pTable, "m_fTimelineRulerScale", &m_fTimelineRulerScale);
}

int VnDefAnimControllerNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                            VnSgNode* pParent, int)
{
    VnTNodeRef<VnSgAnimControllerNode> instance(new VnSgAnimControllerNode());
    InitInstance(instance, uiKey, pcName, pParent, 0, 1);
    out = instance.Get();
    return 1;
}

void VnDefACStateNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    SetControllerIcons(ms_pTypeRecord, kStateIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    if (pMenu) pMenu->AddItem("Add Anim", 1, 1, 1, VN_CLASSID("VAAD"));
    pTable->AddChild(VnAttributeDesc("m_uiFlagStorage", VnAttributeType(VN_ATTR_UINT32), &m_uiFlagStorage));
    AddBit(pTable, "IsDepthAnim", &m_uiFlagStorage, 0);
    AddFloat(pTable, "m_fBlendInTime", &m_fBlendInTime, 0.0f, 1.0e9f);
}

int VnDefACStateNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t, const char*, VnSgNode*, int)
{
    out = nullptr;
    return 0;
}

void VnDefACAnimNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    SetControllerIcons(ms_pTypeRecord, kAnimIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("m_AnimNode", VnAttributeType(VN_ATTR_NODEREF), &m_animNode));
    AddFloat(pTable, "m_fDepthStart", &m_fDepthStart);
    AddFloat(pTable, "m_fDepthDuration", &m_fDepthDuration);
    pTable->AddChild(VnAttributeDesc("m_uiFlagStorage", VnAttributeType(VN_ATTR_UINT32), &m_uiFlagStorage));
    const char* const apcBits[] = {"m_bPlayAtRandom", "m_bDepthAnim",    "m_bPlayLooped",    "m_bBlend_In",
                                   "m_bBlend_Out",    "m_bDriveForward", "m_bSineWaveWeight"};
    for (int i = 0; i < 7; ++i) AddBit(pTable, apcBits[i], &m_uiFlagStorage, i);
    AddFloat(pTable, "m_fPlaybackSpeedMul", &m_fPlaybackSpeedMul);
    AddFloat(pTable, "m_fBlendInTime", &m_fBlendInTime, 0.0f, 1.0e9f);
    AddFloat(pTable, "m_fBlendOutTime", &m_fBlendOutTime, 0.0f, 1.0e9f);
    AddFloat(pTable, "m_fMoveDistance", &m_fMoveDistance);
    AddFloat(pTable, "m_fPhaseInDelay", &m_fPhaseInDelay, 0.0f, 1.0f);
    AddFloat(pTable, "m_fPhaseOutDelay", &m_fPhaseOutDelay, 0.0f, 1.0f);
    const VnAttributeType boolean(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT);
    pTable->AddChild(VnAttributeDesc("m_bBlend_In_BeforePlay", boolean, &m_bBlendInBeforePlay, 1, 0));
    pTable->AddChild(VnAttributeDesc("m_bBlend_Out_AfterPlay", boolean, &m_bBlendOutAfterPlay, 1, 0));
}

void VnDefACAnimNode::Cleanup()
{
    m_animNode.Release();
    VnDefNode::Cleanup();
}

void VnSgAnimControllerNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    SetControllerIcons(ms_pTypeRecord, kControllerIcon);
}
