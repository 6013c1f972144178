// The post-process chain in the running program at 1280 x 720 headless: a frame
// of the first scene with the chain on (bloom filter and bloom with the scene on
// the bloom list, adaptive glare, HDR, god rays, a filter overlay and an HSV
// filter) beside the same frame with the chain off; and the update side's
// submission of the chain's commands (the filters' Render calls) alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/support/VnBenchSupport.h"
#include "core/scene/VnSgNode.h"
#include "effects/postprocess/VnSgColourFilters.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnRenderNode.h"

namespace
{
const char* const kChain[] = {"VnSgBloomFilter", "VnSgAdaptiveGlare", "VnSgHDR",
                              "VnSgGodRays",     "VnSgFilterOverlay", "VnSgFilterHSV"};

struct ChainGame
{
    VnTestDataFolder folder{VN_BENCH_RUN_TREE, {"Common", "Prototype"}};
    VnBenchGame game{folder, 1280, 720};
    std::vector<VnSgNode*> nodes;

    ChainGame()
    {
        if (!game.IsStarted()) return;
        Halvix_Application& app = game.App();
        auto* pBloom = dynamic_cast<VnSgNode*>(app.GetBloomNode());
        VnSgNode* pScene = pBloom ? pBloom->GetParent() : nullptr;
        if (!pScene) return;
        if (VnClockManager* pClock = VnClockManager::GetInstance()) pClock->SetTimeScale(0.0f);
        for (const char* pc : kChain)
            if (auto* p = dynamic_cast<VnSgNode*>(app.CreateNodeByTypeName(pc, 1))) {
                pScene->AddChild(p);
                p->Trigger();
                nodes.push_back(p);
            }
        if (auto* pOverlay = dynamic_cast<VnSgFilterOverlay*>(nodes.size() > 4 ? nodes[4] : nullptr))
            pOverlay->SetShaderUserValues(VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 0));
        if (VnEntityManager* pEntities = VnEntityManager::GetInstance())
            for (VnNodeBase* p = pEntities->GetFirstSgNode(); p; p = p->GetSgListLink()->m_pNext)
                if (auto* pRender = dynamic_cast<VnSgRenderNode*>(p)) pRender->m_Colours.EnableBloom = 1;
    }

    void Switch(bool bOn)
    {
        for (VnSgNode* p : nodes)
            if (bOn)
                p->SetBaseFlagBits(VN_BF_ENABLED);
            else
                p->ClearBaseFlagBits(VN_BF_ENABLED);
        if (auto* pBloom = dynamic_cast<VnSgNode*>(game.App().GetBloomNode())) {
            if (bOn)
                pBloom->SetBaseFlagBits(VN_BF_ENABLED);
            else
                pBloom->ClearBaseFlagBits(VN_BF_ENABLED);
        }
    }

    void Frame()
    {
        game.App().Tick();
        game.App().PumpMessages();
    }
};

// The game runs from its first benchmark until one that needs a world of its
// own ends it (a new world empties the type registry the game's managers live
// in); the next benchmark of the chain starts it again.
std::unique_ptr<ChainGame>& GameSlot()
{
    static std::unique_ptr<ChainGame> s_game;
    return s_game;
}

void EndGame() { GameSlot().reset(); }

ChainGame& Game()
{
    std::unique_ptr<ChainGame>& rGame = GameSlot();
    if (!rGame) {
        // The chain and its raw replay are timed in the main thread's CPU time, which holds the whole
        // frame only when Mesa rasterises on that thread: set before the driver loads, whatever the
        // caller's environment (with the driver's threads the figure was the main thread's share alone).
        ::setenv("LP_NUM_THREADS", "0", 1);
        rGame = std::make_unique<ChainGame>();
        // The game's last frame is drawn as it ends: at exit that must come
        // before the GL driver, loaded with the game, tears itself down.
        static const bool s_bEndsAtExit = std::atexit(EndGame) == 0;
        (void)s_bEndsAtExit;
    }
    return *rGame;
}

void BM_PostChainFrame(benchmark::State& state)
{
    ChainGame& g = Game();
    if (g.nodes.size() != std::size(kChain)) {
        state.SkipWithError("the game did not start with the chain");
        return;
    }
    g.Switch(state.range(0) != 0);
    for (int i = 0; i < 4; ++i) g.Frame();
    for (auto _ : state) g.Frame();
    g.Switch(true);
}
BENCHMARK(BM_PostChainFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PostChainSubmission(benchmark::State& state)
{
    ChainGame& g = Game();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (g.nodes.size() != std::size(kChain) || !pWindows || !pWindows->GetDefaultWindow()) {
        state.SkipWithError("the game did not start with the chain");
        return;
    }
    g.Switch(true);
    g.Frame();
    auto* pBloom = dynamic_cast<VnSgNode*>(g.game.App().GetBloomNode());
    uint32_t uiSinceFrame = 0;
    for (auto _ : state) {
        // The submission of one frame: every filter of the chain and the bloom queue their commands.
        pWindows->SetCurrentWindow(pWindows->GetDefaultWindow());
        for (VnSgNode* p : g.nodes) p->Render();
        if (pBloom) pBloom->Render();
        // The arena takes a frame's commands; a frame empties it now and then.
        if (++uiSinceFrame == 2048) {
            state.PauseTiming();
            g.Frame();
            uiSinceFrame = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PostChainSubmission)->Unit(benchmark::kMicrosecond);
} // namespace

#include "core/VnCoreTypes.h"
#include "core/seams/VnSeams.h"
#include "effects/world/VnSfxBolt.h"
#include "effects/world/VnSgSfxLightning.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/core/VnRenderList.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
// 100 bolts of 6 iterations (730 points each) made anew, coloured and given their ribbon every frame, as
// a repeating strike does at worst; the time is per bolt. The ribbon's copy into the primitive batches is
// not part of it.
void BM_LightningBolts(benchmark::State& state)
{
    std::vector<VnSfxBolt> bolts(100);
    for (VnSfxBolt& b : bolts) {
        b.Init(6);
        b.m_fJitter = 0.05f;
        b.m_fThickness = 0.2f;
    }
    VnMatrix44 camera = VnMatrix44::MakeIdentity();
    camera.vTran = VnVector4(0, 2, -20, 1);
    VnAabb bounds;
    for (auto _ : state) {
        for (size_t i = 0; i < bolts.size(); ++i) {
            VnSfxBolt& b = bolts[i];
            const float x = static_cast<float>(i % 10);
            b.Generate(VnVector4(x, 10, 0, 0), VnVector4(x, 0, 0, 0), 1.0f);
            b.SetColourGradient(VnVector4(1, 1, 1, 1), VnVector4(0.5f, 0.5f, 1, 1), true);
            b.BuildStrip(camera, &bounds);
        }
        benchmark::DoNotOptimize(bounds);
    }
    state.counters["per_bolt"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LightningBolts)->Unit(benchmark::kMicrosecond);

// 100 bolts of 6 iterations (730 points each) struck anew and drawn every frame, as a lightning node's render
// does when every frame brings a strike: a new path, its jitter, the ribbon, and its 1,460 vertices
// built straight into the primitive batches of a real primitive manager (without a window its flush hands nothing
// to a device); the time is per bolt.
void BM_LightningBoltsDrawn(benchmark::State& state)
{
    EndGame();
    VnBenchPrimWorld world;
    VnNodeBase* pMaterial = world.m_pMaterials->GetDefaultMaterial();
    std::vector<VnSfxBolt> bolts(100);
    for (VnSfxBolt& b : bolts) {
        b.Init(6);
        b.m_fJitter = 0.05f;
        b.m_fThickness = 0.2f;
        b.SetColourGradient(VnVector4(1, 1, 1, 1), VnVector4(0.5f, 0.5f, 1, 1), true);
    }
    VnMatrix44 camera = VnMatrix44::MakeIdentity();
    camera.vTran = VnVector4(0, 2, -20, 1);
    VnAabb bounds;
    const uint64_t uiRefusedBefore = world.m_pPrims->m_uiRefused;
    for (auto _ : state) {
        world.m_pPrims->BeginFrame();
        for (size_t i = 0; i < bolts.size(); ++i) {
            VnSfxBolt& b = bolts[i];
            const float x = static_cast<float>(i % 10);
            b.Generate(VnVector4(x, 10, 0, 0), VnVector4(x, 0, 0, 0), 1.0f, false);
            VnSgSfxLightningNode::BuildAndDrawBolt(b, camera, &bounds, false, pMaterial, 0.75f, VN_RL_POST_PROJECTOR,
                                                   true);
        }
        world.m_pPrims->Flush();
        world.m_pPrims->OnFrameFlip();
    }
    if (world.m_pPrims->m_uiRefused != uiRefusedBefore) state.SkipWithError("the primitive manager refused");
    state.counters["per_bolt"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LightningBoltsDrawn)->Unit(benchmark::kMicrosecond);
} // namespace

#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "effects/VnEffectsTypes.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "effects/world/VnSgSfxTracer.h"

namespace
{
// 100 tracers of 16 points, each taking a sample and building its ribbon edges
// a frame, as a swarm of tracer rounds does; the time is per tracer. The copy
// into the primitive batches is not part of it.
void BM_Tracers(benchmark::State& state)
{
    VnTNodeRef<VnDefSfxTracer> def(new VnDefSfxTracer());
    def->m_uiScaleMode = 1;
    std::vector<VnTNodeRef<VnSgSfxTracer>> tracers;
    for (int i = 0; i < 100; ++i) {
        tracers.emplace_back(new VnSgSfxTracer());
        tracers.back()->SetDefinition(def.Get());
        tracers.back()->OnInit();
    }
    const VnVector4 eye(0, 2, -20, 0), scale(1, 1, 1, 0);
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.016f;
        for (size_t i = 0; i < tracers.size(); ++i) {
            const VnVector4 at(std::sin(t + static_cast<float>(i)) * 5.0f, 1.0f, t, 0.0f);
            tracers[i]->Sample(at);
            benchmark::DoNotOptimize(tracers[i]->BuildRibbon(at, eye, scale));
        }
    }
    state.counters["per_tracer"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Tracers)->Unit(benchmark::kMicrosecond);

// 100 swooshes of a swinging blade each sampling its segment a frame (a sweep
// of about a step and a half, so one or two samples pushed); the time is per swoosh.
void BM_Swooshes(benchmark::State& state)
{
    VnTNodeRef<VnDefSfxSwoosh> def(new VnDefSfxSwoosh());
    std::vector<VnTNodeRef<VnSgSfxSwoosh>> swooshes;
    for (int i = 0; i < 100; ++i) {
        swooshes.emplace_back(new VnSgSfxSwoosh());
        swooshes.back()->SetDefinition(def.Get());
        swooshes.back()->OnPostLoad();
    }
    float a = 0.0f;
    for (auto _ : state) {
        a += 0.02f;
        const VnVector4 dir(std::sin(a), 0.0f, std::cos(a), 0.0f);
        for (auto& s : swooshes) s->AddSample(VnVector4(0, 0, 0, 0), dir * 10.0f);
        benchmark::DoNotOptimize(swooshes[0]->m_usCount);
    }
    state.counters["per_swoosh"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Swooshes)->Unit(benchmark::kMicrosecond);

class BenchEye : public VnCameraServices
{
public:
    VnSgTransformNode* GetCurrentCamera() override { return m_camera.Get(); }
    VnTNodeRef<VnSgTransformNode> m_camera{new VnSgTransformNode()};
};

// Places a node for both the update and the render pass.
void PlaceBoth(VnSgTransformNode& node, const VnMatrix44& m)
{
    node.GetWorldMatrixForWrite(0) = m;
    node.GetWorldMatrixForWrite(1) = m;
}

// A frame of 100 swooshes and 100 tracers as the scene's walks run them: each swoosh's blade swings a little and
// the swoosh samples it (its late update) and draws its ribbon of up to 64 bands; each tracer's node moves, the
// tracer samples it (its update) and draws its 16-point strip facing the camera. Both are built straight into the
// primitive batches of a real primitive manager (without a window its flush hands nothing to a device); the time
// is per effect.
void BM_SwooshesAndTracersDrawn(benchmark::State& state)
{
    EndGame();
    VnBenchPrimWorld world;
    // The effects' type records, as in the program: the effects find their definitions through them.
    VnRegisterEffectsTypes();
    BenchEye eye;
    VnMatrix44 at = VnMatrix44::MakeIdentity();
    at.vTran = VnVector4(0, 2, -20, 1);
    PlaceBoth(*eye.m_camera, at);
    VnSeams::SetCameras(&eye);
    VnTNodeRef<VnDefSfxSwoosh> swooshDef(new VnDefSfxSwoosh());
    VnTNodeRef<VnDefSfxTracer> tracerDef(new VnDefSfxTracer());
    tracerDef->m_uiScaleMode = 1;
    std::vector<VnTNodeRef<VnSgSfxSwoosh>> swooshes;
    std::vector<VnTNodeRef<VnSgSfxTracer>> tracers;
    for (int i = 0; i < 100; ++i) {
        swooshes.emplace_back(new VnSgSfxSwoosh());
        swooshes.back()->SetDefinition(swooshDef.Get());
        swooshes.back()->OnPostLoad();
        tracers.emplace_back(new VnSgSfxTracer());
        tracers.back()->SetDefinition(tracerDef.Get());
        tracers.back()->OnInit();
    }
    const uint64_t uiRefusedBefore = world.m_pPrims->m_uiRefused;
    float t = 0.0f;
    auto frame = [&] {
        t += 0.016f;
        world.m_pPrims->BeginFrame();
        for (size_t i = 0; i < swooshes.size(); ++i) {
            // The blade turns about the vertical through its root.
            const float a = std::sin(t * 3.0f + static_cast<float>(i)) * 1.2f;
            VnMatrix44 m = VnMatrix44::MakeIdentity();
            m.vRowX = VnVector4(std::cos(a), 0.0f, -std::sin(a), 0.0f);
            m.vRowZ = VnVector4(std::sin(a), 0.0f, std::cos(a), 0.0f);
            m.vTran = VnVector4(static_cast<float>(i % 10), 0.0f, static_cast<float>(i / 10), 1.0f);
            PlaceBoth(*swooshes[i], m);
            swooshes[i]->LateUpdate();
            swooshes[i]->Render();
        }
        for (size_t i = 0; i < tracers.size(); ++i) {
            VnMatrix44 m = VnMatrix44::MakeIdentity();
            m.vTran = VnVector4(std::sin(t + static_cast<float>(i)) * 5.0f, 1.0f, t, 1.0f);
            PlaceBoth(*tracers[i], m);
            tracers[i]->Update();
            tracers[i]->Render();
        }
    };
    for (auto _ : state) {
        frame();
        world.m_pPrims->Flush();
        world.m_pPrims->OnFrameFlip();
    }
    // One frame more, untimed: the triangles it hands the batches (a frame that drew nothing would be quick).
    frame();
    uint64_t uiTriangles = 0;
    for (const VnPrimCommand* c = world.m_pPrims->GetFirstCommand(); c; c = c->m_pNext)
        for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext) uiTriangles += b->m_uiPrimitiveCount;
    world.m_pPrims->Flush();
    world.m_pPrims->OnFrameFlip();
    if (uiTriangles == 0) state.SkipWithError("nothing was drawn");
    state.counters["triangles_a_frame"] = static_cast<double>(uiTriangles);
    if (world.m_pPrims->m_uiRefused != uiRefusedBefore) state.SkipWithError("the primitive manager refused");
    state.counters["per_effect"] = benchmark::Counter(static_cast<double>(state.iterations()) * 200.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SwooshesAndTracersDrawn)->Unit(benchmark::kMicrosecond);
} // namespace

#include "effects/world/VnSgProjectionPaintNode.h"
#include "render/core/VnCameraNode.h"
#include "render/materials/VnDefTextureNode.h"

namespace
{
// Projection paint of 40 requests: a frame of 40 strokes over four stages (each a
// pooled material copy with its constants), then the frame's Render and Update
// that turn them into passes and free the pool; the time is per frame.
void BM_ProjectionPaint40(benchmark::State& state)
{
    VnTNodeRef<VnSgProjectionPaintNode> node(new VnSgProjectionPaintNode());
    node->SetName("BenchWall");
    VnTNodeRef<VnDefTextureNode> brush(new VnDefTextureNode());
    for (int i = 0; i < 4; ++i) {
        node->AddInstanceStage(VnTNodeRef<VnSgNode>(new VnSgNode()),
                               VnTNodeRef<VnDefTextureNode>(new VnDefTextureNode()));
        node->GetStage(static_cast<uint32_t>(i))->m_brush = brush;
    }
    float r = 0.0f;
    for (auto _ : state) {
        for (uint32_t i = 0; i < 40; ++i) {
            node->GetStage(i & 3u)->m_fRotation = r += 0.01f;
            benchmark::DoNotOptimize(node->Paint(i & 3u, VnTNodeRef<VnSgCameraNode>()));
        }
        node->Render();
        benchmark::DoNotOptimize(node->GetPasses().size());
        node->Update();
    }
    state.counters["per_request"] = benchmark::Counter(static_cast<double>(state.iterations()) * 40.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProjectionPaint40)->Unit(benchmark::kMicrosecond);
} // namespace

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>

// The chain beside the same passes issued straight through GL, in one process on
// the same driver. One frame with the chain on and one with it off are recorded
// at the GL level (the draws, blits and clears, each with the state GL reports at
// that moment); the passes of the on frame that the off frame has not (matched in
// order) are the chain. The raw side, in a GL context of its own, makes its own
// targets of the same sizes and formats, its own programs from the same GLSL,
// samplers of the same filters, the same vertices, constants, blend and masks,
// and issues those passes with plain GL calls, setting each pass's state whole.
// Timed in CPU time of the thread (LP_NUM_THREADS=0 rasterises on it), every
// frame finished with glFinish (the context switch is outside the timing):
// chain_ms is the median of (frame on - frame off), each timed after a frame of
// its own setting, raw_ms the median of the raw passes; ratio = chain_ms / raw_ms.
namespace
{
bool g_bGLRecord = false;
bool g_bRawSide = false; // the raw side's context is current: its bindings are not the engine's
void RecordPass(int iKind, GLenum eMode, GLint iFirst, GLsizei iCount, GLenum eIndexType, const void* pOffset,
                GLint iBaseVertex);
GLuint g_auiUnitTexture[8], g_auiUnitSampler[8];

void* RealGL(const char* pcName)
{
    void* p = dlsym(RTLD_NEXT, pcName);
    return p ? p : reinterpret_cast<void*>(eglGetProcAddress(pcName));
}
} // namespace

// Interposed (this program only): the calls that mark a pass, and the unit bindings GL cannot be asked for.
extern "C" void glBindTextureUnit(GLuint a, GLuint b)
{
    static auto s_pfn = reinterpret_cast<void (*)(GLuint, GLuint)>(RealGL("glBindTextureUnit"));
    if (a < 8 && !g_bRawSide) g_auiUnitTexture[a] = b;
    s_pfn(a, b);
}
extern "C" void glBindSampler(GLuint a, GLuint b)
{
    static auto s_pfn = reinterpret_cast<void (*)(GLuint, GLuint)>(RealGL("glBindSampler"));
    if (a < 8 && !g_bRawSide) g_auiUnitSampler[a] = b;
    s_pfn(a, b);
}
extern "C" void glDrawArrays(GLenum a, GLint b, GLsizei c)
{
    static auto s_pfn = reinterpret_cast<void (*)(GLenum, GLint, GLsizei)>(RealGL("glDrawArrays"));
    if (g_bGLRecord) RecordPass(0, a, b, c, 0, nullptr, 0);
    s_pfn(a, b, c);
}
extern "C" void glDrawElementsBaseVertex(GLenum a, GLsizei b, GLenum c, const void* d, GLint e)
{
    static auto s_pfn =
        reinterpret_cast<void (*)(GLenum, GLsizei, GLenum, const void*, GLint)>(RealGL("glDrawElementsBaseVertex"));
    if (g_bGLRecord) RecordPass(1, a, 0, b, c, d, e);
    s_pfn(a, b, c, d, e);
}
namespace
{
struct BlitArgs
{
    GLuint uiRead, uiDraw;
    GLint ai[8];
    GLbitfield uiMask;
    GLenum eFilter;
} g_Blit;
struct ClearArgs
{
    GLuint uiFbo;
    GLenum eBuffer;
    GLfloat af[4];
} g_Clear;
} // namespace
extern "C" void glBlitNamedFramebuffer(GLuint a, GLuint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h,
                                       GLint i, GLint j, GLbitfield k, GLenum l)
{
    static auto s_pfn = reinterpret_cast<void (*)(GLuint, GLuint, GLint, GLint, GLint, GLint, GLint, GLint, GLint,
                                                  GLint, GLbitfield, GLenum)>(RealGL("glBlitNamedFramebuffer"));
    if (g_bGLRecord) {
        g_Blit = {a, b, {c, d, e, f, g, h, i, j}, k, l};
        RecordPass(2, 0, 0, 0, 0, nullptr, 0);
    }
    s_pfn(a, b, c, d, e, f, g, h, i, j, k, l);
}
extern "C" void glClearNamedFramebufferfv(GLuint a, GLenum b, GLint c, const GLfloat* d)
{
    static auto s_pfn =
        reinterpret_cast<void (*)(GLuint, GLenum, GLint, const GLfloat*)>(RealGL("glClearNamedFramebufferfv"));
    if (g_bGLRecord && b == GL_COLOR) {
        g_Clear = {a, b, {d[0], d[1], d[2], d[3]}};
        RecordPass(3, 0, 0, 0, 0, nullptr, 0);
    }
    s_pfn(a, b, c, d);
}

namespace
{
struct GLTarget
{
    GLuint uiTexture = 0;
    GLint iWidth = 0, iHeight = 0, iFormat = 0, iLevels = 1;
};
struct GLAttrib
{
    GLint iIndex, iSize, iType, iNormalised, iOffset;
};
struct GLUniform
{
    std::string sName;
    GLint iLocation;
    GLenum eType;
    GLint aiValue[16];
    GLfloat afValue[16];
};
struct GLPass
{
    int iKind = 0; // 0, 1: a draw (1 indexed); 2: a blit; 3: a colour clear
    GLTarget target, source;
    GLint aiViewport[4] = {}, aiScissor[4] = {};
    GLboolean bScissor = GL_FALSE, bBlend = GL_FALSE, abMask[4] = {};
    GLint aiBlend[6] = {};
    GLuint uiProgram = 0;
    GLTarget aTextures[8];
    GLint aiSampler[8][4] = {};
    GLenum eMode = 0, eIndexType = 0;
    GLsizei iCount = 0;
    GLint iStride = 0;
    std::vector<GLAttrib> attribs;
    std::vector<std::pair<GLint, std::array<GLfloat, 4>>> constantAttribs;
    std::vector<uint8_t> vertices, indices;
    std::vector<GLUniform> uniforms;
    std::vector<std::pair<GLuint, std::vector<uint8_t>>> blocks;
    BlitArgs blit{};
    ClearArgs clear{};
    bool SameAs(const GLPass& o) const
    {
        bool b = iKind == o.iKind && target.uiTexture == o.target.uiTexture && uiProgram == o.uiProgram &&
                 iCount == o.iCount && source.uiTexture == o.source.uiTexture;
        for (int i = 0; i < 8 && b; ++i) b = aTextures[i].uiTexture == o.aTextures[i].uiTexture;
        return b;
    }
};
std::vector<GLPass>* g_pRecorded = nullptr;

GLTarget DescribeTexture(GLuint uiTexture)
{
    GLTarget t;
    t.uiTexture = uiTexture;
    if (!uiTexture || !glIsTexture(uiTexture)) return t;
    glGetTextureLevelParameteriv(uiTexture, 0, GL_TEXTURE_WIDTH, &t.iWidth);
    glGetTextureLevelParameteriv(uiTexture, 0, GL_TEXTURE_HEIGHT, &t.iHeight);
    glGetTextureLevelParameteriv(uiTexture, 0, GL_TEXTURE_INTERNAL_FORMAT, &t.iFormat);
    glGetTextureParameteriv(uiTexture, GL_TEXTURE_IMMUTABLE_LEVELS, &t.iLevels);
    t.iLevels = std::max(t.iLevels, 1);
    return t;
}

GLTarget FramebufferTexture(GLuint uiFbo)
{
    GLint iName = 0, iType = 0;
    if (!uiFbo) return GLTarget{};
    glGetNamedFramebufferAttachmentParameteriv(uiFbo, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                               &iType);
    if (iType != GL_TEXTURE) return GLTarget{};
    glGetNamedFramebufferAttachmentParameteriv(uiFbo, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                               &iName);
    return DescribeTexture(static_cast<GLuint>(iName));
}

std::vector<uint8_t> BufferBytes(GLuint uiBuffer, GLintptr iOffset, GLsizeiptr iBytes)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<GLsizeiptr>(iBytes, 0)));
    if (uiBuffer && iBytes > 0) glGetNamedBufferSubData(uiBuffer, iOffset, iBytes, bytes.data());
    return bytes;
}

void RecordPass(int iKind, GLenum eMode, GLint iFirst, GLsizei iCount, GLenum eIndexType, const void* pOffset,
                GLint iBaseVertex)
{
    if (!g_pRecorded) return;
    GLPass p;
    p.iKind = iKind;
    GLint iFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &iFbo);
    if (iKind == 2) {
        p.blit = g_Blit;
        p.source = FramebufferTexture(g_Blit.uiRead);
        p.target = FramebufferTexture(g_Blit.uiDraw);
        g_pRecorded->push_back(std::move(p));
        return;
    }
    glGetIntegerv(GL_SCISSOR_BOX, p.aiScissor);
    p.bScissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetBooleanv(GL_COLOR_WRITEMASK, p.abMask);
    if (iKind == 3) {
        p.clear = g_Clear;
        p.target = FramebufferTexture(g_Clear.uiFbo);
        g_pRecorded->push_back(std::move(p));
        return;
    }
    p.target = FramebufferTexture(static_cast<GLuint>(iFbo));
    glGetIntegerv(GL_VIEWPORT, p.aiViewport);
    p.bBlend = glIsEnabled(GL_BLEND);
    const GLenum aeBlend[6] = {GL_BLEND_SRC_RGB,   GL_BLEND_DST_RGB,      GL_BLEND_SRC_ALPHA,
                               GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA};
    for (int i = 0; i < 6; ++i) glGetIntegerv(aeBlend[i], &p.aiBlend[i]);
    GLint iProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &iProgram);
    p.uiProgram = static_cast<GLuint>(iProgram);
    for (int u = 0; u < 8; ++u) {
        p.aTextures[u] = DescribeTexture(g_auiUnitTexture[u]);
        const GLenum aeSampler[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                     GL_TEXTURE_WRAP_T};
        for (int i = 0; i < 4; ++i)
            if (g_auiUnitSampler[u])
                glGetSamplerParameteriv(g_auiUnitSampler[u], aeSampler[i], &p.aiSampler[u][i]);
            else if (g_auiUnitTexture[u])
                glGetTextureParameteriv(g_auiUnitTexture[u], aeSampler[i], &p.aiSampler[u][i]);
    }
    // The program's own constants and the uniform blocks bound to it.
    GLint iUniforms = 0;
    glGetProgramiv(p.uiProgram, GL_ACTIVE_UNIFORMS, &iUniforms);
    for (GLint i = 0; i < iUniforms; ++i) {
        char acName[256];
        GLint iSize = 0;
        GLenum eType = 0;
        glGetActiveUniform(p.uiProgram, static_cast<GLuint>(i), sizeof acName, nullptr, &iSize, &eType, acName);
        GLUniform u{acName, glGetUniformLocation(p.uiProgram, acName), eType, {}, {}};
        if (u.iLocation < 0) continue;
        if (eType == GL_FLOAT || eType == GL_FLOAT_VEC4)
            glGetUniformfv(p.uiProgram, u.iLocation, u.afValue);
        else
            glGetUniformiv(p.uiProgram, u.iLocation, u.aiValue);
        p.uniforms.push_back(u);
    }
    GLint iBlocks = 0;
    glGetProgramiv(p.uiProgram, GL_ACTIVE_UNIFORM_BLOCKS, &iBlocks);
    for (GLint i = 0; i < iBlocks; ++i) {
        GLint iBinding = 0, iBuffer = 0;
        glGetActiveUniformBlockiv(p.uiProgram, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_BINDING, &iBinding);
        GLint64 iStart = 0, iSize = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, static_cast<GLuint>(iBinding), &iBuffer);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_START, static_cast<GLuint>(iBinding), &iStart);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, static_cast<GLuint>(iBinding), &iSize);
        GLint iBlockBytes = 0;
        glGetActiveUniformBlockiv(p.uiProgram, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &iBlockBytes);
        if (!iSize) glGetNamedBufferParameteriv(static_cast<GLuint>(iBuffer), GL_BUFFER_SIZE, &iBlockBytes);
        p.blocks.emplace_back(static_cast<GLuint>(iBinding),
                              BufferBytes(static_cast<GLuint>(iBuffer), iStart, iSize ? iSize : iBlockBytes));
    }
    // The vertices (and indices) the draw reads, as the vertex array describes them.
    GLint iVao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &iVao);
    GLint iBinding = -1, iBuffer = 0;
    GLint64 iBase = 0;
    for (GLint a = 0; a < 8; ++a) {
        GLint iEnabled = 0;
        glGetVertexArrayIndexediv(static_cast<GLuint>(iVao), static_cast<GLuint>(a), GL_VERTEX_ATTRIB_ARRAY_ENABLED,
                                  &iEnabled);
        if (!iEnabled) {
            std::array<GLfloat, 4> af{};
            glGetVertexAttribfv(static_cast<GLuint>(a), GL_CURRENT_VERTEX_ATTRIB, af.data());
            p.constantAttribs.emplace_back(a, af);
            continue;
        }
        GLAttrib at{a, 0, 0, 0, 0};
        glGetVertexArrayIndexediv(static_cast<GLuint>(iVao), static_cast<GLuint>(a), GL_VERTEX_ATTRIB_ARRAY_SIZE,
                                  &at.iSize);
        glGetVertexArrayIndexediv(static_cast<GLuint>(iVao), static_cast<GLuint>(a), GL_VERTEX_ATTRIB_ARRAY_TYPE,
                                  &at.iType);
        glGetVertexArrayIndexediv(static_cast<GLuint>(iVao), static_cast<GLuint>(a), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED,
                                  &at.iNormalised);
        glGetVertexArrayIndexediv(static_cast<GLuint>(iVao), static_cast<GLuint>(a), GL_VERTEX_ATTRIB_RELATIVE_OFFSET,
                                  &at.iOffset);
        glGetVertexArrayIndexediv(static_cast<GLuint>(iVao), static_cast<GLuint>(a), GL_VERTEX_ATTRIB_BINDING,
                                  &iBinding);
        p.attribs.push_back(at);
    }
    if (iBinding >= 0) {
        glGetVertexArrayIndexediv(static_cast<GLuint>(iVao), static_cast<GLuint>(iBinding), GL_VERTEX_BINDING_STRIDE,
                                  &p.iStride);
        glGetVertexArrayIndexediv(static_cast<GLuint>(iVao), static_cast<GLuint>(iBinding), GL_VERTEX_BINDING_BUFFER,
                                  &iBuffer);
        glGetVertexArrayIndexed64iv(static_cast<GLuint>(iVao), static_cast<GLuint>(iBinding), GL_VERTEX_BINDING_OFFSET,
                                    &iBase);
    }
    p.eMode = eMode;
    p.iCount = iCount;
    GLint64 iVertices = iFirst + iCount;
    if (iKind == 1) {
        GLint iElements = 0;
        glGetVertexArrayiv(static_cast<GLuint>(iVao), GL_ELEMENT_ARRAY_BUFFER_BINDING, &iElements);
        const size_t uiIndexBytes = eIndexType == GL_UNSIGNED_INT ? 4 : 2;
        p.eIndexType = eIndexType;
        p.indices = BufferBytes(static_cast<GLuint>(iElements), reinterpret_cast<GLintptr>(pOffset),
                                static_cast<GLsizeiptr>(iCount * uiIndexBytes));
        GLint64 iMax = 0;
        for (GLsizei i = 0; i < iCount; ++i) {
            uint32_t ui = 0;
            std::memcpy(&ui, p.indices.data() + i * uiIndexBytes, uiIndexBytes);
            iMax = std::max<GLint64>(iMax, ui);
        }
        iFirst = iBaseVertex;
        iVertices = iMax + 1;
    } else {
        iVertices = iCount;
    }
    p.vertices = BufferBytes(static_cast<GLuint>(iBuffer), static_cast<GLintptr>(iBase + GLint64(iFirst) * p.iStride),
                             static_cast<GLsizeiptr>(iVertices * p.iStride));
    g_pRecorded->push_back(std::move(p));
}
} // namespace

namespace
{
// The chain's passes in plain GL: its own objects, made once from the recording.
class RawChain
{
public:
    ~RawChain()
    {
        if (!m_pRaw) return;
        Enter();
        for (auto& [k, v] : m_Textures) glDeleteTextures(1, &v);
        for (auto& [k, v] : m_Fbos) glDeleteFramebuffers(1, &v);
        for (auto& [k, v] : m_Programs) glDeleteProgram(v);
        for (Draw& d : m_Draws) {
            glDeleteVertexArrays(1, &d.uiVao);
            glDeleteBuffers(1, &d.uiVertices);
            glDeleteBuffers(1, &d.uiIndices);
            for (auto& b : d.blocks) glDeleteBuffers(1, &b.second);
            for (GLuint s : d.auiSamplers) glDeleteSamplers(1, &s);
        }
        Leave();
        eglDestroyContext(m_pDisplay, m_pRaw);
    }

    // Called with the engine's context current: the raw side gets a context of its own, so that neither
    // side's state (which the device keeps a copy of) is changed behind the other's back.
    bool Make(const std::vector<GLPass>& passes, std::string& rsError)
    {
        for (const GLPass& p : passes)
            if (p.iKind < 2) Describe(p.uiProgram);
        m_pDisplay = eglGetCurrentDisplay();
        m_pEngine = eglGetCurrentContext();
        const EGLint aiAttribs[] = {
            EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        m_pRaw = eglCreateContext(m_pDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, aiAttribs);
        if (!m_pRaw || !Enter()) {
            rsError = "the raw side's context could not be made";
            return false;
        }
        const bool bMade = MakeObjects(passes, rsError);
        Leave();
        return bMade;
    }

    bool Enter()
    {
        g_bRawSide = eglMakeCurrent(m_pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, m_pRaw) == EGL_TRUE;
        return g_bRawSide;
    }
    void Leave()
    {
        eglMakeCurrent(m_pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, m_pEngine);
        g_bRawSide = false;
    }

private:
    bool MakeObjects(const std::vector<GLPass>& passes, std::string& rsError)
    {
        for (const GLPass& p : passes) {
            m_Draws.push_back(Draw{&p});
            Draw& d = m_Draws.back();
            d.uiFbo = Fbo(p.target);
            if (p.iKind == 2) d.uiSourceFbo = Fbo(p.source);
            if (p.iKind >= 2) continue;
            d.uiProgram = Program(p.uiProgram, rsError);
            if (!d.uiProgram) return false;
            for (const GLUniform& u : p.uniforms)
                d.aiLocations.push_back(glGetUniformLocation(d.uiProgram, u.sName.c_str()));
            for (int u = 0; u < 8; ++u) {
                d.auiTextures[u] = Texture(p.aTextures[u]);
                if (!d.auiTextures[u]) continue;
                glCreateSamplers(1, &d.auiSamplers[u]);
                const GLenum ae[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                      GL_TEXTURE_WRAP_T};
                for (int i = 0; i < 4; ++i) glSamplerParameteri(d.auiSamplers[u], ae[i], p.aiSampler[u][i]);
            }
            glCreateVertexArrays(1, &d.uiVao);
            glCreateBuffers(1, &d.uiVertices);
            glNamedBufferStorage(d.uiVertices, static_cast<GLsizeiptr>(p.vertices.size() + 16), nullptr,
                                 GL_DYNAMIC_STORAGE_BIT);
            glNamedBufferSubData(d.uiVertices, 0, static_cast<GLsizeiptr>(p.vertices.size()), p.vertices.data());
            glVertexArrayVertexBuffer(d.uiVao, 0, d.uiVertices, 0, std::max(p.iStride, 4));
            for (const GLAttrib& a : p.attribs) {
                glEnableVertexArrayAttrib(d.uiVao, static_cast<GLuint>(a.iIndex));
                glVertexArrayAttribFormat(d.uiVao, static_cast<GLuint>(a.iIndex), a.iSize, static_cast<GLenum>(a.iType),
                                          static_cast<GLboolean>(a.iNormalised), static_cast<GLuint>(a.iOffset));
                glVertexArrayAttribBinding(d.uiVao, static_cast<GLuint>(a.iIndex), 0);
            }
            if (p.iKind == 1) {
                glCreateBuffers(1, &d.uiIndices);
                glNamedBufferStorage(d.uiIndices, static_cast<GLsizeiptr>(p.indices.size()), p.indices.data(), 0);
                glVertexArrayElementBuffer(d.uiVao, d.uiIndices);
            }
            for (const auto& [uiBinding, bytes] : p.blocks) {
                GLuint ui = 0;
                glCreateBuffers(1, &ui);
                glNamedBufferStorage(ui, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), 0);
                d.blocks.emplace_back(uiBinding, ui);
            }
        }
        if (glGetError() != GL_NO_ERROR) rsError = "the raw side's objects could not be made";
        return rsError.empty();
    }

public:
    // With the raw side's context current.
    void Frame()
    {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_CULL_FACE);
        for (const Draw& d : m_Draws) {
            const GLPass& p = *d.pPass;
            if (p.iKind == 2) {
                glDisable(GL_SCISSOR_TEST);
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                const GLint* ai = p.blit.ai;
                glBlitNamedFramebuffer(d.uiSourceFbo, d.uiFbo, ai[0], ai[1], ai[2], ai[3], ai[4], ai[5], ai[6], ai[7],
                                       GL_COLOR_BUFFER_BIT, p.blit.eFilter);
                continue;
            }
            glColorMask(p.abMask[0], p.abMask[1], p.abMask[2], p.abMask[3]);
            if (p.bScissor) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(p.aiScissor[0], p.aiScissor[1], p.aiScissor[2], p.aiScissor[3]);
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            if (p.iKind == 3) {
                glClearNamedFramebufferfv(d.uiFbo, GL_COLOR, 0, p.clear.af);
                continue;
            }
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.uiFbo);
            glViewport(p.aiViewport[0], p.aiViewport[1], p.aiViewport[2], p.aiViewport[3]);
            if (p.bBlend) {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(static_cast<GLenum>(p.aiBlend[0]), static_cast<GLenum>(p.aiBlend[1]),
                                    static_cast<GLenum>(p.aiBlend[2]), static_cast<GLenum>(p.aiBlend[3]));
                glBlendEquationSeparate(static_cast<GLenum>(p.aiBlend[4]), static_cast<GLenum>(p.aiBlend[5]));
            } else {
                glDisable(GL_BLEND);
            }
            glUseProgram(d.uiProgram);
            for (size_t i = 0; i < p.uniforms.size(); ++i) {
                const GLUniform& u = p.uniforms[i];
                const GLint iLocation = d.aiLocations[i];
                if (u.eType == GL_FLOAT_VEC4)
                    glProgramUniform4fv(d.uiProgram, iLocation, 1, u.afValue);
                else if (u.eType == GL_FLOAT)
                    glProgramUniform1f(d.uiProgram, iLocation, u.afValue[0]);
                else if (u.eType == GL_INT || u.eType == GL_SAMPLER_2D || u.eType == GL_SAMPLER_CUBE ||
                         u.eType == GL_SAMPLER_2D_SHADOW || u.eType == GL_SAMPLER_3D)
                    glProgramUniform1i(d.uiProgram, iLocation, u.aiValue[0]);
            }
            for (const auto& [uiBinding, uiBuffer] : d.blocks) glBindBufferBase(GL_UNIFORM_BUFFER, uiBinding, uiBuffer);
            for (GLuint u = 0; u < 8; ++u) {
                glBindTextureUnit(u, d.auiTextures[u]);
                glBindSampler(u, d.auiSamplers[u]);
            }
            glBindVertexArray(d.uiVao);
            for (const auto& [iIndex, af] : p.constantAttribs)
                glVertexAttrib4f(static_cast<GLuint>(iIndex), af[0], af[1], af[2], af[3]);
            if (p.iKind == 1)
                glDrawElementsBaseVertex(p.eMode, p.iCount, p.eIndexType, nullptr, 0);
            else
                glDrawArrays(p.eMode, 0, p.iCount);
        }
    }

    size_t Passes() const { return m_Draws.size(); }

private:
    struct Draw
    {
        const GLPass* pPass;
        GLuint uiFbo = 0, uiSourceFbo = 0, uiProgram = 0, uiVao = 0, uiVertices = 0, uiIndices = 0;
        GLuint auiTextures[8] = {}, auiSamplers[8] = {};
        std::vector<std::pair<GLuint, GLuint>> blocks;
        std::vector<GLint> aiLocations;
    };

    // The raw side's texture standing for one of the engine's (its size, format and levels).
    GLuint Texture(const GLTarget& t)
    {
        if (!t.uiTexture || !t.iWidth) return 0;
        GLuint& rui = m_Textures[t.uiTexture];
        if (!rui) {
            glCreateTextures(GL_TEXTURE_2D, 1, &rui);
            glTextureStorage2D(rui, t.iLevels, static_cast<GLenum>(t.iFormat), t.iWidth, t.iHeight);
            const GLfloat afGrey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
            glClearTexImage(rui, 0, GL_RGBA, GL_FLOAT, afGrey);
        }
        return rui;
    }

    GLuint Fbo(const GLTarget& t)
    {
        const GLuint uiTexture = Texture(t);
        GLuint& rui = m_Fbos[uiTexture];
        if (!rui) {
            glCreateFramebuffers(1, &rui);
            glNamedFramebufferTexture(rui, GL_COLOR_ATTACHMENT0, uiTexture, 0);
        }
        return rui;
    }

    struct ProgramText
    {
        std::vector<std::pair<GLenum, std::string>> shaders;
        std::vector<std::pair<std::string, GLint>> attribs, blocks; // name, location or binding
    };

    // The engine's program's GLSL, attribute locations and block bindings (in the engine's context).
    void Describe(GLuint uiEngine)
    {
        if (m_Texts.count(uiEngine)) return;
        ProgramText& t = m_Texts[uiEngine];
        GLuint auiShaders[4];
        GLsizei iShaders = 0;
        glGetAttachedShaders(uiEngine, 4, &iShaders, auiShaders);
        for (GLsizei i = 0; i < iShaders; ++i) {
            GLint iType = 0, iLength = 0;
            glGetShaderiv(auiShaders[i], GL_SHADER_TYPE, &iType);
            glGetShaderiv(auiShaders[i], GL_SHADER_SOURCE_LENGTH, &iLength);
            std::string text(static_cast<size_t>(iLength), '\0');
            glGetShaderSource(auiShaders[i], iLength, nullptr, text.data());
            t.shaders.emplace_back(static_cast<GLenum>(iType), text.c_str());
        }
        char acName[256];
        GLint iCount = 0;
        glGetProgramiv(uiEngine, GL_ACTIVE_ATTRIBUTES, &iCount);
        for (GLint i = 0; i < iCount; ++i) {
            GLint iSize;
            GLenum eType;
            glGetActiveAttrib(uiEngine, static_cast<GLuint>(i), sizeof acName, nullptr, &iSize, &eType, acName);
            t.attribs.emplace_back(acName, glGetAttribLocation(uiEngine, acName));
        }
        glGetProgramiv(uiEngine, GL_ACTIVE_UNIFORM_BLOCKS, &iCount);
        for (GLint i = 0; i < iCount; ++i) {
            GLint iBinding = 0;
            glGetActiveUniformBlockName(uiEngine, static_cast<GLuint>(i), sizeof acName, nullptr, acName);
            glGetActiveUniformBlockiv(uiEngine, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_BINDING, &iBinding);
            t.blocks.emplace_back(acName, iBinding);
        }
    }

    // A program linked from the same GLSL as the engine's, with its attributes and blocks bound alike.
    GLuint Program(GLuint uiEngine, std::string& rsError)
    {
        GLuint& rui = m_Programs[uiEngine];
        if (rui) return rui;
        const ProgramText& t = m_Texts[uiEngine];
        rui = glCreateProgram();
        for (const auto& [eType, text] : t.shaders) {
            const GLuint uiShader = glCreateShader(eType);
            const char* pc = text.c_str();
            glShaderSource(uiShader, 1, &pc, nullptr);
            glCompileShader(uiShader);
            glAttachShader(rui, uiShader);
            glDeleteShader(uiShader);
        }
        for (const auto& [name, iLocation] : t.attribs)
            if (iLocation >= 0) glBindAttribLocation(rui, static_cast<GLuint>(iLocation), name.c_str());
        glLinkProgram(rui);
        GLint iLinked = 0;
        glGetProgramiv(rui, GL_LINK_STATUS, &iLinked);
        if (t.shaders.empty() || !iLinked) {
            rsError = "a program of the chain could not be linked on the raw side";
            return 0;
        }
        for (const auto& [name, iBinding] : t.blocks) {
            const GLuint uiIndex = glGetUniformBlockIndex(rui, name.c_str());
            if (uiIndex != GL_INVALID_INDEX) glUniformBlockBinding(rui, uiIndex, static_cast<GLuint>(iBinding));
        }
        return rui;
    }

    EGLDisplay m_pDisplay = EGL_NO_DISPLAY;
    EGLContext m_pEngine = EGL_NO_CONTEXT, m_pRaw = EGL_NO_CONTEXT;
    std::map<GLuint, ProgramText> m_Texts;
    std::vector<Draw> m_Draws;
    std::map<GLuint, GLuint> m_Textures, m_Fbos, m_Programs;
};

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The passes of the frame with the chain on that the frame with it off has not (in order, a longest match).
std::vector<GLPass> ChainPasses(std::vector<GLPass>& on, const std::vector<GLPass>& off)
{
    const size_t n = on.size(), m = off.size();
    std::vector<uint32_t> table((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint32_t& { return table[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            at(i, j) = on[i].SameAs(off[j]) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<GLPass> chain;
    for (size_t i = 0, j = 0; i < n;) {
        if (j < m && on[i].SameAs(off[j])) {
            ++i, ++j;
        } else if (j < m && at(i, j + 1) >= at(i + 1, j)) {
            ++j;
        } else {
            chain.push_back(std::move(on[i++]));
        }
    }
    return chain;
}

void BM_PostChainBesideRawGL(benchmark::State& state)
{
    ChainGame& g = Game();
    if (g.nodes.size() != std::size(kChain)) {
        state.SkipWithError("the game did not start with the chain");
        return;
    }
    // A frame draws what the frame before it queued: each switch is followed by a frame before the one timed.
    auto frame = [&g](bool bOn) {
        g.Switch(bOn);
        g.Frame();
        glFinish();
    };
    std::vector<GLPass> on, off;
    for (int i = 0; i < 4; ++i) frame(true), frame(false);
    frame(false);
    g_bGLRecord = true;
    g_pRecorded = &off;
    frame(false);
    g_bGLRecord = false;
    frame(true);
    g_bGLRecord = true;
    g_pRecorded = &on;
    frame(true);
    g_bGLRecord = false;
    g_pRecorded = nullptr;
    const size_t uiOnPasses = on.size(), uiOffPasses = off.size();
    static std::vector<GLPass> s_chain;
    s_chain = ChainPasses(on, off);
    RawChain raw;
    std::string sError;
    if (s_chain.empty())
        sError = "no passes of the chain were recorded (" + std::to_string(uiOnPasses) + " on, " +
                 std::to_string(uiOffPasses) + " off)";
    if (s_chain.empty() || !raw.Make(s_chain, sError)) {
        state.SkipWithError(sError.empty() ? "no passes of the chain were recorded" : sError.c_str());
        return;
    }
    raw.Enter();
    raw.Frame();
    glFinish();
    const bool bRawError = glGetError() != GL_NO_ERROR;
    raw.Leave();
    if (bRawError) {
        state.SkipWithError("the raw passes raised a GL error");
        return;
    }
    std::vector<double> chainTimes, rawTimes, onTimes, offTimes;
    for (auto _ : state) {
        frame(false);
        const double t0 = ThreadSeconds();
        frame(false);
        const double dOff = ThreadSeconds() - t0;
        frame(true);
        const double t1 = ThreadSeconds();
        frame(true);
        const double dOn = ThreadSeconds() - t1;
        raw.Enter();
        const double t2 = ThreadSeconds();
        raw.Frame();
        glFinish();
        const double dRaw = ThreadSeconds() - t2;
        raw.Leave();
        offTimes.push_back(dOff);
        onTimes.push_back(dOn);
        chainTimes.push_back(dOn - dOff);
        rawTimes.push_back(dRaw);
    }
    g.Switch(true);
    state.counters["off_ms"] = Median(offTimes) * 1e3;
    state.counters["on_ms"] = Median(onTimes) * 1e3;
    state.counters["chain_ms"] = Median(chainTimes) * 1e3;
    state.counters["raw_ms"] = Median(rawTimes) * 1e3;
    state.counters["ratio"] = Median(chainTimes) / Median(rawTimes);
    state.counters["passes"] = static_cast<double>(raw.Passes());
    state.counters["frame_passes_on"] = static_cast<double>(uiOnPasses);
    state.counters["frame_passes_off"] = static_cast<double>(uiOffPasses);
}
BENCHMARK(BM_PostChainBesideRawGL)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace
