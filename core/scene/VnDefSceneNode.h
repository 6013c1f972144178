// VnDefSceneNode: the authored form of a level's scene: its fog and
// atmospheric-scattering settings. Its instances are scene nodes that carry a
// copy of both records.
#pragma once

#include <cstdint>

#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnDefNode.h"
#include "core/scene/VnFogSettings.h"

// The stored image size kept in the type record.
constexpr uint32_t VN_DEF_SCENE_NODE_IMAGE_SIZE = 304;

class VnDefSceneNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefSceneNode)

public:
    VnDefSceneNode() = default;

    // Icon and the fog and scattering attributes
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // A scene instance with copies of the settings, not marked as changed
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    VnFogSettings m_fog;
    VnAtmosScatterSettings m_scatter;
};

// VnDefSceneHeader: the chunk-header form of a level's scene in binary node
// files. It creates its scene definition itself, copying both settings
// records; a new header holds the defaults of both.
class VnDefSceneHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefSceneHeader)

public:
    VnDefSceneHeader() = default;

    // A scene definition with the header's name, tag and settings,
    // linked last into its manager's definitions and attached to this header.
    // No flags are copied and OnLoaded is not called. Returns 1, or 0 when no
    // definition could be created.
    int CreateDefNode() override;

    VnFogSettings m_fog;
    VnAtmosScatterSettings m_scatter;
};

// Size of the scene header's image in binary node files.
constexpr uint32_t VN_DEF_SCENE_HEADER_IMAGE_SIZE = 208;
