#include "game/ui/menus/Halvix_LoadScreen.h"

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/object/VnNodeCast.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnScreenLabels.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnWindowManagerBase.h"

namespace
{
struct LoadKeys : VnScreenLabels
{
    uint32_t fade = TolvarHash("LOADING\\FADEPOLY");
    uint32_t saveAnim = TolvarHash("LOADING\\SAVE_ANIM");
    uint32_t saveIcon = TolvarHash("LOADING\\SAVE_ICON");
    uint32_t header1 = TolvarHash("LOADING\\HEADER01");
    uint32_t header2 = TolvarHash("LOADING\\HEADER02");
    uint32_t picture = TolvarHash("LOADING\\BGIMG");
    // Rows 1-4 by front-end tile: HEADER02 text, HEADER01 text, picture.
    uint32_t rows[4][3] = {
        {TolvarHash("EP01_TITLE"), TolvarHash("EPISODE_ONE"), TolvarHash("loadingimg_kroval.tga")},
        {TolvarHash("EP02_TITLE"), TolvarHash("EPISODE_TWO"), TolvarHash("loadingimg_winter.tga")},
        {TolvarHash("EP03_TITLE"), TolvarHash("EPISODE_THREE"), TolvarHash("loadingimg_pellith.tga")},
        {TolvarHash("EP04_TITLE"), TolvarHash("EPISODE_FOUR"), TolvarHash("loadingimg_marivane.tga")},
    };
};

constexpr auto LoadKeysOnce = &VnScreenKeysOnce<LoadKeys>;

} // namespace

Halvix_LoadScreen::Halvix_LoadScreen()
{
    Halvix_LoadScreen::Setup();
    m_iMenuIndex = VnAdventureGame_MenuManager::MENU_LOAD;
}

Halvix_LoadScreen::~Halvix_LoadScreen() = default;

void Halvix_LoadScreen::Setup()
{
    SetUpWithScene("Data/Common/TolvarTool/Loading/Loading", TolvarHash("LOADING"));
    m_iEpisode = -1;
    m_bFrontEnd = 0;
}

void Halvix_LoadScreen::Open()
{
    // The front end's scene goes with the script objects it left, and the player's view is queued back to the
    // default camera, before the act's load.
    VnApplication* pApp = VnApplication::GetInstance();
    if (pApp && pApp->GetGameNode()) {
        pApp->SetGameNode(VnNodeRef());
        VnGameScriptServices::GetInstance().CollectScriptGarbage();
        VnNodeRef camera;
        pApp->FindNodeByName(camera, "VnDefaultCamera");
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        if (auto* pCamera = VnNodeAs<VnSgCameraNode>(camera.Get()); pCamera && pWindows)
            pWindows->SetPlayerViewCamera(pCamera);
    }
    VnAdventureGame_MenuBase::Open();
    m_iNextMenu = MENU_NONE;
    StopAllGlobalSounds(); // the front-end music
}

void Halvix_LoadScreen::Update()
{
    VnAdventureGame_MenuBase::Update();
    const LoadKeys& k = LoadKeysOnce();
    // Only while the package is in: before its load the icon is not found, and each frame reported so.
    if (IsLoaded() && VnScreenFinished(k.saveIcon)) VnScreenPlay(k.saveIcon, k.loopStart, k.loopEnd, 1);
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
    VnScreenPlay(k.fade, k.inStart, k.inEnd, 0);
    if (VnScreenFinished(k.saveAnim)) VnScreenPlay(k.saveAnim, k.inStart, k.inEnd, 1);
    m_iNextMenu = MENU_NONE;
    SetState(MENU_RUNNING);
}

void Halvix_LoadScreen::UpdateRunning()
{
    VnAdventureGame_MenuBase::UpdateRunning();
    if (GetState() != MENU_RUNNING) return;
    const VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    // An act asked for waits for the fade to cover the window before it loads: the screen stays up for it.
    if (VnScreenFinished(LoadKeysOnce().fade) &&
        !(pGame && (pGame->IsLoading() || pGame->GetActLife().IsStartPending())))
        Close();
}

bool Halvix_LoadScreen::IsCovering() const
{
    return (GetState() == MENU_RUNNING || GetState() == MENU_INACTIVE) && IsLoaded() &&
           VnScreenFinished(LoadKeysOnce().fade);
}

int Halvix_LoadScreen::Close()
{
    VnAdventureGame_MenuBase::Close();
    VnScreenPlay(LoadKeysOnce().fade, LoadKeysOnce().inEnd, LoadKeysOnce().inStart, 0);
    return -1;
}

void Halvix_LoadScreen::UpdateClosing()
{
    if (VnScreenFinished(LoadKeysOnce().fade)) SetState(MENU_CLOSED);
}

void Halvix_LoadScreen::UpdateClosed()
{
    VnAdventureGame_MenuBase::UpdateClosed();
    StopAllGlobalSounds(); // ends the loading jingle
}
