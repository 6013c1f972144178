// Animation stream data: the channel record that samples are written into,
// the key tracks and channels of a stream resource with their two sampling
// algorithms, and the decoder that builds them from a stored resource image.
//
// Stored images are never used in place: the decoder reads every field by
// offset, checks every count and offset against the bytes present and builds
// native records (docs/formats.md, "Animation streams and animators").
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnQuaternion.h"

// Squared lengths below this leave a quaternion unnormalised (2^-46).
inline constexpr float VN_ANIM_NORMALISE_MIN_SQ = 1.4210855e-14f;

// Mask bit of a channel record: a stream has written the record this frame.
inline constexpr uint32_t VN_CHANNEL_WRITTEN = 0x100000u;
// Slot of the mask word.
inline constexpr uint32_t VN_CHANNEL_MASK_SLOT = 7;
inline constexpr uint32_t VN_CHANNEL_SLOT_COUNT = 20;
// Interpolation kind (low 6 bits of a track's flags) that holds the earlier key.
inline constexpr uint32_t VN_ANIM_TRACK_STEP = 5;
// Rig channel information bit: a scalar data channel sampled from one track.
inline constexpr uint32_t VN_RIG_CHANNEL_SCALAR = 1u << 18;
// Rig channel information bit: the channel's position extends the bounds.
inline constexpr uint32_t VN_RIG_CHANNEL_BOUNDS = 1u << 16;

// Twenty 32-bit slots addressed by component number: rotation x, y, z, w (0-3),
// scale x, y, z (4-6), the mask word (7), translation x, y, z (8-10) and
// further scalars (11-19). A new record is all zero bits.
struct VnChannelRecord
{
    union
    {
        float f[VN_CHANNEL_SLOT_COUNT];
        uint32_t u[VN_CHANNEL_SLOT_COUNT];
    };

    VnChannelRecord() { Clear(); }
    void Clear()
    {
        for (uint32_t i = 0; i < VN_CHANNEL_SLOT_COUNT; ++i) u[i] = 0;
    }
    uint32_t& Mask() { return u[VN_CHANNEL_MASK_SLOT]; }
    uint32_t Mask() const { return u[VN_CHANNEL_MASK_SLOT]; }
    VnQuaternion GetRotation() const { return {f[0], f[1], f[2], f[3]}; }
    void SetRotation(const VnQuaternion& q)
    {
        f[0] = q.x;
        f[1] = q.y;
        f[2] = q.z;
        f[3] = q.w;
    }

    // Moves the rotation toward the source's by the weight, the short way
    // round, normalising when the result is long enough.
    void BlendRotation(const VnChannelRecord& source, float fWeight);
    // slot[c] += (source slot[c] - slot[c]) x weight.
    void BlendComponent(const VnChannelRecord& source, uint32_t uiComponent, float fWeight);
};
static_assert(sizeof(VnChannelRecord) == 80, "twenty 32-bit slots");

struct VnAnimKey
{
    float m_fTime; // seconds, ascending within a track
    float m_fValue;
};

// One component of one channel over time.
struct VnAnimTrack
{
    uint16_t m_uiComponent = 0; // record slot written (0-19, never the mask slot)
    uint16_t m_uiKeyCount = 0;  // at least 1
    uint32_t m_uiFlags = 0;     // low 6 bits: interpolation kind
    uint32_t m_uiWord12 = 0;    // not used by sampling; kept as stored
    const VnAnimKey* m_pKeys = nullptr;

    bool IsStep() const { return (m_uiFlags & 0x3Fu) == VN_ANIM_TRACK_STEP; }
    // Writes the value at the time into slot [component], sets its mask bit,
    // moves the cached previous and next key indices and returns the factor
    // between the two keys used (0 when clamped or held).
    float Sample(VnChannelRecord& record, uint16_t& uiPrev, uint16_t& uiNext, float fTime) const;
};

// Previous-key and next-key indices of every track of one channel.
struct VnTrackCursor
{
    uint16_t* m_pPrev = nullptr;
    uint16_t* m_pNext = nullptr;
    uint16_t m_uiTrackCount = 0;

    void Rewind()
    {
        for (uint16_t i = 0; i < m_uiTrackCount; ++i) m_pPrev[i] = m_pNext[i] = 0;
    }
};

// One stream channel: its tracks (rotation x, y, z, w first for a transform
// channel) and the stored words that sampling does not read.
struct VnAnimChannel
{
    uint32_t m_uiTypeWord = 0; // run-time type word; its stored value is ignored
    uint32_t m_uiWord4 = 0;
    uint16_t m_uiTrackCount = 0;
    uint16_t m_uiWord10 = 0;
    uint32_t m_uiWord12 = 0;
    const VnAnimTrack* m_pTracks = nullptr;
    uint32_t m_uiWord20 = 0;

    // Samples the channel at the time into the record: a scalar channel (rig
    // channel information bit 18) from its single track, a transform channel's
    // rotation from its first four tracks (once, the short way round) and every
    // further track on its own. Channels with four or fewer tracks, and scalar
    // channels without exactly one, write nothing.
    void Sample(uint32_t uiRigInfo, VnChannelRecord& record, const VnTrackCursor& cursor, float fTime) const;
};

// The decoded content of a stream resource: native channels, tracks and keys.
class VnAnimStreamData
{
public:
    // Channels and tracks point into the arrays, so the data moves but never copies.
    VnAnimStreamData() = default;
    VnAnimStreamData(const VnAnimStreamData&) = delete;
    VnAnimStreamData& operator=(const VnAnimStreamData&) = delete;
    VnAnimStreamData(VnAnimStreamData&&) = default;
    VnAnimStreamData& operator=(VnAnimStreamData&&) = default;

    // Decodes the resource image (the whole stored object: the 112-byte
    // resource-node base, the channels slot at 112 and the data it reaches).
    // Returns 1, or 0 with a logged message naming the image and the fault
    // (nothing is kept then).
    int Decode(const uint8_t* pImage, uint32_t uiSize, const char* pcName);

    uint32_t GetChannelCount() const { return static_cast<uint32_t>(m_aChannels.size()); }
    const VnAnimChannel& GetChannel(uint32_t i) const { return m_aChannels[i]; }
    VnAnimChannel& GetChannelForWrite(uint32_t i) { return m_aChannels[i]; }
    // Tracks of all channels together (for the instances' cursor blocks).
    uint32_t GetTotalTrackCount() const { return static_cast<uint32_t>(m_aTracks.size()); }

    // Builds data directly (tests, tools): channels of tracks of keys.
    struct TrackSpec
    {
        uint16_t m_uiComponent;
        uint32_t m_uiFlags;
        std::vector<VnAnimKey> m_aKeys;
    };
    void Build(const std::vector<std::vector<TrackSpec>>& channels);

private:
    void Link(const std::vector<uint32_t>& aFirstTrack, const std::vector<uint32_t>& aFirstKey);

    std::vector<VnAnimChannel> m_aChannels;
    std::vector<VnAnimTrack> m_aTracks;
    std::vector<VnAnimKey> m_aKeys;
};

// Quaternion helpers of the animation code.
// Divides by the length only when the squared length is at least 2^-46.
void VnAnimNormalise(VnQuaternion& q);
// Hamilton product a x b.
VnQuaternion VnAnimQuatMul(const VnQuaternion& a, const VnQuaternion& b);
// Conjugate over the squared length; the identity when that is not positive.
VnQuaternion VnAnimQuatInverse(const VnQuaternion& q);
