#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"

#include <cstdio>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/log/VnLog.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameManagerLook.h"
#include "game/ui/menus/VnFrontEndScriptServices.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
// Keys that pick an option at once: the digits 1 to 4 and the keypad's 1 to 4.
constexpr uint32_t kDecisionDigitKeys[4] = {30, 31, 32, 33};
constexpr uint32_t kDecisionKeypadKeys[4] = {89, 90, 91, 92};

struct DecisionKeys : VnScreenLabels
{
    uint32_t scene = TolvarHash("DIALOGUE");
    uint32_t buttons[4];
    uint32_t groups[4];
    uint32_t texts[4];
    uint32_t null = TolvarHash("NULL");
    DecisionKeys()
    {
        for (int i = 0; i < 4; ++i) {
            buttons[i] = VnHashNumbered("DIALOGUE\\BTN%02d_BTN", i + 1);
            groups[i] = VnHashNumbered("DIALOGUE\\BTN%02d_ANIM", i + 1);
            texts[i] = VnHashNumbered("DIALOGUE\\TXTSTRING_BTN%02d", i + 1);
        }
    }
};
constexpr auto DecisionKeysOnce = &VnScreenKeysOnce<DecisionKeys>;
} // namespace

// --- the screen ---

VnAdventureGame_DecisionUi::~VnAdventureGame_DecisionUi() = default;

void VnAdventureGame_DecisionUi::Setup()
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    // The prototype act (episode 0) has its own dialogue package too.
    if (!pGame || pGame->GetEpisode() < 0) return;
    const DecisionKeys& k = DecisionKeysOnce();
    SetUpWithEpisodeScene(pGame->GetEpisode(), "/TolvarTool/Dialogue/Dialogue", k.scene);
    m_bShown = m_bChosen = m_bAnimating = 0;
    m_uiValidCount = 0;
    m_uiInputDelay = 0;
    m_iPrevHighlight = m_iHighlight = m_iChosen = -1;
    // Each removal moves the rest up: taking out the first place every time empties them all.
    for (int i = 0; i < OPTION_COUNT; ++i) RemoveEntry(0);
    static const float s_afY[OPTION_COUNT] = {313.7f, 384.0f, 454.0f, 523.7f};
    AllocControls(OPTION_COUNT);
    for (int i = 0; i < OPTION_COUNT; ++i) {
        PlaceControl(i, new UI_Button(k.buttons[i], k.pressStart, k.pressEnd, k.pressEnd), 325.8f, s_afY[i],
                     new VnAdventureGame_TolvarBoundRect(153.0f, 30.0f), false);
    }
}

void VnAdventureGame_DecisionUi::Reset()
{
    if (!IsSetUp()) Setup();
    HideOptions();
    m_iHighlight = -1;
    for (int i = 0; i < OPTION_COUNT; ++i) RemoveEntry(0);
    m_bShown = m_bChosen = m_bAnimating = 0;
    m_iChosen = -1;
}

void VnAdventureGame_DecisionUi::HideOptions()
{
    const DecisionKeys& k = DecisionKeysOnce();
    // A package not in yet has shown no answer, and it comes in with its buttons out of sight, as Begin wants
    // them. Continue resets the act's screens as its workspace comes in, before this package has loaded: the
    // buttons were asked to animate while they did not exist yet.
    for (int i = 0; i < OPTION_COUNT && IsLoaded(); ++i) {
        ToolHideByHash(k.buttons[i], true);
        VnScreenPlay(k.groups[i], k.inStart, k.inStart);
    }
    LowerPopupCount();
}

void VnAdventureGame_DecisionUi::Begin(int iCount, const uint32_t* puiTextHashes)
{
    m_iHighlight = -1;
    m_uiInputDelay = INPUT_DELAY_FRAMES;
    for (int i = 0; i < OPTION_COUNT; ++i) RemoveEntry(0);
    for (int i = 0; i < iCount && i < OPTION_COUNT; ++i) AddEntry(puiTextHashes[i]);
    SetShown(1);
}

void VnAdventureGame_DecisionUi::AddEntry(uint32_t uiTextHash)
{
    const DecisionKeys& k = DecisionKeysOnce();
    for (int i = 0; i < OPTION_COUNT; ++i) {
        if (m_Entries[i].m_bValid) continue;
        m_Entries[i].m_uiText = uiTextHash;
        m_Entries[i].m_bValid = 1;
        if (m_bShown) {
            ToolSetTextByHash(k.texts[i], uiTextHash);
            VnScreenPlay(k.groups[i], k.inStart, k.inEnd);
        }
        m_uiValidCount = static_cast<uint32_t>(i + 1);
        return;
    }
}

void VnAdventureGame_DecisionUi::RemoveEntry(int iIndex)
{
    if (iIndex < 0 || iIndex >= OPTION_COUNT) return;
    const DecisionKeys& k = DecisionKeysOnce();
    if (m_bShown) {
        ToolSetTextByHash(k.texts[iIndex], k.null);
        VnScreenPlay(k.groups[iIndex], k.inEnd, k.inStart);
    }
    // The last place is freed also when it is the one taken out, or that answer would stay offered.
    for (int i = iIndex; i < OPTION_COUNT - 1; ++i) m_Entries[i] = m_Entries[i + 1];
    m_Entries[OPTION_COUNT - 1].m_bValid = 0;
}

void VnAdventureGame_DecisionUi::SetShown(int iShown)
{
    const bool bShown = iShown != 0;
    if ((m_bShown != 0) == bShown) return;
    const DecisionKeys& k = DecisionKeysOnce();
    for (int i = 0; i < OPTION_COUNT; ++i) {
        VnAdventureGame_TolvarControl* p = GetControl(i);
        if (bShown) {
            if (p) p->m_iEnabled = m_Entries[i].m_bValid;
            ToolSetTextByHash(k.texts[i], m_Entries[i].m_uiText);
            if (static_cast<uint32_t>(i) < m_uiValidCount) {
                ToolShowByHash(k.groups[i], false);
                ToolShowByHash(k.buttons[i], false);
                ToolShowByHash(k.texts[i], false);
                VnScreenPlay(k.groups[i], k.inStart, k.inEnd);
                ToolSetAnimPosByHash(k.buttons[i], k.off, k.off, 1.0f);
            } else {
                if (p) p->m_iEnabled = 0;
                ToolHideByHash(k.groups[i], true);
                ToolHideByHash(k.buttons[i], true);
                ToolHideByHash(k.texts[i], true);
            }
        } else {
            if (p) p->m_iEnabled = 0;
            if (static_cast<uint32_t>(i) < m_uiValidCount) VnScreenPlay(k.groups[i], k.inEnd, k.inStart);
        }
    }
    if (bShown)
        RaisePopupCount();
    else
        LowerPopupCount();
    m_bShown = bShown ? 1 : 0;
    m_bAnimating = 1;
}

void VnAdventureGame_DecisionUi::Pick(int iOption)
{
    const DecisionKeys& k = DecisionKeysOnce();
    if (m_iHighlight >= 0 && m_iHighlight != iOption) VnScreenPlay(k.buttons[m_iHighlight], k.on, k.off);
    m_iHighlight = iOption;
    if (VnAdventureGame_TolvarControl* p = GetControl(iOption)) p->PlayPress();
    PlaySound(SOUND_SELECT, true);
    m_iChosen = iOption;
    m_bChosen = 1;
}

void VnAdventureGame_DecisionUi::HandleInput()
{
    if (!m_bShown || m_bAnimating || GetControlCount() == 0) return;
    m_iPrevHighlight = m_iHighlight;
    const VnScreenInput& input = GetInput();
    const bool bMoved =
        input.m_bMousePresent && (input.m_fCursorX != m_fLastCursorX || input.m_fCursorY != m_fLastCursorY);
    m_fLastCursorX = input.m_fCursorX;
    m_fLastCursorY = input.m_fCursorY;
    if (!IsMouseMode()) {
        if (m_iHighlight < 0) {
            for (int i = 0; i < OPTION_COUNT; ++i) {
                if (IsSelectable(i)) {
                    m_iHighlight = i;
                    break;
                }
            }
        }
        int iTarget = -1;
        bool bDown = false;
        if (IsNavUp() && m_uiInputDelay == 0) {
            if (m_iHighlight > 0) iTarget = m_iHighlight - 1;
        } else if (IsNavDown() && m_uiInputDelay == 0) {
            if (m_iHighlight < OPTION_COUNT - 1) iTarget = m_iHighlight + 1;
            bDown = true;
        }
        if (iTarget >= 0) {
            for (int i = iTarget; i >= 0 && i < OPTION_COUNT; i += bDown ? 1 : -1) {
                if (IsSelectable(i)) {
                    m_iHighlight = i;
                    break;
                }
            }
        }
    } else if (bMoved || (input.m_uiMousePressed & VN_SCREEN_BUTTON_SELECT)) {
        // The pointer chooses when it moves or clicks.
        m_iHighlight = PickControlAtCursor(OPTION_COUNT);
    }
    for (int k = 0; k < OPTION_COUNT; ++k) {
        if ((WasKeyPressed(kDecisionDigitKeys[k]) || WasKeyPressed(kDecisionKeypadKeys[k])) &&
            m_uiValidCount > static_cast<uint32_t>(k)) {
            Pick(k);
            return;
        }
    }
    const DecisionKeys& keys = DecisionKeysOnce();
    if (m_iHighlight != m_iPrevHighlight) {
        if (m_iPrevHighlight >= 0) VnScreenPlay(keys.buttons[m_iPrevHighlight], keys.on, keys.off);
        if (m_iHighlight >= 0) {
            PlaySound(SOUND_HOVER, true);
            VnScreenPlay(keys.buttons[m_iHighlight], keys.off, keys.on);
        }
    }
    const bool bConfirm = input.SelectPressed();
    // Only a highlighted option that exists can be chosen.
    if (bConfirm && m_iHighlight >= 0 && static_cast<uint32_t>(m_iHighlight) < m_uiValidCount) {
        if (VnAdventureGame_TolvarControl* p = GetControl(m_iHighlight)) p->PlayPress();
        PlaySound(SOUND_SELECT, true);
        m_iChosen = m_iHighlight;
        m_bChosen = 1;
    }
}

void VnAdventureGame_DecisionUi::Update()
{
    VnAdventureGame_TolvarBase::Update();
    // Stepped aside (under the pause menu) the answers take no keys and no clicks.
    if (!IsHideRequested()) HandleInput();
    if (m_uiInputDelay > 0) --m_uiInputDelay;
    const DecisionKeys& k = DecisionKeysOnce();
    if (m_bAnimating) {
        m_bAnimating = 0;
        for (uint32_t i = 0; i < m_uiValidCount && i < OPTION_COUNT; ++i)
            if (!VnScreenFinished(k.groups[i])) m_bAnimating = 1;
    }
    if (m_iHighlight >= 0 && !m_bChosen && VnScreenFinished(k.buttons[m_iHighlight]))
        VnScreenPlay(k.buttons[m_iHighlight], k.loopStart, k.loopEnd);
    if (m_bChosen) {
        bool bAllFinished = true;
        for (uint32_t ui : k.buttons) bAllFinished = bAllFinished && VnScreenFinished(ui);
        if (bAllFinished) {
            SetShown(0);
            m_bChosen = 0;
        }
    }
}

// --- the manager ---

VnAdventureGame_DecisionManager::VnAdventureGame_DecisionManager()
{
    SetPriority(PRIORITY);
    SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    if (!ms_pInstance) ms_pInstance = this;
}

VnAdventureGame_DecisionManager::~VnAdventureGame_DecisionManager()
{
    if (ms_pInstance == this) ms_pInstance = nullptr;
}

void VnAdventureGame_DecisionManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    VnSetGameManagerLook(ms_pTypeRecord);
}

bool VnAdventureGame_DecisionManager::AddOption(const char* /*pcOptionId*/, const char* pcTextKey, VnNodeBase* pTarget,
                                                const char* pcFunction)
{
    if (m_bStarted) {
        m_pcRefusal = "VnAdventureGame_DecisionManager AddOption, unable to add option UI has started\n";
        return false;
    }
    if (m_uiOptionCount >= VnAdventureGame_DecisionUi::OPTION_COUNT) {
        m_pcRefusal = "VnAdventureGame_DecisionManager AddOption, unable to add option, no more space\n";
        return false;
    }
    m_pcRefusal = "";
    m_uiOptionTextHash[m_uiOptionCount] = TolvarHash(pcTextKey ? pcTextKey : "");
    m_Options[m_uiOptionCount].m_pTargetNode = VnNodeRef(pTarget);
    m_Options[m_uiOptionCount].m_FunctionName = pcFunction ? pcFunction : "";
    ++m_uiOptionCount;
    return true;
}

bool VnAdventureGame_DecisionManager::Start()
{
    if (m_bStarted) {
        m_pcRefusal = "VnAdventureGame_DecisionManager Start, unable to start, it's already started\n";
        return false;
    }
    if (m_uiOptionCount == 0) {
        m_pcRefusal = "VnAdventureGame_DecisionManager Start, unable to start, not enough options\n";
        return false;
    }
    if (!m_ui.IsSetUp()) m_ui.Setup();
    if (!m_ui.IsSetUp() || m_ui.GetControlCount() == 0) {
        // Outside an act there are no answers to show, so none could ever be chosen.
        m_pcRefusal = "VnAdventureGame_DecisionManager Start, unable to start, no act is running\n";
        return false;
    }
    m_pcRefusal = "";
    m_ui.Begin(m_uiOptionCount, m_uiOptionTextHash);
    m_bStarted = 1;
    return true;
}

void VnAdventureGame_DecisionManager::Update()
{
    if (!m_ui.IsSetUp()) m_ui.Setup();
    // The pause menu or the collections screen over a question: the answers step aside until it has gone. They
    // stayed drawn over the menu and answered its keys and clicks (a click on "Quit game" chose the first answer
    // beneath it, and the answer's function ran in the paused game).
    const VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
    const bool bUnderMenu = pOverlays && pOverlays->IsGameMenuOpen();
    m_ui.SetHideRequest(bUnderMenu);
    if (m_ui.IsLoaded()) {
        if (!bUnderMenu) m_ui.Show();
    } else if (m_ui.IsSetUp() && !m_ui.IsLoadPending())
        m_ui.BeginLoad();
    else if (m_ui.IsLoadPending())
        // Polled over frames rather than waited for: a package that never comes must not stop the game.
        m_ui.ContinueLoad(1);
    m_ui.Update();
    if (m_bStarted && m_ui.m_iChosen != -1 && !m_ui.m_bShown && !m_ui.m_bAnimating) {
        const int iChosen = m_ui.m_iChosen;
        m_ui.m_iChosen = -1;
        m_bStarted = 0;
        m_uiOptionCount = 0;
        // Taken out first: the function may add options and start the next decision at once.
        Option chosen = m_Options[iChosen];
        for (Option& option : m_Options) option = Option();
        if (!VnFrontEndScriptServices::GetInstance().CallNodeFunction(chosen.m_pTargetNode.Get(),
                                                                      chosen.m_FunctionName.c_str()))
            VnLog("The decision's answer \"%s\" has no script node to run it", chosen.m_FunctionName.c_str());
    }
}

int VnAdventureGame_DecisionManager::Reset()
{
    m_bStarted = 0;
    m_uiOptionCount = 0;
    for (Option& option : m_Options) option = Option();
    m_ui.Reset();
    return 1;
}
