/*
 * Turns keyboard, mouse and game pad into one control record per update and hands it to the parent
 * actor. The definition node holds the binding table, a grid of slots by entries in which movement
 * comes first, then camera, then buttons. The scene node walks that table three times, for
 * buttons, camera and movement, and adds up what all slots give for the same control. Each pass
 * fills its own fields of the shared m_ControlInput, so the record is handed over only after all
 * three. The options' axis inversion is fixed when the definition is built, while the sensitivity
 * is read afresh in each update.
 */
#include "game/actors/VnActorInputNodes.h"

#include <algorithm>
#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "platform/application/VnApplication.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"
#include "platform/input/VnKeyCodes.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"

namespace actor_input
{
using namespace vn_actor;

const char* const kInputIcon = "Icons/VnAdventureGame.bmp";
// These kinds are also indexes into the camera inversion arrays, so a change of value moves the
// flags the attributes point at.
constexpr uint32_t kMouse = 1, kKeyboard = 2, kPad = 3;
// Compared with a squared length: movement shorter than about 0.001 counts as none.
constexpr float kMoveThresholdSq = 1.0000001e-6f;

// Replaces the whole binding. For movement and camera fX and fY scale the two axes; for a button
// only fX is used, as its weight.
void Bind(VnInputBinding& b, uint32_t uiKind, int32_t iCode, uint32_t uiAnalog, float fX, float fY)
{
    b = VnInputBinding{uiKind, iCode, uiAnalog, fX, fY};
}
} // namespace actor_input

using namespace actor_input;

VnDefThirdPersonInputControlNode::VnDefThirdPersonInputControlNode()
{
    VnActorOptions& game = VnActorOptions::GetInstance();
    // The sign is written into the pad's and mouse's camera bindings below, so changing the option
    // later does not alter a table already built here.
    const float fInvertX = game.IsMouseXInverted() ? -1.0f : 1.0f;
    const float fInvertY = game.IsMouseYInverted() ? -1.0f : 1.0f;
    VnApplication* pApp = VnApplication::GetInstance();
    const VnDisplaySettings* pDisplay = pApp ? pApp->GetDisplaySettings() : nullptr;
    // Without display settings both flags are false: slot 0 then gets no collections key here and
    // slot 1 uses Enter.
    const bool bHidden = pDisplay && pDisplay->m_uiHosted != 0;
    const bool bLastWordClear = pDisplay && pDisplay->m_uiFlag9 == 0;
    auto& b = m_aBindings;
    // The buttons' entries by name; the sixth button is bound but no behaviour reads it.
    constexpr int kInteract = VnInputButtonEntry(ACTOR_BUTTON_INTERACT);
    constexpr int kSkipLine = VnInputButtonEntry(ACTOR_BUTTON_SKIP_LINE);
    constexpr int kInventory = VnInputButtonEntry(ACTOR_BUTTON_INVENTORY);
    constexpr int kCollections = VnInputButtonEntry(ACTOR_BUTTON_COLLECTIONS);
    constexpr int kPause = VnInputButtonEntry(ACTOR_BUTTON_PAUSE);
    constexpr int kSixth = VnInputButtonEntry(5);
    // Positive x is left in this table: Left and A carry 1, Right and D carry -1. Opposite keys
    // held together therefore add up to 0.
    Bind(b[0][0], kKeyboard, VN_KEY_LEFT, 0, 1.0f, 0.0f);
    Bind(b[0][1], kKeyboard, VN_KEY_RIGHT, 0, -1.0f, 0.0f);
    Bind(b[0][3], kKeyboard, VN_KEY_UP, 0, 0.0f, 1.0f);
    Bind(b[0][4], kKeyboard, VN_KEY_DOWN, 0, 0.0f, -1.0f);
    Bind(b[0][kInventory], kKeyboard, VN_KEY_SPACE, 0, 1.0f, 0.0f);
    if (bLastWordClear) Bind(b[0][kCollections], kKeyboard, VN_KEY_ENTER, 0, 1.0f, 0.0f);
    Bind(b[0][kPause], kKeyboard, VN_KEY_ESCAPE, 0, 1.0f, 0.0f);
    Bind(b[0][kSixth], kKeyboard, VN_KEY_J, 0, 1.0f, 0.0f);
    Bind(b[1][0], kKeyboard, VN_KEY_A, 0, 1.0f, 0.0f);
    Bind(b[1][1], kKeyboard, VN_KEY_D, 0, -1.0f, 0.0f);
    Bind(b[1][3], kKeyboard, VN_KEY_W, 0, 0.0f, 1.0f);
    Bind(b[1][4], kKeyboard, VN_KEY_S, 0, 0.0f, -1.0f);
    Bind(b[1][kInteract], kKeyboard, VN_KEY_Q, 0, 1.0f, 0.0f);
    Bind(b[1][kSkipLine], kKeyboard, VN_KEY_E, 0, 1.0f, 0.0f);
    Bind(b[1][kInventory], kKeyboard, VN_KEY_I, 0, 1.0f, 0.0f);
    Bind(b[1][kCollections], kKeyboard, bHidden ? VN_KEY_K : VN_KEY_ENTER, 0, 1.0f, 0.0f);
    // With the analog word at 1 the code names an axis for GetAxis; at 0 it is a button mask for
    // IsDown and WasPressed. The same number can thus mean different things in neighbouring lines.
    Bind(b[3][2], kPad, 0, 1, -1.0f, 0.0f);
    Bind(b[3][5], kPad, 1, 1, 0.0f, 1.0f);
    Bind(b[3][8], kPad, 3, 1, fInvertX, 0.0f);
    Bind(b[3][11], kPad, 4, 1, 0.0f, fInvertY);
    Bind(b[3][kInteract], kPad, 32, 0, 1.0f, 0.0f);
    Bind(b[3][kSkipLine], kPad, 16, 0, 1.0f, 0.0f);
    Bind(b[3][kInventory], kPad, 128, 0, 1.0f, 0.0f);
    Bind(b[3][kCollections], kPad, 64, 0, 1.0f, 0.0f);
    Bind(b[3][kPause], kPad, 1024, 0, 1.0f, 0.0f);
    Bind(b[3][kSixth], kPad, 256, 0, 1.0f, 0.0f);
    // A mouse button in a movement entry: holding it walks forward, as W does, but without the
    // keyboard's ramp.
    Bind(b[4][3], kMouse, 16, 0, 0.0f, 1.0f);
    Bind(b[4][8], kMouse, 3, 1, fInvertX, 0.0f);
    Bind(b[4][11], kMouse, 4, 1, 0.0f, fInvertY);
    Bind(b[4][kInteract], kMouse, 32, 0, 1.0f, 0.0f);
    Bind(b[4][kInventory], kMouse, 64, 0, 1.0f, 0.0f);
    Bind(b[4][kCollections], kMouse, 128, 0, 1.0f, 0.0f);
}

void VnDefThirdPersonInputControlNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kInputIcon);
}

void VnSgThirdPersonInputControlNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kInputIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    auto flag = [pTable](const char* pcName, const uint32_t* p) {
        pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_UINT32), p));
    };
    flag("CamInvertX_Mouse", &m_auiCamInvertX[kMouse]);
    flag("CamInvertY_Mouse", &m_auiCamInvertY[kMouse]);
    flag("CamInvertX_Keys", &m_auiCamInvertX[kKeyboard]);
    flag("CamInvertY_Keys", &m_auiCamInvertY[kKeyboard]);
    flag("CamInvertX_Gamepad", &m_auiCamInvertX[kPad]);
    flag("CamInvertY_Gamepad", &m_auiCamInvertY[kPad]);
    // The names are listed in the order of the values 0 to 3. The chosen value is the game pad
    // slot that GetDevice reads.
    VnAttribute* pCombo = pTable->AddChild(
        VnAttributeDesc("ComboTest", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, 0, 3), &ComboTest));
    for (const char* pc : {"0", "1", "2", "3"}) pCombo->GetValueNames().Add(VnString(pc));
    auto value = [pTable](const char* pcName, const float* p) {
        pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_FLOAT), p));
    };
    value("m_fKeyDirectionMul", &m_fKeyDirectionMul);
    value("m_fMouseDirectionMul", &m_fMouseDirectionMul);
    value("m_fGamePadDirectionMul", &m_fGamePadDirectionMul);
}

int VnSgThirdPersonInputControlNode::OnInit()
{
    VnSgNode::OnInit();
    // The default camera is shared, so initialising any node of this type sets both of its angles
    // again. Having no camera is no failure: the result is still 1.
    if (VnCameraManager* pCameras = VnCameraManager::GetInstance())
        if (VnSgCameraNode* pCamera = pCameras->GetDefaultCamera()) {
            pCamera->SetVertFov(65.0f);
            pCamera->SetHorizFov(65.0f);
        }
    return 1;
}

// Answers null when the application, its input manager or the kind is missing. The readers skip
// such a binding, so an absent device adds nothing and the others still count.
VnInputDevice* VnSgThirdPersonInputControlNode::GetDevice(uint32_t uiKind)
{
    auto* pPlatform = VnApplication::GetInstance();
    auto* pInput = pPlatform ? VnNodeAs<VnInputManagerBase>(pPlatform->GetInputManager()) : nullptr;
    if (!pInput) return nullptr;
    switch (uiKind) {
    case kMouse:
        return pInput->GetTableEntry(VN_IKT_MOUSE, 0);
    case kKeyboard:
        return pInput->GetTableEntry(VN_IKT_KEYBOARD, 0);
    case kPad:
        // Four pad slots: a damaged "ComboTest" names none rather than a slot past them.
        if (ComboTest > 3) {
            m_refusals.Log(1, "Input node \"%s\": \"ComboTest\" is %u, outside 0 to 3; no game pad is read",
                           GetNameOrNoName(), ComboTest);
            return nullptr;
        }
        return pInput->GetTableEntry(VN_IKT_GAMEPAD, ComboTest);
    default:
        return nullptr;
    }
}

bool VnSgThirdPersonInputControlNode::ReadEntry(const VnInputBinding& entry, float& x, float& y)
{
    // Cleared before any test, so a caller never sees an old value after a false return.
    x = y = 0.0f;
    if (entry.m_iCode == -1) return false;
    VnInputDevice* pDevice = GetDevice(entry.m_uiDeviceKind);
    if (!pDevice) return false;
    const float v = entry.m_uiAnalog ? pDevice->GetAxis(static_cast<uint32_t>(entry.m_iCode))
                                     : (pDevice->IsDown(static_cast<uint32_t>(entry.m_iCode)) ? 1.0f : 0.0f);
    // One NaN added to the sums would spoil the input of every other device in this update.
    if (!std::isfinite(v)) return false;
    // One reading feeds both axes through the scales: pad axis 0 at 0.5 with scales -1 and 0 gives
    // x -0.5 and y 0.
    x = entry.m_fScaleX * v;
    y = entry.m_fScaleY * v;
    return true;
}

void VnSgThirdPersonInputControlNode::ReadButtons(const VnDefThirdPersonInputControlNode& definition)
{
    VnActorControlInput& r = m_ControlInput;
    // The record lives on between updates and the loop below only adds, so the old values must go
    // first.
    for (int k = 0; k < VN_INPUT_BUTTON_COUNT; ++k) r.ButtonPressed[k] = r.ButtonHeld[k] = 0.0f;
    // The keyboard's Enter is the collections key and, on the collections screen, the key that chooses a set or
    // steps the cards: while that screen is open it belongs there (it closed the screen instead, back to the act
    // even from the pause menu). Escape and Back close it; a pad's collections button still does.
    const bool bEnterOnCollections = VnActorScreens::GetInstance().IsCollectionsOpen();
    for (const auto& slot : definition.m_aBindings)
        for (int k = 0; k < VN_INPUT_BUTTON_COUNT; ++k) {
            const VnInputBinding& b = slot[VnInputButtonEntry(k)];
            if (b.m_iCode == -1) continue;
            // The key is tested as well as the button, so a K binding for the collections still
            // works while the screen is open.
            if (bEnterOnCollections && k == ACTOR_BUTTON_COLLECTIONS && b.m_uiDeviceKind == kKeyboard &&
                b.m_iCode == VN_KEY_ENTER)
                continue;
            VnInputDevice* pDevice = GetDevice(b.m_uiDeviceKind);
            if (!pDevice) continue;
            const float w = b.m_fScaleX;
            if (b.m_uiAnalog) {
                const float v = pDevice->GetAxis(static_cast<uint32_t>(b.m_iCode));
                if (!std::isfinite(v)) continue;
                // An axis has no moment of being pressed here: it counts as pressed in every
                // update in which it is deflected.
                r.ButtonPressed[k] += w * v;
                r.ButtonHeld[k] += w * v;
            } else {
                const uint32_t uiMask = static_cast<uint32_t>(b.m_iCode);
                r.ButtonPressed[k] += w * (pDevice->WasPressed(uiMask) ? 1.0f : 0.0f);
                r.ButtonHeld[k] += w * (pDevice->IsDown(uiMask) ? 1.0f : 0.0f);
            }
        }
    // Several bindings of one button can add up past 1. Enter bound to the collections in slots 0
    // and 1 gives 2, which becomes 1; a negative axis sum becomes 0.
    for (int k = 0; k < VN_INPUT_BUTTON_COUNT; ++k) {
        r.ButtonPressed[k] = std::clamp(r.ButtonPressed[k], 0.0f, 1.0f);
        r.ButtonHeld[k] = std::clamp(r.ButtonHeld[k], 0.0f, 1.0f);
    }
}

void VnSgThirdPersonInputControlNode::ReadCamera(const VnDefThirdPersonInputControlNode& definition)
{
    // The middle setting 2 gives 1, setting 0 gives 0.5 and setting 6 gives 2. It scales the mouse
    // and the pad, not the keys.
    const float s = 1.0f + 0.25f * static_cast<float>(VnActorOptions::GetInstance().GetMouseSensitivity() - 2);
    float fSumX = 0.0f, fSumY = 0.0f;
    for (const auto& slot : definition.m_aBindings)
        for (int e = VN_INPUT_ENTRY_CAMERA; e < VN_INPUT_ENTRY_BUTTONS; ++e) {
            const VnInputBinding& b = slot[e];
            float x, y;
            if (!ReadEntry(b, x, y)) continue;
            const uint32_t uiKind = b.m_uiDeviceKind;
            // ReadEntry succeeds only for the three known kinds, so the last case is the pad and
            // the kind is a valid index for the inversion flags below.
            const float m = uiKind == kMouse      ? m_fMouseDirectionMul * s
                            : uiKind == kKeyboard ? m_fKeyDirectionMul
                                                  : m_fGamePadDirectionMul * s;
            // This flag works on top of the sign from the options: with both inverted, the two
            // cancel out.
            x *= m_auiCamInvertX[uiKind] ? -m : m;
            y *= m_auiCamInvertY[uiKind] ? -m : m;
            // Mouse y is turned round after all scaling. With multipliers of 1 and no inversion, a
            // reading of 0.2 ends as -0.2.
            if (uiKind == kMouse) y = -y;
            fSumX += x;
            fSumY += y;
        }
    // The sum is not limited to length 1, unlike the movement's.
    m_ControlInput.CameraInput = VnVector4(fSumX, fSumY, 0.0f, 0.0f);
}

void VnSgThirdPersonInputControlNode::ReadMovement(const VnDefThirdPersonInputControlNode& definition)
{
    VnActorControlInput& r = m_ControlInput;
    r.MoveDirection = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    r.MoveInput = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    bool bKeyboardActive = false;
    VnVector4 sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (const auto& slot : definition.m_aBindings)
        for (int e = 0; e < VN_INPUT_ENTRY_CAMERA; ++e) {
            const VnInputBinding& b = slot[e];
            float x, z;
            if (!ReadEntry(b, x, z)) continue;
            if (b.m_uiDeviceKind == kKeyboard) {
                // Tested before the ramp is applied. At ramp 0 the scaled value would be 0 too, so
                // the ramp could never start to rise.
                if (x * x + z * z > 0.001f) bKeyboardActive = true;
                // The ramp is the one left by the previous update; this update's keys change it
                // only at the end.
                x *= m_fKeyboardRamp * m_fKeyDirectionMul;
                z *= m_fKeyboardRamp * m_fKeyDirectionMul;
            } else if (b.m_uiDeviceKind == kPad) {
                x *= m_fGamePadDirectionMul;
                z *= m_fGamePadDirectionMul;
            }
            sum.x += x;
            sum.z += z;
        }
    if (sum.LengthSq3() > kMoveThresholdSq) {
        VnCameraManager* pCameras = VnCameraManager::GetInstance();
        // Relative to the camera the player sees through (the debug camera while it flies).
        VnSgTransformNode* pView = nullptr;
        if (pCameras && pCameras->IsDebugCameraMode())
            pView = pCameras->GetDebugCamera();
        else if (!(pView = VnPlayerViewCamera()) && pCameras)
            pView = pCameras->GetDefaultCamera();
        // With no camera at all the world's axes serve: forward is z, right is x, and the
        // direction equals the summed input.
        const VnMatrix44 view =
            pView ? pView->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()) : VnMatrix44::MakeIdentity();
        // Only the horizontal part is kept, so a camera tilted up or down does not push the actor
        // off the ground plane or slow it.
        VnVector4 right(view.vRowX.x, 0.0f, view.vRowX.z, 0.0f), forward(view.vRowZ.x, 0.0f, view.vRowZ.z, 0.0f);
        // A camera looking straight up or down has almost no horizontal forward, and normalising
        // it would be meaningless; its right axis then supplies the pair. Both branches agree:
        // forward (0, 0, 1) gives right (1, 0, 0), and the reverse.
        if (forward.LengthSq3() >= kSmallSq) {
            VnActorNormalise(forward);
            right = VnVector4(forward.z, 0.0f, -forward.x, 0.0f);
        } else {
            VnActorNormalise(right);
            forward = VnVector4(-right.z, 0.0f, right.x, 0.0f);
        }
        VnVector4 d = right * sum.x + forward * sum.z;
        d.y = d.w = 0.0f;
        // Only longer vectors are shortened. Forward and left together give (1, 1), squared length
        // 2, and are scaled by about 0.707, while a half-tilted stick keeps its half speed.
        if (d.LengthSq3() > 1.0f) d *= 1.0f / std::sqrt(d.LengthSq3());
        r.MoveDirection = d;
        // The same limit, but in the input's own axes, not turned by the camera.
        VnVector4 input = sum;
        if (input.LengthSq3() > 1.0f) input *= 1.0f / std::sqrt(input.LengthSq3());
        r.MoveInput = input;
        VnSgCameraNode* pDebug = pCameras ? pCameras->GetDebugCamera() : nullptr;
        const VnMatrix44 debug = pDebug ? pDebug->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()) : view;
        // These keep their vertical part, unlike the flattened pair above. An update without
        // movement does not touch them, so they then hold the last values written.
        r.CameraForward = VnVector4(debug.vRowZ.x, debug.vRowZ.y, debug.vRowZ.z, 0.0f);
        r.CameraRight = VnVector4(debug.vRowX.x, debug.vRowX.y, debug.vRowX.z, 0.0f);
    }
    const float fMark = bKeyboardActive ? 1.0f : 0.0f;
    // Closes a tenth of the gap in each update: from 0 with a key held it goes 0.1, 0.19, 0.271,
    // and it falls back the same way after release.
    m_fKeyboardRamp = std::clamp(m_fKeyboardRamp + (fMark - m_fKeyboardRamp) * 0.1f, 0.0f, 1.0f);
}

void VnSgThirdPersonInputControlNode::Update()
{
    auto* pActor = VnNodeAs<VnSgActorNode>(GetParent());
    auto* pDefinition = VnNodeAs<VnDefThirdPersonInputControlNode>(GetDefinition());
    // Leaving here hands over nothing and also leaves the keyboard ramp where it was.
    if (!pActor || !pActor->m_AnimController || !pDefinition) return;
    ReadButtons(*pDefinition);
    ReadCamera(*pDefinition);
    ReadMovement(*pDefinition);
    pActor->SetControlInput(m_ControlInput);
}
