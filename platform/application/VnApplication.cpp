/*
 * Runs the program from its command line to its shutdown. Main reads the switches and calls Init,
 * which loads plug-ins, opens the managers and installs the frame and XML services; Main then
 * alternates Tick and PumpMessages until Tick answers 0. The application state steers the loop:
 * window events set it to paused, running or quit, and Tick reads it to run a frame, sleep or
 * stop. Shutdown closes the managers before it frees the plug-in libraries, the reverse of the
 * order in Init.
 */
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManager.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/VnLog.h"
#include "core/memory/VnSanitizer.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "host/os/VnHostEnvironment.h"
#include "host/os/VnHostFile.h"
#include "host/os/VnHostThread.h"
#include "host/os/VnHostTime.h"
#include "host/window/VnHostCursor.h"
#include "host/window/VnHostFileChooser.h"
#include "host/window/VnHostMessageBox.h"
#include "host/window/VnHostVideo.h"
#include "platform/application/VnClockManager.h"
#include "platform/capture/VnCrashReport.h"
#include "platform/threads/VnThreadManager.h"

// Tick adds the clock time it took to row 0, in the column picked by the low bit of the update
// index, so even and odd updates are summed apart.
float VnApplication::ms_afFrameTiming[5][2] = {};

namespace
{
// Starts from the VN_TRACE_PROGRESS setting, read once as the program's statics are initialised;
// SetProgressTrace overrides it later.
bool g_bTraceProgress = VnHostIsSettingOn("VN_TRACE_PROGRESS");

// The plug-in entry: takes the application and answers the first type record it registered.
using VnPluginEntry = VnTypeRecord* (*)(VnApplication*);

// Reads "%i" into an unsigned value; 0 when unreadable.
uint32_t ReadNumber(const VnString& text)
{
    // "%i" takes the base from the prefix: "640" gives 640, "0x280" also gives 640, and "0640" is
    // octal and gives 416. Text after the digits is ignored.
    int iValue = 0;
    if (std::sscanf(text.GetCStr(), "%i", &iValue) != 1) return 0;
    return static_cast<uint32_t>(iValue);
}
} // namespace

// The program's application class has no type record of its own (it is made, not registered).
VnApplication* VnGetPlatformApplication() { return dynamic_cast<VnApplication*>(VnGetApplication()); }
// Null when there is no application or when it is of another class, because the dynamic_cast then
// yields null.
VnApplication* VnApplication::GetInstance() { return VnGetPlatformApplication(); }

VnApplication::VnApplication()
    : m_aPlugins(1), m_aAccelerators(1), m_title("Insert Application Name Here"), m_screenshotFolder(".")
{
    VnApplicationBase::SetName(m_title.GetCStr());
}

VnApplication::~VnApplication()
{
    // The seams hold pointers to this object and to its m_xmlServices member, so both are
    // withdrawn before the members are destroyed. The flag is set once Init has installed the
    // frame services.
    if (m_bFrameServices) VnSeams::RemoveFrame(this);
    VnSeams::RemoveXmlDocuments(&m_xmlServices);
    UnloadPlugIns();
    m_frameFlipList.Free();
    m_updateList.Free();
    m_lateUpdateList.Free();
    m_renderList.Free();
}

int VnApplication::SetName(const char* pcName)
{
    // The application name is the node name; the title is kept separately.
    return VnApplicationBase::SetName(pcName);
}

void VnApplication::TraceProgress(const char* pcText)
{
    // The text goes through "%s" because it can hold a file path, where a percent sign must not be
    // read as a format.
    if (g_bTraceProgress && pcText) VnLog("%s", pcText);
}

void VnApplication::SetProgressTrace(bool bOn) { g_bTraceProgress = bOn; }

void VnApplication::ShowAlreadyRunningMessage()
{
    VnString text;
    text.Format("Vornic Application:%s is Already Running", m_title.GetCStr());
    VnHostMessageBox("Vornic Information", text.GetCStr(), VN_HOST_MB_INFORMATION);
}

// ---------------------------------------------------------------------------
// Command line

void VnApplication::SetCommandLine(int iCount, const char* const* ppcArguments)
{
    std::string text;
    for (int i = 0; i < iCount && ppcArguments; ++i) {
        text += ppcArguments[i] ? ppcArguments[i] : "";
        text += ' ';
    }
    // The joined text, including the space added after each argument, is cut to 511 characters,
    // which can shorten the last argument kept.
    if (text.size() > 511) text.resize(511);
    m_commandLine = text.c_str();
}

namespace
{
template <typename IsSeparator>
void Split(const char* pcText, VnArray<VnString>& out, IsSeparator isSeparator)
{
    // A quote opens a quoted piece only at the start of an argument, and the closing quote ends
    // that argument at once. So -f "my file.vvw" gives two arguments without the quotes, "a b"c
    // gives "a b" and "c", while x"a b" splits at the space into x"a and b". Empty quotes give no
    // argument, and an unclosed quote takes the rest of the text.
    if (!pcText) return;
    std::string current;
    bool bQuoted = false;
    for (const char* p = pcText; *p; ++p) {
        const char c = *p;
        if (bQuoted) {
            if (c == '"') {
                bQuoted = false;
                if (!current.empty()) out.Add(VnString(current.c_str()));
                current.clear();
            } else {
                current += c;
            }
        } else if (isSeparator(c)) {
            if (!current.empty()) out.Add(VnString(current.c_str()));
            current.clear();
        } else if (c == '"' && current.empty()) {
            bQuoted = true;
        } else {
            current += c;
        }
    }
    if (!current.empty()) out.Add(VnString(current.c_str()));
}
} // namespace

void VnApplication::SplitCommandLine(const char* pcText, VnArray<VnString>& out)
{
    // The cast keeps the value in the range isspace accepts; a negative char passed directly would
    // be undefined behaviour.
    Split(pcText, out, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

void VnApplication::SplitArguments(const char* pcText, VnArray<VnString>& out)
{
    // Narrower than SplitCommandLine: a line break or other white space stays inside the argument.
    Split(pcText, out, [](char c) { return c == ' ' || c == '\t'; });
}

int VnApplication::ApplySwitches(const VnArray<VnString>& arguments)
{
    VnString resx, resy, fullscreen, vsync;
    // A row with a flag pointer takes no value and sets the flag to 1; a row with a string pointer
    // takes the next argument. The row of nulls ends the search loop. The last display values go
    // to local strings and are judged after the whole line is read, so the order of the switches
    // does not matter.
    const VnCommandLineSwitch aSwitches[] = {
        {"-lean", nullptr, &m_uiLean},
        {"-viewer", nullptr, &m_uiViewer},
        {"-f", &m_fileToLoad, nullptr},
        {"-r", &m_rParameter, nullptr},
        {"-resx", &resx, nullptr},
        {"-resy", &resy, nullptr},
        {"-fullscreen", &fullscreen, nullptr},
        {"-vsync", &vsync, nullptr},
        {"-paused", nullptr, &m_uiPausedStart},
        {nullptr, nullptr, nullptr},
    };
    const VnCommandLineSwitch* pWaiting = nullptr;
    for (int i = 0; i < arguments.GetSize(); ++i) {
        const VnString& argument = arguments[i];
        // The argument after a switch that takes a value is that value, whatever it looks like:
        // "-f -lean" names the file "-lean" and leaves m_uiLean alone. It keeps its letter case,
        // while switch names are matched in lower case.
        if (pWaiting) {
            *pWaiting->m_pParameter = argument;
            pWaiting = nullptr;
            continue;
        }
        VnString lower(argument);
        lower.MakeLower();
        bool bMatched = false;
        for (const VnCommandLineSwitch* p = aSwitches; p->m_pcName; ++p) {
            if (std::strcmp(lower.GetCStr(), p->m_pcName) != 0) continue;
            bMatched = true;
            if (p->m_puiFlag) *p->m_puiFlag = 1;
            if (p->m_pParameter) pWaiting = p;
            break;
        }
        if (!bMatched) {
            // The game's own switches are read by the game; their values are skipped here.
            const int iGameSwitch = GetGameSwitchParameters(lower.GetCStr());
            // A negative answer means the game does not know the switch; otherwise it is the
            // number of values to pass over. With an answer of 2 at index 3, i becomes 5 and the
            // loop goes on at 6.
            if (iGameSwitch >= 0) {
                i += iGameSwitch;
                continue;
            }
            // Skipped, as before, but said: a mistyped switch should not pass unnoticed.
            VnLog("%s, viewer mode: unknown command line switch \"%s\".", m_title.GetCStr(), argument.GetCStr());
        }
    }
    // Only a switch at the very end of the line can still be waiting here. The 0 makes StartUp
    // fail, so Main ends with code 1 before Init runs.
    if (pWaiting) {
        VnString text;
        text.Format("%s, viewer mode: switch \"%s\" requires a parameter, but none was given.", m_title.GetCStr(),
                    pWaiting->m_pcName);
        VnHostMessageBox("Viewer mode error", text.GetCStr(), VN_HOST_MB_ERROR);
        return 0;
    }

    // Cancelling the chooser is no error: the file name stays empty and the start-up goes on.
    if (m_uiViewer && m_fileToLoad.IsEmpty()) {
        std::string chosen;
        const std::vector<VnHostFileFilter> filters = {{"Vornic files (*.vvw;*.vvp;*.vpc)", "*.vvw;*.vvp;*.vpc"},
                                                       {"All files (*.*)", "*"}};
        if (VnHostChooseFileToOpen("Select file to load", filters, chosen)) m_fileToLoad = chosen.c_str();
    }
    // A value a switch does not take changes nothing, and is said.
    auto badValue = [&](const char* pcSwitch, const VnString& value, const char* pcTakes) {
        VnLog("%s, viewer mode: switch \"%s\" takes %s, not \"%s\"; ignored.", m_title.GetCStr(), pcSwitch, pcTakes,
              value.GetCStr());
    };
    if (vsync == "true")
        m_display.m_uiVsync = 1;
    else if (vsync == "false")
        m_display.m_uiVsync = 0;
    else if (!vsync.IsNull())
        badValue("-vsync", vsync, "\"true\" or \"false\"");
    // Must come before the sizes, whose limits depend on the windowed flag. "-resx 200 -fullscreen
    // true" gives a width of 320, while the same switch in a window gives 200.
    if (fullscreen == "true")
        m_display.m_uiWindowed = 0;
    else if (fullscreen == "false")
        m_display.m_uiWindowed = 1;
    else if (!fullscreen.IsNull())
        badValue("-fullscreen", fullscreen, "\"true\" or \"false\"");
    if (!resx.IsNull()) {
        const uint32_t uiValue = ReadNumber(resx);
        if (m_display.m_uiWindowed == 1) {
            if (uiValue >= 8)
                m_display.m_uiWidth = uiValue;
            else
                badValue("-resx", resx, "a width of at least 8");
        } else {
            m_display.m_uiWidth = uiValue < 320 ? 320 : uiValue;
            if (uiValue == 0) badValue("-resx", resx, "a width (at least 320 in full screen)");
        }
        // True in full screen, where some width has been set above, and in a window only when the
        // value reached 8 and was taken.
        m_bWidthFromSwitch = m_display.m_uiWindowed != 1 || uiValue >= 8;
    }
    if (!resy.IsNull()) {
        const uint32_t uiValue = ReadNumber(resy);
        if (m_display.m_uiWindowed == 1) {
            if (uiValue >= 8)
                m_display.m_uiHeight = uiValue;
            else
                badValue("-resy", resy, "a height of at least 8");
        } else {
            m_display.m_uiHeight = uiValue < 240 ? 240 : uiValue;
            if (uiValue == 0) badValue("-resy", resy, "a height (at least 240 in full screen)");
        }
        m_bHeightFromSwitch = m_display.m_uiWindowed != 1 || uiValue >= 8;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Program body

int VnApplication::StartUp(void* pInstance, const char* pcCommandLine)
{
#if !VN_ADDRESS_SANITIZER // sanitizer builds keep the sanitizer's own fault reports
    // The screen is not taken out of full screen before a report: that needs
    // calls a signal handler may not make, and the display server gives the
    // desktop its mode back when the process ends.
    VnInstallCrashHandler(VN_CRASH_MODE_END, m_title.GetCStr(), GetBugReportCopyFolder().GetCStr());
#endif
    // A null line counts as empty, and either way the text replaces what SetCommandLine stored.
    // Init splits it again into m_arguments.
    m_commandLine = pcCommandLine ? pcCommandLine : "";
    VnArray<VnString> arguments;
    SplitCommandLine(m_commandLine.GetCStr(), arguments);
    if (!ApplySwitches(arguments)) return 0;
    VnHostSetCursorHidden(false);
    // Repeats the call until its result is no longer negative, since one call may not be enough to
    // bring the cursor back.
    while (VnHostShowCursor(true) < 0) {}
    m_pInstance = pInstance;
    return Init();
}

int VnApplication::Main(void* pInstance, void*, const char* pcCommandLine, int)
{
    if (!StartUp(pInstance, pcCommandLine)) {
        // A failed start-up ends the program with a failure code; managers that
        // were opened are closed first so that their threads end.
        if (m_bManagersCreated) CloseManagers();
        UnloadPlugIns();
        return 1;
    }
    while (Tick()) PumpMessages();
    // The game manager is closed here, ahead of OnShutDown, the wait for the workers and the
    // closing of the other managers in Shutdown.
    if (VnManagerBase* pGame = FindManagerByName("VnAdventureGameManager")) {
        if (pGame->IsOpened()) {
            pGame->Close();
            pGame->ClearManagerFlagBits(VN_MF_OPENED);
        }
    }
    // The managers are closed in order before the process ends, so that the
    // file manager's loader thread is stopped and joined first.
    Shutdown();
    return 0;
}

// Works on the line stored by SetCommandLine and does not apply the switches. It answers 1 after a
// completed run and 0 when Init fails, unlike Main, whose 0 is the exit code for success.
int VnApplication::Run()
{
    if (!Init()) return 0;
    while (Tick()) PumpMessages();
    Shutdown();
    return 1;
}

int VnApplication::Init()
{
    // Plug-ins come first so that the type records they register exist before the managers are
    // created. This call also opens the main window when the application owns it, and that is its
    // one way to fail.
    if (LoadPlugIns() != 1) return 0;
    m_arguments.RemoveAll();
    SplitArguments(m_commandLine.GetCStr(), m_arguments);
    Query78();
    if (!CreateAndOpenManagers()) {
        UnloadPlugIns();
        return 0;
    }
    VnSeams::SetFrame(this);
    m_bFrameServices = true;
    // Has to follow CreateAndOpenManagers: bound earlier, the XML services could be given null
    // pointers and would then refuse to open files or give the date.
    m_xmlServices.Bind(VnFileManager::GetInstance(), GetClockManager());
    VnSeams::SetXmlDocuments(&m_xmlServices);
    if (m_uiViewer != 1 && !m_uiLean) {
        VnSeams::Cameras().SetModeBits(2);
        // An answer other than 1 leaves the state as it was, and Tick then ends the loop unless
        // something else has set a running or paused state. A pause that OnStartUp itself has set
        // is kept.
        if (OnStartUp() == 1) {
            if (m_display.m_uiHosted)
                SetState(VN_APP_RUNNING_HOSTED);
            else if (GetState() != VN_APP_PAUSED)
                SetState(VN_APP_RUNNING);
        }
    }
    if (m_uiPausedStart) {
        if (VnClockManager* pClock = GetClockManager()) {
            pClock->RequestPause();
            if (m_uiViewer == 1 || m_display.m_uiHosted) pClock->SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
        }
    }
    m_uiStartupFlags |= VN_SF_STARTED;
    if (VnClockManager* pClock = GetClockManager()) pClock->ClearFrameDelta();
    return 1;
}

void VnApplication::AppendTransformUpdate(VnSgNode* pNode) { VnSeams::Windows().AppendTransformUpdate(pNode); }

void VnApplication::StandInFrameStep()
{
    // The workers are waited for between the two updates, so the late update runs after the
    // compute work started by the first one has ended. The GPU thread's frame is closed last.
    UpdateManagers();
    VnThreadManager* pThreads = GetThreadManager();
    if (pThreads) pThreads->WaitForComputeWorkers();
    LateUpdateManagers();
    if (pThreads && pThreads->GetGpuThread()) pThreads->GetGpuThread()->EndFrame();
}

int VnApplication::Tick()
{
    VnWindowServices* pWindows = VnSeams::HasWindows() ? &VnSeams::Windows() : nullptr;
    // With a renderer, no camera manager ends the loop; a program without a
    // window manager runs the stand-in frame instead.
    const bool bRenderer = pWindows != nullptr || GetCameraManager() != nullptr;
    const uint32_t uiState = GetState();
    if ((!bRenderer || GetCameraManager()) &&
        (uiState == VN_APP_RUNNING || uiState == VN_APP_RUNNING_HOSTED || uiState == VN_APP_PAUSED)) {
        VnClockManager* pClock = GetClockManager();
        const double dStart = pClock ? pClock->GetClockTime() : 0.0;
        // Update runs in the paused state too. The state is read again afterwards because Update
        // may change it: if it asks to quit, this tick draws no frame, sleeps, still answers 1,
        // and the next tick ends the loop.
        Update();
        const uint32_t uiNow = GetState();
        if (uiNow == VN_APP_RUNNING || uiNow == VN_APP_RUNNING_HOSTED) {
            if (pWindows)
                pWindows->FrameStep();
            else
                StandInFrameStep();
        } else {
            VnHostSleep(100);
        }
        m_window.NoteFrame();
        PumpMessages();
        // Measured after PumpMessages, so the time covers the update, the frame or the sleep, and
        // the event handling.
        const double dEnd = pClock ? pClock->GetClockTime() : 0.0;
        ms_afFrameTiming[0][GetUpdateIndex() & 1] += static_cast<float>(dEnd - dStart);
        if (m_uiSettle) {
            // After ResetGameWords the counter starts at 0, so the tenth tick clears m_uiSettle.
            if (++m_uiSettleCounter >= 10) m_uiSettle = 0;
        }
        return 1;
    }
    // Reached when the state is neither running nor paused, or when window services exist but the
    // camera manager does not.
    if (pWindows) pWindows->ClearAllLists();
    return 0;
}

// Logs and nothing more: the state is unchanged, so the caller must still report the failure
// itself.
void VnApplication::FailStartUp(const char* pcMessage) { VnLog("%s", pcMessage ? pcMessage : "The start-up failed"); }

void VnApplication::ResetGameWords()
{
    m_uiSettle = 1;
    m_uiSettleCounter = 0;
}

void VnApplication::PumpMessages()
{
    if (m_display.m_uiHosted) return;
    // An inactive program waits briefly for an event instead of polling without pause, and returns
    // when none comes.
    if (!m_uiActive && !m_window.WaitForEvent(10)) return;
    VnHostEvent event;
    while (m_window.PollEvent(event)) {
        // Tested before the accelerators, so none of them can consume a quit. Events still queued
        // behind it are left unread.
        if (event.m_eType == VN_HOST_EVENT_QUIT) {
            SetState(VN_APP_QUIT_REQUESTED);
            return;
        }
        bool bConsumed = false;
        for (uint32_t i = 0; i < m_aAccelerators.GetCount() && !bConsumed; ++i) {
            const VnAcceleratorEntry& entry = m_aAccelerators[i];
            // Accelerators are asked in list order, and the first to answer true ends the search
            // and keeps the event from HandleWindowEvent.
            if (entry.m_bEnabled && entry.m_pfnTranslate) bConsumed = entry.m_pfnTranslate(entry.m_pUser, event);
        }
        if (!bConsumed) HandleWindowEvent(event);
    }
}

void VnApplication::OnActivate(int iPausing)
{
    VnClockManager* pClock = GetClockManager();
    if (iPausing) {
        // A quit already requested stands: the window losing the focus as it
        // closes must not turn the quit into a pause.
        const uint32_t uiState = GetState();
        if (uiState == VN_APP_QUIT_REQUESTED || uiState == VN_APP_SHUT_DOWN) return;
        SetState(VN_APP_PAUSED);
        if (pClock) pClock->RequestPause();
    } else if (GetState() == VN_APP_PAUSED) {
        // Reached only from the paused state, so gaining the focus cannot turn a requested quit
        // back into running.
        if (pClock) pClock->RequestResume();
        SetState(VN_APP_RUNNING);
    }
}

void VnApplication::HandleWindowEvent(const VnHostEvent& event)
{
    VnWindowServices* pWindows = VnSeams::HasWindows() ? &VnSeams::Windows() : nullptr;
    const bool bHosted = m_display.m_uiHosted != 0;
    switch (event.m_eType) {
    case VN_HOST_EVENT_CLOSE_REQUEST:
        // The system close command: restore a minimised window, ask the close
        // guard, then close (quit requested).
        if (!bHosted) {
            if (m_window.IsMinimised()) m_window.Restore();
            // A guard that answers 0 keeps the program open. The window is restored first, so it
            // is visible when the guard is asked. Hosted mode skips both steps.
            if (m_pCloseGuard && m_pCloseGuard->MayClose() == 0) return;
        }
        SetState(VN_APP_QUIT_REQUESTED);
        return;
    case VN_HOST_EVENT_ACTIVATE_APP:
        // With m_uiDeactivationFollows at 0, losing the activation leaves the program active, so
        // PumpMessages does not wait and paint events still present.
        if (m_uiDeactivationFollows)
            m_uiActive = event.m_iValue != 0 ? 1u : 0u;
        else
            m_uiActive = 1;
        if (!bHosted && pWindows) {
            pWindows->SetSwitchAllowed(event.m_iValue != 0 ? 1 : 0);
            if (event.m_iValue != 0) pWindows->RequestReset(1);
        }
        return;
    case VN_HOST_EVENT_FOCUS_GAINED:
        if (!bHosted && pWindows) pWindows->RequestReset(1);
        OnActivate(0);
        // The cursor is hidden over the client area while the program is active.
        VnHostSetCursorHidden(m_uiActive != 0);
        return;
    case VN_HOST_EVENT_FOCUS_LOST:
        // The pointer goes back to the desktop at once; the game holds it again once it has the focus.
        VnHostHoldPointer(false);
        VnHostClipCursor(m_window.GetSdlWindow(), false);
        VnHostSetCursorHidden(false);
        // Only a full-screen window is minimised on losing the focus; one in windowed mode stays
        // where it is.
        if (pWindows && pWindows->IsWindowed() == 0) m_window.Minimise();
        OnActivate(1);
        return;
    case VN_HOST_EVENT_SIZE:
        // A plain resize asks for no reset; the other size events do.
        if (pWindows && event.m_iValue != VN_HOST_SIZE_RESIZED) pWindows->RequestReset(1);
        return;
    case VN_HOST_EVENT_PAINT:
        if (pWindows && m_uiActive) pWindows->PresentNow();
        return;
    case VN_HOST_EVENT_MOUSE_BUTTON_DOWN:
        // In hosted mode the window keeps the mouse while the left button is down.
        if (bHosted && event.m_iValue == 1) VnHostCaptureMouse(true);
        return;
    case VN_HOST_EVENT_MOUSE_BUTTON_UP:
        if (bHosted && event.m_iValue == 1) VnHostCaptureMouse(false);
        return;
    case VN_HOST_EVENT_KEY_DOWN:
        if (event.m_iKey == VN_HOST_KEY_ESCAPE && m_uiEscapeQuits && !bHosted) SetState(VN_APP_QUIT_REQUESTED);
        return;
    default:
        return;
    }
}

void VnApplication::Shutdown()
{
    PumpMessages();
    m_commandLine.Release();
    m_title.Release();
    m_fileToLoad.Release();
    if (!m_uiViewer && !m_uiLean) OnShutDown();
    // Compute workers must have finished, and the GPU thread's frame must be closed, before
    // CloseManagers takes away the managers they may be using.
    if (VnThreadManager* pThreads = GetThreadManager()) {
        pThreads->WaitForComputeWorkers();
        if (pThreads->GetGpuThread()) pThreads->GetGpuThread()->EndFrame();
    }
    CloseManagers();
    // Follows CloseManagers because a manager may run code from a plug-in library, which must stay
    // mapped until it has closed. The main window goes here too.
    UnloadPlugIns();
    SetName(nullptr);
    SetState(VN_APP_SHUT_DOWN);
#if !VN_ADDRESS_SANITIZER
    // Start-up installed it; its symbol tables are megabytes of the engine heap.
    VnRemoveCrashHandler();
#endif
}

int VnApplication::QueryEditState()
{
    // In hosted mode the overlay decides; it does not exist in this program yet.
    return 0;
}

// ---------------------------------------------------------------------------
// Frame services

float VnApplication::GetFrameDeltaTime()
{
    // Without a clock manager the answer is 0, so a caller that divides by the frame time must
    // allow for it.
    VnClockManager* pClock = GetClockManager();
    return pClock ? pClock->GetFrameDelta() : 0.0f;
}

uint32_t VnApplication::GetFrameCounter()
{
    VnClockManager* pClock = GetClockManager();
    return pClock ? pClock->GetFrameCounter() : 0;
}

void VnApplication::GetLocalDateTime(VnHostDateTime& out) { VnHostGetLocalTime(out); }

// ---------------------------------------------------------------------------
// Window and plug-ins

int VnApplication::CreateMainWindow()
{
    VnHostWindowDesc desc;
    desc.m_pcTitle = m_title.GetCStr();
    desc.m_iClientWidth = static_cast<int>(m_display.m_uiWidth);
    desc.m_iClientHeight = static_cast<int>(m_display.m_uiHeight);
    desc.m_bHidden = m_display.m_uiHosted != 0;
    if (!m_window.Create(desc)) return 0;
    // Without a display no desktop ever hands the window the focus, so the
    // activation that showing it would bring never comes: a headless program
    // is the active one from the start, or it would never present a frame.
    if (VnHostIsHeadless() && !m_display.m_uiHosted) m_uiActive = 1;
    return 1;
}

int VnApplication::LoadPlugIns()
{
    if (m_uiOwnsWindow && !m_window.IsOpen()) {
        if (!CreateMainWindow()) {
            VnLog("the main window could not be created");
            return 0;
        }
    }
    // A separator is added only where one is needed: "data" and "data/" both give "data/PlugIns/",
    // and an empty base folder gives "PlugIns/", relative to the working directory.
    std::string folder = m_baseFolder.GetCStr();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    folder += "PlugIns/";
    ScanPlugInFolder(folder.c_str());
    for (int i = 0; i < GetPlugInFolderCount(); ++i) ScanPlugInFolder(GetPlugInFolder(i).GetCStr());
    return 1;
}

void VnApplication::ScanPlugInFolder(const char* pcFolder)
{
    if (!pcFolder || !*pcFolder) return;
    std::vector<VnHostFolderEntry> entries;
    if (!VnHostListFolder(pcFolder, entries)) return;
    for (const VnHostFolderEntry& entry : entries) {
        const std::string& name = entry.m_name;
        // Folder and name are joined as they are, so the folder must end in a separator: "mods"
        // with "a.vpl" would become "modsa.vpl".
        const std::string path = std::string(pcFolder) + name;
        // Folders and special files are not loaded; the scan does not descend.
        if (VnHostGetPathKind(path.c_str()) != VN_HOST_PATH_FILE) continue;
        // The last dot counts, and the letter case does not: "tools.v2.vpl" has the extension
        // ".VPL" and is loaded.
        const size_t uiDot = name.rfind('.');
        if (uiDot == std::string::npos) continue;
        std::string extension = name.substr(uiDot);
        for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (extension == ".VPL") LoadPlugIn(path.c_str());
    }
}

int VnApplication::LoadPlugIn(const char* pcPath)
{
    VnString progress;
    progress.Format("Opening Plug-in: %s...", pcPath);
    progress.PadRight(80);
    VnHostLibraryHandle hModule = VnHostLoadLibrary(pcPath);
    if (!hModule) {
        VnLog("plug-in \"%s\" is not a loadable library (%s); skipped", pcPath, VnHostLibraryError());
        return 0;
    }
    // The library must export this exact, undecorated name with the signature of VnPluginEntry;
    // the cast cannot check it.
    auto pfnEntry = reinterpret_cast<VnPluginEntry>(VnHostFindSymbol(hModule, "VnInitialisePlugin"));
    if (!pfnEntry) {
        VnLog("plug-in \"%s\" has no \"VnInitialisePlugin\" export; skipped", pcPath);
        VnHostFreeLibrary(hModule);
        return 0;
    }
    VnTypeRecord* pRecord = pfnEntry(this);
    if (!pRecord) {
        // Its records (if any) stay registered; the library stays mapped for them.
        VnLog("plug-in \"%s\" answered no type record; not kept", pcPath);
        return 0;
    }
    // The list entry owns the library handle from here on, and UnloadPlugIns frees both. The
    // progress text is traced only for a plug-in that gets this far.
    VnPlugin* pPlugin = new VnPlugin();
    pPlugin->m_hModule = hModule;
    pPlugin->m_pEntryResult = pRecord;
    m_aPlugins.Add(pPlugin);
    progress.AppendCStr("Name: ");
    progress.AppendCStr(pRecord->GetName() ? pRecord->GetName() : "NoName");
    progress.AppendCStr(" Ok.");
    TraceProgress(progress.GetCStr());
    return 1;
}

int VnApplication::UnloadPlugIns()
{
    for (uint32_t i = 0; i < m_aPlugins.GetCount(); ++i) {
        VnPlugin* pPlugin = m_aPlugins[i];
        VnHostFreeLibrary(pPlugin->m_hModule);
        delete pPlugin;
    }
    // Emptying the list lets this be called again: a failed Init, Main, Shutdown and the
    // destructor can each do so, and a later call finds no library to free twice.
    m_aPlugins.RemoveAll();
    if (m_uiOwnsWindow) m_window.Destroy();
    return 1;
}

VnTypeRecord* VnApplication::AddTypeRecords(VnTypeRecord* pFirst) { return VnTypeRecord::AppendList(pFirst); }
