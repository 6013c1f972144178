// Fuzz target: the UI-tool writer's descriptions (the build turns the ".siff.xml" files of Data/ into UI-tool
// packages with them). Any text must be read or refused with a message, never crash, hang or overrun; a
// description that is read builds a package or is refused with the reason, and a package it builds installs
// whole and goes again.
//
// Input: the description's text. The images and fonts it names are looked for in the repository's Data/ folder
// (or at their absolute paths). Seeds: tests/fuzz/seeds/siff_description/ (descriptions after those of Data/).
// Run with scripts/fuzz siff_description [SECONDS].
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TolvarTool/Siff/SiffPackage.h"
#include "tests/fuzz/VnFuzzFolders.h"
#include "tests/fuzz/VnFuzzQuietLog.h"
#include "tests/fuzz/VnFuzzSiffBlock.h"
#include "tools/VnSiffWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bOnce = VnFuzzSiffHandlers();
    (void)s_bOnce;
    static const std::string s_folder = VnFuzzRepositoryFolder("Data");

    VnSiffWriter writer;
    std::string error;
    if (!writer.ReadDescription(reinterpret_cast<const char*>(data), size, s_folder.c_str(), error)) {
        VnFuzzCheck(!error.empty());
        return 0;
    }
    std::vector<uint8_t> dat, rel, gpu;
    error.clear();
    if (!writer.Build(dat, rel, gpu, error)) {
        VnFuzzCheck(!error.empty());
        return 0;
    }
    // What the writer builds, the runtime installs: its records, relocations and image pages.
    auto package = std::make_unique<SiffPackage>("fuzz");
    package->m_files[SIFF_DAT] = VnFuzzSiffBlock(dat.data(), dat.size());
    package->m_files[SIFF_REL] = VnFuzzSiffBlock(rel.data(), rel.size());
    VnFuzzCheck(SiffPackageLoader::Install(package.get()));
    VnFuzzCheck(package->IsRegistered() && !package->IsRefused());
    SiffPackageLoader::Release(package);
    return 0;
}
