// The vis-eye prop: VnDefPropVisEyeNode (VP0D) and VnSgPropVisEyeNode (VP0S),
// a watching eye that sweeps left and right about its rest orientation and
// shows a fan of scan rays stopped by the level. Three alert levels set its
// sweep, field of view, colour and pattern. A friend inside its sensor band
// and field of view with a clear line of sight is caught: the eye goes to
// the top level, turns to face the friend in a quarter second, makes it
// wait and triggers its authored node.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/scene/VnDefInstanceOf.h"
#include "game/enemies/props/VnPropNodes.h"
#include "physics/VnRayProbe.h"

class VnSgActorNode;

// VnVisEyeState
enum VnVisEyeState : int32_t
{
    VN_VISEYE_START = 0,
    VN_VISEYE_SWEEP_A = 1,
    VN_VISEYE_SWEEP_B = 2,
    VN_VISEYE_CAUGHT = 3,
    VN_VISEYE_DONE = 4,
};

// VnVisEyeSfxType
enum VnVisEyeSfxType : uint32_t
{
    VN_VISEYE_FLAP = 0,
    VN_VISEYE_SPIN = 1,
    VN_VISEYE_VERTICAL = 2,
};

struct VnVisEyeLevel
{
    float MoveRange = 10.0f; // degrees of yaw
    float MoveTime = 15.0f;  // seconds there and back
    float Fov = 90.0f;       // degrees
    VnVector4 Colour{1.0f, 0.5f, 0.0f, 1.0f};
    uint32_t sfx_type = VN_VISEYE_FLAP;
};

// The scan ray's length for each whole-degree direction about the rest
// orientation: yaw -65..65 by column, pitch -30..30 by row, in steps of
// 0.0005 m up to 32.7675 m; 0 is an empty cell.
class VnVisEyeLookGrid
{
public:
    static constexpr int kColumns = 131;
    static constexpr int kRows = 61;

    static int Index(float fYaw, float fPitch);
    void Set(float fYaw, float fPitch, float fDistance);
    int Get(float fYaw, float fPitch, float& fDistance) const;
    void Clear();

private:
    uint16_t m_auiCells[kColumns * kRows] = {};
};

class VnSgPropVisEyeNode;

class VnDefPropVisEyeNode : public VnDefInstanceOf<VnSgPropVisEyeNode, VnDefPropNode>
{
    VN_DECLARE_TYPE(VnDefPropVisEyeNode)
};

class VnSgPropVisEyeNode : public VnSgPropNode
{
    VN_DECLARE_TYPE(VnSgPropVisEyeNode)

public:
    VnSgPropVisEyeNode();
    ~VnSgPropVisEyeNode() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Reset() override;
    void OnPostLoad() override;
    void OnChanged(VnNodeBase* pSource) override;
    void DebugRender() override;
    void Render() override;
    void Update() override;

    // --- the script methods ---
    // 0..2; another value is reported and changes nothing.
    void SetLevel(int32_t iLevel);
    void CutsceneReset();

    bool IsInRange(const VnSgActorNode& actor) const;
    bool IsInFov(const VnSgActorNode& actor) const;
    bool HasLineOfSight(const VnSgActorNode& actor);
    const VnVisEyeLevel& Level() const { return m_aLevels[Current_Level > 2 ? 2 : Current_Level]; }

    uint32_t Current_Level = 0;
    float Sensor_Inner_Distance = 5.0f;
    float Sensor_Outer_Distance = 30.0f;
    float Sensor_Height = 8.0f;
    VnNodeRef Attack_Trigger_Node;
    VnVisEyeLevel m_aLevels[3];

    int32_t m_iState = VN_VISEYE_START;
    VnMatrix44 m_Rest = VnMatrix44::MakeIdentity();
    VnNodeRef m_aPupils[3];
    float m_fPupilTime = 0.0f;
    // Counted: an actor that leaves the level while the eye turns is still there to be read.
    VnNodeRef m_caught;
    float m_fPhase = 0.0f;
    int32_t m_iDirection = 1;
    VnVisEyeLookGrid m_Grid;
    // Where the grid's lengths were measured from; the grid is emptied when the eye is elsewhere.
    VnVector4 m_vGridOrigin{0.0f, 0.0f, 0.0f, 0.0f};
    VnMatrix44 m_GridRest = VnMatrix44::MakeIdentity();
    bool m_bGridOrigin = false;
    VnRayProbe m_Probe;
    // The fans worked out in the frame's update, drawn by Render: 13 vertices each.
    VnVector4 m_aFans[2][13];
    uint32_t m_uiFans = 0;
    uint32_t m_uiRaysCast = 0;
    VnNodeRef m_material; // rays cast for the pattern in the last update

private:
    void StartSweep(bool bPositive);
    void Detect();
    void StartFacing();
    void UpdateCaught();
    void UpdatePupil(float fDt);
    void UpdatePattern(float fDt);
    void CastRayFan(const float* pfPitches, const float* pfYaws);
    void FlapRow(float fPitch);
    void Vertical(float fYaw);
    void SweepLine(float fYawFrom, float fYawTo, float fPitchFrom, float fPitchTo);
};
