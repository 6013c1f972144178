// Save nodes: level designers place one under a scene node to have a
// checkpoint save that node ("Children": its own children too; "Siblings":
// the other children of its parent too). Only nodes with the serialise flag count.
#pragma once

#include <cstdint>

#include "core/object/VnDefNode.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"

class VnSgSaveNode;

class VnDefSaveNode : public VnDefInstanceOf<VnSgSaveNode, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefSaveNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

class VnSgSaveNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgSaveNode)

public:
    enum : uint32_t
    {
        SAVE_CHILDREN = 1u << 0,
        SAVE_SIBLINGS = 1u << 1,
    };
    // "Flags" with its two switches "Children" and "Siblings".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    uint32_t m_uiFlags = 0;
};
