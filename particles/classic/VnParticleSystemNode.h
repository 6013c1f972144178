// The particle system: the root of one classic effect in the scene graph.
// The definition (VPSD) holds the local-space switch; the instance (VPSI)
// owns one renderer per particle kind (all particles of the system live in
// them), lists the emitters and local affectors created below it, gives every
// part of the effect its time step, can run the effect ahead in fixed steps,
// and culls its drawing with a box around its particles.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnAabb.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "particles/classic/VnParticleAffectors.h"

class ParticleKindRenderer;
class VnSgParticleAffectorNode;
class VnSgParticleEmitterNode;

class VnDefParticleSystemNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefParticleSystemNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    int32_t m_iRendererCapacity = 2048;
    uint32_t m_uiSystemSpace = 0; // "SystemSpace"
};

class VnSgParticleSystemNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgParticleSystemNode)

public:
    VnSgParticleSystemNode();
    ~VnSgParticleSystemNode() override;

    // --- node operations ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int Reset() override;
    void DebugRender() override;
    void Render() override;
    void Update() override;
    int Trigger() override;
    int StopTrigger() override;
    int GetBounds(VnAabb& box) override;

    // --- system operations ---
    void StopEmitters();
    // The fixed step while Simulate runs, else the node's frame delta.
    float GetSimulationDeltaTime() const
    {
        if (m_bStepHeld) return m_fHeldStep;
        return m_uiSimulating ? m_fSimulateStep : GetDeltaTime();
    }
    // Runs the effect ahead: trunc(duration / step) passes of step seconds.
    void Simulate(float fDuration, float fStep);
    float GetMaxParticleLifetime() const;
    int ComputeParticleBounds();

    // The definition's "SystemSpace" (0 without a definition).
    bool IsSystemSpace() const;
    // Creates one renderer per registered kind (done by CreateInstance).
    void CreateRenderers(int32_t iCapacity);
    ParticleKindRenderer* GetRenderer(int32_t iKind) const
    {
        return iKind >= 0 && static_cast<uint32_t>(iKind) < m_KindRenderers.GetCount() ? m_KindRenderers[iKind]
                                                                                       : nullptr;
    }
    // Every particle of every kind.
    uint32_t CountParticles() const;
    // Writes every kind's quads now (the particle manager calls it for queued systems).
    void RenderParticlesNow();
    // The render list and material of the first drawn particle (-1 and null when none).
    void GetFirstDrawKey(int32_t& iList, const VnNodeBase*& pMaterial) const;
    // An emitter joins (no duplicate), and leaves when it is cleaned up or moved away.
    void AddEmitter(VnSgParticleEmitterNode* pEmitter);
    void RemoveEmitter(VnSgParticleEmitterNode* pEmitter);

    Vn_TArray<ParticleKindRenderer*> m_KindRenderers{1};
    Vn_TArray<VnSgParticleAffectorNode*> m_SystemCollisions{1};
    Vn_TArray<VnSgParticleAffectorNode*> m_SystemForces{1};
    Vn_TArray<VnSgParticleAffectorNode*> m_SystemAntiCollisions{1};
    Vn_TArray<VnSgParticleEmitterNode*> m_Emitters{1};
    // The affectors as the Basic family's passes meet them, prepared at the
    // start of each pass.
    VnParticleAffectorPlan m_AffectorPlan;
    float m_fSystemTime = 0.0f;
    uint32_t m_uiSimulating = 0;
    uint32_t m_uiCallBaseOnStopTrigger = 1; // "CallBaseOnStopTrigger"
    float m_fSimulateStep = 0.1f;
    // While Update runs the kinds, the step they read once at its start is
    // held for the affectors this system owns, which ask for it per record.
    bool m_bStepHeld = false;
    float m_fHeldStep = 0.0f;
    std::unique_ptr<VnAabb> m_pParticleBounds;
    uint32_t m_uiCullUpdate = 0; // "CullUpdate"
    uint32_t m_uiCullRender = 0; // "CullRender"

private:
    void DeleteRenderers();
    // Clears the back links of the emitters and affectors that name this system.
    void ForgetMembers();
};
