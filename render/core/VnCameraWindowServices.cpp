/*
 * Keeps the installed services in one atomic pointer and falls back to a built-in object while
 * that pointer is null, so a caller of the getter need not test for null.
 */
#include "render/core/VnCameraWindowServices.h"

#include <atomic>

#include "core/object/VnNodeBase.h"
#include "platform/application/VnApplication.h"

namespace
{
class VnDefaultCameraWindowServices : public VnCameraWindowServices
{
public:
    int CurrentWindowAllowsDebugCamera() override { return 0; }
    void GetRenderTargetSize(uint32_t& uiWidth, uint32_t& uiHeight) override { GetBackBufferSize(uiWidth, uiHeight); }
    void GetBackBufferSize(uint32_t& uiWidth, uint32_t& uiHeight) override
    {
        // Written first so that both outputs have a value even when there is no application yet.
        uiWidth = 1024;
        uiHeight = 768;
        if (VnApplication* pApp = VnGetPlatformApplication()) {
            uiWidth = pApp->GetDisplaySettings()->m_uiWidth;
            uiHeight = pApp->GetDisplaySettings()->m_uiHeight;
        }
    }
    void QueueCameraTakeover(VnSgCameraNode*) override {}
    void QueueCameraRelease(VnSgCameraNode*) override {}
};

VnDefaultCameraWindowServices g_defaults;
std::atomic<VnCameraWindowServices*> g_pServices{nullptr};
} // namespace

VnCameraWindowServices* VnGetCameraWindowServices()
{
    // Pairs with the release store in the setter: a thread that sees the new pointer also sees
    // what was written to the object before it was installed.
    VnCameraWindowServices* p = g_pServices.load(std::memory_order_acquire);
    return p ? p : &g_defaults;
}

void VnSetCameraWindowServices(VnCameraWindowServices* pServices)
{
    g_pServices.store(pServices, std::memory_order_release);
}

VnCameraChannelAccess* VnCameraChannelAccess::FromNode(VnNodeBase* pNode)
{
    return dynamic_cast<VnCameraChannelAccess*>(pNode);
}
