// The machine's input backend on SDL2 (headless in CI: no pads, no keys down)
// and the scripted backend the engine's tests drive.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>

#include "host/input/VnHostInput.h"
#include "host/input/VnHostScriptedInput.h"

TEST(HostSdlInput, StartsWithoutDevicesAndAddsUpWheelEvents)
{
    std::unique_ptr<VnHostInputBackend> input(VnHostCreateInput(nullptr));
    ASSERT_NE(input, nullptr);
    input->Update();

    uint8_t aucKeys[256];
    std::fill(aucKeys, aucKeys + 256, 0xAA);
    ASSERT_TRUE(input->ReadKeyboard(aucKeys));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(aucKeys[i], 0) << "key " << i;
    // SDL scancodes are HID usages: 0x04 is the A key, 0x1E the 1 key.
    EXPECT_EQ(input->GetKeyCharacter(0x04), 'a');
    EXPECT_EQ(input->GetKeyCharacter(0x1E), '1');
    EXPECT_EQ(input->GetKeyCharacter(0x2C), ' ');
    EXPECT_EQ(input->GetKeyCharacter(0x3A), 0); // F1 types nothing
    EXPECT_EQ(input->GetKeyCharacter(0), 0);
    EXPECT_EQ(input->GetKeyCharacter(255), 0);

    // Two notches away from the user and one flipped notch towards: one notch net.
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = 2;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
    event.wheel.y = 1;
    event.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&event);
    VnHostMouseState mouse;
    ASSERT_TRUE(input->ReadMouse(mouse));
    EXPECT_EQ(mouse.m_iWheel, 120);
    ASSERT_TRUE(input->ReadMouse(mouse));
    EXPECT_EQ(mouse.m_iWheel, 0); // reported once

    // Unknown pads answer with failure, not a crash.
    VnHostPadState state;
    EXPECT_FALSE(input->ReadPad(0x7FFFFFFF, state));
    VnHostPadInfo info;
    EXPECT_FALSE(input->GetPadInfo(input->GetPadCount(), info));
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST(HostScriptedInput, PadsComeAndGoWithReportedChanges)
{
    VnHostScriptedInput input;
    const uint32_t uiFirst = input.AddPad("Pad One", 4, 1, 12, false);
    VnHostDeviceChange change;
    EXPECT_FALSE(input.NextDeviceChange(change)); // present from the start

    const uint32_t uiSecond = input.AddPad("Pad Two", 2, 0, 4, true);
    EXPECT_NE(uiFirst, uiSecond);
    ASSERT_TRUE(input.NextDeviceChange(change));
    EXPECT_EQ(change.m_eKind, VN_HOST_PAD_ADDED);
    EXPECT_EQ(change.m_uiPadId, uiSecond);

    input.SetAxis(uiFirst, 1, 65535);
    input.SetHat(uiFirst, 0, 9000);
    input.SetButton(uiFirst, 11, true);
    VnHostPadState state;
    ASSERT_TRUE(input.ReadPad(uiFirst, state));
    EXPECT_EQ(state.m_aiAxes[0], 32768);
    EXPECT_EQ(state.m_aiAxes[1], 65535);
    EXPECT_EQ(state.m_auiHats[0], 9000u);
    EXPECT_EQ(state.m_auiHats[1], VN_HOST_POV_CENTRED);
    EXPECT_EQ(state.m_aucButtons[11], 1);

    input.RemovePad(uiFirst);
    ASSERT_TRUE(input.NextDeviceChange(change));
    EXPECT_EQ(change.m_eKind, VN_HOST_PAD_REMOVED);
    EXPECT_EQ(change.m_uiPadId, uiFirst);
    EXPECT_FALSE(input.ReadPad(uiFirst, state));
    EXPECT_EQ(input.GetPadCount(), 1u);

    // A new pad never takes an old id.
    const uint32_t uiThird = input.AddPad("Pad One", 4, 1, 12, true);
    EXPECT_NE(uiThird, uiFirst);
}
