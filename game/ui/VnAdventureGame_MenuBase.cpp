/*
 * Runs a menu screen as a state machine that UpdateFrame steps once per call, giving each state
 * its own handler for screens to override. Open enters the opening state and starts the load;
 * Close enters the closing state. Focus changes pass through two fields: PickWithMouse writes
 * m_iRequestedFocus, and the end of UpdateFrame notifies the screen and copies it to
 * m_iCurrentFocus. Screens also share helpers for intro animations, popup counting and guarded
 * script calls.
 */
#include "game/ui/VnAdventureGame_MenuBase.h"

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/ui/VnAdventureGame_TolvarControl.h"
#include "game/ui/VnFrontEndScriptServices.h"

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
    // The state is read again after the switch, so a handler that has just left the running state
    // gets no input this frame, and one that has just entered it does.
    if (m_iState == MENU_RUNNING) UpdateInput();
    if (m_fInputHoldOff > 0.0f) m_fInputHoldOff -= fRealSeconds;
    // The new control is selected before the old one is deselected. Going from 2 to no focus calls
    // OnSelect(-1), then OnDeselect(2).
    if (m_iRequestedFocus != m_iCurrentFocus) {
        OnSelect(m_iRequestedFocus);
        OnDeselect(m_iCurrentFocus);
        m_iCurrentFocus = m_iRequestedFocus;
    }
}

void VnAdventureGame_MenuBase::UpdateOpening()
{
    m_iNextMenu = -1;
    m_iScreenWordA = 0;
}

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
}

int VnAdventureGame_MenuBase::UpdateInactive()
{
    if (IsMouseActive() || IsPadActive()) return OnActive();
    return 0;
}

void VnAdventureGame_MenuBase::Open()
{
    m_fIdleTime = 0.0f;
    m_iState = MENU_OPENING;
    m_iNextMenu = 0;
    if (!m_iLoaded) {
        m_iLoadPending = 1;
        // When this poll does not succeed, m_iLoadPending stays 1 and m_iLoaded stays 0.
        if (PollLoad(1)) {
            m_iLoaded = 1;
            m_iLoadPending = 0;
        }
    }
}

int VnAdventureGame_MenuBase::Close()
{
    m_iState = MENU_CLOSING;
    // Both focus fields are cleared together, so the comparison in UpdateFrame finds no change to
    // report for the close.
    m_iRequestedFocus = -1;
    m_iCurrentFocus = -1;
    return -1;
}

namespace
{
struct IntroKeys
{
    uint32_t inStart = TolvarHash("ANIMIN_START");
    uint32_t inEnd = TolvarHash("ANIMIN_END");
};

const IntroKeys& IntroKeysOnce()
{
    static const IntroKeys keys;
    return keys;
}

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
    ForEachIntroPart(intro,
                     [&k](uint32_t ui) { SceneManager::Get().PlayAnimOnceByHash(ui, k.inStart, k.inEnd, 0, false); });
}

void VnAdventureGame_MenuBase::RewindIntro(const VnMenuIntro& intro)
{
    const IntroKeys& k = IntroKeysOnce();
    ForEachIntroPart(intro, [&k](uint32_t ui) { ToolSetAnimPosByHash(ui, k.inEnd, k.inStart, 1.0f); });
}

bool VnAdventureGame_MenuBase::IsIntroFinished(const VnMenuIntro& intro)
{
    // Once one part is unfinished, the && skips the query for the parts after it.
    bool bFinished = true;
    ForEachIntroPart(
        intro, [&bFinished](uint32_t ui) { bFinished = bFinished && SceneManager::Get().IsAnimFinishedByHash(ui); });
    return bFinished;
}

int VnAdventureGame_MenuBase::CloseLoweringPopup()
{
    // The qualified name runs the base close directly, not a screen's own override of Close.
    VnAdventureGame_MenuBase::Close();
    if (m_iPopupRaised) LowerPopupCount();
    return -1;
}

void VnAdventureGame_MenuBase::PickWithMouse()
{
    const VnScreenInput& input = GetInput();
    const float fX = input.m_fCursorX * VN_SCREEN_CURSOR_TO_LAYOUT_X;
    const float fY = input.m_fCursorY * VN_SCREEN_CURSOR_TO_LAYOUT_Y;
    int iBest = -1;
    int iBestPriority = VN_SCREEN_NO_PICK;
    for (int i = 0; i < GetControlCount(); ++i) {
        const VnAdventureGame_TolvarControl* p = GetControl(i);
        if (!p || !p->m_iEnabled || !p->HitTest(fX, fY)) continue;
        // The lowest priority value wins and a tie keeps the earlier control: priorities 4, 2, 2
        // pick index 1. A value of VN_SCREEN_NO_PICK or above is never picked.
        if (p->m_iPickPriority < iBestPriority) {
            iBest = i;
            iBestPriority = p->m_iPickPriority;
        }
    }
    m_iRequestedFocus = iBest;
    if ((input.m_bPadPresent && (input.m_uiPadPressed & VN_SCREEN_BUTTON_SELECT)) ||
        (input.m_bMousePresent && (input.m_uiMousePressed & VN_SCREEN_BUTTON_SELECT))) {
        // The index is -1 when the press hits no control, and OnButton is still called with it.
        OnButton(m_iRequestedFocus);
        m_fInputHoldOff = 0.5f;
    }
}

bool VnAdventureGame_MenuBase::IsFrontEndScriptIdle()
{
    return VnFrontEndScriptServices::Get().GetStatus() == VnFrontEndScriptServices::STATUS_IDLE;
}

bool VnAdventureGame_MenuBase::CallFrontEndScript(const char* pcFunction, bool bIdleOnly)
{
    VnFrontEndScriptServices& script = VnFrontEndScriptServices::Get();
    const int iStatus = script.GetStatus();
    // A negative status refuses every call; bIdleOnly also refuses while the script is busy. True
    // means only that the call was made.
    if (iStatus < 0 || (bIdleOnly && iStatus != VnFrontEndScriptServices::STATUS_IDLE)) return false;
    script.Call(pcFunction);
    return true;
}
