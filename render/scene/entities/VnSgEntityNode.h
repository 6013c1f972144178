// VnSgEntityNode (class id VSEN): the scene-graph node that draws one entity
// definition. It keeps its lighting record, its bounds (the whole entity, each
// mesh resource and each section), its material-instance sets with the
// selector that chooses a set per material index, and answers what mesh
// drawing asks of an entity.
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnVector4.h"
#include "render/scene/entities/VnEntityFrame.h"
#include "render/scene/entities/VnRenderNode.h"
#include "render/scene/lights/VnSHLighting.h"
#include "render/scene/mesh/VnMaterialInstance.h"
#include "render/scene/mesh/VnMeshDraw.h"

class VnDefEntityNode;
class VnResEntity;
class VnSgCameraNode;

struct VnEntityBounds
{
    VnVector4 m_vLocalMin;
    VnVector4 m_vLocalMax;
    VnVector4 m_vWorldMin;
    VnVector4 m_vWorldMax;
};

class VnSgEntityNode : public VnSgRenderNode, public VnMeshDrawEntity
{
    VN_DECLARE_TYPE(VnSgEntityNode)

public:
    VnSgEntityNode();
    ~VnSgEntityNode() override;

    // The attribute table.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    // Releases the proxy, the material-instance sets and the bounds; the
    // material selector stays.
    void Cleanup() override;
    // "VnSgEntityNode:\n" and what the definition says of its lighting.
    void GetDisplayText(VnString& out) override;

    // A new set with one instance per distinct material of the definition's
    // meshes (batches learn their index in it); the selector is resized to
    // the set and every entry chooses set 0. Returns the set's count.
    uint32_t AddMaterialInstanceSet();
    uint32_t GetMaterialInstanceSetCount() const { return static_cast<uint32_t>(m_MaterialSets.size()); }
    VnMaterialInstanceSet* GetMaterialInstanceSet(uint32_t uiIndex) const
    {
        return uiIndex < m_MaterialSets.size() ? m_MaterialSets[uiIndex] : nullptr;
    }
    // A set of empty instances, one per material of the entity's own set, for
    // a game to swap materials in (the selector is left as it is); its index.
    uint32_t AddEmptyMaterialInstanceList();
    // Instance k of the set draws the material (null: none); nothing when out of range.
    void SetListMaterial(uint32_t uiSet, uint32_t uiInstance, VnNodeBase* pMaterial);

    // Entry 0 from the box, then one per resource of the chain and one per
    // section, each of which learns its entry index.
    void AddBounds(const VnVector4& vMin, const VnVector4& vMax);
    std::vector<VnEntityBounds>& GetBoundsArray();

    // The definition's first mesh resource, or null.
    VnResEntity* GetMesh() const;
    VnDefEntityNode* GetEntityDefinition() const;

    // --- what drawing asks of the entity ---
    void GetGlowColours(float afMul[4], float afAdd[4]) const override;
    VnMaterialInstance* GetMaterialInstance(uint32_t uiSlot) override;
    // The skin matrix from the animator that drives the entity; the identity
    // (the bind pose) without one.
    bool GetBoneMatrix(uint32_t uiBone, VnMatrix44& out) override;
    // The entity, its four colour pairs and its light key.
    bool DescribeForMaterial(VnMaterialInstanceFacts& rFacts) override;

    // --- frame processing ---
    // The render walk step: the entity's fog, scattering, lights and
    // projectors are in force for Render and the subtree, then popped.
    void RenderSubtree(uint32_t uiMask) override;
    // Per window and frame: view test, entity-wide constants, lighting, then
    // one draw command per visible section.
    void Render() override;
    // The per-frame update: the shadow focus matrix and projected-shadow
    // casting; an entity that needs neither (and has no tracks or channel)
    // is not updated again.
    void Update() override;
    // Entry 0's world box; 1.
    int GetBounds(VnAabb& box) override;
    // The model box of the entity's meshes (their local boxes together); false without a mesh.
    bool GetModelBox(VnAabb& box) const override;
    // 1 when the point lies in the world box (bounds inclusive).
    int ContainsPoint(const VnVector4& point) override;
    // Every entry's world box from its local box and the world matrix.
    virtual void UpdateBounds();
    // 1 when this entity's resource, or one of an entity below it, is skinned.
    virtual int IsSkinned();
    VnEntityFrameRecord& GetFrameRecord(uint32_t uiBuffer) { return m_aFrameRecords[uiBuffer & 1]; }
    VnEntityFrameLink* GetFrameLink() const { return m_pFrameLink; }

    VnEntityFrameRecord m_aFrameRecords[2];
    VnMeshFrameEntry m_aDrawEntries[2];
    VnEntityFrameLink* m_pFrameLink = nullptr;
    float m_afAmbient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_afAmbientScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    VnSHLighting m_Lighting;
    std::vector<VnEntityBounds> m_Bounds;
    std::vector<uint8_t> m_MaterialSelector;
    std::vector<VnMaterialInstanceSet*> m_MaterialSets;
    VnTNodeRef<VnSgEntityNode> m_SHLightingProxy;

protected:
    // The render node's scope, except in cube-environment windows when the
    // definition excludes the entity and its subtree from them.
    void RenderScoped(uint32_t uiMask, bool bUpdateRenderBit);

private:
    void FreeMaterialSets();
    // The entity-wide constants of the frame record (steps run once per frame).
    void BuildFrameConstants(VnEntityFrameRecord& rRecord, uint32_t uiBuffer);
    // The per-section half of Render.
    void SubmitSections(VnSgWindowNode* pWindow, VnSgCameraNode* pCamera, uint32_t uiBuffer);
};
