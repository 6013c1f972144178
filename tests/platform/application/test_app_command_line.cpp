// Start-up's command line: the two ways of splitting it, the switch table with
// its parameters, and SetCommandLine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/test_app_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vnapptest;

namespace
{
// Checks the way from command line text to arguments, and from arguments to display settings, mode
// flags and the file to load. Both splitters run over one table of texts, and ToVector turns their
// arrays into standard vectors that EXPECT_EQ can compare and print. A second table splits a line,
// applies it to a new application and compares the result, the settings and the log. The last test
// goes the other way and joins an argument array into one text.
std::vector<std::string> ToVector(const VnArray<VnString>& a)
{
    std::vector<std::string> v;
    for (int i = 0; i < a.GetSize(); ++i) v.emplace_back(a[i].GetCStr());
    return v;
}

// One text with the expected result of each splitter. The two lists differ only in the row with a
// line feed.
struct SplitCase
{
    const char* m_pcText;
    std::vector<std::string> m_startUp; // any white space separates
    std::vector<std::string> m_init;    // blanks and tabs only
};
} // namespace

TEST(AppCommandLine, SplitsByQuotesAndWhiteSpace)
{
    const SplitCase aCases[] = {
        {"-f \"my level.vvw\" -viewer", {"-f", "my level.vvw", "-viewer"}, {"-f", "my level.vvw", "-viewer"}},
        {"a \"\" b", {"a", "b"}, {"a", "b"}},                    // empty quotes add nothing
        {"ab\"cd ef\"", {"ab\"cd", "ef\""}, {"ab\"cd", "ef\""}}, // a quote inside an argument is a character
        {"\"open", {"open"}, {"open"}},                          // an unclosed quote runs to the end
        {"x\ny\tz", {"x", "y", "z"}, {"x\ny", "z"}},             // line feeds separate only at start-up
        {"  ", {}, {}},
    };
    for (const SplitCase& c : aCases) {
        VnArray<VnString> startUp, init;
        VnApplication::SplitCommandLine(c.m_pcText, startUp);
        VnApplication::SplitArguments(c.m_pcText, init);
        EXPECT_EQ(ToVector(startUp), c.m_startUp) << c.m_pcText;
        EXPECT_EQ(ToVector(init), c.m_init) << c.m_pcText;
    }
}

namespace
{
// One command line and the state expected after it, defaults included for whatever the line leaves
// alone.
struct SwitchCase
{
    const char* m_pcLine;
    // 1 for success, 0 for failure. After a failure the width and height columns are not compared,
    // but the flags and the file still are.
    int m_iResult;
    uint32_t m_uiWidth, m_uiHeight, m_uiWindowed, m_uiVsync;
    uint32_t m_uiViewer, m_uiLean, m_uiPaused;
    const char* m_pcFile;
    // Looked for as a part of the log, so the start of a message is enough. Null on a successful
    // row means that nothing may be reported.
    const char* m_pcSaid = nullptr; // what start-up says of a switch it did not take
};
} // namespace

class AppSwitches : public AppTest
{};

// The least size depends on the mode. Windowed, a width of 100 stays 100 and 5 is refused, leaving
// 1024. In full screen 100 is raised to 320, even when -fullscreen comes later in the line.
// Full-screen heights of 0 and 100 both end as 240, but only the 0 is reported.
TEST_F(AppSwitches, ApplyAsTheTableSays)
{
    // Defaults: 1024 x 768, windowed, vsync on.
    const SwitchCase aCases[] = {
        {"-resx 100", 1, 100, 768, 1, 1, 0, 0, 0, ""},
        {"-resx 100 -fullscreen true", 1, 320, 768, 0, 1, 0, 0, 0, ""}, // windowed flag applies before sizes
        {"-resx 5", 1, 1024, 768, 1, 1, 0, 0, 0, "", "switch \"-resx\" takes a width of at least 8, not \"5\""},
        {"-resx 8", 1, 8, 768, 1, 1, 0, 0, 0, ""}, // the least windowed width
        // "%i" reads hex; unreadable is 0
        {"-resx abc -resy 0x200", 1, 1024, 512, 1, 1, 0, 0, 0, "",
         "switch \"-resx\" takes a width of at least 8, not \"abc\""},
        {"-resx 0", 1, 1024, 768, 1, 1, 0, 0, 0, "", "switch \"-resx\" takes a width of at least 8, not \"0\""},
        {"-fullscreen true -resy 0", 1, 1024, 240, 0, 1, 0, 0, 0, "", "switch \"-resy\" takes a height (at least 240"},
        {"-fullscreen true -resx 1280 -resy 100", 1, 1280, 240, 0, 1, 0, 0, 0, ""},
        // name matches, value does not
        {"-FULLSCREEN TRUE", 1, 1024, 768, 1, 1, 0, 0, 0, "",
         "switch \"-fullscreen\" takes \"true\" or \"false\", not \"TRUE\""},
        {"-vsync maybe", 1, 1024, 768, 1, 1, 0, 0, 0, "",
         "switch \"-vsync\" takes \"true\" or \"false\", not \"maybe\""},
        {"-vsync false -paused -lean", 1, 1024, 768, 1, 0, 0, 1, 1, ""},
        {"-f -viewer", 1, 1024, 768, 1, 1, 0, 0, 0, "-viewer"}, // the parameter is taken verbatim
        {"-unknown -f Level.vvw", 1, 1024, 768, 1, 1, 0, 0, 0, "Level.vvw",
         "Insert Application Name Here, viewer mode: unknown command line switch \"-unknown\"."},
        {"-resx 640 -f", 0, 640, 768, 1, 1, 0, 0, 0, ""}, // missing parameter fails
    };
    for (const SwitchCase& c : aCases) {
        // Destroys the old application first. Assigning alone would build the new one while the
        // old one still exists.
        m_app.reset();
        m_app = std::make_unique<TestApplication>();
        VnArray<VnString> arguments;
        VnApplication::SplitCommandLine(c.m_pcLine, arguments);
        std::string err;
        int iResult = 0;
        {
            // The block ends the capture before the checks below, and the text is copied out while
            // the capture still exists.
            VnTestLogCapture log;
            iResult = m_app->ApplySwitches(arguments);
            err = log.GetText();
        }
        const VnDisplaySettings& d = *m_app->GetDisplaySettings();
        EXPECT_EQ(iResult, c.m_iResult) << c.m_pcLine;
        if (c.m_pcSaid) {
            EXPECT_NE(err.find(c.m_pcSaid), std::string::npos) << c.m_pcLine << ": " << err;
        } else if (iResult) {
            // The messages expected in the table come with "viewer mode" in front, so its absence
            // shows that no switch was complained about.
            EXPECT_EQ(err.find("viewer mode"), std::string::npos) << c.m_pcLine << ": " << err;
        }
        if (iResult) {
            EXPECT_EQ(d.m_uiWidth, c.m_uiWidth) << c.m_pcLine;
            EXPECT_EQ(d.m_uiHeight, c.m_uiHeight) << c.m_pcLine;
        } else {
            // For the line that ends in -f: no argument follows to serve as the file name, so the
            // error must name that switch.
            EXPECT_NE(err.find("Viewer mode error: Insert Application Name Here, viewer mode: switch \"-f\" requires "
                               "a parameter, but none was given."),
                      std::string::npos)
                << err;
        }
        EXPECT_EQ(d.m_uiWindowed, c.m_uiWindowed) << c.m_pcLine;
        EXPECT_EQ(d.m_uiVsync, c.m_uiVsync) << c.m_pcLine;
        EXPECT_EQ(m_app->IsViewer(), c.m_uiViewer) << c.m_pcLine;
        EXPECT_EQ(m_app->IsLean(), c.m_uiLean) << c.m_pcLine;
        EXPECT_EQ(m_app->IsPausedStart(), c.m_uiPaused) << c.m_pcLine;
        EXPECT_STREQ(m_app->GetFileToLoad().GetCStr(), c.m_pcFile) << c.m_pcLine;
    }
}

TEST_F(AppSwitches, SetCommandLineJoinsWithBlanksWithinLimit)
{
    m_app = std::make_unique<TestApplication>();
    // A count of zero goes with a null array and must give an empty text.
    m_app->SetCommandLine(0, nullptr);
    EXPECT_STREQ(m_app->GetCommandLineText().GetCStr(), "");
    const char* apc[] = {"-resx", "800"};
    m_app->SetCommandLine(2, apc);
    // A blank follows each argument, the last one too.
    EXPECT_STREQ(m_app->GetCommandLineText().GetCStr(), "-resx 800 ");
    const std::string sLong(600, 'x');
    const char* apcLong[] = {sLong.c_str()};
    m_app->SetCommandLine(1, apcLong);
    // 600 characters and their blank would make 601; the text is cut to 511 instead of being
    // refused.
    EXPECT_EQ(m_app->GetCommandLineText().GetLength(), 511u);
}
