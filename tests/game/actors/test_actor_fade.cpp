// The actor's visibility: the fade's cycle, a stopped fade, the invisible period, the figure's
// alpha down its tree, a paused clock and a reset.
#include "tests/game/actors/actor_room_fixture.h"

// A level's load shows an actor as faded as its saved invisibility says: visibility 0.1 + 0.9 (cos(pi i) + 1) / 2,
// so fully visible at 0, half way (0.55) at 0.5 and at its faintest (0.1) at 1.
TEST_F(ActorRoom, AfterLoadingTheVisibilityFollowsTheSavedInvisibility)
{
    for (const auto& [fInvisibility, fVisibility] : {std::pair{0.0f, 1.0f}, {0.5f, 0.55f}, {1.0f, 0.1f}}) {
        m_pHero->Visibility().SetInvisibility(fInvisibility);
        m_pHero->Visibility().SetVisibility(-1.0f);
        m_pHero->OnPostLoad();
        EXPECT_NEAR(fVisibility, m_pHero->Visibility().GetVisibility(), 1e-6f) << fInvisibility;
    }
}

// The figure's alpha reaches every render node below its entity, however deep, also past a node that draws nothing.
TEST_F(ActorRoom, TheFiguresAlphaReachesEveryRenderNodeBelowItsEntity)
{
    const FigureTree tree = GrowFigureTree();
    VnSgEntityNode* const hand = tree.hand.Get();
    VnSgEntityNode* const ring = tree.ring.Get();
    for (const float fAlpha : {0.4f, 1.0f}) {
        m_pHero->SetEntityAlpha(fAlpha);
        EXPECT_EQ(fAlpha, m_pBody->m_Colours.ColourMul.w);
        EXPECT_EQ(fAlpha, hand->m_Colours.ColourMul.w);
        EXPECT_EQ(fAlpha, ring->m_Colours.ColourMul.w);
    }
}

TEST_F(ActorRoom, TheVisibilityFadeRunsItsCycle)
{
    // Visible 5 s, invisible 3 s, one second each to fade: frames of 0.25 s.
    m_pHero->Visibility().StartFading(5.0f, 3.0f, 1.0f, 1.0f);
    struct Expect
    {
        float fAfter; // seconds since the start
        float fInvisibility;
    };
    // Fading out 0 to 1 in the first second (cos ramp applies to visibility
    // only); then 3 s invisible with the last 2 s flickering: at 1.25 s the
    // timer is 2.75 (no flicker, still 1); at 2.5 s it is 1.5: c = 0.25,
    // 1 - 0.25 x |sin(1.25 pi)| x 0.75 = 0.867417; fading in from 4 s.
    const Expect expected[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {1.25f, 1.0f}, {2.5f, 0.867417f}};
    float fTime = 0.0f;
    for (const Expect& e : expected) {
        while (fTime < e.fAfter - 1e-4f) {
            m_pHero->Visibility().Step(0.25f);
            fTime += 0.25f;
        }
        EXPECT_NEAR(e.fInvisibility, m_pHero->Visibility().GetInvisibility(), 1e-5f) << e.fAfter;
    }
    // A fade time of 0 completes at once instead of dividing by it.
    m_pHero->Visibility().StartFading(1.0f, 1.0f, 0.0f, 0.0f);
    m_pHero->Visibility().Step(0.25f);
    EXPECT_FLOAT_EQ(1.0f, m_pHero->Visibility().GetInvisibility());
    EXPECT_NEAR(0.1f, m_pHero->Visibility().GetVisibility(), 1e-6f);
}

// Stopping the fade brings the hero back over the fade-out time, from wherever the fade stands, and ends it.
TEST_F(ActorRoom, AStoppedFadeReturnsOverTheFadeOutTime)
{
    // Fading out over 0.5 s, in over 2 s: after 0.5 s fully invisible. Stopped, it comes back at 1 / 0.5 a second:
    // 0.5 after a quarter second, 0 (and the fade over) after another.
    m_pHero->Visibility().StartFading(5.0f, 3.0f, 0.5f, 2.0f);
    m_pHero->Visibility().Step(0.25f);
    m_pHero->Visibility().Step(0.25f);
    ASSERT_FLOAT_EQ(1.0f, m_pHero->Visibility().GetInvisibility());
    m_pHero->Visibility().StopFading();
    m_pHero->Visibility().Step(0.25f);
    EXPECT_FLOAT_EQ(0.5f, m_pHero->Visibility().GetInvisibility());
    EXPECT_TRUE(m_pHero->Visibility().IsFadeActive());
    m_pHero->Visibility().Step(0.25f);
    EXPECT_FLOAT_EQ(0.0f, m_pHero->Visibility().GetInvisibility());
    EXPECT_FALSE(m_pHero->Visibility().IsFadeActive());
    EXPECT_FLOAT_EQ(1.0f, m_pHero->Visibility().GetVisibility());
}

// The cycle past the invisible period: visible 1 s, invisible 2.5 s, fading out over 0.5 s and in over 1 s, frames
// of 0.25 s. The node "Kiri_Fade" is triggered as each fade begins (out from 0, in from 1) and as a stop begins.
TEST_F(ActorRoom, TheFadeComesBackOverTheFadeInTimeStaysVisibleForItsTimeAndGoesAgain)
{
    VnTNodeRef<VnTestCountingTriggers<VnSgNode>> cue(new VnTestCountingTriggers<VnSgNode>());
    cue->SetName("Kiri_Fade");
    VnManagerBase* pHolder = VnApplicationBase::GetInstance()->GetFirstManager(); // found by its name in any list
    ASSERT_NE(nullptr, pHolder);
    ASSERT_EQ(1, pHolder->AddSgNode(cue.Get()));
    VnActorVisibility& v = m_pHero->Visibility();
    v.StartFading(1.0f, 2.5f, 0.5f, 1.0f);
    struct Row
    {
        int iStep;
        float fInvisibility;
        float fVisibility; // 0.1 + 0.9 (cos(pi i) + 1) / 2
        int iTriggers;
    };
    // Steps 3 to 12 are the invisible 2.5 s: at step 5 the timer is 1.75 (c = 0.125,
    // 1 - 0.125 x sin(0.625 pi) x 0.75 = 0.913386), at step 11 it is 0.25 (c = 0.875,
    // 1 - 0.875 x sin(0.375 pi) x 0.75 = 0.393704), at step 12 exactly 0: unseen again.
    // Steps 13 to 16 fade in; 17 to 20 are the visible second; 21 fades out again.
    const Row rows[] = {{1, 0.5f, 0.55f, 1},
                        {2, 1.0f, 0.1f, 1},
                        {4, 1.0f, 0.1f, 1},
                        {5, 0.913386f, 0.116557f, 1},
                        {11, 0.393704f, 0.697495f, 1},
                        {12, 1.0f, 0.1f, 1},
                        {13, 0.75f, 0.231802f, 2},
                        {14, 0.5f, 0.55f, 2},
                        {15, 0.25f, 0.868198f, 2},
                        {16, 0.0f, 1.0f, 2},
                        {20, 0.0f, 1.0f, 2},
                        {21, 0.5f, 0.55f, 3},
                        {22, 1.0f, 0.1f, 3}};
    int iStep = 0;
    for (const Row& r : rows) {
        while (iStep < r.iStep) {
            v.Step(0.25f);
            ++iStep;
        }
        EXPECT_NEAR(r.fInvisibility, v.GetInvisibility(), 1e-5f) << r.iStep;
        EXPECT_NEAR(r.fVisibility, v.GetVisibility(), 1e-5f) << r.iStep;
        EXPECT_EQ(r.iTriggers, cue->m_iTriggers) << r.iStep;
    }
    // Stopped while unseen: the stop's own fade is cued, and it ends visible with the fade off.
    v.StopFading();
    v.Step(0.25f);
    EXPECT_EQ(4, cue->m_iTriggers);
    v.Step(0.25f);
    EXPECT_FALSE(v.IsFadeActive());
    v.Step(0.25f);
    EXPECT_EQ(0.0f, v.GetInvisibility());
    EXPECT_EQ(4, cue->m_iTriggers);
    // With no fade running each step shows the actor whole, whatever the visibility was left at.
    v.SetVisibility(0.3f);
    v.Step(0.25f);
    EXPECT_EQ(1.0f, v.GetVisibility());
    // Started again after the stop, the fade goes out afresh (half way in a step of 0.25 s), not stopping at once.
    v.StartFading(1.0f, 2.5f, 0.5f, 1.0f);
    v.Step(0.25f);
    EXPECT_TRUE(v.IsFadeActive());
    EXPECT_NEAR(0.5f, v.GetInvisibility(), 1e-6f);
}

// A reset puts out the glow of the actor's figure and of every entity below it, however deep, and ends a fade: an
// actor authored invisible stays wholly invisible over the frames after it, with no fade cue.
TEST_F(ActorRoom, AResetPutsOutTheFiguresGlowDownItsTreeAndEndsAFade)
{
    const FigureTree tree = GrowFigureTree();
    VnSgEntityNode* const hand = tree.hand.Get();
    VnSgEntityNode* const ring = tree.ring.Get();
    VnSgEntityNode* const glowing[] = {m_pBody, hand, ring};
    for (VnSgEntityNode* p : glowing) {
        p->m_Colours.EnableGlow = 1;
        p->m_Colours.GlowColourAdd = VnVector4(0.0f, 1.0f, 0.0f, 0.8f);
    }
    const VnTNodeRef<VnTestCountingTriggers<VnSgNode>> cue = AddFadeCue();
    ASSERT_NE(nullptr, cue.Get());
    VnActorVisibility& v = m_pHero->Visibility();
    v.SetStartInvisibility(1.0f);
    v.StartFading(1.0f, 2.5f, 0.5f, 1.0f);
    v.Step(0.25f); // fading out: half way
    ASSERT_NEAR(0.5f, v.GetInvisibility(), 1e-6f);
    // Every sensor warmed and holding someone.
    for (VnActorSensor& sensor : m_pHero->Perception().Sensors()) {
        sensor.m_fLevel = 0.75f;
        sensor.m_detected = m_pBox;
    }
    ASSERT_EQ(1, m_pHero->Reset());
    // The sensors are cold and hold no one.
    for (const VnActorSensor& sensor : m_pHero->Perception().Sensors()) {
        EXPECT_EQ(0.0f, sensor.m_fLevel);
        EXPECT_EQ(nullptr, sensor.m_detected.Get());
    }
    // The fade's four times (saved with the actor) are forgotten with it.
    EXPECT_EQ(0.0f, v.GetFadeVisibleTime());
    EXPECT_EQ(0.0f, v.GetFadeInvisibleTime());
    EXPECT_EQ(0.0f, v.GetFadeOutTime());
    EXPECT_EQ(0.0f, v.GetFadeInTime());
    for (VnSgEntityNode* p : glowing) {
        EXPECT_EQ(0u, p->m_Colours.EnableGlow) << p->GetName();
        EXPECT_EQ(0.0f, p->m_Colours.GlowColourAdd.w) << p->GetName();
        EXPECT_EQ(0.0f, p->m_Colours.GlowColourAdd.y) << p->GetName();
    }
    const int iCues = cue->m_iTriggers;
    for (int i = 0; i < 4; ++i) {
        v.Step(0.25f);
        EXPECT_EQ(1.0f, v.GetInvisibility()) << i;
        EXPECT_EQ(1.0f, v.GetVisibility()) << i;
    }
    EXPECT_EQ(iCues, cue->m_iTriggers);
}

// While the game's clock is paused (the pause menu is up) the actor's later steps wait: its fade stands where it was,
// and the fade's frames go on once the clock runs again (fading out over 1 s in frames of 1/30 s).
TEST_F(ActorRoom, WhileTheClockIsPausedTheActorsFadeStandsStill)
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    ASSERT_NE(nullptr, pClock);
    ASSERT_NEAR(1.0f / 30.0f, VnGetFrameDeltaTime(), 1e-7f);
    VnActorVisibility& v = m_pHero->Visibility();
    v.StartFading(1.0f, 2.0f, 1.0f, 1.0f);
    m_pRoom->Frame();
    const float fStart = v.GetInvisibility();
    ASSERT_NEAR(1.0f / 30.0f, fStart, 1e-6f);
    pClock->RequestPause();
    pClock->Tick();
    ASSERT_TRUE(pClock->IsPaused());
    for (int i = 0; i < 3; ++i) {
        m_pRoom->Frame();
        ASSERT_TRUE(pClock->IsPaused()) << i;
        EXPECT_EQ(fStart, v.GetInvisibility()) << i;
    }
    pClock->RequestResume();
    pClock->Tick();
    ASSERT_FALSE(pClock->IsPaused());
    m_pRoom->Frame();
    EXPECT_NEAR(2.0f / 30.0f, v.GetInvisibility(), 1e-6f);
}

// The invisible period runs to its very end, also when its last part is shorter than the flicker's tenth of a second:
// invisible 0.3125 s after a fade out of 0.25 s, in frames of 0.25, 0.25 and 0.0625 s. After the second frame 0.0625 s
// are left (c = 1 - 0.0625 / 2 = 0.96875: 1 - 0.96875 x |sin(4.84375 pi)| x 0.75 = 0.657501); the third ends the
// period wholly unseen, and the next begins the fade in from 1 with its cue.
TEST_F(ActorRoom, TheInvisiblePeriodRunsToItsEndWhateverIsLeftOfIt)
{
    const VnTNodeRef<VnTestCountingTriggers<VnSgNode>> cue = AddFadeCue();
    ASSERT_NE(nullptr, cue.Get());
    VnActorVisibility& v = m_pHero->Visibility();
    v.StartFading(1.0f, 0.3125f, 0.25f, 0.5f);
    const std::pair<float, float> steps[] = {{0.25f, 1.0f}, {0.25f, 0.657501f}, {0.0625f, 1.0f}, {0.25f, 0.5f}};
    const int aiCues[] = {1, 1, 1, 2};
    for (size_t i = 0; i < std::size(steps); ++i) {
        v.Step(steps[i].first);
        EXPECT_NEAR(steps[i].second, v.GetInvisibility(), 1e-6f) << i;
        EXPECT_EQ(aiCues[i], cue->m_iTriggers) << i;
    }
}
