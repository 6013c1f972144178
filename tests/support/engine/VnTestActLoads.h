// The game manager's act loader for tests of the game's rules: each load asked
// for is recorded, and the manager told the act it is in, as the application's
// load does once the act's workspace is read.
#pragma once

#include <utility>
#include <vector>

#include "game/rules/VnAdventureGameManager.h"

class VnTestActLoads final : public VnActLoader
{
public:
    explicit VnTestActLoads(VnAdventureGameManager& manager) : m_manager(manager) {}
    void LoadAct(int iEpisode, int iAct) override
    {
        m_loads.emplace_back(iEpisode, iAct);
        m_manager.SetEpisodeAct(iEpisode, iAct);
    }
    // Episode and act of each load, in order.
    std::vector<std::pair<int, int>> m_loads;

private:
    VnAdventureGameManager& m_manager;
};
