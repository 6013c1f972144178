// The episode's saved game of the profile in use: checkpoints written over it
// (one document holding the saved scene nodes as node records, every manager's
// state and the stage), the saved game read back (checked whole before anything
// of the running game changes, then waiting for its act's level and applied
// once it has loaded), and the music a loaded game recorded. Owned by the game
// manager, whose episode, act, profiles and act life it reads and drives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/object/VnNodeRef.h"

class VnAdventureGameManager;
class VnAttribute;
class VnManagerBase;
class VnXmlDocument;

class VnSavedGames
{
public:
    explicit VnSavedGames(VnAdventureGameManager& game);
    ~VnSavedGames();
    VnSavedGames(const VnSavedGames&) = delete;
    VnSavedGames& operator=(const VnSavedGames&) = delete;

    // One saved game per profile and episode:
    // "<profiles>/<Name>_Profile/SavedGames/Episode<e>.xml" ("Default_Profile"
    // for index -1). "" when there is no data folder, the index names no
    // profile or its name cannot name a folder, and for index -1 when that
    // folder is a player's (one named "Default": a profile listed, or its file there).
    std::string GetPath(int iProfile, int iEpisode) const;
    bool Exists(int iProfile, int iEpisode) const;

    // --- checkpoints ---
    // Writes the current level's state (saved nodes, the managers' states and
    // the stage) over the current profile's saved game of the episode, through
    // a temporary file: a failed write keeps the previous save. 1 when written.
    int SaveCheckpoint(int iFlags);
    // The node records and the managers' states of the current level.
    void BuildSaveData(VnXmlDocument& document);
    // The nodes a checkpoint saves: the serialisable instances of the class (or
    // derived) in the manager's list order, the ambience sounds, and what the save nodes mark.
    static void CollectSerialisable(VnManagerBase* pManager, std::vector<VnNodeRef>& list, const char* pcClass);
    static void CollectAmbienceAudio(std::vector<VnNodeRef>& list);
    void CollectSaveNodeTargets(std::vector<VnNodeRef>& list);
    // With recording on, each checkpoint is also kept as "<file>_<act>_<counter>"; the counter starts at 0.
    void SetRecordCheckpoints(bool b)
    {
        m_bRecordCheckpoints = b;
        m_iCheckpointCounter = 0;
    }
    bool IsRecordingCheckpoints() const { return m_bRecordCheckpoints; }
    int GetCheckpointCounter() const { return m_iCheckpointCounter; }
    void ResetCheckpointCounter() { m_iCheckpointCounter = 0; }
    // A fresh start of an act replaces the episode's saved game of the profile in use: a later death then
    // restarts the act, never an older session's checkpoint. A saved game that cannot be removed is told to
    // the player and marked stale (IsStale) until a checkpoint replaces it or the player continues from it.
    void Discard(int iEpisode);
    // The saved game of that profile and episode is an older session's that a fresh start could not remove:
    // a death does not load it.
    bool IsStale(int iProfile, int iEpisode) const;
    // The player chose that saved game (Continue): it is no longer stale.
    void Adopt(int iProfile, int iEpisode);

    // --- loading ---
    // The saved game of that profile and episode (LoadFile).
    int Load(int iProfile, int iEpisode);
    // Reads a saved game and asks for its act; the state is applied once the
    // level is loaded (the act's life). 0 with a message, nothing changed and the
    // file left as it is when it cannot be read or names no valid stage.
    int LoadFile(const char* pcPath);
    // The stage of the document: its act is loaded when it is not the running
    // one and the document waits as the pending saved game. 0 with the reason.
    int ApplyStage(std::unique_ptr<VnXmlDocument>& document, std::string& error);
    bool HasPending() const { return m_pPending != nullptr; }
    // The pending saved game goes unapplied (its level load ended without the level).
    void DropPending();
    // The loaded level takes the pending saved game: its node records, then every manager's state, the managers
    // marked loading until IsApplied. False when none was pending.
    bool ApplyPending();
    void BeginApply(std::unique_ptr<VnXmlDocument> document);
    bool IsApplying() const { return m_pApplying != nullptr; }
    // Every manager but the game's own has finished loading its state (true when nothing is applied).
    bool IsApplied() const;
    // The managers' loading ends and the applied document goes.
    void EndApply();
    // Each "I-" record of the document gives its attributes back to the live node it names.
    void ApplySavedNodeStates(VnXmlDocument& document);
    // Everything waiting or being applied goes (the manager closes).
    void Forget();

    // --- the game manager's own state in the document ---
    // Each actor's carried items and objectives, the music playing and the play time.
    void SaveState(VnAttribute* pRoot);
    void LoadState(VnAttribute* pRoot);
    // The music a loaded saved game recorded, started (and forgotten) once the level has loaded.
    VnNodeBase* GetPendingMusic() const { return m_pendingMusic.Get(); }
    void StartPendingMusic();
    void ForgetPendingMusic() { m_pendingMusic.Release(); }

private:
    VnAdventureGameManager& m_game;
    std::unique_ptr<VnXmlDocument> m_pPending;
    std::unique_ptr<VnXmlDocument> m_pApplying;
    VnNodeRef m_pendingMusic;
    bool m_bRecordCheckpoints = false;
    int m_iCheckpointCounter = 0;
    void ForgetStale(const std::string& path);

    // The paths of saved games a fresh start could not remove (remembered for the run only: the file holds them).
    std::vector<std::string> m_stale;
};
