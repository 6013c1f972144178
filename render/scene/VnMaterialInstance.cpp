/*
 * Owns an entity's material instances through raw pointers; a linear search finds them, and
 * indices stay valid because nothing is removed before destruction.
 */
#include "render/scene/VnMaterialInstance.h"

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
