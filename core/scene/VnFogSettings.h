// The fog and atmospheric-scattering records that scenes, render nodes, areas
// and projector definitions embed and push on the light manager's stacks while
// they draw their subtree. The innermost pushed record is in force.
#pragma once

#include "core/maths/VnVector4.h"

// Eight floats. The fog is in force only when FogFar > 0. A copy is a plain copy.
struct VnFogSettings
{
    float FogNear = -1.0f;                       // distance at which fog starts
    float FogFar = -1.0f;                        // distance at which fog is full
    float FogMin = 0.0f;                         // fog amount at FogNear
    float FogMax = 0.0f;                         // fog amount at FogFar
    VnVector4 FogColour{0.0f, 0.0f, 0.0f, 0.0f}; // red, green, blue, alpha

    bool IsInForce() const { return FogFar > 0.0f; }
};

static_assert(sizeof(VnFogSettings) == 32, "fog settings are eight floats");

// Sixteen floats. The settings are in force only when RaylieghHeight > 0.
// The two scatter vectors are 3-vectors whose fourth float is always 0: every
// copy goes through Assign, which writes it so.
struct VnAtmosScatterSettings
{
    float RaylieghHeight = -1.0f;
    float MieHeight = -1.0f;
    float SunIntensity = -1.0f;
    float DepthMultiplier = 1.0f;
    VnVector4 RaylieghScatter{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 MieScatter{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 MieScatterParams{0.0f, 0.0f, 0.0f, 0.0f};

    VnAtmosScatterSettings() = default;
    VnAtmosScatterSettings(const VnAtmosScatterSettings& other) { Assign(other); }
    VnAtmosScatterSettings& operator=(const VnAtmosScatterSettings& other) { return Assign(other); }

    // Copies all sixteen floats, writing 0 as the fourth float of both scatter vectors.
    VnAtmosScatterSettings& Assign(const VnAtmosScatterSettings& other)
    {
        RaylieghHeight = other.RaylieghHeight;
        MieHeight = other.MieHeight;
        SunIntensity = other.SunIntensity;
        DepthMultiplier = other.DepthMultiplier;
        RaylieghScatter.Set(other.RaylieghScatter.x, other.RaylieghScatter.y, other.RaylieghScatter.z, 0.0f);
        MieScatter.Set(other.MieScatter.x, other.MieScatter.y, other.MieScatter.z, 0.0f);
        MieScatterParams = other.MieScatterParams;
        return *this;
    }

    bool IsInForce() const { return RaylieghHeight > 0.0f; }
};

static_assert(sizeof(VnAtmosScatterSettings) == 64, "scatter settings are sixteen floats");
