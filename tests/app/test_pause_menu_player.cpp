// The pause menu as a player meets it in episode 1's act 2, started by its switches and driven by key presses:
// the subtitles go while it is up and come back after; its objectives panel names what is left to do once the
// cell's door is open; over the hack game it lists the game's rule, which the game's intro pop-up also shows; and
// its two ways out each ask their own question, and the main menu comes back over black.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "game/actors/VnActorNodes.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "platform/records/VnNodeRecords.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "script/VnLuaScriptNodes.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vn_test_act;

namespace
{

// Escape pressed and let go, then frames until the pause menu has finished opening or closing (false when it did
// not get there).
bool TogglePause(VnTestSceneProgram& program, bool bOpen)
{
    PressKey(program.App(), SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    program.Frames(1);
    PressKey(program.App(), SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    VnAdventureGame_PauseManager* pPause = VnAdventureGame_PauseManager::GetInstance();
    for (int i = 0; i < 300 && pPause; ++i) {
        if (pPause->IsMenuShown() == bOpen && !pPause->GetMenu().m_bInTransition) return true;
        program.Frames(1);
    }
    return false;
}

// The pause menu's objectives panel: its title and its five rows ("-" a row not drawn).
std::string PanelText()
{
    std::string text = ShownText("PAUSED\\OBJECTIVES_OVERALL");
    for (int i = 1; i <= 5; ++i) {
        const std::string row = "PAUSED\\OBJECTIVE0" + std::to_string(i);
        text += " | " + (IsDrawn(row.c_str()) ? ShownText(row.c_str()) : std::string("-"));
    }
    return text;
}
} // namespace

TEST(PauseMenuPlay, HidesTheSubtitlesAndNamesWhatIsLeftAndTheHackGamesRule)
{
    VnTestLogCapture capture;
    VnTestSceneProgram program(640, 360, "2", 1);
    program.m_bWithFrontEnd = true;
    ASSERT_TRUE(program.Start());
    program.Frames(60);
    Halvix_Application& app = program.App();
    auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
    ASSERT_NE(pScript, nullptr);
    VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance();
    ASSERT_NE(pNarrative, nullptr);
    const int iHidersBefore = pNarrative->GetHideOwnerCount();

    // A line of Tamsin's with its recording shows as spoken dialogue (white); one without a recording shows in
    // light blue, whatever the subtitle option.
    auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
    ASSERT_NE(pHero, nullptr);
    const int iSpoken = pHero->SayLine(VnString("SID_0203 The lock will not turn without its key."), 0.0f, 0.2f, 0.2f);
    const int iSilent = pHero->SayLine(VnString("SID_0299 A line nobody recorded."), 0.0f, 0.2f, 0.2f);
    ASSERT_GE(iSpoken, 0);
    ASSERT_GE(iSilent, 0);
    EXPECT_EQ(pNarrative->GetLine(iSpoken).m_uiColour, 0xFFFFFFFFu);
    EXPECT_EQ(pNarrative->GetLine(iSilent).m_uiColour, 0xFF3AB7FFu);
    pNarrative->SkipAllSubtitles();
    program.Frames(5);

    // Paused: the subtitles are asked away; resumed: they are back.
    ASSERT_TRUE(TogglePause(program, true)) << capture.GetText();
    EXPECT_EQ(pNarrative->GetHideOwnerCount(), iHidersBefore + 1);
    EXPECT_FALSE(pNarrative->GetDisplay().IsShown());
    ASSERT_TRUE(TogglePause(program, false));
    EXPECT_EQ(pNarrative->GetHideOwnerCount(), iHidersBefore);

    // The hack game as the lock's post starts it: its intro pop-up gives the rule, and the pause menu over the
    // running game lists it.
    SetScriptGlobal(*pScript, "KeyTaken", 1);
    ASSERT_TRUE(pScript->CallScriptFunction("UseLock", 1));
    program.Frames(5);
    VnAdventureGame_MiniGameManager* pGames = VnAdventureGame_MiniGameManager::GetInstance();
    ASSERT_TRUE(pGames && pGames->GetActiveGame());
    VnAdventureGame_Overlays& popups = VnAdventureGame_OverlayManager::GetInstance()->GetOverlays();
    ASSERT_TRUE(popups.IsGenericOpen());
    EXPECT_EQ(ShownText("POPUP\\HEADER_GENERIC"), "Hack the cell's lock");
    EXPECT_EQ(ShownText("POPUP\\STRING_GENERIC"),
              "Click the button of the glyph coming next;\n\nclick again to turn it until the two match.\n\n");
    popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2);
    for (int i = 0; i < 120 && popups.IsGenericOpen(); ++i) program.Frames(1);
    ASSERT_FALSE(popups.IsGenericOpen());
    ASSERT_TRUE(TogglePause(program, true));
    EXPECT_EQ(PanelText(), "Hack the cell's lock | Match each glyph before it reaches the left. | Click the button of "
                           "the glyph coming next; | click again to turn it until the two match. | - | -");
    ASSERT_TRUE(TogglePause(program, false));
    pGames->Reset();

    // The lock hacked, the door open: the panel names the way out.
    ASSERT_TRUE(pScript->CallScriptFunction("LockHacked", 1));
    program.Frames(5);
    for (int i = 0; i < 120 && popups.IsGenericOpen(); ++i) program.Frames(1);
    ASSERT_TRUE(TogglePause(program, true));
    EXPECT_EQ(PanelText(), "Leave with Kiri through the cell's door | - | - | - | - | -");

    // "Main menu" asks about the main menu, "Quit game" about leaving the game.
    VnAdventureGame_PauseManager* pPause = VnAdventureGame_PauseManager::GetInstance();
    for (const auto& [iOption, question] :
         {std::pair{int(VnAdventureGame_PauseMenu::OPTION_QUIT_TO_MENU),
                    std::string("You are about to leave the act for the main menu. / Play since the last checkpoint "
                                "is lost. Go now?")},
          std::pair{int(VnAdventureGame_PauseMenu::OPTION_QUIT_GAME),
                    std::string("You are about to leave the game. / Quit now?")}}) {
        pPause->GetMenu().OnButton(iOption);
        program.Frames(2);
        ASSERT_TRUE(popups.IsGenericOpen());
        EXPECT_EQ(ShownText("POPUP\\DESC_GENERIC") + " / " + ShownText("POPUP\\STRING_GENERIC"), question);
        popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_1); // "NO"
        for (int i = 0; i < 120 && popups.IsGenericOpen(); ++i) program.Frames(1);
        ASSERT_FALSE(popups.IsGenericOpen());
        EXPECT_TRUE(pPause->IsMenuShown());
    }

    // YES to "Main menu": the main menu fades in over black (the window made again after the act clears to the
    // renderer's grey unless the menu says otherwise).
    pPause->GetMenu().OnButton(VnAdventureGame_PauseMenu::OPTION_QUIT_TO_MENU);
    program.Frames(2);
    ASSERT_TRUE(popups.IsGenericOpen());
    popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2); // "YES"
    VnAdventureGame_MenuManager* pMenus = VnAdventureGame_MenuManager::GetInstance();
    for (int i = 0; i < 600 && !(pMenus && pMenus->GetCurrentMenu() &&
                                 pMenus->GetCurrentMenu()->m_iMenuIndex == VnAdventureGame_MenuManager::MENU_MAIN);
         ++i)
        program.Frames(1);
    ASSERT_TRUE(pMenus && pMenus->GetCurrentMenu()) << capture.GetText();
    EXPECT_EQ(pMenus->GetCurrentMenu()->m_iMenuIndex, static_cast<int>(VnAdventureGame_MenuManager::MENU_MAIN));
    // Over the menu's fade-in (a second and a half), the default window clears to black.
    float fBrightest = 0.0f;
    for (int i = 0; i < 45; ++i) {
        program.Frames(1);
        const VnSgWindowNode* pWindow = VnWindowManagerBase::GetInstance()->GetDefaultWindow();
        ASSERT_NE(pWindow, nullptr);
        for (int c = 0; c < 3; ++c) fBrightest = std::max(fBrightest, pWindow->GetClearColour()[c]);
    }
    EXPECT_EQ(fBrightest, 0.0f);
}

// The pause manager is one of the application's game managers: made from its type record, found by its class id,
// the one the front end steps and Escape opens; its "ForceShowOn" setting is read from a project's manager record
// and written back with the manager.
TEST(PauseMenuPlay, ThePauseManagerIsTheApplicationsGameManagerWithItsForceShowOnSetting)
{
    VnTestSceneProgram program(640, 360, "2", 1);
    program.m_bWithFrontEnd = true;
    ASSERT_TRUE(program.Start());
    program.Frames(60);
    Halvix_Application& app = program.App();

    VnManagerBase* pFound = app.FindManagerByClassId(VN_CLASSID("VAPM"));
    ASSERT_NE(pFound, nullptr);
    auto* pPause = VnObjectAs<VnAdventureGame_PauseManager>(pFound);
    ASSERT_NE(pPause, nullptr);
    EXPECT_EQ(pPause, VnAdventureGame_PauseManager::GetInstance());
    EXPECT_EQ(pPause, &program.FrontEnd().GetPause());
    EXPECT_EQ(pPause->GetPriority(), 200);
    const VnTypeRecord* pRecord = pPause->GetTypeRecord();
    ASSERT_NE(pRecord, nullptr);
    EXPECT_STREQ(pRecord->GetName(), "VnAdventureGame_PauseManager");
    EXPECT_STREQ(pRecord->GetCategory(), "AdventureGame");
    EXPECT_EQ(pPause->m_uiForceShowOn, 0u);

    // The project's record of the manager's settings sets it; a record without it leaves it.
    VnAttribute record;
    record.SetName("D-VAPM-VAPM");
    record.AddElement("VnNodeName");
    record.AddElement("VnAdventureGame_PauseManager")->AddElement("ForceShowOn")->SetValueText("3");
    ASSERT_EQ(VnReadNodeRecord(record, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(pPause->m_uiForceShowOn, 3u);
    VnAttribute other;
    other.SetName("D-VAPM-VAPM");
    other.AddElement("VnNodeName");
    ASSERT_EQ(VnReadNodeRecord(other, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(pPause->m_uiForceShowOn, 3u);

    // Written with the manager, and read back into it.
    VnAttribute written;
    written.SetName("D-VAPM-VAPM");
    written.AddElement("VnNodeName");
    ASSERT_EQ(pPause->WriteAttributes(&written, 0), 1);
    const VnAttribute* pOwn = written.FindChild("VnAdventureGame_PauseManager");
    ASSERT_NE(pOwn, nullptr);
    ASSERT_NE(pOwn->FindChild("ForceShowOn"), nullptr);
    pPause->m_uiForceShowOn = 0;
    ASSERT_EQ(VnReadNodeRecord(written, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(pPause->m_uiForceShowOn, 3u);

    // Escape opens this manager's menu (the setting changes nothing of it), and closes it again.
    ASSERT_TRUE(TogglePause(program, true));
    EXPECT_TRUE(pPause->IsMenuShown());
    ASSERT_TRUE(TogglePause(program, false));
}
