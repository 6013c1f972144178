// The UI renderer on the CPU side: 1,000 animated sprites and gouraud quads a
// frame, and 10,000 glyphs of text a frame, each through a UI step, the
// render queue, the renderer's quads in the primitive batches, the frame's
// flush and the pools' frame flip. Without a window the flush hands nothing
// to the GPU; the batch counter gives the draw calls a window would make
// (one per batch).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TolvarTool/Siff/CustomTexture.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/ToolRenderer.h"
#include "bench/support/VnBenchSiff.h"
#include "bench/support/VnBenchSupport.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnMaterialManager.h"
#include "tools/VnSiffWriter.h"

namespace
{
// The drawing aids' world without a window, with the UI's loaders and a package written for the run.
class UiWorld : public VnBenchPrimWorld
{
public:
    UiWorld()
    {
        TolvarToolRenderer().ForgetFrameMaterials();
        SiffPackageLoader::RegisterStandardHandlers();
        SiffChunkRegistry::AddHandler<ST_CustomTextureLoader>(SiffTag("PTEX"));
        m_base = (std::filesystem::temp_directory_path() / ("vn_bench_ui_" + std::to_string(getpid()))).string();
    }
    ~UiWorld()
    {
        if (m_package) SiffPackageLoader::Release(m_package);
        for (const char* pc : {".dat", ".rel", ".gpu"}) std::remove((m_base + pc).c_str());
        TolvarToolRenderer().ForgetFrameMaterials();
    }
    bool Load(const VnSiffWriter& w, std::string& error)
    {
        if (!w.Write(m_base.c_str(), error)) return false;
        m_package = SiffPackageLoader::BeginLoad(m_base.c_str(), nullptr);
        SiffPackageLoader::Install(m_package.get());
        return m_package->IsRegistered() && SceneManager::GetInstance().InstantiateScene(TolvarHash("BENCH"), true, 0);
    }
    // One frame: a UI step, the draw, then the batches counted, flushed and flipped.
    uint32_t Frame(uint32_t& uiDrawn)
    {
        m_pPrims->BeginFrame();
        SceneManager::GetInstance().Update();
        uiDrawn += SceneManager::GetInstance().Render();
        uint32_t uiBatches = 0;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext)
            for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext) uiBatches += b->m_uiPrimitiveCount ? 1 : 0;
        m_pPrims->Flush();
        m_pPrims->OnFrameFlip();
        m_pMaterials->OnFrameFlip();
        return uiBatches;
    }

    std::string m_base;
    std::unique_ptr<SiffPackage> m_package;
};

void BM_UiDrawAnimatedElements(benchmark::State& state)
{
    UiWorld world;
    VnSiffWriter w;
    VnBenchAddAnimatedElements(w, [](int) { return 5u; });
    std::string error;
    if (!world.Load(w, error)) {
        state.SkipWithError(error.empty() ? "the package did not load" : error.c_str());
        return;
    }
    for (int i = 0; i < 1000; ++i)
        SceneManager::GetInstance().PlayAnimByHash(TolvarHash(("BENCH\\E" + std::to_string(i)).c_str()),
                                                   TolvarHash("A"), TolvarHash("A"), TolvarHash("C"), 1, -1, false);
    uint32_t uiDrawn = 0, uiBatches = 0;
    for (auto _ : state) uiBatches = world.Frame(uiDrawn);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    state.counters["draws_per_element"] = double(uiBatches) / 1000.0;
    state.counters["drawn_per_frame"] = double(uiDrawn) / double(state.iterations());
}
BENCHMARK(BM_UiDrawAnimatedElements)->Unit(benchmark::kMicrosecond);

// Ten texts of 1,000 glyphs in lines of 100, from a font baked at 16 pixels.
void BM_UiDrawGlyphs(benchmark::State& state)
{
    UiWorld world;
    VnSiffFont font;
    std::string error;
    if (!VnBenchBakeFont(font, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    VnSiffWriter w;
    w.m_fonts.push_back(font);
    VnSiffScene scene{"BENCH", 0, 1280, 720, {}};
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "ThequickbrownfoxjumpsoverthelazydogPackmyboxwithfivedozenliquorjugs"[i % 67];
        if (i % 100 == 99 && i != 999) text += '\n';
    }
    w.m_texts["T"] = text;
    for (int i = 0; i < 10; ++i) {
        VnSiffElement e;
        e.m_name = "BENCH\\T" + std::to_string(i);
        e.m_kind = "TEXT";
        e.m_font = "BenchFont";
        e.m_text = "T";
        e.m_uiLayer = 50;
        VnSiffKey key;
        key.m_name = "A";
        key.m_fY = 0.05f * float(i);
        e.m_keys.push_back(key);
        scene.m_objects.push_back(e.m_name);
        w.m_elements.push_back(e);
    }
    w.m_scenes.push_back(scene);
    if (!world.Load(w, error)) {
        state.SkipWithError(error.empty() ? "the package did not load" : error.c_str());
        return;
    }
    uint32_t uiDrawn = 0, uiBatches = 0, uiGlyphs = 0;
    for (auto _ : state) {
        world.m_pPrims->BeginFrame();
        SceneManager::GetInstance().Update();
        uiDrawn += SceneManager::GetInstance().Render();
        uiBatches = uiGlyphs = 0;
        for (const VnPrimCommand* c = world.m_pPrims->GetFirstCommand(); c; c = c->m_pNext)
            for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext) {
                uiBatches += b->m_uiPrimitiveCount ? 1 : 0;
                uiGlyphs += b->m_uiPrimitiveCount / 2;
            }
        world.m_pPrims->Flush();
        world.m_pPrims->OnFrameFlip();
        world.m_pMaterials->OnFrameFlip();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
    state.counters["glyphs_per_frame"] = double(uiGlyphs);
    state.counters["draws_per_frame"] = double(uiBatches);
    state.counters["texts_drawn_per_frame"] = double(uiDrawn) / double(state.iterations());
    state.counters["refused"] = double(world.m_pPrims->m_uiRefused);
}
BENCHMARK(BM_UiDrawGlyphs)->Unit(benchmark::kMicrosecond);
} // namespace
