// Small helpers shared by the debug manager's source files.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "render/materials/VnDefMaterialNode.h"

namespace VnDebugDraw
{
inline constexpr uint32_t kBlendOver = 2; // "Over (SrcModDst)"
inline constexpr uint32_t kBlendAdd = 3;  // "Add (SrcModPlusDst)"
inline constexpr uint32_t kFillPoly = 2;
inline constexpr float kEpsilon = 1.1920929e-7f;

// These three take the state word by value, so the caller has to store the result; calls can be
// chained, as when a depth function is set and then a blend function.
inline uint32_t SetDepthFunc(uint32_t w, uint32_t f) { return VnSetBits(w, VN_MS0_DEPTH_FUNC_SHIFT, 3, f); }
inline uint32_t SetBlendFunc(uint32_t w, uint32_t f) { return VnSetBits(w, VN_MS0_BLEND_FUNC_SHIFT, 5, f); }
inline uint32_t SetFill(uint32_t w, uint32_t f) { return VnSetBits(w, VN_MS0_FILL_SHIFT, 2, f); }

// Each of red, green and blue times f, truncated; alpha kept.
inline uint32_t Scale(uint32_t c, float f)
{
    // Keep f between 0 and 1. The mask cuts high bits off and does not saturate: 255 at 0.5 gives
    // 127, but 200 at 1.5 is 300, which becomes 44.
    const uint32_t r = static_cast<uint32_t>(static_cast<float>((c >> 16) & 0xFF) * f) & 0xFF;
    const uint32_t g = static_cast<uint32_t>(static_cast<float>((c >> 8) & 0xFF) * f) & 0xFF;
    const uint32_t b = static_cast<uint32_t>(static_cast<float>(c & 0xFF) * f) & 0xFF;
    return (c & 0xFF000000u) | (r << 16) | (g << 8) | b;
}
// Just the low eight bits of a survive the shift, so 0x100 gives alpha 0.
inline uint32_t WithAlpha(uint32_t c, uint32_t a) { return (c & 0x00FFFFFFu) | (a << 24); }

// The fourth component is 0 here and in the results of the helpers below.
inline VnVector4 V(float x, float y, float z) { return VnVector4(x, y, z, 0.0f); }
inline VnVector4 Add(const VnVector4& a, const VnVector4& b) { return V(a.x + b.x, a.y + b.y, a.z + b.z); }
inline VnVector4 Sub(const VnVector4& a, const VnVector4& b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }
inline VnVector4 Mul(const VnVector4& a, float f) { return V(a.x * f, a.y * f, a.z * f); }
// Order matters: x cross y gives +z, y cross x gives -z.
inline VnVector4 Cross(const VnVector4& a, const VnVector4& b)
{
    return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// Normalised, or unchanged when its length is at most the float epsilon.
inline VnVector4 Unit(const VnVector4& a)
{
    const float fLength = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return fLength > kEpsilon ? Mul(a, 1.0f / fLength) : V(a.x, a.y, a.z);
}
// The fourth component is not looked at.
inline bool Finite(const VnVector4& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
} // namespace VnDebugDraw
