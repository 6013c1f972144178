#include "game/rules/VnSaveNodes.h"

#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefInstanceOf.h"

namespace
{
const char* const kSaveIcon = "Icons/Pellith.bmp";

void SetIcons(VnTypeRecord* pRecord)
{
    if (!pRecord) return;
    pRecord->SetIcon(kSaveIcon);
    pRecord->SetIcon2(kSaveIcon);
}
} // namespace

void VnDefSaveNode::DeclareAttributes(VnAttribute*, VnEditorMenu*) { SetIcons(ms_pTypeRecord); }

int VnDefSaveNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                  int iCreateChildren)
{
    VnMakeInstance<VnSgSaveNode>(*this, out, uiKey, pcName, pParent, iCreateChildren);
    return 1;
}

void VnSgSaveNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    SetIcons(ms_pTypeRecord);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(
        VnAttributeDesc("Children", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, 0, 1), &m_uiFlags, 1, 0));
    pTable->AddChild(
        VnAttributeDesc("Siblings", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, 0, 1), &m_uiFlags, 1, 1));
}
