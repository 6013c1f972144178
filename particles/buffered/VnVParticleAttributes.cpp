#include "particles/buffered/VnVParticleAttributes.h"

#include "core/containers/VnString.h"
#include "core/object/VnTypeRecord.h"

namespace VnVParticleAttr
{
VnAttribute* Group(VnAttribute* pTable, const char* pcName)
{
    return pTable->AddChild(
        VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT), nullptr));
}

VnAttribute* Member(VnAttribute* pTable, const char* pcName, uint32_t uiCode, const void* pMember, uint32_t uiMax)
{
    return pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(uiCode, 0u, uiMax), pMember, 1, -1, 0xFFFFFFFFu));
}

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
} // namespace VnVParticleAttr
