// A menu's shared element names come from its scene's prefix: each one is the hash of the whole name as the
// package spells it, for a short prefix and for one longer than any fixed buffer would hold.
#include <gtest/gtest.h>

#include <string>

#include "TolvarTool/Siff/TolvarHash.h"
#include "game/ui/screens/VnScreenLabels.h"
#include "tests/support/engine/VnTestUserHome.h"

TEST(SceneLabels, EachSharedElementIsTheHashOfItsWholeName)
{
    const VnSceneLabels main("MAIN_MENU");
    struct Case
    {
        const char* pcWhat;
        uint32_t uiGot;
        const char* pcName;
    };
    const Case aCases[] = {
        {"scene", main.scene, "MAIN_MENU"},
        {"title", main.title, "MAIN_MENU\\SCREENTITLE"},
        {"flashes", main.flashes, "MAIN_MENU\\ANIM_FLASHES"},
        {"hilite", main.hilite, "MAIN_MENU\\HILITE"},
        {"hilitePos", main.hilitePos, "MAIN_MENU\\HILITE_POS"},
        {"hiliteStatus", main.hiliteStatus, "MAIN_MENU\\HILITE_STATUS"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pcWhat);
        EXPECT_EQ(TolvarHash(c.pcName), c.uiGot);
    }
    // The hashes differ, so a prefix joined wrongly (no separator, element first) cannot pass the table.
    EXPECT_NE(TolvarHash("MAIN_MENUHILITE"), main.hilite);
    EXPECT_NE(TolvarHash("HILITE\\MAIN_MENU"), main.hilite);
}

TEST(SceneLabels, ALongPrefixIsJoinedWhole)
{
    // 200 characters of scene name: the whole name reaches the hash, not a cut one.
    const std::string scene(200, 'S');
    EXPECT_EQ(TolvarHash((scene + "\\HILITE_STATUS").c_str()), VnHashInScene(scene.c_str(), "HILITE_STATUS"));
    EXPECT_NE(TolvarHash((scene.substr(0, 127)).c_str()), VnHashInScene(scene.c_str(), "HILITE_STATUS"));
}

// The overlays and the help screen fill one tutorial pop-up: each name they share is an element of the pop-up's
// package as the demo data spells it, and the hash is that of the whole name.
TEST(SceneLabels, TheTutorialPopUpsElementsAreThePackagesOwn)
{
    const std::string popup =
        VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/Popup/Popup.siff.xml");
    ASSERT_FALSE(popup.empty());
    const VnTutorialPopupLabels k;
    struct Case
    {
        uint32_t uiGot;
        const char* pcName;
    };
    const Case aCases[] = {
        {k.tuts, "POPUP\\POPUP_TUTS"},
        {k.tutHeader, "POPUP\\HEADER_TUTORIALS"},
        {k.tutInfo, "POPUP\\TUT_INFO"},
        {k.endInfo, "POPUP\\END_INFO"},
        {k.panels[0], "POPUP\\TUT01_INFO"},
        {k.panels[2], "POPUP\\TUT03_INFO"},
        {k.panelTexts[0], "POPUP\\STRING_TUT01"},
        {k.panelTexts[2], "POPUP\\STRING_TUT03"},
        {k.panelImages[0], "POPUP\\IMG_TUT01"},
        {k.panelImages[2], "POPUP\\IMG_TUT03"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pcName);
        EXPECT_EQ(TolvarHash(c.pcName), c.uiGot);
        EXPECT_NE(popup.find(std::string("<Name>") + c.pcName + "</Name>"), std::string::npos);
    }
    // The middle hint's three elements are its own, not a neighbour's.
    EXPECT_EQ(TolvarHash("POPUP\\TUT02_INFO"), k.panels[1]);
    EXPECT_EQ(TolvarHash("POPUP\\STRING_TUT02"), k.panelTexts[1]);
    EXPECT_EQ(TolvarHash("POPUP\\IMG_TUT02"), k.panelImages[1]);
}
