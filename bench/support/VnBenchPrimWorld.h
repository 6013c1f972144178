// The drawing aids without a window, for the benchmarks that draw through
// the primitive manager. Header only, so the instruction-count drivers take
// it without the benchmark support library.
#pragma once

#include <memory>

#include "core/VnCoreTypes.h"
#include "core/seams/VnSeams.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

// The core, platform, render core, material, scene and debug-draw types, in
// the order the application registers them.
inline void VnBenchRegisterRenderTypes()
{
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
    VnRegisterRenderCoreTypes();
    VnRegisterRenderMaterialsTypes();
    VnRegisterRenderSceneTypes();
    VnRegisterRenderDebugDrawTypes();
}

// Those types (and, through pRegisterMore, a family above them) instantiated,
// the material manager and the primitive manager opened (without a window the
// primitive manager's flush hands nothing to a device). Taken down, with the
// registry, when it goes.
class VnBenchPrimWorld
{
public:
    explicit VnBenchPrimWorld(void (*pRegisterMore)() = nullptr)
    {
        VnTestRegistryBegin();
        m_app = std::make_unique<VnApplication>();
        VnBenchRegisterRenderTypes();
        if (pRegisterMore) pRegisterMore();
        m_app->InstantiateTypes();
        m_pMaterials = VnMaterialManagerBase::GetInstance();
        m_pMaterials->OnInit();
        m_pPrims = VnPrimManager::GetInstance();
        m_pPrims->OnInit();
        m_pPrims->Open();
    }
    ~VnBenchPrimWorld()
    {
        VnSeams::ResetAll();
        m_app->GetUpdateList().Free();
        m_app->GetFrameFlipList().Free();
        m_app->GetRenderList().Free();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
    }
    VnBenchPrimWorld(const VnBenchPrimWorld&) = delete;
    VnBenchPrimWorld& operator=(const VnBenchPrimWorld&) = delete;

    std::unique_ptr<VnApplication> m_app;
    VnMaterialManagerBase* m_pMaterials = nullptr;
    VnPrimManager* m_pPrims = nullptr;
};
