// A window the window manager makes, as the device window it is, and render targets it can draw into: the render
// core's tests set its target, present window or viewport through them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/object/VnNodeRef.h"
#include "host/gpu/VnGpuDevice.h"
#include "render/core/VnWindowManager.h"
#include "tests/support/engine/VnTestRenderSeams.h"

// A new window of the manager, held by ref; null, and a failure, when it is not a device window.
inline VnDeviceWindowNode* VnTestNewDeviceWindow(VnWindowManager& manager, VnNodeRef& ref)
{
    manager.NewWindow(ref);
    auto* pWindow = dynamic_cast<VnDeviceWindowNode*>(ref.Get());
    EXPECT_NE(pWindow, nullptr);
    return pWindow;
}

// Two render targets of the device known to the texture services as textures: a cube of side uiCube ("Cube") and a
// texture of three levels, uiWidth x uiHeight at the first ("Mips").
struct VnTestCubeAndMips
{
    VnGpuCubeTexture* pCube = nullptr;
    VnGpuTexture* pMips = nullptr;
    VnTNodeRef<VnTestTexture> cube, mips;
};

// Call with ASSERT_NO_FATAL_FAILURE.
inline void VnTestMakeCubeAndMips(VnGpuDevice& device, VnTestTextureServices& textures, uint32_t uiCube,
                                  uint32_t uiWidth, uint32_t uiHeight, VnTestCubeAndMips& out)
{
    ASSERT_EQ(
        device.CreateCubeTexture(uiCube, 1, VnGpuUsage_RenderTarget, VnGpuFmt_A8R8G8B8, VnGpuPool_Default, &out.pCube),
        VnGpu_OK);
    ASSERT_EQ(device.CreateTexture(uiWidth, uiHeight, 3, VnGpuUsage_RenderTarget, VnGpuFmt_A8R8G8B8, VnGpuPool_Default,
                                   &out.pMips),
              VnGpu_OK);
    textures.SurfacesFromDeviceTextures();
    out.cube = textures.MakeTexture("Cube", uiCube, uiCube);
    out.cube->m_uiResourceFlags = VN_TEXTURE_RES_CUBE;
    out.cube->m_pUser = out.pCube;
    out.mips = textures.MakeTexture("Mips", uiWidth, uiHeight);
    out.mips->m_pUser = out.pMips;
}
