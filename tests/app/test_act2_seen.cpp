// Episode 1, act 2 as a player meets its patrolling guard, headless on Mesa
// (the program's own start-up, the front-end walk to act 2, then keys): she
// stands on the guard's path, 4.6 m north of it, and walks up toward it (W).
// What she must meet before any shot: the HUD's stealth icon turns to the
// alert colour, and the guard's sight beams are drawn on the screen turning
// to that colour. As she comes within its danger cone it attacks: its bolt
// is drawn in flight and kills her with a beam. The guard's voice answers its
// alert events with a recorded line. (A straight bolt that hits her is the
// guard room's test: a guard that has turned to her shoots past her side.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/maths/VnRandom.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestActWalk.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/host/VnTestLogCapture.h"

// The walks into act 2: the shared opening (VnTestActWalk).
class ActTwoSeen : public VnTestActWalk
{};

namespace act2_seen
{
constexpr uint32_t kSeenWidth = 640;
constexpr uint32_t kSeenHeight = 360;

// Pixels tinted green or amber (green above blue by 20, red not above green by more than 10): the beams' colours
// over the grey camp.
uint32_t BeamTintedPixels(const VnTestImage& image)
{
    uint32_t n = 0;
    for (uint32_t y = 0; y < image.m_uiHeight; ++y)
        for (uint32_t x = 0; x < image.m_uiWidth; ++x) {
            const uint8_t* p = image.At(x, y);
            if (p[1] > p[2] + 20 && p[1] + 10 >= p[0]) ++n;
        }
    return n;
}

// Bright red pixels (red above 150 and above green by 80): the bolt's glow.
uint32_t BoltRedPixels(const VnTestImage& image)
{
    uint32_t n = 0;
    for (uint32_t y = 0; y < image.m_uiHeight; ++y)
        for (uint32_t x = 0; x < image.m_uiWidth; ++x) {
            const uint8_t* p = image.At(x, y);
            if (p[0] > 150 && p[0] > p[1] + 80) ++n;
        }
    return n;
}

// How many more such pixels the first picture has than the second (0 when it has fewer).
uint32_t More(uint32_t a, uint32_t b) { return a > b ? a - b : 0u; }
} // namespace act2_seen

TEST_F(ActTwoSeen, TheGuardShowsItHasSeenHerBeforeItShootsAndItsBoltIsDrawn)
{
    using namespace vn_test_act;
    VnTestLogCapture capture;
    VnTestActPlay& play = OpenAct(act2_seen::kSeenWidth, act2_seen::kSeenHeight, VnTestSteadyAct{2});
    // The pictures are taken while the game's clock stands still: the scene is drawn from each stop to its second
    // picture.
    play.m_bDrawScene = false;
    ASSERT_TRUE(play.IsReady());

    VnTestWalkUp walk;
    enum
    {
        START,
        WALK,
        BEAMS_SHOWN,
        BEAMS_HIDDEN,
        BOLT_FLYING,
        BOLT_SHOWN,
        BOLT_HIDDEN,
        HIT
    } phase = START;
    // The still frame's pictures lag the frame they are taken in: two frames to settle each, the picture taken in
    // the third.
    int iSettle = 0;
    const auto settled = [&iSettle] {
        if (++iSettle < 3) return false;
        iSettle = 0;
        return true;
    };
    int iFrame = 0, iSeen = -1, iIconAlert = -1, iFirstShot = -1, iDied = -1, iBeamsDrawn = -1;
    uint32_t uiIconLoopAtShot = 0, uiBeamPixels = 0, uiBoltPixels = 0, uiDeathCause = 0;
    float fBeamRed = -1.0f, fBeamAlpha = -1.0f;
    bool bHitWasHer = false;
    VnTestImage with;
    VnMatrix44 heroBefore = VnMatrix44::MakeIdentity();
    uint32_t uiShotsPictured = 0;
    int iBoltLooks = 0;
    uint32_t uiGreenLoop = 0, uiRedOrYellowLoop = 0;
    bool bVoiceRecorded = false;
    auto setRender = [](VnNodeBase* p, bool bOn) {
        if (!p) return;
        if (bOn)
            p->SetExtFlags(p->GetExtFlags() & ~VN_EF_DISABLE_RENDER);
        else
            p->SetExtFlags(p->GetExtFlags() | VN_EF_DISABLE_RENDER);
    };

    WalkInto(
        2,
        [&](Halvix_Application&) {
            // The foes' and the voices' draws the same in every run.
            VnRandom::GetInstance().Seed(5);
            return true;
        },
        [&](Halvix_Application& app) {
            auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
            auto* pGuard = VnNodeAs<Corvane_SgMetramanActorNode>(Find(app, "Guard:0"));
            VnAdventureGame_HudManager* pHud = VnAdventureGame_HudManager::GetInstance();
            if (!pHero || !pGuard || !pHud) return true;
            VnFoeController& foe = pGuard->m_Foe;
            ++iFrame;
            // The icon as the HUD plays it: the loop it has turned to.
            const uint32_t uiLoop = pHud->GetHud().m_uiStealthLoopKey;
            if (iIconAlert < 0 && pHud->GetHud().GetAlertColour() >= 1) iIconAlert = iFrame;
            if (iFirstShot < 0 && foe.m_uiShotsFired > 0) {
                iFirstShot = iFrame;
                uiIconLoopAtShot = uiLoop;
            }
            if (iSeen < 0 && pGuard->AI().AlertLevel() >= 1) iSeen = iFrame;
            switch (phase) {
            case START:
                // The guard leaves its first way point (5, 0, 12) northward; she stands 4.6 m ahead of it, facing it.
                if (iFrame < 2) return false;
                uiGreenLoop = uiLoop;
                walk.Begin(app, Facing(5.0f, 16.6f, 0.0f, -1.0f), VnVector4(5.0f, 0.0f, 12.0f, 1.0f), 4.0f, 60);
                phase = WALK;
                return false;
            case WALK:
                walk.Step(app);
                if (iSeen < 0) return iFrame > 150;
                PressKey(app, SDL_KEYUP, SDL_SCANCODE_W);
                // Seen: the game's clock stands still for two pictures, with and without the beams.
                VnClockManager::GetInstance()->SetTimeScale(0.0f);
                play.DrawScene(true);
                phase = BEAMS_SHOWN;
                return false;
            case BEAMS_SHOWN:
                if (!settled()) return false;
                with = Screen(act2_seen::kSeenWidth, act2_seen::kSeenHeight);
                fBeamRed = foe.m_Sweep.m_vTargetColour.x;
                fBeamAlpha = foe.m_Sweep.m_vTargetColour.w;
                for (int i = 0; i < 2; ++i) setRender(foe.m_Sweep.GetBeam(i), false);
                phase = BEAMS_HIDDEN;
                return false;
            case BEAMS_HIDDEN:
                if (!settled()) return false;
                {
                    VnTestImage without = Screen(act2_seen::kSeenWidth, act2_seen::kSeenHeight);
                    uiBeamPixels =
                        act2_seen::More(act2_seen::BeamTintedPixels(with), act2_seen::BeamTintedPixels(without));
                }
                if (uiBeamPixels > 0) iBeamsDrawn = iSeen;
                for (int i = 0; i < 2; ++i) setRender(foe.m_Sweep.GetBeam(i), true);
                play.DrawScene(false);
                VnClockManager::GetInstance()->SetTimeScale(1.0f);
                phase = BOLT_FLYING;
                return false;
            case BOLT_FLYING:
                // Its first bolt, flying: the game stands still while she steps 3 m west of it and looks at it
                // from the side (east, 20 degrees off her line of sight, the view behind her), for two pictures;
                // then she is put back.
                if (!(foe.GetShotCount() > 0 && foe.m_uiShotsFired > uiShotsPictured && foe.GetShot(0).IsInFlight() &&
                      foe.GetShot(0).m_fAge > VnFoeShot::kChargeTime + 0.05f))
                    return iFrame > 500;
                uiShotsPictured = foe.m_uiShotsFired;
                VnClockManager::GetInstance()->SetTimeScale(0.0f);
                play.DrawScene(true);
                {
                    const VnVector4 bolt = foe.GetShot(0).GetPosition();
                    heroBefore = *pHero->GetEntityTransform()->GetLocalMatrix();
                    pHero->PlaceAt(Facing(bolt.x - 3.0f, bolt.z, 0.9396926f, 0.3420201f));
                    app.GetGameManager().Camera().Reset(1);
                }
                phase = BOLT_SHOWN;
                return false;
            case BOLT_SHOWN:
                if (!settled()) return false;
                with = Screen(act2_seen::kSeenWidth, act2_seen::kSeenHeight);
                setRender(foe.GetShot(0).GetLaser(), false);
                phase = BOLT_HIDDEN;
                return false;
            case BOLT_HIDDEN:
                if (!settled()) return false;
                {
                    VnTestImage without = Screen(act2_seen::kSeenWidth, act2_seen::kSeenHeight);
                    uiBoltPixels = std::max(uiBoltPixels, act2_seen::More(act2_seen::BoltRedPixels(with),
                                                                          act2_seen::BoltRedPixels(without)));
                }
                setRender(foe.GetShot(0).GetLaser(), true);
                play.DrawScene(false);
                pHero->PlaceAt(heroBefore);
                app.GetGameManager().Camera().Reset(1);
                VnClockManager::GetInstance()->SetTimeScale(1.0f);
                // A bolt that a crate or the guard hides from that spot is looked at again at the next one (at
                // most three).
                phase = uiBoltPixels > 50 || ++iBoltLooks >= 3 ? HIT : BOLT_FLYING;
                return false;
            case HIT:
                if (pHero->m_BehaviourMachine.TopId() != BEHAVIOUR_DEAD) return iFrame > 600;
                iDied = iFrame;
                uiDeathCause = pHero->m_uiDeathCause;
                for (uint32_t i = 0; i < foe.GetShotCount(); ++i) bHitWasHer |= foe.GetShot(i).GetHitActor() == pHero;
                uiRedOrYellowLoop = uiIconLoopAtShot;
                // The guard's voice: its first alert's event, said (forced past its chance and the pause between
                // lines), finds the line's recording and its nods.
                VnSgActorNode::TriggerDialogue(pGuard, "PatrolGreenToAmber", true);
                bVoiceRecorded = pGuard->Dialogue().GetLipSync() != nullptr;
                return true;
            }
            return true;
        });

    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    // Seen as she walked up; the icon took the alert colour by the next frame (her actor writes the highest alert
    // level each frame), and had turned from its green loop before the first shot; the beams were drawn, turning
    // amber, when the guard saw her.
    ASSERT_GT(iSeen, 0);
    EXPECT_GE(iIconAlert, iSeen);
    EXPECT_LE(iIconAlert, iSeen + 1);
    ASSERT_GT(iFirstShot, 0) << "the guard never fired";
    EXPECT_LT(iIconAlert, iFirstShot);
    EXPECT_NE(uiGreenLoop, uiRedOrYellowLoop) << "the icon still played its green loop at the first shot";
    EXPECT_EQ(iSeen, iBeamsDrawn);
    // About 350 pixels: two ribbons' pulse lines across the guard.
    EXPECT_GT(uiBeamPixels, 150u);
    EXPECT_EQ(1.0f, fBeamRed) << "the beams were not turning to the alert's colour";
    EXPECT_EQ(1.0f, fBeamAlpha);
    // The bolt was drawn in flight: its red rod covers about 300 pixels there.
    EXPECT_GT(uiBoltPixels, 50u);
    // Its bolt killed her: the shot's hit actor, dead by a beam.
    EXPECT_GT(iDied, iFirstShot);
    EXPECT_TRUE(bHitWasHer);
    EXPECT_EQ(static_cast<uint32_t>(ACTOR_DEATH_BEAM), uiDeathCause);
    // The guard's voice: its line was found with its recording and its nods.
    EXPECT_TRUE(bVoiceRecorded);
    EXPECT_FALSE(capture.Contains("no recording of SID_02")) << capture.GetText();
    EXPECT_FALSE(capture.Contains("no lip-sync data")) << capture.GetText();
}
