// The game manager's hold on the actors: the player's actor and the actor
// under control, and the queries of the HUD and the enemies over every
// actor's alert and sensors.
#include <algorithm>
#include <vector>

#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"

namespace game_actors
{
// The sensors the queries read: sight warning, motion, hearing warning.
constexpr int kSensors[] = {0, 4, 2};
// Must equal the number of entries in kSensors: the sensor queries take the array as a pointer and
// this length, so a larger count would read past its end and a smaller one would skip sensors.
constexpr int kSensorCount = 3;
constexpr uint32_t kHostile = 1;
// The same number as kHostile but for another field: this one is an actor type, kHostile a
// relationship to the player.
constexpr uint32_t kNpc = 1;
constexpr uint32_t kHumanControlled = 0;

// Whether a hostile actor of the list meets the test.
template <class TTest>
bool AnyHostile(const std::vector<VnNodeRef>& actors, TTest test)
{
    for (const VnNodeRef& node : actors) {
        // The cast is unchecked, so the list must hold actors and nothing else, as those from
        // ListActors do.
        const auto* pActor = static_cast<VnSgActorNode*>(node.Get());
        if (pActor->m_uiRelationshipToHumanPlayer == kHostile && test(*pActor)) return true;
    }
    return false;
}
} // namespace game_actors

using namespace game_actors;

// Takes a counted reference to each actor while the list is locked, so the caller can walk the
// result without the lock and no actor in it goes away meanwhile. A node whose reference cannot be
// taken is left out.
std::vector<VnNodeRef> VnAdventureGameManager::ListActors(VnManagerBase& manager)
{
    std::vector<VnNodeRef> actors;
    VnSpinLockGuard lock(manager.GetListLock());
    for (VnNodeBase* p = manager.GetFirstSgNode(); p; p = VnManagerBase::NextSg(p))
        if (VnNodeAs<VnSgActorNode>(p) && p->TryAddRef()) actors.push_back(VnNodeRef::Adopt(p));
    return actors;
}

void VnAdventureGameManager::SetPlayerActor(VnSgActorNode* pActor)
{
    // Without the controller there is no camera to bind, and no player: the manager's start-up makes it first.
    if (!m_camera.GetController() || pActor == m_playerActor.Get()) return;
    // Null gets here too when a player was set: the old one is let go and the camera is bound to
    // null.
    m_playerActor = pActor;
    m_camera.BindToPlayer(pActor);
}

VnSgActorNode* VnAdventureGameManager::GetPlayerActor() const { return VnNodeAs<VnSgActorNode>(m_playerActor.Get()); }

void VnAdventureGameManager::SetControlledActor(VnSgActorNode* pActor)
{
    m_controlledActor = pActor;
    if (!pActor) return;
    // All actors are made NPCs before the chosen one is marked, so the actor controlled until now
    // loses its mark. The other way round, the chosen actor would be turned back into an NPC by
    // its own place in the list.
    for (const VnNodeRef& node : ListActors(*this)) static_cast<VnSgActorNode*>(node.Get())->SetCurrentActorType(kNpc);
    pActor->SetCurrentActorType(kHumanControlled);
}

VnSgActorNode* VnAdventureGameManager::GetControlledActor() const
{
    return VnNodeAs<VnSgActorNode>(m_controlledActor.Get());
}

void VnAdventureGameManager::LateUpdate()
{
    if (m_iInCutScene) return;
    m_camera.FadeActors();
}

uint32_t VnAdventureGameManager::GetHighestAlertLevel()
{
    // Levels of actors that are not hostile do not count: hostile actors at 1 and 3 beside a
    // friendly one at 4 give 3.
    uint32_t uiHighest = 0;
    for (const VnNodeRef& node : ListActors(*this)) {
        const auto* pActor = static_cast<VnSgActorNode*>(node.Get());
        if (pActor->m_uiRelationshipToHumanPlayer == kHostile)
            uiHighest = std::max(uiHighest, pActor->AI().AlertLevel());
    }
    return uiHighest;
}

bool VnAdventureGameManager::IsAnySensorFull()
{
    // Asks for triggered sensors, where IsAnySensorRaised below asks the same actors for active
    // ones.
    return AnyHostile(ListActors(*this),
                      [](const VnSgActorNode& a) { return a.IsAnySensorTriggered(kSensors, kSensorCount); });
}

bool VnAdventureGameManager::IsAnySensorRaised()
{
    return AnyHostile(ListActors(*this),
                      [](const VnSgActorNode& a) { return a.IsAnySensorActive(kSensors, kSensorCount); });
}

VnSgActorNode* VnAdventureGameManager::FindSensedTarget()
{
    // Every actor's sensors are read here, not just the hostile ones', and the first target in the
    // list's order wins. The returned pointer carries no reference of its own.
    for (const VnNodeRef& node : ListActors(*this))
        if (VnSgActorNode* pTarget = static_cast<VnSgActorNode*>(node.Get())->FindSensorTarget(kSensors, kSensorCount))
            return pTarget;
    return nullptr;
}

VnSgActorNode* VnAdventureGameManager::FindActorByBody(const VnCollisionObject* pBody)
{
    VnManagerBase* pManager =
        VnSgActorNode::ms_pTypeRecord ? VnSgActorNode::ms_pTypeRecord->GetOwningManager() : nullptr;
    // A null body must be turned away, or it would match the first actor that has no body.
    if (!pBody || !pManager) return nullptr;
    for (const VnNodeRef& node : ListActors(*pManager)) {
        auto* pActor = static_cast<VnSgActorNode*>(node.Get());
        if (static_cast<const VnCollisionObject*>(pActor->m_Physics.m_pBody) == pBody) return pActor;
    }
    return nullptr;
}
