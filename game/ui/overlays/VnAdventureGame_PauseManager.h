// The in-game pause: the pause manager turns the pause key (or the hero's
// pause input) into open and close requests and owns the pause menu. While the
// menu is up the game clock and every playing sound are paused and the HUD,
// the subtitles and the overlay screen are hidden; it lists the current
// objective and offers resume, the collections, quit to the main menu and quit
// the game, each opening, closing and quitting as a short animated sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

class VnAdventureGame_PauseManager;
class VnNodeBase;

// One objective as the pause menu lists it: its state (as the objectives files name them), its title's text hash and
// its sub-objectives.
struct VnPauseObjective
{
    int m_iState = VN_OBJECTIVE_SECRET;
    uint32_t m_uiTitle = 0;
    std::vector<VnPauseObjective> m_subObjectives;
};

class VnAdventureGame_PauseMenu : public VnAdventureGame_TolvarBase
{
public:
    enum : int
    {
        OPTION_RESUME = 0,
        OPTION_COLLECTIONS = 1,
        OPTION_QUIT_TO_MENU = 2,
        OPTION_QUIT_GAME = 3,
        OPTION_COUNT = 4,
        ROW_COUNT = 5,
    };
    static constexpr float CLICK_DELAY = 0.5f;
    static constexpr float QUIT_SECONDS = 1.0f;

    explicit VnAdventureGame_PauseMenu(VnAdventureGame_PauseManager& manager) : m_manager(manager) {}
    ~VnAdventureGame_PauseMenu() override;

    void Update() override;
    // Only for an act of a known episode; the working defaults, the package of the episode, the four options.
    void Setup() override;
    // Setup when not set up, then the working defaults. A sequence that runs is ended and its requests
    // released, so that the menu never stays held.
    void ResetState();
    // 1 when a transition started; 0 when ignored (already in that state, or a sequence runs).
    int SetOpen(int iOpen);
    virtual void Render() {}
    virtual void OnButton(int iOption);
    virtual void OnSelect(int iOption);
    virtual void OnDeselect(int) {}
    virtual void UpdateInput();
    void FillObjectives();
    void UpdateTransition();

    // Opened and not yet closed again (shown from SetOpen (1) to the end of the closing sequence).
    bool IsMenuOpen() const { return m_bOpen != 0; }
    // The real frame time the next Update counts with.
    void SetRealSeconds(float f) { m_fRealSeconds = f; }
    // How the next opening plays: 1 from the game (the background plays in, the mark starts at "resume"), 0 back
    // from the collections (on the option the player left).
    int GetOpenMode() const { return m_iOpenMode; }
    void SetOpenMode(int iMode) { m_iOpenMode = iMode; }

    int m_iRequestedItem = -1;
    int m_iCurrentItem = -1;
    int m_bClosing = 0;
    int m_bInTransition = 0;
    int m_bQuitToMenu = 0;
    int m_bOpenCollections = 0;
    int m_iPendingQuestion = 0;
    uint32_t m_uiStep = 0;
    uint32_t m_uiLastFlashFrame = 0;
    float m_fClickDelay = 0.0f;
    float m_fStepTimer = 0.0f;
    // Whether an objective list is shown (the list itself is asked of the game when the menu opens).
    int m_bObjectivesWanted = 0;

private:
    int m_iOpenMode = 1;
    void WorkingDefaults();
    void FlashSounds();
    void PlayParts(bool bIn);
    void EndClosing(bool bResumeSounds);
    void Navigate();
    // Places the marker and the highlight's position at the option.
    void PlaceMarker(int iOption);

    VnAdventureGame_PauseManager& m_manager;
    int m_bOpen = 0;
    int m_bMissingReported = 0;
    float m_fRealSeconds = 0.0f;
    int m_iNavDelay = 0;
    // Resume when the menu opens; kept while it goes to the collections screen and back.
    int m_iMarkedItem = OPTION_RESUME;
    float m_fLastCursorX = -1.0f;
    float m_fLastCursorY = -1.0f;
};

// A game manager: the application makes the one instance from its type record, so that its settings are read from
// and written to the project with the other managers'; the front end steps it among the screens.
class VnAdventureGame_PauseManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnAdventureGame_PauseManager)

public:
    static constexpr int PRIORITY = 200;
    // The registration's manager slot (the typed instance is GetInstance).
    inline static VnManagerBase* ms_pManager = nullptr;
    // Pad button that toggles the menu, beside the keyboard's Escape.
    static constexpr uint32_t PAD_PAUSE = 0x400;

    VnAdventureGame_PauseManager();
    ~VnAdventureGame_PauseManager() override;
    VnAdventureGame_PauseManager(const VnAdventureGame_PauseManager&) = delete;
    VnAdventureGame_PauseManager& operator=(const VnAdventureGame_PauseManager&) = delete;

    static VnAdventureGame_PauseManager* GetInstance() { return ms_pInstance; }
    // The game's controlled actor exists and is under human control: its own behaviour reads the pause input, so
    // the manager reads the pause key itself only while this is false.
    static bool IsControlledActorUnderHumanControl();

    // --- manager operations ---
    // Icon, category and "ForceShowOn".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    int Reset() override;
    void Render() override
    {
        if (m_bMenuOpen) m_menu.Render();
    }
    // Per frame with the clock's real frame time.
    void Update() override;
    // Per frame with the given real frame time.
    void Update(float fRealSeconds);
    // The hero's pause input (open = not shown toggles the menu). Refused requests change nothing.
    void OpenPauseMenu(VnNodeBase* pActor, int iOpen);
    // Mode 1: the background animates in; 0: it keeps its frame (back from the collections screen).
    void SetPauseMenuOpen(int iMode, int iOpen);
    // The actor's clean-up: the menu closes when it was opened by that actor, which is let go.
    void OnActorCleanup(VnNodeBase* pActor);
    void ReleaseActor() { m_Actor = VnNodeRef(); }
    VnNodeBase* GetActor() const { return m_Actor.Get(); }
    // The objective list the menu shows: the global one, or that of the actor that opened it.
    void GetObjectiveSource(std::vector<VnPauseObjective>& out);

    // The mini-game manager, above the screens, tells the menu each frame whether a game runs and its id (""
    // none): with one running the menu shows its rule rather than the act's objective.
    void SetRunningMiniGame(bool bRunning, const char* pcId)
    {
        m_bMiniGameRunning = bRunning;
        m_miniGameId = pcId ? pcId : "";
    }
    bool IsMiniGameRunning() const { return m_bMiniGameRunning; }
    const std::string& GetMiniGameId() const { return m_miniGameId; }

    VnAdventureGame_PauseMenu& GetMenu() { return m_menu; }
    bool IsMenuShown() const { return m_menu.IsMenuOpen(); }

    int m_bMenuOpen = 0;
    uint32_t m_uiForceShowOn = 0; // "ForceShowOn": stored for the editor, read nowhere

private:
    // The guards every open or close request passes (the collections screen only for bCollectionsBlock).
    bool MayChange(bool bCollectionsBlock) const;

    static inline VnAdventureGame_PauseManager* ms_pInstance = nullptr;
    VnAdventureGame_PauseMenu m_menu;
    VnNodeRef m_Actor;
    bool m_bMiniGameRunning = false;
    std::string m_miniGameId;
};
