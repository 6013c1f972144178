// Saved games: one per profile and episode, checkpoints and their copies, writes that fail, continuing,
// acts chosen over a waiting save, damaged and foreign saves, newer saves, actors' states and items.
// Save nodes and saved music have a file of their own.
#include "tests/game/rules/saved_games_fixture.h"

#include "game/rules/VnGameLevel.h"

TEST_F(SavedGames, EachProfileAndEpisodeHasOneSavedGameInTheProfilesFolder)
{
    const std::string profiles = m_home.GameFolder() + "Profiles/";
    EXPECT_EQ(m_manager.GetSavedGames().GetPath(-1, 2), profiles + "Default_Profile/SavedGames/Episode2.xml");
    ASSERT_TRUE(m_manager.GetProfiles().Add(VnTestNamedProfile("Ada")));
    ASSERT_TRUE(m_manager.GetProfiles().Add(VnTestNamedProfile("../up")));
    EXPECT_EQ(m_manager.GetSavedGames().GetPath(0, 4), profiles + "Ada_Profile/SavedGames/Episode4.xml");
    // A name that cannot be a folder, or no profile at that index: no path, so nothing is read or written.
    EXPECT_EQ(m_manager.GetSavedGames().GetPath(1, 4), "");
    EXPECT_EQ(m_manager.GetSavedGames().GetPath(2, 4), "");
    EXPECT_EQ(m_manager.GetSavedGames().GetPath(-2, 4), "");
    m_manager.GetProfiles().SetCurrentIndex(1);
    m_manager.SetEpisodeAct(1, 1);
    EXPECT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 0);
    EXPECT_FALSE(fs::exists(m_home.GameFolder() + "up_Profile"));
    EXPECT_FALSE(m_manager.GetSavedGames().Exists(1, 1));
}

// A game played without a profile (an act started by its switches) keeps its saved games in "Default_Profile",
// which is also the folder of a player named "Default". Once that folder is a player's (his profile file there, or
// his profile listed), the game without a profile neither writes over his saved game nor loads it.
TEST_F(SavedGames, AGameWithoutAProfileNeverTakesTheSavedGameOfAPlayerNamedDefault)
{
    const std::string folder = m_home.GameFolder() + "Profiles/Default_Profile/";
    fs::create_directories(folder + "SavedGames");
    const std::string playersSave = "<Corvane_Save>the player's own</Corvane_Save>";
    std::ofstream(DefaultSave(1)) << playersSave;
    m_manager.SetEpisodeAct(1, 1);

    // Only his saved game there: taken as the game's own (a game without a profile saved it).
    EXPECT_EQ(m_manager.GetSavedGames().GetPath(-1, 1), DefaultSave(1));

    // His profile file beside it.
    std::ofstream(folder + "Default_Profile.xml") << "<Corvane_Profile/>";
    EXPECT_EQ(m_manager.GetSavedGames().GetPath(-1, 1), "");
    EXPECT_FALSE(m_manager.GetSavedGames().Exists(-1, 1));
    EXPECT_EQ(m_manager.GetSavedGames().Load(-1, 1), 0);
    EXPECT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 0);
    EXPECT_EQ(VnTestReadWholeFile(DefaultSave(1)), playersSave);

    // His profile listed, its file not written yet; any other name leaves the folder to the game.
    fs::remove(folder + "Default_Profile.xml");
    ASSERT_TRUE(m_manager.GetProfiles().Add(VnTestNamedProfile("default")));
    EXPECT_EQ(m_manager.GetSavedGames().GetPath(-1, 1), DefaultSave(1));
    ASSERT_TRUE(m_manager.GetProfiles().Add(VnTestNamedProfile("Default")));
    EXPECT_EQ(m_manager.GetSavedGames().GetPath(-1, 1), "");
    EXPECT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 0);
    EXPECT_EQ(VnTestReadWholeFile(DefaultSave(1)), playersSave);
    // His own path is the same file.
    EXPECT_EQ(m_manager.GetSavedGames().GetPath(1, 1), DefaultSave(1));
}

TEST_F(SavedGames, ACheckpointWritesTheStageAndTheWholeSecondsOfPlay)
{
    m_manager.SetEpisodeAct(2, 3);
    m_manager.GetPlayTimeRef() = 59.9f;
    EXPECT_FALSE(m_manager.GetSavedGames().Exists(-1, 2));
    EXPECT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 1);
    EXPECT_TRUE(m_manager.GetSavedGames().Exists(-1, 2));
    EXPECT_FALSE(m_manager.GetSavedGames().Exists(-1, 1));
    const std::string text = VnTestReadWholeFile(DefaultSave(2));
    EXPECT_NE(text.find("<VornicVistaProject>"), std::string::npos) << text;
    EXPECT_NE(text.find("<AdventureGameManager>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Time>59</Time>"), std::string::npos) << text;
    EXPECT_NE(text.find("<episode>2</episode>"), std::string::npos) << text;
    EXPECT_NE(text.find("<act>3</act>"), std::string::npos) << text;
    // The stage follows the managers' states.
    EXPECT_LT(text.find("<AdventureGameManager>"), text.find("<Stage>"));
    EXPECT_EQ(m_services.calls, (std::vector<std::string>{"save begins", "save ends"}));
    // No temporary file is left beside it.
    EXPECT_FALSE(fs::exists(DefaultSave(2) + ".saving"));

    // Between acts (episode and act unknown, or the boot workspace's 0 and 0)
    // nothing that could be loaded again exists: the last save stays.
    const std::string before = VnTestReadWholeFile(DefaultSave(2));
    m_manager.SetEpisodeAct(2, -1);
    EXPECT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 0);
    m_manager.SetEpisodeAct(0, 0);
    EXPECT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 0);
    EXPECT_FALSE(fs::exists(DefaultSave(0)));
    EXPECT_EQ(VnTestReadWholeFile(DefaultSave(2)), before);
}

TEST_F(SavedGames, RecordedCheckpointsKeepNumberedCopiesAndAFailedWriteKeepsTheLastSave)
{
    m_manager.GetSavedGames().SetRecordCheckpoints(true);
    m_manager.SetEpisodeAct(2, 3);
    m_manager.GetPlayTimeRef() = 10.0f;
    ASSERT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 1);
    m_manager.GetPlayTimeRef() = 20.0f;
    ASSERT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 1);
    EXPECT_EQ(m_manager.GetSavedGames().GetCheckpointCounter(), 2);
    EXPECT_NE(VnTestReadWholeFile(DefaultSave(2) + "_3_0").find("<Time>10</Time>"), std::string::npos);
    EXPECT_NE(VnTestReadWholeFile(DefaultSave(2) + "_3_1").find("<Time>20</Time>"), std::string::npos);

    // The temporary file cannot be made: the write fails, no copy is numbered
    // and the previous save is untouched; the indicator still hears the end.
    const std::string before = VnTestReadWholeFile(DefaultSave(2));
    fs::create_directories(DefaultSave(2) + ".saving");
    m_services.calls.clear();
    m_manager.GetPlayTimeRef() = 30.0f;
    EXPECT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 0);
    EXPECT_EQ(VnTestReadWholeFile(DefaultSave(2)), before);
    EXPECT_EQ(m_manager.GetSavedGames().GetCheckpointCounter(), 2);
    EXPECT_FALSE(fs::exists(DefaultSave(2) + "_3_2"));
    EXPECT_EQ(m_services.calls, (std::vector<std::string>{"save begins", "save ends"}));
}

// A checkpoint that cannot be written tells the player, once a run (the save indicator alone would say it was
// saved); a checkpoint that is written tells nothing.
TEST_F(SavedGames, ACheckpointThatCannotBeWrittenTellsThePlayerOnceARun)
{
    m_manager.SetEpisodeAct(2, 3);
    VnPlayerNotice notice;
    ASSERT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 1);
    EXPECT_FALSE(m_manager.GetProfiles().TakeNotice(notice));
    const std::string before = VnTestReadWholeFile(DefaultSave(2));
    {
        VnTestFileFaults faults;
        faults.FailWritesAfter(0);
        EXPECT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 0);
    }
    ASSERT_TRUE(m_manager.GetProfiles().TakeNotice(notice));
    EXPECT_EQ(notice.m_header, "PROGRESS NOT SAVED");
    EXPECT_EQ(notice.m_line1, "Your profile or saved game could not be written to the disk.");
    EXPECT_EQ(notice.m_line2, "Earlier saves are kept; check that the data folder can be written.");
    EXPECT_EQ(VnTestReadWholeFile(DefaultSave(2)), before);
    // The saved games' folder cannot be made (a file has its name): refused again, and not told twice.
    const std::string folder = m_home.GameFolder() + "Profiles/Default_Profile/SavedGames";
    fs::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    EXPECT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 0);
    EXPECT_FALSE(m_manager.GetProfiles().TakeNotice(notice));
}

TEST_F(SavedGames, AWriteThatFailsAnywhereKeepsThePreviousSaveWholeAndLoadable)
{
    m_manager.SetEpisodeAct(2, 3);
    m_manager.GetPlayTimeRef() = 10.0f;
    ASSERT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 1);
    const std::string before = VnTestReadWholeFile(DefaultSave(2));
    ASSERT_NE(before.find("<Time>10</Time>"), std::string::npos);

    struct Fault
    {
        const char* pcWhat;
        std::function<void(VnTestFileFaults&)> arm;
        const char* pcSaid; // what the log says after the file's path
    };
    const char* const pcShort = "\" could not be written whole; the previous file is kept";
    const Fault faults[] = {
        {"a write cut short after 40 bytes", [](VnTestFileFaults& f) { f.FailWritesAfter(40); }, pcShort},
        {"a full disk", [](VnTestFileFaults& f) { f.FailWritesAfter(0); }, pcShort},
        {"the last byte not written", [&before](VnTestFileFaults& f) { f.FailWritesAfter(before.size() - 1); },
         pcShort},
        {"a failing flush", [](VnTestFileFaults& f) { f.FailSync(); }, "\" was not saved"},
        {"a failing close", [](VnTestFileFaults& f) { f.FailClose(); }, "\" was not saved"},
        {"a failing rename", [](VnTestFileFaults& f) { f.FailRename(); }, "\" was not saved"},
    };
    m_manager.GetPlayTimeRef() = 20.0f;
    for (const Fault& fault : faults) {
        {
            VnTestFileFaults faults;
            fault.arm(faults);
            VnTestLogCapture log;
            EXPECT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 0) << fault.pcWhat;
            EXPECT_TRUE(log.Contains((DefaultSave(2) + fault.pcSaid).c_str())) << fault.pcWhat << "\n" << log.GetText();
        }
        EXPECT_EQ(VnTestReadWholeFile(DefaultSave(2)), before) << fault.pcWhat;
        EXPECT_FALSE(fs::exists(DefaultSave(2) + ".saving")) << fault.pcWhat;
        EXPECT_EQ(m_manager.GetSavedGames().Load(-1, 2), 1) << fault.pcWhat;
        m_manager.SetEpisodeAct(2, 3);
    }
    // Once the disk behaves, the next checkpoint replaces the file.
    EXPECT_EQ(m_manager.GetSavedGames().SaveCheckpoint(0), 1);
    EXPECT_NE(VnTestReadWholeFile(DefaultSave(2)).find("<Time>20</Time>"), std::string::npos);
}

TEST_F(SavedGames, ContinuingLoadsTheSavedActAndAppliesTheStateOnceTheLevelIsIn)
{
    VnTestWriteTextFile(DefaultSave(2), kGoodSave);
    m_manager.SetEpisodeAct(1, 1);
    ASSERT_EQ(m_manager.GetSavedGames().Load(-1, 2), 1);
    EXPECT_EQ(m_loads, (std::vector<std::pair<int, int>>{{2, 3}}));
    EXPECT_EQ(m_manager.GetEpisode(), -1);
    EXPECT_EQ(m_manager.GetAct(), -1);
    EXPECT_EQ(m_manager.GetActLife().GetLoadState(), 1);
    EXPECT_TRUE(m_manager.GetSavedGames().HasPending());
    m_level.NotePause();
    EXPECT_EQ(m_services.calls, (std::vector<std::string>{"pause on"}));

    // The level is still loading: nothing is applied.
    m_manager.SetLoading(1);
    m_manager.UpdateFrame(0.0f, false);
    EXPECT_EQ(m_manager.GetActLife().GetLoadState(), 1);
    m_manager.SetLoading(0);
    m_manager.UpdateFrame(0.0f, false);
    EXPECT_EQ(m_manager.GetActLife().GetLoadState(), 2);
    EXPECT_FALSE(m_manager.GetSavedGames().HasPending());
    EXPECT_TRUE(m_manager.GetSavedGames().IsApplying());
    EXPECT_EQ(m_manager.GetPlayTime(), 59.0f);
    EXPECT_EQ(m_services.calls, (std::vector<std::string>{"pause on", "pause off", "reset all", "post load"}));
    m_manager.UpdateFrame(0.0f, false);
    EXPECT_EQ(m_manager.GetActLife().GetLoadState(), 0);
    EXPECT_FALSE(m_manager.GetSavedGames().IsApplying());
    EXPECT_FALSE(m_manager.IsLoading());
    // The file is read, never changed.
    EXPECT_EQ(VnTestReadWholeFile(DefaultSave(2)), kGoodSave);
}

// An act chosen from the menus while a saved game still waits for its level is played from its start: the waiting
// saved game is not applied to it.
TEST_F(SavedGames, AnActChosenWhileASavedGameWaitsForItsLevelStartsWithoutIt)
{
    VnTestWriteTextFile(DefaultSave(2), kGoodSave);
    m_manager.SetEpisodeAct(1, 1);
    ASSERT_EQ(m_manager.GetSavedGames().Load(-1, 2), 1);
    ASSERT_TRUE(m_manager.GetSavedGames().HasPending());
    ASSERT_TRUE(m_manager.GetActLife().Start(0, 2)); // tile 2: episode 1, its first act
    EXPECT_FALSE(m_manager.GetSavedGames().HasPending());
    m_manager.SetLoading(0);
    m_manager.UpdateFrame(0.0f, false);
    EXPECT_EQ(m_manager.GetActLife().GetLoadState(), 0);
    EXPECT_EQ(m_manager.GetPlayTime(), 0.0f);
}

// An act chosen from the menus starts afresh: its episode's saved game is removed, so a death before the act's first
// checkpoint restarts the chosen act instead of loading the old place. Another episode's saved game stays.
TEST_F(SavedGames, AnActChosenFromTheMenusRemovesOnlyItsOwnEpisodesSavedGame)
{
    VnTestWriteTextFile(DefaultSave(2), kGoodSave);
    VnTestWriteTextFile(DefaultSave(1), kGoodSave);
    m_manager.GetActLife().Start(1, 1); // tile 1: episode 2, its second act
    EXPECT_EQ(m_loads, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_FALSE(fs::exists(DefaultSave(2)));
    EXPECT_EQ(VnTestReadWholeFile(DefaultSave(1)), kGoodSave);
    // The act's level in, a death's reload finds no saved game of episode 2: the level restarts as it is, no act
    // is loaded.
    m_manager.SetEpisodeAct(2, 2);
    m_manager.SetLoading(0);
    m_manager.UpdateFrame(0.0f, false);
    m_services.calls.clear();
    m_manager.GetActLife().Reload();
    EXPECT_EQ(m_loads, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_EQ(m_services.calls, (std::vector<std::string>{"reset all", "post load"}));
}

TEST_F(SavedGames, ASaveOfTheRunningActIsAppliedInPlace)
{
    VnTestWriteTextFile(DefaultSave(2), kGoodSave);
    m_manager.SetEpisodeAct(2, 3);
    ASSERT_EQ(m_manager.GetSavedGames().Load(-1, 2), 1);
    EXPECT_TRUE(m_loads.empty());
    m_manager.UpdateFrame(0.0f, false);
    EXPECT_EQ(m_manager.GetActLife().GetLoadState(), 2);
    EXPECT_EQ(m_manager.GetPlayTime(), 59.0f);
}

// A saved stage that differs from the running act in its episode or its act alone loads that act; the first and the
// last episode the game can have (0 and 99) are acts of it.
TEST_F(SavedGames, ASavedStageOtherThanTheRunningActLoadsItsOwnAct)
{
    const int aiStages[3][2] = {{2, 1}, {99, 3}, {0, 3}};
    for (const auto& stage : aiStages) {
        SCOPED_TRACE(std::to_string(stage[0]) + "/" + std::to_string(stage[1]));
        VnTestWriteTextFile(DefaultSave(2), "<VornicVistaProject><Stage><episode>" + std::to_string(stage[0]) +
                                                "</episode><act>" + std::to_string(stage[1]) +
                                                "</act></Stage></VornicVistaProject>");
        m_loads.clear();
        m_manager.SetEpisodeAct(2, 3);
        ASSERT_EQ(m_manager.GetSavedGames().Load(-1, 2), 1);
        EXPECT_EQ(m_loads, (std::vector<std::pair<int, int>>{{stage[0], stage[1]}}));
        EXPECT_TRUE(m_manager.GetSavedGames().HasPending());
    }
}

TEST_F(SavedGames, DamagedTruncatedAndForeignSavesAreRefusedAndKept)
{
    const std::string good = kGoodSave;
    const struct
    {
        const char* pcWhat;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not XML", "\x01\x02garbage<<<>"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"cut before the stage's end", good.substr(0, good.find("</Stage>"))},
        {"no stage", "<VornicVistaProject><AdventureGameManager><Time>5</Time></AdventureGameManager>"
                     "</VornicVistaProject>"},
        {"act not a number",
         "<VornicVistaProject><Stage><episode>2</episode><act>x</act></Stage></VornicVistaProject>"},
        {"no act", "<VornicVistaProject><Stage><episode>2</episode></Stage></VornicVistaProject>"},
        {"act 0", "<VornicVistaProject><Stage><episode>2</episode><act>0</act></Stage></VornicVistaProject>"},
        {"act 4", "<VornicVistaProject><Stage><episode>2</episode><act>4</act></Stage></VornicVistaProject>"},
        {"episode -1", "<VornicVistaProject><Stage><episode>-1</episode><act>1</act></Stage></VornicVistaProject>"},
        {"episode 100", "<VornicVistaProject><Stage><episode>100</episode><act>1</act></Stage></VornicVistaProject>"},
        // Past 32 bits: once read as their low bits, act 1 of episode 2, which loaded.
        {"act 2^32 + 1",
         "<VornicVistaProject><Stage><episode>2</episode><act>4294967297</act></Stage></VornicVistaProject>"},
        {"episode 2^32 + 2",
         "<VornicVistaProject><Stage><episode>4294967298</episode><act>1</act></Stage></VornicVistaProject>"},
    };
    for (const auto& c : cases) {
        VnTestWriteTextFile(DefaultSave(2), c.text);
        m_services.calls.clear();
        m_manager.SetEpisodeAct(1, 2);
        m_manager.GetPlayTimeRef() = 7.0f;
        EXPECT_EQ(m_manager.GetSavedGames().Load(-1, 2), 0) << c.pcWhat;
        EXPECT_TRUE(m_loads.empty()) << c.pcWhat;
        EXPECT_TRUE(m_services.calls.empty()) << c.pcWhat;
        EXPECT_EQ(m_manager.GetEpisode(), 1) << c.pcWhat;
        EXPECT_EQ(m_manager.GetAct(), 2) << c.pcWhat;
        EXPECT_EQ(m_manager.GetActLife().GetLoadState(), 0) << c.pcWhat;
        EXPECT_FALSE(m_manager.GetSavedGames().HasPending()) << c.pcWhat;
        EXPECT_EQ(m_manager.GetPlayTime(), 7.0f) << c.pcWhat;
        EXPECT_EQ(VnTestReadWholeFile(DefaultSave(2)), c.text) << c.pcWhat;
    }
    // No file at all.
    fs::remove(DefaultSave(2));
    EXPECT_FALSE(m_manager.GetSavedGames().Exists(-1, 2));
    EXPECT_EQ(m_manager.GetSavedGames().Load(-1, 2), 0);
}

TEST_F(SavedGames, AnUnreadableSaveAfterDeathOrAtContinueFallsBackAsIfThereWereNone)
{
    VnTestWriteTextFile(DefaultSave(2), "<VornicVistaProject><Stage><episode>2</episode></Stage>");
    m_manager.SetEpisodeAct(2, 2);
    m_manager.GetActLife().Reload();
    EXPECT_EQ(m_services.calls, (std::vector<std::string>{"reset all", "post load"}));
    EXPECT_EQ(m_manager.GetActLife().GetLoadState(), 0);

    // Continue (choice 3) on tile 1 (episode 2): the default profile has reached
    // every act, so the third act starts instead of the damaged save.
    m_manager.GetActLife().Start(3, 1);
    EXPECT_EQ(m_loads, (std::vector<std::pair<int, int>>{{2, 3}}));
    EXPECT_FALSE(m_manager.GetSavedGames().HasPending());
    EXPECT_EQ(VnTestReadWholeFile(DefaultSave(2)), "<VornicVistaProject><Stage><episode>2</episode></Stage>");

    // A load that ends without its level drops the saved game that waited for it.
    VnTestWriteTextFile(DefaultSave(2), kGoodSave);
    m_manager.SetEpisodeAct(1, 1);
    ASSERT_EQ(m_manager.GetSavedGames().Load(-1, 2), 1);
    m_manager.GetActLife().LevelLoadEnded(false);
    EXPECT_FALSE(m_manager.GetSavedGames().HasPending());
}

// The saved play time is whole seconds, 0 or more: a negative one leaves the running clock as it was (7 s here),
// and 0 itself is a time like any other.
TEST_F(SavedGames, ANegativeSavedPlayTimeLeavesTheClockAsItWas)
{
    VnTestWriteTextFile(DefaultSave(2),
                        "<VornicVistaProject><AdventureGameManager><Time>-41</Time></AdventureGameManager>"
                        "<Stage><episode>2</episode><act>1</act></Stage></VornicVistaProject>");
    m_manager.GetPlayTimeRef() = 7.0f;
    ASSERT_EQ(m_manager.GetSavedGames().Load(-1, 2), 1);
    m_manager.UpdateFrame(0.0f, false);
    EXPECT_EQ(m_manager.GetPlayTime(), 7.0f);
    const std::pair<const char*, float> cases[] = {{"-1", 7.0f}, {"0", 0.0f}, {"1", 1.0f}};
    for (const auto& [pcSaved, fAfter] : cases) {
        m_manager.GetPlayTimeRef() = 7.0f;
        m_manager.LoadState(&VnTestParseXml(std::string("<VornicVistaProject><AdventureGameManager><Time>") + pcSaved +
                                            "</Time></AdventureGameManager></VornicVistaProject>")
                                 ->GetRoot());
        EXPECT_EQ(m_manager.GetPlayTime(), fAfter) << pcSaved;
    }
}

TEST_F(SavedGames, ANewerSavesUnknownPartsAreSkippedAndItsKnownOnesApplied)
{
    VnTestWriteTextFile(DefaultSave(2),
                        "<VornicVistaProject><I-ZZZZ-QQQQ><VnNodeName>Gone</VnNodeName></I-ZZZZ-QQQQ>"
                        "<Weather>rain</Weather><AdventureGameManager><Karma>3</Karma><Time>41</Time>"
                        "<Music>NoSuchSound</Music></AdventureGameManager>"
                        "<Stage><episode>2</episode><act>1</act><mood>calm</mood></Stage></VornicVistaProject>");
    ASSERT_EQ(m_manager.GetSavedGames().Load(-1, 2), 1);
    m_manager.UpdateFrame(0.0f, false);
    EXPECT_EQ(m_manager.GetPlayTime(), 41.0f);
    EXPECT_EQ(m_manager.GetSavedGames().GetPendingMusic(), nullptr);
}

TEST_F(SavedGames, AnActorsStateThatCannotBeRestoredEndsTheReadingWhereItStands)
{
    // An actor this act does not have, or no name at all.
    for (const char* pcActorState : {"<Inventory><ActorName>Orlen</ActorName></Inventory>",
                                     "<Objectives><ActorName>Orlen</ActorName><Objective><Tag>A</Tag></Objective>"
                                     "</Objectives>",
                                     "<Objectives><Objective><Tag>A</Tag></Objective></Objectives>"}) {
        VnXmlDocument document;
        VnStringStream stream(VnString((std::string("<VornicVistaProject><AdventureGameManager><Time>5</Time>") +
                                        pcActorState + "<Time>9</Time></AdventureGameManager></VornicVistaProject>")
                                           .c_str()),
                              "save");
        ASSERT_EQ(document.Load(&stream), 1);
        m_manager.LoadState(&document.GetRoot());
        EXPECT_EQ(m_manager.GetPlayTime(), 5.0f) << pcActorState;
    }
}

// A saved ring of the actor: the ring open on a target closes and forgets it before the saved items replace its own;
// a saved ring of six children (five items) cannot be one, and the open ring is left as it stands.
TEST_F(SavedGames, ASavedRingClosesTheActorsOpenRingBeforeItsItemsComeBackAndAnOversizedOneLeavesItOpen)
{
    VnAdventureGame_InventoryManager inventory;
    ASSERT_TRUE(inventory.LoadCatalogueFrom(VnTestParseXml(VnTestCatalogueText({"A", "B", "C"}))->GetRoot()));
    std::vector<std::string> calls;
    VnTNodeRef<VnSgActorNode> kiri(new VnSgActorNode());
    kiri->SetName("Kiri");
    auto owned = std::make_unique<VnTestNotedRing>(calls);
    VnTestNotedRing& ring = *owned;
    kiri->m_pInventory = std::move(owned);
    ASSERT_EQ(m_manager.AddSgNode(kiri.Get()), 1);
    VnTNodeRef<VnSgNode> chest(new VnSgNode());
    const std::string item = "<InventoryItem><ItemTxt>B</ItemTxt></InventoryItem>";
    struct Case
    {
        const char* pcWhat;
        int iItems;
        bool bShownAfter;
        const char* pcFirstAfter;
    };
    const Case cases[] = {{"one item", 1, false, "B"}, {"four items", 4, false, "B"}, {"five items", 5, true, "A"}};
    for (const Case& c : cases) {
        ring.GetItems().Clear();
        ASSERT_EQ(ring.GetItems().Add("A"), 1);
        ring.m_bShown = true;
        ring.SetTarget(chest.Get());
        std::string saved = "<VornicVistaProject><AdventureGameManager><Inventory><ActorName>Kiri</ActorName>";
        for (int i = 0; i < c.iItems; ++i) saved += item;
        saved += "</Inventory></AdventureGameManager></VornicVistaProject>";
        m_manager.LoadState(&VnTestParseXml(saved)->GetRoot());
        EXPECT_EQ(ring.IsShown(), c.bShownAfter) << c.pcWhat;
        EXPECT_EQ(ring.m_pTarget, c.bShownAfter ? chest.Get() : nullptr) << c.pcWhat;
        EXPECT_STREQ(ring.GetItems().GetSlot(0).m_id.GetCStr(), c.pcFirstAfter) << c.pcWhat;
    }
    EXPECT_EQ(ring.GetItems().IsUsed(1), false);
    m_manager.RemoveSgNode(kiri.Get());
}

// A saved game keeps the items of each actor that carries any, under the actor's name, and a load gives them back
// to the same slots; an actor with an empty ring writes no ring.
TEST_F(SavedGames, EachActorsCarriedItemsAreSavedUnderItsNameAndComeBack)
{
    VnAdventureGame_InventoryManager inventory;
    ASSERT_TRUE(inventory.LoadCatalogueFrom(VnTestParseXml(VnTestCatalogueText({"A", "B", "C"}))->GetRoot()));
    std::vector<std::string> calls;
    VnTNodeRef<VnSgActorNode> kiri(new VnSgActorNode()), orlen(new VnSgActorNode());
    kiri->SetName("Kiri");
    orlen->SetName("Orlen");
    auto kiriRing = std::make_unique<VnTestNotedRing>(calls);
    VnTestNotedRing& ring = *kiriRing;
    kiri->m_pInventory = std::move(kiriRing);
    orlen->m_pInventory = std::make_unique<VnTestNotedRing>(calls);
    ASSERT_EQ(m_manager.AddSgNode(orlen.Get()), 1);
    ASSERT_EQ(m_manager.AddSgNode(kiri.Get()), 1);
    ASSERT_EQ(ring.GetItems().Add("C"), 1);
    ASSERT_EQ(ring.GetItems().Add("A"), 1);

    VnXmlDocument document;
    m_manager.SaveState(&document.GetRoot());
    VnAttribute* pState = document.GetRoot().FindChild("AdventureGameManager");
    ASSERT_NE(pState, nullptr);
    std::vector<std::string> owners;
    for (uint32_t i = 0; i < pState->GetChildCount(); ++i)
        if (std::strcmp(pState->GetChild(i)->GetName().GetCStr(), "Inventory") == 0) {
            const VnAttribute* pName = pState->GetChild(i)->FindChild("ActorName");
            owners.emplace_back(pName ? pName->GetValueText().GetCStr() : "?");
        }
    EXPECT_EQ(owners, std::vector<std::string>{"Kiri"});

    ring.GetItems().Clear();
    m_manager.LoadState(&document.GetRoot());
    EXPECT_STREQ(ring.GetItems().GetSlot(0).m_id.GetCStr(), "C");
    EXPECT_STREQ(ring.GetItems().GetSlot(1).m_id.GetCStr(), "A");
    EXPECT_FALSE(ring.GetItems().IsUsed(2));
    m_manager.RemoveSgNode(kiri.Get());
    m_manager.RemoveSgNode(orlen.Get());
}

TEST(EpisodeEndMirror, TheMirrorOutputIsSwitchedOffOnlyAtTheLowestGraphicsLevel)
{
    std::unique_ptr<VnApplication> app;
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes,
                                     VnRegisterGameRulesTypes, VnTestRegisterSavedThing}),
              0);
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pWindows, nullptr);
    ASSERT_NE(pGame, nullptr);
    VnNodeRef mirror(pGame->CreateNodeOfClass(VN_CLASSID("TSTS"), 1));
    ASSERT_TRUE(mirror);
    mirror->SetName("VN_ENTITY_mirror_output:0");
    mirror->SetBaseFlagBits(VN_BF_ENABLED);
    pWindows->GetGraphicsSettings().m_uiAppliedQuality = 1;
    VnGameLevel::DisableMirrorOutput();
    EXPECT_NE(mirror->GetBaseFlags() & VN_BF_ENABLED, 0u);
    pWindows->GetGraphicsSettings().m_uiAppliedQuality = 0;
    VnGameLevel::DisableMirrorOutput();
    EXPECT_EQ(mirror->GetBaseFlags() & VN_BF_ENABLED, 0u);
    mirror->Unlink(1, 1);
    mirror.Release();
    VnTestRegistryEnd(app.get());
}

// The ancestors written before a saved node stop at its area: neither the area nor what holds it is written.
TEST(SaveNodeAncestors, TheAncestorsOfASavedNodeStopAtItsArea)
{
    VnTestUserHome home;
    std::unique_ptr<VnApplication> app;
    ASSERT_GT(VnTestStartSceneTypes(app, {VnRegisterGameRulesTypes, VnTestRegisterSavedThing}), 0);
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pGame, nullptr);
    std::vector<VnNodeRef> nodes;
    const auto make = [&](const char* pcClass, const char* pcName, VnSgNode* pParent) {
        auto* p = static_cast<VnSgNode*>(
            pGame->CreateNodeOfClass(VnMakeClassId(pcClass[0], pcClass[1], pcClass[2], pcClass[3]), 1));
        p->SetName(pcName);
        p->SetBaseFlagBits(VN_BF_SERIALISE);
        if (pParent) pParent->AddChild(p);
        nodes.emplace_back(p);
        return p;
    };
    VnSgNode* pWorld = make("TSTS", "World", nullptr);
    VnTNodeRef<VnSgAreaNode> area(new VnSgAreaNode());
    area->SetName("Cellar");
    pWorld->AddChild(area.Get());
    VnSgNode* pHall = make("TSTS", "Hall", area.Get());
    static_cast<VnSgSaveNode*>(make("VSVS", "SaveHall", pHall))->m_uiFlags = 0;

    VnXmlDocument document;
    pGame->GetSavedGames().BuildSaveData(document);
    EXPECT_EQ(VnTestInstanceRecordNames(document), std::vector<std::string>{"Hall"});
    for (VnNodeRef& node : nodes) node->Unlink(1, 1);
    area->Unlink(1, 1);
    VnTestRegistryEnd(app.get());
}
