// A device for tests: records every call with its arguments, keeps every
// object's bytes in memory (a clear fills the target's bytes, a copy copies
// them), answers occlusion queries with a value the test chooses and can play
// a lost device that must be reset.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/gpu/VnGpuDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "host/gpu/VnGpuTypes.h"

// One call as the recording device keeps it: name, integer arguments (objects
// as their addresses, floats as their bit patterns where a state takes them)
// and float payloads (constants).
struct VnGpuCall
{
    std::string m_sName;
    std::vector<int64_t> m_Args;
    std::vector<float> m_Floats;
};

class VnGpuRecordingDevice final : public VnGpuDevice
{
public:
    static std::unique_ptr<VnGpuRecordingDevice> Create(const VnGpuPresentParameters& rParams);
    ~VnGpuRecordingDevice() override;

    const char* GetAdapterDescription() const override { return m_sDescription.c_str(); }
    void SetAdapterDescription(const char* pcText) { m_sDescription = pcText; }
    VnGpuCaps& Caps() { return m_Caps; }
    std::vector<VnGpuDisplayMode>& Modes() { return m_Modes; }
    void SetDesktopMode(const VnGpuDisplayMode& rMode) { m_DesktopMode = rMode; }

    // Loses the device: presents answer "lost"; the cooperative-level test answers
    // "lost" uiLostChecks more times, then "not reset" until a reset succeeds.
    void SimulateDeviceLost(uint32_t uiLostChecks = 0);
    // The next uiCount resets that could succeed fail with "lost" instead.
    void FailNextResets(uint32_t uiCount) { m_uiResetFailures = uiCount; }
    bool IsLost() const { return m_eState != State::Ok; }

    // The next uiCount creations of objects of this type (a texture, a vertex
    // or index buffer...) fail with "out of video memory", so that the refusal
    // paths of their owners run.
    void FailNextCreates(VnGpuResourceType eType, uint32_t uiCount) { m_CreateFailures.Arm(eType, uiCount); }

    // Visible pixel count an occlusion query reports, after uiBusyAnswers "not yet" answers.
    void SetOcclusionAnswer(uint32_t uiPixels, uint32_t uiBusyAnswers = 0)
    {
        m_uiOcclusionPixels = uiPixels;
        m_uiBusyAnswers = uiBusyAnswers;
    }

    // Calls kept while recording is on (it is on from the start).
    const std::vector<VnGpuCall>& GetCalls() const { return m_Recorder.m_Calls; }
    void ClearCalls() { m_Recorder.m_Calls.clear(); }
    void SetRecording(bool bOn) { m_Recorder.m_bOn = bOn; }

    uint32_t GetPresentCount() const { return m_uiPresents; }
    uint32_t GetDrawCount() const { return m_uiDraws; }
    // Number of recorded calls with this name.
    uint32_t CountCalls(const char* pcName) const;

protected:
    void FillCaps(VnGpuCaps* pCaps) const override { *pCaps = m_Caps; }
    VnGpuResult OnCreate(VnGpuResource* pResource) override { return m_CreateFailures.Take(pResource); }
    void OnDestroy(VnGpuResource*) override {}
    void OnSurfaceLock(VnGpuSurface&, uint32_t) override {}
    void OnSurfaceUnlock(VnGpuSurface&, uint32_t) override {}
    void OnBufferUnlock(VnGpuBuffer&, uint32_t, uint32_t, uint32_t) override {}
    void DoClear(const std::vector<VnGpuRect>& rRects, uint32_t uiFlags, uint32_t uiColour, float fZ,
                 uint32_t uiStencil) override;
    void DoDraw(const DrawCall&) override { ++m_uiDraws; }
    VnGpuResult DoStretchRect(VnGpuSurface& rSource, const VnGpuRect& rSourceRect, VnGpuSurface& rDest,
                              const VnGpuRect& rDestRect, VnGpuTextureFilter eFilter) override;
    VnGpuResult DoPresent() override;
    VnGpuResult DoReset(const VnGpuPresentParameters& rParams) override;
    VnGpuResult DoTestCooperativeLevel() override;
    void DoQueryIssue(VnGpuQuery&, uint32_t) override {}
    VnGpuResult DoQueryGetData(VnGpuQuery& rQuery, bool bFlush) override;

private:
    VnGpuRecordingDevice();

    // The observer this device installs on itself.
    struct Recorder final : VnGpuCallObserver
    {
        void OnCall(const char* pcName, std::span<const int64_t> args, std::span<const float> floats) override;
        std::vector<VnGpuCall> m_Calls;
        bool m_bOn = true;
    };
    Recorder m_Recorder;
    // Creations that fail on purpose, by object type.
    struct CreateFailures
    {
        void Arm(VnGpuResourceType eType, uint32_t uiCount)
        {
            m_eType = eType;
            m_uiCount = uiCount;
        }
        VnGpuResult Take(const VnGpuResource* pResource)
        {
            if (m_uiCount == 0 || !pResource || pResource->GetType() != m_eType) return VnGpu_OK;
            --m_uiCount;
            return VnGpuErr_OutOfVideoMemory;
        }
        VnGpuResourceType m_eType = VnGpuRType_Texture;
        uint32_t m_uiCount = 0;
    };
    CreateFailures m_CreateFailures;
    enum class State
    {
        Ok,
        Lost,
        NotReset
    };
    State m_eState = State::Ok;
    uint32_t m_uiLostChecks = 0;
    uint32_t m_uiResetFailures = 0;
    uint32_t m_uiOcclusionPixels = 0;
    uint32_t m_uiBusyAnswers = 0;
    uint32_t m_uiPresents = 0;
    uint32_t m_uiDraws = 0;
    VnGpuCaps m_Caps;
    std::string m_sDescription = "Recording device";
};
