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
    // The stored record's last value: carried through the blends, written by nothing here.
    VnVector4 m_vExtra{0.0f, 0.0f, 0.0f, 0.0f};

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

    // Blends of pre-lit samples: every value (the weight, the coefficients and
    // the two vectors after them) alike; the result holds data.
    // a (1 - t) + b t.
    static void Lerp(VnSHLighting& out, float t, const VnSHLighting& a, const VnSHLighting& b);
    // Lerp(Lerp(c0, c1, y), Lerp(c3, c2, y), x): corners at (x, y) = (0, 0),
    // (0, 1), (1, 1), (1, 0).
    static void Bilerp(VnSHLighting& out, const VnVector4& vFraction, const VnSHLighting* const apCorners[4]);
    // The lower z face (corners 0-3) and the upper (4-7), blended along z.
    static void Trilerp(VnSHLighting& out, const VnVector4& vFraction, const VnSHLighting* const apCorners[8]);
};
