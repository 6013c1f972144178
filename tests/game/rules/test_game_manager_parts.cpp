// The game manager's parts: the act learnt from a loaded workspace, screen services installed by tests,
// game options and volumes, released episodes, the ambience kept at checkpoints, its type and its clock.
#include "tests/game/rules/game_manager_fixture.h"

// The act is learnt from its level's load (the act's life), never from a workspace's record in the project manager:
// a record that names an act, loaded by anyone, leaves the act unknown and none in play.
TEST(AdventureGameManagerWorkspace, NoActIsLearntFromALoadedWorkspacesRecord)
{
    VnTestUserHome home;
    std::unique_ptr<VnTestStageApplication> app;
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterGameRulesTypes}), 0);
    app->FillCached();
    VnManagerBase* pProjects = app->GetProjectManager();
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_TRUE(pProjects && pGame);
    for (const char* pcRecord :
         {"Data/Episode_1/Workspace/Episode1_Act2.vvw", "DATA\\EPISODE_2\\WORKSPACE\\EPISODE2_ACT1.VVW"}) {
        SCOPED_TRACE(pcRecord);
        pGame->SetEpisodeAct(-1, -1);
        pGame->GetActLife().Reset();
        VnNodeRef record(new VnDefNode());
        record->SetName(pcRecord);
        ASSERT_EQ(pProjects->AddDefNode(record.Get()), 1);
        pGame->UpdateFrame(1.0f / 60.0f, false);
        pProjects->RemoveDefNode(record.Get());
        EXPECT_EQ(pGame->GetEpisode(), -1);
        EXPECT_EQ(pGame->GetAct(), -1);
        EXPECT_STREQ(VnActStateName(pGame->GetActLife().GetState()), "None");
    }
    pGame->SetEpisodeAct(-1, -1);
    app->ForgetCached();
    VnTestRegistryEnd(app.get());
}

TEST(InstalledScreenServices, AProviderATestInstalledIsTakenOutAlsoWhenTheTestLeavesEarly)
{
    EXPECT_FATAL_FAILURE(InstallThenLeaveEarly(), "left early");
    EXPECT_FALSE(VnGameScreenServices::Has());
    EXPECT_FALSE(VnGameScreenManagers::GetInstance().IsPauseMenuOpen());
}

// The volumes are three channels: music, effects, speech. A channel outside them changes nothing and reads 0.
TEST(GameOptions, TheThreeVolumesAreKeptApartAndAnOtherChannelIsIgnored)
{
    VnGameOptions options;
    options.SetVolume(VnGameOptions::MUSIC, 0.25f);
    options.SetVolume(VnGameOptions::SPEECH, 0.5f);
    options.SetVolume(3, 0.0f);
    options.SetVolume(-1, 0.0f);
    EXPECT_EQ(options.GetVolume(0), 0.25f);
    EXPECT_EQ(options.GetVolume(1), 1.0f);
    EXPECT_EQ(options.GetVolume(2), 0.5f);
    EXPECT_EQ(options.GetVolume(3), 0.0f);
    EXPECT_EQ(options.GetVolume(-1), 0.0f);
    EXPECT_EQ(options.GetSubtitleType(), 1);
    // Written as whole percents and read back so (0.255 is kept as 25 %).
    options.SetVolume(VnGameOptions::EFFECTS, 0.255f);
    PlayerProfile profile;
    options.WriteTo(profile);
    EXPECT_EQ(profile.GetIntEntry("VN_AUDIO_USER_VOL_MUSIC", -1), 25);
    EXPECT_EQ(profile.GetIntEntry("VN_AUDIO_USER_VOL_SFX", -1), 25);
    EXPECT_EQ(profile.GetIntEntry("VN_AUDIO_USER_VOL_VOICE", -1), 50);
    VnGameOptions read;
    read.ReadFrom(profile);
    EXPECT_EQ(read.GetVolume(VnGameOptions::EFFECTS), 0.25f);
    EXPECT_EQ(read.GetVolume(VnGameOptions::SPEECH), 0.5f);
}

TEST(ReleasedEpisodes, TheCountIsTheLeadingNumberWhenItIsAtLeastOne)
{
    const struct
    {
        const char* pcText;
        int iCount;
    } cases[] = {{"3\n", 3}, {"0", -1}, {"-2", -1}, {"abc", -1}, {"", -1}, {" 12 more", 12}};
    for (const auto& c : cases)
        EXPECT_EQ(VnParseReleasedEpisodeCount(c.pcText, std::strlen(c.pcText)), c.iCount) << c.pcText;
    // Only the first 1023 bytes count: a number that starts at byte 1023 is not seen.
    std::string longText(1023, ' ');
    longText += "4";
    EXPECT_EQ(VnParseReleasedEpisodeCount(longText.c_str(), longText.size()), -1);
    longText[1022] = '2';
    EXPECT_EQ(VnParseReleasedEpisodeCount(longText.c_str(), longText.size()), 2);
    // No host configured: no request at all.
    EXPECT_EQ(VnFetchReleasedEpisodeCount(""), -1);
}

// The options' volumes (music, effects, speech) reach the audio's user groups 1 to 3, held between 0 and 1: a damaged
// profile's 150 % plays at full volume, a negative one is silence.
TEST(AdventureGameManagerVolumes, TheOptionsVolumesReachTheAudioHeldBetweenNoneAndFull)
{
    std::unique_ptr<VnApplication> app;
    const TypesEndWithTheTest end{app};
    VnAudioManagerBase* pAudio = StartWithAudio(app);
    ASSERT_NE(pAudio, nullptr);
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pGame, nullptr);
    const float afVolumes[3] = {1.5f, 0.4f, -0.2f};
    for (int i = 0; i < 3; ++i) pGame->GetOptions().SetVolume(i, afVolumes[i]);
    pGame->ApplyOptions();
    // Categories 0 to 2 read groups 1 to 3 back.
    const float afExpected[3] = {1.0f, 0.4f, 0.0f};
    for (uint32_t g = 1; g <= 3; ++g) {
        pAudio->SetCategoryUserVolume(g - 1, static_cast<uint8_t>(g));
        EXPECT_EQ(afExpected[g - 1], pAudio->GetCategoryUserVolume(g - 1)) << g;
    }
}

// A checkpoint keeps the ambience: the audio's live sounds of category 4 that are marked to be saved; the other
// categories (music 3 among them) and unmarked ambience are left out.
TEST(AdventureGameManagerAmbience, ACheckpointKeepsTheMarkedSoundsOfTheAmbienceCategoryOnly)
{
    std::unique_ptr<VnApplication> app;
    const TypesEndWithTheTest end{app};
    VnAudioManagerBase* pAudio = StartWithAudio(app);
    ASSERT_NE(pAudio, nullptr);
    struct Case
    {
        uint32_t uiCategory;
        bool bMarked, bKept;
    };
    const Case cases[] = {{4, true, true}, {3, true, false}, {5, true, false}, {0, true, false}, {4, false, false}};
    std::vector<VnTNodeRef<VnDefAudioNode>> definitions;
    std::vector<VnTNodeRef<VnSgNode>> sounds;
    for (const Case& c : cases) {
        definitions.emplace_back(new VnDefAudioNode());
        definitions.back()->m_data.m_uiCategory = c.uiCategory;
        VnTNodeRef<VnSgNode> sound;
        definitions.back()->CreateInstance(sound, 0, nullptr, nullptr, 0);
        ASSERT_TRUE(sound) << c.uiCategory;
        if (c.bMarked)
            sound->SetBaseFlagBits(VN_BF_SERIALISE);
        else
            sound->ClearBaseFlagBits(VN_BF_SERIALISE);
        if (sound->GetManager() != pAudio) pAudio->AddSgNode(sound.Get()); // listed among the live sounds
        sounds.push_back(sound);
    }
    std::vector<VnNodeRef> kept;
    VnSavedGames::CollectAmbienceAudio(kept);
    std::vector<VnNodeBase*> expected, got;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].bKept) expected.push_back(sounds[i].Get());
    for (VnNodeRef& node : kept) got.push_back(node.Get());
    EXPECT_EQ(expected, got);
}

// (The manager's flow through an act, with the program's own managers: tests/app/test_act_flow.cpp.)
TEST(AdventureGameManagerType, IsRegisteredAsTheGamesManagerAndMadeWithTheOthers)
{
    std::unique_ptr<VnApplication> app;
    const TypesEndWithTheTest end{app};
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterGameRulesTypes}), 0);
    VnAdventureGameManager* pManager = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    ASSERT_NE(pManager->GetClassRecord(), nullptr);
    EXPECT_STREQ(pManager->GetClassRecord()->GetName(), "VnAdventureGameManager");
    EXPECT_EQ(pManager->GetClassRecord()->GetClassId(), VnMakeClassId('V', 'A', 'G', 'M'));
    EXPECT_EQ(pManager->GetEpisode(), -1);
    // The stored properties, with their starting values.
    VnAttribute* pTable = pManager->GetClassRecord()->GetAttributes();
    ASSERT_NE(pTable, nullptr);
    for (const char* pc : {"Load_Checkpoint", "Save_Checkpoint", "FadeOutActorRadiusInner", "FadeOutActorRadiusOutter",
                           "InCutScene", "PursueDelay", "GuardDelay", "AUD", "OffBlackOrAlpha"})
        EXPECT_NE(pTable->FindChild(pc), nullptr) << pc;
    EXPECT_STREQ(pManager->GetClassRecord()->GetCategory(), "AdventureGame");
    // The interfaces the rules call up through are named, once each, for the start-up check of their providers.
    for (const char* pcService :
         {"VnActHost", "VnGameScreenServices", "VnGameOverlayScreen", "VnGameNotices", "VnGameScreenManagers",
          "VnGameCollectionsScreen", "VnGameScriptServices", "VnNarrativeDisplayFactory", "VnKrovalSpeechFactory"}) {
        int iNamed = 0;
        for (const VnLibraryServiceEntry& e : VnGetLibraryServices()) iNamed += std::string(e.pcName) == pcService;
        EXPECT_EQ(iNamed, 1) << pcService;
    }
    // Read where the table binds them (the manager keeps them to itself).
    const auto storedFloat = [&](const char* pcName) {
        float f = -1.0f;
        const VnAttribute* pAttr = pTable->FindChild(pcName);
        if (pAttr && pAttr->GetMemberOffset() >= 0)
            std::memcpy(&f, reinterpret_cast<const uint8_t*>(pManager) + pAttr->GetMemberOffset(), sizeof(f));
        return f;
    };
    EXPECT_EQ(storedFloat("AUD"), 46.0f);
    EXPECT_EQ(storedFloat("FadeOutActorRadiusOutter"), 0.75f);
    // The node classes of the save markers, inventory items and collectables a level's files name: the game
    // manager makes each.
    const std::pair<const char*, const char*> nodeClasses[] = {{"VSVD", "VnDefSaveNode"},
                                                               {"VSVS", "VnSgSaveNode"},
                                                               {"VIID", "VnDefInventoryItemNode"},
                                                               {"VIIS", "VnSgInventoryItemNode"},
                                                               {"VCID", "VnDefCollectableItemNode"},
                                                               {"VCIS", "VnSgCollectableItemNode"}};
    for (const auto& [pcId, pcName] : nodeClasses) {
        VnNodeRef node(pManager->CreateNodeOfClass(VnMakeClassId(pcId[0], pcId[1], pcId[2], pcId[3]), 1));
        ASSERT_TRUE(node) << pcId;
        ASSERT_NE(node->GetClassRecord(), nullptr) << pcId;
        EXPECT_STREQ(node->GetClassRecord()->GetName(), pcName) << pcId;
    }
    // The item nodes show their kind's icon, and a scene item keeps its "Name" (its catalogue ID) as a member.
    const struct
    {
        VnTypeRecord* pType;
        const char* pcIcon;
        bool bName; // a member "Name": the scene halves only
    } items[] = {
        {VnDefInventoryItemNode::ms_pTypeRecord, "Icons/VnInventoryItem.bmp", false},
        {VnSgInventoryItemNode::ms_pTypeRecord, "Icons/VnInventoryItem.bmp", true},
        {VnDefCollectableItemNode::ms_pTypeRecord, "Icons/VnCollectableItem.bmp", false},
        {VnSgCollectableItemNode::ms_pTypeRecord, "Icons/VnCollectableItem.bmp", true},
    };
    for (const auto& c : items) {
        ASSERT_NE(c.pType, nullptr);
        EXPECT_STREQ(c.pcIcon, c.pType->GetIcon()) << c.pType->GetName();
        const VnAttribute* pName = c.pType->GetAttributes() ? c.pType->GetAttributes()->FindChild("Name") : nullptr;
        EXPECT_EQ(c.bName, pName != nullptr && pName->GetMemberOffset() >= 0) << c.pType->GetName();
    }
}

// The managers of an act's rules show in the editor as the game's (the Pellith icon, the AdventureGame category);
// those stepped every frame join the application's update list as they open, and the three that must follow
// the engine's managers stand at priority 200; the game manager itself at 1, after the shadow manager's -401.
TEST(AdventureGameManagerType, TheActsManagersShowTheGamesLookAndThoseSteppedJoinTheUpdateList)
{
    std::unique_ptr<VnApplication> app;
    const TypesEndWithTheTest end{app};
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterGameRulesTypes}), 0);
    const struct
    {
        VnManagerBase* pManager;
        VnTypeRecord* pType;
        int32_t iPriority;
        bool bStepped;
    } managers[] = {
        {VnAdventureGameManager::GetInstance(), VnAdventureGameManager::ms_pTypeRecord, 1, true},
        {VnAdventureGame_InteractablesManager::GetInstance(), VnAdventureGame_InteractablesManager::ms_pTypeRecord,
         -600, true},
        {VnAdventureGame_ObjectivesManager::GetInstance(), VnAdventureGame_ObjectivesManager::ms_pTypeRecord, -600,
         false},
        {VnAdventureGame_NarrativeManager::GetInstance(), VnAdventureGame_NarrativeManager::ms_pTypeRecord, 200, true},
        {VnAdventureGame_CollectablesManager::GetInstance(), VnAdventureGame_CollectablesManager::ms_pTypeRecord, 200,
         true},
        {VnAdventureGame_InventoryManager::GetInstance(), VnAdventureGame_InventoryManager::ms_pTypeRecord, 200, true},
    };
    for (const auto& c : managers) {
        ASSERT_NE(c.pManager, nullptr);
        ASSERT_NE(c.pType, nullptr);
        SCOPED_TRACE(c.pType->GetName());
        EXPECT_STREQ(c.pType->GetIcon(), "Icons/Pellith.bmp");
        EXPECT_STREQ(c.pType->GetCategory(), "AdventureGame");
        EXPECT_EQ(c.pManager->GetPriority(), c.iPriority);
        const int iListed = app->GetUpdateList().GetCount();
        if (c.bStepped) {
            EXPECT_EQ(c.pManager->Open(), 1);
            EXPECT_EQ(app->GetUpdateList().GetCount(), iListed + 1);
            EXPECT_EQ(app->GetUpdateList().Find(c.pManager), c.pManager);
        } else {
            EXPECT_EQ(app->GetUpdateList().Find(c.pManager), nullptr);
        }
    }
    // Opened managers stand on the update lists (the game manager on the late one too); they go with the registry,
    // before the application.
    app->GetUpdateList().Free();
    app->GetLateUpdateList().Free();
}

TEST(AdventureGameManagerClock, PauseRequestsReachTheGameClock)
{
    VnClockManager clock;
    VnManagerBase* pPrevious = VnClockManager::ms_pInstance;
    VnClockManager::ms_pInstance = &clock;
    VnAdventureGameManager manager;
    int iOwner = 0;
    manager.RequestPause(&iOwner, true);
    clock.Tick();
    EXPECT_TRUE(clock.IsPaused());
    manager.RequestPause(&iOwner, false);
    clock.Tick();
    EXPECT_FALSE(clock.IsPaused());
    VnClockManager::ms_pInstance = pPrevious;
}

TEST(AdventureGameManagerClock, TheGameStaysPausedUntilItsLastOwnerLetsGo)
{
    VnClockManager clock;
    VnManagerBase* pPrevious = VnClockManager::ms_pInstance;
    VnClockManager::ms_pInstance = &clock;
    VnAdventureGameManager manager;
    // Three owners (the pause menu, the ring, a pop-up) let go in an order other than the one they asked in.
    int aiOwners[3] = {};
    for (int& iOwner : aiOwners) manager.RequestPause(&iOwner, true);
    manager.RequestPause(&aiOwners[0], true); // asked twice, counted once
    const struct
    {
        int iReleased;
        bool bPaused;
    } steps[] = {{0, true}, {0, true}, {2, true}, {1, false}};
    for (const auto& step : steps) {
        manager.RequestPause(&aiOwners[step.iReleased], false);
        clock.Tick();
        EXPECT_EQ(clock.IsPaused(), step.bPaused) << "after owner " << step.iReleased << " let go";
        EXPECT_EQ(manager.IsPauseRequested(), step.bPaused) << "after owner " << step.iReleased << " let go";
    }
    VnClockManager::ms_pInstance = pPrevious;
}

// Every option goes into the profile under its own key, in the profile's order, as a whole number, and comes back
// from it; written again, each entry is replaced, not added.
TEST(GameOptions, EachOptionIsWrittenUnderItsOwnKeyInOrderAndReadBackFromIt)
{
    VnGameOptions options;
    options.SetInvertMouseX(1);
    options.SetInvertMouseY(0);
    options.SetMouseSensitivity(4);
    options.SetTutorialsOn(0);
    options.SetVolume(VnGameOptions::MUSIC, 0.25f);
    options.SetVolume(VnGameOptions::EFFECTS, 0.5f);
    options.SetVolume(VnGameOptions::SPEECH, 0.75f);
    options.SetSubtitleType(0);
    PlayerProfile profile;
    options.WriteTo(profile);
    const struct
    {
        const char* pcKey;
        const char* pcValue;
    } entries[] = {{"m_bInvertMouseX", "1"},          {"m_bInvertMouseY", "0"},
                   {"m_uiMouseSensitivity", "4"},     {"AreTutorialsOn", "0"},
                   {"VN_AUDIO_USER_VOL_MUSIC", "25"}, {"VN_AUDIO_USER_VOL_SFX", "50"},
                   {"VN_AUDIO_USER_VOL_VOICE", "75"}, {"GetSubtitleType", "0"}};
    ASSERT_EQ(profile.GetEntries().size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const ProfileEntry& entry = *profile.GetEntries()[i];
        EXPECT_STREQ(entry.m_key.GetCStr(), entries[i].pcKey) << i;
        EXPECT_STREQ(entry.m_value.GetCStr(), entries[i].pcValue) << entries[i].pcKey;
        EXPECT_EQ(entry.m_iType, PROFILE_INT) << entries[i].pcKey;
    }

    VnGameOptions read;
    read.ReadFrom(profile);
    ExpectOptions("read", read, {1, 0, 4, 0, 0.25f, 0.5f, 0.75f, 0});

    // The other way round: Y inverted, X not; the entries are replaced in their places.
    read.SetInvertMouseX(0);
    read.SetInvertMouseY(1);
    read.SetTutorialsOn(1);
    read.SetSubtitleType(1);
    read.WriteTo(profile);
    ASSERT_EQ(profile.GetEntries().size(), 8u);
    VnGameOptions again;
    again.ReadFrom(profile);
    ExpectOptions("again", again, {0, 1, 4, 1, 0.25f, 0.5f, 0.75f, 1});

    // A profile without the entries reads the new profile's options: nothing inverted, sensitivity 2, tutorials
    // and subtitles on, every volume whole.
    VnGameOptions fresh;
    fresh.SetVolume(VnGameOptions::MUSIC, 0.25f);
    fresh.SetVolume(VnGameOptions::EFFECTS, 0.25f);
    fresh.SetVolume(VnGameOptions::SPEECH, 0.25f);
    fresh.ReadFrom(PlayerProfile());
    ExpectOptions("fresh", fresh, {0, 0, 2, 1, 1.0f, 1.0f, 1.0f, 1});
    // Entries that are there but empty read as missing, not as 0.
    PlayerProfile blank;
    for (const char* pc : {"m_uiMouseSensitivity", "AreTutorialsOn", "VN_AUDIO_USER_VOL_SFX", "GetSubtitleType"})
        blank.SetEntry(pc, PROFILE_INT, "", false);
    VnGameOptions fromBlank;
    fromBlank.ReadFrom(blank);
    EXPECT_EQ(fromBlank.GetMouseSensitivity(), 2);
    EXPECT_EQ(fromBlank.GetTutorialsOn(), 1);
    EXPECT_EQ(fromBlank.GetVolume(VnGameOptions::EFFECTS), 1.0f);
    EXPECT_EQ(fromBlank.GetSubtitleType(), 1);
}
