/*
 * Checks the engine's random generator from the raw 32-bit draws up to the floats and integers
 * scaled from them. Draws are compared both with literal values and with a second twister written
 * here. Both twisters hold 351 words that are replaced as a block once used up, so the tests watch
 * the draw index and run across several block boundaries. The scaling tests read the scratch word,
 * which holds the bits of the float a value was scaled from.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>

#include "core/maths/VnRandom.h"

namespace
{

// A second, independently written twister of the same family: regenerates
// into a fresh array, choosing the old or the new word explicitly, so that an
// indexing slip in the in-place pass of the engine's generator shows up.
class ReferenceTwister
{
public:
    explicit ReferenceTwister(uint32_t uiSeed)
    {
        uint32_t s = uiSeed;
        for (uint32_t& w : m_State) {
            // The - 1 keeps seed 0 from filling the state with zeros: its first word is 0 *
            // 0x01C8E815 - 1 = 0xFFFFFFFF.
            s = s * 0x01C8E815u - 1u;
            w = s;
        }
    }

    uint32_t Next()
    {
        // An index of 351 means the block is used up; it also starts there, so the first draw
        // regenerates. The scrambling below works on a copy, leaving the stored words intact for
        // the next regeneration.
        if (m_iIndex == 351) Regenerate();
        uint32_t y = m_State[m_iIndex++];
        y ^= y >> 11;
        y ^= (y & 0x00CABCA5u) << 7; // the masks taken before the shifts
        y ^= (y & 0xFFFFFFABu) << 15;
        y ^= y >> 17;
        return y;
    }

private:
    void Regenerate()
    {
        std::array<uint32_t, 351> aNew{};
        auto twist = [](uint32_t a, uint32_t b, uint32_t mid) {
            // Joins the top 13 bits of a to the low 19 of b; the constant is mixed in only when
            // the joined word is odd, a bit that comes from b.
            const uint32_t y = (a & 0xFFF80000u) | (b & 0x0007FFFFu);
            return mid ^ (y >> 1) ^ ((y & 1u) ? 0xEABD75F5u : 0u);
        };
        for (int k = 0; k < 350; ++k) {
            // Word k needs the word 175 places on. From k = 176 that index wraps onto words
            // already made in this pass: k = 176 reads aNew[0].
            const uint32_t uiMid = k + 175 < 351 ? m_State[k + 175] : aNew[k + 175 - 351];
            aNew[k] = twist(m_State[k], m_State[k + 1], uiMid);
        }
        // The last word is done apart because its neighbour wraps to word 0, which must be the new
        // one, as in an in-place pass.
        aNew[350] = twist(m_State[350], aNew[0], aNew[174]);
        m_State = aNew;
        m_iIndex = 0;
    }

    std::array<uint32_t, 351> m_State{};
    int m_iIndex = 351;
};

} // namespace

TEST(VnRandom, SeedingFillsTheStateWithoutDrawing)
{
    VnRandom rng;
    rng.Seed(1);
    EXPECT_EQ(rng.GetStateWord(0), 0x01C8E814u);
    EXPECT_EQ(rng.GetStateWord(1), 0x9B6D29A3u);
    EXPECT_EQ(rng.GetStateWord(2), 0xD808225Eu);
    EXPECT_EQ(rng.GetDrawIndex(), 351);

    rng.Seed(0);
    EXPECT_EQ(rng.GetStateWord(0), 0xFFFFFFFFu);
}

TEST(VnRandom, FirstDrawsMatchKnownSequences)
{
    // Literal draws catch a mistake that both twisters might share, which comparing them with each
    // other cannot.
    const struct
    {
        uint32_t uiSeed;
        uint32_t auiDraws[4];
    } aCases[] = {
        {1, {0x68DE5269u, 0xFC5471FBu, 0x81FCF833u, 0xF90D5455u}},
        {0, {0x0ACB5648u, 0x4ECDEDD8u, 0x42234EDBu, 0xAE4D6AF2u}},
        {12345, {0xEF63DFD6u, 0x9D61958Cu, 0x97DFDBAFu, 0x547F5CBBu}},
    };
    for (const auto& c : aCases) {
        VnRandom rng;
        rng.Seed(c.uiSeed);
        for (uint32_t uiExpect : c.auiDraws) EXPECT_EQ(rng.NextUInt32(), uiExpect) << "seed " << c.uiSeed;
    }
}

TEST(VnRandom, LongSequencesMatchAnIndependentTwister)
{
    for (uint32_t uiSeed : {1u, 0u, 12345u, 0xDEADBEEFu}) {
        VnRandom rng;
        rng.Seed(uiSeed);
        ReferenceTwister ref(uiSeed);
        // 1411 draws cover five regenerations, at draws 1, 352, 703, 1054 and 1405, so blocks
        // built from regenerated blocks are checked too.
        for (int i = 0; i < 351 * 4 + 7; ++i) {
            ASSERT_EQ(rng.NextUInt32(), ref.Next()) << "seed " << uiSeed << " draw " << i;
        }
    }
}

TEST(VnRandom, StateRegeneratesEvery351Draws)
{
    VnRandom rng;
    rng.Seed(7);
    const uint32_t uiSeeded0 = rng.GetStateWord(0);
    rng.NextUInt32(); // the first draw regenerates
    EXPECT_NE(rng.GetStateWord(0), uiSeeded0);
    EXPECT_EQ(rng.GetDrawIndex(), 1);
    for (int i = 1; i < 351; ++i) rng.NextUInt32();
    EXPECT_EQ(rng.GetDrawIndex(), 351);
    const uint32_t uiBefore = rng.GetStateWord(0);
    rng.NextUInt32(); // the 352nd draw regenerates again
    EXPECT_EQ(rng.GetDrawIndex(), 1);
    EXPECT_NE(rng.GetStateWord(0), uiBefore);
}

TEST(VnRandom, DrawsLeaveTheScratchWordAlone)
{
    VnRandom rng;
    rng.Seed(3);
    // Puts a recognisable value, 0x3F891A2B, in the scratch word first; the 1000 draws then span
    // three regenerations.
    rng.MakeUnitFloat(0x12345678u);
    const uint32_t uiScratch = rng.GetScratchWord();
    for (int i = 0; i < 1000; ++i) rng.NextUInt32();
    EXPECT_EQ(rng.GetScratchWord(), uiScratch);
}

TEST(VnRandom, UnitFloatTakesTheTop23Bits)
{
    VnRandom rng;
    EXPECT_EQ(rng.MakeUnitFloat(0u), 0.0f);
    EXPECT_EQ(rng.GetScratchWord(), 0x3F800000u);
    // The low 9 bits are dropped: 0xFFFFFFFF >> 9 is 0x7FFFFF, giving 0x3FFFFFFF, the largest
    // float below 2, so subtracting 1 stays below 1.
    const float fTop = rng.MakeUnitFloat(0xFFFFFFFFu);
    EXPECT_EQ(rng.GetScratchWord(), 0x3FFFFFFFu);
    EXPECT_EQ(fTop, std::bit_cast<float>(0x3FFFFFFFu) - 1.0f);
    EXPECT_LT(fTop, 1.0f);
}

TEST(VnRandom, IntRangeStaysInsideAndWritesTheScratchWord)
{
    VnRandom rng;
    rng.Seed(99);
    VnRandom twin;
    twin.Seed(99);
    // The first draws of seed 99, worked out with an independent twister: the
    // scratch word is the draw's top 23 bits under exponent 0x3F8 (a float in
    // [1, 2)), and the value is -3 + floor(7 * (that float - 1)).
    const struct
    {
        uint32_t uiDraw, uiScratch;
        int32_t iValue;
    } kFirst[] = {
        {0x7BEE1B75u, 0x3FBDF70Du, 0},  // 0.4841 * 7 = 3.39
        {0x63B6E9A2u, 0x3FB1DB74u, -1}, // 0.3895 * 7 = 2.73
        {0x2D2BC2B2u, 0x3F9695E1u, -2}, // 0.1764 * 7 = 1.24
        {0x1320C431u, 0x3F899062u, -3}, // 0.0747 * 7 = 0.52
        {0xA0BC19AAu, 0x3FD05E0Cu, 1},  // 0.6279 * 7 = 4.40
        {0x53DCCB9Fu, 0x3FA9EE65u, -1}, // 0.3276 * 7 = 2.29
    };
    // twin shares the seed and takes one raw draw per pass, so it stays level with rng only if
    // NextIntRange uses exactly one draw.
    for (const auto& first : kFirst) {
        EXPECT_EQ(rng.NextIntRange(-3, 3), first.iValue);
        EXPECT_EQ(rng.GetScratchWord(), first.uiScratch);
        EXPECT_EQ(twin.NextUInt32(), first.uiDraw);
    }
    bool abSeen[7] = {};
    for (int i = 0; i < 2000; ++i) {
        const int32_t iValue = rng.NextIntRange(-3, 3);
        ASSERT_GE(iValue, -3);
        ASSERT_LE(iValue, 3);
        abSeen[iValue + 3] = true;
        // The scratch word is the float the value was scaled from.
        const float fUnit = std::bit_cast<float>(rng.GetScratchWord()) - 1.0f;
        ASSERT_GE(fUnit, 0.0f);
        ASSERT_LT(fUnit, 1.0f);
        // The cast must come before -3 is added, as it truncates toward zero: for 0.52, -3 + 0
        // gives -3, while truncating -2.48 would give -2.
        ASSERT_EQ(iValue, -3 + static_cast<int32_t>(7.0f * fUnit));
    }
    for (bool b : abSeen) EXPECT_TRUE(b);

    for (int i = 0; i < 100; ++i) EXPECT_EQ(rng.NextIntRange(5, 5), 5);
    // An inverted range has a span of 2 - 3 + 1 = 0 and is expected to give INT32_MIN, which lies
    // outside both bounds.
    EXPECT_EQ(rng.NextIntRange(3, 2), static_cast<int32_t>(0x80000000u));

    // The widest range: the span does not overflow.
    for (int i = 0; i < 100; ++i) rng.NextIntRange(INT32_MIN, INT32_MAX);
    EXPECT_EQ(rng.NextIntRange(INT32_MAX, INT32_MAX), INT32_MAX);
}

TEST(VnRandom, ScaledDrawReachesBothEnds)
{
    // Unlike MakeUnitFloat, the top draw yields the full scale itself, so the upper end is
    // inclusive.
    EXPECT_EQ(VnRandom::ScaleDraw(1.0f, 0xFFFFFFFFu), 1.0f);
    EXPECT_EQ(VnRandom::ScaleDraw(1.0f, 0u), 0.0f);
    EXPECT_EQ(VnRandom::ScaleDraw(8.0f, 0x80000000u), 4.0f);
}

TEST(VnRandom, GlobalGeneratorIsOneInstance)
{
    VnRandom& a = VnRandom::GetInstance();
    VnRandom& b = VnRandom::GetInstance();
    EXPECT_EQ(&a, &b);

    for (int i = 0; i < 1000; ++i) {
        const float f = VnRandomFloat(2.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 2.0f);
        const float g = VnRandomFloatRange(-5.0f, -4.0f);
        ASSERT_GE(g, -5.0f);
        ASSERT_LE(g, -4.0f);
        const int32_t n = VnRandomIntRange(10, 12);
        ASSERT_GE(n, 10);
        ASSERT_LE(n, 12);
    }
}
