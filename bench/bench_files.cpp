// File system hot paths: resolving mixed-case paths against the real folders
// (cold and warm listing cache), loading many small files through the loader
// thread, and reading one large pack entry. Fixtures live in a temp folder
// that is removed at exit.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/object/VnDefNode.h"
#include "host/os/VnHostFile.h"
#include "platform/files/VnFileManager.h"
#include "platform/files/VnPackFileManager.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tools/VnPackWriter.h"

namespace
{
// Only ASCII a to z change; digits, slashes and dots pass through, so "Area0/Mesh_1.Vpc" becomes
// "AREA0/MESH_1.VPC".
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// 10 folders x 10 subfolders x 100 files of 256 bytes, and a 100 MB pack.
struct Fixture
{
    VnTestTempFolder m_folder{"vn_bench_files"};
    std::string m_root;
    std::vector<std::string> m_mixedCase; // 10,000 paths spelt in another case than on disk
    std::vector<std::string> m_small;     // 1,000 small files as written

    Fixture()
    {
        m_root = m_folder.Path();
        // With an empty root the folders below would be made as "/Area0" at the top of the file
        // system, so the run stops here.
        if (m_root.empty()) std::abort();
        const std::string payload(256, 'p');
        for (int a = 0; a < 10; ++a) {
            const std::string folder = "Area" + std::to_string(a);
            ::mkdir((m_root + "/" + folder).c_str(), 0755);
            for (int b = 0; b < 10; ++b) {
                const std::string sub = folder + "/Level_" + std::to_string(b);
                ::mkdir((m_root + "/" + sub).c_str(), 0755);
                for (int c = 0; c < 100; ++c) {
                    const std::string file = sub + "/Mesh_" + std::to_string(c) + ".Vpc";
                    FILE* pFile = std::fopen((m_root + "/" + file).c_str(), "wb");
                    std::fwrite(payload.data(), 1, payload.size(), pFile);
                    std::fclose(pFile);
                    // Odd files are asked for in capitals, even ones in small letters, and the
                    // slashes become backslashes: Mesh_1 turns into AREA0\LEVEL_0\MESH_1.VPC,
                    // Mesh_0 into area0\level_0\mesh_0.vpc. Neither matches the spelling on disk.
                    std::string engine = (c % 2) ? Upper(file) : file;
                    if (c % 2 == 0)
                        for (char& ch : engine) ch = (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch;
                    for (char& ch : engine)
                        if (ch == '/') ch = '\\';
                    m_mixedCase.push_back(engine);
                    // The first subfolder of each area gives 10 x 100 = 1,000 files, kept in their
                    // disk spelling so that the load benchmark needs no case matching.
                    if (b == 0) m_small.push_back(file);
                }
            }
        }
    }

    // Built on the first call, not in the constructor, so a run without the pack benchmark does
    // not write the 100 MB. The non-empty path marks it as built; a failed write aborts.
    const std::string& Pack()
    {
        if (m_pack.empty()) {
            m_pack = m_root + "/big.pak";
            std::vector<uint8_t> entry(100u * 1024u * 1024u);
            for (size_t i = 0; i < entry.size(); ++i) entry[i] = uint8_t(i * 31u);
            VnPackWriter writer;
            writer.AddEntry("Movies\\Intro.bik", entry.data(), uint32_t(entry.size()));
            writer.AddEntry("Small.txt", "x", 1);
            if (!writer.WriteFile(m_pack.c_str())) std::abort();
        }
        return m_pack;
    }

private:
    std::string m_pack;
};

// The static is built by the first benchmark that asks and shared by the later ones. Callers fetch
// it before their timed loop, which keeps the making of the files out of the figures.
Fixture& GetFixture()
{
    static Fixture s_fixture;
    return s_fixture;
}

void BM_ResolveMixedCasePathsCold(benchmark::State& state)
{
    Fixture& f = GetFixture();
    VnFileManager files;
    files.SetDataRoot(f.m_root.c_str());
    char acHost[VN_PATH_BUFFER_SIZE];
    for (auto _ : state) {
        // The cache is emptied once per pass, not per path: the 100 paths of a subfolder come one
        // after another, so later ones may profit from what the first one left in it.
        state.PauseTiming();
        VnHostClearFolderCache();
        state.ResumeTiming();
        for (const std::string& path : f.m_mixedCase)
            benchmark::DoNotOptimize(files.MakeHostPath(path.c_str(), acHost));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.m_mixedCase.size()));
}
BENCHMARK(BM_ResolveMixedCasePathsCold)->Unit(benchmark::kMillisecond);

void BM_ResolveMixedCasePathsWarm(benchmark::State& state)
{
    Fixture& f = GetFixture();
    VnFileManager files;
    files.SetDataRoot(f.m_root.c_str());
    char acHost[VN_PATH_BUFFER_SIZE];
    // An untimed pass over the same paths fills the cache, so the result does not depend on which
    // benchmark ran before.
    for (const std::string& path : f.m_mixedCase) files.MakeHostPath(path.c_str(), acHost);
    for (auto _ : state)
        for (const std::string& path : f.m_mixedCase)
            benchmark::DoNotOptimize(files.MakeHostPath(path.c_str(), acHost));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.m_mixedCase.size()));
}
BENCHMARK(BM_ResolveMixedCasePathsWarm)->Unit(benchmark::kMillisecond);

// Reads each requested file whole into a buffer of the file manager and hands back a node.
class WholeFileLoader : public VnFileContentLoader
{
public:
    explicit WholeFileLoader(VnFileManager& files) : m_files(files) {}
    int LoadProject(VnNodeRef&, const char*, uint32_t) override { return 0; }
    int LoadWorkspace(VnNodeRef&, const char*, uint32_t) override { return 0; }
    void ResolvePendingLinks() override {}
    void PostLoadAll() override {}
    // The contents are dropped, since only the cost of opening, allocating and reading counts. A
    // file that cannot be opened or read in full leaves the request without a node.
    void ReadNodeFile(VnDefAsyncFileHandle& request) override
    {
        std::unique_ptr<VnStream> s(m_files.OpenRead(request.GetPath().GetCStr(), 0));
        if (!s) return;
        const size_t uiSize = size_t(s->GetSize());
        void* pBlock = m_files.Allocate(uiSize);
        const bool bRead = s->ReadExact(uiSize, pBlock) != 0;
        m_files.Free(pBlock);
        if (bRead) request.SetLoadedNode(new VnDefNode());
    }
    VnFileManager& m_files;
};

// Arg: the loader's pause between requests in milliseconds (16 as shipped).
void BM_LoadSmallFilesAsync(benchmark::State& state)
{
    Fixture& f = GetFixture();
    VnFileManager files;
    files.SetDataRoot(f.m_root.c_str());
    WholeFileLoader loader(files);
    files.SetContentLoader(&loader);
    files.SetServeInterval(uint32_t(state.range(0)));
    std::vector<VnNodeRef> requests(f.m_small.size());
    for (auto _ : state) {
        // Opening and closing the manager lie inside the timed loop, so each iteration's time
        // holds them as well as the 1,000 loads.
        files.Open();
        for (size_t i = 0; i < f.m_small.size(); ++i)
            files.LoadFile(requests[i], f.m_small[i].c_str(), VN_LOAD_ASYNC, nullptr, nullptr, nullptr);
        for (VnNodeRef& r : requests)
            if (static_cast<VnDefAsyncFileHandle*>(r.Get())->WaitUntilDone() != 1) state.SkipWithError("load failed");
        files.Close();
        for (VnNodeRef& r : requests) r = nullptr;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.m_small.size()));
    // Locals are destroyed in reverse order, the loader before the manager, so the manager's
    // pointer to it is cleared first.
    files.SetContentLoader(nullptr);
}
BENCHMARK(BM_LoadSmallFilesAsync)->Arg(0)->Unit(benchmark::kMillisecond);
// With a 16 ms pause per request 1,000 files take about 16 s, hence the single iteration.
BENCHMARK(BM_LoadSmallFilesAsync)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

// Arg: the size of each read in KB.
void BM_ReadLargePackEntry(benchmark::State& state)
{
    Fixture& f = GetFixture();
    VnPackFileManager packs;
    if (!packs.MountFile(f.Pack().c_str(), "big.pak")) {
        state.SkipWithError("pack not mounted");
        return;
    }
    // 64 gives 65,536 bytes, so 1,600 full reads cover the 100 MB entry; 1024 needs 100.
    std::vector<char> buffer(size_t(state.range(0)) * 1024u);
    int64_t iBytes = 0;
    for (auto _ : state) {
        // A fresh stream starts each iteration at the first byte. The name differs from the stored
        // one in case and slash, so the lookup has to bridge both.
        std::unique_ptr<VnStream> s(packs.OpenFile("movies/INTRO.bik"));
        size_t uiDone = 0;
        while (s->Read(buffer.size(), buffer.data(), &uiDone) && uiDone) iBytes += int64_t(uiDone);
    }
    state.SetBytesProcessed(iBytes);
}
BENCHMARK(BM_ReadLargePackEntry)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);
} // namespace
