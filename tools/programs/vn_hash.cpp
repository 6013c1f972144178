// vn_hash NAME...: prints the UI-tool id of every name, one a line.
#include <cstdio>

#include "TolvarTool/Siff/TolvarHash.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vn_hash NAME...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) std::printf("0x%08X %s\n", TolvarHash(argv[i]), argv[i]);
    return 0;
}
