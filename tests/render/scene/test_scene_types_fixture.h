// The registry with the core, renderer-core and scene types, instantiated by an
// application. Derived fixtures call SetUp first and TearDown last, after
// dropping the nodes they hold.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnResTexture.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

void VnRegisterCoreTypes();

// A texture resource of the given size (no pixels: nothing is uploaded here).
inline VnResTexture* SizedTextureResource(uint16_t uiWidth, uint16_t uiHeight)
{
    auto* pTexture = new VnResTexture();
    pTexture->m_uiWidth = uiWidth;
    pTexture->m_uiHeight = uiHeight;
    return pTexture;
}

class SceneTypesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(VnTestStartTypes(m_app, {VnRegisterCoreTypes, VnRegisterRenderCoreTypes, VnRegisterRenderSceneTypes}),
                  0);
    }
    void TearDown() override
    {
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
    }

    std::unique_ptr<VnApplication> m_app;
};
