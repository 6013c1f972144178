// The classic particle family headless, as its benchmarks drive it: systems
// whose emitter sprays endless camera-facing Basic particles, updated and
// written as quads each frame with the primitive manager's flush and flip.
// Without a window the flush hands nothing to a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/support/VnBenchPrimWorld.h"
#include "core/maths/VnCrtRandom.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnSeams.h"
#include "particles/classic/VnParticleCollisionNodes.h"
#include "particles/classic/VnParticleEmitterNode.h"
#include "particles/classic/VnParticleForces.h"
#include "particles/classic/VnParticleKindRenderer.h"
#include "particles/classic/VnParticleManager.h"
#include "particles/classic/VnParticleNodes.h"
#include "particles/classic/VnParticleSystemNode.h"
#include "particles/classic/VnParticlesClassicTypes.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnMaterialManager.h"
#include "tests/support/engine/VnTestFrameServices.h"

class VnBenchParticleWorld : public VnBenchPrimWorld
{
public:
    VnBenchParticleWorld() : VnBenchPrimWorld(VnRegisterParticlesClassicTypes)
    {
        m_pManager = VnParticleManager::GetInstance();
        m_pManager->Open();
        m_frames.m_fDelta = 1.0f / 60.0f;
        VnSeams::SetFrame(&m_frames);
        VnCrtSrand(7);
    }
    ~VnBenchParticleWorld()
    {
        // An emitter holds its particle nodes (its targets) and each node its
        // emitter (the parent it resets to, kept after unlinking): clean every
        // instance up first, which lets those go and frees the systems'
        // records, then take the trees apart. Unlinked alone, every world
        // kept its systems and their records (some 34 MB for 200,000
        // particles) to the end of the program.
        for (auto it = m_instances.rbegin(); it != m_instances.rend(); ++it) (*it)->Cleanup();
        for (auto& s : m_systems) s->Unlink(1, 1);
        m_instances.clear();
        m_systems.clear();
        m_defs.clear();
        // Now, before the frame services go: the world's end resets them again.
        VnSeams::ResetAll();
    }

    template <class T>
    T* Def(const char* pcName)
    {
        VnTNodeRef<T> def(new T());
        def->SetName(pcName);
        m_defs.emplace_back(def.Get());
        return def.Get();
    }

    // A system whose emitter sprays endless smoke-like Basic particles, filled with n of them.
    VnSgParticleSystemNode* AddSystem(uint32_t n, VnNodeBase* pMaterial)
    {
        auto* pSystemDef = Def<VnDefParticleSystemNode>("System");
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Emitter");
        pEmitterDef->m_vPosMin = VnVector4{-5.0f, 0.0f, -5.0f, 0.0f};
        pEmitterDef->m_vPosMax = VnVector4{5.0f, 2.0f, 5.0f, 0.0f};
        pEmitterDef->m_vDirMin = VnVector4{-0.3f, 1.0f, -0.3f, 0.0f};
        pEmitterDef->m_vDirMax = VnVector4{0.3f, 1.0f, 0.3f, 0.0f};
        pEmitterDef->m_fVelMin = 0.5f;
        pEmitterDef->m_fVelMax = 1.5f;
        auto* pNodeDef = Def<VnDefBasicParticleNode>("Smoke");
        pNodeDef->m_fMinLife = pNodeDef->m_fMaxLife = -1.0f; // endless: the count stays put
        pNodeDef->m_fZRotMin = -0.2f;
        pNodeDef->m_fZrotMax = 0.2f;
        pNodeDef->m_fAccMin = pNodeDef->m_fAccMax = -0.01f;
        pNodeDef->m_vSclMin = VnVector4{0.2f, 0.2f, 0.2f, 0.0f};
        pNodeDef->m_vSclMax = VnVector4{0.4f, 0.4f, 0.4f, 0.0f};
        if (pMaterial) pNodeDef->AssignNode(pMaterial);
        VnTNodeRef<VnSgNode> system, emitter, node;
        pSystemDef->CreateInstance(system, 0, "System:0", nullptr, 0);
        pEmitterDef->CreateInstance(emitter, 0, "Emitter:0", system.Get(), 0);
        pNodeDef->CreateInstance(node, 0, "Smoke:0", emitter.Get(), 0);
        m_instances.insert(m_instances.end(), {system, emitter, node});
        auto* pSystem = static_cast<VnSgParticleSystemNode*>(system.Get());
        pSystem->Trigger();
        static_cast<VnSgParticleEmitterNode*>(emitter.Get())->EmitParticles(static_cast<int32_t>(n));
        m_systems.emplace_back(system.Get());
        return pSystem;
    }

    // A floor of the "Bounce" response at y = -1 below the system, facing up,
    // and two forces acting on every particle: a downward pull and a point force.
    void AddFloorAndTwoForces(VnSgParticleSystemNode* pSystem)
    {
        auto* pFloorDef = Def<VnDefParticleCollPlaneNode>("Floor");
        pFloorDef->m_uiType = VN_PARTICLE_COLLISION_BOUNCE;
        pFloorDef->m_fBounceMult = 0.5f;
        auto* pGravityDef = Def<VnDefParticleForceDirectionalNode>("Gravity");
        pGravityDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
        pGravityDef->m_fForce = 0.5f;
        auto* pPushDef = Def<VnDefParticleForcePointNode>("Push");
        pPushDef->m_fFalloffDistance = 20.0f;
        VnTNodeRef<VnSgNode> floor, gravity, push;
        pFloorDef->CreateInstance(floor, 0, "Floor:0", pSystem, 0);
        pGravityDef->CreateInstance(gravity, 0, "Gravity:0", pSystem, 0);
        pPushDef->CreateInstance(push, 0, "Push:0", pSystem, 0);
        m_instances.insert(m_instances.end(), {floor, gravity, push});
        VnMatrix44& f = static_cast<VnSgTransformNode*>(floor.Get())->GetWorldMatrixForWrite(0);
        f.vRowY = VnVector4{0.0f, 0.0f, -1.0f, 0.0f};
        f.vRowZ = VnVector4{0.0f, 1.0f, 0.0f, 0.0f};
        f.vTran = VnVector4{0.0f, -1.0f, 0.0f, 1.0f};
        static_cast<VnSgTransformNode*>(floor.Get())->GetWorldMatrixForWrite(1) = f;
        floor->Update();
        VnMatrix44& g = static_cast<VnSgTransformNode*>(gravity.Get())->GetWorldMatrixForWrite(0);
        g.vRowZ = VnVector4{0.0f, -1.0f, 0.0f, 0.0f};
        static_cast<VnSgTransformNode*>(gravity.Get())->GetWorldMatrixForWrite(1) = g;
    }

    // One frame: every system updated and drawn, the quads written, the
    // batches counted (draws), then the flush and the flip.
    uint32_t Frame()
    {
        m_pPrims->BeginFrame();
        for (auto& s : m_systems) {
            auto* p = static_cast<VnSgParticleSystemNode*>(s.Get());
            p->Update();
            p->Render();
        }
        m_pManager->Render();
        uint32_t uiDraws = 0;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext)
            for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext) uiDraws += b->m_uiPrimitiveCount ? 1 : 0;
        if (m_bFingerprintQuads) m_uiQuadsFingerprint = QuadsFingerprint();
        m_pPrims->Flush();
        m_pPrims->OnFrameFlip();
        m_pMaterials->OnFrameFlip();
        return uiDraws;
    }

    // FNV-1a over bytes: the fingerprints below let a change to the passes
    // show that its output is the same to the bit.
    static void Mix(uint64_t& h, const void* p, size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    }
    // Every Basic record of every system (state, age, colour, position,
    // scales, tile, velocity, rates, spin and speed; not the node pointer).
    uint64_t RecordsFingerprint() const
    {
        uint64_t h = 0xcbf29ce484222325ull;
        for (const auto& s : m_systems) {
            const ParticleKindRenderer* r =
                static_cast<const VnSgParticleSystemNode*>(s.Get())->GetRenderer(VnSgBasicParticleNode::kKind);
            for (uint32_t i = 0; r && i < r->GetParticleCount(); ++i) {
                const auto& p = *static_cast<const VnBasicParticle*>(r->GetParticle(i));
                Mix(h, &p.m_uiFlags, sizeof p.m_uiFlags);
                Mix(h, &p.m_fAge, static_cast<size_t>(&p.m_fV1 + 1 - &p.m_fAge) * sizeof(float));
                const auto* pcFrom = reinterpret_cast<const char*>(&p.m_vVelocity);
                Mix(h, pcFrom, static_cast<size_t>(reinterpret_cast<const char*>(&p.m_fSpeed + 1) - pcFrom));
            }
        }
        return h;
    }
    // The vertices and indices of every batch of the frame (set
    // m_bFingerprintQuads; taken before the flush).
    uint64_t QuadsFingerprint() const
    {
        uint64_t h = 0xcbf29ce484222325ull;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext) {
            const VnPrimDataPosCol* d = c->m_pHolder;
            for (const VnPrimBatch* b = c->m_pFirstBatch; d && b; b = b->m_pNext) {
                const uint32_t v0 = b->m_uiFirstVertex, n = b->m_uiVertexEnd - b->m_uiFirstVertex;
                Mix(h, d->m_pPositions + v0, n * sizeof(VnVector4));
                Mix(h, d->m_pColours + v0, n * sizeof(uint32_t));
                Mix(h, d->m_apUvs[0] + 2 * v0, n * 2 * sizeof(float));
                Mix(h, d->m_pIndices + b->m_uiFirstIndex, 3 * b->m_uiPrimitiveCount * sizeof(uint16_t));
            }
        }
        return h;
    }

    bool m_bFingerprintQuads = false;
    uint64_t m_uiQuadsFingerprint = 0;
    VnParticleManager* m_pManager = nullptr;
    VnTestFrameServices m_frames;
    std::vector<VnTNodeRef<VnSgNode>> m_systems;
    // Every instance made, in the order made.
    std::vector<VnTNodeRef<VnSgNode>> m_instances;
    std::vector<VnTNodeRef<VnDefNode>> m_defs;
};
