// The screens' managers as the program makes them: every manager opens in the order of the program's table (ties
// included), and the overlay manager is one of them, found by its class id, the one the front end steps, with its
// "Force_Letterbox" read from a project's manager record, so that a cut-scene paused with it keeps its letterbox.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "core/object/VnClassId.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "platform/records/VnNodeRecords.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestSceneProgram.h"

using namespace vn_test_act;

// The program's managers open by priority, and those of equal priority in the table's order: the clock before the
// input, the cut-scenes before the animation, the physics first of the -600s and the objectives last of them, the
// game's managers of priority 200 from the narrative to the mini-games, then the debug overlay (10000), the overlays
// and the threads. The HUD and the menu manager are the front end's own, not the application's.
TEST(ScreenManagers, TheProgramOpensItsManagersInTheTablesOrder)
{
    SteadyClock clock;
    VnTestSceneProgram program(640, 360, "1", 1);
    ASSERT_TRUE(program.StartPlaying(0));
    const char* const apcExpected[] = {"VnFileManager",
                                       "VnClockManager",
                                       "VnInputManager",
                                       "VnMovieManager",
                                       "VnAnimationCutsceneManager",
                                       "VnAnimationManager",
                                       "VnCameraManager",
                                       "VnWindowManager",
                                       "VnTextureManager",
                                       "VnMaterialManager",
                                       "VnSceneGraphManager",
                                       "VnImageCaptureManager",
                                       "VnAreaManager",
                                       "VnEntityManager",
                                       "VnParticleManager",
                                       "VnVParticleManager",
                                       "VnTolvarToolManager",
                                       "VnSfxManager",
                                       "VnAudioManager",
                                       "VnPVSManager",
                                       "VnLightManager",
                                       "VnPhysicsManager",
                                       "VnFolderManager",
                                       "VnNavMeshManager",
                                       "VnScriptManager",
                                       "VnTimelineManager",
                                       "VnTriggerVolumeManager",
                                       "VnAIManager",
                                       "VnGadgetManager",
                                       "VnPrimManager",
                                       "VnDebugManager",
                                       "VnPortalManager",
                                       "VnProjectorManager",
                                       "VnPostProcessManager",
                                       "VnMayaParticleManager",
                                       "VnSplineManager",
                                       "VnBlitManager",
                                       "VnWorkspaceManager",
                                       "VnProjectManager",
                                       "VnSgManager",
                                       "VnRampManager",
                                       "VnMessageManager",
                                       "VnTemplateManager",
                                       "VnPackFileManager",
                                       "VnSaveDataManager",
                                       "VnLuaScriptManager",
                                       "VnAdventureGame_InteractablesManager",
                                       "VnAdventureGame_ObjectivesManager",
                                       "VnShadowManager",
                                       "VnAdventureGameManager",
                                       "VnAdventureGame_NarrativeManager",
                                       "VnAdventureGame_InventoryManager",
                                       "VnAdventureGame_CollectablesManager",
                                       "VnAdventureGame_PauseManager",
                                       "VnAdventureGame_DecisionManager",
                                       "VnAdventureGame_MiniGameManager",
                                       "VnROSManager",
                                       "VnAdventureGame_OverlayManager",
                                       "VnThreadManager"};
    std::vector<std::string> opened;
    for (VnManagerBase* p = program.App().GetFirstManager(); p; p = p->GetNextManager())
        opened.push_back(p->GetNameOrNoName());
    EXPECT_EQ(opened, std::vector<std::string>(std::begin(apcExpected), std::end(apcExpected)));
}

// The overlay manager is one of the application's game managers: made from its type record, found by its class id,
// the front end's; its one property "Force_Letterbox" is read from a project's record of the manager, and a
// cut-scene's letterbox then stays through the pause menu; without it, pausing cuts the letterbox away.
TEST(ScreenManagers, TheOverlayManagerIsTheApplicationsAndItsForcedLetterboxStaysThroughAPause)
{
    SteadyClock clock;
    VnTestSceneProgram program(640, 360, "1", 1);
    ASSERT_TRUE(program.StartPlaying(0));
    for (int i = 0; i < 60; ++i) SteadyClock::Frame(program);
    Halvix_Application& app = program.App();

    auto* pOverlays = VnObjectAs<VnAdventureGame_OverlayManager>(app.FindManagerByClassId(VN_CLASSID("VOVE")));
    ASSERT_NE(pOverlays, nullptr);
    EXPECT_EQ(pOverlays, VnAdventureGame_OverlayManager::GetInstance());
    EXPECT_EQ(pOverlays, &program.FrontEnd().GetOverlays());
    EXPECT_EQ(pOverlays->GetPriority(), 10002);
    ASSERT_NE(pOverlays->GetTypeRecord(), nullptr);
    EXPECT_STREQ(pOverlays->GetTypeRecord()->GetCategory(), "AdventureGame");
    auto* pDecisions = VnObjectAs<VnAdventureGame_DecisionManager>(app.FindManagerByClassId(VN_CLASSID("VDEM")));
    ASSERT_NE(pDecisions, nullptr);
    EXPECT_EQ(pDecisions, &program.FrontEnd().GetDecisions());
    EXPECT_EQ(pDecisions->GetPriority(), 200);

    VnAdventureGame_Overlays& o = pOverlays->GetOverlays();
    for (const bool bForced : {false, true}) {
        SCOPED_TRACE(bForced ? "forced" : "not forced");
        VnAttribute record;
        record.SetName("D-VOVE-VOVE");
        record.AddElement("VnNodeName");
        record.AddElement("VnAdventureGame_OverlayManager")
            ->AddElement("Force_Letterbox")
            ->SetValueText(bForced ? "00000001" : "00000000");
        ASSERT_EQ(VnReadNodeRecord(record, 0, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(pOverlays->m_bForceLetterbox, bForced ? 1 : 0);
        o.CutToLetterBox(true);
        SteadyClock::Frame(program);
        ASSERT_TRUE(o.m_bLetterBoxShown);
        ASSERT_TRUE(PauseByEscape(program, true));
        EXPECT_EQ(o.m_bLetterBoxShown != 0, bForced);
        ASSERT_TRUE(PauseByEscape(program, false));
        EXPECT_EQ(o.m_bLetterBoxShown != 0, bForced);
        o.HideLetterBox();
    }
}
