// Script VM instruction-count driver: the whole life of a state, as the
// counts of bench/lua/count measure it. Opens a state with the standard
// libraries, runs one script file, closes the state. No timing of its own:
// run it under `valgrind --tool=cachegrind --cache-sim=no`.
#include <cstdio>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "Common/Source/lua-src/src/lualib.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s script.lua\n", argv[0]);
        return 2;
    }
    lua_State* L = lua_newstate(nullptr);
    if (L == nullptr) {
        std::fprintf(stderr, "cannot open a script state\n");
        return 1;
    }
    luaL_openlibs(L);
    int iStatus = luaL_loadfile(L, argv[1]);
    if (iStatus == 0) iStatus = lua_pcall(L, 0, 0, 0);
    if (iStatus != 0) std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    lua_close(L);
    return iStatus == 0 ? 0 : 1;
}
