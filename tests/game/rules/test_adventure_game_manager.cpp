#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "audio/VnAudioManager.h"
#include "audio/VnAudioTypes.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/VnCoreTypes.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnLibraryServices.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnActLife.h"
#include "game/rules/VnActorServiceProviders.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGameMessageHandler.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InteractablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnGameOptions.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnReleasedEpisodes.h"
#include "game/rules/VnSubtitleOptions.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestActLoads.h"
#include "tests/support/engine/VnTestInstalled.h"
#include "tests/support/engine/VnTestProfiles.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/engine/VnTestWindowStage.h"
#include "tests/support/host/VnTestFileFaults.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace fs = std::filesystem;

namespace
{

// The managers an application made from the registry go with the test however it ends: left alive, they stay
// the instances (the game's, the narrative's), and a later test's own managers are not.
struct TypesEndWithTheTest
{
    std::unique_ptr<VnApplication>& app;
    ~TypesEndWithTheTest()
    {
        if (app) VnTestRegistryEnd(app.get());
    }
};

// The audio manager of the core's, platform's, audio's and rules' types made into app (which the test ends with
// TypesEndWithTheTest); null, and a failure, when none was made.
VnAudioManagerBase* StartWithAudio(std::unique_ptr<VnApplication>& app)
{
    const int iMade = VnTestStartTypes(
        app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterAudioTypes, VnRegisterGameRulesTypes});
    EXPECT_GT(iMade, 0);
    return iMade > 0 ? VnAudioManagerBase::GetInstance() : nullptr;
}
} // namespace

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

TEST(AdventureGameManager, LearningTheActRecordsItInTheProfileAndPlayTimeRuns)
{
    VnTestUserHome home;
    VnAdventureGameManager manager;
    EXPECT_EQ(VnAdventureGameManager::GetInstance(), &manager);
    manager.UpdateFrame(1.0f, false);
    EXPECT_EQ(manager.GetPlayTime(), 0.0f); // no act known yet
    manager.LearnFromWorkspace("Data/Episode_1/Workspace/Episode1_Act2.vvw");
    EXPECT_EQ(manager.GetEpisode(), 1);
    EXPECT_EQ(manager.GetAct(), 2);
    EXPECT_STREQ(manager.GetSaveCheckpointPath().GetCStr(), "C:/e1_a2_Temp.xml");
    EXPECT_EQ(manager.GetProfiles().GetDefault().FindEntry("EPISODE_1", false)->m_value, VnString("2"));
    // Known already: a second name changes nothing.
    manager.LearnFromWorkspace("Episode3_Act1.vvw");
    EXPECT_EQ(manager.GetEpisode(), 1);
    manager.SetDialogueCooldown(1.0f);
    manager.UpdateFrame(0.5f, false);
    manager.UpdateFrame(0.25f, true);
    EXPECT_EQ(manager.GetPlayTime(), 0.5f);
    // The dialogue cool-down runs on every frame's time, paused or not, and stops at 0.
    EXPECT_EQ(manager.GetDialogueCooldown(), 0.25f);
    manager.UpdateFrame(1.0f, false);
    EXPECT_EQ(manager.GetDialogueCooldown(), 0.0f);
    // Half known (an episode without its act): a name teaches nothing either.
    manager.SetEpisodeAct(3, -1);
    manager.LearnFromWorkspace("Episode1_Act2.vvw");
    EXPECT_EQ(manager.GetEpisode(), 3);
    EXPECT_EQ(manager.GetAct(), -1);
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

TEST(AdventureGameManager, ProfilesSaveLoadAndDeleteInsideTheProfilesFolder)
{
    VnTestUserHome home;
    const std::string folder = VnPlayerProfiles::GetFolder();
    ASSERT_EQ(folder, home.GameFolder() + "Profiles");
    {
        VnAdventureGameManager manager;
        EXPECT_TRUE(manager.GetProfiles().Add(VnTestNamedProfile("Ada")));
        EXPECT_FALSE(manager.GetProfiles().Add(VnTestNamedProfile("Ada")));
        EXPECT_FALSE(manager.GetProfiles().Add(PlayerProfile()));
        EXPECT_TRUE(manager.GetProfiles().Add(VnTestNamedProfile("Bo")));
        EXPECT_TRUE(manager.GetProfiles().Add(VnTestNamedProfile("../Escape")));
        manager.GetOptions().SetVolume(0, 0.755f);
        manager.GetOptions().SetMouseSensitivity(4);
        manager.GetProfiles().SetCurrentIndex(0);
        EXPECT_TRUE(manager.GetProfiles().Save(0));
        EXPECT_TRUE(manager.GetProfiles().Save(1));
        // A name that would leave the folder is never written.
        EXPECT_FALSE(manager.GetProfiles().Save(2));
        EXPECT_FALSE(fs::exists(home.GameFolder() + "Escape_Profile"));
        // No profile lies past the three, nor before the default (-1).
        EXPECT_FALSE(manager.GetProfiles().Save(3));
        EXPECT_FALSE(manager.GetProfiles().Save(-2));
        const std::string text = VnTestReadWholeFile(folder + "/Ada_Profile/Ada_Profile.xml");
        EXPECT_NE(text.find("<VN_AUDIO_USER_VOL_MUSIC>\n"), std::string::npos);
        EXPECT_NE(text.find("<Value>75</Value>"), std::string::npos) << text;
    }
    // A folder of a second profile with a taken name, and an unreadable one.
    fs::create_directories(folder + "/Copy_Profile");
    fs::copy_file(folder + "/Ada_Profile/Ada_Profile.xml", folder + "/Copy_Profile/Copy_Profile.xml");
    fs::create_directories(folder + "/Broken_Profile");
    std::ofstream(folder + "/Broken_Profile/Broken_Profile.xml") << "<Corvane_Profile><Name>";
    const std::string broken = VnTestReadWholeFile(folder + "/Broken_Profile/Broken_Profile.xml");

    VnAdventureGameManager manager;
    manager.GetProfiles().LoadAll();
    ASSERT_EQ(manager.GetProfiles().GetCount(), 2);
    const int iAda = manager.GetProfiles().Find("Ada");
    const int iBo = manager.GetProfiles().Find("Bo");
    ASSERT_GE(iAda, 0);
    ASSERT_GE(iBo, 0);
    manager.ReadOptionsFromProfile(manager.GetProfiles().Get(iAda));
    EXPECT_EQ(manager.GetOptions().GetMouseSensitivity(), 4);
    EXPECT_FLOAT_EQ(manager.GetOptions().GetVolume(0), 0.75f);
    EXPECT_EQ(VnTestReadWholeFile(folder + "/Broken_Profile/Broken_Profile.xml"), broken);
    // The unreadable profile's name stays taken, in any letter case: a new profile of that name is refused and
    // the damaged file is never written over, not even by a save at exit.
    EXPECT_TRUE(manager.GetProfiles().IsNameTaken("Broken"));
    EXPECT_TRUE(manager.GetProfiles().IsNameTaken("bROKEN"));
    EXPECT_FALSE(manager.GetProfiles().IsNameTaken("Brok"));
    EXPECT_FALSE(manager.GetProfiles().Add(VnTestNamedProfile("Broken")));
    manager.GetProfiles().GetDefault().SetEntry("Name", PROFILE_STRING, "Broken", false);
    EXPECT_FALSE(manager.GetProfiles().Save(-1));
    manager.GetProfiles().SaveAll();
    EXPECT_EQ(VnTestReadWholeFile(folder + "/Broken_Profile/Broken_Profile.xml"), broken);

    // The current player stays selected when another one is removed.
    manager.GetProfiles().SetCurrentIndex(1);
    const std::string current = manager.GetProfiles().Get(1).FindEntry("Name", false)->m_value.GetCStr();
    const std::string other = current == "Ada" ? "Bo" : "Ada";
    EXPECT_TRUE(manager.GetProfiles().Delete(other.c_str()));
    EXPECT_EQ(manager.GetProfiles().GetCurrentIndex(), 0);
    EXPECT_EQ(manager.GetProfiles().GetCurrent().FindEntry("Name", false)->m_value, VnString(current.c_str()));
    EXPECT_FALSE(fs::exists(folder + "/" + other + "_Profile"));
    EXPECT_TRUE(fs::exists(folder + "/" + current + "_Profile/" + current + "_Profile.xml"));
    EXPECT_FALSE(manager.GetProfiles().Delete("../.."));
    EXPECT_TRUE(manager.GetProfiles().Delete(current.c_str()));
    EXPECT_EQ(manager.GetProfiles().GetCurrentIndex(), -1);
    EXPECT_TRUE(fs::exists(folder + "/Broken_Profile/Broken_Profile.xml"));
}

// A listed profile whose name would lead out of the profiles folder ("../Escape") leaves the list when deleted, and
// the folder its name points at beside the profiles folder, a player's or not, is left with all in it.
TEST(AdventureGameManager, DeletingAProfileWhoseNameLeavesTheFolderRemovesNothingOnTheDisk)
{
    VnTestUserHome home;
    const std::string outside = home.GameFolder() + "Escape_Profile";
    fs::create_directories(outside);
    std::ofstream(outside + "/Escape_Profile.xml") << "kept";
    fs::create_directories(VnPlayerProfiles::GetFolder());
    VnAdventureGameManager manager;
    ASSERT_TRUE(manager.GetProfiles().Add(VnTestNamedProfile("../Escape")));
    ASSERT_EQ(manager.GetProfiles().GetCount(), 1);
    EXPECT_TRUE(manager.GetProfiles().Delete("../Escape"));
    EXPECT_EQ(manager.GetProfiles().GetCount(), 0);
    EXPECT_EQ(VnTestReadWholeFile(outside + "/Escape_Profile.xml"), "kept");
}

// A readable profile file that is not listed (it names a player listed from his own folder, or no one) is still a
// player's file: its folder's name stays taken, so no new profile of that name is saved over it. The player in
// his own folder keeps his name whichever folder the listing gives first, and saves into his own file.
TEST(AdventureGameManager, AProfileFileThatIsNotListedKeepsItsFolderNameTaken)
{
    for (const bool bCopyFirst : {true, false}) {
        SCOPED_TRACE(bCopyFirst ? "copy made first" : "copy made last");
        VnTestUserHome home;
        const std::string folder = VnPlayerProfiles::GetFolder();
        // A profile file of the folder: the name entry (none when empty) and the mouse sensitivity.
        const auto write = [&folder](const std::string& folderName, const char* pcName, int iSensitivity) {
            const std::string path = folder + "/" + folderName + "_Profile";
            fs::create_directories(path);
            std::ofstream file(path + "/" + folderName + "_Profile.xml");
            file << "<Corvane_Profile>";
            if (*pcName) file << "<Name><Type>STRING</Type><Value>" << pcName << "</Value></Name>";
            file << "<m_uiMouseSensitivity><Type>INT</Type><Value>" << iSensitivity
                 << "</Value></m_uiMouseSensitivity></Corvane_Profile>";
        };
        if (bCopyFirst) write("Copy", "Ada", 1);
        write("Ada", "Ada", 4);
        if (!bCopyFirst) write("Copy", "Ada", 1);
        write("Nameless", "", 3);
        const std::string copyText = VnTestReadWholeFile(folder + "/Copy_Profile/Copy_Profile.xml");
        const std::string namelessText = VnTestReadWholeFile(folder + "/Nameless_Profile/Nameless_Profile.xml");
        ASSERT_FALSE(copyText.empty());
        ASSERT_FALSE(namelessText.empty());

        VnAdventureGameManager manager;
        manager.GetProfiles().LoadAll();
        ASSERT_EQ(manager.GetProfiles().GetCount(), 1);
        ASSERT_EQ(manager.GetProfiles().Find("Ada"), 0);
        EXPECT_EQ(manager.GetProfiles().Get(0).GetIntEntry("m_uiMouseSensitivity", 0), 4);
        for (const char* pcName : {"Copy", "copy", "Nameless"}) {
            EXPECT_TRUE(manager.GetProfiles().IsNameTaken(pcName)) << pcName;
            EXPECT_FALSE(manager.GetProfiles().Add(VnTestNamedProfile(pcName))) << pcName;
        }
        manager.GetProfiles().GetDefault().SetEntry("Name", PROFILE_STRING, "Copy", false);
        EXPECT_FALSE(manager.GetProfiles().Save(-1));
        manager.GetProfiles().SetCurrentIndex(0);
        manager.GetOptions().SetMouseSensitivity(5);
        EXPECT_TRUE(manager.GetProfiles().Save(0));
        manager.GetProfiles().SaveAll();
        EXPECT_EQ(VnTestReadWholeFile(folder + "/Copy_Profile/Copy_Profile.xml"), copyText);
        EXPECT_EQ(VnTestReadWholeFile(folder + "/Nameless_Profile/Nameless_Profile.xml"), namelessText);
        PlayerProfile saved;
        ASSERT_EQ(saved.Load((folder + "/Ada_Profile/Ada_Profile.xml").c_str()), 1);
        EXPECT_EQ(saved.GetIntEntry("m_uiMouseSensitivity", 0), 5);
    }
}

// A profile that cannot be written (a full disk, a file where its folder should be) is not kept: the player is told
// once a run, not at every later save, and a profile that is written tells nothing.
TEST(AdventureGameManager, AProfileThatCannotBeWrittenTellsThePlayerOnceARun)
{
    struct Case
    {
        const char* pcWhat;
        std::function<void(VnTestFileFaults&)> arm;
        const char* pcBlockingFile; // made under the game's folder before the save, or none
        bool bWritten;
    };
    const Case cases[] = {
        {"nothing wrong", [](VnTestFileFaults&) {}, nullptr, true},
        {"a full disk", [](VnTestFileFaults& f) { f.FailWritesAfter(0); }, nullptr, false},
        {"a file named like the profiles folder", [](VnTestFileFaults&) {}, "Profiles", false},
        {"a file named like the profile's folder", [](VnTestFileFaults&) {}, "Profiles/Ria_Profile", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcWhat);
        VnTestUserHome home;
        if (c.pcBlockingFile) {
            const std::string blocking = home.GameFolder() + c.pcBlockingFile;
            fs::create_directories(fs::path(blocking).parent_path());
            std::ofstream(blocking) << "not a folder";
        }
        VnAdventureGameManager manager;
        VnPlayerProfiles& profiles = manager.GetProfiles();
        ASSERT_TRUE(profiles.Add(VnTestNamedProfile("Ria")));
        profiles.SetCurrentIndex(0);
        VnTestFileFaults faults;
        c.arm(faults);
        EXPECT_EQ(profiles.Save(0), c.bWritten);
        VnPlayerNotice notice;
        ASSERT_EQ(profiles.TakeNotice(notice), !c.bWritten);
        if (!c.bWritten) {
            EXPECT_EQ(notice.m_header, "PROGRESS NOT SAVED");
            EXPECT_EQ(notice.m_line1, "Your profile or saved game could not be written to the disk.");
            EXPECT_EQ(notice.m_line2, "Earlier saves are kept; check that the data folder can be written.");
        }
        // The next save of the run fails the same way (or succeeds again): no second notice.
        EXPECT_EQ(profiles.Save(0), c.bWritten);
        EXPECT_FALSE(profiles.TakeNotice(notice));
        EXPECT_EQ(fs::is_regular_file(home.GameFolder() + "Profiles/Ria_Profile/Ria_Profile.xml"), c.bWritten);
    }
}

// A profile folder that is a link may lead out of the profiles folder: it is not read, so its player is not listed.
TEST(AdventureGameManager, AProfileFolderThatIsALinkIsNotRead)
{
    VnTestUserHome home;
    const std::string folder = VnPlayerProfiles::GetFolder();
    const std::string elsewhere = home.GameFolder() + "Elsewhere/Eve_Profile";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere + "/Eve_Profile.xml")
        << "<Corvane_Profile><Name><Type>STRING</Type><Value>Eve</Value></Name></Corvane_Profile>";
    fs::create_directories(folder);
    fs::create_directory_symlink(elsewhere, folder + "/Eve_Profile");
    VnAdventureGameManager manager;
    manager.GetProfiles().LoadAll();
    EXPECT_EQ(manager.GetProfiles().GetCount(), 0);
    EXPECT_EQ(manager.GetProfiles().Find("Eve"), -1);
}

// The folder a game without a profile keeps its saved games in ("Default_Profile", no profile file in it) is no
// player's: the listing skips it without a notice, and a new player may take the name "Default" (and so the folder).
TEST(AdventureGameManager, TheFolderOfAGameWithoutAProfileIsNoUnreadableProfile)
{
    VnTestUserHome home;
    const std::string folder = VnPlayerProfiles::GetFolder();
    fs::create_directories(folder + "/Default_Profile/SavedGames");
    std::ofstream(folder + "/Default_Profile/SavedGames/Episode1.xml") << "<VornicVistaProject/>";
    VnAdventureGameManager manager;
    manager.GetProfiles().LoadAll();
    EXPECT_EQ(manager.GetProfiles().GetCount(), 0);
    VnPlayerNotice notice;
    EXPECT_FALSE(manager.GetProfiles().TakeNotice(notice)) << notice.m_header;
    EXPECT_FALSE(manager.GetProfiles().IsNameTaken("Default"));
    EXPECT_TRUE(manager.GetProfiles().Add(VnTestNamedProfile("Default")));
}

// An act started by its switches plays as the profile "Default": the one on disk when there is one (its options in
// play), a new one otherwise; a "Default" folder whose profile file cannot be read is refused, and left as it is.
// The start drops that profile's saved game of the act's episode, and no other.
TEST(AdventureGameManager, AnActStartedByItsSwitchesPlaysAsTheProfileDefaultFromItsStart)
{
    {
        SCOPED_TRACE("no profile on disk");
        VnTestUserHome home;
        VnAdventureGameManager manager;
        ASSERT_TRUE(manager.UseActStartProfile());
        EXPECT_EQ(manager.GetProfiles().GetCount(), 1);
        EXPECT_EQ(manager.GetProfiles().Find("Default"), 0);
        EXPECT_EQ(manager.GetProfiles().GetCurrentIndex(), 0);
    }
    {
        SCOPED_TRACE("Ada and Default on disk");
        VnTestUserHome home;
        const std::string folder = VnPlayerProfiles::GetFolder();
        {
            VnAdventureGameManager writer;
            ASSERT_TRUE(writer.GetProfiles().Add(VnTestNamedProfile("Ada")));
            ASSERT_TRUE(writer.GetProfiles().Add(VnTestNamedProfile("Default")));
            writer.GetProfiles().SetCurrentIndex(1);
            writer.GetOptions().SetMouseSensitivity(4);
            ASSERT_TRUE(writer.GetProfiles().Save(0));
            ASSERT_TRUE(writer.GetProfiles().Save(1));
        }
        const std::string episode1 = folder + "/Default_Profile/SavedGames/Episode1.xml";
        const std::string episode2 = folder + "/Default_Profile/SavedGames/Episode2.xml";
        const std::string adas = folder + "/Ada_Profile/SavedGames/Episode1.xml";
        for (const std::string& path : {episode1, episode2, adas}) VnTestWriteTextFile(path, "<VornicVistaProject/>");
        VnAdventureGameManager manager;
        ASSERT_TRUE(manager.UseActStartProfile());
        EXPECT_EQ(manager.GetProfiles().GetCount(), 2);
        const int iDefault = manager.GetProfiles().Find("Default");
        ASSERT_GE(iDefault, 0);
        EXPECT_EQ(manager.GetProfiles().GetCurrentIndex(), iDefault);
        EXPECT_EQ(manager.GetOptions().GetMouseSensitivity(), 4);
        manager.GetSavedGames().Discard(1);
        EXPECT_FALSE(fs::exists(episode1));
        EXPECT_TRUE(fs::exists(episode2));
        EXPECT_TRUE(fs::exists(adas));
        manager.GetSavedGames().Discard(3); // none: nothing goes
        EXPECT_TRUE(fs::exists(episode2));
        EXPECT_TRUE(fs::exists(adas));
    }
    {
        SCOPED_TRACE("Default's file damaged");
        VnTestUserHome home;
        const std::string file = VnPlayerProfiles::GetFolder() + "/Default_Profile/Default_Profile.xml";
        VnTestWriteTextFile(file, "<Corvane_Profile><Name>");
        VnAdventureGameManager manager;
        EXPECT_FALSE(manager.UseActStartProfile());
        EXPECT_EQ(manager.GetProfiles().GetCount(), 0);
        EXPECT_EQ(manager.GetProfiles().GetCurrentIndex(), -1);
        EXPECT_EQ(VnTestReadWholeFile(file), "<Corvane_Profile><Name>");
    }
}

// An act the application loaded is learnt at the next frame from its workspace's record in the project manager: the
// record's path must hold "Workspace" and its file's own name the episode and act ("Episode1_Act2"), in any case and
// with either slash; the act then plays. Nothing is learnt from another record, or while the pause menu is open.
TEST(AdventureGameManagerWorkspace, TheActIsLearntFromTheLoadedWorkspacesOwnName)
{
    struct PauseMenu final : VnGameScreenServices
    {
        bool bOpen = false;
        bool IsPauseMenuOpen() override { return bOpen; }
    } screens;
    VnTestUserHome home;
    std::unique_ptr<VnTestStageApplication> app;
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterGameRulesTypes}), 0);
    app->FillCached();
    VnManagerBase* pProjects = app->GetProjectManager();
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_TRUE(pProjects && pGame);
    const struct
    {
        const char* pcRecord;
        bool bPauseMenu;
        int iEpisode, iAct;
    } rows[] = {
        {"Data/Episode_1/Workspace/Episode1_Act2.vvw", false, 1, 2},
        {"DATA\\EPISODE_2\\WORKSPACE\\EPISODE2_ACT1.VVW", false, 2, 1},
        {"Data/Episode_1/Workspace/Act2_3.vvw", false, -1, -1},       // "Episode" in the folder alone
        {"Data/Episode_1/Projects/Episode1_Act3.vvw", false, -1, -1}, // no workspace
        {"Data/Episode_1/Workspace/Episode1_Act2.vvw", true, -1, -1},
    };
    {
        const VnTestInstalled<VnGameScreenServices> installed(screens);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.pcRecord);
            SCOPED_TRACE(row.bPauseMenu);
            pGame->SetEpisodeAct(-1, -1);
            pGame->GetActLife().Reset();
            screens.bOpen = row.bPauseMenu;
            VnNodeRef record(new VnDefNode());
            record->SetName(row.pcRecord);
            ASSERT_EQ(pProjects->AddDefNode(record.Get()), 1);
            pGame->UpdateFrame(1.0f / 60.0f, false);
            pProjects->RemoveDefNode(record.Get());
            EXPECT_EQ(pGame->GetEpisode(), row.iEpisode);
            EXPECT_EQ(pGame->GetAct(), row.iAct);
            EXPECT_STREQ(VnActStateName(pGame->GetActLife().GetState()),
                         VnActStateName(row.iAct == -1 ? VnActState::None : VnActState::Playing));
        }
    }
    pGame->SetEpisodeAct(-1, -1);
    app->ForgetCached();
    VnTestRegistryEnd(app.get());
}

// A provider a test installed is taken out again when the test leaves early: one left installed, gone with the
// test, would be called by every later test of the program.
namespace
{
void InstallThenLeaveEarly()
{
    struct PauseMenu final : VnGameScreenServices
    {
        bool IsPauseMenuOpen() override { return true; }
    } screens;
    const VnTestInstalled<VnGameScreenServices> installed(screens);
    ASSERT_TRUE(VnGameScreenServices::Get().IsPauseMenuOpen());
    FAIL() << "left early";
}
} // namespace

TEST(InstalledScreenServices, AProviderATestInstalledIsTakenOutAlsoWhenTheTestLeavesEarly)
{
    EXPECT_FATAL_FAILURE(InstallThenLeaveEarly(), "left early");
    EXPECT_FALSE(VnGameScreenServices::Has());
    EXPECT_FALSE(VnGameScreenServices::Get().IsPauseMenuOpen());
}

// The options in play are the chosen profile's: saving the profiles at exit writes them into that profile
// alone. Another profile, or every profile while none is chosen yet (quitting from the profile screen), keeps
// the options it was saved with.
TEST(AdventureGameManager, TheOptionsInPlayAreSavedIntoTheChosenProfileAlone)
{
    VnTestUserHome home;
    const std::string folder = VnPlayerProfiles::GetFolder();
    {
        VnAdventureGameManager manager;
        ASSERT_TRUE(manager.GetProfiles().Add(VnTestNamedProfile("Ada")));
        ASSERT_TRUE(manager.GetProfiles().Add(VnTestNamedProfile("Bo")));
        for (int i = 0; i < 2; ++i) {
            manager.GetProfiles().SetCurrentIndex(i);
            manager.GetOptions().SetVolume(0, i == 0 ? 0.3f : 0.8f);
            manager.GetOptions().SetMouseSensitivity(i == 0 ? 1 : 5);
            ASSERT_TRUE(manager.GetProfiles().Save(i));
        }
    }
    auto musicOf = [&folder](const char* pcName) {
        const std::string text = VnTestReadWholeFile(folder + "/" + pcName + "_Profile/" + pcName + "_Profile.xml");
        const size_t at = text.find("<VN_AUDIO_USER_VOL_MUSIC>");
        const size_t value = text.find("<Value>", at);
        return at == std::string::npos || value == std::string::npos ? -1 : std::atoi(text.c_str() + value + 7);
    };
    ASSERT_EQ(musicOf("Ada"), 30);
    ASSERT_EQ(musicOf("Bo"), 80);
    for (const int iChosen : {-1, 0}) {
        SCOPED_TRACE(iChosen == -1 ? "no profile chosen" : "Ada chosen");
        VnAdventureGameManager manager;
        manager.GetProfiles().LoadAll();
        const int iAda = manager.GetProfiles().Find("Ada");
        ASSERT_GE(iAda, 0);
        if (iChosen == 0) {
            manager.GetProfiles().SetCurrentIndex(iAda);
            manager.ReadOptionsFromProfile(manager.GetProfiles().Get(iAda));
            EXPECT_FLOAT_EQ(manager.GetOptions().GetVolume(0), 0.3f);
            manager.GetOptions().SetVolume(0, 0.5f);
        }
        manager.Close(); // the game's close saves every profile
        EXPECT_EQ(musicOf("Ada"), iChosen == 0 ? 50 : 30);
        EXPECT_EQ(musicOf("Bo"), 80);
    }
    VnAdventureGameManager manager;
    manager.GetProfiles().LoadAll();
    manager.ReadOptionsFromProfile(manager.GetProfiles().Get(manager.GetProfiles().Find("Bo")));
    EXPECT_EQ(manager.GetOptions().GetMouseSensitivity(), 5);
}

TEST(AdventureGameManager, OptionsDefaultAndProgressOfTheDefaultProfileIsThree)
{
    VnAdventureGameManager manager;
    manager.GetOptions().SetSubtitleType(0);
    manager.GetOptions().SetVolume(2, 0.2f);
    manager.ReadOptionsFromProfile(PlayerProfile());
    EXPECT_EQ(manager.GetOptions().GetInvertMouseX(), 0);
    EXPECT_EQ(manager.GetOptions().GetInvertMouseY(), 0);
    EXPECT_EQ(manager.GetOptions().GetMouseSensitivity(), 2); // the sensitivity bar's middle step
    EXPECT_EQ(manager.GetOptions().GetTutorialsOn(), 1);
    EXPECT_EQ(manager.GetOptions().GetVolume(2), 1.0f);
    EXPECT_EQ(manager.GetOptions().GetSubtitleType(), 1);
    EXPECT_EQ(manager.GetProfiles().GetEpisodeProgress(-1, 1), 3);
    PlayerProfile profile = VnTestNamedProfile("Cy");
    profile.SetActReached(2, 2);
    ASSERT_TRUE(manager.GetProfiles().Add(profile));
    EXPECT_EQ(manager.GetProfiles().GetEpisodeProgress(0, 2), 2);
    EXPECT_EQ(manager.GetProfiles().GetEpisodeProgress(0, 1), 0);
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

TEST(AdventureGameManager, AChosenActStartsTenFramesLaterAndContinueResumesProgress)
{
    VnTestUserHome home;
    VnAdventureGameManager manager;
    VnTestActLoads actLoads(manager);
    const std::vector<std::pair<int, int>>& loads = actLoads.m_loads;
    manager.RequestEpisodeStart(4, 0); // tile 4 is episode 3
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
    manager.StartEpisodeAct(3, 1); // tile 1 is episode 2
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1], std::make_pair(2, 2));
    EXPECT_EQ(manager.GetProfiles().Get(0).FindEntry("EPISODE_2", false)->m_value, VnString("2"));
    // No act reached yet: act 1.
    ASSERT_TRUE(manager.GetProfiles().Add(VnTestNamedProfile("Eve")));
    manager.GetProfiles().SetCurrentIndex(1);
    manager.StartEpisodeAct(3, 1);
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[2], std::make_pair(2, 1));
    manager.GetProfiles().SetCurrentIndex(0);
    // The selected profile was saved with it.
    EXPECT_TRUE(fs::exists(VnPlayerProfiles::GetFolder() + "/Dee_Profile/Dee_Profile.xml"));
    manager.StartEpisodeAct(0, 7); // no such tile
    EXPECT_EQ(loads.size(), 3u);
}

TEST(AdventureGameManager, TheProfilesSubtitleTypeDecidesHowSpeechSubtitlesLook)
{
    VnTestUserHome home;
    VnAdventureGameManager manager;
    PlayerProfile profile;
    profile.SetIntEntry("GetSubtitleType", 0);
    manager.ReadOptionsFromProfile(profile);
    EXPECT_EQ(VnSubtitleOptions::GetSubtitleType(), 0);
    // Speech subtitles keep their time hidden; other lines show light blue.
    EXPECT_EQ(VnSubtitleOptions::LookOf(1).uiColour, 0x00000000u);
    EXPECT_FALSE(VnSubtitleOptions::LookOf(1).bShown);
    EXPECT_EQ(VnSubtitleOptions::LookOf(0).uiColour, 0xFF3AB7FFu);
    EXPECT_TRUE(VnSubtitleOptions::LookOf(0).bShown);
    profile.SetIntEntry("GetSubtitleType", 1);
    manager.ReadOptionsFromProfile(profile);
    EXPECT_EQ(VnSubtitleOptions::LookOf(1).uiColour, 0xFFFFFFFFu);
    EXPECT_TRUE(VnSubtitleOptions::LookOf(1).bShown);
    // A profile without the entry: subtitles on.
    manager.ReadOptionsFromProfile(PlayerProfile());
    EXPECT_EQ(VnSubtitleOptions::GetSubtitleType(), 1);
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
    for (const char* pcService : {"VnActHost", "VnGameScreenServices", "VnGameScriptServices",
                                  "VnNarrativeDisplayFactory", "VnKrovalSpeechFactory"}) {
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

TEST(AdventureGameManager, ThePlayersDeathShortensTheFoesDelaysAndReloadsAfterFiveSeconds)
{
    VnAdventureGameManager manager;
    // A death also shortens the foes' delays to at most 6 s (pursuit) and 4.5 s (guarding).
    manager.SetReactionDelays(9.0f, 9.0f);
    manager.OnPlayerDeath();
    ASSERT_TRUE(manager.IsDeathTimerRunning());
    EXPECT_EQ(manager.GetPursueDelay(), 6.0f);
    EXPECT_EQ(manager.GetGuardDelay(), 4.5f);
    // Four one-second frames: still waiting; the fifth reaches five seconds and reloads.
    for (int i = 0; i < 4; ++i) manager.UpdateFrame(1.0f, false);
    EXPECT_TRUE(manager.IsDeathTimerRunning());
    manager.UpdateFrame(1.0f, false);
    EXPECT_FALSE(manager.IsDeathTimerRunning());
    // The next death, and one long frame of 6 s: the reload comes at once; a second death meanwhile is one death.
    manager.OnPlayerDeath();
    manager.OnPlayerDeath();
    ASSERT_TRUE(manager.IsDeathTimerRunning());
    manager.UpdateFrame(6.0f, false);
    EXPECT_FALSE(manager.IsDeathTimerRunning());
}

namespace
{
// Each option as read back: mouse X and Y inverted, sensitivity, tutorials, the music, effects and speech
// volumes, subtitles.
struct OptionValues
{
    int iInvertX, iInvertY, iSensitivity, iTutorials;
    float fMusic, fEffects, fSpeech;
    int iSubtitles;
};

void ExpectOptions(const char* pcWhat, const VnGameOptions& options, const OptionValues& want)
{
    SCOPED_TRACE(pcWhat);
    EXPECT_EQ(options.GetInvertMouseX(), want.iInvertX);
    EXPECT_EQ(options.GetInvertMouseY(), want.iInvertY);
    EXPECT_EQ(options.GetMouseSensitivity(), want.iSensitivity);
    EXPECT_EQ(options.GetTutorialsOn(), want.iTutorials);
    EXPECT_EQ(options.GetVolume(VnGameOptions::MUSIC), want.fMusic);
    EXPECT_EQ(options.GetVolume(VnGameOptions::EFFECTS), want.fEffects);
    EXPECT_EQ(options.GetVolume(VnGameOptions::SPEECH), want.fSpeech);
    EXPECT_EQ(options.GetSubtitleType(), want.iSubtitles);
}

} // namespace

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
    ASSERT_NE(manager.GetCreditsJob(), nullptr);
    ASSERT_TRUE(manager.IsCreditsLoadPending());
    // The act's title is asked for alongside, and waits for its package the same way.
    ASSERT_NE(manager.GetTitleJob(), nullptr);
    EXPECT_TRUE(manager.IsTitleLoadPending());
    manager.ShowEndCredits();
    for (size_t i = 0; i < actors.size(); ++i) EXPECT_EQ(actors[i]->GetCutscene(), auiBefore[i]) << i;
    manager.UpdateFrame(0.0f, false);
    ASSERT_FALSE(manager.IsCreditsLoadPending());
    EXPECT_FALSE(manager.IsTitleLoadPending());
    manager.ShowEndCredits();
    for (size_t i = 0; i < actors.size(); ++i)
        EXPECT_EQ(actors[i]->GetCutscene(), static_cast<uint32_t>(ACTOR_CUTSCENE_ACTIVE)) << i;
    // Asked for again and the act left before they are in: both packages go, and nothing waits for them.
    manager.StartTitleLoads();
    ASSERT_TRUE(manager.IsTitleLoadPending() && manager.IsCreditsLoadPending());
    ASSERT_TRUE(manager.GetActLife().End(0));
    EXPECT_EQ(manager.GetTitleJob(), nullptr);
    EXPECT_EQ(manager.GetCreditsJob(), nullptr);
    EXPECT_FALSE(manager.IsTitleLoadPending());
    EXPECT_FALSE(manager.IsCreditsLoadPending());
    for (VnTNodeRef<VnSgActorNode>& actor : actors) manager.RemoveSgNode(actor.Get());
}

// The actors' view of the game: each answer is the game manager's while one exists, and a fixed fallback before
// and after it (no player, dialogue on and ready, no alert, the mouse as it comes at sensitivity 2).
TEST(RulesActorServices, TheGameStateAnswersFromTheGameManagerAndFallsBackWithoutOne)
{
    VnActorGameState& state = VnGetRulesActorGameState();
    const auto expectFallbacks = [&](const char* pcWhen) {
        EXPECT_EQ(state.GetPlayerActor(), nullptr) << pcWhen;
        EXPECT_EQ(state.GetControlledActor(), nullptr) << pcWhen;
        EXPECT_TRUE(state.IsDialogueEnabled()) << pcWhen;
        EXPECT_EQ(state.GetDialogueCooldown(), 0.0f) << pcWhen;
        EXPECT_EQ(state.GetHighestAlertLevel(), 0) << pcWhen;
        EXPECT_FALSE(state.IsMouseXInverted()) << pcWhen;
        EXPECT_FALSE(state.IsMouseYInverted()) << pcWhen;
        EXPECT_EQ(state.GetMouseSensitivity(), 2) << pcWhen;
        EXPECT_FALSE(state.IsReturningToMenus()) << pcWhen;
    };
    ASSERT_EQ(VnAdventureGameManager::GetInstance(), nullptr);
    expectFallbacks("before");
    {
        VnAdventureGameManager manager;
        state.SetDialogueEnabled(false);
        state.SetDialogueCooldown(1.5f);
        EXPECT_FALSE(manager.IsDialogueEnabled());
        EXPECT_EQ(manager.GetDialogueCooldown(), 1.5f);
        EXPECT_FALSE(state.IsDialogueEnabled());
        EXPECT_EQ(state.GetDialogueCooldown(), 1.5f);
        manager.GetOptions().SetInvertMouseX(0);
        manager.GetOptions().SetInvertMouseY(1);
        manager.GetOptions().SetMouseSensitivity(7);
        EXPECT_FALSE(state.IsMouseXInverted());
        EXPECT_TRUE(state.IsMouseYInverted());
        manager.GetOptions().SetInvertMouseX(1);
        manager.GetOptions().SetInvertMouseY(0);
        EXPECT_TRUE(state.IsMouseXInverted());
        EXPECT_FALSE(state.IsMouseYInverted());
        EXPECT_EQ(state.GetMouseSensitivity(), 7);
        // The controlled actor is the manager's own; a node that is no actor is none.
        VnTNodeRef<VnSgActorNode> guard(new VnSgActorNode());
        VnTNodeRef<VnSgNode> prop(new VnSgNode());
        state.SetControlledActor(guard.Get());
        EXPECT_EQ(manager.GetControlledActor(), guard.Get());
        EXPECT_EQ(state.GetControlledActor(), guard.Get());
        state.SetControlledActor(prop.Get());
        EXPECT_EQ(manager.GetControlledActor(), nullptr);
        EXPECT_NE(dynamic_cast<VnAdventureGame_ActorObjectives*>(state.CreateObjectives().get()), nullptr);
        // A death reaches the act's life: the five-second timer runs.
        state.OnPlayerDeath();
        EXPECT_TRUE(manager.IsDeathTimerRunning());
    }
    expectFallbacks("after");
    state.SetDialogueCooldown(3.0f); // told to nobody
    EXPECT_EQ(state.GetDialogueCooldown(), 0.0f);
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
