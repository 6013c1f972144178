// The audio instance as the audio manager and the voices see it: its place
// in the manager's playing list, the values its voice sends, and the steps
// the audio thread runs on it. The instance behaviour (triggering, lead-in and
// lead-out, ranges, draws) builds on these.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/VnSoundVoice.h"
#include "core/memory/VnSpinLock.h"
#include "core/scene/VnSgTransformNode.h"

// Instance states ("Vn_SgAn_" names).
enum VnSgAudioState : uint32_t
{
    Vn_SgAn_WaitingToPlay = 0,
    Vn_SgAn_LeadIn = 1,
    Vn_SgAn_Playing = 2,
    Vn_SgAn_LeadOut = 3,
    Vn_SgAn_Stopped = 4,
};

class VnSgAudioNode : public VnSgTransformNode
{
public:
    VnSgAudioNode();
    ~VnSgAudioNode() override;

    // One pass of the audio thread: the voice streams and sends its values;
    // a voice whose sound ended leaves the instance stopped.
    virtual void UpdatePlaying();
    virtual void Pause();
    virtual void Resume();
    // Stops the voice and leaves the playing list; 1 when it was playing.
    virtual int Stop();
    virtual int IsPaused() const { return m_uiPaused.load() ? 1 : 0; }
    // The definition's "IgnorePause": it keeps playing while the game is paused.
    virtual int IgnoresPause() const { return m_uiIgnorePause; }

    // Starts the voice (made when missing) through the audio manager; 1 on success.
    int PlayVoice(int i3D);

    // --- playing-list membership (the manager's lock guards the links) ---
    VnSgAudioNode* m_pPlayNext = nullptr;
    VnSgAudioNode* m_pPlayPrev = nullptr;
    std::atomic<uint32_t> m_uiInPlayingList{0};

    std::atomic<uint32_t> m_uiState{Vn_SgAn_WaitingToPlay};
    std::atomic<uint32_t> m_uiUpdateStamp{0};
    std::atomic<float> m_fVolumeMul{1.0f}; // "VolumeMul": the play queue's weight
    uint32_t m_uiIgnorePause = 0;
    uint32_t m_uiCategory = 0;            // the definition's "Category"
    std::atomic<float> m_fPitchMul{1.0f}; // "PitchMul": the drawn pitch factor
    VnSoundVoiceDefinition m_definition;
    VnSoundVoiceSource m_source;
    std::unique_ptr<SoundVoice> m_pVoice;
    // The instance's own lock: the main and audio threads both drive the voice.
    VnSpinLockWord m_uiVoiceLock{0};

private:
    std::atomic<uint32_t> m_uiPaused{0};
};
