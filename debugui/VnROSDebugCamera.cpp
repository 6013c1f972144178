// The overlay's free-flying debug camera: pad, keyboard and mouse turn and
// move the camera the camera manager flies in debug-camera mode.
#include <cmath>
#include <cstdio>

#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "debugui/VnROSManager.h"
#include "debugui/windows/VnROSMouseWindow.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"
#include "platform/input/VnKeyCodes.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"

namespace
{
// Slots of the five-value input array that the Read methods fill and UpdateDebugCamera applies:
// three distances along the camera's own axes, then two angles in radians.
enum : uint32_t
{
    kX = 0,
    kY = 1,
    kZ = 2,
    kYaw = 3,
    kPitch = 4
};
constexpr uint32_t kMouseLeft = 0x20u, kMouseRight = 0x10u, kMouseMiddle = 0x40u;

// Without a clock the frame time is 0, so movement scaled by it stops.
float FrameTime()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock ? pClock->GetFrameDelta() : 0.0f;
}

// The 3 by 3 parts of row-vector matrices; rows and columns 3 are left alone.
using Rot = float[3][3];
// The product is built in a local array because Turn passes the same matrix as operand and result.
void Multiply33(Rot out, const Rot a, const Rot b)
{
    Rot r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
}
void RotationX(Rot out, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    const Rot r = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
}
void RotationY(Rot out, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    const Rot r = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
}
// Pitch about the camera's own x axis, yaw about the world's y axis.
void Turn(VnMatrix44& m, float fYaw, float fPitch)
{
    Rot r, x, y;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m.At(i, j);
    RotationX(x, fPitch);
    RotationY(y, -fYaw);
    // With row vectors the left factor acts first, so the pitch on the left works in the camera's
    // own axes and the yaw on the right in the world's. The position row is not touched, so the
    // camera turns in place.
    Multiply33(r, x, r);
    Multiply33(r, r, y);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.At(i, j) = r[i][j];
}
// Scaled gives an offset with w 0, and Plus keeps the w of its first argument, so the position
// must be passed first.
VnVector4 Scaled(const VnVector4& v, float f) { return VnVector4(v.x * f, v.y * f, v.z * f, 0.0f); }
VnVector4 Plus(const VnVector4& a, const VnVector4& b) { return VnVector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w); }
} // namespace

// A pad set in m_pPad replaces the input manager's table: it answers as pad 0, and other indexes
// then give null.
VnInputDevice* VnROSManager::GetPad(uint32_t uiPad) const
{
    if (m_pPad) return uiPad == 0 ? m_pPad : nullptr;
    VnApplication* pApp = VnGetPlatformApplication();
    auto* pInput = VnNodeAs<VnInputManagerBase>(pApp ? pApp->GetInputManager() : nullptr);
    if (!pInput || uiPad >= pInput->GetKindCount(VN_IKT_GAMEPAD)) return nullptr;
    return pInput->GetTableEntry(VN_IKT_GAMEPAD, uiPad);
}

// Steps through 4, 10, 100, 1, 0.1, 0.01, 0 and back to 4. The exact comparison works for speeds
// taken from this table; one the pad has shifted, such as 4.5, comes back unchanged.
float VnROSManager::NextCameraSpeed(float fSpeed)
{
    if (fSpeed == 0.0f) return 4.0f;
    static constexpr float kSpeeds[6] = {4.0f, 10.0f, 100.0f, 1.0f, 0.1f, 0.01f};
    for (uint32_t i = 0; i < 6; ++i)
        if (fSpeed == kSpeeds[i]) return i + 1 < 6 ? kSpeeds[i + 1] : 0.0f;
    return fSpeed;
}

// Reads one pad into the array and returns 0 if there is no pad or VN_IB_PAD_BIT12 is held. Two
// buttons also change the shared move speed by 4 per second, never below 0, which the keyboard and
// mouse wheel then use too.
int VnROSManager::ReadPadCamera(uint32_t uiPad, float afInput[5])
{
    VnInputDevice* pPad = GetPad(uiPad);
    if (!pPad || pPad->IsDown(VN_IB_PAD_BIT12)) return 0;
    const float dt = FrameTime();
    if (pPad->IsDown(VN_IB_PAD_BIT14)) m_fCameraMoveSpeed += 4.0f * dt;
    if (pPad->IsDown(VN_IB_PAD_BIT15)) m_fCameraMoveSpeed -= 4.0f * dt;
    if (m_fCameraMoveSpeed < 0.0f) m_fCameraMoveSpeed = 0.0f;
    const float s = dt * m_fCameraMoveSpeed;
    if (pPad->IsDown(VN_IB_PBTN2)) afInput[kY] = s;
    if (pPad->IsDown(VN_IB_PBTN1)) afInput[kY] = -s;
    afInput[kX] -= s * pPad->GetChannel(0);
    afInput[kZ] += s * pPad->GetChannel(1);
    // Turning uses the frame time alone, so the move speed does not change how fast the pad turns
    // the camera.
    afInput[kYaw] = dt * pPad->GetChannel(3);
    afInput[kPitch] = dt * pPad->GetChannel(4);
    return 1;
}

// Acts only in input mode 0. Keys assign their slots instead of adding, so a held key replaces the
// pad's value, and of two opposite keys the one tested later wins.
int VnROSManager::ReadKeyboardCamera(float afInput[5])
{
    VnInputDevice* k = m_pKeyboard;
    if (!k) return 0;
    if (m_uiInputMode != 0) return 1;
    if (k->WasPressed(VN_KEY_RIGHT_CONTROL)) {
        m_fCameraMoveSpeed = NextCameraSpeed(m_fCameraMoveSpeed);
        char ac[64];
        std::snprintf(ac, sizeof(ac), "CameraSpeed %02.2f", static_cast<double>(m_fCameraMoveSpeed));
        m_aMessages[1].SetText(ac);
    }
    const float s = m_fCameraMoveSpeed * FrameTime();
    const bool bMiddle = m_pMouse && m_pMouse->IsDown(kMouseMiddle);
    const bool bShift = k->IsDown(VN_KEY_LEFT_SHIFT) || k->IsDown(VN_KEY_RIGHT_SHIFT);
    const bool bControl = k->IsDown(VN_KEY_LEFT_CONTROL) || k->IsDown(VN_KEY_RIGHT_CONTROL);
    VnROSMouseWindow* pMouseWindow = GetMouseWindow();
    // While the mouse window has a selection, W and R do not move the camera; the arrow and page
    // keys still do.
    const bool bBusy = pMouseWindow && !pMouseWindow->m_Selection.empty();
    const bool bKeypad0 = k->IsDown(VN_KEY_KEYPAD_0) != 0;
    if (!bKeypad0 && !bMiddle && !bShift && !bControl) {
        if (k->IsDown(VN_KEY_UP) || (!bBusy && k->IsDown(VN_KEY_W))) afInput[kZ] = s;
        if (k->IsDown(VN_KEY_DOWN) || k->IsDown(VN_KEY_S)) afInput[kZ] = -s;
        if (k->IsDown(VN_KEY_LEFT) || k->IsDown(VN_KEY_A)) afInput[kX] = s;
        if (k->IsDown(VN_KEY_RIGHT) || k->IsDown(VN_KEY_D)) afInput[kX] = -s;
    }
    if (!bMiddle && (k->IsDown(VN_KEY_PAGE_UP) || (!bBusy && k->IsDown(VN_KEY_R)))) afInput[kY] = s;
    if (!bMiddle && !bShift && !bControl && (k->IsDown(VN_KEY_PAGE_DOWN) || k->IsDown(VN_KEY_V))) afInput[kY] = -s;
    // Holding keypad 0 makes the arrows turn instead of move. At speed 4 and a frame of 1/60 s, s
    // is 0.0667 and the turn 0.03 radians.
    if (bKeypad0) {
        if (k->IsDown(VN_KEY_RIGHT)) afInput[kYaw] = 0.45f * s;
        if (k->IsDown(VN_KEY_LEFT)) afInput[kYaw] = -0.45f * s;
        if (k->IsDown(VN_KEY_DOWN)) afInput[kPitch] = 0.45f * s;
        if (k->IsDown(VN_KEY_UP)) afInput[kPitch] = -0.45f * s;
    }
    return 1;
}

// Runs last of the three readers: the wheel adds to the forward move, while drags overwrite what
// pad and keyboard left in their slots. Mode 0 turns on a left drag; mode 1 needs Alt as well.
int VnROSManager::ReadMouseCamera(float afInput[5])
{
    VnInputDevice* m = m_pMouse;
    if (!m) return 0;
    afInput[kZ] += m->GetChannel(2) * m_fCameraMoveSpeed * 0.1f;
    VnApplication* pApp = VnGetPlatformApplication();
    // When the application is hosted, the pointer is neither hidden nor moved back.
    const bool bKeepPointer = pApp && pApp->GetDisplaySettings()->m_uiHosted;
    if (m_uiInputMode == 0) {
        auto* pMouse = VnInputMouse::FromDevice(m);
        // The pointer position is kept at the press and restored at the release, so the pointer
        // reappears where the drag began.
        if (m->WasPressed(kMouseLeft)) {
            m_afSavedPointer[0] = m->GetChannel(0);
            m_afSavedPointer[1] = m->GetChannel(1);
            if (!bKeepPointer && pMouse) pMouse->SetWantedCursor(0);
        }
        if (m->WasReleased(kMouseLeft) && !bKeepPointer && pMouse) {
            pMouse->SetCursorPosition(m_afSavedPointer[0], m_afSavedPointer[1]);
            pMouse->SetWantedCursor(1);
        }
        if (m->IsDown(kMouseLeft)) {
            afInput[kYaw] = m->GetChannel(3) * 0.004f;
            afInput[kPitch] = m->GetChannel(4) * 0.004f;
        }
    }
    const bool bAlt = m_pKeyboard && (m_pKeyboard->IsDown(VN_KEY_LEFT_ALT) || m_pKeyboard->IsDown(VN_KEY_RIGHT_ALT));
    if (m_uiInputMode != 1 || !bAlt) return 1;
    // Pan and zoom shrink with the orbit distance, giving finer control close up. At distance 50
    // of a maximum 100, k is 0.5 and a channel value of 10 pans by 15. The test avoids dividing by
    // a zero maximum.
    const float k = m_fEditZoomDistMax != 0.0f ? m_fOrbitDistance / m_fEditZoomDistMax : 0.0f;
    const bool bLeft = m->IsDown(kMouseLeft), bMiddle = m->IsDown(kMouseMiddle), bRight = m->IsDown(kMouseRight);
    // Left alone orbits and middle alone pans; right, or left and middle together, zooms.
    if (!bRight && !(bLeft && bMiddle)) {
        if (bLeft) {
            afInput[kYaw] = m->GetChannel(3) * 0.004f;
            afInput[kPitch] = m->GetChannel(4) * 0.004f;
        }
        if (bMiddle) {
            afInput[kX] = m->GetChannel(3) * k * 3.0f;
            afInput[kY] = m->GetChannel(4) * k * 3.0f;
        }
    } else {
        afInput[kZ] = (m->GetChannel(3) + m->GetChannel(4)) * k * 5.5f;
    }
    return 1;
}

// Gathers input, turns, then moves a copy of the camera's local matrix, and does nothing outside
// debug-camera mode. The readers must run in this order because later ones overwrite or add to
// earlier values. A pad other than 0 flies the camera without keyboard or mouse.
void VnROSManager::UpdateDebugCamera(VnNodeRef camera, uint32_t uiPad)
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    auto* pCamera = VnNodeAs<VnSgCameraNode>(camera.Get());
    if (!pCameras || !pCamera || !pCameras->IsDebugCameraMode()) return;
    const VnMatrix44* pLocal = pCamera->GetLocalMatrix();
    if (!pLocal) return;
    VnMatrix44 m = *pLocal;
    const VnMatrix44 before = m;
    float in[5] = {0, 0, 0, 0, 0};
    ReadPadCamera(uiPad, in);
    if (uiPad == 0) {
        ReadKeyboardCamera(in);
        ReadMouseCamera(in);
    }
    const bool bTurn = in[kYaw] != 0.0f || in[kPitch] != 0.0f;
    if (m_uiInputMode == 0 && bTurn) {
        Turn(m, in[kYaw], in[kPitch]);
    } else if (m_uiInputMode == 1) {
        if (bTurn) {
            // The orbit point lies m_fOrbitDistance ahead along z; after the turn the camera is
            // set that far behind it again. From the origin facing (0,0,1) at distance 10, the
            // point is (0,0,10), and turning to face (1,0,0) puts the camera at (-10,0,10).
            const VnVector4 orbit = Plus(m.vTran, Scaled(m.vRowZ, m_fOrbitDistance));
            Turn(m, in[kYaw], in[kPitch]);
            const VnVector4 back = Scaled(m.vRowZ, -m_fOrbitDistance);
            m.vTran = VnVector4(orbit.x + back.x, orbit.y + back.y, orbit.z + back.z, m.vTran.w);
        }
        if (in[kZ] != 0.0f) {
            // Moving forward by 3 cuts a distance of 10 to 7, so the orbit point stays where it
            // was. A result outside 0.5 to the maximum resets the distance, which puts the point
            // elsewhere.
            m_fOrbitDistance -= in[kZ];
            if (m_fOrbitDistance < 0.5f || m_fOrbitDistance > m_fEditZoomDistMax)
                m_fOrbitDistance = m_fEditZoomPopLength;
        }
    }
    // These moves follow the turn, so they run along the camera's new axes.
    m.vTran = Plus(m.vTran, Scaled(m.vRowZ, in[kZ]));
    m.vTran = Plus(m.vTran, Scaled(m.vRowY, in[kY]));
    m.vTran = Plus(m.vTran, Scaled(m.vRowX, in[kX]));

    if (VnInputDevice* pPad0 = GetPad(0)) {
        // Changes by 0.2 per call, whatever the frame time, and clamps to 5 through 170 even when
        // no button is held. It reads pad 0, not uiPad.
        const auto step = [&](float f, uint32_t uiUp, uint32_t uiDown) {
            if (pPad0->IsDown(uiUp)) f += 0.2f;
            if (pPad0->IsDown(uiDown)) f -= 0.2f;
            return f < 5.0f ? 5.0f : (f > 170.0f ? 170.0f : f);
        };
        const float fVert = step(pCamera->GetVertFov(), 1u, 2u), fHoriz = step(pCamera->GetHorizFov(), 4u, 8u);
        if (fVert != pCamera->GetVertFov()) pCamera->SetVertFov(fVert);
        if (fHoriz != pCamera->GetHorizFov()) pCamera->SetHorizFov(fHoriz);
    }
    // The matrix is requested for editing only when it has changed, so an idle camera is not
    // written.
    if (!(m == before))
        if (VnMatrix44* pEdit = pCamera->GetLocalMatrixForEdit()) *pEdit = m;
    pCamera->UpdateWorldMatrix();

    VnInputDevice* pPad0 = GetPad(0);
    VnApplication* pApp = VnGetPlatformApplication();
    // Sent after the world matrix update, so the camera already has this frame's position when the
    // node handles the command.
    if (pPad0 && m_uiEntityPick == 1 && pApp && pApp->GetSelectedNode() && pPad0->WasPressed(VN_IB_LAS2)) {
        uint32_t uiCommand = 40; // place at the camera
        pApp->GetSelectedNode()->OnEditorCommand(&uiCommand);
    }
}

// Puts the debug camera level with the selected node, half the orbit distance out along the node's
// flattened z axis, looking back at it. A node at the origin facing (0,0,1) with distance 10 gives
// an eye at (0,0,5) and a camera z of (0,0,-1).
void VnROSManager::FrameSelection()
{
    VnApplication* pApp = VnGetPlatformApplication();
    auto* pNode = VnNodeAs<VnSgTransformNode>(pApp ? pApp->GetSelectedNode() : nullptr);
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetDebugCamera() : nullptr;
    if (!pNode || !pCamera) return;
    const VnMatrix44& w = pNode->GetUpdateWorldMatrix();
    VnVector4 d(w.vRowZ.x, 0.0f, w.vRowZ.z, 0.0f);
    const auto length2 = [](const VnVector4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; };
    // A node whose z axis points almost straight up or down leaves hardly any horizontal part, so
    // the world x axis is used instead.
    if (length2(d) < 0.1f) d = VnVector4(1, 0, 0, 0);
    if (length2(d) < 0.1f) d = VnVector4(0, 1, 0, 0);
    const float l2 = length2(d);
    if (l2 >= 1.4210855e-14f && std::sqrt(l2) > 1.1920929e-7f) d = Scaled(d, 1.0f / std::sqrt(l2));
    const VnVector4 target = w.vTran;
    const VnVector4 eye = Plus(target, Scaled(d, m_fOrbitDistance * 0.5f));
    // The camera's rows: its x, y and z axes (z towards the node) and its position.
    VnVector4 z(target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0f);
    const float lz = std::sqrt(length2(z));
    // An orbit distance of 0 puts the eye on the node, which leaves no viewing direction; the
    // camera then stays as it was.
    if (lz <= 1.1920929e-7f) return;
    z = Scaled(z, 1.0f / lz);
    const VnVector4 up(0, 1, 0, 0);
    // The x row is up cross z and the y row z cross x, which makes the three rows perpendicular.
    // In the example above they are (-1,0,0) and (0,1,0).
    VnVector4 x(up.y * z.z - up.z * z.y, up.z * z.x - up.x * z.z, up.x * z.y - up.y * z.x, 0.0f);
    const float lx = std::sqrt(length2(x));
    if (lx <= 1.1920929e-7f) return;
    x = Scaled(x, 1.0f / lx);
    const VnVector4 y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x, 0.0f);
    if (VnMatrix44* pEdit = pCamera->GetLocalMatrixForEdit()) {
        pEdit->vRowX = x;
        pEdit->vRowY = y;
        pEdit->vRowZ = z;
        pEdit->vTran = VnVector4(eye.x, eye.y, eye.z, 1.0f);
        pCamera->UpdateWorldMatrix();
    }
}
