// The radar yard as a player meets it ("-Episode 0 -Act 5"): the hero stands in
// the prop yard in a stealth area and, once in stealth, the stealth radar placed
// in the yard draws the patrolling Metraslave and the vine on its ring, ahead of
// the hero, in the upper half of the screen. Out of stealth the ring is empty.
#include <gtest/gtest.h>

#include <chrono>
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

TEST(RadarYard, TheHeroInStealthSeesTheFoeAndTheVineOnTheRadarsRing)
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
    // Before the hero is in stealth the radar draws nothing: the picture is the same without it.
    ASSERT_EQ(pHero->AI().Stealth(), 0u);
    program.StopClock();
    const VnTestImage before = program.DrawnFramesThenReadBack(2);
    pRadar->ClearBaseFlagBits(VN_BF_ENABLED);
    const VnTestImage beforeWithout = program.DrawnFramesThenReadBack(2);
    pRadar->SetBaseFlagBits(VN_BF_ENABLED);
    EXPECT_EQ(VnTestCountChangedPixels(before, beforeWithout, 0, 0, 320, 180, 16), 0u);
    VnClockManager::GetInstance()->SetTimeScale(1.0f);

    // The yard's script puts the hero in a stealth area at once; with no foe alert the hero is in stealth four
    // seconds later (the stealth level rises a quarter a second).
    EXPECT_EQ(pHero->AI().StealthArea(), 1u);
    EXPECT_TRUE(VnTestTickUntil(
        program.App(), [&] { return pHero->AI().Stealth() == 1u; }, std::chrono::seconds(90)));

    // Its targets: the Metraslave and the vine, nothing else of the yard (the shark, the crate, the vis-eye, the
    // hero). Both lie ahead of the hero (radar z above 0) and within the outer range of 40 m.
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
    ASSERT_EQ(targets.size(), 2u);
    for (const VnHudRadarTarget& t : targets) {
        EXPECT_GT(t.m_position.z, 0.0f);
        EXPECT_LT(t.m_position.x * t.m_position.x + t.m_position.z * t.m_position.z, 40.0f * 40.0f);
    }

    // On screen: the frames with the radar against those without it, the clock standing still. The markers
    // sit on the ring's upper half (a target ahead has its anchor above the middle: y = 500 - 400 d.z in target
    // units), which gains light where they are added.
    program.StopClock();
    program.Frames(4);
    const VnTestImage with = program.ReadBack();
    pRadar->ClearBaseFlagBits(VN_BF_ENABLED);
    program.Frames(4);
    const VnTestImage without = program.ReadBack();
    pRadar->SetBaseFlagBits(VN_BF_ENABLED);
    ASSERT_EQ(with.m_uiWidth, 320u);
    EXPECT_GT(VnTestCountChangedPixels(with, without, 0, 0, 320, 90, 16), 40u);
    // The hero in the middle is not touched by the ring.
    EXPECT_EQ(VnTestCountChangedPixels(with, without, 140, 80, 180, 100, 16), 0u);
}
