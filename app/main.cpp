// Entry point of the game program.
#include <cstdio>

#include "VnBuildInfo.h"

int main(int, char**)
{
    std::printf("%s build %s\n", VN_PROGRAM_NAME, VN_BUILD_ID);
    return 0;
}
