// Material binding, the Direct3D side of materials: before anything is drawn
// with a material its two packed words become render states, its program is
// chosen from its key, its constants go to fixed shader registers and its
// layers to the samplers, all through the device-state cache. The material's
// own operations (BindProgram, ApplyForInstance, Apply) are its own; this
// header holds the tables the words index and the steps they share.
#pragma once

#include <cstdint>

#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialLinks.h"

// Shader registers the binding writes.
enum VnMaterialRegister : uint32_t
{
    VN_VREG_EFFECT_ATTR = 44,
    VN_VREG_LIGHT_ATTR = 76,
    VN_VREG_CONSTANTS = 102,
    VN_PREG_LIGHT_ATTR = 26,
    VN_PREG_ALPHA_GAIN_0_3 = 27,
    VN_PREG_EFFECT_ATTR = 28,
    VN_PREG_COLOUR_MUL = 29,
    VN_PREG_COLOUR_ADD = 30,
    VN_PREG_CONSTANTS = 31,
    VN_PREG_PARALLAX = 32,
};
// Pixel registers whose w holds the gains of layers 4-7.
constexpr uint32_t VN_PREG_ALPHA_GAIN_4_7[4] = {4, 6, 8, 10};
// The sampler the shadow map binds to.
constexpr uint32_t VN_SHADOW_MAP_SAMPLER = 7;
// The largest blend mode index the table has.
constexpr uint32_t VN_MATERIAL_MAX_BLEND_MODE = 10;

// One blend mode: source and destination factors, operation, separate alpha.
struct VnMaterialBlendMode
{
    uint32_t m_uiSource;
    uint32_t m_uiDestination;
    uint32_t m_uiOperation;
    bool m_bSeparateAlpha;
};
extern const VnMaterialBlendMode g_aMaterialBlendModes[VN_MATERIAL_MAX_BLEND_MODE + 1];

// Why a material's words cannot be bound, or null when they can.
const char* VnMaterialWordsFault(uint32_t uiWord0, uint32_t uiWord1);

// Binds the material's layers and gains, the unused samplers of the last
// material and the shadow map; 0 (binding nothing) when a layer's texture is
// the render target being drawn into, else 1.
int VnMaterialBindTextureLayers(VnDefMaterialNode& material);
// True when a layer would sample the render target being drawn into.
bool VnMaterialSamplesRenderTarget(VnMaterialLinkServices& links, const VnDefMaterialNode& material);
// Word 0 with blending and alpha test on when a layer texture's gain is not 1
// (the stored word is never changed).
uint32_t VnMaterialApplyGainBits(const VnDefMaterialNode& material, uint32_t uiWord0);
