#include "app/VnDriveMode.h"

#include <algorithm>
#include <cmath>

#include "app/Halvix_Application.h"
#include "core/log/VnLog.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "physics/vehicles/VehicleAxle.h"
#include "physics/vehicles/VehicleBody.h"
#include "physics/vehicles/VehicleDriverControls.h"
#include "physics/vehicles/VehicleEngine.h"
#include "physics/vehicles/VehicleTrack.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"

namespace
{
constexpr uint32_t kKeyR = 21;
// A car this far down has left the track.
constexpr float kFallenBelow = -20.0f;
// The road's surface record: surface 16, seen by every query.
const VnSurfaceWords kRoadWords{16u << 4, 0x80};
constexpr uint32_t kBodyColour = 0xFFC03030u;
constexpr uint32_t kWheelColour = 0xFF202020u;
// The chase camera: 7 m behind the car and 2.5 m up, looking 1 m above it.
constexpr float kChaseBehind = 7.0f;
constexpr float kChaseAbove = 2.5f;
constexpr float kChaseStiffness = 4.0f;
// The track is drawn this far above its collision surface, over any ground of the scene.
constexpr float kDrawnLift = 0.02f;
constexpr float kDrawnThickness = 0.1f;
// Cells drawn around the car, each way.
constexpr int kDrawnCells = 20;

VnInputDevice* Device(uint32_t uiKind)
{
    auto* pPlatform = VnGetPlatformApplication();
    auto* pInput = pPlatform ? VnNodeAs<VnInputManagerBase>(pPlatform->GetInputManager()) : nullptr;
    return pInput ? pInput->GetTableEntry(uiKind, 0) : nullptr;
}

VnVector4 Point(const VnVector4& v) { return VnVector4(v.x, v.y, v.z, 0.0f); }

uint32_t Shade(uint32_t uiColour, float f)
{
    const auto channel = [&](int iShift) {
        const float c = static_cast<float>((uiColour >> iShift) & 0xFFu) * std::clamp(f, 0.0f, 1.0f);
        return static_cast<uint32_t>(c) << iShift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}
} // namespace

VnDriveMode::VnDriveMode() = default;

VnDriveMode::~VnDriveMode() { Stop(); }

bool VnDriveMode::Start(const char* pcTrackPath)
{
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    if (!pPhysics) {
        VnLog("The drive mode needs the physics manager; there is none, so there is nothing to drive");
        return false;
    }
    auto track = std::make_unique<VehicleTrack>();
    std::string error;
    if (!track->Load(pcTrackPath, error)) {
        VnLog("The test track \"%s\" is refused: %s", pcTrackPath, error.c_str());
        return false;
    }
    auto* pMesh = new VnCollObject_Mesh();
    m_mesh = VnNodeRef(pMesh);
    pMesh->SetData(track->BuildMesh());
    pMesh->InitSurfaces([](int32_t, VnNodeRef&, const VnSurfaceWords*& w) {
        w = &kRoadWords;
        return true;
    });
    m_pGround = std::make_unique<VnSgRigidBodyNode>();
    m_pGround->SetShape(new VnCollMeshShape(pMesh));
    m_pGround->SetWorldTransform(VnMatrix44::MakeIdentity());
    m_pGround->SetStatic(true);
    pPhysics->AddStaticBody(m_pGround.get());
    m_pTrack = std::move(track);

    // The car: a 1.8 x 0.6 x 4 m body box 0.2 m above its origin, its wheels
    // at the corners of a 2.49 m wheelbase and a 1.6 m track.
    m_pCar = std::make_unique<VehicleBody>();
    m_pCar->Setup();
    m_pCar->BuildCollisionBox(VnVector4(0, 0.5f, 0), VnVector4(0.9f, 0.3f, 2.0f));
    m_pCar->m_apAxles[0]->SetMountPoints(VnVector4(-0.8f, 0, 1.18f), VnVector4(0.8f, 0, 1.18f));
    m_pCar->m_apAxles[1]->SetMountPoints(VnVector4(-0.8f, 0, -1.31f), VnVector4(0.8f, 0, -1.31f));
    m_pCar->ApplyGenericParams(m_pCar->m_Generic);
    // The engine is running when the driver takes over.
    m_pCar->m_pEngine->SetRunning(1);
    m_pCar->m_pEngine->m_iState = VN_ENGINE_RUNNING;
    PutCarAtStart();
    pPhysics->AddBody(m_pCar.get());
    m_bStarted = true;
    PlaceCamera(0.0f, true);
    VnLog("Drive mode: the car stands at (%.1f, %.1f) on the test track; arrows or W/A/S/D drive, Space is the "
          "handbrake, R puts the car back",
          m_pTrack->m_fStartX, m_pTrack->m_fStartZ);
    return true;
}

void VnDriveMode::PutCarAtStart()
{
    if (!m_pCar || !m_pTrack) return;
    const float x = m_pTrack->m_fStartX, z = m_pTrack->m_fStartZ;
    VnMatrix44 at = VnMatrix44::MakeIdentity();
    // The wheels hang 0.34 m below the body's origin at rest.
    at.vTran.Set(x, m_pTrack->HeightAt(x, z) + 0.34f, z, 1.0f);
    m_pCar->SetWorldTransform(at);
    m_pCar->SetLinearVelocity(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    m_pCar->SetAngularVelocity(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
}

void VnDriveMode::Stop()
{
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    if (pPhysics && m_bStarted) {
        pPhysics->RemoveBody(m_pCar.get());
        pPhysics->RemoveBody(m_pGround.get());
    }
    m_bStarted = false;
    m_pCar.reset();
    m_pGround.reset();
    m_mesh = VnNodeRef();
}

void VnDriveMode::Update()
{
    if (m_bRefused) return;
    if (!m_bStarted) {
        if (m_pApplication && !m_pApplication->IsStartDone()) return;
        if (!Start(kTrackPath)) {
            m_bRefused = true;
            return;
        }
    }
    VnClockManager* pClock = VnClockManager::GetInstance();
    Step(pClock ? pClock->GetFrameDelta() : 1.0f / 60.0f);
}

void VnDriveMode::Step(float fSeconds)
{
    if (!m_bStarted) return;
    if (!std::isfinite(fSeconds) || fSeconds < 0.0f) fSeconds = 0.0f;
    fSeconds = std::min(fSeconds, 0.1f);
    VnInputDevice* pKeyboard = Device(VN_IKT_KEYBOARD);
    // R, or a car that left the track and fell, starts again.
    if ((pKeyboard && pKeyboard->WasPressed(kKeyR)) || m_pCar->position.y < kFallenBelow) PutCarAtStart();
    VehicleDriverControls::Apply(*m_pCar, pKeyboard, Device(VN_IKT_GAMEPAD));
    if (VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance()) pPhysics->Advance(fSeconds, 1.0f);
    PlaceCamera(fSeconds, false);
}

void VnDriveMode::PlaceCamera(float fSeconds, bool bSnap)
{
    const VnMatrix44& car = m_pCar->worldTransform;
    VnVector4 back(car.vRowZ.x, 0.0f, car.vRowZ.z, 0.0f);
    const float fLength = back.Length3();
    back = fLength > 1e-3f ? back * (1.0f / fLength) : VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    const VnVector4 at = Point(car.vTran);
    const VnVector4 eye = at - back * kChaseBehind + VnVector4(0.0f, kChaseAbove, 0.0f, 0.0f);
    const float f = bSnap ? 1.0f : std::min(1.0f, fSeconds * kChaseStiffness);
    m_vEye = m_vEye + (eye - m_vEye) * f;
    m_vLook = at + VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    VnSgTransformNode* pCamera = VnPlayerViewCamera();
    if (!pCamera) return;
    // The camera looks along its Z row, its X row level.
    VnVector4 z = m_vLook - m_vEye;
    z.w = 0.0f;
    if (z.Length3() < 1e-3f) return;
    z = z * (1.0f / z.Length3());
    VnVector4 x = VnVector4(0.0f, 1.0f, 0.0f, 0.0f).Cross3(z);
    if (x.Length3() < 1e-3f) return;
    x = x * (1.0f / x.Length3());
    VnMatrix44* pLocal = pCamera->GetLocalMatrixForEdit();
    pLocal->vRowX = x;
    pLocal->vRowY = z.Cross3(x);
    pLocal->vRowZ = z;
    pLocal->vRowX.w = pLocal->vRowY.w = pLocal->vRowZ.w = 0.0f;
    pLocal->vTran = VnVector4(m_vEye.x, m_vEye.y, m_vEye.z, 1.0f);
    pCamera->MarkTransformTreeChanged(pCamera, nullptr);
}

void VnDriveMode::Render()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (!m_bStarted || !pDebug || !pWindows || pWindows->GetCurrentWindow() != pWindows->GetDefaultWindow()) return;
    // The track's cells around the car in a checker, lit from above and a little to the side.
    const auto* pMesh = VnNodeAs<VnCollObject_Mesh>(m_mesh.Get());
    const VehicleTrack& track = *m_pTrack;
    const VnVector4 light = VnVector4(0.3f, 0.9f, 0.3f, 0.0f) * (1.0f / std::sqrt(0.99f));
    const int n = track.m_iCells;
    const int cx = static_cast<int>(std::floor((m_pCar->position.x - track.m_fOriginX) / track.m_fCell));
    const int cz = static_cast<int>(std::floor((m_pCar->position.z - track.m_fOriginZ) / track.m_fCell));
    // Each cell as a thin solid box in the plane of its corners.
    auto corner = [&](int x, int z) { return Point(pMesh->GetVertex(static_cast<uint32_t>(z * (n + 1) + x))); };
    for (int z = std::max(0, cz - kDrawnCells); z < std::min(n, cz + kDrawnCells); ++z)
        for (int x = std::max(0, cx - kDrawnCells); x < std::min(n, cx + kDrawnCells); ++x) {
            const VnVector4 c00 = corner(x, z), c10 = corner(x + 1, z), c01 = corner(x, z + 1),
                            c11 = corner(x + 1, z + 1);
            VnVector4 ax = (c10 - c00) + (c11 - c01), az = (c01 - c00) + (c11 - c10);
            const float fLengthX = ax.Length3() * 0.5f, fLengthZ = az.Length3() * 0.5f;
            ax = ax * (0.5f / fLengthX);
            az = az * (0.5f / fLengthZ);
            VnVector4 ay = az.Cross3(ax);
            ay = ay * (1.0f / ay.Length3());
            VnMatrix44 m = VnMatrix44::MakeIdentity();
            m.vRowX = ax;
            m.vRowY = ay;
            m.vRowZ = ax.Cross3(ay);
            m.vRowX.w = m.vRowY.w = m.vRowZ.w = 0.0f;
            const VnVector4 centre = (c00 + c10 + c01 + c11) * 0.25f - ay * (kDrawnThickness * 0.5f - kDrawnLift);
            m.vTran = VnVector4(centre.x, centre.y, centre.z, 1.0f);
            const uint32_t uiBase = ((x + z) & 1) ? 0xFF6A8A5Au : 0xFF7E9E6Eu;
            const uint32_t uiColour = Shade(uiBase, 0.45f + 0.55f * std::max(0.0f, ay.Dot3(light)));
            pDebug->DrawSolidBox(m, fLengthX, kDrawnThickness, fLengthZ, 2, 2, 1, uiColour, 0, VN_RL_VNROS_RENDER);
        }
    // The car: its collision box and a sphere at each wheel's mount.
    VnMatrix44 box = m_pCar->worldTransform;
    box.vTran = box.vTran + box.vRowY * 0.5f;
    pDebug->DrawSolidBox(box, 1.8f, 0.6f, 4.0f, 2, 2, 1, kBodyColour, 1, VN_RL_VNROS_RENDER);
    const VnMatrix44& b = m_pCar->worldTransform;
    for (VehicleAxle* pAxle : m_pCar->m_apAxles)
        for (const SuspensionStrut& strut : pAxle->m_Struts) {
            const VnVector4& m = strut.m_vMountPoint;
            const VnVector4 w = b.vRowX * m.x + b.vRowY * (m.y - 0.05f) + b.vRowZ * m.z + b.vTran;
            pDebug->DrawSphere(kWheelColour, Point(w), 0.3f, 16);
        }
}
