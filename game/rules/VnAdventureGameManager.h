// The game's rule keeper: the current episode and act (learnt from the loaded
// act workspace), the act's play time, the released-episode count for the
// menus, the player profiles with their options, and the episode data folders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/containers/VnString.h"
#include "game/rules/PlayerProfile.h"

class VnFileManagerBase;

class VnAdventureGameManager
{
public:
    VnAdventureGameManager();
    ~VnAdventureGameManager();
    VnAdventureGameManager(const VnAdventureGameManager&) = delete;
    VnAdventureGameManager& operator=(const VnAdventureGameManager&) = delete;

    // The one instance while it lives (null otherwise).
    static VnAdventureGameManager* GetInstance() { return ms_pInstance; }

    // --- episodes and acts ---
    int GetEpisode() const { return m_iEpisode; }
    int GetAct() const { return m_iAct; }
    void SetEpisodeAct(int iEpisode, int iAct)
    {
        m_iEpisode = iEpisode;
        m_iAct = iAct;
    }
    // "Data/Episode_%d" for episodes above 0, else "Data/Prototype".
    static std::string VnGetEpisodeDataFolder(int iEpisode);
    // 1 when the three act workspaces of the episode can be opened.
    int IsEpisodeInstalled(int iEpisode) const;
    // Episode and act from a workspace name ("Episode2_Act3", in any folder,
    // with its extension; "Boot" gives 0 and 0 and answers 0). 1 when both were read.
    static int ParseEpisodeActFromName(const char* pcName, int& iEpisode, int& iAct);
    // Learns episode and act from the loaded workspace's name when both are
    // unknown; the act is then recorded as reached in the current profile.
    void LearnFromWorkspace(const char* pcName);
    // The main menu's tile to its episode (tiles 0 to 4); -1 for another tile.
    static int GetTileEpisode(int iTile);

    // --- per frame ---
    // Play time grows while an act is known and the clock is not paused; the
    // start countdown of a chosen episode act runs out.
    void Update(float fFrameSeconds, bool bClockPaused);

    // --- starting an episode act from the menus ---
    // The menus chose a tile's episode and an act choice (0 to 2 an act less
    // one, 3 continue): the act starts ten frames later.
    void RequestEpisodeStart(int iTile, int iActChoice);
    // Loads act (choice + 1) of the tile's episode through the act loader;
    // continue starts after the last act reached.
    void StartEpisodeAct(int iActChoice, int iTile);
    // Who loads an act's workspace (the application).
    void SetActLoader(std::function<void(int, int)> loader) { m_actLoader = std::move(loader); }
    int GetStartCountdown() const { return m_iStartCountdown; }

    // --- pause requests of the game screens ---
    // The game clock is paused while at least one owner asks for it.
    void RequestPause(const void* pOwner, bool bOn);
    bool IsPauseRequested() const { return !m_pauseOwners.empty(); }
    // Who pauses the game clock (the application); called with the new state.
    void SetPauseHandler(std::function<void(bool)> handler) { m_pauseHandler = std::move(handler); }
    float GetPlayTime() const { return m_fPlayTime; }
    float& GetPlayTimeRef() { return m_fPlayTime; }
    void SetReleasedEpisodeCount(int i) { m_iReleasedEpisodes = i; }
    int GetReleasedEpisodeCount() const { return m_iReleasedEpisodes; }

    // --- loading ---
    void SetLoading(bool b) { m_bLoading = b; }
    bool IsLoading() const { return m_bLoading; }
    void SetLevelLoading(int i) { m_iLoadState = i; }
    int GetLoadState() const { return m_iLoadState; }
    void SetRecordCheckpoints(bool b)
    {
        m_bRecordCheckpoints = b;
        m_iCheckpointCounter = 0;
    }
    bool IsRecordingCheckpoints() const { return m_bRecordCheckpoints; }

    // --- profiles ---
    // $XDG_DATA_HOME/Corvane/Profiles (no trailing separator).
    static std::string VnGetProfilesFolder();
    // Every "<Name>_Profile/<Name>_Profile.xml" of the profiles folder; unreadable
    // files and duplicate names are skipped with a message.
    void LoadAllProfiles();
    // Appends a copy unless it has no "Name" or its name is taken; true when added.
    bool AddProfile(const PlayerProfile& profile);
    // Writes the profile (index -1: the default profile) with its options; false when not written.
    bool SaveProfile(int iIndex);
    void SaveAllProfiles();
    // Removes the profile of that name and its folder; the current index stays on
    // the same player (-1 when that player was removed). False when none has the name.
    bool DeleteProfile(const char* pcName);
    // The last act reached in the episode; 3 for the default profile.
    int GetEpisodeProgress(int iIndex, int iEpisode) const;
    void WriteOptionsToProfile(PlayerProfile& profile) const;
    void ReadOptionsFromProfile(const PlayerProfile& profile);
    // The profile in use: the array's entry at the current index, or the default.
    PlayerProfile& GetCurrentProfile();
    int GetCurrentProfileIndex() const { return m_iCurrentProfile; }
    void SetCurrentProfileIndex(int i) { m_iCurrentProfile = (i >= 0 && i < GetProfileCount()) ? i : -1; }
    int GetProfileCount() const { return static_cast<int>(m_profiles.size()); }
    PlayerProfile& GetProfile(int i) { return m_profiles[static_cast<size_t>(i)]; }
    PlayerProfile& GetDefaultProfile() { return m_defaultProfile; }
    // The index of the profile of that name, -1 when none.
    int FindProfile(const char* pcName) const;

    // The options kept in the profiles.
    int m_iInvertMouseX = 0;
    int m_iInvertMouseY = 0;
    int m_iMouseSensitivity = 2;
    int m_iTutorialsOn = 1;
    float m_afVolumes[3] = {1.0f, 1.0f, 1.0f}; // music, effects, speech
    int m_iSubtitleType = 1;

    // Where the episode files are looked up: the file manager when given, else
    // the disk under the data root.
    void SetFileManager(VnFileManagerBase* p) { m_pFiles = p; }
    void SetDataRoot(const std::string& root) { m_dataRoot = root; }

    VnString m_saveCheckpoint = "C:/Temp.xml";
    VnString m_loadCheckpoint = "C:/Temp.xml";

private:
    static inline VnAdventureGameManager* ms_pInstance = nullptr;
    int m_iEpisode = -1;
    int m_iAct = -1;
    int m_iCurrentProfile = -1;
    int m_iReleasedEpisodes = 0;
    int m_iLoadState = 0;
    bool m_bLoading = false;
    bool m_bRecordCheckpoints = false;
    int m_iCheckpointCounter = 0;
    float m_fPlayTime = 0.0f;
    PlayerProfile m_defaultProfile;
    std::vector<PlayerProfile> m_profiles;
    VnFileManagerBase* m_pFiles = nullptr;
    std::string m_dataRoot;
    int m_iStartCountdown = -1;
    int m_iActChoice = -1;
    int m_iChosenTile = -1;
    std::function<void(int, int)> m_actLoader;
    std::vector<const void*> m_pauseOwners;
    std::function<void(bool)> m_pauseHandler;
};
