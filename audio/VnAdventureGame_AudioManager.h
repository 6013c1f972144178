// The game's sound bank: a fixed set of 77 front-end and mini-game sounds,
// loaded once by a job on the file manager's loader thread and then played by
// index (the callers pass the numbers of the table). The game manager holds
// it as a member; its definitions are registered with the audio manager under
// the sound names, so playing by name finds them too. The job only reads the
// sounds into definitions of its own: the main thread searches and plays the
// audio manager's definitions during its frames, so the first poll or update
// that sees the job done names and lists them and makes their instances. The
// job lives in the bank: the bank keeps the job's request, so that it never
// queues the job twice and never goes (or unloads) while the loader thread may
// still run it.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/object/VnNodeRef.h"
#include "platform/files/VnFileManagerBase.h"

class VnAdventureGame_AudioManager;
class VnDefAudioNode;
class VnNodeBase;
class VnSgAudioNode;

inline constexpr uint32_t VN_SOUND_BANK_SLOTS = 78;

// One row of the bank's table.
struct VnSoundBankRow
{
    const char* pcName;
    const char* pcFolder;   // under "Data\Common\Audio\"
    const char* pcFileName; // null: the name followed by ".wav"
    uint32_t uiStreaming;
    uint32_t uiLooped;
    uint32_t uiCategory;
    float fLeadIn;        // negative: the definition's default
    float fLeadOut;       // negative: the definition's default
    int32_t iIgnorePause; // negative: the definition's default
    uint32_t uiAutoRetrigger;
};

// The row of a sound index (1 to 77), or null.
const VnSoundBankRow* VnGetSoundBankRow(uint32_t uiIndex);

class VnAdventureGame_AudioLoadJob : public VnUserAsyncFileJob
{
public:
    void Run() override;

    VnAdventureGame_AudioManager* m_pData = nullptr;
    std::atomic<uint32_t> m_bDone{0};
    // The definitions read, by sound index: the loader thread's until it sets
    // the done flag, then the main thread's, which takes them over.
    VnNodeRef m_aRead[VN_SOUND_BANK_SLOTS];
};

class VnAdventureGame_AudioManager
{
public:
    VnAdventureGame_AudioManager() = default;
    virtual ~VnAdventureGame_AudioManager();
    VnAdventureGame_AudioManager(const VnAdventureGame_AudioManager&) = delete;
    VnAdventureGame_AudioManager& operator=(const VnAdventureGame_AudioManager&) = delete;

    // Queues the load job with the file manager (the application's when none is
    // given). Refused while the job is queued or running, and once it has run
    // until Unload: the first load ends for every caller that polls.
    void Load(VnFileManagerBase* pFiles = nullptr);
    // The job's done flag; the first call that sees it marks the bank loaded.
    uint32_t PollLoaded();
    // Plays a sound through the audio manager's own instance; null before the
    // bank is loaded, for an empty or unknown index, or, without overlap,
    // while the sound still plays.
    VnSgAudioNode* PlaySound(uint32_t uiIndex, uint32_t uiAllowOverlap);
    // Withdraws a load still queued, or waits for one the loader thread runs,
    // then releases the sounds (the destructor does the same).
    void Unload();
    virtual void Update();

    uint32_t GetState() const { return m_iState; }
    VnDefAudioNode* GetDefinition(uint32_t uiIndex) const;
    VnSgAudioNode* GetInstance(uint32_t uiIndex) const;
    VnAdventureGame_AudioLoadJob& GetLoadJob() { return m_LoadJob; }

    // What the screens ask of the instances they started: the bank entry an
    // instance came from (-1 for a node that is no bank sound), whether it plays,
    // and stopping, pausing and resuming it. Nodes that are no sound instance are left alone.
    int GetEntryOf(VnNodeBase* pInstance) const;
    static bool IsPlaying(VnNodeBase* pInstance);
    static void Stop(VnNodeBase* pInstance);
    static void Pause(VnNodeBase* pInstance);
    static void Resume(VnNodeBase* pInstance);

private:
    friend class VnAdventureGame_AudioLoadJob;

    // After it, the loader thread no longer runs or will run the job.
    void WithdrawLoad();
    // On the main thread, once the job is seen done: its definitions named,
    // listed with the audio manager and given their instances; the bank is loaded.
    void TakeLoad();

    VnNodeRef m_Definitions[VN_SOUND_BANK_SLOTS];
    VnNodeRef m_Instances[VN_SOUND_BANK_SLOTS];
    VnAdventureGame_AudioLoadJob m_LoadJob;
    VnNodeRef m_loadRequest; // the job's request while it may still run
    uint32_t m_bLoaded = 0;
    uint32_t m_iState = 0;
};
