// Material instances: an entity's own copy of the render state of one
// material, so that changing one entity's state (a highlight, a fade) leaves
// the shared material alone. A set holds one instance per distinct material
// of the entity's meshes; batches of the same material share it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/object/VnNodeRef.h"
#include "render/materials/VnDefMaterialNode.h"

class VnMaterialInstance
{
public:
    explicit VnMaterialInstance(VnNodeBase* pMaterial) : m_Material(pMaterial) {}

    uint32_t m_uiWord = 1;
    VnNodeRef m_Material;
    uint32_t m_uiState = VN_MATERIAL_STATE0_DEFAULT; // the material defaults
    uint32_t m_uiState1 = VN_MATERIAL_STATE1_DEFAULT;
    uint32_t m_uiWord2 = 0;
    uint32_t m_uiWord3 = 256;
    uint32_t m_auiSpare[4] = {0, 0, 0, 0};
};

class VnMaterialInstanceSet
{
public:
    VnMaterialInstanceSet() = default;
    ~VnMaterialInstanceSet();
    VnMaterialInstanceSet(const VnMaterialInstanceSet&) = delete;
    VnMaterialInstanceSet& operator=(const VnMaterialInstanceSet&) = delete;

    // The index of the material's instance, made and appended when the set has none.
    uint32_t FindOrAdd(VnNodeBase* pMaterial);
    uint32_t GetCount() const { return static_cast<uint32_t>(m_Instances.size()); }
    VnMaterialInstance* Get(uint32_t uiIndex) const
    {
        return uiIndex < m_Instances.size() ? m_Instances[uiIndex] : nullptr;
    }

private:
    std::vector<VnMaterialInstance*> m_Instances;
};
