// The program's providers of the level-logic and cut-scene seams: run headless
// on the first scene, a full-screen quad asked of the primitive manager (as the
// fade event asks it) becomes its one batch of render list 10 each frame, the episode is the game manager's, and the
// cut-scenes see the run tree's files and zero the frame delta when they
// restart the clock; a camera cut's return to the game resets the game's spring camera. (The quad's pixels:
// test_cut_scene_image.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "anim/VnCutSceneManager.h"
#include "app/Halvix_Application.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "audio/VnAudioManager.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnFileNodeServices.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "game/rules/VnActorServiceProviders.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnActorOverlayProviders.h"
#include "logic/VnLogicSeams.h"
#include "logic/VnScreenEvents.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/visibility/VnArea.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptGameServices.h"
#include "tests/support/engine/VnTestSceneDrawer.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace vnlogicseams
{
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr uint32_t kQuadColour = 0xFF2060C0u;

// Asks for the fade's quad in the scene's window every frame.
class FadeDrawer : public VnTestSceneDrawer
{
    bool Draw() override
    {
        const uint32_t uiColour = kQuadColour;
        VnPrimManager::GetInstance()->DrawScreenQuad(&uiColour, nullptr, VN_FADE_RENDER_LIST);
        return true;
    }
};

// The area of a key: the first definition whose name holds it (case ignored) that has an instance.
static void ExpectTheAreaOfAKey()
{
    VnAreaManager* pAreas = VnAreaManager::GetInstance();
    ASSERT_NE(pAreas, nullptr);
    VnTNodeRef<VnDefAreaNode> bare(new VnDefAreaNode());
    bare->SetName("Crypt_VN_AREA_HALL");
    VnTNodeRef<VnDefAreaNode> hall(new VnDefAreaNode());
    hall->SetName("vn_area_hall_West");
    ASSERT_EQ(pAreas->AddDefNodeLast(bare.Get()), 1);
    ASSERT_EQ(pAreas->AddDefNodeLast(hall.Get()), 1);
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(hall->CreateInstance(instance, 0, "Hall", nullptr, 0), 1);
    EXPECT_EQ(VnCutSceneFindArea("VN_AREA_Hall"), instance.Get());
    EXPECT_EQ(VnCutSceneFindArea("VN_AREA_Hall_East"), nullptr);
    EXPECT_EQ(VnCutSceneFindArea(nullptr), nullptr);
    instance->Unlink(1, 1);
    instance.Release();
    pAreas->RemoveDefNode(hall.Get());
    pAreas->RemoveDefNode(bare.Get());
}

// A skinned mesh on the entity or on one below it, at any depth; other mesh flags do not count.
static void ExpectSkinnedMeshesFoundAtAnyDepth()
{
    VnEntityManager* pEntities = VnEntityManager::GetInstance();
    ASSERT_NE(pEntities, nullptr);
    auto entity = [&](uint32_t uiMeshFlags, VnSgNode* pParent) {
        VnTNodeRef<VnResEntity> mesh(new VnResEntity());
        mesh->m_uiMeshFlags = uiMeshFlags;
        VnTNodeRef<VnDefEntityNode> definition = pEntities->CreateDefEntity(0, 0);
        definition->SetResource(mesh.Get());
        VnTNodeRef<VnSgNode> instance;
        EXPECT_EQ(definition->CreateInstance(instance, 0, "Part", pParent, 0), 1);
        return instance;
    };
    VnTNodeRef<VnSgNode> top = entity(VN_MESH_DYNAMIC | 0x04 | 0x01, nullptr);
    VnTNodeRef<VnSgNode> middle = entity(0, top.Get());
    EXPECT_EQ(VnCutSceneHasSkinnedMesh(top.Get()), 0);
    VnTNodeRef<VnSgNode> below = entity(VN_MESH_SKINNED, middle.Get());
    EXPECT_EQ(VnCutSceneHasSkinnedMesh(top.Get()), 1);
    EXPECT_EQ(VnCutSceneHasSkinnedMesh(below.Get()), 1);
    EXPECT_EQ(VnCutSceneHasSkinnedMesh(nullptr), 0);
    top->Unlink(1, 1);
}

TEST(LogicSeams, TheProgramDrawsTheFadesQuadAndAnswersForTheGameAndTheCutScenes)
{
    const std::string root = VN_TEST_RUN_TREE;
    ASSERT_TRUE(std::ifstream(root + "/Data/Common/Scenes/FirstScene.vpc").good())
        << "the build writes Data/Common/Scenes/FirstScene.vpc into its run tree (target vn_demo_node_files)";
    FadeDrawer drawer;
    {
        VnTestSceneProgram program(kWidth, kHeight);
        ASSERT_TRUE(program.Start());
        Halvix_Application& application = program.App();

        // Started without the front end, the start-up check finds exactly the
        // screens' seams unconnected (the program installs the front end first).
        std::vector<std::string> expected;
        for (const char* pcName : {"VnGameScreenServices", "VnGameOverlayScreen", "VnGameNotices",
                                   "VnGameScreenManagers", "VnGameCollectionsScreen"})
            expected.push_back(std::string("The library service \"") + pcName +
                               "\" has a provider (VnFrontEnd (game/ui), while it exists) but none is installed");
        EXPECT_EQ(VnCheckSeams(), expected);
        // The audio listener follows the camera the player's view looks through.
        VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        VnSgWindowNode* pView = pWindows ? pWindows->GetDefaultWindow() : nullptr;
        EXPECT_TRUE(VnSeams::HasAudioListener());
        EXPECT_TRUE(pAudio && pAudio->GetListener() && pView && pView->GetActiveCamera());
        if (pAudio && pAudio->GetListener() && pView && pView->GetActiveCamera()) {
            for (int i = 0; i < 2 && application.Tick(); ++i) application.PumpMessages();
            EXPECT_EQ(pAudio->GetListener()->m_node.Get(), pView->GetActiveCamera());
        }

        application.GetGameManager().SetEpisodeAct(2, 1);
        EXPECT_EQ(VnLogicGameServices::GetInstance().GetEpisode(), 2);
        // A camera cut that gives the view back to the game has the game manager put its spring camera behind the
        // player at once: a player without an entity stands at the origin and is looked at 1.5 m up.
        {
            VnAdventureGameManager& game = application.GetGameManager();
            VnSgAdventureGame_CameraController* pSpring = game.Camera().GetController();
            ASSERT_NE(pSpring, nullptr);
            VnTNodeRef<VnSgActorNode> player(new VnSgActorNode());
            player->CamLookat = VnVector4(0.0f, 1.5f, 0.0f, 0.0f);
            game.SetPlayerActor(player.Get());
            pSpring->SetLookAtTarget(VnVector4(40.0f, 0.0f, 0.0f, 0.0f), true);
            VnLogicGameServices::GetInstance().ResetPlayerCamera(1);
            const VnVector4 look = pSpring->GetTargetLookAtPoint();
            EXPECT_NEAR(look.x, 0.0f, 1e-5f);
            EXPECT_NEAR(look.y, 1.5f, 1e-5f);
            EXPECT_NEAR(look.z, 0.0f, 1e-5f);
            game.SetPlayerActor(nullptr);
        }
        // What the cut-scenes ask of the managers below them, answered by the program's own.
        EXPECT_EQ(VnCutSceneFileExists("Data/Common/Scenes/FirstScene.vpc"), 1);
        EXPECT_EQ(VnCutSceneFileExists("Data/Common/Scenes/NoSuchScene.vpc"), 0);
        EXPECT_NE(VnCutSceneDefaultSceneRoot(), nullptr);
        EXPECT_NE(VnCutSceneDefaultCamera(), nullptr);
        VnCutSceneRestartFrameClock();
        ASSERT_NE(VnClockManager::GetInstance(), nullptr);
        EXPECT_EQ(VnClockManager::GetInstance()->GetFrameDelta(), 0.0f);

        // The area of a key: the first definition whose name holds it (case ignored) that has an instance.
        ASSERT_NO_FATAL_FAILURE(ExpectTheAreaOfAKey());
        // A skinned mesh on the entity or on one below it, at any depth; other mesh flags do not count.
        ASSERT_NO_FATAL_FAILURE(ExpectSkinnedMeshesFoundAtAnyDepth());
        // The cut-scene's end drops the queued hand-overs; the player view's request stays.
        {
            ASSERT_TRUE(pWindows && pView && pView->GetActiveCamera());
            VnSgCameraNode* pCamera = pView->GetActiveCamera();
            pWindows->QueueCameraRelease(pCamera);
            pWindows->QueueCameraTakeover(pCamera);
            pWindows->SetPlayerViewCamera(pCamera);
            VnCutSceneClearPendingCameras();
            EXPECT_EQ(pWindows->GetPendingCameraCount(0), 0u);
            EXPECT_EQ(pWindows->GetPendingCameraCount(1), 0u);
            EXPECT_EQ(pWindows->GetPendingCameraCount(2), 1u);
        }

        const uint64_t uiBefore = VnPrimManager::GetInstance()->m_uiSubmitted;
        for (int i = 0; i < 4 && application.Tick(); ++i) application.PumpMessages();
        const uint64_t uiWithout = VnPrimManager::GetInstance()->m_uiSubmitted - uiBefore;
        application.AddRenderManager(&drawer);
        for (int i = 0; i < 4 && application.Tick(); ++i) application.PumpMessages();
        const uint64_t uiWith = VnPrimManager::GetInstance()->m_uiSubmitted - uiBefore - uiWithout;
        // One batch of list 10 a frame, made by the quad alone (its pixels are
        // checked by the cut-scene image test).
        EXPECT_EQ(uiWithout, 0u);
        EXPECT_EQ(uiWith, 4u);
        EXPECT_GT(drawer.m_iFrames, 0);
        program.Stop();
    }
}
TEST(SeamCheck, TheTableMatchesTheRegistryAndNamesEverySeamThatIsMissingOrWronglyInstalled)
{
    // The libraries name their services as they register, as the program's start does.
    VnRegisterAllTypes();
    VnSeams::ResetAll();
    std::string all;
    for (const std::string& problem : VnCheckSeams()) all += problem + "\n";
    // Every seam and library service has its row and every row its seam.
    EXPECT_EQ(all.find("no row"), std::string::npos) << all;
    EXPECT_EQ(all.find("does not have"), std::string::npos) << all;
    EXPECT_EQ(all.find("no library declares"), std::string::npos) << all;
    // Nothing has started: a seam whose provider is built is reported by name.
    EXPECT_NE(all.find("The seam \"Time\" has a provider (VnClockManager (platform), while it is open) but none is "
                       "installed"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("The seam \"AudioListener\" has a provider"), std::string::npos) << all;
    // No application: nobody holds an act's level for the act's life.
    EXPECT_NE(all.find("The library service \"VnActHost\" has a provider (Halvix_Application (app): the act's "
                       "level, for the whole run) but none is installed"),
              std::string::npos)
        << all;
    EXPECT_EQ(all.find("\"FileNodes\""), std::string::npos) << all; // no provider: nothing to say
    // A provider installed where the table says there is none is reported too.
    VnFileNodeServices fileNodes;
    VnSeams::SetFileNodes(&fileNodes);
    all.clear();
    for (const std::string& problem : VnCheckSeams()) all += problem + "\n";
    EXPECT_NE(all.find("The seam \"FileNodes\" has a provider installed, but the seam table says: none: a node "
                       "file's objects are each made on their own"),
              std::string::npos)
        << all;
    VnSeams::ResetAll();
    VnTypeRecord::DestroyAll();
}

TEST(SeamCheck, EachOfTheActorsServicesIsReportedByNameUntilItsProviderIsInstalled)
{
    VnRegisterAllTypes();
    const VnActorServiceProviders previous = VnInstallActorServices(VnActorServiceProviders{});
    const char* const apcNames[] = {"VnActorPlayer",    "VnActorActRules",        "VnActorDialogueRules",
                                    "VnActorOptions",   "VnActorInteractables",   "VnActorNarration",
                                    "VnActorHud",       "VnActorInventoryScreen", "VnActorScreens",
                                    "VnActorMiniGames", "VnActorScriptHost"};
    const auto problems = [] {
        std::string all;
        for (const std::string& problem : VnCheckSeams()) all += problem + "\n";
        return all;
    };
    std::string all = problems();
    for (const char* pcName : apcNames)
        EXPECT_NE(all.find(std::string("The library service \"") + pcName + "\" has a provider ("), std::string::npos)
            << pcName << "\n"
            << all;
    // One left out is named alone.
    VnActorServiceProviders program;
    program.pPlayer = &VnGetRulesActorPlayer();
    program.pActRules = &VnGetRulesActorActRules();
    program.pDialogue = &VnGetRulesActorDialogueRules();
    program.pOptions = &VnGetRulesActorOptions();
    program.pInteractables = &VnGetRulesActorInteractables();
    program.pNarration = &VnGetRulesActorNarration();
    program.pHud = &VnGetUiActorHud();
    program.pInventory = &VnGetUiActorInventoryScreen();
    program.pScreens = &VnGetUiActorScreens();
    program.pScriptHost = &VnGetScriptActorHost();
    VnInstallActorServices(program);
    all = problems();
    EXPECT_NE(all.find("The library service \"VnActorMiniGames\" has a provider"), std::string::npos) << all;
    for (const char* pcName : apcNames) {
        if (std::strcmp(pcName, "VnActorMiniGames") != 0) {
            EXPECT_EQ(all.find(std::string("\"") + pcName + "\""), std::string::npos) << pcName << "\n" << all;
        }
    }
    VnInstallActorServices(previous);
    VnTypeRecord::DestroyAll();
}
} // namespace vnlogicseams

// The program's actor services call a script function with the report flag
// the caller gives: a prop's or an animation's callback (1) naming a function
// its script lacks is reported as a script error; a dialogue event the
// dialogue script lacks (0) is not.
TEST(ProgramActorServices, ACallbackNamingAMissingFunctionIsReportedADialogueEventIsNot)
{
    VnTestSceneProgram program(64, 36);
    ASSERT_TRUE(program.Start());
    VnLuaScriptManager* pScripts = VnLuaScriptManager::GetInstance();
    ASSERT_NE(pScripts, nullptr);
    VnSgLuaScriptNode* pScript = nullptr;
    for (VnNodeBase* p = pScripts->GetFirstSgNode(); p && !pScript; p = VnManagerBase::NextSg(p))
        pScript = VnNodeAs<VnSgLuaScriptNode>(p);
    ASSERT_NE(pScript, nullptr); // the prototype act's mini-game script
    VnTestLogCapture log;
    EXPECT_EQ(0, VnActorScriptHost::GetInstance().CallScriptFunction(pScript, "NoSuchFunction", 0));
    EXPECT_FALSE(log.Contains("NoSuchFunction")) << log.GetText();
    EXPECT_EQ(0, VnActorScriptHost::GetInstance().CallScriptFunction(pScript, "NoSuchFunction", 1));
    EXPECT_TRUE(log.Contains("Unable to find function: \"NoSuchFunction\"")) << log.GetText();
}
