// Particle instruction-count driver: builds one of the particle benchmarks'
// scenes, runs two frames to warm it, then the frames asked for. No timing of
// its own: run it under `valgrind --tool=cachegrind --cache-sim=no` with two
// frame counts; the difference over the frames is a frame's count, steady on
// a loaded machine. Every scene ends with fingerprints of its records and of
// the last frame's quads or vertices, to show that a change to the passes
// leaves their output the same to the bit, in either encoding of the buffered
// passes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bench/support/VnBenchBufferedParticles.h"
#include "bench/support/VnBenchClassicParticles.h"
#include "particles/buffered/VParticleRenderBuffer.h"

int main(int argc, char** argv)
{
    const char* pcScenes = "basic (100,000 Basic particles), forces (the same with a floor and two forces), "
                           "classic200k (200,000 Basic particles), buffered (200,000 buffered particles), "
                           "buffered-forces (the same with two forces), buffered-dying (20,003 short-lived "
                           "particles with fades, acceleration, a pivot and lit quads, and a 3D style), "
                           "buffered-tiles (scale per second, animated tiles, system space), buffered-device and "
                           "buffered-dying-device (the dust and the short lives uploaded to a device that keeps "
                           "its buffers in memory, the camera turning now and then)";
    // "sse2" after the frames: the buffered passes in their SSE2 encoding
    // (else the wider one where the processor has it); the same fingerprints.
    const bool bNarrow = argc == 4 && std::strcmp(argv[3], "sse2") == 0;
    if (argc != 3 && !bNarrow) {
        std::fprintf(stderr, "usage: %s scene frames [sse2]\nscenes: %s\n", argv[0], pcScenes);
        return 2;
    }
    if (bNarrow) VnVParticleSetWideKernels(false);
    char* pcEnd = nullptr;
    const long lFrames = std::strtol(argv[2], &pcEnd, 10);
    if (!pcEnd || *pcEnd || lFrames < 0 || lFrames > 100000) {
        std::fprintf(stderr, "frames must be a count from 0 to 100000, not \"%s\"\n", argv[2]);
        return 2;
    }
    const std::string scene = argv[1];
    std::unique_ptr<VnBenchParticleWorld> world;
    std::unique_ptr<VnBenchBufferedScene> buffered;
    std::function<void()> frame;
    if (scene == "basic" || scene == "forces" || scene == "classic200k") {
        world = std::make_unique<VnBenchParticleWorld>();
        const int iSystems = scene == "classic200k" ? 4 : 2;
        for (int i = 0; i < iSystems; ++i) {
            VnSgParticleSystemNode* pSystem = world->AddSystem(50000, nullptr);
            if (scene == "forces") world->AddFloorAndTwoForces(pSystem);
        }
        frame = [&] { world->Frame(); };
    } else if (scene == "buffered" || scene == "buffered-forces" || scene == "buffered-dying" ||
               scene == "buffered-tiles" || scene == "buffered-device" || scene == "buffered-dying-device") {
        VnBenchBufferedSetup eSetup = VnBenchBufferedSetup::Dust;
        if (scene == "buffered-forces") eSetup = VnBenchBufferedSetup::DustForces;
        if (scene == "buffered-dying" || scene == "buffered-dying-device") eSetup = VnBenchBufferedSetup::Dying;
        if (scene == "buffered-tiles") eSetup = VnBenchBufferedSetup::Tiles;
        const bool bDevice = scene == "buffered-device" || scene == "buffered-dying-device";
        buffered = std::make_unique<VnBenchBufferedScene>(eSetup, bDevice);
        frame = [&] { buffered->Frame(); };
    } else {
        std::fprintf(stderr, "unknown scene \"%s\"; scenes: %s\n", argv[1], pcScenes);
        return 2;
    }
    // The primitive manager's holders come back three frames after use: from
    // the fourth frame on a frame makes none.
    for (int i = 0; i < 4; ++i) frame();
    for (long i = 0; i < lFrames; ++i) {
        // The classic scenes' last frame leaves the fingerprint of its quads.
        if (world && i + 1 == lFrames) world->m_bFingerprintQuads = true;
        frame();
    }
    std::printf("%s: %ld frames\n", argv[1], lFrames);
    // Two builds that print the same fingerprints made the same records and quads to the bit.
    if (world)
        std::printf("fingerprints: records %016llx quads %016llx\n",
                    static_cast<unsigned long long>(world->RecordsFingerprint()),
                    static_cast<unsigned long long>(world->m_uiQuadsFingerprint));
    if (buffered)
        std::printf("fingerprints: records %016llx vertices %016llx (%u particles)\n",
                    static_cast<unsigned long long>(buffered->RecordsFingerprint()),
                    static_cast<unsigned long long>(buffered->VerticesFingerprint()), buffered->Count());
    return 0;
}
