/*
 * Builds a test room for enemies: a level project, a static navigation floor, a physics world, and
 * optional walls and guards. The constructor installs the late update queue and the physics
 * manager as globals, and the destructor takes both back out. Guards are written as project text
 * in memory and go through the same LoadProject call as the level read from disk. Each Frame runs
 * the room first and then the late updates it asked for. Physics is given plain pointers to the
 * floor and walls, while m_bodies owns them.
 */
#include "tests/support/engine/VnTestGuardRoom.h"

#include <gtest/gtest.h>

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
#include "tests/support/host/VnTestWholeFile.h"

namespace test_guard_room
{
std::string ReadLevel(const std::string& sourceRoot, const char* pcLevel)
{
    return VnTestReadWholeFile(sourceRoot + "/Data/Prototype/Enemies/" + pcLevel);
}
// One instance record of a project.
std::string Instance(const char* pcType, const std::string& name, const std::string& parent, const char* pcDef,
                     const std::string& body = std::string())
{
    // The body goes in unchanged just before the closing tag, so it has to bring its own
    // indentation and final newline.
    return std::string("    <I-") + pcType + ">\n        <VnNodeName>" + name + "</VnNodeName>\n        <VnParent>" +
           parent + "</VnParent>\n        <VnDefNodeName>" + pcDef + "</VnDefNodeName>\n" + body + "    </I-" + pcType +
           ">\n";
}

std::string Tag(const char* pcTag)
{
    return std::string("        <VnNodeBase>\n            <m_pcTag>") + pcTag + "</m_pcTag>\n        </VnNodeBase>\n";
}

// A transform (turned to look down -Z with bTurn), with or without the parent's transform.
std::string PlaceText(float x, float y, float z, bool bTurn = false, bool bInherit = true)
{
    char ac[256];
    // Four rows of four, with the position in the last row. A turn negates both the x and z
    // diagonals, which is a half turn about y; negating z alone would mirror the node.
    std::snprintf(ac, sizeof(ac), "%s 0 0 1 0 0 0 0 %s 0 %g %g %g 1", bTurn ? "-1 0 0" : "1 0 0", bTurn ? "-1" : "1", x,
                  y, z);
    std::string text =
        std::string("        <VnSgTransformNode>\n            <m_LocalToWorld>") + ac + "</m_LocalToWorld>\n";
    // The tag is written only to switch inheritance off; otherwise the loader's default stands.
    if (!bInherit) text += "            <InheretTransform>00000000 </InheretTransform>\n";
    return text + "        </VnSgTransformNode>\n";
}
} // namespace test_guard_room

void VnTestLateUpdates::Run()
{
    // A late update may ask again for the next frame: run what this frame asked for.
    std::vector<VnNodeBase*> nodes;
    // The swap leaves m_nodes empty, so a node that queues itself again inside the loop cannot
    // disturb the iteration and waits for the next Run.
    nodes.swap(m_nodes);
    for (VnNodeBase* p : nodes) p->LateUpdate();
}

void VnRegisterGuardRoomTypes()
{
    VnRegisterActorRoomTypes();
    VnRegisterEffectsTypes();
    VnRegisterGameEnemiesTypes(&VnTestGameManager::ms_pInstance);
}

VnTestGuardRoom::VnTestGuardRoom(const std::string& sourceRoot, const std::string& heroNodeFile, const char* pcLevel)
    : m_room(sourceRoot, heroNodeFile, &VnRegisterGuardRoomTypes)
{
    // Installed before the level loads; the previous object is kept for the destructor to put
    // back.
    m_pPreviousWindows = VnSeams::SetWindows(&m_late);
    m_level = m_room.LoadProject(pcLevel, test_guard_room::ReadLevel(sourceRoot, pcLevel));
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
    // The second frame also runs late updates that were asked for again during the first frame's
    // late pass.
    for (int i = 0; i < 2; ++i) Frame();
}

VnTestGuardRoom::~VnTestGuardRoom()
{
    // Members are destroyed only after this body ends, so the floor and walls still exist while
    // the manager lets go of them.
    m_pPhysics->RemoveAllBodies();
    VnPhysicsManager::ms_pInstance = nullptr;
    m_extraLevels.clear();
    m_level.Release();
    VnSeams::SetWindows(m_pPreviousWindows);
}

void VnTestGuardRoom::Frame()
{
    m_room.Frame();
    m_late.Run();
}

// The wall gets its shape and position before physics sees it. The returned pointer stays good
// when m_bodies grows, because only the owning pointers move, but the room keeps ownership.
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

void VnTestGuardRoom::Place(VnSgActorNode* p, float x, float z) { VnTestActorRoom::Place(p, x, 0.0f, z); }

// AddGuards numbers its guards from 1, so its first is "Guard:1".
Corvane_SgMetramanActorNode* VnTestGuardRoom::Guard(int i)
{
    return VnNodeAs<Corvane_SgMetramanActorNode>(m_room.Find(("Guard:" + std::to_string(i)).c_str()));
}

void VnTestGuardRoom::AddGuards(int n)
{
    using namespace test_guard_room;
    std::string text = "<VornicVistaProject>\n";
    for (int i = 1; i <= n; ++i) {
        const std::string k = ":" + std::to_string(i);
        // Six guards to a row, 4 m apart: guard 1 stands at (2, 4), guard 6 at (22, 4) and guard 7
        // starts the next row at (2, 8).
        const float x = 2.0f + 4.0f * static_cast<float>((i - 1) % 6),
                    z = 4.0f + 4.0f * static_cast<float>((i - 1) / 6);
        // Parents are named as type, colon, name, so this must match the type and name given to
        // the body's own record below.
        const std::string body = "VETM-VSEN:GuardBody" + k, laser = "VFLM-VFLS:GuardLaser" + k;
        text += Instance("VETM-VSEN", "GuardBody" + k, "VSCM-VSCN:ActorRoom", "GuardBody", PlaceText(x, 0.0f, z, true));
        text += Instance("VAGM-MTNS", "Guard" + k, body, "Guard",
                         "        <VnSgActorNode>\n            <Start_Behaviour>00000002 </Start_Behaviour>\n"
                         "        </VnSgActorNode>\n");
        text +=
            Instance("VFLM-VFLS", "GuardSwooshBase" + k, body, "GuardPoint", Tag("SwooshBase") + PlaceText(0, 1.6f, 0));
        text +=
            Instance("VFLM-VFLS", "GuardSwooshLook" + k, body, "GuardPoint", Tag("SwooshLook") + PlaceText(0, 1.6f, 0));
        text += Instance("VMSX-VXSw", "GuardBeam" + k + "a", body, "GuardBeam", PlaceText(0, 0, 0, false, false));
        text += Instance("VMSX-VXSw", "GuardBeam" + k + "b", body, "GuardBeam",
                         Tag("Swoosh2") + PlaceText(0, 0, 0, false, false));
        // The offset is in the turned body's space: for guard 1 at (2, 0, 4) the muzzle lands at
        // (2.5, 1.4, 3.4) in the parent room's space.
        text += Instance("VFLM-VFLS", "GuardMuzzle" + k, body, "GuardPoint",
                         Tag("LaserLoc") + PlaceText(-0.5f, 1.4f, 0.6f));
        text += Instance("VFLM-VFLS", "GuardLaser" + k, body, "GuardPoint",
                         Tag("Laser") + PlaceText(0, 0, 0, false, false));
        // The patrol ignores the body's transform, so the path stays put while the guard walks it,
        // and its way points are given as room positions.
        text += Instance("VSNM-VSNS", "GuardPatrol" + k, body, "GuardPatrol",
                         "        <VnSgSplineNode>\n            <SplineType>00000000 </SplineType>\n"
                         "        </VnSgSplineNode>\n" +
                             PlaceText(0, 0, 0, false, false));
        // The fifth corner repeats the first to close the square. Guard 1 goes (2, 4), (2, 2), (4,
        // 2), (4, 4) and back to (2, 4).
        const float afCorner[5][2] = {{0, 0}, {0, -2}, {2, -2}, {2, 0}, {0, 0}};
        for (int c = 0; c < 5; ++c)
            text += Instance("VSNM-VSNT", "GuardWayPoint" + k + "_" + std::to_string(c), "VSNM-VSNS:GuardPatrol" + k,
                             "GuardWayPoint", PlaceText(x + afCorner[c][0], 0.0f, z + afCorner[c][1]));
    }
    text += "</VornicVistaProject>\n";
    // The count before the push gives each batch its own project name: Guards0.vvp, then
    // Guards1.vvp.
    m_extraLevels.push_back(
        m_room.LoadProject(("Guards" + std::to_string(m_extraLevels.size()) + ".vvp").c_str(), text));
    if (VnSgNode* pScene = m_room.Scene()) pScene->PostLoadTree();
}

Corvane_SgMetramatActorNode* VnTestGuardRoom::Sentry()
{
    return VnNodeAs<Corvane_SgMetramatActorNode>(m_room.Find("Sentry:0"));
}

std::string VnTestPropYardProject(const std::string& sourceRoot)
{
    std::string level = test_guard_room::ReadLevel(sourceRoot, "PropYard.vvp");
    const std::string ground = "VSCM-VSCN:EnemyYard:0";
    // Hangs the yard's nodes under the room that the guards also use as parent. Searching again
    // from the same position still ends, since the replacement does not contain the searched text.
    for (size_t at = level.find(ground); at != std::string::npos; at = level.find(ground, at))
        level.replace(at, ground.size(), "VSCM-VSCN:ActorRoom");
    return level;
}
