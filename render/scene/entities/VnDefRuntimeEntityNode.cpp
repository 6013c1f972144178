/*
 * Passes the building of a mesh in code on to the VnResEntity the definition holds; no counts or
 * streams are kept here. The order matters: set the counts, allocate the streams, write them, then
 * call BuildVertexBuffer. Without a mesh the count setters do nothing and the calls with a result
 * return 0.
 */
#include "render/scene/entities/VnDefRuntimeEntityNode.h"

#include "core/log/VnLog.h"
#include "render/scene/mesh/VnResEntity.h"

int VnDefRuntimeEntityNode::OnInit()
{
    VnResEntity* pMesh = GetMesh();
    return pMesh ? pMesh->OnInit() : 0;
}

void VnDefRuntimeEntityNode::SetVertexCount(uint32_t uiCount)
{
    if (VnResEntity* pMesh = GetMesh()) pMesh->SetVertexCount(uiCount);
}

void VnDefRuntimeEntityNode::SetIndexCount(uint32_t uiCount)
{
    if (VnResEntity* pMesh = GetMesh()) pMesh->SetIndexCount(uiCount);
}

// The five public allocators differ only in the stream kind they pass here, so the missing-mesh
// check and its log line live in one place.
int VnDefRuntimeEntityNode::Allocate(uint32_t uiKind, uint32_t uiCount)
{
    VnResEntity* pMesh = GetMesh();
    if (!pMesh) {
        VnLog("Run-time entity \"%s\" has no mesh to allocate streams in", GetNameOrNoName());
        return 0;
    }
    return pMesh->AllocateStreams(uiKind, uiCount);
}

int VnDefRuntimeEntityNode::AllocatePositionStreams(uint32_t uiCount) { return Allocate(VN_STREAM_POSITION, uiCount); }

int VnDefRuntimeEntityNode::AllocateColourStreams(uint32_t uiCount) { return Allocate(VN_STREAM_COLOUR, uiCount); }

int VnDefRuntimeEntityNode::AllocateNormalStreams(uint32_t uiCount) { return Allocate(VN_STREAM_NORMAL, uiCount); }

int VnDefRuntimeEntityNode::AllocateUvStreams(uint32_t uiCount) { return Allocate(VN_STREAM_UV, uiCount); }

int VnDefRuntimeEntityNode::AllocateIndexStreams(uint32_t uiCount) { return Allocate(VN_STREAM_INDEX, uiCount); }

int VnDefRuntimeEntityNode::BuildVertexBuffer(uint32_t uiFirstVertex, uint32_t uiVertexCount, uint32_t uiFirstIndex,
                                              uint32_t uiIndexCount)
{
    VnResEntity* pMesh = GetMesh();
    // The ranges go to the mesh unchecked, and a missing mesh is not logged here as it is in
    // Allocate.
    return pMesh ? pMesh->InterleaveStreams(uiFirstVertex, uiVertexCount, uiFirstIndex, uiIndexCount) : 0;
}
