// Geometry of the curve-following effects: the cubic Bezier curve through
// four control points, the camera-facing arc strip of 20 points with its width
// and alpha profiles, the eight-sided arc cylinder of 20 rings, and the
// writhing spline lightning (a bolt along the curve, pushed sideways along a
// randomly wandering direction).
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnAabb.h"
#include "core/maths/VnVector4.h"

inline constexpr uint32_t VN_SFX_ARC_POINTS = 20;
inline constexpr uint32_t VN_SFX_ARC_SIDES = 8;
// The spline lightning's ribbon (2 N + 2 vertices) must stay within 16-bit vertex numbers.
inline constexpr uint32_t VN_SFX_SPLINE_MAX_SEGMENTS = 32766;

// (1 - t)^3 P0 + 3 t (1 - t)^2 P1 + 3 t^2 (1 - t) P2 + t^3 P3, w 0.
VnVector4 VnSfxBezier(const VnVector4 aP[4], float t);
// Normalised as the lightning does it: vectors of squared length 0 or length at most 1.1920929e-7 are kept.
VnVector4 VnSfxNormalised(const VnVector4& v);

struct VnSfxArcStrip
{
    VnVector4 aControl[4];
    std::vector<VnVector4> aPoints, aPlus, aMinus;
    std::vector<uint32_t> auiColours;

    void Init();
    // Centre line (the curve moved by the node's local translation) and colours by alpha mode.
    void UpdatePoints(const VnVector4& localTranslation, uint32_t uiColour, uint32_t uiAlphaMode);
    // Ribbon sides facing the camera, scaled per axis by the node's axis lengths and by the scale mode.
    void BuildSides(const VnVector4& camera, const VnVector4& axisScale, float fThickness, uint32_t uiScaleMode);
};

struct VnSfxArcCylinder
{
    VnVector4 aControl[4];
    std::vector<VnVector4> aCentre;
    std::vector<VnVector4> aaRims[VN_SFX_ARC_SIDES];
    VnAabb bounds;

    // A straight tube 15 units along Y.
    void Init();
    // Centre line, rings around it (their frame from the node's X axis) and bounds.
    void Update(const VnVector4& nodeAxisX, float fRadius, float fPinch);
};

struct VnSfxSplineBolt
{
    std::vector<VnVector4> aPoints, aStrip;
    std::vector<uint32_t> auiColours;

    // NumSegments + 1 points (segments held to 1 .. VN_SFX_SPLINE_MAX_SEGMENTS); colours from the start colour
    // at both ends to the end colour in the middle. False when the count was held.
    bool Init(uint32_t uiSegments, const VnVector4& startColour, const VnVector4& endColour);
    // Points along the curve pushed by Drift sin(pi t) along a direction that wanders by Jitter per point.
    void UpdatePoints(const VnVector4 aControl[4], float fDrift, float fJitter);
    // Camera-facing ribbon: half width Thickness at the ends, Thickness + Pinch in the middle.
    void BuildStrip(const VnVector4& camera, float fThickness, float fPinch);
};
