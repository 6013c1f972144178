// The walk course's fixture: the actor room with a companion and a watcher, the actor services
// that record the events raised, and a ring maker for the inventory's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorBehaviourStates.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "platform/application/VnApplication.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"
#include "tests/support/engine/VnTestNavMesh.h"
#include "tests/support/engine/VnTestPlayingAudio.h"
#include "tests/support/engine/VnTestPointNode.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestWholeFile.h"

inline std::string ReadCourse()
{
    return VnTestReadWholeFile(VN_TEST_SOURCE_ROOT "/Data/Prototype/Actors/ActorCourse.vvp");
}

// The game's services with the dialogue events recorded as the scripts receive them.
class EventRecorder : public VnTestActorServices
{
public:
    int CallScriptFunction(VnNodeBase* pNode, const char* pcFunction, int) override
    {
        auto* pParent = VnNodeAs<VnSgNode>(pNode) ? VnNodeAs<VnSgNode>(pNode)->GetParent() : nullptr;
        m_events.push_back(std::string(VnActorName(pParent)) + " " + (pcFunction ? pcFunction : ""));
        return m_iScriptAnswer;
    }
    void OnPlayerDeath() override { ++m_iDeaths; }
    void SetDialogueCooldown(float fSeconds) override { m_afCooldowns.push_back(fSeconds); }
    std::vector<std::string> m_events;
    std::vector<float> m_afCooldowns;
    int m_iDeaths = 0;
    int m_iScriptAnswer = 0; // what the scripts' functions answer
};

class ActorCourse : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_level = m_pRoom->LoadProject("ActorCourse.vvp", ReadCourse());
        m_pCompanion = VnNodeAs<VnSgActorNode>(m_pRoom->Find("Companion:0"));
        m_pWatcher = VnNodeAs<VnSgActorNode>(m_pRoom->Find("Watcher:0"));
        ASSERT_TRUE(m_pCompanion && m_pWatcher);
        m_pRoom->Scene()->PostLoadTree();
        m_previous = VnInstallActorServices(m_recorder);
        // The course's floor is a navigation mesh 24 m square from the origin, in the collision world.
        m_grid = VnTestNavMesh::Grid(12, 12, 2.0f);
        ASSERT_NE(nullptr, m_grid.Build());
        // The room has no physics manager of its own: one holds the floor for the ground probes.
        m_pPhysics = std::make_unique<VnPhysicsManager>();
        VnPhysicsManager::ms_pInstance = m_pPhysics.get();
        m_floor = std::make_unique<VnSgRigidBodyNode>(VnSgRigidBodyNode::NavigationBody{});
        m_floor->SetShape(new VnCollMeshShape(m_grid.mesh));
        m_floor->SetStatic(true);
        m_pPhysics->AddStaticBody(m_floor.get());
        for (int i = 0; i < 2; ++i) m_pRoom->Frame();
    }
    void TearDown() override
    {
        m_pPhysics->RemoveAllBodies();
        VnPhysicsManager::ms_pInstance = nullptr;
        VnInstallActorServices(m_previous);
    }
    // Places an actor's entity at (x, 0, z), both frame buffers.
    static void Place(VnSgActorNode* p, float x, float z) { VnTestActorRoom::PutEntity(p, x, 0.0f, z); }
    // A goal at (x, 0, z) in both frame buffers, facing +Z or, asked, +X.
    static VnTNodeRef<VnSgTransformNode> Goal(float x, float z, bool bFacingX = false)
    {
        VnTNodeRef<VnSgTransformNode> goal(new VnSgTransformNode());
        for (uint32_t b = 0; b < 2; ++b) {
            VnMatrix44& m = goal->GetWorldMatrixForWrite(b);
            m = VnMatrix44::MakeIdentity();
            if (bFacingX) {
                m.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
                m.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
            }
            m.vTran = VnVector4(x, 0.0f, z, 1.0f);
        }
        return goal;
    }
    // The watcher, a foe, at (0, -10) looking along +Z, the player under control in a stealth area a metre in front
    // of it, the companion far off; every sensor level of the watcher emptied. The watcher's sensors.
    VnActorSensor* FoeWatchingThePlayerAMetreAhead()
    {
        Place(m_pCompanion, 30.0f, 30.0f);
        Place(m_pWatcher, 0.0f, -10.0f);
        Place(m_pHero, 0.0f, -9.0f);
        m_pRoom->Frame();
        m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
        m_pHero->AI().SetStealthArea(1);
        m_recorder.SetControlledActor(m_pHero);
        VnActorSensor* s = m_pWatcher->Perception().Sensors().data();
        for (int i = 0; i < 6; ++i) s[i].m_fLevel = 0.0f;
        return s;
    }
    // Sensor i of the watcher given a copy of its own definition to change: the copy, the sensor's until the test
    // gives it its own back (m_pOwnDef).
    VnActorSensorDef& OwnCopyOfWatcherSensor(int i)
    {
        VnActorSensor& sensor = m_pWatcher->Perception().Sensors()[i];
        m_pOwnDef = sensor.m_pDef;
        m_changedDef = m_pOwnDef ? *m_pOwnDef : VnActorSensorDef();
        sensor.m_pDef = &m_changedDef;
        return m_changedDef;
    }
    // The hero standing still (no behaviour of its own) at (12, fLeaderZ), the companion at (12, z), the watcher out
    // of the way.
    void LineUp(float fLeaderZ, float z)
    {
        m_pHero->m_BehaviourMachine.UnwindAll();
        Place(m_pHero, 12.0f, fLeaderZ);
        Place(m_pCompanion, 12.0f, z);
        Place(m_pWatcher, 40.0f, 40.0f);
    }
    // The companion at (12, z) starts following the hero, standing still at (12, fLeaderZ); the watcher is out of
    // the way. The follow state, on top.
    VnActorState_Behaviour_FOLLOW* StartFollowing(float fLeaderZ, float z)
    {
        LineUp(fLeaderZ, z);
        m_pRoom->Frame();
        m_pCompanion->SetTarget(m_pHero);
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
        return static_cast<VnActorState_Behaviour_FOLLOW*>(m_pCompanion->m_BehaviourMachine.GetTop());
    }
    // The companion at the origin facing +Z starts a face of fSeconds toward the watcher 5 m along +X.
    void FaceTheWatcher(float fSeconds)
    {
        Place(m_pCompanion, 0.0f, 0.0f);
        Place(m_pWatcher, 5.0f, 0.0f);
        m_pCompanion->Movement().SetFacing(VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
        m_pCompanion->SetTarget(m_pWatcher);
        m_pCompanion->Face(fSeconds);
    }
    static float Distance(VnSgActorNode* a, VnSgActorNode* b)
    {
        VnVector4 d = a->GetEntityWorldMatrix().vTran - b->GetEntityWorldMatrix().vTran;
        d.y = 0.0f;
        d.w = 0.0f;
        return d.Length3();
    }
    // A node tagged for the actor's dialogue scripts, as levels give them.
    void AddDialogueNode(VnSgActorNode* p)
    {
        VnTNodeRef<VnSgNode> node(new VnSgNode());
        node->SetTag("lua_dialogue");
        p->AddChild(node.Get());
        m_dialogue.push_back(node);
    }
    VnNodeRef m_level;
    EventRecorder m_recorder;
    VnActorServiceProviders m_previous;
    VnTestNavMesh m_grid;
    std::unique_ptr<VnPhysicsManager> m_pPhysics;
    std::unique_ptr<VnSgRigidBodyNode> m_floor;
    std::vector<VnTNodeRef<VnSgNode>> m_dialogue;
    const VnActorSensorDef* m_pOwnDef = nullptr;
    VnActorSensorDef m_changedDef;
    VnSgActorNode* m_pCompanion = nullptr;
    VnSgActorNode* m_pWatcher = nullptr;
};

// An inventory ring that notes what its actor does with it; the actor never asks it for its items.
class NotedRing : public VnActorInventory
{
public:
    void SetOwnerTag(const char* pcTag) override { m_owner = pcTag ? pcTag : "(null)"; }
    bool IsSetUp() const override { return m_iSetUps > 0; }
    void Setup() override { ++m_iSetUps; }
    void ContinueLoading() override {}
    void Clear() override { ++m_iClears; }
    int PollLoad(int) override { return 1; }
    bool IsLoaded() const override { return true; }
    bool IsShown() const override { return false; }
    void Update() override {}
    int SetOpen(int, int) override { return 0; }
    void Release() override {}
    void SetTarget(VnNodeBase*) override {}
    VnAdventureGame_InventoryItems& GetItems() override { throw std::logic_error("an actor never reads its items"); }
    std::string m_owner = "(none)";
    int m_iSetUps = 0;
    int m_iClears = 0;
};

// The game with a ring maker: each actor made gets a noted ring; the actors leaving are noted.
class RingMaker : public EventRecorder
{
public:
    std::unique_ptr<VnActorInventory> CreateInventory() override
    {
        auto p = std::make_unique<NotedRing>();
        m_rings.push_back(p.get());
        return p;
    }
    void OnActorLeaving(VnNodeBase* p) override { m_leaving.push_back(p); }
    std::vector<NotedRing*> m_rings;
    std::vector<VnNodeBase*> m_leaving;
};
