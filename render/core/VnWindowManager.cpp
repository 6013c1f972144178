#include "render/core/VnWindowManager.h"

#include <cmath>

#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "core/seams/VnMaterialServices.h"
#include "core/seams/VnSceneRenderServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTextureServices.h"
#include "core/seams/VnTimeSource.h"
#include "host/gpu/VnGpuDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "host/window/VnHostDisplay.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnDeviceStartup.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnPostProcessManager.h"
#include "render/core/VnShaderProgram.h"

namespace
{
// The readable depth texture: format INTZ (19) with the render-target flag.
constexpr uint32_t kDepthTextureFlags = 8211;
constexpr uint32_t kClearMask = VN_WF_CLEAR_COLOUR | VN_WF_CLEAR_DEPTH | VN_WF_CLEAR_STENCIL;
constexpr uint32_t kColourWriteRgba = 15;
// Bit 3 of a pass word: the stencil test.
constexpr uint32_t kPassStencil = 1u << 3;

VnWindowManager* g_pOpenedDevice = nullptr;

// Rounds and clamps one edge of a viewport in virtual units to [0, target].
uint32_t Edge(float fVirtual, float fScale, uint32_t uiLimit)
{
    const float f = std::floor(fVirtual * fScale + 0.5f);
    if (!(f > 0.0f)) return 0;
    return f >= static_cast<float>(uiLimit) ? uiLimit : static_cast<uint32_t>(f);
}
} // namespace

// ---------------------------------------------------------------------------
// The renderer around the device

void VnWindowManager::SeamServices::UnbindAllTextures() { VnSeams::Textures().UnbindAllTextures(); }

void VnWindowManager::SeamServices::ReleasePooledTargets()
{
    if (auto* p = static_cast<VnPostProcessManager*>(VnPostProcessManager::ms_pInstance)) p->ReleaseTargets();
}

void VnWindowManager::SeamServices::ReleaseDefaultPoolBuffers() { VnSeams::SceneRender().ReleaseDeviceObjects(); }
void VnWindowManager::SeamServices::RestoreDefaultPoolBuffers() { VnSeams::SceneRender().RestoreDeviceObjects(); }
void VnWindowManager::SeamServices::ReleaseDeviceTextures() { VnSeams::Textures().ReleaseDeviceTextures(); }
void VnWindowManager::SeamServices::RecreateDeviceTextures() { VnSeams::Textures().RecreateDeviceTextures(); }
void VnWindowManager::SeamServices::RefreshPooledTargets() { VnSeams::Materials().RefreshPooledTargets(); }

VnGpuSurface* VnWindowManager::SeamServices::CreateDepthTexture(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat)
{
    VnTextureServices& rTextures = VnSeams::Textures();
    if (!m_depthTexture && !rTextures.CreateRenderTexture(m_depthTexture, "Back buffer depth", uiWidth, uiHeight,
                                                          kDepthTextureFlags, 1, nullptr, nullptr))
        return nullptr;
    VnGpuSurface* pSurface = m_depthTexture ? rTextures.GetSurface(m_depthTexture.Get(), 0, 0) : nullptr;
    if (pSurface) pSurface->AddRef(); // the device side keeps its own count
    return pSurface;
}

void VnWindowManager::SeamServices::ReleaseDepthTexture() { m_depthTexture.Release(); }

void VnWindowManager::SeamServices::SetDepthTextureSize(uint32_t uiWidth, uint32_t uiHeight)
{
    if (m_depthTexture) VnSeams::Textures().SetTextureSize(m_depthTexture.Get(), uiWidth, uiHeight);
}

VnNodeRef VnWindowManager::GetDepthTextureRef()
{
    // The texture manager opens after the device, so the texture is made on the first request (a filter that
    // reads the depth asks for it while the frame is being filled, before its passes are drawn).
    m_display.AdoptDepthTexture();
    // Only while the frame draws with it: a depth surface made apart from the
    // texture (the adapter has no readable format) leaves the texture stale.
    return m_display.HasDepthTexture() ? m_services.m_depthTexture : VnNodeRef();
}

void VnWindowManager::SeamServices::ResetRenderStates()
{
    VnDeviceStateCache::GetInstance().ResetRenderStates();
    VnSeams::Materials().ResetRenderStates();
}

// ---------------------------------------------------------------------------
// VnWindowManager

VnWindowManager::VnWindowManager() { m_display.SetServices(&m_services); }

VnWindowManager::~VnWindowManager()
{
    if (g_pOpenedDevice == this) g_pOpenedDevice = nullptr;
    m_services.m_depthTexture.Release();
    m_target.Release();
}

VnWindowManager* VnWindowManager::GetOpened() { return g_pOpenedDevice; }

int VnWindowManager::Open()
{
    VnWindowManagerBase::Open();
    VnApplication* pApp = VnGetPlatformApplication();
    if (pApp) pApp->LoadSettings();
    static VnDisplaySettings s_standIn; // a program without the platform application: the defaults
    VnDisplaySettings& rSettings = pApp ? *pApp->GetDisplaySettings() : s_standIn;
    if (m_pWindowOverride) {
        m_display.SetWindow(m_pWindowOverride);
    } else {
        m_pHostWindow = std::make_unique<VnDisplayDevice::HostWindow>(pApp ? pApp->GetDeviceHWnd() : nullptr);
        m_display.SetWindow(m_pHostWindow.get());
    }
    m_display.SetAfterPresent([this] { AfterPresent(); });
    if (!m_display.Open(rSettings, GetGraphicsSettings().m_uiAppliedQuality)) return 0;
    VnSetRenderDevice(m_display.GetDevice());
    VnGraphicsSettings::SetShaderModel(static_cast<uint32_t>(VnGetRenderCaps().m_fShaderModel));
    SetDefaultTargetSize(m_display.GetBackBufferWidth(), m_display.GetBackBufferHeight());
    SetTargetSize(m_display.GetBackBufferWidth(), m_display.GetBackBufferHeight());
    g_pOpenedDevice = this;
    return 1;
}

int VnWindowManager::Close()
{
    const int iResult = VnWindowManagerBase::Close();
    m_target.Release();
    m_services.m_depthTexture.Release();
    if (VnShaderProgram::GetBlitDeclaration()) VnShaderProgram::SetBlitDeclaration(nullptr);
    if (VnGetRenderDevice() == m_display.GetDevice()) VnSetRenderDevice(nullptr);
    m_display.Close();
    if (g_pOpenedDevice == this) g_pOpenedDevice = nullptr;
    return iResult;
}

void VnWindowManager::Present()
{
    VnApplication* pApp = VnGetPlatformApplication();
    const bool bActive = !pApp || pApp->IsActive() != 0;
    m_display.Present(bActive, IsSceneActive() != 0);
    SetDefaultTargetSize(m_display.GetBackBufferWidth(), m_display.GetBackBufferHeight());
}

void VnWindowManager::GetDesktopMode(void* pRecord)
{
    if (!pRecord) return;
    auto* pMode = static_cast<VnDisplayModeRecord*>(pRecord);
    *pMode = VnDisplayModeRecord();
    VnGpuDisplayMode mode;
    if (m_display.GetDevice() && !VnGpuFailed(m_display.GetDevice()->GetAdapterDisplayMode(&mode))) {
        pMode->m_uiWidth = mode.m_uiWidth;
        pMode->m_uiHeight = mode.m_uiHeight;
        pMode->m_auiRates[0] = mode.m_uiRefreshRate;
    }
}

int VnWindowManager::AspectClassOf(uint32_t uiWidth, uint32_t uiHeight)
{
    if (uiHeight == 0) return 1;
    const float fAspect = static_cast<float>(uiWidth) / static_cast<float>(uiHeight);
    return std::fabs(fAspect - 1.7777778f) > std::fabs(fAspect - 1.3333334f) ? 2 : 1;
}

int VnWindowManager::GetDisplayAspectClass()
{
    VnHostDisplayMode mode;
    if (!VnHostGetDesktopMode(mode)) return 1;
    return AspectClassOf(static_cast<uint32_t>(mode.m_iWidth), static_cast<uint32_t>(mode.m_iHeight));
}

void VnWindowManager::SetRenderTarget(VnNodeBase* pTexture, uint32_t uiFace, int iUseShadowDepth)
{
    if (!pTexture) {
        m_display.SetRenderTarget(nullptr, 0, 0, false);
        m_target.Release();
        m_depthTarget.Release();
        SetTargetSize(m_display.GetBackBufferWidth(), m_display.GetBackBufferHeight());
        return;
    }
    VnTextureServices& rTextures = VnSeams::Textures();
    uint32_t uiWidth = 0, uiHeight = 0;
    rTextures.GetTextureSize(pTexture, uiWidth, uiHeight);
    // A cube renders into a face of its top level; a plain texture into the
    // level it asks for, whose size is the target's (a viewport as large as
    // the whole texture would not fit a smaller level).
    const bool bCube = (rTextures.GetResourceFlags(pTexture) & VN_TEXTURE_RES_CUBE) != 0;
    const uint32_t uiLevel = bCube ? 0 : rTextures.GetRenderLevel(pTexture);
    VnGpuSurface* pSurface = rTextures.GetSurface(pTexture, bCube ? uiFace : 0, uiLevel);
    if (pSurface) {
        VnGpuSurfaceDesc desc{};
        pSurface->GetDesc(&desc);
        uiWidth = desc.m_uiWidth;
        uiHeight = desc.m_uiHeight;
    }
    SetTargetSize(uiWidth, uiHeight);
    m_target = pTexture;
    m_uiTargetFace = uiFace;
    if (iUseShadowDepth) m_depthTarget = pTexture;
    if (pSurface) m_display.SetRenderTarget(pSurface, uiWidth, uiHeight, iUseShadowDepth != 0);
}

int VnWindowManager::PresentWindow(VnDeviceWindowNode* pWindow)
{
    if (!pWindow) return 1;
    VnApplication* pApp = VnGetPlatformApplication();
    const bool bActive = !pApp || pApp->IsActive() != 0;
    const int iResult = m_display.PresentWindow(pWindow->m_pPresentWindow, bActive, IsSceneActive() != 0);
    // Once per window: a window that cannot show a frame would say so every frame.
    if (VnGpuFailed(iResult) && iResult != VnGpuErr_DeviceLost)
        pWindow->m_PresentFailureLog.Log(1,
                                         "Window \"%s\" cannot show its frame in its own present window (error 0x%08x)",
                                         pWindow->GetNameOrNoName(), static_cast<uint32_t>(iResult));
    return iResult;
}

// ---------------------------------------------------------------------------
// The window's device steps

namespace
{
// The window writes every colour channel for its clears; the material binding
// remembers the write mask of the last material it set, so it is told to set
// it again (a material with its writes off, such as a portal's stencil punch,
// would otherwise draw colour after a clear whenever the material before it
// had them off too). The bits are the material's write-mask bits of its word 1.
constexpr uint32_t kMaterialWriteMaskBits = 0xFu << 2;

void ForceColourWrites(VnDeviceStateCache& rCache)
{
    rCache.SetRenderState(VnGpuRS_ColorWriteEnable, kColourWriteRgba);
    rCache.m_uiForceMask |= kMaterialWriteMaskBits;
}
} // namespace

void VnDeviceWindowNode::BeginDevicePass()
{
    auto* pManager = VnNodeAs<VnWindowManager>(GetWindowManager());
    VnGpuDevice* pDevice = VnGetRenderDevice();
    if (!pManager || !pDevice) return;
    pManager->SetSceneActive(1);
    pDevice->BeginScene();
    pManager->SetRenderTarget(GetRenderTarget(), GetRenderTargetFace(), 1);
    // The window's rectangle, in virtual units, scaled to the target and kept inside it.
    const uint32_t uiTargetW = pManager->GetTargetWidth(), uiTargetH = pManager->GetTargetHeight();
    const float fSx = static_cast<float>(uiTargetW) / pManager->GetVirtualWidth();
    const float fSy = static_cast<float>(uiTargetH) / pManager->GetVirtualHeight();
    const VnWindowSnapshot& r = GetSnapshot(VnApplicationBase::GetRenderIndex());
    const uint32_t uiLeft = Edge(r.m_fX, fSx, uiTargetW), uiTop = Edge(r.m_fY, fSy, uiTargetH);
    const uint32_t uiRight = Edge(r.m_fX + r.m_fWidth, fSx, uiTargetW);
    const uint32_t uiBottom = Edge(r.m_fY + r.m_fHeight, fSy, uiTargetH);
    const VnGpuViewport viewport = {
        uiLeft,    uiTop,    uiRight > uiLeft ? uiRight - uiLeft : 0, uiBottom > uiTop ? uiBottom - uiTop : 0,
        GetMinZ(), GetMaxZ()};
    VnDeviceStateCache& rCache = VnDeviceStateCache::GetInstance();
    rCache.SetViewport(viewport);
    ForceColourWrites(rCache);
    if (GetFlags() & kClearMask) pDevice->Clear(0, nullptr, GetFlags() & kClearMask, r.m_uiColour, GetClearDepth(), 0);
    const float afViewport[4] = {1.0f, -1.0f, 2.0f / pManager->GetVirtualWidth(), -2.0f / pManager->GetVirtualHeight()};
    rCache.SetVertexConstants(0, afViewport, 1);
    uint32_t uiSeconds = 0;
    float fFraction = 0.0f;
    VnSeams::Time().GetTime(uiSeconds, fFraction);
    const float afTime[4] = {static_cast<float>(uiSeconds % 3600u) + fFraction, 0.0f, 0.0f, 0.0f};
    rCache.SetVertexConstants(71, afTime, 1);
    rCache.FlushConstants();
}

void VnDeviceWindowNode::ApplyClearAndEye()
{
    VnGpuDevice* pDevice = VnGetRenderDevice();
    const VnWindowPass* pPass = GetCurrentPass();
    if (!pDevice || !pPass) return;
    VnDeviceStateCache& rCache = VnDeviceStateCache::GetInstance();
    rCache.SetRenderState(VnGpuRS_StencilEnable, (pPass->m_uiPassWord & kPassStencil) ? 1 : 0);
    if (pPass->m_uiPassWord & kClearMask) {
        ForceColourWrites(rCache);
        pDevice->Clear(0, nullptr, pPass->m_uiPassWord & kClearMask, pPass->m_uiClearColour, pPass->m_fClearDepth,
                       pPass->m_uiClearStencil);
    }
    const VnVector4& eye = pPass->m_CameraWorld.vTran;
    const float afEye[4] = {eye.x, eye.y, eye.z, eye.w};
    rCache.SetVertexConstants(9, afEye, 1);
    rCache.SetPixelConstants(1, afEye, 1);
    rCache.FlushConstants();
}

void VnDeviceWindowNode::EndDevicePass()
{
    VnGpuDevice* pDevice = VnGetRenderDevice();
    if (pDevice) pDevice->EndScene();
    VnWindowManagerBase* pManager = GetWindowManager();
    if (pManager) pManager->SetSceneActive(0);
    if (!m_pPresentWindow) return;
    if (auto* pDeviceManager = VnNodeAs<VnWindowManager>(pManager)) pDeviceManager->PresentWindow(this);
}

void VnDeviceWindowNode::BeginOcclusionQuery()
{
    if (VnWindowManager* p = VnWindowManager::GetOpened()) p->GetDisplay().BeginOcclusionQuery();
}

uint32_t VnDeviceWindowNode::EndOcclusionQuery()
{
    VnWindowManager* p = VnWindowManager::GetOpened();
    return p ? p->GetDisplay().EndOcclusionQuery() : 0;
}
