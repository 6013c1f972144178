// Input devices and the input manager, driven by the scripted backend: maps by
// product name, pressed and released over polls, dead zones, trigger split,
// points of view, the keyboard's keys and typed characters, acceptance, kind
// tables, plugging pads in and out, and opening without devices.
#include <gtest/gtest.h>

#include <memory>

#include "host/input/VnHostScriptedInput.h"
#include "platform/application/VnApplication.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"
#include "tests/support/engine/VnTestInputManager.h"

namespace
{
// A device of the wheel kind, which no machine device backs.
class TestWheel : public VnInputDevice
{
public:
    TestWheel() : VnInputDevice(VN_INPUT_WHEEL) {}
    void SetUpMaps() override {}
    void Poll() override { m_uiConnected = m_uiConnectedNext; }
    uint32_t m_uiConnectedNext = 1;
};

class InputTest : public VnInputManagerTest
{
protected:
    VnInputDevice* Pad(uint32_t i) { return m_pManager->GetTableEntry(VN_IKT_GAMEPAD, i); }
    VnInputKeyboard* Keyboard() { return static_cast<VnInputKeyboard*>(m_pManager->GetTableEntry(VN_IKT_KEYBOARD, 0)); }
    // Axis value for a 0 to 65535 range at the given fraction.
    static int32_t Raw(float f) { return static_cast<int32_t>(f * 65535.0f + 0.5f); }
};
} // namespace

TEST_F(InputTest, OpenEnumeratesIntoKindTablesAndSucceedsWithoutDevices)
{
    for (int i = 0; i < 9; ++i) m_input.AddPad("Pad", 4, 1, 12, false);
    VnInputManager& manager = Open();
    // Keyboard, mouse, nine pads; the tablet could not be created and was deleted.
    EXPECT_EQ(manager.GetDeviceCount(), 11u);
    EXPECT_EQ(manager.GetKindCount(VN_IKT_KEYBOARD), 1u);
    EXPECT_EQ(manager.GetKindCount(VN_IKT_MOUSE), 1u);
    EXPECT_EQ(manager.GetKindCount(VN_IKT_GAMEPAD), 9u); // the ninth is counted but has no entry
    EXPECT_EQ(manager.GetKindCount(VN_IKT_TABLET), 0u);
    EXPECT_EQ(manager.GetTableEntry(VN_IKT_GAMEPAD, 7), manager.GetDeviceAt(9));
    EXPECT_EQ(manager.GetTableEntry(VN_IKT_TABLET, 0), manager.GetNullDevice());
    EXPECT_EQ(manager.GetTableEntry(VN_IKT_WHEEL, 7), manager.GetNullDevice());
    EXPECT_EQ(manager.GetNullDevice()->GetKind(), VN_INPUT_NULL_DEVICE);
    for (uint32_t i = 0; i < manager.GetDeviceCount(); ++i) EXPECT_EQ(manager.GetDeviceAt(i)->GetIndex(), i);
    // Joined the update list, so it polls every frame.
    EXPECT_EQ(m_app->GetUpdateList().IndexOf(&manager), 0);
    manager.Update();
    EXPECT_EQ(m_input.GetUpdateCount(), 1);
    EXPECT_EQ(manager.GetDeviceAt(10)->IsConnected(), 1u); // the ninth pad is still polled

    // A machine without mouse and pads still opens.
    VnHostScriptedInput bare;
    bare.SetHasMouse(false);
    VnInputManager::SetBackendOverride(&bare);
    VnTNodeRef<VnInputManager> other(new VnInputManager());
    EXPECT_EQ(other->Open(), 1);
    EXPECT_EQ(other->GetKindCount(VN_IKT_MOUSE), 0u);
    EXPECT_EQ(other->GetKindCount(VN_IKT_GAMEPAD), 0u);
    EXPECT_EQ(other->GetDevice(0), nullptr);
    other->Update();
    other->Close();
}

TEST_F(InputTest, TheMachinesInputOpensWithoutDevicesToo)
{
    // The real backend, headless in CI: whatever is plugged in, Open succeeds.
    VnInputManager::SetBackendOverride(nullptr);
    VnInputManager& manager = Open();
    EXPECT_NE(manager.GetBackend(), nullptr);
    manager.Update();
    manager.FlushInput();
}

TEST_F(InputTest, PadButtonsPressOnceAndReleaseForOnePoll)
{
    const uint32_t uiPad = m_input.AddPad("Some Pad", 4, 1, 12, false);
    Open();
    VnInputDevice* pPad = Pad(0);
    ASSERT_EQ(pPad->GetButtonTotal(), 16u); // 12 buttons and four hat directions
    ASSERT_EQ(pPad->GetAnalogTotal(), 5u);  // four axes and the hat angle

    m_input.SetButton(uiPad, 0, true); // raw 0x1 -> PBtn1 in table D
    m_pManager->Update();
    EXPECT_EQ(pPad->GetRawButtons(), 0x1u);
    EXPECT_EQ(pPad->WasPressed(VN_IB_PBTN1), 1);
    EXPECT_EQ(pPad->IsDown(VN_IB_PBTN1), 1);
    m_pManager->Update();
    EXPECT_EQ(pPad->WasPressed(VN_IB_PBTN1), 0);
    EXPECT_EQ(pPad->IsDown(VN_IB_PBTN1), 1);
    EXPECT_EQ(pPad->IsUp(VN_IB_PBTN1), 0);
    m_input.SetButton(uiPad, 0, false);
    m_pManager->Update();
    EXPECT_EQ(pPad->WasReleased(VN_IB_PBTN1), 1);
    m_pManager->Update();
    EXPECT_EQ(pPad->WasReleased(VN_IB_PBTN1), 0);

    // FlushInput while held: pressed again at the next poll.
    m_input.SetButton(uiPad, 0, true);
    m_pManager->Update();
    m_pManager->Update();
    EXPECT_EQ(pPad->WasPressed(VN_IB_PBTN1), 0);
    m_pManager->FlushInput();
    EXPECT_EQ(pPad->GetHeld(), 0u);
    m_pManager->Update();
    EXPECT_EQ(pPad->WasPressed(VN_IB_PBTN1), 1);
}

// HoldBackHeldInput: what was held from before reads as up until let go (a key, a pad button) or back within 0.2 of
// the middle (a stick); a key that went down at the last poll is a new press and stays; after the let-go a new press
// counts at once.
TEST_F(InputTest, WhatIsHeldBackCountsAgainOnlyOnceLetGo)
{
    const uint32_t uiPad = m_input.AddPad("Some Pad", 4, 0, 12, false);
    Open();
    VnInputDevice* pPad = Pad(0);
    VnInputKeyboard* pKeys = Keyboard();
    ASSERT_NE(pKeys, nullptr);
    m_input.SetKey(0x1A, true);           // W, held over two polls
    m_input.SetButton(uiPad, 0, true);    // PBtn1
    m_input.SetAxis(uiPad, 0, Raw(0.0f)); // the left stick up: LAY +1
    m_pManager->Update();
    m_pManager->Update();
    m_input.SetKey(0x14, true); // Q, down at this poll only
    m_pManager->Update();
    m_pManager->HoldBackHeldInput();
    EXPECT_EQ(pKeys->IsDown(0x1A), 0);
    EXPECT_EQ(pKeys->IsDown(0x14), 1) << "a new press is not held back";
    EXPECT_EQ(pPad->IsDown(VN_IB_PBTN1), 0);
    EXPECT_NEAR(pPad->GetAxis(VN_IC_LAY), 0.0f, 1e-4f);
    // Still held at the next polls: still up.
    m_pManager->Update();
    m_pManager->Update();
    EXPECT_EQ(pKeys->IsDown(0x1A), 0);
    EXPECT_EQ(pKeys->WasPressed(0x1A), 0);
    EXPECT_EQ(pPad->IsDown(VN_IB_PBTN1), 0);
    EXPECT_EQ(pPad->WasPressed(VN_IB_PBTN1), 0);
    EXPECT_NEAR(pPad->GetAxis(VN_IC_LAY), 0.0f, 1e-4f);
    // The stick eased back to about a third of its reach: still held back.
    m_input.SetAxis(uiPad, 0, Raw(0.5f - 0.5f * 0.3f - 0.075f));
    m_pManager->Update();
    EXPECT_NEAR(pPad->GetAxis(VN_IC_LAY), 0.0f, 1e-4f);
    // Let go, then pressed and pushed anew: they count.
    m_input.SetKey(0x1A, false);
    m_input.SetButton(uiPad, 0, false);
    m_input.SetAxis(uiPad, 0, Raw(0.5f));
    m_pManager->Update();
    m_input.SetKey(0x1A, true);
    m_input.SetButton(uiPad, 0, true);
    m_input.SetAxis(uiPad, 0, Raw(0.0f));
    m_pManager->Update();
    EXPECT_EQ(pKeys->WasPressed(0x1A), 1);
    EXPECT_EQ(pKeys->IsDown(0x1A), 1);
    EXPECT_EQ(pPad->WasPressed(VN_IB_PBTN1), 1);
    EXPECT_NEAR(pPad->GetAxis(VN_IC_LAY), 1.0f, 1e-4f);
}

TEST_F(InputTest, AThirtySecondButtonTakesTheLastRawBitAndLaterOnesNone)
{
    const uint32_t uiPad = m_input.AddPad("Wide Pad", 0, 0, 33, false);
    Open();
    VnInputDevice* pPad = Pad(0);
    m_input.SetButton(uiPad, 31, true);
    m_pManager->Update();
    EXPECT_EQ(pPad->GetRawButtons(), 0x80000000u);
    m_input.SetButton(uiPad, 31, false);
    m_input.SetButton(uiPad, 32, true);
    m_pManager->Update();
    EXPECT_EQ(pPad->GetRawButtons(), 0u);
}

TEST_F(InputTest, SticksHaveACircularDeadZoneAndUpIsPositive)
{
    const uint32_t uiPad = m_input.AddPad("Some Pad", 4, 0, 12, false);
    Open();
    VnInputDevice* pPad = Pad(0);
    // Table D: raw axis 1 -> LAX, raw axis 0 -> LAY.
    struct Case
    {
        float fRawX, fRawY, fLax, fLay;
    };
    const Case aCases[] = {
        {0.55f, 0.5f, 0.0f, 0.0f},  // 0.1 from the centre: inside 0.15
        {1.0f, 0.5f, 1.0f, 0.0f},   // full right
        {0.0f, 0.5f, -1.0f, 0.0f},  // full left
        {0.5f, 0.0f, 0.0f, 1.0f},   // raw up (0) reads +1: the vertical channel is negated
        {0.5f, 0.575f, 0.0f, 0.0f}, // exactly on the dead-zone circle
        {0.5f, 0.7875f, 0.0f, -0.5f},
    };
    for (const Case& c : aCases) {
        m_input.SetAxis(uiPad, 1, Raw(c.fRawX));
        m_input.SetAxis(uiPad, 0, Raw(c.fRawY));
        m_pManager->Update();
        EXPECT_NEAR(pPad->GetAxis(VN_IC_LAX), c.fLax, 1e-4f) << c.fRawX << "," << c.fRawY;
        EXPECT_NEAR(pPad->GetAxis(VN_IC_LAY), c.fLay, 1e-4f) << c.fRawX << "," << c.fRawY;
    }
    // The raw values of the last poll are kept by map position.
    EXPECT_NEAR(pPad->GetRawAnalog(0), 0.7875f, 1e-4f);
}

TEST_F(InputTest, PointsOfViewGiveDirectionBitsAndAnAngle)
{
    struct Case
    {
        uint32_t uiPov, uiBits;
    };
    const Case aCases[] = {{0, 0x1},           {4500, 0x1 | 0x2}, {4501, 0x2},        {9000, 0x2},
                           {13500, 0x2 | 0x4}, {18000, 0x4},      {22500, 0x4 | 0x8}, {27000, 0x8},
                           {31500, 0x8 | 0x1}, {31499, 0x8},      {0xFFFF, 0},        {0xFFFFFFFFu, 0}};
    for (const Case& c : aCases) EXPECT_EQ(VnPovToDirections(c.uiPov), c.uiBits) << c.uiPov;

    const uint32_t uiPad = m_input.AddPad("Some Pad", 4, 1, 12, false);
    Open();
    VnInputDevice* pPad = Pad(0);
    m_input.SetHat(uiPad, 0, 4500); // bits 12 and 13: PLDUp and PLDRight in table D
    m_pManager->Update();
    EXPECT_EQ(pPad->GetRawButtons(), 0x3000u);
    EXPECT_EQ(pPad->GetHeld(), static_cast<uint32_t>(VN_IB_PLD_UP | VN_IB_PLD_RIGHT));
    m_input.SetHat(uiPad, 0, VN_HOST_POV_CENTRED);
    m_pManager->Update();
    EXPECT_EQ(pPad->GetHeld(), 0u);
    EXPECT_EQ(pPad->WasReleased(VN_IB_PLD_UP | VN_IB_PLD_RIGHT), 1);
}

TEST_F(InputTest, PadsGetTheirMapsByProductNamePrefix)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiButtonPairs;
        uint32_t uiFirstAnalogChannel;
        uint32_t uiLogicalOfRaw0x200;
        uint32_t uiProcessing;
    };
    const Case aCases[] = {
        {"Dual PSX-USB Adapter", 16, 4, 0x400, 6},
        {"4 axis 16 buttonX", 16, 1, 0x100, 6}, // compared over 15 characters
        {"gic usb", 16, 1, 0x100, 6},
        {"3 axis 99 anything", 15, 0, 0x800, 6}, // any name beginning with "3 axis "
        {"XBOX 360 For Windows (Controller)", 14, 4, 0x200, 8},
        {"Controller (XBOX 360 For Windows)", 14, 4, 0x200, 8},
        {"Logitech Dual Action", 16, 1, 0x100, 6},
    };
    for (const Case& c : aCases) m_input.AddPad(c.pcName, 6, 1, 16, false);
    Open();
    for (uint32_t i = 0; i < std::size(aCases); ++i) {
        const Case& c = aCases[i];
        VnInputDevice* pPad = Pad(i);
        ASSERT_NE(pPad, nullptr);
        EXPECT_STREQ(pPad->GetName().GetCStr(), c.pcName);
        EXPECT_EQ(pPad->GetButtonMapCount(), c.uiButtonPairs) << c.pcName;
        EXPECT_EQ(pPad->GetAnalogMapEntry(0).m_uiChannel, c.uiFirstAnalogChannel) << c.pcName;
        uint32_t uiLogical = 0;
        for (uint32_t j = 0; j < pPad->GetButtonMapCount(); ++j)
            if (pPad->GetButtonMapEntry(j).m_uiRaw == 0x200) uiLogical = pPad->GetButtonMapEntry(j).m_uiLogical;
        EXPECT_EQ(uiLogical, c.uiLogicalOfRaw0x200) << c.pcName;
        EXPECT_EQ(pPad->GetProcessingCount(), c.uiProcessing) << c.pcName;
        // The vertical stick entries became plain negations.
        EXPECT_EQ(pPad->GetProcessingEntry(1).m_uiMode, static_cast<uint32_t>(VN_IPM_NEGATE));
        EXPECT_EQ(pPad->GetProcessingEntry(4).m_uiMode, static_cast<uint32_t>(VN_IPM_NEGATE));
        EXPECT_EQ(pPad->GetProcessingEntry(4).m_fParameter, 0.0f);
    }
}

TEST_F(InputTest, TheSharedTriggerAxisSplitsIntoTwoChannels)
{
    const uint32_t uiFirst = m_input.AddPad("XBOX 360 For Windows (Controller)", 5, 1, 10, false);
    const uint32_t uiSecond = m_input.AddPad("Controller (XBOX 360 For Windows)", 5, 1, 10, false);
    Open();
    struct Case
    {
        float fRaw, f14, f16;
    };
    const Case aCases[] = {{0.75f, 0.5f, 0.0f}, {0.25f, 0.0f, 0.5f}, {0.5f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    for (const Case& c : aCases) {
        m_input.SetAxis(uiFirst, 4, Raw(c.fRaw));
        m_input.SetAxis(uiSecond, 4, Raw(c.fRaw));
        m_pManager->Update();
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(Pad(i)->GetAxis(14), c.f14, 1e-4f) << c.fRaw;
            EXPECT_NEAR(Pad(i)->GetAxis(16), c.f16, 1e-4f) << c.fRaw;
        }
    }
    // Table X: raw bit 0x400 (the first hat direction after ten buttons) is PLDUp.
    m_input.SetHat(uiFirst, 0, 0);
    m_pManager->Update();
    EXPECT_EQ(Pad(0)->GetRawButtons(), 0x400u);
    EXPECT_EQ(Pad(0)->IsDown(VN_IB_PLD_UP), 1);
}

TEST_F(InputTest, KeyboardKeysAndTypedCharacters)
{
    Open();
    VnInputKeyboard* pKeys = Keyboard();
    ASSERT_NE(pKeys, nullptr);
    m_input.SetKey(0x04, true); // A
    m_pManager->Update();
    EXPECT_EQ(pKeys->WasPressed(0x04), 1);
    EXPECT_EQ(pKeys->IsDown(0x04), 1);
    EXPECT_EQ(pKeys->GetAxis(0x04), 1.0f);
    EXPECT_EQ(pKeys->GetPressed(), 1u);
    ASSERT_EQ(pKeys->GetTypedCount(), 1u);
    EXPECT_EQ(pKeys->GetTyped(0).m_uiKey, 0x04u);
    EXPECT_EQ(pKeys->GetTyped(0).m_cCharacter, 'a');

    m_pManager->Update(); // held: pressed only at the first poll
    EXPECT_EQ(pKeys->WasPressed(0x04), 0);
    EXPECT_EQ(pKeys->IsDown(0x04), 1);
    EXPECT_EQ(pKeys->GetTypedCount(), 0u);

    // A flush leaves the key arrays: a held key does not report pressed again.
    m_pManager->FlushInput();
    m_pManager->Update();
    EXPECT_EQ(pKeys->WasPressed(0x04), 0);
    EXPECT_EQ(pKeys->IsDown(0x04), 1);

    m_input.SetKey(0x04, false);
    m_input.SetKey(0xE5, true); // right Shift, then A and 1 with it
    m_pManager->Update();
    EXPECT_EQ(pKeys->WasKeyReleased(0x04), 1);
    EXPECT_EQ(pKeys->WasKeyReleased(0x104), 1); // the key is taken modulo 256
    EXPECT_EQ(pKeys->GetReleased(), 1u);
    m_input.SetKey(0x04, true);
    m_input.SetKey(0x1E, true);
    m_pManager->Update();
    ASSERT_EQ(pKeys->GetTypedCount(), 2u);
    EXPECT_EQ(pKeys->GetTyped(0).m_cCharacter, 'A');
    EXPECT_EQ(pKeys->GetTyped(1).m_cCharacter, '1');

    // The Pause key's usage.
    m_input.SetKey(0x48, true);
    m_pManager->Update();
    EXPECT_EQ(pKeys->IsDown(0x48), 1);

    // A keyboard that cannot be read: all up.
    m_input.SetKeyboardFails(true);
    m_pManager->Update();
    EXPECT_EQ(pKeys->GetHeld(), 0u);
    EXPECT_EQ(pKeys->GetPressed(), 0u);
}

TEST_F(InputTest, QueriesAnswerOnlyWhileInputIsAccepted)
{
    const uint32_t uiPad = m_input.AddPad("Some Pad", 4, 0, 12, false);
    Open();
    m_input.SetButton(uiPad, 0, true);
    m_input.SetKey(0x04, true);
    m_input.Mouse().m_uiButtons = 0x1;
    m_pManager->Update();
    VnInputDevice* pPad = Pad(0);
    VnInputDevice* pMouse = m_pManager->GetTableEntry(VN_IKT_MOUSE, 0);
    VnInputKeyboard* pKeys = Keyboard();

    m_app->ClearStartupFlagBits(VN_SF_INPUT_QUERIES);
    EXPECT_EQ(pPad->IsDown(VN_IB_PBTN1), 0);
    EXPECT_EQ(pPad->WasPressed(VN_IB_PBTN1), 0);
    EXPECT_EQ(pPad->IsUp(VN_IB_PBTN1), 0); // answers from the held bits
    EXPECT_EQ(pPad->IsUp(VN_IB_PBTN2), 1);
    EXPECT_EQ(pPad->GetAxis(VN_IC_LAX), 0.0f);
    EXPECT_EQ(pMouse->IsDown(VN_IB_PBTN2), 0);
    EXPECT_EQ(pKeys->IsDown(0x04), 0);
    EXPECT_EQ(pKeys->IsUp(0x04), 1);

    // Hosted: game pads answer, the mouse and the keyboard do not.
    m_app->GetDisplaySettings()->m_uiHosted = 1;
    EXPECT_EQ(pPad->IsDown(VN_IB_PBTN1), 1);
    EXPECT_EQ(pMouse->IsDown(VN_IB_PBTN2), 0);
    EXPECT_EQ(pKeys->IsDown(0x04), 0);

    m_app->GetDisplaySettings()->m_uiHosted = 0;
    m_app->SetStartupFlagBits(VN_SF_INPUT_QUERIES);
    EXPECT_EQ(pMouse->IsDown(VN_IB_PBTN2), 1);
    EXPECT_EQ(pKeys->IsDown(0x04), 1);
}

TEST_F(InputTest, MouseValuesAreInVirtualScreenUnits)
{
    m_input.SetClientSize(800, 600);
    Open();
    auto* pMouse = static_cast<VnDirectInputMouse*>(m_pManager->GetTableEntry(VN_IKT_MOUSE, 0));
    ASSERT_NE(pMouse, nullptr);
    EXPECT_EQ(pMouse->GetAnalogTotal(), 5u);
    VnHostMouseState& state = m_input.Mouse();
    state.m_iX = 400;
    state.m_iY = 150;
    state.m_iDx = 7;
    state.m_iDy = -3;
    state.m_iWheel = 240;
    state.m_uiButtons = VN_HOST_MOUSE_LEFT | VN_HOST_MOUSE_MIDDLE;
    m_pManager->Update();
    EXPECT_FLOAT_EQ(pMouse->GetAxis(VN_IC_LAX), 500.0f);
    EXPECT_FLOAT_EQ(pMouse->GetAxis(VN_IC_LAY), 250.0f);
    EXPECT_FLOAT_EQ(pMouse->GetAxis(VN_IC_RAX), 7.0f);
    EXPECT_FLOAT_EQ(pMouse->GetAxis(VN_IC_RAY), -3.0f);
    EXPECT_FLOAT_EQ(pMouse->GetAxis(VN_IC_LAZ), 2.0f);
    EXPECT_EQ(pMouse->GetHeld(), static_cast<uint32_t>(VN_IB_PBTN2 | VN_IB_PBTN3)); // left is PBtn2
    m_pManager->Update();
    EXPECT_FLOAT_EQ(pMouse->GetAxis(VN_IC_LAZ), 0.0f); // the wheel moved once

    pMouse->SetCursorPosition(250.0f, 1000.0f);
    EXPECT_EQ(m_input.GetCursorX(), 200);
    EXPECT_EQ(m_input.GetCursorY(), 600);
    EXPECT_FLOAT_EQ(pMouse->GetValues()[0], 250.0f);

    // A mouse that cannot be read reports nothing and not connected.
    m_input.SetMouseFails(true);
    m_pManager->Update();
    EXPECT_EQ(pMouse->IsConnected(), 0u);
    EXPECT_EQ(pMouse->GetHeld(), 0u);
    EXPECT_EQ(pMouse->GetAxis(VN_IC_LAX), 0.0f);
}

TEST_F(InputTest, GetDevicePrefersAConnectedWheelAndSkipsUnreadablePads)
{
    const uint32_t uiPad = m_input.AddPad("Some Pad", 4, 0, 12, false);
    Open();
    m_pManager->Update();
    EXPECT_EQ(m_pManager->GetDevice(0), Pad(0));
    EXPECT_EQ(m_pManager->GetDevice(1), nullptr);
    EXPECT_EQ(m_pManager->GetDevice(8), nullptr);

    m_input.SetPadFails(uiPad, true);
    m_input.SetButton(uiPad, 0, true);
    m_pManager->Update();
    EXPECT_EQ(m_pManager->GetDevice(0), nullptr);
    EXPECT_EQ(Pad(0)->GetHeld(), 0u);
    m_input.SetPadFails(uiPad, false);

    auto* pWheel = new TestWheel();
    m_pManager->AddDevice(pWheel);
    m_pManager->Update();
    EXPECT_EQ(m_pManager->GetDevice(0), pWheel);
    pWheel->m_uiConnectedNext = 0;
    m_pManager->Update();
    EXPECT_EQ(m_pManager->GetDevice(0), Pad(0));
}

TEST_F(InputTest, PadsPluggedInAndOutWhileRunning)
{
    Open();
    EXPECT_EQ(m_pManager->GetKindCount(VN_IKT_GAMEPAD), 0u);
    const uint32_t uiPad = m_input.AddPad("Late Pad", 4, 0, 12, true);
    m_input.SetButton(uiPad, 1, true);
    m_pManager->Update();
    ASSERT_EQ(m_pManager->GetKindCount(VN_IKT_GAMEPAD), 1u);
    VnInputDevice* pPad = Pad(0);
    EXPECT_EQ(m_pManager->GetDevice(0), pPad);
    EXPECT_EQ(pPad->IsDown(VN_IB_PBTN4), 1); // raw 0x2 -> PBtn4 in table D, seen at once
    const uint32_t uiIndex = pPad->GetIndex();

    m_input.RemovePad(uiPad);
    m_pManager->Update();
    EXPECT_EQ(pPad->IsConnected(), 0u);
    EXPECT_EQ(pPad->GetHeld(), 0u);
    EXPECT_EQ(m_pManager->GetDevice(0), nullptr);
    m_pManager->Update();

    // The same product again takes its old device; another product gets a new one.
    const uint32_t uiAgain = m_input.AddPad("Late Pad", 4, 0, 12, true);
    m_input.AddPad("Other Pad", 4, 0, 12, true);
    m_pManager->Update();
    EXPECT_EQ(m_pManager->GetKindCount(VN_IKT_GAMEPAD), 2u);
    EXPECT_EQ(m_pManager->GetDevice(0), pPad);
    EXPECT_EQ(pPad->GetIndex(), uiIndex);
    EXPECT_EQ(pPad->IsConnected(), 1u);
    m_input.SetButton(uiAgain, 0, true);
    m_pManager->Update();
    EXPECT_EQ(pPad->IsDown(VN_IB_PBTN1), 1);
}

TEST(InputDevice, ProcessingModesOnOneChannel)
{
    struct Case
    {
        uint32_t uiMode;
        float fParameter, fIn, fOut;
    };
    const Case aCases[] = {
        {VN_IPM_NONE, 0.0f, 0.3f, 0.3f},
        {VN_IPM_NEGATE, 0.0f, 0.3f, -0.3f},
        {VN_IPM_DEAD_ZONE, 0.2f, 0.2f, 0.0f},
        {VN_IPM_DEAD_ZONE, 0.2f, 0.6f, 0.5f},
        {VN_IPM_DEAD_ZONE_NEGATED, 0.2f, 0.6f, -0.5f},
        {VN_IPM_CENTRE, 0.0f, 0.25f, -0.5f},
        {VN_IPM_CENTRE_DEAD_ZONE, 0.2f, 0.55f, 0.0f},
        {VN_IPM_CENTRE_DEAD_ZONE, 0.2f, 1.0f, 1.0f},
        {VN_IPM_CENTRE_DEAD_ZONE, 0.2f, 0.0f, -1.0f},
        {VN_IPM_CENTRE_DEAD_ZONE_NEGATED, 0.2f, 1.0f, -1.0f},
        {VN_IPM_CENTRE_NEGATED, 0.0f, 0.75f, -0.5f},
        {VN_IPM_UPPER_HALF, 0.0f, 0.25f, 0.0f},
        {VN_IPM_LOWER_HALF, 0.0f, 0.25f, 0.5f},
        {VN_IPM_DEAD_ZONE, 1.0f, 1.5f, 0.0f}, // a dead zone over the whole range stays finite
        {99, 0.0f, 0.3f, 0.3f},
    };
    for (const Case& c : aCases) {
        const VnInputProcessing entry = {0, c.uiMode, c.fParameter, 0};
        const float fIn = c.fIn;
        struct Probe : VnInputGamepad
        {
            void Run(const VnInputProcessing& e, float f)
            {
                m_afChannels[0] = f;
                m_uiAnalogMapCount = 0;
                SetProcessing(1, &e);
                ProcessInput(0, nullptr);
            }
        } probe;
        probe.Run(entry, fIn);
        EXPECT_NEAR(probe.GetChannel(0), c.fOut, 1e-5f) << "mode " << c.uiMode << " in " << c.fIn;
    }

    // More than 32 entries are cut to 32.
    VnInputGamepad pad;
    VnInputProcessing aMany[40] = {};
    pad.SetProcessing(40, aMany);
    EXPECT_EQ(pad.GetProcessingCount(), 32u);
}

TEST(InputDeviceKinds, KindAndChannelNamesEndWithTheirTables)
{
    EXPECT_STREQ(VnInputDeviceKindName(0), "NullDevice");
    EXPECT_STREQ(VnInputDeviceKindName(6), "Wheel");
    EXPECT_STREQ(VnInputDeviceKindName(7), "");
    EXPECT_STREQ(VnInputChannelName(17), "RAS2");
    EXPECT_STREQ(VnInputChannelName(18), "");
}

TEST(InputDeviceKinds, AMouseOrKeyboardIsToldByItsKind)
{
    VnInputMouse mouse;
    VnInputKeyboard keyboard;
    VnInputGamepad pad;
    TestWheel wheel;
    EXPECT_EQ(&mouse, VnInputMouse::FromDevice(&mouse));
    EXPECT_EQ(&keyboard, VnInputKeyboard::FromDevice(&keyboard));
    for (VnInputDevice* pOther : {static_cast<VnInputDevice*>(&keyboard), static_cast<VnInputDevice*>(&pad),
                                  static_cast<VnInputDevice*>(&wheel), static_cast<VnInputDevice*>(nullptr)}) {
        EXPECT_EQ(nullptr, VnInputMouse::FromDevice(pOther));
    }
    for (VnInputDevice* pOther : {static_cast<VnInputDevice*>(&mouse), static_cast<VnInputDevice*>(&pad),
                                  static_cast<VnInputDevice*>(&wheel), static_cast<VnInputDevice*>(nullptr)}) {
        EXPECT_EQ(nullptr, VnInputKeyboard::FromDevice(pOther));
    }
}
