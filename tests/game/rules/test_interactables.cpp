// Interactables: the field of view, reach and ahead tests, candidates on live branches, the prompt and
// look-at offset, messages, resets, scaling down, checkpoints, the stored settings and the two-dimensional
// mode. Their debug drawing has a file of its own.
#include "game/actors/VnActorInteractable.h"
#include "tests/game/rules/interactables_fixture.h"
#include "tests/support/engine/VnTestSeam.h"

TEST_F(Interactables, FieldOfViewReachAndTheAheadTestAcceptExactlyTheirLimits)
{
    VnSgInteractableNode* pSide = Interactable(Entity(0, 0, 0));
    pSide->m_fFOV = 90.0f;
    pSide->m_fFOVAngle = 90.0f; // the cone's axis turns from +Z to +X
    pSide->UpdateFocusFrame();
    struct Case
    {
        const char* pcWhat;
        VnMatrix44 actor;
        bool bInView;
        bool bInReach;
    };
    const Case cases[] = {
        {"41.99 degrees off +X", VnTestTranslation(1.0f, 0.0f, 0.9f), true, true},
        {"47.73 degrees off +X", VnTestTranslation(1.0f, 0.0f, 1.1f), false, true},
        {"behind", VnTestTranslation(-1.0f, 0.0f, 0.0f), false, true},
        {"exactly the default reach of 2.5", VnTestTranslation(2.5f, 0.0f, 0.0f), true, true},
        {"just beyond it", VnTestTranslation(2.51f, 0.0f, 0.0f), true, false},
        {"exactly the height 2 above", VnTestTranslation(1.0f, 2.0f, 0.0f), true, true},
        {"a little higher", VnTestTranslation(1.0f, 2.01f, 0.0f), true, false},
        {"exactly the height 2 below", VnTestTranslation(1.0f, -2.0f, 0.0f), true, true},
        {"a little lower", VnTestTranslation(1.0f, -2.01f, 0.0f), true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pSide->IsActorInFieldOfView(c.actor), c.bInView) << c.pcWhat;
        EXPECT_EQ(pSide->IsActorInReach(c.actor), c.bInReach) << c.pcWhat;
    }
    pSide->m_fFOV = 360.0f;
    EXPECT_TRUE(pSide->IsActorInFieldOfView(VnTestTranslation(-1.0f, 0.0f, 0.0f)));
    pSide->m_fDistance = 3.0f;
    EXPECT_TRUE(pSide->IsActorInReach(VnTestTranslation(3.0f, 0.0f, 0.0f)));

    // Climbing and jumping need the object in front of the actor (the actor faces +Z).
    for (uint32_t uiType : {uint32_t(VN_INTERACT_CLIMB), uint32_t(VN_INTERACT_JUMP)}) {
        VnSgInteractableNode* pLedge = Interactable(Entity(0, 0, 0), uiType);
        EXPECT_TRUE(pLedge->IsAheadOfActor(VnTestTranslation(0.0f, 0.0f, -1.0f))) << uiType;
        EXPECT_FALSE(pLedge->IsAheadOfActor(VnTestTranslation(0.0f, 0.0f, 1.0f))) << uiType;
    }
    VnSgInteractableNode* pBook = Interactable(Entity(0, 0, 0), VN_INTERACT_EXAMINE);
    EXPECT_TRUE(pBook->IsAheadOfActor(VnTestTranslation(0.0f, 0.0f, 1.0f)));
}

// A level's bare entity (no mesh: its bounds are an empty box) placed at (-6.5, 0, 6) is reached from beside it, and
// not from the world's origin, which the empty box's middle once put its focus on.
TEST_F(Interactables, AnEntityWithoutAMeshIsReachedAtItsOwnPlace)
{
    VnSgEntityNode* pCrate = Entity(-6.5f, 0.0f, 6.0f);
    pCrate->GetBoundsArray(); // its one box, empty, as a level loads it
    VnSgInteractableNode* p = Interactable(pCrate);
    // A level's load takes the stored focus offset at once, before any update: 0.5 m up and 1 m along +X.
    p->m_vTranslation = VnVector4(1.0f, 0.5f, 0.0f, 0.0f);
    p->OnPostLoad();
    EXPECT_FLOAT_EQ(p->GetWorldFrame().vTran.x, -5.5f);
    EXPECT_FLOAT_EQ(p->GetWorldFrame().vTran.y, 0.5f);
    EXPECT_FLOAT_EQ(p->GetWorldFrame().vTran.z, 6.0f);
    p->m_vTranslation = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    p->UpdateFocusFrame();
    const VnMatrix44 frame = p->GetWorldFrame();
    EXPECT_FLOAT_EQ(frame.vTran.x, -6.5f);
    EXPECT_FLOAT_EQ(frame.vTran.y, 0.0f);
    EXPECT_FLOAT_EQ(frame.vTran.z, 6.0f);
    // The node's own update takes an edited focus offset: 0.5 m up and 1 m along +X.
    p->m_vTranslation = VnVector4(1.0f, 0.5f, 0.0f, 0.0f);
    p->Update();
    EXPECT_FLOAT_EQ(p->GetWorldFrame().vTran.x, -5.5f);
    EXPECT_FLOAT_EQ(p->GetWorldFrame().vTran.y, 0.5f);
    p->m_vTranslation = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    p->Update();
    // The default reach of 2.5 m: 1.2 m and 2.5 m away, yes; 2.51 m and the origin (8.85 m), no.
    EXPECT_TRUE(p->IsActorInReach(VnTestTranslation(-5.3f, 0.0f, 6.0f)));
    EXPECT_TRUE(p->IsActorInReach(VnTestTranslation(-4.0f, 0.0f, 6.0f)));
    EXPECT_FALSE(p->IsActorInReach(VnTestTranslation(-3.99f, 0.0f, 6.0f)));
    EXPECT_FALSE(p->IsActorInReach(VnTestTranslation(0.0f, 0.0f, 0.0f)));
    // A reach of 0 is no reach of its own: the default 2.5 m again.
    p->m_fDistance = 0.0f;
    EXPECT_TRUE(p->IsActorInReach(VnTestTranslation(-4.0f, 0.0f, 6.0f)));
    EXPECT_FALSE(p->IsActorInReach(VnTestTranslation(-3.99f, 0.0f, 6.0f)));
}

TEST_F(Interactables, StoredValuesAreReadAndEditedAsTheEditorMeansThem)
{
    VnSgInteractableNode* p = Interactable(Entity(0, 0, 0));
    // The stored values sit under an element named for the type; an old 5.0 stands for the default reach.
    ASSERT_NE(nullptr, p->GetTypeRecord());
    const std::pair<const char*, float> distances[] = {{"5.000000", -1.0f}, {"3.000000", 3.0f}, {"5.5", 5.5f}};
    for (const auto& [pcStored, fRead] : distances) {
        VnXmlDocument document;
        VnAttribute& element = *document.GetRoot().AddElement("I");
        element.AddElement("VnNodeName")->SetValueText("Interactable");
        element.AddElement(p->GetTypeRecord()->GetName())->AddElement("Distance")->SetValueText(pcStored);
        p->ReadAttributes(&element);
        EXPECT_EQ(p->m_fDistance, fRead) << pcStored;
    }
    const float afEdits[][2] = {{370.0f, 10.0f}, {-30.0f, 330.0f}, {360.0f, 360.0f}, {720.0f, 360.0f}};
    for (const auto& edit : afEdits) {
        p->m_fFOV = edit[0];
        p->OnChanged(nullptr);
        EXPECT_EQ(p->m_fFOV, edit[1]) << edit[0];
    }
    // Each new instance takes its definition's choice to glow only the top entity.
    auto* pDef = const_cast<VnDefInteractableNode*>(p->GetInteractableDefinition());
    ASSERT_NE(pDef, nullptr);
    for (const uint32_t uiTopOnly : {1u, 0u}) {
        pDef->m_uiOnlyGlowTopEntity = uiTopOnly;
        VnTNodeRef<VnSgNode> instance;
        ASSERT_EQ(pDef->CreateInstance(instance, 0, "Another", nullptr, 0), 1);
        m_nodes.emplace_back(instance.Get());
        EXPECT_EQ(static_cast<VnSgInteractableNode*>(instance.Get())->m_uiOnlyGlowTopEntity, uiTopOnly);
    }
    // The script's texts of the kinds; out of range reads as none.
    EXPECT_STREQ(VnInteractTypeText(VN_INTERACT_PICK_UP), "pickup");
    EXPECT_STREQ(VnInteractTypeText(VN_INTERACT_NONE), "");
    EXPECT_STREQ(VnInteractTypeText(10), "");
}

TEST_F(Interactables, CandidatesAreOnlyObjectsOnALiveBranchSeenFromTheCamerasSide)
{
    VnSgEntityNode* pRoom = Entity(0, 0, 0);
    VnSgEntityNode* pShelf = Entity(0, 0, 0, pRoom);
    VnSgEntityNode* pBookEntity = Entity(0.0f, 1.0f, 1.0f, pShelf);
    VnSgInteractableNode* pBook = Interactable(pBookEntity);
    VnSgEntityNode* pHero = Entity(0, 0, 0);
    VnSgInteractableNode* pOwn = Interactable(pHero);
    (void)pOwn;

    VnInteractViewpoint view;
    view.actor = VnTestTranslation(0.0f, 0.0f, 0.0f);
    view.pActorParent = pHero;
    view.cameraPosition = VnVector4(0.0f, 2.0f, -3.0f, 1.0f); // behind the actor, looking toward the book
    std::vector<VnInteractCandidate> found = m_pManager->CollectCandidates(view);
    ASSERT_EQ(found.size(), 1u); // never the object the actor itself carries
    EXPECT_EQ(found[0].pInteractable, pBook);

    // The camera in front of the book sees it from the wrong side.
    view.cameraPosition = VnVector4(0.0f, 2.0f, 5.0f, 1.0f);
    EXPECT_TRUE(m_pManager->CollectCandidates(view).empty());

    // A switched-off grandparent hides it in normal play, but the highlight mode offers it.
    view.cameraPosition = VnVector4(0.0f, 2.0f, -3.0f, 1.0f);
    pRoom->ClearBaseFlagBits(VN_BF_ENABLED);
    EXPECT_TRUE(m_pManager->CollectCandidates(view).empty());
    m_pManager->StartHighlight();
    EXPECT_EQ(m_pManager->CollectCandidates(view).size(), 1u);
    m_pManager->Reset();
    EXPECT_FALSE(m_pManager->IsHighlightMode());
    EXPECT_TRUE(m_pManager->CollectCandidates(view).empty());

    // The book's own model switched off: no candidate, not even in the highlight mode.
    pRoom->SetBaseFlagBits(VN_BF_ENABLED);
    ASSERT_EQ(m_pManager->CollectCandidates(view).size(), 1u);
    pBookEntity->ClearBaseFlagBits(VN_BF_ENABLED);
    EXPECT_TRUE(m_pManager->CollectCandidates(view).empty());
    m_pManager->StartHighlight();
    EXPECT_TRUE(m_pManager->CollectCandidates(view).empty());
    m_pManager->Reset();
}

// A candidate passes every test: each row fails one of them alone (the actor at the origin facing +Z, the camera
// behind him, the object 1 m ahead and 1 m up), and is put back before the next.
TEST_F(Interactables, ACandidateFailingAnyOneTestIsNotOffered)
{
    VnSgEntityNode* pEntity = Entity(0.0f, 1.0f, 1.0f);
    VnSgInteractableNode* p = Interactable(pEntity, VN_INTERACT_CLIMB);
    VnInteractViewpoint base;
    base.actor = VnTestTranslation(0.0f, 0.0f, 0.0f);
    base.cameraPosition = VnVector4(0.0f, 2.0f, -3.0f, 1.0f);
    ASSERT_EQ(m_pManager->CollectCandidates(base).size(), 1u);
    struct Row
    {
        const char* pcWhat;
        std::function<void(VnInteractViewpoint&)> change;
        std::function<void()> undo;
    };
    const Row rows[] = {
        {"the interactable does not update", [p](VnInteractViewpoint&) { p->ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE); },
         [p] { p->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE); }},
        {"the interactable is switched off", [p](VnInteractViewpoint&) { p->ClearBaseFlagBits(VN_BF_ENABLED); },
         [p] { p->SetBaseFlagBits(VN_BF_ENABLED); }},
        // 3 m away on the ground, the camera still behind: beyond the reach of 2.5 m alone.
        {"out of reach",
         [](VnInteractViewpoint& v) {
             v.actor = VnTestTranslation(0.0f, 0.0f, -2.0f);
             v.cameraPosition = VnVector4(0.0f, 2.0f, -5.0f, 1.0f);
         },
         [] {}},
        // A cone of 90 degrees along +Z from the object: the actor stands behind it.
        {"outside the field of view", [p](VnInteractViewpoint&) { p->m_fFOV = 90.0f; }, [p] { p->m_fFOV = 360.0f; }},
        // The camera's line to the actor's reference point (2 m up) at right angles to the line from there to the
        // object: (0, -3, -3) against (0, -1, 1), exactly side-on, which is not from the actor's side.
        {"seen exactly side-on", [](VnInteractViewpoint& v) { v.cameraPosition = VnVector4(0.0f, 5.0f, 3.0f, 1.0f); },
         [] {}},
        // The 2D mode offers only what is under the cursor; with no camera nothing is.
        {"the 2D mode with nothing under the cursor", [this](VnInteractViewpoint&) { m_pManager->Start2dMode(); },
         [this] { m_pManager->Stop2dMode(); }},
        // A climb needs the object in front of the actor: turned round, he has it at his back.
        {"a climb behind the actor",
         [](VnInteractViewpoint& v) {
             v.actor.vRowX = VnVector4(-1.0f, 0.0f, 0.0f, 0.0f);
             v.actor.vRowZ = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
         },
         [] {}},
    };
    for (const Row& row : rows) {
        VnInteractViewpoint view = base;
        row.change(view);
        EXPECT_TRUE(m_pManager->CollectCandidates(view).empty()) << row.pcWhat;
        row.undo();
        EXPECT_EQ(m_pManager->CollectCandidates(base).size(), 1u) << "after " << row.pcWhat;
    }
}

// What the actors ask of an interactable, through the interface its node implements: the prompt names its kind only
// while it has a message to send, and the head's look-at offset is its own, axis by axis.
TEST_F(Interactables, TheActorsAskForThePromptAndTheLookAtOffsetOfEachInteractable)
{
    VnSgInteractableNode* p = Interactable(Entity(0, 0, 0), VN_INTERACT_TALK);
    VnActorInteractable* pAsked = VnActorInteractableOf(p);
    ASSERT_EQ(pAsked, static_cast<VnActorInteractable*>(p));
    EXPECT_EQ(pAsked->GetPromptInteractType(), static_cast<int>(VN_INTERACT_TALK));
    const_cast<VnDefInteractableNode*>(p->GetInteractableDefinition())->m_interactMessage.m_uiDestination =
        VN_EVENT_DEST_NONE;
    EXPECT_EQ(pAsked->GetPromptInteractType(), -1);
    p->m_vLookAtOffset.x = 1.0f;
    p->m_vLookAtOffset.y = 2.0f;
    p->m_vLookAtOffset.z = 3.0f;
    p->m_vLookAtOffset.w = 4.0f;
    const VnVector4 offset = pAsked->GetLookAtOffset();
    EXPECT_EQ(offset.x, 1.0f);
    EXPECT_EQ(offset.y, 2.0f);
    EXPECT_EQ(offset.z, 3.0f);
    EXPECT_EQ(offset.w, 0.0f);
    // A node that is no interactable (the entity itself), or none, has no interactable side to ask.
    EXPECT_EQ(VnActorInteractableOf(p->GetEntity()), nullptr);
    EXPECT_EQ(VnActorInteractableOf(nullptr), nullptr);
}

// The rest of what the actors ask of an interactable, each from its own node or definition.
TEST_F(Interactables, TheActorsAskEachInteractableForItsMessageFocusGlowAndColour)
{
    VnSgEntityNode* pBody = Entity(2.0f, 3.0f, 4.0f);
    VnSgInteractableNode* p = Interactable(pBody);
    auto* pDef = static_cast<VnDefInteractableNode*>(m_definitions.back().Get());
    p->UpdateFocusFrame();
    VnTNodeRef<Listener> child(new Listener());
    p->AddChild(child.Get());
    VnActorInteractable& asked = *VnActorInteractableOf(p);

    EXPECT_TRUE(asked.HasInteractMessage());
    asked.SendInteractMessage();
    EXPECT_EQ(child->texts.size(), 1u);
    const VnVector4 focus = asked.GetFocusPoint();
    EXPECT_EQ(focus.x, 2.0f);
    EXPECT_EQ(focus.y, 3.0f);
    EXPECT_EQ(focus.z, 4.0f);
    EXPECT_EQ(focus.w, 0.0f);
    EXPECT_EQ(asked.GetGlowOverrideEntity(), nullptr);
    VnSgEntityNode* pShape = Entity(0.0f, 0.0f, 0.0f);
    p->m_glowShapeOverride = pShape;
    EXPECT_EQ(asked.GetGlowOverrideEntity(), pShape);
    p->m_glowShapeOverride.Release();
    for (const uint32_t uiOnlyTop : {1u, 0u, 2u}) {
        p->m_uiOnlyGlowTopEntity = uiOnlyTop;
        EXPECT_EQ(asked.IsOnlyGlowTopEntity(), uiOnlyTop != 0) << uiOnlyTop;
    }
    pDef->m_vHighlightColour = VnVector4(0.25f, 0.5f, 0.75f, 0.125f);
    VnVector4 colour;
    ASSERT_TRUE(asked.GetHighlightColour(colour));
    EXPECT_EQ(colour.x, 0.25f);
    EXPECT_EQ(colour.y, 0.5f);
    EXPECT_EQ(colour.z, 0.75f);
    EXPECT_EQ(colour.w, 0.125f);
    pDef->m_interactMessage.m_uiDestination = VN_EVENT_DEST_NONE;
    EXPECT_FALSE(asked.HasInteractMessage());
    EXPECT_EQ(child->texts.size(), 1u);
    // Without a definition there is no colour to glow in.
    VnTNodeRef<VnSgInteractableNode> bare(new VnSgInteractableNode());
    EXPECT_FALSE(VnActorInteractableOf(bare.Get())->GetHighlightColour(colour));
    EXPECT_FALSE(VnActorInteractableOf(bare.Get())->HasInteractMessage());
    EXPECT_EQ(VnActorInteractableOf(bare.Get())->GetPromptInteractType(), -1);
}

// A level's reset ends the screens' picking mode and both of the manager's modes.
TEST_F(Interactables, AResetEndsThePickingModeAndBothModes)
{
    struct Picking : VnGameOverlayScreenStandIn
    {
        int iEnded = 0;
        void EndPickingMode() override { ++iEnded; }
    } picking;
    VnGameOverlayScreen* pPrevious = VnGameOverlayScreen::Set(&picking);
    // Stopping the highlight ends that mode alone.
    m_pManager->Start2dMode();
    m_pManager->StartHighlight();
    m_pManager->StopHighlight();
    EXPECT_FALSE(m_pManager->IsHighlightMode());
    EXPECT_TRUE(m_pManager->Is2dMode());
    m_pManager->StartHighlight();
    m_pManager->Reset();
    EXPECT_EQ(picking.iEnded, 1);
    EXPECT_FALSE(m_pManager->Is2dMode());
    EXPECT_FALSE(m_pManager->IsHighlightMode());
    VnGameOverlayScreen::Set(pPrevious);
}

// The node's own update steps a scale-down by the clock's frame time: 0.05 s of the half-second shrink gives
// a = 2 x 0.45 = 0.9, s = sin(0.1 x -pi/2) = -0.156434, a scale of 0.843566.
TEST_F(Interactables, TheNodesUpdateStepsTheScaleDownByTheFrameTime)
{
    VnSgEntityNode* pEntity = Entity(0, 0, 0);
    VnSgInteractableNode* p = Interactable(pEntity);
    *pEntity->GetLocalMatrixForEdit() = VnTestTranslation(0.0f, 0.0f, 0.0f);
    VnTestFrameClock clock(50000);
    ASSERT_FLOAT_EQ(clock.Clock().GetFrameDelta(), 0.05f);
    p->Update(); // nothing to scale: the model stays
    EXPECT_EQ(*pEntity->GetLocalMatrix(), VnTestTranslation(0.0f, 0.0f, 0.0f));
    p->ScaleDownOff(Entity(2.0f, 0.0f, 0.0f));
    p->Update();
    EXPECT_NEAR(pEntity->GetLocalMatrix()->vRowX.x, 0.843566f, 1e-5f);
    EXPECT_TRUE(p->IsScalingDown());
}

// Each of the two messages is sent as its own part of the definition says: with the interact message going nowhere,
// an interaction sends nothing and a use still reaches the children.
TEST_F(Interactables, TheUseMessageFollowsItsOwnPartOfTheDefinition)
{
    VnSgInteractableNode* p = Interactable(Entity(0, 0, 0));
    auto* pDef = static_cast<VnDefInteractableNode*>(m_definitions.back().Get());
    ASSERT_EQ(p->GetInteractableDefinition(), pDef);
    pDef->m_interactMessage.m_uiDestination = VN_EVENT_DEST_NONE;
    VnTNodeRef<Listener> child(new Listener());
    p->AddChild(child.Get());
    p->SendInteractMessage();
    EXPECT_TRUE(child->texts.empty());
    p->SendUseMessage();
    EXPECT_EQ(child->texts, std::vector<std::string>{"Use"});
}

// A checkpoint writes the interactables marked to be saved (after their ancestors), and only those.
TEST_F(Interactables, ACheckpointWritesTheInteractablesMarkedToBeSaved)
{
    VnSgEntityNode* pLeverBody = Entity(0, 0, 0);
    pLeverBody->SetName("LeverBody");
    VnSgInteractableNode* pLever = Interactable(pLeverBody);
    pLever->SetName("Lever");
    pLever->SetBaseFlagBits(VN_BF_SERIALISE);
    VnSgEntityNode* pCrateBody = Entity(2, 0, 0);
    pCrateBody->SetName("CrateBody");
    VnSgInteractableNode* pCrate = Interactable(pCrateBody);
    pCrate->SetName("Crate");
    pCrate->ClearBaseFlagBits(VN_BF_SERIALISE);
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pGame, nullptr);
    VnXmlDocument document;
    pGame->GetSavedGames().BuildSaveData(document);
    // The saved node's ancestor first, then the node.
    EXPECT_EQ(VnTestInstanceRecordNames(document), (std::vector<std::string>{"LeverBody", "Lever"}));
}

TEST_F(Interactables, TheMessagesGoToTheChildrenAndTheEditorsTestsOnlySendThem)
{
    VnSgInteractableNode* p = Interactable(Entity(0, 0, 0));
    VnTNodeRef<Listener> child(new Listener());
    p->AddChild(child.Get());
    p->m_interactTarget.m_iValue = 4;
    p->SendInteractMessage();
    p->SendUseMessage();
    VnMessage test;
    test.SetWord(1, VN_MSG_NODE_COMMAND, VnSgInteractableNode::COMMAND_INTERACT);
    p->OnMessage(test);
    EXPECT_EQ(child->texts, (std::vector<std::string>{"Interact", "Use", "Interact"}));
    EXPECT_EQ(child->values, (std::vector<uint32_t>{4, 0, 4}));
    // A command of the same id with a parameter is none of the editor's tests: nothing is sent.
    VnMessage withParameter;
    withParameter.SetWord(1, VN_MSG_NODE_COMMAND, VnSgInteractableNode::COMMAND_INTERACT);
    withParameter.SetParameter(1);
    p->OnMessage(withParameter);
    EXPECT_EQ(child->texts.size(), 3u);

    // While the game's clock is paused (the pause menu is up) a command sends nothing.
    VnClockManager* pClock = VnClockManager::GetInstance();
    ASSERT_NE(pClock, nullptr);
    pClock->RequestPause();
    pClock->Tick();
    ASSERT_TRUE(pClock->IsPaused());
    for (const uint32_t uiCommand : {VnSgInteractableNode::COMMAND_INTERACT, VnSgInteractableNode::COMMAND_USE}) {
        VnMessage command;
        command.SetWord(1, VN_MSG_NODE_COMMAND, uiCommand);
        p->OnMessage(command);
    }
    EXPECT_EQ(child->texts.size(), 3u);
    pClock->RequestResume();
    pClock->Tick();

    // An interaction with no destination sends nothing.
    const_cast<VnDefInteractableNode*>(p->GetInteractableDefinition())->m_interactMessage.m_uiDestination =
        VN_EVENT_DEST_NONE;
    p->SendInteractMessage();
    EXPECT_EQ(child->texts.size(), 3u);
    child->Unlink(1, 1);
}

TEST_F(Interactables, ScaleDownShrinksTowardTheTargetThenHidesAndCallsBackOnce)
{
    VnSgEntityNode* pEntity = Entity(0, 0, 0);
    VnSgInteractableNode* p = Interactable(pEntity);
    pEntity->SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
    *pEntity->GetLocalMatrixForEdit() = VnTestTranslation(0.0f, 0.0f, 0.0f);
    VnSgEntityNode* pPocket = Entity(2.0f, 0.0f, 0.0f);
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    p->SetCallback(script.Get(), "Pocketed");
    p->ScaleDownOff(pPocket);
    // Halfway: a = 0.5, s = sin(0.5 x -pi/2) = -0.70711: scale 0.29289, moved 0.70711 of the way.
    p->StepScaleDown(0.25f);
    const VnMatrix44& m = *pEntity->GetLocalMatrix();
    EXPECT_NEAR(m.vRowX.x, 0.29289f, 1e-5f);
    EXPECT_NEAR(m.vRowZ.z, 0.29289f, 1e-5f);
    EXPECT_NEAR(m.vTran.x, 1.41421f, 1e-5f);
    EXPECT_TRUE(m_scripts.calls.empty());
    p->StepScaleDown(0.25f);
    EXPECT_FALSE(p->IsScalingDown());
    EXPECT_EQ(*pEntity->GetLocalMatrix(), VnTestTranslation(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(pEntity->HasBaseFlags(VN_BF_ACTIVE_RENDER));
    EXPECT_EQ(m_scripts.calls, std::vector<std::string>{"NoName:Pocketed"});
    p->StepScaleDown(0.25f);
    EXPECT_EQ(m_scripts.calls.size(), 1u);
    // A level reset in the middle of a scale-down forgets it and its callback.
    p->SetCallback(script.Get(), "Again");
    p->ScaleDownOff(pPocket);
    p->StepScaleDown(0.25f);
    p->Reset();
    EXPECT_FALSE(p->IsScalingDown());
    p->FireCallback();
    EXPECT_EQ(m_scripts.calls.size(), 1u);
}

// The names a level stores an interactable's settings under, in order: a name dropped or changed loses that setting
// from every stored level.
TEST_F(Interactables, TheStoredSettingsKeepTheirNames)
{
    EXPECT_EQ(VnTestOwnAttributeNames(VnSgInteractableNode::ms_pTypeRecord),
              (std::vector<std::string>{"Interact Field Of View",
                                        "FOV",
                                        "FOV_angle",
                                        "Interact distance",
                                        "Distance",
                                        "Height",
                                        "Focus Offset",
                                        "Translation",
                                        "Interact Message",
                                        "InteractMessageNumber",
                                        "InteractMessageText",
                                        "InteractRecipient",
                                        "Use Message",
                                        "UseMessageNumber",
                                        "UseMessageText",
                                        "UseRecipient",
                                        "Test use",
                                        "Test interact",
                                        "SFX",
                                        "OnlyGlowTopEntity",
                                        "GlowShapeOverride",
                                        "LookAtOffset"}));
}

// In the 2D mode the manager's update offers what lies under the mouse's cursor, read from the first mouse. The
// camera 9 m behind the origin looks along +Z with a plain projection onto a 1000 x 1000 target: the crate's box
// (0.5 either way of (0, 0, 1), at depths 9.51 to 10.51 with the near plane) covers 473.71 to 526.29 on both axes.
TEST_F(Interactables, TheTwoDimensionalModeOffersWhatIsUnderTheMouseCursor)
{
    struct Windows final : VnCameraWindowServices
    {
        void GetRenderTargetSize(uint32_t& uiWidth, uint32_t& uiHeight) override { uiWidth = uiHeight = 1000; }
    } windows;
    struct Cameras final : VnCameraServices
    {
        VnSgTransformNode* GetCurrentCamera() override { return m_camera.Get(); }
        VnTNodeRef<VnSgCameraNode> m_camera{new VnSgCameraNode()};
    } cameras;
    cameras.m_camera->SetViewAndProjection(VnTestTranslation(0.0f, 0.0f, 9.0f), VnMatrix44::MakeIdentity());
    const VnTestSeam<VnCameraWindowServices> windowSeam(&VnSeams::SetCameraWindows, &windows);
    const VnTestSeam<VnCameraServices> cameraSeam(&VnSeams::SetCameras, &cameras);
    VnHostScriptedInput input;
    VnInputManager::SetBackendOverride(&input);
    auto* pInput = static_cast<VnInputManager*>(VnInputManager::ms_pInstance);
    ASSERT_NE(pInput, nullptr);
    ASSERT_EQ(pInput->Open(), 1);

    Interactable(Entity(0.0f, 0.0f, 1.0f));
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pGame, nullptr);
    VnTNodeRef<VnSgActorNode> actor(new VnSgActorNode());
    actor->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE | VN_BF_ACTIVE_RENDER);
    actor->Current_Behaviour = BEHAVIOUR_HUMANCONTROL;
    ASSERT_EQ(pGame->AddSgNode(actor.Get()), 1);
    m_pManager->Start2dMode();
    struct Case
    {
        int iX, iY;
        uint32_t uiOffered;
    };
    const Case cases[] = {{500, 500, 1}, {526, 500, 1}, {527, 500, 0}, {474, 500, 1}, {473, 500, 0},
                          {500, 526, 1}, {500, 527, 0}, {500, 474, 1}, {500, 473, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        input.Mouse().m_iX = c.iX;
        input.Mouse().m_iY = c.iY;
        pInput->Update();
        m_pManager->Update();
        EXPECT_EQ(actor->Perception().GetCandidateCount(), c.uiOffered) << c.iX << ", " << c.iY;
    }
    m_pManager->Stop2dMode();
    pGame->RemoveSgNode(actor.Get());
    pInput->Close();
    VnInputManager::SetBackendOverride(nullptr);
}

// A stored kind beyond the last one (collect, 9) names no interaction: it offers none; a kind within them is kept.
TEST_F(Interactables, AStoredKindBeyondTheLastOffersNone)
{
    VnSgInteractableNode* p = Interactable(Entity(0, 0, 0));
    auto* pDef = const_cast<VnDefInteractableNode*>(p->GetInteractableDefinition());
    ASSERT_NE(pDef->GetTypeRecord(), nullptr);
    const std::pair<const char*, uint32_t> kinds[] = {
        {"9", VN_INTERACT_COLLECT}, {"10", VN_INTERACT_NONE}, {"2", VN_INTERACT_CLIMB}, {"11", VN_INTERACT_NONE}};
    for (const auto& [pcStored, uiKind] : kinds) {
        VnXmlDocument document;
        VnAttribute& element = *document.GetRoot().AddElement("D");
        element.AddElement("VnNodeName")->SetValueText("Interactable");
        element.AddElement(pDef->GetTypeRecord()->GetName())->AddElement("Interact_Type")->SetValueText(pcStored);
        pDef->ReadAttributes(&element);
        EXPECT_EQ(pDef->m_uiInteractType, uiKind) << pcStored;
    }
    // A kind already past the last when the definition is read (nothing stored over it) is dropped the same way.
    pDef->m_uiInteractType = VN_INTERACT_TYPE_COUNT;
    VnXmlDocument document;
    VnAttribute& element = *document.GetRoot().AddElement("D");
    element.AddElement("VnNodeName")->SetValueText("Interactable");
    pDef->ReadAttributes(&element);
    EXPECT_EQ(pDef->m_uiInteractType, static_cast<uint32_t>(VN_INTERACT_NONE));
}

// The editor's choices: the interaction's and the use's message each list every handler, and their parameter the
// messages of the handler each has chosen (the callbacks' four, the base's nine).
TEST_F(Interactables, EachMessagesParameterOffersItsOwnHandlersMessages)
{
    VnMessageManager* pMessages = VnMessageManager::GetInstance();
    ASSERT_NE(pMessages, nullptr);
    pMessages->Open(); // its own three handlers
    int iCallback = -1, iBase = -1;
    ASSERT_NE(pMessages->FindHandlerByName(VnString("CALLBACK"), &iCallback), nullptr);
    ASSERT_NE(pMessages->FindHandlerByName(VnString("BASEIN"), &iBase), nullptr);
    auto* pDef = const_cast<VnDefInteractableNode*>(Interactable(Entity(0, 0, 0))->GetInteractableDefinition());
    pDef->m_interactMessage.m_uiHandlerIndex = static_cast<uint32_t>(iCallback);
    pDef->m_useMessage.m_uiHandlerIndex = static_cast<uint32_t>(iBase);
    pDef->RefreshAttributes();
    VnAttribute* pTable = VnDefInteractableNode::ms_pTypeRecord->GetAttributes();
    VnArray<VnString> handlers;
    pMessages->GetHandlerNames(handlers);
    for (const char* pc : {"InteractMessage", "UseMessage"}) {
        ASSERT_NE(pTable->FindChild(pc), nullptr) << pc;
        EXPECT_EQ(pTable->FindChild(pc)->GetValueNames().GetSize(), handlers.GetSize()) << pc;
    }
    const std::pair<const char*, std::vector<std::string>> params[] = {
        {"InteractMessageParam", {"INVALID", "TRIGGER", "STOPTRIGGER", "RESET"}},
        {"UseMessageParam",
         {"INVALID", "ENABLE", "ENABLE_ACTIVEUPDATE", "ENABLE_ACTIVERENDER", "ENABLE_ACTIVEUPDATE_ACTIVERENDER",
          "ACTIVEUPDATE", "ACTIVERENDER", "ACTIVEUPDATE_ACTIVERENDER", "TRIGGER"}}};
    for (const auto& [pcKey, expected] : params) {
        VnAttribute* pParam = pTable->FindChild(pcKey);
        ASSERT_NE(pParam, nullptr) << pcKey;
        std::vector<std::string> got;
        for (int i = 0; i < pParam->GetValueNames().GetSize(); ++i)
            got.emplace_back(pParam->GetValueNames()[i].GetCStr());
        EXPECT_EQ(got, expected) << pcKey;
    }
    pMessages->Close();
}

// A definition read from a level names its messages' channels; a channel no manager has is reported with the
// definition's name, for the interaction and the use alike.
TEST_F(Interactables, AReadDefinitionNamingAnUnknownChannelSaysSo)
{
    auto* pDef = const_cast<VnDefInteractableNode*>(Interactable(Entity(0, 0, 0))->GetInteractableDefinition());
    pDef->SetName("Lever");
    VnXmlDocument document;
    VnAttribute& element = *document.GetRoot().AddElement("D");
    VnAttribute& own = *element.AddElement(VnDefInteractableNode::ms_pTypeRecord->GetName());
    own.AddElement("InteractMessageId")->SetValueText("GONE");
    own.AddElement("UseMessageId")->SetValueText("LOST");
    VnTestLogCapture log;
    pDef->ReadAttributes(&element);
    EXPECT_TRUE(log.Contains("Event message: no message handler \"GONE\" (Lever)")) << log.GetText();
    EXPECT_TRUE(log.Contains("Event message: no message handler \"LOST\" (Lever)")) << log.GetText();
}

// A clock of the test's own is the one the code under test reads, with its frame, for as long as it lives; after it
// the program's place holds what it held before, also when the test stops at a failed assertion (a return here).
TEST(FrameClock, ItsFrameIsReadWhileItLivesAndThePlaceIsGivenBackAfter)
{
    VnManagerBase* const pBefore = VnClockManager::ms_pInstance;
    bool bReachedTheEnd = false;
    const auto endsEarly = [&] {
        VnTestFrameClock clock(25000);
        EXPECT_EQ(VnClockManager::GetInstance(), &clock.Clock());
        EXPECT_FLOAT_EQ(VnClockManager::GetInstance()->GetFrameDelta(), 0.025f);
        if (VnClockManager::ms_pInstance == &clock.Clock()) return;
        bReachedTheEnd = true;
    };
    endsEarly();
    EXPECT_FALSE(bReachedTheEnd);
    EXPECT_EQ(VnClockManager::ms_pInstance, pBefore);
}
