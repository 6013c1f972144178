/*
 * Runs the front end's eight-item column: four episode tiles above options, help, collections and
 * quit. Opening waits for the scene, sets each tile's state from what is installed and released,
 * then starts the intro. Update redraws the tiles and the highlight from m_aiTileStates and
 * m_iRequestedFocus, while input reaches OnButton, which may close towards another menu or put a
 * question on the overlay. The answer does not come back by a call: m_iPendingQuestion records
 * which question is open and UpdateRunning polls for it. Closing rewinds the intro and ends when
 * that has finished.
 */
#include "game/ui/menus/Halvix_MainMenu.h"

#include <cstdio>
#include <iterator>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnExitLink.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"
#include "platform/application/VnApplication.h"

namespace
{
struct MainKeys : VnSceneLabels
{
    // The bars of the tiles, of options, of help and quit, and of the collections; one item's bar shows at a time.
    uint32_t bars[4] = {TolvarHash("MAIN_MENU\\HILITE"), TolvarHash("MAIN_MENU\\HILITE_OPTIONS"),
                        TolvarHash("MAIN_MENU\\HILITE_SMALL"), TolvarHash("MAIN_MENU\\HILITE_WIDE")};
    uint32_t itemAnims[Halvix_MainMenu::ITEM_COUNT];
    uint32_t itemLabels[Halvix_MainMenu::ITEM_COUNT];
    uint32_t tileStatus[4]; // MENUOPT01-04
    uint32_t tileTexts[4];  // OPT01-04
    uint32_t tileTitles[4];
    uint32_t tileBubbles[4];
    uint32_t titleInstalled[4];
    uint32_t titleOther[4];
    uint32_t bubbleInstalled[4];
    uint32_t bubbleLocked = TolvarHash("bubble_locked.tga");
    uint32_t stateLabel[5];
    uint32_t stateText[5];
    uint32_t checkingStart = TolvarHash("CHECKING_START");
    uint32_t checkingEnd = TolvarHash("CHECKING_END");
    uint32_t unavailable = TolvarHash("UNAVAILABLE");
    uint32_t dl = TolvarHash("DL");
    uint32_t quit = TolvarHash("QUIT");
    uint32_t options = TolvarHash("OPTIONS");
    uint32_t aboutToDl = TolvarHash("ABOUTTODL");
    uint32_t downloadText = TolvarHash("DOWNLOAD_TEXT");
    uint32_t attention = TolvarHash("ATTENTION");
    uint32_t graphicDesc = TolvarHash("GRAPHIC_DESC");
    uint32_t graphicText = TolvarHash("GRAPHIC_TEXT");

    MainKeys() : VnSceneLabels("MAIN_MENU")
    {
        char ac[64];
        for (int i = 0; i < Halvix_MainMenu::ITEM_COUNT; ++i) {
            itemAnims[i] = VnHashNumbered("MAIN_MENU\\ANIM_OPT%02d", i + 1);
            // This is the label of a frame in the highlight's animation, not the element
            // MAIN_MENU\OPT01 that shows a tile's text.
            itemLabels[i] = VnHashNumbered("OPT%02d", i + 1);
        }
        static const char* const s_apcBubbles[4] = {"bubble_kroval.tga", "bubble_metraman.tga", "bubble_entity.tga",
                                                    "bubble_umbrith.tga"};
        for (int i = 0; i < 4; ++i) {
            tileStatus[i] = VnHashNumbered("MAIN_MENU\\MENUOPT%02d", i + 1);
            tileTexts[i] = VnHashNumbered("MAIN_MENU\\OPT%02d", i + 1);
            tileTitles[i] = VnHashNumbered("MAIN_MENU\\OPTTITLE%02d", i + 1);
            tileBubbles[i] = VnHashNumbered("MAIN_MENU\\BUBBLE_OPT%02d", i + 1);
            // Titles are numbered without padding: tile 0 uses EPISODE_1 when installed and
            // EPISODE_1UN otherwise.
            std::snprintf(ac, sizeof(ac), "EPISODE_%d", i + 1);
            titleInstalled[i] = TolvarHash(ac);
            std::snprintf(ac, sizeof(ac), "EPISODE_%dUN", i + 1);
            titleOther[i] = TolvarHash(ac);
            bubbleInstalled[i] = TolvarHash(s_apcBubbles[i]);
        }
        // Both lists are indexed by TileState: 1 gives the label UNAVAILABLE with the text
        // COMING_SOON, 4 gives AVAILABLE with PLAY. A new state needs an entry in both lists and
        // room in the arrays.
        static const char* const s_apcLabels[5] = {"CHECKING", "UNAVAILABLE", "DOWNLOAD", "DOWNLOADING", "AVAILABLE"};
        static const char* const s_apcTexts[5] = {"CHECKING", "COMING_SOON", "DOWNLOAD", "DOWNLOADING", "PLAY"};
        for (int i = 0; i < 5; ++i) {
            stateLabel[i] = TolvarHash(s_apcLabels[i]);
            stateText[i] = TolvarHash(s_apcTexts[i]);
        }
    }
};

constexpr auto MainKeysOnce = &VnScreenKeysOnce<MainKeys>;

// The highlight bar of an item (tiles 0-3, options 4, help 5, quit 6, collections 7); the others are held out
// of sight.
uint32_t MainBarFor(int iItem)
{
    const MainKeys& k = MainKeysOnce();
    const uint32_t uiBar = iItem < Halvix_MainMenu::TILE_COUNT          ? k.bars[0]
                           : iItem == Halvix_MainMenu::ITEM_OPTIONS     ? k.bars[1]
                           : iItem == Halvix_MainMenu::ITEM_COLLECTIONS ? k.bars[3]
                                                                        : k.bars[2];
    // More than a lookup: a call also puts the three other bars back to their start frame, so it
    // must be given the item that is highlighted now.
    for (uint32_t ui : k.bars)
        if (ui != uiBar) VnScreenStill(ui, k.hiliteStart);
    return uiBar;
}

// The items top to bottom as the column draws them: the collections sit between help and quit.
constexpr int kMainColumn[Halvix_MainMenu::ITEM_COUNT] = {0,
                                                          1,
                                                          2,
                                                          3,
                                                          Halvix_MainMenu::ITEM_OPTIONS,
                                                          Halvix_MainMenu::ITEM_HELP,
                                                          Halvix_MainMenu::ITEM_COLLECTIONS,
                                                          Halvix_MainMenu::ITEM_QUIT};

// Opening, closing and IsReady take the intro from here, so they play, rewind and wait for the
// same title, flashes and eight item animations.
VnMenuIntro MainIntro()
{
    const MainKeys& k = MainKeysOnce();
    return {k.title, k.flashes, k.itemAnims, static_cast<int>(std::size(k.itemAnims))};
}

bool MainItemAnimsFinished()
{
    for (uint32_t ui : MainKeysOnce().itemAnims)
        if (!VnScreenFinished(ui)) return false;
    return true;
}
} // namespace

Halvix_MainMenu::Halvix_MainMenu() : VnAdventureGame_MenuBase(VnAdventureGame_MenuManager::MENU_MAIN, true)
{
    Halvix_MainMenu::Setup();
}

Halvix_MainMenu::~Halvix_MainMenu() = default;

void Halvix_MainMenu::Setup()
{
    // One row per item number, not per drawn place: x, y, then the two sizes of the hit rectangle.
    // Row 6 is quit at 547.8 and row 7 the collections at 499.5, higher on the screen.
    static const float s_table[ITEM_COUNT][4] = {{347.0f, 169.2f, 160.0f, 25.0f}, {370.1f, 228.5f, 182.5f, 25.0f},
                                                 {317.3f, 288.7f, 127.5f, 25.0f}, {366.1f, 350.0f, 178.0f, 25.0f},
                                                 {237.7f, 402.8f, 46.5f, 11.0f},  {219.9f, 451.2f, 26.0f, 11.0f},
                                                 {219.9f, 547.8f, 26.0f, 11.0f},  {257.7f, 499.5f, 64.0f, 11.0f}};
    const MainKeys& k = MainKeysOnce();
    SetUpWithScene("Data/Common/TolvarTool/MainMenu/MainMenu", k.scene);
    m_iPendingQuestion = 0;
    m_iChosenTile = 0;
    for (int& i : m_aiTileStates) i = TILE_CHECKING;
    AllocControls(ITEM_COUNT);
    for (int i = 0; i < ITEM_COUNT; ++i) {
        // Options, help, quit and the collections have no press element of their own: they press their item
        // animation.
        const uint32_t uiElement = i < TILE_COUNT ? k.tileTexts[i] : k.itemAnims[i];
        // The last argument is false for the tiles alone, whose m_iEnabled Update sets from their
        // state on each frame.
        PlaceControl(i, new UI_Button(uiElement, k.pressStart, k.pressEnd, k.pressEnd), s_table[i][0], s_table[i][1],
                     new VnAdventureGame_TolvarBoundRect(s_table[i][2], s_table[i][3]), i >= TILE_COUNT);
    }
}

void Halvix_MainMenu::Release()
{
    VnAdventureGame_MenuBase::Release();
    // Tile states hold just for the opening that found them; the next one starts from checking
    // again.
    for (int& i : m_aiTileStates) i = TILE_CHECKING;
}

// Also true after RewindIntro has played out, which is how UpdateClosing uses it.
bool Halvix_MainMenu::IsReady() const { return IsIntroFinished(MainIntro()); }

void Halvix_MainMenu::Update()
{
    const MainKeys& k = MainKeysOnce();
    // The elements are driven only while the package is in: before its load and after its unload they are not
    // found (a missing element counts as finished and would be played, and reported, every frame).
    const bool bLoaded = IsLoaded();
    for (int j = 0; j < TILE_COUNT; ++j) {
        const int s = m_aiTileStates[j];
        if (!bLoaded) {
        } else if (s == TILE_CHECKING) {
            // The checking animation is played once at a time and started again when it has ended.
            // A new state therefore shows in this element only after the running round is over.
            if (VnScreenFinished(k.tileStatus[j])) VnScreenPlay(k.tileStatus[j], k.checkingStart, k.checkingEnd, 0);
        } else if (VnScreenFinished(k.tileStatus[j])) {
            ToolSetAnimPosByHash(k.tileStatus[j], k.unavailable, k.stateLabel[s], 1.0f);
        }
        if (bLoaded) ToolSetTextByHash(k.tileTexts[j], k.stateText[s]);
        if (VnAdventureGame_TolvarControl* p = GetControl(j))
            p->m_iEnabled = (s == TILE_DOWNLOAD || s == TILE_PLAY) ? 1 : 0;
    }
    const int iItem = m_iRequestedFocus;
    if (GetState() == MENU_RUNNING && iItem >= 0 && iItem < ITEM_COUNT && IsReady()) {
        VnScreenStill(k.hilitePos, k.itemLabels[iItem]);
        // The quit frame is the default: help, quit and a tile not in the download state use it.
        // Items 4 and 7 take OPTIONS, and a tile in state 2 takes DL.
        uint32_t uiStatus = k.quit;
        if (iItem < TILE_COUNT && m_aiTileStates[iItem] == TILE_DOWNLOAD) uiStatus = k.dl;
        if (iItem == ITEM_OPTIONS || iItem == ITEM_COLLECTIONS) uiStatus = k.options;
        VnScreenStill(k.hiliteStatus, uiStatus);
        const uint32_t uiBar = MainBarFor(iItem);
        // OnSelect plays the bar in once; when that has ended, the loop takes over here.
        if (VnScreenFinished(uiBar)) VnScreenPlay(uiBar, k.hiliteLoopStart, k.hiliteLoopEnd, 1);
    } else if (bLoaded) {
        VnScreenStill(k.hilitePos, k.off);
    }
    VnAdventureGame_MenuBase::Update();
}

void Halvix_MainMenu::Open()
{
    VnAdventureGame_MenuBase::Open();
    m_iRequestedFocus = m_iCurrentFocus = -1;
    RaisePopupCount();
    // Back from an act, the default window was made again with the renderer's grey: the menu fades in over black,
    // as it does at the first start.
    ClearToFrontEndBlack();
}

void Halvix_MainMenu::UpdateOpening()
{
    VnAdventureGame_MenuBase::UpdateOpening();
    // What follows needs the loaded scene and is meant to run once per opening, so it ends by
    // moving the state to MENU_RUNNING.
    if (!IsLoaded()) return;
    const MainKeys& k = MainKeysOnce();
    // The application's graphics notice (set when the settings were new), read and cleared once.
    VnApplication* pApp = VnApplication::GetInstance();
    if (pApp && pApp->GetGameValue()) {
        pApp->ClearGameValue();
        if (auto* pOverlays = VnAdventureGame_OverlayManager::GetInstance())
            pOverlays->ShowMessage(k.attention, k.graphicDesc, k.graphicText);
    }
    Show();
    PlayIntro(MainIntro());
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    // Without a game manager the count is -1 and all four tiles end as coming soon.
    const int iReleased = pGame ? pGame->GetReleasedEpisodeCount() : -1;
    for (int j = 0; j < TILE_COUNT; ++j) {
        const int iEpisode = VnAdventureGameManager::GetTileEpisode(j + 1);
        if (pGame && pGame->IsEpisodeInstalled(iEpisode)) {
            m_aiTileStates[j] = TILE_PLAY;
            ToolSetTextByHash(k.tileTitles[j], k.titleInstalled[j]);
            ToolSetTextureByHash(k.tileBubbles[j], k.bubbleInstalled[j]);
        } else {
            // With two episodes released, tiles 1 and 2 offer a download if not installed, and 3
            // and 4 are coming soon. The count is compared with the tile's number, while the
            // installed check uses the episode behind it.
            m_aiTileStates[j] = j + 1 <= iReleased ? TILE_DOWNLOAD : TILE_COMING_SOON;
            ToolSetTextByHash(k.tileTitles[j], k.titleOther[j]);
            ToolSetTextureByHash(k.tileBubbles[j], k.bubbleLocked);
        }
    }
    m_iNextMenu = MENU_NONE;
    SetState(MENU_RUNNING);
}

void Halvix_MainMenu::UpdateRunning()
{
    const MainKeys& k = MainKeysOnce();
    CallFrontEndScript("ExitPellith", true);
    if (PlayTitleTicks(k.title, std::data(TITLE_TICKS), std::size(TITLE_TICKS), m_uiTitleFrame)) return;
    if (!VnScreenFinished(k.flashes) || !MainItemAnimsFinished()) return;
    VnAdventureGame_MenuBase::UpdateRunning();
    VnAdventureGame_Overlays* pOverlays = VnAdventureGame_OverlayManager::FindOverlays();
    const int iAnswer = pOverlays ? pOverlays->GetPopupAnswer() : -1;
    // 1 is the quit question, 2 the download question, 0 none. Without overlays the answer reads
    // -1, which counts as not answered yet, and the question stays open.
    if (m_iPendingQuestion == 1) {
        if (iAnswer == VnAdventureGame_Overlays::CAPTION_YES)
            SetState5();
        else if (iAnswer == VnAdventureGame_Overlays::CAPTION_NO)
            m_iPendingQuestion = 0;
    } else if (m_iPendingQuestion == 2) {
        ConfirmDownload();
    }
}

// Polled from UpdateRunning while the download question is open. Cancel clears the question and
// stays in the menu; any other answer counts as consent and quits the program with the page
// request left in the exit link.
void Halvix_MainMenu::ConfirmDownload()
{
    VnAdventureGame_Overlays* pOverlays = VnAdventureGame_OverlayManager::FindOverlays();
    const int iAnswer = pOverlays ? pOverlays->GetPopupAnswer() : -1;
    // Until the question is answered there is nothing to confirm.
    if (iAnswer < 0) return;
    // An answer of 0 or more means that pOverlays is not null, so it is used without a test from
    // here.
    if (iAnswer == VnAdventureGame_Overlays::CAPTION_CANCEL) {
        pOverlays->SetPopupAnswer(0);
        m_iPendingQuestion = 0;
        return;
    }
    m_iNextMenu = MENU_QUIT;
    // The application opens the episode's page as the program ends.
    VnApplication* pApp = VnApplication::GetInstance();
    // If the link is absent the program still quits, just without a page to open. The cast is
    // unchecked: the application's object A must be a VnExitLink.
    if (auto* pLink = pApp ? static_cast<VnExitLink*>(pApp->GetGameObjectA()) : nullptr) {
        pLink->m_iMode = VnExitLink::MODE_OPEN_PAGE;
        pLink->m_iIndex = m_iDownloadTile;
    }
    SetState5();
}

void Halvix_MainMenu::AskQuit()
{
    const MainKeys& k = MainKeysOnce();
    if (auto* pOverlays = VnAdventureGame_OverlayManager::GetInstance()) {
        pOverlays->AskQuestion(k.warning, VnAdventureGame_Overlays::CAPTION_NO, k.aboutToQuit, k.sureQuit,
                               VnAdventureGame_Overlays::CAPTION_YES);
        m_iPendingQuestion = 1;
    } else {
        // Nothing can ask: the program quits as if answered yes.
        SetState5();
    }
    // Dropping the focus makes Update turn the highlight off while the question is up.
    m_iRequestedFocus = -1;
}

void Halvix_MainMenu::UpdateInput()
{
    if (!TakeInputOnceReady(VnScreenFinished(MainKeysOnce().title))) return;
    if (IsBackPressed()) {
        AskQuit();
        return;
    }
    // Mouse, then keys, then confirm: a press acts on the item picked in this same frame.
    if (IsMouseMode()) PickWithMouseWhenMoved();
    // One column: left and right have nowhere to go.
    StepColumn(kMainColumn, ITEM_COUNT, ReadNavStep());
    if (ConfirmInColumn(kMainColumn, ITEM_COUNT) && IsSelectable(m_iRequestedFocus)) OnButton(m_iRequestedFocus);
}

void Halvix_MainMenu::OnSelect(int iItem)
{
    if (iItem < 0 || iItem >= ITEM_COUNT) return;
    VnScreenPlay(MainBarFor(iItem), MainKeysOnce().hiliteStart, MainKeysOnce().hiliteEnd, 0);
    PlaySound(SOUND_HOVER, true);
}

void Halvix_MainMenu::OnButton(int iItem)
{
    if (iItem < 0 || iItem >= ITEM_COUNT) return;
    PlaySound(SOUND_SELECT, true);
    GetControl(iItem)->PlayPress();
    if (iItem < TILE_COUNT) {
        ChooseTile(iItem);
    } else if (iItem == ITEM_OPTIONS) {
        Close();
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_OPTIONS;
    } else if (iItem == ITEM_HELP) {
        Close();
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_HELP;
    } else if (iItem == ITEM_COLLECTIONS) {
        // The menu manager opens the collectables' screen, which brings this menu back as it leaves.
        Close();
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_COLLECTIONS;
    } else {
        // Only quit is left here: the tiles and items 4, 5 and 7 are taken above.
        AskQuit();
    }
}

void Halvix_MainMenu::ChooseTile(int iItem)
{
    // GetTileState gives -1 for a number outside the tiles, and neither branch then acts; the same
    // holds for a tile that is coming soon.
    const int s = GetTileState(iItem);
    if (s == TILE_DOWNLOAD) {
        const MainKeys& k = MainKeysOnce();
        if (auto* pOverlays = VnAdventureGame_OverlayManager::GetInstance()) {
            pOverlays->AskQuestion(k.warning, VnAdventureGame_Overlays::CAPTION_CANCEL, k.aboutToDl, k.downloadText,
                                   VnAdventureGame_Overlays::CAPTION_OK);
            m_iPendingQuestion = 2;
            // Counted from 0 for the exit link, while m_iChosenTile below counts from 1: the third
            // tile is 2 here and 3 there.
            m_iDownloadTile = iItem;
        }
    } else if (s == TILE_PLAY) {
        Close();
        m_iChosenTile = iItem + 1;
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_EPISODES;
    }
}

// Reached when a question is answered with leaving, or at once when nothing can ask. It requests
// the close through the state; Close itself is not called here.
void Halvix_MainMenu::SetState5()
{
    CallFrontEndScript("EnterPellith", false);
    SetState(MENU_CLOSE_REQUESTED);
}

int Halvix_MainMenu::Close()
{
    CloseLoweringPopup();
    RewindIntro(MainIntro());
    return -1;
}

void Halvix_MainMenu::UpdateClosing()
{
    if (IsReady()) SetState(MENU_CLOSED);
}
