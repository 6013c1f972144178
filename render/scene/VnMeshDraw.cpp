// Drawing one render command of a mesh: streams and indices bound only when
// the mesh changes, constants sent only where they changed and in merged
// ranges, the bone palette, then one indexed draw per batch with its material
// (or the window's or command's override material).
#include "render/scene/VnMeshDraw.h"

#include <algorithm>
#include <cstring>

#include "core/object/VnApplicationBase.h"
#include "host/gpu/VnGpuDevice.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/scene/VnResEntity.h"

namespace
{
VnMeshMaterialBinder s_PlainBinder;
// Never null: VnSetMeshMaterialBinder turns null back into the plain binder, so the getter can
// dereference it without a check.
VnMeshMaterialBinder* s_pBinder = &s_PlainBinder;

VnGpuDevice* MeshDevice() { return VnMeshBuffers::GetDevice(); }

// A null record puts a null vertex buffer on the slot, so the slot number is still used up and the
// later streams keep their places.
void BindStream(uint32_t uiSlot, const VnMeshBuffer* pRecord, uint32_t uiStride)
{
    if (uiSlot >= VnMeshDeviceCache::kStreams) return;
    VnDeviceStateCache::Get().SetStreamSource(uiSlot, pRecord ? pRecord->GetVertexBuffer() : nullptr, 0, uiStride);
}

// Registers past the device's files are never written, nor read from the data.
void SetConstants(bool bVertex, uint32_t uiFirst, uint32_t uiCount, const float* pfData)
{
    const uint32_t uiLimit = bVertex ? VnGpuVertexConstantCount : VnGpuPixelConstantCount;
    if (!pfData || uiFirst >= uiLimit) return;
    // The early return guarantees uiFirst is below uiLimit, so the subtraction cannot wrap. With a
    // limit of 256, a range of 10 registers from 250 is cut to 6.
    uiCount = std::min(uiCount, uiLimit - uiFirst);
    if (bVertex)
        VnDeviceStateCache::Get().SetVertexConstants(uiFirst, pfData, uiCount);
    else
        VnDeviceStateCache::Get().SetPixelConstants(uiFirst, pfData, uiCount);
}

void Upload(const VnMeshConstantRecord* pRecord, bool bVertex)
{
    // A chain that loops is followed no further than this.
    for (uint32_t uiGuard = 0; pRecord && uiGuard < VN_MESH_CHAIN_LIMIT; pRecord = pRecord->m_pNext, ++uiGuard)
        SetConstants(bVertex, pRecord->m_uiFirst, pRecord->m_uiCount, pRecord->m_pfData);
}

void DrawBatch(const VnMeshBatch& rBatch)
{
    // An empty batch returns before the scissor state is touched, so it changes nothing on the
    // device.
    if (rBatch.m_uiPrimitiveCount == 0) return;
    VnGpuDevice* pDevice = MeshDevice();
    VnDeviceStateCache& rStates = VnDeviceStateCache::Get();
    if (rBatch.m_bScissor) {
        rStates.SetRenderState(VnGpuRS_ScissorTestEnable, 1);
        const int32_t* pi = rBatch.m_aiScissor;
        // The batch stores left, top, width and height, while the device takes edges: {10, 20,
        // 100, 50} becomes the rectangle 10, 20, 110, 70.
        pDevice->SetScissorRect(VnGpuRect{pi[0], pi[1], pi[0] + pi[2], pi[1] + pi[3]});
    }
    // The stored primitive kind counts from 0 and the device's enum from 1. The index range is
    // inclusive, hence the added one: indices 4 to 9 span 6 vertices.
    pDevice->DrawIndexedPrimitive(static_cast<VnGpuPrimitiveType>(rBatch.m_uiPrimitiveKind + 1), rBatch.m_uiBaseVertex,
                                  rBatch.m_uiMinIndex, rBatch.m_uiMaxIndex - rBatch.m_uiMinIndex + 1u,
                                  rBatch.m_uiStartIndex, rBatch.m_uiPrimitiveCount);
    // Switched off again straight after the draw, or the next batch without a scissor rectangle
    // would be clipped by this one.
    if (rBatch.m_bScissor) rStates.SetRenderState(VnGpuRS_ScissorTestEnable, 0);
}
} // namespace

VnMeshDeviceCache& VnGetMeshDeviceCache()
{
    static VnMeshDeviceCache s_Cache;
    return s_Cache;
}

// Answers for the mesh whose streams were bound last, not for the node passed in, which is
// ignored. It gives 0 while no mesh has been bound.
int VnIsDrawnMeshInterleaved(VnNodeBase*)
{
    const VnResEntity* pMesh = VnGetMeshDeviceCache().m_pLastMesh;
    return pMesh && pMesh->IsInterleaved() ? 1 : 0;
}

VnMeshMaterialBinder& VnGetMeshMaterialBinder() { return *s_pBinder; }

void VnSetMeshMaterialBinder(VnMeshMaterialBinder* pBinder) { s_pBinder = pBinder ? pBinder : &s_PlainBinder; }

// --- the draw ---

int VnResEntity::Draw(VnMeshDrawCommand& rCommand)
{
    VnGpuDevice* pDevice = MeshDevice();
    if (!pDevice) return 0;
    VnMeshDeviceCache& rCache = VnGetMeshDeviceCache();
    VnMeshMaterialBinder& rBinder = VnGetMeshMaterialBinder();

    // A material state holds two frame entries, and the low bit of the render index picks one:
    // index 6 uses entry 0, index 7 entry 1. Without an entry there is no entity, so instances,
    // bones and entity glow are all skipped below.
    VnMeshFrameEntry* pEntry = rCommand.m_pMaterialState && rCommand.m_pMaterialState->m_pEntries
                                   ? &rCommand.m_pMaterialState->m_pEntries[VnApplicationBase::GetRenderIndex() & 1]
                                   : nullptr;
    VnMeshDrawEntity* pEntity = pEntry ? pEntry->m_pEntity : nullptr;
    rCommand.m_pEntity = pEntity;

    // Streams, only when the mesh changes.
    const VnResEntity* pMesh = rCommand.m_pMesh ? rCommand.m_pMesh : this;
    const uint32_t uiP = pMesh->GetPositionStreamCount();
    // Morph targets are the last position streams, so the base streams are what remains: 5
    // position streams with 2 targets leave 3. The comparison keeps the unsigned subtraction from
    // wrapping when there are no more streams than targets.
    const uint32_t uiBase = uiP > pMesh->m_uiMorphTargetCount ? uiP - pMesh->m_uiMorphTargetCount : 0;
    // The mesh is recognised by its address alone. On a repeated draw the slots stay as they are,
    // and m_uiLastStreamCount still tells where the morph streams start.
    if (pMesh != rCache.m_pLastMesh) {
        rCache.m_pLastMesh = pMesh;
        uint32_t uiSlot = 0;
        if (pMesh->IsInterleaved()) {
            // An interleaved mesh keeps its whole vertex in position record 0, with that record's
            // own stride, so the other kinds get no slots. Only further base position streams
            // follow, from index 1.
            const VnMeshBuffer* pRecord = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0);
            BindStream(uiSlot++, pRecord, pRecord->m_uiStride);
            for (uint32_t i = 1; i < uiBase; ++i)
                BindStream(uiSlot++, pMesh->GetBufferRecord(VN_STREAM_POSITION, i), 16);
        } else {
            for (uint32_t i = 0; i < uiBase; ++i)
                BindStream(uiSlot++, pMesh->GetBufferRecord(VN_STREAM_POSITION, i), 16);
            // This order fixes the slot numbers, since streams take consecutive slots and absent
            // kinds leave no gap. With 1 position, 1 colour and 2 UV streams, the first normal
            // stream lands in slot 4.
            const uint32_t auiKinds[] = {VN_STREAM_COLOUR, VN_STREAM_UV, VN_STREAM_NORMAL, VN_STREAM_BLEND_INDEX,
                                         VN_STREAM_BLEND_WEIGHT};
            for (uint32_t uiKind : auiKinds) {
                for (uint32_t i = 0; i < pMesh->GetStreamCount(uiKind); ++i)
                    BindStream(uiSlot++, pMesh->GetBufferRecord(uiKind, i), VN_STREAM_ELEMENT_SIZE[uiKind]);
            }
        }
        // uiSlot goes on counting past the streams that BindStream drops, so it is clamped here;
        // the morph loop below adds to this count to find free slots.
        rCache.m_uiLastStreamCount = std::min<uint32_t>(uiSlot, VnMeshDeviceCache::kStreams);
    }

    const VnMeshBuffer* pIndexRecord = pMesh->GetBufferRecord(VN_STREAM_INDEX, 0);
    VnGpuIndexBuffer* pIndices = pIndexRecord ? pIndexRecord->GetIndexBuffer() : nullptr;
    VnDeviceStateCache::Get().SetIndices(pIndices);

    // Morph streams: numbers name morph targets, which follow the base streams.
    const uint32_t uiMorphs = (rCommand.m_uiFlags & VN_DRAW_MORPH_MASK) >> VN_DRAW_MORPH_SHIFT;
    if (uiMorphs > 0 && uiP != 1) {
        uint32_t uiBound = 0;
        // A number outside the mesh's targets is skipped without using up a slot. With 2 targets
        // and the numbers 1, 9, 0, targets 1 and 0 are bound next to each other and uiBound ends
        // at 2.
        for (uint32_t i = 0; i < uiMorphs && rCache.m_uiLastStreamCount + uiBound < VnMeshDeviceCache::kStreams; ++i) {
            const uint32_t uiNumber = rCommand.m_auiMorphNumbers[i];
            if (uiNumber >= pMesh->m_uiMorphTargetCount) continue;
            BindStream(rCache.m_uiLastStreamCount + uiBound,
                       pMesh->GetBufferRecord(VN_STREAM_POSITION, uiBase + uiNumber), 16);
            ++uiBound;
        }
        // The command now carries the number of morph streams really bound, and this happens
        // before the command reaches the material binder.
        rCommand.m_uiFlags = (rCommand.m_uiFlags & ~VN_DRAW_MORPH_MASK) | (uiBound << VN_DRAW_MORPH_SHIFT);
    }

    // Constants.
    if (pEntry) {
        // The order sets the precedence: where register ranges overlap, the material state's
        // constants replace the frame entry's, and the command's own replace both.
        Upload(pEntry->m_pVertex, true);
        Upload(pEntry->m_pPixel, false);
    }
    if (rCommand.m_pMaterialState) {
        Upload(rCommand.m_pMaterialState->m_pVertex, true);
        Upload(rCommand.m_pMaterialState->m_pPixel, false);
    }
    Upload(rCommand.m_pVertexConstants, true);
    Upload(rCommand.m_pPixelConstants, false);

    // Bone palette of a skinned mesh: four registers per slot from 103.
    if (m_uiBoneCount && pEntity) {
        const uint32_t uiBones = std::min<uint32_t>(m_uiBoneCount, VN_MESH_MAX_BONES);
        for (uint32_t k = 0; k < uiBones && k < m_BoneMap.size(); ++k) {
            // 0xFF marks a palette slot without a bone. Its registers are left alone and later
            // slots keep their position: slot 2 is always registers 111 to 114. A bone the entity
            // cannot supply ends the palette instead.
            if (m_BoneMap[k] == 0xFF) continue;
            VnMatrix44 matrix;
            if (!pEntity->GetBoneMatrix(m_BoneMap[k], matrix)) break;
            SetConstants(true, VN_MESH_BONE_REGISTER + 4 * k, 4, &matrix.vRowX.x);
        }
    }
    // Constants gathered so far are sent before any batch is drawn.
    VnDeviceStateCache::Get().FlushConstants();

    // The window's override wins over the command's; with either one, the batches' own materials
    // are only consulted, not applied.
    VnNodeBase* pOverride = rCache.m_pWindowOverride ? rCache.m_pWindowOverride : rCommand.m_pOverrideMaterial;
    int iResult = 0;
    if (!pOverride) {
        for (const VnMeshSection& rSection : m_Sections) {
            // Sections are compared by address, so m_pSection has to point into this mesh's own
            // m_Sections; any other pointer matches nothing and no batch is drawn.
            if (rCommand.m_pSection && &rSection != rCommand.m_pSection) continue;
            for (const VnMeshBatch& rBatch : rSection.m_Batches) {
                // The entity's instance takes precedence over the shared material of the batch. A
                // batch with neither is skipped and leaves iResult as it was.
                VnMaterialInstance* pInstance =
                    pEntity ? pEntity->GetMaterialInstance(rBatch.m_uiMaterialSlot) : nullptr;
                if (pInstance) {
                    iResult = rBinder.ApplyInstance(pInstance, rCommand);
                } else {
                    if (!rBatch.m_Material) continue;
                    iResult = rBinder.Apply(rBatch.m_Material.Get(), rCommand);
                }
                // A failed material skips only its own batch. The value returned is that of the
                // last material applied, or 0 if none was.
                if (iResult) DrawBatch(rBatch);
            }
        }
        return iResult;
    }

    const VnMeshMaterialBinder::OverrideKind eKind = rBinder.GetOverrideKind(pOverride);
    static const float s_afZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    static const float s_afOne[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float afOverrideGlowMul[4];
    float afOverrideGlowAdd[4];
    // The entity's glow goes into the override before it is applied, so the colours read back
    // further down already include it. Without an entity the override keeps its own.
    if (eKind == VnMeshMaterialBinder::Override_GlowAdd && pEntity) {
        pEntity->GetGlowColours(afOverrideGlowMul, afOverrideGlowAdd);
        rBinder.SetGlowColours(pOverride, afOverrideGlowMul, afOverrideGlowAdd);
    } else if (eKind == VnMeshMaterialBinder::Override_GlowSub) {
        rBinder.SetColours(pOverride, s_afZero, s_afOne);
    }
    iResult = rBinder.Apply(pOverride, rCommand);
    if (!iResult) return 0;
    // Read once, before the loop: SetColours writes to the same override for each batch, and
    // reading it there would pile one batch's colours onto the next.
    rBinder.GetGlowColours(pOverride, afOverrideGlowMul, afOverrideGlowAdd);

    for (const VnMeshSection& rSection : m_Sections) {
        if (rCommand.m_pSection && &rSection != rCommand.m_pSection) continue;
        for (const VnMeshBatch& rBatch : rSection.m_Batches) {
            VnMaterialInstance* pInstance = pEntity ? pEntity->GetMaterialInstance(rBatch.m_uiMaterialSlot) : nullptr;
            VnNodeBase* pBatchMaterial = pInstance ? rBinder.GetInstanceMaterial(pInstance) : rBatch.m_Material.Get();
            if (eKind == VnMeshMaterialBinder::Override_GlowAdd) {
                float afMul[4];
                float afAdd[4];
                rBinder.GetGlowColours(pBatchMaterial, afMul, afAdd);
                // Multipliers combine by product and additions by sum: a batch with 0.5 and 0.1
                // under an override with 0.5 and 0.2 gives 0.25 and 0.3.
                for (int i = 0; i < 4; ++i) {
                    afMul[i] *= afOverrideGlowMul[i];
                    afAdd[i] += afOverrideGlowAdd[i];
                }
                rBinder.SetColours(pOverride, afMul, afAdd);
            } else if (eKind == VnMeshMaterialBinder::Override_GlowSub) {
                rBinder.SetColours(pOverride, s_afZero, s_afOne);
            } else if (eKind == VnMeshMaterialBinder::Override_ToShadowMap) {
                // The override takes over this batch's alpha test, so it has to be applied again
                // for each batch, unlike the other kinds. The flush above came too early for
                // constants set here, hence the second one before the draw.
                rBinder.TakeAlphaTest(pOverride, pBatchMaterial);
                iResult = rBinder.Apply(pOverride, rCommand);
                rBinder.BindAlphaTexture(pBatchMaterial);
                VnDeviceStateCache::Get().FlushConstants();
                if (!iResult) continue;
            }
            DrawBatch(rBatch);
        }
    }
    return iResult;
}
