// The render-node pair: a definition (VnDefRenderNode, class id VDRN) and an
// instance (VnSgRenderNode, class id VSRN) that carry the authored render
// properties every drawn node shares: colour and effect modifiers, fog,
// atmospheric scattering, the level-of-detail record and the switches that
// decide in which windows and passes the node is drawn.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnFogSettings.h"
#include "core/scene/VnSgTransformNode.h"

class VnDefMaterialNode;

// Definition flags (m_uiRenderDefFlags).
enum VnRenderDefFlag : uint32_t
{
    VN_RDF_NOT_RAY_CAST_LIT = 1u << 0,
    VN_RDF_NO_FOG = 1u << 1,
    VN_RDF_NO_SCATTER = 1u << 2,
    VN_RDF_REFLECTOR = 1u << 3,
    VN_RDF_RENDER_TARGET = 1u << 4, // "m_bAllowRenderTargetRender"
    VN_RDF_SHADOW_CASTER = 1u << 5,
    VN_RDF_SHADOW_RECEIVER = 1u << 6,
    VN_RDF_PROJECTOR_RECEIVER = 1u << 7,
    VN_RDF_SHADOW_FOCUS = 1u << 8,
    VN_RDF_NORMAL_WINDOWS = 1u << 13,
    VN_RDF_SHADOW_MAP_CAST = 1u << 14,    // "m_bAllowShadowMapCast"
    VN_RDF_SHADOW_MAP_RECEIVE = 1u << 15, // "m_bAllowShadowMapReceive"
    VN_RDF_RESET_LIGHT_STACK = 1u << 21,
    VN_RDF_NO_CUBE_ENV = 1u << 22,
    VN_RDF_DISABLE_PLS = 1u << 24, // "DisablePLSLighting"
};

// Attribute kinds of the render nodes' switches: one stored only through its
// bit view (the word itself is not written), and a bit view of a word that is
// written whole elsewhere.
inline constexpr uint32_t VN_RENDER_ATTR_BIT = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT;
inline constexpr uint32_t VN_RENDER_ATTR_BIT_VIEW = VN_RENDER_ATTR_BIT | VN_ATTR_TRANSIENT;

// Instance render flags (m_uiRenderFlags).
enum VnRenderFlag : uint32_t
{
    VN_RF_RESET_LIGHT_STACK = 1u << 2, // "ResetLightStack"
    VN_RF_REFLECTOR = 1u << 7,
    VN_RF_RENDER_TARGET = 1u << 8, // "m_bAllowRenderTargetRender"
    VN_RF_CUBE_ENV = 1u << 9,
    VN_RF_NORMAL_WINDOWS = 1u << 10,
    VN_RF_SHADOW_MAP = 1u << 14,  // "AllowRenderToShadowMap"
    VN_RF_DISABLE_PLS = 1u << 25, // "DisablePLSLighting"
};

// The colour and effect modifiers that definitions copy into their instances.
struct VnColourModifiers
{
    VnVector4 ColourMul{1.0f, 1.0f, 1.0f, 1.0f};
    VnVector4 ColourAdd{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 GlowColourMul{1.0f, 1.0f, 1.0f, 1.0f};
    VnVector4 GlowColourAdd{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 BloomColourMul{1.0f, 1.0f, 1.0f, 1.0f};
    VnVector4 BloomColourAdd{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 AccumulateColourMul{1.0f, 1.0f, 1.0f, 1.0f};
    VnVector4 AccumulateColourAdd{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t EnableGlow = 0;
    uint32_t EnableBloom = 0;
    uint32_t EnableAccumulate = 0;
    float ForcedAlphaEpsilon = 0.0f;

    // Everything but ForcedAlphaEpsilon, which stays with its node.
    void CopyForInstance(const VnColourModifiers& rFrom)
    {
        const float fKeep = ForcedAlphaEpsilon;
        *this = rFrom;
        ForcedAlphaEpsilon = fKeep;
    }
};

// The level-of-detail record: a level, two switch distances and two further
// values, a word, the next level-of-detail node and a word.
struct VnEntityDefRecord
{
    int32_t m_iLevel = -1;
    float m_afValues[4] = {-1.0f, -1.0f, -1.0f, -1.0f}; // near and far switch distances first
    uint32_t m_uiWord = 0;
    VnNodeRef m_NextLod;
    uint32_t m_uiWord2 = 0;

    void Assign(const VnEntityDefRecord& rFrom)
    {
        m_iLevel = rFrom.m_iLevel;
        for (int i = 0; i < 4; ++i) m_afValues[i] = rFrom.m_afValues[i];
        m_uiWord = rFrom.m_uiWord;
        m_NextLod = rFrom.m_NextLod;
    }
    void Reset() { *this = VnEntityDefRecord(); }
};

class VnDefRenderNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefRenderNode)

public:
    VnDefRenderNode() = default;

    // The attribute table.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    VnColourModifiers m_Colours;
    VnFogSettings m_Fog;
    VnAtmosScatterSettings m_Scatter;
    uint32_t m_uiRenderDefFlags = 0;
    VnEntityDefRecord m_Lod;
};

class VnSgRenderNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgRenderNode)

public:
    VnSgRenderNode();

    // The attribute table.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    // The render walk step: the node's fog, scattering, lights and projectors
    // are in force for its Render and its subtree, then popped; a first
    // sibling then walks the others.
    void RenderSubtree(uint32_t uiMask) override;

    // Takes a definition's level of detail before the instance is linked: the
    // "HasLod" and "IsALod" bits, the record, and the record's near and far
    // switch distances as the lower and upper limits that SelectLod compares.
    void ApplyDefinitionLod(uint32_t uiDefTransformFlags, const VnEntityDefRecord& rRecord);

    VnColourModifiers m_Colours;
    VnFogSettings m_Fog;
    VnAtmosScatterSettings m_Scatter;
    uint32_t m_uiRenderListOverride = 0;
    // The last RenderListOverride past the lists that was reported (0: none).
    uint32_t m_uiReportedListOverride = 0;
    uint32_t m_uiRenderFlags = 0;
    uint32_t m_uiOptionWord = 0;
    VnNodeRef m_MaterialOverride;
    uint32_t m_uiLightWord = 0;      // influencing lights in bits 20-24
    uint32_t m_uiSavedLightBase = 0; // the light manager's local base while ResetLightStack is in force
    int32_t m_iLastFrame = -1;
    // The current level-of-detail node is the transform's selected one (GetSelectedLod).
    float m_fSortBias = 0.0f;
    VnEntityDefRecord m_Lod;

protected:
    // The node's fog, scattering, lights and projectors in force around its
    // listeners, Render and children (no siblings); without bUpdateRenderBit
    // bit 9 is left as it is.
    void RenderScoped(uint32_t uiMask, bool bUpdateRenderBit);
};
