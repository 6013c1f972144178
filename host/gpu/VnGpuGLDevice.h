// The device on OpenGL 4.5 core. Direct3D's conventions are absorbed here:
// targets and textures keep the top row first in memory; the vertex program's
// position fix-up turns clip y over, so a target's row 0 is its top as the
// renderer expects, and adds the half-pixel offset of Direct3D 9's rasteriser;
// depth runs 0..1 (glClipControl); 32-bit colours are B, G, R, A in memory
// (GL_BGRA); clockwise triangles on screen are front faces.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "host/gpu/VnGpuDevice.h"

struct SDL_Window;
class VnGpuGLContext;

class VnGpuGLDevice final : public VnGpuDevice
{
public:
    // With a window (made with SDL_WINDOW_OPENGL) presents show there; without
    // one the device renders offscreen (surfaceless EGL on Mesa, no display
    // needed). A back buffer size of 0 takes the window's size.
    static std::unique_ptr<VnGpuGLDevice> Create(const VnGpuPresentParameters& rParams, SDL_Window* pWindow,
                                                 std::string& rsError);
    ~VnGpuGLDevice() override;

    const char* GetAdapterDescription() const override { return m_sRenderer.c_str(); }
    bool HasCompressedFormats() const { return m_bS3tc; }
    // Tests switch the block-compressed path off to prove the decoding fallback.
    void ForceDecodeCompressed(bool bOn) { m_bS3tc = !bOn && m_bS3tcSupported; }
    // GL errors seen so far (read and cleared).
    uint32_t TakeGLErrorCount();
    // Makes the device's context current again after other GL code used its own.
    bool MakeCurrent();

protected:
    void FillCaps(VnGpuCaps* pCaps) const override;
    VnGpuResult OnCreate(VnGpuResource* pResource) override;
    void OnDestroy(VnGpuResource* pResource) override;
    void OnSurfaceLock(VnGpuSurface& rSurface, const VnGpuRect& rRect, uint32_t uiFlags) override;
    void OnSurfaceUnlock(VnGpuSurface& rSurface, uint32_t uiFlags) override;
    void OnBufferUnlock(VnGpuBuffer& rBuffer, uint32_t uiOffset, uint32_t uiSize, uint32_t uiFlags) override;
    void DoClear(const std::vector<VnGpuRect>& rRects, uint32_t uiFlags, uint32_t uiColour, float fZ,
                 uint32_t uiStencil) override;
    void DoDraw(const DrawCall& rDraw) override;
    VnGpuResult DoStretchRect(VnGpuSurface& rSource, const VnGpuRect& rSourceRect, VnGpuSurface& rDest,
                              const VnGpuRect& rDestRect, VnGpuTextureFilter eFilter) override;
    VnGpuResult DoPresent() override;
    VnGpuResult DoPresentToWindow(SDL_Window* pWindow) override;
    VnGpuResult DoReset(const VnGpuPresentParameters& rParams) override;
    void DoQueryIssue(VnGpuQuery& rQuery, uint32_t uiFlags) override;
    VnGpuResult DoQueryGetData(VnGpuQuery& rQuery, bool bFlush) override;

private:
    VnGpuGLDevice() = default;
    bool SetUp(std::string& rsError);
    void ReadDisplayModes(SDL_Window* pWindow);

    struct Program
    {
        uint32_t m_uiName = 0;
        int32_t m_iPositionFixup = -1;
        int32_t m_iFragCoordFixup = -1;
        int32_t m_iAlphaFunc = -1;
        int32_t m_iAlphaRef = -1;
        // Values last given to the program's own uniforms.
        float m_afFixup[4] = {0, 0, 0, 0};
        uint32_t m_uiAlphaFunc = 0xFFFFFFFFu;
        float m_fAlphaRef = -1.0f;
        bool m_bFailed = false;
    };

    // The GL state the render states were last turned into, so that a change
    // sends only the calls it needs. Clears, copies and presents that set GL
    // state themselves write what they set here.
    struct AppliedStates
    {
        static constexpr uint32_t kNone = 0xFFFFFFFFu; // no value applied yet
        // First what a repeated draw reads: the blending switch and the
        // texture of each unit, on the line of the constant buffers' names.
        bool m_bKnown = false; // false: the switches are not known, send them all
        bool m_bBlend = false;
        // Set while blending is off: the factors, operations and colour may
        // have changed unsent, so turning it on sends them too.
        bool m_bBlendValuesStale = true;
        bool m_bCull = false;
        // Texture bound to each unit (kUnknownTexture: not known, bind again).
        uint32_t m_auiBoundTextures[VnGpuSamplerSlotCount] = {};
        bool m_bDepthTest = false;
        uint32_t m_eDepthFunc = kNone;
        bool m_bDepthMask = false;
        uint32_t m_eCullFace = kNone;
        uint32_t m_ePolygonMode = kNone;
        uint32_t m_aeBlendFactors[4] = {kNone, kNone, kNone, kNone}; // source, destination; colour, then alpha
        uint32_t m_aeBlendOps[2] = {kNone, kNone};
        uint32_t m_uiBlendFactor = kNone; // as the render state holds it
        uint32_t m_uiColourMask = kNone;
        bool m_bStencil = false;
        // Reference, read mask, then each face's function and operations.
        uint32_t m_auiStencil[10] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
        uint32_t m_uiStencilWriteMask = kNone;
        bool m_bScissor = false;
        bool m_bPolygonOffset = false;
        uint32_t m_auiPolygonOffset[2] = {kNone, kNone}; // slope and bias as the render states hold them
    };

    void AttachSurface(uint32_t uiFbo, uint32_t uiAttachment, VnGpuSurface* pSurface);
    bool ApplyTarget();
    void ApplyRenderStates(uint32_t uiGroups);
    void ApplyDepthAndStencil();
    void ApplyBlend();
    void SetCap(uint32_t eCap, bool bOn, bool& rbApplied);
    void ApplySamplers();
    void ApplyTextures();
    // The unit's texture, bound when it is not.
    void BindTexture(uint32_t uiSlot);
    // Every unit of the mask, as BindTexture.
    VN_GPU_NOINLINE void BindTextures(uint32_t uiSlots);
    void ApplyProgramValues(Program& rProgram, uint32_t uiStale);
    void ApplyDrawState(Program& rProgram);
    // The program of the current shader pair, with the alpha test compiled in
    // only while the render states ask for one.
    Program* CurrentProgram();
    bool AlphaTestWanted() const;
    uint32_t Link(VnGpuShader& rVs, VnGpuShader& rPs, bool bAlphaTest, std::string& rsLog);
    void ApplyInput(Program& rProgram, const DrawCall& rDraw, uint32_t uiUserBuffer, uint32_t uiUserOffset);
    // The marked constant registers, sent; ApplyConstants clears their marks.
    void ApplyConstants();
    void SendConstants(uint32_t uiDirty);
    void SendRepeatMarks() override;
    // Vertex formats, streams and the index buffer, after one of them changed.
    void ApplyBuffers(Program& rProgram, const DrawCall& rDraw);
    // A draw from the caller's memory, copied into the streaming buffer.
    void DrawUserPointer(Program& rProgram, const DrawCall& rDraw);
    // The surfaces are marked once, not on every draw: the mark stands until
    // the target changes, a surface is locked (which reads it back) or a clear
    // is remembered (the draw ends what it knew).
    void MarkTargetWritten()
    {
        if (m_bTargetMarked) return;
        if (m_pRenderTarget) m_pRenderTarget->m_bDeviceNewer = true;
        if (m_pDepthStencil) m_pDepthStencil->m_bDeviceNewer = true;
        if (!m_StandingClears.empty()) {
            ForgetStandingClears(m_pRenderTarget);
            ForgetStandingClears(m_pDepthStencil);
        }
        m_bTargetMarked = true;
    }
    // A clear that would write over a rectangle the same value it holds from
    // an earlier clear, with nothing written there since, is not sent: the
    // software rasteriser fills every pixel again (each frame of a window that
    // draws nothing, or a shadow map's quarters with nothing in them). One
    // entry per surface, buffer and rectangle cleared; anything that writes a
    // surface (a draw into it, a copy, an upload) or deletes it forgets its
    // entries.
    struct StandingClear
    {
        const void* m_pSurface;   // compared only, never followed
        const void* m_pContainer; // the surface's texture, for its deletion
        uint32_t m_uiBuffer;      // one of VnGpuClear_Target, _ZBuffer, _Stencil
        VnGpuRect m_Rect;
        uint32_t m_uiValue; // the colour word, the depth's bits, or the stencil
    };
    // At most this many entries: an older one is forgotten first (forgetting is always safe).
    static constexpr size_t kMaxStandingClears = 32;
    std::vector<StandingClear> m_StandingClears;
    // True when every buffer of the clear already holds its value over the rectangle.
    bool ClearStands(const VnGpuRect& rRect, uint32_t uiFlags, const uint32_t (&auiValues)[3]) const;
    void RememberClear(const VnGpuRect& rRect, uint32_t uiFlags, const uint32_t (&auiValues)[3]);
    // Forgets the entries of the surface, or of every surface of the texture.
    void ForgetStandingClears(const VnGpuSurface* pSurface);
    void ForgetStandingClearsOf(const VnGpuResource* pTexture);
    void ReadBack(VnGpuSurface& rSurface);
    static constexpr uint32_t kUnknownTexture = 0xFFFFFFFFu;
    void Upload(VnGpuSurface& rSurface);
    // Streaming memory for user-pointer draws, made at the first (false: it cannot be had).
    bool OpenStream();
    uint32_t StreamAlloc(size_t uiBytes, size_t uiAlign, uint8_t** ppWrite);

    // What a draw reads of this backend, together on one cache line.
    alignas(64) Program* m_pBoundProgram = nullptr;
    // The program of the last draw's pair, found again only when a shader changes.
    Program* m_pPairProgram = nullptr;
    VnGpuShader* m_pPairVs = nullptr;
    VnGpuShader* m_pPairPs = nullptr;
    bool m_bPairAlphaTest = false;
    struct VertexArray;
    // The vertex array bound now (one of the cache below, or the default one).
    VertexArray* m_pVa = nullptr;
    // The fix-up is worked out again only after the program or the viewport
    // changes, the alpha test after the program or the render states.
    enum : uint32_t
    {
        kStaleFixup = 1,
        kStaleAlpha = 2,
    };
    uint32_t m_uiProgramValuesStale = kStaleFixup | kStaleAlpha;
    // The target and depth surfaces carry the mark of a draw (MarkTargetWritten).
    bool m_bTargetMarked = false;

    std::unique_ptr<VnGpuGLContext> m_pContext;
    std::string m_sRenderer;
    bool m_bS3tc = false;
    bool m_bS3tcSupported = false;
    bool m_bAnisotropy = false;
    uint32_t m_uiMaxTexture = 4096;
    uint32_t m_uiDrawFbo = 0;
    uint32_t m_uiReadFbo = 0;
    uint32_t m_uiBlitFbo = 0;
    uint32_t m_auiSamplers[VnGpuSamplerSlotCount] = {};
    uint32_t m_auiAppliedSamplerStates[VnGpuSamplerSlotCount][VnGpuSamplerStateCount] = {};
    bool m_bSamplersKnown = false;
    // What a vertex array was last given: each location's format (kUnknownFormat:
    // not known) and whether it is enabled, each stream's binding (a default
    // one: not known, bind again) and the index buffer (kUnknownName: not known).
    static constexpr uint64_t kUnknownFormat = ~0ull;
    static constexpr uint32_t kUnknownName = 0xFFFFFFFFu;
    struct AppliedStream
    {
        uint32_t m_uiName = kUnknownName;
        uint32_t m_uiOffset = 0;
        uint32_t m_uiStride = 0;
    };
    struct VertexArray
    {
        uint32_t m_uiName = 0;
        uint32_t m_uiEnabledAttribs = 0;
        uint32_t m_uiIndexName = kUnknownName;
        uint64_t m_auiAttribFormats[32];
        AppliedStream m_aStreams[VnGpuStreamCount];
        // A new array: no location enabled, every stream and the index buffer unbound.
        VertexArray();
        // Nothing known but the enabled locations (after a reset).
        void Forget();
    };
    // Meshes drawn one after another each keep a vertex array of their own, by
    // index buffer, declaration and the vertex shader's inputs: going back to
    // a mesh is one bind, not its streams and its index buffer again, and a
    // mesh drawn by two passes whose shaders read different inputs keeps an
    // array for each. Any array draws right (each remembers what it was
    // given); the key only keeps the calls few.
    struct VertexArrayKey
    {
        uint32_t m_uiIndexName;
        const void* m_pDecl;
        uint64_t m_uiInputs; // hash of the shader's input locations and usages
        bool operator==(const VertexArrayKey&) const = default;
    };
    struct VertexArrayKeyHash
    {
        size_t operator()(const VertexArrayKey& r) const
        {
            return (static_cast<size_t>(r.m_uiIndexName) * 0x9E3779B97F4A7C15ull) ^
                   (reinterpret_cast<uintptr_t>(r.m_pDecl) >> 4) ^ r.m_uiInputs;
        }
    };
    // The input hash of the last vertex shader asked about.
    const VnGpuShader* m_pInputsShader = nullptr;
    uint64_t m_uiInputsHash = 0;
    VertexArray m_DefaultVa;
    std::unordered_map<VertexArrayKey, std::unique_ptr<VertexArray>, VertexArrayKeyHash> m_VertexArrays;
    // The last key looked up and its array (the lookup is skipped while it holds).
    VertexArrayKey m_LastVaKey = {kUnknownName, nullptr, 0};
    VertexArray* m_pLastVa = nullptr;
    // Locations whose current value (the context's, outside any array) is
    // known to be (0, 0, 0, 1), what an input without a stream reads.
    uint32_t m_uiDefaultValueAttribs = 0;
    // Binds the array (when it is not bound) and makes it the one compared against.
    void UseVertexArray(VertexArray& rVa);
    // The cached array for the index buffer, shaders and declaration now set.
    VertexArray& FindVertexArray();
    // Deletes the cached arrays whose key matches (the default one is bound
    // instead when one of them was).
    template <class Match>
    void DropVertexArrays(Match match);
    // A deleted buffer's name is bound again wherever the array named it.
    static void ForgetBufferName(VertexArray& rVa, uint32_t uiName);

    uint32_t m_uiStreamBuffer = 0;
    uint8_t* m_pStreamMemory = nullptr;
    bool m_bStreamRefused = false;
    size_t m_uiStreamHead = 0;
    uint32_t m_uiStreamSegment = 0;
    void* m_apSegmentFences[4] = {};

    // By shader pair and whether the alpha test is compiled in: a pixel shader
    // that may discard costs the driver more on every draw, so programs carry
    // the test only while it is on.
    struct ProgramKey
    {
        VnGpuShader* m_pVs;
        VnGpuShader* m_pPs;
        bool m_bAlphaTest;
        auto operator<=>(const ProgramKey&) const = default;
    };
    std::map<ProgramKey, Program> m_Programs;
    bool m_bAppliedDepthHasStencil = false;
    VnGpuSurface* m_pAppliedTarget = nullptr;
    VnGpuSurface* m_pAppliedDepth = nullptr;
    uint32_t m_uiGLErrors = 0;

    // What a draw that repeats the last one after constants, textures or the
    // blending switch changed reads of this backend, on one line.
    alignas(64) uint32_t m_auiConstantBuffers[2] = {};
    AppliedStates m_Applied;
};
