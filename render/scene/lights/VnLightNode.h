// Light nodes: VnDefLightNode (class id VDLN) is the authored light,
// VnSgLightNode (class id VSLN) its instance in the scene, and
// VnDefLightHeader (class id VLDH) the chunk record a definition is built from.
// An instance refreshes its effective colour each frame and registers with the
// node that scopes it; the light manager gathers the registered lights.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

class VnSgEntityNode;

// Light types (bits 0-2 of the flags word).
inline constexpr uint32_t VN_LIGHT_AMBIENT = 0;
inline constexpr uint32_t VN_LIGHT_DIRECTIONAL = 1;
inline constexpr uint32_t VN_LIGHT_POINT = 2;
inline constexpr uint32_t VN_LIGHT_SPOT = 3;
inline constexpr uint32_t VN_LIGHT_RADIAL = 4;
inline constexpr uint32_t VN_LIGHT_AREA = 5;

enum VnLightFlag : uint32_t
{
    VN_LF_TYPE_MASK = 0x7u,
    VN_LF_ALLOW_PRELIGHT_AREA = 1u << 3,
    VN_LF_ALLOW_PRELIGHT_ENTITY = 1u << 4,
    VN_LF_ALLOW_RUNTIME_AREA = 1u << 5,
    VN_LF_ALLOW_RUNTIME_ENTITY = 1u << 6,
    VN_LF_ALLOW_SHADOW_CAST = 1u << 7,
    VN_LF_SCOPE_LOCAL = 1u << 8,
    VN_LF_FALLOFF_SHIFT = 9,
    VN_LF_FALLOFF_MASK = 0x7u << 9,
    VN_LF_DEFAULT_BIT13 = 1u << 13,
    VN_LF_DEFAULT_LIGHT = 1u << 14,
    VN_LF_ALLOW_SHADOW_MAP_CAST = 1u << 16,
    VN_LF_NO_RUNTIME_A = 1u << 17,
    VN_LF_NO_RUNTIME_B = 1u << 18,
    VN_LF_NO_RAY_CAST = 1u << 23,
    VN_LF_SCOPE_PARENT_AREA = 1u << 25,
    VN_LF_IS_SUN = 1u << 27,
    VN_LF_NO_REGISTER = 1u << 28,
    VN_LF_SCOPE_PARENT = 1u << 29,
    VN_LF_MOOD_AREA = 1u << 30,
    VN_LF_MOOD_ENTITY = 1u << 31,
};

inline constexpr uint32_t VN_LF_NO_RUNTIME = VN_LF_NO_RUNTIME_A | VN_LF_NO_RUNTIME_B;
inline constexpr uint32_t VN_LF_MOOD = VN_LF_MOOD_AREA | VN_LF_MOOD_ENTITY;
// Radii above this are clamped when a definition is built from a chunk.
inline constexpr float VN_LIGHT_MAX_RADIUS = 100000000.0f;
// Stored object size of VnDefLightHeader in binary node files (docs/formats.md, "Lights").
inline constexpr uint32_t VN_DEF_LIGHT_HEADER_IMAGE_SIZE = 208;

class VnDefLightNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefLightNode)

public:
    VnDefLightNode() = default;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // A new VnSgLightNode with the definition's radius and colour (scaled by
    // the instance's intensity multiplier).
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    uint32_t GetType() const { return m_uiFlags & VN_LF_TYPE_MASK; }
    uint32_t GetFalloffPower() const { return (m_uiFlags & VN_LF_FALLOFF_MASK) >> VN_LF_FALLOFF_SHIFT; }
    bool IsMood() const { return (m_uiFlags & VN_LF_MOOD) != 0; }

    uint32_t m_uiFlags = VN_LIGHT_DIRECTIONAL | VN_LF_DEFAULT_BIT13;
    float m_afColour[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // ColourR, ColourG, ColourB, ShadowMul
    float m_fRadius = 1.0f;
    float m_fShadowRadius = 4.0f;
    float m_fInnerConeAngle = 45.0f;
    float m_fOuterConeAngle = 90.0f;
    float m_fShadowIntensity = 0.4f;
    float m_fShadowAmbientBlend = 0.5f;
};

class VnSgLightNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgLightNode)

public:
    VnSgLightNode() = default;
    // A light taken away (its level unloaded) stops being the manager's sun.
    ~VnSgLightNode() override;
    void Cleanup() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void GetDisplayText(VnString& out) override;
    // After the world transform: the fourth colour value says whether the
    // light may cast into shadow maps (the next refresh overwrites it).
    void OnTransformUpdated() override;
    // Refreshes the effective colour and registers with the owner its scope names.
    void Update() override;
    // The transform's text, then the light's reach: for a light that has one
    // (point, spot, radial, area), three circles of its radius about its
    // world position, 16 segments each, in its colour, through the debug lines.
    void DebugRender() override;

    VnDefLightNode* GetLightDefinition() const;
    // Effective colour from the definition, the animator channel and the multiplier.
    void RefreshFromDefinition();
    // The owner this light registers with this frame, or null.
    VnSgNode* ChooseOwner() const;

    float m_fLightIntensity = 0.0f;
    float m_afColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_fRadius = 1.0f;
    float m_fInvRadius = 1.0f;
    VnSgEntityNode* m_pLastLitEntity = nullptr;
    float m_fIntensityMultiplier = 1.0f;
    // Where the last Update registered (null when it did not).
    VnSgNode* m_pRegisteredOwner = nullptr;
};

// |(R + G + B) x 0.333333| of a colour.
float VnLightBrightness(const float afColour[4]);

class VnDefLightHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefLightHeader)

public:
    VnDefLightHeader() = default;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateDefNode() override;

    uint32_t m_uiTransformFlags = VN_DTF_INHERIT;
    uint32_t m_uiLightFlags = VN_LIGHT_DIRECTIONAL | VN_LF_DEFAULT_BIT13;
    VnMatrix44 m_LocalMatrix = VnMatrix44::MakeIdentity();
    float m_afColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t m_iAnimatorChannel = -1;
    float m_fRadius = 1.0f;
    float m_fInnerConeAngle = 45.0f;
    float m_fOuterConeAngle = 90.0f;
};

// Registers the binary node files' decoder of "VLDH" light headers.
void VnRegisterLightHeaderDecoder();
