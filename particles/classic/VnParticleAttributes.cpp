/*
 * Builds the attribute tables, icons and create menus of the classic particle classes from short
 * calls. A class's declaration goes through DeclareOwn first and adds attributes only when that
 * answers true; the attribute Add returns can then be handed to AddChoices to name its values. The
 * menu helpers turn four-character strings into class ids.
 */
#include "particles/classic/VnParticleAttributes.h"

#include "core/object/VnEditorMenu.h"
#include "core/object/VnTypeRecord.h"

namespace VnParticleAttr
{
VnAttribute* Add(VnAttribute* pTable, const char* pcName, uint32_t uiCode, const void* pMember)
{
    return pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(uiCode, 0, 0x7FFFFFFF), pMember, 1, -1));
}

void AddChoices(VnAttribute* pAttribute, const char* const* apcNames, int iCount)
{
    if (!pAttribute) return;
    for (int i = 0; i < iCount; ++i) pAttribute->GetValueNames().Add(VnString(apcNames[i]));
}

// pcClassId needs at least four characters, since indices 0 to 3 are read without a length check.
// A null parent adds nothing.
void AddCreateItem(VnMenuItem* pParent, const char* pcLabel, const char* pcClassId)
{
    if (pParent)
        pParent->AddItem(pcLabel, 1, 1, 1, VnMakeClassId(pcClassId[0], pcClassId[1], pcClassId[2], pcClassId[3]));
}

void AddCreateItem(VnEditorMenu* pMenu, const char* pcLabel, const char* pcClassId)
{
    if (pMenu) pMenu->AddItem(pcLabel, 1, 1, 1, VnMakeClassId(pcClassId[0], pcClassId[1], pcClassId[2], pcClassId[3]));
}

void SetIcons(VnTypeRecord* pRecord, const char* pcIcon)
{
    if (!pRecord) return;
    pRecord->SetIcon(pcIcon);
    pRecord->SetIcon2(pcIcon);
}

bool DeclareOwn(VnTypeRecord* pRecord, const VnAttribute* pTable, const char* pcIcon)
{
    // The icon is set before the table is compared, so the record gets it even when pTable belongs
    // to a subclass and the answer is false.
    SetIcons(pRecord, pcIcon);
    return VnTypeRecord::IsOwnTable(pRecord, pTable);
}

VnMenuItem* AddForceAndCollisionMenus(VnEditorMenu* pMenu)
{
    // pMenu must not be null here, while a null submenu is simply ignored by AddCreateItem.
    VnMenuItem* pForces = pMenu->AddSubMenu("Add Force");
    AddCreateItem(pForces, "Add Point Force", "VPFP");
    AddCreateItem(pForces, "Add Directional Force", "VPFL");
    AddCreateItem(pForces, "Add Bi-directional Force", "VPFB");
    AddCreateItem(pForces, "Add Twist Force", "VPFT");
    AddCreateItem(pForces, "Add Cone Force", "VPFC");
    AddCreateItem(pForces, "Add Funnel Force", "VPFF");
    VnMenuItem* pColls = pMenu->AddSubMenu("Add Collision");
    AddCreateItem(pColls, "Add Collision Sphere", "VPCS");
    AddCreateItem(pColls, "Add Collision Plane", "VPCP");
    AddCreateItem(pColls, "Add Collision Disk", "VPCK");
    AddCreateItem(pColls, "Add Collision Quad", "VPCQ");
    AddCreateItem(pColls, "Add Collision Cylinder", "VPCC");
    return pColls;
}
} // namespace VnParticleAttr
