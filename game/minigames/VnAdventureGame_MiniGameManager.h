// The mini-game manager: owns one instance of each game of VnMiniGames for the
// whole run, keeps at most one active, drives it each frame, suspends it while
// another overlay has the screen (a pop-up, the pause menu, the collections
// screen), plays the success jingle over the music, and hands the result back
// to the script that started the game through its callback, once.
#pragma once

#include <memory>
#include <typeinfo>
#include <vector>

#include "core/containers/VnString.h"
#include "core/object/VnNodeRef.h"
#include "game/actors/VnScriptCallback.h"
#include "game/minigames/VnAdventureGame_MiniGameBase.h"
#include "game/rules/VnGameManagerLook.h"

class VnAdventureGame_MiniGameManager : public VnGameManagerOf<VnAdventureGame_MiniGameManager>
{
    VN_DECLARE_TYPE(VnAdventureGame_MiniGameManager)

public:
    static constexpr int PRIORITY = 200;

    VnAdventureGame_MiniGameManager();
    ~VnAdventureGame_MiniGameManager() override;

    // --- manager operations ---
    void Cleanup() override {}
    int OnInit() override;
    // Closes the active game without a callback or pop-up and gives back the
    // clock and the HUD (the manager's own requests are withdrawn too).
    int Reset() override;
    void DebugRender() override {}
    // Draws the active game, only into the overlay window.
    void Render() override;
    // One frame with the clock's real frame step.
    void Update() override;
    // Joins the application's update and render lists; 1.
    int Open() override;
    int Close() override { return 1; }

    // One frame with the given real step (seconds): suspension, the active
    // game's step, closing a finished game, the jingle, the callbacks.
    void UpdateFrame(float fRealSeconds);
    // Whether the render pass draws: the active game runs, unsuspended.
    bool IsDrawing() const;

    // --- what scripts call ---
    void SetCallback(VnNodeBase* pNode, const char* pcFunction);
    void SetFailCallback(VnNodeBase* pNode, const char* pcFunction);
    // A null game is refused (nothing changes).
    void StartMiniGame(VnAdventureGame_MiniGameBase* pGame);
    void SetMiniGameID(const char* pcId) { m_miniGameId = pcId ? pcId : ""; }
    VnString GetMiniGameID() const { return m_miniGameId; }

    // The game of its class's kind; null unless the slot holds that class.
    template <class TGame>
    TGame* GameOf() const
    {
        static_assert(TGame::kKind > 0);
        // A slot another class took (two classes naming one kind) answers nothing rather than the wrong game.
        VnAdventureGame_MiniGameBase* p = GetGameOfKind(TGame::kKind);
        return p && typeid(*p) == typeid(TGame) ? static_cast<TGame*>(p) : nullptr;
    }
    VnAdventureGame_MiniGameBase* GetActiveGame() const { return m_pActive; }
    // The game of a kind number (1 to the number of games in VnMiniGames), or null.
    VnAdventureGame_MiniGameBase* GetGameOfKind(int iKind) const;
    // Takes a game (owned) into the slot of the kind it names. Refused, with an error in the log and the table left
    // as it was, when the kind is outside the list's or its slot is taken.
    bool AddGame(std::unique_ptr<VnAdventureGame_MiniGameBase> pGame);
    bool IsHudHidden() const { return m_iHudHidden != 0; }

    // Another overlay has the screen: the generic pop-up, the pause menu or the collections screen.
    static bool IsSuspended();
    // The intro (0), success (1) or failure (2) pop-up of the current id; nothing without an id.
    static void ShowMiniGameResult(int iKind);

private:
    VnAdventureGame_MiniGameBase* m_pActive = nullptr;
    // The games by kind (slot 0 stays empty; one slot more than the list has games).
    std::vector<std::unique_ptr<VnAdventureGame_MiniGameBase>> m_apGames;
    int m_iHudHidden = 0;
    // The episode and act the active game was started in (-1 outside an act).
    int m_iStartedEpisode = -1;
    int m_iStartedAct = -1;
    VnScriptCallback m_successCallback;
    VnScriptCallback m_failCallback;
    VnString m_miniGameId;
    VnNodeRef m_jingle;
    VnNodeRef m_heldMusic;

    void GiveBackRequests();
    void StepJingle();
};

class VnActorMiniGames;
// What the mini-games tell the actors (game/actors/VnActorGameServices.h): one is being played while the manager
// exists and has an active game.
VnActorMiniGames& VnGetMiniGamesForActors();
