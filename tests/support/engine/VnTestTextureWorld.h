// The texture tests' world: a fresh registry with the core, platform,
// renderer-core and materials types, the texture manager made from it on a
// recording device behind the renderer's state cache (4096 x 4096 textures,
// no anisotropic magnification, detail level 3), and frame services the test
// moves by hand. The back buffer's size is the fixture's parameter.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "host/gpu/VnGpuRecordingDevice.h"
#include "platform/application/VnApplication.h"
#include "render/materials/VnTextureManager.h"
#include "tests/support/engine/VnTestFrameServices.h"

class VnTestTextureWorld : public ::testing::Test
{
protected:
    explicit VnTestTextureWorld(uint32_t uiBackBufferWidth, uint32_t uiBackBufferHeight)
        : m_uiBackBufferWidth(uiBackBufferWidth), m_uiBackBufferHeight(uiBackBufferHeight)
    {}
    void SetUp() override;
    void TearDown() override;

    const uint32_t m_uiBackBufferWidth;
    const uint32_t m_uiBackBufferHeight;
    std::unique_ptr<VnApplication> m_app;
    std::unique_ptr<VnGpuRecordingDevice> m_pDevice;
    VnTestFrameServices m_frame;
    VnTextureManager* m_pManager = nullptr;
};
