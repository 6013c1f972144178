/*
 * Ties a ribbon effect's stored look to an attribute table, which is handed the addresses of the
 * fields themselves, and takes over a dropped material.
 */
#include "effects/world/VnSfxRibbonLook.h"

#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "render/materials/VnDefMaterialNode.h"

void VnSfxRibbonLook::DeclareLook(VnAttribute* pTable)
{
    pTable->AddChild(VnAttributeDesc("StrMaterialUid", VnAttributeType(VN_ATTR_STRING), &StrMaterialUid));
    pTable->AddChild(VnAttributeDesc("m_fThickness", VnAttributeType(VN_ATTR_FLOAT), &m_fThickness));
    pTable->AddChild(VnAttributeDesc("m_uiAlphaMode", VnAttributeType(VN_ATTR_UINT32), &m_uiAlphaMode));
    pTable->AddChild(VnAttributeDesc("m_uiScaleMode", VnAttributeType(VN_ATTR_UINT32), &m_uiScaleMode));
}

bool VnSfxRibbonLook::AdoptMaterial(VnNodeBase* pNode)
{
    auto* pMaterial = VnNodeAs<VnDefMaterialNode>(pNode);
    // Refused before either field is touched, so the held material and its stored name change
    // together or not at all.
    if (!pMaterial) return false;
    m_material = VnNodeRef(pMaterial);
    StrMaterialUid = pMaterial->GetNameOrNoName();
    return true;
}
