// The screens' input as they read it from the input manager once a frame: the first keyboard's keys, the first
// mouse's buttons and the first pad's buttons, each from its own device whatever the order of the devices.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/ui/screens/VnAdventureGame_TolvarBase.h"
#include "platform/application/VnApplication.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"
#include "tests/support/engine/VnTestInputManager.h"
#include "tests/support/engine/VnTestScreens.h"

namespace
{
// The input manager's fixture with the screens' shared state emptied before and after.
class ScreenInput : public VnInputManagerTest
{
protected:
    void SetUp() override
    {
        VnAdventureGame_TolvarBase::ResetShared();
        VnInputManagerTest::SetUp();
    }
    void TearDown() override
    {
        VnInputManagerTest::TearDown();
        VnAdventureGame_TolvarBase::ResetShared();
    }
};
} // namespace

// The keyboard (device 0), the mouse (1) and a pad (2): a key pressed, the mouse's left button and the pad's first
// button each reach the screens' input in the frame they go down, and only the held state the frame after.
TEST_F(ScreenInput, TheKeyboardTheMouseAndThePadAreEachReadFromTheirOwnDevice)
{
    const uint32_t uiPad = m_input.AddPad("Pad", 4, 1, 12, false);
    VnInputManager& manager = Open();
    ASSERT_EQ(manager.GetDeviceCount(), 3u);
    ASSERT_EQ(manager.GetDeviceAt(0)->GetKind(), VN_INPUT_KEYBOARD);
    ASSERT_EQ(manager.GetDeviceAt(1)->GetKind(), VN_INPUT_MOUSE);
    m_input.SetKey(0x04, true); // A
    m_input.Mouse().m_uiButtons = VN_HOST_MOUSE_LEFT;
    m_input.SetButton(uiPad, 0, true);
    manager.Update();
    VnAdventureGame_TolvarBase::ReadInputDevices(&manager);
    const VnScreenInput& first = VnAdventureGame_TolvarBase::GetInput();
    EXPECT_TRUE(first.m_bKeyboardPresent);
    EXPECT_EQ(first.m_uiKeyboardPressed, 1u);
    EXPECT_EQ(first.m_aucKeyPressed[0x04], 1);
    EXPECT_EQ(first.m_aucKeyHeld[0x04], 1);
    EXPECT_EQ(first.m_aucKeyPressed[0x05], 0);
    EXPECT_TRUE(first.m_bMousePresent);
    EXPECT_NE(first.m_uiMousePressed, 0u);
    EXPECT_EQ(first.m_uiMousePressed, first.m_uiMouseHeld);
    EXPECT_TRUE(first.m_bPadPresent);
    EXPECT_NE(first.m_uiPadPressed, 0u);
    EXPECT_EQ(first.m_uiPadPressed, first.m_uiPadHeld);

    manager.Update();
    VnAdventureGame_TolvarBase::ReadInputDevices(&manager);
    const VnScreenInput& second = VnAdventureGame_TolvarBase::GetInput();
    EXPECT_EQ(second.m_uiKeyboardPressed, 0u);
    EXPECT_EQ(second.m_aucKeyPressed[0x04], 0);
    EXPECT_EQ(second.m_aucKeyHeld[0x04], 1);
    EXPECT_EQ(second.m_uiMousePressed, 0u);
    EXPECT_NE(second.m_uiMouseHeld, 0u);
    EXPECT_EQ(second.m_uiPadPressed, 0u);
    EXPECT_NE(second.m_uiPadHeld, 0u);

    // Without an input manager nothing is present.
    VnAdventureGame_TolvarBase::ReadInputDevices(nullptr);
    EXPECT_FALSE(VnAdventureGame_TolvarBase::GetInput().m_bKeyboardPresent);
    EXPECT_FALSE(VnAdventureGame_TolvarBase::GetInput().m_bMousePresent);
    EXPECT_FALSE(VnAdventureGame_TolvarBase::GetInput().m_bPadPresent);
}

// Keys that go down in one frame are typed in that frame, each once, with the shift state: A and B, then B while
// Shift, already down from the frame before, is held.
TEST_F(ScreenInput, TheKeysTypedInAFrameReachTheScreensInOrderWithTheirShift)
{
    VnInputManager& manager = Open();
    const struct
    {
        std::vector<uint32_t> held, down;
        std::vector<uint8_t> typed;
        bool bShift;
    } frames[] = {{{}, {0x04, 0x05}, {0x04, 0x05}, false}, {{0xE1}, {0x05}, {0x05}, true}};
    for (const auto& f : frames) {
        SCOPED_TRACE(&f - frames);
        for (uint32_t k = 0; k < 256; ++k) m_input.SetKey(k, false);
        for (uint32_t k : f.held) m_input.SetKey(k, true);
        manager.Update();
        for (uint32_t k : f.down) m_input.SetKey(k, true);
        manager.Update();
        VnAdventureGame_TolvarBase::ReadInputDevices(&manager);
        const VnScreenInput& in = VnAdventureGame_TolvarBase::GetInput();
        ASSERT_EQ(in.m_uiTypedCount, f.typed.size());
        for (size_t i = 0; i < f.typed.size(); ++i) {
            EXPECT_EQ(in.m_aucTypedKey[i], f.typed[i]) << i;
            EXPECT_EQ(in.m_abTypedShift[i], f.bShift) << i;
        }
    }
}

// The select button (bit 0x20) counts only on a device that is present; the other bits never count.
TEST(ScreenInputSelect, CountsOnlyTheSelectBitOfAPresentPadOrMouse)
{
    // Each device: present, its buttons gone down this frame, its buttons down.
    struct Device
    {
        bool bPresent;
        uint32_t uiPressed, uiHeld;
    };
    // Pad pressed, mouse pressed, either pressed, mouse held, either held.
    struct Answers
    {
        bool bPadPressed, bMousePressed, bPressed, bMouseHeld, bHeld;
    };
    struct Case
    {
        const char* pcWhat;
        Device pad, mouse;
        Answers expected;
    };
    const Case cases[] = {
        {"nothing", {false, 0, 0}, {false, 0, 0}, {false, false, false, false, false}},
        {"pad select down this frame", {true, 0x20, 0x20}, {false, 0, 0}, {true, false, true, false, true}},
        {"pad select held from before", {true, 0, 0x20}, {false, 0, 0}, {false, false, false, false, true}},
        {"pad gone, its bits stale", {false, 0x20, 0x20}, {false, 0, 0}, {false, false, false, false, false}},
        {"pad up and back only", {true, 0x81, 0x81}, {false, 0, 0}, {false, false, false, false, false}},
        {"mouse click this frame", {false, 0, 0}, {true, 0x20, 0x20}, {false, true, true, true, true}},
        {"mouse button held from before", {false, 0, 0}, {true, 0, 0x20}, {false, false, false, true, true}},
        {"mouse gone, its bits stale", {false, 0, 0}, {false, 0x20, 0x20}, {false, false, false, false, false}},
        {"mouse's other bits", {false, 0, 0}, {true, 0xDF, 0xDF}, {false, false, false, false, false}},
        {"pad pressed, mouse held", {true, 0x20, 0}, {true, 0, 0x20}, {true, false, true, true, true}},
    };
    for (const Case& c : cases) {
        const VnScreenInput in{.m_bPadPresent = c.pad.bPresent,
                               .m_uiPadHeld = c.pad.uiHeld,
                               .m_uiPadPressed = c.pad.uiPressed,
                               .m_bMousePresent = c.mouse.bPresent,
                               .m_uiMouseHeld = c.mouse.uiHeld,
                               .m_uiMousePressed = c.mouse.uiPressed};
        EXPECT_EQ(in.PadSelectPressed(), c.expected.bPadPressed) << c.pcWhat;
        EXPECT_EQ(in.MouseSelectPressed(), c.expected.bMousePressed) << c.pcWhat;
        EXPECT_EQ(in.SelectPressed(), c.expected.bPressed) << c.pcWhat;
        EXPECT_EQ(in.MouseSelectHeld(), c.expected.bMouseHeld) << c.pcWhat;
        EXPECT_EQ(in.SelectHeld(), c.expected.bHeld) << c.pcWhat;
    }
}

// A clean slate held for a scope finds the shared state clean however the last test left it, and leaves it clean
// also when the scope is left early, as a failed assertion leaves a test (by returning).
TEST(ScreensCleanSlate, IsCleanOnEntryAndLeftCleanWhenTheScopeEndsEarly)
{
    VnScreenInput mouse;
    mouse.m_bMousePresent = true;
    mouse.m_fCursorX = 250.0f;
    const auto dirty = [&mouse] {
        VnAdventureGame_TolvarBase::SetInput(mouse);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
    };
    bool bReachedTheEnd = false;
    const auto endsEarly = [&] {
        dirty();
        VnTestCleanScreens clean;
        EXPECT_FALSE(VnAdventureGame_TolvarBase::IsMouseMode());
        EXPECT_FALSE(VnAdventureGame_TolvarBase::GetInput().m_bMousePresent);
        dirty();
        ASSERT_TRUE(VnAdventureGame_TolvarBase::IsMouseMode());
        if (VnAdventureGame_TolvarBase::IsMouseMode()) return;
        bReachedTheEnd = true;
    };
    endsEarly();
    EXPECT_FALSE(bReachedTheEnd);
    EXPECT_FALSE(VnAdventureGame_TolvarBase::IsMouseMode());
    EXPECT_FALSE(VnAdventureGame_TolvarBase::WasMouseActive());
    EXPECT_FALSE(VnAdventureGame_TolvarBase::GetInput().m_bMousePresent);
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetInput().m_fCursorX, 0.0f);
}
