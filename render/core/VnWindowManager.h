// VnWindowManager (class id VWIM): the window manager with the device. It
// makes the device when it opens (through VnDisplayDevice, on the program's
// window or headless offscreen), gives its windows their device steps (begin,
// clear and eye, end, occlusion queries), presents the frame and keeps the
// device across loss, resizes and full-screen switches. Everything platform
// independent is the base's.
#pragma once

#include <cstdint>

#include "core/log/VnLog.h"
#include "core/object/VnNodeRef.h"
#include "render/core/VnDisplayDevice.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"

// The stored size of the manager.
constexpr uint32_t VN_WINDOW_MANAGER_OBJECT_SIZE = 1311664;

class VnHostWindow;

// A window with the device steps: its frame clears and draws into its target.
// A window with a present window of its own (a second program window, an
// editor view) shows its frame there as soon as its pass ends; without one it
// goes to the device's window with the frame's present.
class VnDeviceWindowNode : public VnSgWindowNode
{
    VN_DECLARE_TYPE(VnDeviceWindowNode)

public:
    void BeginDevicePass() override;       // 109
    void EndDevicePass() override;         // 110
    void ApplyClearAndEye() override;      // 111
    void BeginOcclusionQuery() override;   // 113
    uint32_t EndOcclusionQuery() override; // 114

    // Not owned: whoever made the window keeps it open while the node uses it (null: the device's window).
    void SetPresentWindow(VnHostWindow* pWindow) { m_pPresentWindow = pWindow; }
    VnHostWindow* GetPresentWindow() const { return m_pPresentWindow; }

private:
    friend class VnWindowManager;
    VnHostWindow* m_pPresentWindow = nullptr;
    VnLogOnce m_PresentFailureLog;
};

class VnWindowManager : public VnWindowManagerBase
{
    VN_DECLARE_TYPE(VnWindowManager)

public:
    VnWindowManager();
    ~VnWindowManager() override;
    // The opened manager with the device, or null.
    static VnWindowManager* GetOpened();

    // slot 73: the base, the settings, the device on the window
    int Open() override;
    // slot 75: the base, then every device object in order, the device last
    int Close() override;

    int RequestWindowed() override { return m_display.RequestWindowed(); }              // 109
    int RequestFullscreen() override { return m_display.RequestFullscreen(); }          // 110
    int IsSwapEffectCopy() override { return m_display.IsSwapEffectCopy(); }            // 111
    int IsDeviceReady() override { return m_display.IsDeviceReady(); }                  // 112
    int IsDisplayReady() override { return m_display.IsDisplayReady(); }                // 113
    void RequestReset(int iLost) override { m_display.RequestReset(iLost); }            // 114
    void SetSwitchAllowed(int i) override { m_display.SetSwitchAllowed(i); }            // 115
    int PresentNow() override { return m_display.PresentNow(); }                        // 119
    void Present() override;                                                            // 130
    int IsWindowed() override { return m_display.IsWindowed(); }                        // 132
    void GetDesktopMode(void* pRecord) override;                                        // 133: a VnDisplayModeRecord
    uint32_t GetBackBufferPitch() override { return m_display.GetBackBufferPitch(); }   // 135
    uint32_t GetBackBufferWidth() override { return m_display.GetBackBufferWidth(); }   // 136
    uint32_t GetBackBufferHeight() override { return m_display.GetBackBufferHeight(); } // 137
    int GetDisplayAspectClass() override;                                               // 138
    void ClearTarget(uint32_t uiFlags, uint32_t uiColour, float fDepth) override        // 139
    {
        m_display.ClearTarget(uiFlags, uiColour, fDepth);
    }

    VnSgWindowNode* CreateWindowNode() override { return new VnDeviceWindowNode(); }
    VnNodeBase* GetCurrentRenderTarget() override { return m_target.Get(); }
    uint32_t GetCurrentRenderTargetFace() override { return m_uiTargetFace; }

    // Render target 0: a render texture or null for the back buffer. A cube
    // texture renders into the face given (level 0); another texture into the
    // mip level its resource renders into (level 0 unless it asks for another).
    // The target size is the size of that level. With use-shadow-depth the
    // shadow depth surface goes with it, and the texture is held as the target
    // that shares it.
    void SetRenderTarget(VnNodeBase* pTexture, uint32_t uiFace, int iUseShadowDepth);
    VnNodeRef GetDepthTextureRef() override;
    // The texture sharing the shadow depth surface (null: none).
    VnNodeBase* GetDepthSharingTarget() const { return m_depthTarget.Get(); }
    // Shows the frame in the window's own present window at once (see VnDisplayDevice::PresentWindow).
    int PresentWindow(VnDeviceWindowNode* pWindow);

    // 2 for a display nearer 4:3 than 16:9, else 1 (16:9, or equally near).
    static int AspectClassOf(uint32_t uiWidth, uint32_t uiHeight);

    VnDisplayDevice& GetDisplay() { return m_display; }
    // Tests and tools replace the program's window (null: the application's).
    void SetWindowOverride(VnDisplayDevice::Window* pWindow) { m_pWindowOverride = pWindow; }

private:
    // The renderer around the device, reached through the seams.
    class SeamServices : public VnDisplayDevice::Services
    {
    public:
        void UnbindAllTextures() override;
        void ReleasePooledTargets() override;
        void ReleaseDefaultPoolBuffers() override;
        void RestoreDefaultPoolBuffers() override;
        void ReleaseDeviceTextures() override;
        void RecreateDeviceTextures() override;
        void RefreshPooledTargets() override;
        VnGpuSurface* CreateDepthTexture(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat) override;
        void ReleaseDepthTexture() override;
        void SetDepthTextureSize(uint32_t uiWidth, uint32_t uiHeight) override;
        void ResetRenderStates() override;

        VnNodeRef m_depthTexture; // "Back buffer depth"
    };

    VnDisplayDevice m_display;
    SeamServices m_services;
    VnDisplayDevice::Window* m_pWindowOverride = nullptr;
    std::unique_ptr<VnDisplayDevice::HostWindow> m_pHostWindow;
    VnNodeRef m_target;
    VnNodeRef m_depthTarget;
    uint32_t m_uiTargetFace = 0;
};
