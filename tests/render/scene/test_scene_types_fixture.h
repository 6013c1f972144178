// The registry with the core, renderer-core and scene types, instantiated by an
// application. Derived fixtures call TearDown last; the nodes kept in m_Nodes
// are dropped before the registry ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/object/VnNodeRef.h"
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
        SetUpScene();
    }
    // A derived fixture's own set-up, reached only once the types stand.
    virtual void SetUpScene() {}
    void TearDown() override
    {
        m_Nodes.clear();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
    }

    std::unique_ptr<VnApplication> m_app;
    std::vector<VnNodeRef> m_Nodes;
};
