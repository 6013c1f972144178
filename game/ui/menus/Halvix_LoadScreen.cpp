#include "game/ui/menus/Halvix_LoadScreen.h"

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"

namespace
{
struct LoadKeys
{
    uint32_t fade = TolvarHash("LOADING\\FADEPOLY");
    uint32_t saveAnim = TolvarHash("LOADING\\SAVE_ANIM");
    uint32_t saveIcon = TolvarHash("LOADING\\SAVE_ICON");
    uint32_t header1 = TolvarHash("LOADING\\HEADER01");
    uint32_t header2 = TolvarHash("LOADING\\HEADER02");
    uint32_t picture = TolvarHash("LOADING\\BGIMG");
    uint32_t inStart = TolvarHash("ANIMIN_START");
    uint32_t inEnd = TolvarHash("ANIMIN_END");
    uint32_t loopStart = TolvarHash("LOOP_START");
    uint32_t loopEnd = TolvarHash("LOOP_END");
    // Rows 1-4 by front-end tile: HEADER02 text, HEADER01 text, picture.
    uint32_t rows[4][3] = {
        {TolvarHash("EP01_TITLE"), TolvarHash("EPISODE_ONE"), TolvarHash("loadingimg_kroval.tga")},
        {TolvarHash("EP02_TITLE"), TolvarHash("EPISODE_TWO"), TolvarHash("loadingimg_winter.tga")},
        {TolvarHash("EP03_TITLE"), TolvarHash("EPISODE_THREE"), TolvarHash("loadingimg_pellith.tga")},
        {TolvarHash("EP04_TITLE"), TolvarHash("EPISODE_FOUR"), TolvarHash("loadingimg_marivane.tga")},
    };
};

const LoadKeys& LoadKeysOnce()
{
    static const LoadKeys keys;
    return keys;
}

void LoadPlay(uint32_t uiObject, uint32_t uiFrom, uint32_t uiTo, uint32_t uiMode)
{
    SceneManager::Get().PlayAnimOnceByHash(uiObject, uiFrom, uiTo, uiMode, false);
}
bool LoadFinished(uint32_t uiObject) { return SceneManager::Get().IsAnimFinishedByHash(uiObject); }
} // namespace

Halvix_LoadScreen::Halvix_LoadScreen()
{
    Halvix_LoadScreen::Setup();
    m_iMenuIndex = VnAdventureGame_MenuManager::MENU_LOAD;
    m_iConstructing = 0;
}

Halvix_LoadScreen::~Halvix_LoadScreen() = default;

void Halvix_LoadScreen::Setup()
{
    m_iSetUp = 1;
    m_iEpisode = -1;
    SetScenePath("Data/Common/TolvarTool/Loading/Loading");
    SetSceneId(TolvarHash("LOADING"));
    m_bFrontEnd = 0;
}

void Halvix_LoadScreen::Open()
{
    VnAdventureGame_MenuBase::Open();
    m_iNextMenu = MENU_NONE;
    StopAllGlobalSounds(); // the front-end music
}

void Halvix_LoadScreen::Update()
{
    VnAdventureGame_MenuBase::Update();
    const LoadKeys& k = LoadKeysOnce();
    // Only while the package is in: before its load the icon is not found, and each frame reported so.
    if (IsLoaded() && LoadFinished(k.saveIcon)) LoadPlay(k.saveIcon, k.loopStart, k.loopEnd, 1);
}

void Halvix_LoadScreen::UpdateOpening()
{
    VnAdventureGame_MenuBase::UpdateOpening();
    if (!IsLoaded()) return;
    const LoadKeys& k = LoadKeysOnce();
    Show();
    // The tile table is its own inverse: the episode's tile picks the row.
    const int iTile = VnAdventureGameManager::GetTileEpisode(m_iEpisode);
    if (iTile >= 1 && iTile <= 4) {
        ToolSetTextByHash(k.header2, k.rows[iTile - 1][0]);
        ToolSetTextByHash(k.header1, k.rows[iTile - 1][1]);
        ToolSetTextureByHash(k.picture, k.rows[iTile - 1][2]);
    }
    PlayGlobalSound(SOUND_LOADING);
    LoadPlay(k.fade, k.inStart, k.inEnd, 0);
    if (LoadFinished(k.saveAnim)) LoadPlay(k.saveAnim, k.inStart, k.inEnd, 1);
    m_iNextMenu = MENU_NONE;
    SetState(MENU_RUNNING);
}

void Halvix_LoadScreen::UpdateRunning()
{
    VnAdventureGame_MenuBase::UpdateRunning();
    if (GetState() != MENU_RUNNING) return;
    const VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    // An act asked for waits for the fade to cover the window before it loads: the screen stays up for it.
    if (LoadFinished(LoadKeysOnce().fade) && !(pGame && (pGame->IsLoading() || pGame->IsActStartPending()))) Close();
}

bool Halvix_LoadScreen::IsCovering() const
{
    return (GetState() == MENU_RUNNING || GetState() == MENU_INACTIVE) && IsLoaded() &&
           LoadFinished(LoadKeysOnce().fade);
}

int Halvix_LoadScreen::Close()
{
    VnAdventureGame_MenuBase::Close();
    LoadPlay(LoadKeysOnce().fade, LoadKeysOnce().inEnd, LoadKeysOnce().inStart, 0);
    return -1;
}

void Halvix_LoadScreen::UpdateClosing()
{
    if (LoadFinished(LoadKeysOnce().fade)) SetState(MENU_CLOSED);
}

void Halvix_LoadScreen::UpdateClosed()
{
    VnAdventureGame_MenuBase::UpdateClosed();
    StopAllGlobalSounds(); // ends the loading jingle
}
