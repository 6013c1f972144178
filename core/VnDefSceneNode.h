// VnDefSceneNode: the authored form of a level's scene: its fog and
// atmospheric-scattering settings. Its instances are scene nodes that carry a
// copy of both records.
#pragma once

#include <cstdint>

#include "core/VnDefNode.h"
#include "core/VnFogSettings.h"

class VnDefSceneNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefSceneNode)

public:
    VnDefSceneNode() = default;

    // slot 2: icon and the fog and scattering attributes
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // slot 74: a scene instance with copies of the settings, not marked as changed
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    VnFogSettings m_fog;
    VnAtmosScatterSettings m_scatter;
};
