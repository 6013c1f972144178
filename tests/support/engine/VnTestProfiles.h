// A player's profile as the profile screen makes one: a name and nothing else yet.
#pragma once

#include "game/rules/PlayerProfile.h"

inline PlayerProfile VnTestNamedProfile(const char* pcName)
{
    PlayerProfile profile;
    profile.SetEntry("Name", PROFILE_STRING, pcName, false);
    return profile;
}
