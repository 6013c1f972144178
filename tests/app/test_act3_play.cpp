// Episode 1, act 3 played headless on Mesa: the program's own start-up with
// its front end, the scripted player of the front-end walk (a new profile that
// has reached act 3, PLAY, act 3 on the episode menu), and then the act: the
// river crossing, checked by the game's state. The Kroval guards the far
// bank; reaching the bridge plays the cut-scene of its arrival (the letterbox
// and its line); the winch's circuit game lowers the bridge (a checkpoint);
// crossing it ends the episode: the credits, the main menu with the end
// pop-up, and the profile's progress and act time. A reference image shows
// the crossing once the cut-scene is over. The program runs the act's
// first step as the act starts; the test calls the later steps, as the
// crossing's volumes and interactable would.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/memory/VnMemoryManager.h"
#include "core/object/VnNodeCast.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/enemies/VnKrovalNodes.h"
#include "game/minigames/VnAdventureGame_MiniGameBase.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnInteractableNodes.h"
#include "game/ui/VnAdventureGame_OverlayManager.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vn_test_act;

namespace
{
constexpr uint32_t kActThreeWidth = 640;
constexpr uint32_t kActThreeHeight = 360;

bool Drawn(Halvix_Application& app, const char* pcName)
{
    VnNodeBase* p = Find(app, pcName);
    return p && p->HasBaseFlags(VN_BF_ACTIVE_RENDER);
}
} // namespace

TEST(ActThreePlay, OverTheLoweredBridgePastTheKrovalToTheEpisodeEnd)
{
    const std::string root = VN_TEST_RUN_TREE;
    VnTestDataFolder data(root.c_str(), {"Common", "Episode_1"});
    ASSERT_TRUE(data.IsReady());
    VnTestLogCapture capture;
    VnTestActPlay play(kActThreeWidth, kActThreeHeight);
    ASSERT_TRUE(play.m_bHomeReady);
    play.m_log.iActReached = 3;
    play.m_log.iEpisodeItem = Halvix_EpisodeMenu::ITEM_ACT3;

    std::string stepAfterBegin, objectives, savedGame, cutScene;
    VnTestImage afterCutScene;
    bool bBridgeAtStart = true, bBridgeLowered = false, bCircuitStarted = false, bEndPopup = false;
    int iKrovalBehaviour = -1, iMenuAtEnd = -1;
    enum
    {
        CUT_SCENE,
        LOOK,
        WINCH,
        CROSS,
        END
    } phase = CUT_SCENE;
    float fPhaseStart = 0.0f;

    play.Run(
        data.Path(), 3,
        [&](Halvix_Application& app) -> bool {
            EXPECT_NE(Find(app, "Act3Level"), nullptr);
            auto* pKroval = VnNodeAs<Corvane_SgKrovalActorNode>(Find(app, "Kroval:0"));
            EXPECT_NE(pKroval, nullptr);
            if (pKroval) iKrovalBehaviour = pKroval->m_BehaviourMachine.TopId();
            bBridgeAtStart = Drawn(app, "Act3_Bridge:0");
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act3Script:0"));
            EXPECT_NE(pScript, nullptr);
            if (!pScript) return false;
            stepAfterBegin = ScriptGlobal(*pScript, "Act3Step");
            objectives = ObjectiveStates({"REACH_BRIDGE"});
            // The hero reaches the line before the river: the cut-scene of the Kroval's arrival.
            pScript->CallScriptFunction("ReachBridge", 1);
            objectives += " " + ObjectiveStates({"REACH_BRIDGE", "ESCAPE", "LOWER_BRIDGE", "CROSS"});
            return true;
        },
        [&](Halvix_Application& app) {
            VnAdventureGameManager& game = app.GetGameManager();
            const float fNow = game.GetPlayTimeRef();
            if (phase == END) {
                // The episode's end: the main menu with the end pop-up once the letterbox has gone.
                if (game.GetAct() != -1 || play.CurrentMenu() != VnAdventureGame_MenuManager::MENU_MAIN) return false;
                iMenuAtEnd = play.CurrentMenu();
                if (VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance())
                    bEndPopup = pOverlays->GetOverlays().IsTutorialOpen();
                return true;
            }
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act3Script:0"));
            if (!pScript) return false;
            switch (phase) {
            case CUT_SCENE: {
                // The Kroval's line has been said once the script is idle again.
                if (pScript->GetRunState() != VnSgLuaScriptNode::STATE_IDLE) return false;
                cutScene = ScriptGlobal(*pScript, "CutSceneSeen");
                phase = LOOK;
                fPhaseStart = fNow;
                return false;
            }
            case LOOK: {
                // The letterbox and the line's subtitle have gone 1 s on: the river and the Kroval on the far bank,
                // Tamsin and Odo before the raised bridge.
                if (fNow - fPhaseStart < 1.0f) return false;
                afterCutScene = Screen(kActThreeWidth, kActThreeHeight);
                auto* pWinch = VnNodeAs<VnSgInteractableNode>(Find(app, "WinchSocket:0"));
                auto* pRelay = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act3Relay:0"));
                EXPECT_TRUE(pWinch && pRelay);
                if (!pWinch || !pRelay) return true;
                pRelay->Reset();
                pRelay->Update();
                pWinch->SendInteractMessage();
                phase = WINCH;
                fPhaseStart = fNow;
                return false;
            }
            case WINCH: {
                VnAdventureGame_MiniGameManager* pGames = VnAdventureGame_MiniGameManager::GetInstance();
                VnAdventureGame_MiniGameBase* pActive = pGames ? pGames->GetActiveGame() : nullptr;
                if (pActive && pActive->GetKind() == MINIGAME_CIRCUIT && !bCircuitStarted) {
                    bCircuitStarted = true;
                    pActive->Succeed();
                }
                if (ScriptGlobal(*pScript, "BridgeDown") != "true") return fNow - fPhaseStart > 30.0f;
                bBridgeLowered = Drawn(app, "Act3_Bridge:0");
                objectives += " " + ObjectiveStates({"LOWER_BRIDGE"});
                savedGame = ReadFile(play.m_home.GameFolder() + "Profiles/Ria_Profile/SavedGames/Episode1.xml");
                phase = CROSS;
                return false;
            }
            case CROSS:
                // Over the bridge to the far bank after 150.25 s of the act: the episode ends.
                game.GetPlayTimeRef() = 150.25f;
                pScript->CallScriptFunction("CrossBridge", 1);
                objectives += " " + ObjectiveStates({"CROSS", "ESCAPE"});
                phase = END;
                return false;
            default:
                return false;
            }
        });

    ASSERT_TRUE(play.m_bReachedAct) << "act 3 did not load\n" << capture.GetText();
    EXPECT_EQ(stepAfterBegin, "reach_bridge");
    EXPECT_EQ(iKrovalBehaviour, static_cast<int>(BEHAVIOUR_GUARD));
    EXPECT_FALSE(bBridgeAtStart) << "the bridge is up (not drawn) until the winch lowers it";
    EXPECT_EQ(cutScene, "true");
    ASSERT_NE(afterCutScene.m_uiWidth, 0u);
    CheckReference("act3_after_cut_scene", afterCutScene);
    EXPECT_TRUE(bCircuitStarted) << "the winch's post did not start the circuit game";
    EXPECT_TRUE(bBridgeLowered);
    // Objective states (2 active, 3 complete): REACH_BRIDGE active, then complete with ESCAPE and its two parts
    // active; LOWER_BRIDGE complete at the winch; CROSS and ESCAPE complete on the far bank.
    EXPECT_EQ(objectives, "2 3 2 2 2 3 3 3");
    EXPECT_NE(savedGame.find("LOWER_BRIDGE"), std::string::npos) << savedGame;
    EXPECT_NE(savedGame.find("<act>3</act>"), std::string::npos) << savedGame;
    EXPECT_TRUE(play.m_bDone) << "the episode's end did not come to the main menu\n" << capture.GetText();
    EXPECT_EQ(iMenuAtEnd, static_cast<int>(VnAdventureGame_MenuManager::MENU_MAIN));
    EXPECT_TRUE(bEndPopup) << "the end pop-up is not open over the main menu";
    const std::string profile = ReadFile(play.m_home.GameFolder() + "Profiles/Ria_Profile/Ria_Profile.xml");
    EXPECT_EQ(ProfileValue(profile, "ACT_3_TIME"), "150") << profile;
    EXPECT_EQ(ProfileValue(profile, "ACT_3"), "150") << profile;
}

namespace
{
// Bytes of the engine heap in use, the calling thread's cached blocks given back first.
uint32_t EpisodeHeapBytes()
{
    VnMemoryManager::FlushThreadCache();
    VnMemoryStats stats;
    VnMemoryManager* pMemory = VnMemoryManager::Get();
    if (!pMemory || !pMemory->GetStats(stats)) return 0;
    return stats.m_uiBytesInUse;
}
} // namespace

// The episode in one program run from act 1's last checkpoint (the gate open) to its end, the engine heap taken
// once each act has settled and at the main menu after the end (the figures are recorded as the test's
// properties). Each act's workspace goes when the next act's load starts, and act 3's at the menus. Act 2's camp
// takes about 1.6 MB more than act 1's yard, act 3's crossing about 0.65 MB less than the camp: kept whole, act 2
// would leave act 3 above it (0.4 MB above, it was). So act 3's heap is at most act 2's plus 128 kB; at the
// menus act 3's level is gone, the heap at least 256 kB below act 3's (0.77 MB below, it is); and the whole
// episode leaves less than 1.5 MB behind over act 1 (the vertex holders the drawing of both acts' particles
// grew, about 0.54 MB, and compiled shaders stay as caches; 2.4 MB stayed with every act kept).
TEST(ActThreePlay, FromActOnesCheckpointToTheEpisodeEndEachActsHeapIsGivenBack)
{
    if (!VnMemoryManager::IsEngineHeapChosen()) GTEST_SKIP() << "built on the system's allocator";
    const std::string root = VN_TEST_RUN_TREE;
    VnTestDataFolder data(root.c_str(), {"Common", "Episode_1"});
    ASSERT_TRUE(data.IsReady());
    VnTestLogCapture capture;
    VnTestActPlay play(kActThreeWidth, kActThreeHeight);
    ASSERT_TRUE(play.m_bHomeReady);
    uint32_t auiHeap[3] = {0, 0, 0}, uiHeapAct1 = 0;
    int iAct = 1, iSettled = 0;
    uint32_t uiStarts = 0;
    play.Run(
        data.Path(), 1,
        [&](Halvix_Application& app) -> bool {
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act1Script:0"));
            EXPECT_NE(pScript, nullptr);
            if (!pScript) return false;
            uiHeapAct1 = EpisodeHeapBytes();
            // The gate opened (its checkpoint), and the hero leaves the yard.
            pScript->CallScriptFunction("GateOpened", 1);
            pScript->CallScriptFunction("FinishAct", 1);
            return true;
        },
        [&](Halvix_Application& app) {
            VnAdventureGameManager& game = app.GetGameManager();
            if (iAct == 4) {
                if (game.GetAct() != -1 || play.CurrentMenu() != VnAdventureGame_MenuManager::MENU_MAIN) return false;
                if (++iSettled < 10) return false;
                auiHeap[2] = EpisodeHeapBytes();
                return true;
            }
            // The next act in and settled: its script idle after its first step, ten frames on.
            const int iNext = iAct + 1;
            char acScript[32];
            std::snprintf(acScript, sizeof(acScript), "Act%dScript:0", iNext);
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, acScript));
            if (app.GetAct() != iNext || !app.IsStartDone() || !pScript || game.GetLoadState() != 0 ||
                game.GetLevelStarts() == uiStarts || pScript->GetRunState() != VnSgLuaScriptNode::STATE_IDLE)
                return false;
            if (++iSettled < 10) return false;
            iSettled = 0;
            auiHeap[iNext - 2] = EpisodeHeapBytes();
            uiStarts = game.GetLevelStarts();
            iAct = iNext;
            if (iAct == 2) {
                pScript->CallScriptFunction("LockHacked", 1);
            } else {
                pScript->CallScriptFunction("BridgeLowered", 1);
                iAct = 4;
            }
            pScript->CallScriptFunction(iAct == 4 ? "CrossBridge" : "FinishAct", 1);
            return false;
        });
    ASSERT_TRUE(play.m_bReachedAct) << "act 1 did not load\n" << capture.GetText();
    EXPECT_TRUE(play.m_bDone) << "the episode did not end at the main menu\n" << capture.GetText();
    ::testing::Test::RecordProperty("heap_act2", std::to_string(auiHeap[0]));
    ::testing::Test::RecordProperty("heap_act3", std::to_string(auiHeap[1]));
    ::testing::Test::RecordProperty("heap_menu", std::to_string(auiHeap[2]));
    ::testing::Test::RecordProperty("heap_act1", std::to_string(uiHeapAct1));
    ASSERT_GT(auiHeap[0], 0u);
    ASSERT_GT(uiHeapAct1, 0u);
    EXPECT_LE(auiHeap[1], auiHeap[0] + 128u * 1024u) << "act 3's heap " << auiHeap[1] << " B, act 2's " << auiHeap[0];
    EXPECT_LE(auiHeap[2] + 256u * 1024u, auiHeap[1])
        << "the menu's heap " << auiHeap[2] << " B, act 3's " << auiHeap[1];
    EXPECT_LT(auiHeap[2], uiHeapAct1 + 1536u * 1024u)
        << "the menu's heap " << auiHeap[2] << " B, act 1's " << uiHeapAct1;
}
