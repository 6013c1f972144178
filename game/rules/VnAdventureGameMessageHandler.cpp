#include "game/rules/VnAdventureGameMessageHandler.h"

#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNode.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"

VnAdventureGameMessageHandler::VnAdventureGameMessageHandler()
{
    SetName("ADVENTURE_GAME");
    AddMessage("INVALID", 0);
    AddMessage("ADD_COLLECTABLE", 1);
}

void VnAdventureGameMessageHandler::HandleMessage(VnMessage& message)
{
    if (message.GetId() != MSG_ADD_COLLECTABLE) return;
    auto* pSender = VnNodeAs<VnSgNode>(message.GetSender());
    VnAdventureGameManager* pManager = VnAdventureGameManager::GetInstance();
    if (!pSender || !pManager) return;
    // The collectable is the node that carries the sender (its trigger).
    VnNodeRef parent(pSender->GetParent());
    // When it is a collectable item, it is picked up.
    VnAdventureGame_CollectablesManager* pCollectables = VnAdventureGame_CollectablesManager::GetInstance();
    if (auto* pItem = VnNodeAs<VnSgCollectableItemNode>(parent.Get()); pCollectables && pItem)
        pCollectables->Add(pItem);
}
