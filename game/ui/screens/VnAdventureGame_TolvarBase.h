// The base of every 2D screen of the game: the screen's UI package request and
// scene, showing and hiding it, the sounds it started, its controls, and the
// state all screens share (mouse or pad mode, open pop-ups, the input tests).
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/VnString.h"
#include "core/object/VnNodeRef.h"

class TolvarToolFileJob;
class VnAdventureGame_TolvarBound;
class VnAdventureGame_TolvarControl;
class VnInputManager;
class VnNodeBase;

// Bits of the pad's and the mouse's button words that the screens read.
enum VnScreenButton : uint32_t
{
    VN_SCREEN_PAD_UP = 0x1,
    VN_SCREEN_PAD_DOWN = 0x2,
    VN_SCREEN_PAD_LEFT = 0x4,
    VN_SCREEN_PAD_RIGHT = 0x8,
    VN_SCREEN_BUTTON_SELECT = 0x20, // the pad's select button and the mouse's click
    VN_SCREEN_PAD_BACK = 0x80,
};

// One frame of the devices the screens read: the first pad, the keyboard and the mouse.
struct VnScreenInput
{
    bool m_bPadPresent = false;
    bool m_bPadInputAccepted = true; // the application takes pad input
    uint32_t m_uiPadHeld = 0;
    uint32_t m_uiPadPressed = 0;
    float m_afStick[2] = {0.0f, 0.0f}; // axis 0 right, axis 1 up
    bool m_bKeyboardPresent = false;
    uint32_t m_uiKeyboardPressed = 0; // 1 when any key went down this frame
    // Per key, by USB HID usage: down now, and went down this frame.
    uint8_t m_aucKeyHeld[256] = {};
    uint8_t m_aucKeyPressed[256] = {};
    // The keys typed this frame in the order they went down, when the machine
    // keeps that order (m_bTypingOrdered): a text field takes them all, so
    // that typing faster than the frames come loses no key.
    static constexpr uint32_t TYPED_KEPT = 32;
    bool m_bTypingOrdered = false;
    uint32_t m_uiTypedCount = 0;
    uint8_t m_aucTypedKey[TYPED_KEPT] = {};
    bool m_abTypedShift[TYPED_KEPT] = {};
    bool m_bMousePresent = false;
    uint32_t m_uiMouseHeld = 0;
    uint32_t m_uiMousePressed = 0;
    float m_fCursorX = 0.0f; // 0 to 1000 across the window
    float m_fCursorY = 0.0f;

    // The select button (the pad's, the mouse's click) of a device that is present: gone down this frame, or down.
    bool PadSelectPressed() const { return m_bPadPresent && (m_uiPadPressed & VN_SCREEN_BUTTON_SELECT); }
    bool MouseSelectPressed() const { return m_bMousePresent && (m_uiMousePressed & VN_SCREEN_BUTTON_SELECT); }
    bool SelectPressed() const { return PadSelectPressed() || MouseSelectPressed(); }
    bool MouseSelectHeld() const { return m_bMousePresent && (m_uiMouseHeld & VN_SCREEN_BUTTON_SELECT); }
    bool SelectHeld() const { return (m_bPadPresent && (m_uiPadHeld & VN_SCREEN_BUTTON_SELECT)) || MouseSelectHeld(); }
};

// The screens lay their controls out on 1280 x 720; the cursor reports 0 to
// 1000 on both axes.
inline constexpr float VN_SCREEN_CURSOR_TO_LAYOUT_X = 1280.0f / 1000.0f;
inline constexpr float VN_SCREEN_CURSOR_TO_LAYOUT_Y = 720.0f / 1000.0f;
// A window that is not 16:9 draws the layout stretched about its middle on x
// (the tool renderer's screen matrix: drawn = layout * fScale + fOffset, in
// layout units). The cursor's place across the window (0 to 1000) names the
// drawn point; this is the layout point under it, in the cursor's units, so
// that the screens' hit tests find what is drawn under the pointer.
inline float VnScreenCursorUnderStretch(float fCursor, float fScale, float fOffset)
{
    if (!(fScale > 0.0f)) return fCursor;
    return (fCursor * VN_SCREEN_CURSOR_TO_LAYOUT_X - fOffset) / fScale / VN_SCREEN_CURSOR_TO_LAYOUT_X;
}
// The stick's deflection that counts as a step of pad navigation.
inline constexpr float VN_SCREEN_STICK_STEP = 0.5f;
// Above every control's pick priority: nothing picked yet.
inline constexpr int VN_SCREEN_NO_PICK = 999;

class VnAdventureGame_TolvarBase
{
public:
    VnAdventureGame_TolvarBase() = default;
    virtual ~VnAdventureGame_TolvarBase();
    VnAdventureGame_TolvarBase(const VnAdventureGame_TolvarBase&) = delete;
    VnAdventureGame_TolvarBase& operator=(const VnAdventureGame_TolvarBase&) = delete;

    // Per frame: load polling, visibility, dropping finished sounds.
    virtual void Update();
    // With iRequest the package is requested when no job is held; answers 1 once
    // the package is loaded (its scene then instantiated hidden).
    virtual int PollLoad(int iRequest);
    // Destroys the scene's objects and forgets the package job.
    virtual void Unload();
    virtual void Setup() { m_iSetUp = 1; }
    // Stops and drops the started sounds and deletes the controls.
    virtual void Release();

    void SetScenePath(const char* pcPath) { m_scenePath = pcPath ? pcPath : ""; }
    void SetSceneId(uint32_t ui) { m_uiSceneId = ui; }
    // The scene of a package under an episode's data folder (the tail starts with '/') and the scene's id.
    void SetEpisodeScene(int iEpisode, const char* pcTail, uint32_t uiSceneId);
    // The first step of a screen's Setup: set up, for the package at pcPath and its scene, or for one under an
    // episode's data folder.
    void SetUpWithScene(const char* pcPath, uint32_t uiSceneId)
    {
        m_iSetUp = 1;
        SetScenePath(pcPath);
        SetSceneId(uiSceneId);
    }
    void SetUpWithEpisodeScene(int iEpisode, const char* pcTail, uint32_t uiSceneId)
    {
        m_iSetUp = 1;
        SetEpisodeScene(iEpisode, pcTail, uiSceneId);
    }
    void BeginLoad();
    void ContinueLoad(int iRequest);
    void Show();
    void Hide();
    void AllocControls(int iCount);
    void SetControl(int iIndex, VnAdventureGame_TolvarControl* pControl);
    // A control of the table placed at (fX, fY) of the 1280 x 720 layout with its hit area (which it owns), enabled
    // or not, and handed to the screen as SetControl does.
    void PlaceControl(int iIndex, VnAdventureGame_TolvarControl* pControl, float fX, float fY,
                      VnAdventureGame_TolvarBound* pHitArea, bool bEnabled = true);
    VnAdventureGame_TolvarControl* GetControl(int iIndex) const
    {
        return (iIndex >= 0 && iIndex < m_iControlCount) ? m_ppControls[iIndex] : nullptr;
    }
    int GetControlCount() const { return m_iControlCount; }
    // A control can be selected (picked, stepped to, pressed) while it stands in the table enabled; a place outside
    // the table or left empty never can, and switching it changes nothing.
    bool IsSelectable(int iIndex) const;
    void SetSelectable(int iIndex, bool bOn);
    // The enabled control under the cursor (layout units): the lowest pick priority, the lower index on ties; -1 none.
    int PickControlAtCursor() const { return PickControlAtCursor(m_iControlCount); }
    // The same among the first iCount controls only.
    int PickControlAtCursor(int iCount) const;
    // The control at a point of the 1280 x 720 layout by that rule, among the first iCount; with bEnabledOnly false a
    // disabled control is hit too.
    int PickControlAt(float fX, float fY, int iCount, bool bEnabledOnly) const;

    // Sounds through the game manager's sound bank (silent while it has not loaded).
    // The bank's interface sounds: a highlight moved, a screen or pop-up appears, an item chosen; and the front
    // end's music.
    static constexpr int SOUND_MUSIC = 1;
    static constexpr int SOUND_HOVER = 6;
    static constexpr int SOUND_APPEAR = 7;
    static constexpr int SOUND_SELECT = 8;
    VnNodeBase* PlaySound(int iIndex, bool bAllowOverlap);
    static VnNodeBase* PlayGlobalSound(int iIndex);
    void StopSound(int iIndex);
    void StopAllSounds();
    static void StopAllGlobalSounds();
    static void PruneGlobalSounds();
    void PauseSounds();
    void ResumeSounds();
    int GetStartedSoundCount() const { return m_startedSounds.GetCount(); }
    // The last sound this screen asked for (-1 none), whether it might play over itself, and how many it asked for,
    // heard or not: a bank that has not loaded plays nothing, yet what the screen meant to play is kept so that it
    // can be checked without one.
    int GetLastSoundAsked() const { return m_iLastSoundAsked; }
    bool GetLastSoundOverlaps() const { return m_bLastSoundOverlaps; }
    int GetSoundsAsked() const { return m_iSoundsAsked; }

    // Pop-ups: each screen counts once.
    void RaisePopupCount();
    void LowerPopupCount();
    static int GetOpenPopups() { return s_iOpenPopups; }
    // A screen that stops the game while it is open (the inventory, a fact card, the collections): the game's pause
    // and the HUD's hiding asked for (bOn) or given back, both under the owner.
    static void HoldGame(const void* pOwner, bool bOn);

    // The devices of this frame: read from the input manager, or set (tests, recorded input).
    static void ReadInputDevices(VnInputManager* pInput);
    static void SetInput(const VnScreenInput& input) { s_input = input; }
    static const VnScreenInput& GetInput() { return s_input; }
    static bool IsNavUp();
    static bool IsNavDown();
    static bool IsNavLeft();
    static bool IsNavRight();
    // The pad's back button or the Escape key pressed this frame.
    static bool IsBackPressed();
    // Some key went down this frame.
    static bool WasAnyKeyPressed()
    {
        if (!s_input.m_bKeyboardPresent) return false;
        if (s_input.m_uiKeyboardPressed) return true;
        for (const uint8_t uc : s_input.m_aucKeyPressed)
            if (uc) return true;
        return false;
    }
    // A keyboard key (USB HID usage) down now / went down this frame.
    static bool IsKeyHeld(uint32_t uiKey) { return s_input.m_bKeyboardPresent && s_input.m_aucKeyHeld[uiKey & 0xFF]; }
    static bool WasKeyPressed(uint32_t uiKey)
    {
        return s_input.m_bKeyboardPresent && s_input.m_aucKeyPressed[uiKey & 0xFF];
    }
    static constexpr uint32_t KEY_ENTER = 40;
    static constexpr uint32_t KEY_ESCAPE = 41;
    static constexpr uint32_t KEY_SPACE = 44;
    static constexpr uint32_t KEY_RIGHT = 79;
    static constexpr uint32_t KEY_LEFT = 80;
    static constexpr uint32_t KEY_DOWN = 81;
    static constexpr uint32_t KEY_UP = 82;
    static constexpr uint32_t KEY_PAD_ENTER = 88; // the number pad's Enter
    static bool IsMouseActive();
    static bool IsPadActive();
    // Mouse mode on when the mouse is active or no pad exists, then off when the
    // pad is active: the pad wins a frame in which both were used. Answers the pad test.
    static bool UpdateMouseMode();
    // Whether the last UpdateMouseMode found the mouse active (moved, or a button held).
    static bool WasMouseActive() { return s_bMouseActive; }
    // The screens' shared mode and, between runs of tests, a clean slate.
    static bool IsMouseMode() { return s_bMouseMode != 0; }
    static void ResetShared();

    // The application's quit request hides every screen.
    static void SetQuitRequested(bool b) { s_bQuitRequested = b; }

    bool IsShown() const { return m_iShown != 0; }
    bool IsLoaded() const { return m_iLoaded != 0; }
    bool IsLoadPending() const { return m_iLoadPending != 0; }
    bool IsSetUp() const { return m_iSetUp != 0; }
    void SetHideRequest(bool b) { m_iHideRequest = b ? 1 : 0; }
    bool IsHideRequested() const { return m_iHideRequest != 0; }
    uint32_t GetSceneId() const { return m_uiSceneId; }
    const VnString& GetScenePath() const { return m_scenePath; }
    TolvarToolFileJob* GetJob() const { return m_pJob; }

    static inline int s_bMouseMode = 0;

protected:
    static void DropFinishedSounds(VnNodeRefList& list);
    static void StopAll(VnNodeRefList& list);

    int m_iShown = 0;
    int m_iHideRequest = 0;
    // Hidden on request (a menu over the screen): the scene's entries shown then, for Show to bring back as they
    // were; empty when the screen is not covered (or its scene has no entries: shown whole is the same then).
    std::vector<bool> m_shownWhenCovered;
    VnNodeRefList m_startedSounds;
    TolvarToolFileJob* m_pJob = nullptr;
    int m_iLoadPending = 0;
    int m_iLoaded = 0;
    int m_iPopupRaised = 0;
    int m_iSetUp = 0;
    int m_iSoundsPaused = 0;
    int m_iLastSoundAsked = -1;
    bool m_bLastSoundOverlaps = false;
    int m_iSoundsAsked = 0;
    int m_iPackageReported = 0;
    VnString m_scenePath;
    uint32_t m_uiSceneId = 0;
    // The scene this screen counts itself a holder of since it loaded (none: 0xFFFFFFFF).
    uint32_t m_uiHeldScene = 0xFFFFFFFFu;
    int m_iControlCount = 0;
    VnAdventureGame_TolvarControl** m_ppControls = nullptr;

    static inline int s_iOpenPopups = 0;
    static inline VnScreenInput s_input;
    static inline float s_fLastCursorX = 0.0f;
    static inline float s_fLastCursorY = 0.0f;
    static inline bool s_bMouseActive = false;
    static inline bool s_bQuitRequested = false;
    static VnNodeRefList& GlobalSounds();
};
