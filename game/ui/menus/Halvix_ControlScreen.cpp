/*
 * Maps control presses to two mouse inversions, a sensitivity step and the tutorials switch.
 * OnButton sends a box to OpenDropdown, and a list row, arrow or segment to a setter after closing
 * any open list. The setters normalise the value, pass it to the game manager's options (the
 * tutorials also to the overlay manager) and redraw. m_iOpenDropdown ties the parts together: it
 * picks the list's rows and keeps the sensitivity arrows from being pressed under the list of box
 * 1. Open reads the values first, and OnIntroStarted then shows them.
 */
#include "game/ui/menus/Halvix_ControlScreen.h"

#include <algorithm>
#include <cstdio>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
// Holds the hashed names of the scene's elements, keys and texts. The arrays of three are indexed
// by box: 0 for invert Y, 1 for invert X, 2 for tutorials.
struct ControlKeys : VnSceneLabels
{
    uint32_t intro[10];
    uint32_t descObjects[7];
    uint32_t descTexts[7];
    uint32_t valueTexts[3] = {TolvarHash("CONTROLS\\DD_STRING_OPT01"), TolvarHash("CONTROLS\\DD_STRING_OPT02"),
                              TolvarHash("CONTROLS\\DD_STRING_OPT04")};
    uint32_t groups[3] = {TolvarHash("CONTROLS\\DROPDOWN_OPT01"), TolvarHash("CONTROLS\\DROPDOWN_OPT02"),
                          TolvarHash("CONTROLS\\DROPDOWN_OPT04")};
    uint32_t arrowsDown[3] = {TolvarHash("CONTROLS\\DD_ARROWDOWN_OPT01_ANIMS"),
                              TolvarHash("CONTROLS\\DD_ARROWDOWN_OPT02_ANIMS"),
                              TolvarHash("CONTROLS\\DD_ARROWDOWN_OPT04_ANIMS")};
    uint32_t arrowsUp[3] = {TolvarHash("CONTROLS\\DD_ARROWUP_OPT01_ANIMS"),
                            TolvarHash("CONTROLS\\DD_ARROWUP_OPT02_ANIMS"),
                            TolvarHash("CONTROLS\\DD_ARROWUP_OPT04_ANIMS")};
    uint32_t boxHilitePos = TolvarHash("CONTROLS\\DROPBOX_HILITE_POS");
    uint32_t boxHilite = TolvarHash("CONTROLS\\DROPBOX_HILITE");
    uint32_t boxLabels[3] = {TolvarHash("OPT01"), TolvarHash("OPT04"), TolvarHash("OPT05")};
    uint32_t itemHilitePos[3] = {TolvarHash("CONTROLS\\DDHILITE01_POS"), TolvarHash("CONTROLS\\DDHILITE02_POS"),
                                 TolvarHash("CONTROLS\\DDHILITE04_POS")};
    uint32_t itemHilite[3] = {TolvarHash("CONTROLS\\DDHILITE01"), TolvarHash("CONTROLS\\DDHILITE02"),
                              TolvarHash("CONTROLS\\DDHILITE04")};
    uint32_t rowLabels[2] = {TolvarHash("OPT01"), TolvarHash("OPT02")};
    uint32_t lights = TolvarHash("CONTROLS\\SETTINGSBAR_OPT03_LIGHTSON");
    // One key for each sensitivity step, named "0" to "5".
    uint32_t lightKeys[6];
    uint32_t arrowLeft = TolvarHash("CONTROLS\\SBAR_ARROWL_OPT03_ANIMS");
    uint32_t arrowRight = TolvarHash("CONTROLS\\SBAR_ARROWR_OPT03_ANIMS");
    uint32_t back = TolvarHash("CONTROLS\\ANIM_OPT08");
    // Two entries for each box in box order, the on row before the off row.
    uint32_t items[6] = {TolvarHash("CONTROLS\\DD_STRING01L_OPT01"), TolvarHash("CONTROLS\\DD_STRING02L_OPT01"),
                         TolvarHash("CONTROLS\\DD_STRING01L_OPT02"), TolvarHash("CONTROLS\\DD_STRING02L_OPT02"),
                         TolvarHash("CONTROLS\\DD_STRING01L_OPT03"), TolvarHash("CONTROLS\\DD_STRING02L_OPT03")};
    uint32_t backLabel = TolvarHash("OPT05");
    ControlKeys() : VnSceneLabels("CONTROLS")
    {
        static const char* const s_apcIntro[10] = {"CONTROLS\\CONTROL_INFO",
                                                   "CONTROLS\\ANIM_OPT01",
                                                   "CONTROLS\\DROPDOWN_OPT01_ANIMS",
                                                   "CONTROLS\\ANIM_OPT02",
                                                   "CONTROLS\\DROPDOWN_OPT02_ANIMS",
                                                   "CONTROLS\\ANIM_OPT03",
                                                   "CONTROLS\\SETTINGSBAR_OPT03_ANIMS",
                                                   "CONTROLS\\ANIM_OPT04",
                                                   "CONTROLS\\DROPDOWN_OPT04_ANIMS",
                                                   "CONTROLS\\ANIM_OPT08"};
        for (int i = 0; i < 10; ++i) intro[i] = TolvarHash(s_apcIntro[i]);
        static const char* const s_apcGroups[7] = {"LOOK",  "MOVE",         "INTERACT", "INVENTORY",
                                                   "PAUSE", "COLLECTIBLES", "DIALOGUE"};
        // Room enough for the longest name built here: CONTROLS\STRING_COLLECTIBLES_CONTROLS has
        // 37 characters and a terminator.
        char ac[64];
        for (int i = 0; i < 7; ++i) {
            // Each group gives an element and the text to put in it: LOOK yields
            // CONTROLS\STRING_LOOK_CONTROLS and PC_LOOK. Both arrays keep the same order, so
            // OnIntroStarted can pair them by index.
            std::snprintf(ac, sizeof(ac), "CONTROLS\\STRING_%s_CONTROLS", s_apcGroups[i]);
            descObjects[i] = TolvarHash(ac);
            std::snprintf(ac, sizeof(ac), "PC_%s", s_apcGroups[i]);
            descTexts[i] = TolvarHash(ac);
        }
        for (int i = 0; i < 6; ++i) {
            std::snprintf(ac, sizeof(ac), "%d", i);
            lightKeys[i] = TolvarHash(ac);
        }
    }
};
constexpr auto ControlKeysOnce = &VnScreenKeysOnce<ControlKeys>;
// The dropdown box a box or item control belongs to; -1 for the others.
int ControlBoxOf(int iIndex)
{
    // The result indexes the arrays of three in ControlKeys and kControlBoxControl, so the
    // numbering must agree with theirs.
    switch (iIndex) {
    case Halvix_ControlScreen::BOX_INVERT_Y:
    case Halvix_ControlScreen::ITEM_INVERT_Y_ON:
    case Halvix_ControlScreen::ITEM_INVERT_Y_OFF:
        return 0;
    case Halvix_ControlScreen::BOX_INVERT_X:
    case Halvix_ControlScreen::ITEM_INVERT_X_ON:
    case Halvix_ControlScreen::ITEM_INVERT_X_OFF:
        return 1;
    case Halvix_ControlScreen::BOX_TUTORIALS:
    case Halvix_ControlScreen::ITEM_TUTORIALS_ON:
    case Halvix_ControlScreen::ITEM_TUTORIALS_OFF:
        return 2;
    default:
        return -1;
    }
}
// A box's on row is its own index + 1 and its off row is + 2. FocusMarkOf and OpenListControls
// compute with these distances, so a box and its rows must stay adjacent in the enum.
constexpr int kControlBoxControl[3] = {Halvix_ControlScreen::BOX_INVERT_Y, Halvix_ControlScreen::BOX_INVERT_X,
                                       Halvix_ControlScreen::BOX_TUTORIALS};
} // namespace

Halvix_ControlScreen::Halvix_ControlScreen() : Halvix_OptionScreen(VnAdventureGame_MenuManager::MENU_CONTROLS, true)
{
    // During construction a virtual call stops at this class; the qualified name makes that plain.
    Halvix_ControlScreen::Setup();
}

void Halvix_ControlScreen::Setup()
{
    const ControlKeys& k = ControlKeysOnce();
    // These values stand until Open reads the owners, and they remain in use where an owner does
    // not exist.
    m_bInvertX = m_bInvertY = 0;
    m_uiSensitivity = 0;
    m_bShowTutorials = 1;
    m_iOpenDropdown = -1;
    SetUpScreen("Data/Common/TolvarTool/Controls/Controls", k.scene, k.title, k.flashes,
                {std::begin(k.intro), std::end(k.intro)}, {52, 64, 72, 80, 88, 96, 102, 108, 114},
                VnAdventureGame_MenuManager::MENU_OPTIONS);
    // Done before the MakeButton calls, which address the slots by index.
    AllocControls(CONTROL_COUNT);
    // A box has no press animation: its list group has only the open and closed keys (a press asked there for
    // key frames it does not have, three messages a click), and opening the list answers the click.
    MakeButton(BOX_INVERT_Y, 0, 107.0f, 13.5f, 549.0f, 316.7f);
    // The on row shares the box's centre and the off row lies 24 lower. Box and row overlap, so
    // only one of them may be selectable at a time.
    MakeButton(ITEM_INVERT_Y_ON, k.items[0], 105.0f, 12.0f, 549.0f, 316.7f);
    MakeButton(ITEM_INVERT_Y_OFF, k.items[1], 105.0f, 12.0f, 549.0f, 340.7f);
    MakeButton(BOX_INVERT_X, 0, 107.0f, 13.5f, 549.0f, 354.5f);
    MakeButton(ITEM_INVERT_X_ON, k.items[2], 105.0f, 12.0f, 549.0f, 354.0f);
    MakeButton(ITEM_INVERT_X_OFF, k.items[3], 105.0f, 12.0f, 549.0f, 378.0f);
    MakeButton(ARROW_LEFT, k.arrowLeft, 7.5f, 10.0f, 446.6f, 391.7f);
    static const float s_afSegmentX[5] = {478.9f, 514.9f, 550.9f, 586.9f, 622.9f};
    // The five segments share the arrows' height and pass 0 as their element; the lights show the
    // level for them.
    for (int i = 0; i < 5; ++i) MakeButton(SEGMENT_1 + i, 0, 18.0f, 7.5f, s_afSegmentX[i], 391.7f);
    MakeButton(ARROW_RIGHT, k.arrowRight, 7.5f, 10.0f, 651.1f, 391.7f);
    MakeButton(BOX_TUTORIALS, 0, 107.0f, 13.5f, 549.0f, 426.7f);
    MakeButton(ITEM_TUTORIALS_ON, k.items[4], 105.0f, 12.0f, 549.0f, 426.7f);
    MakeButton(ITEM_TUTORIALS_OFF, k.items[5], 105.0f, 12.0f, 549.0f, 446.9f);
    MakeButton(ITEM_BACK, k.back, 27.5f, 11.0f, 221.9f, 498.0f);
}

void Halvix_ControlScreen::Open()
{
    Halvix_OptionScreen::Open();
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (pGame) {
        // The flags are reduced to 0 or 1.
        m_bInvertX = pGame->GetOptions().GetInvertMouseX() ? 1 : 0;
        m_bInvertY = pGame->GetOptions().GetInvertMouseY() ? 1 : 0;
        // Clamped while still signed: a stored -1 becomes 0, whereas cast first it would turn into
        // a huge unsigned number.
        m_uiSensitivity = static_cast<uint32_t>(std::clamp(pGame->GetOptions().GetMouseSensitivity(), 0, 5));
    }
    // The tutorials are read from the overlay manager, not from the options; without it the member
    // keeps its earlier value.
    if (VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance())
        m_bShowTutorials = pOverlays->AreTutorialsOn() ? 1 : 0;
    // All controls go off before the fixed ones come on. The two arrows are left out of the lists
    // below because they depend on the sensitivity, and ShowSensitivity sets them.
    for (int i = 0; i < CONTROL_COUNT; ++i) SetSelectable(i, false);
    for (int i : {BOX_INVERT_Y, BOX_INVERT_X, BOX_TUTORIALS, ITEM_BACK}) SetSelectable(i, true);
    for (int i = 0; i < 5; ++i) SetSelectable(SEGMENT_1 + i, true);
    m_iOpenDropdown = -1;
}

void Halvix_ControlScreen::OnIntroStarted()
{
    const ControlKeys& k = ControlKeysOnce();
    // The control descriptions do not depend on any option, so they are written here once and not
    // in ShowValues.
    for (int i = 0; i < 7; ++i) ToolSetTextByHash(k.descObjects[i], k.descTexts[i]);
    ShowValues();
}

void Halvix_ControlScreen::ShowValues()
{
    const ControlKeys& k = ControlKeysOnce();
    // Index 1 is the X box and index 0 the Y box, following the box numbering and not the order of
    // these lines.
    ToolSetTextByHash(k.valueTexts[1], m_bInvertX ? k.on : k.off);
    ToolSetTextByHash(k.valueTexts[0], m_bInvertY ? k.on : k.off);
    ToolSetTextByHash(k.valueTexts[2], m_bShowTutorials ? k.on : k.off);
    // Also brings the arrows up to date, so changing a switch refreshes them too.
    ShowSensitivity();
}

void Halvix_ControlScreen::ShowSensitivity()
{
    const ControlKeys& k = ControlKeysOnce();
    // Bounds the index into the six light keys whatever the member holds.
    const uint32_t v = std::min(m_uiSensitivity, SENSITIVITY_MAX);
    PlayElement(k.lights, k.lightKeys[v], k.lightKeys[v]);
    // The arrows stay away while box 1's list covers them.
    const bool bCovered = m_iOpenDropdown == 1;
    SetSelectable(ARROW_LEFT, v > 0 && !bCovered);
    // Whether the arrow is shown follows the value alone; a covering list takes away only the
    // press.
    ShowElement(k.arrowLeft, v > 0);
    SetSelectable(ARROW_RIGHT, v < SENSITIVITY_MAX && !bCovered);
    ShowElement(k.arrowRight, v < SENSITIVITY_MAX);
}

void Halvix_ControlScreen::SetInvertX(int iValue)
{
    m_bInvertX = iValue ? 1 : 0;
    // The options get the normalised member, not the raw argument.
    if (VnAdventureGameManager* p = VnAdventureGameManager::GetInstance()) p->GetOptions().SetInvertMouseX(m_bInvertX);
    ShowValues();
}

void Halvix_ControlScreen::SetInvertY(int iValue)
{
    m_bInvertY = iValue ? 1 : 0;
    if (VnAdventureGameManager* p = VnAdventureGameManager::GetInstance()) p->GetOptions().SetInvertMouseY(m_bInvertY);
    ShowValues();
}

void Halvix_ControlScreen::SetTutorials(int iValue)
{
    m_bShowTutorials = iValue ? 1 : 0;
    // The overlay manager applies the switch to the running game, while the options below hold the
    // copy that is saved. Open reads the former, so both have to be told.
    if (VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance())
        p->SetTutorialsOn(m_bShowTutorials != 0);
    // The profile is written from the game manager's copy.
    if (VnAdventureGameManager* p = VnAdventureGameManager::GetInstance())
        p->GetOptions().SetTutorialsOn(m_bShowTutorials);
    ShowValues();
}

void Halvix_ControlScreen::SetSensitivity(int iValue)
{
    // The arrows may ask for one step too far: -1 is held at 0 and 6 at 5.
    m_uiSensitivity = static_cast<uint32_t>(std::clamp(iValue, 0, static_cast<int>(SENSITIVITY_MAX)));
    if (VnAdventureGameManager* p = VnAdventureGameManager::GetInstance())
        p->GetOptions().SetMouseSensitivity(static_cast<int>(m_uiSensitivity));
    ShowSensitivity();
}

void Halvix_ControlScreen::OpenDropdown(int iBox)
{
    if (iBox < 0 || iBox > 2) return;
    // At most one list is open at a time. This must come before the assignment below, since
    // closing works on the old index and ends by setting it to -1.
    CloseDropdown();
    const ControlKeys& k = ControlKeysOnce();
    m_iOpenDropdown = iBox;
    // The box gives up its focus to the list's row of the value in use (from no focus at all, Up went to Back and
    // Enter left the screen).
    const int aiValues[3] = {m_bInvertY, m_bInvertX, m_bShowTutorials};
    // The value array is in box order, Y before X, to match the other arrays indexed by iBox.
    OpenSwitchList(kControlBoxControl[iBox], k.groups[iBox], k.arrowsDown[iBox], k.arrowsUp[iBox], aiValues[iBox]);
    // The list of the X box drops towards the sensitivity bar: its off row is centred at 378.0 and
    // the arrows at 391.7, only 13.7 lower. Without this a press on the row could land on an
    // arrow.
    if (iBox == 1) {
        SetSelectable(ARROW_LEFT, false);
        SetSelectable(ARROW_RIGHT, false);
    }
}

void Halvix_ControlScreen::CloseDropdown()
{
    // Lets OnButton close without asking whether a list is open.
    if (m_iOpenDropdown < 0) return;
    const ControlKeys& k = ControlKeysOnce();
    const int iBox = m_iOpenDropdown;
    CloseSwitchList(kControlBoxControl[iBox], k.groups[iBox], k.itemHilitePos[iBox]);
    // Cleared before the arrows are restored, so the list no longer counts as covering them.
    m_iOpenDropdown = -1;
    // Restored from the value and not simply switched on: at 0 the left arrow stays off, at 5 the
    // right one.
    SetSelectable(ARROW_LEFT, m_uiSensitivity > 0);
    SetSelectable(ARROW_RIGHT, m_uiSensitivity < SENSITIVITY_MAX);
}

Halvix_OptionScreen::FocusMark Halvix_ControlScreen::FocusMarkOf(int iIndex) const
{
    const ControlKeys& k = ControlKeysOnce();
    const int iBox = ControlBoxOf(iIndex);
    if (iBox >= 0 && iIndex == kControlBoxControl[iBox])
        return MovingMark(k.boxHilite, k.boxHilitePos, k.boxLabels[iBox]);
    // ITEM_TUTORIALS_OFF is 15 and its box 13, so 15 - 13 - 1 picks row label 1, the second row.
    if (iBox >= 0)
        return MovingMark(k.itemHilite[iBox], k.itemHilitePos[iBox],
                          k.rowLabels[iIndex - kControlBoxControl[iBox] - 1]);
    if (iIndex == ARROW_LEFT || iIndex == ARROW_RIGHT)
        return ArrowMark(iIndex == ARROW_LEFT ? k.arrowLeft : k.arrowRight);
    if (iIndex == ITEM_BACK) return PlainMark(k, k.backLabel);
    // The segments have no focus mark, in line with IsKeyStop passing over them.
    return {};
}

void Halvix_ControlScreen::OnButton(int iIndex)
{
    if (iIndex < 0 || iIndex >= CONTROL_COUNT) return;
    Halvix_OptionScreen::OnButton(iIndex);
    switch (iIndex) {
    case BOX_INVERT_Y:
        // No CloseDropdown is needed here, because OpenDropdown closes the previous list itself.
        OpenDropdown(0);
        break;
    case BOX_INVERT_X:
        OpenDropdown(1);
        break;
    case BOX_TUTORIALS:
        OpenDropdown(2);
        break;
    case ITEM_INVERT_Y_ON:
    case ITEM_INVERT_Y_OFF:
        // Closed before the setter runs: the setter redraws through ShowSensitivity, which would
        // still treat the arrows as covered while a list is recorded as open.
        CloseDropdown();
        SetInvertY(iIndex == ITEM_INVERT_Y_ON);
        // The chosen row went with the list: its box keeps the focus.
        m_iRequestedFocus = BOX_INVERT_Y;
        break;
    case ITEM_INVERT_X_ON:
    case ITEM_INVERT_X_OFF:
        CloseDropdown();
        SetInvertX(iIndex == ITEM_INVERT_X_ON);
        m_iRequestedFocus = BOX_INVERT_X;
        break;
    case ITEM_TUTORIALS_ON:
    case ITEM_TUTORIALS_OFF:
        CloseDropdown();
        SetTutorials(iIndex == ITEM_TUTORIALS_ON);
        m_iRequestedFocus = BOX_TUTORIALS;
        break;
    case ARROW_LEFT:
        CloseDropdown();
        // The cast keeps the subtraction signed, so 0 - 1 is -1 and SetSensitivity holds it at 0.
        SetSensitivity(static_cast<int>(m_uiSensitivity) - 1);
        break;
    case ARROW_RIGHT:
        CloseDropdown();
        SetSensitivity(static_cast<int>(m_uiSensitivity) + 1);
        break;
    case ITEM_BACK:
        CloseDropdown();
        Close();
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_OPTIONS;
        // -1 withdraws any focus request, as the screen is being left.
        m_iRequestedFocus = -1;
        break;
    default: // the segments
        CloseDropdown();
        // Indexes 7 to 11 arrive here and give 1 to 5: index 9 sets 9 - 7 + 1 = 3. A segment
        // cannot choose 0; that takes the left arrow.
        SetSensitivity(iIndex - SEGMENT_1 + 1);
        break;
    }
}

bool Halvix_ControlScreen::OpenListControls(int* piFirst, int* piLast) const
{
    // With box 2 open the range is 14 to 15, the two tutorial rows. The outputs are written only
    // when the result is true.
    if (m_iOpenDropdown < 0 || m_iOpenDropdown > 2) return false;
    *piFirst = kControlBoxControl[m_iOpenDropdown] + 1;
    *piLast = kControlBoxControl[m_iOpenDropdown] + 2;
    return true;
}

// The keyboard skips the five segments, since the arrows on either side reach the same values.
bool Halvix_ControlScreen::IsKeyStop(int iIndex) const { return iIndex < SEGMENT_1 || iIndex > SEGMENT_1 + 4; }

void Halvix_ControlScreen::OnClosed() { ToolHideByHash(ControlKeysOnce().hilite, true); }
