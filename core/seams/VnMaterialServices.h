// What the renderer core needs of the material classes (the material manager,
// material definition nodes and the shader generator): materials made and
// found on request, their first texture layer, the two state words the blits
// write directly, binding a material for the draws that follow, the quality
// switches, the reset hooks, and the generated shader text with its cache
// file name. The material manager implements it and installs itself while it
// is open. Materials are passed as their definition nodes (VnDefMaterialNode)
// typed as node bases. Until a provider is installed nothing is made or
// found, state words read 0 and the operations do nothing.
#pragma once

#include <cstddef>
#include <cstdint>

class VnNodeBase;
template <typename T>
class VnTNodeRef;
using VnNodeRef = VnTNodeRef<VnNodeBase>;
class VnShaderProgram;
class VnString;

// The basic state word of a material: fields and their bit positions.
inline constexpr uint32_t VN_MATERIAL_CULL_MASK = 0x3u;         // bits 0-1
inline constexpr uint32_t VN_MATERIAL_PRELIT = 1u << 2;         // bit 2
inline constexpr uint32_t VN_MATERIAL_ALPHA_BLEND = 1u << 3;    // bit 3
inline constexpr uint32_t VN_MATERIAL_ALPHA_TEST = 1u << 4;     // bit 4
inline constexpr uint32_t VN_MATERIAL_DEPTH_WRITE = 1u << 5;    // bit 5
inline constexpr uint32_t VN_MATERIAL_DEPTH = 1u << 6;          // bit 6
inline constexpr uint32_t VN_MATERIAL_STENCIL = 1u << 7;        // bit 7
inline constexpr uint32_t VN_MATERIAL_ALPHA_FUNC_SHIFT = 8;     // bits 8-10
inline constexpr uint32_t VN_MATERIAL_DEPTH_FUNC_SHIFT = 11;    // bits 11-13
inline constexpr uint32_t VN_MATERIAL_STENCIL_FUNC_SHIFT = 14;  // bits 14-16
inline constexpr uint32_t VN_MATERIAL_BLEND_FUNC_SHIFT = 17;    // bits 17-21
inline constexpr uint32_t VN_MATERIAL_FILL_MODE_SHIFT = 22;     // bits 22-23
inline constexpr uint32_t VN_MATERIAL_FRESNEL_MODE_SHIFT = 30;  // bits 30-31
inline constexpr uint32_t VN_MATERIAL_FUNC_FIELD_MASK = 0x7u;   // a compare-function field
inline constexpr uint32_t VN_MATERIAL_BLEND_FIELD_MASK = 0x1Fu; // the blend-function field
// The compare function "Always".
inline constexpr uint32_t VN_MATERIAL_FUNC_ALWAYS = 7;

// Blend modes (the BlendFunc field).
enum VnBlendMode : uint32_t
{
    VN_BLEND_INVALID = 0,       // "Invalid\t(Do Not Use)"
    VN_BLEND_OVER_NO_ALPHA = 1, // "Over NoAlpha (Src)"
    VN_BLEND_OVER = 2,          // "Over (SrcModDst)"
    VN_BLEND_ADD = 3,           // "Add (SrcModPlusDst)"
    VN_BLEND_ADD_NO_ALPHA = 4,  // "Add NoAlpha(SrcPlusDst)"
    VN_BLEND_SUB_NO_ALPHA = 5,  // "Sub NoAlpha(DstSubSrc)"
    VN_BLEND_SUB = 6,           // "Sub (DstSubSrcMod)"
    VN_BLEND_MUL = 7,           // "Mul (Multiply)"
    VN_BLEND_OVER_ADD_ALPHA = 8 // "Over AddAlpha (SrcModDstAlphaAdd)"
};

// Reads and writes one field of a state word.
inline uint32_t VnGetStateField(uint32_t uiWord, uint32_t uiShift, uint32_t uiMask)
{
    return (uiWord >> uiShift) & uiMask;
}
inline uint32_t VnSetStateField(uint32_t uiWord, uint32_t uiShift, uint32_t uiMask, uint32_t uiValue)
{
    return (uiWord & ~(uiMask << uiShift)) | ((uiValue & uiMask) << uiShift);
}

class VnMaterialServices
{
public:
    virtual ~VnMaterialServices() = default;

    // --- the material manager ---
    // A new unnamed material; one count in out. 0 (out null) without a manager.
    virtual int CreateMaterial(VnNodeRef&) { return 0; }
    // The material of that name with one count; 0 (out null) when absent.
    virtual int FindMaterial(VnNodeRef&, const char*) { return 0; }
    // Quality switches of the material manager ("m_uiEnableNormalMaps", "m_uiEnableGlossMaps").
    virtual void SetMapSwitches(uint32_t /*uiNormalMaps*/, uint32_t /*uiGlossMaps*/) {}
    // After a device reset every layer that held a kind-7 pooled target gets a new one.
    virtual void RefreshPooledTargets() {}
    // The device's render states go back to what the material binding assumes.
    virtual void ResetRenderStates() {}

    // --- a material ---
    // Appends one texture layer; afterwards layer 0 exists.
    virtual void AddTextureLayer(VnNodeBase*) {}
    // Empties the texture-layer array.
    virtual void ClearTextureLayers(VnNodeBase*) {}
    // Layer 0's texture (null: none); the material keeps its own count (material slot 78).
    virtual void SetLayerTexture(VnNodeBase*, VnNodeBase*) {}
    virtual VnNodeBase* GetLayerTexture(VnNodeBase*) { return nullptr; }
    // The basic state word (VN_MATERIAL_ fields) and the shader-code state word;
    // a change takes effect at the next Apply.
    virtual uint32_t GetBasicState(VnNodeBase*) { return 0; }
    virtual void SetBasicState(VnNodeBase*, uint32_t) {}
    virtual uint32_t GetShaderCodeState(VnNodeBase*) { return 0; }
    virtual void SetShaderCodeState(VnNodeBase*, uint32_t) {}
    // Binds the material with its current state words for the draws that follow (material slot 83).
    virtual void ApplyMaterial(VnNodeBase*) {}

    // --- shader generation ---
    // The HLSL text of the program (VS_main and PS_main; NO_PS and NO_VS leave
    // one out), with the program's constant dependency mask filled. 0 when no
    // generator is installed.
    virtual int GenerateShaderSource(uint32_t /*uiKind*/, uint32_t /*uiVariant*/, uint32_t /*uiProgramNumber*/,
                                     VnShaderProgram*, VnString&)
    {
        return 0;
    }
    // The cache file name of a key ("Data/ShaderCache/pcd3dshader_..._GQ%x"),
    // bounded by the buffer; 0 when no generator is installed.
    virtual int MakeShaderCacheFileName(const uint32_t /*auiKey*/[8], uint32_t /*uiQuality*/, char* pcOut,
                                        size_t uiSize)
    {
        if (pcOut && uiSize) pcOut[0] = 0;
        return 0;
    }
};
