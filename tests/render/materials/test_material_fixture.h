// The material tests' fresh registry with the material manager made from it
// and the stand-in material links of the test support installed.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "tests/support/engine/VnTestMaterialLinks.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestSeam.h"

namespace vnmattest
{
using FakeTexture = VnTestTexture;
using FakeProgram = VnTestProgram;
using FakeLinks = VnTestMaterialLinks;

class MaterialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(
            VnTestStartTypes(m_app, {VnRegisterCoreTypes, VnRegisterRenderCoreTypes, VnRegisterRenderMaterialsTypes}),
            0);
        m_links = std::make_unique<FakeLinks>();
        // Filled before the seam is installed, because the built-in materials and header layers
        // without a usable texture take this one.
        m_links->m_nullWhite = m_links->MakeTexture("VnT_NULL_WHITE", 0);
        m_linkSeam = std::make_unique<VnTestSeam<VnMaterialLinkServices>>(&VnSeams::SetMaterialLinks, m_links.get());
        m_pManager = VnMaterialManager::GetInstance();
        ASSERT_NE(nullptr, m_pManager);
    }
    void TearDown() override
    {
        m_app->GetUpdateList().Free();
        m_app->GetFrameFlipList().Free();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
        // The seam was built on a raw pointer to the links, so it has to go before them.
        m_linkSeam.reset();
        m_links.reset();
        VnSeams::ResetAll();
    }

    // A null name leaves the new material with whatever name CreateMaterial gave it.
    VnTNodeRef<VnDefMaterialNode> Make(const char* pcName = nullptr)
    {
        VnTNodeRef<VnDefMaterialNode> material;
        m_pManager->CreateMaterial(material);
        if (pcName) material->SetName(pcName);
        return material;
    }

    std::unique_ptr<VnApplication> m_app;
    std::unique_ptr<FakeLinks> m_links;
    std::unique_ptr<VnTestSeam<VnMaterialLinkServices>> m_linkSeam;
    VnMaterialManager* m_pManager = nullptr;
};
} // namespace vnmattest
