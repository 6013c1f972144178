// Script VM instruction-count driver: the whole life of a state, as the
// counts of bench/lua/count measure it. Opens a state with the standard
// libraries, runs one script file (or with -c only compiles it), closes the
// state. No timing of its own: run it under
// `valgrind --tool=cachegrind --cache-sim=no`. With -m it ends by printing the
// process's peak resident size in kilobytes (bench/lua/count memory).
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "Common/Source/lua-src/src/lualib.h"

int main(int argc, char** argv)
{
    bool bCompileOnly = false, bPeak = false;
    int iArg = 1;
    for (; iArg < argc && argv[iArg][0] == '-'; ++iArg) {
        if (std::strcmp(argv[iArg], "-c") == 0)
            bCompileOnly = true;
        else if (std::strcmp(argv[iArg], "-m") == 0)
            bPeak = true;
        else
            break;
    }
    if (iArg != argc - 1) {
        std::fprintf(stderr, "usage: %s [-c] [-m] script.lua\n", argv[0]);
        return 2;
    }
    lua_State* L = lua_newstate(nullptr);
    if (L == nullptr) {
        std::fprintf(stderr, "cannot open a script state\n");
        return 1;
    }
    luaL_openlibs(L);
    int iStatus = luaL_loadfile(L, argv[iArg]);
    if (iStatus == 0 && !bCompileOnly) iStatus = lua_pcall(L, 0, 0, 0);
    if (iStatus != 0) std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    lua_close(L);
    if (bPeak) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%ld\n", usage.ru_maxrss);
    }
    return iStatus == 0 ? 0 : 1;
}
