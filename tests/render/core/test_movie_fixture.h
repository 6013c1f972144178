// A fresh registry with the core, platform and renderer-core types and the
// application's managers made from it, for the movie and type tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/object/VnTypeRecord.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

void VnRegisterCoreTypes();

namespace vnmovietest
{
class RegistryTest : public ::testing::Test
{
protected:
    // Types a test adds before the managers are made.
    virtual void AddTestTypes() {}
    void SetUp() override
    {
        ASSERT_GT(VnTestStartTypes(m_app, {VnRegisterCoreTypes, VnRegisterRenderCoreTypes, [this] { AddTestTypes(); }}),
                  0);
    }
    void TearDown() override
    {
        m_app->GetUpdateList().Free();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
    }

    std::unique_ptr<VnApplication> m_app;
};
} // namespace vnmovietest
