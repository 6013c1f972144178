// Both shaders of one text on a device: VS_main and PS_main compiled for model
// 3 (each stage with the other's macro, as the renderer compiles them) and
// made on the device. The caller owns what it gets back; on a failure, which
// names its stage and the compiler's message, it gets nothing.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/gpu/VnGpuDevice.h"

::testing::AssertionResult VnTestMakeShaderPair(VnGpuDevice& rDevice, const std::string& sText, VnGpuShader*& rpVs,
                                                VnGpuShader*& rpPs);
