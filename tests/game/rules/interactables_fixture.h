// What the interactables' tests share: a level with an actor, a camera and interactables placed about it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/VnArray.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnCameraWindowServices.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "core/xml/VnXmlDocument.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/rules/VnActorServiceProviders.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InteractablesManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/rules/VnInteractableNodes.h"
#include "host/input/VnHostScriptedInput.h"
#include "logic/VnEventMessage.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/input/VnInputManager.h"
#include "render/core/VnCameraNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestAttributeRecords.h"
#include "tests/support/engine/VnTestMaths.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestSceneTypes.h"
#include "tests/support/engine/VnTestScriptCalls.h"
#include "tests/support/engine/VnTestStandInClock.h"
#include "tests/support/host/VnTestLogCapture.h"

// A child that records the messages it is sent.
class Listener : public VnSgNode
{
public:
    // Text and parameter are copied out and pushed together, so texts[i] and values[i] belong to
    // the same message and can be read after the message is gone.
    void OnMessage(VnMessage& message) override
    {
        texts.emplace_back(message.GetText().GetCStr());
        values.push_back(message.GetParameter());
    }
    std::vector<std::string> texts;
    std::vector<uint32_t> values;
};

// The manager under test is the registry's own instance, not a member, so it lives only between
// SetUp and TearDown. Entity and Interactable note what they make in m_nodes and m_definitions,
// which TearDown empties before the registry ends.
class Interactables : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The types come first because the manager's instance is made from them; a fatal failure
        // here stops SetUp before the pointer is used.
        ASSERT_GT(VnTestStartSceneTypes(m_app, {VnRegisterGameRulesTypes}), 0);
        m_pManager = VnAdventureGame_InteractablesManager::GetInstance();
        ASSERT_NE(m_pManager, nullptr);
        m_pManager->OnInit();
    }
    void TearDown() override
    {
        // The nodes are unlinked while the list still holds all its references, parents and
        // children alike; the references are dropped only once the tree is apart.
        for (VnNodeRef& node : m_nodes) node->Unlink(1, 1);
        m_nodes.clear();
        // The definitions go after the instances made from them, and before the registry ends.
        m_definitions.clear();
        // Managers opened by a test stand on the update list; they go with the registry, before the application.
        m_app->GetUpdateList().Free();
        VnTestRegistryEnd(m_app.get());
    }
    // An entity at the position (its box: 0.5 either way), with an interactable below it.
    VnSgEntityNode* Entity(float x, float y, float z, VnSgNode* pParent = nullptr)
    {
        auto* pEntity = new VnSgEntityNode();
        pEntity->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
        // Both world matrices get the same translation, so a reader of either index finds the
        // entity at (x, y, z). They are written directly, so the position is in world coordinates
        // even when a parent is given.
        for (uint32_t ui = 0; ui < 2; ++ui) pEntity->GetWorldMatrixForWrite(ui) = VnTestTranslation(x, y, z);
        if (pParent) pParent->AddChild(pEntity);
        m_nodes.emplace_back(pEntity);
        return pEntity;
    }
    // Makes the interactable by way of a definition, which must carry the type before
    // CreateInstance is called on it. The entity must not be null, as the instance is hung below
    // it.
    VnSgInteractableNode* Interactable(VnSgNode* pEntity, uint32_t uiType = VN_INTERACT_EXAMINE)
    {
        auto* pDef =
            static_cast<VnDefInteractableNode*>(m_pManager->CreateNodeOfClass(VnMakeClassId('V', 'I', 'A', 'D'), 1));
        pDef->m_uiInteractType = uiType;
        m_definitions.emplace_back(pDef);
        VnTNodeRef<VnSgNode> instance;
        pDef->CreateInstance(instance, 0, "Interactable", nullptr, 0);
        auto* p = static_cast<VnSgInteractableNode*>(instance.Get());
        p->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
        pEntity->AddChild(p);
        m_nodes.emplace_back(p);
        // Called by hand, since no level is loaded here, and only after AddChild, so that the node
        // already has its entity as parent.
        p->OnPostLoad();
        return p;
    }

    std::unique_ptr<VnApplication> m_app;
    VnAdventureGame_InteractablesManager* m_pManager = nullptr;
    VnTestScriptCalls m_scripts;
    std::vector<VnNodeRef> m_nodes;
    std::vector<VnNodeRef> m_definitions;
};
