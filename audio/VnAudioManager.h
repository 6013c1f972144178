// The audio manager: sixteen named categories with volumes, user volumes, a
// master volume and timed category fades; the list of playing audio
// instances that its own "Audio" thread advances about sixty times a second;
// one play queue; the listener fed from a scene node; and, in VnAudioManager,
// the sound device, the reading of sound files into definitions and the voices.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "anim/VnPlayQueue.h"
#include "audio/VnSoundVoice.h"
#include "core/containers/VnString.h"
#include "core/maths/VnMatrix44.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h" // the play queue holds counted scene nodes
#include "core/seams/VnAudioListenerServices.h"
#include "host/sound/VnHostSound.h"
#include "platform/threads/VnThread.h"

class VnDefAudioNode;
class VnSgAudioNode;
class VnSgTransformNode;
class VnAudioManagerBase;
class VnHostSoundDevice;

enum VnAudioCategory : uint32_t
{
    VN_AUDIO_CAT_DEFAULT = 0,
    VN_AUDIO_CAT_MUSIC = 1,
    VN_AUDIO_CAT_SFX = 2,
    VN_AUDIO_CAT_SPEECH = 3,
    VN_AUDIO_CAT_AMBIENCE = 4,
    VN_AUDIO_CAT_UI = 5,
    VN_AUDIO_CAT_MUSICQUEUE = 6,
    VN_AUDIO_CAT_COUNT = 16,
};

enum VnAudioUserVolume : uint32_t
{
    VN_AUDIO_USER_VOL_ALL = 0,
    VN_AUDIO_USER_VOL_MUSIC = 1,
    VN_AUDIO_USER_VOL_SFX = 2,
    VN_AUDIO_USER_VOL_VOICE = 3,
};

inline constexpr int32_t VN_AUDIO_MANAGER_PRIORITY = -900;

// What the audio thread reads of the game's clock. The default reads the
// clock manager; tests give their own.
class VnAudioClock
{
public:
    virtual ~VnAudioClock() = default;
    // Clock time in seconds.
    virtual double Now() = 0;
    virtual bool IsPaused() = 0;
    // The window is inactive or the game asked for a pause.
    virtual bool IsSuspended() = 0;
    // The clock's frame number (the listener is sent once a frame).
    virtual uint32_t GetFrame() = 0;
    // The clock's scaled frame time, for the play queue.
    virtual float GetFrameTime() = 0;
};

// A listener: the base one has no device and does nothing.
class AudioListener
{
public:
    virtual ~AudioListener() = default;
    virtual void Update(VnAudioManagerBase& manager);

    VnTNodeRef<VnSgTransformNode> m_node;
    int32_t m_iLastFrame = -1;
};

// The device's listener: sends the node's position and orientation once a clock frame.
class VnAudioDeviceListener : public AudioListener
{
public:
    explicit VnAudioDeviceListener(VnHostSoundDevice* pDevice);
    void Update(VnAudioManagerBase& manager) override;

    VnHostSoundDevice* m_pDevice;
    VnHost3DListener m_parameters;
};

// The queue's entries weigh audio instances by their "VolumeMul".
class VnAudioPlayQueueEntry : public VnPlayQueueEntry
{
public:
    void ApplyWeight() override;
};

class VnAudioPlayQueue : public VnPlayQueue
{
public:
    void Push(VnSgNode* pNode, uint32_t uiBehaviour, float fFadeIn, float fFadeOut, float fDuration) override;

protected:
    VnPlayQueueEntry* NewEntry() override { return new VnAudioPlayQueueEntry(); }
};

// While open it is the window manager's audio listener seam: the listener follows the camera of the player's view.
class VnAudioManagerBase : public VnManagerBase, public VnAudioListenerServices
{
    VN_DECLARE_ABSTRACT_TYPE(VnAudioManagerBase)

public:
    // The listener takes its position and orientation from the camera node (a transform node; others: none).
    void SetListenerCamera(VnNodeBase* pCamera) override;
    VnAudioManagerBase();
    ~VnAudioManagerBase() override;

    // --- manager operations ---
    int Open() override;
    void Cleanup() override;
    int Reset() override;
    // The overlay of the categories and of every playing sound.
    void DebugRender() override;
    void Update() override;
    void LateUpdate() override;
    // The audio thread's loop.
    void RunJob(void* pContext) override;

    // --- own operations ---
    virtual void AddPlayingNode(VnSgAudioNode* pNode);
    virtual void RemovePlayingNode(VnSgAudioNode* pNode);
    virtual void PauseAllPlaying();
    virtual void ResumeAllPlaying();
    virtual void StopAllPlaying();
    virtual int SilenceCategories();
    virtual void FadeCategories(uint32_t uiFadeIn, float fSeconds, uint32_t uiHold, uint32_t uiMask);
    virtual void SetNonSpeechScale(float fScale) { m_fNonSpeechScale.store(fScale); }
    virtual void AudioPassHook() {}
    virtual void SetMasterVolume(float f) { m_fMasterVolume.store(f); }
    virtual float GetMasterVolume() const { return m_fMasterVolume.load(); }
    virtual void SetCategoryUserVolume(uint32_t k, uint8_t g);
    virtual void SetUserVolume(uint32_t g, float fVolume);
    virtual void SetCategoryVolume(uint32_t k, float fVolume);
    virtual void SetCategoryMuted(uint32_t k, uint32_t uiFlag);
    virtual void SetAllCategoriesMuted(uint32_t uiFlag);
    virtual float GetCategoryUserVolume(uint32_t k) const;
    virtual float GetCategoryOutput(uint32_t k) const;
    virtual float GetCategoryVolume(uint32_t k) const;
    // The name of a category; "DEFAULT" for a number outside 0..15.
    virtual const char* GetCategoryName(uint32_t k) const;
    virtual int32_t GetCategoryIndex(const char* pcName) const;
    virtual void SetCategoryVolumes(const float* pfVolumes);
    // Copies the 16 set volumes out (the audio thread reads them while the game sets them).
    virtual void GetCategoryVolumes(float* pfOut) const;
    virtual void SetListenerNode(VnSgTransformNode* pNode);
    virtual int HasListenerNode() const;
    virtual AudioListener* CreateListener();
    virtual AudioListener* GetListener() const { return m_pListener; }
    // Reads a definition's sound file; the base reads nothing.
    virtual int LoadSoundData(struct VnSoundVoiceDefinition&) { return 0; }

    uint32_t GetFrameCounter() const { return m_uiFrameCounter.load(); }

    // --- playing sounds without placing a node ---
    // A new definition registered with the manager, named "AudioDef%d" by its counter.
    VnTNodeRef<VnDefAudioNode> CreateAudioDef();
    // The same for a definition made elsewhere (a loader's, on its own thread):
    // named by the counter and listed, on the thread that owns the lists.
    void RegisterAudioDef(VnDefAudioNode& definition);
    // Reuses an idle instance the manager made for the definition (or makes
    // one), places it at the position (three floats; null is the origin) and
    // triggers it.
    VnSgAudioNode* PlaySound(VnDefAudioNode* pDefinition, const float* pfPosition);
    // The same instance, handed to the play queue instead of triggered;
    // FLUSH stops everything queued and gives null.
    VnSgAudioNode* PlaySoundQueued(VnDefAudioNode* pDefinition, const float* pfPosition, uint32_t uiQueue,
                                   uint32_t uiBehaviour, float fFadeIn, float fFadeOut, float fDuration);
    VnSgAudioNode* PlaySoundByName(VnString name, const float* pfPosition);
    // Queues other than 0 do not exist: they are refused (0).
    int StopQueue(uint32_t uiQueue, int iFade, float fFadeTime);
    VnSgAudioNode* GetLastQueuedSound(uint32_t uiQueue);
    // Stops the manager's own instances and lets them go.
    void StopAllSounds();
    int GetVoiceListCount() const { return m_voiceList.GetCount(); }

    // --- the audio thread's steps, public for tests that drive passes themselves ---
    // One pass: clock, playing instances, categories.
    void RunPass();
    void UpdateClock();
    void UpdatePlayingNodes();
    void UpdateCategories();
    // Stops instances under a parent that were not refreshed this frame.
    void StopStaleNodes();

    void SetClock(VnAudioClock* pClock) { m_pClock = pClock; }
    VnAudioClock* GetClock();
    // Runs passes on a thread of its own from Open (off: tests drive RunPass).
    void SetThreadEnabled(bool bOn) { m_bThreadEnabled = bOn; }
    bool IsThreadRunning() const { return m_thread.HasThread(); }

    VnAudioPlayQueue& GetPlayQueue() { return m_playQueue; }
    uint32_t GetPlayingCount() const { return m_uiPlayingCount.load(); }
    VnSgAudioNode* GetFirstPlaying() const { return m_pPlayingHead; }
    VnSpinLockWord& GetPlayingLock() { return m_uiPlayingLock; }
    float GetCurrentVolume(uint32_t k) const { return m_afCurrentVolume[k & 15].load(); }
    float GetOutputVolume(uint32_t k) const { return m_afOutputVolume[k & 15].load(); }
    float GetSetVolume(uint32_t k) const { return m_afSetVolume[k & 15].load(); }
    float GetAudioTimeStep() const { return m_fAudioTimeStep.load(); }
    bool IsFadeActive() const { return m_uiFadeActive.load() != 0; }
    float GetFadeElapsed() const { return m_fFadeElapsed.load(); }
    float GetFadeDuration() const { return m_fFadeDuration.load(); }
    uint32_t GetFadeMask() const { return m_uiFadeMask.load(); }
    uint32_t GetFadeHold() const { return m_uiFadeHold.load(); }
    // The listener's frame as last published, copied whole: the audio thread reads it while
    // the main thread publishes the next one, and never sees half of each.
    VnMatrix44 GetListenerMatrix() const;
    // The listener's world position (x, y, z), fourth word 0.
    VnVector4 GetListenerPosition() const;
    void SetListenerFrame(const VnMatrix44& world, const float* pfPosition);
    uint32_t TakeInstanceKey() { return m_uiInstanceKey++; }
    uint32_t m_bDSoundLocDeferOn = 1;
    uint32_t m_bDSoundLocForceSoftwareOn = 0;

    // The singleton of the type registry.
    inline static VnManagerBase* ms_pInstance = nullptr;
    static VnAudioManagerBase* GetInstance();

protected:
    // The play calls' instance of the definition, placed at the position.
    VnSgAudioNode* PlaceInstance(VnDefAudioNode* pDefinition, const float* pfPosition);
    // Counted references to the playing instances, taken under the list lock,
    // so that a walk never holds an instance the other thread freed. An audio pass's walk
    // also marks each instance held until its step is done (VnSgAudioNode::HeldByAudioPass).
    void SnapshotPlaying(std::vector<VnNodeRef>& out, bool bPassHolds = false);

    std::atomic<float> m_fMasterVolume{1.0f};
    std::atomic<float> m_fFadeDuration{0.0f};
    std::atomic<float> m_fFadeElapsed{0.0f};
    std::atomic<float> m_afUserVolume[4];
    std::atomic<float> m_afCurrentVolume[16];
    std::atomic<float> m_afOutputVolume[16];
    std::atomic<float> m_afSetVolume[16];
    std::atomic<uint8_t> m_auiUserGroup[16];
    std::atomic<uint32_t> m_uiFadeActive{0};
    std::atomic<uint32_t> m_uiFadeHold{0};
    std::atomic<uint32_t> m_uiFadeDirection{1};
    std::atomic<uint32_t> m_auiMuted[16];
    std::atomic<uint32_t> m_uiFadeMask{0xFFFF};
    std::atomic<float> m_fNonSpeechScale{1.0f};
    VnSgAudioNode* m_pPlayingHead = nullptr;
    VnSgAudioNode* m_pPlayingTail = nullptr;
    std::atomic<uint32_t> m_uiPlayingCount{0};
    VnSpinLockWord m_uiPlayingLock{0};
    class AudioThread : public VnThread
    {
    public:
        // A thread stopped once runs again after the next Open.
        void Rearm() { m_uiKeepRunning.store(1); }
    };
    AudioThread m_thread;
    mutable VnSpinLockWord m_uiListenerLock{0}; // guards the two below
    VnMatrix44 m_listenerMatrix = VnMatrix44::MakeIdentity();
    float m_afListenerPosition[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::atomic<float> m_fAudioTimeStep{0.0f};
    double m_dAudioTime = 0.0;
    std::vector<std::unique_ptr<AudioListener>> m_aListeners;
    AudioListener* m_pListener = nullptr;
    VnNodeRefList m_voiceList;
    uint32_t m_uiInstanceKey = 1;
    uint32_t m_uiAudioDefCounter = 0;
    VnAudioPlayQueue m_playQueue;
    std::atomic<uint32_t> m_uiFrameCounter{0};
    std::mutex m_fadeLock; // FadeCategories and the audio thread's fade step
    VnAudioClock* m_pClock = nullptr;
    std::unique_ptr<VnAudioClock> m_pDefaultClock;
    bool m_bThreadEnabled = true;
    std::vector<VnNodeRef> m_walk;
};

class VnAudioManager : public VnAudioManagerBase
{
    VN_DECLARE_TYPE(VnAudioManager)

public:
    VnAudioManager();
    ~VnAudioManager() override;

    // Opens the base, then the sound device (SDL output; a virtual one when
    // VN_SOUND_DEVICE=virtual); without a device the manager is disabled.
    // The property list with the live test volumes, and the "Audio Menu".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Open() override;
    int Close() override;
    AudioListener* CreateListener() override;
    // Reads "AudioFilename" of the definition into it (sizes, format, and the
    // whole sound unless it is streamed). A sound that is missing, damaged or
    // cannot get its memory is refused (0) and the definition keeps what it had.
    int LoadSoundData(VnSoundVoiceDefinition& definition) override;
    // The large-hall reverb on the output; nothing in the game calls it.
    virtual int EnableReverb();

    // Tests open the manager on a device of their own (before Open).
    void UseDevice(std::unique_ptr<VnHostSoundDevice> device) { m_pDevice = std::move(device); }
    VnHostSoundDevice* GetDevice() const { return m_pDevice.get(); }
    bool IsEnabled() const { return (GetBaseFlags() & VN_BF_ENABLED) != 0; }
    // The settings every voice's buffer is made with.
    VnSoundBufferSettings GetBufferSettings() const;

    static VnAudioManager* GetDeviceManager();

private:
    int ReadSoundData(VnSoundVoiceDefinition& definition);
    std::unique_ptr<VnHostSoundDevice> m_pDevice;
    uint32_t m_uiReverb = 0;
};
