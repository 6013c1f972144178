// What the physics manager's tests share: a world of bodies stepped by the manager, and contacts made by hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnContactManifold.h"
#include "physics/VnContactSolver.h"
#include "physics/VnPhysicsManager.h"
#include "tests/support/engine/VnTestMaths.h"

struct StepLog : VnPhysicsListener
{
    void OnPreSubStep(float dt) override { steps.push_back(dt); }
    void OnBodyRemoved(VnSgBodyNode*) override { ++removed; }
    std::vector<float> steps;
    int removed = 0;
};

struct Controller : VnPhysicsStepController
{
    void OnScaledStep(int i) override { scaled.push_back(i); }
    std::vector<int> scaled;
};

// A box of half size 0.5 resting on what is below it: the point half a metre below A's centre and half a metre
// above B's, pressed 0.01 deep along +y, with friction 0.5 and the flags given.
inline void RestingPoint(VnContactPoint& p, uint32_t uiFlags)
{
    p.flags = uiFlags;
    p.normal.Set(0, 1, 0);
    p.rA.Set(0, -0.5f, 0);
    p.rB.Set(0, 0.5f, 0);
    p.depth = 0.01f;
    p.friction = 0.5f;
}

// Two unit boxes, A at y 1 on B at the origin, and their manifold of one
// point (not yet set).
struct StackedPair
{
    VnSgRigidBodyNode a, b;
    VnContactManifold m;
    VnContactPoint& p = m.m_Points[0];
    StackedPair()
    {
        a.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        b.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        a.SetWorldTransform(VnTestTranslation(0, 1, 0));
        m.m_pObjectA = &a;
        m.m_pObjectB = &b;
        m.m_uiNumPoints = 1;
    }
};

// A manager with a static floor whose top is y = 0.
struct World : ::testing::Test
{
    std::unique_ptr<VnPhysicsManager> manager = std::make_unique<VnPhysicsManager>();
    std::unique_ptr<VnSgRigidBodyNode> floor;
    void SetUp() override
    {
        floor = std::make_unique<VnSgRigidBodyNode>();
        floor->SetShape(new VnBoxShape(VnVector4(20, 0.5f, 20)));
        floor->SetWorldTransform(VnTestTranslation(0, -0.5f, 0));
        floor->SetStatic(true);
        manager->AddStaticBody(floor.get());
    }
    void TearDown() override { manager->RemoveAllBodies(); }
    void Run(int n)
    {
        for (int i = 0; i < n; ++i) manager->Step(1.0f / 60.0f);
    }
};

// Six bodies and five manifolds of every kind of point (see below).
struct SolverScene
{
    // a, b, the static ground c, then d, e, f on the ground alone, four more
    // on the ground alone, and two touching a and b without moving them.
    static constexpr int kBodies = 12;
    static constexpr uint32_t kManifolds = 11;
    VnSgRigidBodyNode bodies[kBodies];
    ContactManifoldCache cache;
    SolverScene()
    {
        const float sizes[6][3] = {{0.5f, 0.25f, 1.0f}, {0.3f, 0.6f, 0.4f}, {2.0f, 0.5f, 2.0f},
                                   {0.2f, 0.2f, 0.7f},  {0.6f, 0.3f, 0.3f}, {0.4f, 0.4f, 0.4f}};
        for (int i = 0; i < kBodies; ++i) {
            VnSgRigidBodyNode& body = bodies[i];
            const float* size = sizes[i % 6 == 2 ? 3 : i % 6];
            body.SetShape(new VnBoxShape(VnVector4(size[0], size[1], size[2])));
            VnMatrix44 m = VnTestTranslation(0.1f * static_cast<float>(i),
                                             i == 2 ? -0.5f : 1.0f + 0.3f * static_cast<float>(i), -0.2f);
            if (i == 0 || i == 4) {
                m.At(0, 0) = m.At(2, 2) = 0.8f;
                m.At(0, 2) = -0.6f;
                m.At(2, 0) = 0.6f;
            }
            body.SetWorldTransform(m);
            if (i == 2) {
                body.SetStatic(true);
                continue;
            }
            const float f = static_cast<float>(i + 1);
            body.SetLinearVelocity(VnVector4(0.5f - 0.2f * f, -2.0f - 0.3f * f, 0.25f * f));
            body.SetAngularVelocity(VnVector4(0.3f * f, -0.7f, 1.1f - 0.4f * f));
        }
        const uint32_t apply = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B;
        const uint32_t flags[4] = {apply, apply | (1u << VN_CONTACT_IMPULSE_MODE_SHIFT),
                                   apply | (2u << VN_CONTACT_IMPULSE_MODE_SHIFT), apply & ~VN_CONTACT_APPLY_B};
        // (A, B, points, B takes no impulses): a-b and c-a share a; d, e and f
        // each touch only the ground, and so do the next four (a quad whose
        // second bodies are all the motionless ground); the last two lean on
        // a and b, which they read but do not move.
        const int pairs[kManifolds][4] = {{0, 1, 4, 0}, {2, 0, 4, 0},  {3, 2, 3, 0}, {4, 2, 1, 0},
                                          {5, 2, 4, 0}, {6, 2, 2, 0},  {7, 2, 4, 0}, {8, 2, 3, 0},
                                          {9, 2, 1, 0}, {10, 0, 3, 1}, {11, 1, 2, 1}};
        for (const auto& pair : pairs) {
            VnContactManifold* pM = cache.GetManifold(&bodies[pair[0]], &bodies[pair[1]], nullptr, 0);
            pM->m_uiNumPoints = static_cast<uint32_t>(pair[2]);
            for (uint32_t k = 0; k < pM->m_uiNumPoints; ++k) {
                VnContactPoint& p = pM->m_Points[k];
                p.flags = flags[(k + static_cast<uint32_t>(pair[0])) % 4];
                if (pair[3]) p.flags &= ~VN_CONTACT_APPLY_B;
                p.normal = pair[1] == 1 ? VnVector4(0.0f, -0.6f, 0.8f)
                                        : (pair[0] == 2 ? VnVector4(0, 1, 0) : VnVector4(0, -1, 0));
                p.rA.Set(0.4f * static_cast<float>(k) - 0.6f, -0.25f, 0.3f * static_cast<float>(k & 1));
                p.rB.Set(-0.2f, 0.5f - 0.1f * static_cast<float>(k), 0.35f);
                p.depth = 0.004f * static_cast<float>(k);
                p.normalImpulse = 0.05f * static_cast<float>(k);
                p.restitution = 0.2f;
                p.friction = pair[0] == 5 && k == 2 ? 0.0f : 0.6f;
            }
        }
    }
    VnContactManifold& Manifold(uint32_t i)
    {
        return cache.GetManifoldAt(static_cast<uint32_t>(cache.GetPair(i).m_iManifold));
    }
};

// While sinking, takes no impulse from its contacts: it falls a step into
// what it touches, as a side whose points were not solved in that step.
class Sinker : public VnSgRigidBodyNode
{
public:
    void OnPrepareManifold(VnContactManifold& m) override
    {
        const uint32_t uiMine = m.m_pObjectA == this ? VN_CONTACT_APPLY_A : VN_CONTACT_APPLY_B;
        for (uint32_t i = 0; i < m.m_uiNumPoints; ++i)
            m.m_Points[i].flags = bSinking ? m.m_Points[i].flags & ~uiMine : m.m_Points[i].flags | uiMine;
    }
    bool bSinking = false;
};

// Removes and deletes its partner from inside the contact callback.
class Deleter : public VnSgRigidBodyNode
{
public:
    void OnContactManifold(VnContactManifold&) override
    {
        if (!victim) return;
        manager->RemoveBody(victim);
        delete victim;
        victim = nullptr;
    }
    VnPhysicsManager* manager = nullptr;
    VnSgRigidBodyNode* victim = nullptr;
};
