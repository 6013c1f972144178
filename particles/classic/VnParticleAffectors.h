// The four families of particle affectors (collisions, forces, attribute
// volumes, anti-collision spheres) share one shape: an instance placed below
// a particle system acts on that system's particles only and sits in the
// system's list; one placed elsewhere (and every attribute volume) acts on
// every particle that asks for global affectors and sits in the particle
// manager's list. Each instance joins its list when it is created and leaves
// it in its Cleanup, so no list ever holds a node that is gone.
#pragma once

#include <cstdint>

#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "particles/classic/VnParticleRecord.h"

class VnSgParticleSystemNode;

// Which list an affector belongs to.
enum VnParticleAffectorList : uint32_t
{
    VN_PARTICLE_AFFECTOR_COLLISION = 0,
    VN_PARTICLE_AFFECTOR_FORCE = 1,
    VN_PARTICLE_AFFECTOR_VOLUME = 2,
    VN_PARTICLE_AFFECTOR_ANTI_COLLISION = 3,
};

// The common layer of the affector instances (not a registered type).
class VnSgParticleAffectorNode : public VnSgTransformNode
{
public:
    // One particle in: 1 when it was hit and the response applied (or, for
    // anti-collisions and volumes, when it is inside), else 0.
    virtual int ApplyToParticle(VnBasicParticle& /*particle*/, float /*fStep*/) { return 0; }
    virtual VnParticleAffectorList GetAffectorList() const = 0;
    // The group of a force for global forces (Basic particles of other groups ignore it).
    virtual uint32_t GetGroupId() const { return 0; }

    // Finds the owning system (none for volumes) and joins the list.
    void JoinAffectorList();
    // Leaves whichever list holds it.
    void LeaveAffectorList();
    void Cleanup() override;
    // Loaders make an instance first and link it later: moved below a
    // system (or away from one) the affector changes lists.
    void SetParent(VnSgNode* pParent) override;

    // The system above the affector when it was created (not counted: the
    // system clears it in its own Cleanup).
    VnSgParticleSystemNode* m_pOwnerSystem = nullptr;
};

// The collision bases are in VnParticleCollisionNodes.h.

// The force bases are in VnParticleForces.h.

class VnDefParticleAttributeVolumeBase : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefParticleAttributeVolumeBase)
};
class VnSgParticleAttributeVolumeBase : public VnSgParticleAffectorNode
{
    VN_DECLARE_TYPE(VnSgParticleAttributeVolumeBase)

public:
    VnParticleAffectorList GetAffectorList() const override { return VN_PARTICLE_AFFECTOR_VOLUME; }
};

class VnDefParticleAntiCollisionBase : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefParticleAntiCollisionBase)
};
class VnSgParticleAntiCollisionBase : public VnSgParticleAffectorNode
{
    VN_DECLARE_TYPE(VnSgParticleAntiCollisionBase)

public:
    VnParticleAffectorList GetAffectorList() const override { return VN_PARTICLE_AFFECTOR_ANTI_COLLISION; }
};
