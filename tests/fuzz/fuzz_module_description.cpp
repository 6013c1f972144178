// Fuzz target: the module writer's descriptions (the build turns <VnModule> descriptions into tracker modules
// with them). Any text must be read or refused with a message, never crash, hang or overrun; a description that
// is read makes a module the engine's module player loads and plays.
//
// Input: the description's text. Seeds: tests/fuzz/seeds/module_description/. Run with
// scripts/fuzz module_description [SECONDS].
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/VnModulePlayer.h"
#include "tests/fuzz/VnFuzzFolders.h"
#include "tests/fuzz/VnFuzzQuietLog.h"
#include "tools/VnModuleWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnFuzzQuietLog();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!VnModuleWriter::WriteFromDescription(reinterpret_cast<const char*>(data), size, bytes, error)) {
        VnFuzzCheck(!error.empty());
        return 0;
    }
    // What the writer makes, the engine plays: half a second, in two pieces that split a tick.
    auto player = std::make_unique<VnModulePlayer>();
    VnFuzzCheck(player->LoadModuleBytes(bytes.data(), bytes.size(), "fuzz.mod") != 0);
    player->InitPlayer(0);
    std::vector<int16_t> out(VnModulePlayer::RATE);
    player->Render(out.data(), 1234);
    player->Render(out.data(), VnModulePlayer::RATE / 2 - 1234);
    return 0;
}
