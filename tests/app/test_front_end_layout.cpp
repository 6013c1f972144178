// The front end's layout as a player sees it: texts and icons on a four-by-three screen, tutorials'
// hints in their columns, the questions' frame, the pointer's tip, the collections' highlight, the main
// menu's status mark, and the credits' twelve seconds.
#include "tests/app/front_end_fixture.h"

// The screens keep their shape on a screen of another shape and lose their sides: at 4:3 (640 x 480) the design's
// 1280 x 720 is widened by (16 / 9) / (4 / 3) = 4 / 3 about its middle, so x 640 - 480 = 160 to 640 + 480 = 1120
// is what shows. The texts, icons and frames near the edges stay inside that band.
TEST(FrontEndLayout, TheRightHandTextsAndIconsShowOnAFourByThreeScreen)
{
    const struct
    {
        const char* pcFile;
        const char* pcElement;
        float fHalfWidth; // a centred text's half width at most ("CORVANE" at 20 pixels is about 110 wide), or 0
    } aCases[] = {{"Common/TolvarTool/Logo/Logo.siff.xml", "LOGO\\GAMETITLE", 60.0f},
                  {"Common/TolvarTool/Logo/Logo.siff.xml", "LOGO\\SUBTITLE", 60.0f},
                  {"Common/TolvarTool/Loading/Loading.siff.xml", "LOADING\\SAVE_TEXT", 60.0f},
                  {"Common/TolvarTool/Loading/Loading.siff.xml", "LOADING\\SAVE_ICON", 0.0f},
                  {"Common/TolvarTool/Popup/Popup.siff.xml", "POPUP\\SAVE_ICON", 0.0f},
                  {"Common/TolvarTool/Popup/Popup.siff.xml", "POPUP\\TUTS_FRAME", 0.0f},
                  {"Common/TolvarTool/Popup/Popup.siff.xml", "POPUP\\OBJECTIVES_FRAME", 0.0f},
                  {"Common/TolvarTool/HUD/HUD.siff.xml", "HUD\\STEALTH_ICON_KEYS", 0.0f},
                  {"Prototype/TolvarTool/Objectives/Pause.siff.xml", "PAUSED\\OBJ_FRAME", 0.0f},
                  {"Prototype/TolvarTool/Objectives/Pause.siff.xml", "PAUSED\\OBJECTIVE01", 0.0f},
                  {"Episode_1/TolvarTool/Objectives/Pause.siff.xml", "PAUSED\\OBJ_FRAME", 0.0f}};
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pcElement);
        const std::string text = VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/" + c.pcFile);
        const size_t uiAt = text.find(std::string("<Name>") + c.pcElement + "</Name>");
        ASSERT_NE(uiAt, std::string::npos);
        float fWidth = 0.0f, fHeight = 0.0f, fX = 0.0f, fY = 0.0f;
        ASSERT_EQ(std::sscanf(text.c_str() + text.find("<Size>", uiAt), "<Size>%f %f", &fWidth, &fHeight), 2);
        ASSERT_EQ(std::sscanf(text.c_str() + text.find("<Position>", uiAt), "<Position>%f %f", &fX, &fY), 2);
        // A centred text's position is its middle; a quad's is its top-left corner.
        const float fLeft = c.fHalfWidth > 0.0f ? fX * 1280.0f - c.fHalfWidth : fX * 1280.0f;
        const float fRight = c.fHalfWidth > 0.0f ? fX * 1280.0f + c.fHalfWidth : (fX + fWidth) * 1280.0f;
        EXPECT_GE(fLeft, 160.0f);
        EXPECT_LE(fRight, 1120.0f);
    }
}

// A tutorial page's three hints sit under their pictures, centred at x 340, 640 and 940 in the frame from
// 640 - 470 = 170 to 640 + 470 = 1110. Each is narrowed to 280 wide at most, so it keeps to its column: 200 to 480,
// 500 to 780 and 800 to 1080, 20 apart and inside the frame. ("A blue mark shows what you can use.", about 375
// wide, started at 153, left of the frame.)
TEST(FrontEndLayout, ATutorialsHintsKeepToTheirColumnsInsideTheFrame)
{
    const std::string popup =
        VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/Popup/Popup.siff.xml");
    ASSERT_FALSE(popup.empty());
    const float afCentre[3] = {340.0f, 640.0f, 940.0f};
    const float afLeft[3] = {200.0f, 500.0f, 800.0f};
    const float afRight[3] = {480.0f, 780.0f, 1080.0f};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "POPUP\\STRING_TUT0" + std::to_string(i + 1);
        SCOPED_TRACE(name);
        const size_t uiAt = popup.find("<Name>" + name + "</Name>");
        ASSERT_NE(uiAt, std::string::npos);
        const size_t uiEnd = popup.find("</Element>", uiAt);
        const std::string element = popup.substr(uiAt, uiEnd - uiAt);
        ASSERT_NE(element.find("<Align>1</Align>"), std::string::npos) << "centred";
        ASSERT_NE(element.find("<Shrink>1</Shrink>"), std::string::npos) << "a wider hint is not narrowed";
        float fMax = 0.0f, fX = 0.0f, fY = 0.0f;
        ASSERT_EQ(std::sscanf(element.c_str() + element.find("<MaxWidth>"), "<MaxWidth>%f", &fMax), 1);
        ASSERT_EQ(std::sscanf(element.c_str() + element.find("<Position>"), "<Position>%f %f", &fX, &fY), 2);
        EXPECT_NEAR(fX * 1280.0f, afCentre[i], 0.1f);
        EXPECT_NEAR(fX * 1280.0f - fMax * 1280.0f / 2.0f, afLeft[i], 0.1f);
        EXPECT_NEAR(fX * 1280.0f + fMax * 1280.0f / 2.0f, afRight[i], 0.1f);
    }
    const std::string frame = popup.substr(popup.find("<Name>POPUP\\TUTS_FRAME</Name>"));
    float fX = 0.0f, fY = 0.0f, fWidth = 0.0f, fHeight = 0.0f;
    ASSERT_EQ(std::sscanf(frame.c_str() + frame.find("<Size>"), "<Size>%f %f", &fWidth, &fHeight), 2);
    ASSERT_EQ(std::sscanf(frame.c_str() + frame.find("<Position>"), "<Position>%f %f", &fX, &fY), 2);
    EXPECT_NEAR(fX * 1280.0f, 170.0f, 0.1f);
    EXPECT_NEAR((fX + fWidth) * 1280.0f, 1110.0f, 0.1f);
}

// A question stands over what it asks about: the pause menu's objectives panel lies partly under the generic
// pop-up (its lines at y 285 and 325 under the frame's top at 270), and a frame of alpha 235 let them show through
// at about 8 percent. The frame is opaque, at all four corners.
TEST(FrontEndLayout, TheQuestionsFrameHidesWhatLiesUnderIt)
{
    const std::string popup =
        VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/Popup/Popup.siff.xml");
    const std::string frame = PackageElement(popup, "POPUP\\GENERIC_FRAME");
    ASSERT_FALSE(frame.empty());
    int aiColour[4] = {0, 0, 0, 0};
    ASSERT_EQ(std::sscanf(frame.c_str() + frame.find("<Colour>"), "<Colour>%d %d %d %d", &aiColour[0], &aiColour[1],
                          &aiColour[2], &aiColour[3]),
              4);
    EXPECT_EQ(aiColour[3], 255);
    int aiCorners[16] = {};
    ASSERT_EQ(std::sscanf(frame.c_str() + frame.find("<Corners>"),
                          "<Corners>%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", &aiCorners[0], &aiCorners[1],
                          &aiCorners[2], &aiCorners[3], &aiCorners[4], &aiCorners[5], &aiCorners[6], &aiCorners[7],
                          &aiCorners[8], &aiCorners[9], &aiCorners[10], &aiCorners[11], &aiCorners[12], &aiCorners[13],
                          &aiCorners[14], &aiCorners[15]),
              16);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(aiCorners[4 * i + 3], 255) << "corner " << i;
}

// The generic pop-up reads the texts a screen asks it to show from its own package (the pop-up's); a key that
// package lacks leaves the texts of the question before. The episode menu's question before an act starts again
// over a saved game showed "You are about to leave the game. Quit now?" so.
TEST(FrontEndLayout, EveryQuestionThePopUpIsAskedHasItsTextsInThePopUpsPackage)
{
    const struct
    {
        const char* pcScreen;
        const char* apcKeys[3]; // header, description, text
    } aCases[] = {{"main menu, quit", {"WARNING", "ABOUTTOQUIT", "ARE_YOU_SURE_QUIT"}},
                  {"main menu, download", {"WARNING", "ABOUTTODL", "DOWNLOAD_TEXT"}},
                  {"main menu, graphics lowered", {"ATTENTION", "GRAPHIC_DESC", "GRAPHIC_TEXT"}},
                  {"display, restart notice", {"ATTENTION", "CHANGESMADE", "RESTARTCHANGES"}},
                  {"pause menu, leaving", {"WARNING", "ABOUTTOQUIT", "ARE_YOU_SURE_QUIT"}},
                  {"episode menu, replacing the saved game", {"WARNING", "OVERWRITE_DESC", "OVERWRITE"}}};
    const std::string popup =
        VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/Popup/Popup.siff.xml");
    ASSERT_FALSE(popup.empty());
    for (const auto& c : aCases)
        for (const char* pcKey : c.apcKeys)
            EXPECT_NE(popup.find(std::string("<Text><Key>") + pcKey + "</Key>"), std::string::npos)
                << c.pcScreen << ": no text " << pcKey;
}

// The pop-ups' pointer is drawn with its corner 15 and 20 thousandths of the screen up and left of the mouse (the
// device's 0 to 1000): the mouse at (500, 500), the middle of a 1280 x 720 screen, puts the corner at 0.485 * 1280 =
// 620.8 and 0.480 * 720 = 345.6. Its arrow's tip, the top of its left edge, is where a click lands, (640, 360), to
// within a pixel. (A picture with the tip at its corner pointed at (620.8, 345.6), 19 left of and 14 above it.)
TEST(FrontEndLayout, ThePointersTipIsWhereTheClickLands)
{
    const std::string popup =
        VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/Popup/Popup.siff.xml");
    const std::string cursor = PackageElement(popup, "POPUP\\CURSOR");
    ASSERT_FALSE(cursor.empty());
    ASSERT_NE(cursor.find("<Texture>cursor.tga</Texture>"), std::string::npos);
    ASSERT_NE(popup.find("<Name>cursor.tga</Name><File>Popup/cursor.png</File>"), std::string::npos);
    float fWidth = 0.0f, fHeight = 0.0f;
    ASSERT_EQ(std::sscanf(cursor.c_str() + cursor.find("<Size>"), "<Size>%f %f", &fWidth, &fHeight), 2);
    VnTestImage image;
    std::string error;
    ASSERT_TRUE(VnTestReadPng(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/Popup/Popup/cursor.png",
                              image, error))
        << error;
    // The tip: the first drawn texel, row by row from the top, each row from the left.
    uint32_t uiTipX = image.m_uiWidth, uiTipY = image.m_uiHeight;
    for (uint32_t y = 0; y < image.m_uiHeight && uiTipY == image.m_uiHeight; ++y)
        for (uint32_t x = 0; x < image.m_uiWidth; ++x)
            if (image.At(x, y)[3] > 127) {
                uiTipX = x;
                uiTipY = y;
                break;
            }
    ASSERT_LT(uiTipY, image.m_uiHeight) << "the pointer's picture is empty";
    const float fTipX = 620.8f + static_cast<float>(uiTipX) / static_cast<float>(image.m_uiWidth) * fWidth * 1280.0f;
    const float fTipY = 345.6f + static_cast<float>(uiTipY) / static_cast<float>(image.m_uiHeight) * fHeight * 720.0f;
    EXPECT_NEAR(fTipX, 640.0f, 1.0f);
    EXPECT_NEAR(fTipY, 360.0f, 1.0f);
}

// The collections screen's set tabs and Back are words starting at x 180; their controls are centred on the words
// (centre less half width: 242.7 - 50 = 192.7, 261.6 - 69 = 192.6, 237.8 - 44.5 = 193.3, 238.8 - 45.5 = 193.3,
// 264 - 71 = 193 and 221.8 - 27.5 = 194.3). The highlight's marker (10 wide) stands 40 left of that start, at 152.7,
// 152.6, 153.3, 153.3, 153 and 154.3, clear of the words, and the highlight bar starts with it. (Centred on the
// words, the marker of "Fizzlets" stood at 174 to 184, over its "F", and that of "Companions" at 171.6 to 181.6.)
TEST(FrontEndLayout, TheCollectionsHighlightKeepsLeftOfEveryTabsWord)
{
    const std::string text = VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) +
                                                 "/Data/Common/TolvarTool/Collections/Collections.siff.xml");
    const std::string marker = PackageElement(text, "COLLECTIONS\\HILITE_STATUS");
    const std::string bar = PackageElement(text, "COLLECTIONS\\HILITE");
    const std::string barPlaces = PackageElement(text, "COLLECTIONS\\HILITE_POS");
    ASSERT_FALSE(marker.empty());
    ASSERT_FALSE(bar.empty());
    ASSERT_FALSE(barPlaces.empty());
    const auto keyX = PackageKeyX;
    float fMarkerWidth = 0.0f, fMarkerHeight = 0.0f;
    ASSERT_EQ(std::sscanf(marker.c_str() + marker.find("<Size>"), "<Size>%f %f", &fMarkerWidth, &fMarkerHeight), 2);
    const float fBarLeft = keyX(bar, "HILITE_START");
    const struct
    {
        const char* pcKey;
        float fMarkerLeft;
    } aRows[] = {{"OPT01", 152.7f}, {"OPT02", 152.6f}, {"OPT03", 153.3f},
                 {"OPT04", 153.3f}, {"OPT05", 153.0f}, {"OPT06", 154.3f}};
    for (const auto& r : aRows) {
        SCOPED_TRACE(r.pcKey);
        const float fLeft = keyX(marker, r.pcKey);
        EXPECT_NEAR(fLeft, r.fMarkerLeft, 0.1f);
        EXPECT_LE(fLeft + fMarkerWidth * 1280.0f, 170.0f) << "the marker reaches the word";
        EXPECT_NEAR(fBarLeft + keyX(barPlaces, r.pcKey), r.fMarkerLeft, 0.1f) << "the bar starts elsewhere";
    }
}

// The main menu's status mark stands 12 right of the highlight bar's end for Options, Help, Quit and Collections, as
// it does beside the widest tile. Their bars are centred on the buttons, half widths 46.5 + 10, 26 + 10 and 64 + 10:
// Options (x 237.7) from 181.2 to 294.2, mark at 306.2; Help and Quit (219.9) from 183.9 to 255.9, mark at 267.9;
// Collections (257.7) from 183.7 to 331.7, mark at 343.7. The tiles keep theirs, 539 + their shifts 0, 23.1, -29.7
// and 19.1. (Moved with the tiles' shifts, the mark stood at 429.7, 411.9 and 449.7, 118 to 156 past those bars.)
TEST(FrontEndLayout, TheMainMenusStatusMarkStandsBesideTheSmallButtons)
{
    const std::string text =
        VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/MainMenu/MainMenu.siff.xml");
    const std::string marker = PackageElement(text, "MAIN_MENU\\HILITE_STATUS");
    const std::string places = PackageElement(text, "MAIN_MENU\\HILITE_POS");
    ASSERT_FALSE(marker.empty());
    ASSERT_FALSE(places.empty());
    const float fMarker = PackageKeyX(marker, "QUIT");
    EXPECT_NEAR(fMarker, 539.0f, 0.1f);
    EXPECT_NEAR(PackageKeyX(marker, "OPTIONS"), 539.0f, 0.1f);
    const struct
    {
        const char* pcKey;
        const char* pcBar; // empty for a tile
        float fBarLeft, fMarkerLeft;
    } aItems[] = {{"OPT01", "", 0.0f, 539.0f},
                  {"OPT02", "", 0.0f, 562.1f},
                  {"OPT03", "", 0.0f, 509.3f},
                  {"OPT04", "", 0.0f, 558.1f},
                  {"OPT05", "HILITE_OPTIONS", 181.2f, 306.2f},
                  {"OPT06", "HILITE_SMALL", 183.9f, 267.9f},
                  {"OPT07", "HILITE_SMALL", 183.9f, 267.9f},
                  {"OPT08", "HILITE_WIDE", 183.7f, 343.7f}};
    for (const auto& item : aItems) {
        SCOPED_TRACE(item.pcKey);
        const float fShift = PackageKeyX(places, item.pcKey);
        EXPECT_NEAR(fMarker + fShift, item.fMarkerLeft, 0.1f);
        if (!*item.pcBar) continue;
        const std::string bar = PackageElement(text, std::string("MAIN_MENU\\") + item.pcBar);
        ASSERT_FALSE(bar.empty());
        EXPECT_NEAR(PackageKeyX(bar, "HILITE_START") + fShift, item.fBarLeft, 0.1f) << "the bar is off its button";
    }
}

// The episode's credits roll up the screen for as long as the act holds them before the main menu: act 3's script
// waits 12 s between showing and hiding them, and the screens' animations step 60 times a second on the game's
// 60 Hz display, so the roll ends at frame 12 x 60 = 720. (Ending at frame 360, it went by in 6 s at twice the pace
// meant and left 6 s of black before the menu.)
TEST(FrontEndLayout, TheCreditsRollForTheTwelveSecondsTheActHoldsThem)
{
    const std::string root = VN_TEST_SOURCE_ROOT;
    const std::string script = VnTestReadWholeFile(root + "/Data/Episode_1/Scripts/Act3.lua");
    const size_t uiShow = script.find("ShowEndCredits()");
    ASSERT_NE(uiShow, std::string::npos);
    const size_t uiHide = script.find("HideEndCredits()", uiShow);
    ASSERT_NE(uiHide, std::string::npos);
    EXPECT_NE(script.substr(uiShow, uiHide - uiShow).find("Wait(12)"), std::string::npos);
    EXPECT_FLOAT_EQ(VnTolvarToolNode::StepForRateMode(VnTolvarToolNode::RateModeForHertz(60)), 1.0f / 60.0f);
    const std::string roll = PackageElement(
        VnTestReadWholeFile(root + "/Data/Episode_1/TolvarTool/endcredits.siff.xml"), "END_CREDITS\\ALLCREDITS");
    ASSERT_FALSE(roll.empty());
    const auto frameOf = [&roll](const std::string& key) {
        const size_t uiAt = roll.find("<Name>" + key + "</Name><Frame>");
        int iFrame = -1;
        if (uiAt != std::string::npos) std::sscanf(roll.c_str() + uiAt + key.size() + 20, "%d", &iFrame);
        return iFrame;
    };
    EXPECT_EQ(frameOf("ANIM_START"), 0);
    EXPECT_EQ(frameOf("ANIM_STOP"), 720);
}

// --- the options screens and the pause menu, as a player reaches them ---
