// A menu's shared element names come from its scene's prefix: each one is the hash of the whole name as the
// package spells it, for a short prefix and for one longer than any fixed buffer would hold.
#include <gtest/gtest.h>

#include <string>

#include "TolvarTool/Siff/TolvarHash.h"
#include "game/ui/screens/VnScreenLabels.h"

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
