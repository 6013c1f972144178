// VnDefRuntimeEntityNode: the entity definition of meshes that code builds
// (editor gadgets, fountain strips, primitive batches). Code sets the counts,
// allocates the streams, writes them and has them packed into the mesh's
// interleaved vertex buffer.
#pragma once

#include <cstdint>

#include "render/scene/entities/VnDefRuntimeEntityNodeBase.h"

class VnDefRuntimeEntityNode : public VnDefRuntimeEntityNodeBase
{
    VN_DECLARE_TYPE(VnDefRuntimeEntityNode)

public:
    VnDefRuntimeEntityNode() = default;

    // Runs the mesh's own initialisation.
    int OnInit() override;

    virtual void SetVertexCount(uint32_t uiCount);
    virtual void SetIndexCount(uint32_t uiCount);
    // Each allocation sizes its streams by the counts set so far; 0 (logged)
    // when there is no mesh or no memory, the old streams then stay.
    virtual int AllocatePositionStreams(uint32_t uiCount);
    virtual int AllocateColourStreams(uint32_t uiCount);
    virtual int AllocateNormalStreams(uint32_t uiCount);
    virtual int AllocateUvStreams(uint32_t uiCount);
    virtual int AllocateIndexStreams(uint32_t uiCount);
    // Packs the streams into the mesh's interleaved buffer.
    virtual int BuildVertexBuffer(uint32_t uiFirstVertex, uint32_t uiVertexCount, uint32_t uiFirstIndex,
                                  uint32_t uiIndexCount);

private:
    int Allocate(uint32_t uiKind, uint32_t uiCount);
};
