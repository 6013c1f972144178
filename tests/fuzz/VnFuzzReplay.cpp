// Replays fuzz targets' inputs as an ordinary test: every target of tests/fuzz is compiled into this one program
// under a name of its own (VnFuzz_<target>, see tests/fuzz/CMakeLists.txt), and each input file is run through it
// once. A fault in a reader shows as the target's abort or the sanitizers' report, as it does under the fuzzer.
//
//   vn_fuzz_replay TARGET PATH...   each PATH a file, or a folder whose files are all replayed (in name order)
//
// Replayed: the target's seeds (tests/fuzz/seeds/TARGET) and the inputs that once found a fault there
// (tests/fuzz/faults/TARGET), kept once the fault was mended. A folder's README files describe it and are not
// inputs. The run fails when it finds no input at all, so that a target's folder cannot go missing unnoticed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Made by the build: g_aFuzzReplayTargets, each target's name and entry point.
#include "VnFuzzReplayTargets.h"

namespace
{
bool IsInput(const std::filesystem::path& path)
{
    return std::filesystem::is_regular_file(path) && path.filename().string().rfind("README", 0) != 0;
}

bool Collect(const std::filesystem::path& path, std::vector<std::filesystem::path>& out)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(path, error))
            if (IsInput(entry.path())) found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
        return true;
    }
    if (IsInput(path)) {
        out.push_back(path);
        return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: vn_fuzz_replay TARGET PATH... (targets:");
        for (const VnFuzzReplayTarget& target : g_aFuzzReplayTargets) std::fprintf(stderr, " %s", target.pcName);
        std::fprintf(stderr, ")\n");
        return 2;
    }
    const VnFuzzReplayTarget* pTarget = nullptr;
    for (const VnFuzzReplayTarget& target : g_aFuzzReplayTargets)
        if (std::strcmp(target.pcName, argv[1]) == 0) pTarget = &target;
    if (!pTarget) {
        std::fprintf(stderr, "vn_fuzz_replay: no fuzz target '%s'\n", argv[1]);
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    // A path that is not there holds no input (a target whose faults folder has none yet).
    for (int i = 2; i < argc; ++i) Collect(argv[i], inputs);
    if (inputs.empty()) {
        std::fprintf(stderr, "vn_fuzz_replay: no input for '%s'\n", argv[1]);
        return 1;
    }
    for (const std::filesystem::path& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof()) {
            std::fprintf(stderr, "vn_fuzz_replay: cannot read %s\n", path.c_str());
            return 1;
        }
        // Printed first, so that the log names the input a crash came from.
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
        // A block of its own, exactly as long as the input (never null, as under the fuzzer): a read past its
        // end is caught.
        const std::unique_ptr<uint8_t[]> pData(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), pData.get());
        pTarget->pfnRun(pData.get(), bytes.size());
    }
    std::fprintf(stderr, "%s: %zu inputs replayed\n", argv[1], inputs.size());
    return 0;
}
