#include "game/rules/VnAdventureGame_InteractablesManager.h"

#include <cmath>

#include "core/object/VnNodeCast.h"
#include "core/object/VnNodeRef.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "game/rules/VnInteractableNodes.h"
#include "platform/application/VnApplication.h"
#include "render/scene/entities/VnSgEntityNode.h"

namespace
{
bool IsLiveForUpdate(const VnNodeBase* p)
{
    return p->HasBaseFlags(VN_BF_ENABLED) && p->HasBaseFlags(VN_BF_ACTIVE_UPDATE);
}

// Every ancestor of the node, up to the root, is enabled and updating.
bool IsBranchLive(const VnSgNode* pNode)
{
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

VnAdventureGame_InteractablesManager::VnAdventureGame_InteractablesManager()
{
    if (!ms_pInstance) ms_pInstance = this;
}

VnAdventureGame_InteractablesManager::~VnAdventureGame_InteractablesManager()
{
    RemoveAllHandlers();
    if (ms_pInstance == this) ms_pInstance = nullptr;
}

void VnAdventureGame_InteractablesManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (!ms_pTypeRecord) return;
    ms_pTypeRecord->SetIcon("Icons/Pellith.bmp");
    ms_pTypeRecord->SetIcon2("Icons/Pellith.bmp");
    ms_pTypeRecord->SetCategory("AdventureGame");
}

int VnAdventureGame_InteractablesManager::OnInit()
{
    VnManagerBase::OnInit();
    AddHandler(&m_messageHandler);
    m_ui2dMode = m_uiHighlightMode = 0;
    return 1;
}

int VnAdventureGame_InteractablesManager::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->AddUpdateManager(this);
    return 1;
}

int VnAdventureGame_InteractablesManager::Reset()
{
    m_ui2dMode = m_uiHighlightMode = 0;
    return VnManagerBase::Reset();
}

std::vector<VnInteractCandidate>
VnAdventureGame_InteractablesManager::CollectCandidates(const VnInteractViewpoint& view) const
{
    std::vector<VnInteractCandidate> out;
    const bool bAnyMode = m_ui2dMode || m_uiHighlightMode;
    VnVector4 reference = view.actor.vTran;
    reference.y += REFERENCE_HEIGHT;
    VnVector4 viewDirection = reference - view.cameraPosition;
    viewDirection.w = 0.0f;
    const float fViewLength = viewDirection.Length3();
    if (fViewLength > 1.1920929e-7f) viewDirection *= 1.0f / fViewLength;

    std::vector<VnNodeRef> interactables;
    {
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
        if (!pInteractable->IsActorInFieldOfView(view.actor) || !pInteractable->IsActorInReach(view.actor)) continue;
        if (bAnyMode) {
            if (!m_uiHighlightMode && !pInteractable->IsUnderCursor(view.pCamera, view.fCursorX, view.fCursorY))
                continue;
        } else {
            VnVector4 toIt = pInteractable->GetWorldPosition() - reference;
            toIt.w = 0.0f;
            const float fLengthSq = toIt.LengthSq3();
            const float fLength = fLengthSq < 1.4210855e-14f ? 0.0f : std::sqrt(fLengthSq);
            if (fLength > 0.0001f) toIt *= 1.0f / fLength;
            if (!pInteractable->IsAheadOfActor(view.actor) || toIt.Dot3(viewDirection) <= 0.0f ||
                !IsBranchLive(pEntity))
                continue;
        }
        out.push_back({pInteractable, pEntity});
    }
    return out;
}
