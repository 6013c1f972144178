// The state machine the front-end screens share: opening, running (with an
// idle time-out to inactive), closing and closed, with the focus of their
// controls, picking a control under the mouse cursor, and the arrow keys' and
// pad's steps and Enter for the screens that take them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/rules/VnGameScreenServices.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

enum VnMenuState : int
{
    MENU_IDLE = 0,
    MENU_OPENING = 1,
    MENU_RUNNING = 2,
    MENU_CLOSING = 3,
    MENU_CLOSED = 4,
    MENU_CLOSE_REQUESTED = 5,
    MENU_INACTIVE = 6,
};

// A front-end screen's intro: its title, its flashes and one animation per
// item, played in together from "ANIMIN_START" to "ANIMIN_END" as the screen
// opens and rewound (set back to the start) as it closes.
struct VnMenuIntro
{
    uint32_t m_uiTitle;
    uint32_t m_uiFlashes;
    const uint32_t* m_puiItems;
    int m_iItems;
};

class VnAdventureGame_MenuBase : public VnAdventureGame_TolvarBase
{
public:
    // The menus' indices (MENU_MAIN...), which m_iMenuIndex and m_iNextMenu hold.
    using enum VnGameScreenServices::Menu;

    VnAdventureGame_MenuBase() = default;
    // A screen of the menu manager's table: its index there, and whether it is shown over the menu background.
    VnAdventureGame_MenuBase(int iMenuIndex, bool bFrontEnd) : m_iMenuIndex(iMenuIndex), m_bFrontEnd(bFrontEnd ? 1 : 0)
    {}
    ~VnAdventureGame_MenuBase() override;

    // Per frame from the menu manager; the frame times are the scaled (game)
    // and the real time of the frame, in seconds.
    void Update() override;
    void UpdateFrame(float fScaledSeconds, float fRealSeconds);
    // The frame times the next Update uses (the menu manager sets them, then calls Update).
    void SetFrameTimes(float fScaledSeconds, float fRealSeconds)
    {
        m_fScaledSeconds = fScaledSeconds;
        m_fRealSeconds = fRealSeconds;
    }

    virtual void UpdateIdle() {}
    virtual void UpdateOpening();
    virtual void UpdateRunning();
    virtual void UpdateClosing() {}
    virtual void UpdateClosed();
    virtual void OnInactive() { m_iState = MENU_INACTIVE; }
    virtual int UpdateInactive();
    virtual int OnActive()
    {
        m_iState = MENU_RUNNING;
        return 1;
    }
    // A close request (the main menu's or the profile screen's quit) closes the screen and leaves the front end.
    virtual void UpdateState5()
    {
        Close();
        m_iNextMenu = MENU_QUIT;
    }
    virtual void Open();
    virtual int Close();
    virtual void SetState5() { m_iState = MENU_CLOSE_REQUESTED; }
    virtual void OnSelect(int) {}
    virtual void OnDeselect(int) {}
    virtual void OnButton(int) {}
    virtual void Render() {}
    virtual void UpdateInput() = 0;

    // The intro played in, rewound, and whether all of it has finished.
    static void PlayIntro(const VnMenuIntro& intro);
    static void RewindIntro(const VnMenuIntro& intro);
    static bool IsIntroFinished(const VnMenuIntro& intro);
    // The base's close with the screen's pop-up lowered, as the front-end screens close.
    int CloseLoweringPopup();
    // The frames of a title's animation at which the front-end titles tick as they play in.
    static constexpr uint32_t TITLE_TICKS[] = {58, 68, 76, 84, 92, 100, 108};
    // While a title plays (in, or back with bGoingDown): the appear sound once when its animation passed one or
    // more of the tick frames since ruiFrame, which then follows the title. False once the title has finished.
    bool PlayTitleTicks(uint32_t uiTitle, const uint32_t* puiTicks, size_t uiTicks, uint32_t& ruiFrame,
                        bool bGoingDown = false);

    // Picking as the menu screens do it in mouse mode: the enabled control under
    // the cursor with the smallest pick priority becomes the requested focus (-1
    // when none is hit); a press of VN_SCREEN_BUTTON_SELECT then calls OnButton.
    void PickWithMouse();
    // The same picking for a screen the keys also step through: the cursor takes the focus only in a frame in
    // which it moved or the mouse's button went down, so a focus the keys gave stays while the mouse rests. A
    // click then calls OnButton for what is under the cursor (nothing when that is nothing).
    void PickWithMouseWhenMoved();
    // For a screen whose input waits for its intro: false while it does not take input (bTakingInput false), keeping
    // a click of the mouse, an Enter or the pad's select button pressed meanwhile; true once it does, with what was
    // kept given back as this frame's press. A click on an item already drawn while the title still played in was
    // lost (the pointer's move then only highlighted the item), and so was an Enter given as the menu came up. The
    // back key is not kept: pressed while the screen comes in, it does nothing.
    bool TakeInputOnceReady(bool bTakingInput);

    // The keys' and the pad's steps between a screen's controls. An arrow key pressed this frame steps once per
    // press; outside mouse mode the pad's directions (and its stick) step when pushed and again every
    // NAV_REPEAT_FRAMES frames while held. Called once a frame from UpdateInput; NAV_NONE when nothing stepped.
    enum NavStep : int
    {
        NAV_NONE = -1,
        NAV_UP = 0,
        NAV_DOWN = 1,
        NAV_LEFT = 2,
        NAV_RIGHT = 3,
    };
    static constexpr int NAV_REPEAT_FRAMES = 15;
    int ReadNavStep();
    // Enter, or the pad's select button, pressed this frame: the focused control is pressed.
    static bool IsConfirmPressed();
    // One Up or Down step of the requested focus through a column of controls (their items top to bottom), over
    // those not selectable; from a focus outside the column Down takes the first and Up the last. The column's
    // ends hold; Left, Right and NAV_NONE change nothing.
    void StepColumn(const int* piColumn, int iCount, int iStep);
    // Confirm pressed this frame on a column's screen: whether the focused item is to be pressed. With
    // nothing focused the key focuses the column's first selectable item instead (a keyboard player's
    // first Enter shows where the focus stands; the next one presses it).
    bool ConfirmInColumn(const int* piColumn, int iCount);

    int GetState() const { return m_iState; }
    void SetState(int i) { m_iState = i; }
    float GetIdleTime() const { return m_fIdleTime; }
    float GetInputHoldOff() const { return m_fInputHoldOff; }

    // The front end's script node ("Startup_Script", through the script host):
    // idle, and a call of one of its functions.
    static bool IsFrontEndScriptIdle();
    // Calls the function when the script node exists (and, with bIdleOnly, is idle); true when called.
    static bool CallFrontEndScript(const char* pcFunction, bool bIdleOnly);
    // The default window clears to black with no alpha, as behind the front end, rather than to the renderer's grey.
    static void ClearToFrontEndBlack();

    // Seconds without mouse or pad activity after which a running menu goes inactive.
    static constexpr float IDLE_LIMIT = 120.0f;

    int m_iRequestedFocus = -1;
    int m_iCurrentFocus = -1;
    int m_iScreenWordA = 0;
    float m_fInputHoldOff = 0.0f;
    float m_fIdleTime = 0.0f;
    int m_iMenuNumber = 1;
    int m_iState = MENU_IDLE;

    // What the menu manager reads and writes: the screen's own index in the
    // manager's table, where to go once closed (a menu index, MENU_NONE,
    // MENU_QUIT or MENU_COLLECTIONS), whether it is shown over the menu
    // background, and the words by which one menu hands a choice to the next.
    int m_iMenuIndex = MENU_NONE;
    int m_iNextMenu = MENU_NONE; // MENU_QUIT from the base's opening until the screen is in
    int m_bFrontEnd = 0;
    int m_iChosenTile = -1; // main menu: the episode tile played
    int m_iTile = -1;       // episode menu: the tile it was opened for
    int m_iActChoice = -1;  // episode menu: 0 to 2 an act less one, 3 continue
    int m_iEpisode = -1;    // load screen: the episode being loaded

private:
    float m_fScaledSeconds = 0.0f;
    float m_fRealSeconds = 0.0f;
    // Frames before a held pad direction steps again.
    int m_iNavHoldOff = 0;
    // Where PickWithMouseWhenMoved last saw the cursor (-1: not yet).
    float m_fPickCursorX = -1.0f;
    float m_fPickCursorY = -1.0f;
    // A click, an Enter, the pad's select made before the screen took input, for its first frame that does.
    bool m_bClickKept = false;
    bool m_bEnterKept = false;
    bool m_bPadSelectKept = false;
};
