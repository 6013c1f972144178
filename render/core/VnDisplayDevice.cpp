/*
 * Creates the graphics device for the program's window, presents frames on it and rebuilds it
 * after a loss, a resize or a change between windowed and full screen. Open runs CreateDevice
 * once; from then on Present ends by calling CheckDevice, which turns the recorded requests into
 * one ResetDevice. Requests only set flags, so the device is rebuilt between frames and not in the
 * middle of one. m_Params carries the chosen size and mode from CheckDevice into ResetDevice, and
 * corrected values are written back into the caller's settings. Device states go through the
 * shared VnDeviceStateCache, which has to be cleared whenever the device returns to its defaults.
 */
#include "render/core/VnDisplayDevice.h"

#include <cstring>
#include <string>

#include "core/log/VnLog.h"
#include "host/gpu/VnGpuDevice.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "host/os/VnHostThread.h"
#include "host/window/VnHostCursor.h"
#include "host/window/VnHostDisplay.h"
#include "host/window/VnHostVideo.h"
#include "host/window/VnHostWindow.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnDeviceStartup.h"
#include "render/core/VnDeviceStateCache.h"

namespace
{
// Behaviour flags of the three tries: hardware, mixed, then software vertex
// processing, each multithreaded and keeping the FPU's precision.
constexpr uint32_t kBehaviours[3] = {0x46, 0x86, 0x26};
// Texture stage operation and arguments of the starting states.
constexpr uint32_t kTopModulate2x = 5;
constexpr uint32_t kTaTexture = 2;
constexpr uint32_t kTaDiffuse = 0;
// Red 1, green 2 and blue 4 add up to 7; alpha's bit 8 is left out, so draws leave the target's
// alpha as it was.
constexpr uint32_t kColourWriteRgb = 7;

// Takes the pointer by reference and nulls it, so ResetDevice and Close can both pass over the
// same member without releasing it twice.
template <class T>
void ReleaseInto(T*& rp)
{
    if (rp) rp->Release();
    rp = nullptr;
}
} // namespace

// --- the program's window ---

void VnDisplayDevice::HostWindow::GetClientSize(uint32_t& ruiWidth, uint32_t& ruiHeight)
{
    int iW = 0, iH = 0;
    if (m_pWindow) m_pWindow->GetClientSize(iW, iH);
    // A negative size becomes 0 instead of wrapping: -1 cast directly would read as 4294967295.
    // CheckDevice later turns a 0 into a small back buffer.
    ruiWidth = iW > 0 ? static_cast<uint32_t>(iW) : 0;
    ruiHeight = iH > 0 ? static_cast<uint32_t>(iH) : 0;
}

void VnDisplayDevice::HostWindow::SetClientSize(uint32_t uiWidth, uint32_t uiHeight)
{
    if (m_pWindow) m_pWindow->SetClientSize(static_cast<int>(uiWidth), static_cast<int>(uiHeight));
}

void VnDisplayDevice::HostWindow::Centre()
{
    if (m_pWindow) m_pWindow->CentreOnPrimaryDisplay();
}

// On false the two outputs are left untouched, and ValidateResolution then accepts whatever
// windowed size was asked for.
bool VnDisplayDevice::HostWindow::GetScreenSize(uint32_t& ruiWidth, uint32_t& ruiHeight)
{
    // Headless runs draw offscreen: no screen limits the back buffer.
    VnHostDisplayMode mode;
    if (VnHostIsHeadless() || !VnHostGetDesktopMode(mode) || mode.m_iWidth <= 0 || mode.m_iHeight <= 0) return false;
    ruiWidth = static_cast<uint32_t>(mode.m_iWidth);
    ruiHeight = static_cast<uint32_t>(mode.m_iHeight);
    return true;
}

void VnDisplayDevice::HostWindow::Show()
{
    // Headless runs keep the window hidden: nothing shows it.
    if (m_pWindow && !VnHostIsHeadless()) m_pWindow->Show();
}

// The size counts only on the way into full screen. Going back to a window ignores it; CheckDevice
// restores the saved client size itself afterwards.
bool VnDisplayDevice::HostWindow::SetFullscreen(bool bFullscreen, uint32_t uiWidth, uint32_t uiHeight)
{
    if (!m_pWindow) return false;
    if (!bFullscreen) return m_pWindow->SetFullscreen(false);
    return m_pWindow->SetFullscreenMode(static_cast<int>(uiWidth), static_cast<int>(uiHeight));
}

void VnDisplayDevice::HostWindow::ClipCursor(bool bClip)
{
    if (m_pWindow) VnHostClipCursor(m_pWindow->GetSdlWindow(), bClip);
}

void VnDisplayDevice::Services::ResetRenderStates() { VnDeviceStateCache::GetInstance().ResetRenderStates(); }

// The behaviour flags are ignored here, so the three tries of CreateDevice repeat the same
// request, and a failing try logs its own line.
std::unique_ptr<VnGpuDevice> VnDisplayDevice::CreateDefaultDevice(const VnGpuPresentParameters& rParams,
                                                                  VnHostWindow* pWindow, uint32_t)
{
    std::string error;
    // Headless runs render offscreen on surfaceless EGL; the window stays hidden.
    SDL_Window* pSdl = pWindow && !VnHostIsHeadless() ? pWindow->GetSdlWindow() : nullptr;
    std::unique_ptr<VnGpuGLDevice> pDevice = VnGpuGLDevice::Create(rParams, pSdl, error);
    if (!pDevice) {
        VnLog("The graphics device cannot be made: %s\n", error.c_str());
        return nullptr;
    }
    return pDevice;
}

// Installs the real device factory and sleep, which the setters may replace. ResetDevice calls
// m_sleep without testing it, so a replacement must be callable.
VnDisplayDevice::VnDisplayDevice() : m_factory(&VnDisplayDevice::CreateDefaultDevice)
{
    m_sleep = [](uint32_t uiMs) { VnHostSleep(uiMs); };
}

// Close still calls m_pServices when a device exists, so an object given to SetServices must
// outlive this one unless Close has already run.
VnDisplayDevice::~VnDisplayDevice() { Close(); }

// --- start and end ---

int VnDisplayDevice::Open(VnDisplaySettings& rSettings, uint32_t uiQuality)
{
    // Only the pointer is kept: the settings must live as long as this object uses them.
    // ValidateResolution, RequestFullscreen and ResetDevice also write corrections into them.
    m_pSettings = &rSettings;
    m_uiQuality = uiQuality;
    if (m_pWindow && !rSettings.m_uiHosted) m_pWindow->Show();
    if (!CreateDevice()) return 0;
    // Read after CreateDevice, because ValidateResolution may have turned a full-screen request
    // into a windowed one.
    m_uiRequestedWindowed = rSettings.m_uiWindowed ? 1 : 0;
    if (!m_uiRequestedWindowed) {
        ApplyWindowMode(true);
    } else if (m_pWindow) {
        // The window was made before the settings were read (the game reads its stored size as the device
        // opens): it takes the back buffer's size now, or the first reset would size the back buffer to it.
        uint32_t uiW = 0, uiH = 0;
        m_pWindow->GetClientSize(uiW, uiH);
        if (uiW != m_Params.m_uiBackBufferWidth || uiH != m_Params.m_uiBackBufferHeight) {
            m_pWindow->SetClientSize(m_Params.m_uiBackBufferWidth, m_Params.m_uiBackBufferHeight);
            m_pWindow->Centre();
        }
    }
    // Requests that came in while opening are dropped. The presenting methods refuse to work until
    // m_uiNotReady becomes 0 below, so that happens only once the device and window are set up.
    m_uiPendingReset = 0;
    m_uiResizeRequest = 0;
    m_uiDisplayReady = 1;
    m_uiNotReady = 0;
    m_uiSwitchAllowed = 1;
    m_uiTargetWidth = m_Params.m_uiBackBufferWidth;
    m_uiTargetHeight = m_Params.m_uiBackBufferHeight;
    return 1;
}

// Returns 1 with a device and its surfaces, or 0 with no device and the refused size recorded. The
// back buffer and query pointers are overwritten here and not released, so an earlier device must
// go through Close first.
int VnDisplayDevice::CreateDevice()
{
    if (!m_pSettings) return 0;
    VnDisplaySettings& rSettings = *m_pSettings;
    // One bad dimension replaces both: 20000x600 becomes 1024x768, while 16384 itself still
    // passes. The settings are corrected too, since later mode changes read the size from there.
    if (rSettings.m_uiWidth == 0 || rSettings.m_uiHeight == 0 || rSettings.m_uiWidth > kMaxBackBufferSize ||
        rSettings.m_uiHeight > kMaxBackBufferSize) {
        VnLog("The display settings ask for a %ux%u back buffer; 1024x768 is used instead\n", rSettings.m_uiWidth,
              rSettings.m_uiHeight);
        rSettings.m_uiWidth = 1024;
        rSettings.m_uiHeight = 768;
    }
    m_Params = VnGpuPresentParameters();
    m_Params.m_uiBackBufferWidth = rSettings.m_uiWidth;
    m_Params.m_uiBackBufferHeight = rSettings.m_uiHeight;
    m_Params.m_eBackBufferFormat = rSettings.m_uiColourBits == 32 ? VnGpuFmt_X8R8G8B8 : VnGpuFmt_R5G6B5;
    m_Params.m_uiBackBufferCount = 1;
    // The first device has no multisampling, whatever the settings ask; ResetDevice is where
    // m_uiModeWord is turned into a multisample type.
    m_Params.m_uiMultiSampleType = 0;
    m_Params.m_uiSwapEffect = VnGpuSwap_Copy;
    m_Params.m_bWindowed = rSettings.m_uiWindowed != 0;
    m_Params.m_bEnableAutoDepthStencil = true;
    m_Params.m_eAutoDepthStencilFormat = VnGpuFmt_D24S8;
    m_Params.m_uiFlags = VnGpuPresentFlag_LockableBackBuffer;
    m_Params.m_uiRefreshRate = 0;
    m_Params.m_uiPresentationInterval = rSettings.m_uiVsync ? VnGpuPresentInterval_One : VnGpuPresentInterval_Immediate;

    // The adapter and the device are one object here: the device is made
    // first, then its modes decide whether the size asked for can be used.
    VnHostWindow* pHost = m_pWindow ? m_pWindow->GetHostWindow() : nullptr;
    // The first flags that give a device win. An empty factory leaves the pointer null through the
    // whole loop and ends in the failure below.
    for (uint32_t uiBehaviour : kBehaviours) {
        m_pDevice = m_factory ? m_factory(m_Params, pHost, uiBehaviour) : nullptr;
        if (m_pDevice) break;
    }
    if (!m_pDevice) {
        m_bCreationFailed = true;
        m_uiFailedWidth = rSettings.m_uiWidth;
        m_uiFailedHeight = rSettings.m_uiHeight;
        VnLog("No graphics device for a %ux%u back buffer; the window manager does not open\n", rSettings.m_uiWidth,
              rSettings.m_uiHeight);
        return 0;
    }
    // Must come before ValidateResolution, which searches this mode list for a full-screen size.
    EnumerateDisplayModes();
    if (!ValidateResolution()) {
        VnLog("The display mode %ux%u %s cannot be used; %ux%u %s is used instead\n", m_Params.m_uiBackBufferWidth,
              m_Params.m_uiBackBufferHeight, m_Params.m_bWindowed ? "windowed" : "full screen", rSettings.m_uiWidth,
              rSettings.m_uiHeight, rSettings.m_uiWindowed ? "windowed" : "full screen");
        // ValidateResolution changed only the settings, so m_Params still held the refused values
        // for the log line above and takes the new ones here.
        m_Params.m_uiBackBufferWidth = rSettings.m_uiWidth;
        m_Params.m_uiBackBufferHeight = rSettings.m_uiHeight;
        m_Params.m_bWindowed = rSettings.m_uiWindowed != 0;
        // A window of the new size is placed again in the middle of the screen (no menu bar to leave room for).
        if (m_pWindow) {
            m_pWindow->SetClientSize(rSettings.m_uiWidth, rSettings.m_uiHeight);
            if (m_Params.m_bWindowed) m_pWindow->Centre();
        }
        // A plain device reset is enough: none of this class's surfaces or its query have been
        // made yet, so ResetDevice's releasing has nothing to do.
        if (VnGpuFailed(m_pDevice->Reset(m_Params))) {
            VnLog("The graphics device cannot take a %ux%u back buffer\n", rSettings.m_uiWidth, rSettings.m_uiHeight);
            m_pDevice.reset();
            m_bCreationFailed = true;
            m_uiFailedWidth = rSettings.m_uiWidth;
            m_uiFailedHeight = rSettings.m_uiHeight;
            return 0;
        }
    }
    // Both flags start equal; a difference between them is what CheckDevice reads as a switch
    // waiting to be made.
    m_uiCurrentWindowed = m_uiRequestedWindowed = m_Params.m_bWindowed ? 1 : 0;

    // A readable depth texture when the adapter has the format.
    m_eDepthTextureFormat = VnGpuFailed(m_pDevice->CheckDeviceFormat(0, VnGpuRType_Texture, VnGpuFmt_INTZ))
                                ? VnGpuFmt_D24S8
                                : VnGpuFmt_INTZ;

    VnDeviceStateCache& rCache = VnDeviceStateCache::GetInstance();
    // The cache forgets the previous state before it gets the new device, and it must have the
    // device before InitialiseDeviceStates sends states through it.
    rCache.Clear();
    rCache.SetDevice(m_pDevice.get());

    // Needs the depth format chosen above, and comes before the starting states because their
    // clears include depth and stencil and should reach this surface.
    CreateDepthBuffer(false);
    InitialiseDeviceStates(true);
    m_pDevice->GetRenderTarget(0, &m_pBackBuffer);
    VnDetectShaderModel(m_pDevice.get());

    // Quality 0 and 1 take the 1024 shadow surface; 2 and above take kShadowDepthSize.
    m_uiShadowWidth = m_uiShadowHeight = m_uiQuality < 2 ? kShadowDepthSizeLow : kShadowDepthSize;
    CreateShadowDepth();
    // The result is not tested: a null query is accepted, and EndOcclusionQuery then answers 0.
    m_pDevice->CreateQuery(VnGpuQuery_Occlusion, &m_pQuery);
    m_bCreationFailed = false;
    return 1;
}

// The size does not depend on the back buffer, so a reset makes the surface again just as large.
// If that fails the pointer stays null and SetRenderTarget leaves the bound depth surface in
// place.
void VnDisplayDevice::CreateShadowDepth()
{
    ReleaseInto(m_pShadowDepth);
    if (VnGpuFailed(m_pDevice->CreateDepthStencilSurface(m_uiShadowWidth, m_uiShadowHeight, VnGpuFmt_D24S8, 0, true,
                                                         &m_pShadowDepth)))
        m_pShadowDepth = nullptr;
}

// Tries the readable depth texture first and falls back to a plain D24S8 surface when the format
// is missing or the services return null. m_bDepthTexture records which of the two is in use.
// ResetDevice passes true because its services have just made the texture again; releasing it
// there would undo that.
void VnDisplayDevice::CreateDepthBuffer(bool bReuse)
{
    if (!m_pDevice) return;
    ReleaseInto(m_pDepth);
    m_bDepthTexture = false;
    if (m_eDepthTextureFormat == VnGpuFmt_INTZ) {
        // The texture is made once; a reuse takes the surface of the texture
        // made again after a reset.
        if (!bReuse) m_pServices->ReleaseDepthTexture();
        m_pDepth =
            m_pServices->CreateDepthTexture(m_Params.m_uiBackBufferWidth, m_Params.m_uiBackBufferHeight, VnGpuFmt_INTZ);
        m_bDepthTexture = m_pDepth != nullptr;
    }
    // The plain surface takes the back buffer's multisample type, because Direct3D 9 needs colour
    // and depth surfaces that are used together to match in it.
    if (!m_pDepth && VnGpuFailed(m_pDevice->CreateDepthStencilSurface(m_Params.m_uiBackBufferWidth,
                                                                      m_Params.m_uiBackBufferHeight, VnGpuFmt_D24S8,
                                                                      m_Params.m_uiMultiSampleType, true, &m_pDepth)))
        m_pDepth = nullptr;
    m_pDevice->SetDepthStencilSurface(m_pDepth);
}

// Runs CreateDepthBuffer again, which swaps the plain surface for the texture's. If the services
// still have no texture, a new plain surface is made and m_bDepthTexture stays false, so a later
// call tries again.
void VnDisplayDevice::AdoptDepthTexture()
{
    if (!m_pDevice || m_bDepthTexture || m_eDepthTextureFormat != VnGpuFmt_INTZ) return;
    CreateDepthBuffer(false);
}

// Sends the starting states through the cache, so the cache must already hold this device.
// CreateDevice and ResetDevice both clear it beforehand, as the device is then at its defaults.
void VnDisplayDevice::InitialiseDeviceStates(bool bClearTwice)
{
    if (!m_pDevice) return;
    VnDeviceStateCache& rCache = VnDeviceStateCache::GetInstance();
    VnProbeDeviceCaps();
    VnGpuCaps caps;
    // If the query fails the earlier value stays, which is 16 on a new object.
    if (!VnGpuFailed(m_pDevice->GetDeviceCaps(&caps))) m_uiMaxAnisotropy = caps.m_uiMaxAnisotropy;
    rCache.ForgetViewport();
    // Modulate2x gives texture times diffuse times two, so a diffuse of 0.5 leaves the texture
    // unchanged: 0.6 x 0.5 x 2 = 0.6. Alpha is combined the same way.
    rCache.SetTextureStageState(0, VnGpuTSS_ColorOp, kTopModulate2x);
    rCache.SetTextureStageState(0, VnGpuTSS_ColorArg1, kTaTexture);
    rCache.SetTextureStageState(0, VnGpuTSS_ColorArg2, kTaDiffuse);
    rCache.SetTextureStageState(0, VnGpuTSS_AlphaOp, kTopModulate2x);
    rCache.SetTextureStageState(0, VnGpuTSS_AlphaArg1, kTaTexture);
    rCache.SetTextureStageState(0, VnGpuTSS_AlphaArg2, kTaDiffuse);
    for (uint32_t ui = 0; ui < VnDeviceStateCache::kSamplerCount; ++ui) {
        rCache.SetSamplerState(ui, VnGpuSamp_MinFilter, VnGpuFilter_Linear);
        rCache.SetSamplerState(ui, VnGpuSamp_MagFilter, VnGpuFilter_Linear);
        rCache.SetSamplerState(ui, VnGpuSamp_MipFilter, VnGpuFilter_None);
        // Has no effect while the filters are linear; it is in place for when a sampler is
        // switched to anisotropic filtering.
        rCache.SetSamplerState(ui, VnGpuSamp_MaxAnisotropy, m_uiMaxAnisotropy);
        rCache.SetSamplerState(ui, VnGpuSamp_AddressU, VnGpuAddress_Wrap);
        rCache.SetSamplerState(ui, VnGpuSamp_AddressV, VnGpuAddress_Wrap);
    }
    rCache.SetRenderState(VnGpuRS_ColorWriteEnable, kColourWriteRgb);
    rCache.SetRenderState(VnGpuRS_MultisampleAntialias, m_Params.m_uiMultiSampleType != 0 ? 1 : 0);
    m_pServices->ResetRenderStates();
    // Every material field is sent at the next application.
    rCache.m_auiLastMaterialWords[0] = VnDeviceStateCache::kNewMaterialWord0;
    rCache.m_auiLastMaterialWords[1] = VnDeviceStateCache::kNewMaterialWord1;
    rCache.m_uiForceMask = 0xFFFFFFFFu;
    rCache.SetTexture(0, nullptr);
    const VnGpuViewport viewport = {0, 0, m_Params.m_uiBackBufferWidth, m_Params.m_uiBackBufferHeight, 0.0f, 1.0f};
    rCache.SetViewport(viewport);
    if (bClearTwice) {
        // Both buffers start black.
        for (int i = 0; i < 2; ++i) {
            m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer | VnGpuClear_Stencil, 0xFF000000u, 0.0f,
                             0);
            // Goes straight to the device and not through this class's Present, which would count
            // a frame, run the after-present hook and enter CheckDevice again during a reset.
            m_pDevice->Present();
        }
    }
    for (uint32_t ui = 0; ui < VnDeviceStateCache::kStreamCount; ++ui) rCache.SetStreamSource(ui, nullptr, 0, 0);
    rCache.SetIndices(nullptr);
    rCache.UnbindTextures();
    m_pServices->ClearTextureBindings();
}

// Direct3D 9 refuses a reset while such surfaces are still held, so ResetDevice drops them first.
// The occlusion query is released separately.
void VnDisplayDevice::ReleaseSurfaces()
{
    ReleaseInto(m_pBackBuffer);
    ReleaseInto(m_pDepth);
    ReleaseInto(m_pShadowDepth);
}

// Unbinds while the device still exists, then releases the query and surfaces, then the depth
// texture, and the device last. The pointers are nulled on the way, so a second call, as from the
// destructor, finds nothing left to release.
void VnDisplayDevice::Close()
{
    VnDeviceStateCache& rCache = VnDeviceStateCache::GetInstance();
    if (m_pDevice) {
        for (uint32_t ui = 0; ui < VnDeviceStateCache::kStreamCount; ++ui) rCache.SetStreamSource(ui, nullptr, 0, 0);
        rCache.SetIndices(nullptr);
        rCache.UnbindTextures();
        m_pDevice->SetDepthStencilSurface(nullptr);
    }
    ReleaseInto(m_pQuery);
    ReleaseInto(m_pDepth);
    ReleaseInto(m_pShadowDepth);
    ReleaseInto(m_pBackBuffer);
    m_pTarget = nullptr;
    if (m_pDevice) {
        m_pServices->ReleaseDepthTexture();
        // The cache is shared, so it is emptied only if it still points at this device; one that
        // has moved on to another device keeps its contents.
        if (rCache.GetDevice() == m_pDevice.get()) {
            rCache.Clear();
            rCache.SetDevice(nullptr);
        }
        m_pDevice.reset();
    }
    // From here the presenting methods return early until Open succeeds again.
    m_uiNotReady = 1;
    m_uiDisplayReady = 0;
}

// --- frame ---

void VnDisplayDevice::SetRenderTarget(VnGpuSurface* pColour, uint32_t uiWidth, uint32_t uiHeight, bool bUseShadowDepth)
{
    if (!m_pDevice) return;
    VnDeviceStateCache& rCache = VnDeviceStateCache::GetInstance();
    if (pColour) {
        m_uiTargetWidth = uiWidth;
        m_uiTargetHeight = uiHeight;
        // Repeating the surface already set costs no device call, and the depth choice is then not
        // looked at either. When the surface changes without the shadow depth, the depth surface
        // bound at that moment stays.
        if (pColour != rCache.GetColourSurface()) {
            rCache.SetColourSurface(pColour);
            if (bUseShadowDepth && m_pShadowDepth) m_pDevice->SetDepthStencilSurface(m_pShadowDepth);
        }
        m_pTarget = pColour;
        m_bTargetUsesShadowDepth = bUseShadowDepth;
        return;
    }
    // Back to the back buffer with its own depth and size. ResetDevice uses this path twice: to
    // let go of an offscreen target before releasing, and to bind the new surfaces afterwards.
    m_pDevice->SetDepthStencilSurface(m_pDepth);
    m_pTarget = nullptr;
    m_bTargetUsesShadowDepth = false;
    if (m_pBackBuffer) rCache.SetColourSurface(m_pBackBuffer);
    m_uiTargetWidth = m_Params.m_uiBackBufferWidth;
    m_uiTargetHeight = m_Params.m_uiBackBufferHeight;
}

// Ends a frame: unbinds textures, presents, runs the hook and lets CheckDevice act on what was
// recorded. While the application is inactive it stops after the unbinding, so no frame is counted
// and no reset is tried.
void VnDisplayDevice::Present(bool bApplicationActive, bool bWindowRendering)
{
    if (m_uiNotReady.load() != 0 || !m_pDevice) return;
    m_pServices->UnbindAllTextures();
    if (!bApplicationActive) return;
    bool bVBlank = false;
    uint32_t uiLine = 0;
    if (!VnGpuFailed(m_pDevice->GetRasterStatus(&bVBlank, &uiLine)) &&
        (bVBlank || uiLine >= m_Params.m_uiBackBufferHeight))
        ++m_uiVBlankFrames;
    ++m_uiFrames;
    // A skip count of 2 lets two calls pass without present or hook and the third presents again.
    // Skipped frames still count in m_uiFrames and still reach CheckDevice.
    if (m_uiSkipPresents < 1) {
        if (!bWindowRendering && m_pDevice->Present() == VnGpuErr_DeviceLost) m_uiPendingReset = 2;
        // Also runs when bWindowRendering held back the present itself.
        if (m_afterPresent) m_afterPresent();
    } else {
        --m_uiSkipPresents;
    }
    VnHostYield();
    // Comes last, so a reset destroys surfaces only after the present and the hook have finished
    // with them.
    CheckDevice();
}

// Does no unbinding, counting or device check. A lost device is only reported in the result, not
// recorded as a pending reset. Without a device the answer is 1 even if the not-ready value is 0.
int VnDisplayDevice::PresentNow()
{
    const uint32_t uiNotReady = m_uiNotReady.load();
    if (uiNotReady || !m_pDevice) return static_cast<int>(uiNotReady ? uiNotReady : 1);
    return m_pDevice->Present();
}

int VnDisplayDevice::PresentWindow(VnHostWindow* pWindow, bool bApplicationActive, bool bWindowRendering)
{
    // Differing flags mean a switch is waiting for CheckDevice, so nothing is shown until it is
    // done. A loss found below is also only recorded; the next active Present handles it.
    if (!m_pDevice || m_uiNotReady.load() != 0 || m_uiRequestedWindowed != m_uiCurrentWindowed) return 1;
    m_pServices->UnbindAllTextures();
    if (!bApplicationActive || bWindowRendering) return 1;
    const VnGpuResult r = m_pDevice->PresentToWindow(pWindow ? pWindow->GetSdlWindow() : nullptr);
    if (r == VnGpuErr_DeviceLost) m_uiPendingReset = 2;
    VnHostYield();
    return r;
}

void VnDisplayDevice::ClearTarget(uint32_t uiFlags, uint32_t uiColour, float fDepth)
{
    // The mask keeps target 1, depth 2 and stencil 4 and drops other bits: 0xF becomes 7. Stencil
    // is cleared to 0.
    if (m_pDevice) m_pDevice->Clear(0, nullptr, uiFlags & 7, uiColour, fDepth, 0);
}

void VnDisplayDevice::BeginOcclusionQuery()
{
    if (m_pQuery) m_pQuery->Issue(VnGpuIssue_Begin);
}

// Needs BeginOcclusionQuery before it. It blocks the caller, polling until the device answers; an
// error ends the loop at once and counts as 0 pixels.
uint32_t VnDisplayDevice::EndOcclusionQuery()
{
    if (!m_pQuery) return 0;
    m_pQuery->Issue(VnGpuIssue_End);
    uint32_t uiPixels = 0;
    VnGpuResult r = VnGpu_FALSE;
    // A flushed query answers "not yet" only while the device works; a device
    // that never answers counts no pixels rather than hanging the frame.
    for (uint32_t uiPoll = 0; uiPoll < kMaxQueryPolls && r == VnGpu_FALSE; ++uiPoll)
        r = m_pQuery->GetData(&uiPixels, sizeof uiPixels, VnGpuGetData_Flush);
    return r == VnGpu_OK ? uiPixels : 0;
}

// --- loss, reset and display modes ---

void VnDisplayDevice::EnumerateDisplayModes()
{
    if (m_pDevice) m_Modes.Enumerate(*m_pDevice);
}

// Returns 1 when the settings can be used as they are, or 0 after changing them. m_Params is not
// touched, so the caller has to copy the new values and reset the device.
int VnDisplayDevice::ValidateResolution()
{
    if (!m_pSettings) return 1;
    VnDisplaySettings& rSettings = *m_pSettings;
    if (rSettings.m_uiWindowed) {
        uint32_t uiW = 0, uiH = 0;
        if (!m_pWindow || !m_pWindow->GetScreenSize(uiW, uiH)) return 1;
        // If either dimension is too large, both are replaced: 1600x1200 on a 1920x1080 screen
        // becomes 1920x1080, wider than was asked. An unknown screen size accepts the request.
        if (uiW >= rSettings.m_uiWidth && uiH >= rSettings.m_uiHeight) return 1;
        rSettings.m_uiWidth = uiW;
        rSettings.m_uiHeight = uiH;
        return 0;
    }
    int32_t iW = -1, iH = -1;
    // With no full-screen mode to offer, the request turns windowed and keeps its size.
    if (!m_Modes.FindNearestMode(rSettings.m_uiWidth, rSettings.m_uiHeight, &iW, &iH)) {
        rSettings.m_uiWindowed = 1;
        return 0;
    }
    if (static_cast<uint32_t>(iW) == rSettings.m_uiWidth && static_cast<uint32_t>(iH) == rSettings.m_uiHeight) return 1;
    rSettings.m_uiWidth = static_cast<uint32_t>(iW);
    rSettings.m_uiHeight = static_cast<uint32_t>(iH);
    return 0;
}

// Only records the wish; the switch happens in the next CheckDevice. The result is the mode in use
// now, not the one asked for.
int VnDisplayDevice::RequestWindowed()
{
    m_uiRequestedWindowed = 1;
    m_Modes.SetChosen(-1);
    return static_cast<int>(m_uiCurrentWindowed);
}

// Prefers an exact mode, then the nearest one, whose size replaces the one in the settings. With
// neither, the request flag keeps its value. As in RequestWindowed, the result is the present
// mode.
int VnDisplayDevice::RequestFullscreen()
{
    if (!m_pSettings) return static_cast<int>(m_uiCurrentWindowed);
    const int32_t iExact = m_Modes.FindExactMode(m_pSettings->m_uiWidth, m_pSettings->m_uiHeight);
    if (iExact >= 0) {
        m_Modes.SetChosen(iExact);
        m_uiRequestedWindowed = 0;
        return static_cast<int>(m_uiCurrentWindowed);
    }
    int32_t iW = -1, iH = -1;
    if (m_Modes.FindNearestMode(m_pSettings->m_uiWidth, m_pSettings->m_uiHeight, &iW, &iH)) {
        m_pSettings->m_uiWidth = static_cast<uint32_t>(iW);
        m_pSettings->m_uiHeight = static_cast<uint32_t>(iH);
        m_uiRequestedWindowed = 0;
    }
    return static_cast<int>(m_uiCurrentWindowed);
}

// A resize matters only in a window, since full screen takes its size from the settings. A loss
// sets bit 2, which forces a reset even if the size has not changed.
void VnDisplayDevice::RequestReset(int iLost)
{
    if (m_uiCurrentWindowed) m_uiResizeRequest = 1;
    if (iLost) m_uiPendingReset = 2;
}

// A refused full-screen switch is only logged: the cursor is still clipped, and the caller goes on
// with its reset.
void VnDisplayDevice::ApplyWindowMode(bool bFullscreen)
{
    if (!m_pWindow || !m_pSettings) return;
    if (bFullscreen) {
        if (!m_pWindow->SetFullscreen(true, m_pSettings->m_uiWidth, m_pSettings->m_uiHeight))
            VnLog("The window cannot go full screen at %ux%u\n", m_pSettings->m_uiWidth, m_pSettings->m_uiHeight);
        m_pWindow->ClipCursor(true);
    } else {
        m_pWindow->SetFullscreen(false, 0, 0);
        m_pWindow->ClipCursor(false);
    }
}

// Turns the waiting requests into at most one reset. In m_uiPendingReset, bit 1 means a resize and
// bit 2 a lost device. The present mode, ready flag and pending bits are settled only after
// success, so a failure is tried again on the next call.
void VnDisplayDevice::CheckDevice()
{
    if (!m_pDevice || !m_pSettings) return;
    // 1: a device waiting for its reset; a resize request joins it.
    if (m_pDevice->TestCooperativeLevel() == VnGpuErr_DeviceNotReset) m_uiPendingReset = 2;
    // A resize joining a loss gives 1 | 2 = 3, and one reset serves both. If switching is not
    // allowed the method returns below with these bits kept for later.
    m_uiPendingReset |= m_uiResizeRequest;
    m_uiResizeRequest = 0;
    // 2: nothing to do.
    if (!m_uiSwitchAllowed && m_uiSwitchedOnce) return;
    if (m_uiRequestedWindowed == m_uiCurrentWindowed && m_uiPendingReset == 0) return;
    m_uiSwitchedOnce = 1;
    const bool bFromWindowed = m_uiCurrentWindowed != 0;
    const bool bToWindowed = m_uiRequestedWindowed != 0;
    // 3: the window's size is kept for the way back from full screen.
    if (bFromWindowed && !bToWindowed && m_pWindow) {
        // Must be read before ApplyWindowMode changes the window, or the full-screen size would be
        // saved instead.
        m_pWindow->GetClientSize(m_uiSavedClientWidth, m_uiSavedClientHeight);
        m_uiPlacementRequest = 1;
    }
    // 4, 5: the back buffer's new size.
    m_uiDisplayReady = 0;
    if (bToWindowed && bFromWindowed) {
        uint32_t uiW = m_Params.m_uiBackBufferWidth, uiH = m_Params.m_uiBackBufferHeight;
        if (m_pWindow) m_pWindow->GetClientSize(uiW, uiH);
        // A resize that ends at the old size needs no reset: with 1024x768 before and after and
        // only bit 1 set, the request is dropped. Bit 2 goes on to the reset whatever the size.
        if (!(m_uiPendingReset & 2) && uiW == m_Params.m_uiBackBufferWidth && uiH == m_Params.m_uiBackBufferHeight) {
            m_uiDisplayReady = 1;
            m_uiNotReady = 0;
            m_uiPendingReset = 0;
            return;
        }
        // A window shrunk to nothing still has a back buffer.
        m_Params.m_uiBackBufferWidth = uiW ? uiW : 16;
        m_Params.m_uiBackBufferHeight = uiH ? uiH : 16;
    } else {
        m_Params.m_uiBackBufferWidth = m_pSettings->m_uiWidth;
        m_Params.m_uiBackBufferHeight = m_pSettings->m_uiHeight;
    }
    // Set before ResetDevice, which chooses the swap effect from it.
    m_Params.m_bWindowed = bToWindowed;
    // 6
    m_Params.m_uiPresentationInterval =
        m_pSettings->m_uiVsync ? VnGpuPresentInterval_One : VnGpuPresentInterval_Immediate;
    // 8 (before the reset here: the window takes its mode, then the back buffer its size)
    if (bFromWindowed != bToWindowed) ApplyWindowMode(!bToWindowed);
    // Also covers a reset that stays in full screen, where ApplyWindowMode above is not called.
    if (!bToWindowed && m_pWindow) m_pWindow->ClipCursor(true);
    // 7
    if (!ResetDevice() || VnGpuFailed(m_pDevice->TestCooperativeLevel())) {
        // The display stays not ready and the present mode keeps its old value. m_uiNotReady is
        // left alone, so Present still gets through to CheckDevice and the reset is tried again.
        m_uiPendingReset |= 2;
        return;
    }
    if (!bFromWindowed && bToWindowed && m_pWindow && m_uiPlacementRequest) {
        m_pWindow->SetClientSize(m_uiSavedClientWidth, m_uiSavedClientHeight);
    }
    if (bToWindowed) m_uiPlacementRequest = 0;
    // 9
    m_uiCurrentWindowed = m_uiRequestedWindowed;
    m_uiDisplayReady = 1;
    m_uiNotReady = 0;
    m_uiPendingReset = 0;
}

// Releases what depends on the device, resets it with m_Params, then makes everything again in
// dependency order. The caller sets size and windowed mode beforehand; flags, swap effect and
// multisampling are chosen here. On 0 the surfaces and the query are gone and their pointers null,
// until a later call succeeds.
int VnDisplayDevice::ResetDevice()
{
    if (!m_pDevice) return 0;
    VnDeviceStateCache& rCache = VnDeviceStateCache::GetInstance();
    // 1
    ReleaseInto(m_pQuery);
    m_pServices->UnbindAllTextures();
    SetRenderTarget(nullptr, 0, 0, false);
    rCache.UnbindTextures();
    // 2
    m_pServices->ReleasePooledTargets();
    // Default-pool resources do not survive a Direct3D 9 reset and make it fail while they exist,
    // so they go before it.
    m_pServices->ReleaseDefaultPoolBuffers();
    // 3
    ReleaseSurfaces();
    m_pDevice->SetDepthStencilSurface(nullptr);
    // SetRenderTarget compares surface pointers, and a new surface may get the address of a
    // released one; a remembered pointer would then make it skip the binding.
    rCache.ForgetColourSurface();
    m_pServices->ReleaseDeviceTextures();
    // 4: an index past the list (the driver changed) means no multisampling.
    uint32_t uiIndex = m_pSettings ? m_pSettings->m_uiModeWord : 0;
    const std::vector<VnMultiSampleEntry>& rSamples = m_Modes.GetMultiSamples();
    if (uiIndex >= rSamples.size()) {
        uiIndex = 0;
        if (m_pSettings) m_pSettings->m_uiModeWord = 0;
    }
    // The second test covers an empty list, where even index 0 has no entry.
    m_Params.m_uiMultiSampleType = uiIndex < rSamples.size() ? rSamples[uiIndex].m_uiType : 0;
    const bool bMulti = m_Params.m_uiMultiSampleType != 0;
    // Direct3D 9 allows neither a lockable back buffer nor the copy swap effect with
    // multisampling, so both are used only without it.
    m_Params.m_uiFlags = bMulti ? VnGpuPresentFlag_DiscardDepthStencil
                                : (VnGpuPresentFlag_LockableBackBuffer | VnGpuPresentFlag_DiscardDepthStencil);
    m_Params.m_uiSwapEffect = m_Params.m_bWindowed && !bMulti ? VnGpuSwap_Copy : VnGpuSwap_Discard;
    // 5
    VnGpuResult r = m_pDevice->Reset(m_Params);
    VnGpuResult rLevel = m_pDevice->TestCooperativeLevel();
    // The device's own level decides, not the result of the reset. While it is lost the loop only
    // waits; once it reports that it can be reset, the reset is repeated. With 11 tries of 1000 ms
    // this can block the caller for about 11 seconds.
    for (uint32_t uiTry = 0; rLevel != VnGpu_OK && uiTry < kResetTries; ++uiTry) {
        m_sleep(kResetSleepMs);
        if (rLevel == VnGpuErr_DeviceNotReset) r = m_pDevice->Reset(m_Params);
        rLevel = m_pDevice->TestCooperativeLevel();
    }
    (void)r;
    if (VnGpuFailed(rLevel)) return 0;
    // Every state the device had is back at its default: the cache forgets what it knew.
    rCache.Clear();
    // 6
    m_pDevice->GetRenderTarget(0, &m_pBackBuffer);
    CreateShadowDepth();
    // The size must be known before the textures are made again, and the depth texture must exist
    // before CreateDepthBuffer takes its surface.
    m_pServices->SetDepthTextureSize(m_Params.m_uiBackBufferWidth, m_Params.m_uiBackBufferHeight);
    // 7
    m_pServices->RecreateDeviceTextures();
    CreateDepthBuffer(true);
    m_pServices->RestoreDefaultPoolBuffers();
    m_pDevice->CreateQuery(VnGpuQuery_Occlusion, &m_pQuery);
    m_pServices->InvalidateEffectTargets();
    // 8
    SetRenderTarget(nullptr, 0, 0, false);
    m_pServices->RefreshPooledTargets();
    // Comes last, so that its viewport and clears apply to the new back buffer and depth surface
    // bound just above.
    InitialiseDeviceStates(true);
    return 1;
}
