#include <gtest/gtest.h>

#include <memory>

#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "game/actors/VnGameActorsTypes.h"
#include "game/rules/VnActorServiceProviders.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestSceneTypes.h"
#include "tests/support/engine/VnTestWindowStage.h"

namespace
{
class PlayerCamera : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(
            VnTestStartSceneTypes(m_app, {[] { VnRegisterGameActorsTypes(&VnAdventureGameManager::ms_pInstance); },
                                          VnRegisterGameRulesTypes}),
            0);
        m_pGame = VnAdventureGameManager::GetInstance();
        ASSERT_NE(m_pGame, nullptr);
    }
    void TearDown() override
    {
        m_pGame->SetPlayerActor(nullptr);
        m_pGame->SetControlledActor(nullptr);
        for (VnNodeRef& node : m_nodes) node->Unlink(1, 1);
        m_nodes.clear();
        m_definition.Release();
        VnTestRegistryEnd(m_app.get());
    }
    // An actor on an entity at the origin (capsule 1.8 high, radius 0.5: its top at 1.4; fade radii 0.35 and 0.55).
    VnSgActorNode* Actor()
    {
        if (!m_definition) m_definition = m_pGame->CreateNodeOfClass(VnMakeClassId('V', 'A', 'R', 'D'), 1);
        auto* pDef = static_cast<VnDefActorNode*>(m_definition.Get());
        VnTNodeRef<VnSgEntityNode> entity(new VnSgEntityNode());
        entity->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER);
        for (uint32_t ui = 0; ui < 2; ++ui) entity->GetWorldMatrixForWrite(ui) = VnMatrix44::MakeIdentity();
        VnTNodeRef<VnSgNode> instance;
        pDef->CreateInstance(instance, 0, "Actor", nullptr, 0);
        auto* pActor = static_cast<VnSgActorNode*>(instance.Get());
        EXPECT_NE(pActor, nullptr);
        entity->AddChild(pActor);
        pActor->m_Entity = entity.Get();
        pActor->SetBaseFlagBits(VN_BF_ENABLED);
        m_nodes.emplace_back(entity.Get());
        return pActor;
    }
    static float Alpha(VnSgActorNode* p) { return p->GetEntity()->m_Colours.ColourMul.w; }

    std::unique_ptr<VnTestStageApplication> m_app;
    VnAdventureGameManager* m_pGame = nullptr;
    VnNodeRef m_definition;
    std::vector<VnNodeRef> m_nodes;
};
} // namespace

TEST_F(PlayerCamera, ActorsFadeAsTheCameraComesNearTheirCapsule)
{
    VnSgActorNode* pActor = Actor();
    struct Case
    {
        const char* pcWhat;
        VnVector4 camera;
        bool bStealth;
        float fAlpha;
    };
    const Case cases[] = {
        // Beside the capsule at 0.45: (0.45 - 0.35) / (0.55 - 0.35) = 0.5.
        {"halfway between the radii", {0.45f, 1.0f, 0.0f, 1.0f}, false, 0.5f},
        // Above the capsule's top (1.4) by 0.6, 0.3 aside: r = sqrt(0.36 + 0.09) = 0.6708, beyond 0.55.
        {"above the top", {0.0f, 2.0f, 0.3f, 1.0f}, false, 1.0f},
        // In stealth the radii are 0.85 and 1.05: the same place is inside the inner one.
        {"above the top in stealth", {0.0f, 2.0f, 0.3f, 1.0f}, true, 0.0f},
        // Beside the capsule at 0.95 in stealth: (0.95 - 0.85) / (1.05 - 0.85) = 0.5.
        {"halfway between the radii in stealth", {0.95f, 1.0f, 0.0f, 1.0f}, true, 0.5f},
        // Below the feet by 0.2, 0.2 aside: r = sqrt(0.04 + 0.04) = 0.2828, inside 0.35.
        {"below the feet", {0.2f, -0.2f, 0.0f, 1.0f}, false, 0.0f},
        // Below the feet by 0.3, 0.45 aside: r = sqrt(0.2025 + 0.09) = 0.54083, (0.54083 - 0.35) / 0.2 = 0.95416.
        {"below the feet, aside", {0.45f, -0.3f, 0.0f, 1.0f}, false, 0.954163f},
        // Exactly on the axis at the feet: taken as far away.
        {"on the axis", {0.0f, 0.0f, 0.0f, 1.0f}, false, 1.0f},
    };
    for (const Case& c : cases) {
        pActor->AI().SetStealth(c.bStealth ? 1u : 0u);
        m_pGame->Camera().FadeActorsFrom(&c.camera);
        EXPECT_NEAR(Alpha(pActor), c.fAlpha, 1e-5f) << c.pcWhat;
    }
    // Half visible halfway: 0.5 x 0.5.
    pActor->AI().SetStealth(0);
    pActor->Visibility().SetVisibility(0.5f);
    const VnVector4 beside(0.45f, 1.0f, 0.0f, 1.0f);
    m_pGame->Camera().FadeActorsFrom(&beside);
    EXPECT_NEAR(Alpha(pActor), 0.25f, 1e-5f);
    // The debug camera: every actor at its own visibility.
    m_pGame->Camera().FadeActorsFrom(nullptr);
    EXPECT_EQ(Alpha(pActor), 0.5f);
}

// The late update fades actors by the controller's own position, and only while the controller is enabled and
// bound (a followed node and a camera node) and the debug camera is off: else every actor shows at its own visibility.
TEST_F(PlayerCamera, TheLateUpdateFadesActorsByTheBoundControllersPosition)
{
    VnSgActorNode* pActor = Actor();
    pActor->Visibility().SetVisibility(0.8f);
    m_pGame->OnInit(); // makes the controller
    VnSgAdventureGame_CameraController* pCamera = m_pGame->Camera().GetController();
    ASSERT_NE(pCamera, nullptr);
    VnTNodeRef<VnSgTransformNode> lens(new VnSgTransformNode()), followed(new VnSgTransformNode());
    pCamera->SetBaseFlagBits(VN_BF_ENABLED);
    // Beside the capsule at 0.45, halfway between the radii 0.35 and 0.55: 0.5 x 0.8.
    pCamera->m_position.m_vValue = VnVector4(0.45f, 1.0f, 0.0f, 0.0f);
    const struct
    {
        const char* pcWhat;
        bool bEnabled, bTarget, bCamera, bDebug;
        float fAlpha;
    } cases[] = {
        {"bound", true, true, true, false, 0.4f},
        {"no followed node", true, false, true, false, 0.8f},
        {"no camera node", true, true, false, false, 0.8f},
        {"switched off", false, true, true, false, 0.8f},
        {"bound, seen through the debug camera", true, true, true, true, 0.8f},
        {"bound again", true, true, true, false, 0.4f},
    };
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    ASSERT_NE(pCameras, nullptr);
    for (const auto& c : cases) {
        pCameras->SetDebugCameraMode(c.bDebug ? 1 : 0);
        ASSERT_EQ(pCameras->IsDebugCameraMode() != 0, c.bDebug) << c.pcWhat;
        if (c.bEnabled)
            pCamera->SetBaseFlagBits(VN_BF_ENABLED);
        else
            pCamera->ClearBaseFlagBits(VN_BF_ENABLED);
        pCamera->SetTargetNode(c.bTarget ? followed.Get() : nullptr);
        pCamera->SetCameraNode(c.bCamera ? lens.Get() : nullptr);
        pActor->SetEntityAlpha(0.123f);
        m_pGame->LateUpdate();
        EXPECT_NEAR(Alpha(pActor), c.fAlpha, 1e-5f) << c.pcWhat;
    }
    // Bound, but in an actors' cut-scene: the late update leaves every actor as it stands; after it, the fade is back.
    pCamera->SetBaseFlagBits(VN_BF_ENABLED);
    pCamera->SetTargetNode(followed.Get());
    pCamera->SetCameraNode(lens.Get());
    m_pGame->BeginActorCutscene();
    pActor->SetEntityAlpha(0.123f);
    m_pGame->LateUpdate();
    EXPECT_NEAR(Alpha(pActor), 0.123f, 1e-6f);
    m_pGame->EndActorCutscene();
    pActor->Visibility().SetVisibility(0.8f); // (the cut-scene's end gives the actor its full visibility back)
    m_pGame->LateUpdate();
    EXPECT_NEAR(Alpha(pActor), 0.4f, 1e-5f);
    pCamera->SetTargetNode(nullptr);
    pCamera->SetCameraNode(nullptr);
}

TEST_F(PlayerCamera, TheControlledActorAndTheAlertOfHostileActors)
{
    VnSgActorNode* pHero = Actor();
    VnSgActorNode* pGuard = Actor();
    VnSgActorNode* pFriend = Actor();
    m_pGame->SetControlledActor(pGuard);
    m_pGame->SetControlledActor(pHero);
    EXPECT_EQ(m_pGame->GetControlledActor(), pHero);
    EXPECT_EQ(pHero->GetCurrentActorType(), 0u);
    EXPECT_EQ(pGuard->GetCurrentActorType(), 1u);

    pGuard->m_uiRelationshipToHumanPlayer = 1;
    pGuard->AI().SetAlertLevelQuietly(1);
    pFriend->m_uiRelationshipToHumanPlayer = 0;
    pFriend->AI().SetAlertLevelQuietly(2); // not hostile: not counted
    EXPECT_EQ(m_pGame->GetHighestAlertLevel(), 1u);
    EXPECT_FALSE(m_pGame->IsAnySensorRaised());
    // The actors see the same through the rules' game state.
    VnActorPlayer& player = VnGetRulesActorPlayer();
    VnActorActRules& rules = VnGetRulesActorActRules();
    EXPECT_EQ(rules.GetHighestAlertLevel(), 1);
    EXPECT_EQ(player.GetControlledActor(), pHero);
    EXPECT_EQ(m_pGame->FindSensedTarget(), nullptr);
}

// A hostile actor whose sight, hearing or touch sensor (slots 0, 4 and 2) is full (its level at the warm-up) makes
// "any sensor full"; any level above 0 makes "any sensor raised". Friends and the other slots never count.
TEST_F(PlayerCamera, OnlyAHostileActorsThreeWatchingSensorsCountAsFullOrRaised)
{
    static const VnActorSensorDef kDef; // warm-up 2 s
    const struct
    {
        const char* pcWhat;
        uint32_t uiRelationship;
        int iSlot;
        float fLevel;
        bool bFull, bRaised;
    } cases[] = {
        {"hostile, sight full", 1, 0, 2.0f, true, true},     {"hostile, hearing full", 1, 4, 2.0f, true, true},
        {"hostile, touch half", 1, 2, 1.0f, false, true},    {"hostile, all at 0", 1, 0, 0.0f, false, false},
        {"hostile, slot 1 full", 1, 1, 2.0f, false, false},  {"friend, sight full", 0, 0, 2.0f, false, false},
        {"neutral, hearing full", 2, 4, 2.0f, false, false},
    };
    VnSgActorNode* pActor = Actor();
    for (const auto& c : cases) {
        pActor->m_uiRelationshipToHumanPlayer = c.uiRelationship;
        for (VnActorSensor& sensor : pActor->Perception().Sensors()) {
            sensor.m_pDef = &kDef;
            sensor.m_fLevel = 0.0f;
        }
        pActor->Perception().Sensors()[c.iSlot].m_fLevel = c.fLevel;
        EXPECT_EQ(m_pGame->IsAnySensorFull(), c.bFull) << c.pcWhat;
        EXPECT_EQ(m_pGame->IsAnySensorRaised(), c.bRaised) << c.pcWhat;
    }
    for (VnActorSensor& sensor : pActor->Perception().Sensors()) sensor.m_pDef = nullptr;
}

// The scripts free a locked camera: the held view blends out from where the camera is and the camera follows the
// player again (the lock had stopped its orbit). Without a bound player nothing changes.
TEST_F(PlayerCamera, FreeingALockedCameraFollowsThePlayerAgain)
{
    VnSgActorNode* pHero = Actor();
    m_pGame->OnInit(); // makes the controller
    m_pGame->SetPlayerActor(pHero);
    VnSgAdventureGame_CameraController* pCamera = m_pGame->Camera().GetController();
    ASSERT_NE(pCamera, nullptr);
    ASSERT_EQ(pCamera->m_uiFollowing, 1u);
    m_pGame->Camera().Lock();
    ASSERT_EQ(pCamera->m_uiFollowing, 0u);
    ASSERT_FLOAT_EQ(pCamera->m_fPoiHold, -1.0f);
    pCamera->m_position.m_vValue = VnVector4(1.0f, 2.0f, 3.0f, 0.0f);
    pCamera->m_lookAt.m_vValue = VnVector4(4.0f, 5.0f, 6.0f, 0.0f);

    m_pGame->Camera().Free();
    EXPECT_EQ(pCamera->m_uiFollowing, 1u);
    EXPECT_FLOAT_EQ(pCamera->m_fPoiHold, 0.0f);
    EXPECT_FLOAT_EQ(pCamera->m_vPositionTarget.z, 3.0f);
    EXPECT_FLOAT_EQ(pCamera->m_vLookAtTarget.x, 4.0f);

    m_pGame->SetPlayerActor(nullptr);
    ASSERT_EQ(pCamera->m_uiFollowing, 0u);
    pCamera->m_fPoiHold = -1.0f;
    m_pGame->Camera().Free();
    EXPECT_EQ(pCamera->m_uiFollowing, 0u);
    EXPECT_FLOAT_EQ(pCamera->m_fPoiHold, -1.0f);
}
