// Buffered particles headless, as their benchmarks drive them: one system of
// kBenchBufferedParticles long-lived particles from one emitter and one
// standard style, optionally with two forces, simulated and written into
// their batch entities.
#pragma once

#include <memory>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/seams/VnSeams.h"
#include "particles/buffered/VParticleRenderBuffer.h"
#include "particles/buffered/VnParticlesBufferedTypes.h"
#include "particles/buffered/VnVParticleEmitterNode.h"
#include "particles/buffered/VnVParticleForces.h"
#include "particles/buffered/VnVParticleManager.h"
#include "particles/buffered/VnVParticleStyles.h"
#include "particles/buffered/VnVParticleSystemNode.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

inline constexpr uint32_t kBenchBufferedParticles = 200000;

class VnBenchBufferedScene
{
public:
    explicit VnBenchBufferedScene(bool bForces)
    {
        VnTestRegistryBegin();
        m_app = std::make_unique<VnApplication>();
        VnRegisterCoreTypes();
        VnRegisterPlatformTypes();
        VnRegisterRenderCoreTypes();
        VnRegisterRenderMaterialsTypes();
        VnRegisterRenderSceneTypes();
        VnRegisterRenderDebugDrawTypes();
        VnRegisterParticlesBufferedTypes();
        m_app->InstantiateTypes();
        VnVParticleManager::GetInstance()->RefillRandomTables();

        VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
        material->SetName("Dust");
        auto* pSystemDef = new VnDefVParticleSystemNode();
        pSystemDef->m_uiMaxParticles = kBenchBufferedParticles;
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
        auto* pStyle = static_cast<VnSgVParticleStyleStandard*>(Make(pStyleDef, pEmitter));
        pStyle->RebindRenderBuffer();
        for (uint32_t uiDone = 0; uiDone < kBenchBufferedParticles; uiDone += 1000)
            pStyle->SpawnParticles(1000, pEmitter, 0.016f);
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
        // Parents and children hold each other: clean every instance up (the
        // systems release their batch entities) and take the trees apart.
        for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
            if (auto* pSg = dynamic_cast<VnSgNode*>(it->Get())) pSg->Cleanup();
        for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
            if (auto* pSg = dynamic_cast<VnSgNode*>(it->Get())) pSg->Unlink(0, 0);
        m_nodes.clear();
        VnSeams::ResetAll();
        VnTestRegistryEnd(m_app.get());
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
    void Build() { m_pSystem->RenderWith(m_camera, nullptr, 0); }
    uint32_t Count() const { return m_pSystem->GetParticleCount(); }

private:
    template <class TDef>
    VnSgNode* Make(TDef* pDef, VnSgNode* pParent)
    {
        m_nodes.emplace_back(pDef);
        VnTNodeRef<VnSgNode> out;
        pDef->CreateInstance(out, 0, "Node", nullptr, 0);
        m_nodes.emplace_back(out.Get());
        out->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE | VN_BF_ACTIVE_RENDER);
        if (pParent) pParent->AddChild(out.Get());
        return out.Get();
    }

    std::unique_ptr<VnApplication> m_app;
    std::vector<VnNodeRef> m_nodes;
    VnSgVParticleSystemNode* m_pSystem = nullptr;
    VnVParticleCamera m_camera;
};
