/*
 * Offers the five entries of the options menu and sends the player on to the controls, display,
 * audio or profiles screen, or back to the main menu. OnSelect starts the highlight for a new
 * entry and Update keeps it looping on m_iRequestedFocus; OnButton closes the menu and names the
 * next one in m_iNextMenu. When the menu has closed, the current profile is saved.
 */
#include "game/ui/menus/Halvix_OptionMenu.h"

#include <cstdio>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_ProfileScreen.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
struct OptionMenuKeys : VnSceneLabels
{
    uint32_t rest = TolvarHash("KEYFRAME_0");
    uint32_t entryLoopStart = TolvarHash("LOOP_START");
    uint32_t entries[5];
    uint32_t entryAnims[5];
    uint32_t labels[5];
    OptionMenuKeys() : VnSceneLabels("OPTIONS")
    {
        for (int i = 0; i < 5; ++i) {
            // The three names differ in use: for the first entry OPTIONS\OPT01 is the button's
            // element, OPTIONS\ANIM_OPT01 its intro animation, and plain OPT01 the frame label
            // that places the highlight on it.
            entries[i] = VnHashNumbered("OPTIONS\\OPT%02d", i + 1);
            entryAnims[i] = VnHashNumbered("OPTIONS\\ANIM_OPT%02d", i + 1);
            labels[i] = VnHashNumbered("OPT%02d", i + 1);
        }
    }
};
constexpr auto OptionsKeysOnce = &VnScreenKeysOnce<OptionMenuKeys>;
} // namespace

Halvix_OptionMenu::Halvix_OptionMenu() : Halvix_OptionScreen(VnAdventureGame_MenuManager::MENU_OPTIONS, true)
{
    Halvix_OptionMenu::Setup();
}

void Halvix_OptionMenu::Setup()
{
    // Each row is a width, then x and y; the buttons share the other size, 11.0.
    static const float s_table[ITEM_COUNT][3] = {{56.0f, 248.8f, 176.1f},
                                                 {42.0f, 236.8f, 215.7f},
                                                 {35.0f, 228.8f, 256.0f},
                                                 {84.0f, 276.8f, 295.9f},
                                                 {27.5f, 221.7f, 356.2f}};
    const OptionMenuKeys& k = OptionsKeysOnce();
    SetUpScreen("Data/Common/TolvarTool/Options/Options", k.scene, k.title, k.flashes,
                {std::begin(k.entryAnims), std::end(k.entryAnims)}, {std::begin(TITLE_TICKS), std::end(TITLE_TICKS)},
                VnAdventureGame_MenuManager::MENU_MAIN);
    m_bInputAfterTitle = true;
    AllocControls(ITEM_COUNT);
    for (int i = 0; i < ITEM_COUNT; ++i)
        MakeButton(i, k.entries[i], s_table[i][0], 11.0f, s_table[i][1], s_table[i][2]);
}

void Halvix_OptionMenu::Update()
{
    const OptionMenuKeys& k = OptionsKeysOnce();
    const int iItem = m_iRequestedFocus;
    if (IsLoaded()) {
        // Outside this case, such as during the intro or with a focus of -1, the highlight is put
        // to rest and hidden.
        if (GetState() == MENU_RUNNING && iItem >= 0 && iItem < ITEM_COUNT && IsIntroDone()) {
            ToolShowByHash(k.hilitePos, false);
            ToolShowByHash(k.hilite, false);
            // One label drives both elements: entry 2 puts position and status on OPT03.
            VnScreenStill(k.hilitePos, k.labels[iItem]);
            VnScreenStill(k.hiliteStatus, k.labels[iItem]);
            if (SceneManager::GetInstance().IsAnimFinishedByHash(k.hilite))
                SceneManager::GetInstance().PlayAnimOnceByHash(k.hilite, k.hiliteLoopStart, k.hiliteLoopEnd, 1, false);
        } else {
            VnScreenStill(k.hilitePos, k.rest);
            ToolHideByHash(k.hilitePos, true);
        }
    }
    Halvix_OptionScreen::Update();
}

void Halvix_OptionMenu::OnSelect(int iItem)
{
    if (iItem < 0 || iItem >= ITEM_COUNT) return;
    const OptionMenuKeys& k = OptionsKeysOnce();
    VnScreenStill(k.hilitePos, k.labels[iItem]);
    // Plays the bar in once; Update starts the loop when this has finished.
    SceneManager::GetInstance().PlayAnimOnceByHash(k.hilite, k.hiliteStart, k.hiliteEnd, 0, false);
    ToolShowByHash(k.hilitePos, false);
    ToolShowByHash(k.hilite, false);
    PlaySound(SOUND_HOVER, true);
}

void Halvix_OptionMenu::OnDeselect(int iItem)
{
    if (iItem < 0 || iItem >= ITEM_COUNT) return;
    // The entry runs from its loop's start to off, and this does not wait for an earlier animation
    // to end.
    SceneManager::GetInstance().PlayAnimOnceByHash(OptionsKeysOnce().entries[iItem], OptionsKeysOnce().entryLoopStart,
                                                   OptionsKeysOnce().off, 0, false);
}

void Halvix_OptionMenu::OnButton(int iItem)
{
    if (iItem < 0 || iItem >= ITEM_COUNT) return;
    Halvix_OptionScreen::OnButton(iItem);
    switch (iItem) {
    case ITEM_CONTROLS:
        Close();
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_CONTROLS;
        break;
    case ITEM_DISPLAY:
        Close();
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_DISPLAY;
        break;
    case ITEM_AUDIO:
        Close();
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_AUDIO;
        break;
    case ITEM_PROFILES: {
        Close();
        VnAdventureGame_MenuManager* pMenus = VnAdventureGame_MenuManager::GetInstance();
        // The profiles screen is told where it was entered from before it is named as the next
        // menu. If it is absent the flag is left out; the cast relies on the MENU_PROFILES slot
        // holding a Halvix_ProfileScreen.
        if (auto* pProfiles = static_cast<Halvix_ProfileScreen*>(
                pMenus ? pMenus->GetMenu(VnAdventureGame_MenuManager::MENU_PROFILES) : nullptr))
            pProfiles->SetFromOptions(true);
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_PROFILES;
        break;
    }
    // Within the range checked above, this is the one entry without a case of its own: the way
    // back to the main menu.
    default:
        Close();
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_MAIN;
        m_iRequestedFocus = -1;
        break;
    }
}

void Halvix_OptionMenu::OnClosed()
{
    ToolHideByHash(OptionsKeysOnce().hilite, true);
    // The options the player changed on the way here are kept at once, so that
    // a crash or a power cut later does not lose them.
    if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance())
        pGame->GetProfiles().Save(pGame->GetProfiles().GetCurrentIndex());
}
