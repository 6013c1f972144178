// Key sampling of tracks and channels, and the two record blends.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/VnAnimStreamData.h"
#include "anim/VnAnimStreamNodes.h"
#include "tools/VnAnimWriter.h"

namespace
{
// One row of the linear track table: the cursor position and time that go in, then the value,
// blend factor and key pair that must come out. m_pcWhat is printed when a check fails, since
// every row runs the same lines.
struct SampleCase
{
    const char* m_pcWhat;
    // Seeds both cursor indices, so a row can begin on the wrong key and show that the result
    // depends on the time, not on where the last sample ended.
    uint16_t m_uiStartPrev;
    float m_fTime;
    float m_fValue;
    // Share of the way from key m_uiPrev to key m_uiNext. It is 0 when a key is hit exactly or the
    // time is clamped to an end. At 2.5, between times 1 and 3, it is 1.5 / 2 = 0.75, giving 20 +
    // 0.75 * 20 = 35.
    float m_fFactor;
    uint16_t m_uiPrev;
    uint16_t m_uiNext;
};

TEST(AnimTrackSample, LinearTrackAcrossItsKeys)
{
    // Keys (0, 10), (1, 20), (3, 40), component 9.
    const VnAnimKey keys[] = {{0.0f, 10.0f}, {1.0f, 20.0f}, {3.0f, 40.0f}};
    VnAnimTrack track;
    track.m_uiComponent = 9;
    track.m_uiKeyCount = 3;
    track.m_pKeys = keys;
    const SampleCase cases[] = {
        {"before the first key", 0, -1.0f, 10.0f, 0.0f, 0, 0},
        {"at the first key", 2, 0.0f, 10.0f, 0.0f, 0, 0},
        {"between keys 0 and 1", 0, 0.25f, 12.5f, 0.25f, 0, 1},
        {"exactly at inner key 1", 0, 1.0f, 20.0f, 0.0f, 1, 2},
        {"between keys 1 and 2", 0, 2.5f, 35.0f, 0.75f, 1, 2},
        {"cursor left late, earlier time", 2, 0.5f, 15.0f, 0.5f, 0, 1},
        {"exactly at the last key", 0, 3.0f, 40.0f, 0.0f, 2, 2},
        {"after the last key", 1, 9.0f, 40.0f, 0.0f, 2, 2},
    };
    for (const SampleCase& c : cases) {
        VnChannelRecord record;
        uint16_t p = c.m_uiStartPrev, q = c.m_uiStartPrev;
        const float u = track.Sample(record, p, q, c.m_fTime);
        EXPECT_FLOAT_EQ(record.f[9], c.m_fValue) << c.m_pcWhat;
        EXPECT_FLOAT_EQ(u, c.m_fFactor) << c.m_pcWhat;
        EXPECT_EQ(p, c.m_uiPrev) << c.m_pcWhat;
        EXPECT_EQ(q, c.m_uiNext) << c.m_pcWhat;
        // A sample marks just its own component as written, so the mask has bit 9 and nothing
        // else.
        EXPECT_EQ(record.Mask(), 1u << 9) << c.m_pcWhat;
    }
}

TEST(AnimTrackSample, OneKeyAndStepTracks)
{
    const VnAnimKey one[] = {{2.0f, 7.0f}};
    VnAnimTrack single;
    single.m_uiComponent = 4;
    single.m_uiKeyCount = 1;
    single.m_pKeys = one;
    // With a single key there is no pair to interpolate, so times before, at and after it give the
    // key's value, and both indices stay 0.
    for (float t : {-5.0f, 2.0f, 100.0f}) {
        VnChannelRecord record;
        uint16_t p = 0, q = 0;
        EXPECT_EQ(single.Sample(record, p, q, t), 0.0f);
        EXPECT_EQ(record.f[4], 7.0f);
        EXPECT_EQ(p, 0);
        EXPECT_EQ(q, 0);
    }

    const VnAnimKey keys[] = {{0.0f, 1.0f}, {1.0f, 5.0f}};
    VnAnimTrack step;
    step.m_uiComponent = 11;
    step.m_uiKeyCount = 2;
    step.m_uiFlags = 0x40 | 5; // kind 5 in the low six bits
    step.m_pKeys = keys;
    VnChannelRecord record;
    uint16_t p = 0, q = 0;
    // At 0.9 a linear track would give 1 + 0.9 * 4 = 4.6. The step keeps the earlier key's value
    // and reports factor 0, yet the cursor still names the pair 0 and 1.
    EXPECT_EQ(step.Sample(record, p, q, 0.9f), 0.0f);
    EXPECT_EQ(record.f[11], 1.0f);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(q, 1);
}

// A transform channel: four rotation tracks (x, y, z, w) and one translation track.
struct ChannelFixture
{
    VnAnimStreamData data;
    std::vector<uint16_t> indices;
    // Holds raw pointers into indices, so indices must not be resized once the constructor has
    // run, and a copied fixture would still point at the source's storage.
    VnTrackCursor cursor;

    ChannelFixture(const VnQuaternion& q0, const VnQuaternion& q1, uint32_t uiRotationFlags)
    {
        // The flags go on the x track alone; y, z and w keep 0. A step rotation is therefore
        // requested through the first of the four tracks.
        data.Build({{{0, uiRotationFlags, {{0, q0.x}, {1, q1.x}}},
                     {1, 0, {{0, q0.y}, {1, q1.y}}},
                     {2, 0, {{0, q0.z}, {1, q1.z}}},
                     {3, 0, {{0, q0.w}, {1, q1.w}}},
                     {8, 0, {{0, 0.0f}, {1, 2.0f}}}}});
        // Two indices for each of the five tracks: the first five are the previous keys, the last
        // five the next keys.
        indices.assign(10, 0);
        cursor.m_pPrev = indices.data();
        cursor.m_pNext = indices.data() + 5;
        cursor.m_uiTrackCount = 5;
    }
};

TEST(AnimChannelSample, RotationTakesTheShortArc)
{
    // q1 is 90 degrees about z written with a negative w: the same rotation as
    // (0, 0, -s, s)... its dot with the identity is negative, so it is negated first.
    const float s = std::sqrt(0.5f);
    ChannelFixture f({0, 0, 0, 1}, {0, 0, -s, -s}, 0);
    VnChannelRecord record;
    // Without the negation the lerp would take the long way round and end at 135 degrees about -z
    // instead of 45 degrees about +z.
    f.data.GetChannel(0).Sample(0, record, f.cursor, 0.5f);
    // lerp of (0,0,0,1) and (0,0,s,s) at 0.5: (0, 0, s/2, (1+s)/2), normalised.
    const float z = s / 2, w = (1 + s) / 2, len = std::sqrt(z * z + w * w);
    EXPECT_NEAR(record.f[0], 0.0f, 1e-6f);
    EXPECT_NEAR(record.f[2], z / len, 1e-6f); // 0.3826834: 45 degrees about +z
    EXPECT_NEAR(record.f[3], w / len, 1e-6f);
    EXPECT_NEAR(record.f[2], 0.3826834f, 1e-6f);
    EXPECT_FLOAT_EQ(record.f[8], 1.0f);
    EXPECT_EQ(record.Mask(), 0xFu | (1u << 8));
}

TEST(AnimChannelSample, StepRotationJumpsAndZeroRotationStaysZero)
{
    const float s = std::sqrt(0.5f);
    ChannelFixture step({0, 0, 0, 1}, {s, 0, 0, s}, 5);
    VnChannelRecord record;
    step.data.GetChannel(0).Sample(0, record, step.cursor, 0.99f);
    EXPECT_EQ(record.f[0], 0.0f);
    EXPECT_EQ(record.f[3], 1.0f);
    // Reuses the cursor of the sample at 0.99, now exactly at the last key, where the second
    // rotation takes over whole.
    step.data.GetChannel(0).Sample(0, record, step.cursor, 1.0f);
    EXPECT_FLOAT_EQ(record.f[0], s);

    ChannelFixture zero({0, 0, 0, 0}, {0, 0, 0, 0}, 0);
    VnChannelRecord z;
    zero.data.GetChannel(0).Sample(0, z, zero.cursor, 0.5f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(z.f[i], 0.0f) << i; // left unnormalised, no NaN
}

TEST(AnimChannelSample, ChannelsThatWriteNothing)
{
    VnAnimStreamData data;
    data.Build({{{0, 0, {{0, 1}}}, {1, 0, {{0, 1}}}, {2, 0, {{0, 1}}}, {3, 0, {{0, 1}}}}, // four tracks
                {{11, 0, {{0, 3}}}, {12, 0, {{0, 4}}}}});                                 // scalar with two
    std::vector<uint16_t> indices(8, 0);
    VnTrackCursor cursor{indices.data(), indices.data() + 4, 4};
    VnChannelRecord record;
    // A marker value: if the four-track channel wrote its rotation, x would become 1 and the mask
    // would no longer be 0.
    record.f[0] = 0.5f;
    data.GetChannel(0).Sample(0, record, cursor, 0.0f);
    EXPECT_EQ(record.f[0], 0.5f);
    EXPECT_EQ(record.Mask(), 0u);
    data.GetChannel(1).Sample(VN_RIG_CHANNEL_SCALAR, record, cursor, 0.0f);
    EXPECT_EQ(record.f[11], 0.0f);

    // The counterpart that does write: a scalar channel with exactly one track, stored in that
    // track's own component, 18.
    VnAnimStreamData scalar;
    scalar.Build({{{18, 0, {{0, 1}}}}});
    scalar.GetChannel(0).Sample(VN_RIG_CHANNEL_SCALAR, record, cursor, 0.0f);
    EXPECT_EQ(record.f[18], 1.0f);
    EXPECT_EQ(record.Mask(), 1u << 18);
}

TEST(AnimRecordBlend, RotationAndComponent)
{
    VnChannelRecord r, s;
    r.SetRotation({0, 0, 0, 1});
    s.SetRotation({0, 0, 0, -1}); // the same rotation: blended toward -s, stays the identity
    r.BlendRotation(s, 0.5f);
    EXPECT_FLOAT_EQ(r.f[3], 1.0f);
    s.SetRotation({1, 0, 0, 0});
    r.BlendRotation(s, 0.5f); // (0.5, 0, 0, 0.5) normalised
    EXPECT_NEAR(r.f[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(r.f[3], std::sqrt(0.5f), 1e-6f);

    r.f[9] = 2.0f;
    s.f[9] = 6.0f;
    // A quarter of the way from 2 to 6: 2 + 0.25 * 4 = 3.
    r.BlendComponent(s, 9, 0.25f);
    EXPECT_FLOAT_EQ(r.f[9], 3.0f);
    // Slot 7 of the record holds the mask bits. At weight 1 an ordinary blend would replace 5 with
    // the source's 0xFFFF, so an unchanged 5 shows that the slot is skipped.
    r.Mask() = 5;
    s.Mask() = 0xFFFF;
    r.BlendComponent(s, 7, 1.0f); // the mask is no value
    EXPECT_EQ(r.Mask(), 5u);
}
TEST(AnimTrackSample, AJumpOfTwoKeysAtOneTimeLoadsAndSamplesEachSide)
{
    // Keys (0, 0), (0.5, 1), (0.5, 3), (1, 5) on component 8: a jump from 1 to 3 at 0.5.
    VnAnimWriterStream stream;
    stream.m_aChannels.resize(1);
    stream.m_aChannels[0].m_aTracks.push_back({8, 0, {{0.0f, 0.0f}, {0.5f, 1.0f}, {0.5f, 3.0f}, {1.0f, 5.0f}}});
    std::vector<uint8_t> bytes;
    // Goes through the written image and its decoder instead of Build, so that loading must also
    // accept two keys with equal times and keep all four.
    VnAnimWriter::WriteStreamResource(stream, bytes);
    VnTNodeRef<VnResAnimStreamNode> resource(new VnResAnimStreamNode());
    ASSERT_EQ(resource->DecodeImage(bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
    ASSERT_EQ(resource->GetData().GetChannelCount(), 1u);
    const VnAnimTrack& track = resource->GetData().GetChannel(0).m_pTracks[0];
    ASSERT_EQ(track.m_uiKeyCount, 4u);
    // Each time lies halfway through its segment: 0 to 1 gives 0.5 before the jump, 3 to 5 gives 4
    // after it. The value at 0.5 itself is not pinned down here.
    const std::pair<float, float> samples[] = {{0.25f, 0.5f}, {0.75f, 4.0f}};
    for (auto [fTime, fValue] : samples) {
        VnChannelRecord record;
        // Starting from key 0 each time makes the sample at 0.75 step over the zero-length segment
        // between the two keys at 0.5.
        uint16_t uiPrev = 0, uiNext = 0;
        track.Sample(record, uiPrev, uiNext, fTime);
        EXPECT_FLOAT_EQ(record.f[8], fValue) << fTime;
    }
}
} // namespace
