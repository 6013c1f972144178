#include "app/VnFrontEndSetup.h"

#include <cstdio>
#include <memory>

#include "app/Halvix_Application.h"
#include "audio/VnSoundBank.h"
#include "core/log/VnLog.h"
#include "game/ui/Halvix_EpisodeMenu.h"
#include "game/ui/Halvix_MainMenu.h"
#include "game/ui/Halvix_SplashScreen.h"
#include "game/ui/VnFrontEnd.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnFileManager.h"
#include "platform/files/VnFileManagerBase.h"
#include "script/VnLuaScriptNodes.h"

namespace
{
// Frames the splash screen waits for the sound bank before it goes on without it.
constexpr int kBankWaitFrames = 600;

VnSgLuaScriptNode* FindStartupScript(Halvix_Application& application)
{
    if (!application.GetGameNode()) return nullptr;
    VnNodeRef found;
    application.FindNodeByName(found, "Startup_Script");
    return dynamic_cast<VnSgLuaScriptNode*>(found.Get());
}
} // namespace

std::unique_ptr<VnFrontEnd> VnInstallFrontEnd(Halvix_Application& application)
{
    auto pFrontEnd = std::make_unique<VnFrontEnd>();
    VnFrontEnd* pFe = pFrontEnd.get();
    Halvix_Application* pApp = &application;

    application.SetMenuRequestHandler([pFe](int iMenu) { pFe->OpenMenu(iMenu); });
    application.SetFrameHook([pFe, pApp] {
        VnClockManager* pClock = pApp->GetClockManager();
        const float fScaled = pClock ? pClock->GetFrameDelta() : 0.0f;
        const float fReal = pClock ? pClock->GetUnscaledFrameDelta() : fScaled;
        pFe->Update(fScaled, fReal);
        // The menus read Escape as their back key and ask before the game ends; with no menu up
        // (an act running, which has no pause menu yet) Escape ends the program as before.
        pApp->SetEscapeQuits(pFe->GetCurrentMenuIndex() == 0 ? 1 : 0);
    });
    application.SetEscapeQuits(0);

    // The splash screen's preparation in its pause: the front end's workspace
    // (its script node) becomes the game node, then the profiles are read.
    VnFrontEndPreparation preparation;
    preparation.hasGameNode = [pApp] { return static_cast<bool>(pApp->GetGameNode()); };
    // Loaded asynchronously, as the acts are (a load's nodes go into service when it completes); asked
    // again every frame of the pause until it is in or has failed.
    auto pPending = std::make_shared<VnNodeRef>();
    preparation.loadGameNode = [pApp, pPending](const char* pcPath) {
        auto* pFiles = static_cast<VnFileManagerBase*>(pApp->GetFileManager());
        if (!*pPending && pFiles)
            pFiles->LoadFile(*pPending, pcPath, VN_LOAD_ASYNC | VN_LOAD_INSTANTIATE, nullptr, nullptr, nullptr);
        auto* pRequest = static_cast<VnDefAsyncFileHandle*>(pPending->Get());
        const uint32_t uiState = pRequest ? pRequest->GetState() : VN_ASYNC_FAILED;
        if (uiState != VN_ASYNC_DONE && uiState != VN_ASYNC_FAILED) return true;
        VnNodeRef loaded;
        if (pRequest) loaded = pRequest->GetLoadedNode();
        pPending->Release();
        if (!loaded) {
            // Without it no screen past the splash can start: the program ends rather than wait for ever.
            const auto* pRoot = dynamic_cast<VnFileManager*>(pApp->GetFileManager());
            char ac[768];
            std::snprintf(ac, sizeof(ac),
                          "The front end's workspace \"%s\" could not be loaded from the data folder \"%s\"; the "
                          "game cannot show its menus.",
                          pcPath, pRoot && !pRoot->GetDataRoot().IsEmpty() ? pRoot->GetDataRoot().GetCStr() : ".");
            pApp->FailStartUp(ac);
            return false;
        }
        pApp->SetGameNode(loaded);
        // The workspace reader leaves the instances it creates marked as being
        // loaded (out of service, so never updated): the script node must run.
        if (VnSgLuaScriptNode* pScript = FindStartupScript(*pApp))
            pScript->ClearExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
        return true;
    };
    // The game's sound bank (music and menu sounds) loads in the same pause; a
    // bank that never reports loaded is given up after a while, so the menus go on silent.
    auto pBankFrames = std::make_shared<int>(-1);
    preparation.bankRequested = [pBankFrames] { return *pBankFrames >= 0; };
    preparation.requestBank = [pApp, pBankFrames] {
        pApp->GetGameManager().GetSoundBank().Load(static_cast<VnFileManagerBase*>(pApp->GetFileManager()));
        *pBankFrames = 0;
    };
    preparation.bankLoaded = [pApp, pBankFrames] {
        if (pApp->GetGameManager().GetSoundBank().PollLoaded()) return true;
        if (++*pBankFrames < kBankWaitFrames) return false;
        if (*pBankFrames == kBankWaitFrames)
            VnLog("The game's sound bank did not load; the menus go on without sounds");
        return true;
    };
    preparation.finish = [pApp] { pApp->GetGameManager().LoadAllProfiles(); };
    Halvix_SplashScreen::s_preparation = preparation;

    VnAdventureGame_MenuBase::s_script.status = [pApp] {
        VnSgLuaScriptNode* pNode = FindStartupScript(*pApp);
        return pNode ? pNode->GetRunStatus() : -1;
    };
    VnAdventureGame_MenuBase::s_script.call = [pApp](const char* pcFunction) {
        if (VnSgLuaScriptNode* pNode = FindStartupScript(*pApp)) pNode->CallScriptFunction(pcFunction, 1);
    };
    Halvix_EpisodeMenu::s_onStartGame = [] { VnAdventureGame_MenuBase::CallFrontEndScript("EnterPellith", false); };
    // Continue is offered when the profile has a saved game of the episode.
    Halvix_EpisodeMenu::s_savedGameExists = [pApp](int iProfile, int iEpisode) {
        return pApp->GetGameManager().SavedGameExists(iProfile, iEpisode);
    };
    Halvix_MainMenu::s_requestDownload = [pApp](int iTile) {
        pApp->GetExitLink()->m_iMode = 1;
        pApp->GetExitLink()->m_iIndex = iTile;
    };

    VnAdventureGame_MenuManager::Hooks& hooks = pFe->GetMenus().GetHooks();
    hooks.quit = [pApp] { pApp->SetState(VN_APP_QUIT_REQUESTED); };
    hooks.startEpisode = [pFe, pApp](int iTile, int iActChoice) {
        pApp->GetGameManager().RequestEpisodeStart(iTile, iActChoice);
        pFe->GetMenus().OpenLoadScreen(VnAdventureGameManager::GetTileEpisode(iTile));
    };
    return pFrontEnd;
}
