// An actor's spoken lines: the speech id at the front of a line names its
// recording and lip-sync data in the episode's script data (else the
// prototype's), falling back to the common data; the recording plays from the
// speaker's head, the lip-sync on its animator, and the subtitle goes to the
// narrative manager through VnActorDialogueServices, which the program
// installs over the game's narrative manager. Without a provider the line is
// written to the log with its length, so nothing said is lost.
#pragma once

#include <cstdint>
#include <string>

#include "core/seams/VnLibraryServices.h"

class VnNodeBase;

class VnActorDialogueServices
{
public:
    virtual ~VnActorDialogueServices() = default;
    // The game manager's episode (0 or -1 outside an episode).
    virtual int GetEpisode() { return -1; }
    // The narrative manager's ignore list holds the speech number.
    virtual bool IsSpeechIdIgnored(int /*iNumber*/) { return false; }
    // Queues the subtitle; the narrative manager's slot for it. The default logs the line.
    virtual int AddSubtitle(const char* pcText, float fReveal, float fSeconds, VnNodeBase* pActor, bool bSound);

    VN_LIBRARY_SERVICE_DECLARE(VnActorDialogueServices)
};

// A line taken apart: the eight-character speech id ("" without one), its
// number (0 without one) and the subtitle text.
struct VnActorLine
{
    std::string id;
    int iNumber = 0;
    std::string text;
};
VnActorLine VnSplitActorLine(const char* pcLine);
// The subtitle's time without a recording: one second plus one per sixteen characters.
float VnActorLineSeconds(const std::string& text);
// The data folder a line's files are looked for in first: the episode's, or the prototype's outside one.
std::string VnActorLineFolder(int iEpisode);
