// The actor's debug drawing: the look-at geometry, the focus candidates, the
// sensors as coloured cones, the facing and speed, and the two read-out panels
// beside the head (alert level, feet, the two state stacks, sensor levels),
// and the locomotion's speeds.
// The "Debug Flags" properties choose the parts. Lines go through the debug
// manager, texts through the overlay; nothing is drawn behind the camera.
#include <cmath>
#include <cstdio>
#include <iterator>

#include "anim/VnAnimControllerNodes.h"
#include "anim/VnAnimStreamNodes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorActionStates.h"
#include "game/actors/VnActorDebugColours.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraNode.h"
#include "render/debugdraw/VnDebugManager.h"

namespace actor_debug
{
using namespace vn_actor;
constexpr uint32_t kTranslucentBlack = 0x20000000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kPink = 0xFFFFD0D0u;
constexpr uint32_t kPaleYellow = 0xFFFFFFD0u;
constexpr uint32_t kLilac = 0xFFD0D0FFu;
constexpr uint32_t kProbeOrange = 0xFFFF8000u;
constexpr uint32_t kProbeYellow = 0xFFFFFF00u;
constexpr float kLine = 22.0f;

// The colour tables of the six sensor slots, nearest the cone's centre first.
const uint32_t kSightColours[] = {0xFF000500u, 0xFF050500u, 0xFF050300u, 0xFF050100u, 0xFF050000u, 0xFF050000u};
const uint32_t kHearingWarning[] = {0xFF050500u};
const uint32_t kHearingDanger[] = {0xFF050000u};
const uint32_t kMotion[] = {0xFF000005u};
const uint32_t kAttack[] = {0xFF050000u};

const char* LeafOf(const VnNodeBase* p) { return p ? p->GetLeafName() : "NoName"; }

VnVector4 Pos(const VnMatrix44& m) { return VnVector4(m.vTran.x, m.vTran.y, m.vTran.z, 0.0f); }

// A flat fan of the sensor's field of view and distance in the frame's X-Z plane.
void DrawCone(VnDebugManager& debug, const VnMatrix44& frame, const VnActorSensorDef& def, const uint32_t* puiColours,
              uint32_t uiColours, int iSteps)
{
    const float fHalf = 0.5f * def.m_fFovX * kDegToRad;
    const VnVector4 origin = Pos(frame);
    VnVector4 previous = origin;
    for (int i = 0; i <= iSteps; ++i) {
        const float a = -fHalf + 2.0f * fHalf * static_cast<float>(i) / static_cast<float>(iSteps);
        const float fSide = std::sin(a) * def.m_fDistance, fAhead = std::cos(a) * def.m_fDistance;
        VnVector4 p = origin + VnVector4(frame.vRowX.x, frame.vRowX.y, frame.vRowX.z, 0.0f) * fSide +
                      VnVector4(frame.vRowZ.x, frame.vRowZ.y, frame.vRowZ.z, 0.0f) * fAhead;
        // Nearer the centre: earlier in the table.
        const float fOff = fHalf > 0.0f ? std::fabs(a) / fHalf : 0.0f;
        uint32_t uiIndex = static_cast<uint32_t>(fOff * static_cast<float>(uiColours - 1) + 0.5f);
        if (uiIndex >= uiColours) uiIndex = uiColours - 1;
        debug.DrawLine(puiColours[uiIndex] | 0xFF000000u, previous, p);
        previous = p;
    }
    debug.DrawLine(puiColours[0], previous, origin);
}
} // namespace actor_debug

using namespace actor_debug;
using namespace vn_actor;

void VnSgActorNode::DebugRender()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    VnOverlayServices& overlay = VnOverlayServices::GetInstance();
    char acText[512];
    // 1. The reference matrix.
    const VnMatrix44 r = m_iHeadChannel != -1 ? GetChannelWorldMatrix(m_iHeadChannel) : GetEntityWorldMatrix();
    const VnVector4 head = Pos(r);
    const VnVector4 entity = Pos(GetEntityWorldMatrix());
    // 2. The look-at geometry.
    if (pDebug && (m_uiDebugFlags & ACTOR_DEBUG_IK) && m_iHeadChannel != -1 && m_iNeckChannel != -1) {
        const VnMatrix44 neck = GetChannelWorldMatrix(m_iNeckChannel);
        pDebug->DrawLine(kCyan, head, Perception().GetLookAtPoint());
        pDebug->DrawLine(kRed, head, head + VnVector4(neck.vRowX.x, neck.vRowX.y, neck.vRowX.z, 0.0f));
        pDebug->DrawLine(kGreen, head, head + VnVector4(neck.vRowY.x, neck.vRowY.y, neck.vRowY.z, 0.0f));
        pDebug->DrawLine(kBlue, head, head + VnVector4(neck.vRowZ.x, neck.vRowZ.y, neck.vRowZ.z, 0.0f));
        pDebug->DrawLine(kMagenta, head,
                         head + Perception().ComputeLookDirection(head, neck, Perception().GetNeckCone()));
    }
    // 3. The focus candidates.
    for (uint32_t i = 0; i < Perception().GetCandidateCount(); ++i) {
        const VnNodeBase* pCandidate = Perception().GetCandidate(i);
        auto* pSg = VnNodeAs<VnSgNode>(const_cast<VnNodeBase*>(pCandidate));
        std::snprintf(acText, sizeof(acText), "Object InFocus:\"%s\"->Renderable:\"%s\"", LeafOf(pCandidate),
                      LeafOf(pSg ? pSg->GetParent() : nullptr));
        overlay.DrawScreenText(kPink, VnVector4(100.0f, 50.0f + kLine * static_cast<float>(i), 0.0f, 0.0f), 0, acText,
                               -1);
    }
    // 4. The animation motion.
    if (m_uiDebugFlags & ACTOR_DEBUG_ANIM_MOTION) {
        std::snprintf(acText, sizeof(acText), "Last Delta %f, Last Accel %f",
                      static_cast<double>(std::sqrt(Movement().GetPrevMotionDelta().LengthSq3())),
                      static_cast<double>(Movement().GetStepLengthChange()));
        overlay.DrawScreenText(kWhite, VnVector4(700.0f, 50.0f, 0.0f, 0.0f), 0, acText, -1);
        if (pDebug) {
            const VnVector4 raised = entity + VnVector4(0.0f, 2.0f, 0.0f, 0.0f);
            pDebug->DrawLine(kCyan, raised, raised + Movement().GetPrevMotionDelta());
        }
    }
    // 6. The sensor cones.
    if (pDebug) {
        const uint32_t* apuiTables[VN_ACTOR_SENSOR_COUNT] = {kSightColours,  kSightColours, kHearingWarning,
                                                             kHearingDanger, kMotion,       kAttack};
        const uint32_t auiSizes[VN_ACTOR_SENSOR_COUNT] = {6, 6, 1, 1, 1, 1};
        for (int i = 0; i < VN_ACTOR_SENSOR_COUNT; ++i)
            if ((m_uiDebugFlags & (1u << i)) && Perception().Sensors()[i].m_pDef)
                DrawCone(*pDebug, r, *Perception().Sensors()[i].m_pDef, apuiTables[i], auiSizes[i], i < 2 ? 12 : 60);
    }
    // 7. The facing.
    if (pDebug)
        pDebug->DrawLine(kWhite, entity, entity + Movement().GetFacing() * (Movement().GetTargetSpeed() / 60.0f));
    // 8. In an active cut-scene: a mark above the head.
    if (InCutscene == ACTOR_CUTSCENE_ACTIVE) {
        const char acGlyph[2] = {static_cast<char>(231), '\0'};
        overlay.DrawText3D(kRed, head + VnVector4(0.0f, 0.25f, 0.0f, 0.0f), 0, acGlyph, -1, 1);
    }
    // 9. The read-out panels.
    auto* pCamera = VnNodeAs<VnSgCameraNode>(VnCameraServices::GetInstance().GetCurrentCamera());
    if ((m_uiDebugFlags & ACTOR_DEBUG_READOUT) && pCamera) {
        VnVector4 screen;
        pCamera->WorldToScreen(screen, head + VnVector4(0.1f, 0.1f, 0.0f, 0.0f));
        if (screen.z >= 0.0f) {
            const float x = screen.x, y0 = screen.y;
            if (pDebug) {
                const float afRight[2] = {x, y0};
                pDebug->FillRect2DOutlined(afRight, 300.0f, m_fDebugPanelHeight, kTranslucentBlack, kRed);
            }
            float y = y0 - 10.0f;
            const char* const apcAlert[] = {"Level_1_Normal", "Level_2_Investigate_Or_BeCarful_Evade",
                                            "Level_3_Pursue_Or_Escape"};
            // A damaged alert level reads as unknown rather than past the table.
            const char* pcAlert = AI().AlertLevel() < 3 ? apcAlert[AI().AlertLevel()] : "Unknown";
            std::snprintf(acText, sizeof(acText), "Alert State:%s", pcAlert);
            overlay.DrawScreenText(kPink, VnVector4(x + 10.0f, y, 0.0f, 0.0f), 2, acText, -1);
            y -= 2.0f * kLine;
            if (m_Physics.m_bHasFootProbes) {
                std::snprintf(acText, sizeof(acText), "Right Foot:%s",
                              m_Physics.m_current.m_abFootDown[0] ? "Down" : "");
                overlay.DrawScreenText(kPink, VnVector4(x + 10.0f, y, 0.0f, 0.0f), 2, acText, -1);
                std::snprintf(acText, sizeof(acText), "Left Foot:%s",
                              m_Physics.m_current.m_abFootDown[1] ? "Down" : "");
                overlay.DrawScreenText(kPink, VnVector4(x + 10.0f, y - kLine, 0.0f, 0.0f), 2, acText, -1);
                y -= 2.0f * kLine;
            }
            const struct
            {
                const ActorStateMachine* pMachine;
                const char* pcLabel;
            } aStacks[] = {{&m_BehaviourMachine, "Behaviour"}, {&m_ActionMachine, "State"}};
            for (const auto& stack : aStacks) {
                int iPosition = 0;
                for (VnActorStateBase* p = stack.pMachine->GetBottom(); p; p = p->m_pPrev, ++iPosition) {
                    std::snprintf(acText, sizeof(acText), "%s [%d]:%s", stack.pcLabel, iPosition, p->GetName());
                    overlay.DrawScreenText(p->GetStatus() == ACTOR_STATE_BUSY ? kRed : kPaleYellow,
                                           VnVector4(x + 10.0f, y, 0.0f, 0.0f), 2, acText, -1);
                    p->DebugRender();
                    y -= kLine;
                }
            }
            if (pDebug) pDebug->DrawLine(kWhite, head, head + VnVector4(0.1f, 0.1f, 0.0f, 0.0f));
            m_fDebugPanelHeight = (y0 - y) + 10.0f;
            if (pDebug) {
                const float afLeft[2] = {x - 410.0f, y0};
                pDebug->FillRect2DOutlined(afLeft, 300.0f, m_fDebugPanelHeight, kTranslucentBlack, kBlue);
            }
            const char* const apcSensors[] = {"Sensor_Sight_L2: %2.2f%%",   "Sensor_Sight_L3: %2.2f%%",
                                              "Sensor_Hearing_L2: %2.2f%%", "Sensor_Hearing_L3: %2.2f%%",
                                              "Sensor_Motion: %2.2f%%",     "Sensor_Attack: %2.2f%%"};
            float yLeft = y0 - 10.0f;
            for (int i = 0; i < VN_ACTOR_SENSOR_COUNT; ++i, yLeft -= kLine) {
                std::snprintf(acText, sizeof(acText), apcSensors[i],
                              static_cast<double>(Perception().Sensors()[i].GetDetectionPercentage()));
                overlay.DrawScreenText(kLilac, VnVector4(x - 400.0f, yLeft, 0.0f, 0.0f), 2, acText, -1);
            }
            std::snprintf(acText, sizeof(acText), "Stealth: %2.2f%%",
                          static_cast<double>(AI().StealthLevel() * 100.0f));
            overlay.DrawScreenText(kLilac, VnVector4(x - 400.0f, yLeft, 0.0f, 0.0f), 2, acText, -1);
        }
    }
    // 10. The locomotion's read-out (its own flag decides).
    DebugRenderLocomotion();
    // 11. The probes.
    if (m_uiDebugFlags & ACTOR_DEBUG_RAYS) DrawProbes();
    // 12. The feet in contact.
    if (pDebug && m_Physics.m_bHasFootProbes)
        for (int i = 0; i < 2; ++i)
            if (m_Physics.m_current.m_abFootDown[i])
                pDebug->DrawCross(kGreen, m_Physics.m_current.m_avFootPoint[i], 1.0f);
}

void VnSgActorNode::DebugRenderLocomotion()
{
    if (!(m_uiDebugFlags & ACTOR_DEBUG_SPEED)) return;
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    VnOverlayServices& overlay = VnOverlayServices::GetInstance();
    char acText[256];
    auto text = [&](uint32_t uiColour, float x, float y) {
        overlay.DrawScreenText(uiColour, VnVector4(x, y, 0.0f, 0.0f), 0, acText, -1);
    };
    const VnMatrix44 world = GetEntityWorldMatrix();
    const VnVector4 entity = Pos(world);
    if (pDebug) {
        pDebug->DrawAxes(world, 0.5f, 0, kRed, kGreen, kBlue);
        pDebug->DrawLine(kWhite, entity, entity + Movement().GetFacing());
        const VnVector4 raised = entity + VnVector4(0.0f, 1.1f, 0.0f, 0.0f);
        pDebug->DrawLine(kCyan, raised, raised + Movement().GetMoveDirection());
    }
    // The actual speed: the last step over the clock's unscaled frame time.
    VnClockManager* pClock = VnClockManager::GetInstance();
    const float fUnscaled = pClock ? pClock->GetUnscaledFrameDelta() : FrameSeconds();
    const float fStep = std::sqrt(Movement().GetPrevMotionDelta().LengthSq3());
    const float fTarget = Movement().GetTargetSpeed(), fCurrent = Movement().GetCurrentSpeed();
    const float fActual = fUnscaled > 0.0f ? fStep / fUnscaled : 0.0f;
    const float fDepth = Movement().GetAnimDepth();
    VnSgAnimControllerNode* pController = GetAnimController();
    if (VnAnimControllerState* pState = pController ? pController->FindDepthState() : nullptr) {
        // The graph over x 600 to 800 (depth 0 to 1) and y 400 up to 300 (10 units a metre per second).
        auto gx = [](float d) { return 600.0f + 200.0f * d; };
        auto gy = [](float v) { return 400.0f - 10.0f * v; };
        float y = 300.0f;
        for (const auto& entry : pState->m_aDepthSpeed) {
            std::snprintf(acText, sizeof(acText), "Depth %f, Mps %f", static_cast<double>(entry.first),
                          static_cast<double>(entry.second));
            text(kWhite, 800.0f, y);
            y += 16.0f;
        }
        const struct
        {
            const char* pcFormat;
            float fSpeed;
            uint32_t uiColour;
        } aSpeeds[] = {
            {"TMps : %2.2f", fTarget, kGreen}, {"CMps : %2.2f", fCurrent, kCyan}, {"AMps : %2.2f", fActual, kRed}};
        if (pDebug) {
            for (size_t i = 1; i < pState->m_aDepthSpeed.size(); ++i) {
                const auto& a = pState->m_aDepthSpeed[i - 1];
                const auto& b = pState->m_aDepthSpeed[i];
                pDebug->DrawLine2D(kWhite, gx(a.first), gy(a.second), gx(b.first), gy(b.second));
            }
            pDebug->DrawLine2D(kMagenta, gx(fDepth), 300.0f, gx(fDepth), 400.0f);
            for (const auto& s : aSpeeds) pDebug->DrawLine2D(s.uiColour, 600.0f, gy(s.fSpeed), 800.0f, gy(s.fSpeed));
        }
        for (const auto& s : aSpeeds) {
            std::snprintf(acText, sizeof(acText), s.pcFormat, static_cast<double>(s.fSpeed));
            text(s.uiColour, 520.0f, gy(s.fSpeed));
        }
        // Each animation of the state with its root's step this frame, at its stream's rate.
        for (size_t i = 0; i < pState->m_aAnims.size(); ++i) {
            const VnACStateAnim& a = pState->m_aAnims[i];
            const VnSgAnimStreamNode* pStream = a.m_stream.Get();
            const char* pcName = a.m_pAnimDefinition ? a.m_pAnimDefinition->GetName() : nullptr;
            if (pcName && *pcName && pStream) {
                const VnVector4 step =
                    pStream->GetDisplacementPerSecond() * (pStream->GetLocalTimeScale() * FrameSeconds());
                std::snprintf(acText, sizeof(acText), "ACAnim[%02i]: %s : Delta : %2.2f, %2.2f, %2.2f",
                              static_cast<int>(i), a.m_pAnimDefinition->GetLeafName(), static_cast<double>(step.x),
                              static_cast<double>(step.y), static_cast<double>(step.z));
            } else {
                std::snprintf(acText, sizeof(acText), "ACAnim[%02i]", static_cast<int>(i));
            }
            text(kWhite, 600.0f, 420.0f + 16.0f * static_cast<float>(i));
        }
    }
    const float fFrame = FrameSeconds();
    const struct
    {
        const char* pcFormat;
        float fValue;
        bool bDepth;
    } aLines[] = {{"TMps:%2.6f", fTarget, false},
                  {"CMps:%2.6f", fCurrent, false},
                  {"AMps:%2.6f AD:%2.2f", fActual, true},
                  {"CMpf:%2.6f", fCurrent * fFrame, false},
                  {"AMpf:%2.6f AD:%2.2f", fStep, true}};
    for (size_t i = 0; i < std::size(aLines); ++i) {
        std::snprintf(acText, sizeof(acText), aLines[i].pcFormat, static_cast<double>(aLines[i].fValue),
                      static_cast<double>(fDepth));
        text(kWhite, 100.0f, 850.0f + 16.0f * static_cast<float>(i));
    }
}

// --- the action states' own drawing (the actor's panel draws each state of its stacks) ---

void VnActorState_Action_MOVING::DebugRender()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    VnSgActorNode* pActor = GetActor();
    if (!pDebug || !pActor) return;
    const VnVector4 from = Pos(pActor->GetEntityWorldMatrix()) + VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    pDebug->DrawLineColours(kMagenta, kBlue, from, from + m_vDesired);
    pDebug->DrawLineColours(kMagenta, kRed, from, from + m_vTurnForward);
}

void VnActorState_Action_CLIMB_1M::DebugRender()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    VnSgActorNode* pActor = GetActor();
    if (!pDebug || !pActor) return;
    const VnVector4 actor = Pos(pActor->GetEntityWorldMatrix());
    const VnVector4 ledge = Pos(m_Move.m_Ledge);
    pDebug->DrawLine(kProbeOrange, actor, m_Move.m_vPoint);
    pDebug->DrawLine(kProbeOrange, actor, ledge);
    pDebug->DrawCross(kMagenta, m_Move.m_vPoint, 0.5f);
    pDebug->DrawLine(kMagenta, ledge, m_Move.m_vPoint);
}

void VnActorState_Action_DROP_1M::DebugRender()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    VnSgActorNode* pActor = GetActor();
    if (!pDebug || !pActor) return;
    const VnVector4 facing(m_Move.m_vFacing.x, m_Move.m_vFacing.y, m_Move.m_vFacing.z, 0.0f);
    pDebug->DrawLine(kProbeYellow, Pos(pActor->GetEntityWorldMatrix()), m_Move.m_vEnd);
    pDebug->DrawLine(kProbeOrange, m_Move.m_vEnd, m_Move.m_vStart);
    pDebug->DrawLine(kProbeOrange, m_Move.m_vEnd, m_Move.m_vEnd + facing);
    pDebug->DrawCross(kWhite, m_Move.m_vPoint, 0.5f);
    pDebug->DrawCross(kProbeOrange, m_Move.m_vEnd, 0.5f);
}
