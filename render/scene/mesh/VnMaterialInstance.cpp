/*
 * Chooses between an entity's own pair of render-state words and the pair of its shared material.
 * While m_bOwnState is false, GetRenderState reads the material at every call and uses the stored
 * pair only when the node is not a VnDefMaterialNode. The set finds instances by material address
 * and only appends, so an index once handed out stays valid.
 */
#include "render/scene/mesh/VnMaterialInstance.h"
#include "core/object/VnNodeCast.h"

VnMaterialInstance::VnMaterialInstance(VnNodeBase* pMaterial) : m_Material(pMaterial)
{
    if (const auto* pOwn = VnNodeAs<VnDefMaterialNode>(pMaterial)) {
        m_uiState = pOwn->m_uiState0;
        m_uiState1 = pOwn->m_uiState1;
    }
}

void VnMaterialInstance::SetRenderState(uint32_t uiState, uint32_t uiState1)
{
    m_uiState = uiState;
    m_uiState1 = uiState1;
    m_bOwnState = true;
}

void VnMaterialInstance::FollowMaterialState()
{
    // For a node that is not a VnDefMaterialNode, the pair from SetRenderState stays in place.
    m_bOwnState = false;
    if (const auto* pOwn = VnNodeAs<VnDefMaterialNode>(m_Material.Get())) {
        m_uiState = pOwn->m_uiState0;
        m_uiState1 = pOwn->m_uiState1;
    }
}

void VnMaterialInstance::GetRenderState(uint32_t auiOut[2]) const
{
    const auto* pOwn = m_bOwnState ? nullptr : VnNodeAs<VnDefMaterialNode>(m_Material.Get());
    auiOut[0] = pOwn ? pOwn->m_uiState0 : m_uiState;
    auiOut[1] = pOwn ? pOwn->m_uiState1 : m_uiState1;
}

VnMaterialInstanceSet::~VnMaterialInstanceSet()
{
    for (VnMaterialInstance* pInstance : m_Instances) delete pInstance;
}

uint32_t VnMaterialInstanceSet::FindOrAdd(VnNodeBase* pMaterial)
{
    for (uint32_t i = 0; i < m_Instances.size(); ++i)
        if (m_Instances[i]->m_Material.Get() == pMaterial) return i;
    m_Instances.push_back(new VnMaterialInstance(pMaterial));
    return static_cast<uint32_t>(m_Instances.size() - 1);
}

void VnMaterialInstanceSet::FillEmpty(uint32_t n)
{
    while (m_Instances.size() < n) m_Instances.push_back(new VnMaterialInstance(nullptr));
}
