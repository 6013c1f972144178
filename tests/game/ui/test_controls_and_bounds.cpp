#include <gtest/gtest.h>

#include "game/ui/screens/VnAdventureGame_TolvarControl.h"

namespace
{
// A 14-point outline: a 10 x 10 square whose edges carry extra points.
const VnBoundPoint kSquare[14] = {{0, 0},  {2, 0},  {5, 0},  {8, 0},  {10, 0}, {10, 5}, {10, 10},
                                  {8, 10}, {5, 10}, {2, 10}, {0, 10}, {0, 8},  {0, 5},  {0, 2}};
} // namespace

TEST(HitAreas, CirclesAndRectanglesIncludeTheirBorder)
{
    VnAdventureGame_TolvarBoundCircle circle(41.0f);
    EXPECT_EQ(circle.HitTest(41.0f, 0.0f), 1);
    EXPECT_EQ(circle.HitTest(0.0f, -41.0f), 1);
    EXPECT_EQ(circle.HitTest(29.0f, 29.0f), 0); // 29 * 29 * 2 = 1682 > 41 * 41 = 1681
    EXPECT_EQ(circle.HitTest(41.01f, 0.0f), 0);
    EXPECT_EQ(circle.GetSize(), 41.0f);

    VnAdventureGame_TolvarBoundRect rect(20.0f, 10.0f);
    EXPECT_EQ(rect.HitTest(20.0f, 10.0f), 1);
    EXPECT_EQ(rect.HitTest(-20.0f, -10.0f), 1);
    EXPECT_EQ(rect.HitTest(20.5f, 0.0f), 0);
    EXPECT_EQ(rect.HitTest(0.0f, -10.5f), 0);
}

TEST(HitAreas, PolygonsCountCrossingsFromTheirLeft)
{
    VnAdventureGame_TolvarBoundPoly poly(kSquare);
    EXPECT_EQ(poly.GetMinX(), 0.0f);
    EXPECT_EQ(poly.GetSize(), 10.0f);
    EXPECT_EQ(poly.GetWidth(), 10.0f);
    poly.SetSize(7.0f);
    EXPECT_EQ(poly.GetSize(), 10.0f); // the size is the width whatever was set
    EXPECT_EQ(poly.HitTest(5.0f, 6.0f), 1);
    EXPECT_EQ(poly.HitTest(11.0f, 6.0f), 0);
    EXPECT_EQ(poly.HitTest(5.0f, 11.0f), 0);
    EXPECT_EQ(poly.HitTest(-2.0f, 6.0f), 0);
    // On the ray through a vertex both edges meeting there count: 2 crossings, outside.
    EXPECT_EQ(poly.HitTest(5.0f, 8.0f), 0);
    EXPECT_EQ(poly.HitTest(5.0f, 5.0f), 0);
    // A point exactly on an edge crosses it: on the left edge that is the only
    // crossing (inside); on the right edge the left edge is crossed too (outside).
    EXPECT_EQ(poly.HitTest(0.0f, 6.0f), 1);
    EXPECT_EQ(poly.HitTest(10.0f, 6.0f), 0);
    EXPECT_EQ(poly.HitTest(9.999f, 6.0f), 1);
}

TEST(Controls, HitTestsAreRelativeToThePositionAndNeedAHitArea)
{
    VnAdventureGame_TolvarControl control(123u);
    EXPECT_EQ(control.HitTest(0.0f, 0.0f), 0);
    control.m_fX = 100.0f;
    control.m_fY = 50.0f;
    control.SetHitArea(new VnAdventureGame_TolvarBoundCircle(10.0f));
    EXPECT_EQ(control.HitTest(110.0f, 50.0f), 1);
    EXPECT_EQ(control.HitTest(0.0f, 0.0f), 0);
    control.SetHitPolygon(kSquare);
    EXPECT_EQ(control.HitTest(105.0f, 56.0f), 1);
    EXPECT_EQ(control.HitTest(95.0f, 56.0f), 0);
}
