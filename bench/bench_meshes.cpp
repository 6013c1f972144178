// Mesh drawing and loading: 1,000 entities of 1,000 triangles each drawn per
// frame through the mesh draw path (device-state cache, constant ranges,
// material binding), beside the same draws issued straight to the device; and
// decoding a binary node file holding the largest mesh 16-bit batches allow.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/object/VnTypeRecord.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "platform/application/VnApplication.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/mesh/VnMeshDraw.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/host/VnTestRecordingDevice.h"
#include "tools/VnMeshWriter.h"
#include "tools/VnVpcWriter.h"

// Compares the cost of drawing through the mesh objects with the cost of the bare device calls,
// then times the decoding of one large mesh file. Both draw benchmarks build a Scene, which points
// the process-wide mesh buffers and state cache at its own recording device and undoes that at the
// end, so two scenes must not be alive at once. They share its meshes and matrices, so the gap
// between their times is the overhead of the draw path. The decode benchmark needs no Scene: it
// starts the type registry, writes a file image in memory and decodes it once an iteration.
void VnRegisterCoreTypes();

namespace
{
constexpr uint32_t kEntities = 1000;
constexpr uint32_t kTriangles = 1000;
// Entities take the meshes in turn (e % kMeshes), so two consecutive draws name different meshes,
// and each mesh serves 100 of the 1,000 entities.
constexpr uint32_t kMeshes = 10;

// A strip-like triangle list: triangle i uses vertices i, i + 1, i + 2.
VnTNodeRef<VnResEntity> MakeMesh(VnNodeBase* pMaterial)
{
    VnTNodeRef<VnResEntity> mesh(new VnResEntity());
    // The last triangle, 999, uses vertices 999, 1000 and 1001, hence two vertices more than there
    // are triangles.
    mesh->SetVertexCount(kTriangles + 2);
    mesh->SetIndexCount(3 * kTriangles);
    mesh->AllocateStreams(VN_STREAM_POSITION, 1);
    mesh->AllocateStreams(VN_STREAM_NORMAL, 1);
    mesh->AllocateStreams(VN_STREAM_UV, 1);
    mesh->AllocateStreams(VN_STREAM_INDEX, 1);
    auto* pPositions = reinterpret_cast<float*>(mesh->GetStreamData(VN_STREAM_POSITION, 0));
    // Four floats a vertex. The integer division and remainder make a zigzag: vertices 0 to 3 lie
    // at (0,0), (0,1), (1,0) and (1,1).
    for (uint32_t v = 0; v < kTriangles + 2; ++v) {
        pPositions[4 * v] = static_cast<float>(v / 2);
        pPositions[4 * v + 1] = static_cast<float>(v % 2);
        pPositions[4 * v + 2] = 0.0f;
        pPositions[4 * v + 3] = 1.0f;
    }
    std::memset(mesh->GetStreamData(VN_STREAM_NORMAL, 0), 0, 16ull * (kTriangles + 2));
    auto* pIndices = reinterpret_cast<uint16_t*>(mesh->GetStreamData(VN_STREAM_INDEX, 0));
    for (uint32_t t = 0; t < kTriangles; ++t)
        for (uint32_t c = 0; c < 3; ++c) pIndices[3 * t + c] = static_cast<uint16_t>(t + c);
    VnMeshSection section;
    VnMeshBatch batch;
    batch.m_uiPrimitiveCount = kTriangles;
    // The highest index in use, not a count: 1,001 for 1,002 vertices. It must follow the index
    // loop above if that changes.
    batch.m_uiMaxIndex = kTriangles + 1;
    batch.m_Material = pMaterial;
    section.m_Batches.push_back(batch);
    mesh->m_Sections.push_back(std::move(section));
    mesh->OnInit();
    return mesh;
}

struct Scene
{
    Scene()
    {
        m_pDevice = VnTestMakeRecordingDevice(64, 64);
        // Set for the life of the scene, so both draw benchmarks are timed with recording off.
        m_pDevice->SetRecording(false);
        // The device is installed in the shared places before MakeMesh runs, and the caches are
        // emptied so that nothing from an earlier scene carries over.
        VnMeshBuffers::SetDevice(m_pDevice.get());
        VnDeviceStateCache::GetInstance().SetDevice(m_pDevice.get());
        VnDeviceStateCache::GetInstance().Clear();
        VnGetMeshDeviceCache().Reset();
        const VnGpuVertexElement aElements[] = {{0, 0, VnGpuDecl_Float3, 0, VnGpuDeclUsage_Position, 0}, VnGpuDeclEnd};
        m_pDevice->CreateVertexDeclaration(aElements, &m_pDecl);
        // Set once here because neither benchmark loop sets a declaration; the straight draws
        // depend on it.
        m_pDevice->SetVertexDeclaration(m_pDecl);
        m_Material = new VnNodeBase();
        for (uint32_t i = 0; i < kMeshes; ++i) m_Meshes.push_back(MakeMesh(m_Material));
        // Each entity has its own world matrix (vertex registers 5-8).
        m_afWorld.resize(16ull * kEntities);
        for (uint32_t e = 0; e < kEntities; ++e) {
            // Indices 0, 5, 10 and 15 are the diagonal, giving an identity matrix. Element 12 then
            // moves the entity along x, so entity 7 stands at x = 7.
            for (int i = 0; i < 16; ++i) m_afWorld[16 * e + i] = (i % 5 == 0) ? 1.0f : 0.0f;
            m_afWorld[16 * e + 12] = static_cast<float>(e);
        }
        m_Records.resize(kEntities);
        // Each record points into m_afWorld, so that vector must not be resized after this. The 5
        // and 4 are the first register and the register count, the same pair the straight draws
        // pass.
        for (uint32_t e = 0; e < kEntities; ++e) m_Records[e] = {5, 4, &m_afWorld[16 * e], nullptr};
    }
    ~Scene()
    {
        // Meshes and material go first, while the device is still alive and installed. The shared
        // pointers are cleared last, before the member destructors destroy the device.
        m_Meshes.clear();
        m_Material = nullptr;
        if (m_pDecl) m_pDecl->Release();
        VnGetMeshDeviceCache().Reset();
        VnDeviceStateCache::GetInstance().SetDevice(nullptr);
        VnDeviceStateCache::GetInstance().Clear();
        VnMeshBuffers::SetDevice(nullptr);
    }
    // Declared first and so destroyed last, after the other members.
    std::unique_ptr<VnGpuRecordingDevice> m_pDevice;
    VnGpuVertexDeclaration* m_pDecl = nullptr;
    VnNodeRef m_Material;
    std::vector<VnTNodeRef<VnResEntity>> m_Meshes;
    std::vector<float> m_afWorld;
    std::vector<VnMeshConstantRecord> m_Records;
};

void BM_DrawEntitiesThroughMeshes(benchmark::State& state)
{
    Scene scene;
    // One command serves every draw; the loop changes just its mesh and vertex constants, and the
    // other fields keep their initial values.
    VnMeshDrawCommand command;
    for (auto _ : state) {
        for (uint32_t e = 0; e < kEntities; ++e) {
            VnResEntity* pMesh = scene.m_Meshes[e % kMeshes];
            command.m_pMesh = pMesh;
            command.m_pVertexConstants = &scene.m_Records[e];
            benchmark::DoNotOptimize(pMesh->Draw(command));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntities);
    state.counters["entities"] = kEntities;
}
BENCHMARK(BM_DrawEntitiesThroughMeshes)->Unit(benchmark::kMicrosecond);

// The baseline: position stream, indices, world matrix and draw call, with no material, no normals
// or UVs and no check for values already set.
void BM_DrawEntitiesStraightToTheDevice(benchmark::State& state)
{
    Scene scene;
    VnGpuDevice* pDevice = scene.m_pDevice.get();
    for (auto _ : state) {
        for (uint32_t e = 0; e < kEntities; ++e) {
            const VnResEntity* pMesh = scene.m_Meshes[e % kMeshes];
            const VnMeshBuffer* pVertices = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0);
            pDevice->SetStreamSource(0, pVertices->GetVertexBuffer(), 0, pVertices->m_uiStride);
            pDevice->SetIndices(pMesh->GetBufferRecord(VN_STREAM_INDEX, 0)->GetIndexBuffer());
            pDevice->SetVertexShaderConstantF(5, &scene.m_afWorld[16 * e], 4);
            benchmark::DoNotOptimize(
                pDevice->DrawIndexedPrimitive(VnGpuPrim_TriangleList, 0, 0, kTriangles + 2, 0, kTriangles));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntities);
}
BENCHMARK(BM_DrawEntitiesStraightToTheDevice)->Unit(benchmark::kMicrosecond);

// A node file of one entity whose mesh holds 65,535 triangles over 65,536
// vertices: the most one 16-bit batch can draw.
void BM_DecodeLargestMeshFile(benchmark::State& state)
{
    std::unique_ptr<VnApplication> app;
    VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterRenderCoreTypes, VnRegisterRenderSceneTypes});
    {
        // This block ends the lives of the mesh, writer and bytes before the registry is torn down
        // below.
        VnMeshWriterMesh mesh;
        // 16-bit indices reach vertices 0 to 65,535, and the batch's triangle count is cast to 16
        // bits below: 65,535 is the largest that fits, while 65,536 would become 0.
        const uint32_t uiV = 65536, uiT = 65535;
        mesh.m_uiVertexCount = uiV;
        mesh.m_uiIndexCount = 3 * uiT;
        mesh.m_aPositions.assign(1, std::vector<float>(4ull * uiV, 0.0f));
        mesh.m_aNormals.assign(1, std::vector<float>(4ull * uiV, 0.0f));
        mesh.m_aUvs.assign(1, std::vector<float>(2ull * uiV, 0.0f));
        mesh.m_aIndices.assign(1, std::vector<uint16_t>(3ull * uiT));
        // The last triangle, 65,534, would need vertex 65,536; the remainder wraps it to 0, giving
        // 65534, 65535, 0.
        for (uint32_t t = 0; t < uiT; ++t)
            for (uint32_t c = 0; c < 3; ++c) mesh.m_aIndices[0][3 * t + c] = static_cast<uint16_t>((t + c) % uiV);
        VnMeshWriterSection section;
        VnMeshWriterBatch batch;
        batch.m_uiPrimitiveCount = static_cast<uint16_t>(uiT);
        batch.m_uiMaxIndex = 0xFFFF;
        section.m_aBatches.push_back(batch);
        mesh.m_aSections.push_back(section);
        VnVpcWriterChunk chunk;
        std::string error;
        VnMeshWriter::WriteMeshResource(mesh, chunk.m_aResource, error);
        VnMeshWriterEntity entity;
        entity.m_name = "Large";
        VnMeshWriter::WriteEntityHeader(entity, chunk.m_aHeaderImage);
        VnVpcWriter writer;
        writer.AddChunk(chunk);
        std::vector<uint8_t> bytes;
        // A failed build reports its error and skips the timing loop, but the clean-up after the
        // block still runs.
        if (!writer.Build(bytes, error)) {
            state.SkipWithError(error.c_str());
        } else {
            for (auto _ : state) {
                // A new file object each time, so that no iteration starts from an already decoded
                // one; its construction and destruction are part of the time.
                VnBinaryNodeFile file;
                benchmark::DoNotOptimize(file.Decode(bytes.data(), bytes.size(), "large.vpc", 288));
            }
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
            state.counters["triangles"] = uiT;
        }
    }
    app->GetUpdateList().Free();
    VnTestRegistryEnd(app.get());
}
BENCHMARK(BM_DecodeLargestMeshFile)->Unit(benchmark::kMillisecond);
} // namespace
