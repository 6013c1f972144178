// Particle forces: nodes that change the velocity of particles near them
// every frame. Six kinds differ in the direction of the push (point,
// directional, bidirectional, twist, cone, funnel); all share one strength
// with a falloff by distance, a random walk and per-instance multipliers.
// Created below a particle system a force acts on that system's particles;
// elsewhere on the particles of its group that ask for global forces.
//
// A strength that is not a finite number (bad data, or a falloff that
// divides by zero) changes nothing and is said once: no particle is pushed
// to infinity.
#pragma once

#include <cstdint>

#include "core/log/VnLog.h"
#include "core/scene/VnDefTransformNode.h"
#include "particles/classic/VnParticleAffectors.h"

enum ParticleForceFalloff : uint32_t
{
    VN_PARTICLE_FALLOFF_INFINITE = 0,
    VN_PARTICLE_FALLOFF_POINT = 1,
    VN_PARTICLE_FALLOFF_GRAVITY = 2, // "Gravity 1/D*D"
};

class VnDefParticleForceBase : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefParticleForceBase)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    float m_fForce = 1.0f;                                         // "Force"
    uint32_t m_uiFalloffType = VN_PARTICLE_FALLOFF_POINT;          // "FalloffType"
    uint32_t m_uiFalloffPower = 1;                                 // "FalloffPower" (read signed)
    float m_fFalloffDistance = 1.0f;                               // "FalloffDistance"
    uint32_t m_uiInverseFalloff = 0;                               // "InverseFalloff"
    uint32_t m_uiRandomise = 0;                                    // "Randomise"
    float m_fRandomiseForceMin = 0.0f;                             // "RandomiseForceMin"
    float m_fRandomiseForceMax = 0.0f;                             // "RandomiseForceMax"
    float m_fRandomiseForceMultipler = 1.0f;                       // "RandomiseForceMultipler"
    float m_fRandomiseFalloffMin = 0.0f;                           // "RandomiseFalloffMin"
    float m_fRandomiseFalloffMax = 0.0f;                           // "RandomiseFalloffMax"
    float m_fRandomiseFalloffMultipler = 1.0f;                     // "RandomiseFalloffMultipler"
    uint32_t m_uiGlobalAffectorGroupId = 0;                        // "GlobalAffectorGroupId"
    VnVector4 m_vWorldSpaceForceMultipler{1.0f, 1.0f, 1.0f, 0.0f}; // "WorldSpaceForceMultipler"
    uint32_t m_uiIgnoreResting = 0;                                // "IgnoreResting"
};

class VnSgParticleForceBase : public VnSgParticleAffectorNode
{
    VN_DECLARE_TYPE(VnSgParticleForceBase)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The random walk of the two offsets.
    void Update() override;
    void DebugRender() override;
    VnParticleAffectorList GetAffectorList() const override { return VN_PARTICLE_AFFECTOR_FORCE; }
    uint32_t GetGroupId() const override;
    // The common steps, then the kind's direction; never a hit (0).
    int ApplyToParticle(VnBasicParticle& particle, float fStep) override;
    // This frame's strength, step, matrix and the kind's direction (the
    // built-in kinds; others are called as they are).
    bool PrepareForce(VnParticlePreparedForce& out) override;
    // The kind's direction (the matrix is in out.m); false: no effect.
    virtual bool PrepareDirection(VnParticlePreparedForce& /*out*/) const { return false; }
    // The strength of the force at the particle, before the time step.
    float ComputeForceMagnitude(const VnBasicParticle& particle, const VnMatrix44& m) const;
    const VnDefParticleForceBase* GetForceDefinition() const { return m_ForceDefinition.Get(GetDefinition()); }

    float m_fForceMultiplier = 1.0f;           // "ForceMultiplier"
    float m_fFalloffDistanceMultiplier = 1.0f; // "FalloffDistanceMultiplier"
    float m_fRandomForceOffset = 0.0f;
    float m_fRandomFalloffOffset = 0.0f;
    uint32_t m_uiGlobalAffectorGroupIdOverride = 0xFFFFFFFFu; // "GlobalAffectorGroupIdOverride"
    mutable VnLogOnce m_BadData;

private:
    bool PrepareOwnForce(VnParticlePreparedForce& out);
    // The strength's terms that hold for a whole pass.
    void PrepareMagnitude(VnParticlePreparedForce& out, const VnDefParticleForceBase& d) const;
    VnParticleCheckedDefinition<VnDefParticleForceBase> m_ForceDefinition;
};

#define VN_PARTICLE_FORCE_KIND(Name)                                                                                   \
    class VnSg##Name : public VnSgParticleForceBase                                                                    \
    {                                                                                                                  \
        VN_DECLARE_TYPE(VnSg##Name)                                                                                    \
                                                                                                                       \
    public:                                                                                                            \
        bool PrepareDirection(VnParticlePreparedForce& out) const override;                                            \
    };

VN_PARTICLE_FORCE_KIND(ParticleForcePointNode)
VN_PARTICLE_FORCE_KIND(ParticleForceDirectionalNode)
VN_PARTICLE_FORCE_KIND(ParticleForceTwistNode)
VN_PARTICLE_FORCE_KIND(ParticleForceConeNode)
VN_PARTICLE_FORCE_KIND(ParticleForceBidirectionalNode)
VN_PARTICLE_FORCE_KIND(ParticleForceFunnelNode)
#undef VN_PARTICLE_FORCE_KIND

class VnDefParticleForcePointNode : public VnDefParticleAffectorOf<VnSgParticleForcePointNode, VnDefParticleForceBase>
{
    VN_DECLARE_TYPE(VnDefParticleForcePointNode)
};
class VnDefParticleForceDirectionalNode
    : public VnDefParticleAffectorOf<VnSgParticleForceDirectionalNode, VnDefParticleForceBase>
{
    VN_DECLARE_TYPE(VnDefParticleForceDirectionalNode)
};
class VnDefParticleForceTwistNode : public VnDefParticleAffectorOf<VnSgParticleForceTwistNode, VnDefParticleForceBase>
{
    VN_DECLARE_TYPE(VnDefParticleForceTwistNode)
};
class VnDefParticleForceConeNode : public VnDefParticleAffectorOf<VnSgParticleForceConeNode, VnDefParticleForceBase>
{
    VN_DECLARE_TYPE(VnDefParticleForceConeNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    float m_fConeAngle = 45.0f;    // "ConeAngle"
    float m_fFalloffAngle = 10.0f; // "FalloffAngle"
};
class VnDefParticleForceBidirectionalNode
    : public VnDefParticleAffectorOf<VnSgParticleForceBidirectionalNode, VnDefParticleForceBase>
{
    VN_DECLARE_TYPE(VnDefParticleForceBidirectionalNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    uint32_t m_uiDirectionalFalloff = 0; // "DirectionalFalloff"
};
class VnDefParticleForceFunnelNode : public VnDefParticleAffectorOf<VnSgParticleForceFunnelNode, VnDefParticleForceBase>
{
    VN_DECLARE_TYPE(VnDefParticleForceFunnelNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    float m_fInnerRadius = 1.0f;    // "InnerRadius"
    float m_fOuterRadius = 3.0f;    // "OuterRadius"
    float m_fDragMultiplier = 1.0f; // "DragMultiplier"
    float m_fPushMultiplier = 1.0f; // "PushMultiplier"
};
