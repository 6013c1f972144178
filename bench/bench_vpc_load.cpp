// Binary node files: loading a file of 10,000 to 400,000 definitions (a tree
// of folders under one scene) through the file node, decoding and linking
// separately, and the engine heap held at each step against the file's size.
// Loads force a re-read (flag 0x20); without it (BM_VpcLoadSharing) each
// chunk first asks its manager's name index for a loaded definition of its
// name. Files are made by the node-file writer in a temp folder, on first use.
//
// The run ends with the growth of each step: its time at each size over the
// time at the size before, beside the ratio of the sizes (a step that costs
// more than the ratio is work per node that grows with the file; the working
// set leaves the processor's caches between 10,000 and 100,000 nodes). Each
// size first runs unmeasured, so that the heap's growth to the size is not
// counted. The heap's free blocks after the smaller sizes' loads may not hold
// the largest file in one piece: a size whose file cannot be made is reported
// as that size's error.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/memory/VnBlockPool.h"
#include "core/memory/VnMemoryManager.h"
#include "core/object/VnTypeRecord.h"
#include "core/xml/VnStream.h"
#include "host/os/VnHostFile.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManager.h"
#include "tests/support/engine/VnTestRecords.h"
#include "tests/support/engine/VnTestVpcChunks.h"
#include "tools/VnVpcWriter.h"

namespace
{
// A scene, then folders each under the folder (i - 1) / 4 (the scene for the first four).
// Alike files name every folder the same and give each an attribute track:
// the manager's name index then holds them all under one name, and the
// thread manager lists every one of them to advance its tracks.
std::vector<uint8_t> MakeFile(int iNodes, bool bAlike = false)
{
    VnVpcWriter writer;
    writer.AddChunk(VnTestSceneChunk("BenchLevel"));
    for (int i = 1; i < iNodes; ++i) {
        VnVpcWriterChunk folder =
            VnTestFolderChunk(bAlike ? std::string("Folder") : "Folder_" + std::to_string(i), (i - 1) / 4);
        if (bAlike) folder.m_aTracks.push_back(VnTestFadeTrack());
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

// The sizes the growth is judged at: past 100,000 nodes the working set has
// left the caches already, so the time per node should settle from there.
constexpr int kSizes[] = {10000, 50000, 100000, 200000, 400000};
// Unmeasured runs first: the first load of a size pays for the heap's pages
// becoming resident, which a game's later loads of that size do not.
constexpr double kWarmUp = 0.3;

// Files are made on first use, so a filtered run builds only the sizes it needs.
struct Fixture
{
    VnTestRecordWorld m_world; // the application with its managers open over a temporary data root
    VnFileManager* m_pFiles = nullptr;
    std::map<int, size_t> m_fileSizes;
    std::map<int, size_t> m_recordsSizes;

    Fixture() { m_pFiles = &m_world.Files(); }

    // The path of the node file of that many nodes (made now when missing).
    std::string NodeFile(int iNodes, bool bAlike = false)
    {
        const std::string path = (bAlike ? "a" : "n") + std::to_string(iNodes) + ".vpc";
        if (!m_fileSizes.count(bAlike ? -iNodes : iNodes)) {
            std::vector<uint8_t> bytes;
            // A file the heap cannot hold is reported as the size's error, not the run's end.
            try {
                bytes = MakeFile(iNodes, bAlike);
            } catch (const std::bad_alloc&) {
                return std::string();
            }
            m_fileSizes[bAlike ? -iNodes : iNodes] = bytes.size();
            // Written from the bytes themselves: a copy of the largest file
            // (57.6 MB) is more than the engine heap, cut up by the loads of
            // the smaller sizes before it, may have in one piece.
            std::ofstream(m_world.HostPath(path), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            VnHostClearFolderCache();
        }
        return path;
    }

    std::string RecordsFile(int iNodes)
    {
        const std::string path = "r" + std::to_string(iNodes) + ".vvp";
        if (!m_recordsSizes.count(iNodes)) {
            std::string project;
            try {
                project = MakeProject(iNodes);
            } catch (const std::bad_alloc&) {
                return std::string();
            }
            m_recordsSizes[iNodes] = project.size();
            m_world.Write(path, project);
            VnHostClearFolderCache();
        }
        return path;
    }
};

Fixture& Get()
{
    static Fixture fixture;
    return fixture;
}

// The path of a file a benchmark needs; empty, with the size's error
// reported, when the heap could not hold the file.
std::string Made(benchmark::State& state, std::string path)
{
    if (path.empty()) state.SkipWithError("the file could not be made: the heap is out of memory");
    return path;
}

// Live blocks the engine heap (not a pool) handed out since a serial, by
// size: requests of up to 512 bytes reach the heap only once the pools for
// their size and every larger pool are full.
struct HeapBlockSizes
{
    static constexpr size_t kLimits[] = {64, 128, 256, 512, 513};
    uint32_t m_auiCount[5] = {0, 0, 0, 0, 0}; // up to 64, 128, 256, 512, and above
};

HeapBlockSizes HeapBlocksSince(uint32_t uiSerial)
{
    HeapBlockSizes sizes;
    VnMemoryManager* pMemory = VnMemoryManager::GetInstance();
    if (!pMemory) return sizes;
    // CountAllocations counts blocks of at least a size: differences give the bands.
    uint32_t uiAtLeast[6];
    uiAtLeast[0] = pMemory->CountAllocations(0, uiSerial);
    for (int i = 0; i < 4; ++i) uiAtLeast[i + 1] = pMemory->CountAllocations(HeapBlockSizes::kLimits[i] + 1, uiSerial);
    for (int i = 0; i < 4; ++i) sizes.m_auiCount[i] = uiAtLeast[i] - uiAtLeast[i + 1];
    sizes.m_auiCount[4] = uiAtLeast[4];
    return sizes;
}

// Bytes in use on the engine heap and in its pools: the pools' arenas are
// heap blocks taken once, so the blocks a load takes from them count apart
// (blocks waiting in a thread's cache count as in use, a few hundred at most).
// Counting the heap alone missed what the pools served, most of a smaller
// load's small blocks.
uint64_t HeapInUse()
{
    VnMemoryStats stats;
    VnMemoryManager* pMemory = VnMemoryManager::GetInstance();
    if (!pMemory || !pMemory->GetStats(stats)) return 0;
    uint64_t uiBytes = stats.m_uiBytesInUse;
    for (uint32_t i = 0; i < pMemory->GetPoolCount(); ++i) {
        VnBlockPool* pPool = pMemory->GetPool(i);
        uiBytes += uint64_t{pPool->GetUsedCount()} * pPool->GetBlockSize();
    }
    return uiBytes;
}

// Live blocks of the engine heap (a pool's arena is one): each has a 16-byte
// header beside its bytes that HeapInUse does not count.
uint64_t HeapBlocksLive()
{
    VnMemoryStats stats;
    VnMemoryManager* pMemory = VnMemoryManager::GetInstance();
    if (!pMemory || !VnMemoryManager::IsEngineHeapChosen() || !pMemory->GetStats(stats)) return 0;
    return stats.m_uiLiveAllocations;
}

void Release(VnNodeRef& node, VnApplication& app)
{
    if (VnDefFileNode* pFile = dynamic_cast<VnDefFileNode*>(node.Get())) pFile->Cleanup();
    node = nullptr;
    app.GetDeleteQueue()->Clear();
}

// Nodes per second, and its inverse: the time per node, which stays flat
// while the load grows linearly.
void CountNodes(benchmark::State& state, int iNodes)
{
    const double fNodes = double(iNodes) * double(state.iterations());
    state.counters["nodes/s"] = benchmark::Counter(fNodes, benchmark::Counter::kIsRate);
    state.counters["s/node"] = benchmark::Counter(fNodes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void AllSizes(benchmark::internal::Benchmark* pBench)
{
    for (int iNodes : kSizes) pBench->Arg(iNodes);
}

// The process's peak resident size so far, in MB (the kernel's high-water mark).
double PeakResidentMB()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_VpcLoad(benchmark::State& state)
{
    Fixture& f = Get();
    const int iNodes = static_cast<int>(state.range(0));
    const std::string path = Made(state, f.NodeFile(iNodes));
    if (path.empty()) return;
    double fHeapMB = 0, fHeaderMB = 0;
    for (auto _ : state) {
        const uint64_t uiBefore = HeapInUse();
        const uint64_t uiBlocksBefore = HeapBlocksLive();
        VnNodeRef node;
        if (!f.m_pFiles->LoadFile(node, path.c_str(), VN_LOAD_FORCE, nullptr, nullptr, nullptr)) std::abort();
        state.PauseTiming();
        fHeapMB = double(HeapInUse() - uiBefore) / (1024.0 * 1024.0);
        fHeaderMB = double(int64_t(HeapBlocksLive()) - int64_t(uiBlocksBefore)) * 16.0 / (1024.0 * 1024.0);
        Release(node, f.m_world.App());
        state.ResumeTiming();
    }
    CountNodes(state, iNodes);
    state.counters["file_bytes"] = double(f.m_fileSizes[iNodes]);
    // What the loaded nodes hold on the heap and in its pools (the file's bytes are gone by then), against
    // the file's size, and the process's resident high-water mark after the loads of this size (sizes run
    // smallest first, so each size's mark is its own).
    state.counters["heap_mb"] = fHeapMB;
    state.counters["heap/file"] = fHeapMB * 1024.0 * 1024.0 / double(f.m_fileSizes[iNodes]);
    // The same with the heap blocks' headers (pool blocks have none).
    state.counters["heap+hdr/file"] = (fHeapMB + fHeaderMB) * 1024.0 * 1024.0 / double(f.m_fileSizes[iNodes]);
    state.counters["peak_rss_mb"] = PeakResidentMB();
}
BENCHMARK(BM_VpcLoad)->Apply(AllSizes)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMillisecond);

// The two steps apart, and the engine heap in use at each against the file's
// size. The load's peak is the larger of the two high points: the file's
// bytes with everything decoded from them, and everything linked with what
// the decoded file still holds when its chunks have been handed over (the
// file's bytes are gone by then).
void BM_VpcDecodeThenLink(benchmark::State& state)
{
    Fixture& f = Get();
    const int iNodes = static_cast<int>(state.range(0));
    const std::string path = Made(state, f.NodeFile(iNodes));
    if (path.empty()) return;
    const uint32_t uiFileNodeSize = VnDefFileNode::ms_pTypeRecord->GetObjectSize();
    double fDecoded = 0, fLinked = 0, fPeak = 0;
    HeapBlockSizes heapBlocks;
    for (auto _ : state) {
        const uint64_t uiBefore = HeapInUse();
        const uint32_t uiSerial =
            VnMemoryManager::GetInstance() ? VnMemoryManager::GetInstance()->GetAllocationSerial() : 0;
        std::vector<uint8_t> bytes;
        {
            std::unique_ptr<VnStream> stream(f.m_pFiles->OpenRead(path.c_str(), 0));
            if (!stream) std::abort();
            bytes.resize(static_cast<size_t>(stream->GetSize()));
            if (!stream->ReadExact(bytes.size(), bytes.data())) std::abort();
        }
        auto decoded = std::make_unique<VnBinaryNodeFile>();
        if (decoded->Decode(bytes.data(), bytes.size(), path.c_str(), uiFileNodeSize) !=
            VnBinaryNodeFile::VN_BNF_LOADED)
            std::abort();
        const uint64_t uiWithBytes = HeapInUse() - uiBefore;
        bytes = std::vector<uint8_t>();
        fDecoded = double(HeapInUse() - uiBefore);
        // What outlives the hand-over to the end of the link: the chunk
        // records themselves and a parent index per chunk (their tracks and
        // resources go to the definitions, and a plain header goes as soon as
        // its chunk is linked, so the link's high point is at its end).
        const uint64_t uiShell = decoded->GetChunks().capacity() * (sizeof(VnBinaryNodeChunk) + sizeof(int32_t));
        VnTNodeRef<VnDefFileNode> file =
            VnDefFileNode::Link(*f.m_pFiles, "bench", std::move(decoded), VN_LOAD_FORCE, nullptr, nullptr, nullptr);
        if (!file) std::abort();
        fLinked = double(HeapInUse() - uiBefore);
        fPeak = std::max(double(uiWithBytes), fLinked + double(uiShell));
        state.PauseTiming();
        heapBlocks = HeapBlocksSince(uiSerial);
        VnNodeRef node(file.Get());
        file = nullptr;
        Release(node, f.m_world.App());
        state.ResumeTiming();
    }
    const double fFile = double(f.m_fileSizes[iNodes]);
    state.counters["file_bytes"] = fFile;
    state.counters["heap_decoded/file"] = fDecoded / fFile;
    state.counters["heap_linked/file"] = fLinked / fFile;
    state.counters["heap_peak/file"] = fPeak / fFile;
    // Live heap blocks the load made, per node, by size band.
    const char* const apcBands[] = {"heap<=64/node", "heap<=128/node", "heap<=256/node", "heap<=512/node",
                                    "heap>512/node"};
    for (int i = 0; i < 5; ++i) state.counters[apcBands[i]] = double(heapBlocks.m_auiCount[i]) / iNodes;
}
BENCHMARK(BM_VpcDecodeThenLink)->Arg(10000)->Arg(100000)->Arg(400000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A load and its release together, of a file whose folders share one name
// and each have a track: finding a node among those of its name, and among
// the nodes with tracks, must not walk the others.
void BM_VpcLoadReleaseAlike(benchmark::State& state)
{
    Fixture& f = Get();
    const int iNodes = static_cast<int>(state.range(0));
    const std::string path = Made(state, f.NodeFile(iNodes, true));
    if (path.empty()) return;
    for (auto _ : state) {
        VnNodeRef node;
        if (!f.m_pFiles->LoadFile(node, path.c_str(), VN_LOAD_FORCE, nullptr, nullptr, nullptr)) std::abort();
        Release(node, f.m_world.App());
    }
    CountNodes(state, iNodes);
}
// Up to 200,000: the writer's description of 400,000 folders with tracks
// does not fit the engine heap beside the file it makes.
BENCHMARK(BM_VpcLoadReleaseAlike)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->MinWarmUpTime(kWarmUp)
    ->Unit(benchmark::kMillisecond);

// Linking alone: the definitions made, named, parented and registered from a
// decoded file (decoding and releasing are not timed).
void BM_VpcLink(benchmark::State& state)
{
    Fixture& f = Get();
    const int iNodes = static_cast<int>(state.range(0));
    const std::string path = Made(state, f.NodeFile(iNodes));
    if (path.empty()) return;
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
    CountNodes(state, iNodes);
}
BENCHMARK(BM_VpcLink)->Apply(AllSizes)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMillisecond);

// Decoding alone: reading and checking the bytes into headers.
void BM_VpcDecode(benchmark::State& state)
{
    Fixture& f = Get();
    const int iNodes = static_cast<int>(state.range(0));
    const std::string path = Made(state, f.NodeFile(iNodes));
    if (path.empty()) return;
    for (auto _ : state) {
        VnBinaryNodeFile decoded;
        if (!VnDefFileNode::Decode(*f.m_pFiles, path.c_str(), decoded)) std::abort();
        benchmark::DoNotOptimize(decoded.GetChunks().data());
    }
    CountNodes(state, iNodes);
}
BENCHMARK(BM_VpcDecode)->Apply(AllSizes)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMillisecond);

// Without 0x20 every chunk first asks its manager for a definition of its
// name (the manager's name index), and finds none.
void BM_VpcLoadSharing(benchmark::State& state)
{
    Fixture& f = Get();
    const int iNodes = static_cast<int>(state.range(0));
    const std::string path = Made(state, f.NodeFile(iNodes));
    if (path.empty()) return;
    for (auto _ : state) {
        VnNodeRef node;
        if (!f.m_pFiles->LoadFile(node, path.c_str(), 0, nullptr, nullptr, nullptr)) std::abort();
        state.PauseTiming();
        Release(node, f.m_world.App());
        state.ResumeTiming();
    }
    CountNodes(state, iNodes);
}
BENCHMARK(BM_VpcLoadSharing)->Arg(10000)->Arg(100000)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMillisecond);

// The same content as records of a project, read at once (one load each: a
// project of a name already loaded is shared).
void BM_RecordsLoad(benchmark::State& state)
{
    Fixture& f = Get();
    const int iNodes = static_cast<int>(state.range(0));
    const std::string path = Made(state, f.RecordsFile(iNodes));
    if (path.empty()) return;
    for (auto _ : state) {
        VnNodeRef node = f.m_world.Load(path.c_str());
        if (!node) std::abort();
        benchmark::DoNotOptimize(node.Get());
    }
    CountNodes(state, iNodes);
    state.counters["file_bytes"] = double(f.m_recordsSizes[iNodes]);
}
BENCHMARK(BM_RecordsLoad)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The console report, then the growth of each benchmark measured at several
// sizes: its time per node, its time at each size over its time at the size
// before, beside the ratio of the sizes (linear growth), and 100,000 over 10,000.
class GrowthReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string& args = run.run_name.args;
            const int iNodes = std::atoi(args.c_str());
            if (iNodes <= 0) continue;
            m_times[run.run_name.function_name][iNodes] = {run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
        }
    }

    // CPU time leads: on a shared machine it stays near the quiet figure
    // while the real time grows with the other processes' load.
    void PrintGrowth() const
    {
        std::printf("\nGrowth (CPU time, real time beside it; linear growth has the ratio of the sizes)\n");
        for (const auto& [name, times] : m_times) {
            if (times.size() < 2) continue;
            std::printf("%s\n", name.c_str());
            const std::pair<const int, Times>* pPrev = nullptr;
            for (const auto& point : times) {
                const double fPerNode = point.second.fCpu / point.first * 1e6; // ms -> ns per node
                std::printf("  %7d nodes  %9.2f ms  %7.1f ns/node  (real %9.2f ms)", point.first, point.second.fCpu,
                            fPerNode, point.second.fReal);
                if (pPrev)
                    std::printf("  x%.2f over %d (linear x%.2f)", point.second.fCpu / pPrev->second.fCpu, pPrev->first,
                                double(point.first) / pPrev->first);
                std::printf("\n");
                pPrev = &point;
            }
            const auto small = times.find(10000), large = times.find(100000);
            if (small != times.end() && large != times.end())
                std::printf("  100000 / 10000: x%.2f (linear x10)\n", large->second.fCpu / small->second.fCpu);
        }
    }

private:
    struct Times
    {
        double fCpu = 0;  // ms
        double fReal = 0; // ms
    };
    std::map<std::string, std::map<int, Times>> m_times;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintGrowth();
    benchmark::Shutdown();
    return 0;
}
