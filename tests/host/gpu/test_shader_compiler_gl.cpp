// The compiled GLSL runs on a real OpenGL 4.5 core context (Mesa's software rasteriser when headless) and
// gives Direct3D 9's results. The context here is a bare EGL one, so the compiler is proven on its own.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "host/gpu/VnGpuGLProgram.h"
#include "host/gpu/VnGpuShaderCompiler.h"
#include "tests/support/host/VnTestGL.h"
#include "tests/support/host/VnTestShaderTexts.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using namespace VnShaderTest;

namespace
{

struct Program
{
    GLuint m_uiProgram = 0;
    VnGpuCompiledShader m_Vs;
    VnGpuCompiledShader m_Ps;
    ~Program()
    {
        if (m_uiProgram) glDeleteProgram(m_uiProgram);
    }
};

// Compiles both stages from HLSL and links them as the device does; the log explains any failure.
bool Build(const VnGpuShaderSource& rVs, const VnGpuShaderSource& rPs, Program& rProgram, std::string& rsLog)
{
    if (!VnGpuShaderCompiler::Compile(rVs, rProgram.m_Vs, rsLog) ||
        !VnGpuShaderCompiler::Compile(rPs, rProgram.m_Ps, rsLog))
        return false;
    const std::string sVertexGlsl = VnGpuShaderCompiler::VertexGlslFor(rProgram.m_Vs, rProgram.m_Ps);
    rProgram.m_uiProgram = VnGpuGLLinkProgram(sVertexGlsl, rProgram.m_Ps.m_sGlsl, rsLog);
    if (!rProgram.m_uiProgram) rsLog += "\n" + sVertexGlsl + "\n" + rProgram.m_Ps.m_sGlsl;
    return rProgram.m_uiProgram != 0;
}

// A W x H float target drawn the way the device draws: D3D's top row at GL's row 0, half-pixel fix-up.
class Target
{
public:
    Target(int iWidth, int iHeight) : m_iWidth(iWidth), m_iHeight(iHeight)
    {
        glGenTextures(1, &m_uiTexture);
        glBindTexture(GL_TEXTURE_2D, m_uiTexture);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, iWidth, iHeight);
        glGenFramebuffers(1, &m_uiFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_uiFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_uiTexture, 0);
        glViewport(0, 0, iWidth, iHeight);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glGenBuffers(2, m_Constants.data());
        glGenVertexArrays(1, &m_uiVao);
        glGenBuffers(1, &m_uiVertices);
    }
    ~Target()
    {
        glDeleteBuffers(1, &m_uiVertices);
        glDeleteVertexArrays(1, &m_uiVao);
        glDeleteBuffers(2, m_Constants.data());
        glDeleteFramebuffers(1, &m_uiFramebuffer);
        glDeleteTextures(1, &m_uiTexture);
    }

    // Register file of a stage: float4 per register, bound whole.
    void SetConstants(uint32_t uiBinding, const std::vector<std::array<float, 4>>& rRegisters)
    {
        std::vector<std::array<float, 4>> File(256, std::array<float, 4>{0, 0, 0, 0});
        std::copy(rRegisters.begin(), rRegisters.end(), File.begin());
        glBindBuffer(GL_UNIFORM_BUFFER, m_Constants[uiBinding]);
        glBufferData(GL_UNIFORM_BUFFER, File.size() * 16, File.data(), GL_STATIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, uiBinding, m_Constants[uiBinding]);
    }

    // Draws a triangle strip whose vertices hold, per usage, four floats in the order of `Usages`.
    void Draw(const Program& rProgram, const std::vector<VnGpuShaderUsage>& rUsages, const std::vector<float>& rData)
    {
        glUseProgram(rProgram.m_uiProgram);
        const float Fix[4] = {1.0f, -1.0f, 1.0f / m_iWidth, 1.0f / m_iHeight};
        glUniform4fv(VnGpuShaderCompiler::kPositionFixupLocation, 1, Fix);
        glBindVertexArray(m_uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, m_uiVertices);
        glBufferData(GL_ARRAY_BUFFER, rData.size() * sizeof(float), rData.data(), GL_STATIC_DRAW);
        const GLsizei iStride = static_cast<GLsizei>(rUsages.size() * 16);
        for (const VnGpuShaderInput& rInput : rProgram.m_Vs.m_Reflection.m_Inputs) {
            for (size_t i = 0; i < rUsages.size(); ++i) {
                if (rUsages[i] != rInput.m_eUsage) continue;
                glEnableVertexAttribArray(rInput.m_uiLocation);
                glVertexAttribPointer(rInput.m_uiLocation, 4, GL_FLOAT, GL_FALSE, iStride,
                                      reinterpret_cast<const void*>(i * 16));
            }
        }
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(rData.size() / (rUsages.size() * 4)));
        glFinish();
    }

    // Pixel (x, y) counted from D3D's top-left.
    std::array<float, 4> Read(int iX, int iY) const
    {
        std::array<float, 4> Pixel{};
        glReadPixels(iX, iY, 1, 1, GL_RGBA, GL_FLOAT, Pixel.data());
        return Pixel;
    }

private:
    int m_iWidth;
    int m_iHeight;
    GLuint m_uiTexture = 0;
    GLuint m_uiFramebuffer = 0;
    GLuint m_uiVao = 0;
    GLuint m_uiVertices = 0;
    std::array<GLuint, 2> m_Constants{};
};

// A full-target quad in clip space as a strip.
std::vector<float> ClipQuad() { return {-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1}; }

class ShaderCompilerGl : public VnTestGLContextFixture
{};

const char* const kPassVs = R"(
float4 VS_main(float4 p : POSITION) : POSITION { return p; }
)";

} // namespace

// Every representative program links with its partner stage in both shader models.
TEST_F(ShaderCompilerGl, RepresentativeProgramsLink)
{
    const struct
    {
        const char* m_pszName;
        const char* m_pszBody;
        const char* m_pszVs;
        const char* m_pszPs;
    } kPairs[] = {
        {"Lit", kLitBody, "vs_2_0", "ps_2_0"},
        {"Lit", kLitBody, "vs_3_0", "ps_3_0"},
        {"SkinShadow", kSkinShadowBody, "vs_3_0", "ps_3_0"},
        {"SkinShadow", kSkinShadowBody, "vs_2_0", "ps_3_0"},
        {"Blit", kBlitBody, "vs_2_0", "ps_2_0"},
        {"Legacy", kLegacyBody, "vs_2_0", "ps_2_0"},
        {"Intrinsics", kIntrinsicsBody, "vs_3_0", "ps_3_0"},
    };
    for (const auto& rPair : kPairs) {
        const std::string sText = std::string(kHeader) + rPair.m_pszBody;
        Program Prog;
        std::string sLog;
        EXPECT_TRUE(Build(Source(VnGpuShaderStage::Vertex, sText, rPair.m_pszVs),
                          Source(VnGpuShaderStage::Pixel, sText, rPair.m_pszPs), Prog, sLog))
            << rPair.m_pszName << " " << rPair.m_pszVs << "/" << rPair.m_pszPs << ": " << sLog;
    }
}

// Attaches colour targets 1..n beside the target's own, all W x H floats.
class ExtraTargets
{
public:
    ExtraTargets(int iCount, int iWidth, int iHeight) : m_Textures(iCount)
    {
        glGenTextures(iCount, m_Textures.data());
        std::vector<GLenum> Buffers = {GL_COLOR_ATTACHMENT0};
        for (int i = 0; i < iCount; ++i) {
            glBindTexture(GL_TEXTURE_2D, m_Textures[i]);
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, iWidth, iHeight);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1 + i, GL_TEXTURE_2D, m_Textures[i], 0);
            Buffers.push_back(GL_COLOR_ATTACHMENT1 + i);
        }
        glDrawBuffers(static_cast<GLsizei>(Buffers.size()), Buffers.data());
    }
    ~ExtraTargets()
    {
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glDeleteTextures(static_cast<GLsizei>(m_Textures.size()), m_Textures.data());
    }

private:
    std::vector<GLuint> m_Textures;
};

std::array<float, 4> ReadTarget(const Target& rTarget, int iAttachment, int iX, int iY)
{
    glReadBuffer(GL_COLOR_ATTACHMENT0 + iAttachment);
    return rTarget.Read(iX, iY);
}

// Constants read the register file as D3D reads it: mul(v, M) with a row vector for both packings (without a
// keyword the registers hold the matrix's columns, with row_major its rows), names aliasing registers of
// another constant, constants declared out of register order, partial registers, arrays read by a computed
// index (the bone palette).
TEST_F(ShaderCompilerGl, ConstantsReadTheRegisterFileAsD3DDoes)
{
    const char* pszPs = R"(
float4x4 Packed : register(c0);
row_major float4x4 Rows : register(c4);
float4 V : register(c8);
float4 Row1 : register(c5);
float3 Eye : register(c9);
float Scale : register(c10);
float Weights[3] : register(c11);
float4x4 Bones[3] : register(c20);
float3x3 Rot : register(c14);
float4 Index : register(c17);
struct O { float4 a : COLOR0; float4 b : COLOR1; float4 c : COLOR2; float4 d : COLOR3; };
O PS_main()
{
  O o;
  o.a = mul(V, Packed);
  o.b = MulRowMajor(V, Rows);
  o.c = Row1 + float4(Eye, Scale) + Weights[(int)Index.x];
  o.d = mul(V, Bones[(int)Index.y]) + float4(mul(V.xyz, Rot), 0);
  return o;
}
)";
    std::vector<std::array<float, 4>> R(32);
    for (int k = 0; k < 32; ++k)
        for (int i = 0; i < 4; ++i) R[k][i] = (k * 4 + i) * 0.01f - 0.5f;
    R[8] = {0.5f, -1.0f, 2.0f, 0.25f};
    R[17] = {2.0f, 1.0f, 0.0f, 0.0f};
    const auto& V = R[8];
    auto Dot = [](const std::array<float, 4>& a, const std::array<float, 4>& b, int n) {
        float f = 0;
        for (int i = 0; i < n; ++i) f += a[i] * b[i];
        return f;
    };
    std::array<float, 4> A{}, B{}, C{}, D{};
    for (int c = 0; c < 4; ++c) {
        A[c] = Dot(V, R[c], 4);
        for (int r = 0; r < 4; ++r) B[c] += V[r] * R[4 + r][c];
        C[c] = R[5][c] + (c < 3 ? R[9][c] : R[10][0]) + R[11 + 2][0];
        D[c] = Dot(V, R[20 + 4 * 1 + c], 4) + (c < 3 ? Dot(V, R[14 + c], 3) : 0.0f);
    }

    Program Prog;
    std::string sLog;
    std::string sPs = "#define MulRowMajor(a, b) mul(a, b)\n";
    sPs += pszPs;
    ASSERT_TRUE(Build(Source(VnGpuShaderStage::Vertex, kPassVs, "vs_3_0"),
                      Source(VnGpuShaderStage::Pixel, sPs, "ps_3_0"), Prog, sLog))
        << sLog;
    EXPECT_EQ(Prog.m_Ps.m_Reflection.m_iHighestConstantRegister, 31);
    EXPECT_EQ(Prog.m_Ps.m_Reflection.m_uiConstantBlockSize, 32u * 16u);
    Target Rt(2, 2);
    ExtraTargets Extra(3, 2, 2);
    Rt.SetConstants(VnGpuShaderCompiler::kPixelConstantBinding, R);
    Rt.Draw(Prog, {VnGpuShaderUsage::Position}, ClipQuad());
    const std::array<float, 4>* const pExpected[] = {&A, &B, &C, &D};
    for (int t = 0; t < 4; ++t) {
        const std::array<float, 4> Got = ReadTarget(Rt, t, 1, 1);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(Got[c], (*pExpected[t])[c], 1e-5) << "target " << t << " component " << c;
    }
}

// A screen-space quad placed the D3D 9 way (edges on -0.5) maps texels to pixels one to one even with linear
// filtering, and VPOS reads integer pixel positions from the top-left.
TEST_F(ShaderCompilerGl, HalfPixelConventionAndVPos)
{
    const char* pszText = R"(
float4 m_ViewportData : register(c0);
struct O { float4 p : POSITION; float2 uv : TEXCOORD0; };
#ifndef NO_VS
O VS_main(float4 p : POSITION, float4 uv : TEXCOORD0)
{
  O o;
  o.p = float4(p.x * m_ViewportData.z - m_ViewportData.x, p.y * m_ViewportData.w - m_ViewportData.y, 0, 1);
  o.uv = uv.xy;
  return o;
}
#endif
#ifndef NO_PS
sampler2D Source : register(s0);
struct P { float4 c : COLOR0; float4 pos : COLOR1; };
P PS_main(O In, float2 vPos : VPOS) { P o; o.c = tex2D(Source, In.uv); o.pos = float4(vPos, 0, 1); return o; }
#endif
)";
    const int W = 4;
    const int H = 3;
    Program Prog;
    std::string sLog;
    ASSERT_TRUE(Build(Source(VnGpuShaderStage::Vertex, pszText, "vs_3_0"),
                      Source(VnGpuShaderStage::Pixel, pszText, "ps_3_0"), Prog, sLog))
        << sLog;
    ASSERT_TRUE(Prog.m_Ps.m_Reflection.m_bUsesVPos);

    // Texel (x, y) of the source holds (x, y, 10 + x, 1), stored top row first.
    std::vector<float> Texels;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) Texels.insert(Texels.end(), {float(x), float(y), float(10 + x), 1.0f});
    GLuint uiTexture = 0;
    glGenTextures(1, &uiTexture);
    glActiveTexture(GL_TEXTURE0 + Prog.m_Ps.m_Reflection.m_Samplers.at(0).m_uiRegister);
    glBindTexture(GL_TEXTURE_2D, uiTexture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, W, H);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_FLOAT, Texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    Target Rt(W, H);
    GLuint uiSecond = 0;
    glGenTextures(1, &uiSecond);
    glBindTexture(GL_TEXTURE_2D, uiSecond);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, W, H);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, uiSecond, 0);
    const GLenum Buffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, Buffers);
    glBindTexture(GL_TEXTURE_2D, uiTexture);
    Rt.SetConstants(VnGpuShaderCompiler::kVertexConstantBinding, {{1.0f, -1.0f, 2.0f / W, -2.0f / H}});
    const float L = -0.5f;
    const float R = W - 0.5f;
    const float T = -0.5f;
    const float B = H - 0.5f;
    Rt.Draw(Prog, {VnGpuShaderUsage::Position, VnGpuShaderUsage::TexCoord},
            {L, T, 0, 1, 0, 0, 0, 0, R, T, 0, 1, 1, 0, 0, 0, L, B, 0, 1, 0, 1, 0, 0, R, B, 0, 1, 1, 1, 0, 0});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            const std::array<float, 4> Colour = Rt.Read(x, y);
            EXPECT_NEAR(Colour[0], x, 1e-3) << x << "," << y;
            EXPECT_NEAR(Colour[1], y, 1e-3) << x << "," << y;
            EXPECT_NEAR(Colour[2], 10 + x, 1e-3) << x << "," << y;
            glReadBuffer(GL_COLOR_ATTACHMENT1);
            const std::array<float, 4> Pos = Rt.Read(x, y);
            EXPECT_FLOAT_EQ(Pos[0], x);
            EXPECT_FLOAT_EQ(Pos[1], y);
        }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glDeleteTextures(1, &uiSecond);
    glDeleteTextures(1, &uiTexture);
}

// Values cross between stages compiled apart by semantic; the colour byte swizzle, shader model 2's colour
// saturation and a scalar colour output give D3D's numbers.
TEST_F(ShaderCompilerGl, VaryingsSwizzleAndSaturation)
{
    const std::string sVs = R"(
float4 K : register(c4);
struct O { float4 p : POSITION; float2 a : TEXCOORD5; float4 c : COLOR1; float3 b : TEXCOORD0; };
O VS_main(float4 p : POSITION) { O o; o.p = p; o.a = K.xy; o.c = K * 4; o.b = K.zyx; return o; })";
    const std::string sPs = R"(
struct O { float4 x : COLOR0; float4 y : COLOR1; float4 z : COLOR2; float w : COLOR3; };
O PS_main(float3 b : TEXCOORD0, float4 c : COLOR1, float4 a : TEXCOORD5)
{
  O o;
  o.x = float4(b, 0) + float4(0, 0, 0, a.x);
  o.y = c;
  o.z = D3DCOLORtoUBYTE4(float4(b, a.y));
  o.w = a.y;
  return o;
})";
    const std::array<float, 4> K = {0.2f, 0.4f, 0.6f, 0.1f};
    for (const char* pszProfile : {"vs_2_0", "vs_3_0"}) {
        Program Prog;
        std::string sLog;
        ASSERT_TRUE(Build(Source(VnGpuShaderStage::Vertex, sVs, pszProfile),
                          Source(VnGpuShaderStage::Pixel, sPs, "ps_3_0"), Prog, sLog))
            << sLog;
        Target Rt(2, 2);
        ExtraTargets Extra(3, 2, 2);
        Rt.SetConstants(VnGpuShaderCompiler::kVertexConstantBinding, {{}, {}, {}, {}, K});
        Rt.Draw(Prog, {VnGpuShaderUsage::Position}, ClipQuad());

        const std::array<float, 4> X = ReadTarget(Rt, 0, 0, 0);
        EXPECT_NEAR(X[0], K[2], 1e-6);
        EXPECT_NEAR(X[1], K[1], 1e-6);
        EXPECT_NEAR(X[2], K[0], 1e-6);
        EXPECT_NEAR(X[3], K[0], 1e-6);
        const std::array<float, 4> Y = ReadTarget(Rt, 1, 0, 0);
        const bool bSm2 = std::strcmp(pszProfile, "vs_2_0") == 0;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(Y[i], bSm2 ? std::min(K[i] * 4, 1.0f) : K[i] * 4, 1e-5) << pszProfile << " " << i;
        // (b, a.y) = (0.6, 0.4, 0.2, 0.4) swizzled to zyxw and scaled to bytes.
        EXPECT_EQ(ReadTarget(Rt, 2, 0, 0), (std::array<float, 4>{51.0f, 102.0f, 153.0f, 102.0f}));
        // A scalar colour fills every channel.
        const std::array<float, 4> W = ReadTarget(Rt, 3, 0, 0);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(W[i], K[1], 1e-6) << i;
    }
}

// D3D lets a pixel shader read a varying the vertex shader does not write. One linked program needs the
// vertex text made for the pair; separable programs in a pipeline take the texts as they are.
TEST_F(ShaderCompilerGl, PixelReadsAVaryingTheVertexStageLacks)
{
    const VnGpuShaderSource Vs = Source(VnGpuShaderStage::Vertex, R"(
struct O { float4 p : POSITION; float4 t : TEXCOORD0; };
O VS_main(float4 p : POSITION) { O o; o.p = p; o.t = float4(0.25, 0.5, 0.75, 1); return o; })",
                                        "vs_3_0");
    const VnGpuShaderSource Ps = Source(VnGpuShaderStage::Pixel, R"(
float4 PS_main(float4 t : TEXCOORD0, float4 u : TEXCOORD3) : COLOR { return t + u * 0; })",
                                        "ps_3_0");
    Program Linked;
    std::string sLog;
    ASSERT_TRUE(Build(Vs, Ps, Linked, sLog)) << sLog;
    EXPECT_EQ(Linked.m_Vs.m_Reflection.m_Varyings, std::vector<uint32_t>{0});
    EXPECT_EQ(Linked.m_Ps.m_Reflection.m_Varyings, (std::vector<uint32_t>{0, 3}));
    {
        Target Rt(2, 2);
        Rt.Draw(Linked, {VnGpuShaderUsage::Position}, ClipQuad());
        EXPECT_EQ(Rt.Read(0, 0), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    }

    std::string sErrors;
    const char* pszVs = Linked.m_Vs.m_sGlsl.c_str();
    const char* pszPs = Linked.m_Ps.m_sGlsl.c_str();
    const GLuint uiVs = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &pszVs);
    const GLuint uiPs = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &pszPs);
    for (GLuint uiProgram : {uiVs, uiPs}) {
        GLint iOk = 0;
        glGetProgramiv(uiProgram, GL_LINK_STATUS, &iOk);
        char Log[2048] = {};
        glGetProgramInfoLog(uiProgram, sizeof(Log), nullptr, Log);
        EXPECT_TRUE(iOk) << Log;
    }
    GLuint uiPipeline = 0;
    glGenProgramPipelines(1, &uiPipeline);
    glUseProgramStages(uiPipeline, GL_VERTEX_SHADER_BIT, uiVs);
    glUseProgramStages(uiPipeline, GL_FRAGMENT_SHADER_BIT, uiPs);
    Program Empty;
    Empty.m_Vs = Linked.m_Vs;
    {
        Target Rt(2, 2);
        glBindProgramPipeline(uiPipeline);
        const float Fix[4] = {1.0f, -1.0f, 0.5f, 0.5f};
        glProgramUniform4fv(uiVs, VnGpuShaderCompiler::kPositionFixupLocation, 1, Fix);
        Rt.Draw(Empty, {VnGpuShaderUsage::Position}, ClipQuad());
        EXPECT_EQ(Rt.Read(1, 1), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
        glBindProgramPipeline(0);
    }
    glDeleteProgramPipelines(1, &uiPipeline);
    glDeleteProgram(uiVs);
    glDeleteProgram(uiPs);
}

// With the fix-up flipping (s = -1), an edge that lands exactly on D3D pixel centres keeps D3D's top-left
// rule: a quad over the lower right quarter of an 8 x 4 target covers rows 2 and 3, columns 4 to 7.
TEST_F(ShaderCompilerGl, EdgesOnPixelCentresFollowTheTopLeftRule)
{
    Program Prog;
    std::string sLog;
    ASSERT_TRUE(Build(Source(VnGpuShaderStage::Vertex, kPassVs, "vs_3_0"),
                      Source(VnGpuShaderStage::Pixel, "float4 PS_main() : COLOR { return 1; }", "ps_3_0"), Prog, sLog))
        << sLog;
    Target Rt(8, 4);
    Rt.Draw(Prog, {VnGpuShaderUsage::Position}, {0, 0, 0, 1, 1, 0, 0, 1, 0, -1, 0, 1, 1, -1, 0, 1});
    std::string sPicture;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) sPicture += Rt.Read(x, y)[3] != 0 ? '#' : '.';
        sPicture += '\n';
    }
    EXPECT_EQ(sPicture, "........\n........\n....####\n....####\n");
}
