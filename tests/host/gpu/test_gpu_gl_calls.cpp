// How many OpenGL calls the device sends for a draw after each kind of
// change: only what changed, and nothing for a value set again.
#include "tests/support/host/VnTestGLCallCount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "host/gpu/VnGpuGLDevice.h"
#include "tests/host/gpu/test_gpu_pixels.h"
#include "tests/support/host/VnTestGL.h"
#include "tests/support/host/VnTestShaderPair.h"

// The clears the device sends, counted apart from the other calls (whose counts leave them out).
inline uint64_t g_uiGLCallsClears = 0;
extern "C" void glClearNamedFramebufferfv(GLuint uiFbo, GLenum eBuffer, GLint iDrawBuffer, const GLfloat* pfValue)
{
    static auto s_pfn =
        reinterpret_cast<void (*)(GLuint, GLenum, GLint, const GLfloat*)>(VnTestRealGL("glClearNamedFramebufferfv"));
    ++g_uiGLCallsClears;
    s_pfn(uiFbo, eBuffer, iDrawBuffer, pfValue);
}
extern "C" void glClearNamedFramebufferfi(GLuint uiFbo, GLenum eBuffer, GLint iDrawBuffer, GLfloat fDepth,
                                          GLint iStencil)
{
    static auto s_pfn =
        reinterpret_cast<void (*)(GLuint, GLenum, GLint, GLfloat, GLint)>(VnTestRealGL("glClearNamedFramebufferfi"));
    ++g_uiGLCallsClears;
    s_pfn(uiFbo, eBuffer, iDrawBuffer, fDepth, iStencil);
}
extern "C" void glClearNamedFramebufferiv(GLuint uiFbo, GLenum eBuffer, GLint iDrawBuffer, const GLint* piValue)
{
    static auto s_pfn =
        reinterpret_cast<void (*)(GLuint, GLenum, GLint, const GLint*)>(VnTestRealGL("glClearNamedFramebufferiv"));
    ++g_uiGLCallsClears;
    s_pfn(uiFbo, eBuffer, iDrawBuffer, piValue);
}

namespace
{

const char* const s_pcGLCallsShader = R"(
#ifndef NO_VS
row_major float4x4 g_Transform : register(c0);
struct VsOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VsOut VS_main(float4 pos : POSITION, float2 uv : TEXCOORD0)
{
    VsOut o;
    o.pos = mul(pos, g_Transform);
    o.uv = uv;
    return o;
}
#endif
#ifndef NO_PS
float4 g_Tint : register(c0);
sampler2D g_Sampler : register(s0);
float4 PS_main(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(g_Sampler, uv) * g_Tint; }
#endif
)";

struct GLCallsVertex
{
    float x, y, z, u, v;
};

class GLCallsTest : public VnTestGLDeviceFixture
{
protected:
    GLCallsTest() : VnTestGLDeviceFixture(16, 8) {}

    void SetUpDevice() override
    {
        VnGpuGLDevice& rDevice = *m_pDevice;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(VnTestMakeShaderPair(rDevice, s_pcGLCallsShader, m_apVs[i], m_apPs[i]));
            Own(m_apVs[i]);
            Own(m_apPs[i]);
        }
        const VnGpuVertexElement aDecl[] = {{0, 0, VnGpuDecl_Float3, 0, VnGpuDeclUsage_Position, 0},
                                            {0, 12, VnGpuDecl_Float2, 0, VnGpuDeclUsage_TexCoord, 0},
                                            VnGpuDeclEnd};
        ASSERT_EQ(rDevice.CreateVertexDeclaration(aDecl, &m_pDecl), VnGpu_OK);
        Own(m_pDecl);
        // Eight vertices, so that the stream can also start one quad further on.
        ASSERT_EQ(rDevice.CreateVertexBuffer(8 * sizeof(GLCallsVertex), 0, VnGpuPool_Managed, &m_pVb), VnGpu_OK);
        Own(m_pVb);
        void* p = nullptr;
        ASSERT_EQ(m_pVb->Lock(0, 0, &p, 0), VnGpu_OK);
        for (int i = 0; i < 8; ++i) {
            const GLCallsVertex v = {(i & 1) ? 0.5f : -0.5f, (i & 2) ? -0.5f : 0.5f, 0.5f, (i & 1) ? 1.0f : 0.0f,
                                     (i & 2) ? 1.0f : 0.0f};
            std::memcpy(static_cast<GLCallsVertex*>(p) + i, &v, sizeof v);
        }
        m_pVb->Unlock();
        const uint16_t aIndices[6] = {0, 1, 2, 2, 1, 3};
        for (VnGpuIndexBuffer*& rpIb : m_apIb) {
            ASSERT_EQ(rDevice.CreateIndexBuffer(sizeof aIndices, 0, VnGpuFmt_Index16, VnGpuPool_Managed, &rpIb),
                      VnGpu_OK);
            Own(rpIb);
            ASSERT_EQ(rpIb->Lock(0, 0, &p, 0), VnGpu_OK);
            std::memcpy(p, aIndices, sizeof aIndices);
            rpIb->Unlock();
        }
        for (VnGpuTexture*& rpTexture : m_apTextures) {
            ASSERT_EQ(rDevice.CreateTexture(1, 1, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &rpTexture), VnGpu_OK);
            Own(rpTexture);
        }
        // Every state the cases change has been sent once, each shader pair
        // linked and its values given: the counts below see only the change.
        Baseline();
        rDevice.SetRenderState(VnGpuRS_AlphaBlendEnable, 1);
        ASSERT_EQ(Draw(), VnGpu_OK);
        rDevice.SetVertexShader(m_apVs[1]);
        ASSERT_EQ(Draw(), VnGpu_OK);
        // Each index buffer drawn once: its mesh's vertex array is made.
        rDevice.SetIndices(m_apIb[1]);
        ASSERT_EQ(Draw(), VnGpu_OK);
        Baseline();
        ASSERT_EQ(Draw(), VnGpu_OK);
    }

    void Baseline()
    {
        VnGpuGLDevice& rDevice = *m_pDevice;
        rDevice.SetVertexShader(m_apVs[0]);
        rDevice.SetPixelShader(m_apPs[0]);
        rDevice.SetVertexDeclaration(m_pDecl);
        rDevice.SetStreamSource(0, m_pVb, 0, sizeof(GLCallsVertex));
        rDevice.SetIndices(m_apIb[0]);
        rDevice.SetTexture(0, m_apTextures[0]);
        rDevice.SetTexture(3, nullptr);
        rDevice.SetRenderState(VnGpuRS_AlphaBlendEnable, 0);
        rDevice.SetRenderState(VnGpuRS_CullMode, VnGpuCull_CCW);
        rDevice.SetSamplerState(0, VnGpuSamp_AddressU, VnGpuAddress_Wrap);
        rDevice.SetSamplerState(0, VnGpuSamp_MipFilter, VnGpuFilter_None);
        rDevice.SetSamplerState(0, VnGpuSamp_BorderColor, 0);
        const VnGpuViewport viewport = {0, 0, 16, 8, 0.0f, 1.0f};
        rDevice.SetViewport(viewport);
        const float afIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        rDevice.SetVertexShaderConstantF(0, afIdentity, 4);
        const float afTint[4] = {1, 1, 1, 1};
        rDevice.SetPixelShaderConstantF(0, afTint, 1);
    }

    VnGpuResult Draw() { return m_pDevice->DrawIndexedPrimitive(VnGpuPrim_TriangleList, 0, 0, 4, 0, 2); }

    // Texture i's one texel, A8R8G8B8.
    void SetTexel(int i, uint32_t uiTexel)
    {
        VnGpuLockedRect texel;
        ASSERT_EQ(m_apTextures[i]->LockRect(0, &texel, nullptr, 0), VnGpu_OK);
        std::memcpy(texel.m_pBits, &uiTexel, 4);
        ASSERT_EQ(m_apTextures[i]->UnlockRect(0), VnGpu_OK);
    }

    // The back buffer, held until the fixture ends.
    void TakeBackBuffer(VnGpuSurface*& rpBack)
    {
        ASSERT_EQ(m_pDevice->GetBackBuffer(&rpBack), VnGpu_OK);
        Own(rpBack);
    }

    VnGpuShader* m_apVs[2] = {};
    VnGpuShader* m_apPs[2] = {};
    VnGpuVertexDeclaration* m_pDecl = nullptr;
    VnGpuVertexBuffer* m_pVb = nullptr;
    VnGpuIndexBuffer* m_apIb[2] = {};
    VnGpuTexture* m_apTextures[2] = {};
};

TEST_F(GLCallsTest, ADrawSendsOnlyWhatChangedSinceTheLast)
{
    VnGpuGLDevice& rDevice = *m_pDevice;
    const float afRegister[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    struct Case
    {
        const char* pcName;
        std::function<void()> change;
        uint64_t uiCalls; // the draw's own call included
    };
    const Case aCases[] = {
        {"nothing changed", [] {}, 1},
        // Registers, shaders, buffers, rectangles, states and surfaces set to what they hold.
        {"every state set again to the value it holds",
         [&] {
             Baseline();
             VnGpuRect scissor;
             rDevice.GetScissorRect(&scissor);
             rDevice.SetScissorRect(scissor);
             uint32_t uiValue = 0;
             rDevice.GetSamplerState(0, VnGpuSamp_AddressU, &uiValue);
             rDevice.SetSamplerState(0, VnGpuSamp_AddressU, uiValue);
             rDevice.GetRenderState(VnGpuRS_SrcBlend, &uiValue);
             rDevice.SetRenderState(VnGpuRS_SrcBlend, uiValue);
             VnGpuSurface* pDepth = nullptr;
             if (rDevice.GetDepthStencilSurface(&pDepth) == VnGpu_OK) {
                 rDevice.SetDepthStencilSurface(pDepth);
                 pDepth->Release();
             }
         },
         1},
        // The buffer update, then the draw.
        {"one vertex register", [&] { rDevice.SetVertexShaderConstantF(5, afRegister, 1); }, 2},
        {"a vertex and a pixel register",
         [&] {
             rDevice.SetVertexShaderConstantF(6, afRegister, 1);
             rDevice.SetPixelShaderConstantF(0, afRegister, 1);
         },
         3},
        // One unit bound, whichever it is; the other units are left alone.
        {"the texture of unit 0", [&] { rDevice.SetTexture(0, m_apTextures[1]); }, 2},
        {"the texture of unit 3", [&] { rDevice.SetTexture(3, m_apTextures[1]); }, 2},
        // The factors were sent before and are kept.
        {"blending switched on", [&] { rDevice.SetRenderState(VnGpuRS_AlphaBlendEnable, 1); }, 2},
        {"culling switched off", [&] { rDevice.SetRenderState(VnGpuRS_CullMode, VnGpuCull_None); }, 2},
        // One sampler parameter each.
        {"the address mode of sampler 0", [&] { rDevice.SetSamplerState(0, VnGpuSamp_AddressU, VnGpuAddress_Clamp); },
         2},
        {"the mip filter of sampler 0", [&] { rDevice.SetSamplerState(0, VnGpuSamp_MipFilter, VnGpuFilter_Point); }, 2},
        {"the border colour of sampler 0", [&] { rDevice.SetSamplerState(0, VnGpuSamp_BorderColor, 0xFF00FF00u); }, 2},
        {"the stream's offset", [&] { rDevice.SetStreamSource(0, m_pVb, 80, sizeof(GLCallsVertex)); }, 2},
        {"the stream's stride", [&] { rDevice.SetStreamSource(0, m_pVb, 0, 2 * sizeof(GLCallsVertex)); }, 2},
        // Its own vertex array, bound with its streams and index buffer in one call.
        {"another index buffer drawn before", [&] { rDevice.SetIndices(m_apIb[1]); }, 2},
        // The pair's program and its values are kept; the layout is the same.
        {"back to a vertex shader drawn with before", [&] { rDevice.SetVertexShader(m_apVs[1]); }, 2},
        // Rectangle, depth range and the half-pixel fix-up of the new size.
        {"a smaller viewport",
         [&] {
             const VnGpuViewport viewport = {0, 0, 8, 4, 0.0f, 1.0f};
             rDevice.SetViewport(viewport);
         },
         4},
    };
    for (const Case& c : aCases) {
        Baseline();
        ASSERT_EQ(Draw(), VnGpu_OK) << c.pcName;
        const uint64_t uiBefore = g_uiVnTestGLCalls;
        c.change();
        ASSERT_EQ(Draw(), VnGpu_OK) << c.pcName;
        EXPECT_EQ(g_uiVnTestGLCalls - uiBefore, c.uiCalls) << c.pcName;
    }
}

// A clear opens only the write masks of the buffers it clears, and the scissor
// test only for part of the target; the draw after it sends back just what
// the clear changed. A clear writes every channel whatever the colour mask.
TEST_F(GLCallsTest, AClearChangesOnlyWhatItNeedsAndTheNextDrawPutsItBack)
{
    VnGpuGLDevice& rDevice = *m_pDevice;
    const VnGpuRect whole = {0, 0, 16, 8}, part = {0, 0, 8, 4};
    struct Case
    {
        const char* pcName;
        std::function<void()> state;
        uint32_t uiFlags;
        VnGpuRect rect;
        uint64_t uiClearCalls; // the clear's calls that change state (the clears themselves are not counted)
        uint64_t uiDrawCalls;  // the next draw's, its own call included
    };
    const Case aCases[] = {
        {"the whole target's colour", [] {}, VnGpuClear_Target, whole, 0, 1},
        // Depth writes are on: its mask is open already.
        {"the whole target's colour and depth", [] {}, VnGpuClear_Target | VnGpuClear_ZBuffer, whole, 0, 1},
        {"colour while only red, green and blue are written",
         [&] { rDevice.SetRenderState(VnGpuRS_ColorWriteEnable, 7); }, VnGpuClear_Target, whole, 1, 2},
        {"depth while depth writes are off", [&] { rDevice.SetRenderState(VnGpuRS_ZWriteEnable, 0); },
         VnGpuClear_ZBuffer, whole, 1, 2},
        // The test on and the rectangle; the test off and the draw's rectangle.
        {"colour in part of the target", [] {}, VnGpuClear_Target, part, 2, 3},
        {"the whole target while the scissor test is on", [&] { rDevice.SetRenderState(VnGpuRS_ScissorTestEnable, 1); },
         VnGpuClear_Target, whole, 1, 2},
    };
    for (const Case& c : aCases) {
        Baseline();
        rDevice.SetRenderState(VnGpuRS_ColorWriteEnable, 0xF);
        rDevice.SetRenderState(VnGpuRS_ZWriteEnable, 1);
        rDevice.SetRenderState(VnGpuRS_ScissorTestEnable, 0);
        rDevice.SetScissorRect(whole);
        c.state();
        ASSERT_EQ(Draw(), VnGpu_OK) << c.pcName;
        const uint64_t uiBefore = g_uiVnTestGLCalls;
        ASSERT_EQ(rDevice.Clear(1, &c.rect, c.uiFlags, 0xFF000000u, 1.0f, 0), VnGpu_OK) << c.pcName;
        EXPECT_EQ(g_uiVnTestGLCalls - uiBefore, c.uiClearCalls) << c.pcName;
        const uint64_t uiBeforeDraw = g_uiVnTestGLCalls;
        ASSERT_EQ(Draw(), VnGpu_OK) << c.pcName;
        EXPECT_EQ(g_uiVnTestGLCalls - uiBeforeDraw, c.uiDrawCalls) << c.pcName;
    }

    // Half-transparent blue over the whole target, then opaque red in its top
    // left quarter with alpha not written by draws: red there, blue elsewhere.
    VnGpuSurface* pBack = nullptr;
    ASSERT_NO_FATAL_FAILURE(TakeBackBuffer(pBack));
    rDevice.SetRenderState(VnGpuRS_ColorWriteEnable, 7);
    ASSERT_EQ(rDevice.Clear(1, &whole, VnGpuClear_Target, 0x800000FFu, 1.0f, 0), VnGpu_OK);
    ASSERT_EQ(rDevice.Clear(1, &part, VnGpuClear_Target, 0xFFFF0000u, 1.0f, 0), VnGpu_OK);
    VnGpuLockedRect locked;
    ASSERT_EQ(pBack->LockRect(&locked, nullptr, VnGpuLock_ReadOnly), VnGpu_OK);
    auto Pixel = [&](uint32_t uiX, uint32_t uiY) {
        uint32_t uiPixel = 0;
        std::memcpy(&uiPixel, static_cast<const uint8_t*>(locked.m_pBits) + uiY * locked.m_iPitch + uiX * 4, 4);
        return uiPixel;
    };
    EXPECT_EQ(Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(7, 3), 0xFFFF0000u);
    EXPECT_EQ(Pixel(8, 3), 0x800000FFu);
    EXPECT_EQ(Pixel(7, 4), 0x800000FFu);
    EXPECT_EQ(Pixel(15, 7), 0x800000FFu);
    pBack->UnlockRect();
    rDevice.SetRenderState(VnGpuRS_ColorWriteEnable, 0xF);
}

TEST_F(GLCallsTest, UserPointerDrawsRebindOnlyTheFirstStream)
{
    VnGpuGLDevice& rDevice = *m_pDevice;
    const GLCallsVertex aTriangle[3] = {
        {-0.5f, 0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0.5f, 1, 0}, {-0.5f, -0.5f, 0.5f, 0, 1}};
    uint64_t uiBefore = g_uiVnTestGLCalls;
    // Stream 0 to the streaming memory, then the draw; the device's first such draw also makes that memory (a
    // device that never draws from the caller's memory does not).
    ASSERT_EQ(rDevice.DrawPrimitiveUP(VnGpuPrim_TriangleList, 1, aTriangle, sizeof(GLCallsVertex)), VnGpu_OK);
    EXPECT_EQ(g_uiVnTestGLCalls - uiBefore, 3u);
    // The next such draw lands further on in the streaming memory.
    uiBefore = g_uiVnTestGLCalls;
    ASSERT_EQ(rDevice.DrawPrimitiveUP(VnGpuPrim_TriangleList, 1, aTriangle, sizeof(GLCallsVertex)), VnGpu_OK);
    EXPECT_EQ(g_uiVnTestGLCalls - uiBefore, 2u);
    // The vertex buffer comes back on stream 0 alone; the layout is unchanged.
    uiBefore = g_uiVnTestGLCalls;
    rDevice.SetStreamSource(0, m_pVb, 0, sizeof(GLCallsVertex));
    ASSERT_EQ(Draw(), VnGpu_OK);
    EXPECT_EQ(g_uiVnTestGLCalls - uiBefore, 2u);
}

// A clear that would write what a buffer already holds from an earlier clear is
// not sent; anything written into the surface in between makes the next one go.
TEST_F(GLCallsTest, AClearOfWhatTheTargetAlreadyHoldsIsNotSentAgain)
{
    VnGpuGLDevice& rDevice = *m_pDevice;
    ASSERT_NO_FATAL_FAILURE(SetTexel(0, 0xFF00FF00u));
    VnGpuSurface* pBack = nullptr;
    ASSERT_NO_FATAL_FAILURE(TakeBackBuffer(pBack));
    VnGpuSurface* pBlue = nullptr;
    ASSERT_EQ(rDevice.CreateRenderTarget(16, 8, VnGpuFmt_A8R8G8B8, 0, false, &pBlue), VnGpu_OK);
    Own(pBlue);
    const VnGpuRect whole = {0, 0, 16, 8}, part = {0, 0, 8, 4};
    constexpr uint32_t kAll = VnGpuClear_Target | VnGpuClear_ZBuffer | VnGpuClear_Stencil;
    constexpr uint32_t kGrey = 0xFF808080u;
    struct Case
    {
        const char* pcName;
        std::function<void()> between;
        uint32_t uiFlags; // of the clear after it, grey, depth 1, stencil 0 over the whole target
        uint64_t uiSent;  // the GL clears that one sends
    };
    const Case aCases[] = {
        {"nothing", [] {}, kAll, 0},
        {"nothing, colour alone", [] {}, VnGpuClear_Target, 0},
        {"nothing, depth and stencil", [] {}, VnGpuClear_ZBuffer | VnGpuClear_Stencil, 0},
        // Reading the target writes nothing.
        {"a read-back", [&] { EXPECT_EQ(VnGpuTest::Pixel32(pBack, 8, 4), kGrey); }, kAll, 0},
        {"the same grey in a part", [&] { rDevice.Clear(1, &part, VnGpuClear_Target, kGrey, 1.0f, 0); }, kAll, 0},
        // The quad covers pixels 4 to 11 in x, 2 to 5 in y: (8, 4) is green until the clear.
        {"a draw", [&] { ASSERT_EQ(Draw(), VnGpu_OK); }, kAll, 2},
        {"a draw, colour alone", [&] { ASSERT_EQ(Draw(), VnGpu_OK); }, VnGpuClear_Target, 1},
        {"a copy into it",
         [&] {
             rDevice.SetRenderTarget(0, pBlue);
             rDevice.Clear(0, nullptr, VnGpuClear_Target, 0xFF0000FFu, 1.0f, 0);
             rDevice.SetRenderTarget(0, pBack);
             ASSERT_EQ(rDevice.StretchRect(pBlue, nullptr, pBack, nullptr, VnGpuFilter_None), VnGpu_OK);
         },
         VnGpuClear_Target, 1},
        {"a write through a lock",
         [&] {
             VnGpuLockedRect locked;
             ASSERT_EQ(pBack->LockRect(&locked, nullptr, 0), VnGpu_OK);
             const uint32_t uiRed = 0xFFFF0000u;
             std::memcpy(static_cast<uint8_t*>(locked.m_pBits) + 4 * locked.m_iPitch + 8 * 4, &uiRed, 4);
             ASSERT_EQ(pBack->UnlockRect(), VnGpu_OK);
         },
         VnGpuClear_Target, 1},
        {"another colour", [&] { rDevice.Clear(1, &whole, VnGpuClear_Target, 0xFFFF0000u, 1.0f, 0); }, kAll, 2},
        {"another depth", [&] { rDevice.Clear(1, &whole, VnGpuClear_ZBuffer, kGrey, 0.5f, 0); }, kAll, 2},
        {"another stencil", [&] { rDevice.Clear(1, &whole, VnGpuClear_Stencil, kGrey, 1.0f, 7); }, kAll, 2},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pcName);
        Baseline();
        rDevice.SetRenderTarget(0, pBack);
        ASSERT_EQ(rDevice.Clear(1, &whole, kAll, kGrey, 1.0f, 0), VnGpu_OK);
        c.between();
        const uint64_t uiBefore = g_uiGLCallsClears;
        ASSERT_EQ(rDevice.Clear(1, &whole, c.uiFlags, kGrey, 1.0f, 0), VnGpu_OK);
        EXPECT_EQ(g_uiGLCallsClears - uiBefore, c.uiSent);
        EXPECT_EQ(VnGpuTest::Pixel32(pBack, 8, 4), kGrey);
        EXPECT_EQ(VnGpuTest::Pixel32(pBack, 0, 0), kGrey);
    }
    // The depth a skipped clear leaves is the one asked for: a quad at depth 0.5 passes a "less" test against 1.
    rDevice.SetRenderTarget(0, pBack);
    ASSERT_EQ(rDevice.Clear(1, &whole, VnGpuClear_ZBuffer, kGrey, 0.0f, 0), VnGpu_OK);
    ASSERT_EQ(rDevice.Clear(1, &whole, kAll, kGrey, 1.0f, 0), VnGpu_OK);
    ASSERT_EQ(rDevice.Clear(1, &whole, kAll, kGrey, 1.0f, 0), VnGpu_OK);
    Baseline();
    rDevice.SetRenderState(VnGpuRS_ZEnable, 1);
    rDevice.SetRenderState(VnGpuRS_ZFunc, VnGpuCmp_Less);
    ASSERT_EQ(Draw(), VnGpu_OK);
    EXPECT_EQ(VnGpuTest::Pixel32(pBack, 8, 4), 0xFF00FF00u);
    rDevice.SetRenderState(VnGpuRS_ZEnable, 0);
}

} // namespace

// A draw that repeats the last one with nothing changed goes straight to the
// one GL call; it must still refuse every read outside the buffers and see
// every change that could move its bounds or its target.
TEST_F(GLCallsTest, RepeatedDrawsStayOneCallAndStillRefuseReadsOutsideTheBuffers)
{
    VnGpuGLDevice& rDevice = *m_pDevice;
    // Eight vertices of 20 bytes (160 bytes); the draw reads indices 0 to 3, so
    // the base vertex may run from 0 to 4 (vertex 7 ends at byte 160).
    struct Case
    {
        int32_t iBase;
        VnGpuResult eResult;
        uint64_t uiCalls;
    };
    const Case aBases[] = {{0, VnGpu_OK, 1},
                           {-1, VnGpuErr_InvalidCall, 0},
                           {4, VnGpu_OK, 1},
                           {5, VnGpuErr_InvalidCall, 0},
                           {1, VnGpu_OK, 1},
                           {INT32_MIN, VnGpuErr_InvalidCall, 0},
                           {INT32_MAX, VnGpuErr_InvalidCall, 0}};
    for (const Case& rCase : aBases) {
        for (int iTime = 0; iTime < 2; ++iTime) {
            const uint64_t uiBefore = g_uiVnTestGLCalls;
            EXPECT_EQ(rDevice.DrawIndexedPrimitive(VnGpuPrim_TriangleList, rCase.iBase, 0, 4, 0, 2), rCase.eResult)
                << "base " << rCase.iBase;
            EXPECT_EQ(g_uiVnTestGLCalls - uiBefore, rCase.uiCalls) << "base " << rCase.iBase;
        }
    }
    // Another start or primitive count is another draw: indices 3 to 5 are 2, 1, 3.
    EXPECT_EQ(rDevice.DrawIndexedPrimitive(VnGpuPrim_TriangleList, 4, 0, 4, 3, 1), VnGpu_OK);
    EXPECT_EQ(rDevice.DrawIndexedPrimitive(VnGpuPrim_TriangleList, 5, 0, 4, 3, 1), VnGpuErr_InvalidCall);
    EXPECT_EQ(rDevice.DrawIndexedPrimitive(VnGpuPrim_TriangleList, 4, 0, 4, 0, 2), VnGpu_OK);
    EXPECT_EQ(rDevice.DrawIndexedPrimitive(VnGpuPrim_TriangleList, 0, 0, 4, 0, 3),
              VnGpuErr_InvalidCall); // 9 indices of 6
    EXPECT_EQ(rDevice.DrawIndexedPrimitive(VnGpuPrim_PointList, 0, 0, 4, 0, 6), VnGpu_OK);
    EXPECT_EQ(rDevice.DrawIndexedPrimitive(VnGpuPrim_PointList, 5, 0, 4, 0, 6), VnGpuErr_InvalidCall);

    // The index buffer's contents: the last index becomes 7 (the last vertex), then 8.
    auto SetLastIndex = [&](uint16_t uiValue) {
        void* p = nullptr;
        ASSERT_EQ(m_apIb[0]->Lock(10, 2, &p, 0), VnGpu_OK);
        std::memcpy(p, &uiValue, 2);
        ASSERT_EQ(m_apIb[0]->Unlock(), VnGpu_OK);
    };
    ASSERT_EQ(Draw(), VnGpu_OK);
    SetLastIndex(7);
    EXPECT_EQ(Draw(), VnGpu_OK);
    EXPECT_EQ(rDevice.DrawIndexedPrimitive(VnGpuPrim_TriangleList, 1, 0, 4, 0, 2), VnGpuErr_InvalidCall);
    ASSERT_EQ(Draw(), VnGpu_OK);
    SetLastIndex(8);
    EXPECT_EQ(Draw(), VnGpuErr_InvalidCall);
    SetLastIndex(3);
    EXPECT_EQ(Draw(), VnGpu_OK);

    // The streams: from byte 80 there is room for vertices 0 to 3, from byte 100 for 0 to 2.
    ASSERT_EQ(Draw(), VnGpu_OK);
    rDevice.SetStreamSource(0, m_pVb, 80, sizeof(GLCallsVertex));
    EXPECT_EQ(Draw(), VnGpu_OK);
    EXPECT_EQ(rDevice.DrawIndexedPrimitive(VnGpuPrim_TriangleList, 1, 0, 4, 0, 2), VnGpuErr_InvalidCall);
    rDevice.SetStreamSource(0, m_pVb, 100, sizeof(GLCallsVertex));
    EXPECT_EQ(Draw(), VnGpuErr_InvalidCall);
    rDevice.SetStreamSource(0, m_pVb, 0, sizeof(GLCallsVertex));
    EXPECT_EQ(Draw(), VnGpu_OK);
    // Another index buffer of the same indices, then none.
    rDevice.SetIndices(m_apIb[1]);
    EXPECT_EQ(rDevice.DrawIndexedPrimitive(VnGpuPrim_TriangleList, 4, 0, 4, 0, 2), VnGpu_OK);
    rDevice.SetIndices(nullptr);
    EXPECT_EQ(Draw(), VnGpuErr_InvalidCall);
    rDevice.SetIndices(m_apIb[0]);
    EXPECT_EQ(Draw(), VnGpu_OK);
}

// A read back of the target leaves it as the device last drew it; a repeated
// draw after it must mark it again, or the next read back would miss the draw.
TEST_F(GLCallsTest, RepeatedDrawsAfterAReadBackAreReadBackToo)
{
    VnGpuGLDevice& rDevice = *m_pDevice;
    void* p = nullptr;
    ASSERT_NO_FATAL_FAILURE(SetTexel(0, 0xFFFFFFFFu));
    VnGpuSurface* pBack = nullptr;
    ASSERT_NO_FATAL_FAILURE(TakeBackBuffer(pBack));
    auto Pixel = [&](uint32_t uiX, uint32_t uiY) { return VnGpuTest::Pixel32(pBack, uiX, uiY); };
    // The quad covers clip x -0.5 to 0.5: pixels 4 to 11 of 16 in x, 2 to 5 of 8 in y.
    // Depth cleared too: the quad drawn in set-up was at the same depth.
    rDevice.Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(Draw(), VnGpu_OK);
    EXPECT_EQ(Pixel(5, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(13, 4), 0xFF000000u);
    // The vertices move right by half the width (pixels 8 to 15): the buffers
    // and every state stay as they were, so the draw is a repeat.
    ASSERT_EQ(m_pVb->Lock(0, 0, &p, 0), VnGpu_OK);
    for (int i = 0; i < 8; ++i) static_cast<GLCallsVertex*>(p)[i].x += 0.5f;
    ASSERT_EQ(m_pVb->Unlock(), VnGpu_OK);
    const uint64_t uiBefore = g_uiVnTestGLCalls;
    ASSERT_EQ(Draw(), VnGpu_OK);
    EXPECT_GE(g_uiVnTestGLCalls - uiBefore, 1u);
    EXPECT_EQ(Pixel(13, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(2, 4), 0xFF000000u);

    // Constants alone change between two repeats: the second draw moves left
    // by the whole width of the quad (pixels 0 to 7) and turns red.
    rDevice.Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(Draw(), VnGpu_OK);
    const float afMove[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1};
    const float afRed[4] = {1, 0, 0, 1};
    rDevice.SetVertexShaderConstantF(0, afMove, 4);
    rDevice.SetPixelShaderConstantF(0, afRed, 1);
    const uint64_t uiBeforeMove = g_uiVnTestGLCalls;
    ASSERT_EQ(Draw(), VnGpu_OK);
    EXPECT_EQ(g_uiVnTestGLCalls - uiBeforeMove, 3u); // two registers uploads and the draw
    EXPECT_EQ(Pixel(13, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(2, 4), 0xFFFF0000u);
}

// Textures and render states alone change between two repeats: only those go
// before the draw, and the pixels show the new texture and blend. An alpha
// test switched on needs the pair's other program, which the full draw picks.
TEST_F(GLCallsTest, RepeatedDrawsAfterTextureAndBlendChangesShowThem)
{
    VnGpuGLDevice& rDevice = *m_pDevice;
    const uint32_t auiTexels[2] = {0xFF102030u, 0xFF204060u};
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(SetTexel(i, auiTexels[i]));
    VnGpuSurface* pBack = nullptr;
    ASSERT_NO_FATAL_FAILURE(TakeBackBuffer(pBack));
    // Pixel (5, 4) lies inside the quad (pixels 4 to 11 in x, 2 to 5 in y).
    auto Pixel = [&]() { return VnGpuTest::Pixel32(pBack, 5, 4); };
    auto CallsOfDraw = [&]() {
        const uint64_t uiBefore = g_uiVnTestGLCalls;
        EXPECT_EQ(Draw(), VnGpu_OK);
        return g_uiVnTestGLCalls - uiBefore;
    };
    // Additive blending, off for now; the set-up last blended with one and zero.
    rDevice.SetRenderState(VnGpuRS_SrcBlend, VnGpuBlend_One);
    rDevice.SetRenderState(VnGpuRS_DestBlend, VnGpuBlend_One);
    rDevice.SetTexture(0, m_apTextures[1]);
    rDevice.Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(Draw(), VnGpu_OK); // 0x204060
    // Blend on (its switch and the new factors), texture 0 bound, the draw:
    // 0x204060 + 0x102030, alpha 0xFF + 0xFF held at 0xFF.
    rDevice.SetTexture(0, m_apTextures[0]);
    rDevice.SetRenderState(VnGpuRS_AlphaBlendEnable, 1);
    EXPECT_EQ(CallsOfDraw(), 4u);
    EXPECT_EQ(Pixel(), 0xFF306090u);
    // After the read back a full draw adds 0x102030 again (0x4080C0); then
    // blend off and texture 1: its switch, the binding, the draw.
    ASSERT_EQ(Draw(), VnGpu_OK);
    rDevice.SetTexture(0, m_apTextures[1]);
    rDevice.SetRenderState(VnGpuRS_AlphaBlendEnable, 0);
    EXPECT_EQ(CallsOfDraw(), 3u);
    EXPECT_EQ(Pixel(), 0xFF204060u);
    // A texture alone: the binding and the draw.
    ASSERT_EQ(Draw(), VnGpu_OK);
    rDevice.SetTexture(0, m_apTextures[0]);
    EXPECT_EQ(CallsOfDraw(), 2u);
    EXPECT_EQ(Pixel(), 0xFF102030u);
    // An alpha test that passes nothing: the draw leaves the pixel as it was.
    ASSERT_EQ(Draw(), VnGpu_OK);
    rDevice.SetRenderState(VnGpuRS_AlphaTestEnable, 1);
    rDevice.SetRenderState(VnGpuRS_AlphaFunc, VnGpuCmp_Never);
    rDevice.SetTexture(0, m_apTextures[1]);
    ASSERT_EQ(Draw(), VnGpu_OK);
    EXPECT_EQ(Pixel(), 0xFF102030u);
}

// A texture deleted while GL still holds it on a unit (the unit was given
// another texture, not yet drawn with): GL unbinds it and may hand its name to
// the next texture made, which must still be bound when it is set there.
TEST_F(GLCallsTest, ATextureDeletedWhileGLStillHoldsItIsBoundAgainUnderItsName)
{
    VnGpuGLDevice& rDevice = *m_pDevice;
    VnGpuSurface* pBack = nullptr;
    ASSERT_NO_FATAL_FAILURE(TakeBackBuffer(pBack));
    auto MakeTexture = [&](uint32_t uiTexel) {
        VnGpuTexture* pTexture = nullptr;
        EXPECT_EQ(rDevice.CreateTexture(1, 1, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture), VnGpu_OK);
        VnGpuLockedRect texel;
        if (pTexture && pTexture->LockRect(0, &texel, nullptr, 0) == VnGpu_OK) {
            std::memcpy(texel.m_pBits, &uiTexel, 4);
            pTexture->UnlockRect(0);
        }
        return pTexture;
    };
    VnGpuTexture* pFirst = MakeTexture(0xFF102030u);
    ASSERT_NE(pFirst, nullptr);
    Baseline();
    rDevice.SetTexture(0, pFirst);
    rDevice.Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(Draw(), VnGpu_OK);
    EXPECT_EQ(VnGpuTest::Pixel32(pBack, 5, 4), 0xFF102030u);
    rDevice.SetTexture(0, nullptr); // not drawn with: GL still holds the first on unit 0
    pFirst->Release();
    VnGpuTexture* pSecond = MakeTexture(0xFF204060u);
    ASSERT_NE(pSecond, nullptr);
    rDevice.SetTexture(0, pSecond);
    ASSERT_EQ(Draw(), VnGpu_OK);
    EXPECT_EQ(VnGpuTest::Pixel32(pBack, 5, 4), 0xFF204060u);
    rDevice.SetTexture(0, m_apTextures[0]);
    ASSERT_EQ(Draw(), VnGpu_OK);
    pSecond->Release();
}

namespace
{
// Meshes drawn in turn each keep their vertex array: going back to one is a
// bind and the draw. A mesh's buffers deleted and made again draw the new
// vertices, never the old ones, whatever names the driver gives the new buffers.
TEST_F(GLCallsTest, MeshesKeepTheirVertexArraysAndDeletedBuffersAreNeverDrawnAgain)
{
    VnGpuGLDevice& rDevice = *m_pDevice;
    ASSERT_NO_FATAL_FAILURE(SetTexel(0, 0xFFFFFFFFu));
    VnGpuSurface* pBack = nullptr;
    ASSERT_NO_FATAL_FAILURE(TakeBackBuffer(pBack));
    auto Pixel = [&](uint32_t uiX) { return VnGpuTest::Pixel32(pBack, uiX, 4); };
    // A quad moved by dx in clip x (the set-up's covers pixels 4 to 11 of 16).
    auto MakeMesh = [&](float fDx, VnGpuVertexBuffer*& rpVb, VnGpuIndexBuffer*& rpIb) {
        void* p = nullptr;
        ASSERT_EQ(rDevice.CreateVertexBuffer(4 * sizeof(GLCallsVertex), 0, VnGpuPool_Managed, &rpVb), VnGpu_OK);
        ASSERT_EQ(rpVb->Lock(0, 0, &p, 0), VnGpu_OK);
        for (int i = 0; i < 4; ++i) {
            const GLCallsVertex v = {((i & 1) ? 0.5f : -0.5f) + fDx, (i & 2) ? -0.5f : 0.5f, 0.5f, 0.0f, 0.0f};
            std::memcpy(static_cast<GLCallsVertex*>(p) + i, &v, sizeof v);
        }
        rpVb->Unlock();
        const uint16_t aIndices[6] = {0, 1, 2, 2, 1, 3};
        ASSERT_EQ(rDevice.CreateIndexBuffer(sizeof aIndices, 0, VnGpuFmt_Index16, VnGpuPool_Managed, &rpIb), VnGpu_OK);
        ASSERT_EQ(rpIb->Lock(0, 0, &p, 0), VnGpu_OK);
        std::memcpy(p, aIndices, sizeof aIndices);
        rpIb->Unlock();
    };
    auto DrawMesh = [&](VnGpuVertexBuffer* pVb, VnGpuIndexBuffer* pIb) {
        rDevice.SetStreamSource(0, pVb, 0, sizeof(GLCallsVertex));
        rDevice.SetIndices(pIb);
        const uint64_t uiBefore = g_uiVnTestGLCalls;
        EXPECT_EQ(Draw(), VnGpu_OK);
        return g_uiVnTestGLCalls - uiBefore;
    };

    // Two meshes in turn: after each has been drawn once, a bind and the draw.
    VnGpuVertexBuffer* pRightVb = nullptr;
    VnGpuIndexBuffer* pRightIb = nullptr;
    MakeMesh(0.5f, pRightVb, pRightIb);
    Own(pRightVb);
    Own(pRightIb);
    DrawMesh(m_pVb, m_apIb[0]);
    DrawMesh(pRightVb, pRightIb);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(DrawMesh(m_pVb, m_apIb[0]), 2u);
        EXPECT_EQ(DrawMesh(pRightVb, pRightIb), 2u);
    }

    // A mesh on the right is drawn and deleted; one on the left is made in its place.
    VnGpuVertexBuffer* pOldVb = nullptr;
    VnGpuIndexBuffer* pOldIb = nullptr;
    MakeMesh(0.5f, pOldVb, pOldIb);
    DrawMesh(pOldVb, pOldIb);
    DrawMesh(m_pVb, m_apIb[0]);
    rDevice.SetStreamSource(0, m_pVb, 0, sizeof(GLCallsVertex));
    pOldVb->Release();
    pOldIb->Release();
    VnGpuVertexBuffer* pNewVb = nullptr;
    VnGpuIndexBuffer* pNewIb = nullptr;
    MakeMesh(-0.5f, pNewVb, pNewIb);
    Own(pNewVb);
    Own(pNewIb);
    rDevice.Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    DrawMesh(pNewVb, pNewIb);
    // Pixels 0 to 7 drawn, 8 to 15 left black.
    EXPECT_EQ(Pixel(2), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(13), 0xFF000000u);
    EXPECT_EQ(rDevice.TakeGLErrorCount(), 0u);
}
} // namespace
