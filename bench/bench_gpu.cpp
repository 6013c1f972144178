// The OpenGL device's cost per draw against straight OpenGL 4.5 doing the same
// work with the same generated GLSL, in one process on the same driver: the
// same GL calls with the same sizes, in the order the device sends them.
//
// Each case draws 10,000 indexed draws a frame into a 1x1 target with
// zero-area triangles, so that rasterisation does not hide the layer; the
// layer's frame and raw OpenGL's frame alternate, each timed in CPU time of
// the calling thread. Before timing, one frame of the case is drawn by both
// into a 64x48 target with real triangles and the two images must be equal.
// Counters: layer_ms and raw_ms (median per frame), ratio (median of layer /
// raw over the pairs of frames), and the GL calls per draw of each
// (gl_per_draw_layer, gl_per_draw_raw). Run with repetitions on a busy machine.
//
// GL calls are counted by interposition, in this program only (the shared
// test header's wrappers take the place of the library's entry points for
// every call the device and the raw path make while drawing).
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/gpu/VnGpuGLDevice.h"
#include "host/gpu/VnGpuGLProgram.h"
#include "host/gpu/VnGpuShaderCompiler.h"

#include "tests/support/host/VnTestGLCallCount.h"
#include "tests/support/host/VnTestShaderTexts.h"

namespace
{

// Zero-area triangles when the scale (c5) is 0: every vertex lands on the offset.
const char* const s_pcShader = R"(
#ifndef NO_VS
row_major float4x4 g_Transform : register(c0);
float4 g_Offset : register(c4);
float4 g_Scale : register(c5);
struct VsOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VsOut VS_main(float4 pos : POSITION, float4 col : COLOR0, float2 uv : TEXCOORD0)
{
    VsOut o;
    o.pos = mul(pos * g_Scale, g_Transform) + g_Offset;
    o.col = col;
    o.uv = uv;
    return o;
}
#endif
#ifndef NO_PS
float4 g_Tint : register(c0);
sampler2D s_Texture : register(s0);
float4 PS_main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return col * g_Tint * tex2D(s_Texture, uv); }
#endif
)";

constexpr int kDraws = 10000;

// The driver allocates and copies buffer storage on many draws that change
// constants. glibc hands memory at the top of its heap back to the system and
// maps it again on the next allocation, so whichever side's storage lies at
// the top pays page faults on every draw: measured that way, the comparison
// shows where the heap happens to lie. Both sides run with the heap kept.
const bool s_bHeapKept = [] {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
}();

enum Case
{
    Case_DrawsOnly,
    Case_VertexConstant,
    Case_PixelConstant,
    Case_BothConstants,
    Case_TextureAndBlend,
    Case_Mix,
    Case_LongDraws,
};
const char* const s_apcCaseNames[] = {
    "draws only",
    "a vertex constant changes",
    "a pixel constant changes",
    "both constants change",
    "a texture and the blend switch change",
    "the benchmark's mix of constants, blend and cull",
    "draws only, 6,000 indices each",
};

struct Vertex
{
    float x, y, z;
    uint32_t uiColour;
    float u, v;
};
// A quad about 6 % of the target across.
const Vertex s_aQuad[4] = {{-0.06f, 0.06f, 0.5f, 0xFFFF8040u, 0.0f, 0.0f},
                           {0.06f, 0.06f, 0.5f, 0xFF40FF80u, 1.0f, 0.0f},
                           {-0.06f, -0.06f, 0.5f, 0xFF8040FFu, 0.0f, 1.0f},
                           {0.06f, -0.06f, 0.5f, 0xFFFFFFFFu, 1.0f, 1.0f}};
const uint32_t s_auiTexels[2] = {0xFFFFC080u, 0xFF80C0FFu}; // A8R8G8B8 of the two textures

std::vector<uint16_t> Indices(int iCount)
{
    static const uint16_t s_aQuadIndices[6] = {0, 1, 2, 2, 1, 3};
    std::vector<uint16_t> indices(static_cast<size_t>(iCount));
    for (int i = 0; i < iCount; ++i) indices[static_cast<size_t>(i)] = s_aQuadIndices[i % 6];
    return indices;
}

// What changes before draw i.
struct DrawValues
{
    float afOffset[4];
    float afTint[4];
    uint32_t uiTexture;
    bool bBlend;
    bool bCull;
};
DrawValues ValuesFor(int i)
{
    DrawValues v = {{(i % 100) * 0.018f - 0.9f, (i / 100) * 0.018f - 0.9f, 0.0f, 0.0f},
                    {(i & 7) / 7.0f, 1.0f, 0.5f, 1.0f},
                    static_cast<uint32_t>(i & 1),
                    (i & 1) != 0,
                    (i & 2) == 0};
    return v;
}
bool ChangesVertexConstant(int iCase)
{
    return iCase == Case_VertexConstant || iCase == Case_BothConstants || iCase == Case_Mix;
}
bool ChangesPixelConstant(int iCase)
{
    return iCase == Case_PixelConstant || iCase == Case_BothConstants || iCase == Case_Mix;
}

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool CompileShaders(VnGpuCompiledShader& rVs, VnGpuCompiledShader& rPs, std::string& rsError)
{
    VnGpuShaderSource vs, ps;
    vs.m_eStage = VnGpuShaderStage::Vertex;
    vs.m_sText = s_pcShader;
    vs.m_sEntry = "VS_main";
    vs.m_sProfile = "vs_3_0";
    vs.m_Macros = {{"NO_PS", ""}};
    ps = vs;
    ps.m_eStage = VnGpuShaderStage::Pixel;
    ps.m_sEntry = "PS_main";
    ps.m_sProfile = "ps_3_0";
    ps.m_Macros = {{"NO_VS", ""}};
    return VnGpuShaderCompiler::Compile(vs, rVs, rsError) && VnGpuShaderCompiler::Compile(ps, rPs, rsError);
}

const float s_afIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// ---------------------------------------------------------------- the layer

class LayerSide
{
public:
    ~LayerSide()
    {
        if (m_pDevice) m_pDevice->MakeCurrent();
        if (m_pBack) m_pBack->Release();
        for (VnGpuResource* p : m_Objects) p->Release();
    }

    bool Make(uint32_t uiW, uint32_t uiH, int iIndexCount, float fScale, std::string& rsError)
    {
        VnGpuPresentParameters params;
        params.m_uiBackBufferWidth = uiW;
        params.m_uiBackBufferHeight = uiH;
        params.m_bEnableAutoDepthStencil = false;
        params.m_uiPresentationInterval = VnGpuPresentInterval_Immediate;
        m_pDevice = VnGpuGLDevice::Create(params, nullptr, rsError);
        if (!m_pDevice) return false;
        VnGpuCompiledShader vs, ps;
        if (!CompileShaders(vs, ps, rsError)) return false;
        VnGpuGLDevice& rDevice = *m_pDevice;
        VnGpuShader *pVs = nullptr, *pPs = nullptr;
        rDevice.CreateVertexShader(vs, &pVs);
        rDevice.CreatePixelShader(ps, &pPs);
        const VnGpuVertexElement aDecl[] = {{0, 0, VnGpuDecl_Float3, 0, VnGpuDeclUsage_Position, 0},
                                            {0, 12, VnGpuDecl_D3DColor, 0, VnGpuDeclUsage_Color, 0},
                                            {0, 16, VnGpuDecl_Float2, 0, VnGpuDeclUsage_TexCoord, 0},
                                            VnGpuDeclEnd};
        VnGpuVertexDeclaration* pDecl = nullptr;
        rDevice.CreateVertexDeclaration(aDecl, &pDecl);
        const std::vector<uint16_t> indices = Indices(iIndexCount);
        VnGpuVertexBuffer* pVb = nullptr;
        VnGpuIndexBuffer* pIb = nullptr;
        rDevice.CreateVertexBuffer(sizeof s_aQuad, VnGpuUsage_WriteOnly, VnGpuPool_Managed, &pVb);
        rDevice.CreateIndexBuffer(static_cast<uint32_t>(indices.size() * 2), VnGpuUsage_WriteOnly, VnGpuFmt_Index16,
                                  VnGpuPool_Managed, &pIb);
        for (VnGpuTexture*& rpTexture : m_apTextures) {
            rDevice.CreateTexture(4, 4, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &rpTexture);
            if (!rpTexture) break;
            m_Objects.push_back(rpTexture);
        }
        m_Objects.insert(m_Objects.end(), {pVs, pPs, pDecl, pVb, pIb});
        if (!pVs || !pPs || !pDecl || !pVb || !pIb || m_Objects.size() != 7) {
            rsError = "the layer's draw state could not be made";
            return false;
        }
        void* p = nullptr;
        pVb->Lock(0, 0, &p, 0);
        std::memcpy(p, s_aQuad, sizeof s_aQuad);
        pVb->Unlock();
        pIb->Lock(0, 0, &p, 0);
        std::memcpy(p, indices.data(), indices.size() * 2);
        pIb->Unlock();
        for (int t = 0; t < 2; ++t) {
            VnGpuLockedRect locked;
            m_apTextures[t]->LockRect(0, &locked, nullptr, 0);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    std::memcpy(static_cast<uint8_t*>(locked.m_pBits) + y * locked.m_iPitch + x * 4, &s_auiTexels[t],
                                4);
                }
            }
            m_apTextures[t]->UnlockRect(0);
        }
        rDevice.SetVertexShader(pVs);
        rDevice.SetPixelShader(pPs);
        rDevice.SetVertexDeclaration(pDecl);
        rDevice.SetStreamSource(0, pVb, 0, sizeof(Vertex));
        rDevice.SetIndices(pIb);
        rDevice.SetTexture(0, m_apTextures[0]);
        const float afScale[4] = {fScale, fScale, 1.0f, 1.0f};
        const DrawValues first = ValuesFor(0);
        rDevice.SetVertexShaderConstantF(0, s_afIdentity, 4);
        rDevice.SetVertexShaderConstantF(4, first.afOffset, 1);
        rDevice.SetVertexShaderConstantF(5, afScale, 1);
        rDevice.SetPixelShaderConstantF(0, first.afTint, 1);
        m_iPrimitives = iIndexCount / 3;
        return rDevice.GetBackBuffer(&m_pBack) == VnGpu_OK;
    }

    // One frame; returns the GL calls made by its draws.
    uint64_t Frame(int iCase)
    {
        m_pDevice->MakeCurrent();
        // The renderer holds the device by its base class: the draws here go
        // through it too, so that the compiler cannot call the GL device's own.
        VnGpuDevice* pDevice = m_pDevice.get();
        benchmark::DoNotOptimize(pDevice);
        VnGpuDevice& rDevice = *pDevice;
        rDevice.Clear(0, nullptr, VnGpuClear_Target, 0xFF000000u, 1.0f, 0);
        const uint64_t uiCallsBefore = g_uiVnTestGLCalls;
        for (int i = 0; i < kDraws; ++i) {
            const DrawValues v = ValuesFor(i);
            if (ChangesVertexConstant(iCase)) rDevice.SetVertexShaderConstantF(4, v.afOffset, 1);
            if (ChangesPixelConstant(iCase)) rDevice.SetPixelShaderConstantF(0, v.afTint, 1);
            if (iCase == Case_TextureAndBlend) rDevice.SetTexture(0, m_apTextures[v.uiTexture]);
            if (iCase == Case_TextureAndBlend || iCase == Case_Mix) {
                rDevice.SetRenderState(VnGpuRS_AlphaBlendEnable, v.bBlend ? 1 : 0);
            }
            if (iCase == Case_Mix) rDevice.SetRenderState(VnGpuRS_CullMode, v.bCull ? VnGpuCull_CCW : VnGpuCull_None);
            rDevice.DrawIndexedPrimitive(VnGpuPrim_TriangleList, 0, 0, 4, 0, static_cast<uint32_t>(m_iPrimitives));
        }
        const uint64_t uiCalls = g_uiVnTestGLCalls - uiCallsBefore;
        rDevice.Present();
        // Reading the target waits for the frame to be finished.
        VnGpuLockedRect locked;
        m_pBack->LockRect(&locked, nullptr, VnGpuLock_ReadOnly);
        benchmark::DoNotOptimize(*static_cast<uint8_t*>(locked.m_pBits));
        m_pBack->UnlockRect();
        return uiCalls;
    }

    // B, G, R, A per pixel, top row first.
    std::vector<uint8_t> Pixels()
    {
        m_pDevice->MakeCurrent();
        VnGpuLockedRect locked;
        m_pBack->LockRect(&locked, nullptr, VnGpuLock_ReadOnly);
        std::vector<uint8_t> pixels;
        for (uint32_t y = 0; y < m_pBack->GetHeight(); ++y) {
            const uint8_t* pRow = static_cast<const uint8_t*>(locked.m_pBits) + y * locked.m_iPitch;
            pixels.insert(pixels.end(), pRow, pRow + m_pBack->GetWidth() * 4);
        }
        m_pBack->UnlockRect();
        return pixels;
    }

private:
    std::unique_ptr<VnGpuGLDevice> m_pDevice;
    std::vector<VnGpuResource*> m_Objects;
    VnGpuTexture* m_apTextures[2] = {};
    VnGpuSurface* m_pBack = nullptr;
    int m_iPrimitives = 2;
};

// ---------------------------------------------------------------- raw OpenGL

// The same work in straight OpenGL 4.5 on a context of its own, set up once
// and changed only as each draw needs.
class RawSide
{
public:
    ~RawSide()
    {
        if (m_Context == EGL_NO_CONTEXT) return;
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context);
        glDeleteProgram(m_uiProgram);
        glDeleteBuffers(4, m_auiBuffers);
        glDeleteTextures(3, m_auiTextures);
        glDeleteSamplers(1, &m_uiSampler);
        glDeleteVertexArrays(1, &m_uiVao);
        glDeleteFramebuffers(1, &m_uiFbo);
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_Display, m_Context);
    }

    bool Make(uint32_t uiW, uint32_t uiH, int iIndexCount, float fScale, std::string& rsError)
    {
        if (!MakeContext(rsError)) return false;
        VnGpuCompiledShader vs, ps;
        if (!CompileShaders(vs, ps, rsError)) return false;
        m_uiProgram = VnGpuGLLinkProgram(VnGpuShaderCompiler::VertexGlslFor(vs, ps), ps.m_sGlsl, rsError);
        if (!m_uiProgram) return false;
        m_uiW = uiW;
        m_uiH = uiH;
        m_iIndexCount = iIndexCount;

        // As the device sets GL up: GL's clip origin, y turned over by the
        // position fix-up below (so clockwise on screen is counter-clockwise).
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        glFrontFace(GL_CCW);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The target first, as the device makes its back buffer before any
        // texture: the driver finds texture name 1 without its hash table, so
        // sampled textures named 1 would bind cheaper than any the layer has.
        glCreateTextures(GL_TEXTURE_2D, 1, &m_auiTextures[2]);
        glCreateTextures(GL_TEXTURE_2D, 2, m_auiTextures);
        glTextureStorage2D(m_auiTextures[2], 1, GL_RGB8, static_cast<GLsizei>(uiW), static_cast<GLsizei>(uiH));
        glCreateFramebuffers(1, &m_uiFbo);
        glNamedFramebufferTexture(m_uiFbo, GL_COLOR_ATTACHMENT0, m_auiTextures[2], 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_uiFbo);
        glViewport(0, 0, static_cast<GLsizei>(uiW), static_cast<GLsizei>(uiH));
        for (int t = 0; t < 2; ++t) {
            std::vector<uint32_t> texels(16, s_auiTexels[t]);
            glTextureStorage2D(m_auiTextures[t], 1, GL_RGBA8, 4, 4);
            glTextureSubImage2D(m_auiTextures[t], 0, 0, 0, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        }
        glCreateSamplers(1, &m_uiSampler);
        glSamplerParameteri(m_uiSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(m_uiSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindSampler(0, m_uiSampler);
        glBindTextureUnit(0, m_auiTextures[0]);

        const std::vector<uint16_t> indices = Indices(iIndexCount);
        glCreateBuffers(4, m_auiBuffers);
        glNamedBufferData(m_auiBuffers[0], sizeof s_aQuad, s_aQuad, GL_STATIC_DRAW);
        glNamedBufferData(m_auiBuffers[1], static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        float afVertexFile[256 * 4] = {};
        const DrawValues first = ValuesFor(0);
        std::memcpy(afVertexFile, s_afIdentity, sizeof s_afIdentity);
        std::memcpy(afVertexFile + 16, first.afOffset, 16);
        const float afScale[4] = {fScale, fScale, 1.0f, 1.0f};
        std::memcpy(afVertexFile + 20, afScale, 16);
        float afPixelFile[128 * 4] = {};
        std::memcpy(afPixelFile, first.afTint, 16);
        glNamedBufferData(m_auiBuffers[2], sizeof afVertexFile, afVertexFile, GL_DYNAMIC_DRAW);
        glNamedBufferData(m_auiBuffers[3], sizeof afPixelFile, afPixelFile, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, VnGpuShaderCompiler::kVertexConstantBinding, m_auiBuffers[2]);
        glBindBufferBase(GL_UNIFORM_BUFFER, VnGpuShaderCompiler::kPixelConstantBinding, m_auiBuffers[3]);

        glCreateVertexArrays(1, &m_uiVao);
        glBindVertexArray(m_uiVao);
        for (const VnGpuShaderInput& rInput : vs.m_Reflection.m_Inputs) {
            const GLuint uiLoc = rInput.m_uiLocation;
            glEnableVertexArrayAttrib(m_uiVao, uiLoc);
            glVertexArrayAttribBinding(m_uiVao, uiLoc, 0);
            if (rInput.m_eUsage == VnGpuShaderUsage::Position) {
                glVertexArrayAttribFormat(m_uiVao, uiLoc, 3, GL_FLOAT, GL_FALSE, 0);
            } else if (rInput.m_eUsage == VnGpuShaderUsage::Color) {
                glVertexArrayAttribFormat(m_uiVao, uiLoc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 12);
            } else {
                glVertexArrayAttribFormat(m_uiVao, uiLoc, 2, GL_FLOAT, GL_FALSE, 16);
            }
        }
        glVertexArrayVertexBuffer(m_uiVao, 0, m_auiBuffers[0], 0, sizeof(Vertex));
        glVertexArrayElementBuffer(m_uiVao, m_auiBuffers[1]);
        glUseProgram(m_uiProgram);
        // The same half-pixel fix-up the device gives this target.
        glProgramUniform4f(m_uiProgram, VnGpuShaderCompiler::kPositionFixupLocation, 1.0f, -1.0f,
                           1.0f / static_cast<float>(uiW), 1.0f / static_cast<float>(uiH));
        if (glGetError() != GL_NO_ERROR) {
            rsError = "raw OpenGL set-up failed";
            return false;
        }
        return true;
    }

    uint64_t Frame(int iCase)
    {
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context);
        const GLfloat afBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glClearNamedFramebufferfv(m_uiFbo, GL_COLOR, 0, afBlack);
        const uint64_t uiCallsBefore = g_uiVnTestGLCalls;
        for (int i = 0; i < kDraws; ++i) {
            const DrawValues v = ValuesFor(i);
            // In the order the device sends them: switches, textures, then constants.
            if (iCase == Case_Mix && v.bCull != m_bCull) {
                if (v.bCull) {
                    glEnable(GL_CULL_FACE);
                } else {
                    glDisable(GL_CULL_FACE);
                }
                m_bCull = v.bCull;
            }
            if (iCase == Case_TextureAndBlend || iCase == Case_Mix) {
                if (v.bBlend) {
                    glEnable(GL_BLEND);
                } else {
                    glDisable(GL_BLEND);
                }
            }
            if (iCase == Case_TextureAndBlend) glBindTextureUnit(0, m_auiTextures[v.uiTexture]);
            if (ChangesVertexConstant(iCase)) glNamedBufferSubData(m_auiBuffers[2], 4 * 16, 16, v.afOffset);
            if (ChangesPixelConstant(iCase)) glNamedBufferSubData(m_auiBuffers[3], 0, 16, v.afTint);
            glDrawElementsBaseVertex(GL_TRIANGLES, m_iIndexCount, GL_UNSIGNED_SHORT, nullptr, 0);
        }
        const uint64_t uiCalls = g_uiVnTestGLCalls - uiCallsBefore;
        uint8_t aPixel[4];
        glGetTextureSubImage(m_auiTextures[2], 0, 0, 0, 0, 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, 4, aPixel);
        benchmark::DoNotOptimize(aPixel[0]);
        return uiCalls;
    }

    std::vector<uint8_t> Pixels()
    {
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context);
        std::vector<uint8_t> pixels(static_cast<size_t>(m_uiW) * m_uiH * 4);
        glGetTextureImage(m_auiTextures[2], 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()),
                          pixels.data());
        return pixels;
    }

private:
    bool MakeContext(std::string& rsError)
    {
        auto pfnGetPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (pfnGetPlatformDisplay) {
            m_Display = pfnGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        EGLint iMajor = 0, iMinor = 0;
        if (m_Display == EGL_NO_DISPLAY || !eglInitialize(m_Display, &iMajor, &iMinor) || !eglBindAPI(EGL_OPENGL_API)) {
            rsError = "raw OpenGL: no surfaceless EGL display";
            return false;
        }
        const EGLint aiAttribs[] = {
            EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        m_Context = eglCreateContext(m_Display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, aiAttribs);
        if (m_Context == EGL_NO_CONTEXT || !eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context)) {
            rsError = "raw OpenGL: no OpenGL 4.5 core context";
            m_Context = EGL_NO_CONTEXT;
            return false;
        }
        return true;
    }

    EGLDisplay m_Display = EGL_NO_DISPLAY;
    EGLContext m_Context = EGL_NO_CONTEXT;
    GLuint m_uiProgram = 0;
    GLuint m_auiBuffers[4] = {};  // vertices, indices, vertex constants, pixel constants
    GLuint m_auiTextures[3] = {}; // the two sampled, the target
    GLuint m_uiSampler = 0;
    GLuint m_uiVao = 0;
    GLuint m_uiFbo = 0;
    uint32_t m_uiW = 0, m_uiH = 0;
    int m_iIndexCount = 6;
    bool m_bCull = true;
};

// ---------------------------------------------------------------- the benchmark

// The argument is the case (see s_apcCaseNames).
void BM_LayerAgainstRawGL(benchmark::State& state)
{
    const int iCase = static_cast<int>(state.range(0));
    benchmark::DoNotOptimize(s_bHeapKept);
    const int iIndexCount = iCase == Case_LongDraws ? 6000 : 6;
    state.SetLabel(s_apcCaseNames[iCase]);
    std::string sError;
    {
        // Real triangles on a visible target: both must draw the same image.
        LayerSide layer;
        RawSide raw;
        if (!layer.Make(64, 48, iIndexCount, 2.0f, sError) || !raw.Make(64, 48, iIndexCount, 2.0f, sError)) {
            state.SkipWithError(sError.c_str());
            return;
        }
        layer.Frame(iCase);
        raw.Frame(iCase);
        const std::vector<uint8_t> layerPixels = layer.Pixels(), rawPixels = raw.Pixels();
        size_t uiLit = 0, uiDiffer = 0;
        for (size_t ui = 0; ui < rawPixels.size(); ui += 4) {
            uiLit += rawPixels[ui] || rawPixels[ui + 1] ? 1 : 0;
            uiDiffer += std::memcmp(&rawPixels[ui], &layerPixels[ui], 4) ? 1 : 0;
        }
        if (layerPixels.size() != rawPixels.size() || uiDiffer || uiLit < 4) {
            sError = "the layer's image differs from raw OpenGL's in " + std::to_string(uiDiffer) + " pixels (" +
                     std::to_string(uiLit) + " drawn)";
            state.SkipWithError(sError.c_str());
            return;
        }
    }
    LayerSide layer;
    RawSide raw;
    if (!layer.Make(1, 1, iIndexCount, 0.0f, sError) || !raw.Make(1, 1, iIndexCount, 0.0f, sError)) {
        state.SkipWithError(sError.c_str());
        return;
    }
    // A frame of each first: programs linked, buffers and caches filled.
    layer.Frame(iCase);
    raw.Frame(iCase);
    std::vector<double> layerTimes, rawTimes, ratios;
    uint64_t uiLayerCalls = 0, uiRawCalls = 0;
    bool bLayerFirst = true;
    for (auto _ : state) {
        // The two alternate, and which goes first alternates too, so that a
        // change in the machine's load falls on both; each pair gives a ratio.
        double fLayer = 0.0, fRaw = 0.0;
        for (int iSide = 0; iSide < 2; ++iSide) {
            const double fStart = ThreadSeconds();
            if ((iSide == 0) == bLayerFirst) {
                uiLayerCalls += layer.Frame(iCase);
                fLayer = ThreadSeconds() - fStart;
            } else {
                uiRawCalls += raw.Frame(iCase);
                fRaw = ThreadSeconds() - fStart;
            }
        }
        bLayerFirst = !bLayerFirst;
        layerTimes.push_back(fLayer);
        rawTimes.push_back(fRaw);
        ratios.push_back(fRaw > 0.0 ? fLayer / fRaw : 0.0);
    }
    // Medians: a frame that another process delayed does not move them.
    auto Median = [](std::vector<double>& rValues) {
        std::nth_element(rValues.begin(), rValues.begin() + rValues.size() / 2, rValues.end());
        return rValues[rValues.size() / 2];
    };
    const double fFrames = static_cast<double>(state.iterations());
    state.counters["layer_ms"] = Median(layerTimes) * 1e3;
    state.counters["raw_ms"] = Median(rawTimes) * 1e3;
    state.counters["ratio"] = Median(ratios);
    state.counters["gl_per_draw_layer"] = static_cast<double>(uiLayerCalls) / (fFrames * kDraws);
    state.counters["gl_per_draw_raw"] = static_cast<double>(uiRawCalls) / (fFrames * kDraws);
}
BENCHMARK(BM_LayerAgainstRawGL)
    ->DenseRange(Case_DrawsOnly, Case_LongDraws)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

void BM_TextureUpload(benchmark::State& state)
{
    VnGpuPresentParameters params;
    params.m_uiBackBufferWidth = 64;
    params.m_uiBackBufferHeight = 64;
    params.m_uiPresentationInterval = VnGpuPresentInterval_Immediate;
    std::string sError;
    std::unique_ptr<VnGpuGLDevice> pDevice = VnGpuGLDevice::Create(params, nullptr, sError);
    if (!pDevice) {
        state.SkipWithError(sError.c_str());
        return;
    }
    const uint32_t uiSize = static_cast<uint32_t>(state.range(0));
    VnGpuTexture* pTexture = nullptr;
    pDevice->CreateTexture(uiSize, uiSize, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture);
    if (!pTexture) {
        state.SkipWithError("no texture");
        return;
    }
    std::vector<uint8_t> source(static_cast<size_t>(uiSize) * uiSize * 4, 0x7F);
    for (auto _ : state) {
        VnGpuLockedRect locked;
        pTexture->LockRect(0, &locked, nullptr, 0);
        std::memcpy(locked.m_pBits, source.data(), source.size());
        pTexture->UnlockRect(0);
        // Sampling-ready: the upload has reached the texture.
        pDevice->Present();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
    pTexture->Release();
}
BENCHMARK(BM_TextureUpload)->Arg(256)->Arg(1024)->UseRealTime();

} // namespace
