// The OpenGL device on the software rasteriser when headless: a frame of
// 10,000 small indexed draws with state and constant changes between them,
// and texture uploads through lock and unlock.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/gpu/VnGpuGLDevice.h"
#include "host/gpu/VnGpuShaderCompiler.h"
#include "tests/support/host/VnTestShaderTexts.h"

namespace
{

const char* const s_pcShader = R"(
#ifndef NO_VS
row_major float4x4 g_Transform : register(c0);
float4 g_Offset : register(c4);
struct VsOut { float4 pos : POSITION; float4 col : COLOR0; };
VsOut VS_main(float4 pos : POSITION, float4 col : COLOR0)
{
    VsOut o;
    o.pos = mul(pos, g_Transform) + g_Offset;
    o.col = col;
    return o;
}
#endif
#ifndef NO_PS
float4 g_Tint : register(c0);
float4 PS_main(float4 col : COLOR0) : COLOR0 { return col * g_Tint; }
#endif
)";

struct Setup
{
    std::unique_ptr<VnGpuGLDevice> m_pDevice;
    std::vector<VnGpuResource*> m_Objects;
    std::string m_sError;

    bool Make(uint32_t uiW, uint32_t uiH)
    {
        VnGpuPresentParameters params;
        params.m_uiBackBufferWidth = uiW;
        params.m_uiBackBufferHeight = uiH;
        params.m_uiPresentationInterval = VnGpuPresentInterval_Immediate;
        m_pDevice = VnGpuGLDevice::Create(params, nullptr, m_sError);
        return m_pDevice != nullptr;
    }
    bool MakeDrawState()
    {
        VnGpuCompiledShader vs, ps;
        if (!VnGpuShaderCompiler::Compile(VnShaderTest::Source(VnGpuShaderStage::Vertex, s_pcShader, "vs_3_0"), vs,
                                          m_sError) ||
            !VnGpuShaderCompiler::Compile(VnShaderTest::Source(VnGpuShaderStage::Pixel, s_pcShader, "ps_3_0"), ps,
                                          m_sError))
            return false;
        VnGpuShader *pVs = nullptr, *pPs = nullptr;
        m_pDevice->CreateVertexShader(vs, &pVs);
        m_pDevice->CreatePixelShader(ps, &pPs);
        const VnGpuVertexElement aDecl[] = {{0, 0, VnGpuDecl_Float3, 0, VnGpuDeclUsage_Position, 0},
                                            {0, 12, VnGpuDecl_D3DColor, 0, VnGpuDeclUsage_Color, 0},
                                            VnGpuDeclEnd};
        VnGpuVertexDeclaration* pDecl = nullptr;
        m_pDevice->CreateVertexDeclaration(aDecl, &pDecl);
        struct V
        {
            float x, y, z;
            uint32_t c;
        };
        // A quad about 4 pixels across.
        const V aVertices[4] = {{-0.02f, 0.02f, 0.5f, 0xFFFF8040u},
                                {0.02f, 0.02f, 0.5f, 0xFF40FF80u},
                                {-0.02f, -0.02f, 0.5f, 0xFF8040FFu},
                                {0.02f, -0.02f, 0.5f, 0xFFFFFFFFu}};
        const uint16_t aIndices[6] = {0, 1, 2, 2, 1, 3};
        VnGpuVertexBuffer* pVb = nullptr;
        VnGpuIndexBuffer* pIb = nullptr;
        m_pDevice->CreateVertexBuffer(sizeof aVertices, VnGpuUsage_WriteOnly, VnGpuPool_Managed, &pVb);
        m_pDevice->CreateIndexBuffer(sizeof aIndices, VnGpuUsage_WriteOnly, VnGpuFmt_Index16, VnGpuPool_Managed, &pIb);
        if (!pVs || !pPs || !pDecl || !pVb || !pIb) return false;
        void* p = nullptr;
        pVb->Lock(0, 0, &p, 0);
        std::memcpy(p, aVertices, sizeof aVertices);
        pVb->Unlock();
        pIb->Lock(0, 0, &p, 0);
        std::memcpy(p, aIndices, sizeof aIndices);
        pIb->Unlock();
        m_pDevice->SetVertexShader(pVs);
        m_pDevice->SetPixelShader(pPs);
        m_pDevice->SetVertexDeclaration(pDecl);
        m_pDevice->SetStreamSource(0, pVb, 0, sizeof(V));
        m_pDevice->SetIndices(pIb);
        m_Objects = {pVs, pPs, pDecl, pVb, pIb};
        const float afIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m_pDevice->SetVertexShaderConstantF(0, afIdentity, 4);
        return true;
    }
    ~Setup()
    {
        for (VnGpuResource* p : m_Objects) p->Release();
    }
};

// The argument picks what changes between draws: 1 vertex constants, 2 pixel
// constants, 4 blending, 8 culling (15 all, 0 nothing: the draw cost alone);
// the second is the target width (height three quarters of it).
void BM_SmallIndexedDrawsPerFrame(benchmark::State& state)
{
    Setup setup;
    if (!setup.Make(static_cast<uint32_t>(state.range(1)), static_cast<uint32_t>(state.range(1) * 3 / 4)) ||
        !setup.MakeDrawState()) {
        state.SkipWithError(setup.m_sError.c_str());
        return;
    }
    VnGpuGLDevice& rDevice = *setup.m_pDevice;
    VnGpuSurface* pBack = nullptr;
    rDevice.GetBackBuffer(&pBack);
    constexpr int kDraws = 10000;
    for (auto _ : state) {
        rDevice.Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
        for (int i = 0; i < kDraws; ++i) {
            // A new place, a new tint and a blend or cull change on every draw.
            const float afOffset[4] = {(i % 100) * 0.02f - 1.0f, (i / 100) * 0.02f - 1.0f, 0.0f, 0.0f};
            const float afTint[4] = {(i & 7) / 7.0f, 1.0f, 0.5f, 1.0f};
            if (state.range(0) & 1) rDevice.SetVertexShaderConstantF(4, afOffset, 1);
            if (state.range(0) & 2) rDevice.SetPixelShaderConstantF(0, afTint, 1);
            if (state.range(0) & 4) rDevice.SetRenderState(VnGpuRS_AlphaBlendEnable, i & 1);
            if (state.range(0) & 8) rDevice.SetRenderState(VnGpuRS_CullMode, (i & 2) ? VnGpuCull_None : VnGpuCull_CCW);
            rDevice.DrawIndexedPrimitive(VnGpuPrim_TriangleList, 0, 0, 4, 0, 2);
        }
        rDevice.Present();
        // Reading a pixel waits for the frame to be finished.
        VnGpuLockedRect locked;
        pBack->LockRect(&locked, nullptr, VnGpuLock_ReadOnly);
        benchmark::DoNotOptimize(*static_cast<uint8_t*>(locked.m_pBits));
        pBack->UnlockRect();
    }
    pBack->Release();
    state.counters["draws_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kDraws, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmallIndexedDrawsPerFrame)->Args({15, 640})->Args({0, 640})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextureUpload(benchmark::State& state)
{
    Setup setup;
    if (!setup.Make(64, 64)) {
        state.SkipWithError(setup.m_sError.c_str());
        return;
    }
    const uint32_t uiSize = static_cast<uint32_t>(state.range(0));
    VnGpuTexture* pTexture = nullptr;
    setup.m_pDevice->CreateTexture(uiSize, uiSize, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture);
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
        setup.m_pDevice->Present();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
    pTexture->Release();
}
BENCHMARK(BM_TextureUpload)->Arg(256)->Arg(1024)->UseRealTime();

} // namespace
