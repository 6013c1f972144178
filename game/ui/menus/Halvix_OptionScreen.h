// What the options menu and the control, display, audio and help screens share:
// an intro (title, flashes and one animation per entry) played in as the screen
// opens and set back at once as it closes, a sound at each of the title's tick
// frames, the idle time-out, picking under the mouse, the pad's and keyboard's
// navigation, the back key and the hand-over to the next menu once the intro
// has run back.
#pragma once

#include <cstdint>
#include <vector>

#include "game/ui/screens/VnAdventureGame_MenuBase.h"

struct VnSceneLabels;

class Halvix_OptionScreen : public VnAdventureGame_MenuBase
{
public:
    // Frames between two steps of the pad's navigation while a direction is held.
    static constexpr int NAV_REPEAT_FRAMES = 15;

    using VnAdventureGame_MenuBase::VnAdventureGame_MenuBase;
    ~Halvix_OptionScreen() override;

    void Open() override;
    int Close() override;
    void UpdateOpening() override;
    void UpdateRunning() override;
    void UpdateClosing() override;
    void UpdateInput() override;
    // The common part of a press: the select sound and the control's press animation.
    void OnButton(int iIndex) override;
    // Selecting a control plays the hover sound and its highlight in; deselecting plays the highlight out.
    void OnSelect(int iIndex) override;
    void OnDeselect(int iIndex) override;

    // A button of the screen's layout: its element (0 none), its hit rectangle (half extents and centre in
    // 1280 x 720 units) and pick order; selectable as given.
    void MakeButton(int iIndex, uint32_t uiElement, float fHalfWidth, float fHalfHeight, float fX, float fY,
                    int iPickOrder = 0, bool bSelectable = true);
    bool IsIntroDone() const;
    uint32_t GetTitleFrame() const { return m_uiAnimFrame; }

    // The control under the cursor: among the selectable hits the lowest pick order wins (the highest with
    // bHighestWins), ties to the lowest index; -1 when none.
    int PickAt(float fCursorX, float fCursorY) const;

protected:
    // What each screen's Setup starts with: its package and scene, the title, flashes and items that play
    // in, the frames of the intro's ticks, and the menu that Back returns to.
    void SetUpScreen(const char* pcScenePath, uint32_t uiScene, uint32_t uiTitle, uint32_t uiFlashes,
                     std::vector<uint32_t> introItems, std::vector<uint32_t> ticks, int iBackMenu);
    // Called once the package is in and the intro has started: the screen shows its values.
    virtual void OnIntroStarted() {}
    // How a control shows the focus: the element whose highlight plays in as the focus comes, out as it leaves and
    // loops while it stays (none: the control shows nothing), and where that element stands first. An arrow
    // highlights itself where it stands; a moving highlight (a box's, a list row's) is held at the control's label;
    // a plain entry's bar (back, default) brings its status text to the label too and loops on the bar's own keys.
    struct FocusMark
    {
        uint32_t m_uiElement = 0;
        uint32_t m_uiPosition = 0;
        uint32_t m_uiLabel = 0;
        uint32_t m_uiStatus = 0;
    };
    static FocusMark ArrowMark(uint32_t uiArrow) { return {uiArrow}; }
    static FocusMark MovingMark(uint32_t uiHighlight, uint32_t uiPosition, uint32_t uiLabel)
    {
        return {uiHighlight, uiPosition, uiLabel};
    }
    static FocusMark PlainMark(const VnSceneLabels& scene, uint32_t uiLabel);
    virtual FocusMark FocusMarkOf(int /*iIndex*/) const { return {}; }
    // Every frame once the intro has finished: the highlight of the requested control.
    void UpdateHighlight();
    // A control's highlight played in or out.
    void Highlight(int iIndex, bool bIn);
    // The screens' element calls: an element's animation played once from one label to another, whether it
    // has finished, and an element shown or hidden at once with its children.
    static void PlayElement(uint32_t uiElement, uint32_t uiFrom, uint32_t uiTo);
    static bool IsElementFinished(uint32_t uiElement);
    static void ShowElement(uint32_t uiElement, bool bOn);
    // The first and last control of the dropdown list that is open, when one is (false and untouched when none):
    // the keyboard's and pad's steps stay within them.
    virtual bool OpenListControls(int* /*piFirst*/, int* /*piLast*/) const { return false; }
    // Whether the keyboard's and pad's steps stop at a control: not at one that shows no highlight (a settings
    // bar's segments, which only the mouse picks; the bar's arrows step its value from the keyboard).
    virtual bool IsKeyStop(int /*iIndex*/) const { return true; }
    // Extra objects hidden as the screen closes.
    virtual void OnClosed() {}
    // A dropdown box whose list holds a switch's two rows, On then Off, as the two controls after the box. Opened:
    // its group at "ON", the box's arrows hidden, the rows selectable in place of the box and the row of the value
    // in use focused (the keyboard's arrows and Enter go on inside the list). Closed: its group at "OFF", the row
    // highlight gone with the list, the box selectable again in place of the rows.
    void OpenSwitchList(int iBox, uint32_t uiGroup, uint32_t uiArrowDown, uint32_t uiArrowUp, bool bOn);
    void CloseSwitchList(int iBox, uint32_t uiGroup, uint32_t uiRowHighlight);

    void PlayTicks(bool bGoingDown);

    uint32_t m_uiScene = 0;
    uint32_t m_uiTitle = 0;
    uint32_t m_uiFlashes = 0;
    std::vector<uint32_t> m_introItems;
    std::vector<uint32_t> m_ticks;
    int m_iBackMenu = MENU_MAIN;
    bool m_bHighestWins = false;
    // The entries stand side by side (the help screen's BACK and NEXT): Left and Right step as Up and Down do.
    bool m_bEntriesInARow = false;
    bool m_bInputAfterTitle = false;
    uint32_t m_uiAnimFrame = 0;
    int m_iNavDelay = 0;

private:
    VnMenuIntro Intro() const;
    void Navigate();
    // A focus mark's element brought to where it stands (an arrow stays where it is).
    static void PlaceMark(const FocusMark& mark);
};
