// Every program the generator can make compiles and links, under shader models 2 and 3.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/gpu/VnGpuGLProgram.h"
#include "host/gpu/VnGpuShaderCompiler.h"
#include "render/materials/VnShaderGenerator.h"
#include "tests/support/engine/VnTestShaderKeys.h"
#include "tests/support/host/VnTestGL.h"
#include "tests/support/host/VnTestShaderTexts.h"

namespace
{

// Compiles both stages of a text and links them; the reason of a failure in rsLog.
bool CompileAndLink(const std::string& sText, uint32_t uiModel, std::string& rsLog)
{
    VnGpuCompiledShader Vs;
    VnGpuCompiledShader Ps;
    // Both stages take the same model, and a value of 3 or more selects the 3.0 profiles. The
    // pixel stage is compiled only once the vertex stage has passed, so rsLog tells of the first
    // stage that failed.
    const char* pcVs = uiModel >= 3 ? "vs_3_0" : "vs_2_0";
    const char* pcPs = uiModel >= 3 ? "ps_3_0" : "ps_2_0";
    if (!VnGpuShaderCompiler::Compile(VnShaderTest::Source(VnGpuShaderStage::Vertex, sText, pcVs), Vs, rsLog))
        return false;
    if (!VnGpuShaderCompiler::Compile(VnShaderTest::Source(VnGpuShaderStage::Pixel, sText, pcPs), Ps, rsLog))
        return false;
    // The vertex GLSL is made from both compiled stages, so the link has to wait until the pixel
    // stage is compiled too. A program of 0 means the link failed.
    const uint32_t uiProgram = VnGpuGLLinkProgram(VnGpuShaderCompiler::VertexGlslFor(Vs, Ps), Ps.m_sGlsl, rsLog);
    if (!uiProgram) return false;
    // Only the success of the link matters, so the program is deleted at once and the sweep does
    // not pile up one per key and model.
    glDeleteProgram(uiProgram);
    return true;
}

std::string Describe(const VnShaderKey& rKey)
{
    char Text[128];
    // Eight 32-bit words in hex take at most 8 * 8 digits plus 7 underscores, 71 characters, so
    // the buffer never cuts a key short.
    std::snprintf(Text, sizeof(Text), "%x_%x_%x_%x_%x_%x_%x_%x", rKey.m_Words[0], rKey.m_Words[1], rKey.m_Words[2],
                  rKey.m_Words[3], rKey.m_Words[4], rKey.m_Words[5], rKey.m_Words[6], rKey.m_Words[7]);
    return Text;
}

class ShaderSweep : public VnTestGLContextFixture
{};

} // namespace

TEST_F(ShaderSweep, EveryProgramOfTheSweepCompilesAndLinks)
{
    const std::vector<VnShaderKey> Keys = VnShaderTestKeys::Sweep();
    size_t uiFailures = 0;
    for (uint32_t uiModel : {2u, 3u}) {
        VnShaderGenSettings Settings;
        Settings.m_uiShaderModel = uiModel;
        for (const VnShaderKey& rKey : Keys) {
            uint32_t uiUsage = 0;
            const char* pcText = VnBuildShaderText(rKey, Settings, uiUsage);
            // A key without any text ends the test here, while a failed compile or link below is
            // counted and the sweep goes on.
            ASSERT_NE(pcText, nullptr) << Describe(rKey);
            const std::string sText = pcText;
            std::string sLog;
            if (!CompileAndLink(sText, uiModel, sLog)) {
                ++uiFailures;
                // Only the first three failures print their key and log; later ones just raise the
                // count checked at the end.
                if (uiFailures < 4) ADD_FAILURE() << "model " << uiModel << " key " << Describe(rKey) << "\n" << sLog;
            }
        }
    }
    EXPECT_EQ(uiFailures, 0u);
}
