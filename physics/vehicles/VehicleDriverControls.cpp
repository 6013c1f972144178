/*
 * Turns held keys and pad buttons into the vehicle's pedal, steering and handbrake targets, and
 * fresh presses into a gear shift request. It keeps no state of its own: held inputs overwrite
 * their targets on each call, so letting go returns them to zero. The shift request is written
 * only on a press and otherwise left alone.
 */
#include "physics/vehicles/VehicleDriverControls.h"

#include <algorithm>
#include <cmath>

#include "physics/vehicles/VehicleBody.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnKeyCodes.h"

namespace
{
// Below this forward speed the brake control works the reverse pedal.
constexpr float kReverseBelow = 1.0f;
// A stick nearer its centre than this steers nothing.
constexpr float kStickDeadZone = 0.15f;
} // namespace

void VehicleDriverControls::Apply(VehicleBody& vehicle, VnInputDevice* pKeyboard, VnInputDevice* pPad)
{
    auto key = [pKeyboard](unsigned uiKey) { return pKeyboard && pKeyboard->IsDown(uiKey); };
    auto button = [pPad](unsigned uiMask) { return pPad && pPad->IsDown(uiMask); };
    const bool bAccelerate = key(VN_DRIVE_KEY_UP) || key(VN_KEY_W) || button(VN_IB_PBTN1);
    const bool bBrake = key(VN_DRIVE_KEY_DOWN) || key(VN_KEY_S) || button(VN_IB_PBTN2);
    // The vehicle frame has +X on the driver's left: positive steering turns left.
    float fSteer = (key(VN_DRIVE_KEY_LEFT) || key(VN_KEY_A) ? 1.0f : 0.0f) -
                   (key(VN_DRIVE_KEY_RIGHT) || key(VN_KEY_D) ? 1.0f : 0.0f);
    if (pPad) {
        const float fStick = pPad->GetAxis(VN_IC_LAX);
        // A reading of 0.5 becomes -0.5, a right turn; 0.1 leaves the keys' value. The isfinite
        // test keeps NaN out of the steering.
        if (std::isfinite(fStick) && std::fabs(fStick) > kStickDeadZone) fSteer = std::clamp(-fStick, -1.0f, 1.0f);
    }
    // Negative when rolling backwards, so the brake control then still works the reverse pedal.
    const float fForward = vehicle.linearVelocity.Dot3(vehicle.worldTransform.vRowZ);
    const bool bReverse = bBrake && fForward < kReverseBelow;
    vehicle.m_fAcceleratorTarget = bAccelerate ? 1.0f : 0.0f;
    vehicle.m_fBrakeTarget = bBrake && !bReverse ? 1.0f : 0.0f;
    vehicle.m_fReverseTarget = bReverse ? 1.0f : 0.0f;
    vehicle.m_fSteeringTarget = fSteer;
    vehicle.m_fHandbrakeTarget = key(VN_DRIVE_KEY_SPACE) || button(VN_IB_PBTN4) ? 1.0f : 0.0f;
    const bool bDown = (pKeyboard && pKeyboard->WasPressed(VN_DRIVE_KEY_Q)) || (pPad && pPad->WasPressed(VN_IB_LAS1));
    const bool bUp = (pKeyboard && pKeyboard->WasPressed(VN_DRIVE_KEY_E)) || (pPad && pPad->WasPressed(VN_IB_RAS1));
    if (bDown) vehicle.m_iShiftRequest = -1;
    // Written last, so up wins when both are pressed.
    if (bUp) vehicle.m_iShiftRequest = 1;
}
