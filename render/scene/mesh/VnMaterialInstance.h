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
    // The pair starts as the material's (the material defaults for a node
    // that is not a material).
    explicit VnMaterialInstance(VnNodeBase* pMaterial);

    // Gives this entity its own render state (a highlight, a fade); the
    // shared material keeps its own.
    void SetRenderState(uint32_t uiState, uint32_t uiState1);
    // Follows the material's state again.
    void FollowMaterialState();
    bool HasOwnState() const { return m_bOwnState; }
    // The pair drawing binds: the own pair once set, else the material's
    // current one, so that changes to the material show until then.
    void GetRenderState(uint32_t auiOut[2]) const;

    uint32_t m_uiWord = 1;
    VnNodeRef m_Material;
    uint32_t m_uiState = VN_MATERIAL_STATE0_DEFAULT; // the material defaults
    uint32_t m_uiState1 = VN_MATERIAL_STATE1_DEFAULT;
    bool m_bOwnState = false;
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
    // Appends instances without a material until the set holds n.
    void FillEmpty(uint32_t n);
    uint32_t GetCount() const { return static_cast<uint32_t>(m_Instances.size()); }
    VnMaterialInstance* Get(uint32_t uiIndex) const
    {
        return uiIndex < m_Instances.size() ? m_Instances[uiIndex] : nullptr;
    }

private:
    std::vector<VnMaterialInstance*> m_Instances;
};
