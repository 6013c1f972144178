// VnSgManager: the manager of the plain definition and instance node types
// (VnDefNode, VnSgNode) and of the chunk header base. It adds every node at the
// front of its lists, also through the "last" variants.
#pragma once

#include "core/object/VnManagerBase.h"

class VnSgManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnSgManager)

public:
    VnSgManager();

    // Icons "Icons/VnSgNode.bmp" and category "Core" of its type record
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // slots 79-81 add at the front, as slots 76-78 do
    int AddDefNodeLast(VnNodeBase* pNode) override;
    int AddSgNodeLast(VnNodeBase* pNode) override;
    int AddNodeLast(VnNodeBase* pNode) override;

    // The manager variable of the registry (the singleton while the registry is instantiated).
    inline static VnManagerBase* ms_pInstance = nullptr;
};
