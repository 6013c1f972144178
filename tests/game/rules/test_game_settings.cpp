#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "game/rules/VnExitLink.h"
#include "game/rules/VnGameDocuments.h"
#include "game/rules/VnGameSettings.h"
#include "game/rules/VnGameSwitches.h"
#include "tests/support/engine/VnTestSettingsTarget.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
using FakeTarget = VnTestSettingsTarget;

void WriteSettings(const std::string& path, const std::string& body)
{
    std::ofstream(path, std::ios::binary) << "<Corvane_Settings>" << body << "</Corvane_Settings>\n";
}

bool Holds(const std::string& text, const std::string& element, const char* pcValue)
{
    return text.find("<" + element + ">" + pcValue + "</" + element + ">") != std::string::npos;
}
} // namespace

TEST(GameSettings, FirstStartChoosesSizeAndQualityForTheMachine)
{
    struct Case
    {
        int iAspect;
        uint32_t uiShaderModel;
        uint32_t uiWidth, uiHeight, uiQuality;
        bool bFirstStart;
    };
    const Case cases[] = {{1, 3, 1280, 720, 1, true}, {2, 2, 800, 600, 0, false}};
    for (const Case& c : cases) {
        VnTestUserHome home;
        FakeTarget target;
        target.m_iAspect = c.iAspect;
        target.m_uiShaderModel = c.uiShaderModel;
        VnGameSettings settings;
        settings.Load(VnGetSettingsPath(), target);
        EXPECT_EQ(settings.m_uiWidth, c.uiWidth);
        EXPECT_EQ(settings.m_uiHeight, c.uiHeight);
        EXPECT_EQ(target.m_uiApplied, c.uiQuality);
        EXPECT_EQ(settings.m_bFirstStart, c.bFirstStart);
        // Written at once, in the user's data folder, without the optional elements.
        const std::string text = VnTestReadWholeFile(home.GameFolder() + "settings.xml");
        EXPECT_TRUE(Holds(text, "m_uiWidth", std::to_string(c.uiWidth).c_str())) << text;
        EXPECT_EQ(text.find("LevelOfDetailSetting"), std::string::npos) << text;
    }
}

TEST(GameSettings, StoredValuesAreReadClampedAndRewrittenWhole)
{
    struct Case
    {
        const char* pcBody;
        uint32_t uiWidth, uiHeight;
        const char* pcLod;     // rewritten value, or null when not written
        const char* pcTexture; // the same
    };
    const Case cases[] = {
        // The height follows from the width when it is missing.
        {"<m_uiWidth>1024</m_uiWidth>", 1024, 768, nullptr, nullptr},
        // Without a width the screen's shape decides, whatever the height said.
        {"<m_uiHeight>900</m_uiHeight>", 800, 600, nullptr, nullptr},
        {"<m_uiWidth>1600</m_uiWidth><m_uiHeight>900</m_uiHeight><LevelOfDetailSetting>7</LevelOfDetailSetting>"
         "<TextureSize>-2</TextureSize>",
         1600, 900, "3", "0"},
        // Below the lowest level: 0; a level within the range is kept.
        {"<m_uiWidth>1280</m_uiWidth><m_uiHeight>720</m_uiHeight><LevelOfDetailSetting>-5</LevelOfDetailSetting>"
         "<TextureSize>2</TextureSize>",
         1280, 720, "0", "2"},
        // The texture-size level's upper end: 3 is kept, above it becomes 3.
        {"<m_uiWidth>1280</m_uiWidth><m_uiHeight>720</m_uiHeight><TextureSize>3</TextureSize>", 1280, 720, nullptr,
         "3"},
        {"<m_uiWidth>1280</m_uiWidth><m_uiHeight>720</m_uiHeight><TextureSize>9</TextureSize>", 1280, 720, nullptr,
         "3"},
        // A size no display has: the screen's default.
        {"<m_uiWidth>0</m_uiWidth><m_uiHeight>0</m_uiHeight>", 800, 600, nullptr, nullptr},
        {"<m_uiWidth>99999</m_uiWidth><m_uiHeight>720</m_uiHeight>", 800, 600, nullptr, nullptr},
        // The limits: 64 to 16384 each way.
        {"<m_uiWidth>64</m_uiWidth><m_uiHeight>64</m_uiHeight>", 64, 64, nullptr, nullptr},
        {"<m_uiWidth>64</m_uiWidth><m_uiHeight>63</m_uiHeight>", 800, 600, nullptr, nullptr},
        {"<m_uiWidth>16384</m_uiWidth><m_uiHeight>16384</m_uiHeight>", 16384, 16384, nullptr, nullptr},
        {"<m_uiWidth>16385</m_uiWidth><m_uiHeight>720</m_uiHeight>", 800, 600, nullptr, nullptr},
        // A newer version's extra elements are ignored; its known ones are kept.
        {"<m_uiWidth>1920</m_uiWidth><m_uiHeight>1080</m_uiHeight><HdrMode>2</HdrMode>", 1920, 1080, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        VnTestUserHome home;
        ASSERT_TRUE(VnMakeGameFolders(home.GameFolder()));
        const std::string path = VnGetSettingsPath();
        WriteSettings(path, c.pcBody);
        FakeTarget target;
        target.m_iAspect = 2;
        VnGameSettings settings;
        settings.Load(path, target);
        EXPECT_EQ(settings.m_uiWidth, c.uiWidth) << c.pcBody;
        EXPECT_EQ(settings.m_uiHeight, c.uiHeight) << c.pcBody;
        EXPECT_FALSE(settings.m_bFirstStart);
        const std::string text = VnTestReadWholeFile(path);
        EXPECT_TRUE(Holds(text, "m_uiHeight", std::to_string(c.uiHeight).c_str())) << text;
        if (c.pcLod) {
            EXPECT_TRUE(Holds(text, "LevelOfDetailSetting", c.pcLod)) << text;
        } else {
            EXPECT_EQ(text.find("LevelOfDetailSetting"), std::string::npos) << text;
        }
        if (c.pcTexture) {
            EXPECT_TRUE(Holds(text, "TextureSize", c.pcTexture)) << text;
        }
        EXPECT_EQ(text.find("HdrMode"), std::string::npos);
    }
}

TEST(GameSettings, ADamagedDocumentGivesTheDefaultsWithoutAFirstStart)
{
    VnTestUserHome home;
    ASSERT_TRUE(VnMakeGameFolders(home.GameFolder()));
    const std::string path = VnGetSettingsPath();
    std::ofstream(path, std::ios::binary) << "<Corvane_Settings><m_uiWidth>10";
    FakeTarget target;
    VnGameSettings settings;
    VnTestLogCapture log;
    settings.Load(path, target);
    EXPECT_EQ(settings.m_uiWidth, 1280u);
    EXPECT_EQ(settings.m_uiHeight, 720u);
    EXPECT_EQ(target.m_uiApplied, 1u);
    EXPECT_FALSE(settings.m_bFirstStart);
    EXPECT_TRUE(Holds(VnTestReadWholeFile(path), "m_uiWidth", "1280"));
    // The player is told, and the damaged file is kept byte for byte beside the new one.
    EXPECT_EQ(VnTestReadWholeFile(path + ".damaged"), "<Corvane_Settings><m_uiWidth>10");
    EXPECT_TRUE(log.Contains("could not be read; the default settings are used and the damaged file is kept"))
        << log.GetText();
    // The notice names the kept file as the player finds it beside the settings, without its folder.
    EXPECT_EQ(settings.m_damagedNotice, "The damaged file is kept beside it as \"settings.xml.damaged\".");
}

TEST(GameSettings, ANegativeStoredQualityIsHeldAtTheLowest)
{
    // The stored quality, then the one applied (the machine allows 0 to 3).
    const std::pair<const char*, uint32_t> cases[] = {{"-2", 0u}, {"2", 2u}};
    for (const auto& [pcStored, uiApplied] : cases) {
        VnTestUserHome home;
        ASSERT_TRUE(VnMakeGameFolders(home.GameFolder()));
        const std::string path = VnGetSettingsPath();
        const std::string body = std::string("<m_uiWidth>1280</m_uiWidth><m_uiHeight>720</m_uiHeight>") +
                                 "<m_uiGraphicsQuality>" + pcStored + "</m_uiGraphicsQuality>";
        WriteSettings(path, body);
        FakeTarget target;
        VnGameSettings settings;
        settings.Load(path, target);
        EXPECT_EQ(target.m_uiApplied, uiApplied) << pcStored;
    }
}

// A stored document without a quality applies the machine's own: medium (1) from shader model 3 up, low (0) below;
// the quality selected is written back.
TEST(GameSettings, WithoutAStoredQualityTheShaderModelChoosesIt)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{2u, 0u}, {3u, 1u}, {4u, 1u}};
    for (const auto& [uiShaderModel, uiQuality] : cases) {
        SCOPED_TRACE(uiShaderModel);
        VnTestUserHome home;
        ASSERT_TRUE(VnMakeGameFolders(home.GameFolder()));
        const std::string path = VnGetSettingsPath();
        WriteSettings(path, "<m_uiWidth>1280</m_uiWidth><m_uiHeight>720</m_uiHeight>");
        FakeTarget target;
        target.m_uiShaderModel = uiShaderModel;
        VnGameSettings settings;
        settings.Load(path, target);
        EXPECT_EQ(target.m_uiApplied, uiQuality);
        EXPECT_EQ(target.m_uiSelected, uiQuality);
        EXPECT_TRUE(Holds(VnTestReadWholeFile(path), "m_uiGraphicsQuality", std::to_string(uiQuality).c_str()));
    }
}

TEST(GameSettings, SafeModeAndTheBuildIdSwitchMatchInAnyCase)
{
    VnTestUserHome home;
    ASSERT_TRUE(VnMakeGameFolders(home.GameFolder()));
    const std::string path = VnGetSettingsPath();
    WriteSettings(path, "<m_uiWidth>1920</m_uiWidth><m_uiHeight>1080</m_uiHeight><TextureSize>2</TextureSize>");
    VnArray<VnString> words;
    words.Add(VnString("-resx"));
    words.Add(VnString("-safemode"));
    VnGameSettings settings;
    EXPECT_EQ(settings.ReadSwitches(words), VnGameSettings::SWITCHES_RUN);
    EXPECT_TRUE(settings.m_bSafeMode);
    FakeTarget target;
    settings.Load(path, target);
    EXPECT_EQ(settings.m_uiWidth, 640u);
    EXPECT_EQ(settings.m_uiHeight, 480u);
    EXPECT_EQ(target.m_uiApplied, 0u);
    const std::string text = VnTestReadWholeFile(path);
    EXPECT_TRUE(Holds(text, "m_uiWidth", "640")) << text;
    EXPECT_TRUE(Holds(text, "m_uiGraphicsQuality", "0")) << text;
    EXPECT_EQ(text.find("TextureSize"), std::string::npos) << text;

    VnArray<VnString> buildId;
    buildId.Add(VnString("-SHOWBUILDID"));
    buildId.Add(VnString("-Episode"));
    VnGameSettings other;
    EXPECT_EQ(other.ReadSwitches(buildId), VnGameSettings::SWITCHES_SHOW_BUILD_ID);
}

namespace
{
VnArray<VnString> Words(std::initializer_list<const char*> list)
{
    VnArray<VnString> words;
    for (const char* pc : list) words.Add(VnString(pc));
    return words;
}
const char* const kPresets[3] = {"Player", "Developer", "Capture"};
} // namespace

TEST(GameSwitches, EpisodeActAndTheOtherSwitchesAreReadInOrder)
{
    struct Case
    {
        std::initializer_list<const char*> words;
        int iEpisode, iAct, iPreset;
    };
    const Case cases[] = {
        {{"-Episode", "2", "-Act", "3"}, 2, 3, -1},
        {{"-episode", "0"}, 0, 0, -1},
        {{"-ACT", "3"}, -1, 3, -1},
        {{"-GameDifficulty", "-Episode", "1"}, -1, 0, -1},
        {{"-Episode", "1", "-GameDifficulty", "-Act", "2"}, 1, 0, -1},
        {{"-User", "Player", "-Episode", "4"}, 4, 0, 0},
        {{"-User", "Nobody", "-Episode", "x"}, 0, 0, -1},
        {{"-user", "Developer"}, -1, 0, -1},
        // A switch that wants a value and stands last is ignored.
        {{"-Act", "2", "-Episode"}, -1, 2, -1},
        {{"-Episode", "1", "-Act"}, 1, 0, -1},
        {{"-User"}, -1, 0, -1},
    };
    for (const Case& c : cases) {
        const VnGameSwitches s = VnReadGameSwitches(Words(c.words), kPresets, 3);
        EXPECT_EQ(s.m_iEpisode, c.iEpisode) << *c.words.begin();
        EXPECT_EQ(s.m_iAct, c.iAct) << *c.words.begin();
        EXPECT_EQ(s.m_iPreset, c.iPreset) << *c.words.begin();
    }
    const VnGameSwitches flags = VnReadGameSwitches(Words({"-NoAudio", "-RecordCheckpoints"}), kPresets, 3);
    EXPECT_TRUE(flags.m_bNoAudio);
    EXPECT_TRUE(flags.m_bRecordCheckpoints);
    const VnGameSwitches exact = VnReadGameSwitches(Words({"-noaudio", "-recordcheckpoints"}), kPresets, 3);
    EXPECT_FALSE(exact.m_bNoAudio);
    EXPECT_FALSE(exact.m_bRecordCheckpoints);
}

TEST(GameSwitches, AValueThatIsNoNumberOrNoPresetIsNamedToThePlayer)
{
    VnTestLogCapture log;
    const VnGameSwitches s =
        VnReadGameSwitches(Words({"-User", "Nobody", "-Episode", "one", "-Act", "2b"}), kPresets, 3);
    EXPECT_EQ(s.m_iPreset, -1);
    EXPECT_EQ(s.m_iEpisode, 0);
    EXPECT_EQ(s.m_iAct, 2); // a number first: the rest of the word is not read
    EXPECT_TRUE(log.Contains("Switch \"-User\": there is no preset \"Nobody\"; ignored.")) << log.GetText();
    EXPECT_TRUE(log.Contains("Switch \"-Episode\" takes a number, not \"one\"; it reads as 0.")) << log.GetText();
    EXPECT_EQ(log.GetLines().size(), 2u) << log.GetText();
    // A switch that wants a value and stands last is named too, with the words as typed.
    const struct
    {
        std::initializer_list<const char*> words;
        const char* pcLine;
    } last[] = {{{"-Act", "2", "-Episode"}, "Switch \"-Episode\" takes a value, but none was given; ignored."},
                {{"-Episode", "1", "-act"}, "Switch \"-act\" takes a value, but none was given; ignored."},
                {{"-User"}, "Switch \"-User\" takes a value, but none was given; ignored."}};
    for (const auto& c : last) {
        VnTestLogCapture lastLog;
        VnReadGameSwitches(Words(c.words), kPresets, 3);
        EXPECT_TRUE(lastLog.Contains(c.pcLine)) << lastLog.GetText();
        EXPECT_EQ(lastLog.GetLines().size(), 1u) << lastLog.GetText();
    }
    // Switches read as they should say nothing; nor does one past the end of the reading.
    VnTestLogCapture ended;
    VnReadGameSwitches(Words({"-GameDifficulty", "-Episode"}), kPresets, 3);
    EXPECT_TRUE(ended.GetLines().empty()) << ended.GetText();
    VnTestLogCapture quiet;
    VnReadGameSwitches(Words({"-User", "Player", "-Episode", "1", "-Act", "3"}), kPresets, 3);
    EXPECT_TRUE(quiet.GetLines().empty()) << quiet.GetText();
}

TEST(GameInstance, OneGamePerUserFolder)
{
    VnTestUserHome home;
    const int iFirst = VnLockGameInstance();
    ASSERT_GE(iFirst, 0);
    EXPECT_EQ(VnLockGameInstance(), -2);
    VnUnlockGameInstance(iFirst);
    const int iAgain = VnLockGameInstance();
    EXPECT_GE(iAgain, 0);
    VnUnlockGameInstance(iAgain);
}

// A lock that cannot be taken for another reason than a running game is -1, not "held" (-2): the game's folder
// cannot be made (a file stands where it goes), or the lock's name is a link, which is never followed.
TEST(GameInstance, ALockThatCannotBeMadeIsAFailureNotAnotherGame)
{
    {
        VnTestUserHome home;
        std::filesystem::create_directories(home.Path() + "/data");
        std::ofstream(home.GameFolder().substr(0, home.GameFolder().size() - 1)) << "not a folder";
        EXPECT_EQ(VnLockGameInstance(), -1);
    }
    VnTestUserHome home;
    std::filesystem::create_directories(home.GameFolder());
    std::filesystem::create_symlink(home.Path() + "/elsewhere.lock", home.GameFolder() + "instance.lock");
    EXPECT_EQ(VnLockGameInstance(), -1);
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/elsewhere.lock"));
}

TEST(ExitLink, AddressesComeFromTheFixedTableOverHttps)
{
    EXPECT_EQ(VnGetExitLinkUrl(2, "shop.example", "account.example"),
              "https://shop.example/corvane/qorv/lornwick/download/pellith");
    EXPECT_EQ(VnGetExitLinkUrl(4, "shop.example", "account.example"),
              "https://account.example/corvanebrel/api/ostelid/link/");
    EXPECT_EQ(VnGetExitLinkUrl(5, "shop.example", "account.example"), "");
    EXPECT_EQ(VnGetExitLinkUrl(-1, "shop.example", "account.example"), "");
    EXPECT_EQ(VnGetExitLinkUrl(0, "", "account.example"), "");
    // A host name is at most 253 characters.
    const std::string longest = std::string(249, 'a') + ".com";
    EXPECT_EQ(VnGetExitLinkUrl(0, longest, "x"), "https://" + longest + "/corvane/qorv/lornwick/download/glasmoor");
    EXPECT_EQ(VnGetExitLinkUrl(0, "a" + longest, "x"), "");
    EXPECT_EQ(VnGetExitLinkUrl(0, "a.example; rm -rf ~", "x"), "");
    // Letters of both cases, digits, dots and hyphens make a host name; the characters just beside those ranges
    // do not.
    EXPECT_EQ(VnGetExitLinkUrl(2, "AZ-az.09.example", "x"),
              "https://AZ-az.09.example/corvane/qorv/lornwick/download/pellith");
    for (const char c : {'/', ':', '@', '[', '`', '{', '_', ' '})
        EXPECT_EQ(VnGetExitLinkUrl(2, std::string("shop") + c + "example", "x"), "") << c;
    // Mode 2, or no host: nothing is opened.
    EXPECT_FALSE(VnOpenExitLink(2, 0, "shop.example", "account.example"));
    EXPECT_FALSE(VnOpenExitLink(1, 0, "", ""));
}
