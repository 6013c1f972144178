// How the actor shows: the list of its entities (its own and every entity
// below it) and the invisibility fade the scripts start and stop, with its
// flicker before the actor shows again (VnActorVisibility.cpp). The actor
// owns one and reaches it by VnSgActorNode::Visibility(); the fade's state is
// kept to itself (the actor's attribute table binds the saved part of it).
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/object/VnNodeRef.h"
#include "render/scene/entities/VnSgEntityNode.h"

class VnActorVisibility
{
public:
    VnActorVisibility() = default;
    VnActorVisibility(const VnActorVisibility&) = delete;
    VnActorVisibility& operator=(const VnActorVisibility&) = delete;

    // --- the entities ---
    // The entity and every entity below it, depth first (none without an entity).
    void CollectEntities(VnSgEntityNode* pEntity);
    // Collected again from the entity, then the glow of each switched off.
    void ClearEntityHighlight(VnSgEntityNode* pEntity);
    // Forgotten (the actor leaves the scene and no longer keeps them alive).
    void ForgetEntities() { m_EntityList.RemoveAll(); }
    uint32_t GetEntityCount() const { return m_EntityList.GetCount(); }
    VnSgEntityNode* GetEntity(uint32_t i) const { return m_EntityList[i].Get(); }

    // --- the invisibility fade ---
    // Visible for fVisible seconds, fading out over fFadeOut, invisible for fInvisible (its last two seconds
    // flickering), fading in over fFadeIn, and again, until stopped.
    void StartFading(float fVisible, float fInvisible, float fFadeOut, float fFadeIn);
    // The fade runs on to visible and ends there.
    void StopFading();
    // The fade's step with the frame time; the visibility follows the invisibility.
    void Step(float fDt);
    // The level's reset: the starting invisibility, no fade, fully visible.
    void Reset();
    // An active cut-scene shows the actor: visible at once, the fade (if any) waiting to fade out.
    void ShowForCutScene();
    // After a load the visibility follows the saved invisibility.
    void FollowInvisibility();

    // 0 shown, 1 unseen (the sensors see only an actor at 0).
    float GetInvisibility() const { return m_fInvisibility; }
    void SetInvisibility(float f) { m_fInvisibility = f; }
    // The alpha the camera's fade starts from: 0.1 at full invisibility to 1.
    float GetVisibility() const { return m_fVisibility; }
    void SetVisibility(float f) { m_fVisibility = f; }
    bool IsFadeActive() const { return m_bVisibilityFadeActive != 0; }
    bool IsFadeStopping() const { return m_bVisibilityFadeStopping != 0; }
    float GetFadeVisibleTime() const { return m_fVisibilityFadeVisibleTime; }
    float GetFadeInvisibleTime() const { return m_fVisibilityFadeInvisibleTime; }
    float GetFadeOutTime() const { return m_fVisibilityFadeOutTime; }
    float GetFadeInTime() const { return m_fVisibilityFadeInTime; }

    // The invisibility the actor starts a level with.
    void SetStartInvisibility(float f) { Invisibility = f; }

private:
    // The actor's attribute table binds the property and the saved fields below.
    friend class VnSgActorNode;
    // The invisibility the actor starts a level with (the property carries its name).
    float Invisibility = 0.0f;
    // Counted: the entities below may go with an unloaded level while the actor is still held.
    Vn_TArray<VnTNodeRef<VnSgEntityNode>> m_EntityList{1};
    float m_fInvisibility = 0.0f;
    float m_fInvisibilityTimer = 0.0f;
    uint32_t m_bVisibilityFadeActive = 0;
    uint32_t m_bVisibilityFadeStopping = 0;
    float m_fVisibilityFadeVisibleTime = 0.0f;
    float m_fVisibilityFadeOutTime = 0.0f;
    float m_fVisibilityFadeInvisibleTime = 0.0f;
    float m_fVisibilityFadeInTime = 0.0f;
    uint32_t m_bVisibilityFadeFadingOut = 0;
    float m_fVisibility = 1.0f;
};
