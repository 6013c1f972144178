/*
 * Runs a menu screen through its states, one step per frame. UpdateFrame updates the base, calls
 * the handler of the current state, lets a running screen read its input and last of all reports a
 * change of focus. Picking and stepping just write m_iRequestedFocus; m_iCurrentFocus follows at
 * the end of the frame. The remaining functions are helpers for derived screens: intro animations,
 * title sounds, kept presses, columns of controls and calls to the front end's script.
 */
#include "game/ui/screens/VnAdventureGame_MenuBase.h"

#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/ui/menus/VnFrontEndScriptServices.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"

// The derived part is already gone when this runs, so the base's Release is called by name rather
// than through an override.
VnAdventureGame_MenuBase::~VnAdventureGame_MenuBase() { VnAdventureGame_TolvarBase::Release(); }

void VnAdventureGame_MenuBase::Update() { UpdateFrame(m_fScaledSeconds, m_fRealSeconds); }

void VnAdventureGame_MenuBase::UpdateFrame(float fScaledSeconds, float fRealSeconds)
{
    m_fScaledSeconds = fScaledSeconds;
    m_fRealSeconds = fRealSeconds;
    VnAdventureGame_TolvarBase::Update();
    switch (m_iState) {
    case MENU_OPENING:
        UpdateOpening();
        break;
    case MENU_RUNNING:
        UpdateRunning();
        break;
    case MENU_CLOSING:
        UpdateClosing();
        break;
    case MENU_CLOSED:
        UpdateClosed();
        break;
    case MENU_CLOSE_REQUESTED:
        UpdateState5();
        break;
    case MENU_INACTIVE:
        UpdateInactive();
        break;
    default:
        UpdateIdle();
        break;
    }
    // The state is read again because the handler may have changed it: a screen that became
    // running in this frame takes input at once, and one that just went inactive takes none.
    if (m_iState == MENU_RUNNING) UpdateInput();
    if (m_fInputHoldOff > 0.0f) m_fInputHoldOff -= fRealSeconds;
    // Both calls still see the old m_iCurrentFocus, and either may be handed -1 for no control.
    // Several requests within one frame come out as a single change, to the last of them.
    if (m_iRequestedFocus != m_iCurrentFocus) {
        OnSelect(m_iRequestedFocus);
        OnDeselect(m_iCurrentFocus);
        m_iCurrentFocus = m_iRequestedFocus;
    }
}

void VnAdventureGame_MenuBase::UpdateOpening()
{
    m_iNextMenu = MENU_QUIT;
    m_iScreenWordA = 0;
    // A menu comes up clear of a cut-scene's black fade and letterbox.
    if (VnAdventureGame_Overlays* pOverlays = VnAdventureGame_OverlayManager::FindOverlays()) {
        pOverlays->HideFade(false);
        pOverlays->HideLetterBox();
    }
}

// Idle time is counted in scaled seconds, so at half speed the limit of 120 takes 240 real
// seconds. Mouse mode holds it at zero.
void VnAdventureGame_MenuBase::UpdateRunning()
{
    if (s_bMouseMode || IsPadActive())
        m_fIdleTime = 0.0f;
    else
        m_fIdleTime += m_fScaledSeconds;
    if (m_fIdleTime >= IDLE_LIMIT) OnInactive();
}

void VnAdventureGame_MenuBase::UpdateClosed()
{
    Hide();
    Unload();
    StopAllSounds();
    // A screen that raised the pop-up count as it opened and kept it through its close gives it back here.
    LowerPopupCount();
}

int VnAdventureGame_MenuBase::UpdateInactive()
{
    if (IsMouseActive() || IsPadActive()) return OnActive();
    return 0;
}

void VnAdventureGame_MenuBase::Open()
{
    m_bClickKept = m_bEnterKept = m_bPadSelectKept = false;
    m_fIdleTime = 0.0f;
    m_iState = MENU_OPENING;
    m_iNextMenu = MENU_NONE;
    // The load is polled once here; if it is not done by then, m_iLoadPending stays 1 and
    // m_iLoaded 0.
    if (!m_iLoaded) {
        m_iLoadPending = 1;
        if (PollLoad(1)) {
            m_iLoaded = 1;
            m_iLoadPending = 0;
        }
    }
}

// Both focus fields go to -1 together, so UpdateFrame sees no difference and a Close made from a
// state handler brings no OnDeselect.
int VnAdventureGame_MenuBase::Close()
{
    m_iState = MENU_CLOSING;
    m_iRequestedFocus = -1;
    m_iCurrentFocus = -1;
    return -1;
}

namespace
{
struct IntroKeys : VnScreenLabels
{};

constexpr auto IntroKeysOnce = &VnScreenKeysOnce<IntroKeys>;

template <typename Step>
void ForEachIntroPart(const VnMenuIntro& intro, Step step)
{
    step(intro.m_uiTitle);
    step(intro.m_uiFlashes);
    for (int i = 0; i < intro.m_iItems; ++i) step(intro.m_puiItems[i]);
}
} // namespace

void VnAdventureGame_MenuBase::PlayIntro(const VnMenuIntro& intro)
{
    const IntroKeys& k = IntroKeysOnce();
    ForEachIntroPart(
        intro, [&k](uint32_t ui) { SceneManager::GetInstance().PlayAnimOnceByHash(ui, k.inStart, k.inEnd, 0, false); });
}

void VnAdventureGame_MenuBase::RewindIntro(const VnMenuIntro& intro)
{
    const IntroKeys& k = IntroKeysOnce();
    ForEachIntroPart(intro, [&k](uint32_t ui) { ToolSetAnimPosByHash(ui, k.inEnd, k.inStart, 1.0f); });
}

bool VnAdventureGame_MenuBase::IsIntroFinished(const VnMenuIntro& intro)
{
    bool bFinished = true;
    ForEachIntroPart(intro, [&bFinished](uint32_t ui) {
        // After the first unfinished part the && keeps the scene from being asked about the rest.
        bFinished = bFinished && SceneManager::GetInstance().IsAnimFinishedByHash(ui);
    });
    return bFinished;
}

// A tick counts when the step lands on it or passes it, but not when the step starts from it, so
// none sounds twice. Going from frame 55 to 70 passes 58 and 68 and gives one sound; going down
// from 70 to 58 counts 68. A title not found in the scene is reported as still playing, with
// ruiFrame unchanged.
bool VnAdventureGame_MenuBase::PlayTitleTicks(uint32_t uiTitle, const uint32_t* puiTicks, size_t uiTicks,
                                              uint32_t& ruiFrame, bool bGoingDown)
{
    if (VnScreenFinished(uiTitle)) return false;
    const CObjectEntry* p = ToolFindObjectByHash(uiTitle);
    if (!p) return true;
    const uint32_t f = p->m_uiCurrentFrame;
    for (size_t i = 0; i < uiTicks; ++i) {
        const uint32_t t = puiTicks[i];
        if (bGoingDown ? (ruiFrame > t && t >= f) : (ruiFrame < t && t <= f)) {
            // Several ticks passed in one step give one sound.
            PlaySound(SOUND_APPEAR, true);
            break;
        }
    }
    ruiFrame = f;
    return true;
}

// The base's Close is named outright, so a derived Close can call this without coming back to
// itself.
int VnAdventureGame_MenuBase::CloseLoweringPopup()
{
    VnAdventureGame_MenuBase::Close();
    if (m_iPopupRaised) LowerPopupCount();
    return -1;
}

void VnAdventureGame_MenuBase::PickWithMouse()
{
    const VnScreenInput& input = GetInput();
    m_iRequestedFocus = PickControlAtCursor();
    if (input.SelectPressed()) {
        OnButton(m_iRequestedFocus);
        m_fInputHoldOff = 0.5f;
    }
}

void VnAdventureGame_MenuBase::PickWithMouseWhenMoved()
{
    const VnScreenInput& input = GetInput();
    if (!input.m_bMousePresent) return;
    const bool bMoved = input.m_fCursorX != m_fPickCursorX || input.m_fCursorY != m_fPickCursorY;
    // The position is stored before the early return, so the next frame compares with this one.
    // Starting at -1 makes the first cursor position on the screen count as a move.
    m_fPickCursorX = input.m_fCursorX;
    m_fPickCursorY = input.m_fCursorY;
    const bool bClick = (input.m_uiMousePressed & VN_SCREEN_BUTTON_SELECT) != 0;
    if (!bMoved && !bClick) return;
    m_iRequestedFocus = PickControlAtCursor();
    if (bClick) {
        OnButton(m_iRequestedFocus);
        m_fInputHoldOff = 0.5f;
    }
}

// Has to run before anything else reads the frame's input, since SetInput replaces it with a copy
// that holds the kept presses. The flags are cleared on delivery, so several early clicks arrive
// as one press.
bool VnAdventureGame_MenuBase::TakeInputOnceReady(bool bTakingInput)
{
    const VnScreenInput& input = GetInput();
    if (!bTakingInput) {
        if (input.MouseSelectPressed()) m_bClickKept = true;
        if (WasKeyPressed(KEY_ENTER)) m_bEnterKept = true;
        if (input.PadSelectPressed()) m_bPadSelectKept = true;
        return false;
    }
    if (m_bClickKept || m_bEnterKept || m_bPadSelectKept) {
        VnScreenInput kept = input;
        if (m_bClickKept) kept.m_uiMousePressed |= VN_SCREEN_BUTTON_SELECT;
        if (m_bEnterKept) {
            kept.m_bKeyboardPresent = true;
            kept.m_uiKeyboardPressed = 1;
            kept.m_aucKeyPressed[KEY_ENTER] = 1;
        }
        if (m_bPadSelectKept) {
            kept.m_bPadPresent = true;
            kept.m_uiPadPressed |= VN_SCREEN_BUTTON_SELECT;
        }
        m_bClickKept = m_bEnterKept = m_bPadSelectKept = false;
        SetInput(kept);
    }
    return true;
}

// The loop index is the NavStep, so the arrows and abPad must keep the order up, down, left,
// right. A held direction steps at the first call, sets the count to 15 and steps again at the
// fifteenth call after it. Changing direction without letting go waits for the same count.
int VnAdventureGame_MenuBase::ReadNavStep()
{
    static constexpr uint32_t s_auiArrows[4] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
    for (int i = 0; i < 4; ++i) {
        if (WasKeyPressed(s_auiArrows[i])) return i;
    }
    if (m_iNavHoldOff > 0) --m_iNavHoldOff;
    if (IsMouseMode()) return NAV_NONE;
    const bool abPad[4] = {IsNavUp(), IsNavDown(), IsNavLeft(), IsNavRight()};
    for (int i = 0; i < 4; ++i) {
        if (!abPad[i]) continue;
        if (m_iNavHoldOff > 0) return NAV_NONE;
        m_iNavHoldOff = NAV_REPEAT_FRAMES;
        return i;
    }
    // Let go: the next push steps at once.
    m_iNavHoldOff = 0;
    return NAV_NONE;
}

bool VnAdventureGame_MenuBase::IsConfirmPressed() { return GetInput().PadSelectPressed() || WasKeyPressed(KEY_ENTER); }

void VnAdventureGame_MenuBase::StepColumn(const int* piColumn, int iCount, int iStep)
{
    if (iStep != NAV_UP && iStep != NAV_DOWN) return;
    const int iDirection = iStep == NAV_DOWN ? 1 : -1;
    // Starts just outside the column, for a focus not found in it. With the column 4, 7, 9 and 7
    // not selectable, Down from 4 gives 9, and Up from -1 starts at index 3 and gives 9 too.
    int iAt = iStep == NAV_DOWN ? -1 : iCount;
    for (int i = 0; i < iCount; ++i)
        if (piColumn[i] == m_iRequestedFocus) iAt = i;
    for (int i = iAt + iDirection; i >= 0 && i < iCount; i += iDirection) {
        if (IsSelectable(piColumn[i])) {
            m_iRequestedFocus = piColumn[i];
            return;
        }
    }
}

bool VnAdventureGame_MenuBase::ConfirmInColumn(const int* piColumn, int iCount)
{
    if (!IsConfirmPressed()) return false;
    if (m_iRequestedFocus >= 0) return true;
    StepColumn(piColumn, iCount, NAV_DOWN);
    return false;
}

bool VnAdventureGame_MenuBase::IsFrontEndScriptIdle()
{
    return VnFrontEndScriptServices::GetInstance().GetStatus() == VnFrontEndScriptServices::STATUS_IDLE;
}

bool VnAdventureGame_MenuBase::CallFrontEndScript(const char* pcFunction, bool bIdleOnly)
{
    VnFrontEndScriptServices& script = VnFrontEndScriptServices::GetInstance();
    const int iStatus = script.GetStatus();
    // A negative status refuses the call whatever bIdleOnly says; without bIdleOnly a busy script
    // is still called.
    if (iStatus < 0 || (bIdleOnly && iStatus != VnFrontEndScriptServices::STATUS_IDLE)) return false;
    script.Call(pcFunction);
    return true;
}

void VnAdventureGame_MenuBase::ClearToFrontEndBlack()
{
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance())
        if (VnSgWindowNode* pDefault = pWindows->GetDefaultWindow()) pDefault->SetClearColour(0.0f, 0.0f, 0.0f, 0.0f);
}
