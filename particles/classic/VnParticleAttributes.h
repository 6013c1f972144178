// Helpers of the classic particle classes' attribute declarations and editor
// menus (one attribute per call, with the limits the attribute layer needs).
#pragma once

#include <cstdint>

#include "core/object/VnAttribute.h"
#include "core/object/VnClassId.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefTransformNode.h"

class VnEditorMenu;
class VnMenuItem;
class VnTypeRecord;

namespace VnParticleAttr
{
// An on/off switch of a whole word ("0x405").
inline constexpr uint32_t kSwitch = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT;
// A choice list of an unsigned word ("0x705").
inline constexpr uint32_t kChoice = VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM;
// A colour of four floats.
inline constexpr uint32_t kColour4 = VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR;
// A run-time float that files never hold ("0x50007").
inline constexpr uint32_t kRunTimeFloat = VN_ATTR_FLOAT | VN_ATTR_TRANSIENT | VN_ATTR_READONLY;

VnAttribute* Add(VnAttribute* pTable, const char* pcName, uint32_t uiCode, const void* pMember);
void AddChoices(VnAttribute* pAttribute, const char* const* apcNames, int iCount);
void AddCreateItem(VnMenuItem* pParent, const char* pcLabel, const char* pcClassId);
void AddCreateItem(VnEditorMenu* pMenu, const char* pcLabel, const char* pcClassId);
void SetIcons(VnTypeRecord* pRecord, const char* pcIcon);
// A class's declaration opening: gives its record the icon, then answers
// whether pTable is the record's own table, where the class adds its own
// attributes (an inherited declaration must add nothing to a subclass's).
bool DeclareOwn(VnTypeRecord* pRecord, const VnAttribute* pTable, const char* pcIcon);
// The "Add Force" submenu of the six forces and the "Add Collision" submenu of
// the five shapes, under pMenu; answers the collision submenu, for more.
VnMenuItem* AddForceAndCollisionMenus(VnEditorMenu* pMenu);
} // namespace VnParticleAttr
