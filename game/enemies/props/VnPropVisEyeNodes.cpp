/*
 * Drives a watching eye as a small state machine that runs once a frame. Update sweeps the eye
 * about its rest matrix, looks for a friend to catch while a sweep is under way, then works out
 * the scan pattern. The pattern casts up to two fans of ten rays and keeps their vertices in the
 * node, and Render merely turns those stored fans into triangles for the window being drawn. Ray
 * lengths are remembered in a grid keyed by direction from the rest orientation, so a direction
 * met again costs no new ray. Level(), m_fPhase and m_Rest are shared by these steps.
 */
#include "game/enemies/props/VnPropVisEyeNodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/postprocess/VnPostFx.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/rules/VnAdventureGameManager.h"
#include "physics/VnCollisionWorld.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/scene/entities/VnSgEntityNode.h"

#include "platform/application/VnApplication.h"
namespace prop_vis_eye
{
// A squared length below this counts as zero when a ray's length is measured.
constexpr float kSmallSq = 1.4210855e-14f;
constexpr float kDegrees = 57.29578f;

const char* const kapcPupils[3] = {"VN_ANIMATOR_VisEye_Anim_VisEye_PupilAddContract",
                                   "VN_ANIMATOR_VisEye_Anim_VisEye_PupilAddExpand",
                                   "VN_ANIMATOR_VisEye_Anim_VisEye_PupilAddNeutral"};
// The index is the stored sfx_type value, so the order must match VnVisEyeSfxType.
const char* const kapcSfxTypes[3] = {"FLAP", "SPIN", "VERTICAL"};

// Turns a float into an index from 0 to iMax. The bounds are tested before the cast because
// casting a NaN or an out-of-range float to int is undefined.
int Truncated(float f, int iMax)
{
    if (!(f > 0.0f)) return 0; // NaN too
    return f >= static_cast<float>(iMax) ? iMax : static_cast<int>(f);
}

} // namespace prop_vis_eye

// ---------------------------------------------------------------------------
// The look grid

int VnVisEyeLookGrid::Index(float fYaw, float fPitch)
{
    // Truncation is towards zero, so a yaw from -0.9 to 0.9 falls in the one column 65. Yaw 10.7
    // and pitch -3.2 become column 75 and row 27, cell 75 * 61 + 27 = 4602. Directions outside the
    // grid share its border cells.
    const int iColumn = prop_vis_eye::Truncated(std::trunc(fYaw) + 65.0f, kColumns - 1);
    const int iRow = prop_vis_eye::Truncated(std::trunc(fPitch) + 30.0f, kRows - 1);
    return iColumn * kRows + iRow;
}

void VnVisEyeLookGrid::Set(float fYaw, float fPitch, float fDistance)
{
    // A length of 12.5 is stored as 25000. Longer ones saturate at 65535, and one under 0.0005 is
    // stored as 0, which Get reports as an empty cell, so it is measured again next time.
    const float f = fDistance * 2000.0f;
    m_auiCells[Index(fYaw, fPitch)] = f >= 65535.0f ? 65535 : static_cast<uint16_t>(f > 0.0f ? f : 0.0f);
}

// Returns 0 and leaves fDistance untouched when the cell is empty.
int VnVisEyeLookGrid::Get(float fYaw, float fPitch, float& fDistance) const
{
    const uint16_t ui = m_auiCells[Index(fYaw, fPitch)];
    if (ui == 0) return 0;
    fDistance = static_cast<float>(ui) / 2000.0f;
    return 1;
}

void VnVisEyeLookGrid::Clear() { std::fill(std::begin(m_auiCells), std::end(m_auiCells), uint16_t{0}); }

// ---------------------------------------------------------------------------

VnSgPropVisEyeNode::VnSgPropVisEyeNode()
{
    // Level 0 keeps the defaults of VnVisEyeLevel; just the two higher levels are set here.
    m_aLevels[1] = {20.0f, 10.0f, 60.0f, VnVector4(1.0f, 0.25f, 0.0f, 1.0f), VN_VISEYE_SPIN};
    m_aLevels[2] = {30.0f, 5.0f, 30.0f, VnVector4(1.0f, 0.0f, 0.0f, 1.0f), VN_VISEYE_VERTICAL};
}

VnSgPropVisEyeNode::~VnSgPropVisEyeNode()
{
    for (VnNodeRef& pupil : m_aPupils) pupil.Release();
    m_material.Release();
    Attack_Trigger_Node.Release();
    m_caught.Release();
}

void VnSgPropVisEyeNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgPropNode::DeclareAttributes(pTable, pMenu);
    // The base has declared its own attributes by now. A table that belongs to another type gets
    // none of the eye's.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("Current_Level", VnAttributeType(VN_ATTR_UINT32), &Current_Level));
    pTable->AddChild(VnAttributeDesc("Sensor_Inner_Distance", VnAttributeType(VN_ATTR_FLOAT), &Sensor_Inner_Distance));
    pTable->AddChild(VnAttributeDesc("Sensor_Outer_Distance", VnAttributeType(VN_ATTR_FLOAT), &Sensor_Outer_Distance));
    pTable->AddChild(VnAttributeDesc("Sensor_Height", VnAttributeType(VN_ATTR_FLOAT), &Sensor_Height));
    pTable->AddChild(VnAttributeDesc("Attack_Trigger_Node", VnAttributeType(VN_ATTR_NODEREF), &Attack_Trigger_Node));
    const char* const apcGroups[3] = {"Level 0 Attributes", "Level 2 Attributes", "Level 3 Attributes"};
    for (int i = 0; i < 3; ++i) {
        char ac[32];
        VnVisEyeLevel& level = m_aLevels[i];
        pTable->AddChild(VnAttributeDesc(apcGroups[i], VnAttributeType(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP), nullptr));
        std::snprintf(ac, sizeof(ac), "MoveRange_Level_%d", i);
        pTable->AddChild(VnAttributeDesc(ac, VnAttributeType(VN_ATTR_FLOAT), &level.MoveRange));
        std::snprintf(ac, sizeof(ac), "MoveTime_Level_%d", i);
        pTable->AddChild(VnAttributeDesc(ac, VnAttributeType(VN_ATTR_FLOAT), &level.MoveTime));
        std::snprintf(ac, sizeof(ac), "Fov_Level_%d", i);
        pTable->AddChild(VnAttributeDesc(ac, VnAttributeType(VN_ATTR_FLOAT), &level.Fov));
        std::snprintf(ac, sizeof(ac), "Colour_Level_%d", i);
        pTable->AddChild(VnAttributeDesc(ac, VnAttributeType(VN_ATTR_VECTOR4), &level.Colour));
        std::snprintf(ac, sizeof(ac), "sfx_type_Level_%d", i);
        VnAttribute* pType = pTable->AddChild(
            VnAttributeDesc(ac, VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, 0, 2), &level.sfx_type));
        // Names are added in value order, so the name at position n stands for sfx_type n, within
        // the 0 to 2 range given above.
        for (const char* pc : prop_vis_eye::kapcSfxTypes) pType->GetValueNames().Add(VnString(pc));
    }
}

// Puts the eye back to its starting state at level 0. The fans are dropped as well, so Render
// draws nothing until an update has worked out new ones.
int VnSgPropVisEyeNode::Reset()
{
    m_fPupilTime = 0.0f;
    m_iState = VN_VISEYE_START;
    m_fPhase = 0.0f;
    Current_Level = 0;
    m_caught.Release();
    m_uiFans = 0;
    m_Grid.Clear();
    m_bGridOrigin = false;
    return VnSgPropNode::Reset();
}

void VnSgPropVisEyeNode::OnPostLoad()
{
    // The entity's placement is taken as loaded: levels place it by its
    // matrix, so rebuilding it from its separate components would put it at
    // the origin.
    VnSgPropNode::OnPostLoad();
    // The loaded placement becomes the centre of the sweeps and the zero direction of the look
    // grid. A later change to m_Rest is noticed by CastRayFan, which empties the grid.
    m_Rest = m_Current;
    WaterBob(0.01f);
    WaterBobSide(0.01f);
    VnApplication* pApplication = VnApplication::GetInstance();
    for (int i = 0; i < 3; ++i) {
        // The old reference is let go first, so a pupil that is not looked up leaves an empty slot
        // instead of one from an earlier load.
        m_aPupils[i].Release();
        if (pApplication) pApplication->FindNodeByShortName(m_aPupils[i], prop_vis_eye::kapcPupils[i]);
    }
}

void VnSgPropVisEyeNode::OnChanged(VnNodeBase* pSource)
{
    VnSgPropNode::OnChanged(pSource);
    // The phase means radians to the flap pattern and a fraction from -1 to 1 to the spin, so it
    // starts again in case the edit changed the pattern.
    m_fPhase = 0.0f;
    if (Current_Level > 2) Current_Level = 2;
}

// Field of view, colour and pattern follow the new level at once, because they are read through
// Level() on use. A sweep already under way keeps the angle and time it was started with; the next
// StartSweep takes the new ones.
void VnSgPropVisEyeNode::SetLevel(int32_t iLevel)
{
    if (iLevel < 0 || iLevel > 2) {
        Report("VnSgPropVisEyeNode SetLevel level must be 0, 1 or 2: %d (%s)\n", static_cast<int>(iLevel),
               GetNameOrNoName());
        return;
    }
    Current_Level = static_cast<uint32_t>(iLevel);
    m_fPhase = 0.0f;
}

// Unlike Reset, this leaves Current_Level as it is and also moves the eye back to its origin. The
// next update with time on the clock starts a fresh sweep.
void VnSgPropVisEyeNode::CutsceneReset()
{
    TeleportToOrigin();
    m_fPupilTime = 0.0f;
    m_iState = VN_VISEYE_START;
    m_fPhase = 0.0f;
    m_caught.Release();
    m_Grid.Clear();
    m_bGridOrigin = false;
}

// Starts one sweep to half the range on the chosen side. With MoveRange 10 and MoveTime 15 the eye
// goes to 5 degrees off rest in 7.5 seconds, so two sweeps make the full there and back.
void VnSgPropVisEyeNode::StartSweep(bool bPositive)
{
    const VnVisEyeLevel& level = Level();
    const float fAngle = bPositive ? level.MoveRange * 0.5f : -level.MoveRange * 0.5f;
    VnMatrix44 turn;
    turn.SetRotationEuler(0.0f, fAngle, 0.0f);
    // The target is built from m_Rest and not from the present orientation, so small errors do not
    // add up over many sweeps.
    StartMotion(turn * m_Rest, level.MoveTime * 0.5f, "sine");
}

// The sensor is a flat ring around the eye. With the defaults an actor must be within 4 m above or
// below it and 5 to 30 m away on the ground plane.
bool VnSgPropVisEyeNode::IsInRange(const VnSgActorNode& actor) const
{
    const VnVector4 at = ActorPosition(actor);
    const VnVector4& eye = m_Current.vTran;
    if (std::fabs(at.y - eye.y) > Sensor_Height * 0.5f) return false;
    const float dx = at.x - eye.x, dz = at.z - eye.z;
    // Squared distances are compared, which saves the root: dx 3 and dz 4 give 25, just on the
    // inner limit of 5 * 5 and so in range.
    const float d2 = dx * dx + dz * dz;
    return Sensor_Inner_Distance * Sensor_Inner_Distance <= d2 && d2 <= Sensor_Outer_Distance * Sensor_Outer_Distance;
}

// Compares headings on the ground plane, so height plays no part. Fov is the full angle: 90
// accepts an actor up to 45 degrees to either side of the eye's forward axis.
bool VnSgPropVisEyeNode::IsInFov(const VnSgActorNode& actor) const
{
    const VnVector4 at = ActorPosition(actor);
    float dx = at.x - m_Current.vTran.x, dz = at.z - m_Current.vTran.z;
    float fx = m_Current.vRowZ.x, fz = m_Current.vRowZ.z;
    const float fTo = std::sqrt(dx * dx + dz * dz), fForward = std::sqrt(fx * fx + fz * fz);
    // A vector too short to have a heading is left unscaled, which avoids dividing by zero. The
    // dot product then comes out near 0, an angle of about 90 degrees.
    if (fTo > 1e-7f) dx /= fTo, dz /= fTo;
    if (fForward > 1e-7f) fx /= fForward, fz /= fForward;
    // Rounding can push the dot product of two unit vectors just past 1, where acos would give NaN
    // and the test would fail for an actor dead ahead.
    const float c = std::clamp(dx * fx + dz * fz, -1.0f, 1.0f);
    return Level().Fov * 0.5f >= std::acos(c) * prop_vis_eye::kDegrees;
}

// The ray aims half a metre above the actor's position. What it hits must belong to that same
// actor: another body in between, or no hit at all, counts as no sight.
bool VnSgPropVisEyeNode::HasLineOfSight(const VnSgActorNode& actor)
{
    const VnVector4 eye(m_Current.vTran.x, m_Current.vTran.y, m_Current.vTran.z, 0.0f);
    const VnVector4 at = ActorPosition(actor);
    const VnVector4 target(at.x, at.y + 0.5f, at.z, 0.0f);
    if (!m_Probe.CastRay(eye, target - eye, 3u, nullptr, 0, 0xFFFFFFFFu)) return false;
    return VnAdventureGameManager::FindActorByBody(m_Probe.GetHit()->m_pObject) == &actor;
}

// Looks for the first friend that passes the tests and moves the eye to the caught state. Nothing
// is looked for unless the player's actor is under human control.
void VnSgPropVisEyeNode::Detect()
{
    auto* pPlayer = VnNodeAs<VnSgActorNode>(VnActorPlayer::GetInstance().GetPlayerActor());
    if (!pPlayer || pPlayer->m_BehaviourMachine.TopId() != BEHAVIOUR_HUMANCONTROL) return;
    VnManagerBase* pManager = GetManager();
    for (VnNodeBase* p = pManager ? pManager->GetFirstSgNode() : nullptr; p; p = VnManagerBase::NextSg(p)) {
        auto* pActor = VnNodeAs<VnSgActorNode>(p);
        if (!pActor || pActor->m_uiRelationshipToHumanPlayer != ACTOR_FRIEND) continue;
        // The order matters for cost: the ray is cast just for actors that have passed the two
        // arithmetic tests.
        if (!IsInRange(*pActor) || !IsInFov(*pActor) || !HasLineOfSight(*pActor)) continue;
        // Set before UpdatePattern runs later in the same update, so the top level's pattern is
        // already used this frame.
        Current_Level = 2;
        // Must be stored before StartFacing, which reads the actor to face from it.
        m_caught = pActor;
        StartFacing();
        m_iState = VN_VISEYE_CAUGHT;
        return;
    }
}

// Starts the turn towards the caught actor from where that actor stands now; the target does not
// follow it afterwards. Without an actor no motion is started.
void VnSgPropVisEyeNode::StartFacing()
{
    auto* pActor = VnNodeAs<VnSgActorNode>(m_caught.Get());
    if (!pActor) return;
    const VnVector4 at = ActorPosition(*pActor);
    VnMatrix44 target = VnMatrix44::MakeIdentity();
    AimAlong(target, at - m_Current.vTran);
    // The eye turns on the spot: the target keeps its present position.
    target.vTran = m_Current.vTran;
    StartMotion(target, 0.25f, "sine");
}

// Waits for the motion to finish, then acts once. Moving on to VN_VISEYE_DONE keeps the node from
// being triggered again on later frames; Reset or CutsceneReset starts the cycle anew.
void VnSgPropVisEyeNode::UpdateCaught()
{
    if (m_iMotionActive) return;
    if (auto* pActor = VnNodeAs<VnSgActorNode>(m_caught.Get())) pActor->SetBehaviour("wait");
    if (Attack_Trigger_Node) Attack_Trigger_Node->Trigger();
    m_iState = VN_VISEYE_DONE;
    if (Level().sfx_type == VN_VISEYE_FLAP) m_fPhase = 15.0f * std::sin(m_fPhase) - 15.0f;
}

// Counts down in the sweep states and plays a randomly picked pupil animation when time is up. The
// timer starts at 0, so the first call picks at once, and later picks follow 2 to 3 seconds apart.
void VnSgPropVisEyeNode::UpdatePupil(float fDt)
{
    m_fPupilTime -= fDt;
    if (m_fPupilTime > 0.0f) return;
    m_fPupilTime = VnRandomFloatRange(2.0f, 3.0f);
    VnNodeBase* pPupil = m_aPupils[VnRandomIntRange(0, 2)].Get();
    // The pupil's look is laid over the eye's animation for a moment.
    if (VnNodeAs<VnDefAnimStreamNode>(pPupil) && GetAnimator()) PlayAnimStream(pPupil, 1.0f, 0.25f);
}

// Casts ten rays, whose angles in degrees are relative to the eye's present orientation, and
// stores the result as the next fan. UpdatePattern sets m_uiFans to 0 beforehand; with both slots
// taken the call does nothing.
void VnSgPropVisEyeNode::CastRayFan(const float* pfPitches, const float* pfYaws)
{
    if (m_uiFans >= 2) return;
    // The rays start one forward-axis length in front of the eye's centre.
    const VnVector4 origin(m_Current.vTran.x + m_Current.vRowZ.x, m_Current.vTran.y + m_Current.vRowZ.y,
                           m_Current.vTran.z + m_Current.vRowZ.z, 0.0f);
    // Lengths measured elsewhere, or about another rest, say nothing here.
    const VnVector4 position(m_Current.vTran.x, m_Current.vTran.y, m_Current.vTran.z, 0.0f);
    // The bytes are compared, so the slightest move or a new rest empties the grid. Turning does
    // not, because cells are keyed from the rest axes and not from the present ones.
    if (!m_bGridOrigin || std::memcmp(&m_vGridOrigin, &position, sizeof(position)) != 0 ||
        std::memcmp(&m_GridRest, &m_Rest, sizeof(m_Rest)) != 0) {
        m_Grid.Clear();
        m_vGridOrigin = position;
        m_GridRest = m_Rest;
        m_bGridOrigin = true;
    }
    VnVector4 ends[10];
    for (int i = 0; i < 10; ++i) {
        VnMatrix44 turn;
        turn.SetRotationEuler(pfPitches[i], pfYaws[i], 0.0f);
        const VnVector4& r = turn.vRowZ;
        // The turned forward axis is expressed in the eye's own axes, which gives the ray's
        // direction in the world.
        VnVector4 d = m_Current.vRowX * r.x + m_Current.vRowY * r.y + m_Current.vRowZ * r.z;
        d.w = 0.0f;
        // The key is the angle from the rest X axis less 90. Straight ahead the dot product is 0,
        // giving 90 - 90 = 0; a ray 30 degrees towards +X has dot 0.5, giving 60 - 90 = -30. The
        // pitch key works alike with the Y axis.
        const float fYawKey = std::acos(std::clamp(d.Dot3(m_Rest.vRowX), -1.0f, 1.0f)) * prop_vis_eye::kDegrees - 90.0f;
        const float fPitchKey =
            std::acos(std::clamp(d.Dot3(m_Rest.vRowY), -1.0f, 1.0f)) * prop_vis_eye::kDegrees - 90.0f;
        float fLength = 0.0f;
        // A stored length is used as it stands until the grid is emptied. An empty cell costs one
        // ray, which runs the full outer distance if nothing stops it.
        if (!m_Grid.Get(fYawKey, fPitchKey, fLength)) {
            const VnVector4 delta = d * Sensor_Outer_Distance;
            VnVector4 end = origin + delta;
            ++m_uiRaysCast;
            if (m_Probe.CastRay(origin, delta, 1u, nullptr, 0, 0xFFFFFFFFu)) end = m_Probe.GetHit()->m_vPoint;
            VnVector4 span = end - origin;
            span.w = 0.0f;
            fLength = span.LengthSq3() < prop_vis_eye::kSmallSq ? 0.0f : span.Length3();
            m_Grid.Set(fYawKey, fPitchKey, fLength);
        }
        ends[i] = origin + d * fLength;
    }
    // The fan: the eye, a quarter metre outside the first ray, the ten ends, a quarter metre outside the last.
    VnVector4* pFan = m_aFans[m_uiFans++];
    const VnVector4 first = ends[0] - origin, last = ends[9] - origin;
    // The double cross product leaves the part of ends[0] - ends[1] that is perpendicular to the
    // first ray, so the offset points sideways, away from the rest of the fan. The last ray is
    // treated the same way with its neighbour ends[8].
    const VnVector4 s = UnitOrAsIs(first.Cross3((ends[0] - ends[1]).Cross3(first)));
    const VnVector4 t = UnitOrAsIs(last.Cross3((ends[9] - ends[8]).Cross3(last)));
    pFan[0] = origin;
    pFan[1] = origin + s * 0.25f;
    for (int i = 0; i < 10; ++i) pFan[2 + i] = ends[i];
    pFan[12] = origin + t * 0.25f;
}

// Lays ten rays side by side at one pitch. A field of view of 90 gives yaws from -45 to 36 in
// steps of 9.
void VnSgPropVisEyeNode::FlapRow(float fPitch)
{
    const float fFov = Level().Fov;
    float afPitches[10], afYaws[10];
    for (int i = 0; i < 10; ++i) {
        afPitches[i] = fPitch;
        afYaws[i] = -fFov * 0.5f + static_cast<float>(i) * fFov / 10.0f;
    }
    CastRayFan(afPitches, afYaws);
}

// Stacks ten rays at one yaw, with pitches from -30 to 24 in steps of 6.
void VnSgPropVisEyeNode::Vertical(float fYaw)
{
    float afPitches[10], afYaws[10];
    for (int i = 0; i < 10; ++i) {
        afPitches[i] = -30.0f + 6.0f * static_cast<float>(i);
        afYaws[i] = fYaw;
    }
    CastRayFan(afPitches, afYaws);
}

// Spreads ten rays along a straight line in yaw and pitch, a tenth of the way apart. It starts
// exactly on the From angles and its last ray is nine tenths of the way to the To angles.
void VnSgPropVisEyeNode::SweepLine(float fYawFrom, float fYawTo, float fPitchFrom, float fPitchTo)
{
    float afPitches[10], afYaws[10];
    for (int i = 0; i < 10; ++i) {
        const float f = static_cast<float>(i);
        afYaws[i] = fYawFrom + f * (fYawTo - fYawFrom) / 10.0f;
        afPitches[i] = fPitchFrom + f * (fPitchTo - fPitchFrom) / 10.0f;
    }
    CastRayFan(afPitches, afYaws);
}

// The pattern moves with the frame and casts its rays here, once a frame, so
// that it keeps its pace however many windows draw the eye.
void VnSgPropVisEyeNode::UpdatePattern(float fDt)
{
    // CastRayFan appends to the fans, so the count must return to 0 before the pattern is worked
    // out.
    m_uiFans = 0;
    m_uiRaysCast = 0;
    const VnVisEyeLevel& level = Level();
    switch (level.sfx_type) {
    case VN_VISEYE_FLAP:
        if (m_iState == VN_VISEYE_SWEEP_A || m_iState == VN_VISEYE_SWEEP_B) {
            // The phase runs between minus and plus a quarter turn, one radian per second, and is
            // pinned to the limit where the direction flips.
            m_fPhase += m_iDirection ? fDt : -fDt;
            if (m_fPhase >= 1.5707964f) {
                m_fPhase = 1.5707964f;
                m_iDirection = 0;
            } else if (m_fPhase <= -1.5707964f) {
                m_fPhase = -1.5707964f;
                m_iDirection = 1;
            }
            // The sine slows the row near both ends: the pitch moves between -30 and 0, with -15
            // at phase 0.
            const float fPitch = 15.0f * std::sin(m_fPhase) - 15.0f;
            FlapRow(fPitch);
            // The same row again fills the second fan slot, so the two are drawn over each other.
            // Its lengths normally come from the grid cells the first call has filled.
            FlapRow(fPitch);
        } else {
            // k is the finished share of the running motion. Without a motion, or with one of no
            // duration, it is 1, which puts the row at pitch 0 and avoids a division by zero.
            const float k =
                m_iMotionActive && m_motion.fDuration > 0.0f ? m_motion.fElapsed / m_motion.fDuration : 1.0f;
            FlapRow((1.0f - k) * m_fPhase);
        }
        break;
    case VN_VISEYE_SPIN: {
        // The phase covers -1 to 1, a length of 2, in 5 seconds. Taking off 2 instead of setting
        // -1 keeps the overshoot, so the pace stays even.
        m_fPhase += fDt / 2.5f;
        if (m_fPhase > 1.0f) m_fPhase -= 2.0f;
        const float fFov = level.Fov;
        if (m_fPhase < 0.0f) {
            // In the first half the line's ends slide up and down the sides of the view: at phase
            // -0.5 P is 0 and the line lies level.
            const float P = (m_fPhase + 1.0f) * 60.0f - 30.0f;
            SweepLine(-fFov * 0.5f, fFov * 0.5f, P, -P);
        } else {
            // In the second half the ends slide along top and bottom: at phase 0.5 the yaw is 0
            // and the line stands upright. At phase 0, and again at the wrap, both halves give the
            // same line, so the turn has no jump.
            const float fYaw = fFov * 0.5f - fFov * m_fPhase;
            SweepLine(fYaw, -fYaw, -30.0f, 30.0f);
        }
        break;
    }
    case VN_VISEYE_VERTICAL:
        Vertical(0.0f);
        break;
    default:
        break;
    }
}

void VnSgPropVisEyeNode::Update()
{
    VnSgPropNode::Update();
    const float fDt = FrameTime();
    // With no time passed the fans of the last update stay in place, so Render goes on drawing
    // them.
    if (fDt == 0.0f || !GetEntity()) return;
    switch (m_iState) {
    case VN_VISEYE_START:
        // The first sweep goes from rest to the negative side.
        StartSweep(false);
        m_iState = VN_VISEYE_SWEEP_A;
        break;
    case VN_VISEYE_SWEEP_A:
    case VN_VISEYE_SWEEP_B:
        UpdatePupil(fDt);
        if (m_iMotionActive) {
            Detect();
        } else {
            // State A ends on the negative side and is followed by a positive sweep, state B by a
            // negative one. No detection is made in the frame that starts a new sweep.
            StartSweep(m_iState == VN_VISEYE_SWEEP_A);
            m_iState = m_iState == VN_VISEYE_SWEEP_A ? VN_VISEYE_SWEEP_B : VN_VISEYE_SWEEP_A;
        }
        break;
    case VN_VISEYE_CAUGHT:
        UpdateCaught();
        break;
    default:
        break;
    }
    // Runs after the state change, so the pattern sees this frame's state and level.
    UpdatePattern(fDt);
}

// Draws the stored fans and changes no pattern state, so it can run for several windows in a
// frame. The material is made on the first draw that needs it; if that fails, the next draw tries
// again.
void VnSgPropVisEyeNode::Render()
{
    // Windows with flag bit 14 draw no dynamic effects.
    VnSgWindowNode* pWindow = VnPostFx::RenderWindow();
    if ((pWindow && (pWindow->GetFlags() & 0x4000u)) || m_uiFans == 0) return;
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (!pPrims) return;
    if (!m_material) {
        // One material for the eye's life: alpha blended, added by the source's alpha.
        VnMaterialManager* pMaterials = VnMaterialManager::GetInstance();
        VnTNodeRef<VnDefMaterialNode> material;
        if (pMaterials) pMaterials->CreateMaterial(material);
        if (!material) return;
        material->m_uiState0 = (material->m_uiState0 & ~0xFE002Bu) | 0x860008u;
        m_material = material.Get();
    }
    const VnVector4& c = Level().Colour;
    auto channel = [](float f, uint32_t uiShift) {
        const float v = f * 255.0f;
        return static_cast<uint32_t>(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f) << uiShift;
    };
    // Packed as alpha, red, green, blue from the top byte, with out-of-range values clamped. The
    // default colour (1, 0.5, 0, 1) becomes 0xFFFF7F00.
    const uint32_t uiColour = channel(c.w, 24) | channel(c.x, 16) | channel(c.y, 8) | channel(c.z, 0);
    for (uint32_t f = 0; f < m_uiFans; ++f) {
        VnPrimReservation r;
        // 13 vertices make 11 triangles of 3 indices, hence 33. If there is no room, the remaining
        // fans are left out of this draw.
        if (!pPrims->ReserveVertices(m_material.Get(), VN_PRIM_TRIANGLELIST, 33, 13, r, VN_RL_DEFAULT_ALPHA)) return;
        VnPrimDataPosCol* pHolder = r.m_pHolder;
        if (!pHolder || !pHolder->m_pPositions || !pHolder->m_pColours || !pHolder->m_apUvs[0] || !pHolder->m_pIndices)
            return;
        const uint32_t v0 = r.m_uiFirstVertex;
        for (uint32_t k = 0; k < 13; ++k) {
            const VnVector4& at = m_aFans[f][k];
            pHolder->m_pPositions[v0 + k] = VnVector4(at.x, at.y, at.z, 0.0f);
            pHolder->m_pColours[v0 + k] = uiColour;
            pHolder->m_apUvs[0][2 * (v0 + k)] = VN_PRIM_WHITE_U;
            pHolder->m_apUvs[0][2 * (v0 + k) + 1] = VN_PRIM_WHITE_V;
        }
        // The triangles share the origin at v0 and join neighbouring points: the first is 0, 1, 2
        // and the last 0, 11, 12. The first and last reach to the side points.
        for (uint32_t j = 0; j < 11; ++j) {
            pHolder->m_pIndices[r.m_uiFirstIndex + 3 * j] = static_cast<uint16_t>(v0);
            pHolder->m_pIndices[r.m_uiFirstIndex + 3 * j + 1] = static_cast<uint16_t>(v0 + j + 1);
            pHolder->m_pIndices[r.m_uiFirstIndex + 3 * j + 2] = static_cast<uint16_t>(v0 + j + 2);
        }
        pPrims->Commit(r, 13, 11, -1);
    }
}

void VnSgPropVisEyeNode::DebugRender()
{
    if (m_iState != VN_VISEYE_SWEEP_A && m_iState != VN_VISEYE_SWEEP_B) return;
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug) return;
    pDebug->DrawCircle(0xFFFFFFFFu, m_Current.vTran, Sensor_Inner_Distance, 32, 0, 2);
    // The sensor band's far edge: arcs of the outer radius across the field of view, at the eye's height and at
    // the band's top and bottom, one segment per ten degrees and one more.
    const float fFov = Level().Fov;
    const float fTens = fFov / 10.0f;
    // A view of 90 degrees gives 1 + 9 = 10 segments and 11 points. The cap of 359 bounds the
    // array, and there is at least one segment, so the division below is never by zero.
    const uint32_t uiSegments = 1u + (fTens > 0.0f ? static_cast<uint32_t>(std::min(fTens, 359.0f)) : 0u);
    std::vector<VnVector4> arc(uiSegments + 1);
    for (float fUp : {0.0f, -0.5f * Sensor_Height, 0.5f * Sensor_Height}) {
        const VnVector4 from = m_Current.vTran + VnVector4(0.0f, fUp, 0.0f, 0.0f);
        for (uint32_t i = 0; i <= uiSegments; ++i) {
            VnMatrix44 turn;
            turn.SetRotationEuler(0.0f, -0.5f * fFov + fFov * static_cast<float>(i) / static_cast<float>(uiSegments),
                                  0.0f);
            VnVector4 d =
                m_Current.vRowX * turn.vRowZ.x + m_Current.vRowY * turn.vRowZ.y + m_Current.vRowZ * turn.vRowZ.z;
            d.w = 0.0f;
            arc[i] = from + d * Sensor_Outer_Distance;
        }
        pDebug->DrawPolyline(0xFF0000FFu, arc.data(), uiSegments + 1);
    }
}
