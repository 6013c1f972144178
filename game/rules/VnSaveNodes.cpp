/*
 * Gives both save node types the same icon and adds the two switches that VnSavedGames reads from
 * m_uiFlags when it gathers the nodes to save.
 */
#include "game/rules/VnSaveNodes.h"

#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"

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

void VnSgSaveNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    SetIcons(ms_pTypeRecord);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(
        VnAttributeDesc("Children", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, 0, 1), &m_uiFlags, 1, 0));
    // Both switches share m_uiFlags; the last arguments, 0 and 1, match the shifts of
    // SAVE_CHILDREN and SAVE_SIBLINGS.
    pTable->AddChild(
        VnAttributeDesc("Siblings", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, 0, 1), &m_uiFlags, 1, 1));
}
