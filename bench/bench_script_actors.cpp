// Script host and the actors: a wrapped actor method called from a script
// beside the same operation as a plain registered C function, and 200
// scripted actors each calling one method a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "bench/support/VnBenchScriptWorld.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnGameActorsTypes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptBinding.h"

namespace
{
// The script host open over the game's actor types, with actors under one root.
struct ActorScriptWorld : VnBenchScriptWorld
{
    ActorScriptWorld()
        : VnBenchScriptWorld([] {
              VnRegisterGameActorsTypes(&VnAdventureGameManager::ms_pInstance);
              VnRegisterGameRulesTypes();
          })
    {}
    ~ActorScriptWorld()
    {
        UnlinkInstances();
        for (auto& actor : actors) actor->Unlink(1, 1);
        actors.clear();
    }
    VnSgActorNode* Actor()
    {
        VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
        VnTNodeRef<VnSgActorNode> actor(
            VnNodeAs<VnSgActorNode>(pGame->CreateNodeOfClass(VnMakeClassId('V', 'A', 'R', 'S'), 1)));
        root->AddChild(actor.Get());
        actors.push_back(actor);
        return actor.Get();
    }
    VnDefLuaScriptNode* Compiled(const char* pcText)
    {
        auto* pDefinition =
            static_cast<VnDefLuaScriptNode*>(pManager->CreateNodeOfClass(VnMakeClassId('V', 'S', 'L', 'D'), 1));
        // Errors name the file.
        pDefinition->SetScriptFilename("actors.lua");
        if (pDefinition->CompileFromText(pcText) != 1)
            std::fprintf(stderr, "%s\n", pDefinition->GetCompileError().GetCStr());
        definitions.emplace_back(pDefinition);
        return pDefinition;
    }
    // A script instance whose environment holds the actor as "me".
    VnSgLuaScriptNode* Instance(VnDefLuaScriptNode* pDefinition, VnSgActorNode* pActor)
    {
        VnTNodeRef<VnSgNode> out;
        pDefinition->CreateInstance(out, 0, nullptr, root.Get(), 0);
        auto* pNode = static_cast<VnSgLuaScriptNode*>(out.Get());
        pNode->Reset();
        lua_State* L = pManager->GetMainState();
        lua_rawgeti(L, LUA_REGISTRYINDEX, pNode->GetEnvironmentRef());
        PushNodeToScript(pActor, L);
        lua_setfield(L, -2, "me");
        lua_pop(L, 1);
        instances.emplace_back(pNode);
        return pNode;
    }
    std::vector<VnTNodeRef<VnSgActorNode>> actors;
};

// The same operation as the wrapped "SetMaxSpeed", written by hand against the
// runtime: the actor read from its bound object without the binding's checks.
int PlainSetMaxSpeed(lua_State* L)
{
    auto* pObject = static_cast<VnScriptObject*>(lua_touserdata(L, 1));
    const float fSpeed = static_cast<float>(luaL_checknumber(L, 2));
    if (pObject) static_cast<VnSgActorNode*>(pObject->m_pObject)->AI().SetMaxSpeed(fSpeed);
    return 0;
}

// A script loop of 1,000 calls "hero:<method>(5)" on one actor.
void RunActorCallLoop(benchmark::State& state, const char* pcMethod)
{
    ActorScriptWorld world;
    VnSgActorNode* pHero = world.Actor();
    lua_State* L = world.pManager->GetMainState();
    PushNodeToScript(pHero, L);
    // The plain function sits in the actors' method table beside the wrapped one.
    lua_getmetatable(L, -1);
    lua_pushcfunction(L, &PlainSetMaxSpeed);
    lua_setfield(L, -2, "PlainSetMaxSpeed");
    lua_pop(L, 1);
    lua_setglobal(L, "hero");
    const std::string code = std::string("local h = hero for i = 1, 1000 do h:") + pcMethod + "(5) end";
    luaL_loadstring(L, code.c_str());
    const int iLoop = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, iLoop);
        if (lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    benchmark::DoNotOptimize(pHero->AI().MaxSpeed());
    state.SetItemsProcessed(state.iterations() * 1000);
    luaL_unref(L, LUA_REGISTRYINDEX, iLoop);
    lua_pushnil(L);
    lua_setglobal(L, "hero");
}

// The wrapped actor method beside the plain C function: the time per call.
void BM_WrappedActorMethod(benchmark::State& state) { RunActorCallLoop(state, "SetMaxSpeed"); }
BENCHMARK(BM_WrappedActorMethod);
void BM_PlainActorCFunction(benchmark::State& state) { RunActorCallLoop(state, "PlainSetMaxSpeed"); }
BENCHMARK(BM_PlainActorCFunction);

// 200 script nodes, each driving its own actor with one method call a frame
// (then waiting for the next frame): one frame's step of all of them.
void BM_TwoHundredScriptedActors(benchmark::State& state)
{
    ActorScriptWorld world;
    VnDefLuaScriptNode* pDefinition =
        world.Compiled("global me\nlocal speed = 1\nwhile true do\n  me:SetMaxSpeed(speed)\n  speed = speed % 9 + 1\n"
                       "  WaitFrame()\nend\n");
    std::vector<VnSgLuaScriptNode*> nodes;
    for (int i = 0; i < 200; ++i) nodes.push_back(world.Instance(pDefinition, world.Actor()));
    for (VnSgLuaScriptNode* p : nodes) p->Update();
    // Each script runs on, a call a frame: its actor's speed changes every frame.
    const float fBefore = world.actors.back()->AI().MaxSpeed();
    nodes.back()->Update();
    if (nodes.back()->GetRunStatus() != VnSgLuaScriptNode::STATUS_BUSY ||
        world.actors.back()->AI().MaxSpeed() == fBefore) {
        state.SkipWithError(nodes.back()->GetError().GetCStr());
        return;
    }
    for (auto _ : state) {
        for (VnSgLuaScriptNode* p : nodes) p->Update();
    }
    benchmark::DoNotOptimize(world.actors.back()->AI().MaxSpeed());
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_TwoHundredScriptedActors)->Unit(benchmark::kMicrosecond);
} // namespace
