// A device for tests: records every call with its arguments, keeps every
// object's bytes in memory (a clear fills the target's bytes, a copy copies
// them), answers occlusion queries with a value the test chooses and can play
// a lost device that must be reset.
//
// The recording is all here: each call the device base offers as virtual is
// noted on entry, before the base checks it (refused calls are kept too), and
// then goes on to the base; the base's inline calls (render states, textures,
// constants, indexed draws) are noted the same way through NoteCall; locks and
// query issues are noted in the backend hooks the resources call.
#pragma once

#include <cstring>
#include <initializer_list>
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
    const std::vector<VnGpuCall>& GetCalls() const { return m_Calls; }
    void ClearCalls() { m_Calls.clear(); }
    void SetRecording(bool bOn) { m_bRecording = bOn; }

    uint32_t GetPresentCount() const { return m_uiPresents; }
    uint32_t GetDrawCount() const { return m_uiDraws; }
    // Number of recorded calls with this name.
    uint32_t CountCalls(const char* pcName) const;

    // How an argument is recorded: an object as its address, a float as its bit pattern.
    static int64_t Arg(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }
    static int64_t ArgF(float f)
    {
        uint32_t ui;
        std::memcpy(&ui, &f, 4);
        return ui;
    }

    // --- the calls it records ---
    VnGpuResult TestCooperativeLevel() override;
    VnGpuResult Reset(const VnGpuPresentParameters& rParams) override;
    VnGpuResult Present() override;
    VnGpuResult PresentToWindow(SDL_Window* pWindow) override;
    void SetGammaRamp(const VnGpuGammaRamp& rRamp) override;
    VnGpuResult BeginScene() override;
    VnGpuResult EndScene() override;

    VnGpuResult CreateTexture(uint32_t uiWidth, uint32_t uiHeight, uint32_t uiLevels, uint32_t uiUsage,
                              VnGpuFormat eFormat, VnGpuPool ePool, VnGpuTexture** ppTexture) override;
    VnGpuResult CreateCubeTexture(uint32_t uiEdge, uint32_t uiLevels, uint32_t uiUsage, VnGpuFormat eFormat,
                                  VnGpuPool ePool, VnGpuCubeTexture** ppTexture) override;
    VnGpuResult CreateRenderTarget(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat, uint32_t uiMultiSample,
                                   bool bLockable, VnGpuSurface** ppSurface) override;
    VnGpuResult CreateDepthStencilSurface(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat,
                                          uint32_t uiMultiSample, bool bDiscard, VnGpuSurface** ppSurface) override;
    VnGpuResult CreateOffscreenPlainSurface(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat, VnGpuPool ePool,
                                            VnGpuSurface** ppSurface) override;
    VnGpuResult CreateVertexBuffer(uint32_t uiLength, uint32_t uiUsage, VnGpuPool ePool,
                                   VnGpuVertexBuffer** ppBuffer) override;
    VnGpuResult CreateIndexBuffer(uint32_t uiLength, uint32_t uiUsage, VnGpuFormat eFormat, VnGpuPool ePool,
                                  VnGpuIndexBuffer** ppBuffer) override;
    VnGpuResult CreateVertexDeclaration(const VnGpuVertexElement* pElements, VnGpuVertexDeclaration** ppDecl) override;
    VnGpuResult CreateVertexShader(const VnGpuCompiledShader& rCode, VnGpuShader** ppShader) override;
    VnGpuResult CreatePixelShader(const VnGpuCompiledShader& rCode, VnGpuShader** ppShader) override;
    VnGpuResult CreateQuery(VnGpuQueryType eType, VnGpuQuery** ppQuery) override;

    VnGpuResult SetRenderTarget(uint32_t uiIndex, VnGpuSurface* pSurface) override;
    VnGpuResult SetDepthStencilSurface(VnGpuSurface* pSurface) override;
    VnGpuResult StretchRect(VnGpuSurface* pSource, const VnGpuRect* pSourceRect, VnGpuSurface* pDest,
                            const VnGpuRect* pDestRect, VnGpuTextureFilter eFilter) override;
    VnGpuResult GetRenderTargetData(VnGpuSurface* pRenderTarget, VnGpuSurface* pDest) override;
    VnGpuResult Clear(uint32_t uiRectCount, const VnGpuRect* pRects, uint32_t uiFlags, uint32_t uiColour, float fZ,
                      uint32_t uiStencil) override;
    VnGpuResult SetViewport(const VnGpuViewport& rViewport) override;
    VnGpuResult SetScissorRect(const VnGpuRect& rRect) override;

    VnGpuResult SetSamplerState(uint32_t uiSampler, uint32_t uiState, uint32_t uiValue) override;
    VnGpuResult SetTextureStageState(uint32_t uiStage, uint32_t uiState, uint32_t uiValue) override;
    VnGpuResult SetStreamSource(uint32_t uiStream, VnGpuVertexBuffer* pBuffer, uint32_t uiOffset,
                                uint32_t uiStride) override;
    VnGpuResult SetIndices(VnGpuIndexBuffer* pBuffer) override;
    VnGpuResult SetVertexDeclaration(VnGpuVertexDeclaration* pDecl) override;
    VnGpuResult SetVertexShader(VnGpuShader* pShader) override;
    VnGpuResult SetPixelShader(VnGpuShader* pShader) override;

    VnGpuResult DrawPrimitive(VnGpuPrimitiveType eType, uint32_t uiStartVertex, uint32_t uiPrimitiveCount) override;
    VnGpuResult DrawPrimitiveUP(VnGpuPrimitiveType eType, uint32_t uiPrimitiveCount, const void* pVertices,
                                uint32_t uiStride) override;
    VnGpuResult DrawIndexedPrimitiveUP(VnGpuPrimitiveType eType, uint32_t uiMinIndex, uint32_t uiNumVertices,
                                       uint32_t uiPrimitiveCount, const void* pIndices, VnGpuFormat eIndexFormat,
                                       const void* pVertices, uint32_t uiStride) override;

protected:
    void FillCaps(VnGpuCaps* pCaps) const override { *pCaps = m_Caps; }
    VnGpuResult OnCreate(VnGpuResource* pResource) override { return m_CreateFailures.Take(pResource); }
    void OnDestroy(VnGpuResource*) override {}
    void OnSurfaceLock(VnGpuSurface& rSurface, const VnGpuRect& rRect, uint32_t uiFlags) override;
    void OnSurfaceUnlock(VnGpuSurface& rSurface, uint32_t) override;
    void OnBufferLock(VnGpuBuffer& rBuffer, uint32_t uiOffset, uint32_t uiSize, uint32_t uiFlags) override;
    void OnBufferUnlock(VnGpuBuffer& rBuffer, uint32_t, uint32_t, uint32_t) override;
    void DoClear(const std::vector<VnGpuRect>& rRects, uint32_t uiFlags, uint32_t uiColour, float fZ,
                 uint32_t uiStencil) override;
    void DoDraw(const DrawCall&) override { ++m_uiDraws; }
    void NoteCall(const char* pcName, std::initializer_list<int64_t> args, const float* pfFloats,
                  uint32_t uiFloatCount) override;
    VnGpuResult DoStretchRect(VnGpuSurface& rSource, const VnGpuRect& rSourceRect, VnGpuSurface& rDest,
                              const VnGpuRect& rDestRect, VnGpuTextureFilter eFilter) override;
    VnGpuResult DoPresent() override;
    VnGpuResult DoReset(const VnGpuPresentParameters& rParams) override;
    VnGpuResult DoTestCooperativeLevel() override;
    void DoQueryIssue(VnGpuQuery& rQuery, uint32_t uiFlags) override;
    VnGpuResult DoQueryGetData(VnGpuQuery& rQuery, bool bFlush) override;

private:
    VnGpuRecordingDevice();

    // Keeps one call while recording is on.
    void Note(const char* pcName, std::initializer_list<int64_t> args, const float* pfFloats = nullptr,
              uint32_t uiFloatCount = 0);
    std::vector<VnGpuCall> m_Calls;
    bool m_bRecording = true;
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
