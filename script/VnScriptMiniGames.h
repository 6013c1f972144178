// The mini-games' script methods: the manager's (on its engine type) and each
// bound game's (its class record, made in VnScriptBinding.cpp from the list in
// game/minigames/VnMiniGames.h; the methods are the game's own
// BindScriptMethods). Parameter values a game cannot take are reported through
// the script error reporter and the game keeps its value.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "game/minigames/VnMiniGames.h"
#include "script/VnScriptBinding.h"
#include "script/VnScriptWrap.h"

struct lua_State;

void VnScriptAddMiniGameManagerMethods(lua_State* L);

// A value the game cannot take: reported ("Class:Method: value is out of range; the value is kept"); false.
bool VnScriptRefuseMiniGameValue(const char* pcClass, const char* pcMethod, double dValue);

// The games cannot know the script host: their records are found by the names they give. A game object is kept
// as a pointer to its own class, whose base is the mini-game base at offset 0 (single inheritance), so
// "StartMiniGame" may read any of them as the base.
template <VnScriptedMiniGame TGame>
struct VnScriptGameBinding<TGame>
{
    static VnScriptClassBinding& Get() { return *VnScriptClassBinding::Find(TGame::kScriptClass); }
};
template <>
struct VnScriptGameBinding<VnAdventureGame_MiniGameBase>
{
    static VnScriptClassBinding& Get() { return *VnScriptClassBinding::Find("VnAdventureGame_MiniGameBase"); }
};

// What a game's BindScriptMethods is given: the method table on top of the stack.
template <class TGame>
struct VnScriptMiniGameMethods
{
    using This = VnScriptGameThis<TGame>;
    lua_State* L;

    // A function, or a lambda without captures (bound as the function it converts to).
    template <typename F>
    void Add(const char* pcName, F fn)
    {
        VnScriptRegisterFunction(L, -1, pcName, +fn);
    }
    static bool Refuse(const char* pcMethod, double dValue)
    {
        return VnScriptRefuseMiniGameValue(TGame::kScriptClass, pcMethod, dValue);
    }
    static bool FloatIn(const char* pcMethod, float f, float fMin, float fMax);
    // Get<Name> and Set<Name> for each row {pcName, pMember, fMin, fMax} of the table, in its order; Set refuses
    // a value outside [fMin, fMax] or not finite.
    template <const auto& kRows>
    void AddFloats()
    {
        [this]<size_t... i>(std::index_sequence<i...>) { (this->AddFloat<kRows, i>(), ...); }
        (std::make_index_sequence<std::size(kRows)>{});
    }

    template <const auto& kRows, size_t i>
    void AddFloat()
    {
        const std::string name = kRows[i].pcName;
        Add(("Get" + name).c_str(), [](This g) { return g.p->*kRows[i].pMember; });
        Add(("Set" + name).c_str(), [](This g, float f) {
            const auto& row = kRows[i];
            if (FloatIn(("Set" + std::string(row.pcName)).c_str(), f, row.fMin, row.fMax)) g.p->*row.pMember = f;
        });
    }

    static void Register(lua_State* L)
    {
        VnScriptMiniGameMethods methods{L};
        TGame::BindScriptMethods(methods);
    }
};

bool VnScriptMiniGameFloatIn(float f, float fMin, float fMax);
template <class TGame>
bool VnScriptMiniGameMethods<TGame>::FloatIn(const char* pcMethod, float f, float fMin, float fMax)
{
    return VnScriptMiniGameFloatIn(f, fMin, fMax) || Refuse(pcMethod, f);
}

// The class records of the bound games, in list order, children of the base's record. Made where the other
// records are made (VnScriptBinding.cpp), so that the class indices follow one order.
template <class TList>
class VnScriptMiniGameRecords;
template <class... TGames>
class VnScriptMiniGameRecords<VnMiniGameList<TGames...>>
{
public:
    explicit VnScriptMiniGameRecords(VnScriptClassBinding* pBase)
    {
        int i = 0;
        (Make<TGames>(pBase, m_aRecords[i++]), ...);
    }

private:
    template <class TGame>
    static void Make(VnScriptClassBinding* pBase, std::optional<VnScriptClassBinding>& record)
    {
        if constexpr (VnScriptedMiniGame<TGame>)
            record.emplace(TGame::kScriptClass, pBase, &VnScriptMiniGameMethods<TGame>::Register);
    }

    std::optional<VnScriptClassBinding> m_aRecords[sizeof...(TGames)];
};
