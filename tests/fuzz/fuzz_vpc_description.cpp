// Fuzz target: the node-file writer's descriptions (the build turns the ".vpc.xml" files of Data/ into node
// files with them). Any text must be read or refused with a message, nothing added on a refusal, never crash,
// hang or overrun; a description that is read builds a file or is refused with the reason, and a file it
// builds is read back whole by the node-file reader.
//
// Input: the description's text. The models and images it names are looked for in the repository's
// Data/ folder. Seeds: tests/fuzz/seeds/vpc_description/ (small descriptions after those of Data/).
// Run with scripts/fuzz vpc_description [SECONDS].
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "platform/VnPlatformTypes.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "tests/fuzz/VnFuzzFolders.h"
#include "tests/fuzz/VnFuzzQuietLog.h"
#include "tools/VnVpcWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bReady = VnFuzzRegister({VnRegisterCoreTypes, VnRegisterPlatformTypes});
    (void)s_bReady;
    static const std::string s_folder = VnFuzzRepositoryFolder("Data");

    VnVpcWriter writer;
    std::string error;
    if (!writer.ReadDescription(reinterpret_cast<const char*>(data), size, s_folder.c_str(), error)) {
        VnFuzzCheck(!error.empty() && writer.GetChunkCount() == 0);
        return 0;
    }
    std::vector<uint8_t> bytes;
    error.clear();
    if (!writer.Build(bytes, error)) {
        VnFuzzCheck(!error.empty());
        return 0;
    }
    // What the writer builds, the engine reads: chunks of classes it does not know are skipped.
    VnBinaryNodeFile file;
    VnFuzzCheck(file.Decode(bytes.data(), bytes.size(), "fuzz.vpc", 288) == VnBinaryNodeFile::VN_BNF_LOADED);
    return 0;
}
