// The game manager's profiles: saved, loaded and deleted inside the profile folder, names leaving the
// folder, unlisted files, profiles that cannot be written, links, and the options kept in them.
#include "tests/game/rules/game_manager_fixture.h"

TEST(AdventureGameManager, LearningTheActRecordsItInTheProfileAndPlayTimeRuns)
{
    VnTestUserHome home;
    VnAdventureGameManager manager;
    EXPECT_EQ(VnAdventureGameManager::GetInstance(), &manager);
    manager.UpdateFrame(1.0f, false);
    EXPECT_EQ(manager.GetPlayTime(), 0.0f); // no act known yet
    // The act's level loads and its load ends with it: the act is learnt from the load.
    manager.GetActLife().LevelLoadStarted(1, 2);
    manager.GetActLife().LevelLoadEnded(true);
    EXPECT_EQ(manager.GetEpisode(), 1);
    EXPECT_EQ(manager.GetAct(), 2);
    EXPECT_STREQ(manager.GetSaveCheckpointPath().GetCStr(), "C:/e1_a2_Temp.xml");
    EXPECT_EQ(manager.GetProfiles().GetDefault().FindEntry("EPISODE_1", false)->m_value, VnString("2"));
    manager.SetDialogueCooldown(1.0f);
    manager.UpdateFrame(0.5f, false);
    manager.UpdateFrame(0.25f, true);
    EXPECT_EQ(manager.GetPlayTime(), 0.5f);
    // The dialogue cool-down runs on every frame's time, paused or not, and stops at 0.
    EXPECT_EQ(manager.GetDialogueCooldown(), 0.25f);
    manager.UpdateFrame(1.0f, false);
    EXPECT_EQ(manager.GetDialogueCooldown(), 0.0f);
    // A load that ends without its level leaves no act, and no play time runs.
    manager.GetActLife().LevelLoadStarted(3, 1);
    manager.GetActLife().LevelLoadEnded(false);
    EXPECT_EQ(manager.GetEpisode(), -1);
    EXPECT_EQ(manager.GetAct(), -1);
    manager.UpdateFrame(1.0f, false);
    EXPECT_EQ(manager.GetPlayTime(), 1.5f); // 0.5 s and 1 s played, the paused 0.25 s not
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
