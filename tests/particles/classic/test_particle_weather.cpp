// Rain and ripples: where drops respawn, the point counts from the
// attributes, and ripples respawning with a wait.
#include <limits>

#include "particles/classic/VnParticleWeather.h"
#include "tests/particles/classic/test_particles_fixture.h"

class WeatherTest : public ParticlesTest
{
protected:
    VnSgRain* Rain(float fGround, float fHeight, uint32_t uiCount = 100)
    {
        auto* pDef = Def<VnDefRain>("Rain");
        pDef->m_uiNumParticles = uiCount;
        auto* pRain = Instance<VnSgRain>(pDef, "Rain:0", nullptr);
        pRain->m_fGroundHeight = fGround;
        pRain->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran = VnVector4{0.0f, fHeight, 0.0f, 1.0f};
        pRain->Reset();
        // Three updates re-seed every drop in the box.
        m_frames.m_fDelta = 0.0f;
        for (int i = 0; i < 3; ++i) pRain->Update();
        EXPECT_EQ(pRain->m_uiReseedFrames, 0u);
        return pRain;
    }
};

TEST_F(WeatherTest, DropsFillTheBoxAndRespawnAtItsTop)
{
    struct Case
    {
        float fGround;
        float fTop; // respawned drops start in [top, top + 1)
    };
    // The box's top is the node's height whatever the ground height.
    for (const Case c : {Case{0.0f, 20.0f}, Case{5.0f, 20.0f}}) {
        VnSgRain* pRain = Rain(c.fGround, 20.0f);
        ASSERT_EQ(pRain->m_Drops.size(), 100u);
        for (const VnVector4& d : pRain->m_Drops) {
            EXPECT_GE(d.y, c.fGround);
            EXPECT_LE(d.y, 20.0f);
            EXPECT_LE(std::fabs(d.x), 5.0f);
            EXPECT_LE(std::fabs(d.z), 5.0f);
        }
        // Speed 1, a step of 0.05: the first drop lands exactly on the ground
        // (and stays), the second goes below and respawns.
        pRain->m_Drops[0].y = c.fGround + 0.05f;
        pRain->m_Drops[1].y = c.fGround + 0.04f;
        m_frames.m_fDelta = 0.05f;
        pRain->Update();
        EXPECT_FLOAT_EQ(pRain->m_Drops[0].y, c.fGround) << c.fGround;
        EXPECT_GE(pRain->m_Drops[1].y, c.fTop) << c.fGround;
        EXPECT_LT(pRain->m_Drops[1].y, c.fTop + 1.0f) << c.fGround;
    }
}

TEST_F(WeatherTest, PointCountsAreTruncatedAndBounded)
{
    struct Case
    {
        float fMultiplier;
        uint32_t uiCount;
        size_t uiExpected;
        bool bSaid;
    };
    const Case cases[] = {{0.5f, 3, 1, false},
                          {-2.0f, 100, 0, true},
                          {std::numeric_limits<float>::quiet_NaN(), 100, 0, true},
                          {1000.0f, 1000000, VN_WEATHER_MAX_POINTS, true}};
    for (const Case& c : cases) {
        auto* pDef = Def<VnDefRain>("Rain");
        pDef->m_uiNumParticles = c.uiCount;
        auto* pRain = Instance<VnSgRain>(pDef, "Rain:0", nullptr);
        pRain->m_fNumPointsMultiplier = c.fMultiplier;
        pRain->Reset();
        EXPECT_EQ(pRain->m_Drops.size(), c.uiExpected) << c.fMultiplier;
        EXPECT_EQ(pRain->m_BadData.WasSaid(1) || pRain->m_BadData.WasSaid(2), c.bSaid) << c.fMultiplier;
    }
}

TEST_F(WeatherTest, RipplesGrowThenWaitBeforeShowingAgain)
{
    auto* pDef = Def<VnDefRipples>("Ripples");
    pDef->m_uiNumParticles = 10;
    pDef->m_fScaleX = 1.0f;
    pDef->m_fSpeed = 1.0f;
    auto* pRipples = Instance<VnSgRipples>(pDef, "Ripples:0", nullptr);
    pRipples->Reset();
    m_frames.m_fDelta = 0.0f;
    pRipples->Update();
    EXPECT_EQ(pRipples->m_uiNeedsSeed, 0u);
    ASSERT_EQ(pRipples->m_Sizes.size(), 10u);
    pRipples->m_Sizes[0] = 0.95f;
    m_frames.m_fDelta = 0.1f;
    pRipples->Update();
    // Past "ScaleX": a new place and a wait (a size at or below 0).
    EXPECT_LE(pRipples->m_Sizes[0], 0.0f);
    EXPECT_GT(pRipples->m_Sizes[0], -1.0f);
    for (const VnVector4& p : pRipples->m_Positions) {
        EXPECT_LE(std::fabs(p.x), 5.0f);
        EXPECT_EQ(p.y, 0.0f);
    }
}
