// Render lists: everything a window draws in a frame is queued as render
// commands on 35 named lists of the window's current pass, and drawn on the
// render side in a fixed order of lists (VnSgWindowNode::RenderLists). This
// file holds the list identifiers and names, the command and pass records,
// the per-list sort modes with the other render settings, and the stable
// in-place sort of a list by its commands' keys.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"

class VnNodeBase;

// The list identifiers.
enum VnRenderList : int32_t
{
    VN_RL_DEFAULT_OPAQUE = 0,
    VN_RL_BLOOM = 1,
    VN_RL_DEFAULT_REFLECTION = 2,
    VN_RL_DEFAULT_ALPHA = 3,
    VN_RL_PROJECTOR = 4,
    VN_RL_TO_SHADOW_MAP = 5,
    VN_RL_REFRACTION = 6,
    VN_RL_PRE_POST_PROC = 7,
    VN_RL_POST_PROC = 8,
    VN_RL_POST_POST_PROC = 9,
    VN_RL_VNROS_RENDER = 10,
    VN_RL_PROJECTED_SHADOWS = 11,
    VN_RL_TO_PROJ_SHADOW_TEX0 = 12, // 12 to 21: one list per projected-shadow texture
    VN_RL_TO_SKY = 22,
    VN_RL_DEFAULT_LAYER = 23,
    VN_RL_ACCUMULATE = 24,
    VN_RL_PRE_DOF = 25,
    VN_RL_DOF = 26,
    VN_RL_POST_DOF = 27,
    VN_RL_POST_ACCUMULATE = 28,
    VN_RL_OCCLUSION_QUERY = 29,
    VN_RL_PRE_SKY = 30,
    VN_RL_POST_PROJECTOR = 31,
    VN_RL_POST_OPAQUE = 32,
    VN_RL_GLOW = 33,
    VN_RL_POST_ALPHA = 34,
    VN_RENDER_LIST_COUNT = 35
};

// "RenderList_Default_Opaque" ... by id; null for an id out of range.
const char* VnGetRenderListName(int32_t iList);
// The id of a list name, or -1.
int32_t VnFindRenderList(const char* pcName);

// Sort modes of a list.
enum VnRenderSortMode : uint8_t
{
    VN_SORT_NONE = 0,       // insertion order
    VN_SORT_DESCENDING = 1, // larger keys first (farthest first for view depths)
    VN_SORT_ASCENDING = 2,  // smaller keys first
};

// One queued draw, taken from the update buffer's render arena and never freed
// on its own. A mesh command is a copy of an entity's prepared command; a node
// command has only its node set.
struct VnRenderCommand
{
    uint32_t m_auiEntityA[4];    // entity data (mesh commands)
    VnRenderCommand* m_pNext;    // the next command of the same list, null at the tail
    void* m_pBinding;            // the mesh command's material state; null in node commands
    void* m_pBatch;              // the mesh command's geometry batch
    VnNodeBase* m_pMesh;         // drawn with the scene's mesh drawer when set
    VnNodeBase* m_pNode;         // its PrepareRender runs when set
    float m_fKey;                // sort key (entities use their view depth)
    uint32_t m_auiEntityB[12];   // entity data (mesh commands)
    void* m_apEntityPointers[4]; // entity data that points (light data and the like)
};

// A run of float4 shader constants for one stage: first register, register
// count, the values (4 floats per register, in the update buffer's arena) and
// the next block of the chain. Blocks come from the window manager's
// per-buffer pool (VnWindowManagerBase::TakeConstantBlock).
struct VnShaderConstantBlock
{
    uint32_t m_uiFirst = 0;
    uint32_t m_uiCount = 0;
    const float* m_pfData = nullptr;
    VnShaderConstantBlock* m_pNext = nullptr;
};
inline constexpr uint32_t VN_CONSTANT_BLOCKS_PER_BUFFER = 40960;

// A list's head and tail, per list id.
struct VnRenderListSet
{
    VnRenderCommand* m_apHead[VN_RENDER_LIST_COUNT];
    VnRenderCommand* m_apTail[VN_RENDER_LIST_COUNT];

    bool IsEmpty(int32_t iList) const { return m_apHead[iList] == nullptr; }
    void Clear(int32_t iList) { m_apHead[iList] = m_apTail[iList] = nullptr; }
    void ClearAll();
    // Links the command at the tail of the list.
    void Append(int32_t iList, VnRenderCommand* pCommand);
};

// Pass word bits.
inline constexpr uint32_t VN_PASS_CLEAR_MASK = 0x7u; // 1 colour, 2 depth, 4 stencil
inline constexpr uint32_t VN_PASS_STENCIL_TEST = 0x8u;

// One pass of a window in one frame, from the update buffer's arena; linked
// into the window's pass list of that buffer.
struct VnWindowPass
{
    VnWindowPass* m_pNext;
    VnWindowPass* m_pPrev;
    uint32_t m_uiPassWord;
    float m_fClearDepth;
    uint32_t m_uiClearStencil;
    uint32_t m_uiClearColour; // D3DCOLOR
    VnRenderListSet m_lists;
    VnMatrix44 m_CameraWorld;
    VnMatrix44 m_CameraWorldT;
    VnMatrix44 m_ViewProjection;
    VnMatrix44 m_ViewProjectionT;
    void* m_pDrawState; // written by the mesh drawer while the pass executes
};

// Render settings the lists, the blits and the windows read.
struct VnRenderSettings
{
    // Sort mode per list (filled by the window manager's constructor).
    uint8_t m_auiSortMode[VN_RENDER_LIST_COUNT] = {};
    // Only mesh commands of this list are drawn; -1 draws every list.
    int32_t m_iListFilter = -1;
    // Colour of a target's clear in the blits.
    uint32_t m_uiTargetClearColour = 0xFF000000u;
    // Colour of the ping-pong blur passes.
    uint32_t m_uiBlurColour = 0xFFFFFFFFu;
    // Colour (alpha) written over the scene copy.
    uint32_t m_uiSceneCopyAlpha = 0xFFFFFFFFu;
    // Slope-scaled depth bias of shadow-map windows (bits of a float).
    float m_fShadowDepthBias = 0.0f;
    // Detail level (the graphics quality's).
    uint32_t m_uiDetailLevel = 3;
};
VnRenderSettings& VnGetRenderSettings();

// The default windows' clear colour: opaque grey 162.
inline constexpr uint32_t VN_DEFAULT_WINDOW_CLEAR_COLOUR = 0xFFA2A2A2u;

// Sorts the list in place by key, stable: a bottom-up merge of runs 1, 2, 4...
// wide; descending takes the left run's head while left >= right, ascending
// while left <= right, so equal keys keep their order. Returns the new head
// and writes the new tail.
VnRenderCommand* VnSortRenderCommands(VnRenderCommand* pHead, uint8_t uiMode, VnRenderCommand** ppTail);
