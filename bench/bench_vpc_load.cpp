// Binary node files: loading a file of 10,000 and of 100,000 definitions (a
// tree of folders under one scene) through the file node, decoding and
// linking separately, and the engine heap held at each step against the
// file's size. Loads force a re-read (flag 0x20), so the name look-up that
// shares already loaded definitions is measured on its own
// (BM_VpcLoadSharing). Files are made by the node-file writer in a temp folder.
//
// Both steps grow about linearly; what is left above a factor of 10 between
// the two sizes is the memory the larger file's objects and name index take,
// which no longer stays in the processor's caches. BM_VpcLoad's first
// iteration also pays for the heap and the name index growing to their size;
// later iterations reuse them. Compare sizes with the ratio of the times
// (100,000 over 10,000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/memory/VnMemoryManager.h"
#include "core/object/VnTypeRecord.h"
#include "host/os/VnHostFile.h"
#include "platform/VnApplication.h"
#include "platform/VnBinaryNodeFile.h"
#include "platform/VnDefFileNode.h"
#include "platform/VnFileManager.h"
#include "platform/VnPlatformTypes.h"
#include "tests/support/engine/VnTestRecords.h"
#include "tools/VnVpcWriter.h"

namespace
{
// A scene, then folders each under the folder (i - 1) / 4 (the scene for the first four).
std::vector<uint8_t> MakeFile(int iNodes)
{
    VnVpcWriter writer;
    VnVpcWriterChunk scene;
    scene.m_cHeaderClass = VN_CLASSID("VSDH");
    scene.m_uiObjectSize = 208;
    scene.m_cDefClass = VN_CLASSID("VSDN");
    scene.m_name = "BenchLevel";
    writer.AddChunk(scene);
    for (int i = 1; i < iNodes; ++i) {
        VnVpcWriterChunk folder;
        folder.m_cDefClass = VN_CLASSID("VFLD");
        folder.m_name = "Folder_" + std::to_string(i);
        folder.m_iParent = (i - 1) / 4;
        writer.AddChunk(folder);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!writer.Build(bytes, error)) {
        std::fprintf(stderr, "bench_vpc_load: %s\n", error.c_str());
        std::abort();
    }
    return bytes;
}

// The records form of the same content: a project with one definition record per node.
std::string MakeProject(int iNodes)
{
    std::string text = "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n";
    text += "    <D-VSCM-VSDN>\n        <VnNodeName>BenchLevel</VnNodeName>\n    </D-VSCM-VSDN>\n";
    for (int i = 1; i < iNodes; ++i) {
        const int iParent = (i - 1) / 4;
        const std::string parent =
            iParent == 0 ? std::string("VSCM-VSDN:BenchLevel") : "VFLM-VFLD:Folder_" + std::to_string(iParent);
        text += "    <D-VFLM-VFLD>\n        <VnNodeName>Folder_" + std::to_string(i) +
                "</VnNodeName>\n        <VnParent>" + parent + "</VnParent>\n    </D-VFLM-VFLD>\n";
    }
    return text + "</VornicVistaProject>\n";
}

struct Fixture
{
    VnTestRecordWorld m_world; // the application with its managers open over a temporary data root
    VnFileManager* m_pFiles = nullptr;
    size_t m_auiSize[2] = {0, 0};
    size_t m_auiRecordsSize[2] = {0, 0};

    Fixture()
    {
        m_pFiles = &m_world.Files();
        const int aiNodes[2] = {10000, 100000};
        for (int i = 0; i < 2; ++i) {
            const std::vector<uint8_t> bytes = MakeFile(aiNodes[i]);
            m_auiSize[i] = bytes.size();
            m_world.Write("n" + std::to_string(aiNodes[i]) + ".vpc", std::string(bytes.begin(), bytes.end()));
            const std::string project = MakeProject(aiNodes[i]);
            m_auiRecordsSize[i] = project.size();
            m_world.Write("r" + std::to_string(aiNodes[i]) + ".vvp", project);
        }
        VnHostClearFolderCache();
    }
};

Fixture& Get()
{
    static Fixture fixture;
    return fixture;
}

uint64_t HeapInUse()
{
    VnMemoryStats stats;
    VnMemoryManager* pMemory = VnMemoryManager::Get();
    if (!pMemory || !pMemory->GetStats(stats)) return 0;
    return stats.m_uiBytesInUse;
}

void Release(VnNodeRef& node, VnApplication& app)
{
    if (VnDefFileNode* pFile = dynamic_cast<VnDefFileNode*>(node.Get())) pFile->Cleanup();
    node = nullptr;
    app.GetDeleteQueue()->Clear();
}

void BM_VpcLoad(benchmark::State& state)
{
    Fixture& f = Get();
    const int iNodes = static_cast<int>(state.range(0));
    const std::string path = "n" + std::to_string(iNodes) + ".vpc";
    for (auto _ : state) {
        VnNodeRef node;
        if (!f.m_pFiles->LoadFile(node, path.c_str(), VN_LOAD_FORCE, nullptr, nullptr, nullptr)) std::abort();
        state.PauseTiming();
        Release(node, f.m_world.App());
        state.ResumeTiming();
    }
    state.counters["nodes/s"] = benchmark::Counter(double(iNodes) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["file_bytes"] = double(f.m_auiSize[iNodes == 10000 ? 0 : 1]);
}
BENCHMARK(BM_VpcLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The two steps apart, and the engine heap in use after each against the file's size.
void BM_VpcDecodeThenLink(benchmark::State& state)
{
    Fixture& f = Get();
    const int iNodes = static_cast<int>(state.range(0));
    const std::string path = "n" + std::to_string(iNodes) + ".vpc";
    double fDecoded = 0, fLinked = 0;
    for (auto _ : state) {
        const uint64_t uiBefore = HeapInUse();
        auto decoded = std::make_unique<VnBinaryNodeFile>();
        if (!VnDefFileNode::Decode(*f.m_pFiles, path.c_str(), *decoded)) std::abort();
        fDecoded = double(HeapInUse() - uiBefore);
        VnTNodeRef<VnDefFileNode> file =
            VnDefFileNode::Link(*f.m_pFiles, "bench", std::move(decoded), VN_LOAD_FORCE, nullptr, nullptr, nullptr);
        fLinked = double(HeapInUse() - uiBefore);
        state.PauseTiming();
        VnNodeRef node(file.Get());
        file = nullptr;
        Release(node, f.m_world.App());
        state.ResumeTiming();
    }
    const double fFile = double(f.m_auiSize[iNodes == 10000 ? 0 : 1]);
    state.counters["heap_decoded/file"] = fDecoded / fFile;
    state.counters["heap_linked/file"] = fLinked / fFile;
}
BENCHMARK(BM_VpcDecodeThenLink)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Linking alone: the definitions made, named, parented and registered from a
// decoded file (decoding and releasing are not timed).
void BM_VpcLink(benchmark::State& state)
{
    Fixture& f = Get();
    const int iNodes = static_cast<int>(state.range(0));
    const std::string path = "n" + std::to_string(iNodes) + ".vpc";
    for (auto _ : state) {
        state.PauseTiming();
        auto decoded = std::make_unique<VnBinaryNodeFile>();
        if (!VnDefFileNode::Decode(*f.m_pFiles, path.c_str(), *decoded)) std::abort();
        state.ResumeTiming();
        VnTNodeRef<VnDefFileNode> file =
            VnDefFileNode::Link(*f.m_pFiles, "bench", std::move(decoded), VN_LOAD_FORCE, nullptr, nullptr, nullptr);
        state.PauseTiming();
        VnNodeRef node(file.Get());
        file = nullptr;
        Release(node, f.m_world.App());
        state.ResumeTiming();
    }
    state.counters["nodes/s"] = benchmark::Counter(double(iNodes) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VpcLink)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Decoding alone: reading and checking the bytes into headers.
void BM_VpcDecode(benchmark::State& state)
{
    Fixture& f = Get();
    const std::string path = "n" + std::to_string(state.range(0)) + ".vpc";
    for (auto _ : state) {
        VnBinaryNodeFile decoded;
        if (!VnDefFileNode::Decode(*f.m_pFiles, path.c_str(), decoded)) std::abort();
        benchmark::DoNotOptimize(decoded.GetChunks().data());
    }
    state.counters["nodes/s"] =
        benchmark::Counter(double(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VpcDecode)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Without 0x20 every chunk first asks its manager for a definition of its
// name: a walk of the manager's list, so the load grows with the square of
// the definitions already loaded.
void BM_VpcLoadSharing(benchmark::State& state)
{
    Fixture& f = Get();
    for (auto _ : state) {
        VnNodeRef node;
        if (!f.m_pFiles->LoadFile(node, "n10000.vpc", 0, nullptr, nullptr, nullptr)) std::abort();
        state.PauseTiming();
        Release(node, f.m_world.App());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VpcLoadSharing)->Unit(benchmark::kMillisecond);
} // namespace

// The same content as records of a project, read at once (one load each: a
// project of a name already loaded is shared).
void BM_RecordsLoad(benchmark::State& state)
{
    Fixture& f = Get();
    const int iNodes = static_cast<int>(state.range(0));
    const std::string path = "r" + std::to_string(iNodes) + ".vvp";
    for (auto _ : state) {
        VnNodeRef node = f.m_world.Load(path.c_str());
        if (!node) std::abort();
        benchmark::DoNotOptimize(node.Get());
    }
    state.counters["nodes/s"] = benchmark::Counter(double(iNodes) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["file_bytes"] = double(f.m_auiRecordsSize[iNodes == 10000 ? 0 : 1]);
}
BENCHMARK(BM_RecordsLoad)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
