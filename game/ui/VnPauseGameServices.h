// What the pause asks of the actors: whether the controlled actor's own
// behaviour reads the pause input (under human control it opens the pause menu
// itself). The program installs the provider; while no hero is under the
// player's control the pause manager reads the pause key itself.
#pragma once

#include <cstdint>
#include <vector>

#include "core/seams/VnLibraryServices.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"

class VnNodeBase;

// One objective as the pause menu lists it: its state (as the objectives files name them), its title's text hash and
// its sub-objectives.
struct VnPauseObjective
{
    int m_iState = VN_OBJECTIVE_SECRET;
    uint32_t m_uiTitle = 0;
    std::vector<VnPauseObjective> m_subObjectives;
};

class VnPauseGameServices
{
public:
    virtual ~VnPauseGameServices() = default;

    // The game's controlled actor exists and is under human control (its behaviour handles the pause input).
    virtual bool IsControlledActorUnderHumanControl() { return false; }

    VN_LIBRARY_SERVICE_DECLARE(VnPauseGameServices)
};
