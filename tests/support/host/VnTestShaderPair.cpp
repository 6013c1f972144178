/*
 * Compiles both stages of one text before it makes either device object, so a compile error leaves
 * nothing to release. The device objects follow, vertex first, and a failure at any step leaves
 * both of the caller's pointers null.
 */
#include "tests/support/host/VnTestShaderPair.h"

#include "host/gpu/VnGpuShaderCompiler.h"
#include "tests/support/host/VnTestShaderTexts.h"

::testing::AssertionResult VnTestMakeShaderPair(VnGpuDevice& rDevice, const std::string& sText, VnGpuShader*& rpVs,
                                                VnGpuShader*& rpPs)
{
    rpVs = rpPs = nullptr;
    VnGpuCompiledShader vs, ps;
    std::string sErrors;
    if (!VnGpuShaderCompiler::Compile(VnShaderTest::Source(VnGpuShaderStage::Vertex, sText, "vs_3_0"), vs, sErrors))
        return ::testing::AssertionFailure() << "vertex shader: " << sErrors;
    if (!VnGpuShaderCompiler::Compile(VnShaderTest::Source(VnGpuShaderStage::Pixel, sText, "ps_3_0"), ps, sErrors))
        return ::testing::AssertionFailure() << "pixel shader: " << sErrors;
    if (rDevice.CreateVertexShader(vs, &rpVs) != VnGpu_OK) {
        // The call was handed the caller's own pointer, so it is nulled again whatever the failed
        // call left there.
        rpVs = nullptr;
        return ::testing::AssertionFailure() << "CreateVertexShader";
    }
    if (rDevice.CreatePixelShader(ps, &rpPs) != VnGpu_OK) {
        // The vertex shader already exists at this point and the caller is to get nothing, so it
        // is released before its pointer is cleared.
        rpVs->Release();
        rpVs = rpPs = nullptr;
        return ::testing::AssertionFailure() << "CreatePixelShader";
    }
    return ::testing::AssertionSuccess();
}
