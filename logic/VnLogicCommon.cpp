/*
 * Stateless helpers that give the logic nodes one way to declare attributes, editor items and
 * icons, to log and to cast. The Add functions for attributes return the new child, so a call to
 * AddChoices can be wrapped round AddMember.
 */
#include "logic/VnLogicCommon.h"

#include "core/log/VnLog.h"
#include "core/object/VnClassId.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"

namespace VnLogic
{
VnAttribute* AddGroup(VnAttribute* pTable, const char* pcName)
{
    return pTable->AddChild(
        VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT), nullptr));
}

VnAttribute* AddMember(VnAttribute* pTable, const char* pcName, uint32_t uiCode, const void* pMember, int iBitIndex,
                       uint32_t uiMask)
{
    return pTable->AddChild(
        VnAttributeDesc(pcName, VnAttributeType(uiCode, 0, 0x7FFFFFFF), pMember, 1, iBitIndex, uiMask));
}

void AddChoices(VnAttribute* pAttribute, const char* const* apcNames, int iCount)
{
    if (!pAttribute) return;
    // A name's position is its value: SIN, LIN, COS become 0, 1, 2. Names are appended, so a
    // second call on the same attribute would lengthen the list.
    for (int i = 0; i < iCount; ++i) pAttribute->GetValueNames().Add(VnString(apcNames[i]));
}

void AddCreateItem(VnMenuItem* pParent, const char* pcLabel, VnClassId cClassId)
{
    if (pParent) pParent->AddItem(pcLabel, 1, 1, 1, cClassId);
}

void AddCreateItem(VnEditorMenu* pMenu, const char* pcLabel, VnClassId cClassId)
{
    if (pMenu) pMenu->AddItem(pcLabel, 1, 1, 1, cClassId);
}

void SetIcons(VnTypeRecord* pRecord, const char* pcIcon)
{
    // Lets DeclareAttributes call this without testing its type record first.
    if (!pRecord) return;
    pRecord->SetIcon(pcIcon);
    pRecord->SetIcon2(pcIcon);
}

void LogSkipped(const VnNodeBase* pNode, const char* pcReason)
{
    VnLog("%s: %s; skipped", pNode ? pNode->GetNameOrNoName() : "NoName", pcReason);
}

VnSgTransformNode* TransformOf(VnNodeBase* pNode)
{
    // Null and nodes of another kind both give null, so callers need one test.
    return pNode && pNode->IsKindOf(VnSgTransformNode::ms_pTypeRecord) ? static_cast<VnSgTransformNode*>(pNode)
                                                                       : nullptr;
}

const char* ChangedAttributeName(const void* pArgument)
{
    // The cast is unchecked: a non-null argument must point to a VnAttribute.
    return pArgument ? static_cast<const VnAttribute*>(pArgument)->GetName().GetCStr() : "";
}
} // namespace VnLogic
