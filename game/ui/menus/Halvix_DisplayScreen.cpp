/*
 * Lets the player pick a resolution and a quality level, which are written to the application's
 * settings and the graphics settings and then saved. LoadValues builds the size list, its texts
 * and the current index; ShowValues and ShowList put them on the scene. OnButton drives the lists
 * through OpenDropdown and CloseDropdown and notes in m_bChangesMade and m_bSaveFailed what Back
 * has to report. If there is something to report and an overlay manager to show it, Back raises a
 * notice and UpdateRunning leaves the screen afterwards; otherwise Back leaves at once.
 */
#include "game/ui/menus/Halvix_DisplayScreen.h"

#include <cstdio>
#include <initializer_list>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnWindowManager.h"

namespace
{
constexpr int kDisplayBoxes = 4;
// Each box's own control and its first item; boxes 2 and 3 are the package's fixed rows.
constexpr int kDisplayBoxControl[kDisplayBoxes] = {Halvix_DisplayScreen::BOX_RESOLUTION,
                                                   Halvix_DisplayScreen::BOX_QUALITY, Halvix_DisplayScreen::BOX_ROW5,
                                                   Halvix_DisplayScreen::BOX_ROW6};
// Four item controls follow each of these indexes, and DisplayBoxOf and FocusMarkOf count from
// here. 31 to 34 belong to box 2 and 38 to 41 to box 3.
constexpr int kDisplayFirstItem[kDisplayBoxes] = {Halvix_DisplayScreen::ROW_1, Halvix_DisplayScreen::QUALITY_LOW, 31,
                                                  38};

// Collects the hashed scene names. The arrays sized kDisplayBoxes are indexed by box, not by the
// row number that appears in the names.
struct DisplayKeys : VnSceneLabels
{
    uint32_t intro[14];
    uint32_t groups[kDisplayBoxes];
    uint32_t valueTexts[kDisplayBoxes];
    uint32_t rowTexts[4];
    uint32_t boxHilitePos = TolvarHash("DISPLAY\\DROPBOX_HILITE_POS");
    uint32_t boxHilite = TolvarHash("DISPLAY\\DROPBOX_HILITE");
    uint32_t boxLabels[kDisplayBoxes] = {TolvarHash("OPT01"), TolvarHash("OPT04"), TolvarHash("OPT05"),
                                         TolvarHash("OPT06")};
    uint32_t itemHilitePos[kDisplayBoxes];
    uint32_t itemHilite[kDisplayBoxes];
    uint32_t rowLabels[4] = {TolvarHash("OPT01"), TolvarHash("OPT02"), TolvarHash("OPT03"), TolvarHash("OPT04")};
    uint32_t lights2 = TolvarHash("DISPLAY\\SETTINGSBAR_OPT02_LIGHTSON");
    uint32_t lights3 = TolvarHash("DISPLAY\\SETTINGSBAR_OPT03_LIGHTSON");
    uint32_t lightKeys[6];
    uint32_t plainLabels[2] = {TolvarHash("OPT07"), TolvarHash("OPT08")};
    // OFF comes first, so a quality level is looked up one higher: level 0 is LOW at index 1,
    // level 3 is VERY_HIGH at index 4.
    uint32_t values[5] = {TolvarHash("OFF"), TolvarHash("LOW"), TolvarHash("MEDIUM"), TolvarHash("HIGH"),
                          TolvarHash("VERY_HIGH")};
    uint32_t attention = TolvarHash("ATTENTION");
    uint32_t changesMade = TolvarHash("CHANGESMADE");
    uint32_t restartChanges = TolvarHash("RESTARTCHANGES");
    uint32_t notSaved = TolvarHash("SETTINGSNOTSAVED");
    uint32_t previousKept = TolvarHash("SETTINGSKEPT");
    uint32_t listUp = TolvarHash("DISPLAY\\DD_ARROWDOWN_OPT01_ANIMS");
    uint32_t listDown = TolvarHash("DISPLAY\\DD_ARROWUP_OPT01_ANIMS");
    uint32_t qualityArrowUp = TolvarHash("DISPLAY\\DD_ARROWUP_OPT04_ANIMS");
    uint32_t qualityArrowDown = TolvarHash("DISPLAY\\DD_ARROWDOWN_OPT04_ANIMS");
    uint32_t qualityItems[4];
    uint32_t defaultEntry = TolvarHash("DISPLAY\\OPT07");
    uint32_t backEntry = TolvarHash("DISPLAY\\OPT08");
    DisplayKeys() : VnSceneLabels("DISPLAY")
    {
        char ac[64];
        for (int i = 0; i < 8; ++i) {
            intro[i] = VnHashNumbered("DISPLAY\\ANIM_OPT%02d", i + 1);
        }
        static const char* const s_apcRest[6] = {
            "DISPLAY\\DROPDOWN_OPT01_ANIMS", "DISPLAY\\DROPDOWN_OPT04_ANIMS",    "DISPLAY\\DROPDOWN_OPT05_ANIMS",
            "DISPLAY\\DROPDOWN_OPT06_ANIMS", "DISPLAY\\SETTINGSBAR_OPT02_ANIMS", "DISPLAY\\SETTINGSBAR_OPT03_ANIMS"};
        // Entries 0 to 7 are the eight row animations from the loop above; the boxes and bars
        // follow at 8 to 13 and fill the array of 14.
        for (int i = 0; i < 6; ++i) intro[8 + i] = TolvarHash(s_apcRest[i]);
        // Translates a box number into the row number used in the scene's names. Rows 2 and 3 are
        // settings bars, so box 1 is row 4 and its group is DROPDOWN_OPT04.
        static const int s_aiBoxRows[kDisplayBoxes] = {1, 4, 5, 6};
        for (int b = 0; b < kDisplayBoxes; ++b) {
            groups[b] = VnHashNumbered("DISPLAY\\DROPDOWN_OPT%02d", s_aiBoxRows[b]);
            valueTexts[b] = VnHashNumbered("DISPLAY\\DD_STRING_OPT%02d", s_aiBoxRows[b]);
            itemHilitePos[b] = VnHashNumbered("DISPLAY\\DDHILITE%02d_POS", s_aiBoxRows[b]);
            itemHilite[b] = VnHashNumbered("DISPLAY\\DDHILITE%02d", s_aiBoxRows[b]);
        }
        for (int r = 0; r < 4; ++r) {
            rowTexts[r] = VnHashNumbered("DISPLAY\\DD_STRING%02dL_OPT01", r + 1);
            qualityItems[r] = VnHashNumbered("DISPLAY\\DD_STRING%02dL_OPT04", r + 1);
        }
        for (int i = 0; i < 6; ++i) {
            std::snprintf(ac, sizeof(ac), "%d", i);
            lightKeys[i] = TolvarHash(ac);
        }
    }
};
constexpr auto DisplayKeysOnce = &VnScreenKeysOnce<DisplayKeys>;
// The box a box or item control belongs to, -1 for the others; *pbItem tells an item.
int DisplayBoxOf(int iIndex, bool* pbItem)
{
    // The box's own index is tested before its four items. *pbItem is set only when a box is
    // found, so a caller must look at it only for a result of 0 or more.
    for (int b = 0; b < kDisplayBoxes; ++b) {
        if (iIndex == kDisplayBoxControl[b]) {
            *pbItem = false;
            return b;
        }
        if (iIndex >= kDisplayFirstItem[b] && iIndex < kDisplayFirstItem[b] + 4) {
            *pbItem = true;
            return b;
        }
    }
    return -1;
}
// The singleton is held by its base type, and the display modes and back buffer size are asked of
// the derived one. Callers check the result for null before using it.
VnWindowManager* DisplayWindows() { return VnNodeAs<VnWindowManager>(VnWindowManagerBase::GetInstance()); }
} // namespace

Halvix_DisplayScreen::Halvix_DisplayScreen() : Halvix_OptionScreen(VnAdventureGame_MenuManager::MENU_DISPLAY, true)
{
    // Named with its class because virtual dispatch in a constructor does not reach a derived
    // override.
    Halvix_DisplayScreen::Setup();
}

void Halvix_DisplayScreen::Setup()
{
    const DisplayKeys& k = DisplayKeysOnce();
    SetUpScreen("Data/Common/TolvarTool/Display/Display", k.scene, k.title, k.flashes,
                {std::begin(k.intro), std::end(k.intro)}, {52, 64, 72, 80, 88, 96, 102, 108, 114},
                VnAdventureGame_MenuManager::MENU_OPTIONS);
    m_bHighestWins = true;
    AllocControls(CONTROL_COUNT);
    // Controls without a hit area (the package's fixed rows and their arrows) can never be hit.
    for (int i = 0; i < CONTROL_COUNT; ++i) {
        // Each index gets a disabled button first, so that the GetControl calls below find one
        // even for controls that never receive an area.
        auto* p = new UI_Button(0, TolvarHash("PRESS_START"), TolvarHash("PRESS_END"), TolvarHash("PRESS_END"));
        p->m_iEnabled = 0;
        SetControl(i, p);
    }
    GetControl(QUALITY_ARROW_UP)->m_uiElement = k.qualityArrowUp;
    GetControl(QUALITY_ARROW_DOWN)->m_uiElement = k.qualityArrowDown;
    // A box has no press animation: its list group has only the open and closed keys (a press asked there for
    // key frames it does not have, three messages a click), and opening the list answers the click.
    MakeButton(BOX_RESOLUTION, 0, 107.0f, 13.5f, 548.1f, 176.3f);
    MakeButton(LIST_UP, k.listUp, 10.0f, 7.5f, 641.4f, 175.2f, 1);
    MakeButton(LIST_DOWN, k.listDown, 10.0f, 7.5f, 641.4f, 240.3f, 1);
    // The rows are 24 apart, from 176.3 for the first to 248.3 for the fourth. The first lies on
    // the box itself, so opening the list must switch the box off.
    for (int r = 0; r < LIST_ROWS; ++r)
        MakeButton(ROW_1 + r, k.rowTexts[r], 105.0f, 12.0f, 548.1f, 176.3f + 24.0f * static_cast<float>(r));
    MakeButton(BOX_QUALITY, 0, 107.0f, 13.5f, 548.1f, 212.0f);
    static const float s_afQualityY[4] = {212.0f, 236.2f, 260.2f, 284.2f};
    // The rows are in level order, which lets OnButton take the level as the index minus
    // QUALITY_LOW.
    for (int q = 0; q < 4; ++q) MakeButton(QUALITY_LOW + q, k.qualityItems[q], 105.0f, 12.0f, 548.1f, s_afQualityY[q]);
    MakeButton(ITEM_DEFAULT, k.defaultEntry, 56.0f, 11.0f, 244.8f, 254.8f);
    MakeButton(ITEM_BACK, k.backEntry, 27.5f, 11.0f, 222.8f, 308.2f);
}

void Halvix_DisplayScreen::SetModes(const std::vector<std::pair<uint32_t, uint32_t>>& sizes, int iCurrent)
{
    // Sizes handed in here replace the window manager's list: LoadValues leaves them alone once
    // the flag is set. The index need not be valid, as LoadValues checks it.
    m_sizes = sizes;
    m_iModesCurrent = iCurrent;
    m_bModesGiven = true;
}

void Halvix_DisplayScreen::Open()
{
    Halvix_OptionScreen::Open();
    // These flags describe one visit to the screen, so leftovers from the last one would raise a
    // wrong notice or close the screen early.
    m_bChangesMade = 0;
    m_bLeaveAfterNotice = 0;
    m_bSaveFailed = 0;
    LoadValues();
    for (int i = 0; i < CONTROL_COUNT; ++i) SetSelectable(i, false);
    for (int i : std::initializer_list<int>{BOX_RESOLUTION, BOX_QUALITY, BOX_ROW5, BOX_ROW6, ITEM_DEFAULT, ITEM_BACK})
        SetSelectable(i, true);
    // 8 to 12 are the segments of bar 2, and 15 to 19 below those of bar 3. Their arrows at 7, 13,
    // 14 and 20 are missing on purpose, since ShowBar sets them from the values.
    for (int i = 8; i <= 12; ++i) SetSelectable(i, true);
    for (int i = 15; i <= 19; ++i) SetSelectable(i, true);
    m_iOpenDropdown = -1;
    // The list starts from its first mode on each visit.
    m_iListTop = 0;
}

void Halvix_DisplayScreen::LoadValues()
{
    // The list is rebuilt from the display on each load. Clearing first avoids duplicates, and
    // without a window manager it stays empty with no current mode.
    if (!m_bModesGiven) {
        m_sizes.clear();
        m_iModesCurrent = -1;
        if (VnWindowManager* pWindows = DisplayWindows()) {
            VnDisplayModes& modes = pWindows->GetDisplay().GetDisplayModes();
            for (const VnDisplayModeRecord& r : modes.GetModes()) m_sizes.emplace_back(r.m_uiWidth, r.m_uiHeight);
            m_iModesCurrent = modes.GetChosen();
        }
    }
    // A size of 0 by 0 means unknown, and the search below is then skipped.
    if (!m_bWindowSizeGiven) {
        m_windowSize = {0, 0};
        if (VnWindowManager* pWindows = DisplayWindows())
            pWindows->GetBackBufferSize(m_windowSize.first, m_windowSize.second);
    }
    // A window (not full screen) need not have the size of any mode: its own size is the resolution in use.
    if ((m_iModesCurrent < 0 || m_iModesCurrent >= static_cast<int>(m_sizes.size())) && m_windowSize.first &&
        m_windowSize.second) {
        m_iModesCurrent = -1;
        // The loop condition ends the search at the first equal size, so the lowest index wins
        // among duplicates.
        for (size_t i = 0; i < m_sizes.size() && m_iModesCurrent < 0; ++i)
            if (m_sizes[i] == m_windowSize) m_iModesCurrent = static_cast<int>(i);
        if (m_iModesCurrent < 0) {
            // An unmatched window size becomes an entry of its own. With three modes and a 1000 by
            // 700 window, it is added as the fourth and the current index is 3.
            m_sizes.push_back(m_windowSize);
            m_iModesCurrent = static_cast<int>(m_sizes.size()) - 1;
        }
    }
    // Built after any entry was added, so that m_Modes and m_sizes have the same length and one
    // index serves both.
    m_Modes.clear();
    for (const auto& size : m_sizes)
        m_Modes.push_back(std::to_string(size.first) + " x " + std::to_string(size.second));
    m_iResolution = m_iModesCurrent;
    if (m_iResolution < 0 || m_iResolution >= GetModeCount()) {
        if (GetModeCount() > 0)
            VnLog("The display mode in use (%d) is not in the list of %d modes; the first is shown", m_iResolution,
                  GetModeCount());
        // With an empty list 0 is not a valid index either; ShowValues compares it with the count
        // and shows an empty text.
        m_iResolution = 0;
    }
    VnWindowManagerBase* pBase = VnWindowManagerBase::GetInstance();
    m_uiQuality = pBase ? pBase->GetGraphicsSettings().m_uiSelectedQuality : 0;
    // Level 3 is the highest that has a name, as the lookup adds 1 and the value array has five
    // entries.
    if (m_uiQuality > 3) m_uiQuality = 3;
    m_iBar3Value = 0;
    m_uiRow5Value = 0;
}

void Halvix_DisplayScreen::OnIntroStarted() { ShowValues(); }

void Halvix_DisplayScreen::ShowValues()
{
    const DisplayKeys& k = DisplayKeysOnce();
    m_ResolutionText.Set(m_iResolution < GetModeCount() ? GetModeText(m_iResolution).c_str() : "");
    // The text object is a member, so the pointer handed over is still good after this method
    // returns.
    ToolSetTextGeneratorByHash(k.valueTexts[0], &m_ResolutionText);
    ShowBar2();
    ShowBar3();
    // The + 1 steps over OFF, which is not a quality level.
    ToolSetTextByHash(k.valueTexts[1], k.values[m_uiQuality + 1]);
    // A value outside the five names falls back to OFF and never reads past the array.
    ToolSetTextByHash(k.valueTexts[2], k.values[m_uiRow5Value < 5 ? m_uiRow5Value : 0]);
    ToolSetTextByHash(k.valueTexts[3], k.values[m_uiRow6Value < 5 ? m_uiRow6Value : 0]);
}

void Halvix_DisplayScreen::ShowBar2()
{
    // Capped at 5, the last light key. 7 is the index of this bar's left arrow.
    ShowBar(DisplayKeysOnce().lights2, m_uiBar2Value > 5 ? 5 : static_cast<int>(m_uiBar2Value), 7);
}

void Halvix_DisplayScreen::ShowBar3() { ShowBar(DisplayKeysOnce().lights3, m_iBar3Value > 5 ? 5 : m_iBar3Value, 14); }

void Halvix_DisplayScreen::ShowBar(uint32_t uiLights, int iValue, int iLeftArrow)
{
    // iValue must lie between 0 and 5, because it indexes the six keys unchecked. The callers cap
    // the top.
    const uint32_t uiKey = DisplayKeysOnce().lightKeys[iValue];
    PlayElement(uiLights, uiKey, uiKey);
    SetSelectable(iLeftArrow, iValue > 0);
    // The right arrow sits six after the left one, past the five segments: 7 and 13 for bar 2, 14
    // and 20 for bar 3.
    SetSelectable(iLeftArrow + 6, iValue < 5);
}

void Halvix_DisplayScreen::SetBar3(int iValue)
{
    // Only the lower end is held here; ShowBar3 limits what is drawn to 5.
    m_iBar3Value = iValue < 0 ? 0 : iValue;
    ShowBar3();
}

void Halvix_DisplayScreen::OpenDropdown(int iBox)
{
    // Rejects a bad index before it reaches the arrays sized by box.
    if (iBox < 0 || iBox >= kDisplayBoxes) return;
    const DisplayKeys& k = DisplayKeysOnce();
    m_iOpenDropdown = iBox;
    // The key for "on" is passed for both key arguments, and CloseDropdown does the same with
    // "off".
    PlayElement(k.groups[iBox], k.on, k.on);
    PlayElement(k.itemHilitePos[iBox], k.hiliteStart, k.hiliteStart);
    switch (iBox) {
    case 0:
        // 7, 13, 14 and 20 are the end arrows of the two bars. They go off with the box, so a
        // press meant for the list cannot reach them.
        for (int i : std::initializer_list<int>{BOX_RESOLUTION, 7, 13, 14, 20}) SetSelectable(i, false);
        for (int r = 0; r < LIST_ROWS; ++r) SetSelectable(ROW_1 + r, true);
        // Has to follow the loop above: ShowList switches off the rows that have no mode, which
        // the loop has just enabled.
        ShowList();
        // The box gave up its focus: the list's row of the mode in use takes it (the keyboard's arrows and Enter
        // go on inside the list; from no focus at all, Up went to Back and Enter left the screen).
        m_iRequestedFocus =
            m_iResolution >= m_iListTop && m_iResolution < m_iListTop + LIST_ROWS && m_iResolution < GetModeCount()
                ? ROW_1 + m_iResolution - m_iListTop
                : ROW_1;
        break;
    case 1:
        // The boxes of rows 5 and 6 go off too, so that they do not compete with the open quality
        // rows.
        for (int i : {BOX_QUALITY, BOX_ROW5, BOX_ROW6, QUALITY_ARROW_UP, QUALITY_ARROW_DOWN}) SetSelectable(i, false);
        for (int q = 0; q < 4; ++q) SetSelectable(QUALITY_LOW + q, true);
        ToolHideByHash(k.qualityArrowUp, true);
        ToolHideByHash(k.qualityArrowDown, true);
        // Level and row match one to one, so the focus lands on the level in use: level 2 asks for
        // the third row.
        m_iRequestedFocus = QUALITY_LOW + static_cast<int>(m_uiQuality > 3 ? 3 : m_uiQuality);
        break;
    case 2:
        for (int i : std::initializer_list<int>{BOX_ROW5, BOX_ROW6, 29, 30}) SetSelectable(i, false);
        for (int i = 31; i <= 34; ++i) SetSelectable(i, true);
        break;
    default:
        for (int i : std::initializer_list<int>{BOX_ROW6, 36, 37}) SetSelectable(i, false);
        for (int i = 38; i <= 41; ++i) SetSelectable(i, true);
        break;
    }
}

void Halvix_DisplayScreen::CloseDropdown()
{
    const int iBox = m_iOpenDropdown;
    // Safe to call with no list open; OnButton does so before opening one and on Back.
    if (iBox < 0) return;
    PlayElement(DisplayKeysOnce().groups[iBox], DisplayKeysOnce().off, DisplayKeysOnce().off);
    // The row highlight goes with the list.
    ToolHideByHash(DisplayKeysOnce().itemHilitePos[iBox], true);
    switch (iBox) {
    case 0:
        for (int i : std::initializer_list<int>{BOX_RESOLUTION, 7, 13, 14, 20}) SetSelectable(i, true);
        // The scroll arrows belong to the list and go with its rows.
        for (int i : std::initializer_list<int>{ROW_1, ROW_1 + 1, ROW_1 + 2, ROW_1 + 3, LIST_UP, LIST_DOWN})
            SetSelectable(i, false);
        break;
    case 1:
        // The same three boxes that opening the quality list switched off.
        for (int i : {BOX_QUALITY, BOX_ROW5, BOX_ROW6}) SetSelectable(i, true);
        for (int q = 0; q < 4; ++q) SetSelectable(QUALITY_LOW + q, false);
        break;
    case 2:
        for (int i : std::initializer_list<int>{BOX_ROW5, BOX_ROW6}) SetSelectable(i, true);
        for (int i = 31; i <= 34; ++i) SetSelectable(i, false);
        break;
    default:
        SetSelectable(BOX_ROW6, true);
        for (int i = 38; i <= 41; ++i) SetSelectable(i, false);
        break;
    }
    // -1 marks that no list is open, which is what OpenListControls and the test at the top look
    // for.
    m_iOpenDropdown = -1;
}

void Halvix_DisplayScreen::ShowList()
{
    const DisplayKeys& k = DisplayKeysOnce();
    const int n = GetModeCount();
    // Row r shows mode m_iListTop + r. A row past the last mode gets an empty text and cannot be
    // chosen.
    for (int r = 0; r < LIST_ROWS; ++r) {
        const int iMode = m_iListTop + r;
        m_RowText[r].Set(iMode < n ? GetModeText(iMode).c_str() : "");
        ToolSetTextGeneratorByHash(k.rowTexts[r], &m_RowText[r]);
        SetSelectable(ROW_1 + r, iMode < n);
    }
    const bool bUp = m_iListTop > 0;
    // With six modes and four rows the top can go no further than 2. With four modes or fewer the
    // right side is 0 or less, so the list does not scroll.
    const bool bDown = m_iListTop < n - LIST_ROWS;
    SetSelectable(LIST_UP, bUp);
    ShowElement(k.listUp, bUp);
    SetSelectable(LIST_DOWN, bDown);
    ShowElement(k.listDown, bDown);
}

void Halvix_DisplayScreen::SelectResolution(int iIndex)
{
    m_iResolution = iIndex;
    // An index outside the list changes no setting and saves nothing, and the box then shows an
    // empty text.
    if (iIndex >= 0 && iIndex < GetModeCount()) {
        if (VnApplication* pApp = VnApplication::GetInstance()) {
            // Only the stored settings get the new size here; the window is not resized by this
            // method. Both fields are written before the save below.
            pApp->GetDisplaySettings()->m_uiWidth = m_sizes[static_cast<size_t>(iIndex)].first;
            pApp->GetDisplaySettings()->m_uiHeight = m_sizes[static_cast<size_t>(iIndex)].second;
        }
        // Remembered here and reported when the player goes back, where it decides which notice
        // appears.
        if (!StoreSettings()) m_bSaveFailed = 1;
    }
    m_ResolutionText.Set(iIndex >= 0 && iIndex < GetModeCount() ? GetModeText(iIndex).c_str() : "");
    ToolSetTextGeneratorByHash(DisplayKeysOnce().valueTexts[0], &m_ResolutionText);
}

void Halvix_DisplayScreen::SetQuality(uint32_t uiLevel)
{
    if (VnWindowManagerBase* pBase = VnWindowManagerBase::GetInstance()) {
        // The graphics settings hold it to what the card takes (MEDIUM below shader model 3).
        pBase->GetGraphicsSettings().SelectQuality(uiLevel);
        // Read back because the level accepted may be lower than the one asked for; the screen
        // must show what is really selected.
        m_uiQuality = pBase->GetGraphicsSettings().m_uiSelectedQuality;
    } else {
        // Without a window manager there is nothing to limit the level, so the cap below is what
        // keeps the text lookup in range.
        m_uiQuality = uiLevel;
    }
    if (m_uiQuality > 3) m_uiQuality = 3;
    if (!StoreSettings()) m_bSaveFailed = 1;
    ToolSetTextByHash(DisplayKeysOnce().valueTexts[1], DisplayKeysOnce().values[m_uiQuality + 1]);
}

void Halvix_DisplayScreen::DefaultQuality()
{
    // MEDIUM on shader model 3 or later, else LOW; stored for the next start.
    SetQuality(VnGraphicsSettings::GetShaderModel() >= 3 ? 1u : 0u);
    // Redraws the bars and the other boxes too; SetQuality has refreshed only its own text.
    ShowValues();
}

Halvix_OptionScreen::FocusMark Halvix_DisplayScreen::FocusMarkOf(int iIndex) const
{
    const DisplayKeys& k = DisplayKeysOnce();
    bool bItem = false;
    const int iBox = DisplayBoxOf(iIndex, &bItem);
    if (iBox >= 0 && !bItem) return MovingMark(k.boxHilite, k.boxHilitePos, k.boxLabels[iBox]);
    // The item's distance from its box's first item picks the label: QUALITY_LOW + 2 takes the
    // third.
    if (iBox >= 0)
        return MovingMark(k.itemHilite[iBox], k.itemHilitePos[iBox], k.rowLabels[iIndex - kDisplayFirstItem[iBox]]);
    if (iIndex == LIST_UP || iIndex == LIST_DOWN) return ArrowMark(iIndex == LIST_UP ? k.listUp : k.listDown);
    // The subtraction needs ITEM_BACK to be the index right after ITEM_DEFAULT, as there are just
    // two plain labels.
    if (iIndex == ITEM_DEFAULT || iIndex == ITEM_BACK) return PlainMark(k, k.plainLabels[iIndex - ITEM_DEFAULT]);
    return {};
}

void Halvix_DisplayScreen::OnButton(int iIndex)
{
    // Controls that are switched off, such as the rows of a closed list, stop here before anything
    // changes.
    if (iIndex < 0 || iIndex >= CONTROL_COUNT || !IsSelectable(iIndex)) return;
    Halvix_OptionScreen::OnButton(iIndex);
    if (iIndex == BOX_RESOLUTION) {
        CloseDropdown();
        OpenDropdown(0);
    } else if (iIndex == LIST_UP) {
        // The limit is checked again here, so the top never goes below 0 even if the arrow's state
        // is out of date.
        if (m_iListTop > 0) --m_iListTop;
        ShowList();
    } else if (iIndex == LIST_DOWN) {
        if (m_iListTop < GetModeCount() - LIST_ROWS) ++m_iListTop;
        ShowList();
    } else if (iIndex >= ROW_1 && iIndex < ROW_1 + LIST_ROWS) {
        // A row number becomes a mode number by adding the scroll position: with the top at 2, the
        // second row selects mode 3.
        SelectResolution(m_iListTop + iIndex - ROW_1);
        m_bChangesMade = 1;
        CloseDropdown();
        m_iRequestedFocus = BOX_RESOLUTION; // the chosen row went with the list
    } else if (iIndex == BOX_QUALITY) {
        CloseDropdown();
        OpenDropdown(1);
        m_bChangesMade = 1;
    } else if (iIndex >= QUALITY_LOW && iIndex < QUALITY_LOW + 4) {
        SetQuality(static_cast<uint32_t>(iIndex - QUALITY_LOW));
        // Closed after the level is set; closing also switches BOX_QUALITY back on, which the
        // focus request below needs.
        CloseDropdown();
        m_bChangesMade = 1;
        m_iRequestedFocus = BOX_QUALITY;
    } else if (iIndex == ITEM_DEFAULT) {
        CloseDropdown();
        m_bChangesMade = 1;
        DefaultQuality();
    } else if (iIndex == ITEM_BACK) {
        CloseDropdown();
        VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
        // The notice needs both a change and an overlay manager to show it. If either is missing
        // the screen closes at once, since nothing would ever answer the notice.
        if (m_bChangesMade && pOverlays) {
            // A change that never reached the disk does not take effect at the next start: the notice says so. The
            // screen stays behind it and leaves once it is answered (closed first, it had played out and left the
            // notice over an empty screen and a stray marker).
            const DisplayKeys& k = DisplayKeysOnce();
            pOverlays->ShowMessage(k.attention, m_bSaveFailed ? k.notSaved : k.changesMade,
                                   m_bSaveFailed ? k.previousKept : k.restartChanges);
            m_bLeaveAfterNotice = 1;
        } else {
            Close();
            m_iNextMenu = VnAdventureGame_MenuManager::MENU_OPTIONS;
        }
        // Applies to both ways out: no control should take the focus while the screen waits or
        // closes.
        m_iRequestedFocus = -1;
    }
}

void Halvix_DisplayScreen::UpdateRunning()
{
    // The base runs first, so the state tested below is the one it leaves behind for this frame.
    Halvix_OptionScreen::UpdateRunning();
    // The menus stand still while the notice is up: the first frame they run again, it has been answered.
    if (m_bLeaveAfterNotice && GetState() == MENU_RUNNING) {
        // Cleared before closing so that Close is asked for once and not again in later frames.
        m_bLeaveAfterNotice = 0;
        Close();
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_OPTIONS;
    }
}

bool Halvix_DisplayScreen::StoreSettings()
{
    VnApplication* pApp = VnApplication::GetInstance();
    // With no application there is nothing to save, and that counts as success, so no failure
    // notice is raised.
    return !pApp || pApp->SaveSettings();
}

bool Halvix_DisplayScreen::OpenListControls(int* piFirst, int* piLast) const
{
    // Each list with the arrows that scroll it: the modes' arrows and rows, the quality's four rows and the two
    // spare boxes' rows.
    static constexpr int s_aiFirst[4] = {LIST_UP, QUALITY_LOW, 31, 38};
    static constexpr int s_aiLast[4] = {ROW_1 + LIST_ROWS - 1, QUALITY_LOW + 3, 34, 41};
    // The limit of 3 matches the two tables, which have one entry for each of the four boxes.
    // *piFirst and *piLast keep their old values when the result is false.
    if (m_iOpenDropdown < 0 || m_iOpenDropdown > 3) return false;
    *piFirst = s_aiFirst[m_iOpenDropdown];
    *piLast = s_aiLast[m_iOpenDropdown];
    return true;
}

void Halvix_DisplayScreen::OnClosed()
{
    const DisplayKeys& k = DisplayKeysOnce();
    // Hides the row highlights of all four boxes, so it does not matter which list was used last.
    for (uint32_t ui : k.itemHilitePos) ToolHideByHash(ui, true);
    ToolHideByHash(k.boxHilitePos, true);
    ToolHideByHash(k.hilite, true);
    ToolHideByHash(k.hiliteStatus, true);
}
