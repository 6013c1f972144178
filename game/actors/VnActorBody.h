// The actor's collision body: a capsule the physics manager drives along the
// locomotion's movement. The solver never answers its contacts; the actor
// turns them into a push of its own (VnActorPhysics, VnActorBody.cpp).
#pragma once

#include <cstdint>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"

class VnSgActorNode;

// Shape kinds a body's shape carries for its owner: 2 marks an actor's capsule.
inline constexpr uint32_t VN_ACTOR_CAPSULE_USER_KIND = 2;
// The capsule's collision group: it collides with everything but is no target
// of the rays of category 1 (ground, walls, sight).
inline constexpr uint32_t VN_ACTOR_CAPSULE_GROUP = 0x2;

// The actor's capsule along local y (the physics capsule, whose contacts are
// worked out from its core segment), marked as an actor's for the contacts
// between two actors.
class VnActorCapsuleShape : public VnCapsuleShape
{
public:
    VnActorCapsuleShape(float fRadius, float fHalfHeight) : VnCapsuleShape(fRadius, fHalfHeight) {}

    uint32_t userKind = 0;
};

class VnSgActorRigidBodyNode : public VnSgRigidBodyNode
{
public:
    explicit VnSgActorRigidBodyNode(VnSgActorNode* pActor) : m_pActor(pActor) {}
    ~VnSgActorRigidBodyNode() override { m_pActor = nullptr; }
    void PreStep(float fDt) override;
    void OnContactManifold(VnContactManifold& manifold) override;
    void PostStep(float fDt) override;

    VnSgActorNode* m_pActor;
};

class VnActorPhysicsListener : public VnPhysicsListener
{
public:
    explicit VnActorPhysicsListener(VnSgActorNode* pActor) : m_pActor(pActor) {}
    ~VnActorPhysicsListener() override { m_pActor = nullptr; }
    void OnFrameEnd() override;
    void OnFrameBegin() override;

    VnSgActorNode* m_pActor;
};

// The scale of a push between two actors by their response types (1 HARD, 2 SOFT).
float VnActorResponseScale(uint32_t uiThis, uint32_t uiOther);
