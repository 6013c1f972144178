// Entry point of the game program.
#include <cstdio>

#include "VnBuildInfo.h"
#include "app/VnRegisterTypes.h"
#include "core/VnTypeRecord.h"

int main(int, char**)
{
    VnRegisterAllTypes();
    std::printf("%s build %s (%d engine types registered)\n", VN_PROGRAM_NAME, VN_BUILD_ID, VnTypeRecord::CountAll());
    return 0;
}
