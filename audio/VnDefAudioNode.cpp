/*
 * Keeps an authored sound and the audio data read for it apart: m_data holds the parameters,
 * m_voice the shared sound that voices play. A file name arrives through the attributes, a message
 * or SetAudioFilename; LoadSoundData has the audio manager fill a fresh sound, swaps it in and
 * copies the measured values back into m_data. CreateInstance then hands that sound and the
 * parameters to a new scene instance. The swap and the copies made for other threads take
 * m_uiDataLock, while file reading stays outside it. The chunk header at the end decodes its
 * stored image and builds a definition from it.
 */
#include "audio/VnDefAudioNode.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>

#include "audio/VnAudioAttributeRows.h"
#include "audio/VnAudioManager.h"
#include "audio/VnSgAudioNode.h"
#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefInstanceOf.h"

namespace
{
// The index in this table is the stored category value, so 2 shows as "SFX"; reordering the names
// would relabel values already stored.
const char* const s_apcCategories[16] = {"DEFAULT",    "MUSIC", "SFX",   "SPEECH", "AMBIENCE", "UI",
                                         "MUSICQUEUE", "USER0", "USER1", "USER2",  "USER3",    "USER4",
                                         "USER5",      "USER6", "USER7", "USER8"};
constexpr uint32_t VN_AUDIO_CMD_RELOAD = 8;
} // namespace

namespace
{
// What a new sound of the definition keeps of the one before: everything but the data.
void CopyFormat(const VnSoundVoiceDefinition& from, VnSoundVoiceDefinition& to)
{
    // The flag word is atomic, so it is read with an explicit load. The caller keeps the source
    // from being swapped away, by the lock or by its own shared pointer.
    to.m_uiFlags = from.m_uiFlags.load();
    to.m_uiSize = from.m_uiSize;
    to.m_fileName = from.m_fileName;
    to.m_fPitch = from.m_fPitch;
    to.m_fDuration = from.m_fDuration;
}
} // namespace

// m_voice is never null: it is filled here and afterwards only swapped with another newly made
// sound, so the methods use it without a test.
VnDefAudioNode::VnDefAudioNode() : m_voice(std::make_shared<VnSoundVoiceDefinition>()) {}

// The sound goes with the last voice that holds it.
VnDefAudioNode::~VnDefAudioNode() = default;

// The pointer is copied under the lock, so the reference is counted before a swap on another
// thread can drop the sound.
std::shared_ptr<VnSoundVoiceDefinition> VnDefAudioNode::GetVoiceDefinition() const
{
    VnSpinLockGuard lock(m_uiDataLock);
    return m_voice;
}

VnAudioDefData VnDefAudioNode::GetData() const
{
    VnSpinLockGuard lock(m_uiDataLock);
    return m_data;
}

void VnDefAudioNode::SetIgnorePause(uint32_t ui)
{
    VnSpinLockGuard lock(m_uiDataLock);
    m_data.m_uiIgnorePause = ui;
}

// This writes into the current sound instead of replacing it, so voices already holding that sound
// see the new flags. Voices on an earlier sound do not.
void VnDefAudioNode::SyncVoiceDefinition()
{
    VnSpinLockGuard lock(m_uiDataLock);
    m_voice->m_uiFlags = m_data.m_uiFlags;
}

// The rows point straight at the fields of m_data and at m_fileName, so an attribute read writes
// the definition itself; that is why ReadAttributes holds the lock. The base class adds its rows
// first, and a table that is not this type's own gets no more than those.
void VnDefAudioNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    ms_pTypeRecord->SetIcon("Icons/VnAudioNode.bmp");
    VnAudioDefData& d = m_data;
    const auto [group, add, bit, adds, bits] = VnAudioAttributeRows(pTable, &d.m_uiFlags);
    // Labels an enumerated row with 20 values: 0 shows the given word, and 1 to 19 show as their
    // own number.
    auto names = [](VnAttribute* pAttribute, const char* pcFirst) {
        if (!pAttribute) return;
        pAttribute->GetValueNames().Add(VnString(pcFirst));
        char ac[12];
        for (int i = 1; i <= 19; ++i) {
            std::snprintf(ac, sizeof(ac), "%d", i);
            pAttribute->GetValueNames().Add(VnString(ac));
        }
    };
    add("AudioFilename", VN_ATTR_PATH, &m_fileName);
    group("Information");
    // The channel count has no field of its own; the mask picks it out of the low three bits of
    // the flag word.
    pTable->AddChild(VnAttributeDesc("Channels", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_TRANSIENT | VN_ATTR_READONLY),
                                     &d.m_uiFlags, 1, 0, VN_ADF_CHANNELS_MASK));
    add("Size", VN_ATTR_UINT32 | VN_ATTR_TRANSIENT | VN_ATTR_READONLY, &d.m_uiSize);
    add("Duration", VN_ATTR_FLOAT | VN_ATTR_TRANSIENT | VN_ATTR_READONLY, &d.m_fDuration);
    bit("Loaded", 0x50005, 3);
    group("Playback flags");
    // The numbers are bit positions in m_uiFlags and must match VnAudioDefFlags: 6 is
    // VN_ADF_PLAY_LOOPED, mask 0x40.
    bits(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
         {{"PlayLooped", 6}, {"Play3D", 4}, {"Attenuate3D", 5}});
    group("Read Method");
    bit("Streaming", 0x10405, 7);
    group("Trigger Conditions");
    bits(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, {{"TriggerWhenInRange", 8},
                                                                    {"TriggerWhenInParentVolume", 9},
                                                                    {"StopIfNotInParentVolume", 10},
                                                                    {"StopWhenOutOfRange", 11}});
    // The whole word has a row too, hidden and without the transient mark that the groups of
    // single-bit rows above carry; it covers the same storage as they do.
    add("m_uiFlags", VN_ATTR_UINT32 | VN_ATTR_HIDDEN, &d.m_uiFlags);
    group("Initial Attributes");
    add("Pitch", VN_ATTR_FLOAT, &d.m_fPitch);
    add("Volume", VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10, &d.m_fVolume);
    add("Pan", VN_ATTR_FLOAT, &d.m_fPan);
    group("Grouping");
    if (VnAttribute* pCategory = add("Category", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &d.m_uiCategory))
        for (const char* pc : s_apcCategories) pCategory->GetValueNames().Add(VnString(pc));
    names(add("PlayList", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_READONLY, &d.m_uiPlayList), "None");
    names(add("Priority", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_READONLY, &d.m_uiPriority),
          "Flush PlayList And Play Immediately");
    bit("FlushQueue", 0x50405, 13);
    group("Trigger Ranges");
    adds(VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10, {{"MinRadius", &d.m_fMinRadius}, {"MaxRadius", &d.m_fMaxRadius}});
    group("Attribute Relative Range");
    adds(VN_ATTR_FLOAT | VN_ATTR_EDITOR_BIT20, {{"MinPitch", &d.m_fMinPitch},
                                                {"MaxPitch", &d.m_fMaxPitch},
                                                {"MinVolume", &d.m_fMinVolume},
                                                {"MaxVolume", &d.m_fMaxVolume},
                                                {"LeftPan", &d.m_fLeftPan},
                                                {"RightPan", &d.m_fRightPan},
                                                {"RangeTolerance", &d.m_fRangeTolerance}});
    group("Lead Fading");
    adds(VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10,
         {{"LeadInTime", &d.m_fLeadInTime}, {"LeadOutTime", &d.m_fLeadOutTime}});
    group("When paused");
    add("IgnorePause", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, &d.m_uiIgnorePause);
    group("Start Delay");
    bit("UseInitialDelay", 0x10405, 12);
    adds(VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10, {{"MinInitialDelay", &d.m_fMinInitialDelay},
                                                     {"MaxInitialDelay", &d.m_fMaxInitialDelay},
                                                     {"MinRepeatDelay", &d.m_fMinRepeatDelay},
                                                     {"MaxRepeatDelay", &d.m_fMaxRepeatDelay}});
}

// Gives the definition an empty PCM buffer once; a sound that already owns one is left alone
// whatever its size, so FreeSoundData has to come first to get another size. The alignment
// argument is not used.
void VnDefAudioNode::AllocateSoundData(uint32_t uiSize, uint32_t)
{
    if (GetVoiceDefinition()->m_pOwned) return;
    auto sound = std::make_shared<VnSoundVoiceDefinition>();
    // A size of 0 still allocates one byte, so the pointer is set and a second call returns early;
    // m_uiOwnedBytes keeps the 0.
    sound->m_pOwned.reset(new uint8_t[uiSize ? uiSize : 1]);
    sound->m_uiOwnedBytes = uiSize;
    VnSpinLockGuard lock(m_uiDataLock);
    CopyFormat(*m_voice, *sound);
    m_voice.swap(sound); // the old one is let go once the lock is released
}

// Swaps in a sound with the same format but no PCM. Voices that hold the old one keep its data
// until they let go, and m_data is not touched.
void VnDefAudioNode::FreeSoundData()
{
    auto sound = std::make_shared<VnSoundVoiceDefinition>();
    VnSpinLockGuard lock(m_uiDataLock);
    CopyFormat(*m_voice, *sound);
    m_voice.swap(sound); // the old one is let go once the lock is released
}

// Returns 1 only when the manager read the file. The channel and streaming bits then come from the
// file and the other flags stay authored: flags 0x51 (looped, 3D, one channel) with a plain stereo
// file become 0x52, and ApplyMonoRule makes that 0x42. Without a manager, or when memory runs out
// while the new sound is prepared, the old sound stays in place.
int VnDefAudioNode::LoadSoundData()
{
    VnAudioManagerBase* pManager = VnAudioManagerBase::GetInstance();
    if (!pManager) return 0;
    // The file is read into a new sound, which then takes the place of the old one: a voice
    // playing the old one keeps it whole, on whichever thread it plays.
    std::shared_ptr<VnSoundVoiceDefinition> sound;
    try {
        sound = std::make_shared<VnSoundVoiceDefinition>();
        CopyFormat(*GetVoiceDefinition(), *sound);
        sound->m_fileName = m_fileName;
    } catch (const std::bad_alloc&) {
        VnLog("Audio: sound \"%s\": not enough memory to load it; refused.", m_fileName.GetCStr());
        return 0;
    }
    // The authored flags replace those just copied from the old sound, which may be out of date
    // when the attributes were read again.
    sound->m_uiFlags = m_data.m_uiFlags;
    // The read runs before the lock is taken: it can last long, and GetData on the audio thread
    // would spin for all that time. The new sound is still private to this call.
    const int iRead = pManager->LoadSoundData(*sound);
    VnSpinLockGuard lock(m_uiDataLock);
    // A file that cannot be read still names the sound: voices made from now on look for it
    // (and stay silent), and the format fields stay as they were.
    m_voice.swap(sound); // the old one is let go once the lock is released
    if (!iRead) return 0;
    // What the file told: the channel count (and a module's streaming), size, length and rate.
    m_data.m_uiFlags = (m_data.m_uiFlags & ~(VN_ADF_CHANNELS_MASK | VN_ADF_STREAMING)) |
                       (m_voice->m_uiFlags & (VN_ADF_CHANNELS_MASK | VN_ADF_STREAMING));
    // After the swap m_voice is the sound just read, so these values are the file's; m_fPitch
    // takes its sample rate.
    m_data.m_uiSize = m_voice->m_uiSize;
    m_data.m_fDuration = m_voice->m_fDuration;
    m_data.m_fPitch = m_voice->m_fPitch;
    return 1;
}

// Any channel count but 1 drops the 3D flag, and so does 0, the count before a file is read.
// LoadSoundData does not set the flag again when a later file turns out to be mono.
void VnDefAudioNode::ApplyMonoRule()
{
    VnSpinLockGuard lock(m_uiDataLock);
    if (m_data.Has(VN_ADF_PLAY_3D) && m_data.GetChannels() != 1) m_data.m_uiFlags &= ~VN_ADF_PLAY_3D;
}

// The file is read even when the name stays the same, which is what makes a reload with null work.
void VnDefAudioNode::SetAudioFilename(const char* pcName)
{
    try {
        // This compares addresses, not text: OnLoaded and OnChanged may pass the buffer of
        // m_fileName itself, which needs no copy.
        if (pcName && pcName != m_fileName.GetCStr()) m_fileName = VnString(pcName);
    } catch (const std::bad_alloc&) {
        // The definition keeps its name and its sound.
        VnLog("Audio: sound \"%s\": not enough memory to load it; refused.", pcName);
        return;
    }
    if (LoadSoundData() == 1) ApplyMonoRule();
}

void VnDefAudioNode::Precache(void*)
{
    ApplyMonoRule();
    // A channel count of 0 means that no file has told its format yet; a definition that has one
    // is not read again.
    if (!m_fileName.IsEmpty() && m_data.GetChannels() == 0 && LoadSoundData() == 1) ApplyMonoRule();
}

int VnDefAudioNode::ReadAttributes(VnAttribute* pElement)
{
    {
        // Instances of the definition may be playing on the audio thread.
        VnSpinLockGuard lock(m_uiDataLock);
        // The lock ends with this inner block because LoadSoundData below takes the same lock
        // itself.
        VnDefTransformNode::ReadAttributes(pElement);
    }
    return LoadSoundData();
}

// The result is 1 even when the file cannot be read; the definition then still exists and its
// sound stays silent.
int VnDefAudioNode::OnLoaded()
{
    VnDefTransformNode::OnLoaded();
    SetAudioFilename(m_fileName.IsEmpty() ? "" : m_fileName.GetCStr());
    return 1;
}

void VnDefAudioNode::OnChanged(VnNodeBase*)
{
    if (m_data.GetChannels() == 0 && !m_fileName.IsEmpty()) SetAudioFilename(m_fileName.GetCStr());
}

void VnDefAudioNode::OnMessage(VnMessage& message)
{
    // The command counts only when the message names no handler. Null then keeps the file name and
    // reads it again.
    if (message.GetKind() == VN_MSG_NODE_COMMAND && !message.GetHandler() && message.GetId() == VN_AUDIO_CMD_RELOAD)
        SetAudioFilename(nullptr);
}

int VnDefAudioNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                   int iCreateChildren)
{
    VnSgAudioNode* pInstance = VnMakeInstance<VnSgAudioNode>(*this, out, uiKey, pcName, pParent, iCreateChildren);
    const VnAudioDefData& d = m_data;
    std::atomic<uint32_t>& uiFlags = pInstance->m_runtime.m_uiFlags;
    // A range is in use as soon as either end is not zero: 0 to 0.5 sets its bit, 0 to 0 leaves
    // the plain value in force. The four tests below follow the same rule.
    if (d.m_fMinPitch != 0.0f || d.m_fMaxPitch != 0.0f) uiFlags |= VN_ANF_PITCH_FROM_DEF_RANGE;
    if (d.m_fMinVolume != 0.0f || d.m_fMaxVolume != 0.0f) uiFlags |= VN_ANF_VOLUME_FROM_DEF_RANGE;
    if (d.m_fLeftPan != 0.0f || d.m_fRightPan != 0.0f) uiFlags |= VN_ANF_PAN_FROM_DEF_RANGE;
    if (d.m_fMinRepeatDelay != 0.0f || d.m_fMaxRepeatDelay != 0.0f) uiFlags |= VN_ANF_DELAY_FROM_DEF_RANGE;
    if (d.m_fMinInitialDelay != 0.0f || d.m_fMaxInitialDelay != 0.0f) uiFlags |= VN_ANF_INIT_DELAY_FROM_DEF;
    pInstance->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    pInstance->SetExtFlagBits(VN_EF_DISABLE_RENDER | VN_EF_TRANSFORM_NOTIFY);
    pInstance->ResetFromDefinition(d);
    pInstance->m_uiCategory = d.m_uiCategory;
    // m_held owns a share of the sound and m_pDefinition is a plain pointer to the same object,
    // valid as long as m_held keeps it; the two must change together. A later file read leaves
    // this instance on the sound it got here.
    pInstance->m_source.m_held = GetVoiceDefinition();
    pInstance->m_source.m_pDefinition = pInstance->m_source.m_held.get();
    // A streamed sound gets no voice at this point. For the others this comes last, once the
    // source names its sound.
    if (!d.Has(VN_ADF_STREAMING)) pInstance->CreateVoice();
    return 1;
}

// ---------------------------------------------------------------------------
// Chunk header

int VnDefAudioHeader::CreateDefNode()
{
    VnTNodeRef<VnDefAudioNode> definition(new VnDefAudioNode());
    StartDefinition(*definition, VnAudioManagerBase::GetInstance());
    // Any non-zero value counts as inherit. The bit is cleared explicitly otherwise, so the node's
    // default does not matter.
    if (m_uiInheritTransform)
        definition->m_uiVnDefTransformFlags |= VN_DTF_INHERIT;
    else
        definition->m_uiVnDefTransformFlags &= ~VN_DTF_INHERIT;
    definition->m_LocalToWorld = m_LocalMatrix;
    definition->m_iAnimatorControlChannelIndex = m_iAnimatorChannel;
    return 1;
}

namespace
{
// VnDefAudioHeader (176 bytes): inherit-transform flag at 104, local matrix at
// 108 (16 floats, row by row), animator channel at 172.
int DecodeAudioHeaderImage(VnObjectBase* pObject, const VnStoredImage& image)
{
    auto* pHeader = VnObjectAs<VnDefAudioHeader>(pObject);
    if (!pHeader) return 0;
    // The size is checked before the reads at fixed offsets, the last of which ends at byte 176.
    if (!image.CheckSize(VN_DEF_AUDIO_HEADER_IMAGE_SIZE, "Audio header")) return 0;
    // All 16 floats are checked before the first field is written, so a refused matrix leaves the
    // header as it was.
    for (uint32_t uiAt = 108; uiAt < 172; uiAt += 4)
        if (!std::isfinite(image.F32(uiAt))) {
            VnLog("Audio header \"%s\": the matrix value at offset %u is not a finite number; refused.",
                  pHeader->m_name.GetCStr(), uiAt);
            return 0;
        }
    pHeader->m_uiInheritTransform = image.U32(104);
    VnVector4* apRows[4] = {&pHeader->m_LocalMatrix.vRowX, &pHeader->m_LocalMatrix.vRowY, &pHeader->m_LocalMatrix.vRowZ,
                            &pHeader->m_LocalMatrix.vTran};
    for (uint32_t r = 0; r < 4; ++r) {
        // Row 3, the translation, starts at 108 + 48 = 156 and ends at 172, where the animator
        // channel follows.
        const uint32_t uiRow = 108 + 16 * r;
        apRows[r]->Set(image.F32(uiRow), image.F32(uiRow + 4), image.F32(uiRow + 8), image.F32(uiRow + 12));
    }
    pHeader->m_iAnimatorChannel = image.I32(172);
    return 1;
}
} // namespace

void VnRegisterAudioHeaderDecoder() { VnRegisterImageDecoder(VN_CLASSID("VAUH"), &DecodeAudioHeaderImage); }
