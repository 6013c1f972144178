/*
 * Builds a mesh resource's buffers along its chain, walks its section tree, copies meshes with an
 * optional material filter and swaps file material indices for nodes. Sections refer to each other
 * by index into m_Sections, so the order and number of sections must survive any copy or edit.
 * OnInit starts buffer creation through the first resource, which hands its layout, signature and
 * owner to its followers. ForEachBatch rewrites the cull words on each walk, using the file-wide
 * alpha-mode hook, which has to be installed beforehand for alpha sections to be marked.
 */
#include "render/scene/mesh/VnResEntityBase.h"

#include <algorithm>

#include "core/log/VnLog.h"

namespace
{
VnMaterialAlphaModeQuery s_pfnAlphaMode = nullptr;

// Compares node addresses, so two materials with equal contents count as different. A null
// pMaterial is found only if the list itself holds a null.
bool InList(const std::vector<VnNodeBase*>& rList, const VnNodeBase* pMaterial)
{
    return std::find(rList.begin(), rList.end(), pMaterial) != rList.end();
}
} // namespace

void VnSetMaterialAlphaModeQuery(VnMaterialAlphaModeQuery pfnQuery) { s_pfnAlphaMode = pfnQuery; }

uint32_t VnGetMaterialAlphaMode(const VnNodeBase* pMaterial)
{
    // Only the low four bits count: an answer of 0x13 gives 3, and 0x10 gives 0, the same as no
    // material or no hook.
    return (pMaterial && s_pfnAlphaMode) ? (s_pfnAlphaMode(pMaterial) & 0xFu) : 0u;
}

VnResEntityBase::VnResEntityBase() = default;

VnResEntityBase::~VnResEntityBase() = default;

int VnResEntityBase::OnInit()
{
    VnNodeBase::OnInit();
    return CreateChainBuffers();
}

int VnResEntityBase::CreateChainBuffers()
{
    // With buffer flags 0, a static mesh ends with 2 (interleaved); a dynamic one stays at 0. The
    // bit is cleared as well as set, so a repeated call follows a changed dynamic flag.
    const bool bInterleave = !(IsDynamic() || (m_uiBufferFlags & VN_MESH_BUFFERS_NO_INTERLEAVE));
    if (bInterleave)
        m_uiBufferFlags |= VN_MESH_BUFFERS_INTERLEAVED;
    else
        m_uiBufferFlags &= ~VN_MESH_BUFFERS_INTERLEAVED;
    if (!CreateBuffers()) return 0;
    VnResEntityBase* pPrevious = this;
    // A chain that loops back on itself is followed only as far as its length allows.
    uint32_t uiGuard = 0;
    // The test against this ends a ring through the first resource; the guard ends a loop that
    // forms further along and never returns to it.
    for (VnResEntityBase* pNext = GetNext(); pNext && pNext != this && uiGuard < VN_MESH_CHAIN_LIMIT;
         pNext = pNext->GetNext(), ++uiGuard) {
        pNext->SetSignature(GetSignature());
        pNext->m_pOwnerDefinition = m_pOwnerDefinition;
        // Only the interleaved bit is taken from the first resource. The follower's other buffer
        // flags stay, and its own no-interleave bit has no say here.
        pNext->m_uiBufferFlags =
            (pNext->m_uiBufferFlags & ~VN_MESH_BUFFERS_INTERLEAVED) | (m_uiBufferFlags & VN_MESH_BUFFERS_INTERLEAVED);
        pNext->m_uiDepth = pPrevious->m_uiDepth + 1;
        // A failure stops the walk with the earlier resources already built and the later ones
        // untouched.
        if (!pNext->CreateBuffers()) return 0;
        pPrevious = pNext;
    }
    return 1;
}

void VnResEntityBase::ForEachBatch(BatchCallback pfnCallback, void* pUser)
{
    const uint32_t uiCount = static_cast<uint32_t>(m_Sections.size());
    // Clearing comes before the empty check and covers unreachable sections too, so none keeps a
    // parent or alpha bit from an earlier walk.
    for (VnMeshSection& rSection : m_Sections) rSection.m_uiCullWord = 0;
    if (uiCount == 0) return;
    // Each section is visited once: links that point backwards into the walk,
    // out of range, or deeper than the limit are not followed.
    std::vector<uint8_t> visited(uiCount, 0);
    struct Frame
    {
        int32_t m_iSection;
        uint32_t m_uiParent;
    };
    Frame aStack[VN_MESH_MAX_SECTION_DEPTH];
    uint32_t uiDepth = 0;
    // Section 0 has no parent, which its cull word shows as 0xFFFF.
    aStack[uiDepth++] = {0, 0xFFFFu};
    while (uiDepth > 0) {
        Frame& rTop = aStack[uiDepth - 1];
        const int32_t iSection = rTop.m_iSection;
        // Popping here also ends the sibling run this frame was following. The negative test must
        // come first, since the index is then cast to unsigned and used on visited.
        if (iSection < 0 || static_cast<uint32_t>(iSection) >= uiCount || visited[iSection]) {
            --uiDepth;
            continue;
        }
        visited[iSection] = 1;
        VnMeshSection& rSection = m_Sections[iSection];
        rSection.m_uiCullWord = rTop.m_uiParent & 0xFFFFu;
        for (VnMeshBatch& rBatch : rSection.m_Batches) {
            // The callback must not add or remove sections, or batches of this section: the
            // references held here and the running loop would dangle.
            if (pfnCallback) pfnCallback(this, rBatch, pUser);
            // A section with parent 2 and one alpha batch ends with 0x20002: index 2 in the low
            // bits, bit 17 above it.
            if (VnGetMaterialAlphaMode(rBatch.m_Material.Get()) != 0) rSection.m_uiCullWord |= VN_SECTION_CULL_ALPHA;
        }
        // This frame continues with the next sibling; the child goes on top.
        const uint32_t uiParent = rTop.m_uiParent;
        rTop.m_iSection = rSection.m_iNextSibling;
        rTop.m_uiParent = uiParent;
        // Siblings reuse their frame, so only nesting uses up the stack. With 32 frames in use a
        // child is skipped, while its siblings are still visited.
        if (rSection.m_iFirstChild >= 0 && uiDepth < VN_MESH_MAX_SECTION_DEPTH)
            aStack[uiDepth++] = {rSection.m_iFirstChild, static_cast<uint32_t>(iSection)};
    }
}

void VnResEntityBase::CopyMesh(const VnResEntityBase& rSource, const std::vector<VnNodeBase*>* pMaterials, int iFlag,
                               int iRecomputeBox)
{
    if (iRecomputeBox) {
        m_vLocalMin = VnVector4(VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, 0.0f);
        m_vLocalMax = VnVector4(VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, 0.0f);
    } else {
        m_vLocalMin = rSource.m_vLocalMin;
        m_vLocalMax = rSource.m_vLocalMax;
    }
    m_vWorldMin = m_vLocalMin;
    m_vWorldMax = m_vLocalMax;
    m_uiMorphTargetCount = rSource.m_uiMorphTargetCount;
    m_uiBoneCount = rSource.m_uiBoneCount;
    m_BoneMap = rSource.m_BoneMap;
    // Runs while m_Sections still holds this mesh's former sections.
    CopyStreams(rSource);

    const bool bFilter = pMaterials && !pMaterials->empty();
    // The source must be a different mesh, because clearing would empty its sections before the
    // loop reads them.
    m_Sections.clear();
    m_Sections.reserve(rSource.m_Sections.size());
    for (const VnMeshSection& rFrom : rSource.m_Sections) {
        VnMeshSection section;
        section.m_vMin = rFrom.m_vMin;
        section.m_vMax = rFrom.m_vMax;
        section.m_uiListWord = rFrom.m_uiListWord;
        section.m_iFirstChild = rFrom.m_iFirstChild;
        section.m_iNextSibling = rFrom.m_iNextSibling;
        // What decides where the section is drawn goes with it: shadow maps,
        // its visibility-set id and its distance class.
        section.m_uiShadowWord = rFrom.m_uiShadowWord;
        section.m_uiVisibilityWord = rFrom.m_uiVisibilityWord;
        for (const VnMeshBatch& rBatch : rFrom.m_Batches) {
            if (bFilter) {
                const bool bListed = InList(*pMaterials, rBatch.m_Material.Get());
                // Flag 0 drops a batch whose material is not listed (false != true); any other
                // flag drops the listed ones (true != false). A batch without a material therefore
                // goes under flag 0 and stays under flag 1, unless the list holds a null.
                if (bListed != (iFlag == 0)) continue;
            }
            section.m_Batches.push_back(rBatch);
        }
        if (iRecomputeBox) {
            for (int i = 0; i < 3; ++i) {
                m_vLocalMin[i] = std::min(m_vLocalMin[i], section.m_vMin[i]);
                m_vLocalMax[i] = std::max(m_vLocalMax[i], section.m_vMax[i]);
            }
        }
        // A section is kept even when the filter took all its batches: dropping it would shift the
        // indices that the child and sibling links rely on.
        m_Sections.push_back(std::move(section));
    }
}

int VnResEntityBase::ResolveMaterials(MaterialResolver pfnResolve, void* pUser, const char* pcFileName)
{
    // Resolve everything first, so that a refused mesh keeps its batches as they were.
    std::vector<VnNodeBase*> resolved;
    for (const VnMeshSection& rSection : m_Sections) {
        for (const VnMeshBatch& rBatch : rSection.m_Batches) {
            if (rBatch.m_iMaterialIndex < 0) {
                // The null holds this batch's place, so that entry i still belongs to batch i in
                // the second pass.
                resolved.push_back(nullptr);
                continue;
            }
            VnNodeBase* pMaterial = pfnResolve ? pfnResolve(rBatch.m_iMaterialIndex, pUser) : nullptr;
            if (!pMaterial) {
                VnLog("%s: mesh \"%s\" names material %d, which the file does not hold",
                      pcFileName ? pcFileName : "(no file)", GetNameOrNoName(), rBatch.m_iMaterialIndex);
                return 0;
            }
            resolved.push_back(pMaterial);
        }
    }
    // Relies on both passes meeting the batches in the same order, so the resolver must not alter
    // the sections. The list holds plain pointers, so the nodes must also stay alive until they
    // are assigned here.
    size_t i = 0;
    for (VnMeshSection& rSection : m_Sections) {
        for (VnMeshBatch& rBatch : rSection.m_Batches) {
            if (resolved[i]) {
                rBatch.m_Material = resolved[i];
                // With the index back at -1, a second call passes over this batch and leaves its
                // material alone.
                rBatch.m_iMaterialIndex = -1;
            }
            ++i;
        }
    }
    return 1;
}
