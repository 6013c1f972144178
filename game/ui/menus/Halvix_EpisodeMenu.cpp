/*
 * Runs the menu between picking an episode tile and loading the game, which ends with an act
 * choice in m_iActChoice and the menu to go to in m_iNextMenu. Open works out from the current
 * profile which items can be taken, and starts the first act at once when there is no progress.
 * Otherwise UpdateOpening waits for the scene package, plays the intro and hands over to the
 * running state, where UpdateInput moves the focus and passes a confirmed item to OnButton.
 * Continue starts straight away, while an act goes through a question whose answer UpdateRunning
 * polls. Both end in StartGame, which closes the menu.
 */
#include "game/ui/menus/Halvix_EpisodeMenu.h"

#include <cstdio>
#include <iterator>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
// Hashes of the scene's element and label names, kept together so that the per-frame code reaches
// them through EpisodeKeysOnce instead of hashing strings itself. The item arrays are indexed by
// the ITEM_ values.
struct EpisodeKeys : VnSceneLabels
{
    uint32_t header = TolvarHash("EPISODE_PROGRESS\\SCREENHEADER");
    uint32_t itemAnims[5];
    uint32_t items[5];
    uint32_t itemLabels[5];
    uint32_t headers[5];
    uint32_t available = TolvarHash("AVAILABLE");
    uint32_t unavailable = TolvarHash("UNAVAILABLE");
    uint32_t keyframe0 = TolvarHash("KEYFRAME_0");
    uint32_t overwriteDesc = TolvarHash("OVERWRITE_DESC");
    uint32_t overwrite = TolvarHash("OVERWRITE");

    EpisodeKeys() : VnSceneLabels("EPISODE_PROGRESS")
    {
        // Scene names count from 1 but titles from 0: i = 0 gives MENUOPT01 and OPT01 for
        // ITEM_CONTINUE, yet EP00_TITLE for tile 0.
        for (int i = 0; i < 5; ++i) {
            itemAnims[i] = VnHashNumbered("EPISODE_PROGRESS\\ANIM_OPT%02d", i + 1);
            items[i] = VnHashNumbered("EPISODE_PROGRESS\\MENUOPT%02d", i + 1);
            itemLabels[i] = VnHashNumbered("OPT%02d", i + 1);
            headers[i] = VnHashNumbered("EP%02d_TITLE", i);
        }
    }
};

constexpr auto EpisodeKeysOnce = &VnScreenKeysOnce<EpisodeKeys>;

VnMenuIntro EpisodeIntro()
{
    const EpisodeKeys& k = EpisodeKeysOnce();
    return {k.title, k.flashes, k.itemAnims, static_cast<int>(std::size(k.itemAnims))};
}

// Serves both directions: input and highlight wait on it after PlayIntro, and UpdateClosing waits
// on it after RewindIntro.
bool IntroFinished() { return VnAdventureGame_MenuBase::IsIntroFinished(EpisodeIntro()); }
} // namespace

Halvix_EpisodeMenu::Halvix_EpisodeMenu() : VnAdventureGame_MenuBase(VnAdventureGame_MenuManager::MENU_EPISODES, true)
{
    // The qualified name states what happens anyway: during construction a virtual call can't
    // reach an override in a further derived class.
    Halvix_EpisodeMenu::Setup();
}

Halvix_EpisodeMenu::~Halvix_EpisodeMenu() = default;

void Halvix_EpisodeMenu::Setup()
{
    // One row for each item in ITEM_ order: the position first, then the two values given to its
    // bounding rectangle.
    static const float table[ITEM_COUNT][4] = {{276.0f, 175.2f, 85.0f, 11.0f},
                                               {236.9f, 216.2f, 44.0f, 11.0f},
                                               {238.9f, 256.2f, 46.0f, 11.0f},
                                               {248.8f, 295.9f, 56.5f, 11.0f},
                                               {221.7f, 356.1f, 28.5f, 11.0f}};
    const EpisodeKeys& k = EpisodeKeysOnce();
    SetUpWithScene("Data/Common/TolvarTool/EpisodeMenu/EpisodeMenu", k.scene);
    // The tile is reset too, so a tile must be set after Setup and before Open, which reads it to
    // find the episode.
    m_iPendingQuestion = m_iActChoice = m_iTile = 0;
    AllocControls(ITEM_COUNT);
    for (int i = 0; i < ITEM_COUNT; ++i) {
        PlaceControl(i, new UI_Button(k.items[i], 0, 0, 0), table[i][0], table[i][1],
                     new VnAdventureGame_TolvarBoundRect(table[i][2], table[i][3]), i == ITEM_BACK);
    }
}

// Sets m_iProgress and enables the items to match. It leaves ITEM_BACK alone, so Open has to
// enable that one. Without a game manager, progress counts as 0 and nothing is offered here.
void Halvix_EpisodeMenu::UpdateAvailability()
{
    const int iEpisode = VnAdventureGameManager::GetTileEpisode(m_iTile);
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    const int iProfile = pGame ? pGame->GetProfiles().GetCurrentIndex() : -1;
    m_iProgress = pGame ? pGame->GetProfiles().GetEpisodeProgress(iProfile, iEpisode) : 0;
    // Progress 3 and 4 both open three acts, and a value outside 1 to 4 opens none. Since
    // ITEM_ACT1 is 1, an act count compares directly with item numbers: progress 2 enables
    // ITEM_ACT1 and ITEM_ACT2.
    const int iActs = m_iProgress == 1 ? 1 : m_iProgress == 2 ? 2 : (m_iProgress == 3 || m_iProgress == 4) ? 3 : 0;
    for (int i = ITEM_ACT1; i <= ITEM_ACT3; ++i) GetControl(i)->m_iEnabled = i <= iActs ? 1 : 0;
    const bool bSaved = pGame && pGame->GetSavedGames().Exists(iProfile, iEpisode);
    GetControl(ITEM_CONTINUE)->m_iEnabled = bSaved ? 1 : 0;
    // First-act progress without a saved game has nothing to continue or overwrite, so it is
    // treated as no progress and Open starts the act without asking. Progress 2 or more still
    // shows the menu.
    if (!bSaved && m_iProgress == 1) m_iProgress = 0;
}

void Halvix_EpisodeMenu::Open()
{
    m_iNextMenu = MENU_NONE;
    for (int i = 0; i < ITEM_COUNT; ++i) GetControl(i)->m_iEnabled = i == ITEM_BACK ? 1 : 0;
    UpdateAvailability();
    VnAdventureGame_MenuBase::Open();
    m_iRequestedFocus = m_iCurrentFocus = -1;
    m_bFirstFocusGiven = false;
    m_uiAnimFrame = 0;
    // Must come before the StartGame call below, because that closes the menu and Close lowers the
    // count again.
    RaisePopupCount();
    if (m_iProgress == 0) StartGame(0);
}

void Halvix_EpisodeMenu::UpdateOpening()
{
    VnAdventureGame_MenuBase::UpdateOpening();
    if (!IsLoaded()) return;
    const EpisodeKeys& k = EpisodeKeysOnce();
    Show();
    // The range check keeps the tile inside the five titles.
    if (m_iTile >= 0 && m_iTile <= 4) ToolSetTextByHash(k.header, k.headers[m_iTile]);
    PlayIntro(EpisodeIntro());
    m_iNextMenu = MENU_NONE;
    SetState(MENU_RUNNING);
}

void Halvix_EpisodeMenu::Update()
{
    const EpisodeKeys& k = EpisodeKeysOnce();
    // The elements are driven only while the package is in: a new profile's PLAY opens this menu and starts act 1
    // at once, before its package is read, and each element not found was reported every frame.
    if (!IsLoaded()) {
        VnAdventureGame_MenuBase::Update();
        return;
    }
    if (GetState() == MENU_RUNNING && m_iRequestedFocus >= 0 && m_iRequestedFocus < ITEM_COUNT && IntroFinished()) {
        VnScreenStill(k.hilitePos, k.itemLabels[m_iRequestedFocus]);
        VnScreenStill(k.hiliteStatus, k.itemLabels[m_iRequestedFocus]);
        ToolShowByHash(k.hiliteStatus, false);
        // OnSelect plays the highlight's opening stretch; once that has finished, this moves it on
        // to the loop stretch.
        if (VnScreenFinished(k.hilite)) VnScreenPlay(k.hilite, k.hiliteLoopStart, k.hiliteLoopEnd, 1);
    } else {
        VnScreenStill(k.hilitePos, k.keyframe0);
        ToolHideByHash(k.hilitePos, true);
        // The status square goes with the highlight: left standing, it marked the first item (even a greyed
        // one) as if chosen.
        ToolHideByHash(k.hiliteStatus, true);
    }
    for (int i = 0; i < ITEM_COUNT; ++i) VnScreenStill(k.items[i], IsSelectable(i) ? k.available : k.unavailable);
    VnAdventureGame_MenuBase::Update();
}

void Halvix_EpisodeMenu::UpdateRunning()
{
    const EpisodeKeys& k = EpisodeKeysOnce();
    if (PlayTitleTicks(k.title, std::data(TITLE_TICKS), std::size(TITLE_TICKS), m_uiAnimFrame)) return;
    if (!IntroFinished()) return;
    VnAdventureGame_MenuBase::UpdateRunning();
    // The question stays pending over as many frames as the player needs: 2 is yes and 3 is no,
    // and another value, including the -1 used without an overlay manager, leaves it open.
    if (m_iPendingQuestion == 1) {
        VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
        const int iAnswer = pOverlays ? pOverlays->GetOverlays().GetPopupAnswer() : -1;
        if (iAnswer == 2) {
            StartGame(m_iActChoice);
            m_iPendingQuestion = 0;
        } else if (iAnswer == 3) {
            m_iPendingQuestion = 0;
        }
    }
}

void Halvix_EpisodeMenu::UpdateInput()
{
    if (!TakeInputOnceReady(VnScreenFinished(EpisodeKeysOnce().title))) return;
    if (IsBackPressed()) {
        Close();
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_MAIN;
        return;
    }
    if (IsMouseMode()) PickWithMouseWhenMoved();
    // The items stand in one column in their order; the arrows step over those not offered.
    static constexpr int s_aiColumn[ITEM_COUNT] = {ITEM_CONTINUE, ITEM_ACT1, ITEM_ACT2, ITEM_ACT3, ITEM_BACK};
    // Once in, the marker stands on the first item that can be taken (Continue with a saved game, else the
    // first act), so the first Enter takes it; a pointer moved onto an item takes the marker there.
    if (!m_bFirstFocusGiven) {
        m_bFirstFocusGiven = true;
        // Runs after the mouse pick above, so an item the pointer has already taken keeps the
        // marker.
        if (m_iRequestedFocus < 0) StepColumn(s_aiColumn, ITEM_COUNT, NAV_DOWN);
    }
    StepColumn(s_aiColumn, ITEM_COUNT, ReadNavStep());
    if (ConfirmInColumn(s_aiColumn, ITEM_COUNT) && IsSelectable(m_iRequestedFocus)) OnButton(m_iRequestedFocus);
}

void Halvix_EpisodeMenu::OnSelect(int iItem)
{
    if (iItem < 0 || iItem >= ITEM_COUNT) return;
    const EpisodeKeys& k = EpisodeKeysOnce();
    VnScreenStill(k.hilitePos, k.itemLabels[iItem]);
    VnScreenPlay(k.hilite, k.hiliteStart, k.hiliteEnd, 0);
    ToolShowByHash(k.hilitePos, false);
    PlaySound(SOUND_HOVER, true);
}

void Halvix_EpisodeMenu::OnButton(int iItem)
{
    if (iItem < 0 || iItem >= ITEM_COUNT) return;
    PlaySound(SOUND_SELECT, false);
    GetControl(iItem)->PlayPress();
    // Has to be tested before the acts: ITEM_CONTINUE is 0, so it would also pass the ITEM_ACT3
    // comparison and be sent on as act choice -1.
    if (iItem == ITEM_CONTINUE) {
        m_iActChoice = 3;
        StartGame(3);
    } else if (iItem <= ITEM_ACT3) {
        // Act choices count from 0, so ITEM_ACT1 gives 0 and ITEM_ACT3 gives 2; 3 is left to mean
        // Continue.
        ChooseAct(iItem - 1);
    } else {
        Close();
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_MAIN;
        m_iRequestedFocus = -1;
    }
}

// Only raises the question and remembers the choice; the game starts from UpdateRunning once the
// answer is yes.
void Halvix_EpisodeMenu::ChooseAct(int iActChoice)
{
    m_iActChoice = iActChoice;
    m_iPendingQuestion = 1;
    VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
    if (!pOverlays) {
        // Nothing can ask: the choice stands as if answered yes.
        m_iPendingQuestion = 0;
        StartGame(iActChoice);
        return;
    }
    const EpisodeKeys& k = EpisodeKeysOnce();
    pOverlays->AskQuestion(k.warning, VnAdventureGame_Overlays::CAPTION_NO, k.overwriteDesc, k.overwrite,
                           VnAdventureGame_Overlays::CAPTION_YES);
}

// Takes 0 to 2 for an act or 3 for the saved game, and leaves the choice in m_iActChoice with the
// load menu as the next one.
void Halvix_EpisodeMenu::StartGame(int iActChoice)
{
    CallFrontEndScript("EnterPellith", false);
    Close();
    m_iActChoice = iActChoice;
    m_iNextMenu = VnAdventureGame_MenuManager::MENU_LOAD;
}

// Begins the closing by running the intro backwards; the menu counts as closed only when
// UpdateClosing finds that finished.
int Halvix_EpisodeMenu::Close()
{
    CloseLoweringPopup();
    RewindIntro(EpisodeIntro());
    ToolHideByHash(EpisodeKeysOnce().hilitePos, true);
    return -1;
}

void Halvix_EpisodeMenu::UpdateClosing()
{
    if (IntroFinished()) SetState(MENU_CLOSED);
}
