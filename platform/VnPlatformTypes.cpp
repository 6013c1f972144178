/*
 * Registers the platform library's manager and node classes with the type system, each under a
 * four-character id. BeginLibraryRegistration decides whether anything happens: when it answers
 * false, nothing is added. Base classes of this library are added before the classes that name
 * them as a base, and managers before the node classes they own, so a new entry belongs below
 * both.
 */
#include "platform/VnPlatformTypes.h"

#include "core/object/VnManagerBase.h"
#include "core/object/VnTypeRecord.h"
#include "platform/application/VnClockManager.h"
#include "platform/capture/VnImageCaptureManager.h"
#include "platform/capture/VnSaveDataManager.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManager.h"
#include "platform/files/VnPackFileManager.h"
#include "platform/input/VnInputManager.h"
#include "platform/records/VnProjectManager.h"
#include "platform/records/VnWorkspaceManager.h"
#include "platform/threads/VnThreadManager.h"

void VnRegisterPlatformTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("platform")) return;

    // The address of the instance pointer is passed, not its value, so the manager need not exist
    // yet.
    VN_ADD_MANAGER_TYPE(VnWorkspaceManager, VnManagerBase, "VWSM", &VnWorkspaceManager::ms_pInstance, 0);
    // By the record tag form, a definition of this class is written "D-VWSM-VMWD"; changing either
    // id would leave saved records unmatched.
    VN_ADD_NODE_TYPE(VnDefWorkspaceNode, VnDefNode, "VMWD", &VnWorkspaceManager::ms_pInstance,
                     VN_DEF_WORKSPACE_NODE_IMAGE_SIZE);
    VN_ADD_MANAGER_TYPE(VnProjectManager, VnManagerBase, "VPRM", &VnProjectManager::ms_pInstance, 0);
    VN_ADD_NODE_TYPE(VnDefProjectNode, VnDefNode, "VMPD", &VnProjectManager::ms_pInstance,
                     VN_DEF_PROJECT_NODE_IMAGE_SIZE);
    VN_ADD_MANAGER_TYPE(VnClockManager, VnManagerBase, "VCLM", &VnClockManager::ms_pInstance, 0);
    VN_ADD_MANAGER_TYPE(VnThreadManager, VnManagerBase, "VMTM", &VnThreadManager::ms_pInstance, 0);
    VN_ADD_MANAGER_TYPE(VnPackFileManager, VnManagerBase, "VPFM", &VnPackFileManager::ms_pInstance, 0);
    // Abstract entries name no owning manager and give an image size of 0; they serve as bases for
    // the entries that follow.
    VN_ADD_ABSTRACT_NODE_TYPE(VnFileManagerBase, VnManagerBase, "VFMB", nullptr, 0);
    VN_ADD_MANAGER_TYPE(VnFileManager, VnFileManagerBase, "VFIM", &VnFileManager::ms_pInstance, 0);
    VN_ADD_ABSTRACT_NODE_TYPE(VnDefAsyncFileHandle, VnDefNode, "VMFH", nullptr, 0);
    VN_ADD_NODE_TYPE(VnDefFileNode, VnDefNode, "VMDF", &VnFileManager::ms_pInstance, VN_DEF_FILE_NODE_IMAGE_SIZE);
    VN_ADD_ABSTRACT_NODE_TYPE(VnInputManagerBase, VnManagerBase, "VIPB", nullptr, 0);
    VN_ADD_MANAGER_TYPE(VnInputManager, VnInputManagerBase, "VIPM", &VnInputManager::ms_pInstance, 0);
    VN_ADD_ABSTRACT_NODE_TYPE(VnImageCaptureManagerBase, VnManagerBase, "VCMB", nullptr, 0);
    VN_ADD_MANAGER_TYPE(VnImageCaptureManager, VnImageCaptureManagerBase, "VCMM", &VnImageCaptureManager::ms_pInstance,
                        0);
    VN_ADD_ABSTRACT_NODE_TYPE(VnSaveDataManagerBase, VnManagerBase, "VSDB", nullptr, 0);
    VN_ADD_MANAGER_TYPE(VnSaveDataManager, VnSaveDataManagerBase, "VSDM", &VnSaveDataManager::ms_pInstance, 0);
}
