// The game manager's parts for the actors: the camera controller and its two
// camera nodes made at initialisation, the controller put first into the
// default scene (once), no player actor taken before the controller is made,
// and the player and controlled actor forgotten at a level reset.
#include <gtest/gtest.h>

#include "core/scene/VnSgNode.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "game/rules/VnActorServiceProviders.h"
#include "game/rules/VnAdventureGameManager.h"

namespace
{
class PlayerRecord : public VnActorGameStandIns
{
public:
    void SetPlayerActor(VnNodeBase* p) override { m_player = p; }
    void SetControlledActor(VnNodeBase* p) override { m_controlled = p; }
    void SetHudAlertValue(int) override {}
    VnNodeRef m_player;
    VnNodeRef m_controlled;
};
} // namespace

TEST(AdventureGameCameraParts, TheControllerAndItsNodesAreMadeAtInitialisation)
{
    VnAdventureGameManager manager;
    manager.OnInit();
    auto* pController = dynamic_cast<VnSgAdventureGame_CameraController*>(manager.Camera().GetController());
    ASSERT_NE(nullptr, pController);
    EXPECT_STREQ("VnAdventureGame_CameraControllerInstance", pController->GetName());
    ASSERT_NE(nullptr, manager.Camera().GetPositionNode());
    ASSERT_NE(nullptr, manager.Camera().GetLookAtNode());
    EXPECT_STREQ("ActorCameraPositionNode", manager.Camera().GetPositionNode()->GetName());
    EXPECT_STREQ("ActorCameraLookAtNode", manager.Camera().GetLookAtNode()->GetName());
    // A second initialisation keeps the same controller.
    manager.OnInit();
    EXPECT_EQ(pController, manager.Camera().GetController());
}

TEST(AdventureGameCameraParts, ALevelResetForgetsThePlayer)
{
    PlayerRecord record;
    VnActorServiceProviders previous = VnInstallActorServices(record);
    VnTNodeRef<VnSgNode> hero(new VnSgNode());
    record.SetPlayerActor(hero);
    record.SetControlledActor(hero);
    VnAdventureGameManager manager;
    manager.Reset();
    EXPECT_EQ(nullptr, record.m_player.Get());
    EXPECT_EQ(nullptr, record.m_controlled.Get());
    VnInstallActorServices(previous);
}

// Before initialisation there is no controller to bind: the manager takes no player actor (nothing would follow
// her, and the actors would fade by a camera nobody drives).
TEST(AdventureGameCameraParts, NoPlayerActorIsTakenWithoutTheController)
{
    VnAdventureGameManager manager;
    VnTNodeRef<VnSgActorNode> hero(new VnSgActorNode());
    manager.SetPlayerActor(hero.Get());
    EXPECT_EQ(nullptr, manager.GetPlayerActor());
    manager.OnInit();
    manager.SetPlayerActor(hero.Get());
    EXPECT_EQ(hero.Get(), manager.GetPlayerActor());
    manager.SetPlayerActor(nullptr);
    // The actors name their player through the rules' game state: the manager's own.
    VnActorPlayer& player = VnGetRulesActorPlayer();
    player.SetPlayerActor(hero.Get());
    EXPECT_EQ(hero.Get(), manager.GetPlayerActor());
    EXPECT_EQ(hero.Get(), player.GetPlayerActor());
    player.SetPlayerActor(nullptr);
    EXPECT_EQ(nullptr, manager.GetPlayerActor());
}
