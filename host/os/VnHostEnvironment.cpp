/*
 * Looks up environment variables through getenv, treating a null name as unset.
 */
#include "host/os/VnHostEnvironment.h"

#include <cstdlib>
#include <cstring>

const char* VnHostGetEnvironment(const char* pcName) { return pcName ? std::getenv(pcName) : nullptr; }

bool VnHostIsSettingOn(const char* pcName)
{
    const char* pc = VnHostGetEnvironment(pcName);
    // The null of an unset variable must not reach strcmp.
    return pc && std::strcmp(pc, "1") == 0;
}
