// The tuning displays of the vehicle and of its parts (wheels, axles, engine,
// torque curve, tyres): which switch shows what, and where.
#include <cmath>
#include <string>

#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "physics/VnPhysicsMaths.h"
#include "physics/vehicles/VehicleActorBody.h"
#include "physics/vehicles/VehicleAxle.h"
#include "physics/vehicles/VehicleBody.h"
#include "physics/vehicles/VehicleDebugText.h"
#include "physics/vehicles/VehicleEngine.h"
#include "physics/vehicles/VehicleWheel.h"

// Draws the car's tuning displays from a single entry point: screen text, 2D gauges and graphs,
// and axes in the world. VehicleBody::DebugRender tests one switch per display and passes wheel,
// axle and engine text on to the parts, which reach their own tyre and torque graphs; the actor
// layer adds its text afterwards. Rows sit at fixed pixel heights shared between the methods, so
// moving one can cover another. The values come from the last simulated state, except that the
// braking distance is estimated on the spot and the tyre graph runs the tyre model itself.
void VehicleBody::DebugRender(bool bShowState)
{
    if (m_bDebugBody) DebugDraw(bShowState, 0);
    // The body's own drawing comes before this test, so it can show while the state bit is clear;
    // the other displays cannot.
    if (!(GetStateWord() & VN_COLL_STATE_BIT0)) return;
    if (m_bDebugFrames) DebugDrawFrames();
    if (m_bDebugWheels) DebugWheelText();
    if (m_bDebugInputs) DebugInputText();
    if (m_bDebugGear) DebugGearText();
    if (m_bDebugSuspension) DebugSuspensionText();
}

// The list is anchored at its bottom: with a top gear of 5 it starts at y = 820 with reverse, puts
// gear 5 at 920 and the status line at 940, whatever the number of gears.
void VehicleBody::DebugGearText()
{
    const VehicleEngine& engine = *m_pEngine;
    const float fRadius = m_apWheels[VN_WHEEL_FL]->m_fRollingRadius;
    float y = 920.0f - 20.0f * static_cast<float>(engine.m_uiTopGear);
    for (uint32_t i = 0; i <= engine.m_uiTopGear && i < VN_GEAR_SLOTS; ++i, y += 20.0f) {
        // Wheel speed in rad/s times the radius gives m/s, then mph: 100 rad/s on a 0.3 m wheel is
        // 30 m/s, or about 67.1 mph. The front left wheel's radius stands for all four.
        const float v = engine.GetMaxWheelSpeed(static_cast<int32_t>(i)) * fRadius * VN_MPS_TO_MPH;
        if (i == 0) {
            // Slot 0 is reverse; the sign is flipped so that a negative wheel speed reads as a
            // positive road speed.
            VnVehicleScreenText(0, y, VN_DEBUG_WHITE, 0, "Gear R: %.1f Mph", -v);
        } else {
            VnVehicleScreenText(0, y, VN_DEBUG_WHITE, 0, "Gear %i %.1f Mph", static_cast<int>(i), v);
        }
    }
    // This is the length of the whole velocity, so falling or sliding sideways counts as speed
    // too.
    const float fSpeed = std::sqrt(linearVelocity.LengthSq3());
    VnVehicleScreenText(0, y, VN_DEBUG_WHITE, 0,
                        "Status %s, Speed %.2f Mph (%.2f M/s), Estimated Max %.2f Mph, Drive Ratio %.3f",
                        VehicleEngine::GetStateName(engine.m_iState), fSpeed * VN_MPS_TO_MPH, fSpeed, GetMaxSpeedMph(),
                        m_Generic.m_fDriveRatio);
    m_pEngine->DebugText();
}

void VehicleBody::DebugInputText()
{
    VnDebugLineDrawer& lines = VnSeams::DebugLines();
    // The steering gauge: a circle of 24 segments with a spoke turned by the steer angle.
    constexpr float kPi = 3.14159265f;
    const float cx = 130.0f, cy = 850.0f, r = 50.0f;
    // Screen y grows downwards, so 3π/2 points straight up and a positive steer angle turns the
    // spoke clockwise. At 0.5 rad its tip moves from (130, 800) to about (154, 806).
    const float fStart = 3.0f * kPi * 0.5f + m_apWheels[VN_WHEEL_FL]->m_fSteerAngle;
    lines.DrawLine2DColours(VN_DEBUG_WHITE, VN_DEBUG_WHITE, cx, cy, cx + r * std::cos(fStart),
                            cy + r * std::sin(fStart));
    // 24 steps of π/12 make one full turn. Starting at the spoke's angle keeps a corner of the
    // polygon on its tip.
    for (int i = 0; i < 24; ++i) {
        const float a0 = fStart + static_cast<float>(i) * kPi / 12.0f;
        const float a1 = a0 + kPi / 12.0f;
        lines.DrawLine2DColours(VN_DEBUG_WHITE, VN_DEBUG_WHITE, cx + r * std::cos(a0), cy + r * std::sin(a0),
                                cx + r * std::cos(a1), cy + r * std::sin(a1));
    }
    const float fDistance = EstimateBrakingDistance(0.0f, 1.0f / 60.0f);
    // Where the body's centre would stop, straight ahead.
    VnMatrix44 stop = worldTransform;
    // The current rotation is kept and the distance is laid along the body's forward axis, so
    // steering and changes of slope are not followed. The w is set to 1 afterwards because the
    // vector sum need not leave it so, and a position needs it.
    stop.vTran = position + worldTransform.vRowZ * fDistance;
    stop.vTran.w = 1.0f;
    lines.DrawAxes(stop, 0.3f, 0, VN_DEBUG_RED, VN_DEBUG_GREEN, VN_DEBUG_BLUE);
    const float afValues[4] = {m_fAccelerator, m_fBrake, m_fHandbrake, m_fClutch};
    for (int i = 0; i < 4; ++i) {
        const float x = 20.0f + 20.0f * static_cast<float>(i);
        // A full pedal is 400 pixels, the height of the white frame from 525 to 925. A value of
        // 0.25 gives a bar 100 high with its top at 825; nothing is clamped here, so a value above
        // 1 would rise out of the frame.
        const float h = afValues[i] * 400.0f;
        const float afTopLeft[2] = {x, 925.0f - h};
        lines.FillRect2D(afTopLeft, 10.0f, h, VN_DEBUG_RED, VN_DEBUG_RED);
        lines.DrawRect2D(VN_DEBUG_WHITE, x, 525.0f, x + 10.0f, 925.0f);
    }
    VnVehicleScreenText(0, 980, VN_DEBUG_WHITE, 0,
                        "Accel %.2f(%.2f), Brake %.2f(%.2f), Clutch %.2f(%.2f),  Steer %.2f(%.2f), Handbrake "
                        "%.2f(%.2f), Brake Distance %.2f, Rev %.2f(%.2f)",
                        m_fAccelerator, m_fAcceleratorTarget, m_fBrake, m_fBrakeTarget, m_fClutch, m_fClutchTarget,
                        m_fSteering, m_fSteeringTarget, m_fHandbrake, m_fHandbrakeTarget, fDistance, m_fReverse,
                        m_fReverseTarget);
}

void VehicleBody::DebugWheelText()
{
    for (int i = 0; i < 4; ++i) m_apWheels[i]->DebugText(i);
}

void VehicleBody::DebugSuspensionText()
{
    m_apAxles[0]->DebugText(0);
    m_apAxles[1]->DebugText(1);
}

// Shows the predicted body matrix and, with the same rotation, a second set of axes at the
// predicted centre. One colour for all three axes tells them from the red, green and blue axes
// drawn elsewhere.
void VehicleBody::DebugDrawFrames()
{
    VnDebugLineDrawer& lines = VnSeams::DebugLines();
    constexpr uint32_t kColour = 0xFFFF00FFu;
    lines.DrawAxes(m_PredictedMatrix, 0.25f, 0, kColour, kColour, kColour);
    VnMatrix44 centre = m_PredictedMatrix;
    centre.vTran.Set(m_vPredictedCentre.x, m_vPredictedCentre.y, m_vPredictedCentre.z, 1.0f);
    lines.DrawAxes(centre, 0.25f, 0, kColour, kColour, kColour);
    for (VehicleWheel* p : m_apWheels) p->DebugHook();
}

// --- the parts' own lines ---

void VehicleWheel::DebugText(int iIndex)
{
    static const char* const kNames[4] = {"FL", "FR", "RL", "RR"};
    const char* pcName = kNames[iIndex & 3];
    // Green means the wheel has a surface under it, red that its surface flags are empty.
    const uint32_t uiColour = m_uiSurfaceFlags ? VN_DEBUG_GREEN : VN_DEBUG_RED;
    // Wheels are 120 pixels apart and use four rows of 20, which leaves the fifth row, at +80, for
    // the suspension line of the same corner.
    const float y = 20.0f + 120.0f * static_cast<float>(iIndex);
    const VnVector4& f = m_vSpringForce;
    const VnVector4& n = m_vContactNormal;
    VnVehicleScreenText(0, y, uiColour, 0,
                        "%s: SuspF %.1f,%.1f,%.1f: Nrm %.3f,%.3f,%.3f: Load %.1f: Cornering Force %.2f", pcName, f.x,
                        f.y, f.z, n.x, n.y, n.z, m_fLoad, m_fStaticLoad);
    VnVehicleScreenText(
        0, y + 20, uiColour, 0,
        "%s: Drive Force %.1f: Side Force %.1f: SlipAngleDeg %.1f: SideSlipAmount %.2f,FwdSlipAmount %.2f", pcName,
        m_fLongitudinalForce, m_fLateralForce, m_fSlipAngle * 57.29578f, m_fSideSlipForce, m_fForwardSlipForce);
    VnVehicleScreenText(0, y + 40, uiColour, 0,
                        "%s: AngVel %.1f R/s (Max %.1f R/s, Logic %.1f R/s): RestictAngVel %s: Steer Mul %.2f", pcName,
                        m_fVisualAngularVelocity, m_fMaxAngularVelocity, m_fAngularVelocity,
                        m_bLimitAngularVelocity ? "True" : "False", m_fSteerMultiplier);
    // World points are taken relative to the body's position and turned back into its frame, so
    // they stay steady while the car drives and turns. Without a vehicle there is no frame, and
    // zeros are printed.
    VnVector4 contact(0, 0, 0), force(0, 0, 0);
    if (m_pVehicle) {
        contact = VnPhysInverseRotate(m_vContactPoint - m_pVehicle->position, m_pVehicle->rotation);
        force = VnPhysInverseRotate(m_vForcePoint - m_pVehicle->position, m_pVehicle->rotation);
    }
    VnVehicleScreenText(0, y + 60, uiColour, 0,
                        "%s: Contact Pos Local: %.2f,%.2f,%.2f, Apply Pos Local: %.2f,%.2f,%.2f, ", pcName, contact.x,
                        contact.y, contact.z, force.x, force.y, force.z);
    m_Tyre.DebugDraw(0);
    m_HandbrakeTyre.DebugDraw(0);
}

void VehicleWheel::DebugDraw()
{
    // The contact frame: lateral, normal and forward axes at the contact point.
    if (!m_uiSurfaceFlags) return;
    VnDebugLineDrawer& lines = VnSeams::DebugLines();
    // Lateral, normal and forward take the red, green and blue that the X, Y and Z axes have in
    // the other displays.
    const VnVector4 axes[3] = {m_vLateralAxis, m_vNormalCopy, m_vForwardAxis};
    const uint32_t colours[3] = {VN_DEBUG_RED, VN_DEBUG_GREEN, VN_DEBUG_BLUE};
    for (int i = 0; i < 3; ++i) {
        const VnVector4 segment[2] = {m_vContactPoint, m_vContactPoint + axes[i] * 0.5f};
        lines.DrawLineListColour(colours[i], segment, 2);
    }
}

void VehicleAxle::DebugText(int iIndex)
{
    // A second, static switch: on the way from DebugRender, both this and the vehicle's
    // m_bDebugSuspension must be on.
    if (!ms_bShowSuspensionText) return;
    const char* pcName = iIndex == 0 ? "Front" : "Rear";
    // Gives rows 100 and 220 for the front and 340 and 460 for the rear, each just below the
    // matching wheel's text. Strut 0 is the left one, strut 1 the right.
    const float y = 100.0f + 240.0f * static_cast<float>(iIndex);
    VnVehicleScreenText(0, y, VN_DEBUG_WHITE, 0, "Susp %sLeft: Ext %.3f : Spring Const Mul %.2f", pcName,
                        m_Struts[0].m_fExtension, m_fSpringConstantMultiplier);
    VnVehicleScreenText(0, y + 120, VN_DEBUG_WHITE, 0, "Susp %sRight: Ext %.3f, Spring Const Mul %.2f", pcName,
                        m_Struts[1].m_fExtension, m_fSpringConstantMultiplier);
}

void VehicleEngine::DebugText()
{
    // The gear after "o" is the selected one. The "t" after the clutch is the shift timer, not a
    // target as in the input text.
    VnVehicleScreenText(700, 955, VN_DEBUG_WHITE, 0, "Gear %s (o %s), Clutch %.1f (t %.2f), AReverse %s",
                        GetGearName(m_iGear), GetGearName(m_iSelectedGear), m_fClutch, m_fShiftTimer,
                        m_bAutoReverse ? "T" : "F");
    VnVehicleScreenText(700, 975, VN_DEBUG_WHITE, 0, "Geared Max Power %.0f Nm", GetDriveTorque());
    m_TorqueCurve.DebugDraw(m_fRpm);
}

void TorqueCurve::DebugDraw(float fRpm)
{
    // The curve is drawn as segments between neighbouring points, so fewer than two points give
    // nothing to draw. The test also has to come before point 0 is read below.
    if (!VnSeams::HasDebugLines() || !VnSeams::HasOverlay() || m_uiCount < 2) return;
    VnDebugLineDrawer& lines = VnSeams::DebugLines();
    const float m = m_fTorqueMultiplier + m_fExtraMultiplier;
    float fLargest = m_pPoints[0].torque, fLargestRpm = m_pPoints[0].rpm;
    // Only a strictly greater torque replaces the peak, so on a flat top the first point's rpm is
    // reported.
    for (uint32_t i = 1; i < m_uiCount; ++i)
        if (m_pPoints[i].torque > fLargest) {
            fLargest = m_pPoints[i].torque;
            fLargestRpm = m_pPoints[i].rpm;
        }
    // The margins keep the peak and the last point inside the 200 by 200 pixel plot, whose origin
    // is (600, 890). With a multiplier of 1 and a 400 Nm peak the range is 420 Nm, so the peak is
    // drawn at about y = 699.5.
    const float fRangeX = GetMaxRpm() + 500.0f;
    const float fRangeY = m * fLargest + 20.0f;
    const float sx = 200.0f / fRangeX, sy = 200.0f / fRangeY;
    lines.DrawLine2DColours(VN_DEBUG_WHITE, VN_DEBUG_WHITE, 600, 690, 600, 890);
    lines.DrawLine2DColours(VN_DEBUG_WHITE, VN_DEBUG_WHITE, 600, 890, 800, 890);
    VnVehicleScreenText(780, 895, VN_DEBUG_WHITE, 0, "%.0f Rpm", fRangeX);
    VnVehicleScreenText(580, 675, VN_DEBUG_WHITE, 0, "%.0f Nm", fRangeY);
    for (uint32_t i = 1; i < m_uiCount; ++i) {
        const Point& a = m_pPoints[i - 1];
        const Point& b = m_pPoints[i];
        lines.DrawLine2DColours(VN_DEBUG_BLUE, VN_DEBUG_BLUE, 600 + sx * a.rpm, 890 - m * sy * a.torque,
                                600 + sx * b.rpm, 890 - m * sy * b.torque);
    }
    lines.DrawLine2DColours(VN_DEBUG_RED, VN_DEBUG_RED, 600 + sx * fRpm, 690, 600 + sx * fRpm, 890);
    VnVehicleScreenText(600, 915, VN_DEBUG_WHITE, 0, "Max Torque: %.0f Nm @ %.0f Rpm", m * fLargest, fLargestRpm);
    VnVehicleScreenText(600, 935, VN_DEBUG_WHITE, 0, "Curr Torque: %.0f Nm @ %.0f Rpm ,Mul %.2f, XMul %02f",
                        Evaluate(fRpm), fRpm, m_fTorqueMultiplier, m_fExtraMultiplier);
}

// Plots lateral force against slip by feeding made-up inputs to this tyre's own Evaluate. The load
// and slip fields are overwritten and not put back, so code that evaluates the tyre afterwards
// must set its inputs first. The plot's place is fixed, so the graphs of several tyres lie on top
// of each other.
void TyreModel::DebugDraw(int)
{
    if (!m_bGraph) return;
    constexpr float kPi = 3.14159265f;
    VnDebugLineDrawer& lines = VnSeams::DebugLines();
    // A force equal to the graph load is 150 pixels long: at 3000 N, a force of 2400 N is 120
    // pixels. The graph load must therefore not be zero while the graph is on.
    const float ox = 800.0f, oy = 800.0f, s = 150.0f / m_fGraphLoad;
    m_fLoad = m_fGraphLoad;
    m_fSlipAngle = -90.0f;
    m_fLongitudinalSlip = -157.07964f;
    // Evaluates the left end first so that the first segment has a point to start from; the loop's
    // first sample repeats it.
    Evaluate();
    float fPrevAngle = -kPi * 0.5f, fPrevForce = m_fLateralForce;
    float fMax = 0.0f, fMaxAngle = 0.0f;
    float fAngle = -kPi * 0.5f;
    // 200 steps of π/200 run from -90 to 89.1 degrees. Longitudinal slip is swept along with the
    // angle, from about -157.1 to 155.5, so the curve shows both slips together, not cornering
    // alone.
    for (int i = 0; i < 200; ++i, fAngle += kPi / 200.0f) {
        m_fSlipAngle = fAngle * 180.0f / kPi;
        m_fLongitudinalSlip = fAngle * 100.0f;
        Evaluate();
        const float f = m_fLateralForce;
        lines.DrawLine2DColours(VN_DEBUG_RED, VN_DEBUG_RED, ox + 100.0f * fPrevAngle, oy + fPrevForce * s,
                                ox + 100.0f * fAngle, oy + f * s);
        // The search starts from zero, so only positive forces can become the reported maximum.
        if (f > fMax) {
            fMax = f;
            fMaxAngle = fAngle;
        }
        fPrevAngle = fAngle;
        fPrevForce = f;
    }
    lines.DrawLine2DColours(VN_DEBUG_WHITE, VN_DEBUG_WHITE, ox - 157.07964f, oy, ox + 157.07964f, oy);
    lines.DrawLine2DColours(VN_DEBUG_WHITE, VN_DEBUG_WHITE, ox, oy + 150.0f, ox, oy - 150.0f);
    VnVehicleScreenText(ox, oy + 150.0f, VN_DEBUG_WHITE, 4, "Max Latitude = %.0f N at angle %.2f Degs", fMax,
                        fMaxAngle * 57.29578f);
}

void VehicleActorBody::DebugRender(bool bShowState)
{
    VehicleBody::DebugRender(bShowState);
    // The base method may have returned early on this same state bit, but control still comes back
    // here, so the bit has to be tested again.
    if ((GetStateWord() & VN_COLL_STATE_BIT0) && m_bShowDebugText) DebugText();
}

int32_t VehicleActorBody::DebugText()
{
    VnVehicleScreenText(0, 980, VN_DEBUG_WHITE, 0, "Max Can Leave Ground %.2f, Curr Jump Height %.2f, Jump Timer %.2f",
                        m_fMaxCanLeaveGround, m_fJumpHeight, m_fJumpTimer);
    VnVehicleScreenText(0, 960, VN_DEBUG_WHITE, 0, "Impact Vel %.2f: Impact Angle %.2f: AirTime %.2f: AirYDelta %.2f",
                        m_fImpactVel, m_fImpactAngle, m_fAirTime, m_fAirYDelta);
    static const struct
    {
        uint32_t flag;
        const char* name;
    } kSurfaces[] = {{e_SURFACE_ROAD, "e_SURFACE_ROAD"},         {e_SURFACE_COBBLES, "e_SURFACE_COBBLES"},
                     {e_SURFACE_DIRT, "e_SURFACE_DIRT"},         {e_SURFACE_WALL, "e_SURFACE_WALL"},
                     {e_SURFACE_STAIRS, "e_SURFACE_STAIRS"},     {e_SURFACE_CEILING, "e_SURFACE_CEILING"},
                     {e_SURFACE_ICE_WALL, "e_SURFACE_ICE_WALL"}, {e_SURFACE_FAKE, "e_SURFACE_FAKE"}};
    std::string surfaces;
    // Flags that are not in the table are left out of the list without notice.
    for (const auto& s : kSurfaces)
        if (m_uiGroundSurfaces & s.flag) {
            surfaces += s.name;
            surfaces += ',';
        }
    // The index is checked before the slot is read, and the slot itself may be empty; either case
    // prints a speed of 0. The name lookup gets the index unchecked, -1 arriving as 4294967295, so
    // it has to accept such values.
    const bool bCurrent = m_iReaction >= 0 && m_iReaction < VN_REACTION_SLOTS;
    const VehicleReactionPlayer* pPlayer = bCurrent ? m_apReactions[m_iReaction] : nullptr;
    VnVehicleScreenText(0, 940, VN_DEBUG_WHITE, 0, "%s %.2f %s", GetReactionName(static_cast<uint32_t>(m_iReaction)),
                        pPlayer ? pPlayer->GetSpeed() : 0.0f, surfaces.c_str());
    VnMatrix44 offset;
    // The matrix is drawn only when the call reports that it has an offset.
    if (GetReactionOffset(offset))
        VnSeams::DebugLines().DrawAxes(offset, 0.25f, 0, VN_DEBUG_RED, VN_DEBUG_GREEN, VN_DEBUG_BLUE);
    return 1;
}
