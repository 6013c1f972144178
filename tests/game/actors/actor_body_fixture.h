// The actor body's fixture: the actor room with a physics manager, and the bodies and surfaces
// its tests build.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "logic/navigation/VnNavMeshManager.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnContactManifold.h"
#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"
#include "tests/support/engine/VnTestNavMesh.h"
#include "tests/support/engine/VnTestScreenTexts.h"

// The actor room with a physics manager of its own in place: the hero's body made by two frames.
class ActorRoomWithPhysics : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        m_pSaved = VnPhysicsManager::ms_pInstance;
        VnPhysicsManager::ms_pInstance = &m_manager;
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pRoom->Frame();
        m_pRoom->Frame();
        ASSERT_NE(nullptr, m_pHero->m_Physics.m_pBody);
    }
    void TearDown() override
    {
        m_pRoom.reset();
        VnPhysicsManager::ms_pInstance = m_pSaved;
    }
    VnPhysicsManager m_manager;
    VnManagerBase* m_pSaved = nullptr;
};

class ActorBody : public ActorRoomWithPhysics
{
protected:
    void SetUp() override
    {
        ActorRoomWithPhysics::SetUp();
        if (HasFatalFailure()) return;
        m_pEntity = m_pHero->GetEntityTransform();
        ASSERT_NE(nullptr, m_pEntity);
        // The room has no navigation mesh, which switches physics off; these tests drive the hooks themselves.
        m_pHero->m_Physics.PhysicsCollision = 1;
    }
    VnActorPhysicsSettings& Settings() { return const_cast<VnDefActorNode*>(m_pHero->GetActorDefinition())->m_Physics; }
    // One contact of the hero's body (first object) against pOther.
    static void AddPoint(VnContactManifold& m, const VnVector4& point, const VnVector4& normal, float fDepth,
                         const VnCollisionTriangle* pTriangle)
    {
        VnContactPoint& p = m.m_Points[m.m_uiNumPoints++];
        p.worldA = p.worldB = point;
        p.normal = normal;
        p.depth = fDepth;
        p.triangle = pTriangle;
        p.flags = VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B | VN_CONTACT_IN_USE;
    }
    // Begins a physics frame with the motion delta and puts the body where the step predicts it.
    VnVector4 BeginFrame(const VnVector4& delta)
    {
        m_pHero->Movement().SetMotionDelta(delta);
        m_pHero->m_Physics.OnFrameBegin();
        VnSgActorRigidBodyNode* pBody = m_pHero->m_Physics.m_pBody;
        pBody->position = m_pHero->m_Physics.m_vBodyTarget + delta;
        pBody->position.w = 0.0f;
        return pBody->position;
    }

    // The mesh as a static body of the world, in place.
    void AddStatic(VnSgRigidBodyNode& body, const VnTestNavMesh& mesh)
    {
        body.SetShape(new VnCollMeshShape(mesh.mesh));
        body.SetWorldTransform(VnMatrix44::MakeIdentity());
        body.SetStatic(true);
        m_manager.AddStaticBody(&body);
    }

    // The hero stood at a place, its ground probed from half a metre above it and its surroundings probed.
    void StandAndProbe(float x, float y, float z)
    {
        m_pEntity->GetLocalMatrixForEdit()->SetTranslation(x, y, z);
        m_pEntity->MarkTransformTreeChanged(m_pEntity, nullptr);
        m_pEntity->SyncWorldMatrixBuffers();
        m_pHero->Movement().ProbeGround(VnVector4(x, y + 0.5f, z, 0.0f));
        m_pHero->ProbeSurroundings();
    }
    static void ExpectAt(const VnVector4& v, float x, float y, float z, const char* pc)
    {
        EXPECT_NEAR(x, v.x, 1e-5f) << pc;
        EXPECT_NEAR(y, v.y, 1e-5f) << pc;
        EXPECT_NEAR(z, v.z, 1e-5f) << pc;
    }

    VnSgTransformNode* m_pEntity = nullptr;
};

// Adds the quad p0, p0 + a, p0 + b, p0 + a + b facing a x b.
inline void AddQuad(VnTestNavMesh& m, const VnVector4& p0, const VnVector4& a, const VnVector4& b, int32_t iSurface)
{
    const uint32_t i = static_cast<uint32_t>(m.vertices.size());
    m.vertices.push_back(p0);
    m.vertices.push_back(p0 + a);
    m.vertices.push_back(p0 + b);
    m.vertices.push_back(p0 + a + b);
    m.triangles.push_back({{i, i + 1, i + 2}, iSurface});
    m.triangles.push_back({{i + 1, i + 3, i + 2}, iSurface});
}

// A platform h up over x 0..4, z 0..4 (walkable), its edge at z 4 a cliff (a wall, its surface 0x100) down to a floor
// over z 4..8 at the height given (0 unless said).
inline VnTestNavMesh CliffGround(float h, float fFloor = 0.0f)
{
    VnTestNavMesh ground;
    ground.surfaces.resize(2);
    ground.surfaces[0].m_uiLogicFlags = 0x80;
    ground.surfaces[1].m_uiLogicFlags = 0x100;
    const float t = fFloor + h, b = fFloor;
    ground.vertices = {VnVector4(0, t, 0), VnVector4(4, t, 0), VnVector4(4, t, 4), VnVector4(0, t, 4),
                       VnVector4(0, b, 4), VnVector4(4, b, 4), VnVector4(0, b, 8), VnVector4(4, b, 8)};
    ground.triangles = {{{0, 3, 1}, 0}, {{1, 3, 2}, 0}, {{4, 5, 3}, 1}, {{5, 2, 3}, 1}, {{4, 6, 5}, 0}, {{5, 6, 7}, 0}};
    return ground;
}

// The footsteps the navigation manager is asked to play: the first sound name it looks up and the volume.
class StepAudio : public VnFootstepAudio
{
public:
    bool IsEnabled() override { return true; }
    VnNodeBase* FindDefinition(const char* pcFullName) override
    {
        names.emplace_back(pcFullName);
        return &definition;
    }
    int Reuse(VnNodeBase*, VnSgNode*, float) override { return 0; }
    VnNodeRef CreateAndPlay(VnNodeBase*, VnSgNode* pPlacement, float fVolume) override
    {
        placements.push_back(pPlacement);
        volumes.push_back(fVolume);
        return VnNodeRef();
    }
    std::vector<std::string> names;
    std::vector<VnSgNode*> placements;
    std::vector<float> volumes;
    VnSgTransformNode definition;
};
