// The script VM beside lua5.1 on the texts of bench/lua (those that name
// their units: library calls such as table.insert, table.sort, string.format,
// gsub and gmatch, and the array fill t[i] = i). Each iteration runs a text
// once in each VM, compiled beforehand, in the same process one after the
// other; the time column is the VM's, and the counters give the time per
// unit of both and their ratio. lua5.1's shared library, when the build found
// it (VN_BENCH_LUA51 is its path), is opened at run time with its names kept
// to itself, since its interface has the same names as the VM's; without it
// only the VM's figures are given.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "Common/Source/lua-src/src/lualib.h"

#ifdef VN_BENCH_LUA51
#include <dlfcn.h>
#endif

namespace
{

// The few calls of lua5.1's C interface the runs need, on its own opaque state.
struct PeerState;
struct Lua51
{
    PeerState* (*newstate)() = nullptr;
    void (*openlibs)(PeerState*) = nullptr;
    int (*loadbuffer)(PeerState*, const char*, size_t, const char*) = nullptr;
    void (*pushvalue)(PeerState*, int) = nullptr;
    int (*pcall)(PeerState*, int, int, int) = nullptr;
    const char* (*tolstring)(PeerState*, int, size_t*) = nullptr;
    void (*close)(PeerState*) = nullptr;

    bool IsAvailable() const { return newstate && openlibs && loadbuffer && pushvalue && pcall && tolstring && close; }

    static const Lua51& Get()
    {
        static const Lua51 peer = [] {
            Lua51 p;
#ifdef VN_BENCH_LUA51
            if (void* lib = dlopen(VN_BENCH_LUA51, RTLD_NOW | RTLD_LOCAL)) {
                auto sym = [lib](auto& fn, const char* name) {
                    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
                };
                sym(p.newstate, "luaL_newstate");
                sym(p.openlibs, "luaL_openlibs");
                sym(p.loadbuffer, "luaL_loadbuffer");
                sym(p.pushvalue, "lua_pushvalue");
                sym(p.pcall, "lua_pcall");
                sym(p.tolstring, "lua_tolstring");
                sym(p.close, "lua_close");
            }
#endif
            return p;
        }();
        return peer;
    }
};

struct Text
{
    std::string code;
    double units = 0; // the first line's "-- units: N"
};

Text ReadText(const char* name)
{
    Text t;
    std::ifstream in(std::string(VN_BENCH_SOURCE_ROOT) + "/bench/lua/" + name + ".lua", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    t.code = ss.str();
    std::sscanf(t.code.c_str(), "-- units: %lf", &t.units);
    return t;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_ScriptBesideLua51(benchmark::State& state, const char* name)
{
    const Text text = ReadText(name);
    if (text.units <= 0) {
        state.SkipWithError("the text is missing or names no units");
        return;
    }
    lua_State* L = lua_newstate(nullptr);
    luaL_openlibs(L);
    if (luaL_loadbuffer(L, text.code.data(), text.code.size(), name) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    const Lua51& peer = Lua51::Get();
    PeerState* P = nullptr;
    if (peer.IsAvailable()) {
        P = peer.newstate();
        peer.openlibs(P);
        if (peer.loadbuffer(P, text.code.data(), text.code.size(), name) != 0) {
            std::fprintf(stderr, "lua5.1: %s\n", peer.tolstring(P, -1, nullptr));
            peer.close(P);
            P = nullptr;
        }
    }
    double vmSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        lua_pushvalue(L, 1);
        if (lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        auto t1 = std::chrono::steady_clock::now();
        if (P) {
            peer.pushvalue(P, 1);
            if (peer.pcall(P, 0, 0, 0) != 0) {
                state.SkipWithError(peer.tolstring(P, -1, nullptr));
                break;
            }
        }
        auto t2 = std::chrono::steady_clock::now();
        vmSeconds += Seconds(t1 - t0);
        peerSeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    const double units = text.units * static_cast<double>(state.iterations());
    if (units > 0) {
        state.counters["vm_ns/unit"] = 1e9 * vmSeconds / units;
        if (P) {
            state.counters["lua5.1_ns/unit"] = 1e9 * peerSeconds / units;
            state.counters["ratio"] = vmSeconds / peerSeconds;
        }
    }
    if (P) peer.close(P);
    lua_close(L);
}

// The texts' names; each one's units are on its first line.
const char* const kTexts[] = {"insert", "remove", "fill", "sort",   "sortby", "sorteq", "sortstr",
                              "concat", "format", "gsub", "gmatch", "ipairs", "pairs",  "keys"};

const bool kRegistered = [] {
    for (const char* name : kTexts) {
        benchmark::RegisterBenchmark((std::string("BM_ScriptBesideLua51/") + name).c_str(), BM_ScriptBesideLua51, name)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
