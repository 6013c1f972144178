/*
 * Makes cameras and windows for offscreen views, through the managers when they exist and directly
 * when they do not, leaving flags, fields of view and targets to the caller.
 */
#include "render/scene/views/VnOffscreenView.h"

#include "core/object/VnNodeCast.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"

VnTNodeRef<VnSgCameraNode> VnNewOffscreenCamera()
{
    VnTNodeRef<VnSgCameraNode> camera;
    if (VnCameraManager* pCameras = VnCameraManager::GetInstance())
        pCameras->CreateCamera(camera);
    else
        camera = new VnSgCameraNode();
    return camera;
}

VnSgWindowNode* VnNewOffscreenWindow(VnNodeRef& rOut)
{
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance())
        pWindows->NewWindow(rOut);
    else
        rOut = new VnSgWindowNode();
    // The returned pointer carries no reference of its own; rOut holds the window and must outlive
    // its use.
    return VnNodeAs<VnSgWindowNode>(rOut.Get());
}
