// Reading projects of 10,000 and 100,000 node records (growth should be
// linear: compare the two per-record times), at once and through the loader
// thread, and saving the 10,000-record project; beside the XML reader's own
// throughput on the same bytes (the bare parse, and a whole document load).
//
// Each project holds one scene, definitions with a few attributes, every
// fourth one under the one before it, and an instance of every second
// definition placed under the scene after the file (a pending link).
//
// Memory: every case runs inside the engine's 400 MB heap. A whole document of
// the 100,000-record project (40 MB of text) needs the text, the reader's
// scratch of twice its size and an element tree of about 145 MB at once, so
// the program keeps only one project text at a time and lets it go while a
// stream holds the bytes; "heap_mb" is what a case leaves on the heap.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/VnMemoryManager.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "core/xml/VnXmlParse.h"
#include "platform/files/VnFileManager.h"
#include "platform/records/VnProjectManager.h"
#include "tests/support/engine/VnTestRecords.h"

namespace
{
std::string MakeProject(int iRecords)
{
    std::string text = "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n";
    text +=
        "    <I-VSCM-VSCN><VnNodeName>Hall</VnNodeName><VnDefNodeName>DefNodeMissing</VnDefNodeName></I-VSCM-VSCN>\n";
    int iWritten = 1;
    for (int i = 0; iWritten < iRecords; ++i) {
        const std::string name = "Crate_" + std::to_string(i);
        text += "    <D-TRMG-TRDF>\n        <VnNodeName>" + name + "</VnNodeName>\n";
        if (i % 4 == 3) text += "        <VnParent>TRMG-TRDF:Crate_" + std::to_string(i - 1) + "</VnParent>\n";
        text += "        <VnNodeBase>\n            <m_uiBaseFlags>40080381 </m_uiBaseFlags>\n"
                "            <m_pcTag>crates &amp; boxes</m_pcTag>\n        </VnNodeBase>\n"
                "        <VnTestRecordDef>\n            <m_fSize>" +
                std::to_string(i % 17) +
                ".500000 </m_fSize>\n            <m_uiCount>0000000c </m_uiCount>\n"
                "            <m_Label>Crate number " +
                std::to_string(i) + "</m_Label>\n        </VnTestRecordDef>\n    </D-TRMG-TRDF>\n";
        ++iWritten;
        if (i % 2 == 0 && iWritten < iRecords) {
            text += "    <I-TRMG-TRSG>\n        <VnNodeName>" + name +
                    "_Placed</VnNodeName>\n        <VnParent>VSCM-VSCN:Hall</VnParent>\n        <VnDefNodeName>" +
                    name +
                    "</VnDefNodeName>\n        <VnTestRecordInstance>\n            <m_fWeight>2.000000 </m_fWeight>\n"
                    "        </VnTestRecordInstance>\n    </I-TRMG-TRSG>\n";
            ++iWritten;
        }
    }
    text += "</VornicVistaProject>\n";
    return text;
}

// The one project text kept: made again when another size is asked for.
struct ProjectCache
{
    int iRecords = 0;
    std::string text;
};
ProjectCache& Cache()
{
    static ProjectCache s_cache;
    return s_cache;
}

const std::string& ProjectText(int iRecords)
{
    ProjectCache& cache = Cache();
    if (cache.iRecords != iRecords) {
        std::string().swap(cache.text); // the old text goes before the new one is made
        cache.text = MakeProject(iRecords);
        cache.iRecords = iRecords;
    }
    return cache.text;
}

void DropProjectText()
{
    ProjectCache& cache = Cache();
    std::string().swap(cache.text);
    cache.iRecords = 0;
}

// The engine heap's bytes in use, in MB.
double HeapInUseMB()
{
    VnMemoryStats stats;
    VnMemoryManager* pMemory = VnMemoryManager::GetInstance();
    if (!pMemory || !pMemory->GetStats(stats)) return 0.0;
    return static_cast<double>(stats.m_uiBytesInUse) / (1024.0 * 1024.0);
}

void Report(benchmark::State& state, int iRecords, size_t uiBytes)
{
    state.SetItemsProcessed(state.iterations() * iRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(uiBytes));
    state.counters["records"] = iRecords;
    // What the case left on the heap: a load that leaks shows here.
    state.counters["heap_mb"] = HeapInUseMB();
}

// Reads the project of the benchmark's size with read once an iteration,
// each time in a fresh world (made, and taken down with what read answers,
// untimed), so that every record creates its node. read answers the node that
// holds what it loaded, null when the project did not load.
template <class Read>
void ReadProjectInFreshWorlds(benchmark::State& state, Read read)
{
    const int iRecords = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto pWorld = std::make_unique<VnTestRecordWorld>();
        pWorld->Write("level.vvp", ProjectText(iRecords));
        state.ResumeTiming();
        VnNodeRef loaded = read(*pWorld);
        state.PauseTiming();
        const bool bLoaded = loaded;
        loaded = nullptr;
        pWorld.reset();
        if (!bLoaded) {
            state.SkipWithError("the project did not load");
            break;
        }
        state.ResumeTiming();
    }
    Report(state, iRecords, ProjectText(iRecords).size());
}

void BM_ReadProjectAtOnce(benchmark::State& state)
{
    ReadProjectInFreshWorlds(state, [](VnTestRecordWorld& world) { return world.Load("level.vvp"); });
}
BENCHMARK(BM_ReadProjectAtOnce)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Queued: parsed on the loader thread, read into the trees on this (main) thread.
void BM_ReadProjectThroughTheLoader(benchmark::State& state)
{
    ReadProjectInFreshWorlds(state, [](VnTestRecordWorld& world) {
        VnNodeRef request;
        world.Files().LoadFile(request, "level.vvp", VN_LOAD_ASYNC, nullptr, nullptr, nullptr);
        auto* pRequest = static_cast<VnDefAsyncFileHandle*>(request.Get());
        return pRequest->WaitUntilDone() && pRequest->GetLoadedNode() ? request : VnNodeRef();
    });
}
BENCHMARK(BM_ReadProjectThroughTheLoader)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A project of stamped instances read a second time: every instance record
// finds its node by time stamp (one look-up each, so the cost stays linear).
std::string MakeStampedProject(int iRecords)
{
    std::string text = "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n";
    text +=
        "    <I-VSCM-VSCN><VnNodeName>Hall</VnNodeName><VnDefNodeName>DefNodeMissing</VnDefNodeName></I-VSCM-VSCN>\n";
    text += "    <D-TRMG-TRDF><VnNodeName>Crate</VnNodeName></D-TRMG-TRDF>\n";
    for (int i = 2; i < iRecords; ++i) {
        text += "    <I-TRMG-TRSG><VnNodeName>Crate_" + std::to_string(i) +
                "</VnNodeName><VnParent>VSCM-VSCN:Hall</VnParent><VnDefNodeName>Crate</VnDefNodeName>"
                "<VnSgNode><TimeStamp>2026:12:13_05:00:00_" +
                std::to_string(i) + "</TimeStamp></VnSgNode></I-TRMG-TRSG>\n";
    }
    text += "</VornicVistaProject>\n";
    return text;
}

void BM_ReadStampedProjectAgain(benchmark::State& state)
{
    const int iRecords = static_cast<int>(state.range(0));
    const std::string text = MakeStampedProject(iRecords);
    for (auto _ : state) {
        state.PauseTiming();
        auto pWorld = std::make_unique<VnTestRecordWorld>();
        pWorld->Write("level.vvp", text);
        pWorld->Write("again.vvp", text); // another project of the same nodes
        const uint32_t uiMade = pWorld->Load("level.vvp") ? pWorld->CountInstances() : 0;
        state.ResumeTiming();
        VnNodeRef again = pWorld->Load("again.vvp");
        state.PauseTiming();
        const bool bMatched = again && pWorld->CountInstances() == uiMade && uiMade > 0;
        again = nullptr;
        pWorld.reset();
        if (!bMatched) {
            state.SkipWithError("the second read did not match every instance");
            break;
        }
        state.ResumeTiming();
    }
    Report(state, iRecords, text.size());
}
BENCHMARK(BM_ReadStampedProjectAgain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SaveProject(benchmark::State& state)
{
    const int iRecords = static_cast<int>(state.range(0));
    VnTestRecordWorld world;
    world.Write("level.vvp", ProjectText(iRecords));
    VnNodeRef loaded = world.Load("level.vvp");
    auto* pProject = dynamic_cast<VnDefProjectNode*>(loaded.Get());
    if (!pProject) {
        state.SkipWithError("the project did not load");
        return;
    }
    for (auto _ : state) {
        if (!pProject->SaveToFile("saved.vvp", 0)) state.SkipWithError("the project was not saved");
    }
    state.SetItemsProcessed(state.iterations() * iRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(world.Read("saved.vvp").size()));
}
BENCHMARK(BM_SaveProject)->Arg(10000)->Unit(benchmark::kMillisecond);

// The XML reader alone on the same bytes.
void BM_XmlParseProjectBytes(benchmark::State& state)
{
    const int iRecords = static_cast<int>(state.range(0));
    const std::string& text = ProjectText(iRecords);
    std::vector<char> scratch(VnXmlGetScratchSize(text.size()));
    for (auto _ : state) {
        VnXmlParseHandler handler;
        benchmark::DoNotOptimize(
            VnXmlParse(text.data(), text.size(), &handler, scratch.data(), scratch.size(), nullptr));
    }
    Report(state, iRecords, ProjectText(iRecords).size());
}
BENCHMARK(BM_XmlParseProjectBytes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A whole document (reader and element tree) from the same bytes.
void BM_XmlDocumentProjectBytes(benchmark::State& state)
{
    const int iRecords = static_cast<int>(state.range(0));
    VnStringStream stream("level.vvp");
    size_t uiBytes = 0;
    {
        const std::string& text = ProjectText(iRecords);
        uiBytes = text.size();
        stream.WriteExact(text.size(), text.data());
        DropProjectText(); // the stream holds the bytes
    }
    double fTreeMB = 0.0;
    for (auto _ : state) {
        VnXmlDocument document;
        stream.Seek(0);
        const double fBefore = HeapInUseMB();
        if (!document.Load(&stream)) {
            state.SkipWithError("the document did not load");
            break;
        }
        state.PauseTiming(); // the tree's destruction is not part of the load
        fTreeMB = HeapInUseMB() - fBefore;
        document.Clear();
        state.ResumeTiming();
    }
    state.counters["tree_mb"] = fTreeMB;
    Report(state, iRecords, uiBytes);
}
BENCHMARK(BM_XmlDocumentProjectBytes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace
