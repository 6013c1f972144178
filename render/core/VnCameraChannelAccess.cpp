/*
 * Answers the cameras' window questions and finds the camera part of an animator node.
 * VnGetCameraWindowServices chooses between the installed services and the fallback on each call,
 * so a pointer kept from an earlier call does not follow a later install.
 */
#include "render/core/VnCameraChannelAccess.h"

#include "core/object/VnNodeBase.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"

namespace
{
class VnDisplaySettingsCameraWindows : public VnCameraWindowServices
{
public:
    int CurrentWindowAllowsDebugCamera() override { return 0; }
    void GetRenderTargetSize(uint32_t& uiWidth, uint32_t& uiHeight) override { GetBackBufferSize(uiWidth, uiHeight); }
    void GetBackBufferSize(uint32_t& uiWidth, uint32_t& uiHeight) override
    {
        // These sizes stand only while there is no application object; otherwise its display
        // settings overwrite both.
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

VnDisplaySettingsCameraWindows g_fallback;
} // namespace

VnCameraWindowServices* VnGetCameraWindowServices()
{
    return VnSeams::HasCameraWindows() ? &VnSeams::CameraWindows() : &g_fallback;
}

// A null node gives null, as does a node without the camera part.
VnCameraChannelAccess* VnCameraChannelAccess::FromNode(VnNodeBase* pNode)
{
    // An interface beside the node's class: type records know only the chain of classes.
    return dynamic_cast<VnCameraChannelAccess*>(pNode);
}
