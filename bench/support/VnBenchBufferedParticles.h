// Buffered particles headless, as their benchmarks drive them: one system of
// kBenchBufferedParticles long-lived particles from one emitter and one
// standard style, optionally with two forces, simulated and written into
// their batch entities. Further set-ups (particles dying every frame, other
// fades, a 3D style, lit quads) serve the count driver, whose fingerprints
// of records and vertices show that a change to the passes leaves their
// output the same to the bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "bench/support/VnBenchPrimWorld.h"
#include "core/maths/VnRandom.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "particles/buffered/VParticleRenderBuffer.h"
#include "particles/buffered/VnParticlesBufferedTypes.h"
#include "particles/buffered/VnVParticleEmitterNode.h"
#include "particles/buffered/VnVParticleForces.h"
#include "particles/buffered/VnVParticleManager.h"
#include "particles/buffered/VnVParticleStyles.h"
#include "particles/buffered/VnVParticleSystemNode.h"
#include "platform/application/VnApplication.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/scene/entities/VnDefRuntimeEntityNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/support/engine/VnTestKeptNodes.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/host/VnTestRecordingDevice.h"

inline constexpr uint32_t kBenchBufferedParticles = 200000;

// The scenes: the dust of the benchmark, with or without two forces; short
// lives (about a tenth die each frame) with colour over life, fades out and in
// and out, acceleration, a pivot and lit quads, beside a 3D style; scale per
// second, an out-in alpha and animated tiles (one particle at a time), in
// system space.
enum class VnBenchBufferedSetup
{
    Dust,
    DustForces,
    Dying,
    Tiles,
};

class VnBenchBufferedScene
{
public:
    explicit VnBenchBufferedScene(bool bForces)
        : VnBenchBufferedScene(bForces ? VnBenchBufferedSetup::DustForces : VnBenchBufferedSetup::Dust)
    {}
    // bDevice: the batch entities upload their vertices to a device that
    // keeps buffers in memory (recording nothing), as a window's would.
    explicit VnBenchBufferedScene(VnBenchBufferedSetup eSetup, bool bDevice = false)
    {
        const bool bForces = eSetup == VnBenchBufferedSetup::DustForces || eSetup == VnBenchBufferedSetup::Dying;
        const bool bDust = eSetup == VnBenchBufferedSetup::Dust || eSetup == VnBenchBufferedSetup::DustForces;
        // Odd counts leave particles past the last block of four.
        const uint32_t uiParticles = bDust ? kBenchBufferedParticles : 20003;
        VnTestRegistryBegin();
        m_app = std::make_unique<VnApplication>();
        VnBenchRegisterRenderTypes();
        VnRegisterParticlesBufferedTypes();
        m_app->InstantiateTypes();
        if (bDevice) {
            m_pDevice = VnTestMakeRecordingDevice(64, 64);
            m_pDevice->SetRecording(false);
            VnMeshBuffers::SetDevice(m_pDevice.get());
        }
        // Seeded, so that every run makes the same particles.
        VnRandom::GetInstance().Seed(7);
        VnVParticleManager::GetInstance()->RefillRandomTables();

        VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
        material->SetName("Dust");
        auto* pSystemDef = new VnDefVParticleSystemNode();
        pSystemDef->m_uiMaxParticles = kBenchBufferedParticles;
        pSystemDef->LitParticles = eSetup == VnBenchBufferedSetup::Dying;
        pSystemDef->SystemSpace = eSetup == VnBenchBufferedSetup::Tiles;
        m_pSystem = static_cast<VnSgVParticleSystemNode*>(Make(pSystemDef, nullptr));
        m_pSystem->CullRender = 1;
        auto* pEmitterDef = new VnDefVParticleEmitterNode();
        pEmitterDef->PosMin = VnVector4(-20, 0, -20, 0);
        pEmitterDef->PosMax = VnVector4(20, 5, 20, 0);
        pEmitterDef->VelMin = 1.0f;
        pEmitterDef->VelMax = 3.0f;
        pEmitterDef->RotMin = -0.5f;
        pEmitterDef->RotMax = 0.5f;
        auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Make(pEmitterDef, m_pSystem));
        auto* pStyleDef = new VnDefVParticleStyleStandard();
        pStyleDef->ReferenceMaterial = material.Get();
        pStyleDef->LifeMin = 1000.0f;
        pStyleDef->LifeMax = 2000.0f;
        pStyleDef->AlphaFade = VN_VPARTICLE_FADE_INOUT;
        pStyleDef->ScaleMin = VnVector4(0.2f, 0.2f, 0.2f, 0.0f);
        pStyleDef->ScaleMax = VnVector4(0.6f, 0.6f, 0.6f, 0.0f);
        VnDefVParticleStyleStandard* pSecondDef = nullptr;
        if (eSetup == VnBenchBufferedSetup::Dying) {
            pStyleDef->LifeMin = 0.05f;
            pStyleDef->LifeMax = 0.4f;
            pStyleDef->ColourLifetime = 1;
            pStyleDef->ColourMin = VnVector4(1.0f, 0.5f, 0.25f, 1.0f);
            pStyleDef->ColourMax = VnVector4(0.2f, 0.4f, 0.9f, 0.5f);
            pStyleDef->AlphaFade = VN_VPARTICLE_FADE_OUT;
            pStyleDef->ScaleFade = VN_VPARTICLE_FADE_INOUT;
            pStyleDef->AccMin = -0.8f;
            pStyleDef->AccMax = 0.6f;
            pStyleDef->PosRotOffset = VnVector4(0.25f, -0.5f, 0.0f, 0.125f);
            pStyleDef->LockScaleRand = 0;
            pSecondDef = new VnDefVParticleStyle3D();
            pSecondDef->ReferenceMaterial = material.Get();
            pSecondDef->LifeMin = 0.1f;
            pSecondDef->LifeMax = 0.3f;
            pSecondDef->ScaleFade = VN_VPARTICLE_FADE_OUT;
            pSecondDef->ScaleMin = VnVector4(0.3f, 0.1f, 0.2f, 0.0f);
            pSecondDef->ScaleMax = VnVector4(0.5f, 0.7f, 0.4f, 0.0f);
        } else if (eSetup == VnBenchBufferedSetup::Tiles) {
            pStyleDef->LifeMin = 0.5f;
            pStyleDef->LifeMax = 3.0f;
            pStyleDef->AlphaFade = VN_VPARTICLE_FADE_OUTIN;
            pStyleDef->ScalePerS = VnVector4(0.5f, -0.25f, 0.125f, 0.0f);
            pStyleDef->TexTilesDim = 4;
            pStyleDef->TexTilesMode = VN_VPARTICLE_TILES_ANIMATE;
        }
        auto* pStyle = static_cast<VnSgVParticleStyleStandard*>(Make(pStyleDef, pEmitter));
        pStyle->RebindRenderBuffer();
        for (uint32_t uiDone = 0; uiDone < uiParticles; uiDone += 1000)
            pStyle->SpawnParticles(std::min(1000u, uiParticles - uiDone), pEmitter, 0.016f);
        if (pSecondDef) {
            auto* pSecond = static_cast<VnSgVParticleStyleStandard*>(Make(pSecondDef, pEmitter));
            pSecond->RebindRenderBuffer();
            pSecond->SpawnParticles(4001, pEmitter, 0.016f);
        }
        if (bForces) {
            auto* pPoint = new VnDefVParticleForcePointNode();
            pPoint->FalloffDistance = 30.0f;
            Make(pPoint, m_pSystem);
            auto* pFunnel = new VnDefVParticleForceFunnelNode();
            pFunnel->FalloffDistance = 40.0f;
            pFunnel->TwistMul = 0.5f;
            Make(pFunnel, m_pSystem);
        }
        m_camera.vRight = VnVector4(1, 0, 0, 0);
        m_camera.vUp = VnVector4(0, 1, 0, 0);
        m_camera.vForward = VnVector4(0, 0, 1, 0);
    }
    ~VnBenchBufferedScene()
    {
        VnTestTakeApart(m_nodes);
        VnSeams::ResetAll();
        VnTestRegistryEnd(m_app.get());
        if (m_pDevice) VnMeshBuffers::SetDevice(nullptr);
    }

    void Frame()
    {
        Simulate();
        Build();
    }
    void Simulate()
    {
        VnVParticleManager::GetInstance()->Update();
        m_pSystem->Simulate(0.016f);
    }
    void Build()
    {
        // With a device the camera turns a little every fourth frame, so the
        // corner normals are written anew now and then.
        if (m_pDevice && (++m_uiBuilds & 3) == 0) {
            const float c = std::cos(0.01f * static_cast<float>(m_uiBuilds));
            const float s = std::sin(0.01f * static_cast<float>(m_uiBuilds));
            m_camera.vRight = VnVector4(c, 0, -s, 0);
            m_camera.vForward = VnVector4(s, 0, c, 0);
        }
        m_pSystem->RenderWith(m_camera, nullptr, 0);
    }
    uint32_t Count() const { return m_pSystem->GetParticleCount(); }

    // FNV-1a over bytes.
    static void Mix(uint64_t& h, const void* p, size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    }
    // Every live particle of every set, each stream by its role (so a pass
    // that swaps streams instead of copying leaves the same print), with the
    // counts and the system's bounds. The two scratch streams are working
    // storage, not records: a frame whose quads go straight into the
    // vertices leaves no quad matrices behind, so they are left out.
    uint64_t RecordsFingerprint() const
    {
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint32_t c = 0; c < VN_VPARTICLE_CLASS_COUNT; ++c)
            for (const auto& pBuffer : m_pSystem->GetBuffers(c))
                for (uint32_t s = 0; s < pBuffer->GetSimulatorCount(); ++s) {
                    const VParticleStyleSimulator* pSim = pBuffer->GetSimulator(s);
                    const uint32_t n = pSim->GetCount();
                    Mix(h, &n, sizeof n);
                    for (uint32_t uiRole = 0; uiRole < pSim->m_StreamIndex.size(); ++uiRole) {
                        if (uiRole == VP_STREAM_SCRATCH_A || uiRole == VP_STREAM_SCRATCH_B) continue;
                        if (const VnVector4* p = pSim->Stream(uiRole)) Mix(h, p, n * sizeof(VnVector4));
                    }
                }
        Mix(h, &m_pSystem->m_ParticleBounds, sizeof(m_pSystem->m_ParticleBounds));
        return h;
    }
    // What the last build left in every batch entity: shown or not, the
    // section's box and render list, the batch's counts, and the written
    // vertices of every stream.
    uint64_t VerticesFingerprint() const
    {
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint32_t c = 0; c < VN_VPARTICLE_CLASS_COUNT; ++c)
            for (const auto& pBuffer : m_pSystem->GetBuffers(c)) {
                VnVParticleBufferedEntityBatch& rPool = pBuffer->GetBatches();
                for (uint32_t i = 0; i < rPool.GetCount(); ++i) {
                    const uint32_t uiShown = rPool.GetInstance(i)->GetBaseFlags() & VN_BF_ACTIVE_RENDER;
                    Mix(h, &uiShown, sizeof uiShown);
                    const VnResEntity* pMesh = rPool.GetDefinition(i)->GetMesh();
                    if (!uiShown || !pMesh || pMesh->m_Sections.empty() || pMesh->m_Sections[0].m_Batches.empty())
                        continue;
                    const VnMeshSection& rSection = pMesh->m_Sections[0];
                    const VnMeshBatch& rBatch = rSection.m_Batches[0];
                    Mix(h, &rSection.m_vMin, sizeof(VnVector4));
                    Mix(h, &rSection.m_vMax, sizeof(VnVector4));
                    Mix(h, &rSection.m_uiListWord, sizeof rSection.m_uiListWord);
                    Mix(h, &rBatch.m_uiMaxIndex, sizeof rBatch.m_uiMaxIndex);
                    Mix(h, &rBatch.m_uiPrimitiveCount, sizeof rBatch.m_uiPrimitiveCount);
                    const uint32_t uiVertices = 2u * rBatch.m_uiPrimitiveCount;
                    // With a device, what its buffers hold of the written
                    // vertices and indices (what is drawn); else the streams.
                    const VnMeshBuffer* pVertices = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0);
                    const VnMeshBuffer* pIndices = pMesh->GetBufferRecord(VN_STREAM_INDEX, 0);
                    if (pVertices && pVertices->m_pBuffer && pVertices->m_uiInterleaved && pIndices &&
                        pIndices->m_pBuffer) {
                        Mix(h, pVertices->m_pBuffer->Bytes().data(), uiVertices * pVertices->m_uiStride);
                        Mix(h, pIndices->m_pBuffer->Bytes().data(), 3u * rBatch.m_uiPrimitiveCount * 2u);
                        continue;
                    }
                    for (uint32_t k = 0; k < VN_STREAM_INDEX; ++k)
                        for (uint32_t s = 0; s < pMesh->GetStreamCount(k); ++s)
                            Mix(h, pMesh->GetStreamData(k, s), uiVertices * VN_STREAM_ELEMENT_SIZE[k]);
                    Mix(h, pMesh->GetStreamData(VN_STREAM_INDEX, 0), 3u * rBatch.m_uiPrimitiveCount * 2u);
                }
            }
        return h;
    }

private:
    template <class TDef>
    VnSgNode* Make(TDef* pDef, VnSgNode* pParent)
    {
        return VnTestKeptInstance(m_nodes, pDef, pParent);
    }

    std::unique_ptr<VnGpuRecordingDevice> m_pDevice;
    std::unique_ptr<VnApplication> m_app;
    std::vector<VnNodeRef> m_nodes;
    VnSgVParticleSystemNode* m_pSystem = nullptr;
    VnVParticleCamera m_camera;
    uint32_t m_uiBuilds = 0;
};
