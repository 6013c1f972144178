// Script host: idle script nodes per frame, a call from C++ into a script and
// back, and pushing bound objects that the collector then frees.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "bench/support/VnBenchScriptWorld.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptBinding.h"
#include "script/VnScriptWrap.h"

namespace
{
// A registry with the script host, its manager open, and a scene root.
struct ScriptWorld : VnBenchScriptWorld
{
    VnDefLuaScriptNode* Compiled(const char* pcText)
    {
        auto* pDefinition =
            static_cast<VnDefLuaScriptNode*>(pManager->CreateNodeOfClass(VnMakeClassId('V', 'S', 'L', 'D'), 1));
        pDefinition->CompileFromText(pcText);
        definitions.emplace_back(pDefinition);
        return pDefinition;
    }
    VnSgLuaScriptNode* Instance(VnDefLuaScriptNode* pDefinition)
    {
        VnTNodeRef<VnSgNode> out;
        pDefinition->CreateInstance(out, 0, nullptr, root.Get(), 0);
        auto* pNode = static_cast<VnSgLuaScriptNode*>(out.Get());
        pNode->Reset();
        instances.emplace_back(pNode);
        return pNode;
    }
};

// 1,000 script nodes whose chunk has run and which have no Idle function:
// one frame's step of each, as the update walk gives it.
void BM_IdleScriptNodes(benchmark::State& state)
{
    ScriptWorld world;
    VnDefLuaScriptNode* pDefinition = world.Compiled("global ready\nready = true\n");
    std::vector<VnSgLuaScriptNode*> nodes;
    for (int i = 0; i < 1000; ++i) nodes.push_back(world.Instance(pDefinition));
    for (VnSgLuaScriptNode* p : nodes) p->Update();
    for (auto _ : state) {
        for (VnSgLuaScriptNode* p : nodes) p->Update();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_IdleScriptNodes);

int Back(lua_State* L)
{
    lua_pushnumber(L, lua_tonumber(L, 1) + 1.0);
    return 1;
}

// C++ calls a script function, which calls a C++ function and returns its result.
void BM_CallIntoScriptAndBack(benchmark::State& state)
{
    ScriptWorld world;
    lua_State* L = world.pManager->GetMainState();
    lua_register(L, "Back", &Back);
    VnSgLuaScriptNode* pNode = world.Instance(world.Compiled("global function Ping(x) return Back(x) end\n"));
    pNode->Update();
    lua_rawgeti(L, LUA_REGISTRYINDEX, pNode->GetEnvironmentRef());
    lua_getfield(L, -1, "Ping");
    const int iFunction = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    double d = 0.0;
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, iFunction);
        lua_pushnumber(L, d);
        lua_pcall(L, 1, 1, 0);
        d = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(d);
    luaL_unref(L, LUA_REGISTRYINDEX, iFunction);
}
BENCHMARK(BM_CallIntoScriptAndBack);

// Pushes 1,000 bound objects of one node, drops them and collects: the time per push.
void BM_BindingPushAndCollect(benchmark::State& state)
{
    ScriptWorld world;
    lua_State* L = world.pManager->GetMainState();
    VnTNodeRef<VnSgNode> node(new VnSgNode());
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            PushNodeToScript(node.Get(), L);
            lua_pop(L, 1);
        }
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BindingPushAndCollect);
float Add3(float a, float b, float c) { return a + b + c; }

// The chunk compiled once, then run (and its one result taken) once an
// iteration; iItems counted a run.
void RunChunk(benchmark::State& state, lua_State* L, const char* pcChunk, int64_t iItems)
{
    luaL_loadstring(L, pcChunk);
    const int iLoop = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, iLoop);
        lua_pcall(L, 0, 1, 0);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * iItems);
    luaL_unref(L, LUA_REGISTRYINDEX, iLoop);
}

int PlainAdd3(lua_State* L)
{
    lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2) + luaL_checknumber(L, 3));
    return 1;
}

// Runs a script loop of 1,000 calls of the global "f" with three numbers.
void RunCallLoop(benchmark::State& state, bool bWrapped)
{
    ScriptWorld world;
    lua_State* L = world.pManager->GetMainState();
    if (bWrapped) {
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        VnScriptRegisterFunction(L, -1, "f", &Add3);
        lua_pop(L, 1);
    } else {
        lua_register(L, "f", &PlainAdd3);
    }
    RunChunk(state, L, "local s = 0 for i = 1, 1000 do s = s + f(i, 2, 3) end return s", 1000);
}

// A bound function of three numbers through its wrapper, beside the same
// function registered as a plain C function: the time per call from a script.
void BM_WrappedCallThreeArgs(benchmark::State& state) { RunCallLoop(state, true); }
BENCHMARK(BM_WrappedCallThreeArgs);
void BM_PlainCallThreeArgs(benchmark::State& state) { RunCallLoop(state, false); }
BENCHMARK(BM_PlainCallThreeArgs);

// Vector arithmetic in a script loop: 1,000 rounds of v = v + w * 0.5 - u (three operations).
void BM_VectorArithmetic(benchmark::State& state)
{
    ScriptWorld world;
    lua_State* L = world.pManager->GetMainState();
    RunChunk(state, L,
             "local v, w, u = vector(0, 0, 0), vector(1, 2, 3), vector(0.5, 1, 1.5)\n"
             "for i = 1, 1000 do v = v + w * 0.5 - u end return v[1]",
             3000);
}
BENCHMARK(BM_VectorArithmetic);
} // namespace
