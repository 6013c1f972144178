// VnClockManager (class id VCLM): the engine's frame clock. It turns the
// high-resolution counter into a smoothed frame delta (averaged over the last
// ten frames, each clamped to 0.08 s), a running clock time and a
// frames-per-second figure, and carries out pause and resume requests at its
// next tick. While it is open it is the engine's time source.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/object/VnManagerBase.h"
#include "core/seams/VnTimeSource.h"
#include "host/os/VnHostTime.h"

// Moves whole parts of the fraction into the seconds: a fraction of 1 or more
// gives its whole part to the seconds; one of -1 or less takes its whole part away.
void VnNormaliseClockTime(int32_t& iSeconds, float& fFraction);

class VnClockManager : public VnManagerBase, public VnTimeSource
{
    VN_DECLARE_TYPE(VnClockManager)

public:
    static constexpr float CLAMP_SECONDS = 0.08f;
    static constexpr uint32_t AVERAGING_WINDOW = 10;
    static constexpr uint32_t FREQUENCY_REREAD_FRAMES = 600;

    // The counter the clock reads; tests install their own before constructing a clock.
    using CounterFunction = uint64_t (*)();
    static void SetCounterFunctions(CounterFunction pfnCounter, CounterFunction pfnFrequency);

    VnClockManager();
    ~VnClockManager() override;

    // The clock in use: the registered singleton, else the one most recently opened.
    static VnClockManager* GetInstance();
    static VnManagerBase* ms_pInstance;

    // --- node and manager operations overridden ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Clock seconds and fraction and the pause countdown to 0; 1. The accumulated time stays.
    int Reset() override;
    // While paused, the overlay shows "Paused".
    void DebugRender() override;
    // Joins the application's frame-flip list and becomes the time source; 1.
    int Open() override;
    // Frees the delta ring and stops being the time source.
    int Close() override;

    // --- clock operations ---
    // Advances the clock by one frame
    virtual void Tick();
    // Current time := clock time now
    virtual void SampleTime();
    virtual void ClearFrameDelta() { m_fFrameDelta = 0.0f; }
    // The system's millisecond tick count
    virtual uint32_t GetTickCount();
    // Zeroes the record and fills it from the system time (UTC)
    virtual void GetDate(VnHostDateTime& out);

    // --- requests, carried out by the next tick ---
    void RequestPause()
    {
        m_uiResumeRequest = 0;
        m_uiPauseRequest = 1;
    }
    void RequestResume()
    {
        m_uiPauseRequest = 0;
        m_uiResumeRequest = 1;
    }
    bool IsPaused() const override { return m_uiPaused != 0 && m_uiPauseCountdown != 1; }

    // Clock time in seconds now: (counter - base count) x seconds per count.
    double GetClockTime() const;

    // --- time source: the running clock time ---
    void GetTime(uint32_t& uiSeconds, float& fFraction) override;

    // --- fields ---
    float GetFrameDelta() const { return m_fFrameDelta; }
    float GetUnscaledFrameDelta() const { return m_fUnscaledDelta; }
    float GetPreviousFrameDelta() const { return m_fPreviousDelta; }
    float GetFramesPerSecond() const { return m_fFramesPerSecond; }
    float GetAccumulatedTime() const { return m_fAccumulated; }
    uint32_t GetFrameCounter() const { return m_uiFrameCounter; }
    uint32_t GetClockSeconds() const { return m_uiClockSeconds; }
    float GetClockFraction() const { return m_fClockFraction; }
    uint32_t GetPausedFlag() const { return m_uiPaused; }
    uint32_t GetPauseChanged() const { return m_uiPauseChanged; }
    uint32_t GetPauseCountdown() const { return m_uiPauseCountdown; }
    void SetPauseCountdown(uint32_t ui) { m_uiPauseCountdown = ui; }
    // The kind of the last pause asked for (the overlay's hold key sets 2; its
    // pause key keeps pausing while the kind is 1).
    uint32_t GetPauseKind() const { return m_uiPauseKind; }
    void SetPauseKind(uint32_t ui) { m_uiPauseKind = ui; }
    uint32_t GetRingCount() const { return m_aRing.GetCount(); }
    // Set on the main thread, read by the audio thread for its pitch: a value on its own that publishes
    // nothing else, so relaxed order is enough.
    float GetTimeScale() const { return m_fTimeScale.load(std::memory_order_relaxed); }
    void SetTimeScale(float f) { m_fTimeScale.store(f, std::memory_order_relaxed); }
    uint32_t GetClampFlag() const { return m_uiClamp; }
    void SetClampFlag(uint32_t ui) { m_uiClamp = ui; }
    uint32_t GetAveragingWindow() const { return m_uiWindow; }
    void SetAveragingWindow(uint32_t ui);

private:
    void ReadFrequency();

    uint32_t m_uiFrameCounter = 0;
    uint32_t m_uiWindow = AVERAGING_WINDOW;
    uint32_t m_uiWriteIndex = 0;
    Vn_TArray<float> m_aRing{AVERAGING_WINDOW};
    float m_fFrameDelta = 0.0f;
    float m_fUnscaledDelta = 0.02f;
    float m_fFramesPerSecond = 60.0f;
    float m_fPreviousDelta = 0.0f;
    float m_fAccumulated = 0.0f;
    uint32_t m_uiClockSeconds = 0;
    float m_fClockFraction = 0.0f;
    // Read by the audio thread (IsPaused, GetClockTime) while the main thread ticks.
    std::atomic<uint32_t> m_uiPaused{0};
    uint32_t m_uiPreviousPaused = 0;
    uint32_t m_uiPauseChanged = 0;
    std::atomic<float> m_fTimeScale{1.0f};
    uint32_t m_uiClamp = 1;
    uint32_t m_uiPauseRequest = 0;
    uint32_t m_uiResumeRequest = 0;
    std::atomic<uint32_t> m_uiPauseCountdown{0};
    uint32_t m_uiPauseKind = 0;
    uint64_t m_uiBaseCount = 0;
    std::atomic<double> m_dSecondsPerCount{1e-9};
    double m_dCurrentTime = 0.0;
};

// The clock's frame delta (0 when no clock exists).
float VnGetClockFrameDelta();
