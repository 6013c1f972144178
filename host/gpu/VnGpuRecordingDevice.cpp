/*
 * Plays a graphics device in memory and keeps a list of the calls made on it. Most public calls
 * are noted first and then handed to the base device, which does the checking and holds the state;
 * locks, unlocks and query issues are noted from the hooks they arrive in. Clears and same-format
 * copies really change the surfaces' bytes, so their results can be read. A small state machine
 * (Ok, Lost, NotReset) and a few countdowns let a caller stage a lost device, failing resets and
 * slow queries, and DoPresent, DoTestCooperativeLevel and DoReset all work from that one state.
 */
#include "host/gpu/VnGpuRecordingDevice.h"

#include <cstring>

#include "host/gpu/VnGpuFormatInfo.h"

namespace
{

// Writes one pixel of a clear colour (0xAARRGGBB) in the surface's format.
// Returns false for formats a clear does not fill here.
bool EncodeColour(VnGpuFormat eFormat, uint32_t uiColour, uint8_t* pOut)
{
    // Each channel becomes a float in 0..1, which the float formats store as it is and the packed
    // formats scale to their own width.
    float a = ((uiColour >> 24) & 255) / 255.0f, r = ((uiColour >> 16) & 255) / 255.0f,
          g = ((uiColour >> 8) & 255) / 255.0f, b = (uiColour & 255) / 255.0f;
    // Rounds a channel to the nearest value of uiBits bits. 0x80 is about 0.502, which gives 16 of
    // 31 in five bits and 32 of 63 in six, so the grey 0xFF808080 becomes 0x8410 in R5G6B5.
    auto bits = [&](float f, uint32_t uiBits) { return static_cast<uint32_t>(f * ((1u << uiBits) - 1) + 0.5f); };
    switch (eFormat) {
    case VnGpuFmt_A8R8G8B8:
    case VnGpuFmt_X8R8G8B8:
        // The clear colour already has this layout, so its word is stored unchanged; the X format
        // gets the alpha byte too.
        std::memcpy(pOut, &uiColour, 4);
        return true;
    case VnGpuFmt_A8B8G8R8:
    case VnGpuFmt_X8B8G8R8: {
        // Alpha and green stay in place while red and blue change ends: 0xFF112233 becomes
        // 0xFF332211.
        uint32_t ui = (uiColour & 0xFF00FF00u) | ((uiColour >> 16) & 255) | ((uiColour & 255) << 16);
        std::memcpy(pOut, &ui, 4);
        return true;
    }
    case VnGpuFmt_R5G6B5: {
        uint16_t ui = static_cast<uint16_t>((bits(r, 5) << 11) | (bits(g, 6) << 5) | bits(b, 5));
        std::memcpy(pOut, &ui, 2);
        return true;
    }
    case VnGpuFmt_A1R5G5B5:
    case VnGpuFmt_X1R5G5B5: {
        // One bit of alpha is a threshold at the middle: 0x7F rounds to 0 and 0x80 to 1. The X
        // format receives that bit in its unused place as well.
        uint16_t ui = static_cast<uint16_t>((bits(a, 1) << 15) | (bits(r, 5) << 10) | (bits(g, 5) << 5) | bits(b, 5));
        std::memcpy(pOut, &ui, 2);
        return true;
    }
    case VnGpuFmt_A4R4G4B4: {
        uint16_t ui = static_cast<uint16_t>((bits(a, 4) << 12) | (bits(r, 4) << 8) | (bits(g, 4) << 4) | bits(b, 4));
        std::memcpy(pOut, &ui, 2);
        return true;
    }
    case VnGpuFmt_R32F:
        // Formats with fewer channels than the colour keep the first ones, red here and red and
        // green below; the rest of the colour is dropped.
        std::memcpy(pOut, &r, 4);
        return true;
    case VnGpuFmt_G32R32F: {
        float af[2] = {r, g};
        std::memcpy(pOut, af, 8);
        return true;
    }
    case VnGpuFmt_A32B32G32R32F: {
        float af[4] = {r, g, b, a};
        std::memcpy(pOut, af, 16);
        return true;
    }
    default:
        return false;
    }
}

// Writes one encoded pixel over a rectangle whose right and bottom edges are exclusive. Those two
// edges are cut to the surface here, but left and top are used as they come and must not be
// negative. An empty rectangle writes nothing. pPixel and pMask must both hold uiPixelBytes bytes.
void FillRect(VnGpuSurface& rSurface, const VnGpuRect& rRect, const uint8_t* pPixel, uint32_t uiPixelBytes,
              const uint8_t* pMask)
{
    std::vector<uint8_t>& rBytes = rSurface.Bytes();
    uint32_t uiPitch = rSurface.GetPitch();
    for (int32_t y = rRect.m_iTop; y < rRect.m_iBottom && y < static_cast<int32_t>(rSurface.GetHeight()); ++y) {
        for (int32_t x = rRect.m_iLeft; x < rRect.m_iRight && x < static_cast<int32_t>(rSurface.GetWidth()); ++x) {
            uint8_t* pAt = rBytes.data() + static_cast<size_t>(y) * uiPitch + static_cast<size_t>(x) * uiPixelBytes;
            // Only bits set in the mask are replaced. This lets a clear of depth alone leave the
            // stencil sharing its 32-bit word untouched, and the other way round.
            for (uint32_t ui = 0; ui < uiPixelBytes; ++ui) pAt[ui] = (pAt[ui] & ~pMask[ui]) | (pPixel[ui] & pMask[ui]);
        }
    }
}

} // namespace

VnGpuRecordingDevice::VnGpuRecordingDevice()
{
    // Every call is noted, the inline ones through NoteCall.
    m_uiDirty |= Dirty_NotesCalls;
    // The caps and display modes are fixed values, filled in before Create runs Initialise, so
    // what a caller sees does not depend on the machine it runs on.
    m_Caps.m_uiMaxTextureWidth = 4096;
    m_Caps.m_uiMaxTextureHeight = 4096;
    m_Caps.m_uiMaxVertexShaderConst = VnGpuVertexConstantCount;
    m_Caps.m_uiPrimitiveMiscCaps = VnGpuMiscCaps_SeparateAlphaBlend;
    m_Caps.m_uiTextureFilterCaps = VnGpuFilterCaps_MagAnisotropic | VnGpuFilterCaps_MinAnisotropic;
    m_Caps.m_uiVertexShaderVersion = VnGpuVertexShaderVersion(3, 0);
    m_Caps.m_uiPixelShaderVersion = VnGpuPixelShaderVersion(3, 0);
    m_Caps.m_uiMaxAnisotropy = 16;
    m_Caps.m_uiMaxStreams = VnGpuStreamCount;
    m_Caps.m_uiMaxSimultaneousTextures = VnGpuSamplerCount;
    m_Caps.m_uiNumSimultaneousRTs = 1;
    m_Modes = {{640, 480, 60, VnGpuFmt_X8R8G8B8},
               {800, 600, 60, VnGpuFmt_X8R8G8B8},
               {1024, 768, 60, VnGpuFmt_X8R8G8B8},
               {1280, 720, 60, VnGpuFmt_X8R8G8B8},
               {1920, 1080, 60, VnGpuFmt_X8R8G8B8}};
    // The desktop mode is also the last entry of the mode list, so a search of the list for it
    // succeeds.
    m_DesktopMode = {1920, 1080, 60, VnGpuFmt_X8R8G8B8};
}

// Shutdown runs here, while this class's overrides can still be reached: a virtual call made from
// the base destructor would no longer arrive in them.
VnGpuRecordingDevice::~VnGpuRecordingDevice() { Shutdown(); }

// Appends one entry holding copies of the integers and floats, so the caller's arrays need not
// outlive the call. A float count of 0 gives an empty list of floats.
void VnGpuRecordingDevice::Note(const char* pcName, std::initializer_list<int64_t> args, const float* pfFloats,
                                uint32_t uiFloatCount)
{
    // The switch stops only the list. The methods below still forward their calls, so the device
    // behaves the same with recording off.
    if (!m_bRecording) return;
    m_Calls.push_back({pcName, std::vector<int64_t>(args), std::vector<float>(pfFloats, pfFloats + uiFloatCount)});
}

// The way in for calls that have no noting override here. It goes through Note so that both routes
// obey the same switch and give entries of the same shape.
void VnGpuRecordingDevice::NoteCall(const char* pcName, std::initializer_list<int64_t> args, const float* pfFloats,
                                    uint32_t uiFloatCount)
{
    Note(pcName, args, pfFloats, uiFloatCount);
}

std::unique_ptr<VnGpuRecordingDevice> VnGpuRecordingDevice::Create(const VnGpuPresentParameters& rParams)
{
    std::unique_ptr<VnGpuRecordingDevice> pDevice(new VnGpuRecordingDevice());
    // On failure the half-made device is destroyed on return, and its destructor calls Shutdown,
    // so Shutdown has to cope with an Initialise that stopped early.
    if (VnGpuFailed(pDevice->Initialise(rParams))) return nullptr;
    return pDevice;
}

// The whole name has to match: asking for DrawPrimitive does not count DrawPrimitiveUP. Calls made
// while recording was off are not in the list and are not counted.
uint32_t VnGpuRecordingDevice::CountCalls(const char* pcName) const
{
    uint32_t uiCount = 0;
    for (const VnGpuCall& rCall : GetCalls()) uiCount += rCall.m_sName == pcName ? 1 : 0;
    return uiCount;
}

// ---------------------------------------------------------------- the calls it records

VnGpuResult VnGpuRecordingDevice::TestCooperativeLevel()
{
    // Noted before the base is asked, as in most methods below. A call the base refuses is
    // therefore in the list too, and anything noted while the base works comes after the call that
    // caused it.
    Note("TestCooperativeLevel", {});
    return VnGpuDevice::TestCooperativeLevel();
}

VnGpuResult VnGpuRecordingDevice::Reset(const VnGpuPresentParameters& rParams)
{
    // The position of each number is its only label in the list, so code that reads an entry by
    // index depends on this order; the same holds for every entry in this file.
    Note("Reset", {rParams.m_uiBackBufferWidth, rParams.m_uiBackBufferHeight, rParams.m_eBackBufferFormat,
                   rParams.m_uiMultiSampleType, rParams.m_bWindowed ? 1 : 0, rParams.m_uiFlags,
                   rParams.m_uiPresentationInterval});
    return VnGpuDevice::Reset(rParams);
}

VnGpuResult VnGpuRecordingDevice::Present()
{
    Note("Present", {});
    return VnGpuDevice::Present();
}

VnGpuResult VnGpuRecordingDevice::PresentToWindow(SDL_Window* pWindow)
{
    Note("PresentToWindow", {Arg(pWindow)});
    return VnGpuDevice::PresentToWindow(pWindow);
}

void VnGpuRecordingDevice::SetGammaRamp(const VnGpuGammaRamp& rRamp)
{
    // Only the top entry of each channel is kept, so two ramps that differ lower down leave the
    // same note.
    Note("SetGammaRamp", {rRamp.m_auiRed[255], rRamp.m_auiGreen[255], rRamp.m_auiBlue[255]});
    VnGpuDevice::SetGammaRamp(rRamp);
}

VnGpuResult VnGpuRecordingDevice::BeginScene()
{
    Note("BeginScene", {});
    return VnGpuDevice::BeginScene();
}

VnGpuResult VnGpuRecordingDevice::EndScene()
{
    Note("EndScene", {});
    return VnGpuDevice::EndScene();
}

VnGpuResult VnGpuRecordingDevice::CreateTexture(uint32_t uiWidth, uint32_t uiHeight, uint32_t uiLevels,
                                                uint32_t uiUsage, VnGpuFormat eFormat, VnGpuPool ePool,
                                                VnGpuTexture** ppTexture)
{
    // The created object is not part of a creation's note, as the note is written before the base
    // has filled the out pointer.
    Note("CreateTexture", {uiWidth, uiHeight, uiLevels, uiUsage, eFormat, ePool});
    return VnGpuDevice::CreateTexture(uiWidth, uiHeight, uiLevels, uiUsage, eFormat, ePool, ppTexture);
}

VnGpuResult VnGpuRecordingDevice::CreateCubeTexture(uint32_t uiEdge, uint32_t uiLevels, uint32_t uiUsage,
                                                    VnGpuFormat eFormat, VnGpuPool ePool, VnGpuCubeTexture** ppTexture)
{
    Note("CreateCubeTexture", {uiEdge, uiLevels, uiUsage, eFormat, ePool});
    return VnGpuDevice::CreateCubeTexture(uiEdge, uiLevels, uiUsage, eFormat, ePool, ppTexture);
}

VnGpuResult VnGpuRecordingDevice::CreateRenderTarget(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat,
                                                     uint32_t uiMultiSample, bool bLockable, VnGpuSurface** ppSurface)
{
    Note("CreateRenderTarget", {uiWidth, uiHeight, eFormat, uiMultiSample, bLockable ? 1 : 0});
    return VnGpuDevice::CreateRenderTarget(uiWidth, uiHeight, eFormat, uiMultiSample, bLockable, ppSurface);
}

VnGpuResult VnGpuRecordingDevice::CreateDepthStencilSurface(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat,
                                                            uint32_t uiMultiSample, bool bDiscard,
                                                            VnGpuSurface** ppSurface)
{
    Note("CreateDepthStencilSurface", {uiWidth, uiHeight, eFormat, uiMultiSample, bDiscard ? 1 : 0});
    return VnGpuDevice::CreateDepthStencilSurface(uiWidth, uiHeight, eFormat, uiMultiSample, bDiscard, ppSurface);
}

VnGpuResult VnGpuRecordingDevice::CreateOffscreenPlainSurface(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat,
                                                              VnGpuPool ePool, VnGpuSurface** ppSurface)
{
    Note("CreateOffscreenPlainSurface", {uiWidth, uiHeight, eFormat, ePool});
    return VnGpuDevice::CreateOffscreenPlainSurface(uiWidth, uiHeight, eFormat, ePool, ppSurface);
}

VnGpuResult VnGpuRecordingDevice::CreateVertexBuffer(uint32_t uiLength, uint32_t uiUsage, VnGpuPool ePool,
                                                     VnGpuVertexBuffer** ppBuffer)
{
    Note("CreateVertexBuffer", {uiLength, uiUsage, ePool});
    return VnGpuDevice::CreateVertexBuffer(uiLength, uiUsage, ePool, ppBuffer);
}

VnGpuResult VnGpuRecordingDevice::CreateIndexBuffer(uint32_t uiLength, uint32_t uiUsage, VnGpuFormat eFormat,
                                                    VnGpuPool ePool, VnGpuIndexBuffer** ppBuffer)
{
    Note("CreateIndexBuffer", {uiLength, uiUsage, eFormat, ePool});
    return VnGpuDevice::CreateIndexBuffer(uiLength, uiUsage, eFormat, ePool, ppBuffer);
}

VnGpuResult VnGpuRecordingDevice::CreateVertexDeclaration(const VnGpuVertexElement* pElements,
                                                          VnGpuVertexDeclaration** ppDecl)
{
    // Noted only when the base accepts the elements (a refused list is not a
    // declaration): the base refuses nothing else with this answer.
    const VnGpuResult r = VnGpuDevice::CreateVertexDeclaration(pElements, ppDecl);
    if (r != VnGpuErr_InvalidCall && m_bRecording) {
        // Built by hand because Note takes an initializer list, whose length is fixed where it is
        // written, while a declaration has as many elements as the caller gives.
        VnGpuCall call = {"CreateVertexDeclaration", {}, {}};
        // The list carries no length; an element with stream 0xFF ends it and is not noted itself.
        // Each element adds five numbers, so three elements give 15 arguments. Walking it only
        // after the base accepted it keeps a refused list from being read here.
        for (uint32_t ui = 0; pElements[ui].m_uiStream != 0xFF; ++ui) {
            const VnGpuVertexElement& rE = pElements[ui];
            call.m_Args.insert(call.m_Args.end(),
                               {rE.m_uiStream, rE.m_uiOffset, rE.m_uiType, rE.m_uiUsage, rE.m_uiUsageIndex});
        }
        m_Calls.push_back(std::move(call));
    }
    return r;
}

VnGpuResult VnGpuRecordingDevice::CreateVertexShader(const VnGpuCompiledShader& rCode, VnGpuShader** ppShader)
{
    // The length of the GLSL text stands for the shader, so two shaders of equal length leave the
    // same note. The cast is needed because size_t to int64_t is a narrowing conversion inside
    // braces.
    Note("CreateVertexShader", {static_cast<int64_t>(rCode.m_sGlsl.size())});
    return VnGpuDevice::CreateVertexShader(rCode, ppShader);
}

VnGpuResult VnGpuRecordingDevice::CreatePixelShader(const VnGpuCompiledShader& rCode, VnGpuShader** ppShader)
{
    Note("CreatePixelShader", {static_cast<int64_t>(rCode.m_sGlsl.size())});
    return VnGpuDevice::CreatePixelShader(rCode, ppShader);
}

VnGpuResult VnGpuRecordingDevice::CreateQuery(VnGpuQueryType eType, VnGpuQuery** ppQuery)
{
    Note("CreateQuery", {eType});
    return VnGpuDevice::CreateQuery(eType, ppQuery);
}

VnGpuResult VnGpuRecordingDevice::SetRenderTarget(uint32_t uiIndex, VnGpuSurface* pSurface)
{
    Note("SetRenderTarget", {uiIndex, Arg(pSurface)});
    return VnGpuDevice::SetRenderTarget(uiIndex, pSurface);
}

VnGpuResult VnGpuRecordingDevice::SetDepthStencilSurface(VnGpuSurface* pSurface)
{
    Note("SetDepthStencilSurface", {Arg(pSurface)});
    return VnGpuDevice::SetDepthStencilSurface(pSurface);
}

VnGpuResult VnGpuRecordingDevice::StretchRect(VnGpuSurface* pSource, const VnGpuRect* pSourceRect, VnGpuSurface* pDest,
                                              const VnGpuRect* pDestRect, VnGpuTextureFilter eFilter)
{
    // The rectangles are not noted: copies between the same surfaces with the same filter look
    // alike in the list whatever area they cover.
    Note("StretchRect", {Arg(pSource), Arg(pDest), eFilter});
    return VnGpuDevice::StretchRect(pSource, pSourceRect, pDest, pDestRect, eFilter);
}

VnGpuResult VnGpuRecordingDevice::GetRenderTargetData(VnGpuSurface* pRenderTarget, VnGpuSurface* pDest)
{
    Note("GetRenderTargetData", {Arg(pRenderTarget), Arg(pDest)});
    return VnGpuDevice::GetRenderTargetData(pRenderTarget, pDest);
}

VnGpuResult VnGpuRecordingDevice::Clear(uint32_t uiRectCount, const VnGpuRect* pRects, uint32_t uiFlags,
                                        uint32_t uiColour, float fZ, uint32_t uiStencil)
{
    // The number of rectangles is noted but not their edges. The depth goes through ArgF because
    // the argument list holds integers only.
    Note("Clear", {uiRectCount, uiFlags, uiColour, ArgF(fZ), uiStencil});
    return VnGpuDevice::Clear(uiRectCount, pRects, uiFlags, uiColour, fZ, uiStencil);
}

VnGpuResult VnGpuRecordingDevice::SetViewport(const VnGpuViewport& rViewport)
{
    Note("SetViewport", {rViewport.m_uiX, rViewport.m_uiY, rViewport.m_uiWidth, rViewport.m_uiHeight,
                         ArgF(rViewport.m_fMinZ), ArgF(rViewport.m_fMaxZ)});
    return VnGpuDevice::SetViewport(rViewport);
}

VnGpuResult VnGpuRecordingDevice::SetScissorRect(const VnGpuRect& rRect)
{
    Note("SetScissorRect", {rRect.m_iLeft, rRect.m_iTop, rRect.m_iRight, rRect.m_iBottom});
    return VnGpuDevice::SetScissorRect(rRect);
}

VnGpuResult VnGpuRecordingDevice::SetSamplerState(uint32_t uiSampler, uint32_t uiState, uint32_t uiValue)
{
    Note("SetSamplerState", {uiSampler, uiState, uiValue});
    return VnGpuDevice::SetSamplerState(uiSampler, uiState, uiValue);
}

VnGpuResult VnGpuRecordingDevice::SetTextureStageState(uint32_t uiStage, uint32_t uiState, uint32_t uiValue)
{
    Note("SetTextureStageState", {uiStage, uiState, uiValue});
    return VnGpuDevice::SetTextureStageState(uiStage, uiState, uiValue);
}

VnGpuResult VnGpuRecordingDevice::SetStreamSource(uint32_t uiStream, VnGpuVertexBuffer* pBuffer, uint32_t uiOffset,
                                                  uint32_t uiStride)
{
    Note("SetStreamSource", {uiStream, Arg(pBuffer), uiOffset, uiStride});
    return VnGpuDevice::SetStreamSource(uiStream, pBuffer, uiOffset, uiStride);
}

VnGpuResult VnGpuRecordingDevice::SetIndices(VnGpuIndexBuffer* pBuffer)
{
    Note("SetIndices", {Arg(pBuffer)});
    return VnGpuDevice::SetIndices(pBuffer);
}

VnGpuResult VnGpuRecordingDevice::SetVertexDeclaration(VnGpuVertexDeclaration* pDecl)
{
    Note("SetVertexDeclaration", {Arg(pDecl)});
    return VnGpuDevice::SetVertexDeclaration(pDecl);
}

VnGpuResult VnGpuRecordingDevice::SetVertexShader(VnGpuShader* pShader)
{
    Note("SetVertexShader", {Arg(pShader)});
    return VnGpuDevice::SetVertexShader(pShader);
}

VnGpuResult VnGpuRecordingDevice::SetPixelShader(VnGpuShader* pShader)
{
    Note("SetPixelShader", {Arg(pShader)});
    return VnGpuDevice::SetPixelShader(pShader);
}

VnGpuResult VnGpuRecordingDevice::DrawPrimitive(VnGpuPrimitiveType eType, uint32_t uiStartVertex,
                                                uint32_t uiPrimitiveCount)
{
    Note("DrawPrimitive", {eType, uiStartVertex, uiPrimitiveCount});
    return VnGpuDevice::DrawPrimitive(eType, uiStartVertex, uiPrimitiveCount);
}

VnGpuResult VnGpuRecordingDevice::DrawPrimitiveUP(VnGpuPrimitiveType eType, uint32_t uiPrimitiveCount,
                                                  const void* pVertices, uint32_t uiStride)
{
    // Only the shape of the draw is noted, not the caller's vertices; the indexed form below
    // leaves out its indices as well.
    Note("DrawPrimitiveUP", {eType, uiPrimitiveCount, uiStride});
    return VnGpuDevice::DrawPrimitiveUP(eType, uiPrimitiveCount, pVertices, uiStride);
}

VnGpuResult VnGpuRecordingDevice::DrawIndexedPrimitiveUP(VnGpuPrimitiveType eType, uint32_t uiMinIndex,
                                                         uint32_t uiNumVertices, uint32_t uiPrimitiveCount,
                                                         const void* pIndices, VnGpuFormat eIndexFormat,
                                                         const void* pVertices, uint32_t uiStride)
{
    Note("DrawIndexedPrimitiveUP", {eType, uiMinIndex, uiNumVertices, uiPrimitiveCount, eIndexFormat, uiStride});
    return VnGpuDevice::DrawIndexedPrimitiveUP(eType, uiMinIndex, uiNumVertices, uiPrimitiveCount, pIndices,
                                               eIndexFormat, pVertices, uiStride);
}

// ---------------------------------------------------------------- resources' calls

void VnGpuRecordingDevice::OnSurfaceLock(VnGpuSurface& rSurface, const VnGpuRect& rRect, uint32_t uiFlags)
{
    // Nothing has to be fetched for a lock: DoClear and DoStretchRect write straight into the
    // surface's Bytes(), so there is no second copy to bring up to date.
    Note("Surface::LockRect", {Arg(&rSurface), rRect.m_iLeft, rRect.m_iTop, rRect.m_iRight, rRect.m_iBottom, uiFlags});
}

void VnGpuRecordingDevice::OnSurfaceUnlock(VnGpuSurface& rSurface, uint32_t)
{
    Note("Surface::UnlockRect", {Arg(&rSurface)});
}

void VnGpuRecordingDevice::OnBufferLock(VnGpuBuffer& rBuffer, uint32_t uiOffset, uint32_t uiSize, uint32_t uiFlags)
{
    Note("Buffer::Lock", {Arg(&rBuffer), uiOffset, uiSize, uiFlags});
}

void VnGpuRecordingDevice::OnBufferUnlock(VnGpuBuffer& rBuffer, uint32_t, uint32_t, uint32_t)
{
    Note("Buffer::Unlock", {Arg(&rBuffer)});
}

void VnGpuRecordingDevice::DoQueryIssue(VnGpuQuery& rQuery, uint32_t uiFlags)
{
    // Issuing does no counting. The answer comes from values set on the device, when
    // DoQueryGetData is asked.
    Note("Query::Issue", {Arg(&rQuery), uiFlags});
}

// ---------------------------------------------------------------- the device it plays

void VnGpuRecordingDevice::SimulateDeviceLost(uint32_t uiLostChecks)
{
    // With a count, the device stays lost for that many cooperative level checks; with 0 it goes
    // at once to the state where a reset is expected.
    m_eState = uiLostChecks ? State::Lost : State::NotReset;
    m_uiLostChecks = uiLostChecks;
}

void VnGpuRecordingDevice::DoClear(const std::vector<VnGpuRect>& rRects, uint32_t uiFlags, uint32_t uiColour, float fZ,
                                   uint32_t uiStencil)
{
    if ((uiFlags & VnGpuClear_Target) && m_pRenderTarget) {
        // Sixteen bytes hold the largest pixel EncodeColour writes, four floats.
        uint8_t aPixel[16];
        uint8_t aMask[16];
        std::memset(aMask, 0xFF, sizeof aMask);
        // A format EncodeColour does not know leaves the target's bytes as they were, and no error
        // is reported.
        if (EncodeColour(m_pRenderTarget->GetFormat(), uiColour, aPixel)) {
            uint32_t uiBytes = VnGpuGetFormatInfo(m_pRenderTarget->GetFormat())->m_uiBitsPerPixel / 8;
            for (const VnGpuRect& rRect : rRects) FillRect(*m_pRenderTarget, rRect, aPixel, uiBytes, aMask);
        }
    }
    if ((uiFlags & (VnGpuClear_ZBuffer | VnGpuClear_Stencil)) && m_pDepthStencil) {
        const VnGpuFormatInfo* pInfo = VnGpuGetFormatInfo(m_pDepthStencil->GetFormat());
        // Depth formats of other sizes are left unchanged. The depth is scaled in double because
        // in float 16777215.5 would round to 16777216, and shifting that left by 8 leaves 0 for a
        // depth of 1. With double, depth 1 and stencil 0 give 0xFFFFFF00. fZ is expected in 0..1.
        if (pInfo->m_uiBitsPerPixel == 32) {
            // Depth in the top 24 bits, stencil in the low 8, as D24S8 stores them.
            uint32_t uiValue =
                (static_cast<uint32_t>(static_cast<double>(fZ) * 16777215.0 + 0.5) << 8) | (uiStencil & 255);
            // Picks the parts of the word this clear may touch: depth alone gives 0xFFFFFF00,
            // stencil alone 0x000000FF, both the whole word.
            uint32_t uiMask =
                ((uiFlags & VnGpuClear_ZBuffer) ? 0xFFFFFF00u : 0) | ((uiFlags & VnGpuClear_Stencil) ? 0xFFu : 0);
            uint8_t aPixel[4], aMask[4];
            std::memcpy(aPixel, &uiValue, 4);
            std::memcpy(aMask, &uiMask, 4);
            for (const VnGpuRect& rRect : rRects) FillRect(*m_pDepthStencil, rRect, aPixel, 4, aMask);
        }
    }
}

VnGpuResult VnGpuRecordingDevice::DoStretchRect(VnGpuSurface& rSource, const VnGpuRect& rSourceRect,
                                                VnGpuSurface& rDest, const VnGpuRect& rDestRect, VnGpuTextureFilter)
{
    // Copies between different formats, and those of block-compressed surfaces, succeed without
    // moving any bytes: the loop below moves whole pixels and converts nothing.
    if (rSource.GetFormat() != rDest.GetFormat() || VnGpuIsCompressed(rSource.GetFormat())) return VnGpu_OK;
    uint32_t uiBytes = VnGpuGetFormatInfo(rSource.GetFormat())->m_uiBitsPerPixel / 8;
    const std::vector<uint8_t>& rFrom = rSource.Bytes();
    std::vector<uint8_t>& rTo = rDest.Bytes();
    // The two sizes may differ, which stretches the picture. The rectangles are not clipped here,
    // so both must lie inside their surfaces.
    int32_t iSrcW = rSourceRect.m_iRight - rSourceRect.m_iLeft, iSrcH = rSourceRect.m_iBottom - rSourceRect.m_iTop;
    int32_t iDstW = rDestRect.m_iRight - rDestRect.m_iLeft, iDstH = rDestRect.m_iBottom - rDestRect.m_iTop;
    // Nearest texel, as an unfiltered copy takes it.
    for (int32_t y = 0; y < iDstH; ++y) {
        // Maps a destination row back to its source row, rounding down: from 2 rows to 4 the
        // source rows are 0, 0, 1, 1, and from 4 to 2 they are 0 and 2. The product is taken in 64
        // bits so it cannot overflow, and a height of 0 never reaches the division.
        int32_t iSy = rSourceRect.m_iTop + static_cast<int32_t>((static_cast<int64_t>(y) * iSrcH) / iDstH);
        for (int32_t x = 0; x < iDstW; ++x) {
            int32_t iSx = rSourceRect.m_iLeft + static_cast<int32_t>((static_cast<int64_t>(x) * iSrcW) / iDstW);
            std::memcpy(rTo.data() + static_cast<size_t>(rDestRect.m_iTop + y) * rDest.GetPitch() +
                            static_cast<size_t>(rDestRect.m_iLeft + x) * uiBytes,
                        rFrom.data() + static_cast<size_t>(iSy) * rSource.GetPitch() +
                            static_cast<size_t>(iSx) * uiBytes,
                        uiBytes);
        }
    }
    return VnGpu_OK;
}

VnGpuResult VnGpuRecordingDevice::DoPresent()
{
    // A device waiting for its reset also answers lost here; the difference between the two states
    // shows only in DoTestCooperativeLevel. Refused presents are not counted.
    if (m_eState != State::Ok) return VnGpuErr_DeviceLost;
    ++m_uiPresents;
    return VnGpu_OK;
}

VnGpuResult VnGpuRecordingDevice::DoTestCooperativeLevel()
{
    switch (m_eState) {
    case State::Ok:
        return VnGpu_OK;
    case State::Lost:
        // The check that uses up the count still answers lost, and the next one sees the new
        // state. After SimulateDeviceLost(2), two checks answer DeviceLost and the third
        // DeviceNotReset. Testing the count first keeps it from wrapping below 0.
        if (m_uiLostChecks && --m_uiLostChecks == 0) m_eState = State::NotReset;
        return VnGpuErr_DeviceLost;
    case State::NotReset:
        return VnGpuErr_DeviceNotReset;
    }
    return VnGpu_OK;
}

VnGpuResult VnGpuRecordingDevice::DoReset(const VnGpuPresentParameters&)
{
    // A lost device cannot be reset until the checks have moved it to NotReset. This is tested
    // first, so such an attempt does not use up one of the staged failures.
    if (m_eState == State::Lost) return VnGpuErr_DeviceLost;
    // Each staged failure refuses one reset and leaves the state alone: with 2 set, two resets
    // fail and the third brings the device back to Ok.
    if (m_uiResetFailures) {
        --m_uiResetFailures;
        return VnGpuErr_DeviceLost;
    }
    m_eState = State::Ok;
    return VnGpu_OK;
}

VnGpuResult VnGpuRecordingDevice::DoQueryGetData(VnGpuQuery& rQuery, bool)
{
    // VnGpu_FALSE means the result is not ready yet. The countdown belongs to the device and not
    // to the query, so asking about any query uses it up, and the flush flag changes nothing.
    if (m_uiBusyAnswers) {
        --m_uiBusyAnswers;
        return VnGpu_FALSE;
    }
    // Every query gets the same staged number, whatever its type and whatever was drawn.
    rQuery.m_uiResult = m_uiOcclusionPixels;
    return VnGpu_OK;
}
