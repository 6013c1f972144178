// The Kroval room of Data/Prototype/Enemies: the Kroval bound to its sounds,
// beams and laser; its guard sweep and the look-around of its patrol at
// times worked out by hand; the sounds of its dome; standing still and
// facing its aim; the attack on a climbing player with its one shot; its
// panel colours; and the speech lights of Kroval rigs made here.
// The kroval's speech has a file of its own.
#include "tests/game/enemies/kroval_fixture.h"

TEST_F(KrovalRoom, TheKrovalIsBoundToItsSoundsBeamsAndLaser)
{
    VnFoeController& foe = m_pKroval->m_Foe;
    EXPECT_EQ(&foe, m_pKroval->GetFoeController());
    EXPECT_EQ(1u, foe.GetShotCount());
    EXPECT_EQ(m_pRoom->Find("KrovalMuzzle:0"), foe.GetShot(0).GetMuzzle());
    EXPECT_EQ(m_pRoom->Find("KrovalBeam:0"), foe.m_Sweep.m_beam1.Get());
    const char* const apcSounds[Corvane_SgKrovalActorNode::SOUND_COUNT] = {
        "Kroval_Audio_Move_Start:0",       "Kroval_Audio_Move_Loop:0",       "Kroval_Audio_Move_Stop:0",
        "Kroval_Audio_Dome_Move_Start:0",  "Kroval_Audio_Dome_Move_Loop:0",  "Kroval_Audio_Dome_Move_Stop:0",
        "Kroval_Audio_Torso_Move_Start:0", "Kroval_Audio_Torso_Move_Loop:0", "Kroval_Audio_Torso_Move_Stop:0"};
    for (int i = 0; i < Corvane_SgKrovalActorNode::SOUND_COUNT; ++i)
        EXPECT_EQ(m_pRoom->Find(apcSounds[i]), m_pKroval->m_aSounds[i].Get()) << apcSounds[i];
    // The room's values, its rig without a gun channel, the definition's camera fade.
    EXPECT_EQ(0u, foe.Guard_Pause);
    EXPECT_FLOAT_EQ(70.0f, foe.Patrol_Pause_Angle);
    EXPECT_EQ(-1, m_pKroval->m_iExterminatorChannel);
    EXPECT_EQ(0u, m_pKroval->GetTurnOnSpot());
    auto* pDef = m_pKroval->GetKrovalDefinition();
    ASSERT_NE(nullptr, pDef);
    EXPECT_FLOAT_EQ(0.6f, pDef->CameraFadeOutRadiusInner);
    EXPECT_FLOAT_EQ(0.85f, pDef->CameraFadeOutRadiusOutter);
    EXPECT_TRUE(m_pKroval->IsKroval());
    FramesUntil(BEHAVIOUR_GUARD);
    // Fades never reach its entity.
    m_pKroval->SetEntityAlpha(0.25f);
    EXPECT_EQ(1.0f, m_pKroval->GetEntity()->m_Colours.ColourMul.w);
}

TEST_F(KrovalRoom, TheGuardSweepsTheDomeAcrossItsAngleAndTheTorsoAtHalf)
{
    // "Guard_Angle" 30 without pauses, the head at 0 sweeping toward negative
    // angles: the first sweep ends at -15 after "Guard_Time" 5 s (160 frames),
    // below -10 the side changes and the next sweep ends at +15, 30 degrees
    // across in another 5 s. The torso follows at half the angle.
    ExactFrames();
    FramesUntil(BEHAVIOUR_GUARD);
    // Silenced as a level's reset does (the file leaves them on).
    for (VnNodeRef& sound : m_pKroval->m_aSounds) sound->StopTrigger();
    VnFoeController& foe = m_pKroval->m_Foe;
    for (int i = 0; i < 3 && foe.m_Head.m_fTarget == 0.0f; ++i) m_pRoom->Frame();
    EXPECT_FLOAT_EQ(-15.0f, foe.m_Head.m_fTarget);
    EXPECT_FLOAT_EQ(-7.5f, foe.m_Torso.m_fTarget);
    EXPECT_FLOAT_EQ(5.0f, foe.m_Head.m_fDuration);
    int iFrames = 0;
    while (foe.m_Head.m_fTarget == -15.0f && iFrames < 400) {
        m_pRoom->Frame();
        ++iFrames;
        // Half way the dome turns about 4.7 degrees a second: its start and loop sound, its stop does not.
        if (iFrames == 80) {
            EXPECT_TRUE(On("Kroval_Audio_Dome_Move_Start:0"));
            EXPECT_TRUE(On("Kroval_Audio_Dome_Move_Loop:0"));
            EXPECT_FALSE(On("Kroval_Audio_Dome_Move_Stop:0"));
            EXPECT_FALSE(On("Kroval_Audio_Move_Loop:0"));
        }
    }
    // The sweep's first step came in the frame that set it: its 160th ends it
    // 159 frames on, and the next frame's guard starts the next sweep.
    EXPECT_EQ(160, iFrames);
    EXPECT_FLOAT_EQ(15.0f, foe.m_Head.m_fTarget);
    EXPECT_FLOAT_EQ(7.5f, foe.m_Torso.m_fTarget);
    EXPECT_FLOAT_EQ(-15.0f, foe.m_Head.m_fStart);
    EXPECT_EQ(ACTOR_ALERT_GREEN, m_pKroval->AI().AlertLevel());
    EXPECT_EQ(0u, foe.m_uiShotsFired);
}

TEST_F(KrovalRoom, ThePatrolLooksAroundAtAStopInItsPauseTime)
{
    // Without a patrol spline the patrol only looks around. "Patrol_Pause_Angle"
    // 70 and "Patrol_Pause_Time" 4: +35 degrees in 1 s, -35 in 2 s, 0 in 1 s,
    // each turn starting the frame after the last ended (the first on frame
    // f, the one that started the look): +35 after f + 31, -35 after f + 95,
    // 0 after f + 127. With 360 the dome makes one full turn in the 4 s.
    ExactFrames();
    for (float fAngle : {70.0f, 360.0f}) {
        SCOPED_TRACE(fAngle);
        FramesUntil(BEHAVIOUR_GUARD);
        m_pKroval->m_Foe.Patrol_Pause_Angle = fAngle;
        m_pKroval->m_Foe.m_Head.Clear();
        m_pKroval->SwitchBehaviour(BEHAVIOUR_PATROL);
        ASSERT_EQ(BEHAVIOUR_PATROL, m_pKroval->m_BehaviourMachine.TopId());
        VnFoeRotator& head = m_pKroval->m_Foe.m_Head;
        m_pRoom->Frame();
        struct Mark
        {
            int iAfter;
            float fHead;
        };
        const std::vector<Mark> marks = fAngle < 360.0f ? std::vector<Mark>{{31, 35.0f}, {95, -35.0f}, {127, 0.0f}}
                                                        : std::vector<Mark>{{63, 180.0f}, {127, 0.0f}};
        int iFrame = 0;
        for (const Mark& m : marks) {
            while (iFrame < m.iAfter) {
                m_pRoom->Frame();
                ++iFrame;
                EXPECT_EQ(0.0f, m_pKroval->Movement().GetTargetSpeed());
            }
            EXPECT_NEAR(m.fHead, std::fabs(head.m_fCurrent) == 180.0f ? 180.0f : head.m_fCurrent, 1e-4f) << m.iAfter;
        }
        EXPECT_TRUE(head.IsFinished());
        m_pKroval->SwitchBehaviour(BEHAVIOUR_GUARD);
    }
}

// Along its patrol path the Kroval glides at 2 m/s, level, facing where it goes (the guard's walk to its post is
// 1.5 m/s).
TEST_F(KrovalRoom, ThePatrolGlidesAtTwoMetresASecondFacingItsWay)
{
    FramesUntil(BEHAVIOUR_GUARD);
    m_pKroval->SwitchBehaviour(BEHAVIOUR_PATROL);
    ASSERT_EQ(BEHAVIOUR_PATROL, m_pKroval->m_BehaviourMachine.TopId());
    auto* pPatrol = static_cast<KrovalActorBehaviour_PATROL*>(m_pKroval->m_BehaviourMachine.GetTop());
    pPatrol->PatrolMove(VnVector4(3.0f, 1.0f, 4.0f, 0.0f));
    EXPECT_EQ(2.0f, m_pKroval->Movement().GetTargetSpeed());
    EXPECT_NEAR(0.6f, m_pKroval->Movement().GetFacing().x, 1e-6f);
    EXPECT_EQ(0.0f, m_pKroval->Movement().GetFacing().y);
    EXPECT_NEAR(0.8f, m_pKroval->Movement().GetFacing().z, 1e-6f);
}

// A look-around left half-way (the patrol left and entered again) starts again from its first step.
TEST_F(KrovalRoom, APatrolEnteredAgainStartsItsLookAroundFromTheFirstStep)
{
    FramesUntil(BEHAVIOUR_GUARD);
    m_pKroval->SwitchBehaviour(BEHAVIOUR_PATROL);
    auto* pPatrol = static_cast<KrovalActorBehaviour_PATROL*>(m_pKroval->m_BehaviourMachine.GetTop());
    pPatrol->m_uiLookStep = 2;
    m_pKroval->SwitchBehaviour(BEHAVIOUR_GUARD);
    m_pKroval->SwitchBehaviour(BEHAVIOUR_PATROL);
    ASSERT_EQ(BEHAVIOUR_PATROL, m_pKroval->m_BehaviourMachine.TopId());
    pPatrol = static_cast<KrovalActorBehaviour_PATROL*>(m_pKroval->m_BehaviourMachine.GetTop());
    EXPECT_EQ(0u, pPatrol->m_uiLookStep);
}

// Guarding with a path still to walk (to its post), the Kroval moves along it at 1.5 m/s.
TEST_F(KrovalRoom, OnItsWayToItsPostTheGuardWalksAtOneAndAHalfMetresASecond)
{
    FramesUntil(BEHAVIOUR_GUARD);
    const VnVector4 at = m_pKroval->GetEntityWorldMatrix().vTran;
    ASSERT_EQ(1, m_pKroval->PlanPathTo(m_pKroval->m_Foe.m_Path, VnVector4(at.x, 0.0f, at.z + 6.0f, 0.0f)));
    m_pRoom->Frame();
    ASSERT_EQ(BEHAVIOUR_GUARD, m_pKroval->m_BehaviourMachine.TopId());
    EXPECT_EQ(1.5f, m_pKroval->Movement().GetTargetSpeed());
}

TEST_F(KrovalRoom, TheDomeSoundsFollowItsTurningRate)
{
    // Set by hand before each frame (1/30 s), while the Kroval waits and its
    // dome holds still: more than 1 degree a second counts as turning.
    FramesUntil(BEHAVIOUR_GUARD);
    m_pKroval->SwitchBehaviour(BEHAVIOUR_WAIT);
    m_pRoom->Frames(2);
    struct Case
    {
        const char* pcName;
        float fPrevious, fCurrent;
        bool bSounding;
    };
    const Case cases[] = {
        {"wrapped from +179 to -179: a 358 degree step", 179.0f, -179.0f, true},
        {"exactly 360: none", 0.0f, 360.0f, false},
        {"0.04 degrees a frame is 1.2 a second", 0.0f, 0.04f, true},
        {"0.02 degrees a frame is 0.6 a second", 0.0f, 0.02f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        m_pKroval->m_Foe.m_Head.m_fPrevious = c.fPrevious;
        m_pKroval->m_Foe.m_Head.m_fCurrent = c.fCurrent;
        m_pRoom->Frame();
        EXPECT_EQ(c.bSounding ? 1u : 0u, m_pKroval->m_uiDomeSounding);
        EXPECT_EQ(c.bSounding, On("Kroval_Audio_Dome_Move_Loop:0"));
        EXPECT_EQ(!c.bSounding, On("Kroval_Audio_Dome_Move_Stop:0"));
    }
}

TEST_F(KrovalRoom, StandingStillItFacesItsAimNode)
{
    // An aim node 8 m behind it (+Z). Moved 0.005 m/s between the buffers
    // (squared 0.000025) it counts as standing and turns to face it; at
    // 0.02 m/s (squared 0.0004) it is moving and keeps its facing. Its guard
    // (without a patrol spline) leaves the facing alone.
    FramesUntil(BEHAVIOUR_GUARD);
    VnTNodeRef<VnSgTransformNode> aim(new VnSgTransformNode());
    aim->GetLocalMatrixForEdit()->SetTranslation(12.0f, 3.0f, 20.0f);
    aim->UpdateWorldMatrix();
    aim->SyncWorldMatrixBuffers();
    m_pKroval->AI().SetAim(aim.Get());
    for (float fSpeed : {0.02f, 0.005f}) {
        SCOPED_TRACE(fSpeed);
        // Placed, then one frame's step on: the next frame's update sees it between the buffers.
        VnTestGuardRoom::Place(m_pKroval, 12.0f, 12.0f);
        m_pRoom->Frame();
        VnSgTransformNode* pEntity = m_pKroval->GetEntityTransform();
        pEntity->GetLocalMatrixForEdit()->SetTranslation(12.0f, 0.0f, 12.0f + fSpeed / 30.0f);
        pEntity->MarkTransformTreeChanged(pEntity, nullptr);
        m_pRoom->Frame();
        EXPECT_EQ(fSpeed > 0.01f, m_pKroval->IsMoving());
        m_pKroval->Movement().SetFacing(VnVector4(0.0f, 0.0f, -1.0f, 0.0f));
        m_pRoom->Frame();
        if (fSpeed > 0.01f) {
            EXPECT_FLOAT_EQ(-1.0f, m_pKroval->Movement().GetFacing().z);
        } else {
            EXPECT_NEAR(0.0f, m_pKroval->Movement().GetFacing().x, 1e-6f);
            EXPECT_NEAR(1.0f, m_pKroval->Movement().GetFacing().z, 1e-6f);
            EXPECT_EQ(0.0f, m_pKroval->Movement().GetFacing().y);
        }
    }
    m_pKroval->AI().ClearAim();
}

TEST_F(KrovalRoom, AnAlertedKrovalAttacksAClimbingPlayerAndFiresOnceAQuarterSecondIn)
{
    ExactFrames();
    FramesUntil(BEHAVIOUR_GUARD);
    m_pKroval->SwitchBehaviour(BEHAVIOUR_WAIT);
    m_pRoom->Frame();
    // The player: an actor held in its climb, placed by a transform 3 m ahead of the Kroval.
    VnTNodeRef<VnSgTransformNode> place(new VnSgTransformNode());
    place->GetLocalMatrixForEdit()->SetTranslation(12.0f, 0.0f, 9.0f);
    place->UpdateWorldMatrix();
    place->SyncWorldMatrixBuffers();
    VnTNodeRef<VnSgActorNode> player(new VnSgActorNode());
    place->AddChild(player.Get());
    player->m_ActionMachine.Init(player.Get(), ACTION_COUNT);
    player->m_ActionMachine.RegisterPrototype(new HeldClimb());
    player->m_ActionMachine.Switch(ACTION_CLIMB_1M, ACTOR_SWITCH_REPLACE);
    ASSERT_EQ(ACTION_CLIMB_1M, player->m_ActionMachine.TopId());
    VnTestActorServices& services = m_pRoom->Room().m_services;
    services.SetPlayerActor(player.Get());
    // Green: nothing happens.
    m_pRoom->Frame();
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pKroval->m_BehaviourMachine.TopId());
    // Amber: the frame switches to ATTACK; the attack's timer of 0.25 s runs
    // out in its eighth frame of 1/32 s, a frame time of 0 counts for nothing.
    m_pKroval->AI().SetAlertLevelQuietly(ACTOR_ALERT_AMBER);
    m_pRoom->Frame();
    ASSERT_EQ(BEHAVIOUR_ATTACK, m_pKroval->m_BehaviourMachine.TopId());
    EXPECT_EQ(ACTOR_ALERT_RED, m_pKroval->AI().AlertLevel());
    EXPECT_EQ(place.Get(), m_pKroval->AI().Aim());
    EXPECT_EQ(place.Get(), m_pKroval->AI().Focus());
    m_pRoom->Room().m_frames.m_fDelta = 0.0f;
    m_pRoom->Frames(20);
    EXPECT_EQ(0u, m_pKroval->m_Foe.m_uiShotsFired);
    ExactFrames();
    m_pRoom->Frames(7);
    EXPECT_EQ(0u, m_pKroval->m_Foe.m_uiShotsFired);
    m_pRoom->Frame();
    EXPECT_EQ(1u, m_pKroval->m_Foe.m_uiShotsFired);
    m_pRoom->Frames(64);
    EXPECT_EQ(1u, m_pKroval->m_Foe.m_uiShotsFired);
    EXPECT_EQ(BEHAVIOUR_ATTACK, m_pKroval->m_BehaviourMachine.TopId());
    services.SetPlayerActor(nullptr);
    m_pKroval->SwitchBehaviour(BEHAVIOUR_WAIT);
    m_pKroval->AI().ClearAim();
    m_pKroval->AI().ClearFocus();
    player->Unlink(0, 0);
}

TEST_F(KrovalRoom, RandomFireSweepsTheTorsoWithOneShotASweepUntilAReset)
{
    ExactFrames();
    FramesUntil(BEHAVIOUR_GUARD);
    m_pKroval->EnableRandomFire();
    EXPECT_EQ(1u, m_pKroval->Random_Fire);
    VnFoeController& foe = m_pKroval->m_Foe;
    // Torso sweeps last 2.5 to 7.5 s ("Guard_Time" 5): 20 s hold 3 to 9 of them.
    uint32_t uiSweeps = 0;
    float fLastTarget = foe.m_Torso.m_fTarget, fLastStart = foe.m_Torso.m_fStart;
    for (int i = 0; i < 640; ++i) {
        m_pRoom->Frame();
        if (foe.m_Torso.m_fTarget != fLastTarget || foe.m_Torso.m_fStart != fLastStart) {
            ++uiSweeps;
            fLastTarget = foe.m_Torso.m_fTarget;
            fLastStart = foe.m_Torso.m_fStart;
            // Its own sweep: not half of the dome's.
            EXPECT_GE(foe.m_Torso.m_fDuration, 2.5f);
            EXPECT_LE(foe.m_Torso.m_fDuration, 7.5f);
        }
    }
    EXPECT_GE(uiSweeps, 3u);
    EXPECT_LE(uiSweeps, 9u);
    EXPECT_EQ(uiSweeps, foe.m_uiShotsFired);
    m_pKroval->Reset();
    EXPECT_EQ(0u, m_pKroval->Random_Fire);
}

// Each random-fire sweep of the torso takes a time drawn evenly from half to one and a half "Guard_Time" (5 s): 2.5 to
// 7.5 s. Forty sweeps, each started by ending the last at once: the draws reach both ends of the span.
TEST_F(KrovalRoom, RandomFireSweepsTakeHalfToOneAndAHalfGuardTimes)
{
    ExactFrames();
    FramesUntil(BEHAVIOUR_GUARD);
    m_pKroval->EnableRandomFire();
    VnFoeController& foe = m_pKroval->m_Foe;
    VnRandom::GetInstance().Seed(5u);
    VnTestSpread sweeps;
    for (int i = 0; i < 40; ++i) {
        foe.m_Torso.m_fElapsed = foe.m_Torso.m_fDuration; // the last sweep ends
        m_pRoom->Frame();
        const float f = foe.m_Torso.m_fDuration;
        ASSERT_LE(foe.m_Torso.m_fElapsed, 1.0f / 32.0f) << i; // a new sweep began this frame
        EXPECT_GE(f, 2.5f) << i;
        EXPECT_LE(f, 7.5f) << i;
        sweeps.Add(f);
    }
    EXPECT_LT(sweeps.m_fLowest, 3.0f);
    EXPECT_GT(sweeps.m_fHighest, 7.0f);
}

// A pursuit that has lost its target at the Kroval's own feet searches: the dome looks first a quarter turn to the
// side the target was heading (one unit along the locator's own Z), the torso turns toward that point. Heading to the
// Kroval's right the first look is +90, to its left -90.
TEST_F(KrovalRoom, ALostPursuitLooksFirstToTheSideItsTargetWasHeading)
{
    ExactFrames();
    FramesUntil(BEHAVIOUR_GUARD);
    VnTestGuardRoom::Place(m_pHero, 200.0f, 200.0f); // far out of sight, but in a stealth area: not given up
    m_pHero->AI().SetStealthArea(1);
    VnFoeController& foe = m_pKroval->m_Foe;
    for (float fSide : {1.0f, -1.0f}) {
        const VnMatrix44 k = m_pKroval->GetEntityWorldMatrix();
        VnTNodeRef<VnSgTransformNode> spot(new VnSgTransformNode());
        for (uint32_t b = 0; b < 2; ++b) {
            VnMatrix44& m = spot->GetWorldMatrixForWrite(b);
            m = VnMatrix44::MakeIdentity();
            m.vRowZ = VnVector4(k.vRowX.x * fSide, 0.0f, k.vRowX.z * fSide, 0.0f);
            m.vRowX = VnVector4(k.vRowZ.x * -fSide, 0.0f, k.vRowZ.z * -fSide, 0.0f);
            m.vTran = k.vTran;
        }
        foe.PlaceTargetLocator(spot.Get());
        m_pKroval->m_BehaviourMachine.Switch(BEHAVIOUR_PURSUE, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(BEHAVIOUR_PURSUE, m_pKroval->m_BehaviourMachine.TopId()) << fSide;
        float fFirstLook = 0.0f;
        for (int i = 0; i < 64 && fFirstLook == 0.0f; ++i) {
            m_pRoom->Frame();
            if (std::fabs(foe.m_Head.m_fTarget) == 90.0f) fFirstLook = foe.m_Head.m_fTarget;
        }
        EXPECT_EQ(90.0f * fSide, fFirstLook) << fSide;
        EXPECT_NEAR(90.0f * fSide, foe.m_Torso.m_fTarget, 0.5f) << fSide;
        // Then the dome looks to the other side and back to the front, a second each, and the patrol takes over:
        // three seconds of turns (96 frames) from the first look.
        // With the last look to the front the body turns back to the front too.
        std::vector<float> looks{fFirstLook};
        int iFrames = 0;
        while (m_pKroval->m_BehaviourMachine.TopId() == BEHAVIOUR_PURSUE && iFrames < 200) {
            m_pRoom->Frame();
            ++iFrames;
            if (foe.m_Head.m_fTarget != looks.back()) {
                looks.push_back(foe.m_Head.m_fTarget);
                if (looks.size() == 3) {
                    EXPECT_EQ(0.0f, foe.m_Torso.m_fTarget) << fSide;
                    EXPECT_EQ(1.0f, foe.m_Torso.m_fDuration) << fSide;
                }
            }
            if (!foe.m_Head.IsFinished()) {
                EXPECT_EQ(1.0f, foe.m_Head.m_fDuration) << fSide << " " << iFrames;
            }
        }
        EXPECT_EQ((std::vector<float>{90.0f * fSide, -90.0f * fSide, 0.0f}), looks) << fSide;
        EXPECT_EQ(BEHAVIOUR_PATROL, m_pKroval->m_BehaviourMachine.TopId()) << fSide;
        EXPECT_GE(iFrames, 96) << fSide;
        EXPECT_LE(iFrames, 100) << fSide;
        m_pKroval->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
        m_pRoom->Frame();
    }
}

TEST_F(KrovalRoom, ThePanelColoursComeFromTheKrovalsOwnMaterialList)
{
    // The entity's own materials: a body panel, chrome, and a part panel named in capitals.
    VnSgEntityNode* pEntity = m_pKroval->GetEntity();
    ASSERT_NE(nullptr, pEntity);
    ASSERT_EQ(1u, m_pKroval->Visibility().GetEntityCount());
    std::vector<VnTNodeRef<VnDefMaterialNode>> own;
    auto* pSet = new VnMaterialInstanceSet();
    for (const char* pcName : {"Kroval_Body01", "Chrome", "KROVAL_PART_trim"}) {
        own.emplace_back(new VnDefMaterialNode());
        own.back()->SetName(pcName);
        pSet->FindOrAdd(own.back().Get());
    }
    for (VnMaterialInstanceSet* p : pEntity->m_MaterialSets) delete p;
    pEntity->m_MaterialSets.assign(1, pSet);
    pEntity->m_MaterialSelector.assign(3, 0);
    Corvane_DefKrovalActorNode* pDef = m_pKroval->GetKrovalDefinition();
    // With none of the eight colour materials known the lookup finds nothing, and tries again at the next reset.
    m_pKroval->KrovalColour = 2;
    pDef->Reset();
    m_pKroval->Reset();
    EXPECT_EQ(0u, pDef->m_uiLoaded);
    EXPECT_EQ(1u, pEntity->GetMaterialInstanceSetCount());
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    ASSERT_NE(nullptr, pMaterials);
    std::vector<VnNodeRef> colours;
    for (const char* pcName : {"VnMaterial_Uid_Kroval_Body_Blue", "VnMaterial_Uid_Kroval_Part_Blue"}) {
        colours.emplace_back(pMaterials->CreateNodeOfClass(VN_CLASSID("VMDN"), 1));
        ASSERT_TRUE(colours.back());
        colours.back()->SetName(pcName);
    }
    // Blue: the body and part panels from the Kroval's list (index 1), the chrome its own.
    m_pKroval->Reset();
    EXPECT_EQ(1u, pDef->m_uiLoaded);
    ASSERT_EQ(2u, pEntity->GetMaterialInstanceSetCount());
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 1}), pEntity->m_MaterialSelector);
    EXPECT_EQ(colours[0].Get(), pEntity->GetMaterialInstance(0)->m_Material.Get());
    EXPECT_EQ(own[1].Get(), pEntity->GetMaterialInstance(1)->m_Material.Get());
    EXPECT_EQ(colours[1].Get(), pEntity->GetMaterialInstance(2)->m_Material.Get());
    // Red again: every material the entity's own, the Kroval's list emptied and kept.
    m_pKroval->KrovalColour = 0;
    m_pKroval->Reset();
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0}), pEntity->m_MaterialSelector);
    ASSERT_EQ(2u, pEntity->GetMaterialInstanceSetCount());
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(nullptr, pEntity->GetMaterialInstanceSet(1)->Get(k)->m_Material.Get());
    EXPECT_EQ(own[0].Get(), pEntity->GetMaterialInstance(0)->m_Material.Get());
    // A colour from a damaged file (4 or 7, of 0 to 3) is drawn Red.
    for (uint32_t uiDamaged : {4u, 7u}) {
        m_pKroval->KrovalColour = uiDamaged;
        m_pKroval->Reset();
        EXPECT_EQ(0u, m_pKroval->KrovalColour) << uiDamaged;
        EXPECT_EQ((std::vector<uint8_t>{0, 0, 0}), pEntity->m_MaterialSelector) << uiDamaged;
    }
    for (VnNodeRef& colour : colours) colour->Unlink(1, 1);
}

// ---------------------------------------------------------------------------
// The speech lights, on Kroval rigs made here.

TEST_F(KrovalRoom, AStoppedSweepTurnsBackOnlyWithinAThirdOfItsHalfAngleOfTheEnd)
{
    // "Guard_Angle" 30 without pauses: a sweep that stopped short goes on to
    // its end (+-15) unless it is within 5 degrees (a third of 15) of it,
    // where it turns to the other end. Toward -15: at -9 it goes on, at -11 it
    // turns; toward +15 likewise at +9 and +11.
    ExactFrames();
    FramesUntil(BEHAVIOUR_GUARD);
    VnFoeController& foe = m_pKroval->m_Foe;
    for (int i = 0; i < 3 && foe.m_Head.m_fTarget == 0.0f; ++i) m_pRoom->Frame();
    ASSERT_FLOAT_EQ(-15.0f, foe.m_Head.m_fTarget);
    const struct
    {
        float fStopped, fNext;
    } cases[] = {{-9.0f, -15.0f}, {-11.0f, 15.0f}, {9.0f, 15.0f}, {11.0f, -15.0f}};
    for (const auto& c : cases) {
        VnFoeRotator& head = foe.m_Head;
        head.m_fCurrent = head.m_fTarget = head.m_fStart = c.fStopped;
        head.m_fElapsed = head.m_fDuration = 0.0f;
        m_pRoom->Frame();
        EXPECT_FLOAT_EQ(c.fNext, head.m_fTarget) << c.fStopped;
        EXPECT_FLOAT_EQ(c.fStopped, head.m_fStart) << c.fStopped;
    }
}

TEST_F(KrovalRoom, AnAlertedGuardTurnsOverOneToTwoSecondsEachTime)
{
    // Alerted, with its sight warning held half raised (never full: it does
    // not fire), the Kroval turns its torso toward what it sensed over a time
    // drawn anew each time the last turn ends, anywhere from 1 s to 2 s. Over
    // a minute (30 or more turns) the draws reach both ends of that second.
    ExactFrames();
    FramesUntil(BEHAVIOUR_GUARD);
    auto* pGuard = static_cast<KrovalActorBehaviour_GUARD*>(m_pKroval->m_BehaviourMachine.GetTop());
    pGuard->m_uiPhase = 1;
    VnRandom::GetInstance().Seed(112u);
    std::vector<float> turns;
    for (int i = 0; i < 32 * 60; ++i) {
        m_pKroval->Perception().Sensors()[0].m_fLevel = 0.25f; // 50 % of its 0.5 s warm-up
        m_pRoom->Frame();
        ASSERT_EQ(BEHAVIOUR_GUARD, m_pKroval->m_BehaviourMachine.TopId()) << i;
        ASSERT_EQ(1u, pGuard->m_uiPhase) << i;
        if (turns.empty() || pGuard->m_fTurnTime != turns.back()) turns.push_back(pGuard->m_fTurnTime);
    }
    EXPECT_EQ(0u, m_pKroval->m_Foe.m_uiShotsFired);
    ASSERT_GE(turns.size(), 30u);
    float fMin = 2.0f, fMax = 1.0f;
    for (const float f : turns) {
        EXPECT_GE(f, 1.0f);
        EXPECT_LE(f, 2.0f);
        fMin = std::min(fMin, f);
        fMax = std::max(fMax, f);
    }
    EXPECT_LT(fMin, 1.1f) << turns.size();
    EXPECT_GT(fMax, 1.9f) << turns.size();
    // The head turns in half the torso's time.
    EXPECT_EQ(turns.back(), m_pKroval->m_Foe.m_Torso.m_fDuration);
    EXPECT_EQ(turns.back() * 0.5f, m_pKroval->m_Foe.m_Head.m_fDuration);
}

// A pursuing Kroval moving along its path glides at 2 m/s with dome and torso brought to the front over a second;
// one that sees someone (a warning sensor holds them) turns its torso to the locator over 2 to 4 s, the dome in half
// that, and each time the torso gets there fires once and turns again, 1 to 2 s, within 5 degrees of the locator;
// stopped, it does the same standing.
TEST_F(KrovalRoom, APursuingKrovalGlidesAtTwoMetresASecondAndTracksAndFiresAtWhatItSees)
{
    ExactFrames();
    FramesUntil(BEHAVIOUR_GUARD);
    VnTestGuardRoom::Place(m_pHero, 200.0f, 200.0f);
    m_pHero->AI().SetStealthArea(1);
    VnFoeController& foe = m_pKroval->m_Foe;
    m_pKroval->m_BehaviourMachine.Switch(BEHAVIOUR_PURSUE, ACTOR_SWITCH_REPLACE);
    auto* pPursue = static_cast<KrovalActorBehaviour_PURSUE*>(m_pKroval->m_BehaviourMachine.GetTop());
    ASSERT_EQ(BEHAVIOUR_PURSUE, pPursue->GetId());
    for (VnActorSensor& s : m_pKroval->Perception().Sensors()) s.m_detected.Release();
    foe.m_Head.SetTarget(40.0f, 0.0f);
    foe.m_Torso.SetTarget(-40.0f, 0.0f);
    pPursue->PursueMove(VnVector4(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(2.0f, m_pKroval->Movement().GetTargetSpeed());
    for (const VnFoeRotator* p : {&foe.m_Head, &foe.m_Torso}) {
        EXPECT_EQ(0.0f, p->m_fTarget);
        EXPECT_EQ(1.0f, p->m_fDuration);
    }
    // Something seen 90 degrees to its right (along its own X axis), the locator on it.
    const VnMatrix44 k = m_pKroval->GetEntityWorldMatrix();
    const VnVector4 seen = k.vTran + k.vRowX * 6.0f;
    VnTNodeRef<VnSgTransformNode> spot = VnTestPointNode(seen.x, seen.y, seen.z);
    foe.PlaceTargetLocator(spot.Get());
    ASSERT_NEAR(90.0f, m_pKroval->GetBearingTo(foe.GetTargetLocatorPosition()), 0.01f);
    m_pKroval->Perception().Sensors()[0].m_detected = m_pHero;
    VnRandom::GetInstance().Seed(7);
    float fMinFirst = 10.0f, fMaxFirst = 0.0f, fMinNext = 10.0f, fMaxNext = 0.0f, fMinAim = 180.0f, fMaxAim = 0.0f;
    for (int i = 0; i < 40; ++i) {
        const uint32_t uiFired = foe.m_uiShotsFired;
        pPursue->m_uiTracking = 0;
        if (i % 2)
            pPursue->PursueStop();
        else
            pPursue->PursueMove(VnVector4(1.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_EQ(i % 2 ? 0.0f : 2.0f, m_pKroval->Movement().GetTargetSpeed());
        EXPECT_EQ(1u, pPursue->m_uiTracking);
        EXPECT_EQ(uiFired, foe.m_uiShotsFired); // the first turn fires nothing
        EXPECT_NEAR(90.0f, foe.m_Torso.m_fTarget, 0.01f);
        EXPECT_NEAR(90.0f, foe.m_Head.m_fTarget, 0.01f);
        EXPECT_EQ(foe.m_Torso.m_fDuration * 0.5f, foe.m_Head.m_fDuration);
        fMinFirst = std::fmin(fMinFirst, foe.m_Torso.m_fDuration);
        fMaxFirst = std::fmax(fMaxFirst, foe.m_Torso.m_fDuration);
        // The torso there: one shot and the next turn.
        foe.m_Torso.m_fElapsed = foe.m_Torso.m_fDuration;
        foe.m_Head.m_fElapsed = 0.0f;
        for (uint32_t uiShot = 0; uiShot < foe.GetShotCount(); ++uiShot) foe.GetShot(uiShot).Stop();
        pPursue->PursueMove(VnVector4(1.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_EQ(uiFired + 1u, foe.m_uiShotsFired) << i;
        EXPECT_EQ(foe.m_Torso.m_fTarget, foe.m_Head.m_fTarget);
        EXPECT_EQ(foe.m_Torso.m_fDuration * 0.5f, foe.m_Head.m_fDuration);
        fMinNext = std::fmin(fMinNext, foe.m_Torso.m_fDuration);
        fMaxNext = std::fmax(fMaxNext, foe.m_Torso.m_fDuration);
        fMinAim = std::fmin(fMinAim, foe.m_Torso.m_fTarget);
        fMaxAim = std::fmax(fMaxAim, foe.m_Torso.m_fTarget);
    }
    // Forty draws each: within their ranges and reaching near both ends.
    EXPECT_GE(fMinFirst, 2.0f);
    EXPECT_LE(fMaxFirst, 4.0f);
    EXPECT_LT(fMinFirst, 2.3f);
    EXPECT_GT(fMaxFirst, 3.7f);
    EXPECT_GE(fMinNext, 1.0f);
    EXPECT_LE(fMaxNext, 2.0f);
    EXPECT_LT(fMinNext, 1.15f);
    EXPECT_GT(fMaxNext, 1.85f);
    EXPECT_GE(fMinAim, 84.99f);
    EXPECT_LE(fMaxAim, 95.01f);
    EXPECT_LT(fMinAim, 86.5f);
    EXPECT_GT(fMaxAim, 93.5f);
}

// Guarding, a sensor that fills turns the Kroval to what it sensed: its torso over twice the guard delay (3 s without
// a game manager), its dome over the delay itself (1.5 s), and it is alerted from then on.
TEST_F(KrovalRoom, AFullSensorTurnsTheTorsoOverTwiceTheGuardDelayAndTheDomeOverTheDelay)
{
    ExactFrames();
    FramesUntil(BEHAVIOUR_GUARD);
    auto* pGuard = static_cast<KrovalActorBehaviour_GUARD*>(m_pKroval->m_BehaviourMachine.GetTop());
    VnFoeController& foe = m_pKroval->m_Foe;
    pGuard->m_uiPhase = 0;
    foe.m_Head.Clear();
    foe.m_Torso.Clear();
    VnActorSensor& warning = m_pKroval->Perception().Sensors()[0];
    ASSERT_NE(nullptr, warning.m_pDef);
    warning.m_detected = m_pHero;
    warning.m_fLevel = warning.m_pDef->m_fWarmUp;
    pGuard->Update();
    EXPECT_EQ(1u, pGuard->m_uiPhase);
    EXPECT_EQ(3.0f, pGuard->m_fTurnTime);
    EXPECT_EQ(3.0f, foe.m_Torso.m_fDuration);
    EXPECT_EQ(1.5f, foe.m_Head.m_fDuration);
    EXPECT_EQ(foe.m_Torso.m_fTarget, foe.m_Head.m_fTarget);
}

// A guarding Kroval senses the player in a stealth area in front of it: its warning sensor holds her and fills, and
// the target locator stands where she stands. Out of the stealth area she is not sensed.
TEST_F(KrovalRoom, AGuardingKrovalSensesThePlayerAheadAndPutsItsLocatorOnHer)
{
    ExactFrames();
    FramesUntil(BEHAVIOUR_GUARD);
    const VnMatrix44 k = m_pKroval->GetEntityWorldMatrix();
    const VnVector4 ahead = k.vTran + k.vRowZ * 3.0f;
    VnTestGuardRoom::Place(m_pHero, ahead.x, ahead.z);
    m_pRoom->Frame();
    EXPECT_EQ(nullptr, m_pKroval->Perception().Sensors()[0].m_detected.Get());
    EXPECT_EQ(0.0f, m_pKroval->Perception().Sensors()[0].m_fLevel);
    m_pHero->AI().SetStealthArea(1);
    m_pRoom->Frame();
    m_pRoom->Frame();
    EXPECT_EQ(m_pHero, m_pKroval->Perception().Sensors()[0].m_detected.Get());
    EXPECT_GT(m_pKroval->Perception().Sensors()[0].m_fLevel, 0.0f);
    const VnVector4 at = m_pKroval->m_Foe.GetTargetLocatorPosition();
    const VnVector4 hero = m_pHero->GetEntityWorldMatrix().vTran;
    EXPECT_NEAR(hero.x, at.x, 1e-4f);
    EXPECT_NEAR(hero.z, at.z, 1e-4f);
}
