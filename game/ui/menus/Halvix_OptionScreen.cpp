/*
 * Runs the part of a menu's life that the option screens have in common, one state at a time.
 * SetUpScreen stores the scene's element ids, Open clears the focus, and UpdateOpening waits for
 * the package, starts the intro and moves to MENU_RUNNING. From then on m_iRequestedFocus is the
 * shared state: UpdateInput sets it from mouse, pad or keys, and the highlight code reads it
 * through FocusMarkOf, which each screen can override. Close rewinds the intro, and UpdateClosing
 * holds back MENU_CLOSED until that has finished.
 */
#include "game/ui/menus/Halvix_OptionScreen.h"

#include <utility>

#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
struct OptionKeys : VnScreenLabels
{};
// Only the function's address is taken here, so no key is hashed until a method calls it.
constexpr auto OptionKeysOnce = &VnScreenKeysOnce<OptionKeys>;
} // namespace

Halvix_OptionScreen::~Halvix_OptionScreen() = default;

VnMenuIntro Halvix_OptionScreen::Intro() const
{
    // This hands out a pointer into m_introItems, so the result must not be kept across a change
    // to that vector.
    return {m_uiTitle, m_uiFlashes, m_introItems.data(), static_cast<int>(m_introItems.size())};
}

bool Halvix_OptionScreen::IsIntroDone() const { return IsIntroFinished(Intro()); }

void Halvix_OptionScreen::MakeButton(int iIndex, uint32_t uiElement, float fHalfWidth, float fHalfHeight, float fX,
                                     float fY, int iPickOrder, bool bSelectable)
{
    const OptionKeys& k = OptionKeysOnce();
    auto* p = new UI_Button(uiElement, k.pressStart, k.pressEnd, k.pressEnd);
    p->m_iPickPriority = iPickOrder;
    PlaceControl(iIndex, p, fX, fY, new VnAdventureGame_TolvarBoundRect(fHalfWidth, fHalfHeight), bSelectable);
}

void Halvix_OptionScreen::SetUpScreen(const char* pcScenePath, uint32_t uiScene, uint32_t uiTitle, uint32_t uiFlashes,
                                      std::vector<uint32_t> introItems, std::vector<uint32_t> ticks, int iBackMenu)
{
    // The scene goes in first; the ids stored below are used only once UpdateOpening finds the
    // package loaded.
    SetUpWithScene(pcScenePath, uiScene);
    m_uiScene = uiScene;
    m_uiTitle = uiTitle;
    m_uiFlashes = uiFlashes;
    m_introItems = std::move(introItems);
    m_ticks = std::move(ticks);
    m_iBackMenu = iBackMenu;
}

void Halvix_OptionScreen::Open()
{
    VnAdventureGame_MenuBase::Open();
    // -1 means no control has the focus, so nothing is highlighted until the player points or
    // steps.
    m_iRequestedFocus = m_iCurrentFocus = -1;
    m_uiAnimFrame = 0;
    RaisePopupCount();
}

void Halvix_OptionScreen::UpdateOpening()
{
    VnAdventureGame_MenuBase::UpdateOpening();
    // This returns frame after frame until the package is in. What follows runs once per opening,
    // because the last line leaves this state.
    if (!IsLoaded()) return;
    Show();
    PlayIntro(Intro());
    // The screen's hook runs before the loop below, so a status square it shows is hidden again.
    OnIntroStarted();
    // The plain entries' status square goes with their highlight: shown by the screen's showing, it marked Back as
    // chosen before anything was.
    for (int i = 0; i < GetControlCount(); ++i)
        if (const uint32_t uiStatus = FocusMarkOf(i).m_uiStatus) ToolHideByHash(uiStatus, true);
    m_iNextMenu = MENU_NONE;
    SetState(MENU_RUNNING);
}

void Halvix_OptionScreen::PlayTicks(bool bGoingDown)
{
    PlayTitleTicks(m_uiTitle, m_ticks.data(), m_ticks.size(), m_uiAnimFrame, bGoingDown);
}

void Halvix_OptionScreen::UpdateRunning()
{
    // Ticks come before the early return, since they belong to the intro that the return waits
    // for.
    PlayTicks(false);
    if (!IsIntroDone()) return;
    UpdateHighlight();
    VnAdventureGame_MenuBase::UpdateRunning();
}

// With two hits of pick order 2 and 0, the first is taken as the only hit so far, then 0 < 2
// replaces it; with m_bHighestWins the first stays. The strict comparisons are what keep the lower
// index on a tie.
int Halvix_OptionScreen::PickAt(float fCursorX, float fCursorY) const
{
    const float fX = fCursorX * VN_SCREEN_CURSOR_TO_LAYOUT_X;
    const float fY = fCursorY * VN_SCREEN_CURSOR_TO_LAYOUT_Y;
    int iBest = -1;
    int iBestOrder = 0;
    for (int i = 0; i < GetControlCount(); ++i) {
        const VnAdventureGame_TolvarControl* p = GetControl(i);
        if (!p || !p->m_iEnabled || !p->HitTest(fX, fY)) continue;
        const bool bBetter =
            iBest < 0 || (m_bHighestWins ? p->m_iPickPriority > iBestOrder : p->m_iPickPriority < iBestOrder);
        if (bBetter) {
            iBest = i;
            iBestOrder = p->m_iPickPriority;
        }
    }
    return iBest;
}

void Halvix_OptionScreen::Navigate()
{
    // The screens take the mouse first; a pad or the keyboard's arrows step through the selectable controls
    // in their order, so a player without a mouse can still reach every entry. Each press of an arrow key
    // steps; a held pad direction or stick steps again every NAV_REPEAT_FRAMES frames.
    const bool bRow = m_bEntriesInARow;
    const bool bPadUp = !IsMouseMode() && (IsNavUp() || (bRow && IsNavLeft()));
    const bool bPadDown = !IsMouseMode() && (IsNavDown() || (bRow && IsNavRight()));
    // Only the pad waits for the delay; key presses below step regardless of it.
    const bool bPadStep = m_iNavDelay == 0 && (bPadUp || bPadDown);
    const bool bUp = WasKeyPressed(KEY_UP) || (bRow && WasKeyPressed(KEY_LEFT)) || (bPadStep && bPadUp);
    const bool bDown = WasKeyPressed(KEY_DOWN) || (bRow && WasKeyPressed(KEY_RIGHT)) || (bPadStep && bPadDown);
    if (!bUp && !bDown) return;
    // While a dropdown's list is open the arrows stay among its controls: the list keeps the keys until a row is
    // chosen or Escape closes the screen (stepping out left the list open over the entries below).
    int iFirst = 0;
    int iLast = GetControlCount() - 1;
    // With no list open the bounds stay at the whole range of controls.
    OpenListControls(&iFirst, &iLast);
    const int iStep = bUp ? -1 : 1;
    const bool bInside = m_iRequestedFocus >= iFirst && m_iRequestedFocus <= iLast;
    // The search starts beside the focus, or at the near end if the focus is outside the bounds:
    // with a list at 5 to 6 and the focus on 3, Down starts at 5 and Up at 6. It doesn't wrap, so
    // a step past the last stop leaves the focus as it was.
    for (int i = bInside ? m_iRequestedFocus + iStep : (bUp ? iLast : iFirst); i >= iFirst && i <= iLast; i += iStep) {
        if (IsSelectable(i) && GetControl(i)->GetHitArea() && IsKeyStop(i)) {
            m_iRequestedFocus = i;
            break;
        }
    }
    if (bPadStep) m_iNavDelay = NAV_REPEAT_FRAMES;
}

void Halvix_OptionScreen::UpdateInput()
{
    if (m_iNavDelay > 0) --m_iNavDelay;
    if (!TakeInputOnceReady(!m_bInputAfterTitle || SceneManager::GetInstance().IsAnimFinishedByHash(m_uiTitle))) return;
    if (IsBackPressed()) {
        Close();
        // Set after Close, so nothing done in Close or OnClosed can replace the Back target.
        m_iNextMenu = m_iBackMenu;
        return;
    }
    const VnScreenInput& input = GetInput();
    // These statics are shared by all screens of this class, so a mouse left at rest while one
    // screen gives way to another doesn't count as moved.
    static float s_fLastX = -1.0f, s_fLastY = -1.0f;
    const bool bMouseMoved = input.m_bMousePresent && (input.m_fCursorX != s_fLastX || input.m_fCursorY != s_fLastY);
    s_fLastX = input.m_fCursorX;
    s_fLastY = input.m_fCursorY;
    const bool bClick = input.MouseSelectPressed();
    // A control that stopped being selectable (a list that closed under the cursor) gives up the focus.
    const bool bLost = m_iRequestedFocus >= 0 && !IsSelectable(m_iRequestedFocus);
    // Picking only on a move, a click or a lost focus lets a focus set by the arrow keys survive a
    // resting mouse.
    if (IsMouseMode() && (bMouseMoved || bClick || bLost))
        m_iRequestedFocus = PickAt(input.m_fCursorX, input.m_fCursorY);
    else if (bLost)
        m_iRequestedFocus = -1;
    Navigate();
    const bool bConfirm = input.PadSelectPressed() || (bClick && IsMouseMode()) || WasKeyPressed(KEY_ENTER);
    const int iItem = m_iRequestedFocus;
    if (bConfirm && iItem >= 0 && IsSelectable(iItem)) OnButton(iItem);
}

void Halvix_OptionScreen::OnSelect(int iIndex)
{
    if (iIndex < 0) return;
    PlaySound(SOUND_HOVER, true);
    Highlight(iIndex, true);
}

void Halvix_OptionScreen::OnDeselect(int iIndex)
{
    if (iIndex < 0) return;
    Highlight(iIndex, false);
}

void Halvix_OptionScreen::PlayElement(uint32_t uiElement, uint32_t uiFrom, uint32_t uiTo)
{
    SceneManager::GetInstance().PlayAnimOnceByHash(uiElement, uiFrom, uiTo, 0, false);
}

bool Halvix_OptionScreen::IsElementFinished(uint32_t uiElement)
{
    return SceneManager::GetInstance().IsAnimFinishedByHash(uiElement);
}

void Halvix_OptionScreen::ShowElement(uint32_t uiElement, bool bOn)
{
    if (bOn)
        ToolShowByHash(uiElement, false);
    else
        ToolHideByHash(uiElement, true);
}

Halvix_OptionScreen::FocusMark Halvix_OptionScreen::PlainMark(const VnSceneLabels& scene, uint32_t uiLabel)
{
    return {scene.hilite, scene.hilitePos, uiLabel, scene.hiliteStatus};
}

void Halvix_OptionScreen::PlaceMark(const FocusMark& mark)
{
    if (!mark.m_uiPosition) return;
    ToolShowByHash(mark.m_uiPosition, false);
    if (mark.m_uiStatus) {
        ToolShowByHash(mark.m_uiElement, false);
        ToolShowByHash(mark.m_uiStatus, false);
    }
    PlayElement(mark.m_uiPosition, mark.m_uiLabel, mark.m_uiLabel);
    if (mark.m_uiStatus) PlayElement(mark.m_uiStatus, mark.m_uiLabel, mark.m_uiLabel);
}

// On the way out the same keys are played in reverse. m_iRequestedFocus must already name the next
// control by then, as its mark decides whether the status square stays.
void Halvix_OptionScreen::Highlight(int iIndex, bool bIn)
{
    const FocusMark mark = FocusMarkOf(iIndex);
    if (!mark.m_uiElement) return;
    PlaceMark(mark);
    const OptionKeys& k = OptionKeysOnce();
    PlayElement(mark.m_uiElement, bIn ? k.hiliteStart : k.hiliteEnd, bIn ? k.hiliteEnd : k.hiliteStart);
    // The status square leaves with the highlight, unless it goes on to the other plain entry, which shares it.
    if (!bIn && mark.m_uiStatus && !FocusMarkOf(m_iRequestedFocus).m_uiStatus) ToolHideByHash(mark.m_uiStatus, true);
}

void Halvix_OptionScreen::UpdateHighlight()
{
    // The focus may be -1 here, so an override of FocusMarkOf must accept a negative index and
    // return an empty mark.
    const FocusMark mark = FocusMarkOf(m_iRequestedFocus);
    if (!mark.m_uiElement) return;
    PlaceMark(mark);
    // The play-in started by Highlight has to end first; after that the loop is started again each
    // time it runs out.
    if (!IsElementFinished(mark.m_uiElement)) return;
    const OptionKeys& k = OptionKeysOnce();
    if (mark.m_uiStatus)
        PlayElement(mark.m_uiElement, k.hiliteLoopStart, k.hiliteLoopEnd);
    else
        PlayElement(mark.m_uiElement, k.loopStart, k.loopEnd);
}

// For a box at index 4 the rows are 5 (On) and 6 (Off), so bOn false focuses 6. The focus has to
// move, because UpdateInput drops it from a control that is no longer selectable.
void Halvix_OptionScreen::OpenSwitchList(int iBox, uint32_t uiGroup, uint32_t uiArrowDown, uint32_t uiArrowUp, bool bOn)
{
    const OptionKeys& k = OptionKeysOnce();
    PlayElement(uiGroup, k.on, k.on);
    SetSelectable(iBox, false);
    SetSelectable(iBox + 1, true);
    SetSelectable(iBox + 2, true);
    ToolHideByHash(uiArrowDown, true);
    ToolHideByHash(uiArrowUp, true);
    m_iRequestedFocus = iBox + (bOn ? 1 : 2);
}

// The focus is left alone: if it is still on a row, the next UpdateInput picks under the mouse or
// sets it to -1.
void Halvix_OptionScreen::CloseSwitchList(int iBox, uint32_t uiGroup, uint32_t uiRowHighlight)
{
    const OptionKeys& k = OptionKeysOnce();
    PlayElement(uiGroup, k.off, k.off);
    ToolHideByHash(uiRowHighlight, true);
    SetSelectable(iBox, true);
    SetSelectable(iBox + 1, false);
    SetSelectable(iBox + 2, false);
}

void Halvix_OptionScreen::OnButton(int iIndex)
{
    PlaySound(SOUND_SELECT, true);
    // Controls that are only a hit area (a bar's segments) have nothing to animate.
    VnAdventureGame_TolvarControl* p = GetControl(iIndex);
    if (p && p->m_uiElement != 0) p->PlayPress();
}

int Halvix_OptionScreen::Close()
{
    CloseLoweringPopup();
    RewindIntro(Intro());
    OnClosed();
    return -1;
}

void Halvix_OptionScreen::UpdateClosing()
{
    // Played before the check, so the frame on which the rewind ends still gets its ticks.
    PlayTicks(true);
    if (IsIntroDone()) SetState(MENU_CLOSED);
}
