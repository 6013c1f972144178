/*
 * Keeps the state of a graphics device and checks calls against it before a backend's hooks carry
 * them out. Create methods test their arguments, build the object and pass it to Register, which
 * lists it as live and lets the backend make its side. Set methods hold a reference to what is
 * bound and raise dirty bits that tell what has changed since. The draw methods meet in
 * DrawCommon, which works out the vertices a draw reads and refuses it when they do not fit the
 * bound buffers. Initialise comes before use, and Shutdown while the backend's hooks still exist.
 */
#include "host/gpu/VnGpuDevice.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/gpu/VnGpuFormatInfo.h"
#include "host/os/VnHostLog.h"

// ---------------------------------------------------------------- messages

namespace
{
// The largest side accepted for textures, cube edges and standalone surfaces; a greater one is
// refused before an object is built.
constexpr uint32_t kMaxTextureSize = 8192;

// Copies uiCount float4 registers into a constant file and gives the registers
// that changed as [*puiFirst, *puiEnd) (empty when none did). Registers are
// compared bit for bit, each as two 8-byte words, so that the usual set of one
// to four registers makes no library call and stores nothing it need not.
inline void DeviceCopyRegisters(float* pTo, const float* pFrom, uint32_t uiCount, uint32_t* puiFirst, uint32_t* puiEnd)
{
    // Starts as an empty range that the first changed register opens. The result is one span, so
    // unchanged registers between two changed ones are included: of four registers with 1 and 3
    // changed it gives [1, 4). Comparing bits means 0.0 and -0.0 count as different, while a NaN
    // with the same bits counts as unchanged.
    uint32_t uiFirst = uiCount, uiEnd = 0;
    for (uint32_t ui = 0; ui < uiCount; ++ui) {
        uint64_t auiOld[2], auiNew[2];
        std::memcpy(auiOld, pTo + ui * 4, 16);
        std::memcpy(auiNew, pFrom + ui * 4, 16);
        if (auiOld[0] == auiNew[0] && auiOld[1] == auiNew[1]) continue;
        std::memcpy(pTo + ui * 4, auiNew, 16);
        uiFirst = std::min(uiFirst, ui);
        uiEnd = ui + 1;
    }
    *puiFirst = uiFirst;
    *puiEnd = uiEnd;
}

// The size in bytes of one vertex element. Zero stands for a type that is not listed, and
// CreateVertexDeclaration refuses such an element, so the range checks made at draw time can add
// these sizes without testing them again.
uint32_t DeclTypeBytes(uint32_t uiType)
{
    switch (uiType) {
    case VnGpuDecl_Float1:
        return 4;
    case VnGpuDecl_Float2:
        return 8;
    case VnGpuDecl_Float3:
        return 12;
    case VnGpuDecl_Float4:
        return 16;
    case VnGpuDecl_D3DColor:
        return 4;
    case VnGpuDecl_UByte4:
        return 4;
    case VnGpuDecl_Short2:
        return 4;
    case VnGpuDecl_Short4:
        return 8;
    case VnGpuDecl_UByte4N:
        return 4;
    case VnGpuDecl_Short2N:
        return 4;
    case VnGpuDecl_Short4N:
        return 8;
    case VnGpuDecl_UShort2N:
        return 4;
    case VnGpuDecl_UShort4N:
        return 8;
    case VnGpuDecl_UDec3:
        return 4;
    case VnGpuDecl_Dec3N:
        return 4;
    case VnGpuDecl_Float16_2:
        return 4;
    case VnGpuDecl_Float16_4:
        return 8;
    default:
        return 0;
    }
}

// Cuts rA down to the part shared with rB and answers whether anything is left. Right and bottom
// are exclusive, so rectangles that only touch share nothing: 0 to 10 against 10 to 20 leaves 10
// to 10. rA is overwritten even when the answer is false, so callers that still need the original
// pass a copy.
bool IntersectRect(VnGpuRect& rA, const VnGpuRect& rB)
{
    rA.m_iLeft = std::max(rA.m_iLeft, rB.m_iLeft);
    rA.m_iTop = std::max(rA.m_iTop, rB.m_iTop);
    rA.m_iRight = std::min(rA.m_iRight, rB.m_iRight);
    rA.m_iBottom = std::min(rA.m_iBottom, rB.m_iBottom);
    return rA.m_iLeft < rA.m_iRight && rA.m_iTop < rA.m_iBottom;
}

} // namespace

void VnGpuMessage(const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    VnHostLogV(VN_HOST_LOG_WARNING, pcFormat, args);
    va_end(args);
}

// ---------------------------------------------------------------- life

VnGpuDevice::VnGpuDevice() = default;

// Does not call OnDestroy: when this destructor runs the derived backend part is already gone, and
// its override can no longer be reached.
VnGpuDevice::~VnGpuDevice()
{
    // Backends call Shutdown while their hooks still exist; anything left here
    // only loses its device, so that a later Release cannot reach this one.
    for (VnGpuResource* pResource : m_Live) Detach(pResource);
    m_Live.clear();
}

// Cuts the link from a resource to this device. The surfaces of a texture carry a device pointer
// of their own, so each face and level is cleared as well; otherwise a surface would keep pointing
// at a device that is gone.
void VnGpuDevice::Detach(VnGpuResource* pResource)
{
    pResource->m_pDevice = nullptr;
    if (auto* pTexture = VnGpuBaseTexture::FromResource(pResource)) {
        for (uint32_t uiFace = 0; uiFace < pTexture->GetFaceCount(); ++uiFace) {
            for (uint32_t uiLevel = 0; uiLevel < pTexture->GetLevelCount(); ++uiLevel) {
                pTexture->PeekSurface(uiFace, uiLevel)->m_pDevice = nullptr;
            }
        }
    }
}

// Puts pNew in a slot that owns a reference; either side may be null. The new object gains its
// reference before the old one loses its own, so binding the object that is already there cannot
// free it in between. The slot is written before the Release, so it no longer names the old object
// while that is being given up.
template <class T>
void VnGpuDevice::Rebind(T*& rpSlot, T* pNew)
{
    if (pNew) pNew->AddRef();
    T* pOld = rpSlot;
    rpSlot = pNew;
    if (pOld) pOld->Release();
}

// The surfaces must be made before ResetStates, which binds them as the current targets, takes the
// viewport's size from the back buffer and turns the depth test on only if there is an automatic
// depth surface.
VnGpuResult VnGpuDevice::Initialise(const VnGpuPresentParameters& rParams)
{
    m_Params = rParams;
    if (m_Params.m_uiBackBufferWidth == 0 || m_Params.m_uiBackBufferHeight == 0) {
        VnGpuMessage("gpu: back buffer of size 0 refused");
        return VnGpuErr_InvalidCall;
    }
    VnGpuResult r = MakeDeviceSurfaces();
    if (VnGpuFailed(r)) return r;
    ResetStates();
    return VnGpu_OK;
}

// ResetStates lets go of textures, buffers and shaders but binds the device's own surfaces again,
// so both target slots are emptied after it. Only then does ReleaseDeviceSurfaces give up the
// device's own references.
void VnGpuDevice::Shutdown()
{
    ResetStates();
    Rebind<VnGpuSurface>(m_pRenderTarget, nullptr);
    Rebind<VnGpuSurface>(m_pDepthStencil, nullptr);
    ReleaseDeviceSurfaces();
    // Objects the caller still holds outlive the device: they lose their backend
    // object now and are freed by their last Release.
    std::vector<VnGpuResource*> live(m_Live.begin(), m_Live.end());
    // Walks a copy, so the loop stays valid whatever a hook does to the live set. The backend's
    // side goes first, while the resource still knows its device.
    for (VnGpuResource* pResource : live) {
        OnDestroy(pResource);
        Detach(pResource);
    }
    m_Live.clear();
}

// The erase answers how many entries it removed, so OnDestroy runs only for a resource still
// listed, and once for each. One whose creation failed, or that Shutdown has already handled, is
// passed over.
void VnGpuDevice::Unregister(VnGpuResource* pResource)
{
    if (m_Live.erase(pResource)) OnDestroy(pResource);
}

// Lists a new resource and has the backend create its side. On failure the entry and the device
// pointer are taken back before the Release, so the object's end does not ask the backend to
// destroy what was not made. The pointer must not be used after a failure; the create methods just
// return the result and leave their out pointer null.
VnGpuResult VnGpuDevice::Register(VnGpuResource* pResource)
{
    m_Live.insert(pResource);
    VnGpuResult r = OnCreate(pResource);
    if (VnGpuFailed(r)) {
        m_Live.erase(pResource);
        pResource->m_pDevice = nullptr;
        pResource->Release();
    }
    return r;
}

// Makes a surface as the single level of a texture built for it and hands out that level. No
// reference is added here: the one the texture was made with passes to the receiver.
// CountLiveDefaultPool relies on this when it takes a count above one on the device's own surfaces
// as a sign that someone else holds them.
VnGpuResult VnGpuDevice::MakeStandalone(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat, uint32_t uiUsage,
                                        VnGpuPool ePool, VnGpuSurface** ppSurface)
{
    if (!ppSurface) return VnGpuErr_InvalidCall;
    *ppSurface = nullptr;
    if (uiWidth == 0 || uiHeight == 0 || uiWidth > kMaxTextureSize || uiHeight > kMaxTextureSize ||
        !VnGpuGetFormatInfo(eFormat)) {
        VnGpuMessage("gpu: surface %ux%u of format %u refused", uiWidth, uiHeight, eFormat);
        return VnGpuErr_InvalidCall;
    }
    auto* pTexture = new VnGpuTexture(this, uiWidth, uiHeight, 1, uiUsage, eFormat, ePool, true);
    VnGpuResult r = Register(pTexture);
    if (VnGpuFailed(r)) return r;
    *ppSurface = pTexture->PeekSurface(0, 0);
    return VnGpu_OK;
}

// Overwrites both surface pointers without releasing what they held, so ReleaseDeviceSurfaces must
// have run first when surfaces already exist, as Reset does. The sizes and formats come from
// m_Params, which must be set beforehand.
VnGpuResult VnGpuDevice::MakeDeviceSurfaces()
{
    VnGpuFormat eFormat = m_Params.m_eBackBufferFormat;
    if (eFormat == VnGpuFmt_Unknown) eFormat = VnGpuFmt_X8R8G8B8;
    VnGpuResult r = MakeStandalone(m_Params.m_uiBackBufferWidth, m_Params.m_uiBackBufferHeight, eFormat,
                                   VnGpuUsage_RenderTarget, VnGpuPool_Default, &m_pBackBuffer);
    if (VnGpuFailed(r)) return r;
    if (m_Params.m_bEnableAutoDepthStencil) {
        r = MakeStandalone(m_Params.m_uiBackBufferWidth, m_Params.m_uiBackBufferHeight,
                           m_Params.m_eAutoDepthStencilFormat, VnGpuUsage_DepthStencil, VnGpuPool_Default,
                           &m_pAutoDepth);
        if (VnGpuFailed(r)) return r;
    }
    return VnGpu_OK;
}

// Gives up only the device's own references. The bound target slots hold separate ones, which is
// why Shutdown and Reset empty those slots first. Clearing the pointers keeps a later ResetStates
// from binding a released surface.
void VnGpuDevice::ReleaseDeviceSurfaces()
{
    if (m_pBackBuffer) m_pBackBuffer->Release();
    if (m_pAutoDepth) m_pAutoDepth->Release();
    m_pBackBuffer = nullptr;
    m_pAutoDepth = nullptr;
}

// Covers the whole bound target with the full depth range: a 1280 x 720 target gives the viewport
// 0,0 1280 x 720 and the scissor 0,0 to 1280,720. Without a target both are empty, and SetViewport
// then refuses any rectangle, since no x lies below a width of 0.
void VnGpuDevice::DefaultViewportAndScissor()
{
    uint32_t uiW = m_pRenderTarget ? m_pRenderTarget->GetWidth() : 0;
    uint32_t uiH = m_pRenderTarget ? m_pRenderTarget->GetHeight() : 0;
    m_Viewport = {0, 0, uiW, uiH, 0.0f, 1.0f};
    m_Scissor = {0, 0, static_cast<int32_t>(uiW), static_cast<int32_t>(uiH)};
    m_uiDirty |= Dirty_Viewport | Dirty_Scissor;
}

// Returns states, bindings, constants and the gamma table to their defaults and marks everything
// for sending again. Each array is zeroed first, so only defaults other than zero are written out.
// Bound objects lose the reference their slot held, which can free them if it was the last one.
void VnGpuDevice::ResetStates()
{
    uint32_t* rs = m_auiRenderStates;
    std::fill(rs, rs + VnGpuRenderStateCount, 0u);
    // Depends on the automatic depth surface, so that surface must already be made or released
    // when this runs.
    rs[VnGpuRS_ZEnable] = m_pAutoDepth ? 1 : 0;
    rs[VnGpuRS_FillMode] = VnGpuFill_Solid;
    rs[VnGpuRS_ShadeMode] = 2;
    rs[VnGpuRS_ZWriteEnable] = 1;
    rs[VnGpuRS_LastPixel] = 1;
    rs[VnGpuRS_SrcBlend] = VnGpuBlend_One;
    rs[VnGpuRS_DestBlend] = VnGpuBlend_Zero;
    rs[VnGpuRS_CullMode] = VnGpuCull_CCW;
    rs[VnGpuRS_ZFunc] = VnGpuCmp_LessEqual;
    rs[VnGpuRS_AlphaFunc] = VnGpuCmp_Always;
    rs[VnGpuRS_StencilFail] = VnGpuStencilOp_Keep;
    rs[VnGpuRS_StencilZFail] = VnGpuStencilOp_Keep;
    rs[VnGpuRS_StencilPass] = VnGpuStencilOp_Keep;
    rs[VnGpuRS_StencilFunc] = VnGpuCmp_Always;
    rs[VnGpuRS_StencilMask] = 0xFFFFFFFFu;
    rs[VnGpuRS_StencilWriteMask] = 0xFFFFFFFFu;
    rs[VnGpuRS_TextureFactor] = 0xFFFFFFFFu;
    rs[136] = 1; // clipping
    rs[VnGpuRS_Lighting] = 1;
    rs[141] = 1; // colour vertex
    rs[VnGpuRS_MultisampleAntialias] = 1;
    rs[162] = 0xFFFFFFFFu; // multisample mask
    rs[VnGpuRS_ColorWriteEnable] = 0xF;
    rs[VnGpuRS_BlendOp] = VnGpuBlendOp_Add;
    rs[VnGpuRS_CCWStencilFail] = VnGpuStencilOp_Keep;
    rs[VnGpuRS_CCWStencilZFail] = VnGpuStencilOp_Keep;
    rs[VnGpuRS_CCWStencilPass] = VnGpuStencilOp_Keep;
    rs[VnGpuRS_CCWStencilFunc] = VnGpuCmp_Always;
    rs[190] = rs[191] = rs[192] = 0xF; // further colour write masks
    rs[VnGpuRS_BlendFactor] = 0xFFFFFFFFu;
    rs[VnGpuRS_SrcBlendAlpha] = VnGpuBlend_One;
    rs[VnGpuRS_DestBlendAlpha] = VnGpuBlend_Zero;
    rs[VnGpuRS_BlendOpAlpha] = VnGpuBlendOp_Add;

    for (uint32_t uiS = 0; uiS < VnGpuSamplerSlotCount; ++uiS) {
        uint32_t* ss = m_auiSamplerStates[uiS];
        std::fill(ss, ss + VnGpuSamplerStateCount, 0u);
        ss[VnGpuSamp_AddressU] = ss[VnGpuSamp_AddressV] = ss[VnGpuSamp_AddressW] = VnGpuAddress_Wrap;
        ss[VnGpuSamp_MagFilter] = ss[VnGpuSamp_MinFilter] = VnGpuFilter_Point;
        ss[VnGpuSamp_MipFilter] = VnGpuFilter_None;
        ss[VnGpuSamp_MaxAnisotropy] = 1;
        // Needs no mark for its own slot, as all texture slots are marked dirty at the end.
        Rebind<VnGpuBaseTexture>(m_apTextures[uiS], nullptr);
    }
    for (uint32_t uiT = 0; uiT < VnGpuStageCount; ++uiT) {
        uint32_t* ts = m_auiStageStates[uiT];
        std::fill(ts, ts + VnGpuStageStateCount, 0u);
        ts[VnGpuTSS_ColorOp] = uiT == 0 ? 4 : 1;
        ts[VnGpuTSS_ColorArg1] = 2;
        ts[VnGpuTSS_ColorArg2] = 1;
        ts[VnGpuTSS_AlphaOp] = uiT == 0 ? 2 : 1;
        ts[VnGpuTSS_AlphaArg1] = 2;
        ts[VnGpuTSS_AlphaArg2] = 1;
        // The one default here that follows the stage's number throughout: stage 3 starts with 3.
        ts[VnGpuTSS_TexCoordIndex] = uiT;
    }
    for (Stream& rStream : m_aStreams) {
        Rebind<VnGpuVertexBuffer>(rStream.m_pBuffer, nullptr);
        rStream.m_uiOffset = rStream.m_uiStride = 0;
    }
    Rebind<VnGpuIndexBuffer>(m_pIndices, nullptr);
    m_uiIndexBytes = 2;
    // A count of 0 voids the remembered index range: DrawCommon returns on a draw of no vertices
    // before it compares, so no draw can match it.
    m_uiCheckedIndexCount = 0;
    Rebind<VnGpuVertexDeclaration>(m_pDecl, nullptr);
    m_uiDirty |= Dirty_StreamLimit;
    Rebind<VnGpuShader>(m_pVertexShader, nullptr);
    Rebind<VnGpuShader>(m_pPixelShader, nullptr);
    std::fill(std::begin(m_afVertexConstants), std::end(m_afVertexConstants), 0.0f);
    std::fill(std::begin(m_afPixelConstants), std::end(m_afPixelConstants), 0.0f);
    // Marks both constant files as changed from end to end, so that the zeros replace whatever the
    // backend sent before.
    m_uiVertexDirtyFirst = 0;
    m_uiVertexDirtyEnd = VnGpuVertexConstantCount;
    m_uiPixelDirtyFirst = 0;
    m_uiPixelDirtyEnd = VnGpuPixelConstantCount;
    // The target must be bound before DefaultViewportAndScissor below, which reads its size.
    // Either surface may be null here, for instance after Shutdown or a failed creation, and then
    // the slot is simply empty.
    Rebind<VnGpuSurface>(m_pRenderTarget, m_pBackBuffer);
    Rebind<VnGpuSurface>(m_pDepthStencil, m_pAutoDepth);
    for (uint32_t ui = 0; ui < 256; ++ui) {
        // Multiplying by 257 spreads 0 to 255 evenly over the whole 16-bit range: 0 stays 0, 128
        // becomes 32896 and 255 becomes 65535, a ramp that changes nothing.
        uint16_t uiValue = static_cast<uint16_t>(ui * 257);
        m_Gamma.m_auiRed[ui] = m_Gamma.m_auiGreen[ui] = m_Gamma.m_auiBlue[ui] = uiValue;
    }
    DefaultViewportAndScissor();
    m_uiDirty |= Dirty_All;
    m_uiDirtyTextureSlots = kAllTextureSlots;
}

// Counts the objects that stand in the way of a reset: textures and buffers of the default pool,
// and queries whatever their pool. Shaders and vertex declarations do not count. The bindings must
// be let go first, as Reset does, because a bound target holds a reference that would look like
// one of the caller's.
uint32_t VnGpuDevice::CountLiveDefaultPool() const
{
    uint32_t uiCount = 0;
    for (const VnGpuResource* pResource : m_Live) {
        const VnGpuResourceType eType = pResource->GetType();
        bool bPooled = eType == VnGpuRType_Texture || eType == VnGpuRType_CubeTexture ||
                       eType == VnGpuRType_VertexBuffer || eType == VnGpuRType_IndexBuffer;
        // A query is not among the pooled types, so the next test skips it and it is counted just
        // once.
        if (eType == VnGpuRType_Query) ++uiCount;
        if (!bPooled || pResource->GetPool() != VnGpuPool_Default) continue;
        // The device's own surfaces are in the live set too. They are replaced by a reset anyway,
        // so they count only when someone besides the device holds them.
        if (m_pBackBuffer && pResource == m_pBackBuffer->GetContainerTexture()) {
            if (pResource->m_uiRefs > 1) ++uiCount; // the caller still holds the back buffer
            continue;
        }
        if (m_pAutoDepth && pResource == m_pAutoDepth->GetContainerTexture()) {
            if (pResource->m_uiRefs > 1) ++uiCount;
            continue;
        }
        ++uiCount;
    }
    return uiCount;
}

// ---------------------------------------------------------------- adapter

VnGpuResult VnGpuDevice::GetAdapterDisplayMode(VnGpuDisplayMode* pMode) const
{
    if (!pMode) return VnGpuErr_InvalidCall;
    *pMode = m_DesktopMode;
    return VnGpu_OK;
}

uint32_t VnGpuDevice::GetAdapterModeCount(VnGpuFormat eFormat) const
{
    uint32_t uiCount = 0;
    for (const VnGpuDisplayMode& rMode : m_Modes) uiCount += rMode.m_eFormat == eFormat ? 1 : 0;
    return uiCount;
}

// The index runs over the modes of the asked format only, from 0 to one less than
// GetAdapterModeCount answers for it. With modes of formats A, B, A, index 1 of format A gives the
// third entry. An index past the last match is refused.
VnGpuResult VnGpuDevice::EnumAdapterModes(VnGpuFormat eFormat, uint32_t uiMode, VnGpuDisplayMode* pMode) const
{
    if (!pMode) return VnGpuErr_InvalidCall;
    for (const VnGpuDisplayMode& rMode : m_Modes) {
        if (rMode.m_eFormat != eFormat) continue;
        if (uiMode-- == 0) {
            *pMode = rMode;
            return VnGpu_OK;
        }
    }
    return VnGpuErr_InvalidCall;
}

VnGpuResult VnGpuDevice::CheckDeviceMultiSampleType(VnGpuFormat eFormat, bool, uint32_t uiType) const
{
    // Targets are single-sampled on this layer.
    if (!VnGpuGetFormatInfo(eFormat)) return VnGpuErr_InvalidCall;
    return uiType == 0 ? VnGpu_OK : VnGpuErr_NotAvailable;
}

// A depth format passes as a plain surface in any case, but as another resource type only if it is
// one of the five listed. A colour format fails for depth use, a block-compressed one fails as a
// render target, and R8G8B8 fails for any use.
VnGpuResult VnGpuDevice::CheckDeviceFormat(uint32_t uiUsage, VnGpuResourceType eType, VnGpuFormat eFormat) const
{
    const VnGpuFormatInfo* pInfo = VnGpuGetFormatInfo(eFormat);
    if (!pInfo) return VnGpuErr_NotAvailable;
    if (pInfo->m_bDepth) {
        if (eType == VnGpuRType_Surface) return VnGpu_OK;
        return eFormat == VnGpuFmt_INTZ || eFormat == VnGpuFmt_D24S8 || eFormat == VnGpuFmt_D24FS8 ||
                       eFormat == VnGpuFmt_D24X8 || eFormat == VnGpuFmt_D16
                   ? VnGpu_OK
                   : VnGpuErr_NotAvailable;
    }
    if ((uiUsage & VnGpuUsage_DepthStencil)) return VnGpuErr_NotAvailable;
    if ((uiUsage & VnGpuUsage_RenderTarget) && pInfo->m_uiBlockBytes) return VnGpuErr_NotAvailable;
    if (eFormat == VnGpuFmt_R8G8B8) return VnGpuErr_NotAvailable;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::GetDeviceCaps(VnGpuCaps* pCaps) const
{
    if (!pCaps) return VnGpuErr_InvalidCall;
    *pCaps = VnGpuCaps();
    // The structure was reset to its defaults just before, so a field the backend does not fill
    // holds its default and not what the caller's memory held.
    FillCaps(pCaps);
    return VnGpu_OK;
}

// ---------------------------------------------------------------- present and reset

VnGpuResult VnGpuDevice::TestCooperativeLevel() { return DoTestCooperativeLevel(); }

// Replaces the device's surfaces with ones for new parameters, provided that no default-pool
// object is still alive. The old surfaces and parameters stay until the backend has accepted the
// reset, so a refusal leaves the device as it was, apart from its states and bindings being back
// at their defaults.
VnGpuResult VnGpuDevice::Reset(const VnGpuPresentParameters& rParams)
{
    if (rParams.m_uiBackBufferWidth == 0 || rParams.m_uiBackBufferHeight == 0) {
        VnGpuMessage("gpu: reset to a back buffer of size 0 refused");
        return VnGpuErr_InvalidCall;
    }
    // Bound objects are let go first, as a reset returns every state to its default.
    ResetStates();
    // ResetStates has just bound the device's own surfaces again. Left in place, those references
    // would make CountLiveDefaultPool see the surfaces as held by the caller, and the reset would
    // be refused.
    Rebind<VnGpuSurface>(m_pRenderTarget, nullptr);
    Rebind<VnGpuSurface>(m_pDepthStencil, nullptr);
    uint32_t uiLeft = CountLiveDefaultPool();
    VnGpuResult r = VnGpuErr_InvalidCall;
    if (uiLeft) {
        VnGpuMessage("gpu: reset refused while %u default-pool objects are alive", uiLeft);
    } else {
        r = DoReset(rParams);
    }
    if (VnGpuFailed(r)) {
        // Binds the old surfaces again, as the target slots were emptied above.
        ResetStates();
        return r;
    }
    ReleaseDeviceSurfaces();
    // Stored before the surfaces are made, because MakeDeviceSurfaces reads its sizes and formats
    // from here. The ResetStates that follows runs even when that fails, so the states match
    // whatever surfaces exist.
    m_Params = rParams;
    r = MakeDeviceSurfaces();
    ResetStates();
    return r;
}

VnGpuResult VnGpuDevice::Present()
{
    // Only a warning: the frame is still presented and the scene stays open.
    if (m_bInScene) VnGpuMessage("gpu: present inside a scene");
    return DoPresent();
}

VnGpuResult VnGpuDevice::PresentToWindow(SDL_Window* pWindow)
{
    if (!pWindow) return VnGpuErr_InvalidCall;
    if (m_bInScene) VnGpuMessage("gpu: present inside a scene");
    return DoPresentToWindow(pWindow);
}

VnGpuResult VnGpuDevice::GetRasterStatus(bool* pbInVBlank, uint32_t* puiScanLine)
{
    if (pbInVBlank) *pbInVBlank = false;
    if (puiScanLine) *puiScanLine = 0;
    return VnGpuErr_NotAvailable;
}

void VnGpuDevice::SetGammaRamp(const VnGpuGammaRamp& rRamp)
{
    // Kept only: the desktop's ramp is not ours to change.
    m_Gamma = rRamp;
}

void VnGpuDevice::GetGammaRamp(VnGpuGammaRamp* pRamp) const
{
    if (pRamp) *pRamp = m_Gamma;
}

// Scenes do not nest: a second BeginScene before EndScene is refused, as is an EndScene without a
// scene. The present methods read the same flag for their warning.
VnGpuResult VnGpuDevice::BeginScene()
{
    if (m_bInScene) return VnGpuErr_InvalidCall;
    m_bInScene = true;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::EndScene()
{
    if (!m_bInScene) return VnGpuErr_InvalidCall;
    m_bInScene = false;
    return VnGpu_OK;
}

// ---------------------------------------------------------------- resources

VnGpuResult VnGpuDevice::CreateTexture(uint32_t uiWidth, uint32_t uiHeight, uint32_t uiLevels, uint32_t uiUsage,
                                       VnGpuFormat eFormat, VnGpuPool ePool, VnGpuTexture** ppTexture)
{
    if (!ppTexture) return VnGpuErr_InvalidCall;
    *ppTexture = nullptr;
    const VnGpuFormatInfo* pInfo = VnGpuGetFormatInfo(eFormat);
    uint32_t uiFull = VnGpuFullMipCount(uiWidth, uiHeight);
    // Zero asks for the default: one level for a render target or depth texture, the full chain
    // for others.
    if (uiLevels == 0) uiLevels = (uiUsage & (VnGpuUsage_RenderTarget | VnGpuUsage_DepthStencil)) ? 1 : uiFull;
    bool bTargetUsage = (uiUsage & (VnGpuUsage_RenderTarget | VnGpuUsage_DepthStencil)) != 0;
    // The missing format is tested first, so the later tests can read pInfo. The rules: sides from
    // 1 to the limit, no more levels than the full chain, targets in the default pool only, a
    // depth format exactly when depth use is asked for, no dynamic texture in the managed pool,
    // and no compressed render target.
    if (!pInfo || uiWidth == 0 || uiHeight == 0 || uiWidth > kMaxTextureSize || uiHeight > kMaxTextureSize ||
        uiLevels > uiFull || (bTargetUsage && ePool != VnGpuPool_Default) ||
        (pInfo->m_bDepth && !(uiUsage & VnGpuUsage_DepthStencil)) ||
        (!pInfo->m_bDepth && (uiUsage & VnGpuUsage_DepthStencil)) ||
        ((uiUsage & VnGpuUsage_Dynamic) && ePool == VnGpuPool_Managed) ||
        (pInfo->m_uiBlockBytes && (uiUsage & VnGpuUsage_RenderTarget))) {
        VnGpuMessage("gpu: texture %ux%u, %u levels, usage 0x%x, format %u, pool %u refused", uiWidth, uiHeight,
                     uiLevels, uiUsage, eFormat, ePool);
        return VnGpuErr_InvalidCall;
    }
    auto* pTexture = new VnGpuTexture(this, uiWidth, uiHeight, uiLevels, uiUsage, eFormat, ePool, false);
    VnGpuResult r = Register(pTexture);
    if (VnGpuFailed(r)) return r;
    *ppTexture = pTexture;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::CreateCubeTexture(uint32_t uiEdge, uint32_t uiLevels, uint32_t uiUsage, VnGpuFormat eFormat,
                                           VnGpuPool ePool, VnGpuCubeTexture** ppTexture)
{
    if (!ppTexture) return VnGpuErr_InvalidCall;
    *ppTexture = nullptr;
    const VnGpuFormatInfo* pInfo = VnGpuGetFormatInfo(eFormat);
    uint32_t uiFull = VnGpuFullMipCount(uiEdge, uiEdge);
    // Depth use does not matter for this default, unlike in CreateTexture, because the test below
    // refuses it for cubes.
    if (uiLevels == 0) uiLevels = (uiUsage & VnGpuUsage_RenderTarget) ? 1 : uiFull;
    // The rules of CreateTexture for one edge length, except that cubes take no depth format and
    // no depth use at all.
    if (!pInfo || pInfo->m_bDepth || uiEdge == 0 || uiEdge > kMaxTextureSize || uiLevels > uiFull ||
        ((uiUsage & VnGpuUsage_RenderTarget) && ePool != VnGpuPool_Default) || (uiUsage & VnGpuUsage_DepthStencil) ||
        ((uiUsage & VnGpuUsage_Dynamic) && ePool == VnGpuPool_Managed) ||
        (pInfo->m_uiBlockBytes && (uiUsage & VnGpuUsage_RenderTarget))) {
        VnGpuMessage("gpu: cube texture %u, %u levels, usage 0x%x, format %u, pool %u refused", uiEdge, uiLevels,
                     uiUsage, eFormat, ePool);
        return VnGpuErr_InvalidCall;
    }
    auto* pTexture = new VnGpuCubeTexture(this, uiEdge, uiLevels, uiUsage, eFormat, ePool);
    VnGpuResult r = Register(pTexture);
    if (VnGpuFailed(r)) return r;
    *ppTexture = pTexture;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::CreateRenderTarget(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat,
                                            uint32_t /*uiMultiSample*/, bool /*bLockable*/, VnGpuSurface** ppSurface)
{
    // The sample count and the lockable flag are accepted but ignored. The out pointer is cleared
    // here on a refusal; on the other path MakeStandalone tests and clears it.
    if (VnGpuIsDepthFormat(eFormat) || VnGpuIsCompressed(eFormat)) {
        if (ppSurface) *ppSurface = nullptr;
        return VnGpuErr_InvalidCall;
    }
    return MakeStandalone(uiWidth, uiHeight, eFormat, VnGpuUsage_RenderTarget, VnGpuPool_Default, ppSurface);
}

VnGpuResult VnGpuDevice::CreateDepthStencilSurface(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat,
                                                   uint32_t /*uiMultiSample*/, bool /*bDiscard*/,
                                                   VnGpuSurface** ppSurface)
{
    if (!VnGpuIsDepthFormat(eFormat)) {
        if (ppSurface) *ppSurface = nullptr;
        return VnGpuErr_InvalidCall;
    }
    return MakeStandalone(uiWidth, uiHeight, eFormat, VnGpuUsage_DepthStencil, VnGpuPool_Default, ppSurface);
}

VnGpuResult VnGpuDevice::CreateOffscreenPlainSurface(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat,
                                                     VnGpuPool ePool, VnGpuSurface** ppSurface)
{
    // The surface is made with no usage bits, so SetRenderTarget and SetDepthStencilSurface refuse
    // it. Made in system memory it can serve as the destination of GetRenderTargetData.
    if (VnGpuIsDepthFormat(eFormat) || ePool == VnGpuPool_Managed) {
        if (ppSurface) *ppSurface = nullptr;
        return VnGpuErr_InvalidCall;
    }
    return MakeStandalone(uiWidth, uiHeight, eFormat, 0, ePool, ppSurface);
}

VnGpuResult VnGpuDevice::CreateVertexBuffer(uint32_t uiLength, uint32_t uiUsage, VnGpuPool ePool,
                                            VnGpuVertexBuffer** ppBuffer)
{
    if (!ppBuffer) return VnGpuErr_InvalidCall;
    *ppBuffer = nullptr;
    // The shift gives the size limit: 256 * 1048576 = 268435456 bytes. A dynamic buffer in the
    // managed pool is refused, as for textures.
    if (uiLength == 0 || uiLength > (256u << 20) || ((uiUsage & VnGpuUsage_Dynamic) && ePool == VnGpuPool_Managed)) {
        VnGpuMessage("gpu: vertex buffer of %u bytes, usage 0x%x, pool %u refused", uiLength, uiUsage, ePool);
        return VnGpuErr_InvalidCall;
    }
    auto* pBuffer = new VnGpuVertexBuffer(this, uiLength, uiUsage, ePool);
    VnGpuResult r = Register(pBuffer);
    if (VnGpuFailed(r)) return r;
    *ppBuffer = pBuffer;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::CreateIndexBuffer(uint32_t uiLength, uint32_t uiUsage, VnGpuFormat eFormat, VnGpuPool ePool,
                                           VnGpuIndexBuffer** ppBuffer)
{
    if (!ppBuffer) return VnGpuErr_InvalidCall;
    *ppBuffer = nullptr;
    // The vertex buffer's rules, and the format must be one of the two index formats, from which a
    // draw later learns the size of an index.
    if (uiLength == 0 || uiLength > (256u << 20) || (eFormat != VnGpuFmt_Index16 && eFormat != VnGpuFmt_Index32) ||
        ((uiUsage & VnGpuUsage_Dynamic) && ePool == VnGpuPool_Managed)) {
        VnGpuMessage("gpu: index buffer of %u bytes, usage 0x%x, format %u, pool %u refused", uiLength, uiUsage,
                     eFormat, ePool);
        return VnGpuErr_InvalidCall;
    }
    auto* pBuffer = new VnGpuIndexBuffer(this, uiLength, uiUsage, eFormat, ePool);
    VnGpuResult r = Register(pBuffer);
    if (VnGpuFailed(r)) return r;
    *ppBuffer = pBuffer;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::CreateVertexDeclaration(const VnGpuVertexElement* pElements, VnGpuVertexDeclaration** ppDecl)
{
    if (!ppDecl || !pElements) return VnGpuErr_InvalidCall;
    *ppDecl = nullptr;
    std::vector<VnGpuVertexElement> elements;
    // The list has no count: it ends at the element whose stream is 0xFF, which is not stored. A
    // list that starts with this end mark gives a declaration without elements.
    for (uint32_t ui = 0; pElements[ui].m_uiStream != 0xFF; ++ui) {
        const VnGpuVertexElement& rE = pElements[ui];
        // The bound of 64 elements stops the walk when the end mark is missing. Checking the
        // stream number here lets the draw checks index m_aStreams with it directly, and a size of
        // 0 marks an unknown type.
        if (ui >= 64 || rE.m_uiStream >= VnGpuStreamCount || DeclTypeBytes(rE.m_uiType) == 0) {
            VnGpuMessage("gpu: vertex declaration element %u (stream %u, type %u) refused", ui, rE.m_uiStream,
                         rE.m_uiType);
            return VnGpuErr_InvalidCall;
        }
        // A pair of usage and usage index may appear once only, or it would be unclear which
        // element feeds a shader input. The quadratic search is cheap for at most 64 elements.
        for (const VnGpuVertexElement& rOther : elements) {
            if (rOther.m_uiUsage == rE.m_uiUsage && rOther.m_uiUsageIndex == rE.m_uiUsageIndex) {
                VnGpuMessage("gpu: vertex declaration names usage %u index %u twice", rE.m_uiUsage, rE.m_uiUsageIndex);
                return VnGpuErr_InvalidCall;
            }
        }
        elements.push_back(rE);
    }
    auto* pDecl = new VnGpuVertexDeclaration(this, std::move(elements));
    VnGpuResult r = Register(pDecl);
    if (VnGpuFailed(r)) return r;
    *ppDecl = pDecl;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::CreateVertexShader(const VnGpuCompiledShader& rCode, VnGpuShader** ppShader)
{
    if (!ppShader) return VnGpuErr_InvalidCall;
    *ppShader = nullptr;
    // Refuses code compiled for the other stage and code without source text, both before a shader
    // object is made.
    if (rCode.m_eStage != VnGpuShaderStage::Vertex || rCode.m_sGlsl.empty()) return VnGpuErr_InvalidCall;
    auto* pShader = new VnGpuShader(this, VnGpuRType_VertexShader, rCode);
    VnGpuResult r = Register(pShader);
    if (VnGpuFailed(r)) return r;
    *ppShader = pShader;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::CreatePixelShader(const VnGpuCompiledShader& rCode, VnGpuShader** ppShader)
{
    if (!ppShader) return VnGpuErr_InvalidCall;
    *ppShader = nullptr;
    if (rCode.m_eStage != VnGpuShaderStage::Pixel || rCode.m_sGlsl.empty()) return VnGpuErr_InvalidCall;
    auto* pShader = new VnGpuShader(this, VnGpuRType_PixelShader, rCode);
    VnGpuResult r = Register(pShader);
    if (VnGpuFailed(r)) return r;
    *ppShader = pShader;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::CreateQuery(VnGpuQueryType eType, VnGpuQuery** ppQuery)
{
    if (eType != VnGpuQuery_Occlusion && eType != VnGpuQuery_Event) return VnGpuErr_NotAvailable;
    // A null out pointer asks whether the kind is supported.
    if (!ppQuery) return VnGpu_OK;
    *ppQuery = nullptr;
    auto* pQuery = new VnGpuQuery(this, eType);
    VnGpuResult r = Register(pQuery);
    if (VnGpuFailed(r)) return r;
    *ppQuery = pQuery;
    return VnGpu_OK;
}

// ---------------------------------------------------------------- targets

VnGpuResult VnGpuDevice::GetBackBuffer(VnGpuSurface** ppSurface)
{
    // The caller receives a reference of its own and must release it. While it is held,
    // CountLiveDefaultPool counts the back buffer and Reset is refused. If there is no back
    // buffer, the out pointer is left null and the call fails.
    if (!ppSurface) return VnGpuErr_InvalidCall;
    *ppSurface = m_pBackBuffer;
    if (!m_pBackBuffer) return VnGpuErr_InvalidCall;
    m_pBackBuffer->AddRef();
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::GetRenderTarget(uint32_t uiIndex, VnGpuSurface** ppSurface)
{
    if (!ppSurface) return VnGpuErr_InvalidCall;
    *ppSurface = nullptr;
    // Tells two failures apart: index 0 with nothing bound is an invalid call, while any other
    // index is not available because only one target exists.
    if (uiIndex != 0 || !m_pRenderTarget) return uiIndex == 0 ? VnGpuErr_InvalidCall : VnGpuErr_NotAvailable;
    *ppSurface = m_pRenderTarget;
    m_pRenderTarget->AddRef();
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::SetRenderTarget(uint32_t uiIndex, VnGpuSurface* pSurface)
{
    // Only target 0 exists. Clearing another index succeeds and does nothing, so a caller may loop
    // over several indices to unbind them; binding a surface there fails.
    if (uiIndex != 0) return pSurface ? VnGpuErr_InvalidCall : VnGpu_OK;
    if (!pSurface || !(pSurface->GetUsage() & VnGpuUsage_RenderTarget) || pSurface->GetDevice() != this) {
        VnGpuMessage("gpu: render target refused (null or not made as a target)");
        return VnGpuErr_InvalidCall;
    }
    Rebind(m_pRenderTarget, pSurface);
    // Binding a target puts the viewport and the scissor back to its full size, even when the same
    // surface is bound again. A caller that wants a smaller area must therefore set it after the
    // target.
    DefaultViewportAndScissor();
    m_uiDirty |= Dirty_Target;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::GetDepthStencilSurface(VnGpuSurface** ppSurface)
{
    if (!ppSurface) return VnGpuErr_InvalidCall;
    *ppSurface = m_pDepthStencil;
    if (!m_pDepthStencil) return VnGpuErr_NotAvailable;
    m_pDepthStencil->AddRef();
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::SetDepthStencilSurface(VnGpuSurface* pSurface)
{
    // Null is allowed and unbinds the depth surface; Clear then refuses depth and stencil flags.
    // The viewport is left alone, unlike when the render target changes.
    if (pSurface && (!(pSurface->GetUsage() & VnGpuUsage_DepthStencil) || pSurface->GetDevice() != this)) {
        VnGpuMessage("gpu: depth surface refused (not made as a depth surface)");
        return VnGpuErr_InvalidCall;
    }
    if (m_pDepthStencil == pSurface) return VnGpu_OK;
    Rebind(m_pDepthStencil, pSurface);
    m_uiDirty |= Dirty_Target;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::StretchRect(VnGpuSurface* pSource, const VnGpuRect* pSourceRect, VnGpuSurface* pDest,
                                     const VnGpuRect* pDestRect, VnGpuTextureFilter eFilter)
{
    if (!pSource || !pDest || pSource == pDest || pSource->GetDevice() != this || pDest->GetDevice() != this) {
        return VnGpuErr_InvalidCall;
    }
    VnGpuRect src = {0, 0, static_cast<int32_t>(pSource->GetWidth()), static_cast<int32_t>(pSource->GetHeight())};
    VnGpuRect dst = {0, 0, static_cast<int32_t>(pDest->GetWidth()), static_cast<int32_t>(pDest->GetHeight())};
    VnGpuRect srcFull = src, dstFull = dst;
    if (pSourceRect) src = *pSourceRect;
    if (pDestRect) dst = *pDestRect;
    VnGpuRect srcCut = src, dstCut = dst;
    bool bDepth = VnGpuIsDepthFormat(pSource->GetFormat());
    // A rectangle passes only if cutting it to its surface changes nothing, which means that it is
    // not empty and lies wholly inside. On a surface 100 wide, a right edge of 120 is cut to 100,
    // differs from what was asked and is refused, not clipped.
    if (!IntersectRect(srcCut, srcFull) || !IntersectRect(dstCut, dstFull) || std::memcmp(&srcCut, &src, sizeof src) ||
        std::memcmp(&dstCut, &dst, sizeof dst) || bDepth != VnGpuIsDepthFormat(pDest->GetFormat()) ||
        VnGpuIsCompressed(pSource->GetFormat()) || VnGpuIsCompressed(pDest->GetFormat()) ||
        pDest->GetPool() != VnGpuPool_Default || pSource->GetPool() != VnGpuPool_Default) {
        VnGpuMessage("gpu: copy between surfaces refused (rectangles, formats or pools)");
        return VnGpuErr_InvalidCall;
    }
    // For depth the mere presence of a rectangle is refused, even one that covers the whole
    // surface.
    if (bDepth && (pSourceRect || pDestRect || pSource->GetWidth() != pDest->GetWidth() ||
                   pSource->GetHeight() != pDest->GetHeight() || pSource->GetFormat() != pDest->GetFormat())) {
        VnGpuMessage("gpu: a depth copy takes whole surfaces of one size and format");
        return VnGpuErr_InvalidCall;
    }
    return DoStretchRect(*pSource, src, *pDest, dst, eFilter);
}

VnGpuResult VnGpuDevice::GetRenderTargetData(VnGpuSurface* pRenderTarget, VnGpuSurface* pDest)
{
    // Copies a target into system memory. Equal sizes and formats let the whole byte store be
    // copied in one assignment, without going row by row. Neither surface may be locked already,
    // as the target is locked here for the copy.
    if (!pRenderTarget || !pDest || pRenderTarget->GetWidth() != pDest->GetWidth() ||
        pRenderTarget->GetHeight() != pDest->GetHeight() || pRenderTarget->GetFormat() != pDest->GetFormat() ||
        pDest->GetPool() != VnGpuPool_SystemMem || !(pRenderTarget->GetUsage() & VnGpuUsage_RenderTarget) ||
        pDest->IsLocked() || pRenderTarget->IsLocked()) {
        VnGpuMessage("gpu: read-back refused (sizes, formats or pools differ)");
        return VnGpuErr_InvalidCall;
    }
    // The copy is made between the lock and the unlock, and a failed lock returns before the
    // destination is touched.
    VnGpuLockedRect locked;
    VnGpuResult r = pRenderTarget->LockRect(&locked, nullptr, VnGpuLock_ReadOnly);
    if (VnGpuFailed(r)) return r;
    pDest->Bytes() = pRenderTarget->Bytes();
    pRenderTarget->UnlockRect();
    return VnGpu_OK;
}

// ---------------------------------------------------------------- clear, viewport, states

VnGpuResult VnGpuDevice::Clear(uint32_t uiRectCount, const VnGpuRect* pRects, uint32_t uiFlags, uint32_t uiColour,
                               float fZ, uint32_t uiStencil)
{
    // Keeps the low three bits and drops the rest; a call with none of them set is refused.
    uiFlags &= 7;
    if (!uiFlags) return VnGpuErr_InvalidCall;
    if ((uiFlags & (VnGpuClear_ZBuffer | VnGpuClear_Stencil)) && !m_pDepthStencil) return VnGpuErr_InvalidCall;
    // The depth surface was found present just above, so its format can be read here. Asking for a
    // stencil clear on a format without stencil fails the whole call, the colour part included.
    if ((uiFlags & VnGpuClear_Stencil)) {
        const VnGpuFormatInfo* pInfo = VnGpuGetFormatInfo(m_pDepthStencil->GetFormat());
        if (!pInfo || !pInfo->m_bStencil) return VnGpuErr_InvalidCall;
    }
    if (!m_pRenderTarget) return VnGpuErr_InvalidCall;
    VnGpuRect area = {static_cast<int32_t>(m_Viewport.m_uiX), static_cast<int32_t>(m_Viewport.m_uiY),
                      static_cast<int32_t>(m_Viewport.m_uiX + m_Viewport.m_uiWidth),
                      static_cast<int32_t>(m_Viewport.m_uiY + m_Viewport.m_uiHeight)};
    // A clear is limited to the viewport and, when the scissor test is on, to the scissor as well.
    // If they share nothing the call succeeds without clearing.
    if (m_auiRenderStates[VnGpuRS_ScissorTestEnable] && !IntersectRect(area, m_Scissor)) return VnGpu_OK;
    std::vector<VnGpuRect> rects;
    if (uiRectCount && pRects) {
        for (uint32_t ui = 0; ui < uiRectCount; ++ui) {
            VnGpuRect rect = pRects[ui];
            // The caller's rectangles are cut to the area: with an area of 0,0 to 640,480 the
            // rectangle 600,400 to 700,500 becomes 600,400 to 640,480. Those that fall outside are
            // dropped, and if none remains the backend is not called.
            if (IntersectRect(rect, area)) rects.push_back(rect);
        }
        if (rects.empty()) return VnGpu_OK;
    } else {
        // Reached with a count of 0 or a null list, which means the whole area. This test is still
        // needed because the one with the scissor runs only when the scissor test is on.
        if (area.m_iLeft >= area.m_iRight || area.m_iTop >= area.m_iBottom) return VnGpu_OK;
        rects.push_back(area);
    }
    fZ = std::clamp(fZ, 0.0f, 1.0f);
    DoClear(rects, uiFlags, uiColour, fZ, uiStencil);
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::SetViewport(const VnGpuViewport& rViewport)
{
    uint32_t uiW = m_pRenderTarget ? m_pRenderTarget->GetWidth() : 0;
    uint32_t uiH = m_pRenderTarget ? m_pRenderTarget->GetHeight() : 0;
    // The sums are made in 64 bits because 32 would wrap: x 10 with width 4294967295 would come
    // out as 9 and pass. The depth tests are written as negations so that a NaN is refused too.
    // Equal depths are allowed.
    if (rViewport.m_uiWidth == 0 || rViewport.m_uiHeight == 0 || rViewport.m_uiX >= uiW || rViewport.m_uiY >= uiH ||
        static_cast<uint64_t>(rViewport.m_uiX) + rViewport.m_uiWidth > uiW ||
        static_cast<uint64_t>(rViewport.m_uiY) + rViewport.m_uiHeight > uiH || !(rViewport.m_fMinZ >= 0.0f) ||
        !(rViewport.m_fMaxZ <= 1.0f) || rViewport.m_fMinZ > rViewport.m_fMaxZ) {
        VnGpuMessage("gpu: viewport %u,%u %ux%u outside the %ux%u target refused", rViewport.m_uiX, rViewport.m_uiY,
                     rViewport.m_uiWidth, rViewport.m_uiHeight, uiW, uiH);
        return VnGpuErr_InvalidCall;
    }
    // The same rectangle again changes nothing a backend must send.
    if (std::memcmp(&m_Viewport, &rViewport, sizeof rViewport) == 0) return VnGpu_OK;
    m_Viewport = rViewport;
    m_uiDirty |= Dirty_Viewport;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::GetViewport(VnGpuViewport* pViewport) const
{
    if (!pViewport) return VnGpuErr_InvalidCall;
    *pViewport = m_Viewport;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::SetScissorRect(const VnGpuRect& rRect)
{
    // An empty rectangle is allowed, and the target's size is not consulted; only crossed edges
    // are refused. As with the viewport, setting the same rectangle again raises no dirty bit.
    if (rRect.m_iLeft > rRect.m_iRight || rRect.m_iTop > rRect.m_iBottom) return VnGpuErr_InvalidCall;
    if (std::memcmp(&m_Scissor, &rRect, sizeof rRect) == 0) return VnGpu_OK;
    m_Scissor = rRect;
    m_uiDirty |= Dirty_Scissor;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::GetScissorRect(VnGpuRect* pRect) const
{
    if (!pRect) return VnGpuErr_InvalidCall;
    *pRect = m_Scissor;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::GetRenderState(uint32_t uiState, uint32_t* puiValue) const
{
    if (uiState >= VnGpuRenderStateCount || !puiValue) return VnGpuErr_InvalidCall;
    *puiValue = m_auiRenderStates[uiState];
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::SetSamplerState(uint32_t uiSampler, uint32_t uiState, uint32_t uiValue)
{
    // Sampler numbers are mapped to slots and a negative slot means there is none for that number.
    // The dirty bit is raised only when the value really changes.
    int32_t iSlot = VnGpuSamplerSlot(uiSampler);
    if (iSlot < 0 || uiState >= VnGpuSamplerStateCount) return VnGpuErr_InvalidCall;
    if (m_auiSamplerStates[iSlot][uiState] != uiValue) {
        m_auiSamplerStates[iSlot][uiState] = uiValue;
        m_uiDirty |= Dirty_Samplers;
    }
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::GetSamplerState(uint32_t uiSampler, uint32_t uiState, uint32_t* puiValue) const
{
    int32_t iSlot = VnGpuSamplerSlot(uiSampler);
    if (iSlot < 0 || uiState >= VnGpuSamplerStateCount || !puiValue) return VnGpuErr_InvalidCall;
    *puiValue = m_auiSamplerStates[iSlot][uiState];
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::SetTextureStageState(uint32_t uiStage, uint32_t uiState, uint32_t uiValue)
{
    if (uiStage >= VnGpuStageCount || uiState >= VnGpuStageStateCount) return VnGpuErr_InvalidCall;
    m_auiStageStates[uiStage][uiState] = uiValue;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::GetTextureStageState(uint32_t uiStage, uint32_t uiState, uint32_t* puiValue) const
{
    if (uiStage >= VnGpuStageCount || uiState >= VnGpuStageStateCount || !puiValue) return VnGpuErr_InvalidCall;
    *puiValue = m_auiStageStates[uiStage][uiState];
    return VnGpu_OK;
}

// Needs a texture that is not null, unlike Rebind, which tests for it. It answers success in every
// case, so a caller can return its result directly.
VnGpuResult VnGpuDevice::ReleaseLastBinding(VnGpuBaseTexture* pTexture)
{
    pTexture->Release();
    return VnGpu_OK;
}

void VnGpuDevice::NoteSetRenderState(uint32_t uiState, uint32_t uiValue)
{
    NoteCall("SetRenderState", {uiState, uiValue}, nullptr, 0);
}

void VnGpuDevice::NoteSetTexture(uint32_t uiSampler, const VnGpuBaseTexture* pTexture)
{
    // The texture is noted by its address as a number; no reference is taken, so the note only
    // tells textures apart.
    NoteCall("SetTexture", {uiSampler, static_cast<int64_t>(reinterpret_cast<intptr_t>(pTexture))}, nullptr, 0);
}

void VnGpuDevice::NoteSetConstants(bool bPixel, uint32_t uiStart, const float* pfData, uint32_t uiCount)
{
    // The length passed is in floats, four to a register, so 3 registers give 12. With null data
    // it is 0, so the note does not read through the pointer.
    NoteCall(bPixel ? "SetPixelShaderConstantF" : "SetVertexShaderConstantF", {uiStart, uiCount}, pfData,
             pfData ? uiCount * 4 : 0);
}

VnGpuResult VnGpuDevice::GetTexture(uint32_t uiSampler, VnGpuBaseTexture** ppTexture)
{
    // The caller gets a reference of its own to release. An empty slot gives a null texture and
    // still counts as success.
    int32_t iSlot = VnGpuSamplerSlot(uiSampler);
    if (iSlot < 0 || !ppTexture) return VnGpuErr_InvalidCall;
    *ppTexture = m_apTextures[iSlot];
    if (*ppTexture) (*ppTexture)->AddRef();
    return VnGpu_OK;
}

// Copies registers into a constant file and marks only the span that changed. The span comes back
// relative to uiStart and is shifted to the file's numbering: from start 10, changes in registers
// 1 and 2 mark [11, 13). Nothing is marked if the values were the same. The range is not checked
// here, so the caller must have done so.
void VnGpuDevice::StoreManyConstants(float* pfFile, uint32_t uiDirtyBit, uint32_t& ruiDirtyFirst, uint32_t& ruiDirtyEnd,
                                     uint32_t uiStart, const float* pfData, uint32_t uiCount)
{
    uint32_t uiFirst, uiEnd;
    DeviceCopyRegisters(pfFile + uiStart * 4, pfData, uiCount, &uiFirst, &uiEnd);
    if (uiFirst >= uiEnd) return;
    MarkConstants(uiDirtyBit, ruiDirtyFirst, ruiDirtyEnd, uiStart + uiFirst, uiStart + uiEnd);
}

// Reports a constant range that does not fit and supplies the error to return. The second number
// printed is one past the last register asked for, while the file's own bound is its last
// register.
VnGpuResult VnGpuDevice::RefuseConstants(bool bPixel, uint32_t uiStart, uint32_t uiCount)
{
    const uint32_t uiFileCount = bPixel ? VnGpuPixelConstantCount : VnGpuVertexConstantCount;
    VnGpuMessage("gpu: %s constants %u..%u outside c0-c%u refused", bPixel ? "pixel" : "vertex", uiStart,
                 uiStart + uiCount, uiFileCount - 1);
    return VnGpuErr_InvalidCall;
}

VnGpuResult VnGpuDevice::GetVertexShaderConstantF(uint32_t uiStart, float* pfData, uint32_t uiCount) const
{
    // Subtracting from the file's size avoids a sum that could wrap: start 4 with count 4294967295
    // would add up to 3. The test of uiStart comes first and keeps that subtraction from going
    // below zero.
    if (!pfData || uiStart >= VnGpuVertexConstantCount || uiCount > VnGpuVertexConstantCount - uiStart) {
        return VnGpuErr_InvalidCall;
    }
    // One register is four floats, so it takes 4 places in the array and 16 bytes in the copy.
    std::memcpy(pfData, m_afVertexConstants + uiStart * 4, uiCount * 16);
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::GetPixelShaderConstantF(uint32_t uiStart, float* pfData, uint32_t uiCount) const
{
    if (!pfData || uiStart >= VnGpuPixelConstantCount || uiCount > VnGpuPixelConstantCount - uiStart) {
        return VnGpuErr_InvalidCall;
    }
    std::memcpy(pfData, m_afPixelConstants + uiStart * 4, uiCount * 16);
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::SetStreamSource(uint32_t uiStream, VnGpuVertexBuffer* pBuffer, uint32_t uiOffset,
                                         uint32_t uiStride)
{
    if (uiStream >= VnGpuStreamCount || (pBuffer && pBuffer->GetDevice() != this)) return VnGpuErr_InvalidCall;
    Stream& rStream = m_aStreams[uiStream];
    // Without a buffer the offset and stride mean nothing. Zeroing them makes unbinding an empty
    // stream match the stored state and return early.
    if (!pBuffer) uiOffset = uiStride = 0;
    // A renderer sets its mesh's streams before every draw: the same binding
    // again keeps the backend's input layout and the stream limit.
    if (rStream.m_pBuffer == pBuffer && rStream.m_uiOffset == uiOffset && rStream.m_uiStride == uiStride) {
        return VnGpu_OK;
    }
    Rebind(rStream.m_pBuffer, pBuffer);
    rStream.m_uiOffset = uiOffset;
    rStream.m_uiStride = uiStride;
    m_uiDirty |= Dirty_Streams;
    // How many vertices can be read depends on the buffer, its offset and its stride, so the next
    // draw from streams must work the limit out again.
    m_uiDirty |= Dirty_StreamLimit;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::GetStreamSource(uint32_t uiStream, VnGpuVertexBuffer** ppBuffer, uint32_t* puiOffset,
                                         uint32_t* puiStride)
{
    if (uiStream >= VnGpuStreamCount || !ppBuffer) return VnGpuErr_InvalidCall;
    *ppBuffer = m_aStreams[uiStream].m_pBuffer;
    // The buffer comes with a reference for the caller, and may be null on success. The offset and
    // stride are optional outputs.
    if (*ppBuffer) (*ppBuffer)->AddRef();
    if (puiOffset) *puiOffset = m_aStreams[uiStream].m_uiOffset;
    if (puiStride) *puiStride = m_aStreams[uiStream].m_uiStride;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::SetIndices(VnGpuIndexBuffer* pBuffer)
{
    if (pBuffer && pBuffer->GetDevice() != this) return VnGpuErr_InvalidCall;
    if (m_pIndices == pBuffer) return VnGpu_OK;
    Rebind(m_pIndices, pBuffer);
    // The size of an index follows the buffer's format and falls back to 2 when none is bound.
    // DrawCommon multiplies by it to find the end of a range in bytes.
    m_uiIndexBytes = pBuffer ? pBuffer->GetIndexBytes() : 2;
    // Voids the checked range, as a draw with the same start and count would otherwise be judged
    // by the indices of the previous buffer. The flag below likewise stops a kept draw from being
    // repeated with the new one.
    m_uiCheckedIndexCount = 0;
    m_uiDirty |= Dirty_Indices | Dirty_NoRepeat;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::GetIndices(VnGpuIndexBuffer** ppBuffer)
{
    if (!ppBuffer) return VnGpuErr_InvalidCall;
    *ppBuffer = m_pIndices;
    if (m_pIndices) m_pIndices->AddRef();
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::SetVertexDeclaration(VnGpuVertexDeclaration* pDecl)
{
    if (pDecl && pDecl->GetDevice() != this) return VnGpuErr_InvalidCall;
    if (m_pDecl == pDecl) return VnGpu_OK;
    Rebind(m_pDecl, pDecl);
    m_uiDirty |= Dirty_Input;
    // The elements decide which streams are read and how far, so a new declaration outdates the
    // stream limit even if the buffers stay the same.
    m_uiDirty |= Dirty_StreamLimit;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::SetVertexShader(VnGpuShader* pShader)
{
    // A shader of the wrong stage or of another device is refused; null unbinds. Setting the
    // shader that is already bound leaves the input state unmarked.
    if (pShader && (pShader->GetDevice() != this || !pShader->IsVertex())) return VnGpuErr_InvalidCall;
    if (m_pVertexShader == pShader) return VnGpu_OK;
    Rebind(m_pVertexShader, pShader);
    m_uiDirty |= Dirty_Input;
    return VnGpu_OK;
}

VnGpuResult VnGpuDevice::SetPixelShader(VnGpuShader* pShader)
{
    if (pShader && (pShader->GetDevice() != this || pShader->IsVertex())) return VnGpuErr_InvalidCall;
    if (m_pPixelShader == pShader) return VnGpu_OK;
    Rebind(m_pPixelShader, pShader);
    m_uiDirty |= Dirty_Input;
    return VnGpu_OK;
}

// ---------------------------------------------------------------- draws

VnGpuResult VnGpuDevice::DrawCommon(DrawCall& rDraw)
{
    // The common path of the draws. It turns primitives into a vertex count, finds the first and
    // last vertex read, checks them against the streams and hands the completed call to the
    // backend. A draw of 0 primitives succeeds at once, before any binding is looked at, while
    // more than 16777216 primitives, or a type that yields no vertices, is refused.
    rDraw.m_uiVertexCount = VerticesForPrimitives(rDraw.m_eType, rDraw.m_uiPrimitiveCount);
    if (rDraw.m_uiVertexCount == 0 || rDraw.m_uiPrimitiveCount > (1u << 24)) {
        if (rDraw.m_uiPrimitiveCount == 0) return VnGpu_OK;
        return VnGpuErr_InvalidCall;
    }
    if (!m_pDecl) {
        VnGpuMessage("gpu: draw without a vertex declaration refused");
        return VnGpuErr_InvalidCall;
    }
    // The vertices the draw will read: every index counts (an index buffer's
    // ranges are scanned once per contents), so a stray index cannot make the
    // device read past a buffer.
    uint64_t uiFirstVertex = 0, uiLastVertex = 0;
    if (rDraw.m_bIndexed) {
        uint32_t uiMin, uiMax;
        // Indices in the caller's own memory are scanned at each draw and not remembered, since
        // nothing here would tell when they change.
        if (rDraw.m_pUserIndices) {
            VnGpuScanIndices(static_cast<const uint8_t*>(rDraw.m_pUserIndices), rDraw.m_uiUserIndexBytes,
                             rDraw.m_uiVertexCount, &uiMin, &uiMax);
        } else if (rDraw.m_uiStart == m_uiCheckedIndexStart && rDraw.m_uiVertexCount == m_uiCheckedIndexCount) {
            // The range the last draw checked, in the same buffer with the same contents.
            uiMin = m_uiCheckedIndexMin;
            uiMax = m_uiCheckedIndexMax;
        } else {
            if (!m_pIndices) {
                VnGpuMessage("gpu: indexed draw without an index buffer refused");
                return VnGpuErr_InvalidCall;
            }
            // Computed in 64 bits, so a huge start cannot wrap round to a small end. For example
            // start 30 with 6 indices of 2 bytes ends at byte 72, and the buffer must hold at
            // least that many.
            uint64_t uiEnd = (static_cast<uint64_t>(rDraw.m_uiStart) + rDraw.m_uiVertexCount) * m_uiIndexBytes;
            if (uiEnd > m_pIndices->GetSize()) {
                VnGpuMessage("gpu: draw reads indices past the end of the index buffer; refused");
                return VnGpuErr_InvalidCall;
            }
            m_pIndices->GetIndexRange(rDraw.m_uiStart, rDraw.m_uiVertexCount, &uiMin, &uiMax);
            // A locked buffer may change under the draw: its range is not kept.
            if (!m_pIndices->IsLocked()) {
                m_uiCheckedIndexStart = rDraw.m_uiStart;
                m_uiCheckedIndexCount = rDraw.m_uiVertexCount;
                m_uiCheckedIndexMin = uiMin;
                m_uiCheckedIndexMax = uiMax;
            }
        }
        // The base vertex may be negative, so the sum is signed: a smallest index of 4 with base
        // -5 gives -1 and is refused. Once the first vertex is not negative the last cannot be
        // either, as it comes from the largest index with the same base.
        int64_t iFirst = static_cast<int64_t>(uiMin) + rDraw.m_iBaseVertex;
        if (iFirst < 0) {
            VnGpuMessage("gpu: draw with a negative vertex index refused");
            return VnGpuErr_InvalidCall;
        }
        uiFirstVertex = static_cast<uint64_t>(iFirst);
        uiLastVertex = static_cast<uint64_t>(static_cast<int64_t>(uiMax) + rDraw.m_iBaseVertex);
    } else {
        uiFirstVertex = rDraw.m_uiStart;
        uiLastVertex = static_cast<uint64_t>(rDraw.m_uiStart) + rDraw.m_uiVertexCount - 1;
    }
    // Replaces whatever range the caller gave with the one found, base vertex included: indices 4
    // to 9 with base 100 give first vertex 104 and 6 vertices. The backend therefore does not
    // depend on the caller's numbers being right.
    rDraw.m_uiMinIndex = static_cast<uint32_t>(uiFirstVertex);
    rDraw.m_uiNumVertices = static_cast<uint32_t>(uiLastVertex - uiFirstVertex + 1);

    // Vertices from bound streams are compared with a limit that is worked out again only after a
    // change. The limit is -1 when nothing can be read, which any draw exceeds. For vertices in
    // the caller's memory the length is unknown, so only the layout within one stride can be
    // checked.
    if (!rDraw.m_pUserVertices) [[likely]] {
        if (m_uiDirty & Dirty_StreamLimit) [[unlikely]]
            UpdateStreamLimit();
        if (static_cast<int64_t>(uiLastVertex) > m_iStreamLimit) [[unlikely]]
            return RefuseStreamRead(uiLastVertex);
    } else if (!UserStrideHoldsDeclaration(rDraw.m_uiUserStride)) {
        VnGpuMessage("gpu: user-pointer draw with a declaration beyond stream 0 or its stride refused");
        return VnGpuErr_InvalidCall;
    }
    DoDraw(rDraw);
    return VnGpu_OK;
}

// Stores an indexed draw together with the span of base vertices for which it stays inside the
// streams, so that a later draw differing only in its base can be judged by comparing two numbers.
// The flag against repeating is raised first and lowered last, so each early return leaves nothing
// to repeat.
void VnGpuDevice::KeepRepeatableDraw(const DrawCall& rDraw, RepeatDrawFn pfnDraw, uint32_t uiMode, uint32_t uiIndexType)
{
    m_uiDirty |= Dirty_NoRepeat;
    if (!rDraw.m_bIndexed || rDraw.m_pUserIndices || rDraw.m_pUserVertices || !pfnDraw) return;
    // Only a range checked against the bound buffer's present contents and
    // streams whose limit is current may be trusted by later draws.
    if (m_uiCheckedIndexCount != rDraw.m_uiVertexCount || m_uiCheckedIndexStart != rDraw.m_uiStart ||
        (m_uiDirty & Dirty_StreamLimit)) {
        return;
    }
    // Every index i read satisfies min <= i <= max: the draw stays inside the
    // streams while min + base >= 0 and max + base <= the stream limit.
    const int64_t iLow = -static_cast<int64_t>(m_uiCheckedIndexMin);
    // With indices 4 to 9 and a stream limit of 99 the base may run from -4, which gives first
    // vertex 0, up to 90, which gives last vertex 99.
    const int64_t iHigh = m_iStreamLimit - static_cast<int64_t>(m_uiCheckedIndexMax);
    // No base of 32 bits fits when the upper end lies below that range or the span is empty, so
    // nothing is kept.
    if (iHigh < INT32_MIN || iLow > iHigh) return;
    m_uiRepeatStart = rDraw.m_uiStart;
    m_uiRepeatPrimitives = rDraw.m_uiPrimitiveCount;
    m_uiRepeatType = static_cast<uint32_t>(rDraw.m_eType);
    // The ends are cut to what 32 bits hold. The upper one needs it when no element limits the
    // draw, as the stream limit is then INT64_MAX.
    m_iRepeatBaseLow = static_cast<int32_t>(std::max<int64_t>(iLow, INT32_MIN));
    m_iRepeatBaseHigh = static_cast<int32_t>(std::min<int64_t>(iHigh, INT32_MAX));
    m_uiRepeatMode = uiMode;
    m_iRepeatCount = static_cast<int32_t>(rDraw.m_uiVertexCount);
    m_uiRepeatIndexType = uiIndexType;
    m_pfnRepeatDraw = pfnDraw;
    // A byte offset into the index buffer carried as a pointer, not an address to read from: start
    // 30 with 2-byte indices gives 60.
    m_pRepeatOffset = reinterpret_cast<const void*>(static_cast<uintptr_t>(rDraw.m_uiStart) * m_uiIndexBytes);
    m_uiDirty &= ~Dirty_NoRepeat;
}

// Vertices from the caller's memory act as stream 0 alone, so an element of another stream fails,
// as does one that reaches past the stride. Three floats at offset 0 and a colour at offset 12
// need a stride of at least 16.
bool VnGpuDevice::UserStrideHoldsDeclaration(uint32_t uiStride) const
{
    for (const VnGpuVertexElement& rE : m_pDecl->GetElements()) {
        if (rE.m_uiStream != 0 || rE.m_uiOffset + DeclTypeBytes(rE.m_uiType) > uiStride) return false;
    }
    return true;
}

void VnGpuDevice::UpdateStreamLimit()
{
    // The highest vertex every element of the declaration can be read for:
    // offset + vertex * stride + element end must stay inside its buffer.
    int64_t iLimit = INT64_MAX;
    // Takes the smallest limit over the elements. In a buffer of 1000 bytes with stride 32, a
    // three-float element at offset 12 leaves 1000 - 12 - 12 = 976 bytes, and 976 / 32 = 30 is the
    // last vertex: it ends at byte 984, while vertex 31 would end at 1016. A declaration must be
    // bound, which DrawCommon tests first.
    for (const VnGpuVertexElement& rE : m_pDecl->GetElements()) {
        const Stream& rStream = m_aStreams[rE.m_uiStream];
        if (!rStream.m_pBuffer) {
            // An element without a buffer makes any draw impossible, so the other elements need
            // not be looked at; the same holds below when not even vertex 0 fits.
            iLimit = -1;
            break;
        }
        int64_t iRoom = static_cast<int64_t>(rStream.m_pBuffer->GetSize()) - rStream.m_uiOffset - rE.m_uiOffset -
                        DeclTypeBytes(rE.m_uiType);
        if (iRoom < 0) {
            iLimit = -1;
            break;
        }
        // With a stride of 0 each vertex reads the same bytes, so once those fit the element sets
        // no limit.
        if (rStream.m_uiStride) iLimit = std::min<int64_t>(iLimit, iRoom / rStream.m_uiStride);
    }
    m_iStreamLimit = iLimit;
    m_uiDirty &= ~Dirty_StreamLimit;
}

// Runs after the limit has already failed the draw, and walks the elements again only to name the
// stream at fault in the message. It adds up the bytes needed for the last vertex, the same rule
// as UpdateStreamLimit seen from the other side. The result is a refusal whichever element is
// found.
VnGpuResult VnGpuDevice::RefuseStreamRead(uint64_t uiLastVertex)
{
    for (const VnGpuVertexElement& rE : m_pDecl->GetElements()) {
        const Stream& rStream = m_aStreams[rE.m_uiStream];
        if (!rStream.m_pBuffer) {
            VnGpuMessage("gpu: draw reads stream %u, which has no buffer; refused", rE.m_uiStream);
            return VnGpuErr_InvalidCall;
        }
        uint64_t uiEnd =
            rStream.m_uiOffset + uiLastVertex * rStream.m_uiStride + rE.m_uiOffset + DeclTypeBytes(rE.m_uiType);
        if (uiEnd > rStream.m_pBuffer->GetSize()) {
            VnGpuMessage("gpu: draw reads past the end of stream %u (%llu > %u bytes); refused", rE.m_uiStream,
                         static_cast<unsigned long long>(uiEnd), rStream.m_pBuffer->GetSize());
            return VnGpuErr_InvalidCall;
        }
    }
    return VnGpuErr_InvalidCall;
}

VnGpuResult VnGpuDevice::DrawPrimitive(VnGpuPrimitiveType eType, uint32_t uiStartVertex, uint32_t uiPrimitiveCount)
{
    // The vertex count is passed as 0 because DrawCommon fills it in, along with the range of
    // vertices.
    DrawCall draw = {eType, uiPrimitiveCount, 0, false, 0, uiStartVertex, 0, 0, nullptr, 0, nullptr, 0};
    return DrawCommon(draw);
}

VnGpuResult VnGpuDevice::DrawIndexedLong(VnGpuPrimitiveType eType, int32_t iBaseVertex, uint32_t uiMinIndex,
                                         uint32_t uiNumVertices, uint32_t uiStartIndex, uint32_t uiPrimitiveCount)
{
    // Noted before any check, so a draw that is then refused is noted too, and with the caller's
    // own vertex range, which DrawCommon later replaces.
    if (m_uiDirty & Dirty_NotesCalls) [[unlikely]] {
        NoteCall("DrawIndexedPrimitive",
                 {eType, iBaseVertex, uiMinIndex, uiNumVertices, uiStartIndex, uiPrimitiveCount}, nullptr, 0);
    }
    DrawCall draw = {eType,      uiPrimitiveCount, 0,       true, iBaseVertex, uiStartIndex,
                     uiMinIndex, uiNumVertices,    nullptr, 0,    nullptr,     0};
    return DrawCommon(draw);
}

VnGpuResult VnGpuDevice::DrawPrimitiveUP(VnGpuPrimitiveType eType, uint32_t uiPrimitiveCount, const void* pVertices,
                                         uint32_t uiStride)
{
    if (!pVertices || uiStride == 0) return VnGpuErr_InvalidCall;
    DrawCall draw = {eType, uiPrimitiveCount, 0, false, 0, 0, 0, 0, pVertices, uiStride, nullptr, 0};
    VnGpuResult r = DrawCommon(draw);
    // Stream 0 is left unbound after the draw, even if DrawCommon refused it, so a caller must set
    // the stream again before drawing from buffers. Only the argument check above returns with the
    // binding intact.
    Rebind<VnGpuVertexBuffer>(m_aStreams[0].m_pBuffer, nullptr);
    m_aStreams[0].m_uiOffset = m_aStreams[0].m_uiStride = 0;
    m_uiDirty |= Dirty_StreamLimit;
    m_uiDirty |= Dirty_Streams;
    return r;
}

VnGpuResult VnGpuDevice::DrawIndexedPrimitiveUP(VnGpuPrimitiveType eType, uint32_t uiMinIndex, uint32_t uiNumVertices,
                                                uint32_t uiPrimitiveCount, const void* pIndices,
                                                VnGpuFormat eIndexFormat, const void* pVertices, uint32_t uiStride)
{
    if (!pVertices || !pIndices || uiStride == 0 ||
        (eIndexFormat != VnGpuFmt_Index16 && eIndexFormat != VnGpuFmt_Index32)) {
        return VnGpuErr_InvalidCall;
    }
    // Both pointers go into the call, so DrawCommon scans these indices and leaves the bound index
    // buffer and its remembered range unread. The last value is the size of one index, 4 or 2
    // bytes.
    DrawCall draw = {
        eType,      uiPrimitiveCount, 0,         true,     0,        0,
        uiMinIndex, uiNumVertices,    pVertices, uiStride, pIndices, eIndexFormat == VnGpuFmt_Index32 ? 4u : 2u};
    VnGpuResult r = DrawCommon(draw);
    Rebind<VnGpuVertexBuffer>(m_aStreams[0].m_pBuffer, nullptr);
    m_aStreams[0].m_uiOffset = m_aStreams[0].m_uiStride = 0;
    m_uiDirty |= Dirty_StreamLimit;
    // The index buffer is unbound like stream 0, so its index size and checked range go back to
    // the values for no buffer, as SetIndices does for null, and a kept draw may not be repeated.
    Rebind<VnGpuIndexBuffer>(m_pIndices, nullptr);
    m_uiIndexBytes = 2;
    m_uiCheckedIndexCount = 0;
    m_uiDirty |= Dirty_Streams | Dirty_Indices | Dirty_NoRepeat;
    return r;
}
