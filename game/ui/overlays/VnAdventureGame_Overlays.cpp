/*
 * Drives the elements of the pop-up package: notices, questions, tutorials, the objective notice,
 * letterbox, fade, title card, save icon and the ship's buttons. The Show and Open methods change
 * texts, start animations and set flags; Update then reads input, finishes closings once the
 * button is done, and brings back what a menu or the title card held off. Generic and tutorial
 * pop-ups share one pause request, made in the name of this object, and one pair of answers. A
 * pressed button ends in OnButton, which stores the answer for the asker to poll or fires a script
 * callback.
 */
#include "game/ui/overlays/VnAdventureGame_Overlays.h"

#include <cstring>

#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"

namespace
{
constexpr int OVERLAY_LINEAR = 0;
constexpr int OVERLAY_EASED = 1;

// The package's element and label hashes, worked out once.
struct OverlayKeys : VnScreenLabels, VnTutorialPopupLabels
{
    uint32_t buttons[VnAdventureGame_Overlays::BUTTON_COUNT];
    uint32_t generic = TolvarHash("POPUP\\POPUP_GENERIC");
    uint32_t header = TolvarHash("POPUP\\HEADER_GENERIC");
    uint32_t desc = TolvarHash("POPUP\\DESC_GENERIC");
    uint32_t text = TolvarHash("POPUP\\STRING_GENERIC");
    uint32_t caption1 = TolvarHash("POPUP\\PC_STRING_BTN01");
    uint32_t caption2 = TolvarHash("POPUP\\STRING_BTN02_GENERIC");
    uint32_t endImg = TolvarHash("POPUP\\END_IMG");
    uint32_t endText = TolvarHash("POPUP\\STRING_END");
    uint32_t objectives = TolvarHash("POPUP\\POPUP_OBJECTIVES");
    uint32_t objectiveText = TolvarHash("POPUP\\STRING_OBJECTIVES");
    uint32_t saveAnim = TolvarHash("POPUP\\SAVE_ANIM");
    uint32_t saveIcon = TolvarHash("POPUP\\SAVE_ICON");
    uint32_t fade = TolvarHash("POPUP\\FADE");
    uint32_t letterbox = TolvarHash("POPUP\\LETTERBOX");
    uint32_t title = TolvarHash("POPUP\\TEMPTITLE");
    uint32_t cursor = TolvarHash("POPUP\\CURSOR");
    uint32_t pellith = TolvarHash("POPUP\\PELLITHHUD");
    uint32_t animInStart = TolvarHash("ANIMIN_START");
    uint32_t animInEnd = TolvarHash("ANIMIN_END");
    uint32_t keyframe0 = TolvarHash("KEYFRAME_0");
    uint32_t arrow = TolvarHash("ARROW");
    uint32_t captions[VnAdventureGame_Overlays::CAPTION_COUNT];
    uint32_t endPicture = TolvarHash("finish_ep_img.tga");
    uint32_t endDesc = TolvarHash("END_DESC");
    uint32_t endTitle = TolvarHash("END_TITLE");
    uint32_t tutCaption2 = TolvarHash("POPUP\\STRING_BTN02_TUTORIALS");

    OverlayKeys()
    {
        // The order is that of the button indices, and Setup's two tables of positions and half
        // sizes follow the same order; a new button needs a row in each.
        const char* names[] = {"POPUP\\BTN01_GENERIC",   "POPUP\\BTN02_GENERIC", "POPUP\\BTN01_TUTORIALS",
                               "POPUP\\BTN02_TUTORIALS", "POPUP\\PELLITH_BTN01", "POPUP\\PELLITH_BTN02",
                               "POPUP\\PELLITH_BTN03"};
        for (int i = 0; i < VnAdventureGame_Overlays::BUTTON_COUNT; ++i) buttons[i] = TolvarHash(names[i]);
        for (int i = 0; i < VnAdventureGame_Overlays::CAPTION_COUNT; ++i)
            captions[i] = TolvarHash(VnAdventureGame_Overlays::PopupButtonText[i]);
    }
};

constexpr auto OverlayKeysOnce = &VnScreenKeysOnce<OverlayKeys>;

void OverlayPlay(uint32_t uiObject, uint32_t uiFrom, uint32_t uiTo, int iMode)
{
    SceneManager::GetInstance().PlayAnimOnceByHash(uiObject, uiFrom, uiTo, static_cast<uint32_t>(iMode), true);
}
// Playing from a key to the same key puts the element there and holds it, ending whatever it was
// playing.
void OverlayStill(uint32_t uiObject, uint32_t uiKey) { OverlayPlay(uiObject, uiKey, uiKey, OVERLAY_LINEAR); }
// Played eased from one key to the other, or cut to the second at once.
void OverlayMove(uint32_t uiObject, uint32_t uiFrom, uint32_t uiTo, bool bCut)
{
    if (bCut)
        OverlayStill(uiObject, uiTo);
    else
        OverlayPlay(uiObject, uiFrom, uiTo, OVERLAY_EASED);
}
bool OverlayFinished(uint32_t uiObject) { return SceneManager::GetInstance().IsAnimFinishedByHash(uiObject); }

// The request carries its owner, so it is released with the same pointer that made it. Without a
// game manager there is nothing to pause.
void OverlayRequestPause(const void* pOwner, bool bOn)
{
    if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance()) pGame->RequestPause(pOwner, bOn);
}
} // namespace

// Indexed by the caption numbers, which are also the values stored as answers; changing the order
// changes what an asker reads.
const char* const VnAdventureGame_Overlays::PopupButtonText[CAPTION_COUNT] = {"OK", "CANCEL", "YES",
                                                                              "NO", "NEXT",   "BACK"};

// Null gives an empty text, and a longer one is cut to TEXT_CAPACITY - 1 bytes to leave room for
// the terminator. strnlen never reads past that limit.
void VnStringGenerator::Set(const char* pcText)
{
    const size_t n = pcText ? strnlen(pcText, TEXT_CAPACITY - 1) : 0;
    if (n) std::memcpy(m_acText, pcText, n);
    m_acText[n] = '\0';
}

void VnStringGenerator::GetText(char* pcBuffer, size_t uiCapacity)
{
    // A capacity of 0 would make uiCapacity - 1 wrap to the largest size_t and let the copy run
    // past the buffer.
    if (!pcBuffer || uiCapacity == 0) return;
    // With "HELLO" and a capacity of 4, "HEL" and the terminator are written.
    const size_t n = std::min(std::strlen(m_acText), uiCapacity - 1);
    std::memcpy(pcBuffer, m_acText, n);
    pcBuffer[n] = '\0';
}

VnAdventureGame_Overlays::VnAdventureGame_Overlays() { VnAdventureGame_Overlays::Setup(); }

VnAdventureGame_Overlays::~VnAdventureGame_Overlays()
{
    // A pop-up may be open when the screen goes; its pause request would otherwise stay with no
    // one left to release it.
    OverlayRequestPause(this, false);
    VnAdventureGame_TolvarBase::Release();
}

void VnAdventureGame_Overlays::Setup()
{
    const OverlayKeys& k = OverlayKeysOnce();
    SetUpWithScene("Data/Common/TolvarTool/Popup/Popup", TolvarHash("POPUP"));
    m_bSaveIconShown = m_bObjectiveShown = m_bGenericOpen = m_bGenericClosing = m_bTutorialClosing = 0;
    m_bLetterBoxShown = m_bLetterBoxWanted = m_bForceLetterBox = m_bFadeShown = m_bFadeWanted = 0;
    m_bTitlesShown = m_bCoveredByMenu = m_bTutorialOpen = m_bPellithHudShown = m_bCursorHand = m_iNoticeKeptUnder = 0;
    // -1 stands for no button selected and no answer given.
    m_iSelected = m_iPrevSelected = m_iPopupAnswer = m_iAnswer1 = m_iAnswer2 = -1;
    m_bKeyFocus = 0;
    static const float positions[BUTTON_COUNT][2] = {{344.0f, 475.0f}, {913.0f, 475.0f}, {269.0f, 475.0f},
                                                     {992.0f, 475.0f}, {442.8f, 127.9f}, {622.8f, 127.9f},
                                                     {802.8f, 127.9f}};
    // Each button takes the pointer over the whole of what is drawn of it (half its width and height): the
    // notices' and tutorials' 140 x 44 bars and the ship's 80 x 40 buttons. A circle of radius 52.5 about the
    // middle left a bar's ends, 17 pixels of each, dead to a click.
    static const float halfSizes[BUTTON_COUNT][2] = {{70.0f, 22.0f}, {70.0f, 22.0f}, {70.0f, 22.0f}, {70.0f, 22.0f},
                                                     {40.0f, 20.0f}, {40.0f, 20.0f}, {40.0f, 20.0f}};
    // The slots have to exist before PlaceControl fills them. The first bar, centred at 344, 475
    // with half sizes 70 and 22, takes the pointer from 274 to 414 across and from 453 to 497
    // down.
    AllocControls(BUTTON_COUNT);
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        PlaceControl(i, new UI_Button(k.buttons[i], k.pressStart, k.pressEnd, k.pressEnd), positions[i][0],
                     positions[i][1], new VnAdventureGame_TolvarBoundRect(halfSizes[i][0], halfSizes[i][1]), false);
    }
}

bool VnAdventureGame_Overlays::IsMenuCurrent()
{
    const VnAdventureGame_MenuManager* pMenus = VnAdventureGame_MenuManager::GetInstance();
    return pMenus && pMenus->GetCurrentMenu();
}

// Clears the presses but leaves the cursor position, so that one press is not acted on again by
// what reads the same input afterwards.
void VnAdventureGame_Overlays::FlushInput()
{
    s_input.m_uiPadPressed = 0;
    s_input.m_uiKeyboardPressed = 0;
    for (uint8_t& uc : s_input.m_aucKeyPressed) uc = 0;
    s_input.m_uiMousePressed = 0;
}

void VnAdventureGame_Overlays::EnableButton(int iIndex, bool bOn)
{
    if (VnAdventureGame_TolvarControl* p = GetControl(iIndex)) p->m_iEnabled = bOn ? 1 : 0;
}

// An index outside the buttons counts as finished. Update relies on this: the selection is -1
// while a pop-up closes, and the closing must still go through.
bool VnAdventureGame_Overlays::ButtonFinished(int iIndex) const
{
    return iIndex < 0 || iIndex >= BUTTON_COUNT || OverlayFinished(OverlayKeysOnce().buttons[iIndex]);
}

// The common opening of notices, questions and text pop-ups. Callers test m_bGenericOpen first,
// and adjust buttons and captions only after it, since it shows the whole group.
void VnAdventureGame_Overlays::OpenGenericPopup(uint32_t uiHeader, uint32_t uiDesc, uint32_t uiText, bool bSound)
{
    const OverlayKeys& k = OverlayKeysOnce();
    if (bSound) PlaySound(SOUND_APPEAR, true);
    m_iSelected = m_iPrevSelected = -1;
    // Opened by a key (Escape, Enter on a menu entry): the keyboard has the focus from the start.
    m_bKeyFocus = WasAnyKeyPressed() ? 1 : 0;
    OverlayRequestPause(this, true);
    m_bGenericOpen = 1;
    m_auiGenericKeys[0] = uiHeader;
    m_auiGenericKeys[1] = uiDesc;
    m_auiGenericKeys[2] = uiText;
    // A key of 0 leaves the element's text as it is; ShowTextPopup passes three zeros and then
    // supplies its own texts.
    if (uiHeader) ToolSetTextByHash(k.header, uiHeader);
    if (uiDesc) ToolSetTextByHash(k.desc, uiDesc);
    if (uiText) ToolSetTextByHash(k.text, uiText);
    // With what it holds: a pop-up closed at once was hidden with its children, and the group shown alone came back
    // an empty box. What a pop-up does not want is hidden after this.
    ToolShowByHash(k.generic, true);
    OverlayPlay(k.generic, k.animInStart, k.animInEnd, OVERLAY_LINEAR);
    // Matched by the lowering in CloseGenericPopup. Update shows the pop-up cursor only while the
    // count is above 0.
    RaisePopupCount();
}

// A notice has one answer: the first button goes, and its caption with it (the caption is an element of its own in
// the package, which the button's hiding does not reach), or the last question's "NO" stays on the notice.
void VnAdventureGame_Overlays::HideFirstAnswer()
{
    const OverlayKeys& k = OverlayKeysOnce();
    ToolHideByHash(k.buttons[BTN_GENERIC_1], true);
    ToolHideByHash(k.caption1, true);
}

void VnAdventureGame_Overlays::ShowNotice(uint32_t uiHeader, uint32_t uiDesc, uint32_t uiText)
{
    // The pop-up already open wins; the new notice is dropped, not queued.
    if (m_bGenericOpen) return;
    const OverlayKeys& k = OverlayKeysOnce();
    OpenGenericPopup(uiHeader, uiDesc, uiText, true);
    // Has to follow the opening, which shows the group with its children, the first button among
    // them.
    HideFirstAnswer();
    ToolSetTextByHash(k.caption2, k.captions[CAPTION_OK]);
    m_iAnswer2 = CAPTION_OK;
    EnableButton(BTN_GENERIC_2, true);
}

void VnAdventureGame_Overlays::ShowQuestion(uint32_t uiHeader, int iAnswer1, uint32_t uiDesc, uint32_t uiText,
                                            int iAnswer2)
{
    if (m_bGenericOpen) return;
    const OverlayKeys& k = OverlayKeysOnce();
    OpenGenericPopup(uiHeader, uiDesc, uiText, true);
    // A caption index out of range leaves the words as they were, but is still stored and reported
    // as the answer if that button is pressed.
    if (iAnswer1 >= 0 && iAnswer1 < CAPTION_COUNT) ToolSetTextByHash(k.caption1, k.captions[iAnswer1]);
    m_iAnswer1 = iAnswer1;
    // A notice shown earlier hid this button and its caption, so they are shown one by one.
    ToolShowByHash(k.buttons[BTN_GENERIC_1], false);
    ToolShowByHash(k.caption1, false);
    ToolShowByHash(k.buttons[BTN_GENERIC_2], false);
    if (iAnswer2 >= 0 && iAnswer2 < CAPTION_COUNT) ToolSetTextByHash(k.caption2, k.captions[iAnswer2]);
    m_iAnswer2 = iAnswer2;
    EnableButton(BTN_GENERIC_1, true);
    EnableButton(BTN_GENERIC_2, true);
}

void VnAdventureGame_Overlays::ShowTextPopup(const char* pcHeader, const char* pcDesc, const char* pcText)
{
    if (m_bGenericOpen) return;
    const OverlayKeys& k = OverlayKeysOnce();
    OpenGenericPopup(0, 0, 0, false);
    // Plain strings in place of text keys. They are copied into the generators first, so the
    // caller's buffers are not needed after the call; null gives an empty field.
    m_aTexts[0].Set(pcHeader);
    m_aTexts[1].Set(pcDesc);
    m_aTexts[2].Set(pcText);
    ToolSetTextGeneratorByHash(k.header, &m_aTexts[0]);
    ToolSetTextGeneratorByHash(k.desc, &m_aTexts[1]);
    ToolSetTextGeneratorByHash(k.text, &m_aTexts[2]);
    HideFirstAnswer();
    ToolSetTextByHash(k.caption2, k.captions[CAPTION_OK]);
    m_iAnswer2 = CAPTION_OK;
    EnableButton(BTN_GENERIC_2, true);
}

// At once, the pop-up is hidden and the pause released here. Otherwise only the closing flag is
// raised: m_bGenericOpen stays 1, and the pop-up keeps blocking, until Update plays the way out.
void VnAdventureGame_Overlays::CloseGenericPopup(bool bImmediate)
{
    if (!m_bGenericOpen) return;
    const OverlayKeys& k = OverlayKeysOnce();
    LowerPopupCount();
    if (bImmediate) {
        // The one pause request also serves the tutorial pop-up, so it is kept while a tutorial is
        // still up.
        if (!m_bTutorialOpen) OverlayRequestPause(this, false);
        ToolHideByHash(k.generic, true);
        if (!m_bTutorialOpen) ToolHideByHash(k.tuts, true);
        m_bGenericOpen = 0;
        m_bGenericClosing = 0;
    } else {
        m_bGenericClosing = 1;
    }
    // Switched off straight away, so that no second answer can be given while the pop-up closes.
    EnableButton(BTN_GENERIC_1, false);
    EnableButton(BTN_GENERIC_2, false);
}

void VnAdventureGame_Overlays::OpenTutorialPopup(uint32_t uiTitle)
{
    const OverlayKeys& k = OverlayKeysOnce();
    PlaySound(SOUND_APPEAR, true);
    m_iSelected = m_iPrevSelected = -1;
    m_bKeyFocus = WasAnyKeyPressed() ? 1 : 0;
    OverlayRequestPause(this, true);
    RaisePopupCount();
    // OpenEndPopup passes 0 here, because ShowEpisodeEnd sets a header of its own afterwards.
    if (uiTitle) ToolSetTextByHash(k.tutHeader, uiTitle);
    m_bTutorialOpen = 1;
    // With what it holds, as the notices' pop-up (a close at once hid it with its children).
    ToolShowByHash(k.tuts, true);
    OverlayPlay(k.tuts, k.animInStart, k.animInEnd, OVERLAY_LINEAR);
    EnableButton(BTN_TUTORIAL_2, true);
    // Only the second button is left on, which is the case in which GetEscapeButton lets Escape
    // close a tutorial.
    EnableButton(BTN_TUTORIAL_1, false);
    ToolShowByHash(k.buttons[BTN_TUTORIAL_2], false);
    ToolHideByHash(k.buttons[BTN_TUTORIAL_1], true);
    ToolShowByHash(k.tutInfo, false);
    ToolHideByHash(k.endInfo, true);
    // The closing button says what it does (its caption is an element of its own, which nothing else sets).
    ToolSetTextByHash(k.tutCaption2, k.captions[CAPTION_OK]);
    m_iAnswer2 = CAPTION_OK;
}

// Both arrays need at least iPanels entries, and the screen has three panels. With iPanels 2,
// panels 0 and 1 are filled and panel 2 is hidden.
void VnAdventureGame_Overlays::ShowTutorial(uint32_t uiTitle, const uint32_t* puiHints, const uint32_t* puiImages,
                                            int iPanels)
{
    const OverlayKeys& k = OverlayKeysOnce();
    OpenTutorialPopup(uiTitle);
    for (int i = 0; i < 3; ++i) {
        if (i < iPanels) {
            // The group and its elements (an end pop-up before hid them all).
            ToolShowByHash(k.panels[i], false);
            ToolShowByHash(k.panelTexts[i], false);
            ToolShowByHash(k.panelImages[i], false);
            ToolSetTextByHash(k.panelTexts[i], puiHints[i]);
            ToolSetTextureByHash(k.panelImages[i], puiImages[i]);
        } else {
            ToolHideByHash(k.panels[i], true);
        }
    }
}

void VnAdventureGame_Overlays::OpenEndPopup()
{
    const OverlayKeys& k = OverlayKeysOnce();
    OpenTutorialPopup(0);
    // Showing a group does not show its elements, which the tutorial pop-up's opening hid with it: the picture and
    // the words are shown one by one (the pop-up was a blank box).
    ToolShowByHash(k.endInfo, false);
    ToolShowByHash(k.endImg, false);
    ToolShowByHash(k.endText, false);
    // The end pop-up borrows the tutorial's frame: the opening showed the tutorial part and hid
    // the end part, and this completes the swap.
    ToolHideByHash(k.tutInfo, true);
}

void VnAdventureGame_Overlays::ShowEpisodeEnd()
{
    const OverlayKeys& k = OverlayKeysOnce();
    OpenEndPopup();
    // A title of its own, so that the pop-up says what it is about.
    ToolSetTextByHash(k.tutHeader, k.endTitle);
    // Texts and picture are set after the opening, which would otherwise leave the frame with what
    // it showed last.
    ToolSetTextureByHash(k.endImg, k.endPicture);
    ToolSetTextByHash(k.endText, k.endDesc);
}

void VnAdventureGame_Overlays::CloseTutorial()
{
    if (!m_bTutorialOpen) return;
    if (!m_bGenericOpen) LowerPopupCount();
    // Update finishes the closing; until then m_bTutorialOpen stays 1 and input is ignored.
    m_bTutorialClosing = 1;
    EnableButton(BTN_TUTORIAL_2, false);
}

void VnAdventureGame_Overlays::ShowObjectivePopup(uint32_t uiText)
{
    const OverlayKeys& k = OverlayKeysOnce();
    // When the text cannot be set the usual way, it is taken from the "PAUSED" table instead.
    if (!ToolSetTextByHash(k.objectiveText, uiText))
        SceneManager::GetInstance().SetTextFromTable(k.objectiveText, uiText, TolvarHash("PAUSED"));
    // A notice that is already up only changes its words and does not slide in again.
    if (!m_bObjectiveShown) {
        OverlayPlay(k.objectives, k.animInStart, k.animInEnd, OVERLAY_EASED);
        ToolShowByHash(k.objectives, false);
    }
    m_bObjectiveShown = 1;
}

void VnAdventureGame_Overlays::HideObjectivePopup(bool bImmediate)
{
    if (!m_bObjectiveShown) return;
    const OverlayKeys& k = OverlayKeysOnce();
    OverlayMove(k.objectives, k.animInEnd, k.animInStart, bImmediate);
    m_bObjectiveShown = 0;
}

void VnAdventureGame_Overlays::KeepNoticeUnderMenu(bool bOn)
{
    // A repeated call must not get through: a second bOn would find the notice already hidden,
    // record 1 over 2, and the notice would not come back.
    if (bOn == (m_iNoticeKeptUnder != 0)) return;
    const OverlayKeys& k = OverlayKeysOnce();
    if (bOn) {
        const CObjectEntry* p = ToolFindObjectByHash(k.objectives);
        // 2 means it was showing and is to be shown again, 1 that it was already hidden, 0 that
        // nothing is kept.
        m_iNoticeKeptUnder = p && p->m_bShown ? 2 : 1;
        ToolHideByHash(k.objectives, false);
    } else {
        if (m_iNoticeKeptUnder == 2) ToolShowByHash(k.objectives, false);
        m_iNoticeKeptUnder = 0;
    }
}

void VnAdventureGame_Overlays::MoveLetterBox(bool bOn, bool bCut)
{
    // Recorded before the test below, so a letterbox asked for under a menu or the title card is
    // not lost: Update cuts to it once both are gone.
    m_bLetterBoxWanted = bOn ? 1 : 0;
    if (bOn ? (m_bLetterBoxShown || m_bTitlesShown || IsMenuCurrent()) : !m_bLetterBoxShown) return;
    const OverlayKeys& k = OverlayKeysOnce();
    // The notice and the letterbox do not share the screen; the manager's AddObjective refuses a
    // new notice for the same reason.
    if (bOn) HideObjectivePopup(false);
    m_bLetterBoxShown = bOn ? 1 : 0;
    ToolShowByHash(k.letterbox, false);
    OverlayMove(k.letterbox, bOn ? k.animStart : k.animEnd, bOn ? k.animEnd : k.animStart, bCut);
}

void VnAdventureGame_Overlays::MoveFade(bool bOn, bool bCut)
{
    // Kept for later in the same way as the letterbox's wish, when a menu or the title card
    // refuses it now.
    m_bFadeWanted = bOn ? 1 : 0;
    if (bOn ? (m_bFadeShown || m_bTitlesShown || IsMenuCurrent()) : !m_bFadeShown) return;
    m_bFadeShown = bOn ? 1 : 0;
    // The fade's animation runs from covered to clear.
    const OverlayKeys& k = OverlayKeysOnce();
    OverlayMove(k.fade, bOn ? k.animEnd : k.animStart, bOn ? k.animStart : k.animEnd, bCut);
}

void VnAdventureGame_Overlays::ShowTitles()
{
    if (m_bTitlesShown) return;
    const OverlayKeys& k = OverlayKeysOnce();
    // Fade and letterbox make way for the card. Their wanted flags are raised so that Update puts
    // them back when it ends.
    if (m_bFadeShown) {
        m_bFadeShown = 0;
        OverlayStill(k.fade, k.animEnd);
        m_bFadeWanted = 1;
    }
    if (m_bLetterBoxShown) {
        CutToLetterBox(false);
        // Raised after the cut, since MoveLetterBox overwrites this flag with the state it is
        // asked for.
        m_bLetterBoxWanted = 1;
    }
    // Has to come before the theme starts, or it would silence that too.
    StopAllGlobalSounds();
    m_bTitlesShown = 1;
    PlayGlobalSound(SOUND_THEME);
    ToolShowByHash(k.title, false);
    OverlayPlay(k.title, k.animStart, k.animEnd, OVERLAY_LINEAR);
}

void VnAdventureGame_Overlays::EndTitles()
{
    const OverlayKeys& k = OverlayKeysOnce();
    const bool bWas = m_bTitlesShown != 0;
    // Lowered even when the package is not loaded, because the overlay manager watches this flag
    // to run the titles callback.
    m_bTitlesShown = 0;
    // The theme is the only global sound left once the card started.
    if (bWas) StopAllGlobalSounds();
    // Before the package is in (the managers' reset as an act loads) there is no card to take down.
    if (!IsLoaded()) return;
    OverlayStill(k.title, k.keyframe0);
    ToolHideByHash(k.title, true);
}

void VnAdventureGame_Overlays::ShowPellithHud(bool bOn)
{
    const OverlayKeys& k = OverlayKeysOnce();
    if (bOn) {
        OverlayPlay(k.pellith, k.off, k.on, OVERLAY_LINEAR);
        for (int i = BTN_PELLITH_1; i <= BTN_PELLITH_3; ++i) {
            // Only buttons that have a callback are shown and enabled, so callbacks must be
            // registered before the HUD is shown; one added later appears at the next call with
            // true.
            const bool bHas = static_cast<bool>(m_aCallbacks[i]);
            EnableButton(i, bHas);
            if (bHas)
                ToolShowByHash(k.buttons[i], false);
            else
                ToolHideByHash(k.buttons[i], true);
        }
    } else {
        OverlayPlay(k.pellith, k.on, k.off, OVERLAY_LINEAR);
        for (int i = BTN_PELLITH_1; i <= BTN_PELLITH_3; ++i) EnableButton(i, false);
    }
    m_bPellithHudShown = bOn ? 1 : 0;
}

void VnAdventureGame_Overlays::SetHudCallback(int iIndex, VnNodeBase* pScriptNode, const char* pcFunction)
{
    // An index out of range is ignored. OnButton fires callbacks only for buttons other than the
    // four of the pop-ups.
    if (iIndex >= 0 && iIndex < BUTTON_COUNT) m_aCallbacks[iIndex].Set(pScriptNode, pcFunction);
}

VnNodeBase* VnAdventureGame_Overlays::GetHudCallbackNode(int iIndex) const
{
    return iIndex >= 0 && iIndex < BUTTON_COUNT ? m_aCallbacks[iIndex].GetNode() : nullptr;
}

const char* VnAdventureGame_Overlays::GetHudCallbackFunction(int iIndex) const
{
    // Gives an empty string, not null, for a bad index, so the result can be used as text
    // directly.
    return iIndex >= 0 && iIndex < BUTTON_COUNT ? m_aCallbacks[iIndex].GetFunction() : "";
}

bool VnAdventureGame_Overlays::FireHudCallback(int iIndex)
{
    if (iIndex < 0 || iIndex >= BUTTON_COUNT) return false;
    return RunScriptCallback(m_aCallbacks[iIndex]);
}

bool VnAdventureGame_Overlays::RunScriptCallback(VnScriptCallback& callback)
{
    // Taken out before the call: the script may register a new callback in the same place, and it
    // is not erased afterwards. The result tells whether there was one to run.
    const VnScriptCallback taken = callback.Take();
    if (taken) VnGameScriptServices::GetInstance().CallScriptFunction(taken.GetNode(), taken.GetFunction());
    return static_cast<bool>(taken);
}

void VnAdventureGame_Overlays::ClearHudCallbacks()
{
    for (VnScriptCallback& c : m_aCallbacks) c.Clear();
}

void VnAdventureGame_Overlays::ShowSaveIcon(bool bOn)
{
    const OverlayKeys& k = OverlayKeysOnce();
    // The flag keeps repeated calls from restarting the slide; Reset, for one, hides the icon
    // whether it is up or not.
    if (bOn && !m_bSaveIconShown) {
        m_bSaveIconShown = 1;
        OverlayPlay(k.saveAnim, k.animInStart, k.animInEnd, OVERLAY_LINEAR);
    } else if (!bOn && m_bSaveIconShown) {
        m_bSaveIconShown = 0;
        OverlayPlay(k.saveAnim, k.animInEnd, k.animInStart, OVERLAY_LINEAR);
    }
}

// Reached from UpdateInput for mouse, pad and keyboard alike. Pop-up buttons start the closing and
// store their caption index; the others fire their script callback.
void VnAdventureGame_Overlays::OnButton(int iIndex)
{
    if (iIndex < 0 || iIndex >= BUTTON_COUNT) return;
    PlaySound(SOUND_SELECT, false);
    if (VnAdventureGame_TolvarControl* p = GetControl(iIndex)) p->PlayPress();
    switch (iIndex) {
    case BTN_GENERIC_1:
        CloseGenericPopup(false);
        m_iPopupAnswer = m_iAnswer1;
        break;
    case BTN_GENERIC_2:
        CloseGenericPopup(false);
        m_iPopupAnswer = m_iAnswer2;
        break;
    case BTN_TUTORIAL_1:
        CloseTutorial();
        m_iPopupAnswer = m_iAnswer1;
        break;
    case BTN_TUTORIAL_2:
        CloseTutorial();
        m_iPopupAnswer = m_iAnswer2;
        break;
    default: {
        // A callback fires once per registration.
        FireHudCallback(iIndex);
        break;
    }
    }
}

void VnAdventureGame_Overlays::OnSelect(int iIndex)
{
    // Update passes -1 when the selection is lost, which ends here without a sound.
    if (iIndex < 0 || iIndex >= BUTTON_COUNT) return;
    // A button still busy with another animation, such as its press, is not cut short.
    if (ButtonFinished(iIndex))
        OverlayPlay(OverlayKeysOnce().buttons[iIndex], OverlayKeysOnce().off, OverlayKeysOnce().on, OVERLAY_LINEAR);
    PlaySound(SOUND_HOVER, false);
}

// The button Escape stands for, or -1 if it should do nothing. YES and NO give the NO button, a
// notice gives its single OK, and YES with OK gives -1, since neither refuses. The generic pop-up
// is asked first when a tutorial is open as well.
int VnAdventureGame_Overlays::GetEscapeButton() const
{
    const auto enabled = [this](int i) {
        const VnAdventureGame_TolvarControl* p = GetControl(i);
        return p && p->m_iEnabled;
    };
    if (m_bGenericOpen) {
        // A question's refusing answer; a notice's only button.
        for (const int i : {BTN_GENERIC_1, BTN_GENERIC_2}) {
            const int iAnswer = i == BTN_GENERIC_1 ? m_iAnswer1 : m_iAnswer2;
            if (enabled(i) && (iAnswer == CAPTION_NO || iAnswer == CAPTION_CANCEL)) return i;
        }
        if (enabled(BTN_GENERIC_2) && !enabled(BTN_GENERIC_1)) return BTN_GENERIC_2;
        return -1;
    }
    if (m_bTutorialOpen) {
        if (enabled(BTN_TUTORIAL_2) && !enabled(BTN_TUTORIAL_1)) return BTN_TUTORIAL_2;
    }
    return -1;
}

void VnAdventureGame_Overlays::UpdateInput()
{
    const OverlayKeys& k = OverlayKeysOnce();
    const bool bUp = m_bGenericOpen || m_bTutorialOpen || m_bTitlesShown || m_bPellithHudShown;
    // Presses made while a pop-up is still sliding in or out choose nothing.
    const bool bSettled = OverlayFinished(k.generic) && OverlayFinished(k.tuts);
    const VnScreenInput& input = GetInput();
    const bool bMouseMoved =
        input.m_bMousePresent && (input.m_fCursorX != m_fLastCursorX || input.m_fCursorY != m_fLastCursorY);
    // Stored before the early return, so a mouse moved during the opening does not count as a move
    // later and take the focus from the keyboard.
    m_fLastCursorX = input.m_fCursorX;
    m_fLastCursorY = input.m_fCursorY;
    if (!bUp || !bSettled || m_bGenericClosing || m_bTutorialClosing) {
        // Clearing the selection also lets a closing finish, since ButtonFinished(-1) is true in
        // the Update that called this.
        m_iSelected = m_iPrevSelected = -1;
        return;
    }
    // Kept for the end of Update, which compares the two to play the change of highlight.
    m_iPrevSelected = m_iSelected;
    // The keyboard steps between a pop-up's two buttons (Left or Up to the first, Right or Down to the second),
    // chooses with Enter and refuses with Escape, whatever device moved last.
    // (Only a pop-up's: the ship's screen buttons leave the keys to the game.)
    const bool bPopup = m_bGenericOpen || m_bTutorialOpen;
    const bool bKeyFirst = bPopup && (WasKeyPressed(KEY_LEFT) || WasKeyPressed(KEY_UP));
    const bool bKeySecond = bPopup && (WasKeyPressed(KEY_RIGHT) || WasKeyPressed(KEY_DOWN));
    const bool bKeyEnter = bPopup && (WasKeyPressed(KEY_ENTER) || WasKeyPressed(KEY_PAD_ENTER));
    const bool bKeyEscape = bPopup && WasKeyPressed(KEY_ESCAPE);
    const bool bClick = input.MouseSelectPressed();
    if (bMouseMoved || bClick) m_bKeyFocus = 0;
    // Tested after the mouse, so when both are used in one frame the keyboard keeps the focus.
    if (bKeyFirst || bKeySecond || bKeyEnter) m_bKeyFocus = 1;
    const auto enabled = [this](int i) {
        const VnAdventureGame_TolvarControl* p = GetControl(i);
        return p && p->m_iEnabled;
    };
    if (!IsMouseMode() || m_bKeyFocus) {
        // With nothing selected, or a button since switched off, the first enabled one is taken,
        // and the step below starts from there: Right on a fresh question goes from none to the
        // first button to the second in one press.
        if (m_iSelected < 0 || !enabled(m_iSelected)) {
            m_iSelected = -1;
            for (int i = 0; i < BUTTON_COUNT; ++i) {
                if (enabled(i)) {
                    m_iSelected = i;
                    break;
                }
            }
        }
        // In mouse mode this branch is reached through the keyboard focus only, so just the keys
        // move the selection, not the pad's directions.
        const bool bPadNav = !IsMouseMode();
        if (((bPadNav && IsNavRight()) || bKeySecond) && m_iSelected == BTN_GENERIC_1 && enabled(BTN_GENERIC_2))
            m_iSelected = BTN_GENERIC_2;
        if (((bPadNav && IsNavLeft()) || bKeyFirst) && m_iSelected == BTN_GENERIC_2 && enabled(BTN_GENERIC_1))
            m_iSelected = BTN_GENERIC_1;
    } else {
        m_iSelected = PickControlAtCursor(BUTTON_COUNT);
    }
    if (bKeyEscape) {
        const int iRefuse = GetEscapeButton();
        if (iRefuse >= 0) {
            // Selected as well as pressed, so the highlight and the wait for the button's
            // animation in Update follow the refusing button, wherever the pointer is.
            m_iSelected = iRefuse;
            FlushInput();
            OnButton(iRefuse);
            return;
        }
    }
    const bool bSelect = input.SelectPressed() || bKeyEnter;
    if (!bSelect) return;
    // Any select press skips the title card, whether or not a button is selected.
    if (m_bTitlesShown) EndTitles();
    if (m_iSelected >= 0) {
        const int iPressed = m_iSelected;
        // Flushed before the button acts, so the press that closes this pop-up does not also count
        // for what is read next.
        FlushInput();
        OnButton(iPressed);
    }
}

// Input comes first, so a press starts its closing in the same frame; closings, idle loops and the
// return of letterbox and fade follow, and the change of selection is played last from the final
// state.
void VnAdventureGame_Overlays::Update()
{
    const OverlayKeys& k = OverlayKeysOnce();
    VnAdventureGame_TolvarBase::Update();
    UpdateInput();

    // The cursor of pop-ups.
    const VnScreenInput& input = GetInput();
    if (GetOpenPopups() > 0 && IsMouseMode()) {
        ToolShowByHash(k.cursor, false);
        if (SiffKeyFrame* pState = ToolEditStateByHash(k.cursor)) {
            // The element's position is in thousandths of the cursor's units, with an offset of 15
            // and 20: a cursor at 515, 320 puts it at 0.5, 0.3.
            pState->fX = (input.m_fCursorX - 15.0f) / 1000.0f;
            pState->fY = (input.m_fCursorY - 20.0f) / 1000.0f;
        }
    } else {
        m_bCursorHand = 0;
        // The elements are refreshed each frame once their scene is loaded; looked up before, they are not
        // found, every frame of the load.
        if (IsLoaded()) OverlayStill(k.cursor, k.arrow);
        ToolHideByHash(k.cursor, true);
    }

    // If the pressed button is still playing, the closing goes through in the next Update at the
    // latest, because UpdateInput then sets the selection to -1, which counts as finished.
    if (m_bGenericClosing && ButtonFinished(m_iSelected)) {
        FlushInput();
        OverlayPlay(k.generic, k.animInEnd, k.animInStart, OVERLAY_LINEAR);
        m_bGenericOpen = 0;
        m_bGenericClosing = 0;
        // Kept while a tutorial is open, which needs the same pause request.
        if (!m_bTutorialOpen) OverlayRequestPause(this, false);
    }
    // Runs outside the closing too: as long as either pop-up is moving, presses are swallowed and
    // do not reach later readers of the input.
    if (!OverlayFinished(k.generic) || !OverlayFinished(k.tuts)) FlushInput();
    if (m_bTutorialClosing && ButtonFinished(m_iSelected)) {
        FlushInput();
        OverlayPlay(k.tuts, k.animInEnd, k.animInStart, OVERLAY_LINEAR);
        m_bTutorialOpen = 0;
        m_bTutorialClosing = 0;
        OverlayRequestPause(this, false);
    }
    for (int i = 0; i < BUTTON_COUNT && IsLoaded(); ++i) {
        // Only buttons with nothing left to play are touched: the selected one loops, the rest are
        // held at their off key. This is also how a pressed button returns to rest.
        if (!OverlayFinished(k.buttons[i])) continue;
        if (i == m_iSelected)
            OverlayPlay(k.buttons[i], k.loopStart, k.loopEnd, OVERLAY_LINEAR);
        else
            OverlayStill(k.buttons[i], k.off);
    }
    // The icon's own loop is started again each time it ends; sliding in and out belongs to a
    // separate element, played by ShowSaveIcon.
    if (m_bSaveIconShown && OverlayFinished(k.saveIcon))
        OverlayPlay(k.saveIcon, k.loopStart, k.loopEnd, OVERLAY_LINEAR);
    if (m_bTitlesShown && OverlayFinished(k.title)) EndTitles();
    // What was refused or put away under a menu or the title card returns here by a cut, not a
    // slide, as it should look as if it had been there all along.
    if (!m_bTitlesShown && !IsMenuCurrent()) {
        if (m_bLetterBoxWanted && !m_bLetterBoxShown) {
            CutToLetterBox(true);
            m_bLetterBoxWanted = 0;
        }
        if (m_bFadeWanted && !m_bFadeShown) {
            // Set directly, so the fade stands fully covered at once; the wanted flag is then
            // cleared so this runs a single time.
            m_bFadeShown = 1;
            OverlayStill(k.fade, k.animStart);
            m_bFadeWanted = 0;
        }
    }
    const bool bBlocking = m_bGenericOpen || m_bTutorialOpen || m_bLetterBoxShown || m_bFadeShown || m_bTitlesShown;
    // The HUD prompts stay away while the overlay covers the view; while the game
    // clock is paused in the active window the letterbox is cut to the forced state.
    if (VnAdventureGame_HudManager* pHud = VnAdventureGame_HudManager::GetInstance())
        pHud->SetHideRequest(this, bBlocking ? 0 : 1);
    const VnClockManager* pClock = VnClockManager::GetInstance();
    const VnApplication* pApp = VnApplication::GetInstance();
    if (pClock && pClock->IsPaused() && pApp && pApp->IsActive()) CutToLetterBox(m_bForceLetterBox != 0);
    if (m_iSelected != m_iPrevSelected) {
        // Limited to the pop-up buttons, the first four; the ship's buttons play no way back.
        if (m_iPrevSelected >= 0 && m_iPrevSelected <= BTN_TUTORIAL_2)
            OverlayPlay(k.buttons[m_iPrevSelected], k.on, k.off, OVERLAY_LINEAR);
        OnSelect(m_iSelected);
    }
}
