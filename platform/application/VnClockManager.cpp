/*
 * Each Tick reads the counter, subtracts the time stored by the last Tick or SampleTime, and
 * passes the difference through the clamp, the averaging ring, the time scale and the pause rule,
 * in that order. The result drives the accumulated time and the running seconds and fraction. The
 * counter functions are shared by all clocks, and a clock takes its base count from them in the
 * constructor, so they must be set before that. Open puts the clock in service and Close takes it
 * out.
 */
#include "platform/application/VnClockManager.h"

#include "core/maths/VnVector4.h"
#include "core/object/VnLatestInstance.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "host/os/VnHostTime.h"
#include "platform/application/VnApplication.h"

VnManagerBase* VnClockManager::ms_pInstance = nullptr;

namespace
{
VnClockManager::CounterFunction g_pfnCounter = &VnHostGetCounter;
VnClockManager::CounterFunction g_pfnFrequency = &VnHostGetCounterFrequency;
} // namespace

void VnNormaliseClockTime(int32_t& iSeconds, float& fFraction)
{
    // A fraction between -1 and 1 is left alone, sign included. For example, 3 s and 2.25 become 5
    // s and 0.25, while 3 s and -1.5 become 2 s and -0.5.
    if (fFraction >= 1.0f) {
        const int32_t iWhole = static_cast<int32_t>(fFraction);
        iSeconds += iWhole;
        fFraction -= static_cast<float>(iWhole);
    } else if (fFraction <= -1.0f) {
        const int32_t iWhole = static_cast<int32_t>(-fFraction);
        iSeconds -= iWhole;
        fFraction += static_cast<float>(iWhole);
    }
}

void VnClockManager::SetCounterFunctions(CounterFunction pfnCounter, CounterFunction pfnFrequency)
{
    // A null argument brings the host function back, so the pointers can be called without a test.
    g_pfnCounter = pfnCounter ? pfnCounter : &VnHostGetCounter;
    g_pfnFrequency = pfnFrequency ? pfnFrequency : &VnHostGetCounterFrequency;
}

VnClockManager::VnClockManager()
{
    SetName("VnClockManager");
    SetPriority(-990);
    m_uiBaseCount = g_pfnCounter();
    ReadFrequency();
}

VnClockManager::~VnClockManager()
{
    if (VnLatestInstance<VnClockManager>::Forget(this)) VnSeams::RemoveTime(this);
}

VnClockManager* VnClockManager::GetInstance() { return VnLatestInstance<VnClockManager>::Get(ms_pInstance); }

void VnClockManager::ReadFrequency()
{
    const uint64_t uiFrequency = g_pfnFrequency();
    // A frequency of 0 would divide by zero, so each count is then taken as one nanosecond.
    m_dSecondsPerCount = uiFrequency ? 1.0 / static_cast<double>(uiFrequency) : 1e-9;
}

void VnClockManager::SetAveragingWindow(uint32_t ui)
{
    m_uiWindow = ui;
    // The ring and the write index must restart together: an index left from a larger window could
    // lie past the end of a smaller ring. A window of 0 turns averaging off in Tick.
    m_aRing.RemoveAll();
    m_uiWriteIndex = 0;
}

void VnClockManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Core");
}

int VnClockManager::Reset()
{
    m_uiClockSeconds = 0;
    m_fClockFraction = 0.0f;
    m_uiPauseCountdown = 0;
    return 1;
}

void VnClockManager::DebugRender()
{
    // "Paused" in white, centred on (500, 100) of the virtual screen.
    if (!IsPaused()) return;
    VnSeams::Overlay().DrawScreenText(0xFFFFFFFFu, VnVector4(500.0f, 100.0f, 0.0f, 0.0f), 4, "Paused", -1);
}

int VnClockManager::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->AddFrameFlipManager(this);
    VnLatestInstance<VnClockManager>::Remember(this);
    VnSeams::SetTime(this);
    return 1;
}

int VnClockManager::Close()
{
    m_aRing.RemoveAll();
    m_uiWriteIndex = 0;
    VnLatestInstance<VnClockManager>::Forget(this);
    VnSeams::RemoveTime(this);
    return VnManagerBase::Close();
}

double VnClockManager::GetClockTime() const
{
    return static_cast<double>(g_pfnCounter() - m_uiBaseCount) * m_dSecondsPerCount;
}

void VnClockManager::SampleTime() { m_dCurrentTime = GetClockTime(); }

uint32_t VnClockManager::GetTickCount() { return VnHostGetTickCount(); }

void VnClockManager::GetDate(VnHostDateTime& out) { VnHostGetSystemTime(out); }

void VnClockManager::Tick()
{
    // The request functions clear each other's flag, so at most one of these two branches runs.
    // Pausing an already paused clock makes both states 1, and no change is reported.
    if (m_uiPauseRequest) {
        m_uiPreviousPaused = m_uiPaused;
        m_uiPaused = 1;
    }
    if (m_uiResumeRequest) {
        m_uiPreviousPaused = m_uiPaused;
        m_uiPaused = 0;
        m_uiPauseCountdown = 0;
    }
    ++m_uiFrameCounter;
    m_uiPauseRequest = 0;
    m_uiResumeRequest = 0;

    const uint64_t uiCounter = g_pfnCounter();
    if (m_uiFrameCounter % FREQUENCY_REREAD_FRAMES == 0) ReadFrequency();
    const double dNow = static_cast<double>(uiCounter - m_uiBaseCount) * m_dSecondsPerCount;
    float fRaw = static_cast<float>(dNow - m_dCurrentTime);
    m_dCurrentTime = dNow;

    // A counter that steps back (a sampled time ahead of this tick) must not
    // run the world backwards.
    if (!(fRaw >= 0.0f)) fRaw = 0.0f;
    if (m_uiClamp && fRaw >= CLAMP_SECONDS) fRaw = CLAMP_SECONDS;

    m_uiPauseChanged = m_uiPaused != m_uiPreviousPaused ? 1u : 0u;
    // The frame on which the pause state flips counts as zero time, and that zero enters the
    // average too.
    if (m_uiPauseChanged) fRaw = 0.0f;
    m_uiPreviousPaused = m_uiPaused;

    float fDelta = fRaw;
    // The ring grows to the window size, then the oldest entry is overwritten. With a window of
    // 10, one frame of 0.08 among nine of 0.02 gives 0.26 / 10 = 0.026.
    if (m_uiWindow != 0) {
        if (m_aRing.GetCount() < m_uiWindow) {
            m_aRing.Add(fRaw);
        } else {
            m_aRing[m_uiWriteIndex] = fRaw;
            if (++m_uiWriteIndex >= m_uiWindow) m_uiWriteIndex = 0;
        }
        float fSum = 0.0f;
        for (uint32_t i = m_aRing.GetCount(); i-- > 0;) fSum += m_aRing[i];
        fDelta = fSum / static_cast<float>(m_aRing.GetCount());
    }

    m_fPreviousDelta = m_fFrameDelta;
    m_fFrameDelta = GetTimeScale() * fDelta;
    m_fUnscaledDelta = fDelta;
    // A zero delta keeps the last figure instead of dividing by zero.
    if (m_fFrameDelta > 0.0f) m_fFramesPerSecond = 1.0f / m_fFrameDelta;

    // The countdown lets a paused clock run on for a few frames. Set to 3, it gives two more ticks
    // with a delta and freezes on the third; at 0 it freezes at once. The unscaled delta and the
    // frame rate were stored above, so the freeze does not touch them.
    if (m_uiPaused) {
        if (m_uiPauseCountdown != 0) --m_uiPauseCountdown;
        if (m_uiPauseCountdown == 0) m_fFrameDelta = 0.0f;
    }

    m_fAccumulated += m_fFrameDelta;
    m_fClockFraction += m_fFrameDelta;
    // A loop is needed because a large time scale can make one delta longer than a second.
    while (m_fClockFraction > 1.0f) {
        ++m_uiClockSeconds;
        m_fClockFraction -= 1.0f;
    }
}

void VnClockManager::GetTime(uint32_t& uiSeconds, float& fFraction)
{
    uiSeconds = m_uiClockSeconds;
    fFraction = m_fClockFraction;
}

float VnGetClockFrameDelta()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock ? pClock->GetFrameDelta() : 0.0f;
}
