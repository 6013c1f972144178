// The device the renderer draws with. This class keeps every state the
// renderer sets, checks arguments and owns the back buffer; a backend (the
// OpenGL device, the recording device) turns the calls into work through the
// protected hooks. Calls answer like the original API: VnGpu_OK, or an error
// code with the outputs left null.
//
// The calls that create, set, draw, clear, copy and present are virtual, so
// that a device that sees every call (the recording device of the tests) can
// note each before this class checks it; this class itself notes nothing.
// The OpenGL device is final: code that holds it by its own class calls these
// directly. The calls a renderer makes around every draw (a render state, a
// texture, constant registers, the indexed draw) are not virtual but inline,
// below the class: held by the base class, the renderer's usual set is a few
// instructions of its own code, not a call; a device that notes calls is told
// of these through NoteCall, on entry as of the others.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "host/gpu/VnGpuResource.h"
#include "host/gpu/VnGpuTypes.h"

struct SDL_Window;

// The OpenGL backend's repeated draw (as <GL/glcorearb.h> declares it): the
// inline draw calls it by name when it is the kept call.
extern "C" void glDrawElementsBaseVertex(unsigned int uiMode, int iCount, unsigned int uiIndexType, const void* pOffset,
                                         int iBaseVertex);

class alignas(64) VnGpuDevice
{
public:
    virtual ~VnGpuDevice();
    VnGpuDevice(const VnGpuDevice&) = delete;
    VnGpuDevice& operator=(const VnGpuDevice&) = delete;

    // Adapter queries (the original API asks the adapter; one adapter here).
    virtual const char* GetAdapterDescription() const = 0;
    VnGpuResult GetAdapterDisplayMode(VnGpuDisplayMode* pMode) const;
    uint32_t GetAdapterModeCount(VnGpuFormat eFormat) const;
    VnGpuResult EnumAdapterModes(VnGpuFormat eFormat, uint32_t uiMode, VnGpuDisplayMode* pMode) const;
    VnGpuResult CheckDeviceMultiSampleType(VnGpuFormat eFormat, bool bWindowed, uint32_t uiType) const;
    VnGpuResult CheckDeviceFormat(uint32_t uiUsage, VnGpuResourceType eType, VnGpuFormat eFormat) const;

    VnGpuResult GetDeviceCaps(VnGpuCaps* pCaps) const;
    // The highest profiles the compiler offers for this device.
    const char* GetVertexShaderProfile() const { return "vs_3_0"; }
    const char* GetPixelShaderProfile() const { return "ps_3_0"; }
    const VnGpuPresentParameters& GetPresentParameters() const { return m_Params; }

    virtual VnGpuResult TestCooperativeLevel();
    virtual VnGpuResult Reset(const VnGpuPresentParameters& rParams);
    virtual VnGpuResult Present();
    // Shows the back buffer in another window made for OpenGL (an additional
    // swap chain of the original API: a window with its own present handle).
    // A null window is refused.
    virtual VnGpuResult PresentToWindow(SDL_Window* pWindow);
    VnGpuResult GetRasterStatus(bool* pbInVBlank, uint32_t* puiScanLine);
    virtual void SetGammaRamp(const VnGpuGammaRamp& rRamp);
    void GetGammaRamp(VnGpuGammaRamp* pRamp) const;

    virtual VnGpuResult BeginScene();
    virtual VnGpuResult EndScene();

    // Resources.
    virtual VnGpuResult CreateTexture(uint32_t uiWidth, uint32_t uiHeight, uint32_t uiLevels, uint32_t uiUsage,
                                      VnGpuFormat eFormat, VnGpuPool ePool, VnGpuTexture** ppTexture);
    virtual VnGpuResult CreateCubeTexture(uint32_t uiEdge, uint32_t uiLevels, uint32_t uiUsage, VnGpuFormat eFormat,
                                          VnGpuPool ePool, VnGpuCubeTexture** ppTexture);
    virtual VnGpuResult CreateRenderTarget(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat,
                                           uint32_t uiMultiSample, bool bLockable, VnGpuSurface** ppSurface);
    virtual VnGpuResult CreateDepthStencilSurface(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat,
                                                  uint32_t uiMultiSample, bool bDiscard, VnGpuSurface** ppSurface);
    virtual VnGpuResult CreateOffscreenPlainSurface(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat,
                                                    VnGpuPool ePool, VnGpuSurface** ppSurface);
    virtual VnGpuResult CreateVertexBuffer(uint32_t uiLength, uint32_t uiUsage, VnGpuPool ePool,
                                           VnGpuVertexBuffer** ppBuffer);
    virtual VnGpuResult CreateIndexBuffer(uint32_t uiLength, uint32_t uiUsage, VnGpuFormat eFormat, VnGpuPool ePool,
                                          VnGpuIndexBuffer** ppBuffer);
    // The list ends with VnGpuDeclEnd.
    virtual VnGpuResult CreateVertexDeclaration(const VnGpuVertexElement* pElements, VnGpuVertexDeclaration** ppDecl);
    virtual VnGpuResult CreateVertexShader(const VnGpuCompiledShader& rCode, VnGpuShader** ppShader);
    virtual VnGpuResult CreatePixelShader(const VnGpuCompiledShader& rCode, VnGpuShader** ppShader);
    virtual VnGpuResult CreateQuery(VnGpuQueryType eType, VnGpuQuery** ppQuery);

    // Targets. Get* add a reference.
    VnGpuResult GetBackBuffer(VnGpuSurface** ppSurface);
    VnGpuResult GetRenderTarget(uint32_t uiIndex, VnGpuSurface** ppSurface);
    virtual VnGpuResult SetRenderTarget(uint32_t uiIndex, VnGpuSurface* pSurface);
    VnGpuResult GetDepthStencilSurface(VnGpuSurface** ppSurface);
    virtual VnGpuResult SetDepthStencilSurface(VnGpuSurface* pSurface);
    virtual VnGpuResult StretchRect(VnGpuSurface* pSource, const VnGpuRect* pSourceRect, VnGpuSurface* pDest,
                                    const VnGpuRect* pDestRect, VnGpuTextureFilter eFilter);
    virtual VnGpuResult GetRenderTargetData(VnGpuSurface* pRenderTarget, VnGpuSurface* pDest);

    virtual VnGpuResult Clear(uint32_t uiRectCount, const VnGpuRect* pRects, uint32_t uiFlags, uint32_t uiColour,
                              float fZ, uint32_t uiStencil);
    virtual VnGpuResult SetViewport(const VnGpuViewport& rViewport);
    VnGpuResult GetViewport(VnGpuViewport* pViewport) const;
    virtual VnGpuResult SetScissorRect(const VnGpuRect& rRect);
    VnGpuResult GetScissorRect(VnGpuRect* pRect) const;

    VnGpuResult SetRenderState(uint32_t uiState, uint32_t uiValue);
    VnGpuResult GetRenderState(uint32_t uiState, uint32_t* puiValue) const;
    virtual VnGpuResult SetSamplerState(uint32_t uiSampler, uint32_t uiState, uint32_t uiValue);
    VnGpuResult GetSamplerState(uint32_t uiSampler, uint32_t uiState, uint32_t* puiValue) const;
    virtual VnGpuResult SetTextureStageState(uint32_t uiStage, uint32_t uiState, uint32_t uiValue);
    VnGpuResult GetTextureStageState(uint32_t uiStage, uint32_t uiState, uint32_t* puiValue) const;
    VnGpuResult SetTexture(uint32_t uiSampler, VnGpuBaseTexture* pTexture);
    VnGpuResult GetTexture(uint32_t uiSampler, VnGpuBaseTexture** ppTexture);

    VnGpuResult SetVertexShaderConstantF(uint32_t uiStart, const float* pfData, uint32_t uiCount);
    VnGpuResult GetVertexShaderConstantF(uint32_t uiStart, float* pfData, uint32_t uiCount) const;
    VnGpuResult SetPixelShaderConstantF(uint32_t uiStart, const float* pfData, uint32_t uiCount);
    VnGpuResult GetPixelShaderConstantF(uint32_t uiStart, float* pfData, uint32_t uiCount) const;

    virtual VnGpuResult SetStreamSource(uint32_t uiStream, VnGpuVertexBuffer* pBuffer, uint32_t uiOffset,
                                        uint32_t uiStride);
    VnGpuResult GetStreamSource(uint32_t uiStream, VnGpuVertexBuffer** ppBuffer, uint32_t* puiOffset,
                                uint32_t* puiStride);
    virtual VnGpuResult SetIndices(VnGpuIndexBuffer* pBuffer);
    VnGpuResult GetIndices(VnGpuIndexBuffer** ppBuffer);
    virtual VnGpuResult SetVertexDeclaration(VnGpuVertexDeclaration* pDecl);
    virtual VnGpuResult SetVertexShader(VnGpuShader* pShader);
    virtual VnGpuResult SetPixelShader(VnGpuShader* pShader);
    VnGpuVertexDeclaration* PeekVertexDeclaration() const { return m_pDecl; }
    VnGpuShader* PeekVertexShader() const { return m_pVertexShader; }
    VnGpuShader* PeekPixelShader() const { return m_pPixelShader; }

    virtual VnGpuResult DrawPrimitive(VnGpuPrimitiveType eType, uint32_t uiStartVertex, uint32_t uiPrimitiveCount);
    VnGpuResult DrawIndexedPrimitive(VnGpuPrimitiveType eType, int32_t iBaseVertex, uint32_t uiMinIndex,
                                     uint32_t uiNumVertices, uint32_t uiStartIndex, uint32_t uiPrimitiveCount);
    // Leaves stream 0 unbound, as the original API does.
    virtual VnGpuResult DrawPrimitiveUP(VnGpuPrimitiveType eType, uint32_t uiPrimitiveCount, const void* pVertices,
                                        uint32_t uiStride);
    // Leaves stream 0 and the index buffer unbound.
    virtual VnGpuResult DrawIndexedPrimitiveUP(VnGpuPrimitiveType eType, uint32_t uiMinIndex, uint32_t uiNumVertices,
                                               uint32_t uiPrimitiveCount, const void* pIndices,
                                               VnGpuFormat eIndexFormat, const void* pVertices, uint32_t uiStride);

    // Inline and without a jump table: every draw asks, and the driver's work
    // between two draws leaves little of the branch predictor's history.
    static uint32_t VerticesForPrimitives(VnGpuPrimitiveType eType, uint32_t uiPrimitiveCount)
    {
        // By type: points, line list, line strip, triangle list, strip, fan (0: not a type).
        static constexpr uint8_t s_auiPerPrimitive[7] = {0, 1, 2, 1, 3, 1, 1};
        static constexpr uint8_t s_auiExtra[7] = {0, 0, 0, 1, 0, 2, 2};
        const uint32_t uiType = static_cast<uint32_t>(eType);
        if (uiPrimitiveCount == 0 || uiType >= 7) return 0;
        return uiPrimitiveCount * s_auiPerPrimitive[uiType] + s_auiExtra[uiType];
    }

protected:
    // What every draw and every constant or state set reads, first and
    // together: with the table of virtual functions they fill the device's
    // first two cache lines, so that a draw does not touch one line in each of
    // the state tables (the driver's work between two draws evicts them).
    // Bound objects hold a reference, as the original API does.
    //
    // First of all, on one line with the table of virtual functions: the
    // marks and the last indexed draw the backend could repeat as it stands.
    // A draw that repeats it while no mark is set needs only its base vertex
    // checked against the range the streams serve, then the backend's call.
    // Dirty marks (Dirty_*, the render groups among them), see below; also
    // what makes the short path unusable (stale stream limits, no repeatable
    // draw) and whether calls are noted.
    uint32_t m_uiDirty = Dirty_All;
    uint32_t m_uiRepeatStart = 0; // first index, primitive count and type of the repeatable draw
    uint32_t m_uiRepeatPrimitives = 0;
    uint32_t m_uiRepeatType = 0;
    // The base vertices for which its vertices stay inside the streams.
    int32_t m_iRepeatBaseLow = 0, m_iRepeatBaseHigh = -1;
    // The backend's draw call and its arguments but the base vertex.
    uint32_t m_uiRepeatMode = 0;
    int32_t m_iRepeatCount = 0;
    uint32_t m_uiRepeatIndexType = 0;
    using RepeatDrawFn = void (*)(uint32_t uiMode, int32_t iCount, uint32_t uiIndexType, const void* pOffset,
                                  int32_t iBaseVertex);
    RepeatDrawFn m_pfnRepeatDraw = nullptr;
    const void* m_pRepeatOffset = nullptr;

    // Second, what a constant or texture set marks and the repeated draw
    // sends from: the finer marks, then the textures (the usual sampler's
    // slot on the same line).
    // Texture slots, see below.
    uint32_t m_uiDirtyTextureSlots = kAllTextureSlots;
    // Dirty register ranges [first, end) of the two constant files.
    uint32_t m_uiVertexDirtyFirst = 0, m_uiVertexDirtyEnd = VnGpuVertexConstantCount;
    uint32_t m_uiPixelDirtyFirst = 0, m_uiPixelDirtyEnd = VnGpuPixelConstantCount;
    VnGpuBaseTexture* m_apTextures[VnGpuSamplerSlotCount] = {}; // by slot

    // The long path's.
    VnGpuSurface* m_pRenderTarget = nullptr;
    VnGpuSurface* m_pDepthStencil = nullptr;
    VnGpuIndexBuffer* m_pIndices = nullptr;
    VnGpuVertexDeclaration* m_pDecl = nullptr;
    VnGpuShader* m_pVertexShader = nullptr;
    VnGpuShader* m_pPixelShader = nullptr;
    // The highest vertex the bound streams can serve to the declaration (-1:
    // none), worked out again after the streams or the declaration change.
    int64_t m_iStreamLimit = -1;
    // The index range of the last buffer draw, checked against the bound index
    // buffer: a draw that repeats it needs neither the buffer nor its ranges.
    // Forgotten when the index buffer changes or its contents may have.
    uint32_t m_uiCheckedIndexStart = 0;
    uint32_t m_uiCheckedIndexCount = 0; // 0: nothing checked
    uint32_t m_uiCheckedIndexMin = 0;
    uint32_t m_uiCheckedIndexMax = 0;
    uint32_t m_uiIndexBytes = 2; // of the bound index buffer

    VnGpuDevice();
    // Called by a backend's factory once its own set-up is done: makes the back buffer and depth surface.
    VnGpuResult Initialise(const VnGpuPresentParameters& rParams);
    // Called by a backend's destructor before its own objects go.
    void Shutdown();

    struct DrawCall
    {
        VnGpuPrimitiveType m_eType;
        uint32_t m_uiPrimitiveCount;
        uint32_t m_uiVertexCount; // elements to draw (indices when indexed)
        bool m_bIndexed;
        int32_t m_iBaseVertex;
        uint32_t m_uiStart; // first vertex, or first index
        uint32_t m_uiMinIndex;
        uint32_t m_uiNumVertices;
        const void* m_pUserVertices; // user-pointer draws
        uint32_t m_uiUserStride;
        const void* m_pUserIndices;
        uint32_t m_uiUserIndexBytes;
    };

    // Backend hooks.
    virtual void FillCaps(VnGpuCaps* pCaps) const = 0;
    virtual VnGpuResult OnCreate(VnGpuResource* pResource) = 0;
    virtual void OnDestroy(VnGpuResource* pResource) = 0;
    // A lock of the rectangle, already checked against the surface.
    virtual void OnSurfaceLock(VnGpuSurface& rSurface, const VnGpuRect& rRect, uint32_t uiFlags) = 0;
    virtual void OnSurfaceUnlock(VnGpuSurface& rSurface, uint32_t uiFlags) = 0;
    // A lock of the range, already checked against the buffer.
    virtual void OnBufferLock(VnGpuBuffer&, uint32_t /*uiOffset*/, uint32_t /*uiSize*/, uint32_t /*uiFlags*/) {}
    // Every unlock, read-only ones included, with the flags of its lock.
    virtual void OnBufferUnlock(VnGpuBuffer& rBuffer, uint32_t uiOffset, uint32_t uiSize, uint32_t uiFlags) = 0;
    // Rectangles already cut to the viewport and, with the scissor test on, the scissor.
    virtual void DoClear(const std::vector<VnGpuRect>& rRects, uint32_t uiFlags, uint32_t uiColour, float fZ,
                         uint32_t uiStencil) = 0;
    virtual void DoDraw(const DrawCall& rDraw) = 0;
    // Before a draw that repeats the kept one (see KeepRepeatableDraw) after
    // only marks of kRepeatMarks were set: sends what they mark and clears
    // them; the caller then makes the kept call. Only a backend that keeps a
    // repeatable draw is asked.
    virtual void SendRepeatMarks() {}
    // An indexed draw from the bound buffers, checked in full (and noted
    // first, when calls are noted).
    VN_GPU_NOINLINE VnGpuResult DrawIndexedLong(VnGpuPrimitiveType eType, int32_t iBaseVertex, uint32_t uiMinIndex,
                                                uint32_t uiNumVertices, uint32_t uiStartIndex,
                                                uint32_t uiPrimitiveCount);
    // A device that notes calls (Dirty_NotesCalls set for good) is told of
    // each inline call here, on entry: name, integer arguments (objects as
    // their addresses) and the float payload of constants.
    virtual void NoteCall(const char* /*pcName*/, std::initializer_list<int64_t> /*args*/, const float* /*pfFloats*/,
                          uint32_t /*uiFloatCount*/)
    {}
    virtual VnGpuResult DoStretchRect(VnGpuSurface& rSource, const VnGpuRect& rSourceRect, VnGpuSurface& rDest,
                                      const VnGpuRect& rDestRect, VnGpuTextureFilter eFilter) = 0;
    virtual VnGpuResult DoPresent() = 0;
    // A backend without windows of its own presents as it always does.
    virtual VnGpuResult DoPresentToWindow(SDL_Window*) { return DoPresent(); }
    // Before the back buffer is made again at the new size.
    virtual VnGpuResult DoReset(const VnGpuPresentParameters& rParams) = 0;
    virtual VnGpuResult DoTestCooperativeLevel() { return VnGpu_OK; }
    virtual void DoQueryIssue(VnGpuQuery& rQuery, uint32_t uiFlags) = 0;
    virtual VnGpuResult DoQueryGetData(VnGpuQuery& rQuery, bool bFlush) = 0;

    // After the backend drew rDraw (an indexed draw from the bound buffers)
    // with every mark applied: later draws that repeat it may go straight to
    // pfnDraw. Nothing is kept when its index range was not kept.
    void KeepRepeatableDraw(const DrawCall& rDraw, RepeatDrawFn pfnDraw, uint32_t uiMode, uint32_t uiIndexType);

    void ResetStates();
    uint32_t CountLiveDefaultPool() const;
    VnGpuResult MakeDeviceSurfaces();
    void ReleaseDeviceSurfaces();

    friend class VnGpuResource;
    friend class VnGpuSurface;
    friend class VnGpuBuffer;
    friend class VnGpuQuery;
    // A buffer whose contents may change (a lock that can write, its unlock).
    void OnBufferContentsChanging(const VnGpuBuffer* pBuffer)
    {
        if (pBuffer == m_pIndices) {
            m_uiCheckedIndexCount = 0;
            m_uiDirty |= Dirty_NoRepeat;
        }
    }
    void Unregister(VnGpuResource* pResource);
    static void Detach(VnGpuResource* pResource);

    // Display modes the adapter reports.
    std::vector<VnGpuDisplayMode> m_Modes;
    VnGpuDisplayMode m_DesktopMode = {1024, 768, 60, VnGpuFmt_X8R8G8B8};

    VnGpuPresentParameters m_Params;
    bool m_bInScene = false;
    std::unordered_set<VnGpuResource*> m_Live;

    // Device-owned surfaces (one reference held here).
    VnGpuSurface* m_pBackBuffer = nullptr;
    VnGpuSurface* m_pAutoDepth = nullptr;

    // The rest of the current state.
    VnGpuViewport m_Viewport = {0, 0, 0, 0, 0.0f, 1.0f};
    VnGpuRect m_Scissor = {0, 0, 0, 0};
    uint32_t m_auiRenderStates[VnGpuRenderStateCount] = {};
    uint32_t m_auiSamplerStates[VnGpuSamplerSlotCount][VnGpuSamplerStateCount] = {};
    uint32_t m_auiStageStates[VnGpuStageCount][VnGpuStageStateCount] = {};
    float m_afVertexConstants[VnGpuVertexConstantCount * 4] = {};
    float m_afPixelConstants[VnGpuPixelConstantCount * 4] = {};
    struct Stream
    {
        VnGpuVertexBuffer* m_pBuffer = nullptr;
        uint32_t m_uiOffset = 0;
        uint32_t m_uiStride = 0;
    };
    Stream m_aStreams[VnGpuStreamCount];
    VnGpuGammaRamp m_Gamma = {};

    // Which kinds of render state changed since a backend last applied them,
    // so that a backend need not work out every state again for one switch.
    // They are marks of m_uiDirty (a state set marks its group, one store).
    enum : uint32_t
    {
        RenderGroup_Depth = 1u << 16,
        RenderGroup_Stencil = 1u << 17,
        RenderGroup_Raster = 1u << 18, // culling, fill mode
        RenderGroup_Blend = 1u << 19,  // factors, operations and colour
        RenderGroup_ColourWrite = 1u << 20,
        RenderGroup_Scissor = 1u << 21,
        RenderGroup_DepthBias = 1u << 22,
        RenderGroup_AlphaTest = 1u << 23,
        RenderGroup_Other = 1u << 24,
        // Blending on or off alone: drawing switches it far more often than
        // it changes the factors.
        RenderGroup_BlendSwitch = 1u << 25,
        RenderGroup_All = ((1u << 10) - 1) << 16,
    };
    // Dirty marks for backends: a backend clears the bits it has applied.
    enum : uint32_t
    {
        Dirty_Target = 1u << 0,
        Dirty_Viewport = 1u << 1,
        Dirty_Scissor = 1u << 2,
        Dirty_Samplers = 1u << 3,
        Dirty_Textures = 1u << 4,
        Dirty_VertexConstants = 1u << 5,
        Dirty_PixelConstants = 1u << 6,
        Dirty_Streams = 1u << 7,
        Dirty_Indices = 1u << 8,
        Dirty_Input = 1u << 9, // declaration or shaders
        // Not states: what sends a draw down the long path.
        Dirty_StreamLimit = 1u << 10, // m_iStreamLimit is to be worked out again
        Dirty_NoRepeat = 1u << 11,    // no repeatable draw (or the backend's own state changed)
        // Any render state (every group's mark).
        Dirty_RenderStates = RenderGroup_All,
        Dirty_All = ((1u << 12) - 1) | RenderGroup_All,
        // Set for good by a device that notes every call (NoteCall); a
        // draw then never repeats, and nothing clears it.
        Dirty_NotesCalls = 1u << 31,
    };
    // The marks a draw that repeats the kept one may find set: constants,
    // textures and render states, but the alpha test's, which a backend may
    // compile into the program (its change takes the long path).
    static constexpr uint32_t kRepeatMarks =
        Dirty_VertexConstants | Dirty_PixelConstants | Dirty_Textures | (Dirty_RenderStates & ~RenderGroup_AlphaTest);
    static_assert(sizeof(RepeatDrawFn) == 8 && sizeof(void*) == 8);
    // Sampler slots whose texture changed (bit n: slot n).
    static constexpr uint32_t kAllTextureSlots = (1u << VnGpuSamplerSlotCount) - 1;
    static_assert(VnGpuSamplerSlotCount < 32);
    static constexpr uint32_t GroupOfState(uint32_t uiState);
    // The group of each render state (an index already checked).
    static const std::array<uint32_t, VnGpuRenderStateCount> s_aRenderStateGroups;

private:
    template <class T>
    static void Rebind(T*& rpSlot, T* pNew);
    void DefaultViewportAndScissor();
    VnGpuResult Register(VnGpuResource* pResource);
    VnGpuResult MakeStandalone(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat, uint32_t uiUsage,
                               VnGpuPool ePool, VnGpuSurface** ppSurface);
    VnGpuResult DrawCommon(DrawCall& rDraw);
    // A texture's last reference, held by a binding that ends (it may delete the texture).
    VN_GPU_COLD static VnGpuResult ReleaseLastBinding(VnGpuBaseTexture* pTexture);
    // The inline calls' notes (see NoteCall), out of their way.
    VN_GPU_COLD void NoteSetRenderState(uint32_t uiState, uint32_t uiValue);
    VN_GPU_COLD void NoteSetTexture(uint32_t uiSampler, const VnGpuBaseTexture* pTexture);
    VN_GPU_COLD void NoteSetConstants(bool bPixel, uint32_t uiStart, const float* pfData, uint32_t uiCount);
    void UpdateStreamLimit();
    VN_GPU_COLD VnGpuResult RefuseStreamRead(uint64_t uiLastVertex);
    // Copies registers into a constant file and widens its dirty range by those that changed.
    void StoreConstants(float* pfFile, uint32_t uiDirtyBit, uint32_t& ruiDirtyFirst, uint32_t& ruiDirtyEnd,
                        uint32_t uiStart, const float* pfData, uint32_t uiCount);
    VN_GPU_NOINLINE void StoreManyConstants(float* pfFile, uint32_t uiDirtyBit, uint32_t& ruiDirtyFirst,
                                            uint32_t& ruiDirtyEnd, uint32_t uiStart, const float* pfData,
                                            uint32_t uiCount);
    // Widens a file's dirty range by registers [first, end).
    void MarkConstants(uint32_t uiDirtyBit, uint32_t& ruiDirtyFirst, uint32_t& ruiDirtyEnd, uint32_t uiFirst,
                       uint32_t uiEnd);
    // A constant set outside its file, or without data: the message and the refusal.
    VN_GPU_COLD VnGpuResult RefuseConstants(bool bPixel, uint32_t uiStart, uint32_t uiCount);
    // Every element of the declaration in stream 0 and inside one vertex of uiStride bytes.
    bool UserStrideHoldsDeclaration(uint32_t uiStride) const;
};

// ---------------------------------------------------------------- the inline calls

constexpr uint32_t VnGpuDevice::GroupOfState(uint32_t uiState)
{
    switch (uiState) {
    case VnGpuRS_ZEnable:
    case VnGpuRS_ZFunc:
    case VnGpuRS_ZWriteEnable:
        return RenderGroup_Depth;
    case VnGpuRS_StencilEnable:
    case VnGpuRS_StencilFail:
    case VnGpuRS_StencilZFail:
    case VnGpuRS_StencilPass:
    case VnGpuRS_StencilFunc:
    case VnGpuRS_StencilRef:
    case VnGpuRS_StencilMask:
    case VnGpuRS_StencilWriteMask:
    case VnGpuRS_TwoSidedStencilMode:
    case VnGpuRS_CCWStencilFail:
    case VnGpuRS_CCWStencilZFail:
    case VnGpuRS_CCWStencilPass:
    case VnGpuRS_CCWStencilFunc:
        return RenderGroup_Stencil;
    case VnGpuRS_CullMode:
    case VnGpuRS_FillMode:
        return RenderGroup_Raster;
    case VnGpuRS_AlphaBlendEnable:
        return RenderGroup_BlendSwitch;
    case VnGpuRS_SrcBlend:
    case VnGpuRS_DestBlend:
    case VnGpuRS_BlendOp:
    case VnGpuRS_SeparateAlphaBlendEnable:
    case VnGpuRS_SrcBlendAlpha:
    case VnGpuRS_DestBlendAlpha:
    case VnGpuRS_BlendOpAlpha:
    case VnGpuRS_BlendFactor:
        return RenderGroup_Blend;
    case VnGpuRS_ColorWriteEnable:
        return RenderGroup_ColourWrite;
    case VnGpuRS_ScissorTestEnable:
        return RenderGroup_Scissor;
    case VnGpuRS_SlopeScaleDepthBias:
    case VnGpuRS_DepthBias:
        return RenderGroup_DepthBias;
    case VnGpuRS_AlphaTestEnable:
    case VnGpuRS_AlphaFunc:
    case VnGpuRS_AlphaRef:
        return RenderGroup_AlphaTest;
    default:
        return RenderGroup_Other;
    }
}

// Looked up rather than switched on: a state whose number is not known where
// it is set reads its mark here (one known there folds to the mark itself).
inline constexpr std::array<uint32_t, VnGpuRenderStateCount> VnGpuDevice::s_aRenderStateGroups = [] {
    std::array<uint32_t, VnGpuRenderStateCount> aGroups{};
    for (uint32_t ui = 0; ui < VnGpuRenderStateCount; ++ui) aGroups[ui] = GroupOfState(ui);
    return aGroups;
}();

inline VnGpuResult VnGpuDevice::SetRenderState(uint32_t uiState, uint32_t uiValue)
{
    if (m_uiDirty & Dirty_NotesCalls) [[unlikely]]
        NoteSetRenderState(uiState, uiValue);
    if (uiState >= VnGpuRenderStateCount) [[unlikely]]
        return VnGpuErr_InvalidCall;
    // Set again to what it holds, a state marks nothing.
    if (m_auiRenderStates[uiState] != uiValue) {
        m_auiRenderStates[uiState] = uiValue;
        m_uiDirty |= s_aRenderStateGroups[uiState];
    }
    return VnGpu_OK;
}

inline VnGpuResult VnGpuDevice::SetTexture(uint32_t uiSampler, VnGpuBaseTexture* pTexture)
{
    if (m_uiDirty & Dirty_NotesCalls) [[unlikely]]
        NoteSetTexture(uiSampler, pTexture);
    const int32_t iSlot = VnGpuSamplerSlot(uiSampler);
    if (iSlot < 0 || (pTexture && pTexture->m_pDevice != this)) [[unlikely]]
        return VnGpuErr_InvalidCall;
    VnGpuBaseTexture* pOld = m_apTextures[iSlot];
    if (pOld == pTexture) return VnGpu_OK;
    // A texture keeps its own count (only surfaces pass theirs on): a binding
    // counts it here without a call, and only a last reference goes through
    // Release, last of all so that the usual change keeps nothing across a call.
    if (pTexture) ++pTexture->m_uiRefs;
    m_apTextures[iSlot] = pTexture;
    m_uiDirty |= Dirty_Textures;
    m_uiDirtyTextureSlots |= 1u << iSlot;
    if (pOld) {
        if (pOld->m_uiRefs <= 1) [[unlikely]]
            return ReleaseLastBinding(pOld);
        --pOld->m_uiRefs;
    }
    return VnGpu_OK;
}

inline void VnGpuDevice::MarkConstants(uint32_t uiDirtyBit, uint32_t& ruiDirtyFirst, uint32_t& ruiDirtyEnd,
                                       uint32_t uiFirst, uint32_t uiEnd)
{
    if (!(m_uiDirty & uiDirtyBit)) {
        ruiDirtyFirst = uiFirst;
        ruiDirtyEnd = uiEnd;
    } else {
        ruiDirtyFirst = ruiDirtyFirst < uiFirst ? ruiDirtyFirst : uiFirst;
        ruiDirtyEnd = ruiDirtyEnd > uiEnd ? ruiDirtyEnd : uiEnd;
    }
    m_uiDirty |= uiDirtyBit;
}

inline void VnGpuDevice::StoreConstants(float* pfFile, uint32_t uiDirtyBit, uint32_t& ruiDirtyFirst,
                                        uint32_t& ruiDirtyEnd, uint32_t uiStart, const float* pfData, uint32_t uiCount)
{
    // Only the registers whose value changes are marked for upload: set again
    // to what they hold, they leave nothing to send.
    if (uiCount != 1) [[unlikely]] {
        StoreManyConstants(pfFile, uiDirtyBit, ruiDirtyFirst, ruiDirtyEnd, uiStart, pfData, uiCount);
        return;
    }
    // The usual set of one register, with no loop to keep: compared bit for
    // bit as two 8-byte words.
    uint64_t auiOld[2], auiNew[2];
    std::memcpy(auiOld, pfFile + uiStart * 4, 16);
    std::memcpy(auiNew, pfData, 16);
    if (auiOld[0] == auiNew[0] && auiOld[1] == auiNew[1]) return;
    std::memcpy(pfFile + uiStart * 4, auiNew, 16);
    MarkConstants(uiDirtyBit, ruiDirtyFirst, ruiDirtyEnd, uiStart, uiStart + 1);
}

inline VnGpuResult VnGpuDevice::SetVertexShaderConstantF(uint32_t uiStart, const float* pfData, uint32_t uiCount)
{
    if (m_uiDirty & Dirty_NotesCalls) [[unlikely]]
        NoteSetConstants(false, uiStart, pfData, uiCount);
    if (!pfData || uiStart >= VnGpuVertexConstantCount || uiCount > VnGpuVertexConstantCount - uiStart) [[unlikely]] {
        return RefuseConstants(false, uiStart, uiCount);
    }
    StoreConstants(m_afVertexConstants, Dirty_VertexConstants, m_uiVertexDirtyFirst, m_uiVertexDirtyEnd, uiStart,
                   pfData, uiCount);
    return VnGpu_OK;
}

inline VnGpuResult VnGpuDevice::SetPixelShaderConstantF(uint32_t uiStart, const float* pfData, uint32_t uiCount)
{
    if (m_uiDirty & Dirty_NotesCalls) [[unlikely]]
        NoteSetConstants(true, uiStart, pfData, uiCount);
    if (!pfData || uiStart >= VnGpuPixelConstantCount || uiCount > VnGpuPixelConstantCount - uiStart) [[unlikely]] {
        return RefuseConstants(true, uiStart, uiCount);
    }
    StoreConstants(m_afPixelConstants, Dirty_PixelConstants, m_uiPixelDirtyFirst, m_uiPixelDirtyEnd, uiStart, pfData,
                   uiCount);
    return VnGpu_OK;
}

inline VnGpuResult VnGpuDevice::DrawIndexedPrimitive(VnGpuPrimitiveType eType, int32_t iBaseVertex, uint32_t uiMinIndex,
                                                     uint32_t uiNumVertices, uint32_t uiStartIndex,
                                                     uint32_t uiPrimitiveCount)
{
    // The usual draw repeats the last one with at most constant registers,
    // render states or textures changed in between: one test covers the other
    // marks and the draw's own arguments; its index range is known to lie
    // inside the streams for these base vertices. Nothing the index range or
    // the streams depend on is among those marks: the backend sends just
    // them, and the kept call draws. (A device that notes calls never gets
    // here: its mark is not among them.)
    const uint32_t uiDirty = m_uiDirty;
    const uint32_t uiDiffers = (uiDirty & ~kRepeatMarks) | (uiStartIndex ^ m_uiRepeatStart) |
                               (uiPrimitiveCount ^ m_uiRepeatPrimitives) |
                               (static_cast<uint32_t>(eType) ^ m_uiRepeatType);
    if (uiDiffers == 0 && iBaseVertex >= m_iRepeatBaseLow && iBaseVertex <= m_iRepeatBaseHigh) [[likely]] {
        if (uiDirty) SendRepeatMarks();
        // OpenGL's kept call is called by name: the same call through the
        // pointer made a repeated draw about 5 % slower (bench_gpu).
        if (m_pfnRepeatDraw == &glDrawElementsBaseVertex) [[likely]] {
            glDrawElementsBaseVertex(m_uiRepeatMode, m_iRepeatCount, m_uiRepeatIndexType, m_pRepeatOffset, iBaseVertex);
        } else {
            m_pfnRepeatDraw(m_uiRepeatMode, m_iRepeatCount, m_uiRepeatIndexType, m_pRepeatOffset, iBaseVertex);
        }
        return VnGpu_OK;
    }
    return DrawIndexedLong(eType, iBaseVertex, uiMinIndex, uiNumVertices, uiStartIndex, uiPrimitiveCount);
}
