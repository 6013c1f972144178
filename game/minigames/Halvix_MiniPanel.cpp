/*
 * Plays a repeat-the-code game on a panel of nine buttons: a random sequence flashes button by
 * button, and the player must then press the same buttons in order. UpdateRunning drives a round
 * through m_uiPanelState, where 0 shows the digits and 1 takes the entry. OnButton compares each
 * press with m_Code and fails the game on a mismatch, while UpdateRunning notices a completed code
 * and starts another or declares success. UpdateFinishing and UpdateResult then show the outcome
 * and close the panel. An empty m_Code means that no sequence has been drawn yet.
 */
#include "game/minigames/Halvix_MiniPanel.h"

#include <cstdio>
#include <string>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
struct PanelKeys
{
    static const PanelKeys& Get() { return VnScreenKeysOnce<PanelKeys>(); }
    uint32_t button[9];
    uint32_t string, stringAdd, stringAnim;
    uint32_t pressStart, pressEnd;
    PanelKeys()
    {
        for (int i = 0; i < 9; ++i) {
            // Names count from 1 but the array from 0: button[0] is BTN01 and button[8] is BTN09.
            button[i] = VnHashNumbered("MINIGAME_POSPANEL\\BTN%02d", i + 1);
        }
        string = TolvarHash("MINIGAME_POSPANEL\\STRING");
        stringAdd = TolvarHash("MINIGAME_POSPANEL\\STRING_ADD");
        stringAnim = TolvarHash("MINIGAME_POSPANEL\\STRING_ANIM");
        pressStart = TolvarHash("PRESS_START");
        pressEnd = TolvarHash("PRESS_END");
    }
};

// One button still animating is enough for false. ShowNextDigit uses this to space the flashes,
// and UpdateFinishing to let the last press play out before the result.
bool AllButtonsFinished()
{
    for (uint32_t ui : PanelKeys::Get().button)
        if (!VnAdventureGame_MiniGameBase::IsFinished(ui)) return false;
    return true;
}
} // namespace

Halvix_MiniPanel::Halvix_MiniPanel() : VnAdventureGame_MiniGameBase(kKind) {}

void Halvix_MiniPanel::Setup()
{
    SetUpScene("/TolvarTool/MiniGames/Panel/Panel", "MINIGAME_POSPANEL");
    const PanelKeys& k = PanelKeys::Get();
    const float afX[3] = {510.0f, 630.0f, 748.0f};
    const float afY[3] = {264.0f, 376.0f, 490.0f};
    AllocControls(BUTTON_COUNT);
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        auto* p = new UI_Button(k.button[i], k.pressStart, k.pressEnd, k.pressEnd);
        p->SetHitArea(new VnAdventureGame_TolvarBoundCircle(46.0f));
        // Buttons fill the grid row by row: index 5 gives column 2 and row 1, so it stands at 748,
        // 376. RunningTick's pad steps depend on this order.
        p->m_fX = afX[i % 3];
        p->m_fY = afY[i / 3];
        SetControl(i, p);
    }
}

void Halvix_MiniPanel::Start()
{
    VnAdventureGame_MiniGameBase::Start();
    m_iRequestedSelection = -1;
    OnSelect(-1);
    m_uiSequencesLeft = m_uiNumSequences;
    m_iSelection = -1;
    // With the code empty, UpdateRunning draws a new one as soon as the opening animation has
    // finished.
    m_Code.clear();
    m_Display.Set("");
}

void Halvix_MiniPanel::AttachDisplay()
{
    ToolSetTextGeneratorByHash(PanelKeys::Get().string, &m_Display);
    ToolSetTextGeneratorByHash(PanelKeys::Get().stringAdd, &m_Display);
}

void Halvix_MiniPanel::SetFieldsText(const char* pcKey)
{
    ToolSetTextByHash(PanelKeys::Get().string, TolvarHash(pcKey));
    ToolSetTextByHash(PanelKeys::Get().stringAdd, TolvarHash(pcKey));
}

void Halvix_MiniPanel::ShowOpening()
{
    AttachDisplay();
    SetFieldsText("LOCKED");
    PlayOnce(PanelKeys::Get().stringAnim, "LOOP_START", "ANIMOUT_END");
}

void Halvix_MiniPanel::NewSequence()
{
    m_uiNumEntered = 0;
    m_uiNumShown = 0;
    m_uiPanelState = 0;
    m_Display.Set("");
    AttachDisplay();
    m_iRequestedSelection = -1;
    m_Code.clear();
    // Digits are button indices from 0 to m_uiNumChoices - 1, so m_uiNumChoices must lie between 1
    // and 9. The same digit may come up more than once.
    for (int i = 0; i < m_uiSequenceLength; ++i) m_Code.push_back(Rand() % m_uiNumChoices);
    ToolSetAnimPosByHash(PanelKeys::Get().stringAnim, 0, 0, 0.0f);
}

// Shows at most one digit per call, and only when no button is animating. The switch to entry also
// waits for the last flash: a code of four takes four showing calls, and a fifth sets the state to
// 1.
void Halvix_MiniPanel::ShowNextDigit()
{
    if (!AllButtonsFinished()) return;
    if (m_uiNumShown >= m_uiSequenceLength) {
        m_uiPanelState = 1;
        return;
    }
    // Presses beyond the code while it is shown are wrong presses: no copies of the digits are kept.
    const int d = m_Code[static_cast<size_t>(m_uiNumShown)];
    PlaySound(SOUND_PULSE01 + d, true);
    PlayOnce(PanelKeys::Get().button[d], "FLASH_START", "FLASH_END");
    ++m_uiNumShown;
}

void Halvix_MiniPanel::UpdateRunning()
{
    if (!IsFinished(PanelKeys::Get().stringAnim)) return;
    if (m_Code.empty()) NewSequence();
    if (m_uiPanelState == 0) {
        ShowNextDigit();
        // Leaving here matters: both counters start at 0, so the comparison below would otherwise
        // count a fresh sequence as solved.
        return;
    }
    if (m_uiNumEntered == m_uiNumShown) {
        PlaySound(SOUND_ACCESS, true);
        // The count includes the sequence just solved: starting from 3, it drops to 2, then 1, and
        // the third solved code wins.
        if (m_uiSequencesLeft < 2) {
            Succeed();
        } else {
            --m_uiSequencesLeft;
            NewSequence();
        }
    }
}

void Halvix_MiniPanel::RunningTick()
{
    if (m_uiPanelState != 1 && m_Code.empty()) {
        m_iRequestedSelection = -1;
        return;
    }
    if (!PadMode()) {
        m_iRequestedSelection = HitControl(PointerX(), PointerY());
    } else if (m_fTimer <= 0.0f) {
        // The nine buttons stand in rows of three; a step that would leave the panel is not taken.
        int& s = m_iRequestedSelection;
        // Only a step that is taken restarts the 0.25 delay; a refused one leaves the timer alone,
        // so another direction can be tried at once.
        const auto step = [&](bool bInside, int iBy) {
            if (!bInside) return;
            s += iBy;
            m_fTimer = 0.25f;
        };
        if (NavDown()) {
            // The first step waits like the others: a key or pad held down for the few frames of a tap would
            // otherwise step on from the first key to the one below it in the next frame.
            if (s == -1) {
                s = 0;
                m_fTimer = 0.25f;
            } else {
                step(s < 6, 3);
            }
        } else if (NavUp()) {
            step(s > 2, -3);
        } else if (NavRight()) {
            // Right and left follow the index across row ends, so right from 2 goes to 3. With
            // nothing chosen, right goes from -1 to 0, while up and left do nothing.
            step(s < 8, 1);
        } else if (NavLeft()) {
            step(s > 0, -1);
        }
    }
    PressSelection();
}

void Halvix_MiniPanel::OnSelect(int iIndex)
{
    if (iIndex < 0 || iIndex >= BUTTON_COUNT || !PadMode()) return;
    PlayOnce(PanelKeys::Get().button[iIndex], "FLASH_START", "FLASH_PAUSE");
}

void Halvix_MiniPanel::OnDeselect(int iIndex)
{
    // Runs the flash from its pause back to its start, undoing what OnSelect played; both act in
    // pad mode only.
    if (iIndex < 0 || iIndex >= BUTTON_COUNT || !PadMode()) return;
    PlayOnce(PanelKeys::Get().button[iIndex], "FLASH_PAUSE", "FLASH_START");
}

void Halvix_MiniPanel::OnButton(int iIndex)
{
    if (iIndex < 0 || iIndex >= BUTTON_COUNT) return;
    const PanelKeys& k = PanelKeys::Get();
    PlayOnce(k.button[iIndex], k.pressStart, k.pressEnd);
    if (PadMode()) PlayOnce(k.button[iIndex], "PAD_PRESS_START", "PAD_PRESS_END");
    PlaySound(SOUND_PULSE01 + iIndex, true);
    char ac[16];
    // The display shows digits from 1, so button 0 types "1", while the comparison below uses the
    // index from 0.
    std::snprintf(ac, sizeof(ac), "%i", iIndex + 1);
    const std::string text = std::string(m_Display.Get()) + ac;
    m_Display.Set(text.c_str());
    AttachDisplay();
    if (m_Code.empty()) return;
    // A press beyond the digits shown so far has nothing to match: it is wrong.
    if (m_uiNumEntered < static_cast<int>(m_Code.size()) && iIndex == m_Code[static_cast<size_t>(m_uiNumEntered)])
        ++m_uiNumEntered;
    else
        Fail();
}

void Halvix_MiniPanel::Update()
{
    VnAdventureGame_MiniGameBase::Update();
    // Drops the choice while digits are still being shown, which also keeps the hand pointer away
    // until entry begins.
    if (m_uiPanelState != 1) m_iRequestedSelection = -1;
    // Only a running panel offers a key: the click that ended it leaves its key chosen, and the hand it gave back to
    // the arrow came again and stayed on the result pop-up.
    SetPointerHand(m_iPhase == MINIGAME_PHASE_RUNNING && m_iRequestedSelection != -1);
}

void Halvix_MiniPanel::OnRunEnded() { SetPointerHand(false); }

void Halvix_MiniPanel::UpdateFinishing()
{
    if (!AllButtonsFinished()) return;
    if (m_iResult == MINIGAME_RESULT_SUCCESS) {
        PlaySound(SOUND_UNLOCK, false);
        SetFieldsText("OPEN");
    } else {
        PlaySound(SOUND_DENIED, false);
        SetFieldsText("LOCKED");
    }
    PlayOnce(PanelKeys::Get().stringAnim, "LOOP_START", "ANIMOUT_END");
    m_iPhase = MINIGAME_PHASE_RESULT;
}

void Halvix_MiniPanel::UpdateResult()
{
    // Once the code is empty, OnButton returns before its comparison, so a press can no longer
    // call Fail while the result is showing.
    m_Code.clear();
    if (!IsFinished(PanelKeys::Get().string)) return;
    ReportResult();
    Close();
    m_iPhase = MINIGAME_PHASE_IDLE;
}
