// The game manager: the episode and act from the workspace's name, acts learnt into the profile, the
// episodes installed, acts started by switches, the ten frames before a chosen act, and subtitles.
// Its profiles and its parts have files of their own.
#include "tests/game/rules/game_manager_fixture.h"

TEST(AdventureGameManager, EpisodeAndActComeFromTheWorkspaceName)
{
    struct Case
    {
        const char* pcName;
        int iResult, iEpisode, iAct;
    };
    const Case cases[] = {
        {"Data/Episode_2/Workspace/Episode2_Act3.vvw", 1, 2, 3},
        {"Episode3_Act2.Vvw", 1, 3, 2},
        {"x|EPISODE1_act2.vvw", 1, 1, 2},
        {"Data\\Prototype\\Workspace\\Episode0_Act1.vvw", 1, 0, 1},
        {"Boot.vvw", 0, 0, 0},
        {"Level.vvw", 0, -1, -1},
        // Parts that are not numbers learn nothing (not episode 0, act 0).
        {"EpisodeX_ActY.vvw", 0, -1, -1},
        {"Episode2_ActY.vvw", 0, -1, -1},
        {"EpisodeX_Act3.vvw", 0, -1, -1},
    };
    for (const Case& c : cases) {
        int iEpisode = -1, iAct = -1;
        EXPECT_EQ(VnAdventureGameManager::ParseEpisodeActFromName(c.pcName, iEpisode, iAct), c.iResult) << c.pcName;
        EXPECT_EQ(iEpisode, c.iEpisode) << c.pcName;
        EXPECT_EQ(iAct, c.iAct) << c.pcName;
    }
    EXPECT_EQ(VnAdventureGameManager::VnGetEpisodeDataFolder(2), "Data/Episode_2");
    EXPECT_EQ(VnAdventureGameManager::VnGetEpisodeDataFolder(0), "Data/Prototype");
    EXPECT_EQ(VnAdventureGameManager::VnGetEpisodeDataFolder(-1), "Data/Prototype");
    // The main menu's five tiles, left to right, and none beside them.
    const int aiTileEpisodes[7][2] = {{-1, -1}, {0, 0}, {1, 2}, {2, 1}, {3, 4}, {4, 3}, {5, -1}};
    for (const auto& tile : aiTileEpisodes)
        EXPECT_EQ(VnAdventureGameManager::GetTileEpisode(tile[0]), tile[1]) << "tile " << tile[0];
}

TEST(AdventureGameManager, AnEpisodeIsInstalledWhenItsThreeActsExist)
{
    VnTestTempFolder data("vn_episodes");
    VnAdventureGameManager manager;
    manager.SetDataRoot(data.Path());
    fs::create_directories(data.P("Data/Episode_1/Workspace"));
    for (int iAct = 1; iAct <= 3; ++iAct) {
        EXPECT_EQ(manager.IsEpisodeInstalled(1), 0) << iAct;
        // Lower-case extension on the disk: names in the data tree match without case.
        std::ofstream(data.P("Data/Episode_1/Workspace/Episode1_Act" + std::to_string(iAct) + ".vvw")) << "x";
    }
    EXPECT_EQ(manager.IsEpisodeInstalled(1), 1);
    EXPECT_EQ(manager.IsEpisodeInstalled(2), 0);
}

TEST(AdventureGameManager, AChosenActStartsTenFramesLaterAndContinueResumesProgress)
{
    VnTestUserHome home;
    VnAdventureGameManager manager;
    VnTestActLoads actLoads(manager);
    const std::vector<std::pair<int, int>>& loads = actLoads.m_loads;
    manager.GetActLife().RequestStart(4, 0); // tile 4 is episode 3
    for (int i = 0; i < 9; ++i) manager.UpdateFrame(0.016f, false);
    EXPECT_TRUE(loads.empty());
    manager.UpdateFrame(0.016f, false);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], std::make_pair(3, 1));
    EXPECT_EQ(manager.GetProfiles().GetDefault().FindEntry("EPISODE_3", false)->m_value, VnString("1"));

    // Continue without a saved game, the profile having reached act 2: act 2 starts again from its start (it
    // started act 3, an act never reached, and recorded it as reached).
    PlayerProfile profile = VnTestNamedProfile("Dee");
    profile.SetActReached(2, 2);
    ASSERT_TRUE(manager.GetProfiles().Add(profile));
    manager.GetProfiles().SetCurrentIndex(0);
    manager.GetActLife().Start(3, 1); // tile 1 is episode 2
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1], std::make_pair(2, 2));
    EXPECT_EQ(manager.GetProfiles().Get(0).FindEntry("EPISODE_2", false)->m_value, VnString("2"));
    // No act reached yet: act 1.
    ASSERT_TRUE(manager.GetProfiles().Add(VnTestNamedProfile("Eve")));
    manager.GetProfiles().SetCurrentIndex(1);
    manager.GetActLife().Start(3, 1);
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[2], std::make_pair(2, 1));
    manager.GetProfiles().SetCurrentIndex(0);
    // The selected profile was saved with it.
    EXPECT_TRUE(fs::exists(VnPlayerProfiles::GetFolder() + "/Dee_Profile/Dee_Profile.xml"));
    manager.GetActLife().Start(0, 7); // no such tile
    EXPECT_EQ(loads.size(), 3u);
}

TEST(AdventureGameManager, ThePlayersDeathShortensTheFoesDelaysAndReloadsAfterFiveSeconds)
{
    VnAdventureGameManager manager;
    // A death also shortens the foes' delays to at most 6 s (pursuit) and 4.5 s (guarding).
    manager.SetReactionDelays(9.0f, 9.0f);
    manager.GetActLife().Die();
    ASSERT_TRUE(manager.GetActLife().IsDying());
    EXPECT_EQ(manager.GetPursueDelay(), 6.0f);
    EXPECT_EQ(manager.GetGuardDelay(), 4.5f);
    // Four one-second frames: still waiting; the fifth reaches five seconds and reloads.
    for (int i = 0; i < 4; ++i) manager.UpdateFrame(1.0f, false);
    EXPECT_TRUE(manager.GetActLife().IsDying());
    manager.UpdateFrame(1.0f, false);
    EXPECT_FALSE(manager.GetActLife().IsDying());
    // The next death, and one long frame of 6 s: the reload comes at once; a second death meanwhile is one death.
    manager.GetActLife().Die();
    manager.GetActLife().Die();
    ASSERT_TRUE(manager.GetActLife().IsDying());
    manager.UpdateFrame(6.0f, false);
    EXPECT_FALSE(manager.GetActLife().IsDying());
}

// The cut-scene's two text events, flagged, begin and end it; an event without the flag, of another kind or of
// another text changes nothing.
TEST(AdventureGameManager, OnlyTheFlaggedCutSceneEventsBeginAndEndTheCutScene)
{
    VnAdventureGameManager manager;
    struct Row
    {
        uint32_t uiFlag, uiKind;
        const char* pcText;
        bool bInAfter;
    };
    const Row rows[] = {
        {0, VN_MSG_STRING_EVENT, "OnCutSceneStart", false},
        {1, VN_MSG_NODE_COMMAND, "OnCutSceneStart", false},
        {1, VN_MSG_STRING_EVENT, "OnCutSceneStarts", false},
        {1, VN_MSG_STRING_EVENT, "OnCutSceneStart", true},
        {0, VN_MSG_STRING_EVENT, "OnCutSceneEnd", true},
        {1, VN_MSG_NODE_COMMAND, "OnCutSceneEnd", true},
        {1, VN_MSG_STRING_EVENT, "", true},
        {1, VN_MSG_STRING_EVENT, "OnCutSceneEnd", false},
    };
    for (const Row& row : rows) {
        VnMessage message;
        message.SetWord(row.uiFlag, row.uiKind, 0);
        message.SetText(row.pcText);
        manager.OnMessage(message);
        EXPECT_EQ(manager.IsInCutScene(), row.bInAfter) << row.uiFlag << " " << row.uiKind << " " << row.pcText;
    }
}

// A level reset ends a cut-scene, lets the actors talk again at once and forgets who asked for the pause.
TEST(AdventureGameManager, AResetEndsTheCutSceneTheCoolDownAndThePauseOwners)
{
    VnAdventureGameManager manager;
    manager.BeginActorCutscene();
    manager.SetDialogueEnabled(false);
    manager.SetDialogueCooldown(2.0f);
    int iOwner = 0;
    manager.RequestPause(&iOwner, true);
    ASSERT_TRUE(manager.IsPauseRequested());
    ASSERT_TRUE(manager.IsInCutScene());
    EXPECT_EQ(manager.Reset(), 1);
    EXPECT_FALSE(manager.IsInCutScene());
    EXPECT_TRUE(manager.IsDialogueEnabled());
    EXPECT_EQ(manager.GetDialogueCooldown(), 0.0f);
    EXPECT_FALSE(manager.IsPauseRequested());
}

// The end credits hold every actor of the game manager as in an active cut-scene (no behaviour runs under them),
// whatever its cut-scene state was; asked for before their package is in, they hold no one.
TEST(AdventureGameManagerCredits, TheEndCreditsHoldEveryActorAsInAnActiveCutScene)
{
    VnTestUserHome home;
    VnTNodeRef<VnTolvarToolNode> tool(new VnTolvarToolNode()); // no loader thread: a package loads when asked
    VnAdventureGameManager manager;
    ASSERT_EQ(VnAdventureGameManager::GetInstance(), &manager);
    const uint32_t auiBefore[] = {ACTOR_CUTSCENE_NONE, ACTOR_CUTSCENE_PASSIVE, ACTOR_CUTSCENE_ACTIVE};
    std::vector<VnTNodeRef<VnSgActorNode>> actors;
    for (uint32_t uiBefore : auiBefore) {
        actors.emplace_back(new VnSgActorNode());
        actors.back()->SetCutscene(uiBefore);
        ASSERT_EQ(manager.AddSgNode(actors.back().Get()), 1);
    }
    manager.SetEpisodeAct(2, 3);
    manager.StartTitleLoads();
    ASSERT_NE(manager.Titles().GetCreditsJob(), nullptr);
    ASSERT_TRUE(manager.Titles().IsCreditsLoadPending());
    // The act's title is asked for alongside, and waits for its package the same way.
    ASSERT_NE(manager.Titles().GetTitleJob(), nullptr);
    EXPECT_TRUE(manager.Titles().IsTitleLoadPending());
    manager.Titles().ShowEndCredits();
    for (size_t i = 0; i < actors.size(); ++i) EXPECT_EQ(actors[i]->GetCutscene(), auiBefore[i]) << i;
    manager.UpdateFrame(0.0f, false);
    ASSERT_FALSE(manager.Titles().IsCreditsLoadPending());
    EXPECT_FALSE(manager.Titles().IsTitleLoadPending());
    manager.Titles().ShowEndCredits();
    for (size_t i = 0; i < actors.size(); ++i)
        EXPECT_EQ(actors[i]->GetCutscene(), static_cast<uint32_t>(ACTOR_CUTSCENE_ACTIVE)) << i;
    // Asked for again and the act left before they are in: both packages go, and nothing waits for them.
    manager.StartTitleLoads();
    ASSERT_TRUE(manager.Titles().IsTitleLoadPending() && manager.Titles().IsCreditsLoadPending());
    ASSERT_TRUE(manager.GetActLife().End(0));
    EXPECT_EQ(manager.Titles().GetTitleJob(), nullptr);
    EXPECT_EQ(manager.Titles().GetCreditsJob(), nullptr);
    EXPECT_FALSE(manager.Titles().IsTitleLoadPending());
    EXPECT_FALSE(manager.Titles().IsCreditsLoadPending());
    for (VnTNodeRef<VnSgActorNode>& actor : actors) manager.RemoveSgNode(actor.Get());
}

// The actors' view of the game: each answer is the game manager's while one exists, and a fixed fallback before
// and after it (no player, dialogue on and ready, no alert, the mouse as it comes at sensitivity 2).
TEST(RulesActorServices, TheGameStateAnswersFromTheGameManagerAndFallsBackWithoutOne)
{
    VnActorPlayer& player = VnGetRulesActorPlayer();
    VnActorActRules& rules = VnGetRulesActorActRules();
    VnActorDialogueRules& dialogue = VnGetRulesActorDialogueRules();
    VnActorOptions& options = VnGetRulesActorOptions();
    const auto expectFallbacks = [&](const char* pcWhen) {
        EXPECT_EQ(player.GetPlayerActor(), nullptr) << pcWhen;
        EXPECT_EQ(player.GetControlledActor(), nullptr) << pcWhen;
        EXPECT_TRUE(dialogue.IsDialogueEnabled()) << pcWhen;
        EXPECT_EQ(dialogue.GetDialogueCooldown(), 0.0f) << pcWhen;
        EXPECT_EQ(rules.GetHighestAlertLevel(), 0) << pcWhen;
        EXPECT_FALSE(options.IsMouseXInverted()) << pcWhen;
        EXPECT_FALSE(options.IsMouseYInverted()) << pcWhen;
        EXPECT_EQ(options.GetMouseSensitivity(), 2) << pcWhen;
        EXPECT_FALSE(rules.IsReturningToMenus()) << pcWhen;
    };
    ASSERT_EQ(VnAdventureGameManager::GetInstance(), nullptr);
    expectFallbacks("before");
    {
        VnAdventureGameManager manager;
        dialogue.SetDialogueEnabled(false);
        dialogue.SetDialogueCooldown(1.5f);
        EXPECT_FALSE(manager.IsDialogueEnabled());
        EXPECT_EQ(manager.GetDialogueCooldown(), 1.5f);
        EXPECT_FALSE(dialogue.IsDialogueEnabled());
        EXPECT_EQ(dialogue.GetDialogueCooldown(), 1.5f);
        manager.GetOptions().SetInvertMouseX(0);
        manager.GetOptions().SetInvertMouseY(1);
        manager.GetOptions().SetMouseSensitivity(7);
        EXPECT_FALSE(options.IsMouseXInverted());
        EXPECT_TRUE(options.IsMouseYInverted());
        manager.GetOptions().SetInvertMouseX(1);
        manager.GetOptions().SetInvertMouseY(0);
        EXPECT_TRUE(options.IsMouseXInverted());
        EXPECT_FALSE(options.IsMouseYInverted());
        EXPECT_EQ(options.GetMouseSensitivity(), 7);
        // The controlled actor is the manager's own; a node that is no actor is none.
        VnTNodeRef<VnSgActorNode> guard(new VnSgActorNode());
        VnTNodeRef<VnSgNode> prop(new VnSgNode());
        player.SetControlledActor(guard.Get());
        EXPECT_EQ(manager.GetControlledActor(), guard.Get());
        EXPECT_EQ(player.GetControlledActor(), guard.Get());
        player.SetControlledActor(prop.Get());
        EXPECT_EQ(manager.GetControlledActor(), nullptr);
        EXPECT_NE(dynamic_cast<VnAdventureGame_ActorObjectives*>(rules.CreateObjectives().get()), nullptr);
        // A death reaches the act's life: the five-second timer runs.
        rules.OnPlayerDeath();
        EXPECT_TRUE(manager.GetActLife().IsDying());
    }
    expectFallbacks("after");
    dialogue.SetDialogueCooldown(3.0f); // told to nobody
    EXPECT_EQ(dialogue.GetDialogueCooldown(), 0.0f);
}

// The actors ask for the interactables manager's two modes apart: the 2D overlay (the interact key is no interaction
// then) and the highlight; neither is on without the manager.
TEST(RulesActorServices, TheOverlayAndTheHighlightModesAnswerEachForItself)
{
    VnActorInteractables& interactables = VnGetRulesActorInteractables();
    ASSERT_EQ(VnAdventureGame_InteractablesManager::GetInstance(), nullptr);
    EXPECT_FALSE(interactables.IsInteractOverlayOn());
    EXPECT_FALSE(interactables.IsHighlightModeOn());
    VnAdventureGame_InteractablesManager manager;
    for (const bool bOverlay : {false, true})
        for (const bool bHighlight : {false, true}) {
            if (bOverlay)
                manager.Start2dMode();
            else
                manager.Stop2dMode();
            if (bHighlight)
                manager.StartHighlight();
            else
                manager.StopHighlight();
            EXPECT_EQ(interactables.IsInteractOverlayOn(), bOverlay) << bOverlay << bHighlight;
            EXPECT_EQ(interactables.IsHighlightModeOn(), bHighlight) << bOverlay << bHighlight;
        }
}

// The game's channel lists its two messages at the places a level's stored message index names them.
TEST(AdventureGameMessages, TheChannelNamesItsTwoMessagesAtTheirStoredPlaces)
{
    VnAdventureGameMessageHandler channel;
    EXPECT_STREQ(channel.GetName().GetCStr(), "ADVENTURE_GAME");
    VnArray<VnString> names;
    channel.GetMessageNames(names);
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_STREQ(names[0].GetCStr(), "INVALID");
    EXPECT_STREQ(names[1].GetCStr(), "ADD_COLLECTABLE");
    EXPECT_EQ(channel.FindMessage(VnString("ADD_COLLECTABLE")), 1u);
}
