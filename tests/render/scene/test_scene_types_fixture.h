// The registry with the core, renderer-core and scene types, instantiated by an
// application. Derived fixtures call SetUp first and TearDown last, after
// dropping the nodes they hold.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

void VnRegisterCoreTypes();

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
