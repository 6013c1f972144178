// Fuzz target: animation stream resources and stream headers as stored in
// node files. Any bytes must be read into channels whose tracks name record
// slots and hold ascending keys (a transform channel's four rotation tracks
// with one key count), which then sample at any time with numbers (no NaN) from
// modest keys; or be refused with a message: never crash, hang, read outside
// the bytes or allocate without bound.
//
// Input: the stored image of a stream resource; the same bytes are also read
// as a stream header. Seeds: tests/fuzz/seeds/anim_stream/ (resource and
// header images the animation writer made: a one-track scalar channel, a
// transform channel of four rotation tracks and a translation, and a stream
// without channels). Run with scripts/fuzz anim_stream [SECONDS].
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "anim/VnAnimStreamData.h"
#include "anim/VnAnimStreamNodes.h"
#include "core/VnCoreTypes.h"
#include "host/os/VnHostLog.h"
#include "platform/VnPlatformTypes.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

namespace
{
void FuzzAnimCheckChannel(const VnAnimChannel& channel)
{
    for (uint32_t t = 0; t < channel.m_uiTrackCount; ++t) {
        const VnAnimTrack& track = channel.m_pTracks[t];
        if (track.m_uiComponent >= VN_CHANNEL_SLOT_COUNT || track.m_uiComponent == VN_CHANNEL_MASK_SLOT)
            __builtin_trap();
        if (track.m_uiKeyCount == 0) __builtin_trap();
        for (uint32_t k = 1; k < track.m_uiKeyCount; ++k)
            if (!(track.m_pKeys[k - 1].m_fTime <= track.m_pKeys[k].m_fTime)) __builtin_trap();
        if (channel.m_uiTrackCount > 4 && t < 4 && track.m_uiKeyCount != channel.m_pTracks[0].m_uiKeyCount)
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bReady = VnFuzzRegister({VnRegisterCoreTypes, VnRegisterPlatformTypes});
    (void)s_bReady;
    if (size > 1u << 18) return 0;
    const uint32_t uiSize = static_cast<uint32_t>(size);

    {
        VnDefAnimHeader header;
        header.DecodeImage(data, uiSize);
    }

    VnAnimStreamData stream;
    if (!stream.Decode(data, uiSize, "fuzz")) return 0;
    // Times before, between and after the keys, forward and then back, so
    // the cached key indices move both ways.
    static const float s_afTimes[] = {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 3.0f, 1e30f, 0.75f, 0.1f, -1e30f};
    std::vector<uint16_t> aPrev, aNext;
    for (uint32_t c = 0; c < stream.GetChannelCount(); ++c) {
        const VnAnimChannel& channel = stream.GetChannel(c);
        FuzzAnimCheckChannel(channel);
        // Keys of at most 1e18 in size (times and values) blend without
        // overflow, so they give values that are numbers, a rotation included.
        bool bModest = true;
        for (uint32_t t = 0; t < channel.m_uiTrackCount; ++t)
            for (uint32_t k = 0; k < channel.m_pTracks[t].m_uiKeyCount; ++k) {
                const VnAnimKey& key = channel.m_pTracks[t].m_pKeys[k];
                bModest = bModest && std::fabs(key.m_fTime) <= 1e18f && std::fabs(key.m_fValue) <= 1e18f;
            }
        aPrev.assign(channel.m_uiTrackCount, 0);
        aNext.assign(channel.m_uiTrackCount, 0);
        VnTrackCursor cursor;
        cursor.m_pPrev = aPrev.data();
        cursor.m_pNext = aNext.data();
        cursor.m_uiTrackCount = channel.m_uiTrackCount;
        for (uint32_t uiRigInfo : {0u, VN_RIG_CHANNEL_SCALAR}) {
            cursor.Rewind();
            for (float fTime : s_afTimes) {
                VnChannelRecord record;
                channel.Sample(uiRigInfo, record, cursor, fTime);
                for (uint32_t t = 0; t < channel.m_uiTrackCount; ++t)
                    if (aPrev[t] >= channel.m_pTracks[t].m_uiKeyCount || aNext[t] >= channel.m_pTracks[t].m_uiKeyCount)
                        __builtin_trap();
                if (!bModest) continue;
                for (uint32_t s = 0; s < VN_CHANNEL_SLOT_COUNT; ++s)
                    if (s != VN_CHANNEL_MASK_SLOT && std::isnan(record.f[s])) __builtin_trap();
            }
        }
    }
    return 0;
}
