// Small helpers shared by the level-logic node classes.
#pragma once

#include <cstdint>

#include "core/object/VnAttribute.h"
#include "core/object/VnClassId.h"

class VnEditorMenu;
class VnNodeBase;
class VnSgTransformNode;
class VnMenuItem;
class VnTypeRecord;

namespace VnLogic
{
// "QueueBehaviour" of the animation and audio events: the play queues' behaviours.
inline const char* const kQueueBehaviourNames[] = {"WAIT", "OUT", "OVER", "CROSS", "FLUSH"};
// A float shown read-only and written to files.
inline constexpr uint32_t kReadOnlyFloat = 0x40007;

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
// The one message for a node that skips what bad data asks of it: the node's
// name and the reason; the timeline goes on.
void LogSkipped(const VnNodeBase* pNode, const char* pcReason);
// The node as a transform node, or null.
VnSgTransformNode* TransformOf(VnNodeBase* pNode);
// The name of the node's attribute an editing client changed (OnAttributeChanged's argument), or "".
const char* ChangedAttributeName(const void* pArgument);
} // namespace VnLogic
