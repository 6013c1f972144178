/*
 * Helpers with which node classes fill their attribute tables and dress their type records. A
 * class calls DeclareOwn first and goes on to add groups, members and choice names only if it
 * returns true. Group and Member return the new child, which can be passed on to Choices.
 */
#include "particles/buffered/VnVParticleAttributes.h"

#include "core/containers/VnString.h"
#include "core/object/VnTypeRecord.h"

namespace VnVParticleAttr
{
// Position 0 is the entry for -1, so entry k stands for list k - 1: "RenderList_5" is entry 6.
// Keep the order, since a moved name would label another list.
const char* const kRenderListChoices[kRenderListChoiceCount] = {
    "No Override (-1)",
    "RenderList_Default_Opaque",
    "RenderList_Bloom",
    "RenderList_Default_Reflection",
    "RenderList_Default_Alpha",
    "RenderList_Projector",
    "RenderList_5",
    "RenderList_Refraction",
    "RenderList_7",
    "RenderList_8",
    "RenderList_9",
    "RenderList_10",
    "RenderList_11",
    "RenderList_12",
    "RenderList_13",
    "RenderList_14",
    "RenderList_15",
    "RenderList_16",
    "RenderList_17",
    "RenderList_18",
    "RenderList_19",
    "RenderList_20",
    "RenderList_21",
    "RenderList_22",
    "RenderList_23",
    "RenderList_24",
    "RenderList_25",
    "RenderList_26",
    "RenderList_27",
    "RenderList_28",
    "RenderList_29",
    "RenderList_30",
    "RenderList_Post_Projector",
    "RenderList_32",
    "RenderList_Glow",
    "RenderList_PostAlpha",
};

VnAttribute* Group(VnAttribute* pTable, const char* pcName)
{
    return pTable->AddChild(
        VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT), nullptr));
}

VnAttribute* Member(VnAttribute* pTable, const char* pcName, uint32_t uiCode, const void* pMember, uint32_t uiMax)
{
    return pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(uiCode, 0u, uiMax), pMember, 1, -1, 0xFFFFFFFFu));
}

// Names are added to those already there, so a second call on one attribute lists them twice. A
// null attribute is ignored.
void Choices(VnAttribute* pAttribute, const char* const* apcNames, int iCount)
{
    if (!pAttribute) return;
    for (int i = 0; i < iCount; ++i) pAttribute->GetValueNames().Add(VnString(apcNames[i]));
}

void Icons(VnTypeRecord* pRecord, const char* pcIcon, const char* pcCategory)
{
    if (!pRecord) return;
    pRecord->SetIcon(pcIcon);
    pRecord->SetIcon2(pcIcon);
    pRecord->SetCategory(pcCategory);
}

// Icon and category are set before the test, so they change even when the answer is false.
bool DeclareOwn(VnTypeRecord* pRecord, const VnAttribute* pTable, const char* pcIcon)
{
    Icons(pRecord, pcIcon);
    return VnTypeRecord::IsOwnTable(pRecord, pTable);
}
} // namespace VnVParticleAttr
