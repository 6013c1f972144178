// The player profiles: the list read from the profiles folder, the one in use
// (or the default profile while none is chosen), the folders whose file could
// not be read (their names stay taken, so that nothing is saved over them), and
// the notices the screens must show the player about files that could not be
// read. The game's options are written into the profile in use when it is saved.
#pragma once

#include <string>
#include <vector>

#include "game/rules/PlayerProfile.h"

class VnGameOptions;

// A file that could not be read (a profile, the settings, a saved game): the screens show each notice once, in
// order, as soon as a pop-up can be shown (the log names the file). A header and two lines of text, each short
// enough for the pop-up's width (70 characters).
struct VnPlayerNotice
{
    std::string m_header, m_line1, m_line2;
};

class VnPlayerProfiles
{
public:
    // The options in play, written into the profile in use whenever it is saved.
    explicit VnPlayerProfiles(const VnGameOptions& options) : m_options(options) {}
    VnPlayerProfiles(const VnPlayerProfiles&) = delete;
    VnPlayerProfiles& operator=(const VnPlayerProfiles&) = delete;

    // $XDG_DATA_HOME/Corvane/Profiles (no trailing separator).
    static std::string GetFolder();
    // Every "<Name>_Profile/<Name>_Profile.xml" of the profiles folder; unreadable
    // files and duplicate names are skipped with a message. The folder's name of a
    // skipped one stays taken (see IsNameTaken), so that its file is never written over.
    void LoadAll();
    // A listed profile has the name, or a profile file of that name could not be
    // read (letters compared without case, as the folder may be found either way).
    bool IsNameTaken(const char* pcName) const;
    // Appends a copy unless it has no "Name" or its name is taken; true when added.
    bool Add(const PlayerProfile& profile);
    // Writes the profile (index -1: the default profile) with its options; false when not written.
    bool Save(int iIndex);
    // The profile a player chose (never the default profile); false when none is chosen or it is not written.
    bool SaveCurrent() { return m_iCurrent != -1 && Save(m_iCurrent); }
    void SaveAll();
    // Removes the profile of that name and its folder; the current index stays on
    // the same player (-1 when that player was removed). False when none has the name.
    bool Delete(const char* pcName);
    // The last act reached in the episode; 3 for the default profile.
    int GetEpisodeProgress(int iIndex, int iEpisode) const;

    // The profile in use: the list's entry at the current index, or the default.
    PlayerProfile& GetCurrent();
    int GetCurrentIndex() const { return m_iCurrent; }
    // An index outside the list chooses the default profile (-1).
    void SetCurrentIndex(int i) { m_iCurrent = (i >= 0 && i < GetCount()) ? i : -1; }
    int GetCount() const { return static_cast<int>(m_list.size()); }
    PlayerProfile& Get(int i) { return m_list[static_cast<size_t>(i)]; }
    const PlayerProfile& Get(int i) const { return m_list[static_cast<size_t>(i)]; }
    PlayerProfile& GetDefault() { return m_default; }
    // The index of the profile of that name, -1 when none.
    int Find(const char* pcName) const;

    // --- what the player must be told ---
    void AddNotice(VnPlayerNotice notice);
    // The oldest notice not yet shown; false when none waits.
    bool TakeNotice(VnPlayerNotice& notice);
    // A profile or a saved game could not be written (a folder that cannot be written, a full disk): the player
    // is told once a run, so that play does not go on as if it were kept (the log names each file).
    void NoteWriteFailed();

private:
    const VnGameOptions& m_options;
    int m_iCurrent = -1;
    PlayerProfile m_default;
    std::vector<PlayerProfile> m_list;
    // The names of the profile folders whose file could not be read.
    std::vector<std::string> m_unreadable;
    std::vector<VnPlayerNotice> m_notices;
    bool m_bWriteFailureTold = false;
};
