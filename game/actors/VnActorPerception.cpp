// The actor's sensors fed from the game's actors and cooled down when unfed
// (VnActorPerception); the perception component's alert level with its guard and patrol
// dialogue events, the opposing side's alarm turned into the stealth level,
// the hero's awareness events and the stealth and chase music; and the
// setters the scripts use for speeds and the follow distance.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/VnAnimControllerNodes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNode.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"

#include "platform/application/VnApplication.h"
namespace actor_perception
{
// The game manager's instance list, where the game keeps its actors.
VnNodeBase* FirstGameInstance()
{
    // Null when the application or its manager is absent, which makes the loops over the actors
    // run zero times.
    VnApplication* pApp = VnApplication::GetInstance();
    VnManagerBase* pGame = pApp ? pApp->FindManagerByName("VnAdventureGameManager") : nullptr;
    return pGame ? pGame->GetFirstSgNode() : nullptr;
}

// Turns a NaN, infinite or negative time into 0, so one bad frame cannot spoil the levels that add
// it up.
float SafeFrameTime(float fDt) { return std::isfinite(fDt) && fDt > 0.0f ? fDt : 0.0f; }
} // namespace actor_perception

using namespace actor_perception;

// The pointer must lead to an array of VN_ACTOR_SENSOR_COUNT blocks that outlives the binding,
// since each slot keeps a pointer into it.
void VnActorPerception::BindSensors(const VnActorSensorDef* pDefinitions)
{
    for (int i = 0; i < VN_ACTOR_SENSOR_COUNT; ++i) m_aSensors[i].m_pDef = pDefinitions ? &pDefinitions[i] : nullptr;
}

void VnActorPerception::SenseFoes() { Sense(ACTOR_RELATIONSHIP_FOE, VnGetFrameDeltaTime()); }

// Reflects the last Sense, which drops all detections before it tests again.
bool VnActorPerception::HasDetected() const
{
    for (const VnActorSensor& s : m_aSensors)
        if (s.m_detected) return true;
    return false;
}

void VnActorPerception::ForgetSensed()
{
    for (VnActorSensor& s : m_aSensors) {
        s.m_fLevel = 0.0f;
        s.m_detected.Release();
    }
}

// One pass releases the old detections, tests each suitable actor, and then lowers the level of
// each sensor left without a detection.
void VnActorPerception::Sense(uint32_t uiRelationship, float fDt)
{
    fDt = SafeFrameTime(fDt);
    // Leaves before the release below, so levels and detections stay as they were when control
    // passed to the player.
    if (m_actor.m_BehaviourMachine.TopId() == BEHAVIOUR_HUMANCONTROL) return;
    // Must come before the loop: the cool-down takes an empty m_detected to mean that nothing fed
    // the sensor this time.
    for (VnActorSensor& s : m_aSensors) s.m_detected.Release();
    VnNodeBase* pControlled = VnActorPlayer::GetInstance().GetControlledActor();
    for (VnNodeBase* p = FirstGameInstance(); p; p = VnManagerBase::NextSg(p)) {
        auto* pCandidate = VnNodeAs<VnSgActorNode>(p);
        if (!pCandidate || pCandidate == &m_actor) continue;
        VnSgNode* pEntity = VnNodeAs<VnSgNode>(pCandidate->m_Entity.Get());
        if (!pEntity || !pEntity->HasBaseFlags(VN_BF_ENABLED)) continue;
        if (pCandidate->m_BehaviourMachine.TopId() == BEHAVIOUR_DEAD) continue;
        // Any invisibility other than exactly 0 hides the candidate completely.
        if (pCandidate->Visibility().GetInvisibility() != 0.0f) continue;
        if (pCandidate->m_uiRelationshipToHumanPlayer != uiRelationship) continue;
        // Friends are skipped when this actor's sensors are inactive and the friend is not in a
        // stealth area either.
        if (uiRelationship == ACTOR_RELATIONSHIP_FRIEND && !m_actor.AI().SensorsActive() &&
            !pCandidate->AI().StealthArea())
            continue;
        VnSgActorNode& observer = m_actor;
        // The sensors form a chain: slot 1 is tested when slot 0 responds, slot 2 when slot 0 does
        // not, and slot 3 when slot 0 or 2 responds but slot 1 fails. Friends other than the
        // controlled actor stop after slot 1.
        const int w = m_aSensors[0].TestTarget(observer, *pCandidate, fDt);
        const int d = w ? m_aSensors[1].TestTarget(observer, *pCandidate, fDt) : 0;
        if (uiRelationship != ACTOR_RELATIONSHIP_FRIEND || pCandidate == pControlled) {
            const bool bHeard = w || m_aSensors[2].TestTarget(observer, *pCandidate, fDt);
            if (bHeard && !d) m_aSensors[3].TestTarget(observer, *pCandidate, fDt);
        }
    }
    // Cool-down of the sensors nothing fed this frame.
    for (VnActorSensor& s : m_aSensors) {
        if (s.m_detected || !(s.m_fLevel > 0.0f)) continue;
        float fRate = 1.0f;
        // Scales the fall so that a level equal to the warm-up time empties in the cool-down time.
        // Warm-up 2 and cool-down 4 give 0.5 a second, so a level of 2 lasts 4 seconds. Without a
        // definition, or with a cool-down of 0, the rate is 1.
        if (s.m_pDef && s.m_pDef->m_fCoolDown != 0.0f) fRate = s.m_pDef->m_fWarmUp / s.m_pDef->m_fCoolDown;
        s.m_fLevel = std::max(0.0f, s.m_fLevel - fDt * fRate);
    }
}

void VnActorAIManager::SetAlertLevel(uint32_t uiLevel)
{
    if (uiLevel > ACTOR_ALERT_RED) {
        // Saved games and scripts give the level as a number: a damaged one leaves the alert as it was.
        if (m_pActor) m_pActor->ReportError("Alert level must be 0, 1 or 2, %u", uiLevel);
        return;
    }
    // Setting the same level again must not repeat the dialogue.
    if (uiLevel == m_uiAlertLevel) return;
    // The line is chosen from the old level, so this has to run before the new one is stored. A
    // jump of two levels speaks the event of its first step: green to red uses GreenToAmber.
    // Without a detected actor the change is silent.
    if (m_pActor && m_pActor->Perception().HasDetected()) {
        const bool bGuard = m_pActor->SaveGame_Behaviour == BEHAVIOUR_GUARD;
        const char* pcEvent = nullptr;
        if (m_uiAlertLevel == ACTOR_ALERT_GREEN)
            pcEvent = bGuard ? "GuardGreenToAmber" : "PatrolGreenToAmber";
        else if (m_uiAlertLevel == ACTOR_ALERT_AMBER)
            pcEvent = uiLevel == ACTOR_ALERT_RED ? (bGuard ? "GuardAmberToRed" : "PatrolAmberToRed")
                                                 : (bGuard ? "GuardAmberToGreen" : "PatrolAmberToGreen");
        else
            pcEvent = bGuard ? "GuardRedToAmber" : "PatrolRedToAmber";
        VnSgActorNode::TriggerDialogue(m_pActor, pcEvent, false);
    }
    m_uiAlertLevel = uiLevel;
}

void VnActorAIManager::UpdateAwareness() { UpdateAwarenessWithTime(VnGetFrameDeltaTime()); }

// Finds the highest alert among the actors of the opposing relationship, then derives the stealth
// level, dialogue and music from it. Neutral actors neither run this nor count in it.
void VnActorAIManager::UpdateAwarenessWithTime(float fDt)
{
    fDt = SafeFrameTime(fDt);
    if (!m_pActor) return;
    const uint32_t uiOwn = m_pActor->m_uiRelationshipToHumanPlayer;
    if (uiOwn == ACTOR_RELATIONSHIP_NEUTRAL) return;
    uint32_t h = ACTOR_ALERT_GREEN;
    for (VnNodeBase* p = FirstGameInstance(); p; p = VnManagerBase::NextSg(p)) {
        auto* pOther = VnNodeAs<VnSgActorNode>(p);
        if (!pOther || pOther->m_uiRelationshipToHumanPlayer == ACTOR_RELATIONSHIP_NEUTRAL ||
            pOther->m_uiRelationshipToHumanPlayer == uiOwn)
            continue;
        h = std::max(h, std::min<uint32_t>(pOther->AI().AlertLevel(), ACTOR_ALERT_RED));
    }
    // Any alert empties the level at once; calm refills it by 0.25 a second, so full stealth takes
    // 4 seconds to return.
    m_fStealthLevel = h != ACTOR_ALERT_GREEN ? 0.0f : std::min(1.0f, m_fStealthLevel + 0.25f * fDt);
    if (m_uiStealthArea) {
        const uint32_t p = m_uiLastEnemyAlert;
        const char* pcEvent = nullptr;
        if (p == ACTOR_ALERT_GREEN && h != ACTOR_ALERT_GREEN)
            pcEvent = "DetectedByEnemy";
        else if (p == ACTOR_ALERT_AMBER && h == ACTOR_ALERT_RED)
            pcEvent = "SeenByEnemy";
        else if (p == ACTOR_ALERT_AMBER && h == ACTOR_ALERT_GREEN)
            pcEvent = "EnemiesReturnToPatrol";
        else if (p == ACTOR_ALERT_RED && h < ACTOR_ALERT_RED)
            pcEvent = "LostSightOfEnemy";
        if (pcEvent && m_pActor->m_BehaviourMachine.TopId() == BEHAVIOUR_HUMANCONTROL)
            VnSgActorNode::TriggerDialogue(m_pActor, pcEvent, false);
    }
    // Stored outside the stealth area too, so that entering one does not announce a change that
    // happened earlier.
    m_uiLastEnemyAlert = h;
    if (!m_uiStealthArea) {
        // Time spent outside a stealth area; GetFollowDistance waits for 10 seconds of it.
        m_fStealthAreaTime += fDt;
        return;
    }
    const bool bMusic = m_uiStealthMusic && m_pActor->GetCurrentActorType() == ACTOR_HUMAN_CONTROLLED;
    // The exact comparison works because std::min caps the refill at precisely 1. The m_uiStealth
    // flag makes each cue play once per change, and it switches even when music is off.
    if (m_fStealthLevel == 1.0f && !m_uiStealth) {
        m_uiStealth = 1;
        if (bMusic) m_pActor->PlayMusicCue("Music_Enter_Stealth");
    } else if (m_fStealthLevel < 1.0f && m_uiStealth) {
        m_uiStealth = 0;
        if (bMusic) m_pActor->PlayMusicCue("Music_Chase");
    }
}

// Idle is recognised as a state whose name contains "_Move" played at depth exactly 0. A missing
// controller, state or name gives 0.
int VnActorAIManager::IsStandingIdle() const
{
    auto* pController = m_pActor ? m_pActor->GetAnimController() : nullptr;
    const VnAnimControllerState* pState = pController ? pController->GetActiveHead() : nullptr;
    if (!pState || !pState->m_pDefinition) return 0;
    const char* pcName = pState->m_pDefinition->GetName();
    return pcName && std::strstr(pcName, "_Move") && pState->m_fDepth == 0.0f ? 1 : 0;
}

namespace actor_perception
{
// A script's value in (0, fMax] is accepted; one outside is reported for the actor in the words the scripts' authors
// know, pcWhat naming the setting and pcMax the limit.
bool AcceptRange(const VnSgActorNode* pActor, float v, float fMax, const char* pcWhat, const char* pcMax)
{
    // Written as a negated comparison so that a NaN is rejected as well.
    if (!(v > 0.0f)) {
        if (pActor) pActor->ReportError("%s must be between larger than zero, %f", pcWhat, double(v));
        return false;
    }
    if (!(v <= fMax)) {
        if (pActor) pActor->ReportError("%s must be less than or equal to %s, %f", pcWhat, pcMax, double(v));
        return false;
    }
    return true;
}
} // namespace actor_perception

void VnActorAIManager::SetMinSpeed(float fSpeed)
{
    if (AcceptRange(m_pActor, fSpeed, 10.0f, "Speed", "ten?")) CurrentMinSpeed = fSpeed;
}

void VnActorAIManager::SetMaxSpeed(float fSpeed)
{
    if (!AcceptRange(m_pActor, fSpeed, 10.0f, "Speed", "ten?")) return;
    // Cleared just for an accepted speed; a rejected one leaves both the duration and the old
    // maximum.
    m_fMoveDuration = 0.0f;
    CurrentMaxSpeed = fSpeed;
}

void VnActorAIManager::SetFollowDistance(float fDistance)
{
    if (AcceptRange(m_pActor, fDistance, 100.0f, "Distance", "100")) SaveFollowDistance = fDistance;
}

// Inside a stealth area the choice depends on whether the actor is in stealth. Outside, the
// detected distance holds until m_fStealthAreaTime reaches 10 seconds, and then the distance set
// by the scripts applies.
float VnActorAIManager::GetFollowDistance() const
{
    if (m_uiStealthArea && m_uiStealth) return m_fStealthFollowDistance;
    if ((m_uiStealthArea && !m_uiStealth) || m_fStealthAreaTime < 10.0f) return m_fDetectedFollowDistance;
    return SaveFollowDistance;
}
