#include "game/ui/overlays/VnAdventureGame_PauseManager.h"

#include <cstdio>
#include <string>

#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "audio/VnAudioManager.h"
#include "core/log/VnLog.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorObjectives.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnGameManagerLook.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"

namespace
{
// Frames after a step before the highlight steps again.
constexpr int kPauseNavRepeatFrames = 15;

struct PauseKeys : VnSceneLabels
{
    uint32_t background = TolvarHash("PAUSED\\BACKGROUND");
    uint32_t parts[6];
    uint32_t objectives = TolvarHash("PAUSED\\OBJECTIVES");
    uint32_t overall = TolvarHash("PAUSED\\OBJECTIVES_OVERALL");
    uint32_t rows[5];
    uint32_t ticks[5];
    uint32_t logo = TolvarHash("PAUSED\\PAUSEOUT_LOGO");
    uint32_t labels[4];
    uint32_t fullFade = TolvarHash("FULLFADE");
    uint32_t open = TolvarHash("OPEN");
    uint32_t closed = TolvarHash("CLOSED");
    uint32_t aboutToLeave = TolvarHash("ABOUTTOLEAVE");
    uint32_t sureLeave = TolvarHash("ARE_YOU_SURE_LEAVE");
    uint32_t cursor = TolvarHash("POPUP\\CURSOR");
    uint32_t arrow = TolvarHash("ARROW");
    PauseKeys() : VnSceneLabels("PAUSED")
    {
        static const char* const s_apcParts[6] = {"PAUSED\\ANIM_FLASHES", "PAUSED\\SCREENTITLE", "PAUSED\\ANIM_OPT01",
                                                  "PAUSED\\ANIM_OPT02",   "PAUSED\\ANIM_OPT03",  "PAUSED\\ANIM_OPT04"};
        for (int i = 0; i < 6; ++i) parts[i] = TolvarHash(s_apcParts[i]);
        for (int i = 0; i < 5; ++i) {
            rows[i] = VnHashNumbered("PAUSED\\OBJECTIVE%02d", i + 1);
            ticks[i] = VnHashNumbered("PAUSED\\TICK_OBJ%02d", i + 1);
        }
        for (int i = 0; i < 4; ++i) {
            labels[i] = VnHashNumbered("OPT%02d", i + 1);
        }
    }
};
constexpr auto PauseKeysOnce = &VnScreenKeysOnce<PauseKeys>;

// The pause menu holds the game clock while it is open, and the act's life counts the act paused.
void PauseRequestGame(const void* pOwner, bool bOn)
{
    VnAdventureGameManager* p = VnAdventureGameManager::GetInstance();
    if (!p) return;
    p->RequestPause(pOwner, bOn);
    if (bOn)
        p->GetActLife().Pause();
    else
        p->GetActLife().Resume();
}
void PauseHideHud(const void* pOwner, bool bHide)
{
    if (VnAdventureGame_HudManager* p = VnAdventureGame_HudManager::GetInstance())
        p->SetHideRequest(pOwner, bHide ? 0 : 1);
}
void PauseHideSubtitles(const void* pOwner, bool bHide)
{
    VnAdventureGame_NarrativeManager::SetHideRequest(pOwner, !bHide);
}
bool PauseApplicationRunning()
{
    // Without an application (a test of the screens alone) the game counts as running.
    const VnApplication* pApp = VnApplication::GetInstance();
    return !pApp || pApp->GetState() == VN_APP_RUNNING;
}

// The application's settle period after a reset of the game's words still runs.
bool PauseResetSettling()
{
    const VnApplication* pApp = VnApplication::GetInstance();
    return pApp && pApp->GetSettleFlag() != 0;
}
} // namespace

// --- the menu ---

VnAdventureGame_PauseMenu::~VnAdventureGame_PauseMenu() = default;

void VnAdventureGame_PauseMenu::WorkingDefaults()
{
    m_iRequestedItem = m_iCurrentItem = -1;
    m_iMarkedItem = OPTION_RESUME;
    m_fClickDelay = m_fStepTimer = 0.0f;
    m_iOpenMode = 1;
    SetHideRequest(true);
    m_bClosing = m_bQuitToMenu = m_bOpenCollections = 0;
    m_iPendingQuestion = 0;
    m_uiStep = 0;
    m_uiLastFlashFrame = 0;
    m_bObjectivesWanted = 0;
}

void VnAdventureGame_PauseMenu::Setup()
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    // The prototype act (episode 0) pauses too, from its own data folder.
    if (!pGame || pGame->GetEpisode() < 0) return;
    WorkingDefaults();
    m_bInTransition = 0;
    SetUpWithEpisodeScene(pGame->GetEpisode(), "/TolvarTool/Objectives/Pause", PauseKeysOnce().scene);
    static const float s_table[OPTION_COUNT][3] = {
        {235.9f, 176.9f, 45.0f}, {271.8f, 215.9f, 80.0f}, {249.8f, 256.2f, 57.0f}, {249.8f, 297.8f, 57.0f}};
    AllocControls(OPTION_COUNT);
    for (int i = 0; i < OPTION_COUNT; ++i) {
        // The options animate through the menu's elements, not through the controls.
        PlaceControl(i, new UI_Button(0, 0, 0, 0), s_table[i][0], s_table[i][1],
                     new VnAdventureGame_TolvarBoundRect(s_table[i][2], 11.0f));
    }
}

void VnAdventureGame_PauseMenu::ResetState()
{
    if (!IsSetUp()) Setup();
    if (m_bInTransition || m_bOpen) {
        // A reset in the middle of a sequence would leave the menu refusing every request and the game held.
        PauseRequestGame(this, false);
        PauseHideHud(this, false);
        PauseHideSubtitles(this, false);
        VnAdventureGame_OverlayManager::CoverWithMenu(false);
        LowerPopupCount();
        Hide();
        m_bInTransition = 0;
    }
    m_bOpen = 0;
    WorkingDefaults();
}

int VnAdventureGame_PauseMenu::SetOpen(int iOpen)
{
    const bool bOpen = iOpen != 0;
    if (bOpen == IsMenuOpen() || m_bInTransition) return 0;
    if (bOpen && (!IsLoaded() || !SceneManager::GetInstance().FindScene(GetSceneId()))) {
        // Without its package the menu could not be seen or left: the game goes on unpaused.
        if (!m_bMissingReported)
            VnLog("The pause menu's package \"%s\" is not loaded; the game is not paused", GetScenePath().GetCStr());
        m_bMissingReported = 1;
        return 0;
    }
    m_bInTransition = 1;
    m_uiStep = 0;
    if (bOpen) {
        // It counts as open until its closing sequence has ended.
        m_bOpen = 1;
        // The arrows' rest after a choice belongs to the opening it was made in (it runs only while the menu is
        // open, so the next pause lost its first half second of arrows).
        m_fClickDelay = 0.0f;
        PauseHideSubtitles(this, true);
        PauseRequestGame(this, true);
        PauseHideHud(this, true);
        Show();
        SetHideRequest(false);
        ToolHideByHash(PauseKeysOnce().hilite, true);
        ToolHideByHash(PauseKeysOnce().hiliteStatus, false);
        ToolHideByHash(PauseKeysOnce().logo, true);
        // A new pause starts at resume; back from the collections screen the menu is where the player left it.
        if (m_iOpenMode != 0) m_iMarkedItem = OPTION_RESUME;
        PlaceMarker(m_iMarkedItem);
        FillObjectives();
        VnAdventureGame_OverlayManager::CoverWithMenu(true);
        m_bClosing = 0;
    } else {
        LowerPopupCount();
        m_iRequestedItem = m_iCurrentItem = -1;
        m_bClosing = 1;
    }
    return 1;
}

void VnAdventureGame_PauseMenu::FillObjectives()
{
    const PauseKeys& k = PauseKeysOnce();
    ToolHideByHash(k.overall, true);
    for (int i = 0; i < ROW_COUNT; ++i) {
        ToolHideByHash(k.rows[i], true);
        ToolHideByHash(k.ticks[i], true);
    }
    // A mini-game running: its title and its rule (the id followed by _STRING00 to _STRING04), not the act's
    // objective.
    if (m_manager.IsMiniGameRunning()) {
        const std::string& id = m_manager.GetMiniGameId();
        if (id.empty()) return;
        ToolShowByHash(k.overall, false);
        ToolSetTextByHash(k.overall, TolvarHash((id + "_TITLE").c_str()));
        for (int i = 0; i < ROW_COUNT; ++i) {
            char acKey[128];
            std::snprintf(acKey, sizeof(acKey), "%s_STRING0%i", id.c_str(), i);
            if (!ToolSetTextByHash(k.rows[i], TolvarHash(acKey))) continue;
            ToolShowByHash(k.rows[i], false);
            VnScreenStill(k.rows[i], k.open);
        }
        return;
    }
    std::vector<VnPauseObjective> list;
    m_manager.GetObjectiveSource(list);
    const VnPauseObjective* pShown = nullptr;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->m_iState == VN_OBJECTIVE_ACTIVE) {
            pShown = &*it;
            break;
        }
    }
    if (!pShown) return;
    ToolShowByHash(k.overall, false);
    ToolSetTextByHash(k.overall, pShown->m_uiTitle);
    size_t uiNext = 0;
    for (int row = 0; row < ROW_COUNT; ++row) {
        while (uiNext < pShown->m_subObjectives.size() &&
               pShown->m_subObjectives[uiNext].m_iState == VN_OBJECTIVE_SECRET)
            ++uiNext;
        if (uiNext >= pShown->m_subObjectives.size()) break;
        const VnPauseObjective& sub = pShown->m_subObjectives[uiNext++];
        ToolShowByHash(k.rows[row], false);
        ToolSetTextByHash(k.rows[row], sub.m_uiTitle);
        switch (sub.m_iState) {
        case VN_OBJECTIVE_LOCKED:
            VnScreenStill(k.rows[row], k.closed);
            VnScreenStill(k.ticks[row], k.off);
            break;
        case VN_OBJECTIVE_ACTIVE:
            VnScreenStill(k.rows[row], k.open);
            VnScreenStill(k.ticks[row], k.off);
            break;
        case VN_OBJECTIVE_COMPLETE:
            ToolShowByHash(k.ticks[row], false);
            VnScreenStill(k.rows[row], k.closed);
            VnScreenStill(k.ticks[row], k.on);
            break;
        default: // failed: the title only
            break;
        }
    }
}

void VnAdventureGame_PauseMenu::FlashSounds()
{
    const PauseKeys& k = PauseKeysOnce();
    if (VnScreenFinished(k.flashes)) return;
    const CObjectEntry* p = ToolFindObjectByHash(k.flashes);
    if (!p) return;
    const uint32_t f = p->m_uiCurrentFrame;
    static const uint32_t s_marks[] = {52, 64, 72, 80, 88};
    for (uint32_t t : s_marks) {
        const bool bPassed = m_bClosing ? (m_uiLastFlashFrame > t && t >= f) : (m_uiLastFlashFrame < t && t <= f);
        if (bPassed) {
            PlaySound(SOUND_APPEAR, true);
            break;
        }
    }
    m_uiLastFlashFrame = f;
}

void VnAdventureGame_PauseMenu::PlayParts(bool bIn)
{
    const PauseKeys& k = PauseKeysOnce();
    for (uint32_t ui : k.parts) VnScreenPlay(ui, bIn ? k.inStart : k.inEnd, bIn ? k.inEnd : k.inStart);
    VnScreenPlay(k.objectives, bIn ? k.inStart : k.inEnd, bIn ? k.inEnd : k.inStart);
    PlaySound(SOUND_APPEAR, true);
}

void VnAdventureGame_PauseMenu::EndClosing(bool bResumeSounds)
{
    m_bInTransition = 0;
    m_bOpen = 0;
    PauseRequestGame(this, false);
    PauseHideHud(this, false);
    LowerPopupCount();
    Hide();
    SetHideRequest(true);
    m_iPendingQuestion = 0;
    m_bClosing = 0;
    PauseHideSubtitles(this, false);
    if (bResumeSounds) {
        if (VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance()) pAudio->ResumeAllPlaying();
    }
}

void VnAdventureGame_PauseMenu::UpdateTransition()
{
    const PauseKeys& k = PauseKeysOnce();
    m_iRequestedItem = m_iCurrentItem = -1;
    if (!m_bClosing) {
        if (m_uiStep == 0) {
            if (VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance()) pAudio->PauseAllPlaying();
            VnAdventureGame_OverlayManager::CoverWithMenu(true);
            if (m_iOpenMode != 0) VnScreenPlay(k.background, k.inStart, k.inEnd);
            m_uiStep = 1;
        } else if (m_uiStep == 1) {
            if (!VnScreenFinished(k.background)) return;
            m_uiLastFlashFrame = 0;
            PlayParts(true);
            m_uiStep = 2;
        } else {
            FlashSounds();
            if (!VnScreenFinished(k.flashes)) return;
            RaisePopupCount();
            m_bInTransition = 0;
        }
        return;
    }
    if (!m_bQuitToMenu) {
        if (m_uiStep == 0) {
            PlayParts(false);
            m_uiStep = 1;
        } else if (m_uiStep == 1) {
            FlashSounds();
            if (!VnScreenFinished(k.flashes)) return;
            VnAdventureGame_OverlayManager::CoverWithMenu(false);
            if (m_bOpenCollections) {
                if (VnAdventureGame_CollectablesManager* p = VnAdventureGame_CollectablesManager::GetInstance())
                    p->OpenCollections(VnAdventureGame_Collectables::SOURCE_PAUSE_MENU, 1);
            } else {
                VnScreenPlay(k.background, k.inEnd, k.inStart);
            }
            m_uiStep = 2;
        } else {
            if (!VnScreenFinished(k.background)) return;
            EndClosing(!m_bOpenCollections);
            m_bOpenCollections = 0;
        }
        return;
    }
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    switch (m_uiStep) {
    case 0:
        if (VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance()) p->Reset();
        PlayParts(false);
        m_uiStep = 1;
        break;
    case 1:
        FlashSounds();
        if (!VnScreenFinished(k.flashes)) return;
        VnScreenPlay(k.background, k.inEnd, k.fullFade);
        m_uiStep = 2;
        break;
    case 2:
        if (!VnScreenFinished(k.background)) return;
        // The background stays black until the screen goes with the main menu's coming: cleared again here, it let
        // the left act (kept in the scene while the engine settles) and then its window's clear colour be seen
        // between the black and the logo.
        ToolShowByHash(k.logo, false);
        VnScreenStill(k.logo, k.outStart);
        if (pGame) pGame->GetActLife().LeaveToMenus();
        m_fStepTimer = QUIT_SECONDS;
        m_uiStep = 3;
        break;
    case 3:
        // The act's life lets the level go and the engine settle; the black holds a moment longer after that.
        if (pGame && pGame->GetActLife().IsLeaving()) return;
        if (m_fStepTimer > 0.0f) m_fStepTimer -= m_fRealSeconds;
        if (m_fStepTimer > 0.0f) return;
        m_fStepTimer = QUIT_SECONDS;
        m_uiStep = 4;
        break;
    default: {
        // The menus' scene comes in behind the logo's fade (asked again each frame until it is in).
        VnActLife* pLife = pGame ? &pGame->GetActLife() : nullptr;
        if (pLife && pLife->GetState() == VnActState::Returning) {
            const bool bMissing = !pLife->HasMenuScene();
            pLife->LoadMenuScene();
            if (bMissing) VnScreenPlay(k.logo, k.outStart, k.outEnd);
        }
        if (!VnScreenFinished(k.logo) || (pLife && pLife->GetState() == VnActState::Returning)) return;
        EndClosing(false);
        m_bQuitToMenu = 0;
        if (pLife) pLife->ArriveFromPauseMenu();
        if (VnAdventureGame_MenuManager* pMenus = VnAdventureGame_MenuManager::GetInstance())
            pMenus->SetMenu(VnAdventureGame_MenuManager::MENU_MAIN);
        m_iPendingQuestion = 0;
        break;
    }
    }
}

void VnAdventureGame_PauseMenu::Update()
{
    VnAdventureGame_TolvarBase::Update();
    const PauseKeys& k = PauseKeysOnce();
    // The status square beside the options goes with the highlight: left shown, it stood alone over the act and the
    // black all the way to the main menu once the options had gone.
    ToolHideByHash(k.hilite, true);
    ToolHideByHash(k.hiliteStatus, false);
    if (m_bInTransition) {
        UpdateTransition();
        if (m_bInTransition) return;
    }
    UpdateInput();
    if (!m_bOpen) return;
    if (m_fClickDelay > 0.0f) m_fClickDelay -= m_fRealSeconds;
    if (m_iCurrentItem != m_iRequestedItem) {
        OnDeselect(m_iCurrentItem);
        OnSelect(m_iRequestedItem);
        m_iCurrentItem = m_iRequestedItem;
    }
    VnAdventureGame_Overlays* pOverlays = VnAdventureGame_OverlayManager::FindOverlays();
    if (m_iPendingQuestion && pOverlays && !pOverlays->IsGenericOpen()) {
        if (pOverlays->GetPopupAnswer() == VnAdventureGame_Overlays::CAPTION_YES) {
            pOverlays->SetPopupAnswer(-1);
            if (m_iPendingQuestion == 1) {
                m_manager.ReleaseActor();
                m_bQuitToMenu = 1;
                SetOpen(0);
            } else {
                if (VnApplication* pApp = VnApplication::GetInstance()) pApp->SetState(VN_APP_QUIT_REQUESTED);
                m_iPendingQuestion = 0;
            }
            return;
        }
        // Any other answer leaves the menu open.
        m_iPendingQuestion = 0;
    }
    if (m_iRequestedItem < 0) return;
    ToolShowByHash(k.hilite, false);
    ToolShowByHash(k.hiliteStatus, false);
    m_iMarkedItem = m_iRequestedItem;
    PlaceMarker(m_iMarkedItem);
    if (VnScreenFinished(k.hilite)) VnScreenPlay(k.hilite, k.hiliteLoopStart, k.hiliteLoopEnd, 1);
}

void VnAdventureGame_PauseMenu::PlaceMarker(int iOption)
{
    const PauseKeys& k = PauseKeysOnce();
    VnScreenStill(k.hiliteStatus, k.labels[iOption]);
    VnScreenStill(k.hilitePos, k.labels[iOption]);
}

void VnAdventureGame_PauseMenu::Navigate()
{
    // The stick, the pad's directions and the keyboard's arrows step the highlight one option at a time, from the
    // option that has the focus (the marked one). Each press of an arrow key steps; a held pad direction or
    // stick steps again every kPauseNavRepeatFrames frames.
    if (m_iNavDelay > 0) --m_iNavDelay;
    if (m_fClickDelay > 0.0f || m_iRequestedItem < 0) return;
    const bool bPadUp = !IsMouseMode() && IsNavUp();
    const bool bPadDown = !IsMouseMode() && IsNavDown();
    const bool bPadStep = m_iNavDelay == 0 && (bPadUp || bPadDown);
    const bool bUp = WasKeyPressed(KEY_UP) || (bPadStep && bPadUp);
    const bool bDown = WasKeyPressed(KEY_DOWN) || (bPadStep && bPadDown);
    if (bUp && m_iRequestedItem > 0) {
        --m_iRequestedItem;
        if (bPadStep) m_iNavDelay = kPauseNavRepeatFrames;
    } else if (bDown && m_iRequestedItem < OPTION_COUNT - 1) {
        ++m_iRequestedItem;
        if (bPadStep) m_iNavDelay = kPauseNavRepeatFrames;
    }
}

void VnAdventureGame_PauseMenu::UpdateInput()
{
    VnAdventureGame_Overlays* pOverlays = VnAdventureGame_OverlayManager::FindOverlays();
    if (!m_bOpen || GetControlCount() == 0 || (pOverlays && pOverlays->IsGenericOpen()) || m_bInTransition) return;
    const VnScreenInput& input = GetInput();
    // The focus is where the marker stands: resume on a new pause, the option left when coming back from the
    // collections screen. The marker shows an option in every mode, so some option always has the focus.
    if (m_iRequestedItem < 0) m_iRequestedItem = m_iMarkedItem;
    int iPointed = -1;
    if (IsMouseMode()) {
        const bool bMoved =
            input.m_bMousePresent && (input.m_fCursorX != m_fLastCursorX || input.m_fCursorY != m_fLastCursorY);
        const bool bClick = input.MouseSelectPressed();
        // The pointer takes the focus when it moves onto an option or clicks one; off the options it leaves the
        // focus (and the marker) where they are, and the keys step on from there.
        if (bMoved || bClick) {
            iPointed = PickControlAtCursor();
            if (iPointed >= 0) m_iRequestedItem = iPointed;
        }
    }
    m_fLastCursorX = input.m_fCursorX;
    m_fLastCursorY = input.m_fCursorY;
    Navigate();
    if (m_iRequestedItem < 0) return;
    const bool bPad = input.PadSelectPressed();
    // A click chooses only the option under the pointer; one beside the options chooses nothing.
    const bool bMouse = input.MouseSelectPressed() && iPointed >= 0;
    if (bPad || bMouse || WasKeyPressed(KEY_ENTER)) {
        OnButton(m_iRequestedItem);
        m_fClickDelay = CLICK_DELAY;
    }
}

void VnAdventureGame_PauseMenu::OnSelect(int iOption)
{
    if (iOption < 0) return;
    VnScreenPlay(PauseKeysOnce().hilite, PauseKeysOnce().hiliteStart, PauseKeysOnce().hiliteEnd, 1);
    PlaySound(SOUND_HOVER, true);
}

void VnAdventureGame_PauseMenu::OnButton(int iOption)
{
    PlaySound(SOUND_SELECT, true);
    const PauseKeys& k = PauseKeysOnce();
    switch (iOption) {
    case OPTION_RESUME:
        m_manager.SetPauseMenuOpen(1, 0);
        break;
    case OPTION_COLLECTIONS:
        // The menu closes and its closing hands over to the collections screen.
        m_bQuitToMenu = 0;
        m_bOpenCollections = 1;
        m_manager.SetPauseMenuOpen(0, 0);
        break;
    case OPTION_QUIT_TO_MENU:
    case OPTION_QUIT_GAME:
        if (VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance()) {
            // Each question says where YES leads: the main menu, or out of the game.
            const bool bToMenu = iOption == OPTION_QUIT_TO_MENU;
            p->AskQuestion(k.warning, VnAdventureGame_Overlays::CAPTION_NO, bToMenu ? k.aboutToLeave : k.aboutToQuit,
                           bToMenu ? k.sureLeave : k.sureQuit, VnAdventureGame_Overlays::CAPTION_YES);
            m_iPendingQuestion = iOption == OPTION_QUIT_TO_MENU ? 1 : 2;
        }
        break;
    default:
        break;
    }
}

// --- the manager ---

bool VnAdventureGame_PauseManager::IsControlledActorUnderHumanControl()
{
    const VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    const VnSgActorNode* pActor = pGame ? pGame->GetControlledActor() : nullptr;
    return pActor && pActor->m_BehaviourMachine.TopId() == 0;
}

VnAdventureGame_PauseManager::VnAdventureGame_PauseManager() : m_menu(*this)
{
    SetPriority(PRIORITY);
    if (!ms_pInstance) ms_pInstance = this;
}

void VnAdventureGame_PauseManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (!ms_pTypeRecord) return;
    VnSetGameManagerLook(ms_pTypeRecord);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("ForceShowOn", VnAttributeType(VN_ATTR_UINT32), &m_uiForceShowOn));
}

int VnAdventureGame_PauseManager::OnInit()
{
    VnManagerBase::OnInit();
    SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    return 1;
}

void VnAdventureGame_PauseManager::Update()
{
    VnApplication* pApp = VnApplication::GetInstance();
    VnClockManager* pClock = pApp ? pApp->GetClockManager() : nullptr;
    Update(pClock ? pClock->GetUnscaledFrameDelta() : 0.0f);
}

VnAdventureGame_PauseManager::~VnAdventureGame_PauseManager()
{
    if (ms_pInstance == this) ms_pInstance = nullptr;
}

bool VnAdventureGame_PauseManager::MayChange(bool bCollectionsBlock) const
{
    if (!PauseApplicationRunning()) return false;
    const VnAdventureGame_OverlayManager* pOverlayManager = VnAdventureGame_OverlayManager::GetInstance();
    if (pOverlayManager) {
        const VnAdventureGame_Overlays& o = const_cast<VnAdventureGame_OverlayManager*>(pOverlayManager)->GetOverlays();
        if (o.IsGenericOpen() || o.IsTutorialOpen()) return false;
        // A fact or collectable card keeps the menu closed.
        if (pOverlayManager->GetFacts().IsBlocking()) return false;
    }
    const VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (pGame && !pGame->GetActLife().MayPause()) return false;
    // While the collections screen is up only its own way back (mode 0) reopens the menu: the pause key pressed there
    // (Escape, which also takes the screen back) would open a new pause over it and start the menu afresh.
    return !(bCollectionsBlock && VnAdventureGame_Collectables::IsOpen());
}

namespace
{
void CopyPauseObjectives(const VnAdventureGame_ObjectiveList& list, std::vector<VnPauseObjective>& out)
{
    for (const VnAdventureGame_Objective& objective : list.Items()) {
        VnPauseObjective& shown = out.emplace_back();
        shown.m_iState = static_cast<int>(objective.m_uiState);
        shown.m_uiTitle = objective.m_uiTitle;
        CopyPauseObjectives(objective.m_subObjectives, shown.m_subObjectives);
    }
}
} // namespace

void VnAdventureGame_PauseManager::GetObjectiveSource(std::vector<VnPauseObjective>& out)
{
    out.clear();
    VnAdventureGame_ObjectivesManager* p = VnAdventureGame_ObjectivesManager::GetInstance();
    if (!p) return;
    // The global list, unless the scripts asked for the pausing actor's own and there is one.
    auto* pActor = VnNodeAs<VnSgActorNode>(m_Actor.Get());
    VnActorObjectives* pOwn = pActor ? pActor->GetObjectives() : nullptr;
    CopyPauseObjectives(p->IsUsingGlobalObjectives() || !pOwn ? p->GetGlobalObjectives() : pOwn->GetList(), out);
}

void VnAdventureGame_PauseManager::OpenPauseMenu(VnNodeBase* pActor, int iOpen)
{
    if (!MayChange(true)) return;
    m_Actor = VnNodeRef(pActor);
    m_menu.SetOpenMode(1);
    if (m_menu.SetOpen(iOpen)) m_bMenuOpen = iOpen ? 1 : 0;
}

void VnAdventureGame_PauseManager::SetPauseMenuOpen(int iMode, int iOpen)
{
    if (!MayChange(iMode == 1)) return;
    m_menu.SetOpenMode(iMode);
    if (m_menu.SetOpen(iOpen)) m_bMenuOpen = iOpen ? 1 : 0;
}

void VnAdventureGame_PauseManager::OnActorCleanup(VnNodeBase* pActor)
{
    if (!pActor || pActor != m_Actor.Get()) return;
    if (MayChange(false)) {
        m_menu.SetOpenMode(0);
        if (m_menu.SetOpen(0)) m_bMenuOpen = 0;
    }
    ReleaseActor();
}

void VnAdventureGame_PauseManager::Update(float fRealSeconds)
{
    m_menu.SetRealSeconds(fRealSeconds);
    // The package is that of the act's episode, known once an act is in.
    if (!m_menu.IsSetUp()) m_menu.Setup();
    if (m_menu.IsSetUp() && !m_menu.IsLoaded()) {
        if (!m_menu.IsLoadPending())
            m_menu.BeginLoad();
        else
            m_menu.ContinueLoad(1);
    }
    if (m_menu.IsLoaded()) m_menu.Update();

    VnAdventureGame_MenuManager* pMenus = VnAdventureGame_MenuManager::GetInstance();
    const VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    VnAdventureGame_OverlayManager* pOverlayManager = VnAdventureGame_OverlayManager::GetInstance();
    VnAdventureGame_Overlays* pOverlays = pOverlayManager ? &pOverlayManager->GetOverlays() : nullptr;
    const bool bMayPause = (!pMenus || !pMenus->GetCurrentMenu()) && PauseApplicationRunning() &&
                           !PauseResetSettling() &&
                           !(pOverlays && (pOverlays->IsGenericOpen() || pOverlays->IsTutorialOpen())) &&
                           !(pGame && pGame->GetActLife().IsDying()) && !VnAdventureGame_Collectables::IsOpen() &&
                           !IsControlledActorUnderHumanControl();
    if (bMayPause) {
        const VnScreenInput& input = VnAdventureGame_TolvarBase::GetInput();
        const bool bEscape = VnAdventureGame_TolvarBase::WasKeyPressed(VnAdventureGame_TolvarBase::KEY_ESCAPE);
        const bool bPad = input.m_bPadPresent && (input.m_uiPadPressed & PAD_PAUSE);
        if (bEscape || bPad) SetPauseMenuOpen(1, m_menu.IsMenuOpen() ? 0 : 1);
    }
    if (m_menu.IsMenuOpen() && pOverlays && pOverlays->IsCursorHand()) {
        pOverlays->SetCursorHand(false);
        VnScreenStill(PauseKeysOnce().cursor, PauseKeysOnce().arrow);
    }
    if (!m_menu.IsMenuOpen() && m_Actor.Get()) ReleaseActor();
}

int VnAdventureGame_PauseManager::Reset()
{
    if (MayChange(false)) {
        m_menu.SetOpenMode(1);
        if (m_menu.SetOpen(0)) m_bMenuOpen = 0;
    }
    m_menu.ResetState();
    m_bMenuOpen = 0;
    ReleaseActor();
    return 1;
}
