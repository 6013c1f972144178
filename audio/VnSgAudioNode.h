// The audio instance: one sound in the scene graph. It waits for its trigger
// conditions and its delay, starts its definition's sound through a voice,
// fades in, plays, loops or restarts, fades out and stops. The main thread
// runs Update, Trigger and the commands; the audio manager's "Audio" thread
// runs UpdatePlaying for every instance in its playing list.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/VnSoundVoice.h"
#include "core/memory/VnSpinLock.h"
#include "core/scene/VnSgTransformNode.h"

class VnDefAudioNode;
struct VnAudioDefData;

// Instance states ("Vn_SgAn_" names; the editor's choice names).
enum VnSgAudioState : uint32_t
{
    Vn_SgAn_Suspended = 0,
    Vn_SgAn_WaitingToPlay = 1,
    Vn_SgAn_SetDelay = 2,
    Vn_SgAn_Initialise = 3,
    Vn_SgAn_TriggerCoinditionsNotMet = 4,
    Vn_SgAn_WaitingForDelay = 5,
    Vn_SgAn_LeadIn = 6,
    Vn_SgAn_LeadOut = 7,
    Vn_SgAn_Playing = 8,
    Vn_SgAn_Recalculate = 9,
    Vn_SgAn_Kill = 10,
    Vn_SgAn_Inactive = 11,
    Vn_SgAn_WaitingForAnimTrigger = 12,
};

// The scalar component of an animator channel record that starts (non-zero) and stops (zero)
// an instance driven by that channel; its bit in the record's mask says it was keyed this frame.
inline constexpr uint32_t VN_AUDIO_TRIGGER_COMPONENT = 17;

// Bits of the instance's "m_uiFlags".
enum VnAudioNodeFlags : uint32_t
{
    VN_ANF_IS_INITIALISED = 1u << 0,
    VN_ANF_IS_ON_FIRST_PLAY = 1u << 1,
    VN_ANF_IS_PAUSED = 1u << 2,
    VN_ANF_IS_PLAYING = 1u << 3,
    VN_ANF_IS_LOADED = 1u << 6,
    VN_ANF_INIT_DELAY_FROM_DEF = 1u << 7,
    VN_ANF_INHERIT_VOLUME = 1u << 8,
    VN_ANF_INHERIT_PITCH = 1u << 9,
    VN_ANF_INHERIT_PAN = 1u << 10,
    VN_ANF_VOLUME_FROM_DEF_RANGE = 1u << 11,
    VN_ANF_PAN_FROM_DEF_RANGE = 1u << 12,
    VN_ANF_PITCH_FROM_DEF_RANGE = 1u << 13,
    VN_ANF_DELAY_FROM_DEF_RANGE = 1u << 14,
    VN_ANF_AUTO_RETRIGGER = 1u << 15,
    VN_ANF_RESET_LIMIT_WHEN_INACTIVE = 1u << 16,
    VN_ANF_LEAD_OUT_REQUESTED = 1u << 19,
};

inline constexpr uint32_t VN_ANF_START = VN_ANF_IS_ON_FIRST_PLAY | VN_ANF_RESET_LIMIT_WHEN_INACTIVE;
// Base flag bit: a reached trigger limit waits for the conditions to fail.
inline constexpr uint32_t VN_BF_AUDIO_LIMIT_REACHED = 1u << 29;
// Squared distances below this count as no distance.
inline constexpr double VN_AUDIO_TINY_DISTANCE_SQ = 1.4210855e-14;

// The instance's plain runtime values ("Current..." and the multipliers
// whose values the voice does not read itself).
struct VnAudioNodeRuntime
{
    // Read by either thread without the voice lock (Play, Trigger, the audio walk);
    // every change is one atomic step, so no bit set by one thread is lost to the other.
    std::atomic<uint32_t> m_uiFlags{VN_ANF_START};
    uint32_t m_uiInactiveCounter = 0;
    float m_fCurrentTriggerDelay = 0.0f;
    float m_fCurrentLeadTime = 0.0f;
    float m_fCurrentLeadInTime = 0.0f;
    float m_fCurrentLeadOutTime = 0.0f;
    float m_fPanBias = 0.0f;
    float m_fLeadLevel = 1.0f;
    float m_fDistanceGain = 1.0f;
    float m_fMinDistMul = 1.0f;
    float m_fMaxDistMul = 1.0f;
    float m_fLeadInMul = 1.0f;
    float m_fLeadOutMul = 1.0f;
    float m_fPitchBase = 0.0f;
    float m_fPanBase = 0.0f;
    float m_fVolumeBase = 0.0f;
    uint32_t m_uiCurrentTriggerCount = 0;
    uint32_t m_uiTriggerLimit = 0;

    bool Has(uint32_t uiBit) const { return (m_uiFlags.load(std::memory_order_relaxed) & uiBit) != 0; }
};

// The subtitle command of a speech sound: "VnSidCommand::ID||SECONDS" when the
// file name holds "SID_" (any case) followed by the line's number; false otherwise.
bool VnAudioSpeechIdText(const char* pcFileName, float fDuration, VnString& out);

// The shared random sequence of the audio draws: (value mod 1000) / 1000.
float VnAudioRandomDraw();
void VnAudioSeedRandom(uint32_t uiSeed);

class VnSgAudioNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgAudioNode)

public:
    VnSgAudioNode();
    ~VnSgAudioNode() override;

    // --- node operations ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int Unlink(int iRecursive, int iFlag) override;
    int ReadAttributes(VnAttribute* pElement) override;
    int Reset() override;
    void DebugRender() override;
    void Update() override;
    void OnTransformUpdated() override;
    int Trigger() override;
    int StopTrigger() override;
    void StopPlayback() override { StopPlaybackResult(); }
    int GetBounds(VnAabb& box) override;

    // --- own operations ---
    virtual int CreateVoice();
    // 1 when stopped or a lead-out began, 0 when it was not playing.
    virtual int Stop();
    virtual int Pause();
    virtual int Resume();
    virtual int Play(int iRestart);
    virtual int IsPaused() const { return m_uiPaused.load() ? 1 : 0; }
    // The definition's "IgnorePause" is 1: it keeps playing while the game is paused.
    virtual int IgnoresPause() const;
    int StopPlaybackResult();

    // One pass of the audio thread.
    virtual void UpdatePlaying();

    // --- parameter computations ---
    void ResetFromDefinition(const VnAudioDefData& d);
    void ChooseRandomValues(const VnAudioDefData& d);
    void ComputeCurrentValues(const VnMatrix44& world, const VnAudioDefData& d, VnSgNode* pParent);
    int TriggerConditionsHold();
    int StartConditionsHold();
    int StopConditionsHold();

    VnDefAudioNode* GetAudioDefinition() const;
    uint32_t GetState() const { return m_uiState.load(); }
    uint32_t GetFlags() const { return m_runtime.m_uiFlags.load(); }
    bool InPlayingList() const;
    // An audio pass took the node in its walk and has not finished its step: the pass may
    // still compute it (its place, its values, its voice) after it left the playing list.
    bool HeldByAudioPass() const { return m_uiPassHolds.load() != 0; }
    // Neither playing nor held by a pass: the main thread may move and start it again.
    bool FreeForReuse() const { return !InPlayingList() && !HeldByAudioPass(); }

    // Starts the voice (made when missing) through the audio manager, with no
    // definition's rules: 1 on success.
    int PlayVoice(int i3D);

    // --- playing-list membership (the manager's lock guards the links) ---
    VnSgAudioNode* m_pPlayNext = nullptr;
    VnSgAudioNode* m_pPlayPrev = nullptr;
    std::atomic<uint32_t> m_uiInPlayingList{0};
    // Walks of the audio passes that hold the node (taken under the list lock).
    std::atomic<uint32_t> m_uiPassHolds{0};

    VnAudioNodeRuntime m_runtime;
    std::atomic<uint32_t> m_uiState{Vn_SgAn_WaitingToPlay}; // "CurrentState"
    std::atomic<uint32_t> m_uiUpdateStamp{0};
    std::atomic<float> m_fVolumeMul{1.0f}; // "VolumeMul": the play queue's weight
    uint32_t m_uiIgnorePause = 0;          // without a definition
    uint32_t m_uiCategory = 0;             // the definition's "Category"
    std::atomic<float> m_fPitchMul{1.0f};  // "PitchMul"
    // The sound of an instance made without a definition.
    VnSoundVoiceDefinition m_definition;
    // "CurrentVolume", "CurrentPan", "CurrentPitch", "CurrentMinDist", "CurrentMaxDist".
    VnSoundVoiceSource m_source;
    std::unique_ptr<SoundVoice> m_pVoice;
    float m_afMotion[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_afWorldPosition[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The instance's own lock: the main and audio threads both drive the voice.
    VnSpinLockWord m_uiVoiceLock{0};

private:
    // Immediate stop: the voice stops and the instance leaves the playing list.
    int StopNow();
    void AnimatorChannelStep();
    void SendSpeechId();
    std::atomic<uint32_t> m_uiPaused{0};
};
