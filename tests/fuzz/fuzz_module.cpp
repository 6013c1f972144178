// Fuzz target: tracker modules. Any bytes must load as a module or be refused
// with a message, never crash or read outside the module's tables; a module
// that loads renders half a second, in two pieces that split a tick.
//
// Input: the module's bytes. Run with scripts/fuzz module [SECONDS].
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/VnModulePlayer.h"
#include "host/os/VnHostLog.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnFuzzQuietLog();
    auto player = std::make_unique<VnModulePlayer>();
    if (!player->LoadModuleBytes(data, size, "fuzz.mod")) return 0;
    player->InitPlayer(0);
    std::vector<int16_t> out(VnModulePlayer::RATE);
    player->Render(out.data(), 1234);
    player->Render(out.data(), VnModulePlayer::RATE / 2 - 1234);
    return 0;
}
