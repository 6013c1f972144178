// The metra foes in the guard room: the metraslave's arm arcs, patrol, pursuit and calming, the
// metramat's walk while carried, and the attacking metraman's colour.
#include "tests/game/enemies/guard_room_fixture.h"

TEST_F(GuardRoom, TheMetraslaveStrikesWithItsArmArcs)
{
    auto* pSlave = VnNodeAs<Corvane_SgMetraslaveActorNode>(m_pRoom->Find("Slave:0"));
    ASSERT_NE(nullptr, pSlave);
    auto* pLeft = VnNodeAs<VnSgSfxLightningNode>(m_pRoom->Find("SlaveArcLeft:0"));
    auto* pRight = VnNodeAs<VnSgSfxLightningNode>(m_pRoom->Find("SlaveArcRight:0"));
    EXPECT_EQ(pLeft, pSlave->m_pLeftArc);
    EXPECT_EQ(pRight, pSlave->m_pRightArc);
    ASSERT_TRUE(pLeft && pRight);
    EXPECT_FALSE(pLeft->HasBaseFlags(VN_BF_ENABLED));
    EXPECT_EQ(pSlave->m_Entity.Get(), pLeft->m_startNode.Get());
    // Guarding, it shows its danger cone with its beams (it has none here) and turns red
    // at the first danger; the hero 4 m ahead fills it, and the strike kills with arcs
    // that end on the hero's body while the strike runs (half a second: its rig has no
    // such state), then go out.
    m_pRoom->Frames(2);
    ASSERT_EQ(BEHAVIOUR_GUARD, pSlave->m_BehaviourMachine.TopId());
    HeroPlays(20.0f, 4.0f);
    RunUntilTheHeroDies(150);
    EXPECT_EQ(BEHAVIOUR_DEAD, m_pHero->m_BehaviourMachine.TopId());
    EXPECT_EQ(ACTOR_DEATH_ELECTRIC, m_pHero->m_uiDeathCause);
    EXPECT_EQ(BEHAVIOUR_ATTACK, pSlave->m_BehaviourMachine.TopId());
    EXPECT_EQ(ACTOR_ALERT_RED, pSlave->AI().AlertLevel());
    EXPECT_TRUE(pLeft->HasBaseFlags(VN_BF_ENABLED));
    EXPECT_TRUE(pRight->HasBaseFlags(VN_BF_ENABLED));
    EXPECT_EQ(m_pHero->m_Entity.Get(), pLeft->m_endNode.Get());
    // Struck, the hero was made to turn toward the Metraslave over a second.
    EXPECT_EQ(1.0f, m_pHero->m_fFaceTime);
    m_pRoom->Frames(16);
    EXPECT_FALSE(pLeft->HasBaseFlags(VN_BF_ENABLED));
    EXPECT_FALSE(pRight->HasBaseFlags(VN_BF_ENABLED));
}

// Each frame of a strike the arcs jump to a random bone of the victim from 2 to n - 6 (n its rig's channels), picked
// among n - 7: a rig of seven channels has none to pick from (the pick would divide by zero) and one of fewer would
// wrap round to a bone it does not have, so up to seven the arcs stay on the bone they end at; eight channels leave
// bone 2 alone, nine bones 2 and 3. The room's hero, the victim here, has three: root, neck and head.
TEST_F(GuardRoom, TheMetraslavesArcsJumpOverTheVictimsBonesOnlyPastSevenChannels)
{
    auto* pSlave = VnNodeAs<Corvane_SgMetraslaveActorNode>(m_pRoom->Find("Slave:0"));
    ASSERT_NE(nullptr, pSlave);
    ASSERT_TRUE(pSlave->m_pLeftArc && pSlave->m_pRightArc);
    VnDefSfxLightningNode* apArcs[] = {pSlave->m_pLeftArc->GetLightningDefinition(),
                                       pSlave->m_pRightArc->GetLightningDefinition()};
    ASSERT_TRUE(apArcs[0] && apArcs[1]);
    m_pRoom->Frames(2);
    HeroPlays(20.0f, 4.0f);
    RunUntilTheHeroDies(150);
    ASSERT_EQ(BEHAVIOUR_DEAD, m_pHero->m_BehaviourMachine.TopId());
    ASSERT_EQ(BEHAVIOUR_ATTACK, pSlave->m_BehaviourMachine.TopId());
    auto* pAttack = static_cast<MetraslaveActorBehaviour_ATTACK*>(pSlave->m_BehaviourMachine.GetTop());
    EXPECT_EQ(3u, pAttack->m_uiVictimChannels);

    const struct
    {
        uint32_t uiChannels;
        int32_t iLowest, iHighest;
    } cases[] = {{0, 9, 9}, {3, 9, 9}, {7, 9, 9}, {8, 2, 2}, {9, 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uiChannels);
        pAttack->m_uiVictimChannels = c.uiChannels;
        bool abSeen[2] = {false, false};
        for (int iDraw = 0; iDraw < 32; ++iDraw) {
            for (VnDefSfxLightningNode* pArc : apArcs) pArc->m_iEndEntityBone = 9; // where they ended before
            pAttack->RandomiseArcs();
            for (VnDefSfxLightningNode* pArc : apArcs) {
                ASSERT_GE(pArc->m_iEndEntityBone, c.iLowest);
                ASSERT_LE(pArc->m_iEndEntityBone, c.iHighest);
                abSeen[pArc->m_iEndEntityBone == c.iHighest ? 1 : 0] = true;
            }
        }
        // Both ends of a range of two come up in 32 draws.
        EXPECT_TRUE(abSeen[0] || c.iLowest == c.iHighest);
        EXPECT_TRUE(abSeen[1]);
    }
}

TEST_F(GuardRoom, AMetramatInWaitMatchesItsWalkToHowFastItIsCarried)
{
    m_pRoom->Frames(2);
    m_pSentry->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    EXPECT_EQ(ACTION_CUSTOM_2, m_pSentry->m_ActionMachine.TopId());
    EXPECT_EQ(0u, m_pSentry->GetAnimMotion());
    // Carried along -Z at 4.4347825 m/s (its walk's own speed): 0.1478 m a frame.
    VnSgTransformNode* pBody = m_pSentry->GetEntityTransform();
    for (int i = 0; i < 5; ++i) {
        VnMatrix44* pLocal = pBody->GetLocalMatrixForEdit();
        pLocal->vTran.z -= 4.4347825f / 30.0f;
        pBody->MarkTransformTreeChanged(pBody, nullptr);
        m_pRoom->Frame();
    }
    EXPECT_FLOAT_EQ(1.0f, m_pSentry->Movement().GetAnimDepth());
    m_pRoom->Frames(3); // at rest
    EXPECT_FLOAT_EQ(0.0f, m_pSentry->Movement().GetAnimDepth());
    m_pSentry->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
    EXPECT_EQ(1u, m_pSentry->GetAnimMotion());
    EXPECT_EQ(ACTION_CUSTOM_0, m_pSentry->m_ActionMachine.TopId());
}

TEST_F(GuardRoom, AnAlarmedMetraslaveCalmsToAmberThenToGreenThreeSecondsLater)
{
    // Red with no one in its danger cone: amber at its next update, green 3 s
    // (96 frames of 1/32 s) after that.
    auto* pSlave = VnNodeAs<Corvane_SgMetraslaveActorNode>(m_pRoom->Find("Slave:0"));
    ASSERT_NE(nullptr, pSlave);
    m_pRoom->Room().m_frames.m_fDelta = 1.0f / 32.0f;
    m_pRoom->Frames(2);
    ASSERT_EQ(BEHAVIOUR_GUARD, pSlave->m_BehaviourMachine.TopId());
    pSlave->AI().SetAlertLevel(ACTOR_ALERT_RED);
    m_pRoom->Frame();
    EXPECT_EQ(ACTOR_ALERT_AMBER, pSlave->AI().AlertLevel());
    int iFrames = 0;
    while (pSlave->AI().AlertLevel() == ACTOR_ALERT_AMBER && iFrames < 200) {
        m_pRoom->Frame();
        ++iFrames;
    }
    EXPECT_EQ(96, iFrames);
    EXPECT_EQ(ACTOR_ALERT_GREEN, pSlave->AI().AlertLevel());
}

TEST_F(GuardRoom, AFollowingMetraslaveSetsOffOnlyOnceItsLeaderIsBeyondTheFollowDistance)
{
    // Following the hero with a follow distance of 4 m, the Metraslave at
    // (20, 8) plans a path to the hero only past 4 m: 3 m and exactly 4 m
    // (9 and 16 against 16 squared) keep it standing, 5 m (25) sends it off.
    auto* pSlave = VnNodeAs<Corvane_SgMetraslaveActorNode>(m_pRoom->Find("Slave:0"));
    ASSERT_NE(nullptr, pSlave);
    m_pRoom->Frames(2);
    pSlave->AI().SetStealthArea(0);
    pSlave->AI().SetFollowDistances(4.0f, 4.0f, 4.0f);
    ASSERT_EQ(4.0f, pSlave->AI().GetFollowDistance());
    pSlave->AI().SetTarget(m_pHero->GetTransform());
    pSlave->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    const VnActorPath& path = pSlave->m_Foe.m_Path;
    for (const auto& [fAhead, bPath] : {std::pair{3.0f, false}, std::pair{4.0f, false}, std::pair{5.0f, true}}) {
        VnTestGuardRoom::Place(m_pHero, 20.0f, 8.0f + fAhead);
        m_pRoom->Frames(2);
        ASSERT_EQ(BEHAVIOUR_FOLLOW, pSlave->m_BehaviourMachine.TopId()) << fAhead;
        EXPECT_EQ(bPath, path.HasPath()) << fAhead;
        if (bPath && path.HasPath()) {
            EXPECT_EQ(20.0f, path.m_aPoints.back().x);
            EXPECT_EQ(13.0f, path.m_aPoints.back().z);
        }
    }
    // Following, it is never calm: red while its warning sensors hold someone, amber with nobody in them.
    for (const bool bSeen : {true, false}) {
        for (VnActorSensor& sensor : pSlave->Perception().Sensors()) sensor.m_detected.Release();
        if (bSeen) pSlave->Perception().Sensors()[4].m_detected = m_pHero;
        pSlave->m_BehaviourMachine.GetTop()->Update();
        EXPECT_EQ(bSeen ? ACTOR_ALERT_RED : ACTOR_ALERT_AMBER, pSlave->AI().AlertLevel()) << bSeen;
    }
    // A full danger sensor holding the hero it follows leaves it following; holding anyone else, it attacks.
    VnActorSensor& danger = pSlave->Perception().Sensors()[1];
    ASSERT_NE(nullptr, danger.m_pDef);
    danger.m_fLevel = danger.m_pDef->m_fWarmUp;
    for (VnSgActorNode* pSeen : {static_cast<VnSgActorNode*>(m_pHero), static_cast<VnSgActorNode*>(m_pGuard)}) {
        danger.m_detected = pSeen;
        pSlave->m_BehaviourMachine.GetTop()->Update();
        EXPECT_EQ(pSeen == m_pHero ? BEHAVIOUR_FOLLOW : BEHAVIOUR_ATTACK, pSlave->m_BehaviourMachine.TopId());
    }
}

// The Metraslave's patrol and pursuit (its rig has no states: each animation stands in for half a second, running
// from the start): on patrol it takes the spline its script gave it, sets off walking and then steers along its way;
// a stop ends its walk and lasts "Patrol_Pause_Time" (1 s here, 32 frames of 1/32 s) before the look-around is over.
// Pursuing, it walks from the start, steers, stops to search, and once the search runs goes back to its patrol; a
// way on while it searches sets it walking again.
TEST_F(GuardRoom, AMetraslavePatrolsWithStopsOfItsPauseTimeAndPursuesUntilItsSearch)
{
    auto* pSlave = VnNodeAs<Corvane_SgMetraslaveActorNode>(m_pRoom->Find("Slave:0"));
    ASSERT_NE(nullptr, pSlave);
    m_pRoom->Room().m_frames.m_fDelta = 1.0f / 32.0f;
    m_pRoom->Frames(2);
    VnFoeController& foe = pSlave->m_Foe;
    pSlave->AI().SetSpline(m_pRoom->Find("GuardPatrol:0"));
    foe.Patrol_Pause_Time = 1.0f;
    pSlave->m_BehaviourMachine.Switch(BEHAVIOUR_PATROL, ACTOR_SWITCH_REPLACE);
    auto* pPatrol = static_cast<MetraslaveActorBehaviour_PATROL*>(pSlave->m_BehaviourMachine.GetTop());
    ASSERT_EQ(BEHAVIOUR_PATROL, pPatrol->GetId());
    EXPECT_EQ(m_pRoom->Find("GuardPatrol:0"), foe.m_pPatrolSpline);
    EXPECT_EQ(ACTION_CUSTOM_0, pSlave->m_ActionMachine.TopId());
    const VnVector4 east(1.0f, 0.0f, 0.0f, 0.0f), south(0.0f, 0.0f, -1.0f, 0.0f);
    pSlave->Movement().SetMoveDirection(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    pPatrol->PatrolMove(east); // sets off: the walk starts, no steering yet
    EXPECT_EQ(1u, pPatrol->m_uiWalking);
    EXPECT_EQ(0.0f, pSlave->Movement().GetMoveDirection().x);
    pPatrol->PatrolMove(east);
    EXPECT_EQ(1.0f, pSlave->Movement().GetMoveDirection().x);
    pPatrol->m_uiLookAround = 1;
    pPatrol->PatrolPause(); // the walk ends
    EXPECT_EQ(0u, pPatrol->m_uiWalking);
    for (int i = 1; i <= 32; ++i) {
        pPatrol->PatrolPause();
        EXPECT_EQ(i < 32 ? 1u : 0u, pPatrol->m_uiLookAround) << i;
    }
    pPatrol->PatrolMove(south);
    EXPECT_EQ(1u, pPatrol->m_uiWalking);

    pSlave->m_BehaviourMachine.Switch(BEHAVIOUR_PURSUE, ACTOR_SWITCH_REPLACE);
    auto* pPursue = static_cast<MetraslaveActorBehaviour_PURSUE*>(pSlave->m_BehaviourMachine.GetTop());
    ASSERT_EQ(BEHAVIOUR_PURSUE, pPursue->GetId());
    EXPECT_EQ(1u, pPursue->m_uiWalking);
    pPursue->PursueMove(south);
    EXPECT_EQ(-1.0f, pSlave->Movement().GetMoveDirection().z);
    pPursue->PursueStop(); // stops to search
    EXPECT_EQ(0u, pPursue->m_uiWalking);
    EXPECT_EQ(BEHAVIOUR_PURSUE, pSlave->m_BehaviourMachine.TopId());
    pPursue->PursueMove(east); // a way on: walking again
    EXPECT_EQ(1u, pPursue->m_uiWalking);
    EXPECT_EQ(1.0f, pSlave->Movement().GetMoveDirection().x);
    pPursue->PursueStop();
    pPursue->PursueStop(); // the search runs: back to the patrol
    EXPECT_EQ(BEHAVIOUR_PATROL, pSlave->m_BehaviourMachine.TopId());
    // On patrol, a full sight warning stands it still (it has no alerted stop of its own) for the pursuit delay
    // (3 s without a game manager), amber.
    pPatrol = static_cast<MetraslaveActorBehaviour_PATROL*>(pSlave->m_BehaviourMachine.GetTop());
    VnActorSensor& warning = pSlave->Perception().Sensors()[0];
    ASSERT_NE(nullptr, warning.m_pDef);
    warning.m_detected = m_pHero;
    warning.m_fLevel = warning.m_pDef->m_fWarmUp;
    pSlave->Movement().SetTargetSpeed(1.0f);
    pPatrol->Update();
    EXPECT_EQ(0.0f, pSlave->Movement().GetTargetSpeed());
    EXPECT_EQ(3.0f, pPatrol->m_fAlertPause);
    EXPECT_EQ(ACTOR_ALERT_AMBER, pSlave->AI().AlertLevel());
}

// A Metraman that attacks is red, whatever its level was: an attack called from a calm guard or an amber patrol.
TEST_F(GuardRoom, AnAttackingMetramanIsRedWhateverItsLevelBefore)
{
    m_pRoom->Frames(2);
    for (const uint32_t uiBefore : {ACTOR_ALERT_GREEN, ACTOR_ALERT_AMBER}) {
        m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_PATROL, ACTOR_SWITCH_REPLACE);
        m_pGuard->AI().SetAlertLevel(uiBefore);
        m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_ATTACK, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(BEHAVIOUR_ATTACK, m_pGuard->m_BehaviourMachine.TopId());
        EXPECT_EQ(ACTOR_ALERT_RED, m_pGuard->AI().AlertLevel()) << uiBefore;
    }
}
