/*
 * Keeps a growing pool of quad meshes that particles are written into, each with a definition, a
 * scene instance and two records of what its buffers already hold. These sit in four parallel
 * arrays under one index. A fill pass starts with HideAll and GrowTo; each batch then goes through
 * GetStreams, optionally LockVertices and UnlockVertices, and last FinishBatch, which sets its
 * bounds and counts and shows it. The material must be set before the pool grows. The normal and
 * tile records let a writer skip data that has not changed.
 */
#include "particles/buffered/VnVParticleBufferedEntityBatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "core/log/VnLog.h"
#include "core/maths/VnAabb.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNode.h"
#include "host/gpu/VnGpuResource.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/scene/entities/VnDefRuntimeEntityNode.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnResEntity.h"

namespace VnVParticleBatchArea
{
// Render definition flags of a batch: bits 0, 3, 4, 13, 22 and 24 on, 1, 2 and 5 to 8 off.
constexpr uint32_t kDefFlagsOn = (1u << 0) | (1u << 3) | (1u << 4) | (1u << 13) | (1u << 22) | (1u << 24);
constexpr uint32_t kDefFlagsOff = (1u << 1) | (1u << 2) | (0xFu << 5);
constexpr uint32_t kLitBaseFlag = 1u << 25;
constexpr uint32_t kPreLitBaseFlag = 1u << 26;
// Works the other way round: a set bit means PLS lighting is off. It is bit 24 of kDefFlagsOn too,
// so a new definition starts with it off.
constexpr uint32_t kPlsDefFlag = 1u << 24;
// Same bit number as kLitBaseFlag but in another word: this one belongs to the instance's render
// flags, that one to the base flags.
constexpr uint32_t kPlsInstanceFlag = 1u << 25;
constexpr uint32_t kInstanceBaseBit3 = 1u << 3;
// Batch names carry a number of their own: a node's address does not fit
// eight hexadecimal digits on this build and could repeat.
uint32_t s_uiNextBatchId = 1;

// The highest texture-coordinate set the material's layers read (bits 12-15 of a layer's word).
uint32_t HighestUvSet(VnNodeBase* pMaterial)
{
    // A null material, or one of another type, counts as reading set 0.
    auto* pDef = VnNodeAs<VnDefMaterialNode>(pMaterial);
    if (!pDef) return 0;
    uint32_t uiHighest = 0;
    for (uint32_t i = 0; i < pDef->GetLayerCount(); ++i)
        uiHighest = std::max(uiHighest, (pDef->GetLayer(i).m_uiState >> 12) & 0xFu);
    return uiHighest;
}
} // namespace VnVParticleBatchArea

VnVParticleBufferedEntityBatch::VnVParticleBufferedEntityBatch() = default;

VnVParticleBufferedEntityBatch::~VnVParticleBufferedEntityBatch() { Release(); }

// Builds one definition with its streams at full batch size and fills in what stays constant. An
// empty reference comes back without a material, without a mesh or when a stream cannot be
// allocated.
VnTNodeRef<VnDefRuntimeEntityNode> VnVParticleBufferedEntityBatch::CreateBatchEntity()
{
    using namespace VnVParticleBatchArea;
    if (!m_pMaterial) return {};
    VnTNodeRef<VnDefRuntimeEntityNode> definition;
    if (VnEntityManager* pEntities = VnEntityManager::GetInstance()) definition = pEntities->CreateGeneratedMesh(1, 1);
    if (!definition) {
        // Fallback when the entity manager is absent or gives nothing: a plain definition with its
        // own mesh, marked dynamic by hand.
        definition = new VnDefRuntimeEntityNode();
        VnTNodeRef<VnResEntity> resource(new VnResEntity());
        resource->m_uiMeshFlags |= VN_MESH_DYNAMIC;
        definition->SetResource(resource);
    }
    VnResEntity* pMesh = definition->GetMesh();
    if (!pMesh) return {};
    definition->SetName("VnVParticleBufferedEntityBatch::CreateBatchEntity");
    definition->m_uiRenderDefFlags = (definition->m_uiRenderDefFlags | kDefFlagsOn) & ~kDefFlagsOff;
    definition->ClearBaseFlagBits(kPreLitBaseFlag);
    definition->SetExtFlagBits(0x1000u);
    pMesh->SetExtFlagBits(0x1000u);
    // Batches made later take the current mode here; SetFacingQuads changes the ones already in
    // the pool.
    if (m_bFacingQuads) pMesh->m_uiMeshFlags |= VN_MESH_FACING_QUADS;
    definition->SetVertexCount(VN_VPARTICLE_BATCH_VERTICES);
    definition->SetIndexCount(VN_VPARTICLE_BATCH_INDICES);
    // Sets count from 0, so a highest set h needs h + 1 streams; the last one on top is where
    // BoxOfWritten finds the corner offsets of facing quads. With h = 1 there are three: 0 and 1
    // for the layers, 2 for the corners.
    const uint32_t uiUvSets = HighestUvSet(m_pMaterial) + 2;
    if (!definition->AllocatePositionStreams(1) || !definition->AllocateNormalStreams(2) ||
        !definition->AllocateColourStreams(1) || !definition->AllocateUvStreams(uiUvSets) ||
        !definition->AllocateIndexStreams(1))
        return {};
    // Indices (b, b+3, b+1), (b, b+2, b+3) per quad and the constant second
    // normal never change: written once here.
    auto* pIndices = reinterpret_cast<uint16_t*>(pMesh->GetStreamData(VN_STREAM_INDEX, 0));
    // Quad i owns vertices 4i to 4i + 3 and indices 6i to 6i + 5. Quad 2 gets (8, 11, 9) and (8,
    // 10, 11) at indices 12 to 17.
    for (uint32_t i = 0; i < VN_VPARTICLE_BATCH_PARTICLES; ++i)
        VnVParticleQuadIndices(pIndices + 6 * i, static_cast<uint16_t>(4 * i));
    auto* pSecond = reinterpret_cast<VnVector4*>(pMesh->GetStreamData(VN_STREAM_NORMAL, 1));
    for (uint32_t i = 0; i < VN_VPARTICLE_BATCH_VERTICES; ++i) pSecond[i] = VnVector4(1.0f, 0.0f, 0.0f, 1.0f);
    // Exactly one section with one batch: FinishBatch writes into element 0 of both. The counts
    // below cover a full batch, and FinishBatch cuts them to the quads written.
    pMesh->m_Sections.assign(1, VnMeshSection());
    VnMeshBatch batch;
    batch.m_uiPrimitiveKind = VN_PRIM_TRIANGLES;
    batch.m_uiMaxIndex = VN_VPARTICLE_BATCH_VERTICES - 1;
    batch.m_uiPrimitiveCount = VN_VPARTICLE_BATCH_INDICES / 3;
    batch.m_Material = m_pMaterial;
    pMesh->m_Sections[0].m_Batches.push_back(std::move(batch));
    // Without a device the buffers are not made; the streams still take writes.
    definition->OnInit();
    return definition;
}

// Adds one entry to all four arrays, or to none: each failure returns before the first of them is
// touched.
bool VnVParticleBufferedEntityBatch::AddBatchEntity()
{
    using namespace VnVParticleBatchArea;
    VnTNodeRef<VnDefRuntimeEntityNode> definition = CreateBatchEntity();
    if (!definition) return false;
    char acName[64];
    // The first number runs on across all pools, the second is the index in this one.
    std::snprintf(acName, sizeof(acName), "BatchEnt_%08x_%u_", s_uiNextBatchId++, GetCount());
    definition->SetName(acName);
    VnTNodeRef<VnSgNode> instance;
    definition->CreateInstance(instance, 0, acName, m_pParent, 0);
    auto* pEntity = VnNodeAs<VnSgEntityNode>(instance.Get());
    if (!pEntity) return false;
    pEntity->SetBaseFlagBits(kInstanceBaseBit3);
    // The definition's switches in the instance's own bits (the window kinds it
    // is drawn in among them: or-ing the definition's word in drew it nowhere).
    definition->ApplyInstanceRenderFlags(*pEntity);
    // Starts undrawn, since its streams hold no particles yet; FinishBatch sets both bits.
    pEntity->ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER);
    // Starts without the parent's transform. SetSystemSpace and the lighting and colour switches
    // reach just the batches present when they are called, so call them again after growing.
    pEntity->ClearInheritTransform(1);
    // The four arrays must grow together, because one index is used for all of them.
    m_Definitions.emplace_back(definition);
    m_Instances.emplace_back(pEntity);
    m_Normals.emplace_back();
    m_Tiles.emplace_back();
    return true;
}

// Never shrinks the pool. It gives up at the first batch that cannot be made, so check GetCount
// afterwards instead of counting on n.
void VnVParticleBufferedEntityBatch::GrowTo(uint32_t n)
{
    while (GetCount() < n)
        if (!AddBatchEntity()) return;
}

// Existing batches take the new material at their next FinishBatch. Their number of UV streams
// stays as it was when they were made.
void VnVParticleBufferedEntityBatch::SetMaterial(VnNodeBase* pMaterial) { m_pMaterial = pMaterial; }

// Moves the present instances; later batches are created under the stored parent. A null parent
// just unlinks them.
void VnVParticleBufferedEntityBatch::SetParent(VnSgNode* pParent)
{
    if (pParent == m_pParent) return;
    for (auto& instance : m_Instances) {
        instance->Unlink(0, 0);
        if (pParent) pParent->AddChild(instance.Get());
    }
    m_pParent = pParent;
}

// Starts a new fill pass. The count has to go back to zero because FinishBatch adds one per call;
// the enabled bit is left alone.
void VnVParticleBufferedEntityBatch::HideAll()
{
    m_uiVisibleCount = 0;
    for (auto& instance : m_Instances) instance->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
}

// Leaves the active-render bit as it is, so a batch hidden by HideAll keeps that bit clear.
void VnVParticleBufferedEntityBatch::EnableAll()
{
    for (auto& instance : m_Instances) instance->SetBaseFlagBits(VN_BF_ENABLED);
}

void VnVParticleBufferedEntityBatch::SetLit(uint32_t uiOn)
{
    using namespace VnVParticleBatchArea;
    for (size_t i = 0; i < m_Instances.size(); ++i) {
        if (uiOn) {
            m_Definitions[i]->SetBaseFlagBits(kLitBaseFlag);
            m_Instances[i]->SetBaseFlagBits(kLitBaseFlag);
        } else {
            m_Definitions[i]->ClearBaseFlagBits(kLitBaseFlag);
            m_Instances[i]->ClearBaseFlagBits(kLitBaseFlag);
        }
    }
}

// Turning PLS on clears the bits and turning it off sets them, the reverse of SetLit.
void VnVParticleBufferedEntityBatch::SetPLSLit(uint32_t uiOn)
{
    using namespace VnVParticleBatchArea;
    for (size_t i = 0; i < m_Instances.size(); ++i) {
        if (uiOn) {
            m_Definitions[i]->m_uiRenderDefFlags &= ~kPlsDefFlag;
            m_Instances[i]->m_uiRenderFlags &= ~kPlsInstanceFlag;
        } else {
            m_Definitions[i]->m_uiRenderDefFlags |= kPlsDefFlag;
            m_Instances[i]->m_uiRenderFlags |= kPlsInstanceFlag;
        }
    }
}

void VnVParticleBufferedEntityBatch::SetBloom(uint32_t uiOn)
{
    for (size_t i = 0; i < m_Instances.size(); ++i)
        m_Definitions[i]->m_Colours.EnableBloom = m_Instances[i]->m_Colours.EnableBloom = uiOn;
}

void VnVParticleBufferedEntityBatch::SetGlow(uint32_t uiOn)
{
    for (size_t i = 0; i < m_Instances.size(); ++i)
        m_Definitions[i]->m_Colours.EnableGlow = m_Instances[i]->m_Colours.EnableGlow = uiOn;
}

void VnVParticleBufferedEntityBatch::SetAccumulate(uint32_t uiOn)
{
    for (size_t i = 0; i < m_Instances.size(); ++i)
        m_Definitions[i]->m_Colours.EnableAccumulate = m_Instances[i]->m_Colours.EnableAccumulate = uiOn;
}

// Acts on just those instances whose state differs from the one asked for, so repeated calls
// change nothing.
void VnVParticleBufferedEntityBatch::SetSystemSpace(uint32_t uiOn)
{
    for (auto& instance : m_Instances) {
        if (uiOn != 0 && !instance->IsInheriting()) {
            instance->SetInheritTransform(1);
        } else if (uiOn == 0 && instance->IsInheriting()) {
            instance->ClearInheritTransform(1);
        }
    }
}

// Instances are cleaned up and unlinked while their definitions are still held; the definitions go
// after them. The pool can be grown again afterwards.
void VnVParticleBufferedEntityBatch::Release()
{
    for (auto& instance : m_Instances)
        if (instance) {
            instance->Cleanup();
            instance->Unlink(0, 0);
        }
    // The entity manager lists every batch definition; a released pool leaves no trace there.
    VnEntityManager* pEntities = VnEntityManager::GetInstance();
    for (auto& definition : m_Definitions)
        if (pEntities && definition) pEntities->RemoveDefNode(definition.Get());
    m_Instances.clear();
    m_Definitions.clear();
    // The records hold raw buffer and stream pointers for comparison and must go with the meshes
    // they describe.
    m_Normals.clear();
    m_Tiles.clear();
}

bool VnVParticleBufferedEntityBatch::GetStreams(uint32_t i, VnVParticleBatchStreams& out) const
{
    if (i >= m_Definitions.size()) return false;
    VnResEntity* pMesh = m_Definitions[i]->GetMesh();
    if (!pMesh) return false;
    out.pPositions = reinterpret_cast<VnVector4*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0));
    out.pNormals = reinterpret_cast<VnVector4*>(pMesh->GetStreamData(VN_STREAM_NORMAL, 0));
    out.pColours = reinterpret_cast<uint32_t*>(pMesh->GetStreamData(VN_STREAM_COLOUR, 0));
    // At most eight sets are handed out. A mesh with nine reports eight here, and LockVertices
    // then refuses it because the counts differ.
    out.uiUvCount = std::min<uint32_t>(pMesh->GetUvStreamCount(), 8);
    for (uint32_t k = 0; k < out.uiUvCount; ++k)
        out.apUvs[k] = reinterpret_cast<float*>(pMesh->GetStreamData(VN_STREAM_UV, k));
    return out.pPositions && out.pNormals && out.pColours && out.uiUvCount > 0;
}

// Computes the box from the processor-side streams, for writers that did not track one. With n = 0
// or no streams the result is the empty box.
void VnVParticleBufferedEntityBatch::BoxOfWritten(uint32_t i, uint32_t n, VnVector4& vMin, VnVector4& vMax) const
{
    __m128 vLo = _mm_set1_ps(VN_AABB_EMPTY_MIN);
    __m128 vHi = _mm_set1_ps(VN_AABB_EMPTY_MAX);
    VnVParticleBatchStreams streams;
    if (n && GetStreams(i, streams)) {
        // Facing quads stand at their centres and open by at most |x| + |y| of
        // their corner offsets; oriented quads are written at their corners.
        const uint32_t uiStep = m_bFacingQuads ? 4 : 1;
        // The four vertices of a facing quad share one centre, so reading the first is enough.
        for (uint32_t v = 0; v < 4 * n; v += uiStep) {
            const __m128 vPos = _mm_loadu_ps(&streams.pPositions[v].x);
            vLo = _mm_min_ps(vPos, vLo);
            vHi = _mm_max_ps(vPos, vHi);
        }
        if (m_bFacingQuads) {
            // A quad's four offsets are eight floats in a row: two at a time.
            const __m128 vAbs = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
            __m128 vReach = _mm_setzero_ps();
            // Corner offsets are in the last UV set, as x, y pairs.
            const float* pCorners = streams.apUvs[streams.uiUvCount - 1];
            for (uint32_t q = 0; q < n; ++q) {
                vReach = _mm_max_ps(vReach, _mm_and_ps(_mm_loadu_ps(pCorners + 8 * q), vAbs));
                vReach = _mm_max_ps(vReach, _mm_and_ps(_mm_loadu_ps(pCorners + 8 * q + 4), vAbs));
            }
            // Largest |x| and |y| over the corners: their sum bounds each offset's length.
            alignas(16) float afReach[4];
            _mm_store_ps(afReach, vReach);
            // Lanes 0 and 2 hold x, 1 and 3 hold y. Corners at (±3, ±4) give 3 + 4 = 7, more than
            // their true length of 5, so the box holds however the quad turns to the camera.
            const float fReach = std::max(afReach[0], afReach[2]) + std::max(afReach[1], afReach[3]);
            vLo = _mm_sub_ps(vLo, _mm_set1_ps(fReach));
            vHi = _mm_add_ps(vHi, _mm_set1_ps(fReach));
        }
    }
    alignas(16) float afLo[4], afHi[4];
    _mm_store_ps(afLo, vLo);
    _mm_store_ps(afHi, vHi);
    vMin = VnVector4(afLo[0], afLo[1], afLo[2], 0.0f);
    vMax = VnVector4(afHi[0], afHi[1], afHi[2], 0.0f);
}

// Publishes n written quads of batch i. Call it once per filled batch in a pass, as each call
// raises the visible count.
void VnVParticleBufferedEntityBatch::FinishBatch(uint32_t i, uint32_t n, uint32_t uiRenderList,
                                                 const VnVParticleBatchStreams* pWritten)
{
    if (i >= m_Definitions.size()) return;
    // Filled means drawn: a batch entity starts disabled and nothing else enables it.
    m_Instances[i]->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER);
    ++m_uiVisibleCount;
    VnResEntity* pMesh = m_Definitions[i]->GetMesh();
    if (!pMesh || pMesh->m_Sections.empty() || pMesh->m_Sections[0].m_Batches.empty()) return;
    VnMeshSection& rSection = pMesh->m_Sections[0];
    VnMeshBatch& rBatch = rSection.m_Batches[0];
    // The box of what was written, so the entity's view test sees the particles
    // (a batch's mesh starts with an empty box and would never be drawn).
    VnVector4 vMin, vMax;
    // A writer that kept its own box saves reading the vertices back. The reach widens it as in
    // BoxOfWritten, and a reach of zero leaves it unchanged.
    if (pWritten && pWritten->bBox && n) {
        const float* lo = pWritten->afLo;
        const float* hi = pWritten->afHi;
        const float* r = pWritten->afReach;
        const float fReach = std::max(r[0], r[2]) + std::max(r[1], r[3]);
        vMin = VnVector4(lo[0] - fReach, lo[1] - fReach, lo[2] - fReach, 0.0f);
        vMax = VnVector4(hi[0] + fReach, hi[1] + fReach, hi[2] + fReach, 0.0f);
    } else {
        BoxOfWritten(i, n, vMin, vMax);
    }
    pMesh->m_vLocalMin = rSection.m_vMin = vMin;
    pMesh->m_vLocalMax = rSection.m_vMax = vMax;
    m_Instances[i]->AddBounds(vMin, vMax);
    // Three quads give a highest index of 11 and 6 triangles. Without the test, n = 0 would wrap
    // to 65535.
    rBatch.m_uiMaxIndex = static_cast<uint16_t>(n ? 4 * n - 1 : 0);
    rBatch.m_uiPrimitiveCount = static_cast<uint16_t>(2 * n);
    if (rBatch.m_Material.Get() != m_pMaterial) rBatch.m_Material = m_pMaterial;
    // Valid lists are 0 to 34. The value is unsigned, so a -1 passed in becomes huge and takes the
    // fallback list.
    const uint32_t uiList = uiRenderList < 35 ? uiRenderList : VN_VPARTICLE_FALLBACK_LIST;
    // The list sits in bits 5 to 12 of the word; the other bits are kept.
    rSection.m_uiListWord = (rSection.m_uiListWord & ~(0xFFu << 5)) | (uiList << 5);
    // Written straight into the device buffer: nothing to pack (the indices
    // never change and went with the buffer's making).
    if (pWritten && pWritten->pDevice) return;
    // Stream route: packs just the written part, for three quads 12 vertices and 18 indices.
    m_Definitions[i]->BuildVertexBuffer(0, 4 * n, 0, 6 * n);
}

// Returns the buffer a writer may fill directly, or null when the processor-side streams have to
// be used. A locked buffer also gives null, so ask before LockVertices or after UnlockVertices.
VnGpuBuffer* VnVParticleBufferedEntityBatch::DeviceVertices(uint32_t i, uint32_t& ruiStride) const
{
    if (!m_bWriteToDevice || i >= m_Definitions.size()) return nullptr;
    const VnResEntity* pMesh = m_Definitions[i]->GetMesh();
    // A duplicate draws from another mesh's buffers: not ours to write.
    if (!pMesh || pMesh->GetBufferSource() != pMesh) return nullptr;
    VnMeshBuffer* pRecord = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0);
    if (!pRecord || !pRecord->m_pBuffer || !pRecord->m_uiInterleaved) return nullptr;
    // The layout the mesh interleaves: it must be the one the writer lays out.
    ruiStride = pMesh->GetInterleavedStride();
    if (pRecord->m_uiStride != ruiStride || pRecord->m_pBuffer->IsLocked()) return nullptr;
    return pRecord->m_pBuffer;
}

// Maps the first n quads of the vertex buffer for direct writing. On failure out stays as it came
// in; its pDevice must be null beforehand, because UnlockVertices and FinishBatch take a set
// pointer to mean the device route.
bool VnVParticleBufferedEntityBatch::LockVertices(uint32_t i, uint32_t n, VnVParticleBatchStreams& out)
{
    uint32_t uiStride = 0;
    VnGpuBuffer* pBuffer = DeviceVertices(i, uiStride);
    if (!pBuffer || n == 0 || n > VN_VPARTICLE_BATCH_PARTICLES) return false;
    const VnResEntity* pMesh = m_Definitions[i]->GetMesh();
    const uint32_t uiNormals = pMesh->GetNormalStreamCount();
    if (pMesh->GetPositionStreamCount() != 1 || uiNormals < 1 || pMesh->GetColourStreamCount() != 1 ||
        pMesh->GetUvStreamCount() != out.uiUvCount || out.uiUvCount == 0)
        return false;
    const uint32_t uiBytes = 4 * n * uiStride;
    if (uiBytes > pBuffer->GetSize()) return false;
    void* pData = nullptr;
    // Not discarded: the second normals (and normals that did not change)
    // stay as they are, and only the written range goes to the device.
    if (pBuffer->Lock(0, uiBytes, &pData, 0) != VnGpu_OK || !pData) return false;
    out.pDevice = static_cast<uint8_t*>(pData);
    out.uiStride = uiStride;
    // A vertex is laid out as position, normals, colour, UVs. With two normals the colour starts
    // at 16 + 32 = 48 and the UVs at 52.
    out.uiColourAt = 16 + 16 * uiNormals;
    out.uiUvAt = out.uiColourAt + 4;
    return true;
}

// Does nothing after the stream route. pDevice stays set, so that FinishBatch knows there is
// nothing to pack.
void VnVParticleBufferedEntityBatch::UnlockVertices(uint32_t i, VnVParticleBatchStreams& out)
{
    if (!out.pDevice || i >= m_Definitions.size()) return;
    const VnResEntity* pMesh = m_Definitions[i]->GetMesh();
    // Looks the buffer up directly, since DeviceVertices returns null for a locked one.
    VnMeshBuffer* pRecord = pMesh ? pMesh->GetBufferRecord(VN_STREAM_POSITION, 0) : nullptr;
    if (pRecord && pRecord->m_pBuffer && pRecord->m_pBuffer->IsLocked()) pRecord->m_pBuffer->Unlock();
}

// True if the first n quads already hold the normals for this camera and kind. A record of 50
// quads serves n = 30 but not n = 60.
bool VnVParticleBufferedEntityBatch::NormalsCurrent(uint32_t i, const VnVParticleCamera& rCamera, uint32_t uiKind,
                                                    uint32_t n, bool bDevice) const
{
    if (i >= m_Normals.size()) return false;
    const NormalRecord& r = m_Normals[i];
    if (bDevice) {
        uint32_t uiStride = 0;
        const VnGpuBuffer* pBuffer = DeviceVertices(i, uiStride);
        // The contents version catches a buffer that is the same object but has been refilled
        // since.
        if (!pBuffer || r.pBuffer != pBuffer || r.uiVersion != pBuffer->GetContentsVersion()) return false;
    } else if (r.pBuffer) {
        // Normals last recorded for the device buffer say nothing about the processor-side stream.
        return false;
    }
    return r.uiKind == uiKind && r.uiCount >= n && r.camera.vRight == rCamera.vRight && r.camera.vUp == rCamera.vUp &&
           r.camera.vForward == rCamera.vForward;
}

// For the device route call this after UnlockVertices: while the buffer is locked DeviceVertices
// returns null, and the record would then pass for one of the stream.
void VnVParticleBufferedEntityBatch::SetNormalsWritten(uint32_t i, const VnVParticleCamera& rCamera, uint32_t uiKind,
                                                       uint32_t n, bool bDevice)
{
    if (i >= m_Normals.size()) return;
    NormalRecord& r = m_Normals[i];
    uint32_t uiStride = 0;
    const VnGpuBuffer* pBuffer = bDevice ? DeviceVertices(i, uiStride) : nullptr;
    // Another kind, buffer or camera makes the old quads worthless, so counting starts again.
    if (r.uiKind != uiKind || r.pBuffer != pBuffer ||
        !(r.camera.vRight == rCamera.vRight && r.camera.vUp == rCamera.vUp && r.camera.vForward == rCamera.vForward))
        r.uiCount = 0;
    r.camera = rCamera;
    r.uiKind = uiKind;
    // Under an unchanged camera, writing 30 quads after 50 leaves the other 20 valid, so the count
    // stays 50.
    r.uiCount = std::max(r.uiCount, n);
    r.pBuffer = pBuffer;
    r.uiVersion = pBuffer ? pBuffer->GetContentsVersion() : 0;
}

bool VnVParticleBufferedEntityBatch::TilesCurrent(uint32_t i, const VnVector4& rTile, uint32_t n,
                                                  const VnVParticleBatchStreams& rStreams) const
{
    if (i >= m_Tiles.size()) return false;
    const TileRecord& r = m_Tiles[i];
    // The first set's address tells whether the streams are still the same memory. The tile is
    // compared by bits, so 0.0 and -0.0 differ, which costs no more than a rewrite.
    return r.uiCount >= n && r.pFirstSet == rStreams.apUvs[0] && r.uiSets == rStreams.uiUvCount &&
           std::memcmp(r.auiTile, &rTile.x, sizeof r.auiTile) == 0;
}

// Remembers that the first n quads share one tile. If they do not, the record is reset.
void VnVParticleBufferedEntityBatch::SetTilesWritten(uint32_t i, bool bAlike, const VnVector4& rTile, uint32_t n,
                                                     const VnVParticleBatchStreams& rStreams)
{
    if (i >= m_Tiles.size()) return;
    TileRecord& r = m_Tiles[i];
    if (!bAlike) {
        r = TileRecord();
        return;
    }
    // Quads past n still hold what they held: the same tile counts on.
    const bool bSame = r.pFirstSet == rStreams.apUvs[0] && r.uiSets == rStreams.uiUvCount &&
                       std::memcmp(r.auiTile, &rTile.x, sizeof r.auiTile) == 0;
    // After 50 quads, 30 more with the same tile keep the count at 50; with another tile it
    // becomes 30.
    r.uiCount = bSame ? std::max(r.uiCount, n) : n;
    std::memcpy(r.auiTile, &rTile.x, sizeof r.auiTile);
    r.pFirstSet = rStreams.apUvs[0];
    r.uiSets = rStreams.uiUvCount;
}

// The mode decides how positions are read: centres when on, corners when off. Streams filled under
// the other mode have to be written again.
void VnVParticleBufferedEntityBatch::SetFacingQuads(bool bOn)
{
    m_bFacingQuads = bOn;
    for (auto& definition : m_Definitions) {
        VnResEntity* pMesh = definition ? definition->GetMesh() : nullptr;
        if (!pMesh) continue;
        if (bOn)
            pMesh->m_uiMeshFlags |= VN_MESH_FACING_QUADS;
        else
            pMesh->m_uiMeshFlags &= ~static_cast<uint32_t>(VN_MESH_FACING_QUADS);
    }
}

// Takes the camera's axes from the rows of its world matrix at the current render index, without
// normalising them. With no active camera it returns null and leaves the argument untouched.
VnSgCameraNode* VnVParticleActiveCamera(VnVParticleCamera& camera)
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    if (!pCamera) return nullptr;
    const VnMatrix44& w = pCamera->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
    camera.vRight = w.vRowX;
    camera.vUp = w.vRowY;
    camera.vForward = w.vRowZ;
    return pCamera;
}
