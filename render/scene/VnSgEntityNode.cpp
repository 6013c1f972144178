/*
 * Holds what one placed entity needs for drawing: material instance sets, a bounds array, bone
 * matrices and a debug text. The mesh is reached through the node's definition, so the node owns
 * its sets and bounds but writes the matching slot and bounds indices into the definition's mesh.
 * AddMaterialInstanceSet and AddBounds must therefore run before a reader relies on those indices.
 * Cleanup drops both and then runs the base's cleanup.
 */
#include "render/scene/VnSgEntityNode.h"

#include "core/containers/VnString.h"
#include "core/object/VnApplicationBase.h"
#include "core/seams/VnSceneServices.h"
#include "render/scene/VnDefEntityNode.h"
#include "render/scene/VnResEntity.h"

namespace
{
// The entity-wide base flags of lighting.
// Batches without a material have no instance.
constexpr uint16_t kNoSlot = 0xFFFF;
// A resource chain is never followed further than this.
} // namespace

VnSgEntityNode::VnSgEntityNode() = default;

VnSgEntityNode::~VnSgEntityNode()
{
    m_SHLightingProxy = nullptr;
    FreeMaterialSets();
}

void VnSgEntityNode::FreeMaterialSets()
{
    // The sets are owned through raw pointers, so deleting comes before clearing. The selector
    // keeps its entries, which then name sets that are gone; the range test in GetMaterialInstance
    // turns them into null.
    for (VnMaterialInstanceSet* pSet : m_MaterialSets) delete pSet;
    m_MaterialSets.clear();
}

void VnSgEntityNode::Cleanup()
{
    m_SHLightingProxy = nullptr;
    FreeMaterialSets();
    m_Bounds.clear();
    VnSgRenderNode::Cleanup();
}

VnDefEntityNode* VnSgEntityNode::GetEntityDefinition() const { return dynamic_cast<VnDefEntityNode*>(GetDefinition()); }

VnResEntity* VnSgEntityNode::GetMesh() const
{
    VnDefNode* pDefinition = GetDefinition();
    return pDefinition ? dynamic_cast<VnResEntity*>(pDefinition->GetResource()) : nullptr;
}

uint32_t VnSgEntityNode::AddMaterialInstanceSet()
{
    auto* pSet = new VnMaterialInstanceSet();
    uint32_t uiGuard = 0;
    for (VnResEntityBase* pMesh = GetMesh(); pMesh && uiGuard < VN_MESH_CHAIN_LIMIT;
         pMesh = pMesh->GetNext(), ++uiGuard) {
        for (VnMeshSection& rSection : pMesh->m_Sections) {
            for (VnMeshBatch& rBatch : rSection.m_Batches) {
                // The 0xFFFF of a batch without a material lies past a selector shorter than 65536
                // entries, so GetMaterialInstance answers null for it.
                rBatch.m_uiMaterialSlot =
                    rBatch.m_Material ? static_cast<uint16_t>(pSet->FindOrAdd(rBatch.m_Material.Get())) : kNoSlot;
            }
        }
    }
    m_MaterialSets.push_back(pSet);
    // Each slot starts on set 0, the first one added, even when this call appended a later set;
    // earlier choices are lost.
    m_MaterialSelector.assign(pSet->GetCount(), 0);
    return pSet->GetCount();
}

// Rebuilds the array in a fixed order: the entity's box, one entry per mesh of the chain, then the
// sections. Two meshes with two and one sections give the entity 0, the meshes 1 and 2, the first
// mesh's sections 3 and 4 and the second's 5.
void VnSgEntityNode::AddBounds(const VnVector4& vMin, const VnVector4& vMax)
{
    m_Bounds.clear();
    m_Bounds.push_back({vMin, vMax, vMin, vMax});
    std::vector<VnResEntityBase*> chain;
    for (VnResEntityBase* pMesh = GetMesh(); pMesh && chain.size() < VN_MESH_CHAIN_LIMIT; pMesh = pMesh->GetNext()) {
        pMesh->m_uiBoundsIndex = static_cast<uint32_t>(m_Bounds.size());
        m_Bounds.push_back({pMesh->m_vLocalMin, pMesh->m_vLocalMax, pMesh->m_vWorldMin, pMesh->m_vWorldMax});
        chain.push_back(pMesh);
    }
    for (VnResEntityBase* pMesh : chain) {
        for (VnMeshSection& rSection : pMesh->m_Sections) {
            rSection.m_uiBoundsIndex = static_cast<uint32_t>(m_Bounds.size());
            m_Bounds.push_back({rSection.m_vMin, rSection.m_vMax, rSection.m_vMin, rSection.m_vMax});
        }
    }
}

std::vector<VnEntityBounds>& VnSgEntityNode::GetBoundsArray()
{
    // Built on first use with the empty box. AddBounds stores at least the entity's entry, so the
    // next call finds the array filled.
    if (m_Bounds.empty()) {
        const VnVector4 vMin(VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, 0.0f);
        const VnVector4 vMax(VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, 0.0f);
        AddBounds(vMin, vMax);
    }
    return m_Bounds;
}

void VnSgEntityNode::GetGlowColours(float afMul[4], float afAdd[4]) const
{
    for (int i = 0; i < 4; ++i) {
        afMul[i] = m_Colours.GlowColourMul[i];
        afAdd[i] = m_Colours.GlowColourAdd[i];
    }
}

VnMaterialInstance* VnSgEntityNode::GetMaterialInstance(uint32_t uiSlot)
{
    if (uiSlot >= m_MaterialSelector.size()) return nullptr;
    // The slot picks a selector entry and that entry picks the set, so one slot can be switched
    // without touching the others.
    const uint32_t uiSet = m_MaterialSelector[uiSlot];
    return uiSet < m_MaterialSets.size() ? m_MaterialSets[uiSet]->Get(uiSlot) : nullptr;
}

bool VnSgEntityNode::GetBoneMatrix(uint32_t uiBone, VnMatrix44& out)
{
    VnAnimatorAccess* pAnimator = VnAnimatorAccess::FromNode(FindAnimator());
    if (!pAnimator) {
        // Without an animator the skeleton stands in its bind pose: every skin
        // matrix is the identity, so the mesh draws at rest rather than with the
        // bones the previous skinned draw left in the registers.
        out = VnMatrix44::MakeIdentity();
        return true;
    }
    pAnimator->GetSkinMatrix(uiBone, VnApplicationBase::GetRenderIndex(), out);
    return true;
}

void VnSgEntityNode::GetDisplayText(VnString& out)
{
    out = "VnSgEntityNode:\n";
    VnSgNode* pLod = GetSelectedLod();
    VnDefNode* pDefinition = pLod ? pLod->GetDefinition() : GetDefinition();
    if (!pDefinition) {
        out += "Missing Def!:";
        return;
    }
    if (!dynamic_cast<VnResEntity*>(pDefinition->GetResource())) {
        out += "Missing Res!:";
        return;
    }
    if (pLod) {
        out += "CurrentLOD: ";
        out += pLod->GetNameOrNoName();
    }
    const auto* pRender = dynamic_cast<const VnDefRenderNode*>(pDefinition);
    const uint32_t uiDefFlags = pRender ? pRender->m_uiRenderDefFlags : 0;
    // This flag is a negative one, so a definition that isn't a render definition, whose flags
    // count as 0, is also shown as ray-cast lit.
    if (!(uiDefFlags & VN_RDF_NOT_RAY_CAST_LIT)) out += "RayCastLight";
    if (GetBaseFlags() & VN_BF_RUNTIME_LIT) out += ",RunTimeLight";
    if (GetBaseFlags() & VN_BF_PRE_LIT) out += ",PreLit";
    const struct
    {
        uint32_t m_uiBit;
        const char* m_pcText;
    } aFlags[] = {{VN_RDF_SHADOW_CASTER, ",ProjectedShadowCast"},
                  {VN_RDF_SHADOW_RECEIVER, ",ProjectedShadowReceive"},
                  {VN_RDF_PROJECTOR_RECEIVER, ",ProjectorReceive"},
                  {VN_RDF_REFLECTOR, ",ReflectionRender"},
                  {VN_RDF_RENDER_TARGET, ",RenderTargetRender"}};
    for (const auto& rFlag : aFlags)
        if (uiDefFlags & rFlag.m_uiBit) out += rFlag.m_pcText;
    if (GetBaseFlags() & VN_BF_RUNTIME_LIT) {
        out += "\nInfluencing Lights Total:";
        // Bits 20 to 24 hold the count, so it ranges from 0 to 31; a word of 0x00300000 prints 3.
        out += static_cast<int>((m_uiLightWord >> 20) & 0x1F);
    }
}
