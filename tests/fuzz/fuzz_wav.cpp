// Fuzz target: WAVE files, read by the shared sound-file harness.
//
// Input: the file's bytes. Run with scripts/fuzz wav [SECONDS].
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/VnFuzzSoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return VnFuzzSoundFile<WavStreamReader>(data, size, "fuzz.wav", true);
}
