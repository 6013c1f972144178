// One lightning bolt: its fractal path between two end points (each segment
// cut in thirds, level after level, with random displacement), the per-frame
// jitter, the colour gradient along it, samples part-way along it and the
// camera-facing ribbon around its path. Random numbers come from the C
// runtime's generator as the original platform has it (VnCrtRand).
//
// Sizes: 3^iterations + 1 points, twice that many ribbon vertices; the
// primitive batches address vertices with 16 bits, so iterations are held to
// VN_SFX_BOLT_MAX_ITERATIONS. Every array is sized by Init: a strike or a
// frame allocates nothing (the work space of a strike or a ribbon is on the
// stack, a few kilobytes whatever the length, so that it stays in the cache).
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnAabb.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"

inline constexpr uint32_t VN_SFX_BOLT_MAX_ITERATIONS = 9;

class VnSfxBolt
{
public:
    // Sizes the arrays for 3^iterations + 1 points (iterations held to 9); nothing when already initialised.
    // False when the count was held.
    bool Init(uint32_t uiIterations);
    // A new path from the start to the end and its jittered copy; without bJitter the jittered copy is left
    // for the caller's Rejitter, which then draws it once instead of twice.
    void Generate(const VnVector4& start, const VnVector4& end, float fDrift, bool bJitter = true);
    // Renews the jittered copy from the path.
    void Rejitter();
    // Colours from the start colour to the end colour (and back with mirror); the first point's bytes halved.
    void SetColourGradient(const VnVector4& startColour, const VnVector4& endColour, bool bMirror);
    // The position and colour part-way along the bolt: t from 0 (start) to 1 (end), held to that range.
    VnVector4 SamplePoint(float t) const;
    uint32_t SampleColour(float t) const;
    // The ribbon around the jittered path facing the camera at the matrix's translation; the bounds grown
    // over it when given. Into m_aStrip, or into the 2 x point count vertices at pOut when given (a primitive
    // holder's, so that the ribbon is not copied there). With bJitter the path is shaken first, as Rejitter
    // shakes it (the same draws of the generator, the same values), and the ribbon built around that shake
    // without keeping it: m_aJittered is left as it was.
    void BuildStrip(const VnMatrix44& cameraWorld, VnAabb* pBounds, VnVector4* pOut = nullptr, bool bJitter = false);
    // Back to the empty state.
    void Clear();

    uint32_t GetPointCount() const { return static_cast<uint32_t>(m_aPoints.size()); }
    bool IsInitialised() const { return m_bInitialised; }

    std::vector<VnVector4> m_aPoints;
    std::vector<VnVector4> m_aJittered;
    std::vector<VnVector4> m_aStrip;
    std::vector<uint32_t> m_auiColours;
    bool m_bInitialised = false;
    uint32_t m_uiIterations = 0;
    float m_fJitter = 0.0f;
    float m_fThickness = 0.0f;
};

// 3 to the power n as an integer (n at most 19).
uint32_t VnSfxPow3(uint32_t n);

// Whether the bolts' work runs in the AVX encoding of its instructions (asked of the processor once); the results
// are the same bit for bit either way, which tests show by switching it. Switching it on fails (false) on a
// processor without AVX.
bool VnSfxBoltWideKernels();
bool VnSfxBoltSetWideKernels(bool bWide);
