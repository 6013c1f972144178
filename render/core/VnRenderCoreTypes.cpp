// The renderer core's type registration: one line per type, in the order of
// the engine's renderer table.
#include "render/core/VnRenderCoreTypes.h"

#include "core/object/VnTypeRecord.h"
#include "render/core/VnBlitManager.h"
#include "render/core/VnCameraHeader.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnMovie.h"
#include "render/core/VnPostProcessManager.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManager.h"
#include "render/core/VnWindowManagerBase.h"

namespace
{
// A window read from a file is made by the window manager in charge, so that
// it gets the same device steps as the windows the program makes itself.
VnObjectBase* CreateWindowFromFile()
{
    VnWindowManagerBase* pManager = VnWindowManagerBase::GetInstance();
    return pManager ? pManager->CreateWindowNode() : new VnSgWindowNode();
}
} // namespace

void VnRegisterRenderCoreTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("render_core")) return;

    VN_ADD_MANAGER_TYPE(VnCameraManager, VnManagerBase, "VCAM", &VnCameraManager::ms_pInstance,
                        VN_CAMERA_MANAGER_OBJECT_SIZE);
    VN_ADD_HEADER_TYPE(VnSgCameraHeader, VnChunkHeaderBase, "VCIH", &VnCameraManager::ms_pInstance,
                       VN_SG_CAMERA_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgCameraNode, VnSgTransformNode, "VCIN", &VnCameraManager::ms_pInstance,
                     VN_SG_CAMERA_NODE_OBJECT_SIZE);
    VN_ADD_HEADER_TYPE(VnDefCameraHeader, VnChunkHeaderBase, "VCEH", &VnCameraManager::ms_pInstance,
                       VN_DEF_CAMERA_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefCameraNode, VnDefTransformNode, "VCEN", &VnCameraManager::ms_pInstance,
                     VN_DEF_CAMERA_NODE_OBJECT_SIZE);
    VN_ADD_ABSTRACT_NODE_TYPE(VnPostProcessManagerBase, VnManagerBase, "VPTB", nullptr,
                              VN_POST_PROCESS_MANAGER_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnPostProcessManager, VnPostProcessManagerBase, "VPTM", &VnPostProcessManager::ms_pInstance,
                        VN_POST_PROCESS_MANAGER_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnMovieManager, VnManagerBase, "VMOM", &VnMovieManager::ms_pInstance,
                        VN_MOVIE_MANAGER_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefMovieNodeBase, VnDefNode, "VMOB", &VnMovieManager::ms_pInstance,
                     VN_DEF_MOVIE_NODE_BASE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefMovieNode, VnDefMovieNodeBase, "VMOD", &VnMovieManager::ms_pInstance,
                     VN_DEF_MOVIE_NODE_IMAGE_SIZE);
    VN_ADD_HEADER_TYPE(VnDefMovieHeader, VnChunkHeaderBase, "VMOH", &VnMovieManager::ms_pInstance,
                       VN_DEF_MOVIE_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgMovieNode, VnSgNode, "VMOS", &VnMovieManager::ms_pInstance, VN_SG_MOVIE_NODE_OBJECT_SIZE);
    VN_ADD_ABSTRACT_NODE_TYPE(VnWindowManagerBase, VnManagerBase, "VWIB", nullptr, VN_WINDOW_MANAGER_BASE_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnWindowManager, VnWindowManagerBase, "VWIM", &VnWindowManagerBase::ms_pInstance,
                        VN_WINDOW_MANAGER_OBJECT_SIZE);
    // The window with the device steps carries the window's class id: a copy
    // of one (a node made from its signature) is a device window again. It is
    // registered first so that the plain window's record stays the one found
    // by class id, which asks the window manager in charge for its windows.
    VN_ADD_NODE_TYPE(VnDeviceWindowNode, VnSgWindowNode, "VWIN", &VnWindowManagerBase::ms_pInstance,
                     VN_SG_WINDOW_NODE_OBJECT_SIZE);
    VN_ADD_TYPE_(Node, VnSgWindowNode, VnSgNode, "VWIN", &VnWindowManagerBase::ms_pInstance,
                 VN_SG_WINDOW_NODE_OBJECT_SIZE, &CreateWindowFromFile);
    VN_ADD_NODE_TYPE(VnDefWindowNodeBase, VnDefNode, "VWDB", &VnWindowManagerBase::ms_pInstance,
                     VN_DEF_WINDOW_NODE_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefWindowNode, VnDefWindowNodeBase, "VWDN", &VnWindowManagerBase::ms_pInstance,
                     VN_DEF_WINDOW_NODE_OBJECT_SIZE);
    // The blit managers: the base declares the operations, the manager draws them.
    VN_ADD_ABSTRACT_NODE_TYPE(VnBlitManagerBase, VnManagerBase, "VBMB", nullptr, VN_BLIT_MANAGER_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnBlitManager, VnBlitManagerBase, "VBLM", &VnBlitManager::ms_pInstance,
                        VN_BLIT_MANAGER_OBJECT_SIZE);

    VnRegisterCameraHeaderDecoders();
}
