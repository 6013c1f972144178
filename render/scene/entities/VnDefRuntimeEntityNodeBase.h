// VnDefRuntimeEntityNodeBase: the entity definition base of meshes made at
// run time (grids, cubes, fountain strips). Its definitions are named
// "Runtime Entities" and carry the runtime-entity definition flag (bit 22,
// which also keeps them out of cube-environment windows). Its instances are
// VnSgRuntimeEntityNode: entity instances whose render walk treats a chain of
// sibling runtime entities as one batch in cube-environment windows.
#pragma once

#include <cstdint>

#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnSgEntityNode.h"

// The runtime-entity definition flag (m_uiRenderDefFlags bit 22).
inline constexpr uint32_t VN_RDF_RUNTIME_ENTITY = 1u << 22;

class VnDefRuntimeEntityNodeBase : public VnDefEntityNode
{
    VN_DECLARE_TYPE(VnDefRuntimeEntityNodeBase)

public:
    // "Runtime Entities", the runtime-entity flag and ext flag 0x200.
    VnDefRuntimeEntityNodeBase();

    // A new VnSgRuntimeEntityNode: level-of-detail bits and record, the common
    // set-up and transform, fog and scattering, bounds with the first
    // material-instance set when there is a mesh, and ResetLightStack from
    // definition bit 21. Colours and window switches are not copied.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
};

// An entity instance of a runtime-entity definition. It has no type of its
// own: it is a VnSgEntityNode that renders differently.
class VnSgRuntimeEntityNode : public VnSgEntityNode
{
public:
    VnSgRuntimeEntityNode() = default;

    // Nothing while being loaded. In a cube-environment window, when the
    // definition is a runtime entity: the first of a sibling chain renders the
    // siblings that follow it but not itself, the others render nothing.
    // Otherwise the plain scene-graph walk.
    void RenderSubtree(uint32_t uiMask) override;
};
