// VnDefVParticleSystemNode / VnSgVParticleSystemNode: the root of one buffered
// effect. Emitters and forces sit under it, styles under the emitters. The
// system owns the render buffers in which all particles of its styles live,
// one per (render-buffer class, material) pair; each frame it applies its
// forces to every render buffer and simulates them (in the window manager's
// late update), and at render time it culls itself against the camera and has
// every render buffer write its vertices into its batch entities.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/maths/VnAabb.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "particles/buffered/VParticleRenderBuffer.h"

class VnSgVParticleEmitterNode;
class VnSgVParticleForceBase;
class VnSgVParticleSystemNode;

// Largest box a bounds pass starts from (as empty).
inline constexpr float VN_VPARTICLE_BOUNDS_EMPTY = 1000000.0f;

class VnDefVParticleSystemNode : public VnDefInstanceOf<VnSgVParticleSystemNode, VnDefTransformNode>
{
    VN_DECLARE_TYPE(VnDefVParticleSystemNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    uint32_t SystemSpace = 0;
    uint32_t LitParticles = 0;
    uint32_t PLSLitParticles = 0;
    uint32_t BloomParticles = 0;
    uint32_t GlowParticles = 0;
    uint32_t AccumulateParticles = 0;
    int32_t RenderListOverride = 0; // 0: none; k: render list k - 1
    uint32_t m_uiMaxParticles = 2048;
    uint32_t m_uiReserveParticles = 0;
};

class VnSgVParticleSystemNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgVParticleSystemNode)

public:
    VnSgVParticleSystemNode();
    ~VnSgVParticleSystemNode() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Detaches emitters, forces and styles, unregisters the render buffers.
    void Cleanup() override;
    int Reset() override;
    void DebugRender() override;
    void Render() override;
    // Queues the system for the window manager's late update.
    void Update() override;
    // The simulation.
    void LateUpdate() override;
    int Trigger() override;
    int StopTrigger() override;
    // The given box grown to contain at least the cube from -1 to 1.
    int GetBounds(VnAabb& box) override;

    virtual void MoveTo(const VnVector4& position);
    // Runs the system ahead: duration / step rounds of the emitters and the simulation, each of step seconds.
    virtual void Prewarm(float fDuration, float fStep);

    // The render buffer of the class whose material is this one, made on first request; null outside the table.
    VParticleRenderBuffer* GetRenderBuffer(int32_t iClass, VnNodeBase* pMaterial);
    uint32_t GetParticleCount() const;
    void AddEmitter(VnSgVParticleEmitterNode* pEmitter);
    void RemoveEmitter(VnSgVParticleEmitterNode* pEmitter);
    void AddForce(VnSgVParticleForceBase* pForce);
    void RemoveForce(VnSgVParticleForceBase* pForce);

    // Forces and simulation of every render buffer for dt seconds, then the bounds.
    void Simulate(float fDt);
    // Widens the particle bounds by a box (the render buffers' passes call this).
    void MergeBounds(const VnVector4& vMin, const VnVector4& vMax);
    // The camera test and the vertex writing of Render, with the camera and frustum given.
    void RenderWith(const VnVParticleCamera& rCamera, const VnVector4* pPlanes, uint32_t uiPlaneCount);

    VnDefVParticleSystemNode* GetSystemDefinition() const;
    bool IsSystemSpace() const;
    const std::vector<std::unique_ptr<VParticleRenderBuffer>>& GetBuffers(uint32_t uiClass) const
    {
        return m_RenderBufferTable[uiClass];
    }
    const std::vector<VnSgVParticleEmitterNode*>& GetEmitters() const { return m_Emitters; }
    const std::vector<VnSgVParticleForceBase*>& GetForces() const { return m_Forces; }

    uint32_t m_uiBufferReserve = 0;
    VnAabb m_ParticleBounds;
    uint32_t CullUpdate = 0;
    uint32_t CullRender = 1;
    uint32_t m_bInView = 1;
    // Simulation rounds run so far (prewarm rounds included).
    uint32_t m_uiSimulations = 0;

private:
    void ResetBounds();
    // Detaches emitters, forces and styles and unregisters every render buffer.
    void ReleaseAll();

    std::vector<std::vector<std::unique_ptr<VParticleRenderBuffer>>> m_RenderBufferTable;
    std::vector<VnSgVParticleEmitterNode*> m_Emitters;
    std::vector<VnSgVParticleForceBase*> m_Forces;
};
