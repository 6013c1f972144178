// The pop-up layer over play and over the front-end menus, in one UI-tool
// screen: the generic message or question pop-up, the tutorial and episode-end
// pop-ups, the objective notice, the save indicator, the letterbox bars, the
// black fade, the title card, the ship's three screen buttons and the cursor.
#pragma once

#include <cstdint>

#include "TolvarTool/Siff/ObjectManager.h"
#include "game/actors/VnScriptCallback.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

// A run-time text of the pop-up, at most TEXT_CAPACITY bytes with its terminator (longer texts are cut).
class VnStringGenerator : public CStringGenerator
{
public:
    static constexpr size_t TEXT_CAPACITY = 1024;
    void Set(const char* pcText);
    void GetText(char* pcBuffer, size_t uiCapacity) override;
    const char* Get() const { return m_acText; }

private:
    char m_acText[TEXT_CAPACITY] = {};
};

class VnAdventureGame_Overlays : public VnAdventureGame_TolvarBase
{
public:
    enum : int
    {
        BTN_GENERIC_1 = 0,
        BTN_GENERIC_2 = 1,
        BTN_TUTORIAL_1 = 2,
        BTN_TUTORIAL_2 = 3,
        BTN_PELLITH_1 = 4,
        BTN_PELLITH_2 = 5,
        BTN_PELLITH_3 = 6,
        BUTTON_COUNT = 7,
    };
    // Button captions by index.
    enum : int
    {
        CAPTION_OK = 0,
        CAPTION_CANCEL = 1,
        CAPTION_YES = 2,
        CAPTION_NO = 3,
        CAPTION_NEXT = 4,
        CAPTION_BACK = 5,
        CAPTION_COUNT = 6,
    };
    static const char* const PopupButtonText[CAPTION_COUNT];
    // Game sound bank entries the pop-ups play.
    static constexpr int SOUND_THEME = 3;

    VnAdventureGame_Overlays();
    ~VnAdventureGame_Overlays() override;

    void Update() override;
    void Setup() override;
    virtual void UpdateInput();

    // Generic pop-up; the keys are text hashes of the package.
    void ShowNotice(uint32_t uiHeader, uint32_t uiDesc, uint32_t uiText);
    void ShowQuestion(uint32_t uiHeader, int iAnswer1, uint32_t uiDesc, uint32_t uiText, int iAnswer2);
    void ShowTextPopup(const char* pcHeader, const char* pcDesc, const char* pcText);
    void CloseGenericPopup(bool bImmediate);
    // Tutorials and the end of an episode.
    void ShowTutorial(uint32_t uiTitle, const uint32_t* puiHints, const uint32_t* puiImages, int iPanels);
    void OpenTutorialPopup(uint32_t uiTitle);
    void OpenEndPopup();
    void ShowEpisodeEnd();
    void CloseTutorial();
    // Objective notice.
    void ShowObjectivePopup(uint32_t uiText);
    void HideObjectivePopup(bool bImmediate);
    // Letterbox, fade and title card; blocked requests are kept as wishes.
    void ShowLetterBox() { MoveLetterBox(true, false); }
    void CutToLetterBox(bool bOn) { MoveLetterBox(bOn, true); }
    void HideLetterBox() { MoveLetterBox(false, false); }
    void ShowFade() { MoveFade(true, false); }
    void CutToFade() { MoveFade(true, true); }
    void HideFade(bool bCut) { MoveFade(false, bCut); }
    void ShowTitles();
    void EndTitles();
    // The ship's three screen buttons: each is shown only while it has a callback.
    void ShowPellithHud(bool bOn);
    // A button's script callback (index 0 to 6; others are ignored): the node's function runs when the button is
    // pressed, once a registration.
    void SetHudCallback(int iIndex, VnNodeBase* pScriptNode, const char* pcFunction);
    VnNodeBase* GetHudCallbackNode(int iIndex) const;
    const char* GetHudCallbackFunction(int iIndex) const;
    // Runs the button's callback, which is then forgotten; false when the button had none.
    bool FireHudCallback(int iIndex);
    void ClearHudCallbacks();
    // Runs a callback of the in-act screens (a button's, the title card's) through the rules' script host, once;
    // false when none was set.
    static bool RunScriptCallback(VnScriptCallback& callback);
    // Save indicator in and out.
    void ShowSaveIcon(bool bOn);

    void OnButton(int iIndex);
    void OnSelect(int iIndex);

    // A menu (the pause menu, the collections) covers this screen: hidden meanwhile and marked covered.
    void SetCoveredByMenu(bool bOn)
    {
        m_bCoveredByMenu = bOn ? 1 : 0;
        SetHideRequest(bOn);
    }
    // Shown over a covering menu for its question alone (bOn): the objective notice stays hidden as under the menu;
    // once the question has gone (!bOn) it is shown again if it was.
    void KeepNoticeUnderMenu(bool bOn);
    // A front-end menu is current (the menu manager).
    static bool IsMenuCurrent();
    static void FlushInput();

    bool IsGenericOpen() const { return m_bGenericOpen != 0; }
    // The button Escape presses: a question's NO or CANCEL, a notice's or a tutorial's only button; -1 none.
    int GetEscapeButton() const;
    bool IsTutorialOpen() const { return m_bTutorialOpen != 0; }
    // The caption of the button that answered the last question; -1 while none has.
    int GetPopupAnswer() const { return m_iPopupAnswer; }
    // The mouse pointer shows the hand (over a button that takes a click).
    bool IsCursorHand() const { return m_bCursorHand != 0; }
    void SetCursorHand(bool bOn) { m_bCursorHand = bOn ? 1 : 0; }
    // The answer taken (-1) or put aside (another value) by the screen that asked.
    void SetPopupAnswer(int iAnswer) { m_iPopupAnswer = iAnswer; }

    int m_bSaveIconShown = 0;
    int m_bObjectiveShown = 0;
    int m_bGenericOpen = 0;
    int m_bGenericClosing = 0;
    int m_bTutorialClosing = 0;
    int m_bLetterBoxShown = 0;
    int m_bLetterBoxWanted = 0;
    int m_bForceLetterBox = 0;
    int m_bFadeShown = 0;
    int m_bFadeWanted = 0;
    int m_bTitlesShown = 0;
    int m_bCoveredByMenu = 0;
    // 1: the notice is kept hidden under the menu; 2: so, and it was shown before.
    int m_iNoticeKeptUnder = 0;
    int m_bTutorialOpen = 0;
    int m_bPellithHudShown = 0;
    int m_iSelected = -1;
    int m_iPrevSelected = -1;
    int m_iAnswer1 = -1;
    int m_iAnswer2 = -1;
    // The keyboard chose the highlighted button; the mouse takes it back once it moves or clicks.
    int m_bKeyFocus = 0;
    float m_fLastCursorX = -1.0f;
    float m_fLastCursorY = -1.0f;
    VnStringGenerator m_aTexts[3];
    // The text keys of the generic pop-up last opened: header, description, text (0 for plain texts).
    uint32_t m_auiGenericKeys[3] = {};
    VnScriptCallback m_aCallbacks[BUTTON_COUNT];

private:
    int m_iPopupAnswer = -1;
    int m_bCursorHand = 0;

    // The letter box or the fade wished in (bOn) or out: it comes while no title card or menu stands in the way,
    // played eased or cut to its end at once (bCut).
    void MoveLetterBox(bool bOn, bool bCut);
    void MoveFade(bool bOn, bool bCut);
    void OpenGenericPopup(uint32_t uiHeader, uint32_t uiDesc, uint32_t uiText, bool bSound);
    void HideFirstAnswer();
    void EnableButton(int iIndex, bool bOn);
    bool ButtonFinished(int iIndex) const;
};
