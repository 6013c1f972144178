/*
 * Binds the mini-game manager's methods to the Lua method table on top of the stack.
 * VnScriptAddMiniGameManagerMethods registers the fixed methods by name, and AddGameGetters adds
 * one getter for each scripted game in VnMiniGames, so a script can fetch a game and hand it to
 * StartMiniGame. The two functions at the end serve the games' own setters: one tests a float
 * against its range, the other reports a refused value.
 */
#include "script/VnScriptMiniGames.h"

#include <cmath>

#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"

namespace
{
using Manager = VnAdventureGame_MiniGameManager;

// --- the manager ---
void SetCallback(VnScriptThis<Manager> self, VnSgLuaScriptNode* pNode, const char* pcFunction)
{
    self->SetCallback(pNode, pcFunction);
}
void SetFailCallback(VnScriptThis<Manager> self, VnSgLuaScriptNode* pNode, const char* pcFunction)
{
    self->SetFailCallback(pNode, pcFunction);
}
// A free function called with the colon form: the manager is its first argument and the game its second.
void StartMiniGame(Manager* pManager, VnScriptGame<VnAdventureGame_MiniGameBase> game)
{
    pManager->StartMiniGame(game.p);
}
void SetMiniGameID(VnScriptThis<Manager> self, const char* pcId) { self->SetMiniGameID(pcId); }
VnString GetMiniGameID(VnScriptThis<Manager> self) { return self->GetMiniGameID(); }

// The manager's getter of each bound game, under the name the game gives.
template <class... TGames>
void AddGameGetters(lua_State* L, VnMiniGameList<TGames...>)
{
    // The null pointers only carry each game's type into the lambda and are not dereferenced. A
    // type that does not meet VnScriptedMiniGame gets no getter.
    auto add = [L]<class TGame>(TGame*) {
        if constexpr (VnScriptedMiniGame<TGame>)
            VnScriptRegisterFunction(
                L, -1, TGame::kScriptGetter,
                +[](VnScriptThis<Manager> self) { return VnScriptGame<TGame>{self->GameOf<TGame>()}; });
    };
    (add(static_cast<TGames*>(nullptr)), ...);
}
} // namespace

void VnScriptAddMiniGameManagerMethods(lua_State* L)
{
    VnScriptRegisterFunction(L, -1, "SetCallback", &SetCallback);
    VnScriptRegisterFunction(L, -1, "SetFailCallback", &SetFailCallback);
    VnScriptRegisterFunction(L, -1, "StartMiniGame", &StartMiniGame);
    AddGameGetters(L, VnMiniGames{});
    VnScriptRegisterFunction(L, -1, "SetMiniGameID", &SetMiniGameID);
    VnScriptRegisterFunction(L, -1, "GetMiniGameID", &GetMiniGameID);
}

bool VnScriptRefuseMiniGameValue(const char* pcClass, const char* pcMethod, double dValue)
{
    VnLuaScriptManager::ReportScriptError("%s:%s: %g is out of range; the value is kept\n", pcClass, pcMethod, dValue);
    return false;
}

// Both ends of the range are allowed. The finite test also keeps infinity out when a bound is
// itself infinite.
bool VnScriptMiniGameFloatIn(float f, float fMin, float fMax) { return std::isfinite(f) && f >= fMin && f <= fMax; }
