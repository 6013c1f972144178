// Falls on the walk course: the speed a fall gathers, the rescue from a long fall to a place stood
// on, the feet drawn to the ground within the stick height, the figure's offset and the feet's probes.
#include "tests/game/actors/walk_course_fixture.h"

// Falling over open floor, each frame of 1/30 s adds 9.98 m/s^2 x 1/30 s to the speed of the fall: the drops of
// two frames in a row differ by 9.98 / 900 = 0.0110889 m.
TEST_F(WalkCourse, AFallGathersSpeedAtNineNinetyEightMetresASecondSquared)
{
    Place(m_pHero, 2.5f, 3.0f, 4.0f);
    std::vector<float> heights;
    for (int i = 0; i < 12; ++i) {
        Frame();
        heights.push_back(Where(m_pHero).y);
    }
    ASSERT_GT(heights.back(), 1.0f); // still in the air
    ASSERT_LT(heights.back(), 2.8f);
    for (size_t k = 4; k < heights.size(); ++k) {
        const float fDrop = heights[k - 1] - heights[k], fDropBefore = heights[k - 2] - heights[k - 1];
        EXPECT_NEAR(0.0110889f, fDrop - fDropBefore, 2e-5f) << k;
    }
    // The landing: the last frame's fall is cut short at the floor, never carried below it.
    for (int i = 0; i < 30; ++i) {
        Frame();
        EXPECT_GE(Where(m_pHero).y, -1e-4f) << i;
    }
    EXPECT_NEAR(0.0f, Where(m_pHero).y, 1e-4f);
}

// A fall that ends more than 9.144 m (30 feet) from the last ground the actor stood on puts it back on the surest
// ground it knows, the oldest of its remembered standing places, once it has stood more than 50 frames; after fewer
// it falls on.
TEST_F(WalkCourse, AFallFarFromTheLastGroundPutsTheHeroBackWhereItStoodOnceItHasStoodFiftyFrames)
{
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 40; ++i) Frame();
    ASSERT_FALSE(m_pHero->Movement().IsFalling());
    Place(m_pHero, 2.5f, -20.0f, 4.0f);  // over nothing, 20 m below where it stood
    for (int i = 0; i < 4; ++i) Frame(); // the fall shows from the third frame
    EXPECT_TRUE(m_pHero->Movement().IsFalling());
    EXPECT_LT(Where(m_pHero).y, -20.0f); // 40 frames stood: not enough, it falls on
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 11; ++i) Frame(); // 51 frames stood in all
    ASSERT_FALSE(m_pHero->Movement().IsFalling());
    Place(m_pHero, 2.5f, -20.0f, 4.0f);
    Frame();
    const VnVector4 p = Where(m_pHero);
    EXPECT_NEAR(2.5f, p.x, 1e-3f);
    EXPECT_NEAR(0.0f, p.y, 1e-3f);
    EXPECT_NEAR(4.0f, p.z, 1e-3f);
    // A fall of under 9.144 m is no rescue: 9 m below, it falls on.
    for (int i = 0; i < 60; ++i) Frame();
    Place(m_pHero, 2.5f, -9.0f, 4.0f);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_LT(Where(m_pHero).y, -9.0f);
}

// The rescue's limit exactly: 50 frames stood are not enough, the hero falls on (the fall's first frame moves it
// nothing: still 20 m down); one frame more stood, 51 in all, and the same fall puts it back where it stood.
TEST_F(WalkCourse, FiftyFramesStoodAreNoRescueFromALongFallAndTheFiftyFirstIs)
{
    const struct
    {
        int iFrames;
        float fY; // after the fall's first frame
    } steps[] = {{50, -20.0f}, {1, 0.0f}};
    for (const auto& s : steps) {
        Place(m_pHero, 2.5f, 0.0f, 4.0f);
        for (int i = 0; i < s.iFrames; ++i) Frame();
        ASSERT_FALSE(m_pHero->Movement().IsFalling()) << s.iFrames;
        Place(m_pHero, 2.5f, -20.0f, 4.0f);
        Frame();
        const VnVector4 p = Where(m_pHero);
        EXPECT_NEAR(2.5f, p.x, 1e-3f) << s.iFrames;
        EXPECT_NEAR(s.fY, p.y, 1e-3f) << s.iFrames;
        EXPECT_NEAR(4.0f, p.z, 1e-3f) << s.iFrames;
    }
}

// A fall that grows past 9.144 m puts the hero back exactly where it stood: the rescue frame's own fall is dropped,
// not added to the place it is put back at. Stood at (2.5, 0, 4), dropped to 9 m below it (inside the limit), it falls
// on: the fall's frame k (from 0) moves it 9.98 x k / 900 m, so when frame k starts it is 9.98 k (k - 1) / 1800 m
// lower; 9 m and that pass 9.144 m (0.144 m: k (k - 1) > 25.97) at k = 6, 0.16633 m lower, so the seventh frame (its
// own fall 0.0665 m) puts the hero back; the sixth shows it 0.110889 m lower (k = 5), as the world matrix is a
// frame behind.
TEST_F(WalkCourse, AFallGrowingPastTheLimitPutsTheHeroBackExactlyWhereItStood)
{
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 60; ++i) Frame();
    ASSERT_FALSE(m_pHero->Movement().IsFalling());
    Place(m_pHero, 2.5f, -9.0f, 4.0f);
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_NEAR(-9.110889f, Where(m_pHero).y, 1e-4f);
    // Put back on the seventh frame, and still there, standing, the frame after.
    for (int i = 0; i < 2; ++i) {
        Frame();
        const VnVector4 p = Where(m_pHero);
        EXPECT_NEAR(2.5f, p.x, 1e-4f) << i;
        EXPECT_NEAR(0.0f, p.y, 1e-4f) << i;
        EXPECT_NEAR(4.0f, p.z, 1e-4f) << i;
    }
    EXPECT_FALSE(m_pHero->Movement().IsFalling());
}

// The rescue's place is the oldest but one of the last 100 standing places. Stood 30 frames each at A, B and C (90
// places), a fall from C puts the hero back at A, the second place remembered; then 60 frames each at B and C fill
// the ring (over 200 places), and the next such fall puts it back at B, where the oldest of the last 100 lie.
TEST_F(WalkCourse, TheRescueFromALongFallTakesTheOldestOfTheLastHundredPlacesStoodOn)
{
    const float afX[] = {1.5f, 3.0f, 4.5f}; // A, B, C on the level floor at z 5
    auto stand = [&](int iPlace, int iFrames) {
        Place(m_pHero, afX[iPlace], 0.0f, 5.0f);
        for (int i = 0; i < iFrames; ++i) Frame();
        ASSERT_FALSE(m_pHero->Movement().IsFalling()) << iPlace;
    };
    auto fall = [&](float fExpectedX) {
        Place(m_pHero, afX[2], -20.0f, 5.0f);
        Frame();
        const VnVector4 p = Where(m_pHero);
        EXPECT_NEAR(fExpectedX, p.x, 1e-3f);
        EXPECT_NEAR(0.0f, p.y, 1e-3f);
        EXPECT_NEAR(5.0f, p.z, 1e-3f);
    };
    for (int iPlace : {0, 1, 2}) stand(iPlace, 30);
    fall(afX[0]);
    stand(1, 60);
    stand(2, 60);
    fall(afX[1]);
}

// Feet sunk below the ground (5 cm) are drawn up to it only while the actor sticks to the floor: each frame by the
// frame time over the ground lerp (1/30 over 0.25 s: 2/15 of the gap) once the probe has seen the ground (a frame
// later), so after three frames -0.05 x (13/15)^2 = -0.037556; switched off, the feet stay where they were put.
TEST_F(WalkCourse, FeetBelowTheGroundAreDrawnUpToItOnlyWhileTheActorSticksToTheFloor)
{
    for (const auto& [uiStick, fY] : {std::pair{1u, -0.037556f}, {0u, -0.05f}}) {
        Place(m_pHero, 2.5f, 0.0f, 5.0f);
        for (int i = 0; i < 5; ++i) Frame();
        m_pHero->SetStickToFloor(uiStick);
        Place(m_pHero, 2.5f, -0.05f, 5.0f);
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_NEAR(fY, Where(m_pHero).y, 1e-5f) << uiStick;
        EXPECT_FALSE(m_pHero->Movement().IsFalling()) << uiStick;
        m_pHero->SetStickToFloor(1);
    }
}

// Feet above the ground by less than the stick height (0.1 m) are drawn down to it as feet below are (after three
// frames 0.05 x (13/15)^2 = 0.037556 above), without a fall; from 0.12 m the actor falls: the probe sees the ground a
// frame later, the fall's first frame moves nothing and its second 9.98 / 900 m (0.12 - 0.011089 = 0.108911).
TEST_F(WalkCourse, FeetJustAboveTheGroundAreDrawnDownWithinTheStickHeightAndFallFromHigher)
{
    for (const auto& [fAbove, fY, bFalling] : {std::tuple{0.05f, 0.037556f, false}, {0.12f, 0.108911f, true}}) {
        Place(m_pHero, 2.5f, 0.0f, 5.0f);
        for (int i = 0; i < 5; ++i) Frame();
        Place(m_pHero, 2.5f, fAbove, 5.0f);
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_NEAR(fY, Where(m_pHero).y, 1e-5f) << fAbove;
        EXPECT_EQ(bFalling, m_pHero->Movement().IsFalling()) << fAbove;
    }
}

// A figure whose definition rests it above the ground by its offset lands from a fall at that offset and stays there:
// dropped from 0.5 m over the level floor, it falls until it is within the stick height (0.1 m) of floor + offset and
// is drawn down to it (2/15 of the gap a frame), or lands on it, and rests there (within the 1 mm the ground counts as
// reached). With offsets of 5 cm and 20 cm it rests at 0.05 and 0.2, not twice as high; without one, on the floor.
TEST_F(WalkCourse, AFigureRestsAboveTheGroundByItsOffsetAfterAFall)
{
    auto* pDefinition = const_cast<VnDefActorNode*>(m_pHero->GetActorDefinition());
    ASSERT_NE(nullptr, pDefinition);
    const float fOffset = pDefinition->StickToGroundOffset;
    for (const float fRest : {0.0f, 0.05f, 0.2f}) {
        pDefinition->StickToGroundOffset = fRest;
        Place(m_pHero, 2.5f, 0.5f, 5.0f);
        for (int i = 0; i < 90; ++i) Frame();
        EXPECT_NEAR(fRest, Where(m_pHero).y, 0.0011f) << fRest;
        EXPECT_FALSE(m_pHero->Movement().IsFalling()) << fRest;
        // Still there a second later.
        for (int i = 0; i < 30; ++i) Frame();
        EXPECT_NEAR(fRest, Where(m_pHero).y, 0.0011f) << fRest;
    }
    pDefinition->StickToGroundOffset = fOffset;
}

// Each frame the hero's feet are probed: the rig's "Foot_L" and "Foot_R" stand 0.1 m to each side and 0.08 m up, so
// standing at (2.5, 0, 4) facing +z both probes (0.16 m down) meet the floor, at (2.6, 0, 4) and (2.4, 0, 4).
TEST_F(WalkCourse, EachFrameProbesTheHerosFeetAndFindsThemDownOnTheFloor)
{
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 5; ++i) Frame();
    const VnActorPhysics& physics = m_pHero->m_Physics;
    EXPECT_TRUE(physics.m_bHasFootProbes);
    const float afX[2] = {2.6f, 2.4f};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(physics.m_current.m_abFootDown[i]) << i;
        const VnVector4& p = physics.m_current.m_avFootPoint[i];
        EXPECT_NEAR(afX[i], p.x, 1e-4f) << i;
        EXPECT_NEAR(0.0f, p.y, 1e-4f) << i;
        EXPECT_NEAR(4.0f, p.z, 1e-4f) << i;
    }
}
