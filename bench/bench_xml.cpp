// XML throughput on a generated project-like file of about 10 MB: the bare
// reader, a whole document load (reader and tree building), and a save.
// Compare loads with pugixml's in one run, pinned to one core:
//   taskset -c 6 bench_xml --benchmark_filter=BesidePugixml
//
// Built with pugixml found (only ever as this benchmark's peer), whole
// document loads of the same bytes run beside pugixml's: the generated
// project, a generated attribute-dense list and a generated document of many
// short elements, every XML file of the project's Data/ (one document each,
// taken together) and the largest of them alone, and the largest XML files
// that the system's packages installed under /usr/share.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <system_error>
#include <time.h>
#include <vector>
#if VN_BENCH_PUGIXML
#include <pugixml.hpp>
#endif

#include "core/xml/VnStream.h"
#include "core/xml/VnTextStream.h"
#include "core/xml/VnXmlDocument.h"
#include "core/xml/VnXmlParse.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{

// Node records as a project holds them: a name, a class, a matrix, a few
// values and, now and then, a nested group, with the odd escaped character.
void BuildProject(VnXmlDocument& doc, size_t uiTargetBytes)
{
    doc.Clear();
    VnAttribute& root = doc.GetRoot();
    root.SetName("VornicProject");
    root.AddElement("Version")->SetValueText("7");
    VnAttribute* pNodes = root.AddElement("Nodes");
    size_t uiBytes = 0;
    for (int i = 0; uiBytes < uiTargetBytes; ++i) {
        VnAttribute* pNode = pNodes->AddElement("Node");
        const std::string name = "Level01:Props:Crate_" + std::to_string(i);
        pNode->AddElement("ClassName")->SetValueText(i % 3 ? "VnDefEntityNode" : "VnDefTransformNode");
        pNode->AddElement("Name")->SetValueText(name.c_str());
        pNode->AddElement("Tag")->SetValueText(i % 7 ? "NoTag" : "Tom & Jerry's <crate>");
        pNode->AddElement("LocalMatrix")
            ->SetValueText("1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
                           "0.000000 0.000000 1.000000 0.000000 12.500000 -3.250000 40.000000 1.000000");
        pNode->AddElement("Flags")->SetValueText("00000101 ");
        pNode->AddElement("Colour")->SetValueText("ff80c040 ");
        if (i % 4 == 0) {
            VnAttribute* pGroup = pNode->AddElement("Children");
            for (int j = 0; j < 3; ++j) {
                VnAttribute* pChild = pGroup->AddElement("Ref");
                pChild->AddElement("Name")->SetValueText((name + ":Part" + std::to_string(j)).c_str());
                pChild->AddElement("Enabled")->SetValueText("1");
            }
        }
        // What the record takes in the saved file, near enough.
        uiBytes += 500 + (i % 4 == 0 ? 370 : 0);
    }
}

const std::string& ProjectText()
{
    static const std::string s_text = [] {
        VnXmlDocument doc;
        BuildProject(doc, 10u << 20);
        VnStringStream stream;
        doc.Save(&stream);
        return std::string(stream.GetCStr(), stream.GetText().GetLength());
    }();
    return s_text;
}

void BM_XmlParse(benchmark::State& state)
{
    const std::string& text = ProjectText();
    std::vector<char> scratch(VnXmlGetScratchSize(text.size()));
    for (auto _ : state) {
        VnXmlParseHandler handler;
        const int iResult = VnXmlParse(text.data(), text.size(), &handler, scratch.data(), scratch.size(), nullptr);
        benchmark::DoNotOptimize(iResult);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_XmlParse)->Unit(benchmark::kMillisecond);

void BM_XmlFileSize(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(ProjectText().size());
    state.counters["MB"] = static_cast<double>(ProjectText().size()) / (1 << 20);
}
BENCHMARK(BM_XmlFileSize)->Iterations(1);

void BM_XmlLoad(benchmark::State& state)
{
    const std::string& text = ProjectText();
    VnStringStream stream("project.vvp");
    stream.WriteExact(text.size(), text.data());
    for (auto _ : state) {
        VnXmlDocument doc;
        stream.Seek(0);
        const int iResult = doc.Load(&stream);
        benchmark::DoNotOptimize(iResult);
        state.PauseTiming(); // the tree's destruction is not part of the load
        doc.Clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_XmlLoad)->Unit(benchmark::kMillisecond);

// As the file manager opens text files: through a CR LF text stream.
void BM_XmlLoadTextStream(benchmark::State& state)
{
    std::string text;
    for (char c : ProjectText()) {
        if (c == '\n') text += '\r';
        text += c;
    }
    auto* pInner = new VnStringStream("project.vvp");
    pInner->WriteExact(text.size(), text.data());
    VnTextStream stream(pInner, VN_LINE_END_CRLF);
    for (auto _ : state) {
        VnXmlDocument doc;
        pInner->Seek(0);
        const int iResult = doc.Load(&stream);
        benchmark::DoNotOptimize(iResult);
        state.PauseTiming();
        doc.Clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_XmlLoadTextStream)->Unit(benchmark::kMillisecond);

void BM_XmlSave(benchmark::State& state)
{
    VnXmlDocument doc;
    BuildProject(doc, 10u << 20);
    int64_t iBytes = 0;
    for (auto _ : state) {
        VnStringStream stream;
        const int iResult = doc.Save(&stream);
        benchmark::DoNotOptimize(iResult);
        iBytes += stream.GetSize();
    }
    state.SetBytesProcessed(iBytes);
}
BENCHMARK(BM_XmlSave)->Unit(benchmark::kMillisecond);

// --- whole-document loads beside pugixml ---

// Real XML files of this machine: the largest ones under /usr/share that the
// engine's reader accepts (it reads the engine's own dialect, so files with
// constructs it refuses are left out).
const std::vector<std::string>& SystemXmlFiles()
{
    static const std::vector<std::string> s_files = [] {
        std::vector<std::pair<uintmax_t, std::string>> found;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator
                 it("/usr/share", std::filesystem::directory_options::skip_permission_denied, error),
             end;
             it != end; it.increment(error)) {
            if (error) break;
            if (!it->is_regular_file(error) || it->path().extension() != ".xml") continue;
            const uintmax_t uiSize = it->file_size(error);
            if (!error && uiSize >= 64 * 1024) found.emplace_back(uiSize, it->path().string());
        }
        std::sort(found.rbegin(), found.rend());
        std::vector<std::string> files;
        for (const auto& [uiSize, path] : found) {
            const std::string bytes = VnTestReadWholeFile(path);
            VnXmlParseHandler check;
            std::vector<char> scratch(VnXmlGetScratchSize(bytes.size()));
            if (!VnXmlParse(bytes.data(), bytes.size(), &check, scratch.data(), scratch.size(), nullptr)) continue;
            files.push_back(path);
            if (files.size() == 6) break;
        }
        return files;
    }();
    return s_files;
}

// pugixml takes its memory from glibc's malloc, which by default hands the top
// of its heap (and every block above 128 KB) back to the system on free and
// maps it again on the next load: measured that way pugixml pays page faults
// on every load of a large file and the comparison shows the heap's settings,
// not the readers. The engine's heap keeps its pages, so glibc keeps its own.
const bool s_bXmlBenchHeapKept = [] {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
}();

// A list of codes in the way of the language and country tables systems
// carry: about 1 MB of empty elements of four to eight attributes each, one
// attribute a line, short values, now and then a character reference.
const std::string& AttributeDenseText()
{
    static const std::string s_text = [] {
        static const char* const s_apcNames[] = {"Ghotuo", "Alumu-Tesu",         "Ari",
                                                 "Amal",   "Arbereshe Albanian", "Aranadan",
                                                 "Ambrak", "Abu' Arapesh",       "Arifama-Miniafia"};
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- codes -->\n<code_entries>\n";
        uint32_t uiSeed = 12345;
        auto next = [&uiSeed] { return (uiSeed = uiSeed * 1103515245u + 12345u) >> 16; };
        for (int i = 0; text.size() < (1u << 20); ++i) {
            char acId[4] = {static_cast<char>('a' + i / 676 % 26), static_cast<char>('a' + i / 26 % 26),
                            static_cast<char>('a' + i % 26), 0};
            const uint32_t uiRoll = next();
            text += "\t<code_entry\n\t\tid=\"";
            text += acId;
            text += "\"\n";
            if (uiRoll % 5 == 0) text += "\t\tpart1_code=\"" + std::string(acId, 2) + "\"\n";
            if (uiRoll % 3 == 0) text += "\t\tpart2_code=\"" + std::string(acId) + "\"\n";
            text += uiRoll % 11 ? "\t\tstatus=\"Active\"\n" : "\t\tstatus=\"Retired\"\n";
            text += uiRoll % 7 ? "\t\tscope=\"I\"\n" : "\t\tscope=\"M\"\n";
            text += uiRoll % 4 ? "\t\ttype=\"L\"\n" : "\t\ttype=\"E\"\n";
            const char* pcName = s_apcNames[next() % 9];
            if (uiRoll % 13 == 0) text += "\t\tinverted_name=\"" + std::string(pcName) + ", Old &amp; Middle\"\n";
            text += "\t\treference_name=\"" + std::string(pcName) + "\"\n";
            text += "\t\tname=\"" + std::string(pcName) + (uiRoll % 17 == 0 ? "&#233;" : "") + "\" />\n";
        }
        text += "</code_entries>\n";
        return text;
    }();
    return s_text;
}

// A keyboard-layout list in the way of the window system's: about 250 KB of
// short elements, most holding a word or two, nested four to seven deep.
const std::string& SmallElementsText()
{
    static const std::string s_text = [] {
        static const char* const s_apcLanguages[] = {"eng", "fra", "deu", "spa", "rus", "ara", "chr", "fin"};
        static const char* const s_apcVariants[] = {"Dvorak",    "Colemak",    "phonetic", "with dead keys",
                                                    "Macintosh", "alt. intl.", "legacy",   "ergonomic"};
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xkbConfigRegistry SYSTEM "
                           "\"xkb.dtd\">\n<xkbConfigRegistry version=\"1.1\">\n  <modelList>\n";
        for (int i = 0; i < 120; ++i) {
            text += "    <model>\n      <configItem>\n        <name>pc" + std::to_string(100 + i) +
                    "</name>\n        <description>Generic " + std::to_string(100 + i) +
                    "-key PC</description>\n        <vendor>Generic</vendor>\n      </configItem>\n    </model>\n";
        }
        text += "  </modelList>\n  <layoutList>\n";
        for (int i = 0; text.size() < 250000; ++i) {
            const std::string code =
                std::string(1, static_cast<char>('a' + i % 26)) + static_cast<char>('a' + i / 26 % 26);
            const char* pcLanguage = s_apcLanguages[i % 8];
            text += "    <layout>\n      <configItem>\n        <name>" + code + "</name>\n        <shortDescription>" +
                    code + "</shortDescription>\n        <description>Layout " + code +
                    "</description>\n        <languageList>\n          <iso639Id>" + pcLanguage +
                    "</iso639Id>\n        </languageList>\n      </configItem>\n      <variantList>\n";
            for (int v = 0; v < 1 + i % 5; ++v) {
                text += "        <variant>\n          <configItem>\n            <name>v" + std::to_string(v) +
                        "</name>\n            <description>Layout " + code + " (" + s_apcVariants[(i + v) % 8] +
                        ")</description>\n            <languageList>\n              <iso639Id>" + pcLanguage +
                        "</iso639Id>\n            </languageList>\n          </configItem>\n        </variant>\n";
            }
            text += "      </variantList>\n    </layout>\n";
        }
        text += "  </layoutList>\n</xkbConfigRegistry>\n";
        return text;
    }();
    return s_text;
}

// The project's own XML files under Data/ (the game's definitions, UI
// packages and node files), in a fixed order, largest first; with pugixml
// beside, those it reads as well.
const std::vector<std::string>& ProjectDataFiles()
{
    static const std::vector<std::string> s_files = [] {
        std::vector<std::pair<uintmax_t, std::string>> found;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(VN_BENCH_SOURCE_ROOT "/Data", error), end; it != end;
             it.increment(error)) {
            if (error) break;
            if (!it->is_regular_file(error) || it->path().extension() != ".xml") continue;
            const uintmax_t uiSize = it->file_size(error);
            if (!error) found.emplace_back(uiSize, it->path().string());
        }
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        std::vector<std::string> files;
        for (const auto& entry : found) {
#if VN_BENCH_PUGIXML
            // Both readers must take the file (pugixml refuses tags that begin with a digit, which the
            // speech-id table has).
            pugi::xml_document check;
            if (!check.load_file(entry.second.c_str())) continue;
#endif
            files.push_back(entry.second);
        }
        return files;
    }();
    return s_files;
}

// What one case loads: one text, or a set of texts each loaded as a document
// of its own (the project's data files).
struct XmlInput
{
    std::string name;
    std::vector<std::string> texts;
    size_t GetBytes() const
    {
        size_t uiBytes = 0;
        for (const std::string& text : texts) uiBytes += text.size();
        return uiBytes;
    }
};

// Generated inputs come first: 0 the project, 1 the attribute-dense list, 2
// the small elements; then 3 every XML file of the project's data, 4 the
// largest of them alone; 5 and above the system's files; last the smallest
// quarter of the project's data files (where the fixed cost of a load shows)
// and, when VN_BENCH_XML_FILE names a file, that file alone (for profiling
// one load: run it under callgrind with the filter of its case).
constexpr int64_t PROJECT_DATA_ALL = 3;
constexpr int64_t PROJECT_DATA_LARGEST = 4;
constexpr int64_t SYSTEM_INPUTS = 5;
int64_t SmallestDataCase() { return SYSTEM_INPUTS + static_cast<int64_t>(SystemXmlFiles().size()); }
const char* NamedFile() { return std::getenv("VN_BENCH_XML_FILE"); }

const XmlInput& LoadInput(int64_t i)
{
    static std::vector<std::unique_ptr<XmlInput>> s_cache;
    if (s_cache.empty()) s_cache.resize(static_cast<size_t>(SmallestDataCase()) + 2);
    std::unique_ptr<XmlInput>& pInput = s_cache[static_cast<size_t>(i)];
    if (pInput) return *pInput;
    pInput = std::make_unique<XmlInput>();
    if (i == 0) {
        pInput->name = "project";
        pInput->texts.push_back(ProjectText());
    } else if (i == 1) {
        pInput->name = "attribute-dense";
        pInput->texts.push_back(AttributeDenseText());
    } else if (i == 2) {
        pInput->name = "small-elements";
        pInput->texts.push_back(SmallElementsText());
    } else if (i == PROJECT_DATA_ALL) {
        pInput->name = "project data, " + std::to_string(ProjectDataFiles().size()) + " files";
        for (const std::string& path : ProjectDataFiles()) pInput->texts.push_back(VnTestReadWholeFile(path));
    } else if (i == PROJECT_DATA_LARGEST) {
        const std::string& path = ProjectDataFiles().front();
        pInput->name = "project data, largest: " + std::filesystem::path(path).filename().string();
        pInput->texts.push_back(VnTestReadWholeFile(path));
    } else if (i == SmallestDataCase()) {
        const std::vector<std::string>& files = ProjectDataFiles(); // largest first
        const size_t uiQuarter = files.size() / 4;
        pInput->name = "project data, smallest " + std::to_string(uiQuarter) + " files";
        for (size_t j = files.size() - uiQuarter; j < files.size(); ++j)
            pInput->texts.push_back(VnTestReadWholeFile(files[j]));
    } else if (i == SmallestDataCase() + 1) {
        pInput->name = std::filesystem::path(NamedFile()).filename().string();
        pInput->texts.push_back(VnTestReadWholeFile(NamedFile()));
    } else {
        const std::string& path = SystemXmlFiles()[static_cast<size_t>(i - SYSTEM_INPUTS)];
        pInput->name = std::filesystem::path(path).filename().string();
        pInput->texts.push_back(VnTestReadWholeFile(path));
    }
    return *pInput;
}

// Streams holding the input's texts, for document loads.
std::vector<std::unique_ptr<VnStringStream>> InputStreams(const XmlInput& input)
{
    std::vector<std::unique_ptr<VnStringStream>> streams;
    for (const std::string& text : input.texts) {
        streams.push_back(std::make_unique<VnStringStream>(input.name.c_str()));
        streams.back()->WriteExact(text.size(), text.data());
    }
    return streams;
}

void BM_XmlLoadFile(benchmark::State& state)
{
    const XmlInput& input = LoadInput(state.range(0));
    const std::vector<std::unique_ptr<VnStringStream>> streams = InputStreams(input);
    std::vector<VnXmlDocument> docs(streams.size());
    for (auto _ : state) {
        for (size_t i = 0; i < streams.size(); ++i) {
            streams[i]->Seek(0);
            const int iResult = docs[i].Load(streams[i].get());
            if (!iResult) state.SkipWithError("the engine's reader refused the file");
            benchmark::DoNotOptimize(iResult);
        }
        state.PauseTiming(); // the tree's destruction is not part of the load
        for (VnXmlDocument& doc : docs) doc.Clear();
        state.ResumeTiming();
    }
    state.SetLabel(input.name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.GetBytes()));
}

// The reader alone on the same bytes (no tree built).
void BM_XmlParseFile(benchmark::State& state)
{
    const XmlInput& input = LoadInput(state.range(0));
    std::vector<char> scratch(VnXmlGetScratchSize(input.texts.front().size()));
    for (auto _ : state) {
        for (const std::string& text : input.texts) {
            scratch.resize(std::max(scratch.size(), VnXmlGetScratchSize(text.size())));
            VnXmlParseHandler handler;
            const int iResult = VnXmlParse(text.data(), text.size(), &handler, scratch.data(), scratch.size(), nullptr);
            if (!iResult) state.SkipWithError("the engine's reader refused the file");
            benchmark::DoNotOptimize(iResult);
        }
    }
    state.SetLabel(input.name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.GetBytes()));
}

// The reader as a load runs it: the scratch reused as a stack, texts that
// need no decoding handed over in place.
void BM_XmlParseReusingScratchFile(benchmark::State& state)
{
    const XmlInput& input = LoadInput(state.range(0));
    std::vector<char> scratch(VnXmlGetScratchSize(input.texts.front().size()));
    for (auto _ : state) {
        for (const std::string& text : input.texts) {
            scratch.resize(std::max(scratch.size(), VnXmlGetScratchSize(text.size())));
            VnXmlParseHandler handler;
            const int iResult =
                VnXmlParseReusingScratch(text.data(), text.size(), &handler, scratch.data(), scratch.size(), nullptr);
            if (!iResult) state.SkipWithError("the engine's reader refused the file");
            benchmark::DoNotOptimize(iResult);
        }
    }
    state.SetLabel(input.name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.GetBytes()));
}

#if VN_BENCH_PUGIXML
void BM_PugixmlLoadFile(benchmark::State& state)
{
    const XmlInput& input = LoadInput(state.range(0));
    std::vector<pugi::xml_document> docs(input.texts.size());
    for (auto _ : state) {
        for (size_t i = 0; i < input.texts.size(); ++i) {
            const pugi::xml_parse_result result = docs[i].load_buffer(input.texts[i].data(), input.texts[i].size());
            if (!result) state.SkipWithError("pugixml refused the file");
            benchmark::DoNotOptimize(docs[i].first_child());
        }
        state.PauseTiming();
        for (pugi::xml_document& doc : docs) doc.reset();
        state.ResumeTiming();
    }
    state.SetLabel(input.name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.GetBytes()));
}

// Engine and pugixml loads of the same bytes taken in turn, each timed on the
// thread's CPU clock: both see the same machine load, so their ratio holds
// even on a busy machine. "ratio" is pugixml's median load time over the
// engine's, the engine's throughput as a fraction of pugixml's.
double XmlBenchThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double XmlBenchMedian(std::vector<double>& times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : times[times.size() / 2];
}

void BM_XmlLoadBesidePugixml(benchmark::State& state)
{
    const XmlInput& input = LoadInput(state.range(0));
    const std::vector<std::unique_ptr<VnStringStream>> streams = InputStreams(input);
    std::vector<VnXmlDocument> engineDocs(streams.size());
    std::vector<pugi::xml_document> pugixmlDocs(streams.size());
    std::vector<double> engine;
    std::vector<double> pugixml;
    for (auto _ : state) {
        {
            int iLoaded = 1;
            const double dStart = XmlBenchThreadSeconds();
            for (size_t i = 0; i < streams.size(); ++i) {
                streams[i]->Seek(0);
                iLoaded &= engineDocs[i].Load(streams[i].get());
            }
            engine.push_back(XmlBenchThreadSeconds() - dStart);
            if (!iLoaded) state.SkipWithError("the engine's reader refused the file");
            state.PauseTiming(); // the tree's destruction is not part of the load
            for (VnXmlDocument& doc : engineDocs) doc.Clear();
            state.ResumeTiming();
        }
        {
            bool bLoaded = true;
            const double dStart = XmlBenchThreadSeconds();
            for (size_t i = 0; i < streams.size(); ++i) {
                const std::string& text = input.texts[i];
                bLoaded &= static_cast<bool>(pugixmlDocs[i].load_buffer(text.data(), text.size()));
            }
            pugixml.push_back(XmlBenchThreadSeconds() - dStart);
            if (!bLoaded) state.SkipWithError("pugixml refused the file");
            state.PauseTiming();
            for (pugi::xml_document& doc : pugixmlDocs) doc.reset();
            state.ResumeTiming();
        }
    }
    const double dEngine = XmlBenchMedian(engine);
    const double dPugixml = XmlBenchMedian(pugixml);
    state.counters["engine_ms"] = dEngine * 1e3;
    state.counters["pugixml_ms"] = dPugixml * 1e3;
    state.counters["ratio"] = dEngine > 0.0 ? dPugixml / dEngine : 0.0;
    state.SetLabel(input.name);
}
#endif

void FileArguments(benchmark::internal::Benchmark* pBench)
{
    const int64_t iFiles = SmallestDataCase() + (NamedFile() ? 2 : 1);
    for (int64_t i = 0; i < iFiles; ++i) pBench->Arg(i);
}

BENCHMARK(BM_XmlLoadFile)->Apply(FileArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlParseFile)->Apply(FileArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlParseReusingScratchFile)->Apply(FileArguments)->Unit(benchmark::kMillisecond);
#if VN_BENCH_PUGIXML
BENCHMARK(BM_PugixmlLoadFile)->Apply(FileArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlLoadBesidePugixml)->Apply(FileArguments)->Unit(benchmark::kMillisecond);
#endif

} // namespace
