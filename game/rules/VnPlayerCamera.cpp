// The game manager's hold on the actors: the player's actor and the actor
// under control, the fade of actors the camera comes near, and the queries of
// the HUD and the enemies over every actor's alert and sensors.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "render/core/VnCameraManager.h"
#include "render/scene/entities/VnSgEntityNode.h"

namespace player_camera
{
// The sensors the queries read: sight warning, motion, hearing warning.
constexpr int kSensors[] = {0, 4, 2};
constexpr int kSensorCount = 3;
constexpr uint32_t kHostile = 1;
constexpr uint32_t kNpc = 1;
constexpr uint32_t kHumanControlled = 0;

std::vector<VnNodeRef> Actors(VnManagerBase& manager)
{
    std::vector<VnNodeRef> actors;
    VnSpinLockGuard lock(manager.GetListLock());
    for (VnNodeBase* p = manager.GetFirstSgNode(); p; p = VnManagerBase::NextSg(p))
        if (VnNodeAs<VnSgActorNode>(p) && p->TryAddRef()) actors.push_back(VnNodeRef::Adopt(p));
    return actors;
}
} // namespace player_camera

using namespace player_camera;

void VnAdventureGameManager::SetPlayerActor(VnSgActorNode* pActor) { m_playerActor = pActor; }

VnSgActorNode* VnAdventureGameManager::GetPlayerActor() const { return VnNodeAs<VnSgActorNode>(m_playerActor.Get()); }

void VnAdventureGameManager::SetControlledActor(VnSgActorNode* pActor)
{
    m_controlledActor = pActor;
    if (!pActor) return;
    for (const VnNodeRef& node : Actors(*this)) static_cast<VnSgActorNode*>(node.Get())->Current_ActorType = kNpc;
    pActor->Current_ActorType = kHumanControlled;
}

VnSgActorNode* VnAdventureGameManager::GetControlledActor() const
{
    return VnNodeAs<VnSgActorNode>(m_controlledActor.Get());
}

void VnAdventureGameManager::LateUpdate()
{
    if (m_iInCutScene) return;
    // The camera's position; the spring camera takes the active camera's place once it is built.
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgTransformNode* pCamera = VnSeams::Cameras().GetCurrentCamera();
    if (!pCamera || (pCameras && pCameras->IsDebugCameraMode())) {
        FadeActorsFrom(nullptr);
        return;
    }
    const VnVector4 c = pCamera->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran;
    FadeActorsFrom(&c);
}

void VnAdventureGameManager::FadeActorsFrom(const VnVector4* pCamera)
{
    for (const VnNodeRef& node : Actors(*this)) {
        auto* pActor = static_cast<VnSgActorNode*>(node.Get());
        if (!pCamera) {
            pActor->SetEntityAlpha(pActor->m_fVisibility);
            continue;
        }
        const VnSgEntityNode* pEntity = pActor->GetEntity();
        const VnDefActorNode* pDef = pActor->GetActorDefinition();
        if (!pActor->HasBaseFlags(VN_BF_ENABLED) || !pEntity ||
            !pEntity->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER) || !pDef)
            continue;
        const float fStealth = pActor->m_AI.Stealth ? 0.5f : 0.0f;
        const float fInner = pDef->CameraFadeOutRadiusInner + fStealth;
        const float fOuter = pDef->CameraFadeOutRadiusOutter + fStealth;
        if (!(fInner < fOuter)) continue;
        VnMatrix44 inverse;
        pActor->GetEntityWorldMatrix().InverseAffine(inverse);
        VnVector4 p;
        VnTransformPoint(p, VnVector4(pCamera->x, pCamera->y, pCamera->z, 1.0f), inverse);
        const float fTop = pActor->m_Physics.m_fCapsuleHeight * 0.5f + pActor->m_Physics.m_fCapsuleRadius;
        float fVertical = 0.0f;
        if (p.y >= fTop)
            fVertical = (p.y - fTop) * (p.y - fTop);
        else if (!(p.y > 0.0f))
            fVertical = p.y * p.y;
        const float fSq = p.x * p.x + fVertical + p.z * p.z;
        float r = std::sqrt(fSq);
        if (r <= 1.1920929e-7f) r = 0.0f;
        // A camera exactly on the axis counts as far away.
        if (fSq < 1.4210855e-14f) r = 3.4028235e37f;
        const float fFade = r >= fOuter ? 1.0f : std::clamp((r - fInner) / (fOuter - fInner), 0.0f, 1.0f);
        pActor->SetEntityAlpha(fFade * std::min(1.0f, pActor->m_fVisibility));
    }
}

uint32_t VnAdventureGameManager::GetHighestAlertLevel()
{
    uint32_t uiHighest = 0;
    for (const VnNodeRef& node : Actors(*this)) {
        const auto* pActor = static_cast<VnSgActorNode*>(node.Get());
        if (pActor->m_uiRelationshipToHumanPlayer == kHostile)
            uiHighest = std::max(uiHighest, pActor->m_AI.m_uiAlertLevel);
    }
    return uiHighest;
}

bool VnAdventureGameManager::IsAnySensorFull()
{
    for (const VnNodeRef& node : Actors(*this)) {
        const auto* pActor = static_cast<VnSgActorNode*>(node.Get());
        if (pActor->m_uiRelationshipToHumanPlayer == kHostile && pActor->IsAnySensorTriggered(kSensors, kSensorCount))
            return true;
    }
    return false;
}

bool VnAdventureGameManager::IsAnySensorRaised()
{
    for (const VnNodeRef& node : Actors(*this)) {
        const auto* pActor = static_cast<VnSgActorNode*>(node.Get());
        if (pActor->m_uiRelationshipToHumanPlayer == kHostile && pActor->IsAnySensorActive(kSensors, kSensorCount))
            return true;
    }
    return false;
}

VnSgActorNode* VnAdventureGameManager::FindSensedTarget()
{
    for (const VnNodeRef& node : Actors(*this))
        if (VnSgActorNode* pTarget = static_cast<VnSgActorNode*>(node.Get())->FindSensorTarget(kSensors, kSensorCount))
            return pTarget;
    return nullptr;
}
