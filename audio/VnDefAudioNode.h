// Audio definitions: VnDefAudioNode (class id VAUD) is the authored sound,
// what its file holds once read, and the maker of its VnSgAudioNode
// instances; VnDefAudioHeader (class id VAUH) is the chunk record a
// definition is built from.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/VnSoundVoice.h"
#include "core/maths/VnMatrix44.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/scene/VnDefTransformNode.h"

// Bits of the definition's "m_uiFlags".
enum VnAudioDefFlags : uint32_t
{
    VN_ADF_CHANNELS_MASK = 0x7u,
    VN_ADF_LOADED = 1u << 3,
    VN_ADF_PLAY_3D = 1u << 4,
    VN_ADF_ATTENUATE_3D = 1u << 5,
    VN_ADF_PLAY_LOOPED = 1u << 6,
    VN_ADF_STREAMING = 1u << 7,
    VN_ADF_TRIGGER_IN_RANGE = 1u << 8,
    VN_ADF_TRIGGER_IN_PARENT_VOLUME = 1u << 9,
    VN_ADF_STOP_NOT_IN_PARENT_VOLUME = 1u << 10,
    VN_ADF_STOP_OUT_OF_RANGE = 1u << 11,
    VN_ADF_USE_INITIAL_DELAY = 1u << 12,
    VN_ADF_FLUSH_QUEUE = 1u << 13,
};

// Stored object size of VnDefAudioHeader in binary node files (docs/formats.md, "Audio").
inline constexpr uint32_t VN_DEF_AUDIO_HEADER_IMAGE_SIZE = 176;

// The authored and measured parameters; every field is the attribute of its name.
struct VnAudioDefData
{
    uint32_t m_uiFlags = 0;
    uint32_t m_uiSize = 0;
    float m_fDuration = 0.0f;
    float m_fPitch = 44100.0f;
    float m_fVolume = 1.0f;
    float m_fPan = 0.0f;
    float m_fMinRadius = 1.0f;
    float m_fMaxRadius = 10.0f;
    uint32_t m_uiCategory = 0;
    uint32_t m_uiPriority = 0;
    uint32_t m_uiPlayList = 0;
    float m_fMinPitch = 0.0f;
    float m_fMaxPitch = 0.0f;
    float m_fMinVolume = 0.0f;
    float m_fMaxVolume = 0.0f;
    float m_fLeftPan = 0.0f;
    float m_fRightPan = 0.0f;
    float m_fLeadInTime = 0.0f;
    float m_fLeadOutTime = 0.0f;
    float m_fMinInitialDelay = 0.0f;
    float m_fMaxInitialDelay = 0.0f;
    float m_fMinRepeatDelay = 0.0f;
    float m_fMaxRepeatDelay = 0.0f;
    float m_fRangeTolerance = 0.1f;
    uint32_t m_uiIgnorePause = 0;

    uint32_t GetChannels() const { return m_uiFlags & VN_ADF_CHANNELS_MASK; }
    bool Has(uint32_t uiBit) const { return (m_uiFlags & uiBit) != 0; }
};

class VnDefAudioNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefAudioNode)

public:
    VnDefAudioNode();
    ~VnDefAudioNode() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Precache(void* pArgument) override;
    // Reads the attributes, then the sound; the result of the read.
    int ReadAttributes(VnAttribute* pElement) override;
    int OnLoaded() override;
    void OnChanged(VnNodeBase* pSource) override;
    // Node command 8 reads the sound again under its name; nothing else acts.
    void OnMessage(VnMessage& message) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
    // A copy of pcName becomes the file name (null keeps it), then the sound is read.
    virtual void SetAudioFilename(const char* pcName);

    void AllocateSoundData(uint32_t uiSize, uint32_t uiAlignment);
    void FreeSoundData();
    // Has the audio manager read the file; 1 when it could.
    int LoadSoundData();
    // A positional voice is kept for mono sounds only.
    void ApplyMonoRule();
    // The flags the voices read follow the authored ones.
    void SyncVoiceDefinition();

    const VnString& GetAudioFilename() const { return m_fileName; }
    // The sound the voices are made from now (taken under the lock). A voice keeps the one
    // it was made from: a new file read never rewrites a sound that plays.
    std::shared_ptr<VnSoundVoiceDefinition> GetVoiceDefinition() const;
    // A copy of the parameters taken under the lock: what the audio thread reads while the
    // main thread may read the file or the attributes again.
    VnAudioDefData GetData() const;
    // "IgnorePause" written while instances may play: under the lock that GetData takes.
    void SetIgnorePause(uint32_t ui);

    // Written on the main thread (or before the definition is listed anywhere); the
    // definition's own writes while instances may play take the lock.
    VnAudioDefData m_data;
    VnString m_fileName; // "AudioFilename"

private:
    // Guards m_data against the definition's own rewrites, and the pointer m_voice.
    mutable VnSpinLockWord m_uiDataLock{0};
    // What the voices read: the format and, for a sound held in memory, its PCM.
    std::shared_ptr<VnSoundVoiceDefinition> m_voice;
};

class VnDefAudioHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefAudioHeader)

public:
    VnDefAudioHeader() = default;
    int CreateDefNode() override;

    uint32_t m_uiInheritTransform = 1;
    VnMatrix44 m_LocalMatrix = VnMatrix44::MakeIdentity();
    int32_t m_iAnimatorChannel = -1;
};

// Registers the binary node files' decoder of "VAUH" audio headers.
void VnRegisterAudioHeaderDecoder();
