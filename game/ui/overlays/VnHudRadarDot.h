// The stealth radar's marker for one target: its size, its colour and the six
// vertices of its strip on the ring around the screen's centre, from the
// target's position in radar space (x right, z from the camera towards the
// player, both horizontal). The radar node draws the strip; this keeps the
// arithmetic apart so that it can be checked alone.
#pragma once

#include <cstdint>

// The radar definition's tuning ("RangeInner" ... "DotDrawBtmHeight"), with their defaults.
struct VnHudRadarTuning
{
    float m_fRangeInner = 4.0f;
    float m_fRangeOutter = 40.0f;
    int m_bScaleWithDist = 1;
    float m_fDotSizeMin = 24.0f;
    float m_fDotSizeMax = 96.0f;
    int m_bFadeWithDist = 1;
    float m_fAlphaMul = 0.66f;
    float m_fAlphaMin = 0.06125f;
    float m_fAlphaMax = 0.9f;
    float m_fAlertScaleBoost = 0.25f;
    float m_fDotDrawTopHeight = 1.0f;
    float m_fDotDrawCentreHeight = 0.0f;
    float m_fDotDrawBtmHeight = -2.0f;
};

struct VnHudRadarDot
{
    float m_fSize = 0.0f;
    uint32_t m_uiAlpha = 0;
    uint32_t m_uiColour = 0;       // 0xAARRGGBB of the outer four vertices
    uint32_t m_uiInnerColour = 0;  // of the inner two: the marker fades out towards the centre
    uint32_t m_auiColours[6] = {}; // each vertex's, in the strip's order
    float m_afPositions[6][4] = {};
    float m_afUvs[6][2] = {};
};

// False when nothing is drawn: the target lies beyond "RangeOutter", or the window has no height. Level 0 is
// green, 1 amber, 2 red; fAspect is the main window's width over its height.
bool VnComputeHudRadarDot(const VnHudRadarTuning& tuning, float fX, float fY, float fZ, uint32_t uiLevel, float fAspect,
                          VnHudRadarDot& out);
