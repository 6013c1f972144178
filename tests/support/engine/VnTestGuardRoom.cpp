#include "tests/support/engine/VnTestGuardRoom.h"

#include <cstdio>

#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSeams.h"
#include "effects/VnEffectsTypes.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnGameEnemiesTypes.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"

namespace test_guard_room
{
std::string ReadLevel(const std::string& sourceRoot)
{
    std::string text;
    if (FILE* p = std::fopen((sourceRoot + "/Data/Prototype/Enemies/GuardRoom.vvp").c_str(), "rb")) {
        char ac[4096];
        size_t n;
        while ((n = std::fread(ac, 1, sizeof(ac), p)) > 0) text.append(ac, n);
        std::fclose(p);
    }
    return text;
}
} // namespace test_guard_room

void VnTestLateUpdates::Run()
{
    // A late update may ask again for the next frame: run what this frame asked for.
    std::vector<VnNodeBase*> nodes;
    nodes.swap(m_nodes);
    for (VnNodeBase* p : nodes) p->LateUpdate();
}

void VnRegisterGuardRoomTypes()
{
    VnRegisterActorRoomTypes();
    VnRegisterEffectsTypes();
    VnRegisterGameEnemiesTypes(&VnTestGameManager::ms_pInstance);
}

VnTestGuardRoom::VnTestGuardRoom(const std::string& sourceRoot)
    : m_room(sourceRoot, VnTestHeroNodeFile(sourceRoot), &VnRegisterGuardRoomTypes)
{
    m_pPreviousWindows = VnSeams::SetWindows(&m_late);
    m_level = m_room.LoadProject("GuardRoom.vvp", test_guard_room::ReadLevel(sourceRoot));
    // The floor: a navigation mesh 24 m square in the collision world.
    m_grid = VnTestNavMesh::Grid(12, 12, 2.0f);
    m_grid.Build();
    m_pPhysics = std::make_unique<VnPhysicsManager>();
    VnPhysicsManager::ms_pInstance = m_pPhysics.get();
    auto floor = std::make_unique<VnSgRigidBodyNode>(VnSgRigidBodyNode::NavigationBody{});
    floor->SetShape(new VnCollMeshShape(m_grid.mesh));
    floor->SetStatic(true);
    m_pPhysics->AddStaticBody(floor.get());
    m_bodies.push_back(std::move(floor));
    if (VnSgNode* pScene = m_room.Scene()) pScene->PostLoadTree();
    for (int i = 0; i < 2; ++i) Frame();
}

VnTestGuardRoom::~VnTestGuardRoom()
{
    m_pPhysics->RemoveAllBodies();
    VnPhysicsManager::ms_pInstance = nullptr;
    m_level.Release();
    VnSeams::SetWindows(m_pPreviousWindows);
}

void VnTestGuardRoom::Frame()
{
    m_room.Frame();
    m_late.Run();
}

VnSgRigidBodyNode* VnTestGuardRoom::AddWall(float x, float y, float z, float hx, float hy, float hz)
{
    auto wall = std::make_unique<VnSgRigidBodyNode>();
    wall->SetShape(new VnBoxShape(VnVector4(hx, hy, hz, 0.0f)));
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.SetTranslation(x, y, z);
    wall->SetTransform(m, false);
    wall->SetStatic(true);
    m_pPhysics->AddStaticBody(wall.get());
    m_bodies.push_back(std::move(wall));
    return m_bodies.back().get();
}

void VnTestGuardRoom::Place(VnSgActorNode* p, float x, float z)
{
    VnSgTransformNode* pBody = p->GetEntityTransform();
    pBody->GetLocalMatrixForEdit()->SetTranslation(x, 0.0f, z);
    pBody->MarkTransformTreeChanged(pBody, nullptr);
    pBody->SyncWorldMatrixBuffers();
}

Corvane_SgMetramanActorNode* VnTestGuardRoom::Guard()
{
    return VnNodeAs<Corvane_SgMetramanActorNode>(m_room.Find("Guard:0"));
}

Corvane_SgMetramatActorNode* VnTestGuardRoom::Sentry()
{
    return VnNodeAs<Corvane_SgMetramatActorNode>(m_room.Find("Sentry:0"));
}
