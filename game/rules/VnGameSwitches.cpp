#include "game/rules/VnGameSwitches.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <strings.h>

#include "core/log/VnLog.h"

namespace
{
// A switch's number: text that is not a number reads as 0 (and the player is told).
int SwitchNumber(const char* pcSwitch, const VnString& word)
{
    int i = 0;
    if (std::sscanf(word.GetCStr(), "%d", &i) != 1) {
        VnLog("Switch \"%s\" takes a number, not \"%s\"; it reads as 0.", pcSwitch, word.GetCStr());
        return 0;
    }
    return i;
}

bool Is(const VnString& word, const char* pcSwitch)
{
    const char* pcWord = word.GetCStr();
    return pcWord && std::string_view(pcWord) == std::string_view(pcSwitch);
}
bool IsNoCase(const VnString& word, const char* pcSwitch) { return strcasecmp(word.GetCStr(), pcSwitch) == 0; }
} // namespace

VnGameSwitches VnReadGameSwitches(const VnArray<VnString>& words, const char* const* ppcPresetNames, int iPresetCount)
{
    VnGameSwitches result;
    const int iCount = words.GetSize();
    for (int i = 0; i < iCount; ++i) {
        // A switch that wants a value and stands last is ignored, and the player is told so.
        if (i + 1 == iCount && (Is(words[i], "-User") || IsNoCase(words[i], "-Episode") || IsNoCase(words[i], "-Act")))
            VnLog("Switch \"%s\" takes a value, but none was given; ignored.", words[i].GetCStr());
        // Each test looks at the word at the current position, which an earlier test may have moved on.
        if (Is(words[i], "-User") && i + 1 < iCount) {
            bool bFound = false;
            for (int p = 0; p < iPresetCount; ++p) {
                if (ppcPresetNames[p] && std::strcmp(ppcPresetNames[p], words[i + 1].GetCStr()) == 0) {
                    result.m_iPreset = p;
                    ++i;
                    bFound = true;
                    break;
                }
            }
            if (!bFound) VnLog("Switch \"-User\": there is no preset \"%s\"; ignored.", words[i + 1].GetCStr());
        }
        if (Is(words[i], "-RecordCheckpoints")) result.m_bRecordCheckpoints = true;
        if (Is(words[i], "-GameDifficulty")) break;
        if (IsNoCase(words[i], "-Episode") && i + 1 < iCount) result.m_iEpisode = SwitchNumber("-Episode", words[++i]);
        if (IsNoCase(words[i], "-Act") && i + 1 < iCount) result.m_iAct = SwitchNumber("-Act", words[++i]);
        if (Is(words[i], "-NoAudio")) result.m_bNoAudio = true;
    }
    return result;
}
