// Weather nodes of the particle family: rain (drops falling through a box
// around the node, drawn as camera-facing sprites near the camera) and
// ripples (flat squares on the node's ground that grow and fade). Each keeps
// its own points, moves them in its update and writes the visible ones
// straight into the primitive batches in the default alpha list.
//
// Each node draws from a random generator of its own (the same kind as the
// C runtime's), so that seeding one never changes another's sequence.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

// The most points one weather node keeps: a count from bad data must not
// exhaust memory.
inline constexpr uint32_t VN_WEATHER_MAX_POINTS = 200000;

// The C runtime's generator with a state of its own: r = (next mod 1000) / 1000.
class VnWeatherRandom
{
public:
    void Seed(uint32_t uiSeed) { m_uiState = uiSeed; }
    float Next()
    {
        m_uiState = m_uiState * 214013u + 2531011u;
        return static_cast<float>(((m_uiState >> 16) & 0x7FFFu) % 1000u) / 1000.0f;
    }

private:
    uint32_t m_uiState = 1;
};

class VnSgRain;
class VnSgRipples;

// What the rain's and the ripples' definitions share: the count, reach, size,
// speed and colour of their points and the material they draw with (each
// declares them in its own order). Their nodes (TInstance) draw themselves,
// so the particle manager keeps no list of them.
template <class TInstance>
class VnDefWeatherOf : public VnDefTransformNode
{
public:
    int OnInit() override { return 1; }
    void Cleanup() override
    {
        m_Material.Release();
        VnDefTransformNode::Cleanup();
    }
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        VnMakeInstance<TInstance>(*this, out, uiKey, pcName, pParent, iCreateChildren, 0);
        return 1;
    }

    VnNodeRef m_Material;
    float m_fScaleX = 1.0f;                         // "ScaleX"
    float m_fSpeed = 1.0f;                          // "Speed"
    uint32_t m_uiNumParticles = 100;                // "NumParticles"
    VnVector4 m_vColourRGB{1.0f, 1.0f, 1.0f, 1.0f}; // "ColourRGB" ("ColourA" is w)
    float m_fFalloffDistance = 10.0f;               // "FalloffDistance"
};

class VnDefRain : public VnDefWeatherOf<VnSgRain>
{
    VN_DECLARE_TYPE(VnDefRain)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // By name, else the resource node when it is a material, else the default material.
    VnNodeBase* GetMaterial();

    VnString m_MaterialUIDName; // "MaterialUIDName"
    float m_fScaleY = 1.0f;     // "ScaleY"
};

// What the rain's and the ripples' nodes share: their definition (TDef), the
// multiplier of its point count, a random generator of their own, seeded
// when the node starts, and the life of their points: made when the node
// starts and when it resets (TSelf::Resize), freed at clean-up
// (TSelf::FreePoints).
template <class TSelf, class TDef>
class VnSgWeatherOf : public VnSgTransformNode
{
public:
    int OnInit() override;
    int Reset() override;
    void Cleanup() override;

    const TDef* GetWeatherDefinition() const;
    // trunc("NumPointsMultiplier" x "NumParticles"), 0 to VN_WEATHER_MAX_POINTS.
    uint32_t GetPointCount();

    float m_fNumPointsMultiplier = 1.0f; // "NumPointsMultiplier"
    VnWeatherRandom m_Random;
    VnLogOnce m_BadData;
};

class VnSgRain : public VnSgWeatherOf<VnSgRain, VnDefRain>
{
    VN_DECLARE_TYPE(VnSgRain)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void DebugRender() override;
    void Render() override;
    void Update() override;

    void SeedDrop(VnVector4& drop);
    // Also seeds the drops again over the next three updates.
    void Resize();
    void FreePoints();

    float m_fGroundHeight = 0.0f; // "GroundHeight"
    std::vector<VnVector4> m_Drops;
    std::vector<const VnVector4*> m_VisibleDrops;
    uint8_t m_uiReseedFrames = 0;
};

class VnDefRipples : public VnDefWeatherOf<VnSgRipples>
{
    VN_DECLARE_TYPE(VnDefRipples)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Reset() override;
    void AssignNode(VnNodeBase* pNode) override;
    // By name; null when none.
    VnNodeBase* GetMaterial();

    VnString m_MaterialDefUid; // "MaterialDefUid"
};

class VnSgRipples : public VnSgWeatherOf<VnSgRipples, VnDefRipples>
{
    VN_DECLARE_TYPE(VnSgRipples)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void DebugRender() override;
    void Render() override;
    void Update() override;

    VnVector4 RandomPoint();
    // Also seeds the ripples again at the next update.
    void Resize();
    void FreePoints();

    std::vector<VnVector4> m_Positions;
    std::vector<float> m_Sizes; // negative: a wait before the ripple shows
    std::vector<int32_t> m_VisibleRipples;
    uint32_t m_uiNeedsSeed = 1;
};

// Both are made in VnParticleWeather.cpp.
extern template class VnSgWeatherOf<VnSgRain, VnDefRain>;
extern template class VnSgWeatherOf<VnSgRipples, VnDefRipples>;
