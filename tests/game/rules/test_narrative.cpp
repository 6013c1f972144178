#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNode.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/actors/VnActorGameServices.h"
#include "game/rules/VnActorServiceProviders.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/rules/VnSubtitleOptions.h"
#include "platform/VnPlatformTypes.h"
#include "platform/files/VnFileManagerBase.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestScriptCalls.h"
#include "tests/support/engine/VnTestWindowStage.h"

namespace
{
// The screen's side as the manager drives it.
class RecordingDisplay : public VnAdventureGame_NarrativeDisplayBase
{
public:
    explicit RecordingDisplay(std::vector<std::string>& log) : m_log(log) {}
    bool IsShown() const override { return m_bShown; }
    void Show() override
    {
        m_bShown = true;
        m_log.push_back("show");
    }
    void Hide() override
    {
        m_bShown = false;
        m_log.push_back("hide");
    }
    void ShowText(bool bShow) override
    {
        m_bText = bShow;
        m_log.push_back(bShow ? "text in" : "text out");
    }
    bool IsTextShown() const override { return m_bText; }
    void SetCurrentLine(const VnAdventureGame_SubtitleLine* p) override { m_pLine = p; }
    const VnAdventureGame_SubtitleLine* GetCurrentLine() const override { return m_pLine; }
    void Setup() override { m_log.push_back("set up"); }

    std::vector<std::string>& m_log;
    bool m_bShown = true;
    bool m_bText = false;
    const VnAdventureGame_SubtitleLine* m_pLine = nullptr;
};

class Narrative : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto display = std::make_unique<RecordingDisplay>(m_log);
        m_pDisplay = display.get();
        m_manager.SetDisplay(std::move(display));
        VnSubtitleOptions::SetSubtitleType(1);
    }
    void TearDown() override { VnSubtitleOptions::SetSubtitleType(1); }
    void LoadTable(const char* pcXml)
    {
        VnXmlDocument document;
        VnStringStream stream{VnString(pcXml), "table"};
        ASSERT_EQ(document.Load(&stream), 1);
        m_manager.LoadSpeechTable(document.GetRoot());
    }
    void Send(const char* pcText, uint32_t uiValue = 0)
    {
        VnMessage message;
        message.SetText(VnString(pcText));
        message.SetParameter(uiValue);
        m_manager.OnMessage(message);
    }
    // Frames of a quarter second (exact in binary) until the queue is empty; the count of frames.
    int FramesUntilEmpty(int iLimit = 1000)
    {
        for (int i = 1; i <= iLimit; ++i) {
            m_manager.UpdateFrame(0.25f);
            if (m_manager.GetQueuedLineCount() == 0) return i;
        }
        return -1;
    }

    std::vector<std::string> m_log;
    VnTestScriptCalls m_scripts;
    VnAdventureGame_NarrativeManager m_manager;
    RecordingDisplay* m_pDisplay = nullptr;
};
} // namespace

TEST_F(Narrative, ASpeechCommandShowsTheTablesLineForItsLengthBasedTimeThenTheCallbackRunsOnce)
{
    LoadTable("<Table><12>Orlen::Run!</12><3>Only text</3></Table>");
    ASSERT_EQ(m_manager.GetSpeechTableSize(), 13);
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    script->SetName("Script");
    m_manager.SetSayCallback(script.Get(), "OnSaid");

    Send("VnSidCommand::12||0.000000");
    ASSERT_EQ(m_manager.GetQueuedLineCount(), 1);
    const int iSlot = m_manager.GetReadIndex();
    // 4 / 16 + 1 = 1.25 s: five quarter-second frames leave exactly 0, the sixth ends it.
    for (int i = 0; i < 5; ++i) {
        m_manager.UpdateFrame(0.25f);
        EXPECT_EQ(VnAdventureGame_NarrativeManager::IsSubtitleActive(iSlot), 1) << i;
    }
    ASSERT_NE(m_pDisplay->m_pLine, nullptr);
    EXPECT_STREQ(m_pDisplay->m_pLine->m_shownText.GetCStr(), "Run!");
    EXPECT_EQ(m_pDisplay->m_pLine->m_uiColour, 0xFFFFFFFFu);
    EXPECT_TRUE(m_scripts.calls.empty());
    m_manager.UpdateFrame(0.25f);
    EXPECT_EQ(VnAdventureGame_NarrativeManager::IsSubtitleActive(iSlot), 0);
    EXPECT_EQ(m_manager.GetQueuedLineCount(), 0);
    EXPECT_EQ(m_pDisplay->m_pLine, nullptr);
    EXPECT_FALSE(m_pDisplay->m_bText);
    EXPECT_EQ(m_scripts.calls, std::vector<std::string>{"Script:OnSaid"});
    m_manager.UpdateFrame(0.25f);
    EXPECT_EQ(m_scripts.calls.size(), 1u);

    // An entry without a speaker shows whole, for the seconds the command gives; a '.' is added.
    Send("vnsidcommand::3||2.5");
    EXPECT_STREQ(m_manager.GetLine(m_manager.GetReadIndex()).m_text.GetCStr(), "Only text.");
    EXPECT_EQ(FramesUntilEmpty(), 11); // 2.5 s: ten frames leave 0, the eleventh ends it
}

TEST_F(Narrative, BadSpeechTableEntriesAndCommandsAreSkippedAndQueuedLinesStay)
{
    // Negative and too large ids are refused; a tag without a number is entry 0; a later entry replaces.
    LoadTable("<Table><Intro>Narrator::Hello</Intro><-4>x::bad</-4><100000>x::huge</100000>"
              "<7>A::first</7><7>A::second</7><5>Nobody::</5></Table>");
    ASSERT_EQ(m_manager.GetSpeechTableSize(), 8);
    EXPECT_STREQ(m_manager.GetSpeechEntry(0).GetCStr(), "Narrator::Hello");
    EXPECT_STREQ(m_manager.GetSpeechEntry(7).GetCStr(), "A::second");
    EXPECT_STREQ(m_manager.GetSpeechEntry(6).GetCStr(), "");

    m_manager.AddSubtitle("Keep me", 0.0f, 10.0f, nullptr, 1);
    // Out of the table, an entry with no line text, and an empty entry: nothing happens.
    for (const char* pc : {"VnSidCommand::8||1", "VnSidCommand::-1||1", "VnSidCommand::5||1", "VnSidCommand::6||1",
                           "VnSidCommand::x||1"})
        Send(pc);
    // "x" reads as id 0, the narrator's line, which replaces the queued one.
    ASSERT_EQ(m_manager.GetQueuedLineCount(), 2);
    EXPECT_STREQ(m_manager.GetLine(m_manager.GetReadIndex()).m_text.GetCStr(), "Keep me.");
    // The skipped line ends on the first frame; "Hello." (1 s given) on the sixth.
    EXPECT_EQ(FramesUntilEmpty(), 6);
}

// Ids run from 0 to 99999: the largest is the table's last entry, one more is refused.
TEST_F(Narrative, TheLargestSpeechIdIsTheTablesLastEntry)
{
    const struct
    {
        const char* pcXml;
        int iSize;
    } cases[] = {{"<Table><99999>A::last</99999></Table>", 100000},
                 {"<Table><100000>A::over</100000></Table>", 0},
                 {"<Table><99998>A::one</99998><100000>A::over</100000></Table>", 99999}};
    for (const auto& c : cases) {
        LoadTable(c.pcXml);
        EXPECT_EQ(m_manager.GetSpeechTableSize(), c.iSize) << c.pcXml;
    }
    LoadTable("<Table><99999>A::last</99999></Table>");
    EXPECT_STREQ(m_manager.GetSpeechEntry(99999).GetCStr(), "A::last");
    Send("VnSidCommand::99999||1");
    ASSERT_EQ(m_manager.GetQueuedLineCount(), 1);
    EXPECT_STREQ(m_manager.GetLine(m_manager.GetReadIndex()).m_text.GetCStr(), "last.");
}

TEST_F(Narrative, LongLinesBreakOnlyAfterSentenceEndsNearEachShare)
{
    struct Case
    {
        const char* pcWhat;
        std::string text;
        std::vector<size_t> breaks; // positions that became newlines
    };
    std::string s100(100, 'a');
    s100[40] = '.';
    s100[41] = ' ';
    s100[90] = '!';
    s100[91] = ' ';
    s100[99] = '?';
    std::string sStop(100, 'b');
    sStop[20] = '.';
    sStop[21] = ' ';
    sStop[45] = '\n';
    std::string s44(44, 'c');
    s44[10] = '.';
    s44[11] = ' ';
    std::string sAsk(60, 'd');
    sAsk[25] = '?';
    sAsk[26] = ' ';
    const Case cases[] = {
        // Searches start at 1, 51 and 99 (101 is past the end): the ends at 40 and 90 break.
        {"100 characters", s100, {41, 91}},
        // The search from 51 meets the newline at 45 first and stops; 1 finds nothing.
        {"an existing newline", sStop, {45}},
        {"44 characters", s44, {}},
        // 60 characters, one share of 60: the search from 1 finds nothing, the one from 59 meets the '?' at 25.
        {"a question", sAsk, {26}},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        VnAdventureGame_NarrativeManager::BreakSubtitleLines(text);
        std::vector<size_t> breaks;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') breaks.push_back(i);
        EXPECT_EQ(breaks, c.breaks) << c.pcWhat;
        EXPECT_EQ(text.size(), c.text.size()) << c.pcWhat;
    }
}

// A line keeps its own end ('.', '!' or '?'); any other end, or none, gets a '.'.
TEST_F(Narrative, ALineKeepsItsSentenceEndAndAnyOtherGetsAFullStop)
{
    const std::pair<const char*, const char*> cases[] = {{"Who goes there?", "Who goes there?"},
                                                         {"Halt!", "Halt!"},
                                                         {"Stop.", "Stop."},
                                                         {"Wait", "Wait."},
                                                         {"So,", "So,."},
                                                         {"", "."}};
    for (const auto& [pcGiven, pcShown] : cases) {
        const int iSlot = m_manager.AddSubtitle(pcGiven, 0.0f, 1.0f, nullptr, 0);
        ASSERT_GE(iSlot, 0) << pcGiven;
        EXPECT_STREQ(m_manager.GetLine(iSlot).m_text.GetCStr(), pcShown) << pcGiven;
        m_manager.SkipAllSubtitles();
        FramesUntilEmpty();
    }
}

// Skipping every line (a death, the level's reset) drops the say callback: the lines end, and no script hears of it.
TEST_F(Narrative, SkippingEveryLineDropsTheSayCallback)
{
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    script->SetName("Script");
    m_manager.SetSayCallback(script.Get(), "OnSaid");
    ASSERT_GE(m_manager.AddSubtitle("One.", 0.0f, 1.0f, nullptr, 1), 0);
    ASSERT_GE(m_manager.AddSubtitle("Two.", 0.0f, 1.0f, nullptr, 1), 0);
    m_manager.SkipAllSubtitles();
    EXPECT_EQ(FramesUntilEmpty(), 2);
    EXPECT_TRUE(m_scripts.calls.empty());
}

// A level's reset ends every line and takes the episode's subtitle package again (the display not yet set up).
TEST_F(Narrative, AResetEndsEveryLineAndSetsTheDisplayUp)
{
    ASSERT_GE(m_manager.AddSubtitle("One.", 0.0f, 5.0f, nullptr, 0), 0);
    m_log.clear();
    EXPECT_EQ(m_manager.Reset(), 1);
    EXPECT_EQ(m_log, std::vector<std::string>{"set up"});
    EXPECT_EQ(FramesUntilEmpty(), 1);
}

TEST_F(Narrative, AFullRingRefusesTheNextLineAndKeepsEveryQueuedOne)
{
    for (int i = 0; i < 99; ++i) ASSERT_EQ(m_manager.AddSubtitle("Line", 0.0f, 1.0f, nullptr, 1), i);
    EXPECT_EQ(m_manager.GetQueuedLineCount(), 99);
    EXPECT_EQ(m_manager.AddSubtitle("One too many", 0.0f, 1.0f, nullptr, 1), -1);
    EXPECT_EQ(m_manager.GetQueuedLineCount(), 99);
    EXPECT_EQ(VnAdventureGame_NarrativeManager::IsSubtitleActive(-1), 0);
    // One line ends per frame: the first after 1 s (five frames), then one a frame.
    EXPECT_EQ(FramesUntilEmpty(), 5 + 98 * 5);
    EXPECT_EQ(m_manager.AddSubtitle("Again", 0.0f, 1.0f, nullptr, 1), 99);
    EXPECT_EQ(m_manager.AddSubtitle("Wraps", 0.0f, 1.0f, nullptr, 1), 0);
}

TEST_F(Narrative, WithSubtitlesOffSpeechTakesItsTimeUnseenAndNarrationShowsBlue)
{
    VnSubtitleOptions::SetSubtitleType(0);
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    m_manager.SetSayCallback(script.Get(), "Done");
    m_manager.AddSubtitle("Heard, not read", 0.0f, 0.5f, nullptr, 1);
    EXPECT_FALSE(m_pDisplay->m_bText);
    EXPECT_STREQ(m_manager.GetLine(0).m_text.GetCStr(), "");
    EXPECT_EQ(m_manager.GetLine(0).m_uiColour, 0x00000000u);
    EXPECT_EQ(FramesUntilEmpty(), 3);
    EXPECT_EQ(m_scripts.calls.size(), 1u);

    m_manager.AddSubtitle("Narration", 0.0f, 0.5f, nullptr, 0);
    EXPECT_TRUE(m_pDisplay->m_bText);
    EXPECT_STREQ(m_manager.GetLine(1).m_text.GetCStr(), "Narration.");
    EXPECT_EQ(m_manager.GetLine(1).m_uiColour, 0xFF3AB7FFu);
}

TEST_F(Narrative, LinesThatStayEndOnlyWhenSkippedAndSkipsEndOneLinePerFrame)
{
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    m_manager.SetSayCallback(script.Get(), "Done");
    const int iSlot = m_manager.AddSubtitle("Wait for me", 0.0f, -1.0f, nullptr, 1);
    for (int i = 0; i < 20; ++i) m_manager.UpdateFrame(0.25f);
    EXPECT_EQ(m_manager.GetQueuedLineCount(), 1);
    m_manager.SkipSubtitle(iSlot);
    EXPECT_FALSE(m_manager.HasSayCallback());
    m_manager.UpdateFrame(0.0f); // even a paused frame ends a skipped line
    EXPECT_EQ(m_manager.GetQueuedLineCount(), 0);
    EXPECT_TRUE(m_scripts.calls.empty());

    // A line revealed over 2 s is active while revealing; a skip shows it whole.
    const int iReveal = m_manager.AddSubtitle("Slowly", 2.0f, 1.0f, nullptr, 1);
    m_manager.UpdateFrame(0.25f);
    EXPECT_FLOAT_EQ(m_manager.GetLine(iReveal).m_fRevealed, 0.875f); // 7 characters / 2 s x 0.25 s
    m_manager.AddSubtitle("Two", 0.0f, 5.0f, nullptr, 1);
    m_manager.AddSubtitle("Three", 0.0f, 5.0f, nullptr, 1);
    m_manager.SkipAllSubtitles();
    EXPECT_FLOAT_EQ(m_manager.GetLine(iReveal).m_fRevealed, 8.0f);
    for (int i = 3; i > 0; --i) {
        EXPECT_EQ(m_manager.GetQueuedLineCount(), i);
        m_manager.UpdateFrame(0.0f);
    }
    EXPECT_EQ(m_manager.GetQueuedLineCount(), 0);
}

// The actors end lines through the rules' narration: one slot, queued or shown, at once, then every line; the
// queue lets them go one per frame.
TEST_F(Narrative, TheActorsSkipOneLineOrEveryLineThroughTheNarration)
{
    VnActorNarration& narration = VnGetRulesActorNarration();
    ASSERT_EQ(VnAdventureGame_NarrativeManager::GetInstance(), &m_manager);
    const int iFirst = m_manager.AddSubtitle("One", 0.0f, 5.0f, nullptr, 1);
    const int iSecond = m_manager.AddSubtitle("Two", 0.0f, 5.0f, nullptr, 1);
    const int iThird = m_manager.AddSubtitle("Three", 0.0f, 5.0f, nullptr, 1);
    m_manager.UpdateFrame(0.25f);
    for (const int iSlot : {iFirst, iSecond, iThird}) EXPECT_TRUE(narration.IsSubtitleActive(iSlot)) << iSlot;
    narration.SkipSubtitle(iSecond);
    EXPECT_TRUE(narration.IsSubtitleActive(iFirst));
    EXPECT_FALSE(narration.IsSubtitleActive(iSecond));
    EXPECT_TRUE(narration.IsSubtitleActive(iThird));
    narration.SkipAllSubtitles();
    for (const int iSlot : {iFirst, iSecond, iThird}) EXPECT_FALSE(narration.IsSubtitleActive(iSlot)) << iSlot;
    for (int i = 3; i > 0; --i) {
        EXPECT_EQ(m_manager.GetQueuedLineCount(), i);
        m_manager.UpdateFrame(0.0f);
    }
    EXPECT_EQ(m_manager.GetQueuedLineCount(), 0);
}

TEST_F(Narrative, HideOwnersKeepTheScreenHiddenUntilTheLastLeaves)
{
    int iPause = 0, iCards = 0;
    VnAdventureGame_NarrativeManager::SetHideRequest(&iPause, false);
    VnAdventureGame_NarrativeManager::SetHideRequest(&iCards, false);
    VnAdventureGame_NarrativeManager::SetHideRequest(&iCards, false);
    EXPECT_EQ(m_manager.GetHideOwnerCount(), 2);
    VnAdventureGame_NarrativeManager::SetHideRequest(&iPause, true);
    EXPECT_FALSE(m_pDisplay->m_bShown);
    VnAdventureGame_NarrativeManager::SetHideRequest(&iCards, true);
    EXPECT_TRUE(m_pDisplay->m_bShown);
    EXPECT_EQ(m_log, (std::vector<std::string>{"hide", "show"}));
}

TEST_F(Narrative, TheIgnoreListTakesRepeatsAndIsClearedWhole)
{
    Send("AddSidToIgnore", 42);
    Send("AddSidToIgnore", 42);
    EXPECT_EQ(m_manager.GetIgnoreCount(), 2);
    EXPECT_TRUE(m_manager.IsSpeechIdIgnored(42));
    Send("ResetSidToIgnore");
    EXPECT_EQ(m_manager.GetIgnoreCount(), 0);
    EXPECT_FALSE(m_manager.IsSpeechIdIgnored(42));
}

// The first frame with a subtitle package waits for it, looking again after each of up to 600 short sleeps: a
// package in after three looks plays on (the frame's own update follows), one that never comes is given up after
// the 601st look, and no frame after that waits or updates the screen again.
TEST(NarrativePackage, TheFirstFrameWaitsForThePackageAndGivesUpOnOneThatNeverComes)
{
    struct LoadingDisplay : VnAdventureGame_NarrativeDisplayBase
    {
        bool IsSetUp() const override { return true; }
        bool IsLoaded() const override { return m_bLoaded; }
        bool IsLoadPending() const override { return m_bPending; }
        void BeginLoad() override
        {
            ++m_iBegun;
            m_bPending = true;
        }
        void Update() override
        {
            ++m_iUpdates;
            if (m_bPending && m_iUpdates == m_iLoadedAt) {
                m_bPending = false;
                m_bLoaded = true;
            }
        }
        int m_iLoadedAt = 0; // 0: never
        int m_iBegun = 0, m_iUpdates = 0;
        bool m_bPending = false, m_bLoaded = false;
    };
    const struct
    {
        int iLoadedAt;
        int iUpdatesFirst, iUpdatesSecond;
    } rows[] = {{3, 4, 5}, {0, 601, 601}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.iLoadedAt);
        VnAdventureGame_NarrativeManager manager;
        auto display = std::make_unique<LoadingDisplay>();
        LoadingDisplay* p = display.get();
        p->m_iLoadedAt = row.iLoadedAt;
        manager.SetDisplay(std::move(display));
        manager.UpdateFrame(0.25f);
        EXPECT_EQ(p->m_iBegun, 1);
        EXPECT_EQ(p->m_iUpdates, row.iUpdatesFirst);
        manager.UpdateFrame(0.25f);
        EXPECT_EQ(p->m_iBegun, 1);
        EXPECT_EQ(p->m_iUpdates, row.iUpdatesSecond);
    }
}

// The package's last step is left to the main thread, which is the waiting frame's: the wait runs the file
// manager's queued steps, so a package whose step is queued is in at the first look and the frame plays on.
TEST(NarrativePackage, TheWaitRunsTheFileManagersQueuedStepsOnTheFrame)
{
    std::unique_ptr<VnTestStageApplication> app;
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterGameRulesTypes}), 0);
    app->FillCached(); // the application's own managers, the file manager among them
    auto* pFiles = VnNodeAs<VnFileManagerBase>(app->GetFileManager());
    ASSERT_NE(pFiles, nullptr);
    struct LastStep : VnMainThreadStep
    {
        explicit LastStep(bool& bRan) : m_bRan(bRan) {}
        void Run() override { m_bRan = true; }
        bool& m_bRan;
    };
    struct StepDisplay : VnAdventureGame_NarrativeDisplayBase
    {
        explicit StepDisplay(const bool& bStepRan) : m_bStepRan(bStepRan) {}
        bool IsSetUp() const override { return true; }
        bool IsLoaded() const override { return m_bLoaded; }
        bool IsLoadPending() const override { return m_bPending; }
        void BeginLoad() override { m_bPending = true; }
        void Update() override
        {
            ++m_iUpdates;
            if (m_bPending && m_bStepRan) {
                m_bPending = false;
                m_bLoaded = true;
            }
        }
        const bool& m_bStepRan;
        int m_iUpdates = 0;
        bool m_bPending = false, m_bLoaded = false;
    };
    bool bStepRan = false;
    pFiles->QueueMainThreadStep(std::make_unique<LastStep>(bStepRan));
    {
        VnAdventureGame_NarrativeManager manager;
        auto display = std::make_unique<StepDisplay>(bStepRan);
        StepDisplay* p = display.get();
        manager.SetDisplay(std::move(display));
        manager.UpdateFrame(0.25f);
        EXPECT_TRUE(bStepRan);
        EXPECT_TRUE(p->m_bLoaded);
        EXPECT_EQ(p->m_iUpdates, 2); // the first look, then the frame's own update
    }
    app->ForgetCached();
    VnTestRegistryEnd(app.get());
}

// Without the clock's frame time (no clock manager) the queued lines stand still.
TEST_F(Narrative, WithoutAClockTheQueuedLinesStandStill)
{
    m_manager.AddSubtitle("Waits", 0.0f, 0.5f, nullptr, 1);
    for (int i = 0; i < 4; ++i) m_manager.Update();
    EXPECT_EQ(m_manager.GetQueuedLineCount(), 1);
    EXPECT_EQ(FramesUntilEmpty(), 3); // then its whole 0.5 s, as any line (the frame past its end takes it)
}
