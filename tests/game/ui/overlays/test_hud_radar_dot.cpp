// The radar marker's size, alpha and strip, against values worked by hand
// from the default tuning (inner 4 m, outer 40 m, sizes 24 to 96, alpha
// 0.66 x 255 between 0.06125 and 0.9 of 255, alert boost 0.25).
#include <gtest/gtest.h>

#include "game/ui/overlays/VnHudRadarDot.h"

namespace
{
// The strip's six vertices at those layout points, to a thousandth.
void ExpectPositions(const VnHudRadarDot& dot, const float (&expected)[6][2])
{
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(dot.m_afPositions[i][0], expected[i][0], 1e-3f) << i;
        EXPECT_NEAR(dot.m_afPositions[i][1], expected[i][1], 1e-3f) << i;
    }
}
} // namespace

TEST(HudRadarDot, SizeAndAlphaFollowDistanceAndAlert)
{
    const struct
    {
        const char* pcCase;
        float fZ;
        uint32_t uiLevel;
        bool bDrawn;
        float fSize;
        uint32_t uiAlpha;
    } table[] = {
        {"inside the inner range", 3.0f, 0, true, 96.0f, 168},       // s 1: 255 x 0.66 = 168.3
        {"22 m", 22.0f, 0, true, 24.0f, 42},                         // t 0.5, s 0.25: 24, 42.075
        {"amber at 10 m", 10.0f, 1, true, 96.0f, 201},               // s 0.6944 + 0.5: 114.7 held at 96; 201.0
        {"red at 10 m", 10.0f, 2, true, 90.666664f, 158},            // s 0.9444: 90.67; 158.95
        {"amber inside the inner range", 3.0f, 1, true, 96.0f, 229}, // s 1.5: 252.45 held at 0.9 x 255 = 229.5
        {"exactly at the outer range", 40.0f, 0, true, 24.0f, 15},   // s 0: the smallest; 255 x 0.06125
        {"just beyond it", 40.001f, 0, false, 0.0f, 0},
        {"at the player", 0.0f, 0, true, 96.0f, 168},
    };
    const VnHudRadarTuning tuning;
    for (const auto& row : table) {
        SCOPED_TRACE(row.pcCase);
        VnHudRadarDot dot;
        ASSERT_EQ(VnComputeHudRadarDot(tuning, 0.0f, 7.0f, row.fZ, row.uiLevel, 16.0f / 9.0f, dot), row.bDrawn);
        if (!row.bDrawn) continue;
        EXPECT_NEAR(dot.m_fSize, row.fSize, 1e-3f);
        EXPECT_EQ(dot.m_uiAlpha, row.uiAlpha);
    }
    // Without a window height nothing is drawn; with the outer range not above the inner, every target in range
    // has the full weight.
    VnHudRadarDot dot;
    EXPECT_FALSE(VnComputeHudRadarDot(tuning, 0.0f, 0.0f, 5.0f, 0, 1280.0f / 0.0f, dot));
    VnHudRadarTuning flat;
    flat.m_fRangeInner = flat.m_fRangeOutter = 40.0f;
    ASSERT_TRUE(VnComputeHudRadarDot(flat, 0.0f, 0.0f, 39.0f, 0, 1.0f, dot));
    EXPECT_EQ(dot.m_uiAlpha, 168u);
}

TEST(HudRadarDot, ATargetStraightAheadSitsAboveTheCentrePointingOut)
{
    VnHudRadarDot dot;
    ASSERT_TRUE(VnComputeHudRadarDot(VnHudRadarTuning(), 0.0f, 0.0f, 22.0f, 2, 2.0f, dot));
    // d = (0, 1): anchor (500, 100); along H = (0, -24); across S = (12, 0) with aspect 2 and size 24... red at
    // 22 m: s = 0.25 + 0.25 = 0.5, size 48, so H = (0, -48) and S = (24, 0).
    EXPECT_FLOAT_EQ(dot.m_fSize, 48.0f);
    const float expected[6][2] = {{476, 52}, {524, 52}, {476, 100}, {524, 100}, {476, 196}, {524, 196}};
    ExpectPositions(dot, expected);
    // The marker's texture along the strip: its bottom row (v 1) at the outer end, its middle row at the anchor, its
    // top row at the inner end; u 1 on the -S side, 0 on the +S side.
    const float uvs[6][2] = {{1, 1}, {0, 1}, {1, 0.5f}, {0, 0.5f}, {1, 0}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(dot.m_afUvs[i][0], uvs[i][0]) << i;
        EXPECT_EQ(dot.m_afUvs[i][1], uvs[i][1]) << i;
    }
    // Red at alpha 255 x 0.5 x 0.66 = 84.15; the inner edge (the last two vertices) fades out.
    EXPECT_EQ(dot.m_uiColour, 0x54FF0000u);
    EXPECT_EQ(dot.m_uiInnerColour, 0x00FF0000u);
    const uint32_t colours[6] = {0x54FF0000u, 0x54FF0000u, 0x54FF0000u, 0x54FF0000u, 0x00FF0000u, 0x00FF0000u};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dot.m_auiColours[i], colours[i]) << i;
}

// A red target 22 m along radar x (d = (1, 0)) on a screen twice as wide as high: anchor (500 - 400, 500) = (100, 500);
// along H = (-48 / 2, 0) = (-24, 0); across S = (0, -48). The strip's heights are 1, 0 and -2 along H (as straight
// ahead: 52, 100 and 196 about the anchor 100), each with the across offset -S then +S.
TEST(HudRadarDot, ATargetToTheSideIsDrawnAlongItsDirectionScaledForTheScreensShape)
{
    VnHudRadarDot dot;
    ASSERT_TRUE(VnComputeHudRadarDot(VnHudRadarTuning(), 22.0f, 0.0f, 0.0f, 2, 2.0f, dot));
    EXPECT_FLOAT_EQ(dot.m_fSize, 48.0f);
    const float expected[6][2] = {{76, 548}, {76, 452}, {100, 548}, {100, 452}, {148, 548}, {148, 452}};
    ExpectPositions(dot, expected);
}
