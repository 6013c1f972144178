// VnDisplayDevice: the device side of the Direct3D window manager. It owns the
// device, the back-buffer and depth surfaces, the shadow depth surface and the
// occlusion query; it makes the device on the program's window with the
// present parameters the display settings ask for, sets the device's starting
// states, presents the frame, and keeps the device usable across a lost
// device, a resize and a switch between windowed and full screen.
//
// What it needs of the rest of the renderer (textures, pooled targets, device
// buffers of the entities) it asks through VnDisplayDevice::Services, and of
// the program's window through VnDisplayDevice::Window, so that both can be
// played by tests with the recording device.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "host/gpu/VnGpuTypes.h"
#include "render/core/VnDisplayModes.h"
#include "render/core/VnShadowMapSize.h"

class VnGpuDevice;
class VnGpuSurface;
class VnGpuQuery;
class VnHostWindow;
struct VnDisplaySettings;

class VnDisplayDevice
{
public:
    // What the device code asks of the renderer around it, in the order a reset asks it.
    class Services
    {
    public:
        virtual ~Services() = default;
        // The texture manager unbinds every sampler texture.
        virtual void UnbindAllTextures() {}
        // The post-process manager lets its pooled targets go.
        virtual void ReleasePooledTargets() {}
        // The renderer's device-object list lets its default-pool buffers go, then restores them.
        virtual void ReleaseDefaultPoolBuffers() {}
        virtual void RestoreDefaultPoolBuffers() {}
        // The texture manager releases its device textures, then makes them again.
        virtual void ReleaseDeviceTextures() {}
        virtual void RecreateDeviceTextures() {}
        // The effects manager makes its Accumulate, Bloom and Glow targets again.
        virtual void InvalidateEffectTargets() {}
        // Materials that used a pooled target of kind 7 get a new one.
        virtual void RefreshPooledTargets() {}
        // The "Back buffer depth" texture of a readable depth format: its depth
        // surface (one reference for the caller), or null when there is none.
        virtual VnGpuSurface* CreateDepthTexture(uint32_t, uint32_t, VnGpuFormat) { return nullptr; }
        // Lets the "Back buffer depth" texture go.
        virtual void ReleaseDepthTexture() {}
        // The "Back buffer depth" texture takes the back buffer's size when it is made again.
        virtual void SetDepthTextureSize(uint32_t, uint32_t) {}
        // The material manager's reset of render states (the state cache's defaults).
        virtual void ResetRenderStates();
        // The texture bindings forget what they bound (and their sampler states).
        virtual void ClearTextureBindings() {}
    };

    // The program's window as the device code uses it.
    class Window
    {
    public:
        virtual ~Window() = default;
        // The window the device presents to (null: offscreen).
        virtual VnHostWindow* GetHostWindow() { return nullptr; }
        virtual void GetClientSize(uint32_t& ruiWidth, uint32_t& ruiHeight) = 0;
        virtual void SetClientSize(uint32_t uiWidth, uint32_t uiHeight) = 0;
        // Moves the window to the centre of the primary screen.
        virtual void Centre() {}
        // The primary screen's size; false when it is not known.
        virtual bool GetScreenSize(uint32_t& ruiWidth, uint32_t& ruiHeight) = 0;
        virtual void Show() {}
        // Full screen at that size (the display's own size when it has no mode
        // list), or back to a window. False when the window cannot switch.
        virtual bool SetFullscreen(bool bFullscreen, uint32_t uiWidth, uint32_t uiHeight) = 0;
        // Keeps the cursor inside the client area, or lets it go.
        virtual void ClipCursor(bool) {}
    };

    // The program's own window (host/window).
    class HostWindow : public Window
    {
    public:
        explicit HostWindow(VnHostWindow* pWindow) : m_pWindow(pWindow) {}
        VnHostWindow* GetHostWindow() override { return m_pWindow; }
        void GetClientSize(uint32_t& ruiWidth, uint32_t& ruiHeight) override;
        void SetClientSize(uint32_t uiWidth, uint32_t uiHeight) override;
        void Centre() override;
        bool GetScreenSize(uint32_t& ruiWidth, uint32_t& ruiHeight) override;
        void Show() override;
        bool SetFullscreen(bool bFullscreen, uint32_t uiWidth, uint32_t uiHeight) override;
        void ClipCursor(bool bClip) override;

    private:
        VnHostWindow* m_pWindow;
    };

    // Makes a device: the present parameters, the window (null headless) and
    // the behaviour flags of the try (0x46, then 0x86, then 0x26).
    using DeviceFactory =
        std::function<std::unique_ptr<VnGpuDevice>(const VnGpuPresentParameters&, VnHostWindow*, uint32_t)>;
    // The OpenGL device on the window, or on surfaceless EGL when headless.
    static std::unique_ptr<VnGpuDevice> CreateDefaultDevice(const VnGpuPresentParameters& rParams,
                                                            VnHostWindow* pWindow, uint32_t uiBehaviour);

    static constexpr uint32_t kShadowDepthSize = VN_SHADOW_MAP_SIZE;
    static constexpr uint32_t kShadowDepthSizeLow = 1024;
    static constexpr uint32_t kResetTries = 11;
    static constexpr uint32_t kResetSleepMs = 1000;
    static constexpr uint32_t kMaxQueryPolls = 10000000;
    // No display or texture is larger: a settings file asking for more is damaged.
    static constexpr uint32_t kMaxBackBufferSize = 16384;

    VnDisplayDevice();
    ~VnDisplayDevice();
    VnDisplayDevice(const VnDisplayDevice&) = delete;
    VnDisplayDevice& operator=(const VnDisplayDevice&) = delete;

    void SetServices(Services* pServices) { m_pServices = pServices ? pServices : &m_defaultServices; }
    void SetWindow(Window* pWindow) { m_pWindow = pWindow; }
    void SetDeviceFactory(DeviceFactory factory) { m_factory = std::move(factory); }
    // Sleeps between reset tries (tests count them instead).
    void SetSleep(std::function<void(uint32_t)> sleep) { m_sleep = std::move(sleep); }

    // --- start and end ---
    // Makes the device from the settings; 1 when it exists. The graphics
    // quality chooses the shadow depth size.
    int Open(VnDisplaySettings& rSettings, uint32_t uiQuality);
    int CreateDevice();
    void CreateDepthBuffer(bool bReuse);
    void InitialiseDeviceStates(bool bClearTwice);
    // Unbinds and releases everything in order; the device goes last.
    void Close();

    // --- frame ---
    // Render target 0: a colour surface with its size, or null for the back buffer.
    void SetRenderTarget(VnGpuSurface* pColour, uint32_t uiWidth, uint32_t uiHeight, bool bUseShadowDepth);
    // Presents (unless not ready, inactive or a window is rendering), then checks the device.
    void Present(bool bApplicationActive, bool bWindowRendering);
    // The not-ready value when not ready, else the device's present answer.
    int PresentNow();
    // Shows the frame in a window with its own present handle, at once: only
    // while the device is ready and no switch between windowed and full
    // screen waits; skipped while inactive or a window is rendering. Answers
    // the device's present result, or 1 when nothing was presented.
    int PresentWindow(VnHostWindow* pWindow, bool bApplicationActive, bool bWindowRendering);
    void ClearTarget(uint32_t uiFlags, uint32_t uiColour, float fDepth);
    // Visible pixels between the two calls (0 when the query fails).
    void BeginOcclusionQuery();
    uint32_t EndOcclusionQuery();

    // --- loss, reset and display modes ---
    void EnumerateDisplayModes();
    int ValidateResolution();
    int RequestWindowed();
    int RequestFullscreen();
    void RequestReset(int iLost);
    void SetSwitchAllowed(int i) { m_uiSwitchAllowed = i ? 1 : 0; }
    void CheckDevice();
    int ResetDevice();

    // --- queries ---
    VnGpuDevice* GetDevice() const { return m_pDevice.get(); }
    int IsDeviceReady() const { return m_uiNotReady.load() == 0 ? 1 : 0; }
    int IsDisplayReady() const { return static_cast<int>(m_uiDisplayReady.load()); }
    int IsWindowed() const { return static_cast<int>(m_uiCurrentWindowed); }
    int IsSwapEffectCopy() const { return m_Params.m_uiSwapEffect == VnGpuSwap_Copy ? 1 : 0; }
    uint32_t GetBackBufferWidth() const { return m_Params.m_uiBackBufferWidth; }
    uint32_t GetBackBufferHeight() const { return m_Params.m_uiBackBufferHeight; }
    uint32_t GetBackBufferPitch() const { return m_Params.m_uiBackBufferWidth * 4; }
    const VnGpuPresentParameters& GetPresentParameters() const { return m_Params; }
    uint32_t GetPendingReset() const { return m_uiPendingReset; }
    uint32_t GetShadowDepthWidth() const { return m_uiShadowWidth; }
    uint32_t GetShadowDepthHeight() const { return m_uiShadowHeight; }
    VnGpuSurface* GetShadowDepthSurface() const { return m_pShadowDepth; }
    VnGpuSurface* GetDepthSurface() const { return m_pDepth; }
    VnGpuSurface* GetBackBufferSurface() const { return m_pBackBuffer; }
    VnGpuQuery* GetOcclusionQuery() const { return m_pQuery; }
    VnGpuFormat GetDepthTextureFormat() const { return m_eDepthTextureFormat; }
    // Makes the readable depth texture the frame's depth surface when the
    // adapter has the format and it is not yet: the texture manager opens
    // after the device, so the texture could not be made with it.
    void AdoptDepthTexture();
    // True while the frame's depth surface is the readable depth texture's.
    bool HasDepthTexture() const { return m_bDepthTexture && m_pDepth; }
    uint32_t GetMaxAnisotropy() const { return m_uiMaxAnisotropy; }
    uint32_t GetTargetWidth() const { return m_uiTargetWidth; }
    uint32_t GetTargetHeight() const { return m_uiTargetHeight; }
    VnDisplayModes& GetDisplayModes() { return m_Modes; }
    // The device could not be made: the size that was asked for.
    bool HasCreationFailed() const { return m_bCreationFailed; }
    uint32_t GetFailedWidth() const { return m_uiFailedWidth; }
    uint32_t GetFailedHeight() const { return m_uiFailedHeight; }
    // Frames presented, and frames whose present found the beam in the vertical blank.
    uint32_t GetPresentedFrames() const { return m_uiFrames; }
    uint32_t GetVBlankFrames() const { return m_uiVBlankFrames; }
    // Frames whose present is skipped (counted down per present).
    void SetSkipPresents(uint32_t ui) { m_uiSkipPresents = ui; }
    // Runs after every present (the window manager's after-present hook).
    void SetAfterPresent(std::function<void()> hook) { m_afterPresent = std::move(hook); }

private:
    void ReleaseSurfaces();
    void CreateShadowDepth();
    void ApplyWindowMode(bool bFullscreen);

    Services m_defaultServices;
    Services* m_pServices = &m_defaultServices;
    Window* m_pWindow = nullptr;
    VnDisplaySettings* m_pSettings = nullptr;
    DeviceFactory m_factory;
    std::function<void(uint32_t)> m_sleep;
    std::function<void()> m_afterPresent;

    std::atomic<uint32_t> m_uiNotReady{1};
    uint32_t m_uiPendingReset = 0;
    uint32_t m_uiResizeRequest = 0;
    VnGpuPresentParameters m_Params;
    std::atomic<uint32_t> m_uiDisplayReady{0};
    std::unique_ptr<VnGpuDevice> m_pDevice;
    uint32_t m_uiPlacementRequest = 0;
    uint32_t m_uiSavedClientWidth = 0, m_uiSavedClientHeight = 0;
    uint32_t m_uiSwitchedOnce = 0;
    uint32_t m_uiCurrentWindowed = 1;
    uint32_t m_uiRequestedWindowed = 1;
    uint32_t m_uiSwitchAllowed = 0;
    uint32_t m_uiShadowWidth = kShadowDepthSize, m_uiShadowHeight = kShadowDepthSize;
    VnGpuQuery* m_pQuery = nullptr;
    VnGpuSurface* m_pBackBuffer = nullptr;
    VnGpuSurface* m_pDepth = nullptr;
    VnGpuSurface* m_pShadowDepth = nullptr;
    uint32_t m_uiMaxAnisotropy = 16;
    VnGpuFormat m_eDepthTextureFormat = VnGpuFmt_D24S8;
    bool m_bDepthTexture = false; // the depth surface is the readable depth texture's
    uint32_t m_uiQuality = 3;
    uint32_t m_uiTargetWidth = 0, m_uiTargetHeight = 0;
    VnGpuSurface* m_pTarget = nullptr; // the colour surface rendered into (null: the back buffer)
    bool m_bTargetUsesShadowDepth = false;
    uint32_t m_uiSkipPresents = 0;
    uint32_t m_uiFrames = 0;
    uint32_t m_uiVBlankFrames = 0;
    VnDisplayModes m_Modes;
    bool m_bCreationFailed = false;
    uint32_t m_uiFailedWidth = 0, m_uiFailedHeight = 0;
};
