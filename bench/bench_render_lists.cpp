// The renderer's frame: 5,000 render commands a frame added to a window's
// lists, sorted and executed on the OpenGL device (one small draw each), and
// the empty frame of the application with the window manager's frame step.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneRenderServices.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "host/gpu/VnGpuShaderCompiler.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestRenderSeams.h"
#include "tests/support/engine/VnTestWindowManager.h"

namespace
{
// One source serves both stages. Each compile defines the macro that cuts out the other stage's
// function, so a single entry point remains.
const char* const s_pcShader = R"(
#ifndef NO_VS
float4 VS_main(float4 pos : POSITION) : POSITION { return pos; }
#endif
#ifndef NO_PS
float4 PS_main() : COLOR0 { return float4(1, 0.5, 0.25, 1); }
#endif
)";

struct Vertex
{
    float x, y, z, w;
};
// Must match Vertex: one position of four floats at offset 0, followed by the end marker.
const VnGpuVertexElement s_aDecl[] = {{0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0}, VnGpuDeclEnd};

// Every mesh command draws one small triangle from client memory.
class DrawingScene : public VnSceneRenderServices
{
public:
    void DrawMesh(VnNodeBase*, VnRenderCommand& command) override
    {
        // With drawing off the key is still consumed, so the walk over the sorted commands stays
        // real work while the device is left alone.
        if (!m_bDraw) {
            benchmark::DoNotOptimize(command.m_fKey);
            return;
        }
        // The sort key also becomes the depth: key 5000 gives 0.5.
        const float f = command.m_fKey * 0.0001f;
        const Vertex aVertices[3] = {{-0.5f, -0.5f, f, 1.0f}, {0.0f, 0.5f, f, 1.0f}, {0.5f, -0.5f, f, 1.0f}};
        m_pDevice->DrawPrimitiveUP(VnGpuPrim_TriangleList, 1, aVertices, sizeof(Vertex));
    }
    // Not owned. It must be set before lists are rendered with m_bDraw on, as DrawMesh uses it
    // unchecked.
    VnGpuDevice* m_pDevice = nullptr;
    bool m_bDraw = true;
};

void BM_RenderCommands5000(benchmark::State& state)
{
    // The last argument 0 keeps a value already set in the environment.
    setenv("VN_HEADLESS", "1", 0);
    constexpr int kCommands = 5000;
    // The type records are global to the process, so those of an earlier benchmark are cleared
    // before registering again.
    VnTypeRecord::DestroyAll();
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
    VnRegisterRenderCoreTypes();
    {
        VnApplication application;
        application.InstantiateTypes();
        VnGpuPresentParameters params;
        params.m_uiBackBufferWidth = 64;
        params.m_uiBackBufferHeight = 64;
        params.m_eBackBufferFormat = VnGpuFmt_A8R8G8B8;
        std::string sError;
        std::unique_ptr<VnGpuGLDevice> pDevice = VnGpuGLDevice::Create(params, nullptr, sError);
        if (!pDevice) {
            state.SkipWithError(("no OpenGL device: " + sError).c_str());
            return;
        }
        VnGpuCompiledShader vs, ps;
        std::string sErrors;
        VnGpuShaderSource source;
        source.m_sText = s_pcShader;
        source.m_eStage = VnGpuShaderStage::Vertex;
        source.m_sEntry = "VS_main";
        source.m_sProfile = "vs_3_0";
        source.m_Macros = {{"NO_PS", ""}};
        VnGpuShaderCompiler::Compile(source, vs, sErrors);
        source.m_eStage = VnGpuShaderStage::Pixel;
        source.m_sEntry = "PS_main";
        source.m_sProfile = "ps_3_0";
        // Replaces the macro list rather than adding to it; with NO_PS still defined the pixel
        // function would be cut out too.
        source.m_Macros = {{"NO_VS", ""}};
        VnGpuShaderCompiler::Compile(source, ps, sErrors);
        VnGpuShader *pVs = nullptr, *pPs = nullptr;
        VnGpuVertexDeclaration* pDecl = nullptr;
        pDevice->CreateVertexShader(vs, &pVs);
        pDevice->CreatePixelShader(ps, &pPs);
        pDevice->CreateVertexDeclaration(s_aDecl, &pDecl);
        pDevice->SetVertexShader(pVs);
        pDevice->SetPixelShader(pPs);
        pDevice->SetVertexDeclaration(pDecl);
        VnSetRenderDevice(pDevice.get());

        VnTestRenderSeams seams;
        seams.Install();
        DrawingScene scene;
        scene.m_pDevice = pDevice.get();
        scene.m_bDraw = state.range(0) != 0;
        // The seam gets the address of a local object, so the seams are reset below before scene
        // goes out of scope.
        VnSeams::SetSceneRender(&scene);
        VnTestWindowManager* pManager = new VnTestWindowManager();
        // The benchmark's own reference, given back by ReleaseRef after the manager is closed and
        // the previous instance pointer restored.
        pManager->AddRef();
        VnManagerBase* pSaved = VnWindowManagerBase::ms_pInstance;
        VnWindowManagerBase::ms_pInstance = pManager;
        pManager->Open();
        VnNodeRef node;
        pManager->NewWindow(node);
        VnSgWindowNode* pWindow = static_cast<VnSgWindowNode*>(node.Get());
        VnTNodeRef<VnSgNode> mesh(new VnSgNode());

        uint32_t uiSeed = 12345;
        // One scene spans all iterations, which keeps its begin and end out of the timed loop.
        pDevice->BeginScene();
        for (auto _ : state) {
            // The update side: a pass and 5,000 mesh commands spread over the sorted lists.
            pWindow->EmptyPassList(VnApplicationBase::GetUpdateIndex());
            pWindow->AddPass(0, 0, 1.0f, 0, 0);
            VnRenderCommand command{};
            command.m_pMesh = mesh;
            for (int i = 0; i < kCommands; ++i) {
                // Unsigned arithmetic wraps, and the fixed start value gives the same key sequence
                // in each run. The seed carries on between iterations, so every frame sorts
                // different keys.
                uiSeed = uiSeed * 1664525u + 1013904223u;
                // The upper 16 bits give keys from 0 to 65535, all exact as floats.
                command.m_fKey = static_cast<float>(uiSeed >> 16);
                // Every fourth command goes to the alpha list: 1,250 alpha and 3,750 opaque per
                // frame.
                pWindow->AppendRenderCommand((i & 3) == 3 ? VN_RL_DEFAULT_ALPHA : VN_RL_DEFAULT_OPAQUE, command);
            }
            // The render side: sort and execute.
            pWindow->SetCurrentPass(pWindow->GetLastPass(VnApplicationBase::GetUpdateIndex()));
            pWindow->RenderLists();
            // The current pass is cleared before the arena is reset, so the window keeps no
            // pointer to this frame's pass.
            pWindow->SetCurrentPass(nullptr);
            pManager->GetArena(VnApplicationBase::GetUpdateIndex()).Reset();
        }
        pDevice->EndScene();
        state.SetItemsProcessed(state.iterations() * kCommands);
        // An inverted rate is CPU seconds per command: 5,000 commands in 1 ms give 2e-7, which the
        // console prints as 200n.
        state.counters["ns_per_command"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * kCommands,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

        // The last iteration leaves its pass in the list. It is emptied, and the window and mesh
        // references dropped, while the manager is still open.
        pWindow->EmptyPassList(VnApplicationBase::GetUpdateIndex());
        node.Release();
        mesh.Release();
        pManager->Cleanup();
        pManager->Close();
        VnWindowManagerBase::ms_pInstance = pSaved;
        pManager->ReleaseRef();
        VnSeams::ResetAll();
        // The global device pointer is cleared first, then the shaders and declaration are
        // released, and the device that created them goes last.
        VnSetRenderDevice(nullptr);
        pDecl->Release();
        pVs->Release();
        pPs->Release();
        pDevice.reset();
        application.GetUpdateList().Free();
        application.GetFrameFlipList().Free();
    }
    // Runs after the inner block, so the application and the nodes are destroyed while their type
    // records still exist.
    VnTypeRecord::DestroyAll();
}
// Argument 1: every command draws on the device; 0: the lists alone (append, sort, walk).
BENCHMARK(BM_RenderCommands5000)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One frame of the main loop with the window manager's frame step: every
// manager open, the default and overlay windows, no content.
void BM_EmptyFrameWithWindowManager(benchmark::State& state)
{
    setenv("VN_HEADLESS", "1", 0);
    VnTypeRecord::DestroyAll();
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
    VnRegisterRenderCoreTypes();
    {
        VnApplication application;
        application.GetHWnd()->SetQuitAfterFrames(0);
        if (!application.Init()) {
            state.SkipWithError("the application did not start");
            return;
        }
        // Without the Direct3D window manager a stand-in whose device is always ready runs the frame step.
        VnTestWindowManager* pStandIn = nullptr;
        VnManagerBase* pSaved = VnWindowManagerBase::ms_pInstance;
        if (!VnWindowManagerBase::GetInstance()) {
            pStandIn = new VnTestWindowManager();
            pStandIn->AddRef();
            VnWindowManagerBase::ms_pInstance = pStandIn;
            pStandIn->Open();
            pStandIn->OnInit();
        }
        // State and activity are set before the first Tick, outside the timing.
        application.SetState(VN_APP_RUNNING);
        application.SetActive(1);
        for (auto _ : state) {
            benchmark::DoNotOptimize(application.Tick());
        }
        // Read before the teardown, since CloseManagers follows.
        state.counters["managers"] = application.GetOpenedManagerCount();
        if (pStandIn) {
            pStandIn->Cleanup();
            pStandIn->Close();
            VnWindowManagerBase::ms_pInstance = pSaved;
        }
        application.CloseManagers();
        application.UnloadPlugIns();
        if (pStandIn) pStandIn->ReleaseRef();
    }
    VnTypeRecord::DestroyAll();
}
BENCHMARK(BM_EmptyFrameWithWindowManager)->Unit(benchmark::kMicrosecond);
} // namespace
