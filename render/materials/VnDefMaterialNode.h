// VnDefMaterialNode (class id VMDN): how one batch of geometry is drawn. Two
// packed render-state words, the shader selection words, colour multipliers and
// adders for the normal, glow, bloom and accumulation passes, up to eight
// texture layers, two lists of shader constants, effect and specular settings
// and the shader program last resolved for it. Materials come from chunk
// headers, from the material manager's built-in set, or are made at run time
// through the manager (CreateMaterial, or for one frame from its pool).
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/log/VnLog.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "render/materials/VnMaterialLinks.h"

class VnAttributeTrack;

// Render-state word 0 fields.
enum VnMaterialState0 : uint32_t
{
    VN_MS0_CULL_MASK = 0x3u, // 0 off, 1 anticlockwise, 2 clockwise
    VN_MS0_PRELIT = 1u << 2,
    VN_MS0_ALPHA_BLEND = 1u << 3,
    VN_MS0_ALPHA_TEST = 1u << 4,
    VN_MS0_DEPTH_WRITE = 1u << 5,
    VN_MS0_DEPTH = 1u << 6,
    VN_MS0_STENCIL = 1u << 7,
    VN_MS0_ALPHA_FUNC_SHIFT = 8,
    VN_MS0_DEPTH_FUNC_SHIFT = 11,
    VN_MS0_STENCIL_FUNC_SHIFT = 14,
    VN_MS0_BLEND_FUNC_SHIFT = 17,
    VN_MS0_BLEND_FUNC_MASK = 0x1Fu << 17,
    VN_MS0_FILL_SHIFT = 22,
    VN_MS0_BIT24 = 1u << 24,
    VN_MS0_SHADING_SHIFT = 25,
    VN_MS0_FRESNEL_SHIFT = 30,
};
// Render-state word 1 fields.
enum VnMaterialState1 : uint32_t
{
    VN_MS1_BLOOM = 1u << 0,
    VN_MS1_ACCUMULATE = 1u << 1,
    VN_MS1_WRITE_RED = 1u << 2,
    VN_MS1_WRITE_GREEN = 1u << 3,
    VN_MS1_WRITE_BLUE = 1u << 4,
    VN_MS1_WRITE_ALPHA = 1u << 5,
    VN_MS1_WRITE_MASK = 0xFu << 2,
    VN_MS1_ALPHA_REF_SHIFT = 6,
    VN_MS1_STENCIL_OP_SHIFT = 14,
    VN_MS1_STENCIL_OP_MASK = 0x7u << 14,
    VN_MS1_GLOW = 1u << 17,
};

// Compare function indices of the words (shown by these names).
enum VnMaterialCompare : uint32_t
{
    VN_MCMP_NEVER = 0,
    VN_MCMP_LESS = 1,
    VN_MCMP_EQUAL = 2,
    VN_MCMP_LESS_EQUAL = 3,
    VN_MCMP_GREATER = 4,
    VN_MCMP_NOT_EQUAL = 5,
    VN_MCMP_GREATER_EQUAL = 6,
    VN_MCMP_ALWAYS = 7,
};

constexpr uint32_t VN_MATERIAL_STATE0_DEFAULT = 0x00849C65u;
constexpr uint32_t VN_MATERIAL_STATE1_DEFAULT = 28u;
constexpr uint32_t VN_MATERIAL_SHADER_CODE_DEFAULT = 0x106u;
constexpr uint32_t VN_MATERIAL_PARTICLE_DEFAULT = 0x0280F000u;
constexpr uint32_t VN_MATERIAL_TEXTURE_FLAGS_DEFAULT = 0x60u;
// The eight layers that samplers and shader keys can carry.
constexpr uint32_t VN_MATERIAL_MAX_LAYERS = 8;
// Shader kinds 0..24 select a program template.
constexpr uint32_t VN_MATERIAL_MAX_SHADER_KIND = 24;

// Reads and writes a field of a packed word.
inline uint32_t VnGetBits(uint32_t uiWord, uint32_t uiShift, uint32_t uiWidth)
{
    return (uiWord >> uiShift) & ((1u << uiWidth) - 1u);
}
inline uint32_t VnSetBits(uint32_t uiWord, uint32_t uiShift, uint32_t uiWidth, uint32_t uiValue)
{
    const uint32_t uiMask = ((1u << uiWidth) - 1u) << uiShift;
    return (uiWord & ~uiMask) | ((uiValue << uiShift) & uiMask);
}

// One shader constant: a value per frame buffer and its register (-1: unassigned).
struct VnMaterialShaderConstant
{
    VnVector4 m_avValue[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    int32_t m_iRegister = -1;
};

// One texture layer: state word (bits 0-6 kind, 8-11 coordinate mode, 12-15
// coordinate set), a further word, a counted texture reference and one more word.
class VnMaterialTextureLayer
{
public:
    VnMaterialTextureLayer() = default;
    VnMaterialTextureLayer(const VnMaterialTextureLayer&) = default;
    VnMaterialTextureLayer& operator=(const VnMaterialTextureLayer&) = default;

    uint32_t GetKind() const { return m_uiState & 0x7Fu; }
    void SetKind(uint32_t uiKind) { m_uiState = (m_uiState & ~0x7Fu) | (uiKind & 0x7Fu); }

    uint32_t m_uiState = 0;
    uint32_t m_uiWord1 = 0;
    VnTNodeRef<VnDefNode> m_texture;
    uint32_t m_uiWord3 = 0;
};

// Layer kinds a material sets itself.
enum VnMaterialLayerKind : uint32_t
{
    VN_LAYER_KIND_NONE = 0,
    VN_LAYER_KIND_PLAIN = 1,
    VN_LAYER_KIND_1000000 = 10,
    VN_LAYER_KIND_6 = 6, // left out below graphics quality 2
    VN_LAYER_KIND_TEXEL_A = 13,
    VN_LAYER_KIND_TEXEL_B = 15,
    VN_LAYER_KIND_40000000 = 16,
};

// Texture flags word bits (a summary of the layers' textures).
enum VnMaterialTextureFlags : uint32_t
{
    VN_MTXF_LINEAR = 1u << 1,
    VN_MTXF_80000 = 1u << 2,
    VN_MTXF_1000000 = 1u << 3,
    VN_MTXF_CUBE = 1u << 4,
    VN_MTXF_RESET = 1u << 5,
    VN_MTXF_ASSIGNED = 1u << 6,
    VN_MTXF_LAYER_BITS = 0x1Eu,
};

// Stored size kept in the type record.
constexpr uint32_t VN_DEF_MATERIAL_NODE_IMAGE_SIZE = 4768;

class VnDefMaterialNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefMaterialNode)

public:
    VnDefMaterialNode();
    ~VnDefMaterialNode() override;

    // --- node operations overridden ---
    // The property table (views of the packed words, colours and values)
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Releases the layer textures and empties the constant lists
    void Cleanup() override;
    // A material built from a header finds its layer textures among the file's chunks.
    void OnFileLinked(const std::vector<VnNodeRef>& rChunkDefinitions, const char* pcFileName) override;
    // Only marks the node reset pending
    int Reset() override;

    // --- material operations ---
    // The counted texture of a layer; empty for an index outside the layers.
    virtual VnTNodeRef<VnDefNode> GetLayerTexture(uint32_t uiIndex);
    // Copies this material's settings into the target (nothing for null).
    virtual void CopyInto(VnDefMaterialNode* pTarget);
    virtual void SetLayer0Texture(VnDefNode* pTexture) { SetLayerTexture(0, pTexture); }
    // Sets the texture of one layer; 0 when the index names no layer.
    virtual int SetLayerTexture(uint32_t uiIndex, VnDefNode* pTexture);
    // State words and colours back to their defaults, layers dropped.
    virtual void ResetToDefaults();
    // Per-draw refresh: ColourMul alpha from the transparency once per clock
    // frame, aspect from the render target on every call. Returns 1.
    virtual int RefreshFrameParameters();

    // Appends an empty layer; its index, or -1 when the material has all eight.
    int AddTextureLayer();
    // Destination layer takes the source layer's state and texture; the handed
    // source reference is released at the end.
    void CopyTextureLayer(uint32_t uiDestination, uint32_t uiSource, VnTNodeRef<VnDefMaterialNode> source);
    // Destroys every layer (storage kept) and recomputes the texture flags.
    void RemoveAllLayers();
    // Recomputes texture-flags bits 1-4 from the textures now on the layers.
    void RecomputeTextureFlags();
    // The transparency track found by name when the material is built from a header.
    void SetTransparencyTrack(VnAttributeTrack* pTrack) { m_pTransparencyTrack = pTrack; }
    // The node as a material, read from its type record (the draw path asks for
    // every batch, so no cast); null for any other node or an unregistered type.
    static VnDefMaterialNode* FromNode(VnNodeBase* pNode)
    {
        return pNode && pNode->IsKindOf(ms_pTypeRecord) ? static_cast<VnDefMaterialNode*>(pNode) : nullptr;
    }
    static const VnDefMaterialNode* FromNode(const VnNodeBase* pNode)
    {
        return pNode && pNode->IsKindOf(ms_pTypeRecord) ? static_cast<const VnDefMaterialNode*>(pNode) : nullptr;
    }
    // Number of live material nodes.
    static int32_t GetLiveCount();

    // --- fields ---
    uint32_t GetLayerCount() const { return m_aLayers.GetCount(); }
    VnMaterialTextureLayer& GetLayer(uint32_t i) { return m_aLayers[i]; }
    const VnMaterialTextureLayer& GetLayer(uint32_t i) const { return m_aLayers[i]; }
    uint32_t GetShaderKind() const { return (m_auiShaderWords[0] >> 1) & 0x3Fu; }
    void SetShaderKind(uint32_t uiKind) { m_auiShaderWords[0] = VnSetBits(m_auiShaderWords[0], 1, 6, uiKind); }
    uint32_t GetCull() const { return m_uiState0 & VN_MS0_CULL_MASK; }
    uint32_t GetBlendFunc() const { return VnGetBits(m_uiState0, VN_MS0_BLEND_FUNC_SHIFT, 5); }
    uint32_t GetParticleType() const { return m_uiParticle & 0xFu; }
    Vn_TArray<VnMaterialShaderConstant>& GetVertexConstants() { return m_aVertexConstants; }
    Vn_TArray<VnMaterialShaderConstant>& GetPixelConstants() { return m_aPixelConstants; }
    // Appends a constant for the register with the value in the given frame buffer's copy.
    void AddPixelConstant(int32_t iRegister, const VnVector4& value, uint32_t uiFrameBuffer);
    void AddVertexConstant(int32_t iRegister, const VnVector4& value, uint32_t uiFrameBuffer);

    // The shader program last resolved (opaque here; the shader cache owns it).
    void* m_pProgram = nullptr;
    // Word 0 is ShaderCodeState; with words 1-7 the template of the shader key.
    uint32_t m_auiShaderWords[8] = {VN_MATERIAL_SHADER_CODE_DEFAULT, 0, 0, 0, 0, 0, 0, 0};
    uint32_t m_uiReserved0 = 0;
    uint32_t m_uiState0 = VN_MATERIAL_STATE0_DEFAULT;
    uint32_t m_uiState1 = VN_MATERIAL_STATE1_DEFAULT;
    VnVector4 m_vColourMul{1, 1, 1, 1};
    VnVector4 m_vColourAdd{0, 0, 0, 0};
    float m_fTransparency = 0.0f;
    VnAttributeTrack* m_pTransparencyTrack = nullptr;
    VnVector4 m_vGlowColourMul{1, 1, 1, 1};
    VnVector4 m_vGlowColourAdd{0, 0, 0, 0};
    VnVector4 m_vBloomColourMul{1, 1, 1, 1};
    VnVector4 m_vBloomColourAdd{0, 0, 0, 0};
    VnVector4 m_vAccumulateColourMul{1, 1, 1, 1};
    VnVector4 m_vAccumulateColourAdd{0, 0, 0, 0};
    float m_afLayerAlpha[VN_MATERIAL_MAX_LAYERS] = {1, 1, 1, 1, 1, 1, 1, 1};
    float m_afShaderFactor[3] = {1.0f, 0.04f, 0.02f};
    uint32_t m_auiShaderParams[4] = {0, 0, 0, 0};
    int32_t m_iFrameStamp = -1;
    uint32_t m_uiParticle = VN_MATERIAL_PARTICLE_DEFAULT;
    uint32_t m_uiParticle2 = 0;
    uint32_t m_uiTextureFlags = VN_MATERIAL_TEXTURE_FLAGS_DEFAULT;
    uint32_t m_uiReserved1 = 0;

    // Everything from here to the end of the node is copied by CopyInto.
    struct Tail
    {
        VnVector4 m_vVsEffectAttribute{0, 0, 0, 0};
        VnVector4 m_vPsEffectAttribute{0, 0, 0, 0};
        uint32_t m_auiReserved[4] = {0, 0, 0, 0};
        float m_fSpecularMul = 1.0f;
        float m_fSpecularPower = 64.0f;
        float m_fFactor = 1.0f;
        float m_fAspect = 1.0f;
        VnVector4 m_vTexelStep{0, 0, 0, 0};
        // Shading kind 4: the light direction and two light factors.
        VnVector4 m_vLightDirection{0, 0, 1, 0};
        float m_afLightFactor[2] = {0.0f, 0.0f};
    } m_tail;

    // --- the Direct3D side: binding before a draw ---
    // Declaration, shaders, the render states of the two words (only fields
    // that changed since the last bind) and, for a material other than the
    // last one bound, its slot constants. 1.
    int BindProgram(void* pProgram, uint32_t uiWord0, uint32_t uiWord1);
    // Prepares and binds everything to draw the node; 0 when it must not be drawn.
    int ApplyForInstance(const VnMaterialInstanceFacts& node);
    // Binds the material with its current words for a draw without a render
    // node (full-screen and auxiliary passes); 0 when nothing could be bound.
    int Apply();
    // The program of the material's own key for a draw without a render node,
    // fetched when it has none or its key changed; the key is left in puiKey
    // (eight words). Null when the shader cache has none for the key.
    void* ResolveProgram(uint32_t* puiKey);
    // A new material from the manager with this one copied into it.
    VnTNodeRef<VnDefMaterialNode> Clone();
    // The upload lists from a program's constant dependency mask.
    void RebuildUploadLists(uint32_t uiMask);
    // The five slot constants: vertex effect attribute, pixel effect
    // attribute, light attribute, constants, parallax scale and bias.
    void FillSlots();

    struct UploadEntry
    {
        uint32_t m_uiFirstSlot;
        uint32_t m_uiCount;
        uint32_t m_uiRegister;
    };
    VnVector4 m_avSlot[5] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    UploadEntry m_aVertexUploads[4] = {};
    uint32_t m_uiVertexUploads = 0;
    UploadEntry m_aPixelUploads[4] = {};
    uint32_t m_uiPixelUploads = 0;
    // A refusal of this material is reported once.
    VnLogOnce m_RefusalLog;

    // The pool link of materials taken from the manager's pool.
    VnDefMaterialNode* m_pPoolNext = nullptr;

protected:
    // The one apply behind ApplyForInstance (a node) and Apply (null: none).
    int ApplyFor(const VnMaterialInstanceFacts* pNode);

    Vn_TArray<VnMaterialShaderConstant> m_aVertexConstants{1};
    Vn_TArray<VnMaterialShaderConstant> m_aPixelConstants{1};
    Vn_TArray<VnMaterialTextureLayer> m_aLayers{1};
    bool m_bCleaned = false;
};
