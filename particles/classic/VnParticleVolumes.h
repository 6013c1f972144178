// Attribute volumes (sphere, box) and anti-collision spheres: affectors that
// answer only whether a particle is inside them. Inside an anti-collision
// sphere a particle skips the collisions of the sphere's scope for the frame;
// the volumes are always global and change no particle themselves.
#pragma once

#include <cstdint>

#include "core/log/VnLog.h"
#include "particles/classic/VnParticleAffectors.h"
#include "particles/classic/VnParticleCollisionShapes.h"

class VnSgParticleAntiCollisionSphere;
class VnSgParticleAttributeVolumeBox;
class VnSgParticleAttributeVolumeSphere;

// What the attribute-volume sphere and the anti-collision sphere share: a
// sphere on the owner's world matrix that holds the points strictly inside it.
struct VnParticleVolumeSphere
{
    // The sphere follows the owner's world matrix of the update buffer.
    void Place(const VnSgTransformNode& owner);
    // A radius that is not a non-negative number holds nothing, said once.
    void Size(float fRadius, const VnNodeBase& owner);
    // Strictly inside; nothing before the sphere is placed.
    int Holds(const VnVector4& point) { return m_Sphere.SignedDistance(point) < 0.0f ? 1 : 0; }

    ParticleCollisionSphere m_Sphere;
    VnLogOnce m_BadData;
};

class VnDefParticleAttributeVolumeSphere
    : public VnDefParticleAffectorOf<VnSgParticleAttributeVolumeSphere, VnDefParticleAttributeVolumeBase>
{
    VN_DECLARE_TYPE(VnDefParticleAttributeVolumeSphere)
};

class VnSgParticleAttributeVolumeSphere : public VnSgParticleAttributeVolumeBase, public VnParticleVolumeSphere
{
    VN_DECLARE_TYPE(VnSgParticleAttributeVolumeSphere)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Update() override;
    void DebugRender() override;
    int ApplyToParticle(VnBasicParticle& particle, float fStep) override;

    float m_fSphereRadius = 1.0f; // "SphereRadius"
};

class VnDefParticleAttributeVolumeBox
    : public VnDefParticleAffectorOf<VnSgParticleAttributeVolumeBox, VnDefParticleAttributeVolumeBase>
{
    VN_DECLARE_TYPE(VnDefParticleAttributeVolumeBox)
};

// A box reaching the node's scale along each of its axes on both sides.
class VnSgParticleAttributeVolumeBox : public VnSgParticleAttributeVolumeBase
{
    VN_DECLARE_TYPE(VnSgParticleAttributeVolumeBox)

public:
    void Update() override {}
    void DebugRender() override {}
    int ApplyToParticle(VnBasicParticle& particle, float fStep) override;
    VnLogOnce m_BadData;
};

class VnDefParticleAntiCollisionSphere
    : public VnDefParticleAffectorOf<VnSgParticleAntiCollisionSphere, VnDefParticleAntiCollisionBase>
{
    VN_DECLARE_TYPE(VnDefParticleAntiCollisionSphere)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    float m_fRadius = 1.0f; // "Radius"
};

class VnSgParticleAntiCollisionSphere : public VnSgParticleAntiCollisionBase, public VnParticleVolumeSphere
{
    VN_DECLARE_TYPE(VnSgParticleAntiCollisionSphere)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Keeps its last radius and matrix while the clock is paused.
    void Update() override;
    void DebugRender() override;
    // A disabled sphere still answers.
    int ApplyToParticle(VnBasicParticle& particle, float fStep) override;

    float m_fRadiusMultiplier = 1.0f; // "RadiusMultiplier"
};
