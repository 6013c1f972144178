// Every mini-game, once. The manager makes one of each in this order; the script library makes a class record
// (in this order too: the records' class indices follow it) and a manager getter for each game that names its
// script class.
//
// Adding a game: its own .h/.cpp, then its include and its place here. Its class names
//   kKind          its place in the list below, counted from 1 (checked here);
// and, when scripts reach it,
//   kScriptClass   the name of its script class record;
//   kScriptGetter  the name of the manager's script method that answers it;
//   BindScriptMethods(TBind&)  its script methods: `b.Add(name, function)` with the game as `typename TBind::This`,
//                  `TBind::Refuse(method, value)` and `TBind::FloatIn(method, value, min, max)` for a value refused.
#pragma once

#include <concepts>

#include "game/minigames/Halvix_MiniAssemble.h"
#include "game/minigames/Halvix_MiniBeacon.h"
#include "game/minigames/Halvix_MiniCircuit.h"
#include "game/minigames/Halvix_MiniHack.h"
#include "game/minigames/Halvix_MiniNano.h"
#include "game/minigames/Halvix_MiniPanel.h"
#include "game/minigames/Halvix_MiniSimpleOsc.h"

template <class... TGames>
struct VnMiniGameList
{
    static constexpr int kCount = static_cast<int>(sizeof...(TGames));

    // Each game's kind is its place in the list: the manager's slots and the games cannot drift apart.
    static constexpr bool KindsFollowTheList()
    {
        int iPlace = 0;
        return ((TGames::kKind == ++iPlace) && ...);
    }
};

using VnMiniGames = VnMiniGameList<Halvix_MiniBeacon, Halvix_MiniNano, Halvix_MiniCircuit, Halvix_MiniAssemble,
                                   Halvix_MiniHack, Halvix_MiniPanel, Halvix_MiniSimpleOsc>;

static_assert(VnMiniGames::KindsFollowTheList(), "a mini-game's kKind must be its place in VnMiniGames, from 1");

// A game scripts reach: it names its script class.
template <class TGame>
concept VnScriptedMiniGame = requires
{
    {
        TGame::kScriptClass
        } -> std::convertible_to<const char*>;
};
