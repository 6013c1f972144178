/*
 * Gives a scene node two integer attributes, only the first flagged as state, and lets a message
 * with text change that one.
 */
#include "tests/support/engine/VnTestSavedThing.h"

#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnTypeRecord.h"
#include "game/rules/VnAdventureGameManager.h"

void VnTestSavedThing::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    // Any table but this type's own is left untouched.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("Opened", VnAttributeType(VN_ATTR_INT32 | VN_ATTR_STATE), &m_iOpened));
    pTable->AddChild(VnAttributeDesc("Colour", VnAttributeType(VN_ATTR_INT32), &m_iColour));
}

void VnTestSavedThing::OnMessage(VnMessage& message)
{
    // Only textless messages reach the base class; one with text stops here.
    if (message.GetText().IsEmpty()) {
        VnSgNode::OnMessage(message);
        return;
    }
    m_messages.emplace_back(message.GetText().GetCStr());
    // Set, not counted: two texts leave two entries in m_messages but 1 here.
    m_iOpened = 1;
}

void VnTestRegisterSavedThing()
{
    VnManagerBase** ppGame = &VnAdventureGameManager::ms_pInstance;
    VN_ADD_NODE_TYPE(VnTestSavedThing, VnSgNode, "TSTS", ppGame, VN_SG_NODE_OBJECT_SIZE);
}
