// The input devices' debug lines on the overlay's screen text: the block each
// device's index chooses, the lines of the plain, pad and tracker layouts, the
// keyboard's heading and the manager's heading before them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/VnInputDevice.h"
#include "tests/support/engine/VnTestInputManager.h"
#include "tests/support/engine/VnTestScreenTexts.h"

namespace
{
// Two buttons and two values, mapped without processing.
template <class Base>
class TwoByTwo : public Base
{
public:
    // The trailing arguments go to Base, so one template covers a base that takes none, as both
    // tests here use it, and one that needs some. Members are reached through this-> because Base
    // depends on the template parameter.
    template <typename... Args>
    explicit TwoByTwo(const char* pcName, uint32_t uiIndex, Args... args) : Base(args...)
    {
        this->SetName(pcName);
        // No manager numbers these devices, so the test hands in the index, which decides where
        // the block is drawn.
        this->SetIndex(uiIndex);
        this->m_buttonNames.Add(VnString("A"));
        this->m_buttonNames.Add(VnString("B"));
        this->m_analogNames.Add(VnString("X"));
        this->m_analogNames.Add(VnString("Y"));
    }
    void SetUpMaps() override
    {
        // Each pair runs from raw to mapped: raw bit 0x1 becomes 0x10, and value 0 lands in
        // channel 3, value 1 in channel 0. The crossed channels show up as RAX before LAX in the
        // expected lines.
        const VnInputButtonPair aButtons[] = {{0x1, 0x10}, {0x2, 0x20}};
        const VnInputAnalogPair aAnalog[] = {{0, 3}, {1, 0}};
        this->SetMaps(2, aButtons, 2, aAnalog);
    }
    void Poll() override
    {
        // Both values are exact in binary, so printing them with two decimals involves no
        // rounding.
        const float afValues[] = {0.25f, 0.75f};
        this->ProcessInput(0x1, afValues);
    }
};

// Fixes the kind so that TwoByTwo can build its base without arguments.
class WheelBase : public VnInputDevice
{
public:
    WheelBase() : VnInputDevice(VN_INPUT_WHEEL) {}
};

struct Line
{
    float x, y;
    const char* pcText;
};

void ExpectLines(const VnTestScreenTexts& overlay, const std::vector<Line>& lines, uint32_t uiColour)
{
    // A differing count leaves this helper before the loop could index past the end; the calling
    // test still carries on.
    ASSERT_EQ(overlay.texts.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(overlay.texts[i], lines[i].pcText) << i;
        EXPECT_EQ(overlay.places[i].x, lines[i].x) << i;
        EXPECT_EQ(overlay.places[i].y, lines[i].y) << i;
        EXPECT_EQ(overlay.colours[i], uiColour) << i;
        EXPECT_EQ(overlay.alignments[i], 0) << i;
    }
}
} // namespace

TEST(InputDebug, APlainDeviceListsItsButtonsAndMappedChannelsInItsBlock)
{
    // Index 5: bit 0 moves the block right by 500, bit 2 down by 500.
    TwoByTwo<WheelBase> wheel("Stick", 5);
    // The maps must be in place before the poll, since ProcessInput translates the raw bit 0x1 to
    // the 10 shown in the block.
    wheel.SetUpMaps();
    wheel.Poll();
    VnTestScreenTexts overlay;
    wheel.DebugDisplay();
    ExpectLines(overlay,
                {{535, 545, "Device[5]:Stick Type:Wheel"},
                 {535, 560, "Buttons Pressed Raw: 1 Vornic:10"},
                 {535, 575, "AnalogChannel[0][RAX] Val: 0.25 "},
                 {535, 590, "AnalogChannel[1][LAX] Val: 0.75 "}},
                0xFFFFFFFFu);
}

TEST(InputDebug, PadsAddTheirTotalsAndTrackersTheirPositionInHalfWhite)
{
    // Index 6 on the pads' grid: x 35, y 378 + 666.
    TwoByTwo<VnInputGamepad> pad("Pad", 6);
    pad.SetUpMaps();
    pad.Poll();
    {
        // The inner scope ends this overlay before the tracker's is created, so each collects only
        // its own device's lines.
        VnTestScreenTexts overlay;
        pad.DebugDisplay();
        ExpectLines(overlay,
                    {{35, 1044, "Device[6]:Pad Type:Gamepad"},
                     {35, 1059, "Button Total: 2"},
                     {35, 1074, "Buttons Pressed Raw: 1 Vornic:10"},
                     {35, 1089, "Analog Total: 2"},
                     {35, 1104, "AnalogChannel[0][RAX] Val: 0.25 "},
                     {35, 1119, "AnalogChannel[1][LAX] Val: 0.75 "}},
                    0xFFFFFFFFu);
    }
    // Never named or polled, so the name is blank and the totals, buttons and position are zero.
    // Its index 1 follows the plain grid, not the pads': x 35 + 500, y 45.
    VnPositionalTracker tracker(nullptr);
    tracker.SetIndex(1);
    VnTestScreenTexts overlay;
    tracker.DebugDisplay();
    ExpectLines(overlay,
                {{535, 45, "Device[1]: Type:Positional"},
                 {535, 60, "Button Total: 0"},
                 {535, 75, "Buttons Pressed Raw: 0 Vornic:0"},
                 {535, 90, "Analog Total: 0"},
                 {535, 105, "Position: 0.00 0.00 0.00"}},
                0x80FFFFFFu);
}

TEST_F(VnInputManagerTest, TheManagersHeadingComesFirstAndTheKeyboardShowsOnlyItsOwn)
{
    VnInputManager& manager = Open();
    // Guards the lookups of devices 0 and 1 below.
    ASSERT_GE(manager.GetDeviceCount(), 2u);
    VnInputDevice* pKeyboard = manager.GetDeviceAt(0);
    ASSERT_EQ(pKeyboard->GetKind(), VN_INPUT_KEYBOARD);
    ASSERT_EQ(manager.GetDeviceAt(1)->GetKind(), VN_INPUT_MOUSE);
    VnTestScreenTexts overlay;
    manager.DebugRender();
    // Only a minimum, because the mouse may add further lines after its heading.
    ASSERT_GE(overlay.texts.size(), 3u);
    EXPECT_EQ(overlay.texts[0], "VnInputManagerBase:: Temp Debug");
    EXPECT_EQ(overlay.places[0].x, 35.0f);
    EXPECT_EQ(overlay.places[0].y, 25.0f);
    // The name is read from the device, so the test doesn't depend on what the backend calls its
    // keyboard. The space after the kind is part of the expected text.
    EXPECT_EQ(overlay.texts[1], std::string("Device[0]:") + pKeyboard->GetName().GetCStr() + " Type:Keyboard ");
    EXPECT_EQ(overlay.places[1].x, 35.0f);
    EXPECT_EQ(overlay.places[1].y, 45.0f);
    // The keyboard draws that one line: the next is the mouse's heading in its own block (index 1: x 535).
    EXPECT_EQ(overlay.texts[2].rfind("Device[1]:", 0), 0u);
    EXPECT_EQ(overlay.places[2].x, 535.0f);
    EXPECT_EQ(overlay.places[2].y, 45.0f);
}
