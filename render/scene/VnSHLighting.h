// VnSHLighting: an entity's second-order spherical-harmonics lighting, sampled
// from pre-lit volumes or gathered from lights, and its packed form for the
// vertex shader.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"

struct VnSHLighting
{
    static constexpr uint32_t VALID = 1u << 0;

    uint32_t m_uiFlags = 0;
    float m_fWeight = 0.0f;
    // c0..c8, each red, green, blue and a fourth float.
    VnVector4 m_avCoefficients[9] = {};
    VnVector4 m_vDominantDirection{0.0f, 0.0f, 0.0f, 0.0f};

    bool IsValid() const { return (m_uiFlags & VALID) != 0; }
    // Adds weight times a valid source (weight and all four floats of every
    // coefficient); the record becomes valid. Nothing for an invalid source.
    void AddWeighted(const VnSHLighting& rSource, float fWeight);
    // Projects a directional light of colour (four floats) arriving along
    // the direction (x, y, z) into the coefficients; the record becomes valid.
    void AddDirectionalLight(const VnVector4& vDirection, const float afColour[4]);
    // No data: the flag and every value back to 0.
    void Clear() { *this = VnSHLighting(); }
    // The seven float4 registers the shaders read from register 12.
    void PackForShader(VnVector4 aOut[7]) const;
};
