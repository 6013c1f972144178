// What the actor perceives and turns toward: its six sensors fed each frame
// from the game's actors (VnActorPerception.cpp), the line of sight to another
// actor (VnActorSensors.cpp), the head look-at with its spring
// (VnActorLookAt.cpp) and the interaction focus among the interactables in
// reach (VnActorFocus.cpp). The actor owns one and reaches it by
// VnSgActorNode::Perception(); its state is its own (the interactables
// manager hands it candidates, the actor's attribute table binds the
// look-at's settings).
#pragma once

#include <cstdint>
#include <span>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "game/actors/VnActorRecords.h"
#include "game/actors/VnSpring.h"

class VnNodeBase;
class VnSgActorNode;

class VnActorPerception
{
public:
    explicit VnActorPerception(VnSgActorNode& actor);
    ~VnActorPerception();
    VnActorPerception(const VnActorPerception&) = delete;
    VnActorPerception& operator=(const VnActorPerception&) = delete;

    // --- the sensors ---
    // Each slot takes its block of the definition's six (null: none).
    void BindSensors(const VnActorSensorDef* pDefinitions);
    // Feeds the sensors from the game's actors of relationship r over fDt seconds, then lets the unfed ones cool
    // down; an actor under the player's control senses nothing.
    void Sense(uint32_t uiRelationship, float fDt);
    // The actors whose relationship is Foe, over the frame's time.
    void SenseFoes();
    // Some sensor has an actor detected.
    bool HasDetected() const;
    // No levels and no detected actors (the definitions stay).
    void ForgetSensed();
    // The six slots: the queries read their levels and detected actors, tests set them.
    std::span<VnActorSensor, VN_ACTOR_SENSOR_COUNT> Sensors() { return m_aSensors; }
    std::span<const VnActorSensor, VN_ACTOR_SENSOR_COUNT> Sensors() const { return m_aSensors; }

    // --- line of sight ---
    // No wall between the two actors' raised translations (1.5 m up when this
    // actor is alert, 0.5 m when it is green).
    bool HasLineOfSight(const VnSgActorNode& candidate) const;

    // --- head look-at ---
    void UpdateLookAt(float fDt);
    // The look direction f limited to the cone of angle fCone (radians) around the neck's Z axis.
    VnVector4 ComputeLookDirection(const VnVector4& head, const VnMatrix44& neck, float fCone) const;

    // Whether the head turns toward what the actor looks at at all.
    bool IsLookAtOn() const { return HeadIK != 0; }
    // The seconds the look-at takes to fade fully in or out, the spring's strength and the blend's multiplier.
    float GetLookAtReactTime() const { return HeadIKReactTime; }
    void SetLookAtReactTime(float fSeconds) { HeadIKReactTime = fSeconds; }
    float GetLookAtStrength() const { return HeadIKLookAtStrength; }
    float GetLookAtBlend() const { return HeadIKBlendMultiplier; }
    void SetLookAtBlend(float fMultiplier) { HeadIKBlendMultiplier = fMultiplier; }
    // The neck's cone (radians) a look direction is limited to.
    float GetNeckCone() const { return m_fNeckConeRadians; }
    // The point the head looks at (the spring's value) and how far the look-at is faded in, 0 to 1; a test
    // starts the look-at from a point and a weight of its own.
    const VnVector4& GetLookAtPoint() const { return m_LookAtSpring.m_vValue; }
    void SetLookAtPoint(const VnVector4& point) { m_LookAtSpring.m_vValue = point; }
    float GetLookAtWeight() const { return m_fLookAtWeight; }
    void SetLookAtWeight(float fWeight) { m_fLookAtWeight = fWeight; }

    // --- interaction focus ---
    // The interactables manager's frame: the candidates in reach and their entities.
    void AddInteractCandidate(VnNodeBase* pInteractable, VnNodeBase* pEntity);
    void ClearInteractCandidates();
    uint32_t GetCandidateCount() const { return m_InteractCandidates.GetCount(); }
    VnNodeBase* GetCandidate(uint32_t i) const { return m_InteractCandidates[i]; }
    void PickInteractFocus();
    void HighlightFocus();
    void ClearInteractableFocus();
    // Each candidate in turn becomes the focus and loses its glow; then no candidates are left.
    void ClearEveryCandidateGlow();
    // The interactable in focus, its glowing entity and its focus point (null, null, the origin: none).
    VnNodeBase* GetFocusInteractable() const { return m_FocusInteractable.Get(); }
    VnNodeBase* GetFocusEntity() const { return m_FocusEntity.Get(); }
    const VnVector4& GetFocusPoint() const { return m_vFocusPoint; }
    // Puts the focus on an interactable and entity at once, without a glow or a prompt (the scripts'
    // tests and the debug views); null for none.
    void SetFocus(VnNodeBase* pInteractable, VnNodeBase* pEntity)
    {
        m_FocusInteractable = pInteractable;
        m_FocusEntity = pEntity;
    }

private:
    // The actor's attribute table binds the look-at's settings.
    friend class VnSgActorNode;

    // The look-at's settings (the properties carry their names) and its state.
    uint32_t HeadIK = 1;
    float HeadIKReactTime = 1.0f;
    float HeadIKLookAtStrength = 66.0f;
    float HeadIKBlendMultiplier = 1.0f;
    float m_fNeckConeRadians;
    float m_fLookAwayRadians;
    float m_fLookAtWeight = 0.0f;
    VnSpringVector m_LookAtSpring;
    VnSgActorNode& m_actor;
    VnActorSensor m_aSensors[VN_ACTOR_SENSOR_COUNT];
    Vn_TArray<VnNodeBase*> m_InteractCandidates{1};
    Vn_TArray<VnNodeBase*> m_InteractCandidateEntities{1};
    VnNodeRef m_FocusInteractable;
    VnNodeRef m_FocusEntity;
    VnVector4 m_vFocusPoint{0.0f, 0.0f, 0.0f, 0.0f};
};
