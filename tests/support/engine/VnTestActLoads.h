// The act's host for tests of the game's rules: each load asked for is
// recorded, and the manager told the act it is in, as the application's load
// does once the act's workspace is read. It stands in for the host installed
// before it while it lives (its level calls go on to that one, if any) and
// puts it back when it goes, so loads nest with the fixtures that make them.
#pragma once

#include <utility>
#include <vector>

#include "game/rules/VnActLife.h"
#include "game/rules/VnAdventureGameManager.h"

class VnTestActLoads final : public VnActHost
{
public:
    explicit VnTestActLoads(VnAdventureGameManager& manager) : m_manager(manager), m_pPrevious(VnActHost::Set(this)) {}
    ~VnTestActLoads() override { VnActHost::Set(m_pPrevious); }
    VnTestActLoads(const VnTestActLoads&) = delete;
    VnTestActLoads& operator=(const VnTestActLoads&) = delete;

    void LoadAct(int iEpisode, int iAct) override
    {
        m_loads.emplace_back(iEpisode, iAct);
        m_manager.SetEpisodeAct(iEpisode, iAct);
    }
    void KeepLeftLevel() override
    {
        if (m_pPrevious) m_pPrevious->KeepLeftLevel();
    }
    void UnloadLeftLevel() override
    {
        if (m_pPrevious) m_pPrevious->UnloadLeftLevel();
    }
    bool HasMenuScene() override { return m_pPrevious ? m_pPrevious->HasMenuScene() : VnActHost::HasMenuScene(); }
    void LoadMenuScene() override
    {
        if (m_pPrevious)
            m_pPrevious->LoadMenuScene();
        else
            VnActHost::LoadMenuScene();
    }
    // Episode and act of each load, in order.
    std::vector<std::pair<int, int>> m_loads;

private:
    VnAdventureGameManager& m_manager;
    VnActHost* m_pPrevious;
};
