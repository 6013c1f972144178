#include "core/ramps/VnRampManager.h"

#include "core/object/VnClassId.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnTypeRecord.h"
#include "core/ramps/VnDefRamp.h"

void VnRampManager::DeclareAttributes(VnAttribute*, VnEditorMenu* pMenu)
{
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon(VN_RAMP_ICON);
        ms_pTypeRecord->SetCategory("Core");
        ms_pTypeRecord->SetOption(1, 1);
        ms_pTypeRecord->SetOption(2, 0);
    }
    if (!pMenu) return;

    // Each item asks the editor to create a node of the class id it carries.
    // The logarithmic ramp and the attribute-setting node have no registered
    // type: the editor finds nothing to create for them.
    struct Item
    {
        const char* pcLabel;
        VnClassId cClassId;
    };
    struct SubMenu
    {
        const char* pcLabel;
        Item aItems[4];
        int iCount;
    };
    static const SubMenu s_aMenus[] = {
        {"Fixed Function Ramps",
         {{"Add Linear Ramp", VN_CLASSID("VRLL")},
          {"Add Logarithmic Ramp", VN_CLASSID("VRLG")},
          {"Add Sin-Wave Ramp", VN_CLASSID("VRSW")},
          {"Add Random Ramp", VN_CLASSID("VRRN")}},
         4},
        {"User Set Function Ramps",
         {{"Add MultiPoint Ramp", VN_CLASSID("VRML")},
          {"Add MultiPoint Bezier1D Ramp", VN_CLASSID("VRBO")},
          {"Add MultiPoint Bezier2D Ramp", VN_CLASSID("VRBT")}},
         3},
        {"Other Value Setting Nodes", {{"Add SetAttrNode ", VN_CLASSID("VRSA")}}, 1},
    };
    for (const SubMenu& menu : s_aMenus) {
        VnMenuItem* pSub = pMenu->AddSubMenu(menu.pcLabel);
        for (int i = 0; i < menu.iCount; ++i) pSub->AddItem(menu.aItems[i].pcLabel, 1, 1, 1, menu.aItems[i].cClassId);
    }
}
