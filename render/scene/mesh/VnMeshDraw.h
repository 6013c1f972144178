// What mesh drawing reads and keeps: the draw command of one entity and mesh,
// the last mesh bound (device state itself goes through the renderer's
// device-state cache), the entity side a draw asks for (glow colours, material
// instances, bone matrices); the material side is VnMeshMaterialBinder.h.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "render/core/VnRenderList.h"

class VnGpuIndexBuffer;
class VnGpuVertexBuffer;
class VnMaterialInstance;
struct VnMaterialInstanceFacts;
class VnNodeBase;
class VnResEntity;

// A run of float4 shader constants: first register, register count, values.
using VnMeshConstantRecord = VnShaderConstantBlock;

// The entity a draw belongs to, as drawing sees it.
class VnMeshDrawEntity
{
public:
    virtual ~VnMeshDrawEntity() = default;
    // The glow multiplier and adder (four floats each).
    virtual void GetGlowColours(float afMul[4], float afAdd[4]) const = 0;
    // The entity's own material for a batch's material slot, or null.
    virtual VnMaterialInstance* GetMaterialInstance(uint32_t uiSlot) = 0;
    // The skin matrix of a bone (the skeleton made on first use); false when
    // the entity has no skeleton.
    virtual bool GetBoneMatrix(uint32_t uiBone, VnMatrix44& out) = 0;
    // What material binding reads of the entity (the node, its colour pairs
    // and light key); false when it has none, and materials bind as they stand.
    virtual bool DescribeForMaterial(VnMaterialInstanceFacts&) { return false; }
};

// One per frame buffer: the entity-wide constants and the entity.
struct VnMeshFrameEntry
{
    VnMeshConstantRecord* m_pPixel = nullptr;
    VnMeshConstantRecord* m_pVertex = nullptr;
    VnMeshDrawEntity* m_pEntity = nullptr;
};

struct VnMeshMaterialState
{
    VnMeshFrameEntry* m_pEntries = nullptr; // two, by frame buffer
    VnMeshConstantRecord* m_pPixel = nullptr;
    VnMeshConstantRecord* m_pVertex = nullptr;
};

// Bits 5-8 of the command flags: the morph streams the command binds.
inline constexpr uint32_t VN_DRAW_MORPH_SHIFT = 5;
inline constexpr uint32_t VN_DRAW_MORPH_MASK = 0x1E0;

struct VnMeshDrawCommand
{
    VnMeshConstantRecord* m_pPixelConstants = nullptr;
    VnMeshConstantRecord* m_pVertexConstants = nullptr;
    VnMeshMaterialState* m_pMaterialState = nullptr;
    VnResEntity* m_pMesh = nullptr; // whose buffers are bound
    uint32_t m_uiFlags = 0;
    VnNodeBase* m_pOverrideMaterial = nullptr;
    uint8_t m_auiMorphNumbers[16] = {};
    // The one section to draw; null draws every section.
    const struct VnMeshSection* m_pSection = nullptr;
    // The entity being drawn (its frame entry's), set by the draw for the
    // materials it binds; null for a draw without one.
    VnMeshDrawEntity* m_pEntity = nullptr;
};

// What drawing keeps between draws beside the device-state cache: the last
// mesh whose streams were bound and how many slots they took, and the
// window's override material. Compared by address only, so a device reset
// must be followed by Reset.
class VnMeshDeviceCache
{
public:
    static constexpr uint32_t kStreams = 16;
    // Forgets the last mesh (and the override).
    void Reset() { *this = VnMeshDeviceCache(); }

    const VnResEntity* m_pLastMesh = nullptr;
    uint32_t m_uiLastStreamCount = 0;
    VnNodeBase* m_pWindowOverride = nullptr;
};

VnMeshDeviceCache& VnGetMeshDeviceCache();
// 1 when the mesh whose streams are bound has interleaved vertices. A mesh's
// streams are bound before its materials are applied, so a shader program
// asked for its declaration while a mesh draws gets this mesh's layout.
int VnIsDrawnMeshInterleaved(VnNodeBase* pRenderNode);
