/*
 * Turns two rings of molecules past a small ring of catalysts that the player rotates in steps of
 * 45 degrees; a molecule that meets a catalyst takes its colour, and the game is won when the
 * colour counts satisfy the rules. Presets and target setters write to m_pStartRings, and Start
 * copies these to m_pRings, which the run changes. m_uiMoleculeState steers a run: 1 while the
 * molecules appear, 2 while contacts count, 3 after an explosion that ends in Fail. Setup has to
 * come before the setters, because it builds the slots they write to.
 */
#include "game/minigames/Halvix_MiniNano.h"

#include <cmath>
#include <cstdio>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/log/VnLog.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
constexpr float kDegrees = 0.017453292f;

struct NanoKeys
{
    static const NanoKeys& Get() { return VnScreenKeysOnce<NanoKeys>(); }
    uint32_t buttons[2], rings[2], mol[2][12], tmol[2][12], catalysts, catalyst[8], cat[8], target[3];
    uint32_t rule[3], ruleMol[3][3], ruleIcon[3][2], centre[3], env, bars[4], ambient[15];
    uint32_t molTexture[7], catTexture[7], bomb, opTexture[7], pos[9];
    NanoKeys()
    {
        buttons[0] = TolvarHash("MINIGAME_NANO\\BTN_TOP");
        buttons[1] = TolvarHash("MINIGAME_NANO\\BTN_BTM");
        for (int r = 0; r < 2; ++r) {
            rings[r] = VnHashNumbered("MINIGAME_NANO\\RING%02d", r + 1);
            for (int s = 0; s < 12; ++s) {
                mol[r][s] = VnHashNumbered("MINIGAME_NANO\\MOL_%d%02d", r + 1, s + 1);
                tmol[r][s] = VnHashNumbered("MINIGAME_NANO\\TMOL_%d%02d", r + 1, s + 1);
            }
        }
        catalysts = TolvarHash("MINIGAME_NANO\\CATALYSTS");
        for (int k = 0; k < 8; ++k) {
            catalyst[k] = VnHashNumbered("MINIGAME_NANO\\CATALYST%02d", k + 1);
            cat[k] = VnHashNumbered("MINIGAME_NANO\\CAT%02d", k + 1);
        }
        for (int i = 0; i < 3; ++i) {
            target[i] = VnHashNumbered("MINIGAME_NANO\\CAT_TARGET%02d", i + 1);
            rule[i] = VnHashNumbered("MINIGAME_NANO\\RULE%02d", i + 1);
            for (int j = 0; j < 3; ++j) {
                ruleMol[i][j] = VnHashNumbered("MINIGAME_NANO\\RULE%02d_MOL%02d", i + 1, j + 1);
            }
            for (int j = 0; j < 2; ++j) {
                ruleIcon[i][j] = VnHashNumbered("MINIGAME_NANO\\RULE%02d_ICON%02d", i + 1, j + 1);
            }
        }
        const char* const apcCentre[3] = {"MINIGAME_NANO\\CENTREMOL_06", "MINIGAME_NANO\\CENTREMOL_08",
                                          "MINIGAME_NANO\\CENTREMOL_10"};
        for (int i = 0; i < 3; ++i) centre[i] = TolvarHash(apcCentre[i]);
        env = TolvarHash("MINIGAME_NANO\\ENV_BG");
        for (int i = 0; i < 4; ++i) {
            bars[i] = VnHashNumbered("MINIGAME_NANO\\ANIMBAR_SET%02d", i + 1);
        }
        const char* const apcAmbient[4] = {"MINIGAME_NANO\\CHIPS_RIGHT", "MINIGAME_NANO\\CHIPS_LEFT",
                                           "MINIGAME_NANO\\BTM_DOTS", "MINIGAME_NANO\\METRAMANLOGO"};
        for (int i = 0; i < 4; ++i) ambient[i] = TolvarHash(apcAmbient[i]);
        for (int i = 0; i < 11; ++i) {
            ambient[4 + i] = VnHashNumbered("MINIGAME_NANO\\STRINGANIM%02d", i + 1);
        }
        for (int c = 0; c < 7; ++c) {
            molTexture[c] = VnHashNumbered("mol_colour%02d.tga", c + 1);
            catTexture[c] = VnHashNumbered("cat_colour%02d.tga", c + 1);
        }
        bomb = TolvarHash("bomb.tga");
        // The order has to match the operator codes in Compare, since ShowOpening indexes this
        // table with them.
        const char* const apcOps[7] = {
            "nano_rule_none.tga",          "nano_rule_equal.tga", "nano_rule_not_equal.tga", "nano_rule_greater.tga",
            "nano_rule_greater_equal.tga", "nano_rule_less.tga",  "nano_rule_less_equal.tga"};
        for (int i = 0; i < 7; ++i) opTexture[i] = TolvarHash(apcOps[i]);
        for (int i = 0; i < 9; ++i) {
            pos[i] = VnHashNumbered("POS%02d", i + 1);
        }
    }
};

const VnBoundPoint kTopPoly[14] = {{-29.3f, -45.0f}, {-17.5f, -43.9f}, {-0.1f, -25.7f}, {13.9f, -2.0f},
                                   {22.1f, 28.4f},   {22.1f, 53.2f},   {15.8f, 62.8f},  {0.6f, 62.5f},
                                   {-4.2f, 52.0f},   {-5.2f, 27.9f},   {-12.5f, 5.3f},  {-25.0f, -14.7f},
                                   {-35.8f, -24.8f}, {-37.8f, -35.2f}};
const VnBoundPoint kBottomPoly[14] = {{24.5f, -51.9f}, {37.9f, -46.2f}, {39.4f, -35.7f}, {29.9f, -12.7f},
                                      {16.3f, 6.8f},   {-0.6f, 22.9f},  {-34.7f, 39.7f}, {-45.5f, 36.1f},
                                      {-49.2f, 24.4f}, {-46.2f, 15.7f}, {-18.3f, 2.6f},  {-1.4f, -12.2f},
                                      {9.1f, -29.2f},  {14.5f, -44.8f}};

// Codes 1 to 6 compare; 0 and unknown codes hold for any two counts, so such a part never stops a
// rule.
bool Compare(int a, int op, int b)
{
    switch (op) {
    case 1:
        return a == b;
    case 2:
        return a != b;
    case 3:
        return a > b;
    case 4:
        return a >= b;
    case 5:
        return a < b;
    case 6:
        return a <= b;
    default:
        return true;
    }
}

bool ValidColour(int c) { return c >= 0 && c < Halvix_MiniNano::COLOURS; }
bool ValidOperator(int op) { return op >= 0 && op < Halvix_MiniNano::OPERATORS; }
} // namespace

// Slot 0 stands at the top when the angle is 0 and the numbers go clockwise, with y growing
// downwards. On the outer ring slot 3 of 12 is at 90 degrees, at x = 647 + 162 = 809 and y = 367.
void NanoRing::SlotPosition(int k, float& rfX, float& rfY) const
{
    const float a = (m_fAngle + 360.0f / static_cast<float>(m_uiNumSlots) * static_cast<float>(k)) * kDegrees;
    rfX = m_fCentreX + m_fRadius * std::sin(a);
    rfY = m_fCentreY - m_fRadius * std::cos(a);
}

Halvix_MiniNano::Halvix_MiniNano() : VnAdventureGame_MiniGameBase(kKind) {}

void Halvix_MiniNano::MakeRings()
{
    // Fills the live and the start rings alike, with all twelve slots present, so code may index a
    // slot without asking whether it is used. What the target setters wrote before is lost.
    for (int i = 0; i < 2; ++i) {
        for (NanoRing* p : {&m_pRings[i], &m_pStartRings[i]}) {
            *p = NanoRing();
            p->m_uiNumSlots = MOLECULES;
            p->m_pSlots.assign(MOLECULES, NanoSlot());
            p->m_fRadius = i == 0 ? 162.0f : 130.0f;
            p->m_fCentreX = 647.0f;
            p->m_fCentreY = 367.0f;
        }
    }
}

void Halvix_MiniNano::Setup()
{
    SetUpScene("/TolvarTool/MiniGames/Nano/Nano", "MINIGAME_NANO");
    const NanoKeys& k = NanoKeys::Get();
    AllocControls(2);
    const float afX[2] = {943.8f, 920.6f}, afY[2] = {177.3f, 304.5f};
    for (int i = 0; i < 2; ++i) {
        auto* p =
            new UI_Button(k.buttons[i], TolvarHash("PRESS_START"), TolvarHash("PRESS_END"), TolvarHash("PRESS_END"));
        PlaceControl(i, p, afX[i], afY[i], new VnAdventureGame_TolvarBoundPoly(i == 0 ? kTopPoly : kBottomPoly));
    }
    m_CatalystRing = NanoRing();
    m_CatalystRing.m_uiNumSlots = CATALYSTS;
    m_CatalystRing.m_pSlots.assign(CATALYSTS, NanoSlot());
    // Colours 0 to 2 come up twice as often as 3 to 6.
    for (NanoSlot& s : m_CatalystRing.m_pSlots) s.m_uiColour = (Rand() % 10) % 7;
    // The sizes make the rings meet in three places. With radius 77 around (792, 222), a catalyst
    // at 180 or 270 degrees is about 160 from the molecules' centre (647, 367), close to the outer
    // ring's 162; one at 225 degrees is about 128 from it, close to the inner ring's 130. A change
    // of radius or centre has to keep these gaps under the 3 units UpdateRunning allows.
    m_CatalystRing.m_fRadius = 77.0f;
    m_CatalystRing.m_fCentreX = 792.0f;
    m_CatalystRing.m_fCentreY = 222.0f;
    MakeRings();
    m_fResultDelay = 0.0f;
}

void Halvix_MiniNano::Release()
{
    m_CatalystRing.m_pSlots.clear();
    m_CatalystRing.m_uiNumSlots = 0;
    for (int i = 0; i < 2; ++i) {
        m_pRings[i] = NanoRing();
        m_pStartRings[i] = NanoRing();
    }
    VnAdventureGame_TolvarBase::Release();
}

void Halvix_MiniNano::Start()
{
    VnAdventureGame_MiniGameBase::Start();
    m_iRequestedSelection = m_iSelection = 0;
    for (int i = 0; i < 2; ++i) {
        // A fresh copy brings back the colours that reactions changed, so each start begins from
        // the layout that was set. Clearing m_bTouching lets the first contact react.
        m_pRings[i] = m_pStartRings[i];
        m_pRings[i].m_fAngle = 0.0f;
        for (NanoSlot& s : m_pRings[i].m_pSlots) s.m_bTouching = 0;
    }
    m_CatalystRing.m_fAngle = 0.0f;
    m_CatalystRing.m_bActive = 1;
    const NanoKeys& k = NanoKeys::Get();
    ToolSetAnimPosByHash(k.catalysts, 0, 0, 0.0f);
    for (uint32_t ui : k.target) ToolSetAnimPosByHash(ui, 0, 0, 0.0f);
    PlaySound(SOUND_AMBIENCE, true);
}

void Halvix_MiniNano::ShowOpening()
{
    const NanoKeys& k = NanoKeys::Get();
    for (uint32_t ui : k.target) ShowElement(ui);
    const int n = static_cast<int>(m_Conditions.size());
    // A rule's part shows its picture; a part the rule leaves out (0) stays clear.
    const auto showPart = [](uint32_t uiElement, const uint32_t* puiTextures, int iValue) {
        if (iValue != 0) ToolSetTextureByHash(uiElement, puiTextures[iValue]);
        SetAlpha(uiElement, iValue != 0 ? 255 : 0);
    };
    // Three rows are drawn and unused ones are faded out. RulesHold tests the whole list,
    // including a condition beyond the third that has no row.
    for (int r = 0; r < 3; ++r) {
        const bool bRow = r < n;
        SetAlpha(k.rule[r], bRow ? 255 : 0);
        const NanoCondition* p = bRow ? &m_Conditions[static_cast<size_t>(r)] : nullptr;
        const int aiColours[3] = {p ? p->m_iColourA : 0, p ? p->m_iColourB : 0, p ? p->m_iColourC : 0};
        for (int j = 0; j < 3; ++j) showPart(k.ruleMol[r][j], k.molTexture, aiColours[j]);
        const int aiOps[2] = {p ? p->m_iOperator1 : 0, p ? p->m_iOperator2 : 0};
        for (int j = 0; j < 2; ++j) showPart(k.ruleIcon[r][j], k.opTexture, aiOps[j]);
    }
    // Set as the molecules' entry animations start: UpdateRunning goes on to state 2 when these
    // have ended.
    m_uiMoleculeState = 1;
    for (int r = 0; r < 2; ++r) {
        if (!m_pRings[r].m_bActive) continue;
        for (int s = 0; s < m_pRings[r].m_uiNumSlots; ++s)
            if (m_pRings[r].m_pSlots[static_cast<size_t>(s)].m_bActive)
                PlayOnce(k.mol[r][s], "ANIMIN_START", "ANIMIN_END");
    }
    for (int i = 0; i < 3; ++i) {
        const uint32_t uiKey = TolvarHash(i == m_uiDifficulty ? "ON" : "OFF");
        ToolSetAnimPosByHash(k.centre[i], uiKey, uiKey, 1.0f);
    }
    StillAt(k.env, m_uiEnvironment == 1 ? "BG_METRA" : "BG_LAB");
}

void Halvix_MiniNano::RunningTick()
{
    if (!PadMode()) {
        m_iRequestedSelection = HitControl(PointerX(), PointerY());
    } else {
        // The pointer leaves -1 when it is over nothing, so a change to the pad has to pick a
        // button first.
        if (m_iRequestedSelection == -1) {
            m_iRequestedSelection = 0;
            OnSelect(0);
        }
        if (m_fTimer <= 0.0f) {
            if (NavDown() && m_iRequestedSelection == 0) {
                m_iRequestedSelection = 1;
                m_fTimer = 0.5f;
            } else if (NavUp() && m_iRequestedSelection == 1) {
                m_iRequestedSelection = 0;
                m_fTimer = 0.5f;
            }
        }
    }
    PressSelection();
}

void Halvix_MiniNano::OnSelect(int iIndex)
{
    if (iIndex >= 0 && iIndex < 2) PlayOnce(NanoKeys::Get().buttons[iIndex], "BTN_OFF", "BTN_ON");
}

void Halvix_MiniNano::OnDeselect(int iIndex)
{
    if (iIndex >= 0 && iIndex < 2) PlayOnce(NanoKeys::Get().buttons[iIndex], "BTN_ON", "BTN_OFF");
}

void Halvix_MiniNano::OnButton(int iIndex)
{
    if (iIndex != 0 && iIndex != 1) return;
    TurnCatalysts(iIndex == 0 ? -45.0f : 45.0f);
    PlayOnce(NanoKeys::Get().buttons[iIndex], "PRESS_START", "PRESS_END");
}

void Halvix_MiniNano::TurnCatalysts(float fDegrees)
{
    const float fOld = m_CatalystRing.m_fAngle;
    float fNew = fOld + fDegrees;
    // The angle stays within 0 and 360, and both ends occur: 315 + 45 stays 360, while 360 + 45
    // becomes 45 and 0 - 45 becomes 315.
    if (fNew > 360.0f) fNew -= 360.0f;
    if (fNew < 0.0f) fNew += 360.0f;
    m_CatalystRing.m_fAngle = fNew;
    int iFrom = static_cast<int>(fOld / 45.0f);
    const int iTo = static_cast<int>(fNew / 45.0f);
    // The short way through "POS01"/"POS09", which show the same position.
    if (iFrom == 8 && iTo == 1) iFrom = 0;
    // Turning back from 0 gives the indices 0 and 7; starting from 8 instead plays one step rather
    // than seven.
    if (iFrom == 0 && iTo == 7) iFrom = 8;
    PlaySound(SOUND_MOLECULE_BLIP, true);
    const NanoKeys& k = NanoKeys::Get();
    PlayOnce(k.catalysts, k.pos[iFrom], k.pos[iTo]);
}

void Halvix_MiniNano::React(int iRing, int iSlot, int iCatalyst)
{
    const NanoKeys& k = NanoKeys::Get();
    PlaySound(SOUND_MOLECULE_BLIP3, true);
    // p is the place of the catalyst in steps of 45 degrees from the top; catalyst 3 at angle 90
    // is at 3 + 2 = 5. The modulo also turns an angle of 360 (8 steps) into 0. Markers exist for
    // 4, 5 and 6, the places where the rings meet.
    const int p = (iCatalyst + static_cast<int>(m_CatalystRing.m_fAngle / 45.0f)) % 8;
    const uint32_t uiMarker = p == 4 ? k.target[2] : (p == 5 ? k.target[1] : (p == 6 ? k.target[0] : 0));
    NanoSlot& molecule = m_pRings[iRing].m_pSlots[static_cast<size_t>(iSlot)];
    const NanoSlot& catalyst = m_CatalystRing.m_pSlots[static_cast<size_t>(iCatalyst)];
    // A volatile slot on either side ends the run. Switching the catalyst ring off stops further
    // contacts, and state 3 lets UpdateRunning call Fail after the explosion has played.
    if (molecule.m_bVolatile || catalyst.m_bVolatile) {
        m_uiMoleculeState = 3;
        m_CatalystRing.m_bActive = 0;
        if (uiMarker) PlayOnce(uiMarker, "TURNRED_START", "TURNRED_END");
        for (int r = 0; r < 2; ++r)
            for (int s = 0; s < MOLECULES; ++s) PlayOnce(k.mol[r][s], "EXPLODE_START", "EXPLODE_END");
        return;
    }
    if (uiMarker) PlayOnce(uiMarker, "FLASH_START", "FLASH_END");
    molecule.m_uiColour = catalyst.m_uiColour;
}

int Halvix_MiniNano::CountColour(int iColour) const
{
    int n = 0;
    // Adds the 0 or 1 of the test over both rings. Empty slots and volatile molecules are left
    // out, though they hold a colour.
    for (const NanoRing& ring : m_pRings)
        for (const NanoSlot& s : ring.m_pSlots) n += s.m_bActive && !s.m_bVolatile && s.m_uiColour == iColour;
    return n;
}

bool Halvix_MiniNano::RulesHold() const
{
    // Without this, a game with no rules would be won on its first running frame.
    if (m_Conditions.empty()) return false;
    for (const NanoCondition& c : m_Conditions) {
        // The conditions must all hold. A second operator chains onto the first: {4, 6, 3, 3, 3}
        // asks for more of colour 4 than of 6, and more of 6 than of 3.
        if (!Compare(CountColour(c.m_iColourA), c.m_iOperator1, CountColour(c.m_iColourB))) return false;
        if (c.m_iOperator2 != 0 && !Compare(CountColour(c.m_iColourB), c.m_iOperator2, CountColour(c.m_iColourC)))
            return false;
    }
    return true;
}

void Halvix_MiniNano::UpdateRunning()
{
    const NanoKeys& k = NanoKeys::Get();
    for (uint32_t ui : k.bars)
        if (IsFinished(ui))
            SceneManager::GetInstance().PlayAnimByHash(ui, TolvarHash("LOOP_START"), TolvarHash("LOOP_END"),
                                                       TolvarHash("LOOP_START"), 0, 1, true);
    for (uint32_t ui : k.ambient)
        if (IsFinished(ui)) PlayOnce(ui, "LOOP_START", "LOOP_END");
    if (Rand() % 200 == 0) PlaySound(SOUND_BEEP1 + Rand() % 3, false);
    // States 1 and 3 both wait for the molecules' animations to end; the wait leads from appearing
    // to play, or from the explosion to Fail.
    if (m_uiMoleculeState != 2) {
        bool bAnimating = false;
        for (int r = 0; r < 2; ++r)
            for (int s = 0; s < m_pRings[r].m_uiNumSlots && m_pRings[r].m_bActive; ++s)
                if (!IsFinished(k.mol[r][s])) bAnimating = true;
        if (!bAnimating) {
            if (m_uiMoleculeState == 1) {
                m_uiMoleculeState = 2;
            } else if (m_uiMoleculeState == 3) {
                Fail();
                return;
            }
        }
    }
    // m_fAngle holds the new angle as soon as a button is pressed, so contacts wait until the
    // picture has caught up; otherwise molecules would react with catalysts not yet seen there.
    if (IsFinished(k.catalysts) && m_uiMoleculeState == 2) {
        for (int r = 0; r < 2; ++r) {
            NanoRing& ring = m_pRings[r];
            for (int j = 0; j < ring.m_uiNumSlots; ++j) {
                NanoSlot& slot = ring.m_pSlots[static_cast<size_t>(j)];
                if (!slot.m_bActive) continue;
                float fX, fY;
                ring.SlotPosition(j, fX, fY);
                bool bContact = false;
                for (int c = 0; m_CatalystRing.m_bActive && c < CATALYSTS && !bContact; ++c) {
                    if (!m_CatalystRing.m_pSlots[static_cast<size_t>(c)].m_bActive) continue;
                    float fCX, fCY;
                    m_CatalystRing.SlotPosition(c, fCX, fCY);
                    // The squared distance is compared, so 9 means 3 units. A molecule moves in
                    // steps, about 1.4 units a frame at 0.5 degrees on radius 162, and the step
                    // has to stay small against this reach for contacts to be noticed.
                    if ((fCX - fX) * (fCX - fX) + (fCY - fY) * (fCY - fY) <= 9.0f) {
                        bContact = true;
                        // Reacts on the frame the contact begins. A molecule can stay in reach for
                        // several frames and would otherwise repeat the sound and flash; it has to
                        // leave the reach before it can react again.
                        if (!slot.m_bTouching) React(r, j, c);
                    }
                }
                slot.m_bTouching = bContact ? 1 : 0;
                if (m_uiMoleculeState == 3) break;
            }
        }
    }
    // Tested after the reactions of the frame, so a start layout has to leave some rule unmet.
    // Easy begins with one molecule of colour 4 and two of 6, where its rule wants more 4 than 6.
    if (RulesHold()) Succeed();
}

void Halvix_MiniNano::Update()
{
    VnAdventureGame_MiniGameBase::Update();
    if (m_CatalystRing.m_uiNumSlots == 0) return;
    const NanoKeys& k = NanoKeys::Get();
    if (!m_CatalystRing.m_bActive) {
        HideElement(k.catalysts);
    } else {
        ShowElement(k.catalysts);
        for (int c = 0; c < CATALYSTS; ++c) {
            const NanoSlot& s = m_CatalystRing.m_pSlots[static_cast<size_t>(c)];
            if (s.m_bActive)
                ShowElement(k.catalyst[c]);
            else
                HideElement(k.catalyst[c]);
            ToolSetTextureByHash(k.cat[c], k.catTexture[s.m_uiColour % COLOURS]);
        }
    }
    for (int r = 0; r < 2; ++r) {
        NanoRing& ring = m_pRings[r];
        if (!ring.m_bActive) {
            HideElement(k.rings[r]);
            continue;
        }
        ShowElement(k.rings[r]);
        SetRotation(k.rings[r], ring.m_fAngle * kDegrees);
        // Rings turn in state 2 of the running phase, so they stand still while molecules appear
        // or explode. The step is in degrees per call and the sign gives the direction, positive
        // being clockwise.
        if (m_uiMoleculeState == 2 && m_iPhase == MINIGAME_PHASE_RUNNING) ring.m_fAngle += ring.m_fSpeed;
        for (int s = 0; s < ring.m_uiNumSlots; ++s) {
            const NanoSlot& slot = ring.m_pSlots[static_cast<size_t>(s)];
            if (slot.m_bActive)
                ShowElement(k.mol[r][s]);
            else
                HideElement(k.mol[r][s]);
            if (slot.m_bVolatile) {
                ToolSetTextureByHash(k.tmol[r][s], k.bomb);
                // The state test keeps the flashing away from the entry and explosion animations,
                // whose end UpdateRunning waits for; a loop restarted here would hold that up.
                if (m_uiMoleculeState == 2 && IsFinished(k.mol[r][s]))
                    PlayOnce(k.mol[r][s], "FLASHLOOP_START", "FLASHLOOP_END");
            } else {
                ToolSetTextureByHash(k.tmol[r][s], k.molTexture[slot.m_uiColour % COLOURS]);
            }
            // Turns the picture back by the ring's angle, so it stays upright while it travels
            // round.
            SetRotation(k.tmol[r][s], -ring.m_fAngle * kDegrees);
        }
    }
    SetPointerHand(m_iRequestedSelection != -1 && m_iPhase == MINIGAME_PHASE_RUNNING && !PadMode());
}

void Halvix_MiniNano::Succeed()
{
    const NanoKeys& k = NanoKeys::Get();
    PlayOnce(k.centre[m_uiDifficulty], "COMPLETE_START", "COMPLETE_END");
    VnAdventureGame_MiniGameBase::Succeed();
    for (uint32_t ui : k.target) HideElement(ui);
    m_CatalystRing.m_bActive = 0;
}

void Halvix_MiniNano::UpdateFinishing()
{
    const NanoKeys& k = NanoKeys::Get();
    if (m_iResult == MINIGAME_RESULT_SUCCESS) {
        const uint32_t uiCentre = k.centre[m_uiDifficulty];
        if (!IsFinished(uiCentre)) {
            // The blips follow the success animation's frames.
            if (CObjectEntry* p = ToolFindObjectByHash(uiCentre)) {
                const SiffKeyFrame* pState = p->EditState();
                const int iFrame = pState ? static_cast<int>(pState->uiFrame) : -1;
                // Blips fall on frames 45, 60, 75, 90 and 105, giving sounds 0 to 4 after
                // SOUND_BLIP1. A missing state gives frame -1, which the range test drops.
                const int iBlip = (iFrame - 45) / 15;
                if (iFrame >= 45 && iFrame <= 105 && (iFrame - 45) % 15 == 0) PlaySound(SOUND_BLIP1 + iBlip, false);
            }
            return;
        }
        PlaySound(SOUND_SUCCESS, false);
        PlayOnce(uiCentre, "LOOP_START", "LOOP_END");
    }
    m_iPhase = MINIGAME_PHASE_RESULT;
    m_fResultDelay = 3.0f;
}

void Halvix_MiniNano::UpdateResult()
{
    if (ResultDelayRunning()) return;
    ReportResult();
    if (m_iResult == MINIGAME_RESULT_SUCCESS) {
        const uint32_t uiCentre = NanoKeys::Get().centre[m_uiDifficulty];
        if (!IsFinished(uiCentre)) return;
        PlayOnce(uiCentre, "LOOP_START", "LOOP_END");
    }
    RetryOrClose();
}

// --- conditions, presets and the script's methods ---

int Halvix_MiniNano::AppendCondition(const NanoCondition& condition)
{
    m_Conditions.push_back(condition);
    return static_cast<int>(m_Conditions.size()) - 1;
}

// Operator 0 marks the second comparison as absent; its colour 0 is then drawn clear and not
// counted.
bool Halvix_MiniNano::AddSingleCondition(int a, int op, int b) { return AddDoubleCondition(a, op, b, 0, 0); }

bool Halvix_MiniNano::AddDoubleCondition(int a, int op1, int b, int op2, int c)
{
    // ShowOpening uses these values as texture indices, so one outside the tables must not get
    // into the list.
    if (!ValidColour(a) || !ValidColour(b) || !ValidColour(c) || !ValidOperator(op1) || !ValidOperator(op2)) {
        VnLog("Halvix_MiniNano: a condition's colours are 0 to 6 and its operators 0 to 6; ignored");
        return false;
    }
    AppendCondition(NanoCondition{a, b, c, op1, op2});
    return true;
}

// A slot of -1 passes, for the speed methods that concern a whole ring. Methods that index a slot
// must therefore refuse negative values themselves, as they do with their own test of s.
bool Halvix_MiniNano::CheckSlot(int r, int s, const char* pcMethod) const
{
    if (!IsSetUp() || r < 0 || r > 1 || s < -1 || s >= MOLECULES) {
        VnLog("Halvix_MiniNano %s: ring %d, slot %d (rings 0-1, slots 0-11, after a preset); ignored", pcMethod, r, s);
        return false;
    }
    return true;
}

int Halvix_MiniNano::GetCatalystColour(int k) const
{
    return IsSetUp() && k >= 0 && k < CATALYSTS ? m_CatalystRing.m_pSlots[static_cast<size_t>(k)].m_uiColour : 0;
}

// Writes to the ring in play, so a change shows at once and lasts over Start, unlike the target
// setters.
bool Halvix_MiniNano::SetCatalystColour(int k, int iColour)
{
    if (!IsSetUp() || k < 0 || k >= CATALYSTS || !ValidColour(iColour)) {
        VnLog("Halvix_MiniNano SetCatalystColour: catalyst %d, colour %d (0-7, 0-6, after a preset); ignored", k,
              iColour);
        return false;
    }
    m_CatalystRing.m_pSlots[static_cast<size_t>(k)].m_uiColour = iColour;
    return true;
}

int Halvix_MiniNano::GetCatalystActive(int k) const
{
    return IsSetUp() && k >= 0 && k < CATALYSTS ? m_CatalystRing.m_pSlots[static_cast<size_t>(k)].m_bActive : 0;
}

bool Halvix_MiniNano::SetCatalystActive(int k, int b)
{
    if (!IsSetUp() || k < 0 || k >= CATALYSTS) {
        VnLog("Halvix_MiniNano SetCatalystActive: catalyst %d (0-7, after a preset); ignored", k);
        return false;
    }
    m_CatalystRing.m_pSlots[static_cast<size_t>(k)].m_bActive = b ? 1 : 0;
    return true;
}

int Halvix_MiniNano::GetTargetColour(int r, int s) const
{
    return CheckSlot(r, s, "GetTargetColour") && s >= 0 ? m_pStartRings[r].m_pSlots[static_cast<size_t>(s)].m_uiColour
                                                        : 0;
}

// Goes to the start rings, so it takes effect at the next Start and not in a run under way.
bool Halvix_MiniNano::SetTargetColour(int r, int s, int iColour)
{
    if (!CheckSlot(r, s, "SetTargetColour") || s < 0 || !ValidColour(iColour)) return false;
    m_pStartRings[r].m_pSlots[static_cast<size_t>(s)].m_uiColour = iColour;
    return true;
}

int Halvix_MiniNano::GetTargetActive(int r, int s) const
{
    return CheckSlot(r, s, "GetTargetActive") && s >= 0 ? m_pStartRings[r].m_pSlots[static_cast<size_t>(s)].m_bActive
                                                        : 0;
}

bool Halvix_MiniNano::SetTargetActive(int r, int s, int b)
{
    if (!CheckSlot(r, s, "SetTargetActive") || s < 0) return false;
    m_pStartRings[r].m_pSlots[static_cast<size_t>(s)].m_bActive = b ? 1 : 0;
    return true;
}

int Halvix_MiniNano::GetTargetVolatile(int r, int s) const
{
    return CheckSlot(r, s, "GetTargetVolatile") && s >= 0
               ? m_pStartRings[r].m_pSlots[static_cast<size_t>(s)].m_bVolatile
               : 0;
}

bool Halvix_MiniNano::SetTargetVolatile(int r, int s, int b)
{
    if (!CheckSlot(r, s, "SetTargetVolatile") || s < 0) return false;
    m_pStartRings[r].m_pSlots[static_cast<size_t>(s)].m_bVolatile = b ? 1 : 0;
    return true;
}

float Halvix_MiniNano::GetTargetSpeed(int r) const
{
    return CheckSlot(r, -1, "GetTargetSpeed") ? m_pStartRings[r].m_fSpeed : 0.0f;
}

bool Halvix_MiniNano::SetTargetSpeed(int r, float f)
{
    // The speed is added to the angle again and again, so an infinite or NaN value would spoil the
    // angle for the rest of the run.
    if (!CheckSlot(r, -1, "SetTargetSpeed") || !std::isfinite(f)) return false;
    m_pStartRings[r].m_fSpeed = f;
    return true;
}

// Replaces the layout from lists: piCatalysts gives slot numbers, piColours the colour of each
// with -1 for leaving it, and each ring entry is a pair of slot and colour. Slots not listed are
// switched off. Indices aren't checked, so the lists have to stay within 0 to 7 for catalysts and
// 0 to 11 for rings. The conditions are cleared here, so a preset appends its own afterwards.
void Halvix_MiniNano::ApplyPreset(int iDifficulty, const int* piCatalysts, const int* piColours, int iCatalysts,
                                  const int (*piRing0)[2], int iRing0, float fSpeed0, const int (*piRing1)[2],
                                  int iRing1, float fSpeed1)
{
    if (!IsSetUp()) Setup();
    m_Conditions.clear();
    m_uiDifficulty = iDifficulty;
    for (NanoSlot& s : m_CatalystRing.m_pSlots) s.m_bActive = 0;
    for (int i = 0; i < iCatalysts; ++i) {
        NanoSlot& s = m_CatalystRing.m_pSlots[static_cast<size_t>(piCatalysts[i])];
        s.m_bActive = 1;
        if (piColours[i] >= 0) s.m_uiColour = piColours[i];
    }
    const int(*apRing[2])[2] = {piRing0, piRing1};
    const int aiCount[2] = {iRing0, iRing1};
    const float afSpeed[2] = {fSpeed0, fSpeed1};
    for (int r = 0; r < 2; ++r) {
        for (NanoSlot& s : m_pStartRings[r].m_pSlots) s.m_bActive = 0;
        for (int i = 0; i < aiCount[r]; ++i) {
            NanoSlot& s = m_pStartRings[r].m_pSlots[static_cast<size_t>(apRing[r][i][0])];
            s.m_bActive = 1;
            s.m_uiColour = apRing[r][i][1];
        }
        m_pStartRings[r].m_fSpeed = afSpeed[r];
    }
}

void Halvix_MiniNano::Easy()
{
    // Catalyst 4 keeps the colour it was set up with.
    const int aiCatalysts[4] = {0, 2, 4, 6}, aiColours[4] = {4, 5, -1, 6};
    const int aiRing0[3][2] = {{1, 3}, {2, 3}, {3, 4}};
    const int aiRing1[3][2] = {{6, 6}, {8, 3}, {10, 6}};
    ApplyPreset(0, aiCatalysts, aiColours, 4, aiRing0, 3, -1.0f, aiRing1, 3, 0.5f);
    m_CatalystRing.m_pSlots[3].m_uiColour = 3;
    // Asks for more of colour 4 than of 6. Three presses of the top button bring the angle from 0
    // to 225, which puts catalyst 0 and its colour 4 at place 5 on the inner ring: one 6
    // recoloured there gives two against one.
    AppendCondition({4, 6, 0, 3, 0});
}

void Halvix_MiniNano::Medium()
{
    const int aiCatalysts[4] = {0, 1, 3, 6}, aiColours[4] = {4, 5, 1, 1};
    const int aiRing0[6][2] = {{0, 2}, {2, 3}, {3, 3}, {5, 5}, {6, 2}, {7, 2}};
    const int aiRing1[5][2] = {{2, 6}, {4, 5}, {5, 6}, {6, 5}, {10, 1}};
    ApplyPreset(1, aiCatalysts, aiColours, 4, aiRing0, 6, 0.6f, aiRing1, 5, -0.6f);
    // Both rules have to hold at once: more of 4 than of 1, and as many of 5 as of 4. The layout
    // starts with none of 4, one of 1 and three of 5.
    AppendCondition({4, 1, 0, 3, 0});
    AppendCondition({5, 4, 0, 1, 0});
}

void Halvix_MiniNano::Hard()
{
    const int aiCatalysts[4] = {0, 3, 4, 6}, aiColours[4] = {4, 3, 6, 1};
    const int aiRing0[5][2] = {{0, 6}, {4, 3}, {6, 2}, {8, 4}, {11, 2}};
    const int aiRing1[6][2] = {{0, 1}, {3, 6}, {6, 4}, {7, 3}, {9, 4}, {10, 6}};
    ApplyPreset(2, aiCatalysts, aiColours, 4, aiRing0, 5, 0.5f, aiRing1, 6, -0.75f);
    // Set after ApplyPreset, which may call Setup and build the rings anew. CountColour leaves
    // this molecule of colour 3 out, and it sits on the inner ring, so an active catalyst at 225
    // degrees as it passes ends the run.
    m_pStartRings[1].m_pSlots[7].m_bVolatile = 1;
    AppendCondition({4, 6, 3, 3, 3});
    AppendCondition({5, 1, 0, 1, 0});
}
