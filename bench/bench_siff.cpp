// UI-tool runtime: element-name hashing, and the load of a package of 500
// elements in 50 scenes with 2 fonts and 4 texture pages (files read, every
// chunk checked and decoded, registered and released). Warm: the files are in
// the page cache; cold: the cache is dropped for them before every load.
// Without a device the pages make no textures: the figure is the loader's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/SiffPackage.h"
#include "TolvarTool/Siff/SiffText.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "bench/support/VnBenchSiff.h"
#include "tools/VnSiffWriter.h"

namespace
{
// The names are made before the loop, so only the hashing and the index step are timed.
void BM_TolvarHash16(benchmark::State& state)
{
    // 1,024 names of 16 bytes, one after the other.
    std::vector<char> names(1024 * 16 + 1);
    // The fixed part has 12 characters and the number 4, which fills the 16-byte slot exactly. The
    // terminator lands on the first byte of the next slot and is overwritten by the next name; the
    // last one needs the extra byte at the end of the buffer.
    for (int i = 0; i < 1024; ++i) std::snprintf(&names[size_t(i) * 16], 17, "MENU\\ELEMENT%04d", i);
    uint32_t uiSum = 0;
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index because 1024 is a power of two: pass 1024 reads name 0 again.
        // The length is passed in, since the names have no terminator between them.
        uiSum += TolvarHashBytes(&names[(i & 1023) * 16], 16, TOLVAR_HASH_INITIAL);
        ++i;
    }
    benchmark::DoNotOptimize(uiSum);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TolvarHash16);

// The constructor writes the package files and the destructor removes them, so the files live as
// long as the object. The constructor returns early on a failure, and bReady tells the user of the
// object whether it got to the end.
struct BenchPackage
{
    std::string base;
    size_t uiBytes = 0;
    bool bReady = false;
    BenchPackage()
    {
        // The process id in the name keeps two runs at the same time from writing over each
        // other's files.
        base = (std::filesystem::temp_directory_path() / ("vn_bench_siff_" + std::to_string(getpid()))).string();
        VnSiffWriter w;
        w.m_uiPageSize = 256;
        for (int s = 0; s < 50; ++s) {
            VnSiffScene scene;
            scene.m_name = "SCENE" + std::to_string(s);
            for (int e = 0; e < 10; ++e) {
                VnSiffElement el;
                el.m_name = scene.m_name + "\\ELEMENT" + std::to_string(e);
                // Within a scene, elements 0, 3, 6 and 9 are TEXT, 1, 4 and 7 are TXTR and 2, 5
                // and 8 are GORD: 200, 150 and 150 over the 50 scenes.
                el.m_kind = (e % 3 == 0) ? "TEXT" : (e % 3 == 1 ? "TXTR" : "GORD");
                el.m_font = (e & 1) ? "Sans" : "Bold";
                // The number s * 10 + e runs from 0 to 499 without repeats, so each element has
                // its own entry in m_texts. Scene 7, element 3 gets TEXT73.
                el.m_text = "TEXT" + std::to_string(s * 10 + e);
                el.m_texture = (e & 1) ? "a.png" : "b.png";
                // The three keys fall on frames 0, 20 and 40, with x at 0, 0.1 and 0.2.
                for (int k = 0; k < 3; ++k) {
                    VnSiffKey key;
                    key.m_name = k == 0 ? "ANIM_START" : (k == 1 ? "ANIM_PAUSE" : "ANIM_END");
                    key.m_uiFrame = uint32_t(k * 20);
                    key.m_fX = 0.1f * float(k);
                    el.m_keys.push_back(key);
                }
                w.m_texts[el.m_text] = "Text number " + std::to_string(s * 10 + e);
                // The scene refers to its elements by name, so this must be the same string as the
                // element's own m_name.
                scene.m_objects.push_back(el.m_name);
                w.m_elements.push_back(el);
            }
            w.m_scenes.push_back(scene);
        }
        for (const char* pc : {"a.png", "b.png"}) {
            VnSiffImage im;
            im.m_name = pc;
            // A side of 250 is just under the page size of 256, so the two images cannot share a
            // page.
            im.m_uiWidth = im.m_uiHeight = 250;
            im.m_bgra.assign(250 * 250 * 4, 0x80);
            w.m_images.push_back(im);
        }
        std::vector<uint16_t> codes;
        // Codes 32 to 126 are the 95 printable ASCII characters.
        for (uint16_t c = 32; c < 127; ++c) codes.push_back(c);
        std::string error;
        const char* apcFont[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
        const char* apcName[2] = {"Sans", "Bold"};
        for (int f = 0; f < 2; ++f) {
            VnSiffFont font;
            font.m_name = apcName[f];
            // A font file that is missing or cannot be baked ends the constructor with bReady
            // still false, and LoadPackage then reports it.
            if (!VnSiffWriter::BakeFont(apcFont[f], 16, codes, font, error)) return;
            w.m_fonts.push_back(font);
        }
        if (!w.Write(base.c_str(), error)) return;
        uiBytes = std::filesystem::file_size(base + ".dat") + std::filesystem::file_size(base + ".rel") +
                  std::filesystem::file_size(base + ".gpu");
        bReady = true;
    }
    ~BenchPackage()
    {
        // The result of remove is ignored, so this also works when the constructor stopped before
        // writing the files.
        for (const char* pc : {".dat", ".rel", ".gpu"}) std::remove((base + pc).c_str());
    }
    void DropCache() const
    {
        for (const char* pc : {".dat", ".rel", ".gpu"}) {
            const int fd = open((base + pc).c_str(), O_RDONLY);
            if (fd < 0) continue;
            // Pages not yet written to disk are not dropped by POSIX_FADV_DONTNEED, so the data is
            // flushed first. Otherwise the first cold load after writing the package could still
            // read from memory.
            fdatasync(fd);
            // An offset and length of 0 cover the whole file.
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
        }
    }
};

// The package is built on the first call and shared by the warm and cold runs. It is destroyed at
// program exit, which removes the files.
const BenchPackage& Package()
{
    static BenchPackage package;
    return package;
}

// An iteration covers the whole life of a package: load, install, one lookup and release. Only the
// cache drop is kept out of the time.
void LoadPackage(benchmark::State& state, bool bCold)
{
    const BenchPackage& p = Package();
    if (!p.bReady) {
        state.SkipWithError("the package could not be written (fonts-dejavu-core?)");
        return;
    }
    SiffPackageLoader::RegisterStandardHandlers();
    SiffChunkRegistry::AddHandler<ST_CustomTextureLoader>(SiffTag("PTEX"));
    for (auto _ : state) {
        if (bCold) {
            state.PauseTiming();
            p.DropCache();
            state.ResumeTiming();
        }
        auto package = SiffPackageLoader::BeginLoad(p.base.c_str(), "_EN");
        SiffPackageLoader::Install(package.get());
        // Looking up one known element proves that the contents arrived. The name must follow the
        // pattern the BenchPackage constructor uses.
        if (!package->IsRegistered() || !package->FindObjectRecord(TolvarHash("SCENE7\\ELEMENT3"))) {
            state.SkipWithError("the package did not load");
            return;
        }
        // The release is timed too, and it keeps packages from piling up from one iteration to the
        // next.
        SiffPackageLoader::Release(package);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.uiBytes));
    state.counters["package_bytes"] = double(p.uiBytes);
}
void BM_SiffLoadWarm(benchmark::State& state) { LoadPackage(state, false); }
void BM_SiffLoadCold(benchmark::State& state) { LoadPackage(state, true); }
BENCHMARK(BM_SiffLoadWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SiffLoadCold)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
// 1,000 elements of one scene, each playing a three-key track in a loop: one
// UI step (frame advance and evaluation of every element) and one walk of the
// render queue (the drawing test of every element; nothing is drawn).
void BM_SiffAnimatedElements(benchmark::State& state)
{
    // The library may call this function more than once while it settles the iteration count. The
    // path is built once, while the files are written and removed on each call.
    static const std::string base =
        (std::filesystem::temp_directory_path() / ("vn_bench_siff_scene_" + std::to_string(getpid()))).string();
    VnSiffWriter w;
    VnBenchAddAnimatedElements(w, [](int i) { return uint32_t(i % 7); });
    std::string error;
    if (!w.Write(base.c_str(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    SiffPackageLoader::RegisterStandardHandlers();
    auto package = SiffPackageLoader::BeginLoad(base.c_str(), nullptr);
    SiffPackageLoader::Install(package.get());
    SceneManager& scenes = SceneManager::GetInstance();
    // The scene has to exist before its elements can be told to play, and it comes from the
    // package installed just above.
    scenes.InstantiateScene(TolvarHash("BENCH"), true, 0);
    for (int i = 0; i < 1000; ++i)
        scenes.PlayAnimByHash(TolvarHash(("BENCH\\E" + std::to_string(i)).c_str()), TolvarHash("A"), TolvarHash("A"),
                              TolvarHash("C"), 1, -1, false);
    uint32_t uiDrawn = 0;
    for (auto _ : state) {
        scenes.Update();
        uiDrawn += scenes.Render();
    }
    benchmark::DoNotOptimize(uiDrawn);
    // Each iteration counts as 1000 items, so the item rate is per element, update and render
    // together.
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    SiffPackageLoader::Release(package);
    for (const char* pc : {".dat", ".rel", ".gpu"}) std::remove((base + pc).c_str());
}
BENCHMARK(BM_SiffAnimatedElements)->Unit(benchmark::kMicrosecond);

// Measuring a line of 10,000 glyphs with kerning (the layout work per glyph).
void BM_SiffMeasureGlyphs(benchmark::State& state)
{
    VnSiffFont font;
    std::string error;
    if (!VnBenchBakeFont(font, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    static const std::string base =
        (std::filesystem::temp_directory_path() / ("vn_bench_siff_font_" + std::to_string(getpid()))).string();
    VnSiffWriter w;
    w.m_fonts.push_back(font);
    if (!w.Write(base.c_str(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    SiffPackageLoader::RegisterStandardHandlers();
    auto package = SiffPackageLoader::BeginLoad(base.c_str(), nullptr);
    SiffPackageLoader::Install(package.get());
    // The extra entry stays 0 and ends the text after its 10,000 characters.
    std::vector<uint16_t> text(10001, 0);
    // The sentence with its closing space is 45 characters long, so the index never reaches the
    // literal's terminator. The text holds 222 full copies and the first 10 characters of another.
    for (size_t i = 0; i < 10000; ++i) text[i] = uint16_t("The quick brown fox jumps over the lazy dog. "[i % 45]);
    // The font is looked up once, after the package that holds it is installed, so the loop times
    // the measuring alone.
    const SiffFontRecord* pFont = SiffFindFont(TolvarHash("BenchFont"));
    int64_t iSum = 0;
    for (auto _ : state) iSum += SiffMeasureFirstLine(pFont, text.data());
    benchmark::DoNotOptimize(iSum);
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
    // The package is released before its files are removed.
    SiffPackageLoader::Release(package);
    for (const char* pc : {".dat", ".rel", ".gpu"}) std::remove((base + pc).c_str());
}
BENCHMARK(BM_SiffMeasureGlyphs)->Unit(benchmark::kMicrosecond);
} // namespace
