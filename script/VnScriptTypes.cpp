/*
 * Registers the script node types and their manager under one library name, and does nothing when
 * that library's registration is refused.
 */
#include "script/VnScriptTypes.h"

#include "core/object/VnTypeRecord.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"

void VnRegisterScriptTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("script")) return;

    // The address of the instance pointer is passed on, not its present value.
    VnManagerBase** ppManager = &VnLuaScriptManager::ms_pInstance;
    VN_ADD_NODE_TYPE(VnDefLuaScriptNode, VnLuaDefinitionBase, "VSLD", ppManager, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnDefLuaLibraryScriptNode, VnDefLuaScriptNode, "VSLL", ppManager, VN_DEF_NODE_IMAGE_SIZE);
    VN_ADD_NODE_TYPE(VnSgLuaScriptNode, VnLuaInstanceBase, "VSLS", ppManager, VN_SG_NODE_OBJECT_SIZE);
    VN_ADD_MANAGER_TYPE(VnLuaScriptManager, VnManagerBase, "VSLM", ppManager, 0);
}
