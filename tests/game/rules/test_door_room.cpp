// The actor room with its door: the hero in reach gets the door as its focus,
// the interaction reaches the handle's children, the line the hero says when
// the door opens is shown for its time, and a checkpoint written then loaded
// gives the door's state and the hero's place back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "game/actors/VnGameActorsTypes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InteractablesManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnGameDocuments.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnInteractableNodes.h"
#include "game/rules/VnSaveNodes.h"
#include "platform/application/VnClockManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestSavedThing.h"
#include "tests/support/engine/VnTestSeam.h"
#include "tests/support/engine/VnTestStandInClock.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
void RegisterRoomWithTheGameRules()
{
    VnRegisterActorRoomLibraries();
    VnRegisterGameActorsTypes(&VnAdventureGameManager::ms_pInstance);
    VnRegisterGameRulesTypes();
    VnTestRegisterSavedThing();
}

// A camera behind the hero, looking along +Z.
class CameraBehind : public VnCameraServices
{
public:
    CameraBehind()
    {
        for (uint32_t ui = 0; ui < 2; ++ui) {
            VnMatrix44& m = m_camera->GetWorldMatrixForWrite(ui);
            m = VnMatrix44::MakeIdentity();
            m.vTran = VnVector4(0.0f, 2.0f, -3.0f, 1.0f);
        }
    }
    VnSgTransformNode* GetCurrentCamera() override { return m_camera.Get(); }
    VnTNodeRef<VnSgTransformNode> m_camera{new VnSgTransformNode()};
};

} // namespace

// The door offered to the hero while the player controls him, once however often the interactables update; to
// another behaviour only in the highlight mode; then his focus, with its prompt.
static void ExpectTheDoorOfferedToThePlayer(VnTestActorRoom& room, VnSgActorNode& hero, VnSgInteractableNode& handle)
{
    auto* pInteractables = VnAdventureGame_InteractablesManager::GetInstance();
    hero.Current_Behaviour = BEHAVIOUR_HUMANCONTROL;
    pInteractables->Update();
    ASSERT_EQ(hero.Perception().GetCandidateCount(), 1u);
    // Each update offers afresh: the next one leaves the door there once, not twice.
    pInteractables->Update();
    ASSERT_EQ(hero.Perception().GetCandidateCount(), 1u);
    // An actor the player does not control is offered nothing, except in the highlight mode, which offers to all.
    hero.Current_Behaviour = BEHAVIOUR_DEFAULT;
    hero.Perception().ClearInteractCandidates();
    pInteractables->Update();
    EXPECT_EQ(hero.Perception().GetCandidateCount(), 0u);
    pInteractables->StartHighlight();
    pInteractables->Update();
    EXPECT_EQ(hero.Perception().GetCandidateCount(), 1u);
    pInteractables->StopHighlight();
    hero.Current_Behaviour = BEHAVIOUR_HUMANCONTROL;
    pInteractables->Update();
    ASSERT_EQ(hero.Perception().GetCandidateCount(), 1u);
    hero.Perception().PickInteractFocus();
    EXPECT_EQ(hero.Perception().GetFocusInteractable(), &handle);
    EXPECT_TRUE(room.m_services.m_bPromptShown);
}

static void ExpectTheHerosLineShownForItsTime(VnAdventureGame_NarrativeManager& narrative)
{
    // The line the hero says: speech id 1, 45 characters, broken after its first sentence,
    // shown for 45 / 16 + 1 = 3.8125 s: fifteen quarter-second frames leave 0.0625, the sixteenth ends it.
    narrative.LoadSpeechTable(*[] {
        static VnXmlDocument table;
        VnStringStream stream{VnString(VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) +
                                                           "/Data/Common/Scripts/VornicGameSidToActorScript.xml")
                                           .c_str()),
                              "table"};
        table.Load(&stream);
        return &table.GetRoot();
    }());
    VnMessage say;
    say.SetText("VnSidCommand::1||0.000000");
    narrative.OnMessage(say);
    const int iSlot = narrative.GetReadIndex();
    EXPECT_STREQ(narrative.GetLine(iSlot).m_text.GetCStr(), "The door is open.\nLet's see what's behind it.");
    for (int i = 0; i < 15; ++i) narrative.UpdateFrame(0.25f);
    EXPECT_EQ(VnAdventureGame_NarrativeManager::IsSubtitleActive(iSlot), 1);
    narrative.UpdateFrame(0.25f);
    EXPECT_EQ(VnAdventureGame_NarrativeManager::IsSubtitleActive(iSlot), 0);
}

// The hero's own objectives: an active one with a finished step, and a locked one.
static VnAdventureGame_ObjectiveList& GiveTheHeroItsObjectives(VnSgActorNode& hero)
{
    hero.m_pObjectives = std::make_unique<VnAdventureGame_ActorObjectives>();
    VnAdventureGame_ObjectiveList& own = hero.m_pObjectives->GetList();
    VnAdventureGame_Objective opening, keyStep, lampGoal;
    opening.m_id = "DOOR";
    opening.m_uiState = VN_OBJECTIVE_ACTIVE;
    opening.m_uiTitle = 7;
    opening.m_hints.emplace_back("Push it.");
    keyStep.m_id = "KEY";
    keyStep.m_uiState = VN_OBJECTIVE_COMPLETE;
    opening.m_subObjectives.AddCopy(keyStep);
    lampGoal.m_id = "LAMP";
    lampGoal.m_uiState = VN_OBJECTIVE_LOCKED;
    own.AddCopy(opening);
    own.AddCopy(lampGoal);
    return own;
}

// The objectives GiveTheHeroItsObjectives gave, as they were.
static void ExpectTheHerosObjectives(const VnAdventureGame_ObjectiveList& own)
{
    ASSERT_EQ(own.GetCount(), 2u);
    EXPECT_STREQ(own[0].m_id.GetCStr(), "DOOR");
    EXPECT_EQ(own[0].m_uiState, static_cast<uint32_t>(VN_OBJECTIVE_ACTIVE));
    EXPECT_EQ(own[0].m_uiTitle, 7u);
    ASSERT_EQ(own[0].m_hints.size(), 1u);
    EXPECT_STREQ(own[0].m_hints[0].GetCStr(), "Push it.");
    ASSERT_EQ(own[0].m_subObjectives.GetCount(), 1u);
    EXPECT_STREQ(own[0].m_subObjectives[0].m_id.GetCStr(), "KEY");
    EXPECT_EQ(own[0].m_subObjectives[0].m_uiState, static_cast<uint32_t>(VN_OBJECTIVE_COMPLETE));
    EXPECT_STREQ(own[1].m_id.GetCStr(), "LAMP");
    EXPECT_EQ(own[1].m_uiState, static_cast<uint32_t>(VN_OBJECTIVE_LOCKED));
}

TEST(DoorRoom, TheHeroOpensTheDoorHearsItsLineAndACheckpointKeepsBoth)
{
    VnTestUserHome home;
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT), &RegisterRoomWithTheGameRules);
    VnNodeRef door = room.LoadProject(
        "Door.vvp", VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/Data/Prototype/Actors/Door.vvp"));
    ASSERT_TRUE(door);
    CameraBehind camera;
    const VnTestSeam<VnCameraServices> cameraSeam(&VnSeams::SetCameras, &camera);

    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    auto* pInteractables = VnAdventureGame_InteractablesManager::GetInstance();
    auto* pNarrative = VnAdventureGame_NarrativeManager::GetInstance();
    VnSgActorNode* pHero = room.Hero();
    auto* pHandle = VnNodeAs<VnSgInteractableNode>(room.Find("DoorHandle:0"));
    auto* pSave = VnNodeAs<VnSgSaveNode>(room.Find("DoorSave:0"));
    ASSERT_TRUE(pGame && pInteractables && pNarrative && pHero && pHandle && pSave);
    pGame->SetEpisodeAct(0, 1);

    // The door's script stands on its handle beside the save node, which keeps both and the door.
    VnTNodeRef<VnTestSavedThing> script(
        static_cast<VnTestSavedThing*>(pGame->CreateNodeOfClass(VnMakeClassId('T', 'S', 'T', 'S'), 1)));
    script->SetName("DoorScript:0");
    pHandle->AddChild(script.Get());
    pSave->m_uiFlags = VnSgSaveNode::SAVE_SIBLINGS;
    pSave->SetBaseFlagBits(VN_BF_SERIALISE);
    // Two frames give both copies of the door's world matrix; its project came after the room's post-load.
    auto* pDoor = VnNodeAs<VnSgNode>(room.Find("Door:0"));
    ASSERT_NE(pDoor, nullptr);
    pDoor->ResetTree();
    pDoor->PostLoadTree();
    room.Frame();
    room.Frame();
    // The world box of the door's entity, as the renderer's pass would leave it.
    pHandle->GetEntity()->UpdateBounds();
    pHandle->UpdateFocusFrame();
    ASSERT_NE(pHandle->GetEntity(), nullptr);

    // The hero at the origin under the player's control: the door, 1.58 m away, is offered, and its handle answers
    // the actor for itself from its definition.
    ASSERT_NO_FATAL_FAILURE(ExpectTheDoorOfferedToThePlayer(room, *pHero, *pHandle));

    // The interact key sends the handle's message to its children.
    pHandle->SendInteractMessage();
    EXPECT_EQ(script->m_messages, std::vector<std::string>{"OpenDoor"});
    EXPECT_EQ(script->m_iOpened, 1);

    ExpectTheHerosLineShownForItsTime(*pNarrative);

    VnAdventureGame_ObjectiveList& own = GiveTheHeroItsObjectives(*pHero);

    // A checkpoint, then the door shut, the hero moved and his objectives gone: loading it gives all back.
    pHero->SetBaseFlagBits(VN_BF_SERIALISE);
    ASSERT_EQ(pGame->GetSavedGames().SaveCheckpoint(0), 1);
    script->m_iOpened = 0;
    own.Clear();
    VnMatrix44 away = VnMatrix44::MakeIdentity();
    away.SetTranslation(0.0f, 0.0f, -2.0f);
    ASSERT_NE(pHero->PlaceAt(away), nullptr);
    auto saved = std::make_unique<VnXmlDocument>();
    ASSERT_TRUE(VnLoadGameDocument(pGame->GetSavedGames().GetPath(-1, 0), *saved));
    pGame->GetSavedGames().BeginApply(std::move(saved));
    pGame->GetSavedGames().EndApply();
    EXPECT_EQ(script->m_iOpened, 1) << VnTestReadWholeFile(pGame->GetSavedGames().GetPath(-1, 0));
    auto* pBody = VnNodeAs<VnSgTransformNode>(room.Find("HeroBody:0"));
    ASSERT_NE(pBody, nullptr);
    EXPECT_EQ(pBody->GetLocalMatrix()->vTran.z, 0.0f);
    std::string saveText = VnTestReadWholeFile(pGame->GetSavedGames().GetPath(-1, 0));
    std::erase_if(saveText, [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; });
    EXPECT_NE(saveText.find("<Objectives><ActorName>Hero:0</ActorName><Objective><Tag>DOOR</Tag>"), std::string::npos)
        << saveText;
    // Saved and loaded twice more, the list stays as it was: the owner's name never becomes an objective.
    for (int i = 0; i < 2; ++i) {
        VnXmlDocument again;
        pGame->SaveState(&again.GetRoot());
        own.Clear();
        pGame->LoadState(&again.GetRoot());
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTheHerosObjectives(own));

    // A cut scene's end reaches the actors (the camera set back, the dialogue on) only after its start.
    const int iCameraResets = room.m_services.m_iCameraResets;
    room.m_services.m_bDialogue = false;
    pGame->EndActorCutscene();
    EXPECT_EQ(room.m_services.m_iCameraResets, iCameraResets);
    EXPECT_FALSE(room.m_services.m_bDialogue);
    pGame->BeginActorCutscene();
    pGame->EndActorCutscene();
    EXPECT_EQ(room.m_services.m_iCameraResets, iCameraResets + 1);
    EXPECT_TRUE(room.m_services.m_bDialogue);

    script->Unlink(1, 1);
}

static void ExpectTheCamerasDistance(VnAdventureGameManager& game, VnSgActorNode& hero,
                                     VnSgAdventureGame_CameraController& camera)
{
    // The distance: 3 m in the open, 6 m sneaking through episode 2's act 1, and 1.25 m whenever
    // an obstacle is within 1.5 m of the head (just under 1.5), even while sneaking there.
    struct DistanceCase
    {
        float fProximity;
        uint32_t uiStealthArea;
        int iEpisode, iAct;
        float fDistance;
    };
    const DistanceCase cases[] = {
        {VnActorProbeResults::kNone, 0, 2, 1, 3.0f},
        {VnActorProbeResults::kNone, 1, 2, 1, 6.0f},
        {VnActorProbeResults::kNone, 1, 1, 1, 3.0f},
        {VnActorProbeResults::kNone, 1, 2, 2, 3.0f},
        {1.5f, 1, 2, 1, 6.0f},
        {1.4999f, 1, 2, 1, 1.25f},
        {1.4999f, 0, 1, 1, 1.25f},
        {0.0f, 0, -1, -1, 1.25f},
    };
    const int iEpisode = game.GetEpisode(), iAct = game.GetAct();
    game.SetControlledActor(&hero);
    for (const DistanceCase& c : cases) {
        hero.m_Physics.m_current.m_fProximity = c.fProximity;
        hero.AI().SetStealthArea(c.uiStealthArea);
        game.SetEpisodeAct(c.iEpisode, c.iAct);
        game.Camera().Update();
        EXPECT_FLOAT_EQ(camera.TargetDistance, c.fDistance)
            << "proximity " << c.fProximity << ", stealth area " << c.uiStealthArea << ", episode " << c.iEpisode
            << ", act " << c.iAct;
    }
    hero.m_Physics.m_current.m_fProximity = VnActorProbeResults::kNone;
    hero.AI().SetStealthArea(0);
    game.SetEpisodeAct(iEpisode, iAct);
    game.Camera().Update();
}

static void ExpectTheHeightCorrection(VnAdventureGameManager& game, VnSgActorNode& hero,
                                      VnSgAdventureGame_CameraController& camera)
{
    // The height correction: once the controlled hero has moved for more than two seconds, outside stealth, a camera
    // more than 0.25 m above or below the look-at height raised by sin(3 x 10 degrees) = 0.5 (1.75 + 0.5 = 2.25) is
    // turned back toward it at three times the height error a second: 0.3 m above for a frame of dt gives an
    // elevation input of 0.9 dt; within the band, or before two seconds of moving, or sneaking, none.
    {
        // A clock whose last frame took 0.02 s.
        VnTestFrameClock clock(20000);
        const float fDt = 0.02f;
        ASSERT_FLOAT_EQ(VnClockManager::GetInstance()->GetFrameDelta(), fDt);
        struct HeightCase
        {
            float fMoveTime, fAbove;
            uint32_t uiStealth;
            float fInput; // elevation input over dt
        };
        const HeightCase heights[] = {
            {2.5f, 0.3f, 0, 0.9f},   {2.5f, -0.3f, 0, -0.9f}, {2.5f, 0.24f, 0, 0.0f},
            {2.5f, -0.24f, 0, 0.0f}, {2.0f, 0.3f, 0, 0.0f},   {2.5f, 0.3f, 1, 0.0f},
        };
        hero.m_ControlInput.CameraInput = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
        for (const HeightCase& c : heights) {
            hero.m_fMoveTime = c.fMoveTime;
            hero.AI().SetStealth(c.uiStealth);
            camera.m_distance.m_fValue = 3.0f;
            camera.m_position.m_vValue.y = 2.25f + c.fAbove;
            game.Camera().Update();
            EXPECT_NEAR(camera.m_fElevationTarget, c.fInput * fDt * camera.UserInputMulY, 1e-4f)
                << "moved " << c.fMoveTime << " s, " << c.fAbove << " m above, stealth " << c.uiStealth;
        }
        hero.m_fMoveTime = 0.0f;
        hero.AI().SetStealth(0);
    }
}

TEST(DoorRoom, ThePlayersCameraBindsBehindTheHeroLocksAndLetsGo)
{
    VnTestUserHome home;
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT), &RegisterRoomWithTheGameRules);
    CameraBehind camera;
    const VnTestSeam<VnCameraServices> cameraSeam(&VnSeams::SetCameras, &camera);
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    VnSgActorNode* pHero = room.Hero();
    ASSERT_TRUE(pGame && pHero);
    room.Frame();
    room.Frame();
    VnSgAdventureGame_CameraController* pCamera = pGame->Camera().GetController();
    ASSERT_NE(pCamera, nullptr);
    pGame->SetPlayerActor(nullptr);

    // The hero at the origin facing +Z, its look-at point 1.75 m up: the camera
    // 3 m behind, raised by sin(3 x 10 degrees) = 0.5 before scaling back to
    // 3 m: (0, 0.5, -3) x 3 / sqrt(9.25) = (0, 0.4931970, -2.9591818).
    pGame->SetPlayerActor(pHero);
    EXPECT_EQ(pCamera->m_target.Get(), pHero->GetTransform());
    EXPECT_EQ(pCamera->m_camera.Get(), camera.m_camera.Get());
    EXPECT_EQ(pCamera->m_uiFollowing, 1u);
    EXPECT_NE(pCamera->m_uiFlags & VnSgAdventureGame_CameraController::FORCE_CURRENT_LOOK_AT_TO_TARGET, 0u);
    const VnVector4 look = pCamera->m_vLookAtTarget, position = pCamera->m_position.m_vValue;
    EXPECT_NEAR(look.x, 0.0f, 1e-5f);
    EXPECT_NEAR(look.y, 1.75f, 1e-5f);
    EXPECT_NEAR(look.z, 0.0f, 1e-5f);
    EXPECT_NEAR(position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(position.y, 2.2431970f, 1e-5f);
    EXPECT_NEAR(position.z, -2.9591818f, 1e-5f);
    EXPECT_FLOAT_EQ(pCamera->TargetDistance, 3.0f);
    auto* pPositionNode = VnNodeAs<VnSgTransformNode>(pGame->Camera().GetPositionNode());
    auto* pLookAtNode = VnNodeAs<VnSgTransformNode>(pGame->Camera().GetLookAtNode());
    ASSERT_TRUE(pPositionNode && pLookAtNode);
    EXPECT_EQ(pPositionNode->GetParent(), pHero->GetTransform());
    EXPECT_EQ(pLookAtNode->GetParent(), pHero->GetTransform());

    // The camera input turns the bearing and elevation targets (set, not added).
    pHero->m_ControlInput.CameraInput = VnVector4(2.0f, -1.0f, 0.0f, 0.0f);
    pGame->Camera().Update();
    pGame->Camera().Update();
    EXPECT_FLOAT_EQ(pCamera->m_fBearingTarget, 2.0f * pCamera->UserInputMulX);
    EXPECT_FLOAT_EQ(pCamera->m_fElevationTarget, -1.0f * pCamera->UserInputMulY);
    // A front-end screen over the act takes the mouse: no camera input while it is up and for two updates after it
    // (the input is read a frame late); the third turns the camera again.
    struct Covering : VnGameScreenServicesStandIn
    {
        bool bMenu = true;
        bool HasActiveMenu() override { return bMenu; }
    } covering;
    VnGameScreenServices* pPreviousScreens = VnGameScreenServices::Set(&covering);
    for (const bool bMenu : {true, true, false, false}) {
        covering.bMenu = bMenu;
        pGame->Camera().Update();
        EXPECT_EQ(pCamera->m_fBearingTarget, 0.0f) << bMenu;
        EXPECT_EQ(pCamera->m_fElevationTarget, 0.0f) << bMenu;
    }
    pGame->Camera().Update();
    EXPECT_FLOAT_EQ(pCamera->m_fBearingTarget, 2.0f * pCamera->UserInputMulX);
    VnGameScreenServices::Set(pPreviousScreens);

    ExpectTheCamerasDistance(*pGame, *pHero, *pCamera);
    ASSERT_NO_FATAL_FAILURE(ExpectTheHeightCorrection(*pGame, *pHero, *pCamera));

    // Locked: a held point of interest 3 m behind the look-at point in the hero's space; input no longer turns it.
    VnAdventureGameManager::GetInstance()->Camera().Lock();
    EXPECT_EQ(pCamera->m_uiFollowing, 0u);
    EXPECT_EQ(pCamera->m_uiPoiState, VnSgAdventureGame_CameraController::POI_BLEND_IN);
    EXPECT_FLOAT_EQ(pCamera->m_fPoiHold, -1.0f);
    EXPECT_FLOAT_EQ(pCamera->m_fPoiBlendIn, 1.5f);
    EXPECT_FLOAT_EQ(pCamera->m_fPoiBlendOut, 1.5f);
    EXPECT_FLOAT_EQ(pCamera->m_fPoiElapsed, 0.0f);
    EXPECT_FLOAT_EQ(pCamera->m_fBearingTarget, 0.0f);
    EXPECT_FLOAT_EQ(pLookAtNode->GetLocalMatrix()->vTran.y, 1.75f);
    EXPECT_FLOAT_EQ(pPositionNode->GetLocalMatrix()->vTran.z, -3.0f);
    pGame->Camera().Update();
    EXPECT_FLOAT_EQ(pCamera->m_fBearingTarget, 0.0f);

    // No player: the camera lets go and its nodes leave the hero.
    pGame->SetPlayerActor(nullptr);
    EXPECT_EQ(pCamera->m_camera.Get(), nullptr);
    EXPECT_EQ(pCamera->m_target.Get(), nullptr);
    EXPECT_EQ(pCamera->m_uiFollowing, 0u);
    EXPECT_EQ(pPositionNode->GetParent(), nullptr);
    EXPECT_EQ(pLookAtNode->GetParent(), nullptr);
}
