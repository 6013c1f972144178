// Folders: plain transform groups that organise authored trees. They add
// nothing to transform nodes but their own class ids and editor icon.
// VnFolderManager owns both folder node types.
#pragma once

#include <cstdint>

#include "core/object/VnManagerBase.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

// The stored size kept in the manager's type record.
constexpr uint32_t VN_FOLDER_MANAGER_OBJECT_SIZE = 192;

class VnFolderManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnFolderManager)

public:
    VnFolderManager() = default;

    // Icon and category
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    // The manager variable of the registry (the singleton while the registry is instantiated).
    inline static VnManagerBase* ms_pInstance = nullptr;
};

class VnSgFolderNode;

class VnDefFolderNode : public VnDefInstanceOf<VnSgFolderNode, VnDefTransformNode>
{
    VN_DECLARE_TYPE(VnDefFolderNode)

public:
    // Icon
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

class VnSgFolderNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgFolderNode)

public:
    // Icon
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};
