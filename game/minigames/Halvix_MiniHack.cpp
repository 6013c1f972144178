/*
 * Runs a matching game in which glyphs taken from the panel's own buttons travel down a track and
 * are compared, on landing, with the button the player has selected. Start deals the glyphs and
 * the sequence, RunningTick turns pointer or pad input into OnButton calls, and UpdateRunning
 * moves the slots, judges landings and starts new glyphs. A landing sees whatever button and
 * rotation the last press left. Update draws the slots and plays the meter from m_fPercent, which
 * UpdateFinishing goes on changing after the run until the meter is full or empty.
 */
#include "game/minigames/Halvix_MiniHack.h"

#include <cstdio>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
constexpr float kHalfPi = 1.5707964f;

struct HackKeys
{
    static const HackKeys& Get() { return VnScreenKeysOnce<HackKeys>(); }
    uint32_t glow[7], glyph[7], stream[7], texture[11], pip[20];
    uint32_t hilite, target, area, pips, light;
    uint32_t pressStart, pressEnd;
    HackKeys()
    {
        char ac[96];
        for (int i = 0; i < 7; ++i) {
            glow[i] = VnHashNumbered("MINIGAME_KROVAL_HACK\\PRESSGLOW_BTN%02d", i + 1);
            glyph[i] = VnHashNumbered("MINIGAME_KROVAL_HACK\\BTNGLYPH%02d", i + 1);
            stream[i] = VnHashNumbered("MINIGAME_KROVAL_HACK\\GLYPH%02d", i + 1);
        }
        for (int i = 0; i < 11; ++i) {
            texture[i] = VnHashNumbered("glyph_%02d.tga", i + 1);
        }
        // Start and end labels alternate: pip[0] is "01_START", pip[1] "01_END" and pip[19]
        // "10_END". Update relies on this order when it works out a label from a band.
        for (int k = 0; k < 10; ++k) {
            std::snprintf(ac, sizeof(ac), "%02d_START", k + 1);
            pip[2 * k] = TolvarHash(ac);
            std::snprintf(ac, sizeof(ac), "%02d_END", k + 1);
            pip[2 * k + 1] = TolvarHash(ac);
        }
        hilite = TolvarHash("MINIGAME_KROVAL_HACK\\BTNHILITE_POS");
        target = TolvarHash("MINIGAME_KROVAL_HACK\\TARGETGLYPH");
        area = TolvarHash("MINIGAME_KROVAL_HACK\\TARGETAREA");
        pips = TolvarHash("MINIGAME_KROVAL_HACK\\COMPLETEPIPS");
        light = TolvarHash("MINIGAME_KROVAL_HACK\\LIGHT");
        pressStart = TolvarHash("PRESS_START");
        pressEnd = TolvarHash("PRESS_END");
    }
};

const float kButtonX[7] = {417.76f, 548.0f, 684.0f, 823.0f, 483.59f, 615.94f, 753.92f};
const float kButtonY[7] = {420.0f, 420.0f, 420.0f, 420.0f, 485.0f, 485.0f, 485.0f};
} // namespace

Halvix_MiniHack::Halvix_MiniHack() : VnAdventureGame_MiniGameBase(kKind) {}

void Halvix_MiniHack::Setup()
{
    SetUpScene("/TolvarTool/MiniGames/Hacking/Hacking", "MINIGAME_KROVAL_HACK");
    const HackKeys& k = HackKeys::Get();
    AllocControls(BUTTON_COUNT);
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        PlaceControl(i, new UI_Button(k.glow[i], k.pressStart, k.pressEnd, k.pressEnd), kButtonX[i], kButtonY[i],
                     new VnAdventureGame_TolvarBoundCircle(32.0f));
    }
    for (int i = 0; i < SLOT_COUNT; ++i) m_aStream[i].m_uiElement = k.stream[i];
}

void Halvix_MiniHack::Start()
{
    VnAdventureGame_MiniGameBase::Start();
    for (StreamSlot& s : m_aStream) {
        s.m_fProgress = 0.0f;
        s.m_bActive = 0;
    }
    m_iRequestedSelection = -1;
    OnSelect(-1);
    m_iSelection = -1;
    m_fPercent = m_fShownPercent = 0.0f;
    m_fSpawnTimer = 0.0f;
    m_iSelectedButton = -1;
    m_uiPipLabel = 0;
    m_iNumStarted = 0;
    m_iNumLives = 1;
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        // Draws again until the glyph differs from those of the buttons before it. This ends
        // because there are 11 glyphs for 7 buttons, and it has to hold because landings compare
        // glyphs, not button numbers: two equal glyphs would make two buttons answer to one.
        bool bRepeat = true;
        while (bRepeat) {
            m_aButtons[i].m_uiGlyph = Rand() % GLYPH_COUNT;
            bRepeat = false;
            for (int j = 0; j < i; ++j)
                if (m_aButtons[j].m_uiGlyph == m_aButtons[i].m_uiGlyph) bRepeat = true;
        }
        m_aButtons[i].m_uiRotation = Rand() % 4;
    }
    m_fSpawnInterval = m_fMaxDelay;
    BuildSequence();
    PlaySound(SOUND_START, false);
    PlaySound(SOUND_STREAM, false);
}

// Draws button numbers from a bag without putting them back and refills the bag when it runs out.
// With 10 glyphs the first seven entries name each button once and the last three name three
// different ones. UpdateRunning indexes the result with its count of started glyphs, so it needs
// m_iNumGlyphs entries.
void Halvix_MiniHack::BuildSequence()
{
    m_Sequence.clear();
    std::vector<int> bag;
    for (int i = 0; i < m_iNumGlyphs; ++i) {
        if (bag.empty())
            for (int b = 0; b < BUTTON_COUNT; ++b) bag.push_back(b);
        const size_t r = static_cast<size_t>(Rand()) % bag.size();
        m_Sequence.push_back(bag[r]);
        bag[r] = bag.back();
        bag.pop_back();
    }
}

void Halvix_MiniHack::ShowOpening()
{
    const HackKeys& k = HackKeys::Get();
    HideElement(k.target);
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        ToolSetTextureByHash(k.glyph[i], k.texture[m_aButtons[i].m_uiGlyph]);
        SetRotation(k.glyph[i], static_cast<float>(m_aButtons[i].m_uiRotation) * kHalfPi);
    }
}

void Halvix_MiniHack::RunningTick()
{
    if (GetControlCount() == 0) return;
    if (!PadMode()) {
        const float fX = PointerX(), fY = PointerY();
        const int iWinner = HitControl(fX, fY);
        m_iRequestedSelection = iWinner;
        if (iWinner != -1 && GetInput().MouseSelectPressed()) {
            OnButton(iWinner);
            m_fTimer = 0.5f;
        }
        return;
    }
    if (m_iRequestedSelection == -1) m_iSelection = -1;
    bool bActed = false;
    if (m_fTimer <= 0.0f) {
        // The seven buttons stand in two rows (0 to 3 over 4 to 6); the first direction held steps the highlight
        // when there is room that way.
        static const struct
        {
            bool (*pfHeld)();
            int iStep;
            bool (*pfRoom)(int);
        } s_steps[] = {{&NavDown, 4, [](int i) { return i < 3; }},
                       {&NavUp, -4, [](int i) { return i > 3; }},
                       {&NavRight, 1, [](int i) { return i < 6; }},
                       {&NavLeft, -1, [](int i) { return i > 0; }}};
        int& s = m_iRequestedSelection;
        // A held direction ends the search even when there is no room, and blocks the select press
        // for this frame. From no selection (-1) Down gives 3 and Right gives 0; from 2 Down gives
        // 6, and from 3 Right goes on to 4 in the lower row.
        for (const auto& step : s_steps) {
            if (!step.pfHeld()) continue;
            bActed = true;
            if (step.pfRoom(s)) {
                s += step.iStep;
                m_fTimer = 0.25f;
            }
            break;
        }
    }
    if (!bActed && AnySelectPressed()) {
        if (m_iRequestedSelection == -1) {
            m_iRequestedSelection = 0;
            OnSelect(0);
        }
        OnButton(m_iRequestedSelection);
    }
    if (m_iRequestedSelection != m_iSelection) OnSelect(m_iRequestedSelection);
}

void Halvix_MiniHack::OnSelect(int iIndex)
{
    const HackKeys& k = HackKeys::Get();
    if (iIndex < 0 || iIndex >= BUTTON_COUNT) {
        HideElement(k.hilite);
        return;
    }
    ShowElement(k.hilite);
    char ac[8];
    std::snprintf(ac, sizeof(ac), "POS%02d", iIndex + 1);
    StillAt(k.hilite, ac);
}

void Halvix_MiniHack::ShowGlyphRotation(int iButton)
{
    const HackKeys& k = HackKeys::Get();
    const float fAngle = static_cast<float>(m_aButtons[iButton].m_uiRotation) * kHalfPi;
    SetRotation(k.target, fAngle);
    SetRotation(k.glyph[iButton], fAngle);
}

void Halvix_MiniHack::OnButton(int iIndex)
{
    if (iIndex < 0 || iIndex >= BUTTON_COUNT) return;
    const HackKeys& k = HackKeys::Get();
    PlayOnce(k.glow[iIndex], k.pressStart, k.pressEnd, 0);
    // The first press on a button only selects it, with the rotation it had; a press on the
    // selected one turns it. The mask wraps the quarter turns, so 3 goes back to 0.
    if (iIndex == m_iSelectedButton) {
        PlaySound(SOUND_ROTATE, true);
        m_aButtons[iIndex].m_uiRotation = (m_aButtons[iIndex].m_uiRotation + 1) & 3;
    } else {
        PlaySound(SOUND_GLYPH_SELECT, true);
        m_iSelectedButton = iIndex;
        ShowElement(k.target);
        OnSelect(iIndex);
        ToolSetTextureByHash(k.target, k.texture[m_aButtons[iIndex].m_uiGlyph]);
    }
    ShowGlyphRotation(iIndex);
}

void Halvix_MiniHack::UpdateRunning()
{
    const HackKeys& k = HackKeys::Get();
    // The stream's hum runs for as long as glyphs stream. The bank marks it to start again as it ends, but a
    // bank sound plays through a fresh instance that does not carry the mark: played once it hummed for its first
    // second, and the rest of the game was silent between the presses.
    PlaySound(SOUND_STREAM, false);
    if (m_iSelectedButton == -1) {
        HideElement(k.target);
        if (m_iRequestedSelection == -1 || !PadMode()) HideElement(k.hilite);
    }
    // Resting slots keep a progress of 0 and drop out at the test against 1. A landing clears the
    // slot before it is judged, and with no button selected it counts as a mismatch.
    for (StreamSlot& s : m_aStream) {
        if (s.m_bActive) s.m_fProgress += s.m_fSpeed * m_fFrameStep;
        if (s.m_fProgress < 1.0f) continue;
        s.m_bActive = 0;
        s.m_fProgress = 0.0f;
        const bool bMatch = m_iSelectedButton >= 0 && m_aButtons[m_iSelectedButton].m_uiGlyph == s.m_uiGlyph &&
                            m_aButtons[m_iSelectedButton].m_uiRotation == s.m_uiRotation;
        if (bMatch) {
            PlaySound(SOUND_SIGNAL_UP, false);
            PlayOnce(k.area, "CORRECT_START", "CORRECT_END", 1);
            PlaySound(SOUND_MATCH, false);
        } else {
            PlayOnce(k.area, "WRONG_START", "WRONG_END", 1);
            PlayOnce(k.target, "KEYFRAME_1", "KEYFRAME_3", 1);
            --m_iNumLives;
            PlaySound(SOUND_NO_MATCH, false);
        }
    }
    // Lives are tested before the win, so a last glyph that costs the last life loses the game.
    if (m_iNumLives < 1) {
        Fail();
        return;
    }
    if (m_iNumStarted < m_iNumGlyphs) {
        if (m_fSpawnTimer <= 0.0f) {
            const int c = m_iNumStarted;
            // Slots are used in turn, so the eighth glyph (c = 7) takes slot 0 again and the track
            // carries seven glyphs at most.
            StreamSlot& s = m_aStream[c % SLOT_COUNT];
            m_fSpawnTimer = m_fSpawnInterval;
            // The sequence names a button and the glyph is read from it, so a coming glyph can be
            // found on the panel.
            s.m_uiGlyph = m_aButtons[m_Sequence[static_cast<size_t>(c)]].m_uiGlyph;
            s.m_uiRotation = Rand() % 4;
            s.m_bActive = 1;
            s.m_fSpeed = m_fGlyphSpeed;
            ToolSetTextureByHash(s.m_uiElement, k.texture[s.m_uiGlyph]);
            m_iNumStarted = c + 1;
            // The gap shrinks in equal steps from m_fMaxDelay towards m_fMinDelay. The timer was
            // loaded above with the previous value: with 4 glyphs and delays of 8 and 2, the gaps
            // between glyphs are 8, 6.5 and 5.
            m_fSpawnInterval = m_fMaxDelay - (m_fMaxDelay - m_fMinDelay) * static_cast<float>(c + 1) /
                                                 static_cast<float>(m_iNumGlyphs);
        }
    } else if (!m_aStream[(m_iNumStarted - 1) % SLOT_COUNT].m_bActive) {
        Succeed();
        return;
    }
    m_fSpawnTimer -= m_fFrameStep;
    SetPointerHand(m_iRequestedSelection != -1);
    const int n = m_iNumGlyphs;
    const int s = m_iNumStarted;
    // A glyph is worth 100 / n, earned as it travels, in whole numbers. With 4 glyphs, the third
    // one half way gives p = 200 / 4 = 50 and q = 50, so 50 + 12 = 62.
    const int p = (s * 100 - 100) / n;
    int q = 0;
    if (s > 0) {
        const StreamSlot& last = m_aStream[(s - 1) % SLOT_COUNT];
        if (last.m_bActive) {
            q = static_cast<int>(last.m_fProgress * 100.0f);
            if (q > 100) q = 100;
        } else {
            q = 100;
        }
    }
    float fPercent = static_cast<float>(p + q / n);
    if (fPercent < m_fShownPercent) fPercent = m_fShownPercent;
    m_fPercent = fPercent;
}

void Halvix_MiniHack::Update()
{
    VnAdventureGame_MiniGameBase::Update();
    if (!IsLoaded()) return;
    const HackKeys& k = HackKeys::Get();
    for (const StreamSlot& s : m_aStream) {
        if (!s.m_uiElement) continue;
        CObjectEntry* pEntry = ToolFindObjectByHash(s.m_uiElement);
        if (!pEntry) continue;
        // Only a glyph on its way is drawn. A slot at rest sits at the track's start with the last glyph it
        // carried (or the package's first glyph, unturned), where it read as the coming glyph, or covered it.
        const bool bShow = s.m_bActive != 0;
        if (pEntry->m_bShown != bShow) {
            if (bShow)
                pEntry->Show(false);
            else
                pEntry->Hide(false);
        }
        if (SiffKeyFrame* pState = pEntry->EditState()) {
            // The layout is 1280 wide and the state takes a fraction of it: a glyph runs from x
            // 870 at progress 0 to 379 at progress 1.
            pState->fX = (s.m_fProgress * -491.0f + 870.0f) / 1280.0f;
            pState->fRotation = static_cast<float>(s.m_uiRotation) * kHalfPi;
            pEntry->OnStateChanged();
        }
    }
    const float c = m_fPercent;
    const float s = m_fShownPercent;
    // The meter keeps up with the percentage while it plays: a band passed meanwhile is not played afterwards.
    m_fShownPercent = c;
    if (!IsFinished(k.pips)) return;
    // d picks the label to play to, and stays -1 when the band has not changed. Going from 8 to 12
    // gives band 1 and d = 1 ("01_END"), 35 gives d = 5 ("03_END"), 100 gives 19, and falling
    // below 10 gives 0 ("01_START").
    int d = -1;
    if (c >= 100.0f && s < 100.0f) {
        d = 19;
    } else if (c >= 10.0f && c < 100.0f) {
        const int band = static_cast<int>(c / 10.0f);
        if (!(s >= static_cast<float>(band * 10) && s < static_cast<float>(band * 10 + 10))) d = 2 * band - 1;
    } else if (c >= 0.0f && c < 10.0f && s >= 10.0f) {
        d = 0;
    }
    if (d >= 0) {
        // Plays from the label reached last, so a jump over several bands shows as one sweep, and
        // a falling percentage is played from a later label to an earlier one.
        PlayOnce(k.pips, k.pip[m_uiPipLabel], k.pip[d], 1);
        m_uiPipLabel = d;
    }
}

void Halvix_MiniHack::Succeed()
{
    StopSound(SOUND_STREAM);
    PlaySound(SOUND_SUCCESS, false);
    PlayOnce(HackKeys::Get().light, "WIN_START", "WIN_END", 1);
    VnAdventureGame_MiniGameBase::Succeed();
}

void Halvix_MiniHack::Fail()
{
    StopSound(SOUND_STREAM);
    PlaySound(SOUND_LOSE, false);
    PlayOnce(HackKeys::Get().light, "ALARM_START", "LOOP_START", 1);
    VnAdventureGame_MiniGameBase::Fail();
}

void Halvix_MiniHack::OnRunEnded()
{
    for (StreamSlot& s : m_aStream) s.m_fProgress = 0.0f;
    SetPointerHand(false);
}

void Halvix_MiniHack::UpdateFinishing()
{
    const HackKeys& k = HackKeys::Get();
    // The hit or miss at the target plays out first. After that the percentage moves by 10 each
    // time the pips are at rest, and Update plays the band this reaches: 99 becomes 109, which
    // fills the meter; 62 falls through 52 and so on to 2 and ends at -8.
    if (!IsFinished(k.area)) return;
    if (m_iResult == MINIGAME_RESULT_SUCCESS) {
        if (m_fPercent < 100.0f) {
            if (IsFinished(k.pips)) m_fPercent += 10.0f;
        } else if (IsFinished(k.light) && IsFinished(k.pips)) {
            m_iPhase = MINIGAME_PHASE_RESULT;
        }
    } else if (m_iResult == MINIGAME_RESULT_FAILURE) {
        if (IsFinished(k.light)) PlayOnce(k.light, "LOOP_START", "LOOP_END", 1);
        if (m_fPercent > 0.0f) {
            if (IsFinished(k.pips)) m_fPercent -= 10.0f;
        } else {
            m_iPhase = MINIGAME_PHASE_RESULT;
        }
    } else {
        m_iPhase = MINIGAME_PHASE_RESULT;
    }
}

void Halvix_MiniHack::Close()
{
    // Start sets m_uiPipLabel back to 0, the first label, so the meter has to be rewound to match.
    ToolSetAnimPosByHash(HackKeys::Get().pips, 0, 0, 0.0f);
    VnAdventureGame_MiniGameBase::Close();
}
