// Parts of the small meshes the scene tests make by hand, and a whole quad with
// its program for the pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/object/VnNodeRef.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/support/host/VnTestGL.h"
#include "tests/support/host/VnTestShaderTexts.h"

// A batch of uiTriangles triangles over the vertices 0 to uiMaxIndex, drawn with the material.
inline VnMeshBatch VnTestBatch(uint16_t uiTriangles, uint16_t uiMaxIndex, VnNodeBase* pMaterial)
{
    VnMeshBatch batch;
    batch.m_uiPrimitiveCount = uiTriangles;
    batch.m_uiMaxIndex = uiMaxIndex;
    batch.m_Material = pMaterial;
    return batch;
}

// A section of that one batch, after the mesh's other sections.
inline void VnTestAddSection(VnResEntity& rMesh, uint16_t uiTriangles, uint16_t uiMaxIndex, VnNodeBase* pMaterial)
{
    VnMeshSection section;
    section.m_Batches.push_back(VnTestBatch(uiTriangles, uiMaxIndex, pMaterial));
    rMesh.m_Sections.push_back(std::move(section));
}

// The indices 0 1 2: the one triangle of a mesh of three indices.
inline void VnTestOneTriangle(VnResEntity& rMesh)
{
    const uint16_t auiIndices[3] = {0, 1, 2};
    std::memcpy(rMesh.GetStreamData(VN_STREAM_INDEX, 0), auiIndices, sizeof(auiIndices));
}

// A quad of four vertices of one colour, two triangles (0 1 2, 0 2 3) in one
// section drawn with the material. The caller sets bounds where it needs them
// and initialises the mesh.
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
    VnTestAddSection(*rMesh, 2, 3, pMaterial);
}

// The quad's program bound with its vertex layout (position, then the colour
// word at byte 16) over a cleared float target of the given size: the shader
// text is the renderer's constant header followed by pcBody. What it makes goes
// to rOwned; rpTarget is the target's surface.
inline ::testing::AssertionResult VnTestBindQuadProgram(VnGpuDevice& rDevice, const char* pcBody, uint32_t uiWidth,
                                                        uint32_t uiHeight, std::vector<VnGpuResource*>& rOwned,
                                                        VnGpuSurface*& rpTarget)
{
    std::string sText = VnShaderTest::kHeader;
    sText += pcBody;
    const VnGpuVertexElement aDecl[] = {{0, 0, VnGpuDecl_Float3, 0, VnGpuDeclUsage_Position, 0},
                                        {0, 16, VnGpuDecl_D3DColor, 0, VnGpuDeclUsage_Color, 0},
                                        VnGpuDeclEnd};
    ::testing::AssertionResult bound =
        VnTestBindShadersAndFloatTarget(rDevice, sText, aDecl, uiWidth, uiHeight, rOwned, rpTarget);
    if (!bound) return bound;
    if (rDevice.Clear(0, nullptr, 1, 0, 1.0f, 0) != VnGpu_OK) return ::testing::AssertionFailure() << "Clear";
    return bound;
}
