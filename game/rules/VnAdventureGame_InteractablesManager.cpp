/*
 * Decides each frame which interactables an actor may use and hands them to the actor's
 * perception. Update builds a viewpoint from the player's camera, the cursor and the actor, and
 * CollectCandidates filters the manager's list against it. The 2D and highlight flags widen the
 * pass from the player's actor to every live one and replace the last group of tests. DebugRender
 * draws the outcome of most of these tests as coloured lines. Node lists are copied as counted
 * references under their lock and examined after it is released.
 */
#include "game/rules/VnAdventureGame_InteractablesManager.h"

#include <cmath>

#include "core/object/VnNodeCast.h"
#include "core/object/VnNodeRef.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameManagerLook.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnInteractableNodes.h"
#include "platform/application/VnApplication.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/scene/entities/VnSgEntityNode.h"

namespace
{
// The game manager's actors, each counted for the length of the pass.
std::vector<VnNodeRef> LiveActors()
{
    std::vector<VnNodeRef> actors;
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (!pGame) return actors;
    VnSpinLockGuard lock(pGame->GetListLock());
    // A node whose count can no longer be raised is skipped. Only actor nodes enter the list,
    // which is what lets the callers use a plain static_cast on its members.
    for (VnNodeBase* p = pGame->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p))
        if (VnNodeAs<VnSgActorNode>(p) && p->TryAddRef()) actors.push_back(VnNodeRef::Adopt(p));
    return actors;
}

// The mouse cursor (0 to 1000 on both axes) of the first mouse; false without one.
bool ReadCursor(float& fX, float& fY)
{
    // Without a mouse the outputs are left alone, so the viewpoint keeps its cursor at 0, 0.
    auto* pInput = VnInputManager::GetInstance();
    for (uint32_t i = 0; pInput && i < pInput->GetDeviceCount(); ++i) {
        VnInputDevice* p = pInput->GetDeviceAt(i);
        if (p && p->GetKind() == VN_INPUT_MOUSE) {
            fX = p->GetChannel(VN_IC_LAX);
            fY = p->GetChannel(VN_IC_LAY);
            return true;
        }
    }
    return false;
}

bool IsLiveForUpdate(const VnNodeBase* p)
{
    return p->HasBaseFlags(VN_BF_ENABLED) && p->HasBaseFlags(VN_BF_ACTIVE_UPDATE);
}

// Every ancestor of the node, up to the root, is enabled and updating.
bool IsBranchLive(const VnSgNode* pNode)
{
    // The walk starts at the parent; the node's own flags are left to the caller.
    for (const VnSgNode* p = pNode->GetParent(); p; p = p->GetParent())
        if (!IsLiveForUpdate(p)) return false;
    return true;
}
} // namespace

VnInteractablesMessageHandler::VnInteractablesMessageHandler()
{
    SetName("STRING");
    AddMessage("INVALID", 0);
}

// The message handler is a member and is destroyed before the base class part, so it has to be
// taken off the base's list here, while it still exists.
VnAdventureGame_InteractablesManager::~VnAdventureGame_InteractablesManager() { RemoveAllHandlers(); }

int VnAdventureGame_InteractablesManager::OnInit()
{
    VnManagerBase::OnInit();
    AddHandler(&m_messageHandler);
    m_ui2dMode = m_uiHighlightMode = 0;
    return 1;
}

int VnAdventureGame_InteractablesManager::Reset()
{
    VnGameOverlayScreen::GetInstance().EndPickingMode();
    m_ui2dMode = m_uiHighlightMode = 0;
    return VnManagerBase::Reset();
}

void VnAdventureGame_InteractablesManager::Update()
{
    const bool bAnyMode = m_ui2dMode || m_uiHighlightMode;
    VnInteractViewpoint view;
    // The view the player sees: between frames the camera manager holds no active camera, and the side an
    // interactable is seen from was judged from the world's origin.
    if (VnSgTransformNode* pCamera = VnPlayerViewCamera()) {
        view.cameraPosition = pCamera->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran;
        view.pCamera = VnNodeAs<VnSgCameraNode>(pCamera);
    }
    // Only the 2D mode's cursor test uses these values, so the devices are not searched in normal
    // play.
    if (bAnyMode) ReadCursor(view.fCursorX, view.fCursorY);
    for (const VnNodeRef& node : LiveActors()) {
        auto* pActor = static_cast<VnSgActorNode*>(node.Get());
        // All three flags are needed as well as human control: a hidden or halted hero gets no
        // candidates unless a script mode is on.
        const bool bPlayer = pActor->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE | VN_BF_ACTIVE_RENDER) &&
                             pActor->Current_Behaviour == BEHAVIOUR_HUMANCONTROL;
        if (!bAnyMode && !bPlayer) continue;
        pActor->Perception().ClearInteractCandidates();
        view.actor = vn_actor::WorldOf(pActor->GetTransform());
        // Lets CollectCandidates leave out the entity the actor itself hangs under, so that an
        // actor is not offered its own body.
        view.pActorParent = pActor->GetParent();
        // The candidates hold plain pointers, and the references that guarded them ended with
        // CollectCandidates, so they are to be passed on at once and not stored here.
        for (const VnInteractCandidate& c : CollectCandidates(view))
            pActor->Perception().AddInteractCandidate(c.pInteractable, c.pEntity);
    }
}

uint32_t VnAdventureGame_InteractablesManager::DebugColourFor(const VnInteractViewpoint& view,
                                                              const VnSgInteractableNode& interactable)
{
    const VnSgEntityNode* pEntity = interactable.GetEntity();
    // The tests run in the order CollectCandidates uses, and the first failure gives the colour.
    // White covers these tests only: the ahead-of-actor test, the live branch, the actor's own
    // entity and the script modes are not looked at, so a white line can still belong to a thing
    // that is not offered.
    if (!pEntity || !pEntity->HasBaseFlags(VN_BF_ENABLED)) return 0xFF000000u;
    if (!IsLiveForUpdate(&interactable)) return 0xFF0000FFu;
    if (!interactable.IsActorInFieldOfView(view.actor)) return 0xFF00FF00u;
    if (!interactable.IsActorInReach(view.actor)) return 0xFFFF0000u;
    if (!IsOfferedFromView(view, interactable.GetWorldPosition())) return 0xFFFFFF00u;
    return 0xFFFFFFFFu;
}

bool VnAdventureGame_InteractablesManager::IsOfferedFromView(const VnInteractViewpoint& view,
                                                             const VnVector4& interactablePosition)
{
    const float dx = interactablePosition.x - view.actor.vTran.x, dz = interactablePosition.z - view.actor.vTran.z;
    // Height is left out and squares are compared, which saves the root: offsets of 0.6 and 0.7
    // give 0.36 + 0.49 = 0.85, below 1, so the thing is offered. From offsets of 0.9 and 0.9
    // (1.62) the view decides.
    if (dx * dx + dz * dz < STANDING_AT_REACH * STANDING_AT_REACH) return true;
    VnVector4 reference = view.actor.vTran;
    reference.y += REFERENCE_HEIGHT;
    VnVector4 viewDirection = reference - view.cameraPosition;
    viewDirection.w = 0.0f;
    const float fViewLength = viewDirection.Length3();
    // With the camera at the reference point there is no direction to scale; the guard avoids a
    // division by zero.
    if (fViewLength > 1.1920929e-7f) viewDirection *= 1.0f / fViewLength;
    VnVector4 toIt = interactablePosition - reference;
    toIt.w = 0.0f;
    const float fLengthSq = toIt.LengthSq3();
    const float fLength = fLengthSq < 1.4210855e-14f ? 0.0f : std::sqrt(fLengthSq);
    if (fLength > 0.0001f) toIt *= 1.0f / fLength;
    // Positive means less than a right angle between the two directions. With the actor at the
    // origin and the camera at (0, 2, -5), the view runs along +z from (0, 2, 0). A thing at (0,
    // 0, 3) gives about 0.83 and is offered; one at (0, 0, -3) gives about -0.83 and is not.
    // Exactly sideways gives 0, which is refused.
    return toIt.Dot3(viewDirection) > 0.0f;
}

void VnAdventureGame_InteractablesManager::DebugRender()
{
    VnInteractViewpoint view;
    // The view the player sees: between frames the camera manager holds no active camera, and the side an
    // interactable is seen from was judged from the world's origin.
    if (VnSgTransformNode* pCamera = VnPlayerViewCamera())
        view.cameraPosition = pCamera->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran;
    std::vector<VnNodeRef> interactables;
    {
        // This lock ends with the block, before LiveActors takes the game manager's, so the two
        // are not held together here.
        VnSpinLockGuard lock(GetListLock());
        for (VnNodeBase* p = GetFirstSgNode(); p; p = VnManagerBase::NextSg(p))
            if (p->TryAddRef()) interactables.push_back(VnNodeRef::Adopt(p));
    }
    for (const VnNodeRef& node : LiveActors()) {
        auto* pActor = static_cast<VnSgActorNode*>(node.Get());
        if (!pActor->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE | VN_BF_ACTIVE_RENDER) ||
            pActor->Current_Behaviour != BEHAVIOUR_HUMANCONTROL)
            continue;
        view.actor = vn_actor::WorldOf(pActor->GetTransform());
        VnVector4 line[2] = {view.actor.vTran, view.actor.vTran};
        // Only the start is raised, to the same point IsOfferedFromView measures from; the end is
        // set for each interactable below.
        line[0].y += REFERENCE_HEIGHT;
        for (const VnNodeRef& other : interactables) {
            auto* pInteractable = VnNodeAs<VnSgInteractableNode>(other.Get());
            if (!pInteractable || !pInteractable->GetEntity()) continue;
            line[1] = pInteractable->GetWorldPosition();
            VnDebugLineDrawer::GetInstance().DrawLineListColour(DebugColourFor(view, *pInteractable), line, 2);
        }
    }
}

void VnAdventureGame_InteractablesManager::StopHighlight()
{
    m_uiHighlightMode = 0;
    for (const VnNodeRef& node : LiveActors()) {
        auto* pActor = static_cast<VnSgActorNode*>(node.Get());
        // While the 2D mode is still on, Update serves every actor, disabled ones too, so each is
        // cleared. Otherwise only actors that are enabled, updating and rendering are, whoever
        // controls them.
        if (!m_ui2dMode && !pActor->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE)) continue;
        pActor->Perception().ClearEveryCandidateGlow();
    }
}

std::vector<VnInteractCandidate>
VnAdventureGame_InteractablesManager::CollectCandidates(const VnInteractViewpoint& view) const
{
    std::vector<VnInteractCandidate> out;
    const bool bAnyMode = m_ui2dMode || m_uiHighlightMode;

    std::vector<VnNodeRef> interactables;
    {
        // The cast is needed because GetListLock is not const; the list itself is only read.
        VnSpinLockGuard lock(const_cast<VnAdventureGame_InteractablesManager*>(this)->GetListLock());
        for (VnNodeBase* p = GetFirstSgNode(); p; p = VnManagerBase::NextSg(p))
            if (p->TryAddRef()) interactables.push_back(VnNodeRef::Adopt(p));
    }
    for (const VnNodeRef& node : interactables) {
        auto* pInteractable = VnNodeAs<VnSgInteractableNode>(node.Get());
        VnSgEntityNode* pEntity = pInteractable ? pInteractable->GetEntity() : nullptr;
        if (!pEntity) continue;
        if (!pEntity->HasBaseFlags(VN_BF_ENABLED) || !IsLiveForUpdate(pInteractable) || pEntity == view.pActorParent)
            continue;
        // Field of view and reach hold in the script modes too: neither mode offers a thing from
        // across the level.
        if (!pInteractable->IsActorInFieldOfView(view.actor) || !pInteractable->IsActorInReach(view.actor)) continue;
        if (bAnyMode) {
            // Highlight outranks the 2D mode: with both on, the cursor is not tested and every
            // usable thing passes. Both modes also skip the three tests of normal play below.
            if (!m_uiHighlightMode && !pInteractable->IsUnderCursor(view.pCamera, view.fCursorX, view.fCursorY))
                continue;
        } else {
            // The parent walk comes last, so it runs only for things that passed the other tests.
            // It finds an entity that is enabled itself but sits under a switched-off ancestor.
            if (!pInteractable->IsAheadOfActor(view.actor) ||
                !IsOfferedFromView(view, pInteractable->GetWorldPosition()) || !IsBranchLive(pEntity))
                continue;
        }
        out.push_back({pInteractable, pEntity});
    }
    return out;
}
