// The radar yard as a player meets it ("-Episode 0 -Act 5"): the hero stands in
// the prop yard in a stealth area and, once in stealth, the stealth radar placed
// in the yard draws the vine on its ring, ahead of the hero, in the upper half
// of the screen. Out of stealth the ring is empty.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnHudRadarNodes.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"

TEST(RadarYard, TheHeroInStealthSeesTheVineOnTheRadarsRingAndOutOfStealthNothing)
{
    VnTestSceneProgram program(320, 180, "5", 0);
    ASSERT_TRUE(program.Start());
    program.Frames(4);
    auto* pRadar = VnNodeAs<VnSgHudRadar>(program.Find("Radar:0"));
    ASSERT_NE(pRadar, nullptr);
    auto* pHero = VnNodeAs<VnSgActorNode>(program.Find("Hero:0"));
    ASSERT_NE(pHero, nullptr);
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pGame, nullptr);
    EXPECT_EQ(pGame->GetPlayerActor(), pHero);
    // The yard's script puts the hero in a stealth area, and so in stealth, at once (the yard has no foe to alert).
    EXPECT_EQ(pHero->AI().StealthArea(), 1u);
    EXPECT_TRUE(VnTestTickUntil(
        program.App(), [&] { return pHero->AI().Stealth() == 1u; }, std::chrono::seconds(90)));

    // Its one target: the vine, nothing else of the yard (the shark, the crate, the vis-eye, the hero). It lies
    // ahead of the hero (radar z above 0), 2 m across and 12 m along the yard, sqrt(148) = 12.166 m: its
    // horizontal distance in radar space is the world's.
    std::vector<VnHudRadarTarget> targets;
    VnMatrix44 toRadar;
    VnSgAdventureGame_CameraController* pController = pGame->Camera().GetController();
    ASSERT_NE(pController, nullptr);
    auto* pCamera = VnNodeAs<VnSgTransformNode>(pController->m_camera.Get());
    ASSERT_NE(pCamera, nullptr);
    ASSERT_TRUE(VnSgHudRadar::MakeRadarSpace(pHero->GetEntityWorldMatrix().vTran,
                                             pCamera->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran,
                                             toRadar));
    VnSgHudRadar::CollectTargets(*pGame, toRadar, targets);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_GT(targets[0].m_position.z, 0.0f);
    EXPECT_NEAR(std::hypot(targets[0].m_position.x, targets[0].m_position.z), 12.166f, 0.01f);
    EXPECT_EQ(targets[0].m_uiLevel, 0u);

    // On screen: the frames with the radar against those without it, the clock standing still. The marker
    // sits on the ring's upper half (a target ahead has its anchor above the middle: y = 500 - 400 d.z in target
    // units), which gains light where it is added.
    program.StopClock();
    program.Frames(4);
    const VnTestImage with = program.ReadBack();
    pRadar->ClearBaseFlagBits(VN_BF_ENABLED);
    program.Frames(4);
    const VnTestImage without = program.ReadBack();
    pRadar->SetBaseFlagBits(VN_BF_ENABLED);
    EXPECT_EQ(pHero->AI().Stealth(), 1u);
    ASSERT_EQ(with.m_uiWidth, 320u);
    EXPECT_GT(VnTestCountChangedPixels(with, without, 0, 0, 320, 90, 16), 40u);
    // Out of stealth the ring is empty: the picture is the one without the radar.
    pHero->ExitStealth();
    ASSERT_EQ(pHero->AI().Stealth(), 0u);
    program.Frames(4);
    const VnTestImage outOfStealth = program.ReadBack();
    EXPECT_EQ(VnTestCountChangedPixels(outOfStealth, without, 0, 0, 320, 180, 16), 0u);
    // The hero in the middle is not touched by the ring.
    EXPECT_EQ(VnTestCountChangedPixels(with, without, 140, 80, 180, 100, 16), 0u);
}
