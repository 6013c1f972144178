// The texts the shader generator starts from: the constant header that begins every program, and the
// templates the program tables name. Template texts are written with '@' around token names; TemplateText
// hands them out with the generator's marker character (0xAC) in its place.
#pragma once

#include <cstdint>

namespace VnShaderTemplates
{
enum Id : uint32_t
{
    kNone,
    kUber,             // Vn_HLSL_Default3D_Tex_RTDLS
    kDefault2D,        // 2D primitives without texture
    kDefault2DTex,     // 2D primitives with a texture
    kProjector,        // textures projected from the projector matrix
    kProjectedTexture, // renders into a projected texture
    kDepthPrePass,
    kShadowMap,
    kDepthPrePass2,
    kColour3D, // Vn_HLSL_Default3D_Colour
    kCarPaint, // Vn_HLSL_CustomCarPaint
    kColourChange1,
    kBloom,
    kLuminance1,
    kUberOld, // without tangent and shadow-map inputs
    kWater,
    kProjectionPaint, // Vn_HLSL_Default3D_ProjectionPaint_RTDLS
    kBlit,
    kRefraction,
    kDepthOfField,
    kColourChangeHsv,
    kYuvToRgb,
    kBlurH,
    kBlurV,
    kLuminance2,
    kLuminanceBrightest,
    kLuminanceFinal1,
    kBloomFinal,
    kColourChange2,
    kLuminanceFinal2,
    kLuminanceFinal3,
    kTerrainSplat, // Vn_HLSL_Default3D_TerrainPaint_Splat
    kTerrainTile,  // Vn_HLSL_Default3D_TerrainPaint_Tile
    kCount
};

// The constant header (fixed registers, helpers), without tokens.
const char* HeaderText();
// A template with its markers in place; " " for kNone.
const char* TemplateText(Id eId);
// A 32-bit hash over the header and every template, so that cache files written from other texts are refused.
uint32_t TextsHash();
} // namespace VnShaderTemplates
