// The buffered particle family without a window: the application with the
// core, renderer, material, scene, drawing-aid and buffered particle types,
// the frame services set by the test, and small builders of a system with an
// emitter and a style under it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/maths/VnRandom.h"
#include "core/ramps/VnDefRampMultiPoint.h"
#include "core/seams/VnSeams.h"
#include "particles/buffered/VParticleRenderBuffer.h"
#include "particles/buffered/VnParticlesBufferedTypes.h"
#include "particles/buffered/VnVParticleEmitterNode.h"
#include "particles/buffered/VnVParticleForces.h"
#include "particles/buffered/VnVParticleManager.h"
#include "particles/buffered/VnVParticleStyles.h"
#include "particles/buffered/VnVParticleSystemNode.h"
#include "platform/application/VnApplication.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestKeptNodes.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestSceneTypes.h"

class BufferedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(VnTestStartSceneTypes(m_app, {VnRegisterRenderDebugDrawTypes, VnRegisterParticlesBufferedTypes}), 0);
        VnSeams::SetFrame(&m_frame);
        m_pManager = VnVParticleManager::GetInstance();
        ASSERT_NE(m_pManager, nullptr);
        m_pManager->RefillRandomTables();
    }
    void TearDown() override
    {
        VnTestTakeApart(m_nodes);
        VnSeams::ResetAll();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
    }

    // A material definition of that name (kept for the test).
    VnDefMaterialNode* Material(const char* pcName)
    {
        VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
        material->SetName(pcName);
        m_nodes.emplace_back(material.Get());
        return material.Get();
    }

    // A ramp of vectors through two keys, at fromAge and toAge of a particle's life (kept for the test).
    VnDefRampMultiPointVector4* Ramp(float fFromAge, const VnVector4& from, float fToAge, const VnVector4& to)
    {
        VnTNodeRef<VnDefRampMultiPointVector4> ramp(new VnDefRampMultiPointVector4());
        ramp->AddPoint(fFromAge, from);
        ramp->AddPoint(fToAge, to);
        m_nodes.emplace_back(ramp.Get());
        return ramp.Get();
    }

    // A standard style definition of particles that live 1000 s, drawn with a "Quads" material.
    VnDefVParticleStyleStandard* EndlessQuads()
    {
        auto* pDef = new VnDefVParticleStyleStandard();
        pDef->ReferenceMaterial = Material("Quads");
        pDef->LifeMin = pDef->LifeMax = 1000.0f;
        return pDef;
    }

    // The manager's random tables refilled from the generator seeded with uiSeed: the same draws whatever ran
    // before.
    void Reseed(uint32_t uiSeed)
    {
        VnRandom::GetInstance().Seed(uiSeed);
        m_pManager->m_uiRandomCursor = VN_VPARTICLE_RANDOM_REFILL;
        m_pManager->RefillRandomTables();
    }

    // A standard style of "Quads" whose particles differ in every stream the vertex writer reads (lives of 0.02 to
    // 0.5 s, a pivot offset, colours from (0.2, 0.4, 0.6, 1) to (1, 0.9, 0.3, 0.5)), and into pEmitterDef an
    // emitter that spreads them over the box (0, 0, 0) .. (3, 2, 1), turned by -0.5 .. 0.5.
    VnDefVParticleStyleStandard* VariedQuads(VnDefVParticleEmitterNode*& pEmitterDef)
    {
        auto* pDef = new VnDefVParticleStyleStandard();
        pDef->ReferenceMaterial = Material("Quads");
        pDef->LifeMin = 0.02f;
        pDef->LifeMax = 0.5f;
        pDef->PosRotOffset = VnVector4(0.25f, -0.5f, 0.0f, 0.125f);
        pDef->ColourMin = VnVector4(0.2f, 0.4f, 0.6f, 1.0f);
        pDef->ColourMax = VnVector4(1.0f, 0.9f, 0.3f, 0.5f);
        pEmitterDef = new VnDefVParticleEmitterNode();
        pEmitterDef->PosMax = VnVector4(3.0f, 2.0f, 1.0f, 0.0f);
        pEmitterDef->RotMin = -0.5f;
        pEmitterDef->RotMax = 0.5f;
        return pDef;
    }

    // The emitter's world matrix of the frame being updated, turned a quarter about y: its x axis along -z, its z
    // axis along +x, at the origin.
    static VnMatrix44& TurnAQuarterAboutY(VnSgVParticleEmitterNode* pEmitter)
    {
        VnMatrix44& world = pEmitter->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
        world = VnMatrix44::MakeIdentity();
        world.vRowX = VnVector4(0, 0, -1, 0);
        world.vRowZ = VnVector4(1, 0, 0, 0);
        return world;
    }

    // Each life of the simulator's particles [uiFrom, uiTo) lasts fLow .. fHigh s, with its inverse beside it.
    static void ExpectLivesWithin(VParticleStyleSimulator* pSim, uint32_t uiFrom, uint32_t uiTo, float fLow,
                                  float fHigh)
    {
        for (uint32_t i = uiFrom; i < uiTo; ++i) {
            const VnVector4& life = pSim->Stream(VP_STREAM_LIFE)[i];
            EXPECT_GE(life.w, fLow) << i;
            EXPECT_LE(life.w, fHigh) << i;
            EXPECT_FLOAT_EQ(life.z * life.w, 1.0f) << i;
        }
    }

    // A style of endless quads under the system with 1001 particles spawned and
    // simulated once: they fill three batches of 500 (and the style into ppStyle).
    VnVParticleBufferedEntityBatch& ThreeFilledBatches(VnSgVParticleSystemNode* pSystem,
                                                       VnSgVParticleStyleStandard** ppStyle = nullptr)
    {
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter);
        pStyle->SpawnParticles(1001, pEmitter, 0.0f);
        pSystem->Simulate(0.001f);
        if (ppStyle) *ppStyle = pStyle;
        return pStyle->GetRenderBuffer()->GetBatches();
    }

    // Every particle of the definition spawns with tile uiTile of a uiDim x uiDim grid.
    static void StaticTile(VnDefVParticleStyleStandard* pDef, uint32_t uiDim, uint32_t uiTile)
    {
        pDef->TexTilesDim = uiDim;
        pDef->TexTilesMode = VN_VPARTICLE_TILES_STATIC;
        pDef->TexTilesArg = uiTile;
        pDef->Reset();
    }

    // A system instance of a fresh definition.
    VnSgVParticleSystemNode* System(VnDefVParticleSystemNode** ppDef = nullptr)
    {
        auto* pDef = new VnDefVParticleSystemNode();
        if (ppDef) *ppDef = pDef;
        return static_cast<VnSgVParticleSystemNode*>(Instance(pDef, nullptr, "System"));
    }

    template <class TDef>
    VnSgNode* Instance(TDef* pDef, VnSgNode* pParent, const char* pcName = "Node")
    {
        return VnTestKeptInstance(m_nodes, pDef, pParent, pcName);
    }

    // An emitter under the system and a style of the given definition under it, bound to its render buffer.
    VnSgVParticleStyleStandard* StyleUnder(VnSgVParticleSystemNode* pSystem, VnDefVParticleStyleStandard* pStyleDef,
                                           VnSgVParticleEmitterNode** ppEmitter = nullptr,
                                           VnDefVParticleEmitterNode* pEmitterDef = nullptr)
    {
        if (!pEmitterDef) pEmitterDef = new VnDefVParticleEmitterNode();
        auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pEmitterDef, pSystem, "Emitter"));
        auto* pStyle = static_cast<VnSgVParticleStyleStandard*>(Instance(pStyleDef, pEmitter, "Style"));
        pStyle->RebindRenderBuffer();
        if (ppEmitter) *ppEmitter = pEmitter;
        return pStyle;
    }

    VnTestFrameServices m_frame;
    std::unique_ptr<VnApplication> m_app;
    VnVParticleManager* m_pManager = nullptr;
    std::vector<VnNodeRef> m_nodes;
};
