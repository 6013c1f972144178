/*
 * Turns stored entity headers into definitions and definitions into placed instances. A header
 * image is checked and decoded, FillDefNode copies the result into a definition, and OnFileLinked
 * resolves the mesh materials against the chunk's definitions; CreateInstance then builds an
 * instance from the definition's values. The editing methods copy a definition, swap a material or
 * list the materials in use. The mesh walks follow GetNext from the first mesh and stop at
 * VN_MESH_CHAIN_LIMIT, so a chain that loops still ends.
 */
#include "render/scene/entities/VnDefEntityNode.h"

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"

#include <algorithm>

#include "core/scene/VnStoredFog.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/mesh/VnResEntity.h"

namespace
{
// Sets or clears uiBit of ruiWord.
void SetDefBit(uint32_t& ruiWord, uint32_t uiBit, bool bOn) { ruiWord = bOn ? (ruiWord | uiBit) : (ruiWord & ~uiBit); }

// Images past 4 GB are read as their first 4 GB: no stored offset reaches further.
uint32_t HeaderImageSize(size_t uiSize) { return uiSize > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(uiSize); }

bool RefuseHeaderImage(const char* pcFile, const char* pcWhat)
{
    VnLog("%s: entity header image refused: %s", pcFile ? pcFile : "(no file)", pcWhat);
    return false;
}
} // namespace

// A definition made by code starts with normal windows on; FillDefNode replaces the whole flag
// word, so a loaded one has just what its header says.
VnDefEntityNode::VnDefEntityNode() { m_uiRenderDefFlags |= VN_RDF_NORMAL_WINDOWS; }

VnDefEntityNode::~VnDefEntityNode() { m_aPvsVolumes.RemoveAll(); }

VnResEntity* VnDefEntityNode::GetMesh() const { return VnNodeAs<VnResEntity>(GetResource()); }

void VnDefEntityNode::AddInstanceBounds(VnSgEntityNode& rInstance) const
{
    VnVector4 vMin(VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, 0.0f);
    VnVector4 vMax(VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, 0.0f);
    if (VnResEntity* pMesh = GetMesh()) {
        vMin = pMesh->m_vLocalMin;
        vMax = pMesh->m_vLocalMax;
        rInstance.AddMaterialInstanceSet();
    }
    rInstance.AddBounds(vMin, vMax);
}

// Shared start of an instance that the caller has already constructed; material set, bounds and
// render flags follow afterwards, as in CreateInstance. With bAtmosphere false the instance's fog
// and scattering are not set here.
void VnDefEntityNode::StartInstance(VnSgEntityNode& rInstance, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                    int iCreateChildren, bool bAtmosphere)
{
    // The level-of-detail bits and limits come before the instance is linked:
    // linking a level-of-detail child puts it in its parent's list by its upper
    // limit, and the transform's reset copy keeps the bits.
    rInstance.ApplyDefinitionLod(m_uiVnDefTransformFlags, m_Lod);
    // The fog and scattering too: registration with an open manager initialises the node, and a reflector
    // hands its fog to its window then.
    if (bAtmosphere) {
        rInstance.m_Fog = m_Fog;
        rInstance.m_Scatter = m_Scatter;
    }
    InitInstance(&rInstance, uiKey, pcName, pParent, iCreateChildren, 1);
    InitInstanceTransform(&rInstance, m_iAnimatorControlChannelIndex);
}

int VnDefEntityNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                    int iCreateChildren)
{
    // The local reference holds the new instance while it is linked and filled; out is assigned at
    // the end, when the instance is complete.
    VnTNodeRef<VnSgEntityNode> instance(new VnSgEntityNode());
    StartInstance(*instance, uiKey, pcName, pParent, iCreateChildren, true);
    instance->m_Colours.CopyForInstance(m_Colours);

    AddInstanceBounds(*instance);
    ApplyInstanceRenderFlags(*instance);
    instance->SetExtFlagBits(0x1000000u);
    out = instance.Get();
    return 1;
}

// Each bit is cleared as well as set, so the result doesn't depend on what the instance held
// before; render flags outside these six stay untouched.
void VnDefEntityNode::ApplyInstanceRenderFlags(VnSgEntityNode& rInstance) const
{
    uint32_t& ruiFlags = rInstance.m_uiRenderFlags;
    SetDefBit(ruiFlags, VN_RF_RESET_LIGHT_STACK, (m_uiRenderDefFlags & VN_RDF_RESET_LIGHT_STACK) != 0);
    SetDefBit(ruiFlags, VN_RF_REFLECTOR, (m_uiRenderDefFlags & VN_RDF_REFLECTOR) != 0);
    SetDefBit(ruiFlags, VN_RF_RENDER_TARGET, (m_uiRenderDefFlags & VN_RDF_RENDER_TARGET) != 0);
    // The definition stores the refusal and the instance the permission, so this test is inverted:
    // NO_CUBE_ENV clear turns CUBE_ENV on.
    SetDefBit(ruiFlags, VN_RF_CUBE_ENV, (m_uiRenderDefFlags & VN_RDF_NO_CUBE_ENV) == 0);
    SetDefBit(ruiFlags, VN_RF_NORMAL_WINDOWS, (m_uiRenderDefFlags & VN_RDF_NORMAL_WINDOWS) != 0);
    SetDefBit(ruiFlags, VN_RF_SHADOW_MAP, (m_uiRenderDefFlags & VN_RDF_SHADOW_MAP_CAST) != 0);
}

int VnDefEntityNode::CopyTo(VnDefEntityNode* pTarget, const std::vector<VnNodeBase*>* pMaterials, int iFlag)
{
    if (!pTarget) return 0;
    if (GetBaseFlags() & VN_BF_RUNTIME_LIT)
        pTarget->SetBaseFlagBits(VN_BF_RUNTIME_LIT);
    else
        pTarget->ClearBaseFlagBits(VN_BF_RUNTIME_LIT);
    if (!pTarget->GetMesh()) pTarget->SetResource(new VnResEntity());
    SetDefBit(pTarget->m_uiVnDefTransformFlags, VN_DTF_INHERIT, (m_uiVnDefTransformFlags & VN_DTF_INHERIT) != 0);
    pTarget->m_LocalToWorld = m_LocalToWorld;
    pTarget->m_iAnimatorControlChannelIndex = m_iAnimatorControlChannelIndex;
    pTarget->m_uiRenderDefFlags = m_uiRenderDefFlags;
    pTarget->m_Fog = m_Fog;
    // The copy takes no level-of-detail record from the source; of the transform flags, just the
    // inherit bit is carried over.
    pTarget->m_Lod.Reset();

    VnResEntityBase* pTo = pTarget->GetMesh();
    uint32_t uiGuard = 0;
    for (VnResEntityBase* pFrom = GetMesh(); pFrom && pTo && uiGuard < VN_MESH_CHAIN_LIMIT;
         pFrom = pFrom->GetNext(), ++uiGuard) {
        pTo->CopyMesh(*pFrom, pMaterials, iFlag, 0);
        // A chain may close back on its first mesh, and comparing with GetMesh() ends the copy
        // there: a ring of three meshes gives three copies, the last one with a null next.
        if (pFrom->GetNext() && pFrom->GetNext() != GetMesh()) {
            VnTNodeRef<VnResEntity> next(new VnResEntity());
            next->m_uiMeshFlags = pFrom->GetNext()->m_uiMeshFlags;
            next->SetOwnerDefinition(pTarget);
            pTo->SetNext(next.Get());
            pTo = next.Get();
        } else {
            // Also detaches whatever the target's first mesh led to before, when the source has a
            // single mesh.
            pTo->SetNext(nullptr);
            break;
        }
    }
    if (VnResEntity* pFirst = pTarget->GetMesh()) pFirst->OnInit();
    return 1;
}

VnTNodeRef<VnDefEntityNode> VnDefEntityNode::Duplicate() { return Extract({}, 0); }

VnTNodeRef<VnDefEntityNode> VnDefEntityNode::ExtractMaterial(VnNodeBase* pMaterial) { return Extract({pMaterial}, 0); }

// With a manager the copy comes from CreateDefEntity, and an empty result is handed back as it is;
// without one, a definition with an empty mesh is made here. Duplicate reaches CopyMesh with an
// empty list, not a null pointer.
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
    if (!pOld || !pNew) return 0;
    uint32_t uiGuard = 0;
    for (VnResEntityBase* pMesh = GetMesh(); pMesh && uiGuard < VN_MESH_CHAIN_LIMIT;
         pMesh = pMesh->GetNext(), ++uiGuard) {
        for (VnMeshSection& rSection : pMesh->m_Sections)
            for (VnMeshBatch& rBatch : rSection.m_Batches)
                if (rBatch.m_Material.Get() == pOld) rBatch.m_Material = pNew;
    }
    // The 1 says that both arguments were given, not that a batch used pOld.
    return 1;
}

// Entries kept in rOut take part in the duplicate test and the count: with two other materials
// already there, batches using A, B, A make it return 4.
uint32_t VnDefEntityNode::CollectMaterials(Vn_TArray<VnNodeBase*>& rOut, int iKeep)
{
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
    FillDefNode(rDefinition, VnEntityManager::GetInstance());
}

void VnDefEntityHeader::FillDefNode(VnDefEntityNode& rDefinition, VnManagerBase* pOwner)
{
    VnDefEntityNode* definition = &rDefinition;
    definition->m_Lod.Assign(m_Lod);
    definition->m_Fog = m_Fog;
    definition->m_Scatter = m_Scatter;
    StartDefinition(rDefinition, pOwner);
    definition->m_uiVnDefTransformFlags = m_uiTransformFlags;
    definition->m_LocalToWorld = m_LocalMatrix;
    definition->m_iAnimatorControlChannelIndex = m_iAnimatorChannel;
    definition->m_uiRenderDefFlags = m_uiRenderDefFlags;
    // A header without a resource leaves the definition's own in place.
    if (m_Resource) definition->SetResource(m_Resource.Get());
}

namespace
{
// Carries the chunk's definition list through the void pointer of ResolveMaterials. It points at
// the caller's vector and lives on OnFileLinked's stack, so it is good just for that call.
struct VnChunkMaterials
{
    const std::vector<VnNodeRef>* m_pDefinitions;
};

// The chunk's definition when it is a material.
VnNodeBase* ChunkMaterial(int32_t iIndex, void* pUser)
{
    const std::vector<VnNodeRef>& rDefinitions = *static_cast<VnChunkMaterials*>(pUser)->m_pDefinitions;
    // An index outside the list, negative ones included, gives null, and so does an entry of
    // another kind, so a batch can't be bound to a non-material.
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= rDefinitions.size()) return nullptr;
    return VnNodeAs<VnDefMaterialNode>(rDefinitions[static_cast<size_t>(iIndex)].Get());
}
} // namespace

void VnDefEntityNode::OnFileLinked(const std::vector<VnNodeRef>& rChunkDefinitions, const char* pcFileName)
{
    VnChunkMaterials materials{&rChunkDefinitions};
    uint32_t uiGuard = 0;
    for (VnResEntityBase* pMesh = GetMesh(); pMesh && uiGuard < VN_MESH_CHAIN_LIMIT;
         pMesh = pMesh->GetNext(), ++uiGuard)
        pMesh->ResolveMaterials(&ChunkMaterial, &materials, pcFileName);
}

void VnDefEntityNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefRenderNode::DeclareAttributes(pTable, pMenu);
    // The base class has declared its attributes by now; the icon and the two attributes below are
    // added just when this test passes.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    ms_pTypeRecord->SetIcon("Icons/VnEntityNode.bmp");
    pTable->AddChild(
        VnAttributeDesc("RuntimeLit", VnAttributeType(VN_RENDER_ATTR_BIT_VIEW), GetBaseFlagsAddress(), 1, 25));
    pTable->AddChild(
        VnAttributeDesc("DisablePLSLighting", VnAttributeType(VN_RENDER_ATTR_BIT), &m_uiRenderDefFlags, 1, 24));
}

// --- decoding the stored header, every offset checked against the bytes present ---

std::unique_ptr<VnDefEntityHeader> VnDefEntityHeader::DecodeImage(const uint8_t* pImage, size_t uiSize,
                                                                  const char* pcFile)
{
    // A refused image returns null and the header made here is freed. Passing true also fills the
    // chunk-header base fields, which no loader has set in this case.
    auto header = std::make_unique<VnDefEntityHeader>();
    if (!header->DecodeFields(pImage, uiSize, pcFile, true)) return nullptr;
    return header;
}

// Reads at fixed byte offsets and tests nothing itself: DecodeFields has already made sure of 336
// bytes, and the last word read here ends at 312.
void VnDefEntityHeader::ReadEntityFields(const VnStoredImage& image)
{
    m_Lod.m_iLevel = image.I32(104);
    for (int i = 0; i < 4; ++i) m_Lod.m_afValues[i] = image.F32(108 + 4 * i);
    m_Lod.m_uiWord = image.U32(124);
    // Bytes 128 to 135 are passed over.
    m_Lod.m_uiWord2 = image.U32(136);
    m_Fog = VnReadStoredFog(image, 140);
    m_Scatter = VnReadStoredScatter(image, 172);
    // Sixteen floats, row by row: i = 6 reads offset 260 into row 1, column 2.
    for (int i = 0; i < 16; ++i) m_LocalMatrix.At(i / 4, i % 4) = image.F32(236 + 4 * i);
    m_uiTransformFlags = image.U32(300);
    m_iAnimatorChannel = image.I32(304);
    m_uiRenderDefFlags = image.U32(308);
}

// Makes all its checks before the first write, so a refused image leaves the header as it was. The
// fixed size is tested first because the id and size words are read from within those 336 bytes.
int VnDefEntityHeader::DecodeFields(const uint8_t* pImage, size_t uiSize, const char* pcFile, bool bBase)
{
    const VnStoredImage r(pImage, HeaderImageSize(uiSize));
    if (!pImage || !r.Has(0, VN_DEF_ENTITY_HEADER_IMAGE_SIZE))
        return RefuseHeaderImage(pcFile, "shorter than 336 bytes");
    if (r.U32(8) != VN_CLASSID("VEDH") || r.U32(20) != VN_DEF_ENTITY_HEADER_IMAGE_SIZE)
        return RefuseHeaderImage(pcFile, "not an entity header of object size 336");
    const uint32_t uiImageSize = r.U32(12);
    if (uiImageSize < VN_DEF_ENTITY_HEADER_IMAGE_SIZE || uiImageSize > uiSize)
        return RefuseHeaderImage(pcFile, "its size passes the end of the data");
    // From here on, reads are bounded by the image's own size, not the data's: with 1000 bytes
    // given and a size word of 400, a name reaching past 400 is refused.
    const VnStoredImage image(pImage, uiImageSize);
    std::string name, tag;
    bool bName = false, bTag = false;
    // Name and tag are tested even when bBase is false and they aren't stored.
    if (!image.Text(32, name, bName) || !image.Text(40, tag, bTag))
        return RefuseHeaderImage(pcFile, "its name or tag passes the end of the image");

    VnDefEntityHeader* header = this;
    // The node-file loader fills the chunk-header base itself.
    if (bBase) {
        header->m_cDefClassId = image.U32(24);
        header->m_uiResourceOffset = image.U32(28);
        header->m_name = name.c_str();
        header->m_tag = tag.c_str();
        header->m_iParentChunk = image.I32(52);
        header->m_uiBaseFlags = image.U32(56);
        header->m_uiExtFlags = image.U32(60);
        header->m_uiPackedWord = image.U32(96);
    }
    header->ReadEntityFields(image);
    return 1;
}
