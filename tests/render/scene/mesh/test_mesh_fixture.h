// Meshes on the recording device: the device the mesh buffers are made on,
// a log capture, and small meshes whose stream bytes tell where they came from.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/object/VnNodeRef.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/render/scene/mesh/test_mesh_device.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestRecordingDevice.h"

// Stream counts in kind order: position, normal, colour, uv, index, blend index, blend weight.
struct VnTestMeshShape
{
    uint32_t m_auiCounts[VN_STREAM_KIND_COUNT];
    uint32_t m_uiVertices;
    uint32_t m_uiIndices;
};

class VnMeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pDevice = VnTestMakeRecordingDevice(8, 8);
        ASSERT_TRUE(m_pDevice);
        VnTestUseMeshDevice(m_pDevice.get());
    }
    void TearDown() override
    {
        m_Meshes.clear();
        VnTestUseMeshDevice(nullptr);
        m_pDevice.reset();
    }

    // Float f of vertex v of stream s of a kind: kind * 1000 + s * 100 + v + f / 10.
    static float Value(uint32_t uiKind, uint32_t uiStream, uint32_t uiVertex, uint32_t uiFloat)
    {
        return static_cast<float>(uiKind * 1000 + uiStream * 100 + uiVertex) + static_cast<float>(uiFloat) / 10.0f;
    }
    // Colour and blend words: 0xKKSSVV00 (kind, stream, vertex).
    static uint32_t Word(uint32_t uiKind, uint32_t uiStream, uint32_t uiVertex)
    {
        return (uiKind << 24) | (uiStream << 16) | ((uiVertex & 0xFF) << 8);
    }

    // A mesh of the shape with its streams filled; indices 0, 1, 2, 0, 1, 2, ...
    // cut to the vertex count, one section with one triangle batch over all indices.
    VnResEntity* MakeMesh(const VnTestMeshShape& rShape, uint32_t uiMeshFlags = 0, uint32_t uiBufferFlags = 0)
    {
        VnTNodeRef<VnResEntity> mesh(new VnResEntity());
        mesh->SetName("TestMesh");
        mesh->SetVertexCount(rShape.m_uiVertices);
        mesh->SetIndexCount(rShape.m_uiIndices);
        mesh->m_uiMeshFlags = uiMeshFlags;
        mesh->m_uiBufferFlags = uiBufferFlags;
        for (uint32_t k = 0; k < VN_STREAM_KIND_COUNT; ++k) {
            EXPECT_EQ(mesh->AllocateStreams(k, rShape.m_auiCounts[k]), 1);
            for (uint32_t s = 0; s < rShape.m_auiCounts[k]; ++s) FillStream(*mesh, k, s);
        }
        if (rShape.m_uiIndices) {
            VnMeshSection section;
            VnMeshBatch batch;
            batch.m_uiPrimitiveKind = VN_PRIM_TRIANGLES;
            batch.m_uiPrimitiveCount = static_cast<uint16_t>(rShape.m_uiIndices / 3);
            batch.m_uiMaxIndex = static_cast<uint16_t>(rShape.m_uiVertices ? std::min(rShape.m_uiVertices, 3u) - 1 : 0);
            section.m_Batches.push_back(batch);
            mesh->m_Sections.push_back(std::move(section));
        }
        m_Meshes.push_back(mesh);
        return mesh.Get();
    }
    // Writes the stream's pattern (after the source changed, call again with another base).
    static void FillStream(VnResEntity& rMesh, uint32_t uiKind, uint32_t uiStream, float fAdd = 0.0f)
    {
        uint8_t* p = rMesh.GetStreamData(uiKind, uiStream);
        if (uiKind == VN_STREAM_INDEX) {
            for (uint32_t i = 0; i < rMesh.GetIndexCount(); ++i) {
                const uint16_t ui =
                    static_cast<uint16_t>(rMesh.GetVertexCount() ? (i % 3) % rMesh.GetVertexCount() : 0);
                std::memcpy(p + 2 * i, &ui, 2);
            }
            return;
        }
        for (uint32_t v = 0; v < rMesh.GetVertexCount(); ++v) {
            if (uiKind == VN_STREAM_COLOUR) {
                const uint32_t ui = Word(uiKind, uiStream, v);
                std::memcpy(p + 4 * v, &ui, 4);
            } else if (uiKind == VN_STREAM_BLEND_INDEX) {
                std::memset(p + 4 * v, 0, 4); // bone slot 0
            } else {
                const uint32_t uiFloats = VN_STREAM_ELEMENT_SIZE[uiKind] / 4;
                for (uint32_t f = 0; f < uiFloats; ++f) {
                    const float fValue = Value(uiKind, uiStream, v, f) + fAdd;
                    std::memcpy(p + 4 * (uiFloats * v + f), &fValue, 4);
                }
            }
        }
    }
    static float FloatAt(const VnGpuBuffer* pBuffer, size_t uiOffset)
    {
        float f;
        std::memcpy(&f, pBuffer->Bytes().data() + uiOffset, 4);
        return f;
    }
    static uint32_t WordAt(const VnGpuBuffer* pBuffer, size_t uiOffset)
    {
        uint32_t ui;
        std::memcpy(&ui, pBuffer->Bytes().data() + uiOffset, 4);
        return ui;
    }

    std::unique_ptr<VnGpuRecordingDevice> m_pDevice;
    std::vector<VnTNodeRef<VnResEntity>> m_Meshes;
};
