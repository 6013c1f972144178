// The navigation mesh's definition node and chunk header (the definition's
// instance puts the mesh's static body into the physics world), and the
// navigation-mesh holes: placed spheres that close the cells whose centroids
// they cover while they are active.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/object/VnNodeCast.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "logic/navigation/VnNavMesh.h"
#include "physics/VnDefCollisionNode.h"

inline constexpr uint32_t VN_DEF_NAV_MESH_HEADER_SIZE = 112;

// A definition name without its instance suffix: "Floor_2:10:3" gives "Floor"
// (an underscore and three digit groups, each possibly empty, separated by
// ':'); any other name is kept whole. At most 511 characters are read.
std::string VnStripInstanceSuffix(const char* pcName);

class VnDefNavMeshNode : public VnDefCollisionNode
{
    VN_DECLARE_TYPE(VnDefNavMeshNode)

public:
    // The definition keeps its resource and its instances.
    void Cleanup() override {}
    // The mesh's static body, carried by the body-instance node of the name
    // without its instance suffix (shared by definitions that differ only in
    // it); null for visibility-display meshes and meshes without triangles.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
    // Resolves the surfaces, then builds the cells again: passability and
    // clearances depend on them.
    void OnFileLinked(const std::vector<VnNodeRef>& rChunkDefinitions, const char* pcFileName) override;

    VnResNavMesh* GetNavMesh() const { return VnNodeAs<VnResNavMesh>(GetResource()); }
};

class VnDefNavMeshHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefNavMeshHeader)

public:
    // The collision flag word at offset 104.
    int DecodeImage(const VnStoredImage& image);
    int CreateDefNode() override;

    uint32_t m_uiCollisionFlags = 0x000F0000u;
};

class VnDefNavMeshHoleNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefNavMeshHoleNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    float m_fRadius = 1.0f; // "Radius"
};

class VnSgNavMeshHoleNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgNavMeshHoleNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Reset() override;
    void DebugRender() override;
    void Update() override;
    void OnChanged(VnNodeBase* pSource) override;
    int Trigger() override;
    int StopTrigger() override;

    float GetRadius() const;
    void SetActive(uint32_t uiActive);
    void CollectCells();
    void Apply();
    void Remove();
    void Rebuild();
    void Refresh();
    void CheckMoved();

    float m_fRadiusMul = 1.0f; // "RadiusMul"
    uint32_t m_uiLastUpdatedFrame = 0;
    uint32_t m_uiActive = 1;
    uint32_t m_uiMoved = 1;
    uint32_t m_uiApplied = 0;
    VnVector4 m_vCaptured{0, 0, 0};
    VnResNavMesh* m_pMesh = nullptr; // not counted: the mesh's definition keeps it
    std::vector<int32_t> m_cells;
};
