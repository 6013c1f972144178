/*
 * Exercises the player profile, a tree of typed text entries, from single entries up to the
 * progress report built from it. The first tests set, replace and remove entries in memory, then
 * record acts and collectables, which are stored as sub-entries of an episode or of the
 * "Collectables" list. The next ones write profiles to a temporary folder and load them back,
 * including damaged files, which must leave both the loading profile and the saved file as they
 * were. The last one fills a profile by the same recording calls and checks the report body and
 * the request wrapped around it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "game/rules/PlayerProfile.h"
#include "game/rules/VnProgressReport.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace
{
std::string Value(const PlayerProfile& profile, const char* pcKey)
{
    const ProfileEntry* p = profile.FindEntry(pcKey, true);
    return p ? p->m_value.GetCStr() : "<none>";
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the text is
// on disk before a test loads it. Binary mode keeps each byte as given, with no line-end
// translation.
void WriteProfileText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

TEST(PlayerProfile, SetEntryValidatesNumbersAndTypes)
{
    PlayerProfile profile;
    // Text that holds no number is refused with 0 and no entry is made, so "A" is free for the
    // valid value below.
    EXPECT_EQ(profile.SetEntry("A", PROFILE_INT, "abc", false), 0);
    EXPECT_EQ(profile.FindEntry("A", false), nullptr);
    EXPECT_EQ(profile.SetEntry("A", PROFILE_INT, "0", false), 1);
    // An empty value is accepted for a number, unlike text that cannot be read as one.
    EXPECT_EQ(profile.SetEntry("B", PROFILE_INT, "", false), 1);
    EXPECT_EQ(profile.SetEntry("C", PROFILE_FLOAT, "x1", false), 0);
    EXPECT_EQ(profile.SetEntry("C", PROFILE_FLOAT, "1.5", false), 1);
    // 7 is not one of the type constants used here; the entry is still taken, and stored as a
    // string.
    EXPECT_EQ(profile.SetEntry("D", 7, "text", false), 1);
    EXPECT_EQ(profile.FindEntry("D", false)->m_iType, PROFILE_STRING);
    // Replace removes the old entry first: one "A" remains, now last.
    EXPECT_EQ(profile.SetEntry("A", PROFILE_INT, "5", true), 1);
    // The refused "C" left nothing behind, so the four are A, B, C and D, each once.
    ASSERT_EQ(profile.GetEntries().size(), 4u);
    EXPECT_STREQ(profile.GetEntries()[3]->m_key.GetCStr(), "A");
    EXPECT_EQ(Value(profile, "A"), "5");
}

// A number other than the plain "0" must read as a non-zero number: a zero written another way is refused, the
// profile left as it was.
TEST(PlayerProfile, ANumberReadingAsZeroIsTakenOnlyWhenWrittenAsZero)
{
    const struct
    {
        // iStored serves twice: as the result expected from SetEntry and as the number of entries
        // afterwards, since each case starts with an empty profile. "01" passes because it reads
        // as 1, "0abc" fails because it reads as 0, and a string "00" is not checked as a number.
        int32_t iType;
        const char* pcValue;
        int iStored;
    } cases[] = {{PROFILE_INT, "0", 1},     {PROFILE_INT, "00", 0},      {PROFILE_INT, "-0", 0},
                 {PROFILE_INT, "0abc", 0},  {PROFILE_INT, "-1", 1},      {PROFILE_INT, "01", 1},
                 {PROFILE_FLOAT, "0", 1},   {PROFILE_FLOAT, "0.0", 0},   {PROFILE_FLOAT, "-0.0", 0},
                 {PROFILE_FLOAT, "0.5", 1}, {PROFILE_FLOAT, "-0.25", 1}, {PROFILE_STRING, "00", 1}};
    for (const auto& c : cases) {
        PlayerProfile profile;
        EXPECT_EQ(profile.SetEntry("N", c.iType, c.pcValue, false), c.iStored) << c.iType << " " << c.pcValue;
        EXPECT_EQ(profile.GetEntries().size(), static_cast<size_t>(c.iStored)) << c.iType << " " << c.pcValue;
    }
}

TEST(PlayerProfile, RemovalMovesTheLastEntryIntoThePlace)
{
    PlayerProfile profile;
    profile.SetEntry("First", PROFILE_STRING, "1", false);
    profile.SetEntry("Second", PROFILE_STRING, "2", false);
    profile.SetEntry("Third", PROFILE_STRING, "3", false);
    // Removing slot 0 of First, Second, Third puts Third into slot 0 and leaves Second in slot 1.
    // Entry order therefore does not survive a removal, and an index held across one may point at
    // another entry.
    EXPECT_EQ(profile.RemoveEntry("First"), 1);
    EXPECT_EQ(profile.RemoveEntry("Missing"), 0);
    ASSERT_EQ(profile.GetEntries().size(), 2u);
    EXPECT_STREQ(profile.GetEntries()[0]->m_key.GetCStr(), "Third");
    EXPECT_STREQ(profile.GetEntries()[1]->m_key.GetCStr(), "Second");
}

TEST(PlayerProfile, ActProgressAndActTimesAreRecorded)
{
    PlayerProfile profile;
    // The arguments are the episode, then the act: episode 1 now stands at act 2, with a time of 0
    // for that act.
    profile.SetActReached(1, 2);
    EXPECT_EQ(Value(profile, "EPISODE_1"), "2");
    EXPECT_EQ(Value(profile, "ACT_2_TIME"), "0");
    // A lower act does not take the episode's value back from 2, but it still gets its own time
    // entry.
    profile.SetActReached(1, 1);
    EXPECT_EQ(Value(profile, "EPISODE_1"), "2");
    EXPECT_EQ(Value(profile, "ACT_1_TIME"), "0");
    profile.SetActReached(1, 2); // reached again: no second ACT_2_TIME
    EXPECT_EQ(profile.FindEntry("EPISODE_1", false)->m_subEntries.size(), 2u);

    float fTimer = 75.9f;
    // Here the act comes first and the episode second, the reverse of SetActReached. The time is
    // cut to whole seconds (75.9 gives 75) and the timer, passed by reference, is set back to 0,
    // so it must be filled again before the next call.
    profile.RecordActTime(2, 1, true, fTimer);
    EXPECT_EQ(fTimer, 0.0f);
    EXPECT_EQ(Value(profile, "ACT_2_TIME"), "75");
    EXPECT_EQ(Value(profile, "ACT_2"), "75");
    fTimer = 30.2f;
    // The second run replaces ACT_2_TIME with 30, while the completion entry ACT_2 stays at 75
    // from the first run.
    profile.RecordActTime(2, 1, true, fTimer);
    EXPECT_EQ(Value(profile, "ACT_2_TIME"), "30");
    EXPECT_EQ(Value(profile, "ACT_2"), "75");
    // ACT_2_TIME, ACT_1_TIME and the one ACT_2: the act completed again adds no second completion.
    EXPECT_EQ(profile.FindEntry("EPISODE_1", false)->m_subEntries.size(), 3u);
    // The counter stands at 2 after two completed recordings, although the second added no
    // sub-entry.
    EXPECT_EQ(profile.GetCounter(), 2u);

    // An episode not yet in the profile gets its entry with the act's time.
    fTimer = 12.0f;
    profile.RecordActTime(3, 2, false, fTimer);
    EXPECT_EQ(Value(profile, "EPISODE_2"), "3");
    EXPECT_EQ(profile.FindEntry("EPISODE_2", false)->FindSubEntry("ACT_3_TIME", false)->m_value, VnString("12"));
    // The act was recorded as not completed, so only its time exists and there is no ACT_3.
    EXPECT_EQ(profile.FindEntry("EPISODE_2", false)->FindSubEntry("ACT_3", false), nullptr);
    // Completed, an act of an episode not yet in the profile records its completion time as well.
    fTimer = 48.6f;
    profile.RecordActTime(1, 3, true, fTimer);
    EXPECT_EQ(Value(profile, "EPISODE_3"), "1");
    const ProfileEntry* pCompleted = profile.FindEntry("EPISODE_3", false)->FindSubEntry("ACT_1", false);
    ASSERT_NE(pCompleted, nullptr);
    EXPECT_EQ(pCompleted->m_value, VnString("48"));
}

TEST(PlayerProfile, ACollectableIsRecordedOnce)
{
    PlayerProfile profile;
    int iHad = -1;
    EXPECT_EQ(profile.RecordCollectable("GEM_01", "Ruins_Gem", 42.7f, &iHad), 1);
    EXPECT_EQ(iHad, 0);
    // The second find returns 0 and reports through iHad that the item was already there; its time
    // of 50 is dropped, as the 42 checked below shows.
    EXPECT_EQ(profile.RecordCollectable("GEM_01", "Ruins_Gem", 50.0f, &iHad), 0);
    EXPECT_EQ(iHad, 1);
    // An empty name is stored as "NoName", and the out-pointer may be null when the caller does
    // not need the answer.
    EXPECT_EQ(profile.RecordCollectable("GEM_02", "", 1.0f, nullptr), 1);
    const ProfileEntry* pList = profile.FindEntry("Collectables", false);
    ASSERT_NE(pList, nullptr);
    ASSERT_EQ(pList->m_subEntries.size(), 2u);
    const ProfileEntry& first = *pList->m_subEntries[0];
    // The sub-entries are read by position: the name, a "False" value, then the time in whole
    // seconds.
    ASSERT_EQ(first.m_subEntries.size(), 3u);
    EXPECT_STREQ(first.m_subEntries[0]->m_value.GetCStr(), "Ruins_Gem");
    EXPECT_STREQ(first.m_subEntries[1]->m_value.GetCStr(), "False");
    EXPECT_STREQ(first.m_subEntries[2]->m_value.GetCStr(), "42");
    EXPECT_STREQ(pList->m_subEntries[1]->m_subEntries[0]->m_value.GetCStr(), "NoName");
}

TEST(PlayerProfile, SavedProfilesLoadBackWithTheSameTree)
{
    VnTestTempFolder folder("vn_profile");
    PlayerProfile profile;
    // The name holds characters that XML reserves, so it only comes back intact if the writer
    // escapes them and the reader undoes it. The file name carries the same characters unescaped.
    profile.SetEntry("Name", PROFILE_STRING, "Ada & <Co>", false);
    profile.SetActReached(1, 2);
    profile.SetEntry("Ratio", PROFILE_FLOAT, "0.5", false);
    ASSERT_EQ(profile.Save((folder.Path() + "/").c_str()), 1);
    const std::string path = folder.P("Ada & <Co>_Profile.xml");
    const std::string text = VnTestReadWholeFile(path);
    EXPECT_NE(text.find("<Corvane_Profile>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Type>INT</Type>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Type>STRING</Type>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Type>FLOAT</Type>"), std::string::npos) << text;

    PlayerProfile loaded;
    ASSERT_EQ(loaded.Load(path.c_str()), 1);
    // Three at the top level: Name, EPISODE_1 and Ratio. ACT_2_TIME comes back beneath its episode
    // and is not counted.
    ASSERT_EQ(loaded.GetEntries().size(), 3u);
    EXPECT_EQ(Value(loaded, "Name"), "Ada & <Co>");
    EXPECT_EQ(loaded.FindEntry("Ratio", false)->m_iType, PROFILE_FLOAT);
    EXPECT_EQ(loaded.FindEntry("EPISODE_1", false)->m_iType, PROFILE_INT);
    EXPECT_EQ(Value(loaded, "ACT_2_TIME"), "0");
    // Loading again appends: the top level doubles.
    ASSERT_EQ(loaded.Load(path.c_str()), 1);
    EXPECT_EQ(loaded.GetEntries().size(), 6u);
}

TEST(PlayerProfile, BadNamesAndDamagedFilesAreRefusedAndTheOldFileKept)
{
    VnTestTempFolder folder("vn_profile");
    const std::string base = folder.Path() + "/";
    // The name becomes part of the file name, so path separators, a colon, a leading dot, control
    // characters and an empty name must each make Save return 0.
    const char* apcBad[] = {"../evil", "a/b", "a\\b", ".hidden", "", "tab\tname", "del\x7Fname", "c:d"};
    for (const char* pc : apcBad) {
        PlayerProfile profile;
        profile.SetEntry("Name", PROFILE_STRING, pc, false);
        EXPECT_EQ(profile.Save(base.c_str()), 0) << pc;
    }
    PlayerProfile unnamed;
    EXPECT_EQ(unnamed.Save(base.c_str()), 0);
    // 64 characters is the longest name accepted; 65 is refused below.
    EXPECT_TRUE(VnIsUsableProfileName(std::string(64, 'n').c_str()));
    // A space (the lowest printable character), a dot after the first letter, and the last printable one.
    for (const char* pc : {"Ada Lovelace", "x.y", "~", "a\x20"}) EXPECT_TRUE(VnIsUsableProfileName(pc)) << pc;
    // 0x1F is the code just below the space, so this pins the lower edge of the accepted range.
    EXPECT_FALSE(VnIsUsableProfileName("a\x1F"));
    EXPECT_FALSE(VnIsUsableProfileName(nullptr));
    EXPECT_FALSE(VnIsUsableProfileName(std::string(65, 'n').c_str()));

    PlayerProfile good;
    good.SetEntry("Name", PROFILE_STRING, "Kim", false);
    ASSERT_EQ(good.Save(base.c_str()), 1);
    const std::string path = folder.P("Kim_Profile.xml");
    const std::string original = VnTestReadWholeFile(path);

    // Damaged copies: truncated, an entry without its type and value, a sub-entry without its value (read past,
    // the next save would drop it for good), not XML.
    const std::string damaged[] = {
        original.substr(0, original.size() / 2), "<Corvane_Profile><Name><Type>STRING</Type></Name></Corvane_Profile>",
        "<Corvane_Profile><Name><Type>STRING</Type><Value>Kim</Value><Part><Type>INT</Type></Part></Name>"
        "</Corvane_Profile>",
        "\x01garbage"};
    for (const std::string& text : damaged) {
        const std::string copy = folder.P("damaged.xml");
        WriteProfileText(copy, text);
        PlayerProfile target;
        // An entry present before the load shows that a refused file adds nothing, not even the
        // parts read before the damage, and removes nothing.
        target.SetEntry("Kept", PROFILE_STRING, "yes", false);
        EXPECT_EQ(target.Load(copy.c_str()), 0) << text;
        ASSERT_EQ(target.GetEntries().size(), 1u) << text;
    }
    EXPECT_EQ(VnTestReadWholeFile(path), original);
}

TEST(PlayerProfile, AnEntryWhoseNameCannotBeWrittenBackIsRefusedSoTheProfileStillSaves)
{
    // The reader takes a tag without a name (closed by any end tag); the writer cannot give one back, so a
    // profile holding such a key failed every save after it was loaded.
    VnTestTempFolder folder("vn_profile");
    const struct
    {
        const char* pcWhat;
        const char* pcText;
        size_t uiEntries; // top-level entries when loaded into the profile holding "Name"
    } cases[] = {
        {"a well-formed profile", // the same entries with their names: read and written back
         "<Corvane_Profile><Name><Type>STRING</Type><Value>Kim</Value></Name>"
         "<Ratio><Type>FLOAT</Type><Value>0.5</Value><Part><Type>INT</Type><Value>3</Value></Part></Ratio>"
         "</Corvane_Profile>",
         3},
        {"an entry without a name",
         "<Corvane_Profile><Name><Type>STRING</Type><Value>Kim</Value></Name>"
         "<><Type>FLOAT</Type><Value>0.5</Value></Ratio></Corvane_Profile>",
         1},
        {"a sub-entry without a name",
         "<Corvane_Profile><Name><Type>STRING</Type><Value>Kim</Value></Name>"
         "<Ratio><Type>FLOAT</Type><Value>0.5</Value><><Type>INT</Type><Value>3</Value></></Ratio>"
         "</Corvane_Profile>",
         1},
    };
    for (const auto& c : cases) {
        const std::string path = folder.P("input.xml");
        WriteProfileText(path, c.pcText);
        PlayerProfile profile;
        // Set before the load, this "Name" comes ahead of the file's "Kim", so lookups find "Fuzz"
        // and the save goes to Fuzz_Profile.xml. It also accounts for the counts: 1 is this entry
        // alone, 3 is this one plus the file's Name and Ratio.
        profile.SetEntry("Name", PROFILE_STRING, "Fuzz", false);
        // A count of 1 means that nothing was taken from the file, so the load must have returned
        // 0.
        EXPECT_EQ(profile.Load(path.c_str()), c.uiEntries == 1 ? 0 : 1) << c.pcWhat;
        ASSERT_EQ(profile.GetEntries().size(), c.uiEntries) << c.pcWhat;
        EXPECT_EQ(Value(profile, "Name"), "Fuzz") << c.pcWhat;
        // Whatever was taken, the profile saves and loads back.
        ASSERT_EQ(profile.Save((folder.Path() + "/").c_str()), 1) << c.pcWhat;
        // A fresh profile is needed because loading appends; loading into the old one would add to
        // its entries.
        PlayerProfile again;
        ASSERT_EQ(again.Load(folder.P("Fuzz_Profile.xml").c_str()), 1) << c.pcWhat;
        EXPECT_EQ(again.GetEntries().size(), c.uiEntries) << c.pcWhat;
    }
}

TEST(ProgressReport, TheBodyListsEpisodesInTheServicesOrder)
{
    PlayerProfile profile;
    profile.SetEntry("Name", PROFILE_STRING, "Ada", false);
    profile.SetActReached(1, 2); // EPISODE_1 = 2
    float fTimer = 100.0f;
    profile.RecordActTime(1, 1, true, fTimer);
    // The call before set the timer to 0, so each recording needs its own value.
    fTimer = 50.0f;
    profile.RecordActTime(2, 1, false, fTimer);
    // Episode 3 complete: its value 3 and an act-3 time give 100 percent.
    fTimer = 7.0f;
    profile.RecordActTime(3, 3, true, fTimer);
    profile.RecordCollectable("A", "x", 0.0f, nullptr);
    profile.RecordCollectable("B", "x", 33.0f, nullptr);
    profile.RecordCollectable("C", "x", 5.0f, nullptr);
    // "C" loses its time: it then reports 1.
    ProfileEntry* pList = profile.FindEntry("Collectables", false);
    // Slot 2 is "C", the third one recorded.
    pList->m_subEntries[2]->RemoveSubEntry("Time");

    // The ids are given in another order than they were recorded, and the values follow the ids: B
    // 33, A 0, C 1. "Missing" gives 0, the same as A, which was found at time 0.
    const std::string body = VnBuildProgressReportBody(profile, {"B", "A", "C", "Missing"}, "");
    // Order 2, 1, 4, 3.
    EXPECT_NE(body.find("\t\"EpisodePercentComplete\": [ \"0\", \"50\", \"0\", \"100\" ],\r\n"), std::string::npos)
        << body;
    EXPECT_NE(body.find("\t\"EpisodePlayTime\": [ \"0\", \"150\", \"0\", \"7\" ],\r\n"), std::string::npos) << body;
    // Three acts for each episode, in the order 2, 1, 4, 3: episode 1 fills places 4 to 6 with
    // 100, 50, 0, and episode 3 ends the list with its act 3 at 7.
    EXPECT_NE(body.find("\t\"ActCompletionTime\": [ \"0\", \"0\", \"0\", \"100\", \"50\", \"0\", \"0\", \"0\", \"0\", "
                        "\"0\", \"0\", \"7\" ],\r\n"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("\t\"Collectibles\": [ \"33\", \"0\", \"1\", \"0\", \"0\""), std::string::npos) << body;
    EXPECT_EQ(body.substr(0, 3), "{\r\n");
    EXPECT_EQ(body.substr(body.size() - 5), "}\r\n\r\n");
    size_t uiPlaces = 0;
    const size_t uiStart = body.find("\"Collectibles\"");
    // Counts quotes from the key to the end of the body: 2 around the key and 2 around each of 50
    // values make 102. Four ids were passed, so the rest of the list is padding, and no quoted
    // text may follow it.
    for (size_t i = uiStart; i < body.size(); ++i) uiPlaces += body[i] == '"' ? 1 : 0;
    EXPECT_EQ(uiPlaces, 2u + 2u * 50u);

    const std::string request = VnBuildProgressReportRequest("example.org", body);
    // The length covers the whole body, its closing line ends included, and the blank line after
    // it ends the headers.
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // Searching backwards from position 0 can only match at the start, so this tests how the
    // request begins.
    EXPECT_EQ(request.rfind("POST /corvane/brel/api/game/create HTTP/1.1\r\nHost: example.org:80\r\n", 0), 0u);
    EXPECT_NE(request.find(length), std::string::npos);
    EXPECT_EQ(request.substr(request.size() - body.size()), body);
    // Without a host nothing is sent.
    EXPECT_EQ(VnPostProgressReport("", profile, {}, ""), 0);
}
