#include "app/VnDriveMode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/Halvix_Application.h"
#include "core/log/VnLog.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "physics/vehicles/VehicleActorBody.h"
#include "physics/vehicles/VehicleAxle.h"
#include "physics/vehicles/VehicleBody.h"
#include "physics/vehicles/VehicleDriverControls.h"
#include "physics/vehicles/VehicleEngine.h"
#include "physics/vehicles/VehicleParams.h"
#include "physics/vehicles/VehicleTrack.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManagerBase.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"

namespace
{
constexpr uint32_t kKeyR = 21;
// A car this far down has left the track.
constexpr float kFallenBelow = -20.0f;
constexpr uint32_t kBodyColour = 0xFFC03030u;
constexpr uint32_t kParkedColour = 0xFF3050C0u;
constexpr uint32_t kWallColour = 0xFFB0A890u;
constexpr uint32_t kIceColour = 0xFFC8F0FFu;
// Category bit 6: other arcade cars see a car (hits); bit 1, which every arcade car carries, makes it a barrier.
constexpr uint32_t kCarCategory = 0x40u;
constexpr uint32_t kWheelColour = 0xFF202020u;
// The chase camera: 7 m behind the car and 2.5 m up, looking 1 m above it.
constexpr float kChaseBehind = 7.0f;
constexpr float kChaseAbove = 2.5f;
constexpr float kChaseStiffness = 4.0f;
// The track is drawn this far above its collision surface, over any ground of the scene.
constexpr float kDrawnLift = 0.02f;
// Cells drawn around the car, each way.
constexpr int kDrawnCells = 40;

VnInputDevice* Device(uint32_t uiKind)
{
    auto* pPlatform = VnApplication::GetInstance();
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

bool VnDriveMode::Start(const char* pcTrackPath, const char* pcCarPath, const char* pcModelPath)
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
    pMesh->InitSurfaces([](int32_t iSurface, VnNodeRef&, const VnSurfaceWords*& w) {
        w = VehicleTrack::SurfaceWords(iSurface);
        return w != nullptr;
    });
    m_pGround = std::make_unique<VnSgRigidBodyNode>();
    m_pGround->SetShape(new VnCollMeshShape(pMesh));
    m_pGround->SetWorldTransform(VnMatrix44::MakeIdentity());
    m_pGround->SetStatic(true);
    pPhysics->AddStaticBody(m_pGround.get());
    m_pTrack = std::move(track);
    BuildDrawnTrack();
    if (pcModelPath) LoadModel(pcModelPath);

    // The car's tuning: its own file, checked whole before anything of it is used.
    VehicleParams params;
    m_bCarFile = false;
    if (pcCarPath) {
        if (!params.Load(pcCarPath))
            VnLog("The car file \"%s\" could not be read; the cars keep their built-in values", pcCarPath);
        else
            m_bCarFile = true;
    }
    m_pCar = MakeArcadeCar(m_bCarFile ? &params : nullptr);
    if (m_bCarFile && !m_pCar) {
        // Apply named the refused field; the cars are made without the file.
        VnLog("The car file \"%s\" is refused; the cars keep their built-in values", pcCarPath);
        m_bCarFile = false;
        m_pCar = MakeArcadeCar(nullptr);
    }
    // The engine is running when the driver takes over.
    m_pCar->m_pEngine->SetRunning(1);
    m_pCar->m_pEngine->m_iState = VN_ENGINE_RUNNING;
    pPhysics->AddBody(m_pCar.get());
    PutCarAtStart();
    for (const VehicleTrackParked& at : m_pTrack->m_parked) {
        if (at.bPlain) {
            std::unique_ptr<VehicleBody> plain = MakeCar(m_bCarFile ? &params : nullptr, true);
            if (!plain) plain = MakeCar(nullptr, true);
            pPhysics->AddBody(plain.get());
            PlaceCar(*plain, at.x, at.z);
            m_plain.push_back(std::move(plain));
            continue;
        }
        std::unique_ptr<VehicleActorBody> parked = MakeArcadeCar(m_bCarFile ? &params : nullptr);
        if (!parked) parked = MakeArcadeCar(nullptr);
        pPhysics->AddBody(parked.get());
        PlaceCar(*parked, at.x, at.z);
        m_parked.push_back(std::move(parked));
    }
    m_bStarted = true;
    PlaceCamera(0.0f, true);
    VnLog("Drive mode: the car stands at (%.1f, %.1f) on the test track; arrows or W/A/S/D drive, Space is the "
          "handbrake, R puts the car back",
          m_pTrack->m_fStartX, m_pTrack->m_fStartZ);
    return true;
}

void VnDriveMode::LoadModel(const char* pcModelPath)
{
    auto* pPlatform = VnApplication::GetInstance();
    auto* pFiles = pPlatform ? static_cast<VnFileManagerBase*>(pPlatform->GetFileManager()) : nullptr;
    VnNodeRef file;
    if (pFiles) pFiles->LoadFile(file, pcModelPath, 0, nullptr, nullptr, nullptr);
    auto* pFile = VnNodeAs<VnDefFileNode>(file.Get());
    // The cars stand in the window's first scene, which the program updates and draws.
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetDefaultWindow() : nullptr;
    VnSgNode* pScene = nullptr;
    if (pWindow)
        for (uint32_t i = 0; i < pWindow->GetScenes().GetCount() && !pScene; ++i) pScene = pWindow->GetScenes()[i];
    if (!pFile || !pScene) {
        VnLog("The car model \"%s\" %s; the cars are built-in boxes", pcModelPath,
              pFile ? "has no scene to stand in" : "could not be loaded");
        return;
    }
    m_model = file;
    m_scene = VnNodeRef(pScene);
}

namespace
{
VnDefNode* FindDefinition(const VnDefFileNode& file, const char* pcName)
{
    for (const VnNodeRef& definition : file.GetDefinitions()) {
        const char* pcOwn = definition ? definition->GetName() : nullptr;
        if (pcOwn && std::strcmp(pcOwn, pcName) == 0) return VnNodeAs<VnDefNode>(definition.Get());
    }
    return nullptr;
}
} // namespace

bool VnDriveMode::DressCar(VehicleBody& car)
{
    const auto* pFile = VnNodeAs<VnDefFileNode>(m_model.Get());
    auto* pScene = VnNodeAs<VnSgNode>(m_scene.Get());
    VnDefNode* pRoot = pFile ? FindDefinition(*pFile, kModelRoot) : nullptr;
    if (!pRoot || !pScene) return false;
    VnTNodeRef<VnSgNode> visual;
    pRoot->CreateInstance(visual, 0, nullptr, nullptr, 1);
    VnSgNode* pBody = visual ? visual->FindDescendantByTag("Body") : nullptr;
    if (!pBody || !pBody->AsTransformNode() || !visual->FindDescendantByTag("WheelRR")) {
        VnLog("The car model \"%s\" lacks its body or wheels; the car is a built-in box", kModelRoot);
        if (visual) visual->Unlink(1, 1);
        m_model = VnNodeRef();
        return false;
    }
    pScene->AddChild(visual.Get());
    car.SetAttachedNode(visual.Get());
    car.BindToModel(visual.Get());
    car.BuildCollisionShape(pBody);
    // Every car's shape is in the cars' group 2, as the arcade car's shape puts itself and the built-in box is
    // put: the cars' own ground rays (mask 1) pass through them.
    if (VnCollisionShape* pShape = car.GetActiveShape()) pShape->SetCollisionGroup(2);
    // An arcade car plays every reaction the model has, by the names the physics manager gives them.
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    if (VehicleActorBody* pArcade = car.AsVehicleActor())
        for (int32_t i = 0; i < VN_REACTION_SLOTS; ++i) {
            const std::string name = std::string(kModelRoot) + "_" + pPhysics->GetReactionAnimationName(i);
            if (VnDefNode* pReaction = FindDefinition(*pFile, name.c_str())) pArcade->SetReactionAnim(i, pReaction);
        }
    m_visuals.push_back(VnNodeRef(visual.Get()));
    return true;
}

std::unique_ptr<VehicleActorBody> VnDriveMode::MakeArcadeCar(VehicleParams* pParams)
{
    std::unique_ptr<VehicleBody> car = MakeCar(pParams, false);
    return std::unique_ptr<VehicleActorBody>(car ? car.release()->AsVehicleActor() : nullptr);
}

std::unique_ptr<VehicleBody> VnDriveMode::MakeCar(VehicleParams* pParams, bool bPlain)
{
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    std::unique_ptr<VehicleBody> car(bPlain ? pPhysics->CreateVehicleBody() : pPhysics->CreateVehicleActorBody());
    // Placed on the ground by a ray that, at its default of every group, would stop on the car's own roof: a
    // plain car looks for the ground's group only, as the arcade car does of itself.
    if (bPlain) car->m_uiGroundRayMask = 1;
    if (!DressCar(*car)) {
        // The built-in car: a 1.8 x 0.6 x 4 m body box 0.2 m above its
        // origin, the wheels at the corners of a 2.49 m wheelbase and a 1.6 m
        // track; a node of its own carries its place.
        auto* pNode = new VnSgTransformNode();
        m_visuals.push_back(VnNodeRef(pNode));
        car->SetAttachedNode(pNode);
        car->BuildCollisionBox(VnVector4(0, 0.5f, 0), VnVector4(0.9f, 0.3f, 2.0f));
        car->GetActiveShape()->SetCollisionGroup(2);
        car->m_apAxles[0]->SetMountPoints(VnVector4(-0.8f, 0, 1.18f), VnVector4(0.8f, 0, 1.18f));
        car->m_apAxles[1]->SetMountPoints(VnVector4(-0.8f, 0, -1.31f), VnVector4(0.8f, 0, -1.31f));
        car->ApplyGenericParams(car->m_Generic);
    }
    if (pParams && !pParams->Apply(car.get(), VN_VEHICLE_ALL)) {
        ReleaseCar(car);
        return nullptr;
    }
    car->categoryBits |= kCarCategory;
    // The track grants no jumps through the front probe's surfaces, so the
    // wheels are held only past the largest allowance: the car flies off the ramp.
    if (VehicleActorBody* pArcade = car->AsVehicleActor()) pArcade->SetUseJumpHeight(0);
    return car;
}

template <class Car>
void VnDriveMode::ReleaseCar(std::unique_ptr<Car>& car)
{
    if (!car) return;
    VnSgNode* pVisual = car->attachedNode;
    car.reset();
    for (auto it = m_visuals.begin(); it != m_visuals.end(); ++it)
        if (it->Get() == pVisual) {
            pVisual->Unlink(1, 1);
            m_visuals.erase(it);
            break;
        }
}

void VnDriveMode::PlaceCar(VehicleBody& car, float x, float z) const
{
    // Standing over the point, facing +Z, still; then snapped onto the ground
    // under it (the wheels hanging at their springs' full length) and reset.
    VnMatrix44 at = VnMatrix44::MakeIdentity();
    at.vTran.Set(x, m_pTrack->HeightAt(x, z) + 0.5f, z, 1.0f);
    car.SetWorldTransform(at);
    car.SetLinearVelocity(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    car.SetAngularVelocity(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    car.PlaceOnGround(1);
}

void VnDriveMode::PutCarAtStart()
{
    if (!m_pCar || !m_pTrack) return;
    PlaceCar(*m_pCar, m_pTrack->m_fStartX, m_pTrack->m_fStartZ);
}

void VnDriveMode::Stop()
{
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    if (pPhysics && m_bStarted) {
        for (auto& parked : m_parked) pPhysics->RemoveBody(parked.get());
        for (auto& plain : m_plain) pPhysics->RemoveBody(plain.get());
        pPhysics->RemoveBody(m_pCar.get());
        pPhysics->RemoveBody(m_pGround.get());
    }
    m_bStarted = false;
    for (auto& parked : m_parked) ReleaseCar(parked);
    m_parked.clear();
    for (auto& plain : m_plain) ReleaseCar(plain);
    m_plain.clear();
    ReleaseCar(m_pCar);
    for (VnNodeRef& visual : m_visuals)
        if (auto* pNode = VnNodeAs<VnSgNode>(visual.Get())) pNode->Unlink(1, 1);
    m_visuals.clear();
    m_pGround.reset();
    m_mesh = VnNodeRef();
    m_model = VnNodeRef();
    m_scene = VnNodeRef();
}

void VnDriveMode::Leave()
{
    m_bLeft = true;
    Stop();
}

void VnDriveMode::Update()
{
    if (m_bRefused || m_bLeft) return;
    if (!m_bStarted) {
        if (m_pApplication && !m_pApplication->IsStartDone()) return;
        if (!Start(kTrackPath, kCarPath, kModelPath)) {
            m_bRefused = true;
            return;
        }
    }
    // The physics manager steps the world in its own late update, once for the frame's time (and not while the
    // game is paused): stepped here as well, the car lived two seconds in each of the player's.
    VnClockManager* pClock = VnClockManager::GetInstance();
    Drive(pClock ? pClock->GetFrameDelta() : 1.0f / 60.0f, false);
}

void VnDriveMode::Step(float fSeconds) { Drive(fSeconds, true); }

void VnDriveMode::Drive(float fSeconds, bool bAdvanceWorld)
{
    if (!m_bStarted) return;
    if (!std::isfinite(fSeconds) || fSeconds < 0.0f) fSeconds = 0.0f;
    fSeconds = std::min(fSeconds, 0.1f);
    VnInputDevice* pKeyboard = Device(VN_IKT_KEYBOARD);
    // R, or a car that left the track and fell, starts again.
    if ((pKeyboard && pKeyboard->WasPressed(kKeyR)) || m_pCar->position.y < kFallenBelow) PutCarAtStart();
    VehicleDriverControls::Apply(*m_pCar, pKeyboard, Device(VN_IKT_GAMEPAD));
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    if (bAdvanceWorld && pPhysics) pPhysics->Advance(fSeconds, 1.0f);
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

void VnDriveMode::BuildDrawnTrack()
{
    // Each cell as two triangles in the order the debug drawing faces them
    // (clockwise from above; a collision mesh keeps the other order), shaded
    // by the light from above and a little to the side.
    const auto* pMesh = VnNodeAs<VnCollObject_Mesh>(m_mesh.Get());
    const VehicleTrack& track = *m_pTrack;
    const VnVector4 light = VnVector4(0.3f, 0.9f, 0.3f, 0.0f) * (1.0f / std::sqrt(0.99f));
    const int n = track.m_iCells;
    m_drawnPoints.clear();
    m_drawnColours.clear();
    m_drawnWalls.clear();
    for (const VehicleTrackPiece& piece : track.m_pieces) {
        DrawnWall wall;
        if (!track.GetWallBox(piece, wall.lo, wall.hi)) continue;
        wall.uiColour = piece.m_eKind == VehicleTrackPiece::ICE_WALL ? kIceColour : kWallColour;
        m_drawnWalls.push_back(wall);
    }
    m_drawnPoints.reserve(static_cast<size_t>(n) * n * 6);
    m_drawnColours.reserve(static_cast<size_t>(n) * n * 6);
    auto corner = [&](int x, int z) {
        VnVector4 v = Point(pMesh->GetVertex(static_cast<uint32_t>(z * (n + 1) + x)));
        v.y += kDrawnLift;
        return v;
    };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const VnVector4 c00 = corner(x, z), c10 = corner(x + 1, z), c01 = corner(x, z + 1),
                            c11 = corner(x + 1, z + 1);
            const uint32_t uiBase = ((x + z) & 1) ? 0xFF6A8A5Au : 0xFF7E9E6Eu;
            const VnVector4 tris[2][3] = {{c00, c10, c01}, {c10, c11, c01}};
            for (const auto& t : tris) {
                VnVector4 up = (t[2] - t[0]).Cross3(t[1] - t[0]);
                up.w = 0.0f;
                const float fLength = up.Length3();
                const float fLit = fLength > 0.0f ? std::max(0.0f, up.Dot3(light) / fLength) : 1.0f;
                for (const VnVector4& v : t) {
                    m_drawnPoints.push_back(v);
                    m_drawnColours.push_back(Shade(uiBase, 0.45f + 0.55f * fLit));
                }
            }
        }
}

void VnDriveMode::DrawCar(const VehicleBody& car, uint32_t uiColour) const
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    // The collision box and a sphere at each wheel's mount.
    VnMatrix44 box = car.worldTransform;
    box.vTran = box.vTran + box.vRowY * 0.5f;
    pDebug->DrawSolidBox(box, 1.8f, 0.6f, 4.0f, 2, 2, 1, uiColour, 1, VN_RL_VNROS_RENDER);
    const VnMatrix44& b = car.worldTransform;
    for (VehicleAxle* pAxle : car.m_apAxles)
        for (const SuspensionStrut& strut : pAxle->m_Struts) {
            const VnVector4& m = strut.m_vMountPoint;
            const VnVector4 w = b.vRowX * m.x + b.vRowY * (m.y - 0.05f) + b.vRowZ * m.z + b.vTran;
            pDebug->DrawSphere(kWheelColour, Point(w), 0.3f, 16);
        }
}

void VnDriveMode::Render()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (!m_bStarted || !pDebug || !pWindows || pWindows->GetCurrentWindow() != pWindows->GetDefaultWindow()) return;
    // The track's rows of cells around the car, each row one run of triangles.
    const VehicleTrack& track = *m_pTrack;
    const int n = track.m_iCells;
    const int cx = static_cast<int>(std::floor((m_pCar->position.x - track.m_fOriginX) / track.m_fCell));
    const int cz = static_cast<int>(std::floor((m_pCar->position.z - track.m_fOriginZ) / track.m_fCell));
    const int x0 = std::clamp(cx - kDrawnCells, 0, n), x1 = std::clamp(cx + kDrawnCells, 0, n);
    if (x1 > x0 && m_drawnPoints.size() == static_cast<size_t>(n) * n * 6)
        for (int z = std::max(0, cz - kDrawnCells); z < std::min(n, cz + kDrawnCells); ++z) {
            const size_t uiFirst = (static_cast<size_t>(z) * n + x0) * 6;
            pDebug->DrawTriangles(m_drawnPoints.data() + uiFirst, m_drawnColours.data() + uiFirst,
                                  static_cast<uint32_t>(x1 - x0) * 6);
        }
    // The walls, as the mesh has them.
    for (const DrawnWall& wall : m_drawnWalls) {
        const VnVector4& lo = wall.lo;
        const VnVector4& hi = wall.hi;
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran = VnVector4((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f);
        pDebug->DrawSolidBox(m, hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 2, 2, 1, wall.uiColour, 1, VN_RL_VNROS_RENDER);
    }
    // Cars made from the model are drawn as the scene's entities.
    if (HasModel()) return;
    DrawCar(*m_pCar, kBodyColour);
    for (const auto& parked : m_parked) DrawCar(*parked, kParkedColour);
    for (const auto& plain : m_plain) DrawCar(*plain, kParkedColour);
}
