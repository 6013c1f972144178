// Particle instruction-count driver: builds one of the particle benchmarks'
// scenes, runs two frames to warm it, then the frames asked for. No timing of
// its own: run it under `valgrind --tool=cachegrind --cache-sim=no` with two
// frame counts; the difference over the frames is a frame's count, steady on
// a loaded machine.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/support/VnBenchClassicParticles.h"

int main(int argc, char** argv)
{
    const char* pcScenes = "basic (100,000 Basic particles), forces (the same with a floor and two forces)";
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s scene frames\nscenes: %s\n", argv[0], pcScenes);
        return 2;
    }
    const bool bForces = std::strcmp(argv[1], "forces") == 0;
    if (!bForces && std::strcmp(argv[1], "basic") != 0) {
        std::fprintf(stderr, "unknown scene \"%s\"; scenes: %s\n", argv[1], pcScenes);
        return 2;
    }
    char* pcEnd = nullptr;
    const long lFrames = std::strtol(argv[2], &pcEnd, 10);
    if (!pcEnd || *pcEnd || lFrames < 0 || lFrames > 100000) {
        std::fprintf(stderr, "frames must be a count from 0 to 100000, not \"%s\"\n", argv[2]);
        return 2;
    }
    VnBenchParticleWorld world;
    for (int i = 0; i < 2; ++i) {
        VnSgParticleSystemNode* pSystem = world.AddSystem(50000, nullptr);
        if (bForces) world.AddFloorAndTwoForces(pSystem);
    }
    uint32_t uiDraws = world.Frame();
    uiDraws = world.Frame();
    for (long i = 0; i < lFrames; ++i) uiDraws = world.Frame();
    std::printf("%s: %ld frames, %u draws\n", argv[1], lFrames, uiDraws);
    return 0;
}
