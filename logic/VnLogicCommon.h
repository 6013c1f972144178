// Small helpers shared by the level-logic node classes.
#pragma once

#include <cstdint>

#include "core/object/VnAttribute.h"
#include "core/object/VnClassId.h"

class VnEditorMenu;
class VnMenuItem;
class VnTypeRecord;

namespace VnLogic
{
// A group heading (no member).
VnAttribute* AddGroup(VnAttribute* pTable, const char* pcName);
// One attribute of a member with the limits 0 and 0x7FFFFFFF; a bit index
// makes it a one-bit view of the word, a mask a view of those bits.
VnAttribute* AddMember(VnAttribute* pTable, const char* pcName, uint32_t uiCode, const void* pMember,
                       int iBitIndex = -1, uint32_t uiMask = 0xFFFFFFFFu);
// Adds the names to an enumeration attribute's choices.
void AddChoices(VnAttribute* pAttribute, const char* const* apcNames, int iCount);
// An editor item that creates a node of the class id (flag 1, kind 1, id 1).
void AddCreateItem(VnMenuItem* pParent, const char* pcLabel, VnClassId cClassId);
void AddCreateItem(VnEditorMenu* pMenu, const char* pcLabel, VnClassId cClassId);
// Sets both icon fields of the record.
void SetIcons(VnTypeRecord* pRecord, const char* pcIcon);
} // namespace VnLogic
