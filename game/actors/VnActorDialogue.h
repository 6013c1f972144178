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

#include "core/containers/VnString.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnLibraryServices.h"

class VnNodeBase;
class VnSgActorNode;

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

// What the actor says: the line in play (its recording and lip-sync) and the
// subtitle the player may skip (VnActorDialogue.cpp). The actor owns one and
// reaches it by VnSgActorNode::Dialogue().
class VnActorDialogue
{
public:
    explicit VnActorDialogue(VnSgActorNode& actor) : m_actor(actor) {}
    VnActorDialogue(const VnActorDialogue&) = delete;
    VnActorDialogue& operator=(const VnActorDialogue&) = delete;

    // Speaks the line: its recording and lip-sync, and the subtitle for fSeconds (0: the recording's length,
    // else by the text's length); the narrative manager's slot, or -1 when the line is ignored.
    int SayLine(VnString line, float fSeconds, float fFadeIn, float fFadeOut);
    // The last line's recording and lip-sync let go (the recording's definition stays for the next line).
    void ReleaseLine()
    {
        m_DialogueSound.Release();
        m_DialogueExpression.Release();
    }
    // Everything let go, the recording's definition too.
    void ReleaseAll()
    {
        ReleaseLine();
        m_DialogueAudio.Release();
    }
    // The narrative manager's ring slot of the actor's last spoken line, which the player may skip; -1 when none.
    int32_t GetSkippableSubtitle() const { return m_iSkippableSubtitle; }
    void SetSkippableSubtitle(int32_t iSlot) { m_iSkippableSubtitle = iSlot; }
    // The recording's definition (made at the first recorded line), the recording playing and the lip-sync data.
    VnNodeBase* GetRecordingDefinition() const { return m_DialogueAudio.Get(); }
    VnNodeBase* GetRecording() const { return m_DialogueSound.Get(); }
    VnNodeBase* GetLipSync() const { return m_DialogueExpression.Get(); }

private:
    VnSgActorNode& m_actor;
    VnNodeRef m_DialogueAudio;
    VnNodeRef m_DialogueSound;
    VnNodeRef m_DialogueExpression;
    int32_t m_iSkippableSubtitle = -1;
};
