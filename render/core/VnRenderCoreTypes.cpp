// The renderer core's type registration: one line per type, in the order of
// the engine's renderer table. Types of that table whose classes are not built
// yet (the post-process managers, the window manager and its window nodes)
// take their lines here, in their places, when they are.
#include "render/core/VnRenderCoreTypes.h"

#include "core/object/VnTypeRecord.h"
#include "render/core/VnCameraHeader.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnMovie.h"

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
    // (VnPostProcessManagerBase "VPTB" and VnPostProcessManager "VPTM" register here)
    VN_ADD_MANAGER_TYPE(VnMovieManager, VnManagerBase, "VMOM", &VnMovieManager::ms_pInstance,
                        VN_MOVIE_MANAGER_OBJECT_SIZE);
    VN_ADD_NODE_TYPE(VnDefMovieNodeBase, VnDefNode, "VMOB", &VnMovieManager::ms_pInstance,
                     VN_DEF_MOVIE_NODE_BASE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefMovieNode, VnDefMovieNodeBase, "VMOD", &VnMovieManager::ms_pInstance,
                     VN_DEF_MOVIE_NODE_IMAGE_SIZE);
    VN_ADD_HEADER_TYPE(VnDefMovieHeader, VnChunkHeaderBase, "VMOH", &VnMovieManager::ms_pInstance,
                       VN_DEF_MOVIE_HEADER_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgMovieNode, VnSgNode, "VMOS", &VnMovieManager::ms_pInstance, VN_SG_MOVIE_NODE_OBJECT_SIZE);
    // (VnWindowManagerBase "VWIB", VnWindowManager "VWIM", VnSgWindowNode "VWIN",
    //  VnDefWindowNodeBase "VWDB" and VnDefWindowNode "VWDN" register here)

    VnRegisterCameraHeaderDecoders();
}
