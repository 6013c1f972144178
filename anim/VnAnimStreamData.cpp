/*
 * Turns a stored animation stream into flat arrays of channels, tracks and keys, and samples them
 * by time into channel records. Decode checks the image while copying it into local arrays; Build
 * fills the same arrays from specs without checks. Both note where each channel's tracks and each
 * track's keys begin, and Link turns these indices into pointers once the arrays have stopped
 * growing. Sampling runs from channel to track and changes only the record and the caller's
 * cursor, which remembers the last key pair as the start of the next search.
 */
#include "anim/VnAnimStreamData.h"

#include <cmath>

#include "core/log/VnLog.h"
#include "core/object/VnStoredImage.h"

namespace
{
constexpr uint32_t kResourceBaseSize = 112; // node base, owner slot and two words
constexpr uint32_t kChannelsSlot = 112;
constexpr uint32_t kChannelSize = 24;
constexpr uint32_t kTrackSize = 16;
constexpr uint32_t kKeySize = 8;
} // namespace

// ---------------------------------------------------------------------------
// Quaternion helpers

void VnAnimNormalise(VnQuaternion& q)
{
    const float fLengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // A shorter quaternion, zero included, stays as it is, since dividing by a tiny length would
    // blow up rounding errors.
    if (fLengthSq >= VN_ANIM_NORMALISE_MIN_SQ) {
        const float fInv = 1.0f / std::sqrt(fLengthSq);
        q.x *= fInv;
        q.y *= fInv;
        q.z *= fInv;
        q.w *= fInv;
    }
}

VnQuaternion VnAnimQuatMul(const VnQuaternion& a, const VnQuaternion& b)
{
    // (a.w b.v + b.w a.v + a.v x b.v, a.w b.w - a.v . b.v)
    return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
            a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

VnQuaternion VnAnimQuatInverse(const VnQuaternion& q)
{
    const float fLengthSq = q.Dot(q);
    // Written as a negation so that a NaN length also yields the identity.
    if (!(fLengthSq > 0.0f)) return VnQuaternion::MakeIdentity();
    const float fInv = 1.0f / fLengthSq;
    return {-q.x * fInv, -q.y * fInv, -q.z * fInv, q.w * fInv};
}

// ---------------------------------------------------------------------------
// Channel records

void VnChannelRecord::BlendRotation(const VnChannelRecord& source, float fWeight)
{
    VnQuaternion r = GetRotation();
    VnQuaternion s = source.GetRotation();
    // q and -q are the same rotation. A negative dot product means the two lie on opposite halves,
    // and blending without the flip would turn the long way round.
    if (r.Dot(s) < 0.0f) s = VnQuaternion(-s.x, -s.y, -s.z, -s.w);
    r.Lerp(s, fWeight);
    VnAnimNormalise(r);
    SetRotation(r);
}

void VnChannelRecord::BlendComponent(const VnChannelRecord& source, uint32_t uiComponent, float fWeight)
{
    // The mask slot holds bits, not a float, so blending it would corrupt the record of which
    // slots were written.
    if (uiComponent >= VN_CHANNEL_SLOT_COUNT || uiComponent == VN_CHANNEL_MASK_SLOT) return;
    // The weight is not clamped here. From 2 toward 6 with weight 0.25 the slot becomes 3.
    f[uiComponent] += (source.f[uiComponent] - f[uiComponent]) * fWeight;
}

// ---------------------------------------------------------------------------
// Sampling

float VnAnimTrack::Sample(VnChannelRecord& record, uint16_t& uiPrev, uint16_t& uiNext, float fTime) const
{
    // Set before the early returns, so that clamped and held values count as written too.
    record.Mask() |= 1u << (m_uiComponent & 31);
    const uint32_t n = m_uiKeyCount;
    const VnAnimKey* k = m_pKeys;
    // At or before the first key its value holds. The track must have a key, because k[0] is read
    // even when the count is 0 or 1.
    if (n <= 1 || fTime <= k[0].m_fTime) {
        record.f[m_uiComponent] = k[0].m_fValue;
        uiPrev = uiNext = 0;
        return 0.0f;
    }
    if (fTime >= k[n - 1].m_fTime) {
        record.f[m_uiComponent] = k[n - 1].m_fValue;
        uiPrev = uiNext = static_cast<uint16_t>(n - 1);
        return 0.0f;
    }
    // A cursor from another track of more keys could point past this one's end.
    uint32_t i = uiPrev < n ? uiPrev : n - 1;
    while (i != 0 && k[i].m_fTime >= fTime) --i;
    // The walk back stopped on a key before the time, or on key 0, and the last key lies after the
    // time, so this step stays inside the array.
    ++i;
    while (k[i].m_fTime <= fTime) ++i; // ends: the last key lies after the time
    // Now k[i-1] <= time < k[i]. With keys at 0, 1, 2 and 3, time 1.5 and a cached index of 2, the
    // walk goes back to 1 and on to 2, giving the pair 1 and 2. Where keys share a time, the last
    // of them becomes the earlier key.
    uiPrev = static_cast<uint16_t>(i - 1);
    uiNext = static_cast<uint16_t>(i);
    // The cursor still names both keys, but the factor 0 makes a rotation built from them hold the
    // earlier one as well.
    if (IsStep()) {
        record.f[m_uiComponent] = k[i - 1].m_fValue;
        return 0.0f;
    }
    // The divisor cannot be zero, as the two times lie on different sides of the search time. In
    // the example above u is 0.5.
    const float u = (fTime - k[i - 1].m_fTime) / (k[i].m_fTime - k[i - 1].m_fTime);
    record.f[m_uiComponent] = k[i - 1].m_fValue + (k[i].m_fValue - k[i - 1].m_fValue) * u;
    return u;
}

void VnAnimChannel::Sample(uint32_t uiRigInfo, VnChannelRecord& record, const VnTrackCursor& cursor, float fTime) const
{
    const uint32_t c = m_uiTrackCount;
    if (uiRigInfo & VN_RIG_CHANNEL_SCALAR) {
        if (c == 1) m_pTracks[0].Sample(record, cursor.m_pPrev[0], cursor.m_pNext[0], fTime);
        return;
    }
    if (c <= 4) return;
    // Track 0 alone supplies the key pair and the factor for the whole rotation. The times, flags
    // and cursors of tracks 1 to 3 are not used, so their keys must line up with those of track 0.
    const float u = m_pTracks[0].Sample(record, cursor.m_pPrev[0], cursor.m_pNext[0], fTime);
    const uint32_t a = cursor.m_pPrev[0];
    const uint32_t b = cursor.m_pNext[0];
    // The decoder made sure that tracks 1 to 3 have as many keys as track 0.
    VnQuaternion q0(m_pTracks[0].m_pKeys[a].m_fValue, m_pTracks[1].m_pKeys[a].m_fValue,
                    m_pTracks[2].m_pKeys[a].m_fValue, m_pTracks[3].m_pKeys[a].m_fValue);
    VnQuaternion q1(m_pTracks[0].m_pKeys[b].m_fValue, m_pTracks[1].m_pKeys[b].m_fValue,
                    m_pTracks[2].m_pKeys[b].m_fValue, m_pTracks[3].m_pKeys[b].m_fValue);
    if (q0.Dot(q1) < 0.0f) q1 = VnQuaternion(-q1.x, -q1.y, -q1.z, -q1.w);
    q0.Lerp(q1, u);
    VnAnimNormalise(q0);
    // Replaces the raw component that sampling track 0 left in the record.
    record.SetRotation(q0);
    record.Mask() |= 0xFu;
    for (uint32_t j = 4; j < c; ++j) m_pTracks[j].Sample(record, cursor.m_pPrev[j], cursor.m_pNext[j], fTime);
}

// ---------------------------------------------------------------------------
// Decoding

int VnAnimStreamData::Decode(const uint8_t* pImage, uint32_t uiSize, const char* pcName)
{
    const char* pcLabel = pcName ? pcName : "NoName";
    const VnStoredImage image(pImage, uiSize);
    // Also drops what an earlier successful decode left, so a failed call leaves the object empty.
    // All three arrays go together because they point into one another.
    auto refuse = [&](const char* pcWhat, uint32_t uiA, uint32_t uiB) {
        VnLog("Animation stream \"%s\": %s (%u, %u); refused.", pcLabel, pcWhat, uiA, uiB);
        m_aChannels.clear();
        m_aTracks.clear();
        m_aKeys.clear();
        return 0;
    };
    if (!image.Has(0, kResourceBaseSize + 8)) return refuse("image shorter than the resource record", uiSize, 120);

    std::vector<VnAnimChannel> aChannels;
    std::vector<VnAnimTrack> aTracks;
    std::vector<VnAnimKey> aKeys;
    std::vector<uint32_t> aFirstTrack, aFirstKey;

    // A stream without channels stores an empty counted array: its count word
    // ends the image and the offset of element 0 equals the image size.
    const uint32_t uiChannels = image.U32(kChannelsSlot);
    uint32_t uiChannelCount = 0;
    if (uiChannels != 0) {
        if (uiChannels > uiSize) return refuse("channel array outside the image", uiChannels, uiSize);
        if (uiChannels < 4) return refuse("channel array without room for its count", uiChannels, 0);
        // The element count is stored in the word just before element 0, hence the check for an
        // offset of at least 4.
        uiChannelCount = image.U32(uiChannels - 4);
        // The product is taken in 64 bits: 178956971 channels of 24 bytes would wrap to 8 in 32
        // bits and pass the test.
        if (!image.Has(uiChannels, static_cast<uint64_t>(uiChannelCount) * kChannelSize))
            return refuse("channel count runs past the image", uiChannelCount, uiSize);
    }
    aChannels.resize(uiChannelCount);
    aFirstTrack.resize(uiChannelCount);
    for (uint32_t ci = 0; ci < uiChannelCount; ++ci) {
        const uint32_t o = uiChannels + ci * kChannelSize;
        VnAnimChannel& channel = aChannels[ci];
        channel.m_uiTypeWord = 0; // set to the channel type when an instance is made
        channel.m_uiWord4 = image.U32(o + 4);
        channel.m_uiTrackCount = image.U16(o + 8);
        channel.m_uiWord10 = image.U16(o + 10);
        channel.m_uiWord12 = image.U32(o + 12);
        channel.m_uiWord20 = image.U32(o + 20);
        const uint32_t uiTracks = image.U32(o + 16);
        // An index, not a pointer, because aTracks may reallocate as later channels add to it.
        aFirstTrack[ci] = static_cast<uint32_t>(aTracks.size());
        if (channel.m_uiTrackCount == 0) continue;
        // A zero-length range only asks that the offset is not past the end, which is enough to
        // read the count word before it.
        if (uiTracks < 4 || !image.Has(uiTracks, 0)) return refuse("track array outside the image", ci, uiTracks);
        const uint32_t uiStoredCount = image.U32(uiTracks - 4);
        if (uiStoredCount != channel.m_uiTrackCount)
            return refuse("track count disagrees with the channel's", uiStoredCount, channel.m_uiTrackCount);
        if (!image.Has(uiTracks, static_cast<uint64_t>(uiStoredCount) * kTrackSize))
            return refuse("track array runs past the image", ci, uiStoredCount);
        // Channels may name one track array and tracks one key array, so the
        // arrays alone do not bound what is built: without these two limits a
        // small image could ask for more tracks and keys than memory holds.
        if (aTracks.size() + uiStoredCount > uiSize / kTrackSize)
            return refuse("more tracks than the image has room for (shared track arrays)", ci, uiStoredCount);
        for (uint32_t ti = 0; ti < uiStoredCount; ++ti) {
            const uint32_t t = uiTracks + ti * kTrackSize;
            VnAnimTrack track;
            track.m_uiComponent = image.U16(t);
            track.m_uiKeyCount = image.U16(t + 2);
            track.m_uiFlags = image.U32(t + 4);
            track.m_uiWord12 = image.U32(t + 12);
            const uint32_t uiKeys = image.U32(t + 8);
            // Sample writes to this slot without a check: 20 or more would land outside the
            // record, and 7 would overwrite the mask.
            if (track.m_uiComponent >= VN_CHANNEL_SLOT_COUNT || track.m_uiComponent == VN_CHANNEL_MASK_SLOT)
                return refuse("track component is no record slot", ci, track.m_uiComponent);
            if (track.m_uiKeyCount == 0) return refuse("track without keys", ci, ti);
            if (uiKeys == 0 || !image.Has(uiKeys, static_cast<uint64_t>(track.m_uiKeyCount) * kKeySize))
                return refuse("key array runs past the image", ci, ti);
            // An image of 800 bytes allows 100 keys in all, so an array of 60 keys can serve one
            // track but not two.
            if (aKeys.size() + track.m_uiKeyCount > uiSize / kKeySize)
                return refuse("more keys than the image has room for (shared key arrays)", ci, ti);
            aFirstKey.push_back(static_cast<uint32_t>(aKeys.size()));
            for (uint32_t ki = 0; ki < track.m_uiKeyCount; ++ki) {
                const VnAnimKey key{image.F32(uiKeys + ki * kKeySize), image.F32(uiKeys + ki * kKeySize + 4)};
                // This must come before the order test, since a NaN time compares false and would
                // slip through it.
                if (!std::isfinite(key.m_fTime) || !std::isfinite(key.m_fValue))
                    return refuse("key time or value is not a finite number", ci, ti);
                // Equal times are allowed and make a jump in value. The first key is exempt
                // because aKeys.back() then belongs to the previous track.
                if (ki > 0 && key.m_fTime < aKeys.back().m_fTime) return refuse("key times are not ascending", ci, ti);
                aKeys.push_back(key);
            }
            aTracks.push_back(track);
        }
        // The rotation is read at track 0's key indices from all four tracks.
        if (channel.m_uiTrackCount > 4) {
            // This pointer holds only because aTracks does not grow again before the checks below
            // are done.
            const VnAnimTrack* pFirst = &aTracks[aFirstTrack[ci]];
            for (uint32_t r = 1; r < 4; ++r) {
                if (pFirst[r].m_uiKeyCount != pFirst[0].m_uiKeyCount)
                    return refuse("rotation tracks differ in key count", ci, r);
            }
        }
    }
    // The members are replaced only now, when the whole image has passed.
    m_aChannels = std::move(aChannels);
    m_aTracks = std::move(aTracks);
    m_aKeys = std::move(aKeys);
    Link(aFirstTrack, aFirstKey);
    return 1;
}

// Must run after the last change to the arrays, as any reallocation would leave the pointers
// dangling. Moving the whole object is fine, since a moved vector hands over its buffer and the
// elements stay where they are.
void VnAnimStreamData::Link(const std::vector<uint32_t>& aFirstTrack, const std::vector<uint32_t>& aFirstKey)
{
    // A channel without tracks gets null, because its first index may equal the size of the track
    // array.
    for (size_t ci = 0; ci < m_aChannels.size(); ++ci)
        m_aChannels[ci].m_pTracks = m_aChannels[ci].m_uiTrackCount ? &m_aTracks[aFirstTrack[ci]] : nullptr;
    for (size_t ti = 0; ti < m_aTracks.size(); ++ti) m_aTracks[ti].m_pKeys = &m_aKeys[aFirstKey[ti]];
}

// The caller must keep the rules that Decode enforces: valid components, at least one key per
// track, finite ascending times, and equal key counts in the rotation tracks. Counts must also fit
// in 16 bits.
void VnAnimStreamData::Build(const std::vector<std::vector<TrackSpec>>& channels)
{
    m_aChannels.assign(channels.size(), VnAnimChannel());
    m_aTracks.clear();
    m_aKeys.clear();
    std::vector<uint32_t> aFirstTrack, aFirstKey;
    for (size_t ci = 0; ci < channels.size(); ++ci) {
        aFirstTrack.push_back(static_cast<uint32_t>(m_aTracks.size()));
        m_aChannels[ci].m_uiTrackCount = static_cast<uint16_t>(channels[ci].size());
        for (const TrackSpec& spec : channels[ci]) {
            VnAnimTrack track;
            track.m_uiComponent = spec.m_uiComponent;
            track.m_uiKeyCount = static_cast<uint16_t>(spec.m_aKeys.size());
            track.m_uiFlags = spec.m_uiFlags;
            // One entry per track over all channels, in the order of m_aTracks, as Link expects.
            aFirstKey.push_back(static_cast<uint32_t>(m_aKeys.size()));
            m_aKeys.insert(m_aKeys.end(), spec.m_aKeys.begin(), spec.m_aKeys.end());
            m_aTracks.push_back(track);
        }
    }
    Link(aFirstTrack, aFirstKey);
}
