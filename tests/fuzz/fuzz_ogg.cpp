// Fuzz target: Ogg Vorbis files, read by the shared sound-file harness.
//
// Input: the file's bytes. Run with scripts/fuzz ogg [SECONDS].
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/VnFuzzSoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return VnFuzzSoundFile<OggStreamReader>(data, size, "fuzz.ogg", false);
}
