// The hero's input node in the actor room, driven by scripted key presses over
// frames: the keyboard ramp (nothing in a key's first frame, then 0.1, 0.19,
// 0.271 of it), camera-relative movement, W and S cancelling while the ramp
// still rises, the buttons, and a pad slot out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

#include "core/object/VnNodeCast.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorInputNodes.h"
#include "game/actors/VnActorNodes.h"
#include "host/input/VnHostInput.h"
#include "render/core/VnCameraManager.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"
#include "tests/support/engine/VnTestSeam.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
constexpr uint32_t kW = 26, kS = 22, kD = 7, kSpace = 44, kQ = 20;

class ActorInput : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pInput = VnNodeAs<VnSgThirdPersonInputControlNode>(m_pRoom->Find("HeroInput:0"));
        ASSERT_NE(nullptr, m_pInput);
        m_pRoom->Frame();
    }
    const VnActorControlInput& Record() const { return m_pHero->m_ControlInput; }
    VnSgThirdPersonInputControlNode* m_pInput = nullptr;
};
} // namespace

TEST_F(ActorInput, AHeldKeyRampsUpAndMovesAlongTheCamerasAxes)
{
    // The default camera looks along +Z: W is forward (+Z), D is right (-X: the
    // binding's scale X is -1 and right is (F.z, 0, -F.x) = (1, 0, 0)).
    m_pRoom->m_input.SetKey(kW, true);
    const float afRamp[] = {0.0f, 0.1f, 0.19f, 0.271f};
    for (float fRamp : afRamp) {
        m_pRoom->Frame();
        EXPECT_NEAR(0.0f, Record().MoveDirection.x, 1e-6f) << fRamp;
        EXPECT_NEAR(fRamp, Record().MoveDirection.z, 1e-6f) << fRamp;
        EXPECT_NEAR(fRamp, Record().MoveInput.z, 1e-6f) << fRamp;
    }
    m_pRoom->m_input.SetKey(kD, true);
    m_pRoom->Frame(); // ramp 0.3439: forward 0.3439, sideways -0.3439 on X
    EXPECT_NEAR(-0.3439f, Record().MoveDirection.x, 1e-5f);
    EXPECT_NEAR(0.3439f, Record().MoveDirection.z, 1e-5f);
    // The previous record is kept beside the new one.
    EXPECT_NEAR(0.271f, m_pHero->m_PrevControlInput.MoveDirection.z, 1e-6f);
}

// W and D held for 20 frames: the ramp the last frame uses is 1 - 0.9^18 = 0.8499, a diagonal of length 1.2019,
// held to length 1: forward and right 0.7071068 each.
TEST_F(ActorInput, ADiagonalIsHeldToLengthOne)
{
    m_pRoom->m_input.SetKey(kW, true);
    m_pRoom->m_input.SetKey(kD, true);
    for (int i = 0; i < 20; ++i) m_pRoom->Frame();
    EXPECT_NEAR(-0.7071068f, Record().MoveDirection.x, 1e-6f);
    EXPECT_NEAR(0.7071068f, Record().MoveDirection.z, 1e-6f);
    EXPECT_NEAR(-0.7071068f, Record().MoveInput.x, 1e-6f);
    EXPECT_NEAR(0.7071068f, Record().MoveInput.z, 1e-6f);
}

// The keys' multiplier scales both ways the keys move: at 0.5, W and D held four frames (the ramp at 0.271) move
// 0.1355 forward and 0.1355 to the right (-X).
TEST_F(ActorInput, TheKeysMultiplierScalesTheirMoveBothWays)
{
    m_pInput->m_fKeyDirectionMul = 0.5f;
    m_pRoom->m_input.SetKey(kW, true);
    m_pRoom->m_input.SetKey(kD, true);
    for (int i = 0; i < 4; ++i) m_pRoom->Frame();
    EXPECT_NEAR(-0.1355f, Record().MoveInput.x, 1e-6f);
    EXPECT_NEAR(0.1355f, Record().MoveInput.z, 1e-6f);
}

TEST_F(ActorInput, WAndSCancelButTheRampStillRises)
{
    m_pRoom->m_input.SetKey(kW, true);
    m_pRoom->m_input.SetKey(kS, true);
    for (int i = 0; i < 3; ++i) m_pRoom->Frame();
    EXPECT_EQ(0.0f, Record().MoveDirection.LengthSq3());
    EXPECT_NEAR(0.271f, m_pInput->m_fKeyboardRamp, 1e-6f);
    // Released, the ramp falls the same way: 0.271 x 0.9.
    m_pRoom->m_input.ReleaseAllKeys();
    m_pRoom->Frame();
    EXPECT_NEAR(0.2439f, m_pInput->m_fKeyboardRamp, 1e-6f);
}

TEST_F(ActorInput, ButtonsArePressedInTheirFirstFrameAndHeldAfter)
{
    m_pRoom->m_input.SetKey(kSpace, true); // button 2
    m_pRoom->m_input.SetKey(kQ, true);     // button 0
    m_pRoom->Frame();
    EXPECT_EQ(1.0f, Record().ButtonPressed[2]);
    EXPECT_EQ(1.0f, Record().ButtonHeld[2]);
    EXPECT_EQ(1.0f, Record().ButtonPressed[0]);
    m_pRoom->Frame();
    EXPECT_EQ(0.0f, Record().ButtonPressed[2]);
    EXPECT_EQ(1.0f, Record().ButtonHeld[2]);
    EXPECT_EQ(0.0f, Record().ButtonHeld[1]);
}

TEST_F(ActorInput, TheMouseTurnsTheCameraByItsSensitivityWithItsVerticalAxisFlipped)
{
    // A move of 8 pixels right and 4 down in one frame, the mouse's multiplier 0.05 times the sensitivity's
    // share: 1 + 0.25 a notch from the middle (notch 2), so 0.5 at notch 0, 1 at 2, 1.5 at 4. Right turns
    // the camera by +x; down is flipped to -y.
    struct Case
    {
        int iNotch;
        float fX, fY;
    };
    for (const Case& c : {Case{2, 0.4f, -0.2f}, Case{0, 0.2f, -0.1f}, Case{4, 0.6f, -0.3f}}) {
        m_pRoom->m_services.m_iMouseSensitivity = c.iNotch;
        m_pRoom->m_input.Mouse().m_iDx = 8;
        m_pRoom->m_input.Mouse().m_iDy = 4;
        m_pRoom->Frame();
        EXPECT_NEAR(c.fX, Record().CameraInput.x, 1e-6f) << c.iNotch;
        EXPECT_NEAR(c.fY, Record().CameraInput.y, 1e-6f) << c.iNotch;
        // At rest the camera is not turned.
        m_pRoom->m_input.Mouse().m_iDx = m_pRoom->m_input.Mouse().m_iDy = 0;
        m_pRoom->Frame();
        EXPECT_EQ(0.0f, Record().CameraInput.x) << c.iNotch;
        EXPECT_EQ(0.0f, Record().CameraInput.y) << c.iNotch;
    }
}

// A key bound to the camera's turn turns it by the keys' multiplier alone, at any mouse sensitivity; the keyboard's
// own invert options flip each axis, and its vertical axis is not flipped as the mouse's is. Key X on the third
// slot's first camera entry, scaled (1, -0.5), the keys' multiplier 0.5: (0.5, -0.25).
TEST_F(ActorInput, AKeyTurnsTheCameraByTheKeysMultiplierWhateverTheMouseSensitivity)
{
    auto* pDefinition = VnNodeAs<VnDefThirdPersonInputControlNode>(m_pInput->GetDefinition());
    ASSERT_NE(nullptr, pDefinition);
    VnInputBinding& entry = pDefinition->m_aBindings[2][VN_INPUT_ENTRY_CAMERA];
    const VnInputBinding saved = entry;
    entry = VnInputBinding{2u, 27, 0u, 1.0f, -0.5f};
    m_pInput->m_fKeyDirectionMul = 0.5f;
    struct Case
    {
        int iNotch;
        uint32_t uiInvertX, uiInvertY;
        float fX, fY;
    };
    for (const Case& c : {Case{2, 0, 0, 0.5f, -0.25f}, Case{0, 0, 0, 0.5f, -0.25f}, Case{4, 0, 0, 0.5f, -0.25f},
                          Case{4, 1, 0, -0.5f, -0.25f}, Case{0, 0, 1, 0.5f, 0.25f}}) {
        m_pRoom->m_services.m_iMouseSensitivity = c.iNotch;
        m_pInput->m_auiCamInvertX[2] = c.uiInvertX;
        m_pInput->m_auiCamInvertY[2] = c.uiInvertY;
        m_pRoom->m_input.SetKey(27, true);
        m_pRoom->Frame();
        EXPECT_NEAR(c.fX, Record().CameraInput.x, 1e-6f) << c.iNotch << " " << c.uiInvertX << c.uiInvertY;
        EXPECT_NEAR(c.fY, Record().CameraInput.y, 1e-6f) << c.iNotch << " " << c.uiInvertX << c.uiInvertY;
        m_pRoom->m_input.SetKey(27, false);
        m_pRoom->Frame();
        EXPECT_EQ(0.0f, Record().CameraInput.x) << c.iNotch;
    }
    entry = saved;
}

// A button bound to an axis reads the axis, times the binding's scale, as both pressed and held; the bindings of every
// slot add up, and the sum is held within 0 to 1. Read as an axis, a key gives 1 in the frame it goes down and 0 after
// (a plain key binding holds its button for as long as the key is down). Key X on button 6 of slots 2 and 4.
TEST_F(ActorInput, AButtonBoundToAnAxisReadsItTimesItsScaleAddedOverTheSlots)
{
    auto* pDefinition = VnNodeAs<VnDefThirdPersonInputControlNode>(m_pInput->GetDefinition());
    ASSERT_NE(nullptr, pDefinition);
    constexpr int kButton = 6;
    VnInputBinding& first = pDefinition->m_aBindings[2][VnInputButtonEntry(kButton)];
    VnInputBinding& second = pDefinition->m_aBindings[4][VnInputButtonEntry(kButton)];
    const VnInputBinding savedFirst = first, savedSecond = second;
    struct Case
    {
        float fFirst, fSecond; // the two bindings' scales (0: unbound)
        float fValue;          // pressed and held in the key's first frame
    };
    for (const Case& c : {Case{0.5f, 0.0f, 0.5f}, Case{0.5f, 0.25f, 0.75f}, Case{0.75f, 0.5f, 1.0f},
                          Case{1.0f, 0.0f, 1.0f}, Case{-0.5f, 0.0f, 0.0f}, Case{-0.5f, 0.75f, 0.25f}}) {
        first = VnInputBinding{2u, 27, 1u, c.fFirst, 0.0f};
        second = c.fSecond == 0.0f ? VnInputBinding{} : VnInputBinding{2u, 27, 1u, c.fSecond, 0.0f};
        m_pRoom->m_input.SetKey(27, true);
        m_pRoom->Frame();
        EXPECT_EQ(c.fValue, Record().ButtonPressed[kButton]) << c.fFirst << " " << c.fSecond;
        EXPECT_EQ(c.fValue, Record().ButtonHeld[kButton]) << c.fFirst << " " << c.fSecond;
        m_pRoom->Frame();
        EXPECT_EQ(0.0f, Record().ButtonPressed[kButton]) << c.fFirst << " " << c.fSecond;
        EXPECT_EQ(0.0f, Record().ButtonHeld[kButton]) << c.fFirst << " " << c.fSecond;
        m_pRoom->m_input.SetKey(27, false);
        m_pRoom->Frame();
    }
    first = savedFirst;
    second = savedSecond;
}

TEST_F(ActorInput, APadSlotOutOfRangeReadsNoPadAndSaysSoOnce)
{
    // 4, the first slot past the four: refused with a message; then 9: refused, and the node has said so already.
    VnTestLogCapture log;
    for (uint32_t uiSlot : {4u, 9u}) {
        m_pInput->ComboTest = uiSlot;
        m_pRoom->Frame();
        m_pRoom->Frame();
        EXPECT_EQ(nullptr, m_pInput->GetDevice(3)) << uiSlot;
    }
    const std::string text = log.GetText();
    const std::string said = "Input node \"HeroInput:0\": \"ComboTest\" is 4, outside 0 to 3; no game pad is read";
    ASSERT_NE(std::string::npos, text.find(said)) << text;
    EXPECT_EQ(std::string::npos, text.find(said, text.find(said) + 1));
    EXPECT_EQ(std::string::npos, text.find("\"ComboTest\" is 9")) << text;
}

// The default controls as the player meets them: each key, mouse button and pad button held reaches its one button
// of the record (0 interact, 1 skip line, 2 inventory, 3 collections, 4 pause, 5 the sixth) and nothing else; the
// arrows and W, A, S, D move along their own axis (a key's second frame: the ramp's 0.1); the right mouse button
// walks forward; the rest reach nothing.
TEST_F(ActorInput, EveryDefaultControlReachesItsOwnButtonOrDirection)
{
    struct Control
    {
        const char* pcName;
        std::function<void(bool)> hold;
        int iButton;  // -1: none
        float fX, fZ; // the move input in the second frame held
    };
    VnHostScriptedInput& in = m_pRoom->m_input;
    const uint32_t uiPad = in.AddPad("Pad", 8, 1, 16, true);
    auto key = [&](uint32_t k) { return [&in, k](bool b) { in.SetKey(k, b); }; };
    auto mouse = [&](uint32_t m) { return [&in, m](bool b) { in.Mouse().m_uiButtons = b ? m : 0u; }; };
    auto pad = [&](uint32_t i) { return [&in, uiPad, i](bool b) { in.SetButton(uiPad, i, b); }; };
    const Control controls[] = {
        {"Q", key(20), 0, 0.0f, 0.0f},
        {"E", key(8), 1, 0.0f, 0.0f},
        {"I", key(12), 2, 0.0f, 0.0f},
        {"Space", key(44), 2, 0.0f, 0.0f},
        {"Enter", key(40), 3, 0.0f, 0.0f},
        {"Escape", key(41), 4, 0.0f, 0.0f},
        {"J", key(13), 5, 0.0f, 0.0f},
        {"Left", key(80), -1, 0.1f, 0.0f},
        {"Right", key(79), -1, -0.1f, 0.0f},
        {"Up", key(82), -1, 0.0f, 0.1f},
        {"Down", key(81), -1, 0.0f, -0.1f},
        {"A", key(4), -1, 0.1f, 0.0f},
        {"D", key(7), -1, -0.1f, 0.0f},
        {"W", key(26), -1, 0.0f, 0.1f},
        {"S", key(22), -1, 0.0f, -0.1f},
        {"Z", key(29), -1, 0.0f, 0.0f},
        {"mouse left", mouse(VN_HOST_MOUSE_LEFT), 0, 0.0f, 0.0f},
        {"mouse right", mouse(VN_HOST_MOUSE_RIGHT), -1, 0.0f, 1.0f},
        {"mouse middle", mouse(VN_HOST_MOUSE_MIDDLE), 2, 0.0f, 0.0f},
        {"mouse X1", mouse(VN_HOST_MOUSE_X1), 3, 0.0f, 0.0f},
        {"mouse X2", mouse(VN_HOST_MOUSE_X2), -1, 0.0f, 0.0f},
        {"pad 0", pad(0), 1, 0.0f, 0.0f},
        {"pad 1", pad(1), 2, 0.0f, 0.0f},
        {"pad 2", pad(2), 0, 0.0f, 0.0f},
        {"pad 3", pad(3), 3, 0.0f, 0.0f},
        {"pad 4", pad(4), -1, 0.0f, 0.0f},
        {"pad 9", pad(9), 5, 0.0f, 0.0f},
        {"pad 11", pad(11), 4, 0.0f, 0.0f},
    };
    m_pRoom->Frame();
    for (const Control& c : controls) {
        c.hold(true);
        m_pRoom->Frame();
        m_pRoom->Frame();
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(k == c.iButton ? 1.0f : 0.0f, Record().ButtonHeld[k]) << c.pcName << " " << k;
        EXPECT_NEAR(c.fX, Record().MoveInput.x, 1e-6f) << c.pcName;
        EXPECT_NEAR(c.fZ, Record().MoveInput.z, 1e-6f) << c.pcName;
        // No button turns the camera.
        EXPECT_EQ(0.0f, Record().CameraInput.x) << c.pcName;
        EXPECT_EQ(0.0f, Record().CameraInput.y) << c.pcName;
        c.hold(false);
        m_pRoom->Frame();
        m_pInput->m_fKeyboardRamp = 0.0f; // each key from a still start
    }
}

// The pad's stick moves by the pad's multiplier on both axes (twice by default: half as far with 1), and its camera
// stick turns by that multiplier times the mouse sensitivity's share (0.5 at notch 0, 1.5 at notch 4), each axis
// flipped by its invert option.
TEST_F(ActorInput, ThePadMovesByItsMultiplierAndTurnsByTheSensitivity)
{
    VnHostScriptedInput& in = m_pRoom->m_input;
    const uint32_t uiPad = in.AddPad("Pad", 8, 1, 16, true);
    m_pRoom->Frame();
    auto read = [&](uint32_t uiAxis, int32_t iValue) {
        in.SetAxis(uiPad, uiAxis, iValue);
        m_pRoom->Frame();
        const VnActorControlInput r = Record();
        in.SetAxis(uiPad, uiAxis, 32768);
        m_pRoom->Frame();
        return r;
    };
    bool abSideways[2] = {false, false};
    for (uint32_t uiAxis : {0u, 1u}) {
        m_pInput->m_fGamePadDirectionMul = 2.0f;
        const VnActorControlInput twice = read(uiAxis, 32768 + 8000);
        m_pInput->m_fGamePadDirectionMul = 1.0f;
        const VnActorControlInput once = read(uiAxis, 32768 + 8000);
        const float fMoved = std::fabs(once.MoveInput.x) + std::fabs(once.MoveInput.z);
        ASSERT_GT(fMoved, 0.05f) << uiAxis;
        ASSERT_LT(2.0f * fMoved, 1.0f) << uiAxis; // not cut back to length 1
        EXPECT_NEAR(2.0f * once.MoveInput.x, twice.MoveInput.x, 1e-6f) << uiAxis;
        EXPECT_NEAR(2.0f * once.MoveInput.z, twice.MoveInput.z, 1e-6f) << uiAxis;
        // Each axis moves along one way only, the two axes along different ways.
        EXPECT_LT(std::fmin(std::fabs(once.MoveInput.x), std::fabs(once.MoveInput.z)), 1e-4f) << uiAxis;
        abSideways[uiAxis] = std::fabs(once.MoveInput.x) > std::fabs(once.MoveInput.z);
    }
    EXPECT_NE(abSideways[0], abSideways[1]);
    // Both axes are bound at the same scale: the same deflection moves as far either way.
    m_pInput->m_fGamePadDirectionMul = 1.0f;
    const VnActorControlInput across = read(0u, 32768 + 8000);
    const VnActorControlInput along = read(1u, 32768 + 8000);
    EXPECT_NEAR(std::fabs(across.MoveInput.x) + std::fabs(across.MoveInput.z),
                std::fabs(along.MoveInput.x) + std::fabs(along.MoveInput.z), 1e-6f);
    m_pInput->m_fGamePadDirectionMul = 2.0f;
    for (uint32_t uiAxis : {2u, 3u}) {
        m_pRoom->m_services.m_iMouseSensitivity = 2;
        const VnVector4 middle = read(uiAxis, 32768 + 8000).CameraInput;
        ASSERT_GT(std::fabs(middle.x) + std::fabs(middle.y), 0.05f) << uiAxis;
        for (const auto& [iNotch, fShare] : {std::pair{0, 0.5f}, std::pair{4, 1.5f}}) {
            m_pRoom->m_services.m_iMouseSensitivity = iNotch;
            const VnVector4 cam = read(uiAxis, 32768 + 8000).CameraInput;
            EXPECT_NEAR(fShare * middle.x, cam.x, 1e-6f) << uiAxis << " " << iNotch;
            EXPECT_NEAR(fShare * middle.y, cam.y, 1e-6f) << uiAxis << " " << iNotch;
        }
        m_pRoom->m_services.m_iMouseSensitivity = 2;
        m_pInput->m_auiCamInvertX[3] = m_pInput->m_auiCamInvertY[3] = 1;
        const VnVector4 flipped = read(uiAxis, 32768 + 8000).CameraInput;
        m_pInput->m_auiCamInvertX[3] = m_pInput->m_auiCamInvertY[3] = 0;
        EXPECT_NEAR(-middle.x, flipped.x, 1e-6f) << uiAxis;
        EXPECT_NEAR(-middle.y, flipped.y, 1e-6f) << uiAxis;
    }
}

// W walks along the view camera's level z row; a camera looking straight down has none, and forward is then taken
// square to its x row (x row (1, 0, 0): forward +Z; x row (0, 0, -1): forward +X). Four frames of W: the ramp is at
// 0.271.
TEST_F(ActorInput, TheWalkFollowsTheViewAndAViewStraightDownTakesItsXRow)
{
    struct View : VnCameraServices
    {
        VnSgTransformNode* GetCurrentCamera() override { return m_camera.Get(); }
        VnTNodeRef<VnSgTransformNode> m_camera{new VnSgTransformNode()};
    } view;
    const VnTestSeam<VnCameraServices> cameraSeam(&VnSeams::SetCameras, &view);
    ASSERT_NE(nullptr, VnCameraManager::GetInstance());
    ASSERT_NE(nullptr, VnCameraManager::GetInstance()->GetDebugCamera());
    struct Case
    {
        const char* pcWhat;
        VnVector4 rowX, rowZ;
        float fx, fz; // the walk's direction
        uint32_t uiKey = kW;
    };
    const Case cases[] = {
        {"turned a quarter", VnVector4(0.0f, 0.0f, -1.0f, 0.0f), VnVector4(1.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0.0f},
        {"looking down and back", VnVector4(-1.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, -0.6f, -0.8f, 0.0f), 0.0f, -1.0f},
        {"straight down", VnVector4(1.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, -1.0f, 0.0f, 0.0f), 0.0f, 1.0f},
        {"straight down, turned", VnVector4(0.0f, 0.0f, -1.0f, 0.0f), VnVector4(0.0f, -1.0f, 0.0f, 0.0f), 1.0f, 0.0f},
        // A view rolled about its z row: D walks square to the level forward, a whole step to -X, not along the
        // rolled x row's level part (0.8 of a step).
        {"rolled, D", VnVector4(0.8f, 0.6f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 1.0f, 0.0f), -1.0f, 0.0f, kD},
    };
    for (const Case& c : cases) {
        for (uint32_t b = 0; b < 2; ++b) {
            VnMatrix44& m = view.m_camera->GetWorldMatrixForWrite(b);
            m = VnMatrix44::MakeIdentity();
            m.vRowX = c.rowX;
            m.vRowZ = c.rowZ;
        }
        m_pRoom->m_input.SetKey(c.uiKey, false);
        for (int i = 0; i < 120; ++i) m_pRoom->Frame(); // the ramp back at rest
        m_pRoom->m_input.SetKey(c.uiKey, true);
        for (int i = 0; i < 4; ++i) m_pRoom->Frame();
        EXPECT_NEAR(0.271f * c.fx, Record().MoveDirection.x, 1e-4f) << c.pcWhat;
        EXPECT_NEAR(0.0f, Record().MoveDirection.y, 1e-6f) << c.pcWhat;
        EXPECT_NEAR(0.271f * c.fz, Record().MoveDirection.z, 1e-4f) << c.pcWhat;
        EXPECT_NEAR(0.271f, std::fabs(Record().MoveInput.x) + Record().MoveInput.z, 1e-4f) << c.pcWhat;
        // The record's camera rows are the debug camera's whatever the view: it stands unturned, so forward is +Z
        // and right +X.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(i == 2 ? 1.0f : 0.0f, Record().CameraForward.v[i]) << c.pcWhat << " " << i;
            EXPECT_EQ(i == 0 ? 1.0f : 0.0f, Record().CameraRight.v[i]) << c.pcWhat << " " << i;
        }
        m_pRoom->m_input.SetKey(c.uiKey, false);
    }
}

// The input node feeds only an actor that animates: without its animation controller the actor gets no control
// record, and the keys' ramp does not rise.
TEST_F(ActorInput, AnActorWithoutItsAnimationControllerIsSentNoInput)
{
    m_pRoom->m_input.SetKey(kW, true);
    m_pRoom->Frame();
    m_pRoom->Frame();
    ASSERT_NEAR(0.1f, Record().MoveDirection.z, 1e-6f);
    m_pRoom->m_input.SetKey(kW, false);
    m_pRoom->Frame();
    m_pInput->m_fKeyboardRamp = 0.0f;
    m_pHero->m_AnimController.Release();
    m_pRoom->m_input.SetKey(kW, true);
    for (int i = 0; i < 3; ++i) m_pRoom->Frame();
    EXPECT_EQ(0.0f, Record().MoveDirection.z);
    EXPECT_EQ(0.0f, m_pInput->m_fKeyboardRamp);
}

// The player's inverted mouse axes are taken into a new input definition's pad camera stick: its x (pad axis 3, slot
// 3's entry 8) scaled -1 with x inverted, its y (pad axis 4, entry 11) -1 with y inverted, else both 1.
TEST_F(ActorInput, ANewDefinitionTakesThePlayersInvertedAxesIntoThePadsCameraStick)
{
    struct Options : VnActorOptionsStandIn
    {
        bool IsMouseXInverted() override { return bX; }
        bool IsMouseYInverted() override { return bY; }
        bool bX = false, bY = false;
    } options;
    VnActorOptions* pPrevious = VnActorOptions::Set(&options);
    struct Case
    {
        bool bX, bY;
        float fScaleX, fScaleY;
    };
    for (const Case& c : {Case{false, false, 1.0f, 1.0f}, Case{true, false, -1.0f, 1.0f},
                          Case{false, true, 1.0f, -1.0f}, Case{true, true, -1.0f, -1.0f}}) {
        options.bX = c.bX;
        options.bY = c.bY;
        VnTNodeRef<VnDefThirdPersonInputControlNode> definition(new VnDefThirdPersonInputControlNode());
        const VnInputBinding& x = definition->m_aBindings[3][8];
        const VnInputBinding& y = definition->m_aBindings[3][11];
        EXPECT_EQ(3, x.m_iCode);
        EXPECT_EQ(4, y.m_iCode);
        EXPECT_EQ(c.fScaleX, x.m_fScaleX) << c.bX << c.bY;
        EXPECT_EQ(0.0f, x.m_fScaleY) << c.bX << c.bY;
        EXPECT_EQ(0.0f, y.m_fScaleX) << c.bX << c.bY;
        EXPECT_EQ(c.fScaleY, y.m_fScaleY) << c.bX << c.bY;
    }
    VnActorOptions::Set(pPrevious);
}
