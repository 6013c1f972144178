// The base of the puzzle games (listed in VnMiniGames.h): a UI-tool screen with a five-phase life
// (idle, starting, running, finishing, result), a result, a countdown timer,
// the selection of the game's controls, mouse drag state, and the intro and
// result pop-ups. The mini-game manager drives the active game each frame.
//
// Randomness: the games draw from one seeded source of their own (Rand), so a
// test or a recorded run can repeat play exactly; nothing here calls rand().
#pragma once

#include <cstdint>

#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

enum MiniGamePhase : int
{
    MINIGAME_PHASE_IDLE = 0,
    MINIGAME_PHASE_STARTING = 1,
    MINIGAME_PHASE_RUNNING = 2,
    MINIGAME_PHASE_FINISHING = 3,
    MINIGAME_PHASE_RESULT = 4,
};

enum MiniGameResult : int
{
    MINIGAME_RESULT_NONE = 0,
    MINIGAME_RESULT_SUCCESS = 1,
    MINIGAME_RESULT_FAILURE = 2,
    MINIGAME_RESULT_ABORTED = 4,
};

class VnAdventureGame_MiniGameBase : public VnAdventureGame_TolvarBase
{
public:
    // The kind is the game's place in VnMiniGames (game/minigames/VnMiniGames.h), from 1.
    explicit VnAdventureGame_MiniGameBase(int iKind);
    ~VnAdventureGame_MiniGameBase() override = default;

    // --- the life cycle ---
    void Update() override;
    void Setup() override { m_iSetUp = 1; }
    virtual void UpdateIdle() {}
    // The first phase: the game waits for its package, then lays out its opening and runs from the next step.
    void UpdateStarting();
    virtual void ShowOpening() {}
    virtual void UpdateRunning() {}
    virtual void UpdateFinishing() {}
    // Reports this run's result, then a failed run starts again and any other closes the game.
    virtual void UpdateResult()
    {
        ReportResult();
        RetryOrClose();
    }
    // The run ends with this result: the phase moves to finishing, then the game's own end of a run.
    virtual void Fail()
    {
        EndRun(MINIGAME_RESULT_FAILURE);
        OnRunEnded();
    }
    virtual void Succeed()
    {
        EndRun(MINIGAME_RESULT_SUCCESS);
        OnRunEnded();
    }
    virtual void Abort();
    virtual void OnSelect(int) {}
    virtual void OnDeselect(int) {}
    virtual void OnButton(int) {}
    virtual void Start();
    // The shared game Close: release, stop the sounds, hide and unload, lower the pop-up count.
    virtual void Close();
    virtual void Restart();
    // Draws what the package cannot (wave traces); from the manager's render pass in phase 2.
    virtual void Render() {}
    virtual void RunningTick() = 0;

    int GetKind() const { return m_iKind; }
    int GetPhase() const { return m_iPhase; }
    int GetResult() const { return m_iResult; }
    bool IsSoundsPaused() const { return m_iSoundsPaused != 0; }
    float GetTimer() const { return m_fTimer; }
    int GetSelection() const { return m_iSelection; }
    int GetRequestedSelection() const { return m_iRequestedSelection; }
    void SetRequestedSelection(int i) { m_iRequestedSelection = i; }
    // The control a press acts on: with the mouse the one under the pointer now (the pointer's move to it and the
    // click often come in one frame, and the selection of the frame before is the control it has just left, or
    // none); with a pad or the keys the selection.
    int PressedSelection() const { return PadMode() ? m_iSelection : m_iRequestedSelection; }
    // A select this frame presses that control, if any (OnButton); the timer then holds the pad's steps off.
    void PressSelection();

    // The scene counts as loaded: a run without UI packages (tests, benchmarks)
    // where every element call does nothing and every animation counts as finished.
    void AssumeLoaded()
    {
        m_iLoaded = 1;
        m_iLoadPending = 0;
    }

    // The next Start shows the rule's pop-up again, as for a new puzzle.
    void ForgetIntro() { m_iIntroShown = 0; }

    // The real (unpaused, unscaled) frame step in seconds, set by the manager before each Update.
    void SetFrameStep(float fSeconds) { m_fFrameStep = fSeconds; }
    float GetFrameStep() const { return m_fFrameStep; }

    // The games' random source: a 31-bit generator, seeded once (repeatable play).
    static int Rand();
    static void SeedRandom(uint32_t uiSeed);

    // --- helpers shared by the games ---
    // The mouse pointer in the 1280 x 720 layout.
    static float PointerX() { return GetInput().m_fCursorX * 1.28f; }
    static float PointerY() { return GetInput().m_fCursorY * 0.72f; }
    // The select button (mask 0x20) on pad device 0 or the mouse: pressed this frame / held.
    static bool SelectPressed();
    static bool SelectHeld();
    // Keyboard stand-ins for the pad: the arrow keys navigate, Enter or space select.
    static bool KeySelectPressed();
    static bool KeySelectHeld();
    static bool NavUp() { return IsNavUp() || IsKeyHeld(KEY_UP); }
    static bool NavDown() { return IsNavDown() || IsKeyHeld(KEY_DOWN); }
    static bool NavLeft() { return IsNavLeft() || IsKeyHeld(KEY_LEFT); }
    static bool NavRight() { return IsNavRight() || IsKeyHeld(KEY_RIGHT); }
    // The pad's select, the mouse's click or Enter/space, this frame / held.
    static bool AnySelectPressed() { return SelectPressed() || KeySelectPressed(); }
    static bool AnySelectHeld() { return SelectHeld() || KeySelectHeld(); }
    // The games' pad branch: the shared mode is off, or the player steers with the keys (from a key's use
    // until the mouse moves or clicks).
    static bool PadMode() { return !IsMouseMode() || KeysInUse(); }
    static bool KeysInUse();
    // An arrow, Enter or space held or pressed this frame.
    static bool KeysUsedNow();
    // Once a frame before the game's step: keys start steering, the mouse's move or click ends it.
    static void NoteKeySteering();
    // A game starts with the pointer steering.
    static void ForgetKeySteering();
    // The control hit at a layout point, enabled or not: the lowest pick priority, the lower index on a tie; -1 none.
    int HitControl(float fX, float fY) const { return PickControlAt(fX, fY, GetControlCount(), false); }
    // The overlay screen's pointer: the hand or the arrow (set only when it changes).
    static void SetPointerHand(bool bHand);
    // The mouse pointer moved to a point of the 1280 x 720 layout; this frame's reading follows it too, so the
    // next step measures from there.
    static void MovePointer(float fX, float fY);

    // Element calls by name (hashed here) or by hash.
    static void PlayOnce(uint32_t uiElement, const char* pcFrom, const char* pcTo, int iEasing = 0);
    static void PlayOnce(uint32_t uiElement, uint32_t uiFrom, uint32_t uiTo, int iEasing = 0);
    static bool IsFinished(uint32_t uiElement);
    static void StillAt(uint32_t uiElement, const char* pcKey);
    static void ShowElement(uint32_t uiElement);
    static void HideElement(uint32_t uiElement);
    static void SetTexture(uint32_t uiElement, const char* pcTexture);
    static void SetRotation(uint32_t uiElement, float fRadians);
    static void SetAlpha(uint32_t uiElement, int iAlpha);
    static void SetPosition(uint32_t uiElement, float fX, float fY);
    // A sound this game started is still playing.
    static bool IsSoundPlaying(const VnNodeRef& ref);
    // Volume and pitch multipliers of a playing sound, once the game's bank is in.
    static void SetSoundMultipliers(const VnNodeRef& ref, float fVolume, float fPitch);
    // The episode data folder of the current episode followed by the path; the prototype's folder followed by it
    // when the episode has no such file or package and the prototype has.
    static VnString EpisodePath(const char* pcTail);

protected:
    // The bank's signal sounds, which several games play: a signal falling, rising, and found.
    static constexpr int SOUND_SIGNAL_DW = 23;
    static constexpr int SOUND_SIGNAL_UP = 24;
    static constexpr int SOUND_SIGNAL_FOUND = 25;

    // The result is set and the game moves on to finishing.
    void EndRun(MiniGameResult eResult)
    {
        m_iResult = eResult;
        m_iPhase = MINIGAME_PHASE_FINISHING;
    }
    // What every success or failure of this game does after EndRun.
    virtual void OnRunEnded() {}
    // Marks the game set up and names its scene: the package under the episode's data folder, and its id.
    void SetUpScene(const char* pcPackageTail, const char* pcSceneId);
    // Reports this run's result once (success or failure pop-up).
    void ReportResult();
    // A pause a game sets before its result shows, counted down by the frame step: true while it lasts.
    bool ResultDelayRunning()
    {
        if (!(m_fResultDelay > 0.0f)) return false;
        m_fResultDelay -= m_fFrameStep;
        return true;
    }
    // After the result is reported: a failed run starts again; any other closes the game and leaves it idle.
    // True when the game was closed.
    bool RetryOrClose();

    int m_iDragging = 0;
    int m_iIntroShown = 0;
    int m_iResultReported = 0;
    float m_fDragX = -999.0f;
    float m_fDragY = -999.0f;
    float m_fTimer = 0.0f;
    int m_iRequestedSelection = -1;
    int m_iSelection = -1;
    int m_iKind;
    int m_iResult = MINIGAME_RESULT_NONE;
    int m_iPhase = MINIGAME_PHASE_IDLE;
    float m_fFrameStep = 0.0f;
    float m_fResultDelay = 0.0f;
};
