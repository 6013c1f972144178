// The main window on SDL2 (offscreen when headless): creation for OpenGL,
// event translation and queueing, and the frame count that asks to close.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/window/VnHostClipboard.h"
#include "host/window/VnHostDisplay.h"
#include "host/window/VnHostMessageBox.h"
#include "host/window/VnHostVideo.h"
#include "host/window/VnHostWindow.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// Exercises a real SDL window and checks which host events come out of it, and in what order. The
// fixture opens a 320 by 200 window and empties its queue before each test body. Tests then push
// raw SDL events, post host events or count frames, and read the results with PollEvent until it
// returns false. The display, clipboard and message box functions are called directly, and the
// message box tests skip themselves unless the host is headless.
class HostWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VnHostWindowDesc desc;
        desc.m_pcTitle = "test window";
        desc.m_iClientWidth = 320;
        desc.m_iClientHeight = 200;
        ASSERT_TRUE(m_window.Create(desc));
        VnHostEvent e;
        // Opening a window can queue events by itself; left in place, they would come out ahead of
        // the ones a test causes.
        while (m_window.PollEvent(e)) {}
    }
    VnHostWindow m_window;
};

// The window ID ties the event to this window. A failed ASSERT here returns from this helper only,
// so the calling test would carry on.
void PushWindowEvent(SDL_Window* pWindow, Uint8 uiEvent)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(pWindow);
    event.window.event = uiEvent;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}
} // namespace

TEST_F(HostWindowTest, WindowIsMadeForOpenGLWithTheClientSize)
{
    ASSERT_NE(m_window.GetSdlWindow(), nullptr);
    EXPECT_NE(SDL_GetWindowFlags(m_window.GetSdlWindow()) & SDL_WINDOW_OPENGL, 0u);
    int iWidth = 0, iHeight = 0;
    m_window.GetClientSize(iWidth, iHeight);
    EXPECT_EQ(iWidth, 320);
    EXPECT_EQ(iHeight, 200);
}

TEST_F(HostWindowTest, SdlEventsAreTranslatedInOrder)
{
    // One lost focus becomes two host events, ACTIVATE_APP and then FOCUS_LOST, so the four events
    // pushed here give five expected.
    PushWindowEvent(m_window.GetSdlWindow(), SDL_WINDOWEVENT_FOCUS_LOST);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(m_window.GetSdlWindow());
    key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    PushWindowEvent(m_window.GetSdlWindow(), SDL_WINDOWEVENT_CLOSE);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);

    const VnHostEventType aeExpected[] = {VN_HOST_EVENT_ACTIVATE_APP, VN_HOST_EVENT_FOCUS_LOST, VN_HOST_EVENT_KEY_DOWN,
                                          VN_HOST_EVENT_CLOSE_REQUEST, VN_HOST_EVENT_QUIT};
    std::vector<VnHostEvent> got;
    VnHostEvent e;
    while (m_window.PollEvent(e)) {
        // The window system may add these kinds on its own at any moment, so they are left out of
        // the strict comparison.
        if (e.m_eType == VN_HOST_EVENT_MOUSE_MOTION || e.m_eType == VN_HOST_EVENT_PAINT ||
            e.m_eType == VN_HOST_EVENT_SIZE)
            continue;
        got.push_back(e);
    }
    // Must be fatal: the loop below indexes aeExpected by the size of got, and a longer list would
    // read past the array.
    ASSERT_EQ(got.size(), std::size(aeExpected));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].m_eType, aeExpected[i]) << i;
    EXPECT_EQ(got[0].m_iValue, 0);
    EXPECT_EQ(got[2].m_iKey, VN_HOST_KEY_ESCAPE);
}

TEST_F(HostWindowTest, ConsumerMayStopAndLeaveTheRestQueued)
{
    VnHostEvent a;
    a.m_eType = VN_HOST_EVENT_QUIT;
    VnHostEvent b;
    b.m_eType = VN_HOST_EVENT_PAINT;
    m_window.PostEvent(a);
    m_window.PostEvent(b);
    VnHostEvent e;
    ASSERT_TRUE(m_window.PollEvent(e));
    EXPECT_EQ(e.m_eType, VN_HOST_EVENT_QUIT);
    // PollEvent took only the first event, so a wait of zero still finds the second one queued.
    EXPECT_TRUE(m_window.WaitForEvent(0));
    ASSERT_TRUE(m_window.PollEvent(e));
    EXPECT_EQ(e.m_eType, VN_HOST_EVENT_PAINT);
}

TEST_F(HostWindowTest, AsksToCloseOnceAfterTheSetNumberOfFrames)
{
    m_window.SetQuitAfterFrames(3);
    int iCloses = 0;
    // Runs on to frame 6, so that a close request repeated after frame 3 would be caught too.
    for (int i = 1; i <= 6; ++i) {
        m_window.NoteFrame();
        VnHostEvent e;
        while (m_window.PollEvent(e)) {
            if (e.m_eType == VN_HOST_EVENT_CLOSE_REQUEST) {
                ++iCloses;
                EXPECT_EQ(i, 3);
            }
        }
    }
    EXPECT_EQ(iCloses, 1);
}

TEST_F(HostWindowTest, DestroyingTheWindowQueuesQuit)
{
    m_window.Destroy();
    EXPECT_FALSE(m_window.IsOpen());
    VnHostEvent e;
    // The queue belongs to m_window, not to the SDL window, so it can still be read after Destroy.
    ASSERT_TRUE(m_window.PollEvent(e));
    EXPECT_EQ(e.m_eType, VN_HOST_EVENT_QUIT);
}

TEST_F(HostWindowTest, DisplayModesAndClipboardAnswer)
{
    VnHostDisplayMode desktop;
    EXPECT_TRUE(VnHostGetDesktopMode(desktop));
    EXPECT_GT(desktop.m_iWidth, 0);
    EXPECT_TRUE(VnHostSetClipboardText("report text"));
    std::string text;
    ASSERT_TRUE(VnHostGetClipboardText(text));
    EXPECT_EQ(text, "report text");
}

TEST(HostMessageBox, HeadlessTextGoesToStandardError)
{
    if (!VnHostIsHeadless()) GTEST_SKIP() << "a display is present";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(VnHostMessageBox("Viewer mode error", "switch needs a parameter", VN_HOST_MB_ERROR));
    const std::string err = testing::internal::GetCapturedStderr();
    // Searches for the text instead of comparing the whole output, so anything else written to
    // standard error does no harm.
    EXPECT_NE(err.find("Viewer mode error: switch needs a parameter"), std::string::npos);
}

TEST(HostMessageBox, HeadlessTextReachesTheHostLog)
{
    if (!VnHostIsHeadless()) GTEST_SKIP() << "a display is present";
    VnTestLogCapture log;
    EXPECT_FALSE(VnHostMessageBox("Viewer mode error", "switch needs a parameter", VN_HOST_MB_ERROR));
    // Whole lists are compared: exactly one line, logged once, at error level.
    EXPECT_EQ(log.GetLines(), (std::vector<std::string>{"Viewer mode error: switch needs a parameter"}));
    EXPECT_EQ(log.GetLevels(), (std::vector<VnHostLogLevel>{VN_HOST_LOG_ERROR}));
}
