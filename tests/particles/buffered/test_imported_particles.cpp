// Imported particle systems' simulation: spawning by the accumulated rate, the ring's limit, palettes,
// fields in their groups, the rate track, the curves over a particle's life, the scroll and the
// emitter's box, and updates under a paused clock. Their files and their drawing have files of their own.
#include "tests/particles/buffered/imported_particles_fixture.h"

TEST_F(ImportedTest, ShapesSpawnByTheAccumulatedRateAndDropWhatDoesNotFit)
{
    // 30 a second at 60 frames a second: one every second frame.
    HandSystem a(30.0f, 10);
    const uint32_t auiLive[6] = {0, 1, 1, 2, 2, 3};
    for (uint32_t f = 0; f < 6; ++f) {
        a.shape->Step(1.0f / 60.0f);
        EXPECT_EQ(a.shape->GetLiveCount(), auiLive[f]) << "frame " << f;
    }
    // Capacity 10: ten a frame fill it at once; the next frame's ten are dropped, not kept.
    HandSystem b(600.0f, 10);
    b.shape->Step(1.0f / 60.0f);
    EXPECT_EQ(b.shape->GetLiveCount(), 10u);
    b.shape->Step(1.0f / 60.0f);
    EXPECT_EQ(b.shape->GetLiveCount(), 10u);
    EXPECT_LT(b.shape->m_fSpawnAccumulator, 1.0f);
    // Lives of a quarter second: after 0.3 s the first ten are gone and ten new ones live.
    HandSystem c(600.0f, 10, 0.25f);
    c.shape->Step(1.0f / 60.0f);
    for (int f = 0; f < 18; ++f) c.shape->Step(1.0f / 60.0f);
    EXPECT_EQ(c.shape->GetLiveCount(), 10u);
    for (uint32_t i = 0; i < c.shape->GetLiveCount(); ++i) EXPECT_LE(c.shape->GetParticle(i).age, 1.0f);
}

// A frame of rate 0 drops the fraction carried: 30 a second at 60 frames a second carries 0.5 from the first frame;
// after a frame at rate 0 the next frame has 0.5 again (none), the one after 1 (the first particle).
TEST_F(ImportedTest, AFrameOfNoRateDropsTheFractionCarried)
{
    HandSystem s(30.0f, 10);
    const float afRate[4] = {30.0f, 0.0f, 30.0f, 30.0f};
    const uint32_t auiLive[4] = {0, 0, 0, 1};
    for (uint32_t f = 0; f < 4; ++f) {
        s.emitter->m_fRate = afRate[f];
        s.shape->Step(1.0f / 60.0f);
        EXPECT_EQ(s.shape->GetLiveCount(), auiLive[f]) << "frame " << f;
    }
}

TEST_F(ImportedTest, PaletteOneGivesOnlyPureRedGreenOrBlue)
{
    HandSystem s(6000.0f, 100);
    s.shapeDef->m_uiPalette = 1;
    s.shape->Step(1.0f / 60.0f);
    ASSERT_EQ(s.shape->GetLiveCount(), 100u);
    bool abSeen[3] = {false, false, false};
    for (uint32_t i = 0; i < 100; ++i) {
        const uint32_t c = s.shape->GetParticle(i).colour;
        ASSERT_TRUE(c == 0xFFFF0000u || c == 0xFF00FF00u || c == 0xFF0000FFu) << std::hex << c;
        abSeen[c == 0xFFFF0000u ? 0 : c == 0xFF00FF00u ? 1 : 2] = true;
    }
    EXPECT_TRUE(abSeen[0] && abSeen[1] && abSeen[2]);
    // Palette 0: white.
    HandSystem w(600.0f, 10);
    w.shape->Step(1.0f / 60.0f);
    EXPECT_EQ(w.shape->GetParticle(0).colour, 0xFFFFFFFFu);
}

// Palettes 2 to 5 give only their own colours and, over 100 particles, each
// of them; a number past the last (kept out by the header check) draws white.
TEST_F(ImportedTest, EachPaletteGivesOnlyItsOwnColours)
{
    const struct
    {
        uint32_t uiPalette;
        std::vector<uint32_t> colours;
    } rows[] = {
        {2, {0xFFFFE600u, 0xFFFF8500u, 0xFFFF2600u}},
        {3, {0xFFFF00FFu, 0xFFBD00FFu, 0xFF4B87FFu}},
        {4, {0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u}},
        {5, {0xFFFF0000u, 0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FF00u, 0xFF6600CCu, 0xFFFF6600u, 0xFF007AF5u}},
        {6, {0xFFFFFFFFu}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.uiPalette);
        HandSystem s(6000.0f, 100);
        s.shapeDef->m_uiPalette = r.uiPalette;
        s.shape->Step(1.0f / 60.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 100u);
        std::vector<bool> seen(r.colours.size(), false);
        for (uint32_t i = 0; i < 100; ++i) {
            const uint32_t c = s.shape->GetParticle(i).colour;
            const auto it = std::find(r.colours.begin(), r.colours.end(), c);
            ASSERT_NE(it, r.colours.end()) << std::hex << c;
            seen[static_cast<size_t>(it - r.colours.begin())] = true;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(r.colours.size()));
    }
}

TEST_F(ImportedTest, TheFirstFieldGroupActsBeforeTheSecond)
{
    // A push of 1 unit a second along x (kind 1) and a drag with M x dt = 1 (kind 3).
    for (int iDragFirst = 0; iDragFirst < 2; ++iDragFirst) {
        SCOPED_TRACE(iDragFirst);
        HandSystem s(60.0f, 10);
        VnTNodeRef<VnSgMayaParticleFieldNode> push(new VnSgMayaParticleFieldNode());
        push->m_uiKind = 1;
        push->m_fMagnitude = 60.0f;
        push->m_vDirection = VnVector4(1, 0, 0, 0);
        VnTNodeRef<VnSgMayaParticleFieldNode> drag(new VnSgMayaParticleFieldNode());
        drag->m_uiKind = 3;
        drag->m_fMagnitude = 60.0f;
        drag->m_uiOptions = 1; // the first group
        if (iDragFirst) {
            s.shape->AddField(drag);
            s.shape->AddField(push);
        } else {
            s.shape->AddField(push);
            s.shape->AddField(drag);
        }
        s.shape->Step(1.0f / 60.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 1u);
        // The drag stops the particle dead, then the push gives it 1 along x.
        const VnVector4& v = s.shape->GetParticle(0).velocity;
        EXPECT_FLOAT_EQ(v.x, 1.0f);
        EXPECT_FLOAT_EQ(v.y, 0.0f);
        EXPECT_FLOAT_EQ(v.z, 0.0f);
    }
}

TEST_F(ImportedTest, TheRateTrackHoldsItsLastValueUnlessItLoops)
{
    const float afTimes[3] = {2.0f, 0.0f, 2.0f};    // duration, then the key times
    const float afValues[3] = {0.0f, 10.0f, 30.0f}; // current, then the key values
    std::unique_ptr<VnAttributeTrack, void (*)(VnAttributeTrack*)> track(
        VnAttributeTrack::CreateKeyed("rate", 7, 2.0f, 2, afTimes + 1, afValues + 1, false),
        [](VnAttributeTrack* p) { VnAttributeTrack::FreeList(p); });
    ASSERT_NE(track, nullptr);
    VnMayaTrackPlayer once;
    once.pTrack = track.get();
    ASSERT_TRUE(once.Advance(1.0f));
    EXPECT_FLOAT_EQ(once.fValue, 20.0f);
    once.Advance(1.5f); // 2.5 s: past the end, playback stops with the value it had
    EXPECT_FALSE(once.bPlaying);
    EXPECT_FLOAT_EQ(once.fValue, 20.0f);
    once.Advance(1.0f);
    EXPECT_FLOAT_EQ(once.fValue, 20.0f);
    VnMayaTrackPlayer looped;
    looped.pTrack = track.get();
    looped.bLoop = true;
    looped.Advance(2.5f); // wraps to 0.5 s
    EXPECT_TRUE(looped.bPlaying);
    EXPECT_FLOAT_EQ(looped.fValue, 15.0f);
    // Exactly at the end (2 s) the last key's value, still playing, looped or not; a loop wraps only past it.
    for (const bool bLoop : {false, true}) {
        VnMayaTrackPlayer exact;
        exact.pTrack = track.get();
        exact.bLoop = bLoop;
        exact.Advance(2.0f);
        EXPECT_TRUE(exact.bPlaying) << bLoop;
        EXPECT_EQ(exact.fValue, 30.0f) << bLoop;
    }
    // No track: no value.
    VnMayaTrackPlayer none;
    EXPECT_FALSE(none.Advance(1.0f));
    // Three keys (0 s: 0, 1 s: 10, 3 s: 50), looped over 3 s: the player steps to the key pair around the time,
    // forwards and, after the wrap, back again.
    const float afTimes3[3] = {0.0f, 1.0f, 3.0f};
    const float afValues3[3] = {0.0f, 10.0f, 50.0f};
    std::unique_ptr<VnAttributeTrack, void (*)(VnAttributeTrack*)> track3(
        VnAttributeTrack::CreateKeyed("rate", 7, 3.0f, 3, afTimes3, afValues3, false),
        [](VnAttributeTrack* p) { VnAttributeTrack::FreeList(p); });
    ASSERT_NE(track3, nullptr);
    VnMayaTrackPlayer three;
    three.pTrack = track3.get();
    three.bLoop = true;
    const struct
    {
        float fDt;
        float fValue;
    } steps[] = {
        {0.5f, 5.0f},  // 0.5 s: halfway from 0 to 10
        {1.0f, 20.0f}, // 1.5 s: a quarter of the way from 10 to 50
        {1.0f, 40.0f}, // 2.5 s
        {1.0f, 5.0f},  // 3.5 s wraps to 0.5 s
    };
    for (const auto& st : steps) {
        ASSERT_TRUE(three.Advance(st.fDt));
        EXPECT_FLOAT_EQ(three.fValue, st.fValue) << three.fTime;
    }
}

TEST_F(ImportedTest, NewParticlesTakeTheirSizeTurnAndLifeFromTheShape)
{
    // Fixed values: size 2 (width 6, height 1), start angle 10 + offset 20
    // degrees, turning 90 degrees a second, four seconds of life.
    {
        HandSystem s(1.0f, 10, 4.0f);
        VnDefMayaParticleNode& d = *s.shapeDef;
        d.m_fSizeMin = d.m_fSizeMax = 2.0f;
        d.m_fWidthScale = 3.0f;
        d.m_fHeightScale = 0.5f;
        d.m_fStartAngleMin = d.m_fStartAngleMax = 10.0f;
        d.m_fRotationOffset = 20.0f;
        d.m_fRotationSpeedMin = d.m_fRotationSpeedMax = 90.0f;
        s.shape->Step(0.5f); // the accumulator reaches 0.5: nothing yet
        ASSERT_EQ(s.shape->GetLiveCount(), 0u);
        s.shape->Step(0.5f);
        ASSERT_EQ(s.shape->GetLiveCount(), 1u);
        const VnMayaParticle& p = s.shape->GetParticle(0);
        EXPECT_FLOAT_EQ(p.baseSize, 2.0f);
        EXPECT_FLOAT_EQ(p.width, 6.0f);
        EXPECT_FLOAT_EQ(p.height, 1.0f);
        EXPECT_FLOAT_EQ(p.rotationSpeed, 1.5707963f);
        EXPECT_FLOAT_EQ(p.ageRate, 0.25f);
        EXPECT_EQ(p.age, 0.0f);
        // Spawned in this frame and turned in it: 30 + 45 degrees.
        EXPECT_NEAR(p.angle, 1.3089969f, 1e-5f);
        s.emitter->m_bStopping = 1;
        s.shape->Step(1.0f); // 75 + 90 degrees, a quarter of the life
        EXPECT_NEAR(s.shape->GetParticle(0).angle, 2.8797933f, 1e-5f);
        EXPECT_FLOAT_EQ(s.shape->GetParticle(0).age, 0.25f);
        // Facing the velocity: the angle stays at the start angle.
        d.m_uiFaceVelocity = 1;
        s.shape->Step(1.0f);
        EXPECT_NEAR(s.shape->GetParticle(0).angle, 2.8797933f, 1e-5f);
    }
    // A lifetime of 0 lives one second.
    {
        HandSystem s(1.0f, 10, 0.0f);
        s.shape->Step(1.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 1u);
        EXPECT_EQ(s.shape->GetParticle(0).ageRate, 1.0f);
    }
    // Ranges: sizes 1 to 3, lives 2 to 6 s, start angles 0 to 90 degrees,
    // turning -90 to 90 a second: drawn over the whole range, both halves.
    {
        HandSystem s(200.0f, 200);
        VnDefMayaParticleNode& d = *s.shapeDef;
        d.m_fSizeMin = 1.0f;
        d.m_fSizeMax = 3.0f;
        d.m_fLifeMin = 2.0f;
        d.m_fLifeMax = 6.0f;
        d.m_fStartAngleMax = 90.0f;
        d.m_fRotationSpeedMin = -90.0f;
        d.m_fRotationSpeedMax = 90.0f;
        d.m_uiFaceVelocity = 1; // angles as drawn
        s.shape->Step(1.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 200u);
        const struct
        {
            const char* pcWhat;
            float VnMayaParticle::*pField;
            float fLo, fMid, fHi;
        } aRanges[] = {
            {"size", &VnMayaParticle::baseSize, 1.0f, 2.0f, 3.0f},
            {"age rate", &VnMayaParticle::ageRate, 1.0f / 6.0f, 0.25f, 0.5f},
            {"start angle", &VnMayaParticle::angle, 0.0f, 0.7853982f, 1.5707964f},
            {"turning", &VnMayaParticle::rotationSpeed, -1.5707964f, 0.0f, 1.5707964f},
        };
        for (const auto& r : aRanges) {
            int iBelow = 0;
            int iAbove = 0;
            for (uint32_t i = 0; i < 200; ++i) {
                const float f = s.shape->GetParticle(i).*r.pField;
                ASSERT_GE(f, r.fLo - 1e-5f) << r.pcWhat;
                ASSERT_LE(f, r.fHi + 1e-5f) << r.pcWhat;
                (f < r.fMid ? iBelow : iAbove)++;
            }
            EXPECT_GT(iBelow, 20) << r.pcWhat;
            EXPECT_GT(iAbove, 20) << r.pcWhat;
        }
    }
}

TEST_F(ImportedTest, ParticlesMoveAgeAndDieOnlyPastTheirWholeLife)
{
    HandSystem s(1.0f, 4, 1.0f);
    s.emitterDef->m_fSpeedMin = s.emitterDef->m_fSpeedMax = 2.0f;
    s.shape->Step(1.0f);
    ASSERT_EQ(s.shape->GetLiveCount(), 1u);
    const VnVector4 p0 = s.shape->GetParticle(0).position;
    const VnVector4 v = s.shape->GetParticle(0).velocity;
    s.emitter->m_bStopping = 1;
    s.shape->Step(0.5f);
    ASSERT_EQ(s.shape->GetLiveCount(), 1u);
    const VnMayaParticle& p = s.shape->GetParticle(0);
    EXPECT_FLOAT_EQ(p.age, 0.5f);
    EXPECT_FLOAT_EQ(p.position.x, p0.x + 0.5f * v.x);
    EXPECT_FLOAT_EQ(p.position.y, p0.y + 0.5f * v.y);
    EXPECT_FLOAT_EQ(p.position.z, p0.z + 0.5f * v.z);
    s.shape->Step(0.5f); // age exactly 1: still alive
    ASSERT_EQ(s.shape->GetLiveCount(), 1u);
    EXPECT_FLOAT_EQ(s.shape->GetParticle(0).age, 1.0f);
    s.shape->Step(0.25f);
    EXPECT_EQ(s.shape->GetLiveCount(), 0u);

    // Of three born a frame apart, the oldest dies first and the others keep their order.
    HandSystem t(1.0f, 4, 2.5f);
    t.shape->Step(1.0f);
    t.shape->Step(1.0f);
    t.shape->Step(1.0f);
    ASSERT_EQ(t.shape->GetLiveCount(), 3u);
    t.emitter->m_bStopping = 1;
    t.shape->Step(0.5f); // ages 1.0, 0.6, 0.2 (lives of 2.5 s)
    ASSERT_EQ(t.shape->GetLiveCount(), 3u);
    t.shape->Step(0.5f);
    ASSERT_EQ(t.shape->GetLiveCount(), 2u);
    EXPECT_FLOAT_EQ(t.shape->GetParticle(0).age, 0.8f);
    EXPECT_FLOAT_EQ(t.shape->GetParticle(1).age, 0.4f);
}

TEST_F(ImportedTest, CurvesColourSizeAndTurnParticlesOverTheirLife)
{
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    HandSystem s(1.0f, 4, 2.0f);
    VnDefMayaParticleNode& d = *s.shapeDef;
    d.m_fSizeMin = d.m_fSizeMax = 2.0f;
    d.m_fRotationSpeedMin = d.m_fRotationSpeedMax = 90.0f; // an angle curve stops the turning
    // Width and height: 2 times a value from the curve's range, width 1 .. 3, height 0 .. 4.
    d.m_aCurves[VN_MAYA_CURVE_COLOUR] = {
        .bPresent = true, .times = {0.0f, 0.25f, 1.0f}, .values = {0x000000u, 0x0000FEu, 0xFE0000u}};
    d.m_aCurves[VN_MAYA_CURVE_ALPHA] = {.bPresent = true, .times = {0.0f, 1.0f}, .values = {255u, 55u}};
    d.m_aCurves[VN_MAYA_CURVE_WIDTH] = {
        .bPresent = true, .fMin = 1.0f, .fMax = 3.0f, .times = {0.0f, 1.0f}, .values = {bits(0.0f), bits(1.0f)}};
    d.m_aCurves[VN_MAYA_CURVE_HEIGHT] = {
        .bPresent = true, .fMin = 0.0f, .fMax = 4.0f, .times = {0.0f, 1.0f}, .values = {bits(1.0f), bits(0.0f)}};
    d.m_aCurves[VN_MAYA_CURVE_ANGLE] = {.bPresent = true, .times = {0.0f, 1.0f}, .values = {bits(0.5f), bits(2.5f)}};

    const struct
    {
        const char* pcWhen;
        uint32_t uiColour; // alpha, red, green, blue
        float fWidth, fHeight, fAngle;
    } aMoments[] = {
        // 2 x (1 + 0 x 2) and 2 x (0 + 1 x 4).
        {"born at age 0", 0xFF000000u, 2.0f, 8.0f, 0.5f},
        // The colour a third of the way from its second key: red 0 + 254 / 3 = 85 (0x55), blue 254 - 254 / 3 = 169
        // (0xA9), alpha 155 (0x9B); 2 x (1 + 0.5 x 2) and 2 x (0 + 0.5 x 4).
        {"half its life", 0x9B5500A9u, 4.0f, 4.0f, 1.5f},
        {"the end of its life: the last keys", 0x37FE0000u, 6.0f, 0.0f, 2.5f},
    };
    for (const auto& m : aMoments) {
        SCOPED_TRACE(m.pcWhen);
        s.shape->Step(1.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 1u);
        const VnMayaParticle& p = s.shape->GetParticle(0);
        EXPECT_EQ(p.colour, m.uiColour) << std::hex << p.colour;
        EXPECT_FLOAT_EQ(p.width, m.fWidth);
        EXPECT_FLOAT_EQ(p.height, m.fHeight);
        EXPECT_FLOAT_EQ(p.angle, m.fAngle);
        s.emitter->m_bStopping = 1; // no particle after the first
    }
}

TEST_F(ImportedTest, TheAlphaMultiplierScalesTheCurvesAlphaAndHoldsItTo255)
{
    const struct
    {
        float fMul;
        uint32_t uiAlpha;
    } aRows[] = {{1.0f, 200u}, {0.5f, 100u}, {2.0f, 255u}, {0.0f, 0u}};
    for (const auto& row : aRows) {
        SCOPED_TRACE(row.fMul);
        HandSystem s(1.0f, 4);
        VnMayaCurve& alpha = s.shapeDef->m_aCurves[VN_MAYA_CURVE_ALPHA];
        alpha.bPresent = true;
        alpha.times = {0.0f, 1.0f};
        alpha.values = {200u, 200u};
        s.shape->AlphaMul = row.fMul;
        s.shape->Step(1.0f);
        s.shape->Step(1.0f); // the curve gives 200 again each frame
        ASSERT_EQ(s.shape->GetLiveCount(), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(s.shape->GetParticle(i).colour >> 24, row.uiAlpha);
            EXPECT_EQ(s.shape->GetParticle(i).colour & 0xFFFFFFu, 0xFFFFFFu);
        }
    }
}

TEST_F(ImportedTest, FieldsPushByTheirKind)
{
    // The field at (1, 0, 0), turned a quarter about y (its z along world x).
    const VnMatrix44 kField(VnVector4(0, 0, -1, 0), VnVector4(0, 1, 0, 0), VnVector4(1, 0, 0, 0),
                            VnVector4(1, 0, 0, 1));
    const struct
    {
        const char* pcWhat;
        uint32_t uiKind;
        float fMagnitude, fMultiplier, fAttenuation, fMaxDistance, fDt;
        VnVector4 direction, position, velocity, want;
    } aRows[] = {
        // Kind 1: dt x M x the direction, as given.
        {"acceleration", 1, 3, 0.5f, 0, 0, 0.5f, {0, 2, 0, 0}, {9, 9, 9, 0}, {1, 0, 0, 0}, {1, 1.5f, 0, 0}},
        // Kind 2: the direction turned by the field and made unit, x M x dt.
        {"directional", 2, 2, 1, 0, 0, 0.5f, {0, 0, 5, 0}, {9, 9, 9, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}},
        {"directional, 2 of 4 away, power 2",
         2,
         2,
         1,
         2,
         4,
         0.5f,
         {0, 0, 5, 0},
         {3, 0, 0, 0},
         {0, 0, 0, 0},
         {0.25f, 0, 0, 0}},
        {"directional, 1 of 4 away, power 1",
         2,
         2,
         1,
         1,
         4,
         0.5f,
         {0, 0, 5, 0},
         {1, 0, 1, 0},
         {0, 0, 0, 0},
         {0.75f, 0, 0, 0}},
        {"directional, past its reach", 2, 2, 1, 2, 4, 0.5f, {0, 0, 5, 0}, {6, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"directional, at the field", 2, 2, 1, 2, 4, 0.5f, {0, 0, 5, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}},
        // Kind 3: drag, a share M x dt of the velocity.
        {"drag", 3, 1, 1, 0, 0, 0.25f, {0, 0, 0, 0}, {9, 9, 9, 0}, {4, -8, 2, 0}, {3, -6, 1.5f, 0}},
        {"drag with a multiplier", 3, 1, 2, 0, 0, 0.25f, {0, 0, 0, 0}, {9, 9, 9, 0}, {4, -8, 2, 0}, {2, -4, 1, 0}},
        // Kinds 4 and 5: outwards by M x attenuation x dt x r.r along r / |r|.
        {"radial", 4, 1, 1, 2, 0, 0.5f, {0, 0, 0, 0}, {4, 4, 0, 0}, {0, 0, 0, 0}, {15, 20, 0, 0}},
        {"radial, kind 5", 5, 1, 1, 2, 0, 0.5f, {0, 0, 0, 0}, {1, -2, 0, 0}, {1, 0, 0, 0}, {1, -4, 0, 0}},
        {"radial, inwards", 4, -1, 1, 1, 0, 1.0f, {0, 0, 0, 0}, {1, 0, 3, 0}, {0, 0, 0, 0}, {0, 0, -9, 0}},
        {"radial, at the field", 4, 1, 1, 2, 0, 0.5f, {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}},
    };
    for (const auto& row : aRows) {
        SCOPED_TRACE(row.pcWhat);
        VnTNodeRef<VnSgMayaParticleFieldNode> field(new VnSgMayaParticleFieldNode());
        field->m_uiKind = row.uiKind;
        field->m_fMagnitude = row.fMagnitude;
        field->m_fMultiplier = row.fMultiplier;
        field->m_fAttenuation = row.fAttenuation;
        field->m_fMaxDistance = row.fMaxDistance;
        field->m_vDirection = row.direction;
        PlaceEmitter(field.Get(), kField);
        VnMayaParticle p[2];
        for (VnMayaParticle& q : p) {
            q.position = row.position;
            q.velocity = row.velocity;
        }
        field->Apply(p, 2, row.fDt);
        for (const VnMayaParticle& q : p) {
            EXPECT_NEAR(q.velocity.x, row.want.x, 1e-5f);
            EXPECT_NEAR(q.velocity.y, row.want.y, 1e-5f);
            EXPECT_NEAR(q.velocity.z, row.want.z, 1e-5f);
            EXPECT_EQ(q.position, row.position); // fields never move a particle
        }
    }
}

// The frame's updates step by the frame's time and hold everything while the
// clock is paused: no spawning, ageing, scrolling or rate track.
TEST_F(ImportedTest, UpdatesStepByTheFrameAndHoldWhileTheClockIsPaused)
{
    PausedClock clock;
    VnSeams::SetTime(&clock);
    m_frame.m_fDelta = 0.5f;
    HandSystem s(4.0f, 10, 4.0f);
    s.emitterDef->m_fScrollU = 0.25f;
    s.shape->Update(); // 2 born
    s.emitter->Update();
    ASSERT_EQ(s.shape->GetLiveCount(), 2u);
    EXPECT_FLOAT_EQ(s.shape->m_fScrollU, 0.125f);
    EXPECT_FLOAT_EQ(s.emitter->m_fTime, 0.5f);
    clock.m_bPaused = true;
    for (int f = 0; f < 3; ++f) {
        s.shape->Update();
        s.emitter->Update();
    }
    EXPECT_EQ(s.shape->GetLiveCount(), 2u);
    EXPECT_EQ(s.shape->GetParticle(0).age, 0.0f);
    EXPECT_FLOAT_EQ(s.shape->m_fScrollU, 0.125f);
    EXPECT_FLOAT_EQ(s.emitter->m_fTime, 0.5f);
    clock.m_bPaused = false;
    s.shape->Update(); // 2 more; the first two a eighth of their life on
    ASSERT_EQ(s.shape->GetLiveCount(), 4u);
    EXPECT_FLOAT_EQ(s.shape->GetParticle(0).age, 0.125f);
}
