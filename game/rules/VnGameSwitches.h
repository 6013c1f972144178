// The game's own start-up switches: "-User", "-RecordCheckpoints",
// "-GameDifficulty", "-Episode", "-Act" and "-NoAudio".
#pragma once

#include "core/containers/VnArray.h"
#include "core/containers/VnString.h"

struct VnGameSwitches
{
    int m_iEpisode = -1; // -1: none given, the front end starts
    int m_iAct = 0;
    int m_iPreset = -1; // index into the preset names, -1 none
    bool m_bRecordCheckpoints = false;
    bool m_bNoAudio = false;
};

// Reads the words in order. "-Episode" and "-Act" match in any letter case, the
// others exactly; "-GameDifficulty" ends the reading; a switch that needs a
// value and stands last is ignored; "-User" with a name no preset has selects
// nothing and the name is read as a word of its own.
VnGameSwitches VnReadGameSwitches(const VnArray<VnString>& words, const char* const* ppcPresetNames, int iPresetCount);
