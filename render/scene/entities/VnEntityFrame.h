// What an entity builds for a frame: chains of shader-constant blocks in the
// window manager's pool with their data in the update buffer's arena, the two
// frame records each entity keeps (one per frame buffer, the entity-wide
// constants), the frame link each processing in a window allocates (the
// camera-dependent constants and the way from a command to the entity), and
// where an entity's draw command keeps its own data in a VnRenderCommand.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "render/core/VnRenderList.h"
#include "render/scene/mesh/VnMeshDraw.h"

class VnNodeBase;
class VnSgEntityNode;
class VnSgWindowNode;
class VnWindowManagerBase;

// ---------------------------------------------------------------------------
// Constant chains

struct VnShaderConstantChain
{
    VnShaderConstantBlock* m_pHead = nullptr;
    VnShaderConstantBlock* m_pTail = nullptr;

    void Clear() { m_pHead = m_pTail = nullptr; }
    // Links uiCount registers for register uiRegister whose data already lies
    // in the arena. The tail grows when it ends exactly at the register and its
    // data exactly where the new data starts; else a new block from the pool
    // is linked (nothing happens when the pool is used up). False when dropped.
    bool Link(uint32_t uiRegister, uint32_t uiCount, const float* pfArenaData);
    // Copies uiCount registers (4 floats each) into the update buffer's arena
    // and links them; false (nothing linked) when the arena or the pool is full.
    bool Append(uint32_t uiRegister, uint32_t uiCount, const float* pfData);
};

// 4 x uiCount floats from the update buffer's arena (16-byte aligned), or null.
float* VnAllocFrameConstants(uint32_t uiRegisters);

// Base flag 27: the entity is an area (it is lit, sized and tested as one).
inline constexpr uint32_t VN_BF_ENTITY_AREA = 1u << 27;

// ---------------------------------------------------------------------------
// Frame records and links

// State flags of a frame record.
enum VnEntityFrameFlag : uint32_t
{
    VN_EFR_FOG = 1u << 25,
    VN_EFR_SCATTER = 1u << 26,
    VN_EFR_SHADOW_RECEIVE = 1u << 27,
};

struct VnEntityFrameRecord
{
    VnShaderConstantChain m_Pixel;
    VnShaderConstantChain m_Vertex;
    uint32_t m_uiStateFlags = 0;
    uint32_t m_uiOptionWord = 0;
    VnSgEntityNode* m_pOwner = nullptr;
};

// The arena record of one processing of an entity in a window. Its first
// member is what mesh drawing reads (the command's binding points at it): the
// entity's two draw entries and the link's own vertex chain.
struct VnEntityFrameLink
{
    VnMeshMaterialState m_State;
    VnEntityFrameRecord* m_pRecords = nullptr; // the entity's pair
    uint32_t m_auiWords[2] = {0, 0};
    VnShaderConstantChain m_Vertex;
};

// ---------------------------------------------------------------------------
// Registers the entity code fills.
namespace VnEntityRegisters
{
// Vertex stage.
inline constexpr uint32_t LocalToClip = 1;   // 4: world x view-projection
inline constexpr uint32_t World = 5;         // 4
inline constexpr uint32_t LightRecords = 10; // 2 per light: colour, position or direction
inline constexpr uint32_t LightToClip0 = 30; // 4 each at 30, 34, 38
inline constexpr uint32_t Fog = 42;          // 1
inline constexpr uint32_t WorldToClip = 45;  // 4
inline constexpr uint32_t MorphWeights = 50; // 1 or 2
inline constexpr uint32_t ViewRowX = 52;     // 1 each at 52, 53, 54
inline constexpr uint32_t Scatter = 84;      // 5 (84 to 88)
// Pixel stage.
inline constexpr uint32_t PsFogColour = 2;           // 1
inline constexpr uint32_t PsAmbient = 3;             // 1
inline constexpr uint32_t PsLightRecords = 4;        // 2 per light
inline constexpr uint32_t PsSphericalHarmonics = 12; // 7, packed
inline constexpr uint32_t PsSpotBlock = 20;          // 3
inline constexpr uint32_t PsShadowData = 24;         // 1: split distances, strength
} // namespace VnEntityRegisters

// ---------------------------------------------------------------------------
// An entity's draw command inside a VnRenderCommand: the frame link is the
// binding, the section the batch, the resource the mesh; the rest lives in
// the entity words.

// Command flags (entity word B0).
inline constexpr uint32_t VN_ECF_OPTION_BIT20 = 1u << 20;

struct VnEntityCommandView
{
    VnRenderCommand& c;

    VnShaderConstantBlock* PixelHead() const { return static_cast<VnShaderConstantBlock*>(c.m_apEntityPointers[0]); }
    VnShaderConstantBlock* VertexHead() const { return static_cast<VnShaderConstantBlock*>(c.m_apEntityPointers[1]); }
    VnNodeBase* MaterialOverride() const { return static_cast<VnNodeBase*>(c.m_apEntityPointers[2]); }
    void SetPixelHead(VnShaderConstantBlock* p) const { c.m_apEntityPointers[0] = p; }
    void SetVertexHead(VnShaderConstantBlock* p) const { c.m_apEntityPointers[1] = p; }
    void SetMaterialOverride(VnNodeBase* p) const { c.m_apEntityPointers[2] = p; }
    VnEntityFrameLink* FrameLink() const { return static_cast<VnEntityFrameLink*>(c.m_pBinding); }
    uint32_t& Flags() const { return c.m_auiEntityB[0]; }
    float ColourAdd(int i) const;
    float ColourMul(int i) const;
    void SetColours(const float afAdd[4], const float afMul[4]) const;
    uint32_t MorphCount() const { return (Flags() & VN_DRAW_MORPH_MASK) >> VN_DRAW_MORPH_SHIFT; }
    uint8_t MorphIndex(uint32_t i) const;
    void SetMorphIndex(uint32_t i, uint8_t uiIndex) const;
};

// The entity manager's default render-instance option word, ORed into every
// frame record's option word.
uint32_t VnGetDefaultRenderOptionWord();
void VnSetDefaultRenderOptionWord(uint32_t uiWord);

// The view test of a box against planes (inner side where n.p + d >= 0):
// 0 outside, 2 inside, 3 straddling.
int VnEntityViewTest(const VnVector4& vMin, const VnVector4& vMax, const VnVector4* pPlanes, uint32_t uiCount);

// What mesh drawing takes from an entity's command.
void VnEntityCommandToDraw(VnRenderCommand& rCommand, VnMeshDrawCommand& out);
