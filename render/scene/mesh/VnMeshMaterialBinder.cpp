// What mesh drawing asks of materials, answered by the material nodes: a
// batch's material is bound for the entity it draws (its colour pairs and
// skinning), the glow and shadow-map passes adjust the override material.
// A node that is not a material draws as long as it exists.
#include <cstring>

#include "core/seams/VnSeams.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureManager.h"
#include "render/scene/mesh/VnMaterialInstance.h"
#include "render/scene/mesh/VnMeshMaterialBinder.h"
#include "render/scene/mesh/VnResEntity.h"

namespace
{
// The alpha-test fields of the two state words: the switch and function of
// word 0, the reference of word 1.
constexpr uint32_t kAlphaTestWord0 = VN_MS0_ALPHA_TEST | (7u << VN_MS0_ALPHA_FUNC_SHIFT);
constexpr uint32_t kAlphaTestWord1 = 0xFFu << VN_MS1_ALPHA_REF_SHIFT;

VnDefMaterialNode* AsMaterial(VnNodeBase* pNode) { return VnDefMaterialNode::FromNode(pNode); }

// The material links while entities are drawn: the feature word a program key
// takes its light counts from is the light key of the node being bound.
class VnEntityMaterialLinks : public VnMaterialLinks
{
public:
    uint32_t GetFeatureWord(const VnMaterialInstanceFacts& node) override { return node.m_uiLightWord; }
};
VnEntityMaterialLinks* g_pEntityMaterialLinks = nullptr;
VnMeshMaterialBinder s_PlainBinder;
} // namespace

void VnInstallEntityMaterialLinks(bool bOn)
{
    if (bOn) {
        // Installed on every open, as the manager's other seams are: a fixture
        // may have reset the seams while the links were made.
        if (!g_pEntityMaterialLinks) g_pEntityMaterialLinks = new VnEntityMaterialLinks();
        VnSeams::SetMaterialLinks(g_pEntityMaterialLinks);
    } else if (g_pEntityMaterialLinks) {
        VnSeams::RemoveMaterialLinks(g_pEntityMaterialLinks);
        delete g_pEntityMaterialLinks;
        g_pEntityMaterialLinks = nullptr;
    }
}

VnShaderKeyMesh VnMeshKeyLayout(const VnResEntity& rMesh)
{
    VnShaderKeyMesh layout;
    // Position streams the draw binds (morph targets follow them and are bound only on request).
    const uint32_t uiPositions = rMesh.GetPositionStreamCount();
    layout.m_uiStreamTotal =
        uiPositions > rMesh.m_uiMorphTargetCount ? uiPositions - rMesh.m_uiMorphTargetCount : uiPositions;
    layout.m_uiNormalStreams = rMesh.GetStreamCount(VN_STREAM_NORMAL);
    layout.m_uiColourStreams = rMesh.GetStreamCount(VN_STREAM_COLOUR);
    layout.m_uiTexCoordSets = rMesh.GetStreamCount(VN_STREAM_UV);
    layout.m_uiAttribute32Streams = rMesh.GetStreamCount(VN_STREAM_BLEND_INDEX);
    layout.m_uiAttributeF4Streams2 = rMesh.GetStreamCount(VN_STREAM_BLEND_WEIGHT);
    for (uint32_t i = 0; i < 8; ++i) layout.m_CoordSetRemap[i] = rMesh.m_auiUvRemap[i];
    return layout;
}

int VnMeshMaterialBinder::Apply(VnNodeBase* pNode, VnMeshDrawCommand& rCommand)
{
    return ApplyWithState(pNode, nullptr, rCommand);
}

int VnMeshMaterialBinder::ApplyWithState(VnNodeBase* pNode, const uint32_t* puiStateWords, VnMeshDrawCommand& rCommand)
{
    VnDefMaterialNode* pMaterial = AsMaterial(pNode);
    if (!pMaterial) return pNode ? 1 : 0;
    VnMaterialInstanceFacts facts;
    const VnResEntity* pMesh = rCommand.m_pMesh;
    const bool bEntity = rCommand.m_pEntity && rCommand.m_pEntity->DescribeForMaterial(facts);
    // Without an entity (primitive batches) the program still follows the mesh's streams.
    if (!bEntity && !pMesh) return pMaterial->Apply();
    facts.m_bSkinned = pMesh && pMesh->IsSkinned();
    facts.m_bFacingQuads = pMesh && (pMesh->m_uiMeshFlags & VN_MESH_FACING_QUADS) != 0;
    facts.m_puiStateWords = puiStateWords;
    // The program's key and vertex declaration follow the streams of the mesh drawn.
    VnShaderKeyMesh layout;
    if (pMesh) {
        layout = VnMeshKeyLayout(*pMesh);
        facts.m_pKeyMesh = &layout;
    }
    return pMaterial->ApplyForInstance(facts);
}

int VnMeshMaterialBinder::ApplyInstance(VnMaterialInstance* pInstance, VnMeshDrawCommand& rCommand)
{
    if (!pInstance) return 0;
    // The entity's own copy of the material's render state.
    uint32_t auiState[2];
    pInstance->GetRenderState(auiState);
    return ApplyWithState(pInstance->m_Material.Get(), auiState, rCommand);
}

VnMeshMaterialBinder::OverrideKind VnMeshMaterialBinder::GetOverrideKind(VnNodeBase* pNode)
{
    const char* pcName = AsMaterial(pNode) ? pNode->GetName() : nullptr;
    if (!pcName) return Override_Plain;
    if (std::strcmp(pcName, "Vn_Material_Glow_Add") == 0) return Override_GlowAdd;
    if (std::strcmp(pcName, "Vn_Material_Glow_Sub") == 0) return Override_GlowSub;
    if (std::strcmp(pcName, "Vn_Material_ToShadowMap") == 0) return Override_ToShadowMap;
    return Override_Plain;
}

void VnMeshMaterialBinder::GetGlowColours(VnNodeBase* pNode, float afMul[4], float afAdd[4])
{
    const VnDefMaterialNode* pMaterial = AsMaterial(pNode);
    for (int i = 0; i < 4; ++i) {
        afMul[i] = pMaterial ? pMaterial->m_vGlowColourMul[i] : 1.0f;
        afAdd[i] = pMaterial ? pMaterial->m_vGlowColourAdd[i] : 0.0f;
    }
}

void VnMeshMaterialBinder::SetGlowColours(VnNodeBase* pNode, const float afMul[4], const float afAdd[4])
{
    if (VnDefMaterialNode* pMaterial = AsMaterial(pNode)) {
        pMaterial->m_vGlowColourMul = VnVector4(afMul[0], afMul[1], afMul[2], afMul[3]);
        pMaterial->m_vGlowColourAdd = VnVector4(afAdd[0], afAdd[1], afAdd[2], afAdd[3]);
    }
}

void VnMeshMaterialBinder::SetColours(VnNodeBase* pNode, const float afMul[4], const float afAdd[4])
{
    if (VnDefMaterialNode* pMaterial = AsMaterial(pNode)) {
        pMaterial->m_vColourMul = VnVector4(afMul[0], afMul[1], afMul[2], afMul[3]);
        pMaterial->m_vColourAdd = VnVector4(afAdd[0], afAdd[1], afAdd[2], afAdd[3]);
    }
}

void VnMeshMaterialBinder::TakeAlphaTest(VnNodeBase* pOverride, VnNodeBase* pBatch)
{
    VnDefMaterialNode* pTo = AsMaterial(pOverride);
    const VnDefMaterialNode* pFrom = AsMaterial(pBatch);
    if (!pTo || !pFrom) return;
    pTo->m_uiState0 = (pTo->m_uiState0 & ~kAlphaTestWord0) | (pFrom->m_uiState0 & kAlphaTestWord0);
    pTo->m_uiState1 = (pTo->m_uiState1 & ~kAlphaTestWord1) | (pFrom->m_uiState1 & kAlphaTestWord1);
}

void VnMeshMaterialBinder::BindAlphaTexture(VnNodeBase* pBatch)
{
    VnDefMaterialNode* pMaterial = AsMaterial(pBatch);
    if (!pMaterial || pMaterial->GetLayerCount() == 0) return;
    VnTNodeRef<VnDefNode> texture = pMaterial->GetLayerTexture(0);
    if (VnDefTextureNode* pTexture = VnDefTextureNode::FromNode(texture.Get())) {
        const VnResTexture* pResource = pTexture->GetTextureResource();
        pTexture->BindToSampler(pResource && pResource->IsCube() ? 1 : 0);
        return;
    }
    VnTextureManager* pTextures = VnTextureManager::GetInstance();
    if (VnDefTextureNode* pNull = pTextures ? pTextures->GetNullWhite() : nullptr) pNull->BindToSampler(0);
}

VnNodeBase* VnMeshMaterialBinder::GetInstanceMaterial(VnMaterialInstance* pInstance)
{
    return pInstance ? pInstance->m_Material.Get() : nullptr;
}

VnMeshMaterialServices& VnGetMeshMaterialBinder()
{
    return VnSeams::HasMeshMaterials() ? VnSeams::MeshMaterials() : s_PlainBinder;
}
