// A registry with the renderer's and the classic particles' types, the
// material, primitive and particle managers initialised, a settable frame
// step, and builders of a particle system with one emitter and its particle
// nodes; readers of the quads written to the primitive batches.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/maths/VnCrtRandom.h"
#include "core/seams/VnSeams.h"
#include "particles/classic/VnParticleCollisionNodes.h"
#include "particles/classic/VnParticleEmitterNode.h"
#include "particles/classic/VnParticleForces.h"
#include "particles/classic/VnParticleKindRenderer.h"
#include "particles/classic/VnParticleManager.h"
#include "particles/classic/VnParticleNodes.h"
#include "particles/classic/VnParticleSystemNode.h"
#include "particles/classic/VnParticlesClassicTypes.h"
#include "platform/application/VnApplication.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "render/materials/VnMaterialManager.h"
#include "tests/support/engine/VnTestDefs.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestOpenPrims.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestSceneTypes.h"

class ParticlesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(VnTestStartSceneTypes(m_app, {VnRegisterRenderDebugDrawTypes, VnRegisterParticlesClassicTypes}), 0);
        m_pMaterials = VnMaterialManagerBase::GetInstance();
        m_pPrims = VnTestOpenPrims();
        ASSERT_NE(m_pPrims, nullptr);
        m_pPrims->BeginFrame();
        m_pManager = VnParticleManager::GetInstance();
        ASSERT_NE(m_pManager, nullptr);
        VnSeams::SetFrame(&m_frames);
        m_frames.m_fDelta = 0.1f;
        VnCrtSrand(1);
    }
    void TearDown() override
    {
        for (auto& root : m_roots) root->Unlink(1, 1);
        m_roots.clear();
        m_defs.clear();
        VnSeams::ResetAll();
        m_app->GetUpdateList().Free();
        m_app->GetFrameFlipList().Free();
        m_app->GetRenderList().Free();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
    }

    template <class T>
    T* Def(const char* pcName)
    {
        return VnTestNamedDef<T>(m_defs, pcName);
    }

    template <class T>
    T* Instance(VnDefNode* pDef, const char* pcName, VnSgNode* pParent)
    {
        VnTNodeRef<VnSgNode> out;
        pDef->CreateInstance(out, 0, pcName, pParent, 0);
        EXPECT_TRUE(out);
        out->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        if (!pParent) m_roots.emplace_back(out.Get());
        return static_cast<T*>(out.Get());
    }

    // Into the system: a floor at y = 0 of the "Bounce" response (strength 0.6, random 0.3, spread 0.4), a downward
    // pull of 9.8 everywhere (passing over resting records when bPullIgnoresResting) and a point force of strength 3
    // and reach 1.5 at the origin (its falloff power *puiPushPower when given, else the definition's own).
    void AddFloorPullAndPush(VnSgParticleSystemNode* pSystem, bool bPullIgnoresResting, const uint32_t* puiPushPower)
    {
        auto* pFloorDef = Def<VnDefParticleCollPlaneNode>("Floor");
        pFloorDef->m_uiType = VN_PARTICLE_COLLISION_BOUNCE;
        pFloorDef->m_fBounceMult = 0.6f;
        pFloorDef->m_fBounceMultRandom = 0.3f;
        pFloorDef->m_fBounceReflectionRandomSpread = 0.4f;
        auto* pFloor = Instance<VnSgParticleCollBase>(pFloorDef, "Floor:0", pSystem);
        VnMatrix44 floor = VnMatrix44::MakeIdentity();
        floor.vRowY = VnVector4{0.0f, 0.0f, -1.0f, 0.0f};
        floor.vRowZ = VnVector4{0.0f, 1.0f, 0.0f, 0.0f};
        for (uint32_t b = 0; b < 2; ++b) pFloor->GetWorldMatrixForWrite(b) = floor;
        pFloor->Update();
        AddPull(pSystem, bPullIgnoresResting);
        auto* pPushDef = Def<VnDefParticleForcePointNode>("Push");
        pPushDef->m_fFalloffDistance = 1.5f;
        pPushDef->m_fForce = 3.0f;
        if (puiPushPower) pPushDef->m_uiFalloffPower = *puiPushPower;
        Instance<VnSgParticleForcePointNode>(pPushDef, "Push:0", pSystem);
    }

    // Into the system: a downward pull of 9.8 everywhere (passing over resting records when bIgnoresResting).
    void AddPull(VnSgParticleSystemNode* pSystem, bool bIgnoresResting = false)
    {
        auto* pPullDef = Def<VnDefParticleForceDirectionalNode>("Pull");
        pPullDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
        pPullDef->m_fForce = 9.8f;
        if (bIgnoresResting) pPullDef->m_uiIgnoreResting = 1;
        auto* pPull = Instance<VnSgParticleForceDirectionalNode>(pPullDef, "Pull:0", pSystem);
        VnMatrix44 down = VnMatrix44::MakeIdentity();
        down.vRowZ = VnVector4{0.0f, -1.0f, 0.0f, 0.0f};
        for (uint32_t b = 0; b < 2; ++b) pPull->GetWorldMatrixForWrite(b) = down;
    }

    // A system with one emitter of the definition's class and one particle
    // node per definition below the emitter, triggered.
    VnSgParticleSystemNode* MakeSystem(VnDefParticleEmitterNode* pEmitterDef,
                                       std::initializer_list<VnDefParticleNodeBase*> particleDefs)
    {
        m_pSystemDef = Def<VnDefParticleSystemNode>("System");
        VnSgParticleSystemNode* pSystem = Instance<VnSgParticleSystemNode>(m_pSystemDef, "System:0", nullptr);
        m_pEmitter = Instance<VnSgParticleEmitterNode>(pEmitterDef, "Emitter:0", pSystem);
        m_nodes.clear();
        for (VnDefParticleNodeBase* pDef : particleDefs)
            m_nodes.push_back(Instance<VnSgParticleNodeBase>(pDef, "Particles:0", m_pEmitter));
        pSystem->Trigger();
        return pSystem;
    }

    // A collision plane lying as a floor through the origin, facing up, of the given response: the system's, or
    // a global one with no system.
    VnSgParticleCollBase* FloorPlane(const char* pcDef, uint32_t uiType, const char* pcInstance,
                                     VnSgParticleSystemNode* pSystem)
    {
        VnMatrix44 floor = VnMatrix44::MakeIdentity();
        floor.vRowY = VnVector4{0.0f, 0.0f, -1.0f, 0.0f};
        floor.vRowZ = VnVector4{0.0f, 1.0f, 0.0f, 0.0f};
        auto* pDef = Def<VnDefParticleCollPlaneNode>(pcDef);
        pDef->m_uiType = uiType;
        auto* p = Instance<VnSgParticleCollBase>(pDef, pcInstance, pSystem);
        p->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = floor;
        p->Update();
        return p;
    }

    // A Static or Basic definition that lives long and never fades.
    template <class T>
    T* LongLived(const char* pcName, float fLife = 100.0f)
    {
        T* p = Def<T>(pcName);
        p->m_fMinLife = p->m_fMaxLife = fLife;
        return p;
    }

    // One long-lived dot of half size 0.5 emitted at (1, 2, 3) with no time passing, its
    // definition set further by set before the system is made.
    VnSgParticleSystemNode* OneDot(const std::function<void(VnDefBasicParticleNode&)>& set)
    {
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
        pEmitterDef->m_vPosMin = pEmitterDef->m_vPosMax = VnVector4{1.0f, 2.0f, 3.0f, 0.0f};
        auto* pDef = LongLived<VnDefBasicParticleNode>("Dots");
        pDef->m_vSclMin = pDef->m_vSclMax = VnVector4{0.5f, 0.5f, 0.5f, 0.0f};
        set(*pDef);
        VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {pDef});
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        return pSystem;
    }

    // A system whose emitter shoots one long-lived dot straight down at 10 from (0, fY, 0), its
    // particle node using the global and the system's own collisions as asked.
    VnSgParticleSystemNode* DownwardShot(float fY, uint32_t uiGlobal, uint32_t uiLocal)
    {
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
        pEmitterDef->m_vPosMin = pEmitterDef->m_vPosMax = VnVector4{0.0f, fY, 0.0f, 0.0f};
        pEmitterDef->m_vDirMin = pEmitterDef->m_vDirMax = VnVector4{0.0f, -1.0f, 0.0f, 0.0f};
        pEmitterDef->m_fVelMin = pEmitterDef->m_fVelMax = 10.0f;
        auto* pParticleDef = LongLived<VnDefBasicParticleNode>("P");
        pParticleDef->m_uiUseGlobalParticleColls = uiGlobal;
        pParticleDef->m_uiUseLocalParticleColls = uiLocal;
        return MakeSystem(pEmitterDef, {pParticleDef});
    }
    // One particle emitted with no time passing (no share of a step on its way): the Basic node's first record,
    // null when none was spawned.
    VnBasicParticle* EmitOneBasic(VnSgParticleSystemNode* pSystem)
    {
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
        return r->GetParticleCount() ? static_cast<VnBasicParticle*>(r->GetParticle(0)) : nullptr;
    }
    // One particle emitted with no time passing, then one update of the system 0.05 s on.
    void EmitOneAndStep(VnSgParticleSystemNode* pSystem)
    {
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        m_frames.m_fDelta = 0.05f;
        pSystem->Update();
    }

    // One frame of the effect: the emitter, then the system.
    void Frame(VnSgParticleSystemNode* pSystem)
    {
        m_pEmitter->Update();
        pSystem->Update();
    }

    // A Basic record at a position (for affectors asked directly).
    static VnBasicParticle At(float x, float y, float z)
    {
        VnBasicParticle p;
        p.m_vPosition = VnVector4{x, y, z, 0.0f};
        return p;
    }

    // Vertices of the committed triangle-list batches: (position, colour, uv) per index.
    struct Vertex
    {
        VnVector4 p;
        uint32_t colour;
        float u, v;
    };
    struct Batch
    {
        const VnNodeBase* pMaterial;
        uint32_t uiList;
        uint32_t uiPrimitives;
        std::vector<Vertex> vertices; // the four of each quad, in quad order
        uint32_t uiVertices;          // the vertices the batch's draw takes
    };
    std::vector<Batch> Batches() const
    {
        std::vector<Batch> out;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext) {
            for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext) {
                if (b->m_uiPrimitiveCount == 0) continue;
                Batch batch{b->m_Material.Get(),
                            c->GetListId(),
                            b->m_uiPrimitiveCount,
                            {},
                            b->m_uiVertexEnd - b->m_uiFirstVertex};
                const VnPrimDataPosCol* h = c->m_pHolder;
                // Quads are vertices base..base+3 of each group of six indices.
                for (uint32_t q = 0; q < b->m_uiPrimitiveCount / 2; ++q) {
                    const uint16_t base = h->m_pIndices[b->m_uiFirstIndex + 6 * q];
                    for (uint32_t k = 0; k < 4; ++k) {
                        const uint32_t v = base + k;
                        batch.vertices.push_back(
                            {h->m_pPositions[v], h->m_pColours[v], h->m_apUvs[0][2 * v], h->m_apUvs[0][2 * v + 1]});
                    }
                }
                out.push_back(std::move(batch));
            }
        }
        return out;
    }

    // The system's one 2D tracer, emitted with no time passing, of unit scale with its five history points at x -1 to
    // -5 behind its head at the origin (its flips cleared when bNoFlips), drawn: its 28 vertices, all in one batch.
    // Call with ASSERT_NO_FATAL_FAILURE.
    void DrawOneFlatTracer(VnSgParticleSystemNode* pSystem, bool bNoFlips, std::vector<Vertex>& rVertices)
    {
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        auto* p = static_cast<VnTracerParticle*>(pSystem->GetRenderer(VnSg2DTracerParticleNode::kKind)->GetParticle(0));
        if (bNoFlips) p->m_uiFlags &= ~(VN_PARTICLE_FLIP_U | VN_PARTICLE_FLIP_V);
        p->m_vScale = VnVector4{1.0f, 1.0f, 1.0f, 0.0f};
        for (int k = 0; k < 5; ++k) p->m_avHistory[k] = VnVector4{-1.0f - k, 0.0f, 0.0f, 0.0f};
        pSystem->Render();
        const auto batches = Batches();
        ASSERT_EQ(batches.size(), 1u);
        rVertices = batches[0].vertices;
        ASSERT_EQ(rVertices.size(), 28u);
    }

    std::unique_ptr<VnApplication> m_app;
    VnMaterialManagerBase* m_pMaterials = nullptr;
    VnPrimManager* m_pPrims = nullptr;
    VnParticleManager* m_pManager = nullptr;
    VnTestFrameServices m_frames;
    VnDefParticleSystemNode* m_pSystemDef = nullptr;
    VnSgParticleEmitterNode* m_pEmitter = nullptr;
    std::vector<VnSgParticleNodeBase*> m_nodes;
    std::vector<VnTNodeRef<VnSgNode>> m_roots;
    std::vector<VnTNodeRef<VnDefNode>> m_defs;
};
