// The interaction focus of a player's actor: among the interactables the
// interactables manager found in reach this frame, the one nearest the centre
// of the camera's view (the first on a tie) is highlighted with its glow
// colour and its prompt shown on the HUD.
#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNodeSearch.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorInteractable.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "game/actors/VnHudFlags.h"
#include "render/scene/entities/VnSgEntityNode.h"

namespace actor_focus
{
using namespace vn_actor;

// The entity and, with bBelow, every entity below it.
template <typename Visit>
void ForEntityTree(VnSgEntityNode* pTop, bool bBelow, Visit visit)
{
    if (!pTop) return;
    visit(pTop);
    if (!bBelow) return;
    // The visit never answers true, so the search walks the whole tree.
    VnFindDescendantDepthFirst(pTop, [&visit](VnSgNode* p) {
        if (auto* pEntity = VnNodeAs<VnSgEntityNode>(p)) visit(pEntity);
        return false;
    });
}

// The glow of an entity: its colour (w the strength) and the glowing switch.
void SetGlow(VnSgEntityNode* pEntity, const VnVector4& colour, bool bOn)
{
    pEntity->m_Colours.GlowColourAdd = colour;
    pEntity->m_Colours.EnableGlow = bOn ? 1u : 0u;
}
} // namespace actor_focus

using namespace actor_focus;
using namespace vn_actor;

VnActorInteractable* VnActorInteractableOf(VnNodeBase* pNode) { return dynamic_cast<VnActorInteractable*>(pNode); }

VnActorPerception::VnActorPerception(VnSgActorNode& actor)
    : m_fNeckConeRadians(VN_ACTOR_NECK_CONE_DEGREES * kDegToRad),
      m_fLookAwayRadians(VN_ACTOR_LOOK_AWAY_DEGREES * kDegToRad), m_actor(actor)
{
    m_LookAtSpring.m_fStrength = HeadIKLookAtStrength;
    m_LookAtSpring.m_uiCriticallyDamped = 1;
}

VnActorPerception::~VnActorPerception() = default;

void VnActorPerception::AddInteractCandidate(VnNodeBase* pInteractable, VnNodeBase* pEntity)
{
    m_InteractCandidates.Add(pInteractable);
    m_InteractCandidateEntities.Add(pEntity);
}

void VnActorPerception::ClearInteractCandidates()
{
    m_InteractCandidates.RemoveAll();
    m_InteractCandidateEntities.RemoveAll();
}

void VnActorPerception::PickInteractFocus()
{
    VnActorHud& hud = VnActorHud::GetInstance();
    const uint32_t uiCount = m_InteractCandidates.GetCount();
    if (VnActorInteractables::GetInstance().IsHighlightModeOn()) {
        ClearInteractableFocus();
        for (uint32_t i = 0; i < uiCount; ++i) {
            m_FocusInteractable = m_InteractCandidates[i];
            m_FocusEntity = i < m_InteractCandidateEntities.GetCount() ? m_InteractCandidateEntities[i] : nullptr;
            if (m_FocusEntity) HighlightFocus();
        }
        return;
    }
    // The view axis and position of the camera the player sees through (the camera manager holds none
    // between frames).
    VnVector4 f(0.0f, 0.0f, 1.0f, 0.0f), c(0.0f, 0.0f, 0.0f, 0.0f);
    if (VnSgTransformNode* pCamera = VnPlayerViewCamera()) {
        const VnMatrix44& m = pCamera->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
        f = VnVector4(m.vRowZ.x, m.vRowZ.y, m.vRowZ.z, 0.0f);
        const float fSq = f.LengthSq3();
        if (fSq > 0.0001f) f *= 1.0f / std::sqrt(fSq);
        c = VnVector4(m.vTran.x, m.vTran.y, m.vTran.z, 0.0f);
    }
    int32_t iBest = -1;
    float fBest = -1000000.0f;
    for (uint32_t i = 0; i < uiCount; ++i) {
        const VnActorInteractable* pCandidate = VnActorInteractableOf(m_InteractCandidates[i]);
        if (!pCandidate) continue;
        VnVector4 u = pCandidate->GetFocusPoint() - c;
        u.w = 0.0f;
        const float fLength = std::sqrt(u.LengthSq3());
        u = fLength > kEpsilon ? u * (1.0f / fLength) : VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
        const float fScore = u.Dot3(f);
        if (fScore > fBest) {
            fBest = fScore;
            iBest = static_cast<int32_t>(i);
        }
    }
    if (iBest < 0) {
        if (m_FocusInteractable) ClearInteractableFocus();
        return;
    }
    VnNodeBase* pBest = m_InteractCandidates[static_cast<uint32_t>(iBest)];
    const VnActorInteractable& best = *VnActorInteractableOf(pBest);
    if (pBest != m_FocusInteractable.Get()) {
        ClearInteractableFocus();
        m_FocusInteractable = pBest;
        VnNodeBase* pEntity = best.GetGlowOverrideEntity();
        if (!pEntity && static_cast<uint32_t>(iBest) < m_InteractCandidateEntities.GetCount())
            pEntity = m_InteractCandidateEntities[static_cast<uint32_t>(iBest)];
        m_FocusEntity = pEntity;
        m_vFocusPoint = best.GetFocusPoint();
        HighlightFocus();
    }
    const int iType = best.GetPromptInteractType();
    if (iType >= 0 && !(hud.GetHudFlags() & HUD_CLIMB_PROMPT)) {
        hud.SetInteractType(iType);
        hud.SetHudFlags(hud.GetHudFlags() | HUD_FOCUS_PROMPT);
        hud.ShowInteractPrompt(1, true);
    }
}

void VnActorPerception::HighlightFocus()
{
    const VnActorInteractable* pFocus = VnActorInteractableOf(m_FocusInteractable.Get());
    VnVector4 colour;
    if (!pFocus || !pFocus->GetHighlightColour(colour)) return;
    auto* pEntity = VnNodeAs<VnSgEntityNode>(m_FocusEntity.Get());
    if (!pEntity || !pEntity->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER) || colour.w == 0.0f) return;
    const bool bBelow = !pFocus->IsOnlyGlowTopEntity();
    ForEntityTree(pEntity, bBelow, [&](VnSgEntityNode* p) { SetGlow(p, colour, true); });
}

void VnActorPerception::ClearInteractableFocus()
{
    VnActorHud& hud = VnActorHud::GetInstance();
    if (m_FocusInteractable) {
        if (auto* pEntity = VnNodeAs<VnSgEntityNode>(m_FocusEntity.Get()))
            if (pEntity->m_Colours.GlowColourAdd.w > 0.0f) {
                pEntity->m_Colours.GlowColourAdd.w = 0.0f;
                ForEntityTree(pEntity, true, [](VnSgEntityNode* p) { p->m_Colours.EnableGlow = 0; });
            }
        m_FocusInteractable.Release();
        m_FocusEntity.Release();
        m_vFocusPoint = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    if (hud.GetHudFlags() & HUD_FOCUS_PROMPT) {
        hud.SetHudFlags(hud.GetHudFlags() & ~HUD_FOCUS_PROMPT);
        hud.ShowInteractPrompt(0, false);
    }
}

void VnActorPerception::ClearEveryCandidateGlow()
{
    for (uint32_t i = 0; i < m_InteractCandidates.GetCount(); ++i) {
        m_FocusInteractable = m_InteractCandidates[i];
        m_FocusEntity = i < m_InteractCandidateEntities.GetCount() ? m_InteractCandidateEntities[i] : nullptr;
        ClearInteractableFocus();
    }
    ClearInteractCandidates();
}
