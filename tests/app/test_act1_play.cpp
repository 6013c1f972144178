// Episode 1, act 1 played headless on Mesa: the program's own start-up with
// its front end, the scripted player of the front-end walk (a new profile,
// PLAY on episode 1, act 1), and then the act: the mill yard's level, its two
// figures and the act's script, checked by the game's state; the act's end
// leads to act 2. The act's script is run the way the program's start runs
// the prototype act's script corner (its chunk once, then its functions).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "Common/Source/lua-src/src/lua.h"
#include "TolvarTool/Siff/ToolRenderer.h"
#include "anim/VnAnimControllerNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "app/Halvix_Application.h"
#include "app/VnFrontEndSetup.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnInteractableNodes.h"
#include "game/ui/VnFrontEnd.h"
#include "logic/navigation/VnNavMesh.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnPhysicsManager.h"
#include "render/core/VnScreenshots.h"
#include "render/core/VnWindowManagerBase.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "tests/support/engine/VnTestBackBuffer.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestFrontEndWalk.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
constexpr uint32_t kPlayWidth = 640;
constexpr uint32_t kPlayHeight = 360;
constexpr uint32_t kShotTolerance = 8;
constexpr uint32_t kShotPixelsPerMille = 10;
constexpr double kPlaySeconds = 90.0;
constexpr int kSettleFrames = 5;

bool WithinPlayTime(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kPlaySeconds;
}

// Compares the picture with tests/app/<name>.png (VN_UPDATE_REFERENCE=1 writes it instead).
void CheckReference(const std::string& name, const VnTestImage& got)
{
    const std::string reference = std::string(VN_TEST_SOURCE_ROOT) + "/tests/app/" + name + ".png";
    const char* pcUpdate = std::getenv("VN_UPDATE_REFERENCE");
    if (pcUpdate && std::strcmp(pcUpdate, "1") == 0) {
        EXPECT_TRUE(VnTestWritePng(reference, got)) << reference;
        return;
    }
    VnTestImage expected;
    std::string error;
    const bool bHaveReference = VnTestReadPng(reference, expected, error);
    const VnTestImageDiff diff = VnTestCompareImages(got, expected, kShotTolerance);
    const uint32_t uiAllowed = got.m_uiWidth * got.m_uiHeight / 1000 * kShotPixelsPerMille;
    if (!bHaveReference || !diff.m_bSameSize || diff.m_uiPixelsOver > uiAllowed) {
        const std::string base = std::string(VN_TEST_SOURCE_ROOT) + "/tests/app/" + name;
        EXPECT_TRUE(VnTestWritePng(base + ".got.png", got));
        if (diff.m_bSameSize) {
            EXPECT_TRUE(VnTestWritePng(base + ".diff.png", diff.m_diff));
        }
    }
    ASSERT_TRUE(bHaveReference) << error;
    ASSERT_TRUE(diff.m_bSameSize);
    EXPECT_LE(diff.m_uiPixelsOver, uiAllowed) << "largest channel difference " << diff.m_uiMaxDelta;
}

VnNodeBase* Find(Halvix_Application& application, const char* pcName)
{
    VnNodeRef found;
    application.FindNodeByName(found, pcName);
    return found.Get();
}

// A global of the act script's environment as text ("nil" when unset).
std::string ScriptGlobal(VnSgLuaScriptNode& script, const char* pcName)
{
    lua_State* L = VnLuaScriptManager::GetInstance()->GetMainState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, script.GetEnvironmentRef());
    lua_getfield(L, -1, pcName);
    std::string text = "nil";
    if (lua_isboolean(L, -1))
        text = lua_toboolean(L, -1) ? "true" : "false";
    else if (lua_isstring(L, -1))
        text = lua_tostring(L, -1);
    lua_pop(L, 2);
    return text;
}

// The state of an objective of the global list (any depth); -1 when it is not there.
int ObjectiveState(const char* pcId)
{
    VnAdventureGame_ObjectivesManager* p = VnAdventureGame_ObjectivesManager::GetInstance();
    const VnAdventureGame_Objective* pObjective = p ? p->GetGlobalObjectives().Find(pcId, true) : nullptr;
    return pObjective ? static_cast<int>(pObjective->m_uiState) : -1;
}

float Distance(const VnMatrix44& m, float x, float y, float z)
{
    const float dx = m.vTran.x - x, dy = m.vTran.y - y, dz = m.vTran.z - z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class ActOnePlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("VN_HEADLESS", "1", 1);
        ASSERT_TRUE(m_home.WriteDisplaySettings(kPlayWidth, kPlayHeight));
    }

    // Runs the program from the data folder: the front-end walk until act 1 is
    // in, then inAct once; it returns false to stop the program, true to keep
    // it running while untilDone (checked each frame) is false.
    void Play(const std::string& dataFolder, const std::function<bool(Halvix_Application&)>& inAct,
              const std::function<bool(Halvix_Application&)>& untilDone)
    {
        TolvarToolRenderer().SetScreenMatrix(VnMatrix44::MakeIdentity());
        VnRegisterAllTypes();
        {
            Halvix_Application application;
            VnInstallSeams(application);
            std::unique_ptr<VnFrontEnd> pFrontEnd = VnInstallFrontEnd(application);
            VnTestWalkScript script(*pFrontEnd, m_log);
            pFrontEnd->SetScriptedInput([&script](int iFrame, VnScreenInput& input) { script(iFrame, input); });
            application.SetBaseFolder(dataFolder.c_str());
            const std::string commandLine =
                "-resx " + std::to_string(kPlayWidth) + " -resy " + std::to_string(kPlayHeight) + " -fullscreen false";
            ASSERT_EQ(application.StartUp(nullptr, commandLine.c_str()), 1);
            const auto start = std::chrono::steady_clock::now();
            bool bInAct = false;
            int iFramesShown = 0;
            while (WithinPlayTime(start) && application.Tick()) {
                application.PumpMessages();
                if (!bInAct) {
                    if (!(m_log.bLoadScreenOpened && application.GetEpisode() == 1 && application.GetAct() == 1 &&
                          application.GetStartWorkspace() && application.IsStartDone()))
                        continue;
                    // The act plays once the load screen has gone: a few frames after that.
                    const VnAdventureGame_MenuBase* pMenu = pFrontEnd->GetMenus().GetCurrentMenu();
                    if (pMenu && pMenu->m_iMenuIndex == VnAdventureGame_MenuManager::MENU_LOAD) continue;
                    if (++iFramesShown < kSettleFrames) continue;
                    bInAct = true;
                    m_bReachedAct = true;
                    if (!inAct(application)) break;
                    continue;
                }
                if (untilDone(application)) {
                    m_bDone = true;
                    break;
                }
            }
            application.Shutdown();
            pFrontEnd.reset();
        }
        VnTypeRecord::DestroyAll();
    }

    VnTestUserHome m_home;
    VnTestWalkLog m_log;
    bool m_bReachedAct = false;
    bool m_bDone = false;
};
} // namespace

TEST_F(ActOnePlay, FromThePlayTileThroughTheMillYardToActTwo)
{
    const std::string root = VN_TEST_RUN_TREE;
    VnTestDataFolder data(root.c_str(), {"Common", "Episode_1"});
    ASSERT_TRUE(data.IsReady());
    VnTestLogCapture capture;
    VnTestImage firstFrame;
    std::string stepAfterBegin, gateAfterOpening, stepAfterOpening, handleAfterCrate, objectives, savedGame;
    bool bGateHidden = false;
    Play(
        data.Path(),
        [&](Halvix_Application& app) -> bool {
            // The level: the scene, the gate and the camera of Act1Level.vpc.
            EXPECT_NE(Find(app, "Act1Level"), nullptr);
            EXPECT_NE(Find(app, "Act1_Gate"), nullptr);
            // The figures where the act puts them: Tamsin at the yard's south end, Odo 1.2 m to her left and
            // 0.8 m behind; each actor with its rig and animation controller.
            const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
            auto* pHeroBody = VnNodeAs<VnSgTransformNode>(Find(app, "HeroBody:0"));
            auto* pOdoBody = VnNodeAs<VnSgTransformNode>(Find(app, "CompanionBody:0"));
            EXPECT_TRUE(pHeroBody && pOdoBody);
            if (!pHeroBody || !pOdoBody) return false;
            const VnMatrix44& hero = pHeroBody->GetWorldMatrix(uiBuffer);
            const VnMatrix44& odo = pOdoBody->GetWorldMatrix(uiBuffer);
            EXPECT_LT(Distance(hero, 0.0f, 0.0f, 0.0f), 1e-4f)
                << hero.vTran.x << " " << hero.vTran.y << " " << hero.vTran.z;
            EXPECT_LT(Distance(odo, 1.2f, 0.0f, -0.8f), 1e-4f)
                << odo.vTran.x << " " << odo.vTran.y << " " << odo.vTran.z;
            for (const char* pcActor : {"Hero:0", "Companion:0"}) {
                SCOPED_TRACE(pcActor);
                auto* pActor = VnNodeAs<VnSgActorNode>(Find(app, pcActor));
                EXPECT_NE(pActor, nullptr);
                if (!pActor) continue;
                EXPECT_NE(pActor->GetAnimator(), nullptr);
                EXPECT_NE(pActor->GetAnimController(), nullptr);
            }
            // Root motion: the rig's channel 1 is the distance locator and the ground channel follows it.
            for (const char* pcRig : {"HeroRig", "CompanionRig"}) {
                SCOPED_TRACE(pcRig);
                auto* pRig = VnNodeAs<VnDefAnimatorNode>(Find(app, pcRig));
                EXPECT_NE(pRig, nullptr);
                if (!pRig) continue;
                EXPECT_EQ(pRig->GetDistanceChannel(), 1);
                EXPECT_EQ(pRig->GetGroundChannel(), 2);
            }
            EXPECT_NE(Find(app, "Hero_Move"), nullptr);
            // The yard's navigation floor is in the physics world: both figures stand on it, gravity on, held
            // at y = 0 by their ground rays (above: still where the act put them).
            VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
            EXPECT_TRUE(pPhysics && pPhysics->GetStaticBodies().size() == 1u);
            for (const char* pcActor : {"Hero:0", "Companion:0"}) {
                SCOPED_TRACE(pcActor);
                auto* pActor = VnNodeAs<VnSgActorNode>(Find(app, pcActor));
                if (!pActor) continue;
                const VnDefActorNode* pDefinition = pActor->GetActorDefinition();
                EXPECT_TRUE(pDefinition && pDefinition->GravityEnabled);
                const VnCollisionTriangle* pFloor = pActor->m_Physics.m_current.m_pFloorTriangle;
                EXPECT_TRUE(pActor->m_Physics.m_current.m_bGroundHit);
                EXPECT_TRUE(pFloor && VnNodeAs<VnResNavMesh>(pFloor->owner));
            }
            EXPECT_NE(Find(app, "Companion_Move"), nullptr);

            // The first frame of the act, as the player sees it.
            VnTestBackBuffer texture(kPlayWidth, kPlayHeight);
            VnScreenshots screenshots;
            if (screenshots.CopyBackBufferToTexture(VnGetRenderDevice(), &texture, 0) == 1)
                firstFrame = texture.m_image;

            // The act's script: its chunk, then the act's first step.
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act1Script:0"));
            EXPECT_NE(pScript, nullptr);
            if (!pScript) return false;
            pScript->Reset();
            pScript->Update();
            EXPECT_EQ(ScriptGlobal(*pScript, "Act1Step"), "start");
            pScript->CallScriptFunction("BeginAct", 1);
            stepAfterBegin = ScriptGlobal(*pScript, "Act1Step");
            objectives += std::to_string(ObjectiveState("FIND_GATE")) + " ";
            // The hero crosses the line before the gate: found; the gate to open is given.
            pScript->CallScriptFunction("ReachGate", 1);
            for (const char* pcId : {"FIND_GATE", "OPEN_GATE", "FIND_HANDLE", "FIX_LEVER"})
                objectives += std::to_string(ObjectiveState(pcId)) + " ";
            // The crate's interactable: its message goes through the relay on it to the act's script.
            auto* pCrate = VnNodeAs<VnSgInteractableNode>(Find(app, "CrateHandle:0"));
            auto* pRelay = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act1Relay:0"));
            EXPECT_TRUE(pCrate && pRelay);
            if (!pCrate || !pRelay) return false;
            pRelay->Reset();
            pRelay->Update();
            pCrate->SendInteractMessage();
            handleAfterCrate = ScriptGlobal(*pScript, "HandleTaken");
            objectives += std::to_string(ObjectiveState("FIND_HANDLE")) + " ";
            // Leaving before the gate opens does nothing.
            pScript->CallScriptFunction("FinishAct", 1);
            EXPECT_EQ(app.GetAct(), 1);
            // The panel game won: the gate opens (hidden), the lever is fixed, so the gate's objective is done.
            pScript->CallScriptFunction("GateOpened", 1);
            gateAfterOpening = ScriptGlobal(*pScript, "GateOpen");
            stepAfterOpening = ScriptGlobal(*pScript, "Act1Step");
            if (VnNodeBase* pGate = Find(app, "Act1_Gate:0")) bGateHidden = !pGate->HasBaseFlags(VN_BF_ACTIVE_RENDER);
            objectives +=
                std::to_string(ObjectiveState("FIX_LEVER")) + " " + std::to_string(ObjectiveState("OPEN_GATE"));
            std::ifstream saved(m_home.GameFolder() + "Profiles/Ria_Profile/SavedGames/Episode1.xml");
            savedGame.assign(std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>());
            pScript->CallScriptFunction("FinishAct", 1);
            return true;
        },
        [](Halvix_Application& app) { return app.GetEpisode() == 1 && app.GetAct() == 2 && app.IsStartDone(); });

    EXPECT_EQ(m_log.iEpisodeTile, 2);
    ASSERT_TRUE(m_bReachedAct) << "act 1 did not load in " << kPlaySeconds << " s\n" << capture.GetText();
    EXPECT_EQ(stepAfterBegin, "find_gate");
    EXPECT_EQ(handleAfterCrate, "true");
    // Objective states (2 active, 3 complete; -1 not given): FIND_GATE active; after the gate line FIND_GATE
    // complete and OPEN_GATE active with its two parts active; FIND_HANDLE complete at the crate; FIX_LEVER
    // complete at the gate's opening, which completes OPEN_GATE.
    EXPECT_EQ(objectives, "2 3 2 2 2 3 3 3");
    // The gate opening's checkpoint holds the act and the objectives.
    EXPECT_NE(savedGame.find("FIX_LEVER"), std::string::npos) << savedGame;
    EXPECT_NE(savedGame.find("<act>1</act>"), std::string::npos) << savedGame;
    EXPECT_EQ(gateAfterOpening, "true");
    EXPECT_EQ(stepAfterOpening, "leave");
    EXPECT_TRUE(bGateHidden);
    EXPECT_TRUE(m_bDone) << "act 2 did not follow the end of act 1\n" << capture.GetText();
    ASSERT_NE(firstFrame.m_uiWidth, 0u);
    CheckReference("act1_first_frame", firstFrame);
}

TEST_F(ActOnePlay, ADamagedLogicProjectAndAMissingFigureAreReportedAndTheYardStillPlays)
{
    const std::string root = VN_TEST_RUN_TREE;
    VnTestDataFolder data(root.c_str(), {"Common"});
    ASSERT_TRUE(data.IsReady());
    const std::string episode = data.P("Data/Episode_1");
    ASSERT_EQ(std::system(("cp -r '" + root + "/Data/Episode_1' '" + episode + "'").c_str()), 0);
    // The logic project cut short in the middle of a record, and the companion's node file gone.
    std::ofstream(episode + "/Workspace/Act1Logic.vvp", std::ios::trunc)
        << "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n    <I-VSCM-VSCN>\n        <VnNodeName>Act1Lo";
    ASSERT_EQ(std::remove((episode + "/Actors/Companion.vpc").c_str()), 0);
    VnTestLogCapture capture;
    bool bYard = false, bHero = false, bScript = true, bCompanionRig = true;
    Play(
        data.Path(),
        [&](Halvix_Application& app) -> bool {
            bYard = Find(app, "Act1_Gate") != nullptr;
            bHero = Find(app, "HeroRig") != nullptr;
            bScript = Find(app, "Act1Script:0") != nullptr;
            bCompanionRig = Find(app, "CompanionRig") != nullptr;
            return false;
        },
        [](Halvix_Application&) { return true; });
    ASSERT_TRUE(m_bReachedAct) << "act 1 did not load in " << kPlaySeconds << " s\n" << capture.GetText();
    EXPECT_TRUE(bYard);
    EXPECT_TRUE(bHero);
    EXPECT_FALSE(bScript);
    EXPECT_FALSE(bCompanionRig);
    EXPECT_TRUE(capture.Contains("Act1Logic.vvp\" is not a readable record file; nothing loaded from it."))
        << capture.GetText();
    EXPECT_TRUE(capture.Contains("record <D-VFIM-VMDF> \"../Actors/Companion\" gave no node; skipped."))
        << capture.GetText();
    // The companion's actor stands without its figure, and says why.
    EXPECT_TRUE(capture.Contains("Actor \"Companion:0\": its animation controller has no \"_Move\" state"))
        << capture.GetText();
}
