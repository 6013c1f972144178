// A bolt laid straight from one point to another and a camera that stands at a
// point without turning: the set-up of the tests that build a bolt's ribbon.
#pragma once

#include "core/maths/VnMatrix44.h"
#include "effects/world/VnSfxBolt.h"

// The bolt's path after Init(uiIterations), generated with no drift and shaken by up to fJitter (0: the bolt's own
// default); its ribbon is fThickness wide (0 likewise).
inline void VnTestStraightBolt(VnSfxBolt& bolt, uint32_t uiIterations, float fThickness, const VnVector4& start,
                               const VnVector4& end, float fJitter = 0.0f)
{
    bolt.Init(uiIterations);
    bolt.m_fThickness = fThickness;
    bolt.m_fJitter = fJitter;
    bolt.Generate(start, end, 0.0f);
}

// The world matrix of a camera at the point, looking down +z.
inline VnMatrix44 VnTestCameraAt(float x, float y, float z)
{
    VnMatrix44 camera = VnMatrix44::MakeIdentity();
    camera.vTran = VnVector4(x, y, z, 1);
    return camera;
}
