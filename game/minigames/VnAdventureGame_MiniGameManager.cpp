#include "game/minigames/VnAdventureGame_MiniGameManager.h"

#include <cstdio>
#include <string>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "audio/VnAudioManager.h"
#include "audio/VnSgAudioNode.h"
#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "game/actors/VnActorGameServices.h"
#include "game/minigames/VnMiniGameScriptServices.h"
#include "game/minigames/VnMiniGames.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameManagerLook.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"

namespace
{
// Window flag: the window is not one the 2D screens draw into this pass.
constexpr uint32_t kWindowNoScreens = 0x20000;
// The music play queue.
constexpr uint32_t kMusicQueue = 0;

bool IsPlaying(VnNodeBase* p)
{
    const VnSgAudioNode* pNode = VnNodeAs<VnSgAudioNode>(p);
    return pNode && (pNode->GetFlags() & VN_ANF_IS_PLAYING) != 0;
}

// The mini-game texts live in the pause menu's text table.
std::string PauseText(const std::string& key)
{
    const char* pc = SceneManager::GetInstance().FindText(TolvarHash("PAUSED"), TolvarHash(key.c_str()));
    return pc ? pc : "";
}
} // namespace

namespace
{
// One game of each kind, in list order; each takes the slot its class names.
template <class... TGames>
void AddEachGame(VnAdventureGame_MiniGameManager& manager, VnMiniGameList<TGames...>)
{
    (manager.AddGame(std::make_unique<TGames>()), ...);
}
} // namespace

VnAdventureGame_MiniGameManager::VnAdventureGame_MiniGameManager()
    : VnGameManagerOf(PRIORITY), m_apGames(VnMiniGames::kCount + 1)
{
    AddEachGame(*this, VnMiniGames{});
    for (int iKind = 1; iKind <= VnMiniGames::kCount; ++iKind)
        if (!m_apGames[iKind]) VnLog("Mini-games: no game of kind %d; scripts that start one are refused", iKind);
}

VnAdventureGame_MiniGameManager::~VnAdventureGame_MiniGameManager()
{
    // A game that looks for its manager as it goes finds none.
    ForgetInstance();
    // The games go in the order they were made.
    m_pActive = nullptr;
    for (auto& pGame : m_apGames) pGame.reset();
}

bool VnAdventureGame_MiniGameManager::AddGame(std::unique_ptr<VnAdventureGame_MiniGameBase> pGame)
{
    if (!pGame) return false;
    const int iKind = pGame->GetKind();
    if (iKind <= 0 || iKind > VnMiniGames::kCount) {
        VnLog("Mini-games: a game names kind %d, outside 1 to %d; refused", iKind, VnMiniGames::kCount);
        return false;
    }
    if (m_apGames[iKind]) {
        VnLog("Mini-games: kind %d already has its game; a second one is refused", iKind);
        return false;
    }
    m_apGames[iKind] = std::move(pGame);
    return true;
}

int VnAdventureGame_MiniGameManager::OnInit()
{
    VnManagerBase::OnInit();
    SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    return 1;
}

int VnAdventureGame_MiniGameManager::Open()
{
    if (VnApplication* pApp = VnApplication::GetInstance()) {
        pApp->AddUpdateManager(this);
        pApp->AddRenderManager(this);
    }
    return 1;
}

VnAdventureGame_MiniGameBase* VnAdventureGame_MiniGameManager::GetGameOfKind(int iKind) const
{
    if (iKind <= 0 || iKind > VnMiniGames::kCount) return nullptr;
    return m_apGames[iKind].get();
}

void VnAdventureGame_MiniGameManager::SetCallback(VnNodeBase* pNode, const char* pcFunction)
{
    m_successCallback.Set(pNode, pcFunction);
}

void VnAdventureGame_MiniGameManager::SetFailCallback(VnNodeBase* pNode, const char* pcFunction)
{
    m_failCallback.Set(pNode, pcFunction);
}

void VnAdventureGame_MiniGameManager::StartMiniGame(VnAdventureGame_MiniGameBase* pGame)
{
    // Closing the active game and keeping it registered would run a released
    // game next frame: a missing game changes nothing.
    if (!pGame || pGame == m_pActive) return;
    if (m_pActive) m_pActive->Close();
    m_iStartedEpisode = m_iStartedAct = -1;
    if (VnAdventureGameManager* pGameManager = VnAdventureGameManager::GetInstance()) {
        pGameManager->RequestPause(this, true);
        m_iStartedEpisode = pGameManager->GetEpisode();
        m_iStartedAct = pGameManager->GetAct();
    }
    m_pActive = pGame;
    m_iHudHidden = 0;
    pGame->Start();
}

int VnAdventureGame_MiniGameManager::Reset()
{
    if (m_pActive) m_pActive->Close();
    m_pActive = nullptr;
    // A reset comes with a new level (an act started, a checkpoint continued or reloaded) or the way to the menus:
    // each game's next start is a new puzzle and gives its rule again. A run left or failed before it kept the rule's
    // pop-up away for good, also from the same game met afresh later.
    for (const auto& pGame : m_apGames)
        if (pGame) pGame->ForgetIntro();
    m_successCallback.Clear();
    m_failCallback.Clear();
    // A reset in the middle of a game would otherwise keep the clock paused and the HUD hidden for good.
    GiveBackRequests();
    return 1;
}

void VnAdventureGame_MiniGameManager::GiveBackRequests()
{
    if (VnAdventureGame_HudManager* pHud = VnAdventureGame_HudManager::GetInstance()) pHud->SetHideRequest(this, 1);
    m_iHudHidden = 0;
    if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance()) pGame->RequestPause(this, false);
}

bool VnAdventureGame_MiniGameManager::IsSuspended()
{
    VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
    if (!pOverlays) return false;
    return pOverlays->GetOverlays().IsGenericOpen() || pOverlays->IsGameMenuOpen();
}

void VnAdventureGame_MiniGameManager::Update()
{
    const VnClockManager* pClock = VnClockManager::GetInstance();
    UpdateFrame(pClock ? pClock->GetUnscaledFrameDelta() : 0.0f);
}

void VnAdventureGame_MiniGameManager::UpdateFrame(float fRealSeconds)
{
    // The act the game was started in has been left (the pause menu's "Main menu" over a game): the game goes with
    // it, callbacks and all. It had stayed drawn over the main menu, taking its clicks, with its result still to be
    // sent to the act's script.
    if (m_pActive) {
        const VnAdventureGameManager* pGameManager = VnAdventureGameManager::GetInstance();
        if (pGameManager &&
            (pGameManager->GetActLife().IsLeaving() || pGameManager->GetEpisode() != m_iStartedEpisode ||
             pGameManager->GetAct() != m_iStartedAct))
            Reset();
    }
    if (VnAdventureGame_MiniGameBase* pGame = m_pActive) {
        // The pause menu (Escape, or the pad's start) goes over a game it stops: the game's screen steps aside
        // until the menu has gone (it stayed drawn over the menu, which opened beneath it).
        const VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
        const bool bUnderMenu = pOverlays && pOverlays->IsGameMenuOpen();
        pGame->SetHideRequest(bUnderMenu);
        if (bUnderMenu) pGame->Hide();
        if (IsSuspended()) {
            if (!pGame->IsSoundsPaused()) pGame->PauseSounds();
        } else {
            if (pGame->IsSoundsPaused()) pGame->ResumeSounds();
            if (pGame->IsLoaded() && !m_iHudHidden) {
                m_iHudHidden = 1;
                if (VnAdventureGame_HudManager* pHud = VnAdventureGame_HudManager::GetInstance())
                    pHud->SetHideRequest(this, 0);
            }
            if (pGame->GetPhase() != MINIGAME_PHASE_IDLE) {
                pGame->SetFrameStep(fRealSeconds);
                pGame->Update();
                if (pGame->GetResult() == MINIGAME_RESULT_SUCCESS && !m_jingle) {
                    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
                    if (pAudio) {
                        m_heldMusic = pAudio->GetLastQueuedSound(kMusicQueue);
                        if (auto* pMusic = VnNodeAs<VnSgAudioNode>(m_heldMusic.Get())) pMusic->Stop();
                        m_jingle = pAudio->PlaySoundByName(VnString("MINIGAME_SUCCESS"), nullptr);
                    }
                }
            } else if (pGame->GetResult() != MINIGAME_RESULT_NONE) {
                // The game is over.
                pGame->Close();
                m_pActive = nullptr;
                GiveBackRequests();
            }
        }
    }
    StepJingle();
    if (VnAdventureGame_PauseManager* pPause = VnAdventureGame_PauseManager::GetInstance())
        pPause->SetRunningMiniGame(m_pActive != nullptr, m_miniGameId.GetCStr());
    if (VnAdventureGame_MiniGameBase* pGame = m_pActive) {
        VnScriptCallback callback;
        if (pGame->GetResult() == MINIGAME_RESULT_SUCCESS)
            callback = m_successCallback.Take();
        else if (pGame->GetResult() == MINIGAME_RESULT_FAILURE)
            callback = m_failCallback.Take();
        // Each callback is delivered once: the script sets it again before it starts the next game.
        if (callback)
            VnMiniGameScriptServices::GetInstance().CallMiniGameCallback(callback.GetNode(), callback.GetFunction());
    }
}

void VnAdventureGame_MiniGameManager::StepJingle()
{
    auto* pMusic = VnNodeAs<VnSgAudioNode>(m_heldMusic.Get());
    auto* pJingle = VnNodeAs<VnSgAudioNode>(m_jingle.Get());
    if (!pMusic || IsPlaying(pMusic)) {
        if (pJingle && !IsPlaying(pJingle)) {
            pJingle->Stop();
            m_jingle = nullptr;
        }
        if (!pMusic) m_heldMusic = nullptr;
        return;
    }
    if (pJingle && IsPlaying(pJingle)) return;
    if (pJingle) pJingle->Stop();
    pMusic->Play(0);
    m_heldMusic = nullptr;
    m_jingle = nullptr;
}

bool VnAdventureGame_MiniGameManager::IsDrawing() const
{
    return m_pActive && !IsSuspended() && m_pActive->GetPhase() == MINIGAME_PHASE_RUNNING;
}

void VnAdventureGame_MiniGameManager::Render()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (!pWindows) return;
    VnSgWindowNode* pWindow = pWindows->GetCurrentWindow();
    if (!pWindow || pWindow != pWindows->GetOverlayWindow() || (pWindow->GetFlags() & kWindowNoScreens)) return;
    if (IsDrawing()) m_pActive->Render();
}

void VnAdventureGame_MiniGameManager::ShowMiniGameResult(int iKind)
{
    VnAdventureGame_MiniGameManager* pManager = GetInstance();
    VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
    if (!pManager || !pOverlays) return;
    const std::string id = pManager->m_miniGameId.GetCStr() ? pManager->m_miniGameId.GetCStr() : "";
    if (id.empty()) return;
    std::string header;
    std::string text;
    if (iKind == 0) {
        header = PauseText(id + "_TITLE");
        for (int i = 1; i <= 5; ++i) {
            char acKey[256];
            std::snprintf(acKey, sizeof(acKey), "%s_STRING0%i", id.c_str(), i);
            const std::string line = PauseText(acKey);
            if (!line.empty()) text += line + "\n\n";
        }
    } else if (iKind == 1) {
        header = PauseText("MINI_SUCCESS");
        text = PauseText(id + "_SUCCESS");
    } else {
        header = PauseText("MINI_FAIL");
        text = PauseText(id + "_FAIL");
    }
    pOverlays->GetOverlays().ShowTextPopup(header.c_str(), "", text.c_str());
}

VnActorMiniGames& VnGetMiniGamesForActors()
{
    class MiniGames final : public VnActorMiniGames
    {
    public:
        bool IsMiniGameActive() override
        {
            VnAdventureGame_MiniGameManager* p = VnAdventureGame_MiniGameManager::GetInstance();
            return p && p->GetActiveGame();
        }
    };
    static MiniGames s_miniGames;
    return s_miniGames;
}
