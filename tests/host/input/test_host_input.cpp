// The machine's input backend on SDL2 (headless in CI: no pads, no keys down)
// and the scripted backend the engine's tests drive.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>

#include "host/input/VnHostInput.h"
#include "host/input/VnHostScriptedInput.h"

namespace
{
// A key event in SDL's queue, as the keyboard sends it (ucRepeat: a held key's repeat).
void PushKey(Uint32 uiType, SDL_Scancode eKey, Uint8 ucRepeat = 0)
{
    SDL_Event event{};
    event.type = uiType;
    event.key.state = uiType == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = ucRepeat;
    event.key.keysym.scancode = eKey;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}
} // namespace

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

// A key or button that goes down and up again between two reads (a tap
// shorter than a frame) leaves the state as it was; the read after it must
// still report it down, once. Pushed events change no state here (no video
// driver), which is just the tap's case: only the events tell of it.
TEST(HostSdlInput, TapBetweenTwoReadsIsReportedDownOnce)
{
    std::unique_ptr<VnHostInputBackend> input(VnHostCreateInput(nullptr));
    ASSERT_NE(input, nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    uint8_t aucKeys[256];
    ASSERT_TRUE(input->ReadKeyboard(aucKeys));
    // Q (0x14) tapped; E (0x08) only let go; Space (0x2C) only repeating: one press, Q's.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q);
    PushKey(SDL_KEYUP, SDL_SCANCODE_Q);
    PushKey(SDL_KEYUP, SDL_SCANCODE_E);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE, 1);
    ASSERT_TRUE(input->ReadKeyboard(aucKeys));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(aucKeys[i], i == 0x14 ? 1 : 0) << "key " << i;
    // The tap is over by the next read.
    ASSERT_TRUE(input->ReadKeyboard(aucKeys));
    EXPECT_EQ(aucKeys[0x14], 0);
    // Two taps of Q and one of Escape (0x29) before the same read: each key down once.
    for (int k = 0; k < 2; ++k) {
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q);
        PushKey(SDL_KEYUP, SDL_SCANCODE_Q);
    }
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    PushKey(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(input->ReadKeyboard(aucKeys));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(aucKeys[i], i == 0x14 || i == 0x29 ? 1 : 0) << "key " << i;
    // The read after: up again, the taps reported only once.
    ASSERT_TRUE(input->ReadKeyboard(aucKeys));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(aucKeys[i], 0) << "key " << i;

    // A click of the right button between two reads: down in the next read, up in the one after.
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_RIGHT;
    event.button.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    event.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    VnHostMouseState mouse;
    ASSERT_TRUE(input->ReadMouse(mouse));
    EXPECT_EQ(mouse.m_uiButtons, VN_HOST_MOUSE_RIGHT);
    ASSERT_TRUE(input->ReadMouse(mouse));
    EXPECT_EQ(mouse.m_uiButtons, 0u);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// A key or button down at one read, let go and pressed again before the next,
// must still be a second press: that read reports it up, the next down. The
// state stays up here (pushed events change none), so the presses are all
// the reads see.
TEST(HostSdlInput, LetGoAndPressedAgainBetweenTwoReadsIsASecondPress)
{
    std::unique_ptr<VnHostInputBackend> input(VnHostCreateInput(nullptr));
    ASSERT_NE(input, nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    auto button = [](Uint32 uiType) {
        SDL_Event event{};
        event.type = uiType;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = uiType == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    };
    uint8_t aucKeys[256];
    VnHostMouseState mouse;
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q);
    button(SDL_MOUSEBUTTONDOWN);
    ASSERT_TRUE(input->ReadKeyboard(aucKeys));
    ASSERT_TRUE(input->ReadMouse(mouse));
    EXPECT_EQ(aucKeys[0x14], 1);
    EXPECT_EQ(mouse.m_uiButtons, VN_HOST_MOUSE_LEFT);

    // Let go and pressed again: up at this read, down at the next, then as the state stands.
    PushKey(SDL_KEYUP, SDL_SCANCODE_Q);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q);
    button(SDL_MOUSEBUTTONUP);
    button(SDL_MOUSEBUTTONDOWN);
    const uint8_t aucQ[] = {0, 1, 0};
    const uint32_t auiLeft[] = {0u, VN_HOST_MOUSE_LEFT, 0u};
    for (int iRead = 0; iRead < 3; ++iRead) {
        ASSERT_TRUE(input->ReadKeyboard(aucKeys));
        ASSERT_TRUE(input->ReadMouse(mouse));
        EXPECT_EQ(aucKeys[0x14], aucQ[iRead]) << "read " << iRead;
        EXPECT_EQ(mouse.m_uiButtons, auiLeft[iRead]) << "read " << iRead;
    }

    // Pressed again at a read that saw it up: reported down at once, as any press.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q);
    PushKey(SDL_KEYUP, SDL_SCANCODE_Q);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q);
    ASSERT_TRUE(input->ReadKeyboard(aucKeys));
    EXPECT_EQ(aucKeys[0x14], 1);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// The keys typed between two reads come in the order they went down, a key
// typed twice twice, each with the Shift of its moment (here the Shift key's
// own events: pushed events carry no modifiers); the first 64 are kept.
TEST(HostSdlInput, KeyPressesComeInTheirOrderWithTheirShift)
{
    std::unique_ptr<VnHostInputBackend> input(VnHostCreateInput(nullptr));
    ASSERT_NE(input, nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    VnHostKeyPress aPresses[8];
    uint32_t uiCount = 99;
    ASSERT_TRUE(input->ReadKeyPresses(aPresses, 8, uiCount));
    EXPECT_EQ(uiCount, 0u);
    // Shift-N, N held until the machine repeats it once, N, A: the repeat types in its place.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_N);
    PushKey(SDL_KEYUP, SDL_SCANCODE_N);
    PushKey(SDL_KEYUP, SDL_SCANCODE_LSHIFT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_N);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_N, 1);
    PushKey(SDL_KEYUP, SDL_SCANCODE_N);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_N);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
    ASSERT_TRUE(input->ReadKeyPresses(aPresses, 8, uiCount));
    const struct
    {
        uint8_t ucKey;
        bool bShift;
    } aWant[] = {{0xE1, true}, {0x11, true}, {0x11, false}, {0x11, false}, {0x11, false}, {0x04, false}};
    ASSERT_EQ(uiCount, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(aPresses[i].m_ucKey, aWant[i].ucKey) << "press " << i;
        EXPECT_EQ(aPresses[i].m_bShift, aWant[i].bShift) << "press " << i;
    }
    ASSERT_TRUE(input->ReadKeyPresses(aPresses, 8, uiCount));
    EXPECT_EQ(uiCount, 0u); // taken once

    // 70 presses before a read: the first 64 are kept, and a reader of 8 gets the first 8.
    for (int i = 0; i < 70; ++i) PushKey(SDL_KEYDOWN, i < 64 ? SDL_SCANCODE_B : SDL_SCANCODE_C);
    VnHostKeyPress aMany[80];
    ASSERT_TRUE(input->ReadKeyPresses(aMany, 80, uiCount));
    ASSERT_EQ(uiCount, 64u);
    EXPECT_EQ(aMany[63].m_ucKey, 0x05);
    for (int i = 0; i < 3; ++i) PushKey(SDL_KEYDOWN, SDL_SCANCODE_D);
    for (int i = 0; i < 9; ++i) PushKey(SDL_KEYDOWN, SDL_SCANCODE_E);
    ASSERT_TRUE(input->ReadKeyPresses(aPresses, 8, uiCount));
    ASSERT_EQ(uiCount, 8u);
    EXPECT_EQ(aPresses[2].m_ucKey, 0x07);
    EXPECT_EQ(aPresses[7].m_ucKey, 0x08);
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

// The keyboard table's edges: scancode 255 is its last key, 256 and 0 lie
// outside it and change nothing.
TEST(HostSdlInput, KeysAtTheEdgesOfTheTable)
{
    std::unique_ptr<VnHostInputBackend> input(VnHostCreateInput(nullptr));
    ASSERT_NE(input, nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    uint8_t aucKeys[256];
    ASSERT_TRUE(input->ReadKeyboard(aucKeys));
    PushKey(SDL_KEYDOWN, static_cast<SDL_Scancode>(255));
    PushKey(SDL_KEYUP, static_cast<SDL_Scancode>(255));
    PushKey(SDL_KEYDOWN, static_cast<SDL_Scancode>(256));
    PushKey(SDL_KEYDOWN, static_cast<SDL_Scancode>(0));
    ASSERT_TRUE(input->ReadKeyboard(aucKeys));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(aucKeys[i], i == 255 ? 1 : 0) << "key " << i;
    VnHostKeyPress aPresses[4];
    uint32_t uiCount = 0;
    ASSERT_TRUE(input->ReadKeyPresses(aPresses, 4, uiCount));
    ASSERT_EQ(uiCount, 1u);
    EXPECT_EQ(aPresses[0].m_ucKey, 255);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// The characters keys type: printable ones and the control characters of
// Return, Escape, Backspace and Tab; Delete (127) and the function keys none.
TEST(HostSdlInput, KeysTypeTheirCharactersAndDeleteTypesNone)
{
    // SDL knows a layout only with its video: the dummy driver's is the default one.
    const bool bVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_VideoInit("dummy") == 0;
    std::unique_ptr<VnHostInputBackend> input(VnHostCreateInput(nullptr));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(SDL_GetKeyFromScancode(SDL_SCANCODE_DELETE), SDLK_DELETE); // the layout is there
    VnHostScriptedInput scripted;
    const struct
    {
        uint32_t uiKey;
        char cSdl, cUs; // from SDL's own layout, and from the US table the scripted input uses
    } cases[] = {
        {0x03, 0, 0},     {0x04, 'a', 'a'},   {0x1D, 'z', 'z'}, {0x1E, '1', '1'},   {0x26, '9', '9'},
        {0x27, '0', '0'}, {0x28, '\r', '\r'}, {0x29, 27, 27},   {0x2A, '\b', '\b'}, {0x2B, '\t', '\t'},
        {0x38, '/', '/'}, {0x39, 0, 0},       {0x4C, 0, 0},     {0x3A, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(input->GetKeyCharacter(c.uiKey), c.cSdl) << "key " << c.uiKey;
        EXPECT_EQ(scripted.GetKeyCharacter(c.uiKey), c.cUs) << "key " << c.uiKey;
    }
    input.reset();
    if (bVideo) SDL_VideoQuit();
}

namespace
{
// A pad SDL makes up, attached for one test and detached after it.
struct VirtualPad
{
    int m_iIndex = -1;
    VirtualPad(SDL_JoystickType eType, int iAxes, int iButtons, int iHats)
    {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0)
            m_iIndex = SDL_JoystickAttachVirtual(eType, iAxes, iButtons, iHats);
    }
    ~VirtualPad()
    {
        if (m_iIndex >= 0) SDL_JoystickDetachVirtual(m_iIndex);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
};

// The one open pad's id, and SDL's own joystick of it for setting its controls.
SDL_Joystick* OnlyPad(VnHostInputBackend& input, uint32_t& uiId)
{
    VnHostPadInfo info;
    if (input.GetPadCount() != 1 || !input.GetPadInfo(0, info)) return nullptr;
    uiId = info.m_uiId;
    return SDL_JoystickFromInstanceID(static_cast<SDL_JoystickID>(info.m_uiId));
}

// A made-up pad and the machine's input that opened it: its id, SDL's joystick
// of it and what the input tells of it.
struct PadUnderTest
{
    VirtualPad m_pad;
    std::unique_ptr<VnHostInputBackend> m_input;
    uint32_t m_uiId = 0;
    SDL_Joystick* m_pJoy = nullptr;
    VnHostPadInfo m_info;
    PadUnderTest(SDL_JoystickType eType, int iAxes, int iButtons, int iHats) : m_pad(eType, iAxes, iButtons, iHats)
    {
        if (m_pad.m_iIndex < 0) return;
        m_input.reset(VnHostCreateInput(nullptr));
        if (m_input) m_pJoy = OnlyPad(*m_input, m_uiId);
        if (m_pJoy) m_input->GetPadInfoById(m_uiId, m_info);
    }
};
} // namespace

// A game controller reads as the Windows driver's Xbox 360 pad: left Y, left
// X, right Y, right X, then the left trigger up and the right one down on one
// axis; A, B, X, Y, the shoulders, back, start and the stick presses; the
// cross as one hat. (SDL's made-up controller has its own order of buttons:
// a, b, x, y, back, guide, start, the sticks, the shoulders, then up, down,
// left and right of the cross.)
TEST(HostSdlInput, AGameControllerReadsInTheLayoutOfTheWindowsDriver)
{
    PadUnderTest t(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_NE(t.m_pJoy, nullptr) << SDL_GetError();
    EXPECT_EQ(t.m_info.m_name, "XBOX 360 For Windows (Controller)");
    EXPECT_EQ(t.m_info.m_uiAxisCount, 5u);
    EXPECT_EQ(t.m_info.m_uiHatCount, 1u);
    EXPECT_EQ(t.m_info.m_uiButtonCount, 10u);

    // SDL's axes: left x, left y, right x, right y, left trigger, right trigger
    // (a trigger's -32768 is let go, 32767 fully in).
    struct Case
    {
        int16_t aiSdl[6];
        int32_t aiWant[5];
    };
    const Case cases[] = {
        {{1000, -2000, 3000, -4000, -32768, -32768}, {-2000, 1000, -4000, 3000, 0}},
        {{0, 0, 0, 0, 32767, -32768}, {0, 0, 0, 0, 32767}},  // left trigger: up
        {{0, 0, 0, 0, -32768, 32767}, {0, 0, 0, 0, -32767}}, // right trigger: down
        {{0, 0, 0, 0, 32767, 32767}, {0, 0, 0, 0, 0}},       // both cancel
    };
    for (const Case& c : cases) {
        for (int a = 0; a < 6; ++a) SDL_JoystickSetVirtualAxis(t.m_pJoy, a, c.aiSdl[a]);
        t.m_input->Update();
        VnHostPadState state;
        ASSERT_TRUE(t.m_input->ReadPad(t.m_uiId, state));
        for (int a = 0; a < 5; ++a) EXPECT_EQ(state.m_aiAxes[a], c.aiWant[a]) << "axis " << a << " of " << c.aiSdl[4];
    }

    // Left shoulder (SDL's 9) and start (SDL's 6) down; up and right on the cross.
    for (int b : {9, 6, 11, 14}) SDL_JoystickSetVirtualButton(t.m_pJoy, b, SDL_PRESSED);
    t.m_input->Update();
    VnHostPadState state;
    ASSERT_TRUE(t.m_input->ReadPad(t.m_uiId, state));
    for (int b = 0; b < 10; ++b) EXPECT_EQ(state.m_aucButtons[b], b == 4 || b == 7 ? 1 : 0) << "button " << b;
    EXPECT_EQ(state.m_auiHats[0], 4500u);
    for (int b : {9, 6, 11, 14}) SDL_JoystickSetVirtualButton(t.m_pJoy, b, SDL_RELEASED);
    for (int b : {12, 13}) SDL_JoystickSetVirtualButton(t.m_pJoy, b, SDL_PRESSED); // down and left
    t.m_input->Update();
    ASSERT_TRUE(t.m_input->ReadPad(t.m_uiId, state));
    EXPECT_EQ(state.m_auiHats[0], 22500u);
}

// A pad SDL knows no controller layout for reads as it is: its own axes,
// buttons and hats, a hat in hundredths of a degree clockwise from up.
TEST(HostSdlInput, ARawPadReadsItsOwnAxesButtonsAndHats)
{
    PadUnderTest t(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 3, 1);
    ASSERT_NE(t.m_pJoy, nullptr) << SDL_GetError();
    EXPECT_EQ(t.m_info.m_uiAxisCount, 2u);
    EXPECT_EQ(t.m_info.m_uiHatCount, 1u);
    EXPECT_EQ(t.m_info.m_uiButtonCount, 3u);

    SDL_JoystickSetVirtualAxis(t.m_pJoy, 1, -12345);
    SDL_JoystickSetVirtualButton(t.m_pJoy, 2, SDL_PRESSED);
    const struct
    {
        Uint8 ucHat;
        uint32_t uiPov;
    } hats[] = {{SDL_HAT_CENTERED, VN_HOST_POV_CENTRED},
                {SDL_HAT_UP, 0},
                {SDL_HAT_RIGHTUP, 4500},
                {SDL_HAT_RIGHT, 9000},
                {SDL_HAT_RIGHTDOWN, 13500},
                {SDL_HAT_DOWN, 18000},
                {SDL_HAT_LEFTDOWN, 22500},
                {SDL_HAT_LEFT, 27000},
                {SDL_HAT_LEFTUP, 31500}};
    for (const auto& h : hats) {
        SDL_JoystickSetVirtualHat(t.m_pJoy, 0, h.ucHat);
        t.m_input->Update();
        VnHostPadState state;
        ASSERT_TRUE(t.m_input->ReadPad(t.m_uiId, state));
        EXPECT_EQ(state.m_auiHats[0], h.uiPov) << "hat " << int{h.ucHat};
        EXPECT_EQ(state.m_aiAxes[0], 0);
        EXPECT_EQ(state.m_aiAxes[1], -12345);
        EXPECT_EQ(state.m_aucButtons[0], 0);
        EXPECT_EQ(state.m_aucButtons[2], 1);
    }
}

// The scripted pad holds its counts to what a pad state has room for, and its
// mouse reports movement and wheel once while the place and buttons stay.
TEST(HostScriptedInput, CountsAreHeldToTheStateAndMovementIsReportedOnce)
{
    VnHostScriptedInput input;
    const uint32_t uiId = input.AddPad("Wide", 17, 5, 33, false);
    VnHostPadInfo info;
    ASSERT_TRUE(input.GetPadInfoById(uiId, info));
    EXPECT_EQ(info.m_uiAxisCount, 16u);
    EXPECT_EQ(info.m_uiHatCount, 4u);
    EXPECT_EQ(info.m_uiButtonCount, 32u);
    const uint32_t uiExact = input.AddPad("Full", 16, 4, 32, false);
    ASSERT_TRUE(input.GetPadInfoById(uiExact, info));
    EXPECT_EQ(info.m_uiAxisCount, 16u);
    EXPECT_EQ(info.m_uiHatCount, 4u);
    EXPECT_EQ(info.m_uiButtonCount, 32u);

    VnHostMouseState mouse;
    mouse.m_iX = 40;
    mouse.m_iY = 30;
    mouse.m_iDx = 3;
    mouse.m_iDy = -2;
    mouse.m_iWheel = 240;
    mouse.m_uiButtons = VN_HOST_MOUSE_LEFT;
    input.SetMouse(mouse);
    VnHostMouseState out;
    ASSERT_TRUE(input.ReadMouse(out));
    EXPECT_EQ(out.m_iDx, 3);
    EXPECT_EQ(out.m_iDy, -2);
    EXPECT_EQ(out.m_iWheel, 240);
    ASSERT_TRUE(input.ReadMouse(out));
    EXPECT_EQ(out.m_iX, 40);
    EXPECT_EQ(out.m_iY, 30);
    EXPECT_EQ(out.m_uiButtons, VN_HOST_MOUSE_LEFT);
    EXPECT_EQ(out.m_iDx, 0);
    EXPECT_EQ(out.m_iDy, 0);
    EXPECT_EQ(out.m_iWheel, 0);
}
