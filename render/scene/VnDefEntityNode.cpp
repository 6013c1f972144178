/*
 * Turns an entity definition into scene instances and into copies of itself, and fills one from a
 * loaded header. CreateInstance pushes the definition's settings into a new scene node, while
 * CopyTo rebuilds the chain of meshes in another definition; Duplicate and ExtractMaterial reach
 * it through Extract. On loading, CreateDefNode makes the node, FillDefNode copies the header's
 * fields and OnLoaded follows; OnFileLinked resolves the meshes' materials against the chunk's
 * definitions. The mesh chain hangs from the node's resource, and walks over it stop at
 * VN_MESH_CHAIN_LIMIT, so a chain that closes on itself cannot loop forever.
 */
#include "render/scene/VnDefEntityNode.h"

#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"

#include <algorithm>

#include "render/materials/VnDefMaterialNode.h"
#include "render/scene/VnEntityManager.h"
#include "render/scene/VnResEntity.h"
#include "render/scene/VnSgEntityNode.h"

namespace
{
// Sets or clears uiBit of ruiWord.
void SetDefBit(uint32_t& ruiWord, uint32_t uiBit, bool bOn) { ruiWord = bOn ? (ruiWord | uiBit) : (ruiWord & ~uiBit); }
} // namespace

// This default lasts until FillDefNode, which overwrites the whole word with the header's;
// CreateInstance turns the bit into VN_RF_NORMAL_WINDOWS.
VnDefEntityNode::VnDefEntityNode() { m_uiRenderDefFlags |= VN_RDF_NORMAL_WINDOWS; }

VnDefEntityNode::~VnDefEntityNode() { m_aPvsVolumes.RemoveAll(); }

VnResEntity* VnDefEntityNode::GetMesh() const { return dynamic_cast<VnResEntity*>(GetResource()); }

void VnDefEntityNode::AddInstanceBounds(VnSgEntityNode& rInstance) const
{
    // Without a mesh the instance still gets a bounds entry, the empty box, but no material
    // instance set.
    VnVector4 vMin(VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, 0.0f);
    VnVector4 vMax(VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, 0.0f);
    if (VnResEntity* pMesh = GetMesh()) {
        vMin = pMesh->m_vLocalMin;
        vMax = pMesh->m_vLocalMax;
        rInstance.AddMaterialInstanceSet();
    }
    rInstance.AddBounds(vMin, vMax);
}

int VnDefEntityNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                    int iCreateChildren)
{
    VnTNodeRef<VnSgEntityNode> instance(new VnSgEntityNode());
    // The level-of-detail bits and limits come before the instance is linked:
    // linking a level-of-detail child puts it in its parent's list by its upper
    // limit, and the transform's reset copy keeps the bits.
    instance->ApplyDefinitionLod(m_uiVnDefTransformFlags, m_Lod);
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    InitInstanceTransform(instance, m_iAnimatorControlChannelIndex);

    instance->m_Fog = m_Fog;
    instance->m_Scatter = m_Scatter;
    instance->m_Colours.CopyForInstance(m_Colours);

    AddInstanceBounds(*instance);

    uint32_t& ruiFlags = instance->m_uiRenderFlags;
    // SetDefBit clears as well as sets, so the definition decides these six bits whatever the
    // steps above left in the word.
    SetDefBit(ruiFlags, VN_RF_RESET_LIGHT_STACK, (m_uiRenderDefFlags & VN_RDF_RESET_LIGHT_STACK) != 0);
    SetDefBit(ruiFlags, VN_RF_REFLECTOR, (m_uiRenderDefFlags & VN_RDF_REFLECTOR) != 0);
    SetDefBit(ruiFlags, VN_RF_RENDER_TARGET, (m_uiRenderDefFlags & VN_RDF_RENDER_TARGET) != 0);
    // The definition's bit is the opposite of the instance's: VN_RDF_NO_CUBE_ENV clear sets
    // VN_RF_CUBE_ENV.
    SetDefBit(ruiFlags, VN_RF_CUBE_ENV, (m_uiRenderDefFlags & VN_RDF_NO_CUBE_ENV) == 0);
    SetDefBit(ruiFlags, VN_RF_NORMAL_WINDOWS, (m_uiRenderDefFlags & VN_RDF_NORMAL_WINDOWS) != 0);
    SetDefBit(ruiFlags, VN_RF_SHADOW_MAP, (m_uiRenderDefFlags & VN_RDF_SHADOW_MAP_CAST) != 0);
    instance->SetExtFlagBits(0x1000000u);
    out = instance.Get();
    return 1;
}

int VnDefEntityNode::CopyTo(VnDefEntityNode* pTarget, const std::vector<VnNodeBase*>* pMaterials, int iFlag)
{
    if (!pTarget) return 0;
    if (GetBaseFlags() & VN_BF_RUNTIME_LIT)
        pTarget->SetBaseFlagBits(VN_BF_RUNTIME_LIT);
    else
        pTarget->ClearBaseFlagBits(VN_BF_RUNTIME_LIT);
    // The loop below needs a mesh to copy into; a target without one, or with a resource of
    // another kind, gets a new one.
    if (!pTarget->GetMesh()) pTarget->SetResource(new VnResEntity());
    SetDefBit(pTarget->m_uiVnDefTransformFlags, VN_DTF_INHERIT, (m_uiVnDefTransformFlags & VN_DTF_INHERIT) != 0);
    pTarget->m_LocalToWorld = m_LocalToWorld;
    pTarget->m_iAnimatorControlChannelIndex = m_iAnimatorControlChannelIndex;
    pTarget->m_uiRenderDefFlags = m_uiRenderDefFlags;
    pTarget->m_Fog = m_Fog;
    pTarget->m_Lod.Reset();

    VnResEntityBase* pTo = pTarget->GetMesh();
    uint32_t uiGuard = 0;
    for (VnResEntityBase* pFrom = GetMesh(); pFrom && pTo && uiGuard < VN_MESH_CHAIN_LIMIT;
         pFrom = pFrom->GetNext(), ++uiGuard) {
        pTo->CopyMesh(*pFrom, pMaterials, iFlag, 0);
        // A next link back to the first mesh counts as the end: A to B to A gives two copies, the
        // second ending the chain.
        if (pFrom->GetNext() && pFrom->GetNext() != GetMesh()) {
            VnTNodeRef<VnResEntity> next(new VnResEntity());
            next->m_uiMeshFlags = pFrom->GetNext()->m_uiMeshFlags;
            next->SetOwnerDefinition(pTarget);
            pTo->SetNext(next.Get());
            pTo = next.Get();
        } else {
            // Cuts off what the target had before: a target of three meshes copied from a source
            // of one ends with one.
            pTo->SetNext(nullptr);
            break;
        }
    }
    if (VnResEntity* pFirst = pTarget->GetMesh()) pFirst->OnInit();
    return 1;
}

VnTNodeRef<VnDefEntityNode> VnDefEntityNode::Duplicate() { return Extract({}, 0); }

VnTNodeRef<VnDefEntityNode> VnDefEntityNode::ExtractMaterial(VnNodeBase* pMaterial) { return Extract({pMaterial}, 0); }

// Duplicate passes an empty vector and ExtractMaterial one entry, even for a null material, so
// CopyMesh gets a list and not a null pointer. The result is empty when the manager creates
// nothing.
VnTNodeRef<VnDefEntityNode> VnDefEntityNode::Extract(const std::vector<VnNodeBase*>& rMaterials, int iFlag)
{
    VnTNodeRef<VnDefEntityNode> copy;
    if (VnEntityManager* pManager = VnEntityManager::GetInstance())
        copy = pManager->CreateDefEntity(1, 1);
    else {
        copy = new VnDefEntityNode();
        copy->SetResource(new VnResEntity());
    }
    if (copy) CopyTo(copy, &rMaterials, iFlag);
    return copy;
}

int VnDefEntityNode::ReplaceMaterial(VnNodeBase* pOld, VnNodeBase* pNew)
{
    // 0 means a null argument; 1 is returned even when no batch used pOld, which is matched by
    // pointer.
    if (!pOld || !pNew) return 0;
    uint32_t uiGuard = 0;
    for (VnResEntityBase* pMesh = GetMesh(); pMesh && uiGuard < VN_MESH_CHAIN_LIMIT;
         pMesh = pMesh->GetNext(), ++uiGuard) {
        for (VnMeshSection& rSection : pMesh->m_Sections)
            for (VnMeshBatch& rBatch : rSection.m_Batches)
                if (rBatch.m_Material.Get() == pOld) rBatch.m_Material = pNew;
    }
    return 1;
}

uint32_t VnDefEntityNode::CollectMaterials(Vn_TArray<VnNodeBase*>& rOut, int iKeep)
{
    // With iKeep set, earlier entries stay, take part in the duplicate test and count in the
    // result: two kept and three found, one of them already kept, give 4.
    if (!iKeep) rOut.RemoveAll();
    uint32_t uiGuard = 0;
    for (VnResEntityBase* pMesh = GetMesh(); pMesh && uiGuard < VN_MESH_CHAIN_LIMIT;
         pMesh = pMesh->GetNext(), ++uiGuard) {
        for (const VnMeshSection& rSection : pMesh->m_Sections)
            for (const VnMeshBatch& rBatch : rSection.m_Batches)
                if (rBatch.m_Material && rOut.IndexOf(rBatch.m_Material.Get()) < 0) rOut.Add(rBatch.m_Material.Get());
    }
    return rOut.GetCount();
}

int VnDefEntityHeader::CreateDefNode()
{
    VnTNodeRef<VnDefEntityNode> definition(new VnDefEntityNode());
    FillDefNode(*definition);
    return definition->OnLoaded();
}

void VnDefEntityHeader::FillDefNode(VnDefEntityNode& rDefinition)
{
    VnDefEntityNode* definition = &rDefinition;
    definition->SetBaseFlags(m_uiBaseFlags);
    definition->SetExtFlags(m_uiExtFlags);
    // Empty header strings leave the definition's own name and tag alone.
    if (!m_name.IsEmpty()) definition->SetName(m_name.GetCStr());
    if (!m_tag.IsEmpty()) definition->SetTag(m_tag.GetCStr());
    definition->m_Lod.Assign(m_Lod);
    definition->m_Fog = m_Fog;
    definition->m_Scatter = m_Scatter;
    if (VnEntityManager* pManager = VnEntityManager::GetInstance()) pManager->AddDefNodeLast(definition);
    AttachNode(definition);
    definition->m_uiVnDefTransformFlags = m_uiTransformFlags;
    definition->m_LocalToWorld = m_LocalMatrix;
    definition->m_iAnimatorControlChannelIndex = m_iAnimatorChannel;
    definition->m_uiRenderDefFlags = m_uiRenderDefFlags;
    if (m_Resource) definition->SetResource(m_Resource.Get());
}

namespace
{
struct VnChunkMaterials
{
    const std::vector<VnNodeRef>* m_pDefinitions;
};

// The chunk's definition when it is a material.
VnNodeBase* ChunkMaterial(int32_t iIndex, void* pUser)
{
    const std::vector<VnNodeRef>& rDefinitions = *static_cast<VnChunkMaterials*>(pUser)->m_pDefinitions;
    // With three definitions, index 2 is the last; -1 and 3 give null. The sign is tested before
    // the cast, which would turn -1 into a huge number.
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= rDefinitions.size()) return nullptr;
    return dynamic_cast<VnDefMaterialNode*>(rDefinitions[static_cast<size_t>(iIndex)].Get());
}
} // namespace

void VnDefEntityNode::OnFileLinked(const std::vector<VnNodeRef>& rChunkDefinitions, const char* pcFileName)
{
    // Lives on the stack, so the pointer handed to ResolveMaterials is valid just until this
    // method returns.
    VnChunkMaterials materials{&rChunkDefinitions};
    uint32_t uiGuard = 0;
    for (VnResEntityBase* pMesh = GetMesh(); pMesh && uiGuard < VN_MESH_CHAIN_LIMIT;
         pMesh = pMesh->GetNext(), ++uiGuard)
        pMesh->ResolveMaterials(&ChunkMaterial, &materials, pcFileName);
}

void VnDefEntityNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefRenderNode::DeclareAttributes(pTable, pMenu);
    // The base class has declared its part by now; a table that is not this type's own gets
    // nothing more from here.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    ms_pTypeRecord->SetIcon("Icons/VnEntityNode.bmp");
    pTable->AddChild(
        VnAttributeDesc("RuntimeLit", VnAttributeType(VN_RENDER_ATTR_BIT_VIEW), GetBaseFlagsAddress(), 1, 25));
    pTable->AddChild(
        VnAttributeDesc("DisablePLSLighting", VnAttributeType(VN_RENDER_ATTR_BIT), &m_uiRenderDefFlags, 1, 24));
}
