// A quad mesh for the pixel tests: four vertices of one colour, two triangles
// (0 1 2, 0 2 3) in one section whose one batch draws with the material. The
// caller sets bounds where it needs them and initialises the mesh.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/object/VnNodeRef.h"
#include "render/scene/mesh/VnResEntity.h"

inline void VnTestQuadMesh(VnTNodeRef<VnResEntity>& rMesh, const float (&afPositions)[16], uint32_t uiColour,
                           VnNodeBase* pMaterial)
{
    rMesh = new VnResEntity();
    rMesh->SetVertexCount(4);
    rMesh->SetIndexCount(6);
    ASSERT_EQ(rMesh->AllocateStreams(VN_STREAM_POSITION, 1), 1);
    ASSERT_EQ(rMesh->AllocateStreams(VN_STREAM_COLOUR, 1), 1);
    ASSERT_EQ(rMesh->AllocateStreams(VN_STREAM_INDEX, 1), 1);
    std::memcpy(rMesh->GetStreamData(VN_STREAM_POSITION, 0), afPositions, sizeof(afPositions));
    const uint32_t auiColours[4] = {uiColour, uiColour, uiColour, uiColour};
    std::memcpy(rMesh->GetStreamData(VN_STREAM_COLOUR, 0), auiColours, sizeof(auiColours));
    const uint16_t auiIndices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(rMesh->GetStreamData(VN_STREAM_INDEX, 0), auiIndices, sizeof(auiIndices));
    VnMeshSection section;
    VnMeshBatch batch;
    batch.m_uiPrimitiveCount = 2;
    batch.m_uiMaxIndex = 3;
    batch.m_Material = pMaterial;
    section.m_Batches.push_back(batch);
    rMesh->m_Sections.push_back(std::move(section));
}
