// Key-frame tracks evaluated straight from their file records: the search
// for the keys around a frame (a scan below twelve keys, a halving search
// from twelve on) and the quads' corner colours between two keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/SiffPackage.h"

namespace
{
void Put32(uint8_t* p, uint32_t ui) { std::memcpy(p, &ui, 4); }
void PutFloat(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// n records of the size: key i at frame 10 i with hash 100 + i and x 0 for
// even i, 1 for odd i (a zigzag, so that a wrong pair of keys shows), alpha 255.
std::vector<uint8_t> ZigzagKeys(uint32_t uiRecordSize, uint32_t n)
{
    std::vector<uint8_t> bytes(size_t{uiRecordSize} * n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* k = bytes.data() + size_t{uiRecordSize} * i;
        Put32(k, 100 + i);
        Put32(k + 4, 10 * i);
        k[11] = 255;
        PutFloat(k + 12, float(i % 2));
    }
    return bytes;
}

SiffTrackRecord Track(const std::vector<uint8_t>& bytes, uint32_t uiRecordSize)
{
    SiffTrackRecord track;
    track.pKeyFrames = bytes.data();
    track.uiKeyFrameBytes = static_cast<uint32_t>(bytes.size());
    track.usKeyFrameCount = static_cast<uint16_t>(bytes.size() / uiRecordSize);
    return track;
}
} // namespace

TEST(SiffTracks, EveryFrameFindsItsTwoKeysWhateverTheNumberOfKeys)
{
    // 11 keys are scanned; 12, 13 and 40 are searched by halving.
    for (const uint32_t n : {11u, 12u, 13u, 40u}) {
        const std::vector<uint8_t> bytes = ZigzagKeys(SIFF_KEYFRAME_SIZE, n);
        const SiffTrackRecord track = Track(bytes, SIFF_KEYFRAME_SIZE);
        const uint32_t uiLastFrame = 10 * (n - 1);
        for (uint32_t a = 0; a <= uiLastFrame + 15; ++a) {
            SiffKeyFrame s;
            SiffEvaluateTrack(track, SIFF_KEYFRAME_SIZE, a, 0, 0, s, nullptr);
            // Between key k (frame 10 k) and key k + 1: from x_k towards the other value by
            // (a - 10 k) / 10. On a later key's frame the pair ends there (t = 1, the earlier key's
            // hash); past the last key, the last key itself.
            const uint32_t k = a / 10, r = a % 10;
            float fX = k % 2 == 0 ? float(r) / 10.0f : 1.0f - float(r) / 10.0f;
            uint32_t uiFrame = a, uiHash = 100 + k;
            if (a > uiLastFrame) {
                fX = float((n - 1) % 2);
                uiFrame = uiLastFrame;
                uiHash = 100 + n - 1;
            } else if (a > 0 && r == 0) {
                uiHash = 100 + k - 1;
            }
            EXPECT_NEAR(s.fX, fX, 1e-6f) << n << " keys, frame " << a;
            EXPECT_EQ(s.uiFrame, uiFrame) << n << " keys, frame " << a;
            EXPECT_EQ(s.uiKeyHash, uiHash) << n << " keys, frame " << a;
        }
        EXPECT_EQ(SiffFindKey(track, SIFF_KEYFRAME_SIZE, 100 + n - 1), int(n - 1));
        EXPECT_EQ(SiffFindKey(track, SIFF_KEYFRAME_SIZE, 100 + n), -1);
    }
}

TEST(SiffTracks, AQuadsCornerColoursMoveBetweenItsKeysTruncated)
{
    std::vector<uint8_t> bytes = ZigzagKeys(SIFF_QUAD_KEYFRAME_SIZE, 2);
    // Key 0's sixteen corner bytes 0, 10, 20 ... 150; key 1's 255 down to 0 in steps of 17.
    for (int i = 0; i < 16; ++i) {
        bytes[40 + i] = uint8_t(10 * i);
        bytes[SIFF_QUAD_KEYFRAME_SIZE + 40 + i] = uint8_t(255 - 17 * i);
    }
    const SiffTrackRecord track = Track(bytes, SIFF_QUAD_KEYFRAME_SIZE);
    const struct
    {
        uint32_t uiFrame;
        uint8_t aucCorners[16];
    } aCases[] = {
        // t 0.3: c0 + truncate(0.3 (c1 - c0)), e.g. byte 6: 60 + truncate(27.9) = 87; a falling
        // value truncates towards c0 (byte 10: 100 + truncate(-4.5) = 96).
        {3, {76, 78, 80, 82, 84, 86, 87, 89, 91, 93, 96, 98, 100, 102, 104, 105}},
        // t 0.5: byte 1: 10 + 228 / 2 = 124; byte 15: 150 - 75 = 75.
        {5, {127, 124, 120, 117, 113, 110, 106, 103, 99, 96, 93, 89, 86, 82, 79, 75}},
        {0, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}},
        {10, {255, 238, 221, 204, 187, 170, 153, 136, 119, 102, 85, 68, 51, 34, 17, 0}},
    };
    for (const auto& c : aCases) {
        SiffKeyFrame s;
        SiffExtendedState x;
        SiffEvaluateTrack(track, SIFF_QUAD_KEYFRAME_SIZE, c.uiFrame, 0, 0, s, &x);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ((&x.aucCorners[0][0])[i], c.aucCorners[i]) << "frame " << c.uiFrame << ", byte " << i;
    }
}
