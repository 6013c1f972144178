// VnResEntityBase: the device-independent part of a mesh resource: its
// sections (a tree of boxes, each with its batches of indexed primitives and
// their materials), bounds, flags, the bone map of skinned meshes and the
// chain of further resources (levels of detail). VnResEntity adds the
// streams and the device buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnAabb.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"

class VnResEntityBase;

// Stored sizes of the resource images.
inline constexpr uint32_t VN_RES_NODE_BASE_IMAGE_SIZE = 112;
inline constexpr uint32_t VN_RES_ENTITY_BASE_IMAGE_SIZE = 224;

// The mesh flags byte.
enum VnMeshFlag : uint32_t
{
    VN_MESH_SKINNED = 0x02, // drawn from its bones: the entity's own matrix stays the identity
    VN_MESH_DYNAMIC = 0x08, // generated or rewritten at run time: default-pool buffers
    // Run time only (files give the low byte): every vertex of a quad stands at its
    // centre and the last coordinate set holds the corner offset along the camera's axes.
    VN_MESH_FACING_QUADS = 0x100,
};

// The buffer flags word.
enum VnMeshBufferFlag : uint32_t
{
    VN_MESH_BUFFERS_NO_INTERLEAVE = 1u << 0,
    VN_MESH_BUFFERS_INTERLEAVED = 1u << 1,
};

// Primitive kinds as batches store them (0..5).
enum VnMeshPrimitiveKind : uint16_t
{
    VN_PRIM_POINTS = 0,
    VN_PRIM_LINES = 1,
    VN_PRIM_LINE_STRIP = 2,
    VN_PRIM_TRIANGLES = 3,
    VN_PRIM_TRIANGLE_STRIP = 4,
    VN_PRIM_TRIANGLE_FAN = 5,
};

// Most bones a mesh can bind: registers 103 + 4k up to 255.
inline constexpr uint32_t VN_MESH_BONE_REGISTER = 103;
inline constexpr uint32_t VN_MESH_MAX_BONES = 38;
// Base flags of lit entities: lit by gathered run-time lights, pre-lit.
inline constexpr uint32_t VN_BF_RUNTIME_LIT = 1u << 25;
inline constexpr uint32_t VN_BF_PRE_LIT = 1u << 26;
// A resource chain is never followed further than this (a chain that loops).
inline constexpr uint32_t VN_MESH_CHAIN_LIMIT = 4096;
// Deepest section tree the walks follow.
inline constexpr uint32_t VN_MESH_MAX_SECTION_DEPTH = 32;
// Cull-word bit set when a batch of the section has an alpha mode.
inline constexpr uint32_t VN_SECTION_CULL_ALPHA = 1u << 17;

// One indexed draw of a section.
struct VnMeshBatch
{
    uint16_t m_uiPrimitiveKind = VN_PRIM_TRIANGLES;
    uint16_t m_uiBaseVertex = 0;
    uint16_t m_uiMinIndex = 0;
    uint16_t m_uiMaxIndex = 0;
    uint16_t m_uiStartIndex = 0;
    uint16_t m_uiPrimitiveCount = 0;
    // The batch's number among the entity's material instances.
    uint16_t m_uiMaterialSlot = 0;
    bool m_bScissor = false;
    int32_t m_aiScissor[4] = {0, 0, 0, 0}; // x, y, width, height
    VnNodeRef m_Material;
    // The material as the file names it (index into the file's definitions),
    // -1 once resolved or when none.
    int32_t m_iMaterialIndex = -1;
};

// One section: a box of the mesh with its batches. Tree links are section
// indices (-1 none).
struct VnMeshSection
{
    VnVector4 m_vMin{VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, VN_AABB_EMPTY_MIN, 0.0f};
    VnVector4 m_vMax{VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, VN_AABB_EMPTY_MAX, 0.0f};
    uint32_t m_uiListWord = 0;
    int32_t m_iFirstChild = -1;
    int32_t m_iNextSibling = -1;
    uint32_t m_uiBoundsIndex = 0;
    std::vector<VnMeshBatch> m_Batches;
    // Per-frame word: the parent section index in the low 16 bits, flags above.
    uint32_t m_uiCullWord = 0;
    // Bit 0: drawn into shadow maps.
    uint32_t m_uiShadowWord = 0;
    // Bits 8-23 potentially-visible-set id plus one (0 none), bits 24-27 distance class (0 none).
    uint32_t m_uiVisibilityWord = 0;
};

class VnResEntityBase : public VnNodeBase, public VnResourceOwnerLink
{
    VN_DECLARE_ABSTRACT_TYPE(VnResEntityBase)

public:
    VnResEntityBase();
    ~VnResEntityBase() override;

    // Chooses the buffer layout and makes the buffers of the whole chain.
    int OnInit() override;

    // --- resource operations ---
    // Makes the device buffers of this resource alone. 1 on success.
    virtual int CreateBuffers() = 0;

    // Interleaved unless the mesh is dynamic or forbids it; every chained
    // resource takes the first one's choice and the next depth. 0 at the first
    // failure, else 1.
    int CreateChainBuffers();

    // Calls pfnCallback for every batch, walking the section tree depth first
    // from section 0 (at most 32 levels, each section once). Cull words are
    // cleared first; each visited section records its parent index and gets
    // VN_SECTION_CULL_ALPHA when one of its batches' materials has an alpha mode.
    using BatchCallback = void (*)(VnResEntityBase* pResource, VnMeshBatch& rBatch, void* pUser);
    void ForEachBatch(BatchCallback pfnCallback, void* pUser);

    // Copies another mesh into this one: streams, sections and batches. With a
    // material list, batches are kept by flag: 0 those whose material is in the
    // list, 1 the others; an empty list keeps every batch. Materials are
    // shared. With iRecomputeBox the box starts empty.
    virtual void CopyMesh(const VnResEntityBase& rSource, const std::vector<VnNodeBase*>* pMaterials, int iFlag,
                          int iRecomputeBox);

    // Puts the material each batch names by file index in place: pfnResolve
    // answers the node for an index, or null when there is none of the right
    // kind. A batch naming a missing material refuses the mesh (0, logged).
    using MaterialResolver = VnNodeBase* (*)(int32_t iIndex, void* pUser);
    int ResolveMaterials(MaterialResolver pfnResolve, void* pUser, const char* pcFileName);

    // --- owner link ---
    void SetOwnerDefinition(VnDefNode* pDefinition) override { m_pOwnerDefinition = pDefinition; }
    VnDefNode* GetOwnerDefinition() const override { return m_pOwnerDefinition; }

    // --- chain ---
    VnResEntityBase* GetNext() const { return m_Next.Get(); }
    void SetNext(VnResEntityBase* pNext) { m_Next = pNext; }

    // --- fields ---
    bool IsDynamic() const { return (m_uiMeshFlags & VN_MESH_DYNAMIC) != 0; }
    bool IsSkinned() const { return m_uiBoneCount != 0; }

    std::vector<VnMeshSection> m_Sections;
    uint32_t m_uiMeshFlags = 0;
    uint32_t m_uiBufferFlags = 0;
    uint16_t m_uiMorphTargetCount = 0;
    uint8_t m_uiBoneCount = 0;
    std::vector<uint8_t> m_BoneMap; // one byte per bone slot, 0xFF empty
    VnVector4 m_vLocalMin{1000000.0f, 1000000.0f, 1000000.0f, 0.0f};
    VnVector4 m_vLocalMax{-1000000.0f, -1000000.0f, -1000000.0f, 0.0f};
    VnVector4 m_vWorldMin{1000000.0f, 1000000.0f, 1000000.0f, 0.0f};
    VnVector4 m_vWorldMax{-1000000.0f, -1000000.0f, -1000000.0f, 0.0f};
    uint32_t m_uiDepth = 0;
    uint32_t m_uiBoundsIndex = 0;
    uint32_t m_uiTagWord = 0; // the word after the tag, shared along a chain
    // Section indices in drawing order (empty: index order) and the first
    // morph target of the resource.
    std::vector<uint16_t> m_DrawOrder;
    uint32_t m_uiFirstMorphTarget = 0;

protected:
    // Runs after the streams and sections were copied by CopyMesh.
    virtual void CopyStreams(const VnResEntityBase& rSource) = 0;

    VnTNodeRef<VnResEntityBase> m_Next;
    VnDefNode* m_pOwnerDefinition = nullptr;
};

// Alpha modes of a material that mark a section (the low four bits of its alpha
// word). The materials library answers through this hook; null means none.
using VnMaterialAlphaModeQuery = uint32_t (*)(const VnNodeBase* pMaterial);
void VnSetMaterialAlphaModeQuery(VnMaterialAlphaModeQuery pfnQuery);
uint32_t VnGetMaterialAlphaMode(const VnNodeBase* pMaterial);
