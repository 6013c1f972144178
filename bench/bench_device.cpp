// The device-state cache's cost and savings, and shader program creation.
//
// Draws: 10,000 indexed draws a frame on the OpenGL device (headless, zero-area
// triangles so that rasterising does not hide the calls), each setting what a
// material and a mesh set: two shaders, the declaration, five render states, a
// texture and a sampler state, the stream and index buffer, a world matrix
// (four vertex registers, new every draw) and a material colour (one pixel
// register). Materials change every 50 draws, as in a sorted render list.
// "Direct" issues every set straight to host/gpu; "ThroughCache" goes through
// the window manager's device (clear, present) and the state cache (sets
// filtered by value, constants merged and flushed before each draw).
// Counters: device_calls (calls that reach host/gpu per frame) and, through
// the cache, filtered (sets the cache kept from the device per frame). The
// cache's cost is ThroughCache / Direct of the frame times. "Recording" runs
// the same frames on the recording device with recording off: a device whose
// calls cost next to nothing, the harshest comparison for the cache.
//
// Shader programs: a program made from its HLSL (two compiles) against one
// made from the code a previous run kept in the shader cache folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/seams/VnSeams.h"
#include "core/seams/VnShaderServices.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "host/gpu/VnGpuShaderCompiler.h"
#include "host/os/VnHostFile.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManager.h"
#include "platform/files/VnPackFileManager.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnDisplayDevice.h"
#include "render/core/VnShaderProgram.h"

namespace
{
constexpr uint32_t kDraws = 10000;
constexpr uint32_t kMaterials = 8;
constexpr uint32_t kRun = 50;

const char* const kSource = R"(
float4x4 m_World : register(c1);
float4 m_Colour : register(c0);
sampler2D s0 : register(s0);
#ifndef NO_VS
float4 VS_main(float4 p : POSITION) : POSITION { return mul(p, m_World); }
#endif
#ifndef NO_PS
float4 PS_main() : COLOR { return m_Colour * tex2D(s0, float2(0.5, 0.5)); }
#endif
)";

VnGpuShader* MakeShader(VnGpuDevice& rDevice, bool bVertex)
{
    VnGpuShaderSource src;
    src.m_eStage = bVertex ? VnGpuShaderStage::Vertex : VnGpuShaderStage::Pixel;
    src.m_sText = kSource;
    src.m_sEntry = bVertex ? "VS_main" : "PS_main";
    src.m_sProfile = bVertex ? "vs_3_0" : "ps_3_0";
    src.m_Macros.push_back({bVertex ? "NO_PS" : "NO_VS", ""});
    VnGpuCompiledShader code;
    std::string errors;
    if (!VnGpuShaderCompiler::Compile(src, code, errors)) return nullptr;
    VnGpuShader* p = nullptr;
    if (bVertex)
        rDevice.CreateVertexShader(code, &p);
    else
        rDevice.CreatePixelShader(code, &p);
    return p;
}

// What one material and one mesh need on the device.
struct Scene
{
    VnGpuShader* m_apVs[2] = {};
    VnGpuShader* m_apPs[2] = {};
    VnGpuVertexDeclaration* m_pDecl = nullptr;
    VnGpuVertexBuffer* m_pVb = nullptr;
    VnGpuIndexBuffer* m_pIb = nullptr;
    VnGpuTexture* m_apTextures[kMaterials] = {};

    bool Make(VnGpuDevice& rDevice)
    {
        for (int i = 0; i < 2; ++i) {
            m_apVs[i] = MakeShader(rDevice, true);
            m_apPs[i] = MakeShader(rDevice, false);
            if (!m_apVs[i] || !m_apPs[i]) return false;
        }
        const VnGpuVertexElement aElements[] = {{0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0}, VnGpuDeclEnd};
        rDevice.CreateVertexDeclaration(aElements, &m_pDecl);
        // Four vertices on one point: zero-area triangles.
        rDevice.CreateVertexBuffer(64, 0, VnGpuPool_Managed, &m_pVb);
        rDevice.CreateIndexBuffer(12, 0, VnGpuFmt_Index16, VnGpuPool_Managed, &m_pIb);
        void* p = nullptr;
        if (m_pVb->Lock(0, 64, &p, 0) == VnGpu_OK) {
            const float af[16] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
            std::memcpy(p, af, 64);
            m_pVb->Unlock();
        }
        if (m_pIb->Lock(0, 12, &p, 0) == VnGpu_OK) {
            const uint16_t aui[6] = {0, 1, 2, 2, 1, 3};
            std::memcpy(p, aui, 12);
            m_pIb->Unlock();
        }
        for (uint32_t ui = 0; ui < kMaterials; ++ui)
            rDevice.CreateTexture(1, 1, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &m_apTextures[ui]);
        return m_pDecl && m_pVb && m_pIb;
    }
    void Release()
    {
        for (int i = 0; i < 2; ++i) {
            if (m_apVs[i]) m_apVs[i]->Release();
            if (m_apPs[i]) m_apPs[i]->Release();
        }
        for (VnGpuTexture* p : m_apTextures)
            if (p) p->Release();
        if (m_pDecl) m_pDecl->Release();
        if (m_pVb) m_pVb->Release();
        if (m_pIb) m_pIb->Release();
    }
};

// The per-draw values of draw i.
struct DrawValues
{
    uint32_t m;
    float afWorld[16];
    float afColour[4];
    DrawValues(uint32_t i)
    {
        m = (i / kRun) % kMaterials;
        for (int k = 0; k < 16; ++k) afWorld[k] = (k % 5 == 0) ? 1.0f : 0.0f;
        afWorld[12] = static_cast<float>(i); // a translation of its own
        afColour[0] = afColour[1] = afColour[2] = 0.1f * static_cast<float>(m);
        afColour[3] = 1.0f;
    }
};

// The state of draw i, set through the device or its cache (both take the
// same calls for everything but the constants).
template <class Target>
void SetDrawState(Target& t, const Scene& s, const DrawValues& v)
{
    t.SetVertexShader(s.m_apVs[v.m & 1]);
    t.SetPixelShader(s.m_apPs[v.m & 1]);
    t.SetVertexDeclaration(s.m_pDecl);
    t.SetRenderState(VnGpuRS_CullMode, v.m % 3 + 1);
    t.SetRenderState(VnGpuRS_AlphaBlendEnable, v.m & 1);
    t.SetRenderState(VnGpuRS_ZWriteEnable, (v.m & 1) ^ 1);
    t.SetRenderState(VnGpuRS_SrcBlend, VnGpuBlend_SrcAlpha);
    t.SetRenderState(VnGpuRS_DestBlend, VnGpuBlend_InvSrcAlpha);
    t.SetTexture(0, s.m_apTextures[v.m]);
    t.SetSamplerState(0, VnGpuSamp_AddressU, v.m & 2 ? VnGpuAddress_Clamp : VnGpuAddress_Wrap);
    t.SetStreamSource(0, s.m_pVb, 0, 16);
    t.SetIndices(s.m_pIb);
}

void DrawDirect(VnGpuDevice& rDevice, const Scene& s, uint32_t i)
{
    const DrawValues v(i);
    SetDrawState(rDevice, s, v);
    rDevice.SetVertexShaderConstantF(1, v.afWorld, 4);
    rDevice.SetPixelShaderConstantF(0, v.afColour, 1);
    rDevice.DrawIndexedPrimitive(VnGpuPrim_TriangleList, 0, 0, 4, 0, 2);
}

void DrawCached(VnDeviceStateCache& c, VnGpuDevice& rDevice, const Scene& s, uint32_t i)
{
    const DrawValues v(i);
    SetDrawState(c, s, v);
    c.SetVertexConstants(1, v.afWorld, 4);
    c.SetPixelConstants(0, v.afColour, 1);
    c.FlushConstants();
    rDevice.DrawIndexedPrimitive(VnGpuPrim_TriangleList, 0, 0, 4, 0, 2);
}

// 15 calls reach the device per draw on the direct path.
constexpr double kDirectCallsPerDraw = 15.0;

std::unique_ptr<VnGpuDevice> MakeDevice(bool bRecording, const VnGpuPresentParameters& rParams)
{
    if (bRecording) {
        std::unique_ptr<VnGpuRecordingDevice> p = VnGpuRecordingDevice::Create(rParams);
        if (p) p->SetRecording(false);
        return p;
    }
    return VnDisplayDevice::CreateDefaultDevice(rParams, nullptr, 0x46);
}

void Direct(benchmark::State& state, bool bRecording)
{
    VnGpuPresentParameters params;
    params.m_uiBackBufferWidth = 64;
    params.m_uiBackBufferHeight = 64;
    std::unique_ptr<VnGpuDevice> pDevice = MakeDevice(bRecording, params);
    Scene scene;
    if (!pDevice || !scene.Make(*pDevice)) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        pDevice->BeginScene();
        pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFFA2A2A2u, 1.0f, 0);
        for (uint32_t i = 0; i < kDraws; ++i) DrawDirect(*pDevice, scene, i);
        pDevice->EndScene();
        pDevice->Present();
    }
    state.counters["device_calls"] = kDirectCallsPerDraw * kDraws + 4;
    state.SetItemsProcessed(state.iterations() * kDraws);
    scene.Release();
}

void ThroughCache(benchmark::State& state, bool bRecording)
{
    VnDisplayDevice display;
    VnDisplayDevice::HostWindow window(nullptr);
    display.SetWindow(&window);
    display.SetDeviceFactory([bRecording](const VnGpuPresentParameters& rParams, VnHostWindow*, uint32_t) {
        return MakeDevice(bRecording, rParams);
    });
    VnDisplaySettings settings;
    settings.m_uiWidth = 64;
    settings.m_uiHeight = 64;
    Scene scene;
    if (!display.Open(settings, 2) || !scene.Make(*display.GetDevice())) {
        state.SkipWithError("no device");
        return;
    }
    VnGpuDevice& rDevice = *display.GetDevice();
    VnDeviceStateCache& rCache = VnDeviceStateCache::GetInstance();
    rCache.ResetCounts();
    for (auto _ : state) {
        rDevice.BeginScene();
        display.SetRenderTarget(nullptr, 0, 0, false);
        display.ClearTarget(VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFFA2A2A2u, 1.0f);
        for (uint32_t i = 0; i < kDraws; ++i) DrawCached(rCache, rDevice, scene, i);
        rDevice.EndScene();
        display.Present(true, false);
    }
    const double dFrames = static_cast<double>(state.iterations());
    // Calls that reach the device: the sets the cache sent, the draws, and the frame's own four.
    state.counters["device_calls"] = static_cast<double>(rCache.GetSentCount()) / dFrames + kDraws + 4;
    state.counters["filtered"] = static_cast<double>(rCache.GetFilteredCount()) / dFrames;
    state.SetItemsProcessed(state.iterations() * kDraws);
    scene.Release();
    display.Close();
}

void BM_Draws_Direct(benchmark::State& state) { Direct(state, false); }
void BM_Draws_ThroughCache(benchmark::State& state) { ThroughCache(state, false); }
void BM_Draws_Recording_Direct(benchmark::State& state) { Direct(state, true); }
void BM_Draws_Recording_ThroughCache(benchmark::State& state) { ThroughCache(state, true); }
BENCHMARK(BM_Draws_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draws_ThroughCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draws_Recording_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draws_Recording_ThroughCache)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- shader programs

class BenchShaderServices : public VnShaderServices
{
public:
    VnString GenerateShaderSource(uint32_t, uint32_t, uint32_t, VnShaderProgram*) override { return VnString(kSource); }
    VnString MakeShaderFileName(const uint32_t (&)[8]) override
    {
        return m_bFiles ? VnString("Data/ShaderCache/pcd3dshader_bench_GQ2") : VnString();
    }
    bool m_bFiles = false;
};

void Programs(benchmark::State& state, bool bWarm)
{
    VnGpuPresentParameters params;
    params.m_uiBackBufferWidth = 16;
    params.m_uiBackBufferHeight = 16;
    std::unique_ptr<VnGpuDevice> pDevice = VnDisplayDevice::CreateDefaultDevice(params, nullptr, 0x46);
    if (!pDevice) {
        state.SkipWithError("no device");
        return;
    }
    VnDeviceStateCache::GetInstance().SetDevice(pDevice.get());
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vn_bench_shaders_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    VnHostClearFolderCache();
    VnPackFileManager packs;
    VnFileManager files;
    files.SetDataRoot(root.c_str());
    files.SetPackManager(&packs);
    VnShaderProgram::SetFileManager(&files);
    BenchShaderServices services;
    services.m_bFiles = bWarm;
    VnSeams::SetShaders(&services);
    const uint32_t auiKey[8] = {2, 0, 0, 0, 0, 0, 0, 1};
    if (bWarm) {
        VnShaderProgram first;
        first.SetKey(auiKey);
        if (!first.Compile(nullptr, nullptr, nullptr)) state.SkipWithError("no first compile");
    }
    const uint32_t uiCompiles = VnShaderProgram::GetCompileCount();
    for (auto _ : state) {
        VnShaderProgram program;
        program.SetKey(auiKey);
        benchmark::DoNotOptimize(program.Compile(nullptr, nullptr, nullptr));
    }
    state.counters["compiles_per_program"] =
        static_cast<double>(VnShaderProgram::GetCompileCount() - uiCompiles) / static_cast<double>(state.iterations());
    VnSeams::RemoveShaders(&services);
    VnShaderProgram::SetFileManager(nullptr);
    VnDeviceStateCache::GetInstance().Clear();
    VnDeviceStateCache::GetInstance().SetDevice(nullptr);
    files.Cleanup();
    std::filesystem::remove_all(root);
}

void BM_ShaderProgram_FromSource(benchmark::State& state) { Programs(state, false); }
void BM_ShaderProgram_WarmCodeCache(benchmark::State& state) { Programs(state, true); }
BENCHMARK(BM_ShaderProgram_FromSource)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShaderProgram_WarmCodeCache)->Unit(benchmark::kMicrosecond);
} // namespace
