// Real OpenGL for tests, on Mesa (its software rasteriser when headless). Mesa is
// a dependency of the build, so a machine where no context can be made fails
// these tests: they never skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/gpu/VnGpuGLDevice.h"

// An OpenGL device with the given present parameters, or of the given
// back-buffer size (A8R8G8B8), for fixtures that derive from another. Null,
// with a test failure naming the reason, when none can be made.
std::unique_ptr<VnGpuGLDevice> VnTestMakeGLDevice(const VnGpuPresentParameters& rParams);
std::unique_ptr<VnGpuGLDevice> VnTestMakeGLDevice(uint32_t uiWidth, uint32_t uiHeight);

// A test with an OpenGL device of the given back-buffer size (A8R8G8B8). Derived
// fixtures that override SetUp or TearDown call these first or last respectively.
class VnTestGLDeviceFixture : public ::testing::Test
{
protected:
    VnTestGLDeviceFixture(uint32_t uiWidth, uint32_t uiHeight) : m_uiWidth(uiWidth), m_uiHeight(uiHeight) {}
    // Makes m_pDevice, then runs the derived fixture's SetUpDevice; a failure to make it fails the test.
    void SetUp() override;
    // The derived fixture's own set-up, run only once the device stands.
    virtual void SetUpDevice() {}
    // Releases what Own kept, then the device.
    void TearDown() override;
    // Keeps a resource to release at the end of the test.
    template <class T>
    T* Own(T* p)
    {
        m_Owned.push_back(p);
        return p;
    }
    void ReleaseOwned();

    const uint32_t m_uiWidth;
    const uint32_t m_uiHeight;
    std::unique_ptr<VnGpuGLDevice> m_pDevice;
    std::vector<VnGpuResource*> m_Owned;
};

// Compiles VS_main and PS_main of a shader text for model 3 and binds them with
// the vertex declaration; then makes a float (A32B32G32R32F) render target of
// the given size and binds it with depth testing and culling off. What it makes
// goes to rOwned, to be released by the caller; rpTarget is the target's
// surface (the texture keeps it). A failure names its step.
::testing::AssertionResult VnTestBindShadersAndFloatTarget(VnGpuDevice& rDevice, const std::string& sText,
                                                           const VnGpuVertexElement* pDecl, uint32_t uiWidth,
                                                           uint32_t uiHeight, std::vector<VnGpuResource*>& rOwned,
                                                           VnGpuSurface*& rpTarget);

// A bare OpenGL 4.5 core context through EGL (surfaceless Mesa), for proving
// GLSL without the device. Made once per program and made current again on
// every call, as other tests may make their own current. False, with the reason
// in rsWhy, when it cannot be made.
bool VnTestMakeGLContextCurrent(std::string& rsWhy);

// The fixture of tests on the bare context: fails the test when it cannot be made.
class VnTestGLContextFixture : public ::testing::Test
{
protected:
    void SetUp() override;
};
