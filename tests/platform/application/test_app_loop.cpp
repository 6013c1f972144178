// The main loop: Init's choice of state, Tick by state (full frame, paused
// frame, end), the settle period, the window events that pause, resume and
// quit, the message pump, and Main's exit codes.
#include <gtest/gtest.h>

#include "host/window/VnHostVideo.h"
#include "tests/platform/test_app_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vnapptest;

namespace
{
VnHostEvent Event(VnHostEventType eType, int iValue = 0, int iKey = 0)
{
    VnHostEvent e;
    e.m_eType = eType;
    e.m_iValue = iValue;
    e.m_iKey = iKey;
    return e;
}

class RefusingGuard : public VnCloseGuard
{
public:
    uint8_t MayClose() override { return m_uiAnswer; }
    uint8_t m_uiAnswer = 0;
};
} // namespace

class AppLoop : public AppTest
{
protected:
    void StartApplication()
    {
        g_aSetup[0].m_bUpdateList = true;
        MakeApplication(1);
        ASSERT_EQ(m_app->Init(), 1);
    }
};

TEST_F(AppLoop, InitChoosesTheStateByMode)
{
    struct Case
    {
        const char* m_pcLine;
        uint32_t m_uiHosted;
        uint32_t m_uiState;
        int m_iStartUps;
    };
    const Case aCases[] = {
        {"", 0, VN_APP_RUNNING, 1},
        {"", 1, VN_APP_RUNNING_HOSTED, 1},
        {"-viewer -f a.vvw", 0, VN_APP_QUIT_REQUESTED, 0}, // ends at the first Tick
        {"-lean", 0, VN_APP_QUIT_REQUESTED, 0},
    };
    for (const Case& c : aCases) {
        TearDown();
        SetUp();
        MakeApplication(1);
        m_app->GetDisplaySettings()->m_uiHosted = c.m_uiHosted;
        VnArray<VnString> arguments;
        VnApplication::SplitCommandLine(c.m_pcLine, arguments);
        ASSERT_EQ(m_app->ApplySwitches(arguments), 1);
        ASSERT_EQ(m_app->Init(), 1) << c.m_pcLine;
        EXPECT_EQ(m_app->GetState(), c.m_uiState) << c.m_pcLine;
        EXPECT_EQ(m_app->m_iStartUps, c.m_iStartUps) << c.m_pcLine;
        EXPECT_NE(m_app->GetStartupFlags() & VN_SF_STARTED, 0u);
        if (c.m_uiState == VN_APP_QUIT_REQUESTED)
            EXPECT_EQ(m_app->Tick(), 0);
        else
            EXPECT_EQ(m_app->Tick(), 1);
    }
}

TEST_F(AppLoop, PausedFrameRunsTheHookButNoFrame)
{
    StartApplication();
    ASSERT_EQ(m_app->Tick(), 1);
    EXPECT_EQ(CountCalls("Update:VnTestManagerA"), 1);
    EXPECT_EQ(m_app->m_iUpdates, 1);

    // Focus lost: paused; the hook still runs, the frame does not.
    m_app->HandleWindowEvent(Event(VN_HOST_EVENT_FOCUS_LOST));
    EXPECT_EQ(m_app->GetState(), VN_APP_PAUSED);
    ASSERT_EQ(m_app->Tick(), 1);
    EXPECT_EQ(CountCalls("Update:VnTestManagerA"), 1);
    EXPECT_EQ(m_app->m_iUpdates, 2);

    // The clock carried the pause out at the last full frame's end of frame only;
    // the resume comes with the next tick.
    m_app->HandleWindowEvent(Event(VN_HOST_EVENT_FOCUS_GAINED));
    EXPECT_EQ(m_app->GetState(), VN_APP_RUNNING);
    ASSERT_EQ(m_app->Tick(), 1);
    EXPECT_EQ(CountCalls("Update:VnTestManagerA"), 2);
}

TEST_F(AppLoop, FocusChangesDoNotOverrideAQuitRequest)
{
    StartApplication();
    m_app->HandleWindowEvent(Event(VN_HOST_EVENT_KEY_DOWN, 0, VN_HOST_KEY_ESCAPE));
    EXPECT_EQ(m_app->GetState(), VN_APP_QUIT_REQUESTED);
    m_app->HandleWindowEvent(Event(VN_HOST_EVENT_FOCUS_GAINED));
    EXPECT_EQ(m_app->GetState(), VN_APP_QUIT_REQUESTED);
    // Nor does losing the focus (as a closing window does) turn it into a pause.
    m_app->HandleWindowEvent(Event(VN_HOST_EVENT_FOCUS_LOST));
    EXPECT_EQ(m_app->GetState(), VN_APP_QUIT_REQUESTED);
    EXPECT_EQ(m_app->Tick(), 0);
}

TEST_F(AppLoop, QuitsByEscapeAndCloseUnlessRefused)
{
    StartApplication();
    struct Case
    {
        VnHostEvent m_event;
        uint32_t m_uiEscapeQuits;
        uint32_t m_uiHosted;
        int m_iGuard; // -1 no guard, else its answer
        bool m_bQuits;
    };
    const Case aCases[] = {
        {Event(VN_HOST_EVENT_KEY_DOWN, 0, VN_HOST_KEY_ESCAPE), 1, 0, -1, true},
        {Event(VN_HOST_EVENT_KEY_DOWN, 0, VN_HOST_KEY_ESCAPE), 0, 0, -1, false},
        {Event(VN_HOST_EVENT_KEY_DOWN, 0, VN_HOST_KEY_ESCAPE), 1, 1, -1, false},
        {Event(VN_HOST_EVENT_KEY_DOWN, 0, VN_HOST_KEY_F10), 1, 0, -1, false},
        {Event(VN_HOST_EVENT_CLOSE_REQUEST), 1, 0, -1, true},
        {Event(VN_HOST_EVENT_CLOSE_REQUEST), 1, 0, 0, false},
        {Event(VN_HOST_EVENT_CLOSE_REQUEST), 1, 0, 1, true},
        {Event(VN_HOST_EVENT_CLOSE_REQUEST), 1, 1, 0, true}, // hosted: the guard is not asked
    };
    RefusingGuard guard;
    for (const Case& c : aCases) {
        m_app->SetState(VN_APP_RUNNING);
        m_app->SetEscapeQuits(c.m_uiEscapeQuits);
        m_app->GetDisplaySettings()->m_uiHosted = c.m_uiHosted;
        guard.m_uiAnswer = static_cast<uint8_t>(c.m_iGuard < 0 ? 0 : c.m_iGuard);
        m_app->SetCloseGuard(c.m_iGuard < 0 ? nullptr : &guard);
        m_app->HandleWindowEvent(c.m_event);
        EXPECT_EQ(m_app->GetState() == VN_APP_QUIT_REQUESTED, c.m_bQuits)
            << "event " << c.m_event.m_eType << " key " << c.m_event.m_iKey << " hosted " << c.m_uiHosted;
    }
    m_app->SetCloseGuard(nullptr);
}

TEST_F(AppLoop, AWindowWithoutADisplayMakesTheProgramActive)
{
    StartApplication();
    ASSERT_TRUE(m_app->GetHWnd()->IsOpen());
    // No desktop ever gives a headless window the focus; with a display the activation comes as an event.
    EXPECT_EQ(m_app->IsActive(), VnHostIsHeadless() ? 1u : 0u);
}

TEST_F(AppLoop, PumpStopsAtQuitAndLeavesTheRestQueued)
{
    StartApplication();
    m_app->SetActive(1);
    VnHostWindow* pWindow = m_app->GetHWnd();
    VnHostEvent e;
    while (pWindow->PollEvent(e)) {}
    pWindow->PostEvent(Event(VN_HOST_EVENT_QUIT));
    pWindow->PostEvent(Event(VN_HOST_EVENT_FOCUS_LOST));
    m_app->PumpMessages();
    EXPECT_EQ(m_app->GetState(), VN_APP_QUIT_REQUESTED);
    ASSERT_TRUE(pWindow->PollEvent(e));
    EXPECT_EQ(e.m_eType, VN_HOST_EVENT_FOCUS_LOST);

    // Hosted: the host pumps; nothing is taken.
    m_app->SetState(VN_APP_RUNNING);
    m_app->GetDisplaySettings()->m_uiHosted = 1;
    pWindow->PostEvent(Event(VN_HOST_EVENT_QUIT));
    m_app->PumpMessages();
    EXPECT_EQ(m_app->GetState(), VN_APP_RUNNING);
}

TEST_F(AppLoop, SettlePeriodLastsTenFullFrameTicks)
{
    StartApplication();
    m_app->ResetGameWords();
    for (int i = 0; i < 9; ++i) ASSERT_EQ(m_app->Tick(), 1);
    EXPECT_EQ(m_app->GetSettleFlag(), 1u);
    m_app->ResetGameWords(); // restarts the count
    for (int i = 0; i < 9; ++i) ASSERT_EQ(m_app->Tick(), 1);
    EXPECT_EQ(m_app->GetSettleFlag(), 1u);
    ASSERT_EQ(m_app->Tick(), 1);
    EXPECT_EQ(m_app->GetSettleFlag(), 0u);
}

TEST_F(AppLoop, MainEndsWithZeroAfterClosingAndOneAfterAFailedStart)
{
    g_aSetup[0].m_bUpdateList = true;
    MakeApplication(1);
    m_app->GetHWnd()->SetQuitAfterFrames(5);
    EXPECT_EQ(m_app->Main(nullptr, nullptr, "", 0), 0);
    EXPECT_EQ(CountCalls("Update:VnTestManagerA"), 5); // the fifth frame's pump carries the close
    EXPECT_EQ(CountCalls("Close:VnTestManagerA"), 1);
    EXPECT_EQ(m_app->GetState(), VN_APP_SHUT_DOWN);
    EXPECT_EQ(m_app->m_iShutDowns, 1);
    EXPECT_EQ(m_app->GetFirstManager(), nullptr);

    // A manager that cannot open: start-up fails, Main answers 1, and the
    // managers opened before it are closed.
    TearDown();
    SetUp();
    g_aSetup[0].m_iPriority = -700;
    g_aSetup[1].m_iOpenResult = 0;
    MakeApplication(2);
    std::string err;
    {
        VnTestLogCapture log;
        EXPECT_EQ(m_app->Main(nullptr, nullptr, "", 0), 1);
        err = log.GetText();
    }
    EXPECT_NE(err.find("VnTestManagerB"), std::string::npos);
    EXPECT_EQ(CountCalls("Close:VnTestManagerA"), 1);
    EXPECT_EQ(CountCalls("Close:VnTestManagerB"), 0);
    EXPECT_EQ(m_app->m_iStartUps, 0);
}
