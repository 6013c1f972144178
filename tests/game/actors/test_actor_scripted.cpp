// What scripts ask of the actor: the stop forms, placing, dying, moves and facings, scripted
// animations and their callbacks, the behaviour names, the stealth area's words, and misuse.
#include "tests/game/actors/actor_room_fixture.h"

TEST_F(ActorRoom, ScriptMisuseIsReportedWithTheActorsNameAndChangesNothing)
{
    auto& errors = m_pRoom->m_services.m_errors;
    VnTNodeRef<VnSgTransformNode> above = VnTestPointNode(0.0f, 0.0f, 0.0f);
    struct Case
    {
        const char* pcCall;
        std::function<void()> call;
        const char* pcMessage;
    };
    // The unit matrix with one element (row r, column c) replaced: refused.
    auto placeWith = [&](int r, int c, float v) {
        VnMatrix44 place = VnMatrix44::MakeIdentity();
        place.At(r, c) = v;
        EXPECT_EQ(nullptr, m_pHero->PlaceAt(place)) << r << " " << c;
    };
    const Case cases[] = {
        {"unknown behaviour", [&] { m_pHero->SetBehaviour("run"); }, "Unknown Behaviour: \"run\" (Hero:0)\n"},
        {"move time 0", [&] { m_pHero->SetMoveTime(0.0f); },
         "SetMoveTime: time must be between larger than zero, 0.000000 (Hero:0)\n"},
        {"no animation", [&] { m_pHero->PlayAnim(nullptr, 1.0f, 0.1f, 0.1f); },
         "VnSgActorNode PlayAnim animation definition is nil (Hero:0)\n"},
        {"negative blend", [&] { m_pHero->PlayAnim(m_pBox, 1.0f, -0.1f, 0.1f); },
         "VnSgActorNode PlayAnim animation blend time is negative (Hero:0)\n"},
        {"negative stop", [&] { m_pHero->StopAnimFacial(-1.0f); },
         "VnSgActorNode StopAnimFacial blend time is negative (Hero:0)\n"},
        {"negative stop, cut-scene queue", [&] { m_pHero->StopAnim(-0.5f); },
         "VnSgActorNode StopAnim blend time is negative (Hero:0)\n"},
        {"negative stop, base queue", [&] { m_pHero->StopAnimBase(-0.25f); },
         "VnSgActorNode StopAnimBase blend time is negative (Hero:0)\n"},
        {"no base animation", [&] { m_pHero->PlayAnimBase(nullptr, 1.0f, 0.1f, 0.1f); },
         "VnSgActorNode PlayAnimBase animation definition is nil (Hero:0)\n"},
        {"negative facial blend", [&] { m_pHero->PlayAnimFacial(m_pBox, 1.0f, -0.1f, 0.1f); },
         "VnSgActorNode PlayAnimFacial animation blend time is negative (Hero:0)\n"},
        // The whole matrix is checked: the translation, the first row and the last corner.
        {"a place that is not a number", [&] { placeWith(3, 0, std::nanf("")); },
         "PlaceAt error, the place is not a number (Hero:0)\n"},
        {"a turn that is not a number", [&] { placeWith(0, 0, std::nanf("")); },
         "PlaceAt error, the place is not a number (Hero:0)\n"},
        {"a corner that is infinite", [&] { placeWith(3, 3, std::numeric_limits<float>::infinity()); },
         "PlaceAt error, the place is not a number (Hero:0)\n"},
        {"nothing to face", [&] { m_pHero->Face(1.0f); }, "Actor Error, there's no target to face (Hero:0)\n"},
        {"not a foe", [&] { m_pHero->SetPatrolPauseTime(2.0f); },
         "SetPatrolPauseTime error, actor isn't a foe (Hero:0)\n"},
        {"straight above",
         [&] {
             const VnVector4 at = m_pHero->GetEntityWorldMatrix().vTran;
             for (uint32_t b = 0; b < 2; ++b) above->GetWorldMatrixForWrite(b).SetTranslation(at.x, at.y + 3.0f, at.z);
             m_pHero->SetTarget(above.Get());
             m_pHero->Face(1.0f);
         },
         "Actor Error, cannot face a node at same XZ coords NoName (Hero:0)\n"},
    };
    const VnVector4 place = m_pHero->GetEntityWorldMatrix().vTran;
    for (const Case& c : cases) {
        errors.clear();
        const int32_t iBehaviour = m_pHero->m_BehaviourMachine.TopId();
        c.call();
        ASSERT_EQ(1u, errors.size()) << c.pcCall;
        EXPECT_EQ(c.pcMessage, errors[0]) << c.pcCall;
        EXPECT_EQ(iBehaviour, m_pHero->m_BehaviourMachine.TopId()) << c.pcCall;
        const VnVector4 now = m_pHero->GetEntityWorldMatrix().vTran;
        EXPECT_TRUE(now.x == place.x && now.y == place.y && now.z == place.z) << c.pcCall;
    }
    // "follow" without a target reports and still switches; the behaviour's name is "follow".
    m_pHero->AI().ClearSavedTarget();
    errors.clear();
    m_pHero->SetBehaviour("FOLLOW");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("SetBehaviour error, there's no target to follow (Hero:0)\n", errors[0]);
    EXPECT_STREQ("follow", m_pHero->GetBehaviour());
    errors.clear();
    m_pHero->SetBehaviour("Move");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("SetBehaviour error, there's no target to move to (Hero:0)\n", errors[0]);
    EXPECT_STREQ("move", m_pHero->GetBehaviour());
    // Dead: nothing changes any more, "pc" included; the cause is kept.
    m_pHero->Die("Explosion");
    EXPECT_EQ(ACTOR_DEATH_EXPLOSION, m_pHero->m_uiDeathCause);
    EXPECT_STREQ("dead", m_pHero->GetBehaviour());
    m_pHero->SetBehaviour("pc");
    m_pHero->Die("beam");
    EXPECT_STREQ("dead", m_pHero->GetBehaviour());
    EXPECT_EQ(ACTOR_DEATH_EXPLOSION, m_pHero->m_uiDeathCause);
}

// The scripts' behaviour names, in any case: each switches the machine and is what the saved game keeps, "pc" also
// makes the actor the controlled one and the player; each behaviour reads back by its script name (the step-away
// under a follow reads "follow"; those without a script name read "unknown").
TEST_F(ActorRoom, EachBehaviourNameSwitchesTheMachineAndReadsBackByItsScriptName)
{
    VnTNodeRef<VnSgTransformNode> target = VnTestPointNode(0.0f, 0.0f, 5.0f);
    m_pHero->AI().SetTarget(target.Get()); // "follow" and "move" need something to go to
    struct Name
    {
        const char* pcName;
        int32_t iBehaviour;
        const char* pcReadBack;
    };
    const Name names[] = {{"PATROL", BEHAVIOUR_PATROL, "patrol"}, {"Guard", BEHAVIOUR_GUARD, "guard"},
                          {"wait", BEHAVIOUR_WAIT, "wait"},       {"follow", BEHAVIOUR_FOLLOW, "follow"},
                          {"MOVE", BEHAVIOUR_MOVE, "move"},       {"pc", BEHAVIOUR_HUMANCONTROL, "pc"}};
    for (const Name& n : names) {
        m_pRoom->m_services.m_controlled.Release();
        m_pRoom->m_services.m_player.Release();
        m_pRoom->m_services.m_errors.clear();
        m_pHero->SaveGame_Behaviour = BEHAVIOUR_DEFAULT;
        m_pHero->SetBehaviour(n.pcName);
        EXPECT_TRUE(m_pRoom->m_services.m_errors.empty()) << n.pcName;
        EXPECT_EQ(n.iBehaviour, m_pHero->m_BehaviourMachine.TopId()) << n.pcName;
        EXPECT_EQ(n.iBehaviour, m_pHero->SaveGame_Behaviour) << n.pcName;
        EXPECT_STREQ(n.pcReadBack, m_pHero->GetBehaviour()) << n.pcName;
        const bool bPlayer = n.iBehaviour == BEHAVIOUR_HUMANCONTROL;
        EXPECT_EQ(bPlayer ? m_pHero : nullptr, m_pRoom->m_services.m_controlled.Get()) << n.pcName;
        EXPECT_EQ(bPlayer ? m_pHero : nullptr, m_pRoom->m_services.m_player.Get()) << n.pcName;
    }
    // (The foes' pursuit and attack read back in the foes' tests: a plain actor has no such states.)
    const Name readBacks[] = {
        {"", BEHAVIOUR_MOVE_AWAY, "follow"}, {"", BEHAVIOUR_FACE, "unknown"}, {"", BEHAVIOUR_DEFAULT, "unknown"}};
    for (const Name& n : readBacks) {
        m_pHero->m_BehaviourMachine.Switch(n.iBehaviour, ACTOR_SWITCH_CLEAR_AND_PUSH);
        ASSERT_EQ(n.iBehaviour, m_pHero->m_BehaviourMachine.TopId());
        EXPECT_STREQ(n.pcReadBack, m_pHero->GetBehaviour()) << n.iBehaviour;
    }
}

// A teleport puts the actor on the node's place; the player's camera then starts afresh behind it (once a teleport),
// another actor's teleport leaves the player's camera alone; no node is refused with a message.
TEST_F(ActorRoom, ATeleportedPlayerGetsItsCameraResetAnotherActorDoesNot)
{
    VnTestActorServices& services = m_pRoom->m_services;
    VnTNodeRef<VnSgTransformNode> spot = VnTestPointNode(2.0f, 0.0f, 3.0f);
    services.SetPlayerActor(m_pHero);
    services.m_iCameraResets = 0;
    m_pHero->Teleport(spot.Get());
    ExpectRow(m_pBody->GetWorldMatrix(0).vTran, 2.0f, 0.0f, 3.0f, "teleported");
    EXPECT_EQ(1, services.m_iCameraResets);
    services.m_player.Release();
    m_pHero->Teleport(spot.Get());
    EXPECT_EQ(1, services.m_iCameraResets);
    services.m_errors.clear();
    m_pHero->Teleport(nullptr);
    ASSERT_EQ(1u, services.m_errors.size());
    EXPECT_EQ("Teleport error, there's no node to teleport to (Hero:0)\n", services.m_errors[0]);
}

// Placing an actor (a world matrix turned a quarter about y, at (1, 0, 2)) stops it, forgets its control records,
// faces it along the place's z row and ends its scripted animation: the script's callback is called once, then
// forgotten.
TEST_F(ActorRoom, PlacingAnActorStopsItFacesItAndCallsItsAnimationCallbackOnce)
{
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    m_pHero->AddChild(script.Get());
    m_pHero->SetCallback(script.Get(), "OnAnimDone");
    m_pHero->Movement().SetTargetSpeed(3.0f);
    m_pHero->Movement().SetSpeed(3.0f);
    m_pHero->Movement().SetMoveDirection(VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
    VnActorControlInput walk;
    walk.MoveDirection = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    m_pHero->SetControlInput(walk);
    m_pHero->SetControlInput(walk);
    const VnMatrix44 place(VnVector4(0.0f, 0.0f, -1.0f, 0.0f), VnVector4(0.0f, 1.0f, 0.0f, 0.0f),
                           VnVector4(1.0f, 0.0f, 0.0f, 0.0f), VnVector4(1.0f, 0.0f, 2.0f, 1.0f));
    ASSERT_NE(nullptr, m_pHero->PlaceAt(place));
    ExpectRow(m_pBody->GetWorldMatrix(0).vTran, 1.0f, 0.0f, 2.0f, "placed");
    ExpectRow(m_pBody->GetWorldMatrix(1).vTran, 1.0f, 0.0f, 2.0f, "placed, other buffer");
    ExpectRow(m_pHero->Movement().GetFacing(), 1.0f, 0.0f, 0.0f, "facing");
    ExpectRow(m_pHero->Movement().GetMoveDirection(), 0.0f, 0.0f, 0.0f, "move direction");
    EXPECT_EQ(0.0f, m_pHero->Movement().GetCurrentSpeed());
    EXPECT_EQ(0.0f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(0.0f, m_pHero->m_ControlInput.MoveDirection.z);
    EXPECT_EQ(0.0f, m_pHero->m_PrevControlInput.MoveDirection.z);
    m_pHero->PlaceAt(place);
    EXPECT_EQ(std::vector<std::string>{"Hero:0 OnAnimDone"}, m_pRoom->m_services.m_scriptCalls);
}

// The script's "animation done" answer (message 2 of the handler named "LUA") runs the actor's animation callback,
// once; another id of that handler, or id 2 of another handler, leaves it waiting.
TEST_F(ActorRoom, OnlyTheScriptsAnimationDoneMessageRunsTheCallback)
{
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    m_pHero->AddChild(script.Get());
    VnMessageHandlerBase lua, other;
    lua.SetName("LUA");
    other.SetName("Logic");
    struct Case
    {
        VnMessageHandlerBase* pHandler;
        uint32_t uiId;
        size_t uCalls; // callbacks run so far
    };
    const Case cases[] = {{&lua, 1, 0}, {&lua, 3, 0}, {&other, 2, 0}, {nullptr, 2, 0}, {&lua, 2, 1}, {&lua, 2, 1}};
    m_pHero->SetCallback(script.Get(), "OnAnimDone");
    for (const Case& c : cases) {
        VnMessage message;
        message.SetTarget(m_pHero);
        message.SetHandler(c.pHandler);
        message.SetWord(0, 0, c.uiId);
        m_pHero->OnMessage(message);
        EXPECT_EQ(c.uCalls, m_pRoom->m_services.m_scriptCalls.size())
            << (c.pHandler ? c.pHandler->GetName().GetCStr() : "none") << " " << c.uiId;
    }
    ASSERT_EQ(1u, m_pRoom->m_services.m_scriptCalls.size());
    EXPECT_EQ("Hero:0 OnAnimDone", m_pRoom->m_services.m_scriptCalls[0]);
}

// A behaviour set by script ends the scripted animation and puts the actor where it stands: the animation is
// forgotten and its callback runs once.
TEST_F(ActorRoom, ABehaviourSetByScriptEndsTheScriptedAnimationWithItsCallback)
{
    VnNodeBase* pStand = m_pRoom->Find("HeroStand");
    ASSERT_NE(nullptr, pStand);
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    m_pHero->AddChild(script.Get());
    auto& calls = m_pRoom->m_services.m_scriptCalls;
    m_pHero->PlayAnim(pStand, 1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(m_pHero->m_ScriptedAnim);
    m_pHero->SetCallback(script.Get(), "OnAnimDone");
    EXPECT_TRUE(calls.empty());
    m_pHero->SetBehaviour("guard");
    EXPECT_FALSE(m_pHero->m_ScriptedAnim);
    EXPECT_EQ(std::vector<std::string>{"Hero:0 OnAnimDone"}, calls);
    m_pHero->SetBehaviour("wait");
    EXPECT_EQ(1u, calls.size());
}

// The scripts' target, facing and move calls. A target is taken as a transform: an actor gives its entity; a node
// that is no transform, or none, leaves the target as it was. A facing is made level and of length one; a facing
// straight up has no direction and is not taken. A move in a direction faces and heads that way, level, at the speed
// given, on code's motion (no root motion); a speed that is not a number changes nothing.
TEST_F(ActorRoom, TheScriptsTargetFacingAndMoveCallsTakeWhatTheyAreGiven)
{
    VnTNodeRef<VnSgActorNode> other(new VnSgActorNode());
    other->m_Entity = m_pBox;
    VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(2.0f, 0.0f, 2.0f);
    VnTNodeRef<VnSgNode> plain(new VnSgNode());
    const std::pair<VnNodeBase*, VnNodeBase*> targets[] = {
        {point.Get(), point.Get()}, {other.Get(), m_pBox}, {plain.Get(), m_pBox}, {nullptr, m_pBox}};
    for (const auto& [pGiven, pExpected] : targets) {
        m_pHero->SetTarget(pGiven);
        EXPECT_EQ(pExpected, m_pHero->AI().SavedTarget()) << (pGiven ? pGiven->GetNameOrNoName() : "none");
    }
    m_pHero->SetFacingDirection(VnVector4(3.0f, 5.0f, 4.0f, 0.0f));
    ExpectRow(m_pHero->Movement().GetFacing(), 0.6f, 0.0f, 0.8f, "facing");
    m_pHero->SetFacingDirection(VnVector4(0.0f, 2.0f, 0.0f, 0.0f));
    ExpectRow(m_pHero->Movement().GetFacing(), 0.6f, 0.0f, 0.8f, "facing straight up");
    m_pHero->SetAnimMotion(1);
    m_pHero->MoveInDirection(VnVector4(0.0f, 1.0f, -2.0f, 0.0f), 2.5f);
    ExpectRow(m_pHero->Movement().GetFacing(), 0.0f, 0.0f, -1.0f, "move: facing");
    ExpectRow(m_pHero->Movement().GetMoveDirection(), 0.0f, 0.0f, -1.0f, "move: heading");
    EXPECT_EQ(2.5f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(0u, m_pHero->GetAnimMotion());
    m_pHero->SetAnimMotion(1);
    m_pHero->MoveInDirection(VnVector4(1.0f, 0.0f, 0.0f, 0.0f), std::nanf(""));
    ExpectRow(m_pHero->Movement().GetMoveDirection(), 0.0f, 0.0f, -1.0f, "a speed that is not a number");
    EXPECT_EQ(2.5f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(1u, m_pHero->GetAnimMotion());
}

// The three stop forms each fade out their own queue only, over the blend given (0.4 s): the scripted form the
// cut-scene queue, the base form the base queue, the facial form the facial queue. Stopping the scripted form also
// forgets the scripted animation and runs its callback, once; with no scripted animation no callback runs. Placing
// the actor cuts the scripted animation at once (no fade); so does a behaviour set by a script, which places the actor
// where it stands after asking for a fade.
TEST_F(ActorRoom, EachStopFormFadesOnlyItsOwnQueueAndAStoppedScriptRunsItsCallbackOnce)
{
    auto* pStand = VnNodeAs<VnDefAnimStreamNode>(m_pRoom->Find("HeroStand"));
    ASSERT_NE(nullptr, pStand);
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    m_pHero->AddChild(script.Get());
    auto& calls = m_pRoom->m_services.m_scriptCalls;
    const uint32_t aQueues[3] = {CUTSCENE, BASE, FACIAL_EXPRESSION};
    // Every queue plays the stand; the frame starts them.
    auto playAll = [&] {
        for (uint32_t uiQueue : aQueues) pAnimator->GetQueue(uiQueue).Clear();
        m_pHero->PlayAnim(pStand, 1.0f, 0.0f, 0.0f);
        m_pHero->PlayAnimBase(pStand, 1.0f, 0.0f, 0.0f);
        m_pHero->PlayAnimFacial(pStand, 1.0f, 0.0f, 0.0f);
        m_pRoom->Frame();
        m_pHero->SetCallback(script.Get(), "OnAnimDone");
    };
    auto stateOf = [&](uint32_t uiQueue) {
        const VnPlayQueueEntry* p = pAnimator->GetQueue(uiQueue).GetFirst();
        return p ? p->m_uiState : 99u;
    };
    struct Case
    {
        const char* pcForm;
        std::function<void()> stop;
        uint32_t uiQueue;
        uint32_t uiState; // of the queue's entry after the stop
        float fFadeOut;
        size_t uiCallbacks; // callbacks run by the stop
    };
    const Case cases[] = {
        {"StopAnim", [&] { m_pHero->StopAnim(0.4f); }, CUTSCENE, VN_PQ_FADING_OUT, 0.4f, 1},
        {"StopAnimBase", [&] { m_pHero->StopAnimBase(0.4f); }, BASE, VN_PQ_FADING_OUT, 0.4f, 0},
        {"StopAnimFacial", [&] { m_pHero->StopAnimFacial(0.4f); }, FACIAL_EXPRESSION, VN_PQ_FADING_OUT, 0.4f, 0},
        {"PlaceAt", [&] { m_pHero->PlaceAt(m_pHero->GetEntityWorldMatrix()); }, CUTSCENE, VN_PQ_STOP, 0.0f, 1},
        {"SetBehaviour", [&] { m_pHero->SetBehaviour("wait"); }, CUTSCENE, VN_PQ_STOP, 0.0f, 1},
    };
    for (const Case& c : cases) {
        playAll();
        ASSERT_TRUE(m_pHero->m_ScriptedAnim) << c.pcForm;
        uint32_t auiBefore[3];
        for (int i = 0; i < 3; ++i) {
            auiBefore[i] = stateOf(aQueues[i]);
            ASSERT_NE(VN_PQ_FADING_OUT, auiBefore[i]) << c.pcForm << " " << aQueues[i];
            ASSERT_NE(VN_PQ_STOP, auiBefore[i]) << c.pcForm << " " << aQueues[i];
        }
        calls.clear();
        c.stop();
        for (int i = 0; i < 3; ++i) {
            if (aQueues[i] != c.uiQueue) {
                EXPECT_EQ(auiBefore[i], stateOf(aQueues[i])) << c.pcForm << " touched queue " << aQueues[i];
                continue;
            }
            EXPECT_EQ(c.uiState, stateOf(c.uiQueue)) << c.pcForm;
            if (c.fFadeOut > 0.0f) {
                EXPECT_EQ(c.fFadeOut, pAnimator->GetQueue(c.uiQueue).GetFirst()->m_fFadeOut) << c.pcForm;
            }
        }
        EXPECT_EQ(c.uiCallbacks, calls.size()) << c.pcForm;
        if (c.uiCallbacks) {
            EXPECT_FALSE(m_pHero->m_ScriptedAnim) << c.pcForm;
            EXPECT_EQ("Hero:0 OnAnimDone", calls[0]) << c.pcForm;
        } else {
            EXPECT_TRUE(m_pHero->m_ScriptedAnim) << c.pcForm;
        }
    }
    // A stop with no blend is no misuse.
    auto& errors = m_pRoom->m_services.m_errors;
    errors.clear();
    playAll();
    m_pHero->StopAnim(0.0f);
    m_pHero->StopAnimBase(0.0f);
    m_pHero->StopAnimFacial(0.0f);
    EXPECT_TRUE(errors.empty());
    for (uint32_t uiQueue : aQueues) EXPECT_EQ(VN_PQ_FADING_OUT, stateOf(uiQueue)) << uiQueue;
    EXPECT_FALSE(m_pHero->m_ScriptedAnim);
    // With the scripted animation gone, a stop runs no callback (the one set is kept for the next play's end).
    playAll();
    m_pHero->m_ScriptedAnim.Release();
    calls.clear();
    m_pHero->StopAnim(0.4f);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(VN_PQ_FADING_OUT, stateOf(CUTSCENE));
}

// The entity's place is set without its turn; the head is the head channel's world matrix, or the entity's when the
// figure has no head; the bearing to a node is the bearing to its place (at (2, 0, 3) facing +z, (4, 1, 5) lies 45
// degrees right); the behaviour saved for the game is given back.
TEST_F(ActorRoom, TheEntitysPlaceTheHeadTheBearingToANodeAndTheSavedBehaviour)
{
    VnMatrix44 place = VnMatrix44::MakeIdentity();
    place.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    place.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(nullptr, m_pHero->PlaceAt(place));
    m_pHero->SetEntityPosition(VnVector4(1.0f, 2.0f, 3.0f, 0.0f));
    ExpectRow(m_pBody->GetLocalMatrix()->vTran, 1.0f, 2.0f, 3.0f, "moved");
    ExpectRow(m_pBody->GetLocalMatrix()->vRowZ, 1.0f, 0.0f, 0.0f, "still turned");
    ExpectRow(m_pBody->GetLocalMatrix()->vRowX, 0.0f, 0.0f, -1.0f, "still turned, x");

    place = VnMatrix44::MakeIdentity();
    place.vTran = VnVector4(2.0f, 0.0f, 3.0f, 1.0f);
    ASSERT_NE(nullptr, m_pHero->PlaceAt(place));
    m_pRoom->Frame();
    VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(4.0f, 1.0f, 5.0f);
    EXPECT_NEAR(45.0f, m_pHero->GetBearingToNode(point.Get()), 1e-4f);

    ASSERT_EQ(2, m_pHero->m_iHeadChannel);
    VnMatrix44 head;
    m_pHero->GetHeadMatrix(head);
    const VnMatrix44 channel = m_pHero->GetChannelWorldMatrix(2), entity = m_pHero->GetEntityWorldMatrix();
    ASSERT_NE(channel.vTran.y, entity.vTran.y); // the head stands above the feet
    ExpectRow(head.vTran, channel.vTran.x, channel.vTran.y, channel.vTran.z, "head");
    m_pHero->m_iHeadChannel = -1;
    m_pHero->GetHeadMatrix(head);
    ExpectRow(head.vTran, entity.vTran.x, entity.vTran.y, entity.vTran.z, "no head");
    m_pHero->m_iHeadChannel = 2;

    for (int32_t iSaved : {BEHAVIOUR_GUARD, BEHAVIOUR_PATROL, BEHAVIOUR_WAIT}) {
        m_pHero->SaveGame_Behaviour = iSaved;
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pHero->RevertToSavedBehaviour();
        EXPECT_EQ(iSaved, m_pHero->m_BehaviourMachine.TopId());
    }
}

// Dying keeps the cause named (any case) among beam, electric, venom and explosion, anything else (or none) as
// "other", and pushes the dead behaviour over the player's control.
TEST_F(ActorRoom, DyingKeepsItsCauseAndEndsUnderTheDeadBehaviour)
{
    const std::pair<const char*, uint32_t> causes[] = {
        {"beam", ACTOR_DEATH_BEAM},           {"ELECTRIC", ACTOR_DEATH_ELECTRIC}, {"Venom", ACTOR_DEATH_VENOM},
        {"explosion", ACTOR_DEATH_EXPLOSION}, {"fall", ACTOR_DEATH_OTHER},        {nullptr, ACTOR_DEATH_OTHER}};
    for (const auto& [pcCause, uiCause] : causes) {
        const char* pcRow = pcCause ? pcCause : "(none)";
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pHero->m_uiDeathCause = 99;
        m_pHero->Die(pcCause);
        EXPECT_EQ(uiCause, m_pHero->m_uiDeathCause) << pcRow;
        EXPECT_EQ(BEHAVIOUR_DEAD, m_pHero->m_BehaviourMachine.TopId()) << pcRow;
        ASSERT_NE(nullptr, m_pHero->m_BehaviourMachine.GetTop()->m_pNext) << pcRow;
        EXPECT_EQ(BEHAVIOUR_HUMANCONTROL, m_pHero->m_BehaviourMachine.GetTop()->m_pNext->GetId()) << pcRow;
        EXPECT_EQ(ACTOR_REQUEST_NONE, m_pHero->m_BehaviourMachine.GetPendingKind()) << pcRow;
    }
}

// A behaviour set by a script stops the actor where it stands: no speed, no target speed, facing the way its entity
// faces; a move along a direction drops the direction's height (3, 4, 0) becomes +x at the speed given, moved by
// speed rather than by the animation; a speed that is not a number is refused and changes nothing.
TEST_F(ActorRoom, ASetBehaviourStopsTheActorAndAMoveAlongADirectionKeepsItLevel)
{
    m_pHero->MoveInDirection(VnVector4(3.0f, 4.0f, 0.0f, 0.0f), 2.5f);
    ExpectRow(m_pHero->Movement().GetFacing(), 1.0f, 0.0f, 0.0f, "facing");
    ExpectRow(m_pHero->Movement().GetMoveDirection(), 1.0f, 0.0f, 0.0f, "moving");
    EXPECT_EQ(2.5f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(0u, m_pHero->GetAnimMotion());
    m_pHero->SetAnimMotion(1);
    m_pHero->MoveInDirection(VnVector4(0.0f, 0.0f, -1.0f, 0.0f), std::numeric_limits<float>::quiet_NaN());
    ExpectRow(m_pHero->Movement().GetFacing(), 1.0f, 0.0f, 0.0f, "refused: facing");
    EXPECT_EQ(2.5f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(1u, m_pHero->GetAnimMotion());

    m_pHero->Movement().SetTargetSpeed(3.0f);
    m_pHero->Movement().SetSpeed(3.0f, 1.0f);
    const VnVector4 at = m_pBody->GetWorldMatrix(0).vTran;
    const VnVector4 forward = m_pHero->GetForward();
    m_pHero->SetBehaviour("guard");
    EXPECT_EQ(0.0f, m_pHero->Movement().GetCurrentSpeed());
    EXPECT_EQ(0.0f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(0.0f, m_pHero->Movement().GetSpeedSpring().m_fVelocity);
    ExpectRow(m_pHero->Movement().GetFacing(), forward.x, forward.y, forward.z, "stopped: facing");
    ExpectRow(m_pBody->GetWorldMatrix(0).vTran, at.x, at.y, at.z, "stopped: where it stood");
}

// The player's words on entering and leaving a stealth area (a one-in-two draw: forty tries) are said only while the
// game lets dialogue be said: with dialogue off nothing is said.
TEST_F(ActorRoom, TheStealthAreasWordsWaitForDialogueToBeOn)
{
    VnTNodeRef<VnSgNode> dialogue(new VnSgNode());
    dialogue->SetTag("lua_dialogue");
    m_pHero->AddChild(dialogue.Get());
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    auto& services = m_pRoom->m_services;
    struct Case
    {
        bool bEnabled, bSaid;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        services.m_bDialogue = c.bEnabled;
        for (const auto& [bEnter, pcEvent] : {std::pair{true, "EnteringStealth"}, {false, "ExitingStealth"}}) {
            services.m_scriptCalls.clear();
            for (int i = 0; i < 40 && services.m_scriptCalls.empty(); ++i) {
                m_pHero->AI().SetStealthArea(bEnter ? 0 : 1);
                if (bEnter)
                    m_pHero->EnterStealth();
                else
                    m_pHero->ExitStealth();
                ASSERT_EQ(bEnter ? 1u : 0u, m_pHero->AI().StealthArea());
            }
            const std::vector<std::string> said = {std::string("Hero:0 ") + pcEvent};
            EXPECT_EQ(c.bSaid ? said : std::vector<std::string>{}, services.m_scriptCalls)
                << pcEvent << " " << c.bEnabled;
        }
    }
    services.m_bDialogue = true;
}

// A foe's patrol pause: a pause of 0 or more is taken without a word; a negative one is refused with the actor's name.
TEST_F(ActorRoom, AFoesPatrolPauseMustNotBeNegative)
{
    auto& errors = m_pRoom->m_services.m_errors;
    int iController = 0;
    m_pHero->SetFoeController(&iController);
    for (const float f : {0.0f, 2.0f}) {
        errors.clear();
        m_pHero->SetPatrolPauseTime(f);
        EXPECT_TRUE(errors.empty()) << f;
    }
    errors.clear();
    m_pHero->SetPatrolPauseTime(-0.5f);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("SetPatrolPauseTime error, negative patrol pause time -0.500000 (Hero:0)\n", errors[0]);
    m_pHero->SetFoeController(nullptr);
}

// A teleport to the origin puts the actor back at its entity's authored place (here 1 m right and 1 m back), facing
// as authored (+Z), wherever it was put since.
TEST_F(ActorRoom, ATeleportToTheOriginPutsTheActorAtItsEntitysAuthoredPlace)
{
    m_pBody->m_vTranslate = VnVector4(1.0f, 0.0f, -1.0f, 0.0f);
    const VnMatrix44 elsewhere(VnVector4(0.0f, 0.0f, -1.0f, 0.0f), VnVector4(0.0f, 1.0f, 0.0f, 0.0f),
                               VnVector4(1.0f, 0.0f, 0.0f, 0.0f), VnVector4(-1.0f, 0.0f, 1.5f, 1.0f));
    ASSERT_NE(nullptr, m_pHero->PlaceAt(elsewhere));
    ExpectRow(m_pHero->Movement().GetFacing(), 1.0f, 0.0f, 0.0f, "placed");
    m_pHero->TeleportToOrigin();
    ExpectRow(m_pBody->GetWorldMatrix(0).vTran, 1.0f, 0.0f, -1.0f, "teleported");
    ExpectRow(m_pHero->Movement().GetFacing(), 0.0f, 0.0f, 1.0f, "teleported: facing");
}

// A scripted animation makes the actor wait (and the saved game keep the wait) unless it waits or faces already.
TEST_F(ActorRoom, AScriptedAnimationMakesTheActorWaitUnlessItWaitsOrFaces)
{
    VnNodeBase* pStand = m_pRoom->Find("HeroStand");
    ASSERT_NE(nullptr, pStand);
    const std::pair<int32_t, int32_t> cases[] = {{BEHAVIOUR_GUARD, BEHAVIOUR_WAIT},
                                                 {BEHAVIOUR_HUMANCONTROL, BEHAVIOUR_WAIT},
                                                 {BEHAVIOUR_FACE, BEHAVIOUR_FACE},
                                                 {BEHAVIOUR_WAIT, BEHAVIOUR_WAIT}};
    for (const auto& [iBefore, iAfter] : cases) {
        m_pHero->m_BehaviourMachine.Switch(iBefore, ACTOR_SWITCH_REPLACE);
        m_pHero->SaveGame_Behaviour = BEHAVIOUR_PATROL;
        m_pHero->PlayAnim(pStand, 1.0f, 0.0f, 0.0f);
        EXPECT_TRUE(m_pHero->m_ScriptedAnim) << iBefore;
        EXPECT_EQ(iAfter, m_pHero->m_BehaviourMachine.TopId()) << iBefore;
        EXPECT_EQ(iAfter == iBefore ? BEHAVIOUR_PATROL : BEHAVIOUR_WAIT, m_pHero->SaveGame_Behaviour) << iBefore;
    }
}

// A scripted animation whose loop is taken off ends when its time reaches its length (the stand's 1 s): the frame
// after, the actor forgets it and runs its callback, once. A looping one plays on (two seconds here).
TEST_F(ActorRoom, AScriptedAnimationOutOfItsLoopEndsAtItsLengthWithItsCallbackOnce)
{
    VnNodeBase* pStand = m_pRoom->Find("HeroStand");
    ASSERT_NE(nullptr, pStand);
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    m_pHero->AddChild(script.Get());
    auto& calls = m_pRoom->m_services.m_scriptCalls;
    m_pHero->PlayAnim(pStand, 1.0f, 0.0f, 0.0f);
    m_pHero->SetCallback(script.Get(), "OnAnimDone");
    for (int i = 0; i < 60; ++i) m_pRoom->Frame();
    EXPECT_TRUE(m_pHero->m_ScriptedAnim);
    EXPECT_TRUE(calls.empty());
    m_pHero->PlayAnim(pStand, 1.0f, 0.0f, 0.0f); // a new play: the old one's callback was run
    ASSERT_EQ(1u, calls.size());
    m_pHero->SetCallback(script.Get(), "OnAnimDone");
    m_pHero->DisableAnimLoop();
    auto time = [this] {
        auto* pStream = VnNodeAs<VnSgAnimStreamNode>(m_pHero->m_ScriptedAnim.Get());
        return pStream ? pStream->GetLocalTimeValue() : -1.0f;
    };
    for (int i = 0; i < 40 && time() < 1.0f; ++i) {
        m_pRoom->Frame();
        ASSERT_EQ(1u, calls.size()) << i;
    }
    EXPECT_FLOAT_EQ(1.0f, time());
    m_pRoom->Frame();
    EXPECT_FALSE(m_pHero->m_ScriptedAnim);
    EXPECT_EQ(2u, calls.size());
    for (int i = 0; i < 5; ++i) m_pRoom->Frame();
    EXPECT_EQ(2u, calls.size());
    // A scripted animation that is no stream (its stream gone) ends at the next frame with its callback, once.
    m_pHero->m_ScriptedAnim = VnNodeRef(new VnSgNode());
    m_pHero->SetCallback(script.Get(), "OnAnimDone");
    m_pRoom->Frame();
    EXPECT_FALSE(m_pHero->m_ScriptedAnim);
    EXPECT_EQ(3u, calls.size());
    m_pRoom->Frame();
    EXPECT_EQ(3u, calls.size());
}

// A script's play of a stream that does not loop runs for the stream's length (HeroStand: 1 s); a looping stream, or a
// play given a negative blend-out, runs until it is stopped (no length, -1). The same for the scripted, the base and
// the facial queues, and for a play handed a playing stream in place of its definition.
TEST_F(ActorRoom, AScriptsPlayRunsForTheStreamsLengthUnlessItLoopsOrHasANegativeBlendOut)
{
    auto* pStand = VnNodeAs<VnDefAnimStreamNode>(m_pRoom->Find("HeroStand"));
    ASSERT_NE(nullptr, pStand);
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    const uint32_t uiFlags = pStand->m_uiFlags;
    struct Case
    {
        bool bLooped;
        float fBlendOut;
        float fDuration;
    };
    const Case cases[] = {{false, 0.25f, 1.0f}, {false, 0.0f, 1.0f}, {false, -0.25f, -1.0f}, {true, 0.25f, -1.0f}};
    for (uint32_t uiQueue : {CUTSCENE, BASE, FACIAL_EXPRESSION})
        for (const Case& c : cases) {
            pStand->m_uiFlags = c.bLooped ? (uiFlags | 1u) : (uiFlags & ~1u);
            VnPlayQueue& queue = pAnimator->GetQueue(uiQueue);
            queue.Clear();
            if (uiQueue == CUTSCENE)
                m_pHero->PlayAnim(pStand, 1.0f, 0.0f, c.fBlendOut);
            else if (uiQueue == BASE)
                m_pHero->PlayAnimBase(pStand, 1.0f, 0.0f, c.fBlendOut);
            else
                m_pHero->PlayAnimFacial(pStand, 1.0f, 0.0f, c.fBlendOut);
            const VnPlayQueueEntry* pEntry = queue.GetFirst();
            ASSERT_NE(nullptr, pEntry) << uiQueue;
            EXPECT_EQ(c.fDuration, pEntry->m_fDuration) << uiQueue << " looped " << c.bLooped << " " << c.fBlendOut;
        }
    // A play handed a playing stream in place of a definition takes the stream's definition for its length.
    VnPlayQueue& queue = pAnimator->GetQueue(BASE);
    for (const auto& [bLooped, fDuration] : {std::pair{false, 1.0f}, {true, -1.0f}}) {
        pStand->m_uiFlags = bLooped ? (uiFlags | 1u) : (uiFlags & ~1u);
        queue.Clear();
        m_pHero->PlayAnimBase(pStand, 1.0f, 0.0f, 0.25f);
        ASSERT_NE(nullptr, queue.GetFirst());
        VnTNodeRef<VnSgNode> stream = queue.GetFirst()->m_node;
        ASSERT_NE(nullptr, VnNodeAs<VnSgAnimStreamNode>(stream.Get()));
        queue.Clear();
        m_pHero->PlayAnimBase(stream.Get(), 1.0f, 0.0f, 0.25f);
        ASSERT_NE(nullptr, queue.GetFirst()) << bLooped;
        EXPECT_EQ(fDuration, queue.GetFirst()->m_fDuration) << "a stream, looped " << bLooped;
    }
    pStand->m_uiFlags = uiFlags;
}
