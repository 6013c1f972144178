// The game manager's flow through an act against the program's own managers:
// the program started headless at its menus with its front end, once for the
// suite; each test makes a rule keeper of its own (the program's stays as it
// is) and steps it frame by frame. What the rules do with the libraries below
// them is read back from those managers (the application's settle period and
// game node, the clock, the audio, physics, inventory, collectables and
// narrative managers, the UI packages); what they ask of the screens and the
// script host above them crosses those seams, whose calls the test notes in
// order on their way to the program's providers.
// This file: the acts' ends, a death's reload, and the title and credit packages.
#include "tests/app/act_flow_fixture.h"

namespace vnactflow
{
TEST_F(ActFlow, EndingActOneOrTwoReopensTheLoadScreenAndStartsTheNextActTenFramesLater)
{
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    VnAdventureGame_InventoryManager* pInventory = VnAdventureGame_InventoryManager::GetInstance();
    ASSERT_NE(pPhysics, nullptr);
    ASSERT_NE(pInventory, nullptr);
    VnDefAudioNode* pSound = SoundDefinition("ACT_FLOW_LOOP");
    VnTNodeRef<VnSgActorNode> hero(new VnSgActorNode());
    VnSgBodyNode body;
    body.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    for (int iEpisode = 0; iEpisode <= 4; ++iEpisode) {
        for (int iAct = 1; iAct <= 2; ++iAct) {
            const std::string where = std::to_string(iEpisode) + " " + std::to_string(iAct);
            m_tap.calls.clear();
            m_loads.clear();
            CloseMenus();
            // The level as the act leaves it: a sound playing, a body in the world, the ring's actor.
            const float afOrigin[3] = {0.0f, 0.0f, 0.0f};
            ASSERT_NE(Audio().PlaySound(pSound, afOrigin), nullptr);
            ASSERT_EQ(PlayingInstancesOf(pSound), 1) << where;
            pPhysics->AddBody(&body);
            pInventory->OpenInventory(hero.Get(), 0);
            ASSERT_EQ(pInventory->GetInventoryActor(), hero.Get());

            m_manager.SetEpisodeAct(iEpisode, iAct);
            m_manager.GetActLife().End(1);
            EXPECT_TRUE(m_manager.GetActLife().IsLeaving());
            // The application's game words are reset: its settle period starts.
            EXPECT_NE(App().GetSettleFlag(), 0u) << where;
            EXPECT_EQ(App().GetSettleCounter(), 0u) << where;
            EXPECT_TRUE(m_tap.Called("halt scripts"));
            EXPECT_NE(Scripts().IsSuspended(), 0u) << where;
            // Every sound stops; the ring closes and forgets its actor.
            EXPECT_EQ(PlayingInstancesOf(pSound), 0) << where;
            EXPECT_EQ(pInventory->GetInventoryActor(), nullptr) << where;
            EXPECT_FALSE(pInventory->IsInventoryOpen());
            EXPECT_EQ(m_manager.GetSoundBankStage(), 1);
            // The application's settle period holds the return back.
            Frames(3);
            EXPECT_TRUE(m_manager.GetActLife().IsLeaving());
            EXPECT_FALSE(m_tap.Called("load screen " + std::to_string(iEpisode)));
            EXPECT_EQ(Front().GetMenus().GetCurrentMenu(), nullptr);
            EXPECT_EQ(pPhysics->GetBodies().size(), 1u) << where;
            SettleApplication();
            ASSERT_EQ(App().GetSettleFlag(), 0u);
            Frames(1);
            EXPECT_FALSE(m_manager.GetActLife().IsLeaving());
            EXPECT_TRUE(m_tap.Called("resume scripts"));
            EXPECT_EQ(Scripts().IsSuspended(), 0u) << where;
            EXPECT_TRUE(pPhysics->GetBodies().empty()) << where;
            EXPECT_EQ(m_tap.Count("load screen " + std::to_string(iEpisode)), 1) << where;
            VnAdventureGame_MenuBase* pMenu = Front().GetMenus().GetCurrentMenu();
            ASSERT_NE(pMenu, nullptr) << where;
            EXPECT_EQ(pMenu->m_iMenuIndex, VnAdventureGame_MenuManager::MENU_LOAD) << where;
            EXPECT_EQ(pMenu->m_iEpisode, iEpisode) << where;
            // The return's own frame counts the first of the ten.
            EXPECT_EQ(m_manager.GetActLife().GetStartCountdown(), 9);
            Frames(8);
            EXPECT_TRUE(m_loads.empty());
            Frames(1);
            ASSERT_EQ(m_loads.size(), 1u) << where;
            EXPECT_EQ(m_loads[0], std::make_pair(iEpisode, iAct + 1));
            // The script's garbage was collected on every frame of the wait.
            EXPECT_EQ(m_tap.Count("gc"), 4) << where;
        }
    }
}

TEST_F(ActFlow, TheActTimeGoesIntoTheProfileAndAnActNotCompletedForgetsTheAct)
{
    m_manager.SetEpisodeAct(2, 1);
    m_manager.GetPlayTimeRef() = 75.5f;
    m_manager.GetActLife().End(1);
    EXPECT_EQ(m_manager.GetPlayTime(), 0.0f);
    const ProfileEntry* pTime = m_manager.GetProfiles().GetDefault().FindEntry("ACT_1_TIME", true);
    ASSERT_NE(pTime, nullptr);
    EXPECT_EQ(pTime->m_value, VnString("75"));
    EXPECT_EQ(m_manager.GetEpisode(), 2); // completed: kept until the next act is learnt
    SettleApplication();
    Scripts().SetSuspended(0);

    // A hidden main window (a hosted run) keeps the level: no return to the menus, nothing stopped or halted.
    VnAdventureGameManager other;
    VnDefAudioNode* pSound = SoundDefinition("ACT_FLOW_LOOP");
    const float afOrigin[3] = {0.0f, 0.0f, 0.0f};
    ASSERT_NE(Audio().PlaySound(pSound, afOrigin), nullptr);
    m_tap.calls.clear();
    App().GetDisplaySettings()->m_uiHosted = 1;
    other.SetEpisodeAct(1, 3);
    other.GetActLife().End(0);
    App().GetDisplaySettings()->m_uiHosted = 0;
    EXPECT_EQ(other.GetEpisode(), -1);
    EXPECT_EQ(other.GetAct(), -1);
    EXPECT_FALSE(other.GetActLife().IsLeaving());
    EXPECT_TRUE(m_tap.calls.empty());
    EXPECT_EQ(App().GetSettleFlag(), 0u);
    EXPECT_EQ(Scripts().IsSuspended(), 0u);
    EXPECT_EQ(PlayingInstancesOf(pSound), 1);
    Audio().StopAllSounds();
}

TEST_F(ActFlow, TheScriptsEndActRequestEndsTheActInTheNextFrame)
{
    m_manager.SetEpisodeAct(1, 2);
    m_manager.GetActLife().RequestEnd();
    EXPECT_FALSE(m_manager.GetActLife().IsLeaving());
    EXPECT_EQ(App().GetSettleFlag(), 0u);
    Frames(1);
    EXPECT_TRUE(m_manager.GetActLife().IsLeaving());
    // The game words were reset: the settle period runs.
    EXPECT_NE(App().GetSettleFlag(), 0u);
    // Play time stands still while the return waits.
    m_manager.UpdateFrame(2.0f, false);
    EXPECT_EQ(m_manager.GetPlayTime(), 0.0f);
}

TEST_F(ActFlow, EndingActThreeRunsTheEpisodeEndAndReturnsToTheMainMenu)
{
    VnAdventureGame_Overlays& overlays = Front().GetOverlays().GetOverlays();
    // The mirror of the level, at the lowest graphics level.
    VnTNodeRef<VnSgNode> mirror(new VnSgNode());
    mirror->SetName("VN_ENTITY_mirror_output:0");
    mirror->SetBaseFlagBits(VN_BF_ENABLED);
    ASSERT_NE(App().GetSceneGraphManager(), nullptr);
    ASSERT_EQ(App().GetSceneGraphManager()->AddSgNode(mirror.Get()), 1);
    VnWindowManagerBase::GetInstance()->GetGraphicsSettings().m_uiAppliedQuality = 0;

    m_manager.SetEpisodeAct(3, 3);
    ASSERT_TRUE(m_manager.GetProfiles().Add(VnTestNamedProfile("Ada")));
    m_manager.GetProfiles().SetCurrentIndex(0);
    m_manager.GetActLife().End(1);
    SettleApplication();
    // A pop-up that holds the game keeps the episode end at its first step.
    overlays.m_bGenericOpen = 1;
    overlays.m_bLetterBoxShown = 1;
    overlays.m_bFadeShown = 1;
    Frames(1);
    // The front-end cut-scene's workspace became the application's game node.
    VnNodeRef gameNode = App().GetGameNode();
    ASSERT_TRUE(gameNode);
    EXPECT_NE(std::string(gameNode->GetNameOrNoName()).find("Cutscene_FE_01"), std::string::npos)
        << gameNode->GetNameOrNoName();
    EXPECT_EQ(m_manager.GetActLife().GetState(), VnActState::Credits);
    EXPECT_EQ(m_manager.GetActLife().GetStartCountdown(), -1);
    EXPECT_NE(overlays.m_bLetterBoxShown, 0);
    overlays.m_bGenericOpen = 0;
    // A menu over the game holds the episode end once the letterbox has gone.
    Front().GetMenus().SetMenu(VnAdventureGame_MenuManager::MENU_OPTIONS);
    Frames(1);
    EXPECT_TRUE(m_tap.Called("hide letterbox"));
    EXPECT_EQ(overlays.m_bLetterBoxShown, 0);
    EXPECT_EQ(m_manager.GetActLife().GetState(), VnActState::EndPopUp);
    Frames(2);
    EXPECT_EQ(m_manager.GetActLife().GetState(), VnActState::EndPopUp);
    // So does a letterbox whose transition is not over.
    CloseMenus();
    overlays.m_bLetterBoxShown = 1;
    Frames(1);
    EXPECT_EQ(m_manager.GetActLife().GetState(), VnActState::EndPopUp);
    EXPECT_NE(mirror->GetBaseFlags() & VN_BF_ENABLED, 0u);
    overlays.m_bLetterBoxShown = 0;
    Frames(1);
    EXPECT_EQ(m_manager.GetActLife().GetState(), VnActState::None);
    EXPECT_EQ(m_manager.GetAct(), -1);
    for (const char* pc : {"overlay fade off", "menu 3", "episode end"}) EXPECT_EQ(m_tap.Count(pc), 1) << pc;
    // The mirror is off, the fade down, the main menu up with the episode-end pop-up over it.
    EXPECT_EQ(mirror->GetBaseFlags() & VN_BF_ENABLED, 0u);
    EXPECT_EQ(overlays.m_bFadeShown, 0);
    ASSERT_NE(Front().GetMenus().GetCurrentMenu(), nullptr);
    EXPECT_EQ(Front().GetMenus().GetCurrentMenu()->m_iMenuIndex, VnAdventureGame_MenuManager::MENU_MAIN);
    EXPECT_TRUE(overlays.IsTutorialOpen());
    EXPECT_TRUE(m_loads.empty());
    App().GetSceneGraphManager()->RemoveSgNode(mirror.Get());
}

TEST_F(ActFlow, AnActEndOfAnEpisodeWithoutATileGoesBackToTheMainMenu)
{
    m_manager.SetEpisodeAct(7, 1);
    m_manager.GetActLife().End(1);
    SettleApplication();
    Frames(12);
    EXPECT_TRUE(m_tap.Called("menu 3"));
    EXPECT_FALSE(m_tap.Called("load screen 7"));
    ASSERT_NE(Front().GetMenus().GetCurrentMenu(), nullptr);
    EXPECT_EQ(Front().GetMenus().GetCurrentMenu()->m_iMenuIndex, VnAdventureGame_MenuManager::MENU_MAIN);
    EXPECT_EQ(m_manager.GetActLife().GetStartCountdown(), -1);
    EXPECT_TRUE(m_loads.empty());
}

TEST_F(ActFlow, OneDeathReloadsTheLevelOnceAfterFiveSeconds)
{
    LinkedLevelSteps level(App());
    VnClockManager& clock = *VnClockManager::GetInstance();
    VnDefAudioNode* pCry = SoundDefinition("ORLEN_DIE");
    VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance();
    ASSERT_NE(pNarrative, nullptr);
    m_manager.SetEpisodeAct(1, 1);
    m_manager.SetReactionDelays(10.0f, 1.5f);
    // The clock paused, then its game pause on: no death counts.
    clock.RequestPause();
    clock.Tick();
    ASSERT_TRUE(clock.IsPaused());
    m_manager.GetActLife().Die();
    EXPECT_FALSE(m_manager.GetActLife().IsDying());
    clock.SetPauseCountdown(1); // paused flag on, the clock itself not yet reporting it
    ASSERT_FALSE(clock.IsPaused());
    m_manager.GetActLife().Die();
    EXPECT_FALSE(m_manager.GetActLife().IsDying());
    clock.RequestResume();
    clock.Tick();
    ASSERT_EQ(clock.GetPausedFlag(), 0u);
    // A line on screen, skipped by the death.
    const int iSlot = pNarrative->AddSubtitle("ACT_FLOW_LINE", 0.0f, 30.0f, nullptr, 0);
    ASSERT_GE(iSlot, 0);
    ASSERT_EQ(pNarrative->GetLine(iSlot).m_uiSkipped, 0u);
    m_manager.GetActLife().Die();
    m_manager.GetActLife().Die();
    EXPECT_TRUE(m_manager.GetActLife().IsDying());
    // The cry is queued once, the subtitles gone, the fade asked for once.
    int iCries = 0;
    PlayingInstancesOf(pCry, &iCries);
    EXPECT_EQ(iCries, 1);
    VnSgAudioNode* pQueued = Audio().GetLastQueuedSound(0);
    ASSERT_NE(pQueued, nullptr);
    EXPECT_EQ(pQueued->GetDefinition(), pCry);
    EXPECT_NE(pNarrative->GetLine(iSlot).m_uiSkipped, 0u);
    EXPECT_EQ(m_tap.Count("fade"), 1);
    EXPECT_EQ(m_manager.GetPursueDelay(), 6.0f);
    EXPECT_EQ(m_manager.GetGuardDelay(), 1.5f);
    // The fade down over the game (a menu an earlier case left open keeps the overlay from showing it here).
    VnAdventureGame_Overlays& overlays = Front().GetOverlays().GetOverlays();
    overlays.m_bFadeShown = 1;
    m_manager.UpdateFrame(4.5f, false);
    EXPECT_EQ(level.m_iResets, 0);
    EXPECT_EQ(overlays.m_bFadeShown, 1);
    EXPECT_EQ(m_tap.Count("reset level managers"), 0);
    m_manager.UpdateFrame(0.5f, false); // exactly 5.0 s
    EXPECT_EQ(level.m_iResets, 1);
    EXPECT_EQ(level.m_iPostLoads, 1);
    EXPECT_FALSE(m_manager.GetActLife().IsDying());
    // Without a saved game the level started over: the screens' managers with it, which lifts the death's fade
    // (the screen stayed black).
    EXPECT_EQ(m_tap.Count("reset level managers"), 1);
    EXPECT_EQ(overlays.m_bFadeShown, 0);
    // One large frame is enough.
    m_manager.GetActLife().Die();
    m_manager.UpdateFrame(30.0f, false);
    EXPECT_EQ(level.m_iResets, 2);
    Audio().StopAllSounds();
}

TEST_F(ActFlow, TitleAndCreditPackagesLoadPerEpisodeAndShowOnceLoaded)
{
    ASSERT_NE(VnTolvarToolNode::GetInstance(), nullptr);
    std::string error;
    ASSERT_TRUE(WriteTitlePackages(g_pProgram->data.P("Data/Episode_2/TolvarTool"), error)) << error;
    const size_t uiJobs = VnTolvarToolNode::GetInstance()->GetJobs().size();
    m_manager.StartTitleLoads(); // no episode: nothing
    EXPECT_EQ(m_manager.Titles().GetTitleJob(), nullptr);
    EXPECT_EQ(VnTolvarToolNode::GetInstance()->GetJobs().size(), uiJobs);
    m_manager.SetEpisodeAct(2, 1);
    m_manager.StartTitleLoads();
    TolvarToolFileJob* pTitle = PackageJob("Data/Episode_2/TolvarTool/titletext");
    TolvarToolFileJob* pCredits = PackageJob("Data/Episode_2/TolvarTool/endcredits");
    ASSERT_NE(pTitle, nullptr);
    ASSERT_NE(pCredits, nullptr);
    EXPECT_EQ(m_manager.Titles().GetTitleJob(), pTitle);
    EXPECT_EQ(m_manager.Titles().GetCreditsJob(), pCredits);
    EXPECT_TRUE(m_manager.Titles().IsTitleLoadPending());
    // Asked for before their packages are in: nothing shows.
    m_manager.Titles().ShowTitle(1);
    m_manager.Titles().ShowEndCredits();
    EXPECT_EQ(Element("TITLETXT\\TITLETXT"), nullptr);
    // The packages load on the file thread: the wait is bounded by the clock, not by a count of frames, which a
    // quiet machine runs through before the files are read.
    const auto start = std::chrono::steady_clock::now();
    while (!(pTitle->IsLoaded() && pCredits->IsLoaded()) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        App().Tick();
    ASSERT_TRUE(pTitle->IsLoaded() && pCredits->IsLoaded());
    Frames(2);
    EXPECT_FALSE(m_manager.Titles().IsTitleLoadPending());
    EXPECT_FALSE(m_manager.Titles().IsCreditsLoadPending());
    // Each scene instantiated once, hidden.
    EXPECT_TRUE(SceneManager::GetInstance().IsSceneInstantiated(TolvarHash("TITLETXT")));
    EXPECT_TRUE(SceneManager::GetInstance().IsSceneInstantiated(TolvarHash("END_CREDITS")));
    CObjectEntry* pCard = Element("TITLETXT\\TITLETXT");
    CObjectEntry* pWriter = Element("TITLETXT\\TITLETXT\\WRITER");
    CObjectEntry* pAll = Element("END_CREDITS\\ALLCREDITS");
    CObjectEntry* pLine = Element("END_CREDITS\\ALLCREDITS\\LINE01");
    ASSERT_TRUE(pCard && pWriter && pAll && pLine);
    for (CObjectEntry* p : {pCard, pWriter, pAll, pLine}) p->Hide(false);
    // The intro's title card: with the writer's line, played from its start key to its end key.
    m_manager.Titles().ShowTitle(1);
    EXPECT_TRUE(pWriter->m_bShown);
    EXPECT_TRUE(pCard->m_bShown);
    EXPECT_TRUE(pCard->m_bPlaying);
    EXPECT_EQ(pCard->m_uiStartFrame, 0u);
    EXPECT_EQ(pCard->m_uiEndFrame, 30u);
    // Another's: the writer's line hidden.
    pCard->Hide(false);
    pCard->m_bPlaying = false;
    m_manager.Titles().ShowTitle(0);
    EXPECT_FALSE(pWriter->m_bShown);
    EXPECT_TRUE(pCard->m_bShown);
    EXPECT_TRUE(pCard->m_bPlaying);
    // The credits: the group and every line below it, played from the start key to the stop key.
    m_manager.Titles().ShowEndCredits();
    EXPECT_TRUE(pAll->m_bShown);
    EXPECT_TRUE(pLine->m_bShown);
    EXPECT_TRUE(pAll->m_bPlaying);
    EXPECT_EQ(pAll->m_uiStartFrame, 0u);
    EXPECT_EQ(pAll->m_uiEndFrame, 60u);
    // The act's end lets both packages go.
    m_manager.GetActLife().End(1);
    EXPECT_EQ(PackageJob("Data/Episode_2/TolvarTool/titletext"), nullptr);
    EXPECT_EQ(PackageJob("Data/Episode_2/TolvarTool/endcredits"), nullptr);
    EXPECT_EQ(m_manager.Titles().GetTitleJob(), nullptr);
    EXPECT_EQ(m_manager.Titles().GetCreditsJob(), nullptr);
    EXPECT_EQ(VnTolvarToolNode::GetInstance()->GetJobs().size(), uiJobs);
    m_manager.Titles().ShowTitle(0);
    EXPECT_EQ(VnTolvarToolNode::GetInstance()->GetJobs().size(), uiJobs);
}

// A workspace loaded outside the act's life teaches nothing: the act is learnt from the level's load.
} // namespace vnactflow
