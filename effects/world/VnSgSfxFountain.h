// The fountain: NumStrips ballistic arcs leave the node at evenly spaced
// headings, each with its own launch elevation and speed, fall under a
// gravity of 10 units/s^2 to the ground height, and neighbouring arcs are
// joined into bands of quads (a dome or umbrella). Elevation and speed vary
// smoothly around the circle from six control values that drift at random;
// the texture may scroll. The sheet is a generated mesh entity hung under the
// node whose streams every update rewrites.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/VnString.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "effects/world/VnSfxRibbonLook.h"
#include "effects/world/VnSgSfxBuiltNode.h"

class VnDefMaterialNode;
class VnSgSfxFountain;

// The sizes a fountain may have: one 16-bit indexed mesh holds them.
inline constexpr uint32_t VN_FOUNTAIN_MIN_STRIPS = 3;
inline constexpr uint32_t VN_FOUNTAIN_MAX_STRIPS = 128;
inline constexpr uint32_t VN_FOUNTAIN_MIN_POINTS = 2;
inline constexpr uint32_t VN_FOUNTAIN_MAX_POINTS = 255;
inline constexpr uint32_t VN_FOUNTAIN_CONTROL_VALUES = 6;

struct VnSfxFountainArc
{
    uint32_t uiPointCount = 8;
    float fHeading = 0.0f;   // degrees around the vertical axis
    float fElevation = 0.0f; // degrees above the horizontal
    float fSpeed = 1.0f;
    float fDropHeight = 0.0f;
    std::vector<VnVector4> aPoints;
    std::vector<VnVector4> aNormals;
    float fStartTime = 0.0f;

    // The points from the start time to the landing, and their normals.
    void Compute();
};

class VnDefSfxFountain : public VnDefInstanceOf<VnSgSfxFountain, VnDefTransformNode>, public VnSfxRibbonLook
{
    VN_DECLARE_TYPE(VnDefSfxFountain)

public:
    ~VnDefSfxFountain() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void AssignNode(VnNodeBase* pNode) override;
    // The material, looked up once by StrMaterialUid (a miss is remembered without losing the name).
    VnDefMaterialNode* GetMaterial();
    // NumStrips and NumPoints held to the sizes above, with one message when they are not.
    uint32_t GetStrips() const;
    uint32_t GetPoints() const;

    uint32_t NumStrips = 6;
    uint32_t NumPoints = 16;
    uint32_t GroundRelaitve = 0;
    float GroundY = 0.0f;
    float StartTime = 0.0f;
    float VelMin = 1.0f;
    float VelMax = 1.0f;
    float ElevMin = 40.0f;
    float ElevMax = 50.0f;
    float RandMul = 0.1f;
    float ScalerU = 1.0f;
    float ScalerV = 1.0f;
    float SpeedU = 0.0f;
    float SpeedV = 0.0f;
    VnVector4 Col{1.0f, 1.0f, 1.0f, 1.0f};
    float StripWidthMin = 0.62831855f;
    float StripWidthMax = 0.62831855f;
    bool m_bMaterialLookedUp = false;
};

class VnSgSfxFountain : public VnSgSfxBuiltNode
{
    VN_DECLARE_TYPE(VnSgSfxFountain)

public:
    ~VnSgSfxFountain() override;
    void Update() override;
    void PostReset() override;
    void Render() override {}
    void DebugRender() override {}

    // The arcs, the control values and the mesh entity.
    void Build() override;
    void FreeAll() override;
    void ComputeArcParameters();
    // One update's drift, scroll and arcs for the node time dt at world height fY.
    void Animate(float dt, float fY);
    bool CreateEntity();
    void BuildMesh();

    std::vector<VnSfxFountainArc> m_aArcs;
    float m_afElevation[VN_FOUNTAIN_CONTROL_VALUES] = {};
    float m_afSpeed[VN_FOUNTAIN_CONTROL_VALUES] = {};
    VnNodeRef m_meshDef;
    VnNodeRef m_meshInstance;
    uint32_t m_uiMeshVertices = 0;
    float m_fScrollU = 0.0f;
    float m_fScrollV = 0.0f;
    VnVector4 m_vMin{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vMax{0.0f, 0.0f, 0.0f, 0.0f};

private:
    VnDefSfxFountain* Def() const;
};
