// Fuzz target: loads the input as a chunk (source text, or a precompiled chunk when it starts
// with the escape byte) and runs what loads, with an instruction limit through a count hook
// and a memory limit. A failed consistency check of the VM counts as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lhost.h"
#include "Common/Source/lua-src/src/lua.h"
#include "Common/Source/lua-src/src/lualib.h"

namespace
{

constexpr int kHookEvery = 100;           // instructions between count hooks
constexpr int kMaxHooks = 20000;          // so at most two million instructions per run
constexpr size_t kMemoryLimit = 64 << 20; // bytes the VM may hold

int g_iHooks = 0;

void Abort(const char* text)
{
    fprintf(stderr, "%s\n", text);
    abort();
}

void CountHook(lua_State* L, lua_Debug* ar)
{
    if (ar->event == LUA_HOOKCOUNT && ++g_iHooks > kMaxHooks) luaL_error(L, "instruction limit");
}

int Nothing(lua_State*) { return 0; }

// What the target must not reach: the process's files and streams, and its own hook.
void RemoveOutside(lua_State* L)
{
    const char* globals[] = {"dofile", "loadfile", "io", "os", "require", "module"};
    for (const char* name : globals) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_pushcfunction(L, Nothing);
    lua_setglobal(L, "print");
    lua_getglobal(L, "debug");
    lua_pushnil(L);
    lua_setfield(L, -2, "debug");
    lua_pushnil(L);
    lua_setfield(L, -2, "sethook");
    lua_pop(L, 1);
    lua_getglobal(L, "package");
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_pop(L, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bOnce = [] {
        VnLuaSetAssertReporter(Abort);
        return true;
    }();
    (void)s_bOnce;
    VnLuaLimitAllocBytes(kMemoryLimit);
    lua_State* L = lua_newstate(nullptr);
    if (L == nullptr) {
        VnLuaLimitAllocBytes(0);
        return 0;
    }
    luaL_openlibs(L);
    RemoveOutside(L);
    g_iHooks = 0;
    lua_sethook(L, CountHook, LUA_MASKCOUNT, kHookEvery);
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, "=fuzz") == 0) lua_pcall(L, 0, 0, 0);
    lua_settop(L, 0);
    lua_close(L);
    VnLuaLimitAllocBytes(0);
    return 0;
}
