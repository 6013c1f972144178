// The attribute declarations shared by the buffered particle node classes.
#pragma once

#include <cstdint>

#include "core/object/VnAttribute.h"

class VnTypeRecord;

namespace VnVParticleAttr
{
// Value kinds as the declarations name them.
inline constexpr uint32_t kSwitch = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT;            // 0x405
inline constexpr uint32_t kChoice = VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM;           // 0x705
inline constexpr uint32_t kSignedChoice = VN_ATTR_INT32 | VN_ATTR_PRESENT_ENUM;      // 0x706
inline constexpr uint32_t kColour = VN_ATTR_VECTOR4_DIRECT | VN_ATTR_PRESENT_COLOUR; // 0x511

VnAttribute* Group(VnAttribute* pTable, const char* pcName);
VnAttribute* Member(VnAttribute* pTable, const char* pcName, uint32_t uiCode, const void* pMember,
                    uint32_t uiMax = 0x7FFFFFFF);
void Choices(VnAttribute* pAttribute, const char* const* apcNames, int iCount);
// Icon and category of a type record.
void Icons(VnTypeRecord* pRecord, const char* pcIcon, const char* pcCategory = "Sfx");
// A class's declaration opening: the record's icon and category, then
// whether pTable is the record's own table, where the class adds its own
// attributes (an inherited declaration must add nothing to a subclass's).
bool DeclareOwn(VnTypeRecord* pRecord, const VnAttribute* pTable, const char* pcIcon);
// The render list choices: "No Override (-1)" and the 35 lists from 0 ("RenderList_Default_Opaque") on.
inline constexpr int kRenderListChoiceCount = 36;
extern const char* const kRenderListChoices[kRenderListChoiceCount];
} // namespace VnVParticleAttr
