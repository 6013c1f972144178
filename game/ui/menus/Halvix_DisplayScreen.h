// The display screen: the resolution chosen from the window manager's display
// modes and the graphics quality (or the quality that suits the graphics card),
// each written to the settings document at once and applied at the next start;
// leaving through Back after a change says so (or that the settings could not
// be stored, when a write failed).
#pragma once

#include <string>
#include <vector>

#include "game/ui/menus/Halvix_OptionScreen.h"
#include "game/ui/overlays/VnAdventureGame_Overlays.h"

class Halvix_DisplayScreen : public Halvix_OptionScreen
{
public:
    enum : int
    {
        BOX_RESOLUTION = 0,
        LIST_UP = 1,   // scrolls towards the list's start
        LIST_DOWN = 2, // towards its end
        ROW_1 = 3,     // to 6
        BOX_QUALITY = 21,
        QUALITY_ARROW_UP = 22,
        QUALITY_ARROW_DOWN = 23,
        QUALITY_LOW = 24, // to 27: LOW, MEDIUM, HIGH, VERY_HIGH
        BOX_ROW5 = 28,
        BOX_ROW6 = 35,
        ITEM_DEFAULT = 42,
        ITEM_BACK = 43,
        CONTROL_COUNT = 44,
        LIST_ROWS = 4,
    };

    Halvix_DisplayScreen();
    void Setup() override;
    void Open() override;
    void OnButton(int iIndex) override;
    void UpdateRunning() override;

    void LoadValues();
    void SelectResolution(int iIndex);
    void SetQuality(uint32_t uiLevel);
    void DefaultQuality();
    void ShowValues();
    void ShowBar2();
    void ShowBar3();
    void SetBar3(int iValue);
    void OpenDropdown(int iBox);
    void CloseDropdown();
    void ShowList();

    // The modes as "<width> x <height>" and their sizes; tests may set them before Open through SetModes.
    void SetModes(const std::vector<std::pair<uint32_t, uint32_t>>& sizes, int iCurrent);
    // The size the window has (tests; the window manager's back buffer otherwise): a window whose size is not a
    // mode of the list (one not full screen) adds its size to the list, shown as the resolution in use.
    void SetWindowSize(uint32_t uiWidth, uint32_t uiHeight)
    {
        m_windowSize = {uiWidth, uiHeight};
        m_bWindowSizeGiven = true;
    }
    int GetModeCount() const { return static_cast<int>(m_Modes.size()); }
    const std::string& GetModeText(int i) const { return m_Modes[static_cast<size_t>(i)]; }

    int m_iResolution = 0;
    uint32_t m_uiBar2Value = 0;
    int m_iBar3Value = 0;
    uint32_t m_uiQuality = 0;
    uint32_t m_uiRow5Value = 0;
    uint32_t m_uiRow6Value = 0;
    int m_iListTop = 0;
    int m_iOpenDropdown = -1;
    int m_bChangesMade = 0;
    // A change since Open could not be written to the settings document.
    int m_bSaveFailed = 0;
    // Back was chosen after a change: the screen stands behind the restart notice and leaves once it is answered.
    int m_bLeaveAfterNotice = 0;
    VnStringGenerator m_ResolutionText;
    VnStringGenerator m_RowText[LIST_ROWS];
    std::vector<std::string> m_Modes;

protected:
    // Writes the settings document; false when it could not be written.
    virtual bool StoreSettings();
    void OnIntroStarted() override;
    FocusMark FocusMarkOf(int iIndex) const override;
    void OnClosed() override;
    bool OpenListControls(int* piFirst, int* piLast) const override;

private:
    // A settings bar's lights at its value (0 to 5); its arrows (the right one six controls on) selectable only
    // where the value can still move.
    void ShowBar(uint32_t uiLights, int iValue, int iLeftArrow);
    std::vector<std::pair<uint32_t, uint32_t>> m_sizes;
    int m_iModesCurrent = -1;
    bool m_bModesGiven = false;
    std::pair<uint32_t, uint32_t> m_windowSize = {0, 0};
    bool m_bWindowSizeGiven = false;
};
