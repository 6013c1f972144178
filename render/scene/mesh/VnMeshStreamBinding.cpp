/*
 * Translates mesh stream kinds into binding kinds and records what a binding shares with its
 * derived classes. The constructor expects a binding kind already translated, since it looks up
 * the element size with it directly.
 */
#include "render/scene/mesh/VnMeshStreamBinding.h"

#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnResEntity.h"

uint32_t VnBindingKindOfStream(uint32_t uiStreamKind)
{
    switch (uiStreamKind) {
    case VN_STREAM_INDEX:
        return VN_BINDING_INDEX;
    case VN_STREAM_BLEND_INDEX:
        return VN_BINDING_BLEND_INDEX;
    case VN_STREAM_BLEND_WEIGHT:
        return VN_BINDING_BLEND_WEIGHT;
    default:
        return uiStreamKind; // positions, normals, colours and coordinates share their numbers
    }
}

VnMeshStreamBinding::VnMeshStreamBinding(uint32_t uiKind, VnResEntity* pMesh, uint32_t uiCount)
    : m_pMesh(pMesh), m_bMultiple(uiCount != 1), m_uiCount(uiCount), m_uiKind(uiKind),
      m_uiElementSize(uiKind < VN_BINDING_KIND_COUNT ? VN_BINDING_ELEMENT_SIZE[uiKind] : 0)
{
    // Both are copies taken now, so later changes to the mesh do not reach them.
    if (pMesh) {
        m_uiMeshWord = pMesh->m_uiMeshFlags;
        m_uiVertexCount = pMesh->GetVertexCount();
    }
}

VnMeshStreamBinding::~VnMeshStreamBinding() = default;
