// The profile screen: pick the profile to play with, create one by typing its
// name, delete one (only when opened from the options menu) or quit. Three
// panels slide in and out one at a time: the select panel (four rows that
// scroll), the name panel and the question panel (quit or delete).
// The mouse picks and clicks; the arrow keys (or a pad) step the focus and
// Enter (or the pad's select) presses it: on the select page Up and Down go
// through the listed profiles (scrolling the list, the focused row's profile
// selected), create and delete, down to Back and PLAY, to which Left and
// Right lead, and Enter on a row plays that profile; on the question page
// Left and Right go between NO and YES. The name page keeps its keys for the
// name: Enter is its OK and Escape its Back.
#pragma once

#include <string>
#include <vector>

#include "game/ui/overlays/VnAdventureGame_Overlays.h"
#include "game/ui/screens/VnAdventureGame_MenuBase.h"

class Halvix_ProfileScreen : public VnAdventureGame_MenuBase
{
public:
    enum : int
    {
        ITEM_ACCOUNT_HELP = 0,
        ITEM_ROW1 = 1,
        ITEM_ROW2 = 3,
        ITEM_ROW3 = 5,
        ITEM_ROW4 = 7,
        ITEM_SCROLL_UP = 9,
        ITEM_SCROLL_DOWN = 10,
        ITEM_SELECT = 11,
        ITEM_CREATE = 12,
        ITEM_DELETE = 13,
        ITEM_SELECT_BACK = 14,
        ITEM_NAME_OK = 15,
        ITEM_NAME_BACK = 16,
        ITEM_YES = 17,
        ITEM_NO = 18,
        ITEM_COUNT = 19,
    };
    enum : int
    {
        PAGE_SELECT = 0,
        PAGE_NAME = 1,
        PAGE_QUIT = 2,
        PAGE_DELETE = 3,
    };
    static constexpr int SOUND_TEXT = 9;
    static constexpr size_t NAME_LIMIT = 15;
    static constexpr int KEY_REPEAT_FRAMES = 10;

    Halvix_ProfileScreen();
    ~Halvix_ProfileScreen() override;

    void Update() override;
    void Setup() override;
    void Open() override;
    int Close() override;
    void UpdateOpening() override;
    void UpdateRunning() override;
    void UpdateClosing() override;
    void SetState5() override;
    void OnSelect(int iItem) override;
    void OnDeselect(int iItem) override;
    void OnButton(int iItem) override;
    void UpdateInput() override;

    void ReloadProfileNames();
    void RefreshRows();
    void SelectProfile(int iIndex);
    void ShowSelectPage();
    void ShowNamePage();
    void ShowQuitQuestion() { ShowQuestion(false); }
    void ShowDeleteQuestion() { ShowQuestion(true); }
    void ShowSelectPanel();
    void HideSelectPanel();
    // The name and question panels play in with their two buttons selectable, or out with them not.
    void SlideNamePanel(bool bIn);
    void SlideQuestionPanel(bool bIn);
    // A page's opening: the panels take turns, so it waits while another one moves (bOtherMoving), brings its own
    // panel in with pShow when that is out, and is ready once its panel stands (rbMoving clear).
    bool BringPanelIn(bool bOtherMoving, int bShown, const int& rbMoving, void (Halvix_ProfileScreen::*pShow)());
    void ShowNamePanel() { SlideNamePanel(true); }
    void HideNamePanel() { SlideNamePanel(false); }
    void ShowQuestionPanel() { SlideQuestionPanel(true); }
    void HideQuestionPanel() { SlideQuestionPanel(false); }
    // One frame of typing on the name page.
    void NameEntry();
    // One key of the name page: Backspace, Enter or a key that types. False once Enter was taken.
    bool TypeNameKey(uint32_t uiKey, bool bShift);
    // A key counts when pressed this frame, or held once the repeat count has run out.
    bool KeyActive(uint32_t uiKey, bool bIgnoreRepeat);
    // Adds a profile of that name unless one has it; true when added.
    bool CreateProfile(const std::string& name);
    // One step of the keys' focus on the select or the question page (nothing on the name page).
    void StepFocus(int iStep);
    // Enter on the focused control: a row plays its profile; any other control is pressed as clicked.
    void PressFocus();
    // Opened from the options menu (Back returns there) rather than at start-up (Quit ends the program).
    bool IsFromOptions() const { return m_bFromOptions != 0; }
    void SetFromOptions(bool bOn) { m_bFromOptions = bOn ? 1 : 0; }
    // A page's button offered or withdrawn, playing in or out when that changes; true when it has just come in.
    bool OfferButton(int iItem, bool bOn, uint32_t uiAnim);
    int GetProfileCount() const { return static_cast<int>(m_ProfileNames.size()); }

    int m_iScroll = 0;
    int m_iSelected = -1;
    int m_iKeyRepeat = 0;
    int m_iPage = PAGE_SELECT;
    int m_bSelectShown = 0, m_bSelectMoving = 0;
    int m_bNameShown = 0, m_bNameMoving = 0;
    int m_bQuestionShown = 0, m_bQuestionMoving = 0;
    int m_bNameTaken = 0, m_bDefaultName = 0, m_bEnterPressed = 0;
    std::string m_TypedName;
    std::vector<std::string> m_ProfileNames;
    VnStringGenerator m_NameText;
    VnStringGenerator m_QuestionText;
    VnStringGenerator m_RowTexts[4];

private:
    int m_bFromOptions = 0;
    void UpdateSelectPage();
    void UpdateNamePage();
    void StepSelectPage(int iStep);
    // The focus put on a row: the row's profile is selected, as a click on it does.
    void FocusRow(int iItem);
    void FollowStates(int iRightItem, int iLeftItem, uint32_t uiRightState, uint32_t uiLeftState);
    // The question page, asking whether to quit or whether to delete the selected profile.
    void ShowQuestion(bool bDelete);
    void SetQuestionTexts(bool bDelete);
};
