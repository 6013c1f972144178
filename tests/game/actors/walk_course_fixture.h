// The walk course's fixture: the course's ground with its navigation mesh, the act's hero figure
// driven by scripted key presses, its body in a physics manager stepped as the program steps it,
// a deck for platforms and a companion.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorPath.h"
#include "game/actors/VnActorStates.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnPhysicsTypes.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestNavMesh.h"
#include "tests/support/host/VnTestWholeFile.h"
#include "tools/VnVpcWriter.h"

namespace walk_course
{
constexpr uint32_t kKeyW = 26, kKeyA = 4, kKeyD = 7;
constexpr float kDt = 1.0f / 30.0f;

// A node file as the build writes it from its description.
inline std::string NodeFile(const std::string& folder, const char* pcDescription)
{
    const std::string description = VnTestReadWholeFile(folder + "/" + pcDescription);
    VnVpcWriter writer;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!writer.ReadDescription(description.data(), description.size(), folder.c_str(), error) ||
        !writer.Build(bytes, error)) {
        ADD_FAILURE() << pcDescription << ": " << error;
        return std::string();
    }
    return std::string(bytes.begin(), bytes.end());
}

// The course's ground: its node file, and the navigation mesh instanced into the room.
const char* const kCourseProject = R"(<VornicVistaProject>
    <D-VFIM-VMDF><VnNodeName>WalkCourse</VnNodeName></D-VFIM-VMDF>
    <I-VNMM-VNDN>
        <VnNodeName>WalkCourse_Nav:0</VnNodeName>
        <VnParent>VSCM-VSCN:ActorRoom</VnParent>
        <VnDefNodeName>WalkCourse_Nav</VnDefNodeName>
    </I-VNMM-VNDN>
</VornicVistaProject>)";

// A companion: another actor of the hero's definition on a body of its own.
const std::string kCompanionProject =
    "<VornicVistaProject>" + VnTestActorOnItsOwnBody("Companion", "Hero") + "</VornicVistaProject>";

// The room's types and the physics types (the course's surface records are physics records).
inline void RegisterCourseTypes()
{
    VnRegisterActorRoomTypes();
    VnRegisterPhysicsTypes();
}

class WalkCourse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string root = VN_TEST_SOURCE_ROOT;
        m_pRoom = std::make_unique<VnTestActorRoom>(root, NodeFile(root + "/Data/Episode_1/Actors", "Hero.vpc.xml"),
                                                    &RegisterCourseTypes);
        m_pPhysics = VnPhysicsManager::GetInstance();
        ASSERT_NE(nullptr, m_pPhysics);
        m_pRoom->World().Write("WalkCourse.vpc", NodeFile(root + "/Data/Prototype/Actors", "WalkCourse.vpc.xml"));
        m_course = m_pRoom->LoadProject("WalkCourse.vvp", kCourseProject);
        m_pHero = m_pRoom->Hero();
        ASSERT_TRUE(m_course && m_pHero);
        ASSERT_EQ(1u, m_pPhysics->GetStaticBodies().size());
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    }
    void TearDown() override { m_pRoom.reset(); }
    static void Place(VnSgActorNode* p, float x, float y, float z) { VnTestActorRoom::Place(p, x, y, z); }
    // One frame of the program: the scene's update, then the physics frame that carries the bodies.
    void Frame(float fDt = kDt)
    {
        m_pRoom->m_frames.m_fDelta = fDt;
        m_pRoom->Frame();
        for (VnSgActorNode* p : {m_pHero, m_pCompanion})
            if (p) p->m_Physics.OnFrameBegin();
        m_pPhysics->Advance(fDt, 1.0f);
        for (VnSgActorNode* p : {m_pHero, m_pCompanion})
            if (p) p->m_Physics.OnFrameEnd();
    }
    VnVector4 Where(const VnSgActorNode* p) const { return p->GetEntityWorldMatrix().vTran; }
    // A walkable floor 2 m square centred on its platform's origin, the platform put at (2.5, 0.5, 4), 0.5 m above
    // the course's level floor, and in the physics as a static body: what a lift, a raft or a turntable carries.
    void AddDeck(VnTestNavMesh& deck, VnSgRigidBodyNode& platform)
    {
        deck.surfaces.resize(1);
        deck.surfaces[0].m_uiLogicFlags = 0x80;
        deck.vertices = {VnVector4(-1, 0, -1), VnVector4(1, 0, -1), VnVector4(1, 0, 1), VnVector4(-1, 0, 1)};
        deck.triangles = {{{0, 3, 1}, 0}, {{1, 3, 2}, 0}};
        ASSERT_NE(nullptr, deck.Build("Deck"));
        platform.SetShape(new VnCollMeshShape(deck.mesh));
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran = VnVector4(2.5f, 0.5f, 4.0f, 1.0f);
        platform.SetWorldTransform(m);
        platform.SetTransform(platform.worldTransform, true);
        platform.SetStatic(true);
        m_pPhysics->AddStaticBody(&platform);
    }
    // A second actor of the hero's definition on its own body, "Companion:0".
    VnSgActorNode* AddCompanion()
    {
        m_companion = m_pRoom->LoadProject("Companion.vvp", kCompanionProject);
        m_pCompanion = VnNodeAs<VnSgActorNode>(m_pRoom->Find("Companion:0"));
        if (m_pCompanion) m_pRoom->Scene()->PostLoadTree();
        return m_pCompanion;
    }

    VnPhysicsManager* m_pPhysics = nullptr;
    std::unique_ptr<VnTestActorRoom> m_pRoom;
    VnNodeRef m_course;
    VnNodeRef m_companion;
    VnSgActorNode* m_pHero = nullptr;
    VnSgActorNode* m_pCompanion = nullptr;
};
} // namespace walk_course

using namespace walk_course;
