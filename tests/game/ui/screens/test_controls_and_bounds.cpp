#include <gtest/gtest.h>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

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

// A button plays its press between its keys once: the whole press, its first half to the middle key, its hold at the
// middle and its second half; a button without an element, or a press without a key, plays nothing.
TEST(Controls, AButtonPlaysItsPressBetweenItsThreeKeys)
{
    const char* pcElement = "SCREEN\\BUTTON";
    VnTestUiKeyScene scene("SCREEN", {{pcElement, {"REST", "PRESS_START", "PRESS_MIDDLE", "PRESS_END"}}});
    const uint32_t uiStart = TolvarHash("PRESS_START"), uiMiddle = TolvarHash("PRESS_MIDDLE"),
                   uiEnd = TolvarHash("PRESS_END");
    UI_Button button(TolvarHash(pcElement), uiStart, uiMiddle, uiEnd);
    const struct
    {
        void (UI_Button::*pPlay)();
        const char* pcRange;
    } rows[] = {{&UI_Button::PlayPress, "PRESS_START-PRESS_END"},
                {&UI_Button::PlayPressIn, "PRESS_START-PRESS_MIDDLE"},
                {&UI_Button::HoldPressed, "PRESS_MIDDLE-PRESS_MIDDLE"},
                {&UI_Button::PlayPressOut, "PRESS_MIDDLE-PRESS_END"}};
    for (const auto& row : rows) {
        SceneManager::GetInstance().PlayAnimOnceByHash(TolvarHash(pcElement), TolvarHash("REST"), TolvarHash("REST"), 0,
                                                       true);
        (button.*row.pPlay)();
        EXPECT_EQ(scene.Range(pcElement), row.pcRange);
    }
    SceneManager::GetInstance().PlayAnimOnceByHash(TolvarHash(pcElement), TolvarHash("REST"), TolvarHash("REST"), 0,
                                                   true);
    UI_Button noStart(TolvarHash(pcElement), 0, uiMiddle, uiEnd);
    noStart.PlayPress();
    EXPECT_EQ(scene.Range(pcElement), "REST-REST");
    UI_Button noEnd(TolvarHash(pcElement), uiStart, uiMiddle, 0);
    noEnd.PlayPress();
    EXPECT_EQ(scene.Range(pcElement), "REST-REST");
}
