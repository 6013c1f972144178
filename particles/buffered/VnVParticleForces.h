// Buffered forces: scene nodes that change the velocities of the particles of
// the buffered system that contains them. The point force pushes along the
// line from its position to each particle, the directional force along its own
// Z axis, the funnel force pulls towards a vertical axis and lifts along it.
// Every kind fades its push with the distance by one falloff rule, and every
// kind can let its strength and falloff distance wander by a bounded random walk.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

class VnSgVParticleForceBase;
class VnSgVParticleForceDirNode;
class VnSgVParticleForceFunnelNode;
class VnSgVParticleForcePointNode;
class VnSgVParticleSystemNode;

class VnDefVParticleForceBase : public VnDefInstanceOf<VnSgVParticleForceBase, VnDefTransformNode>
{
    VN_DECLARE_TYPE(VnDefVParticleForceBase)

public:
    // Also gives the class being declared (a force kind) the force icon.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    float Force = 1.0f;
    uint32_t FalloffPower = 1;
    float FalloffDistance = 1.0f;
    uint32_t InverseFalloff = 0;
    uint32_t Randomise = 0;
    float RandomiseForceMin = 0.0f;
    float RandomiseForceMax = 0.0f;
    float RandomiseForceMultipler = 1.0f;
    float RandomiseFalloffMin = 0.0f;
    float RandomiseFalloffMax = 0.0f;
    float RandomiseFalloffMultipler = 1.0f;
    VnVector4 WorldSpaceForceMultipler{1.0f, 1.0f, 1.0f, 0.0f};
    uint32_t IgnoreResting = 0;
    float TwistMul = 0.0f;
};

class VnDefVParticleForcePointNode : public VnDefInstanceOf<VnSgVParticleForcePointNode, VnDefVParticleForceBase>
{
    VN_DECLARE_TYPE(VnDefVParticleForcePointNode)
};

class VnDefVParticleForceDirNode : public VnDefInstanceOf<VnSgVParticleForceDirNode, VnDefVParticleForceBase>
{
    VN_DECLARE_TYPE(VnDefVParticleForceDirNode)
};

class VnDefVParticleForceFunnelNode : public VnDefInstanceOf<VnSgVParticleForceFunnelNode, VnDefVParticleForceBase>
{
    VN_DECLARE_TYPE(VnDefVParticleForceFunnelNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    float RadA = 1.0f;
    float RadB = 2.0f;
    float VertMul = 1.0f;
    uint32_t Inv = 0;
};

class VnSgVParticleForceBase : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgVParticleForceBase)

public:
    ~VnSgVParticleForceBase() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Leaves its system, then the transform clean-up.
    void Cleanup() override;
    void DebugRender() override;
    // The random walk, once per frame.
    void Update() override;
    // Attaches to the nearest buffered system at or above the new parent.
    void SetParent(VnSgNode* pParent) override;

    // New velocities = velocities + acceleration x dt for count particles, into
    // pNewVelocities; pScratch is working storage of count vectors. Nothing for
    // a disabled force, count 0 or dt not above 0.
    virtual void ApplyForce(const VnVector4* pPositions, const VnVector4* pVelocities, VnVector4* pNewVelocities,
                            VnVector4* pScratch, uint32_t uiCount, float fDt);

    // (random offset + Force) x ForceMultiplier, and the same for the falloff distance.
    float GetEffectiveForce() const;
    float GetEffectiveFalloff() const;
    VnDefVParticleForceBase* GetForceDefinition() const;
    VnSgVParticleSystemNode* GetSystem() const { return m_pSystem; }
    // Only the system's clean-up calls this.
    void ForgetSystem() { m_pSystem = nullptr; }
    bool IsActive() const;

    float ForceMultiplier = 1.0f;
    float FalloffDistanceMultiplier = 1.0f;
    float m_fForceRandom = 0.0f;
    float m_fFalloffRandom = 0.0f;
    uint32_t GlobalAffectorGroupIdOverride = 0xFFFFFFFFu;

protected:
    // The shared passes: falloff factor per particle from the offsets d = p - c,
    // written as the w of pScratch (d itself in xyz); fThreshold the kind's limit on D.
    void Offsets(const VnVector4* pPositions, const VnVector4& c, VnVector4* pScratch, uint32_t uiCount,
                 float fThreshold) const;

    VnSgVParticleSystemNode* m_pSystem = nullptr;
};

class VnSgVParticleForcePointNode : public VnSgVParticleForceBase
{
    VN_DECLARE_TYPE(VnSgVParticleForcePointNode)

public:
    void ApplyForce(const VnVector4* pPositions, const VnVector4* pVelocities, VnVector4* pNewVelocities,
                    VnVector4* pScratch, uint32_t uiCount, float fDt) override;
};

class VnSgVParticleForceDirNode : public VnSgVParticleForceBase
{
    VN_DECLARE_TYPE(VnSgVParticleForceDirNode)

public:
    void ApplyForce(const VnVector4* pPositions, const VnVector4* pVelocities, VnVector4* pNewVelocities,
                    VnVector4* pScratch, uint32_t uiCount, float fDt) override;
};

class VnSgVParticleForceFunnelNode : public VnSgVParticleForceBase
{
    VN_DECLARE_TYPE(VnSgVParticleForceFunnelNode)

public:
    void ApplyForce(const VnVector4* pPositions, const VnVector4* pVelocities, VnVector4* pNewVelocities,
                    VnVector4* pScratch, uint32_t uiCount, float fDt) override;
};
