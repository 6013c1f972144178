// What actors sense on the walk course: the watcher's sight warning and alert, who is sensed
// (living, shown, of the side asked), the sensors' warm-up and cool-down, the awareness and
// dialogue events, the stealth level and the stealth and chase music.
#include "tests/game/actors/actor_course_fixture.h"

TEST_F(ActorCourse, TheWatchersAlertRisesInViewAndFallsOutOfItWithTheEventsInOrder)
{
    // The watcher: a foe guarding, 10 m down -Z of the hero, looking along +Z.
    // The hero: player-controlled, standing still, inside a stealth area.
    Place(m_pCompanion, 30.0f, 30.0f);
    Place(m_pWatcher, 0.0f, -10.0f);
    Place(m_pHero, 10.0f, -10.0f); // beside the watcher: 90 degrees off its view
    m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
    m_pWatcher->SaveGame_Behaviour = BEHAVIOUR_GUARD;
    m_pWatcher->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    m_pHero->AI().SetStealthArea(1);
    AddDialogueNode(m_pHero);
    AddDialogueNode(m_pWatcher);
    // Every dialogue event passes its one-in-two draw: a seed whose first draws are all 1.
    uint32_t uiSeed = 1;
    for (;; ++uiSeed) {
        VnRandom::GetInstance().Seed(uiSeed);
        bool bAll = true;
        for (int i = 0; i < 4; ++i) bAll = bAll && VnRandomIntRange(0, 1) == 1;
        if (bAll) break;
    }
    VnRandom::GetInstance().Seed(uiSeed);
    const float dt = 1.0f / 30.0f;
    VnActorSensor& warning = m_pWatcher->Perception().Sensors()[0];
    // The enemy kind's frame: sense the player's side, amber once the warning is full, green once it is empty.
    auto watch = [&]() {
        m_pWatcher->Perception().Sense(ACTOR_FRIEND, dt);
        if (warning.GetDetectionPercentage() >= 100.0f) m_pWatcher->AI().SetAlertLevel(ACTOR_ALERT_AMBER);
        if (warning.m_fLevel == 0.0f) m_pWatcher->AI().SetAlertLevel(ACTOR_ALERT_GREEN);
        m_pRoom->Frame();
    };
    for (int i = 0; i < 5; ++i) watch();
    EXPECT_EQ(0.0f, warning.m_fLevel);
    EXPECT_EQ(ACTOR_ALERT_GREEN, m_pWatcher->AI().AlertLevel());
    EXPECT_EQ(1u, m_pHero->AI().Stealth()); // unnoticed from the start: stealth level 1
    // In view, 10 m of the sight warning's 20: the level is full at 2 x 100 / 400 = 0.5 s, the 15th frame.
    Place(m_pHero, 0.0f, 0.0f);
    for (int i = 1; i <= 14; ++i) {
        watch();
        EXPECT_NEAR(dt * static_cast<float>(i), warning.m_fLevel, 1e-5f) << i;
        EXPECT_EQ(ACTOR_ALERT_GREEN, m_pWatcher->AI().AlertLevel()) << i;
    }
    watch();
    EXPECT_FLOAT_EQ(2.0f, warning.m_fLevel);
    EXPECT_EQ(ACTOR_ALERT_AMBER, m_pWatcher->AI().AlertLevel());
    m_pRoom->Frame();
    EXPECT_EQ(0u, m_pHero->AI().Stealth()); // the alarm drops the stealth level to 0
    EXPECT_EQ(0.0f, m_pHero->AI().StealthLevel());
    // Out of view again: it cools from 2 by dt x (2 / 4) a frame, empty after 120 frames.
    Place(m_pHero, 10.0f, -10.0f);
    for (int i = 1; i <= 119; ++i) watch();
    EXPECT_GT(warning.m_fLevel, 0.0f);
    EXPECT_EQ(ACTOR_ALERT_AMBER, m_pWatcher->AI().AlertLevel());
    for (int i = 0; i < 2; ++i) watch();
    EXPECT_EQ(0.0f, warning.m_fLevel);
    EXPECT_EQ(ACTOR_ALERT_GREEN, m_pWatcher->AI().AlertLevel());
    // The guard saw the hero when it turned amber; nothing held its sensors when it turned green.
    const std::vector<std::string> expected = {"Watcher:0 GuardGreenToAmber", "Hero:0 DetectedByEnemy",
                                               "Hero:0 EnemiesReturnToPatrol"};
    EXPECT_EQ(expected, m_recorder.m_events);
    // Four seconds without alarm bring the stealth level back to 1 (0.25 a second).
    for (int i = 0; i < 115; ++i) m_pRoom->Frame();
    EXPECT_EQ(0u, m_pHero->AI().Stealth());
    for (int i = 0; i < 10; ++i) m_pRoom->Frame();
    EXPECT_EQ(1u, m_pHero->AI().Stealth());
}

// An actor made invisible is not sensed: in view, 10 m from the watcher, the warning rises dt a frame while it is
// seen (five frames: 5 dt) and not at all while its invisibility is set.
TEST_F(ActorCourse, AnInvisibleActorIsNotSensed)
{
    Place(m_pCompanion, 30.0f, 30.0f);
    Place(m_pWatcher, 0.0f, -10.0f);
    Place(m_pHero, 0.0f, 0.0f);
    m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
    m_pWatcher->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    m_pHero->AI().SetStealthArea(1);
    m_pRoom->Frame();
    const float dt = 1.0f / 30.0f;
    VnActorSensor& warning = m_pWatcher->Perception().Sensors()[0];
    for (float fInvisibility : {1.0f, 0.5f, 0.0f}) {
        warning.m_fLevel = 0.0f;
        warning.m_detected.Release();
        m_pHero->Visibility().SetInvisibility(fInvisibility);
        for (int i = 0; i < 5; ++i) m_pWatcher->Perception().Sense(ACTOR_FRIEND, dt);
        EXPECT_NEAR(fInvisibility == 0.0f ? 5.0f * dt : 0.0f, warning.m_fLevel, 1e-6f) << fInvisibility;
        EXPECT_EQ(fInvisibility == 0.0f ? m_pHero : nullptr, warning.m_detected.Get()) << fInvisibility;
    }
}

// Who the watcher's warning sensor takes, of the side it is asked about: not a dead actor, nor one whose entity is
// switched off, nor one of the other side; a friend only while it is in a stealth area or the watcher's sensors are
// active. Five frames of 1/30 s feed a sensed hero 5/30.
TEST_F(ActorCourse, OnlyALivingShownActorOfTheSideAskedIsSensedAndAFriendOnlyInStealthOrByActiveSensors)
{
    Place(m_pCompanion, 30.0f, 30.0f);
    Place(m_pWatcher, 0.0f, -10.0f);
    Place(m_pHero, 0.0f, 0.0f);
    m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
    m_pWatcher->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    m_pRoom->Frame();
    const float dt = 1.0f / 30.0f;
    auto* pBody = VnNodeAs<VnSgNode>(m_pHero->m_Entity.Get());
    ASSERT_NE(nullptr, pBody);
    struct Case
    {
        const char* pcWhat;
        uint32_t uiAsked;
        int32_t iBehaviour;
        bool bShown;
        uint32_t uiArea, uiActive;
        bool bSensed;
    };
    const Case cases[] = {
        {"in a stealth area", ACTOR_FRIEND, BEHAVIOUR_HUMANCONTROL, true, 1, 0, true},
        {"dead", ACTOR_FRIEND, BEHAVIOUR_DEAD, true, 1, 0, false},
        {"switched off", ACTOR_FRIEND, BEHAVIOUR_HUMANCONTROL, false, 1, 0, false},
        {"the other side asked", ACTOR_FOE, BEHAVIOUR_HUMANCONTROL, true, 1, 0, false},
        {"outside, sensors passive", ACTOR_FRIEND, BEHAVIOUR_HUMANCONTROL, true, 0, 0, false},
        {"outside, sensors active", ACTOR_FRIEND, BEHAVIOUR_HUMANCONTROL, true, 0, 1, true},
    };
    VnActorSensor& warning = m_pWatcher->Perception().Sensors()[0];
    for (const Case& c : cases) {
        m_pHero->m_BehaviourMachine.Switch(c.iBehaviour, ACTOR_SWITCH_CLEAR_AND_PUSH);
        ASSERT_EQ(c.iBehaviour, m_pHero->m_BehaviourMachine.TopId()) << c.pcWhat;
        if (c.bShown)
            pBody->SetBaseFlagBits(VN_BF_ENABLED);
        else
            pBody->ClearBaseFlagBits(VN_BF_ENABLED);
        m_pHero->AI().SetStealthArea(c.uiArea);
        m_pWatcher->AI().SetSensorsActive(c.uiActive);
        warning.m_fLevel = 0.0f;
        warning.m_detected.Release();
        for (int i = 0; i < 5; ++i) m_pWatcher->Perception().Sense(c.uiAsked, dt);
        EXPECT_NEAR(c.bSensed ? 5.0f * dt : 0.0f, warning.m_fLevel, 1e-6f) << c.pcWhat;
        EXPECT_EQ(c.bSensed ? m_pHero : nullptr, warning.m_detected.Get()) << c.pcWhat;
    }
    pBody->SetBaseFlagBits(VN_BF_ENABLED);
}

// A dialogue event a script takes starts the cooldown, drawn evenly from 3 to 5 s; one no script takes starts none.
TEST_F(ActorCourse, ADialogueEventTakenStartsACooldownOfThreeToFiveSeconds)
{
    AddDialogueNode(m_pHero);
    VnRandom::GetInstance().Seed(3); // the same forty draws every run
    m_recorder.m_iScriptAnswer = 0;
    VnSgActorNode::TriggerDialogue(m_pHero, "Nobody", true);
    EXPECT_TRUE(m_recorder.m_afCooldowns.empty());
    m_recorder.m_iScriptAnswer = 1;
    for (int i = 0; i < 40; ++i) VnSgActorNode::TriggerDialogue(m_pHero, "Said", true);
    ASSERT_EQ(40u, m_recorder.m_afCooldowns.size());
    float fShortest = 10.0f, fLongest = 0.0f;
    for (float f : m_recorder.m_afCooldowns) {
        EXPECT_GE(f, 3.0f);
        EXPECT_LE(f, 5.0f);
        fShortest = std::fmin(fShortest, f);
        fLongest = std::fmax(fLongest, f);
    }
    // Forty even draws: the shortest within the first tenth of the span, the longest within the last.
    EXPECT_LT(fShortest, 3.2f);
    EXPECT_GT(fLongest, 4.8f);
}

// A sensor nothing feeds cools down by the frame time times its warm-up over its cool-down (1 when the cool-down is 0
// or there is no definition), never below 0; a frame time that is not a number or negative cools nothing.
TEST_F(ActorCourse, AnUnfedSensorCoolsByItsWarmUpOverItsCoolDown)
{
    struct Case
    {
        bool bDef;
        float fWarmUp, fCoolDown;
        float fDt;
        float fLevel; // from 1
    };
    const Case cases[] = {
        {true, 2.0f, 4.0f, 0.5f, 0.75f},         {true, 3.0f, 1.0f, 0.25f, 0.25f},  {true, 1.0f, 0.25f, 0.5f, 0.0f},
        {true, 2.0f, 0.0f, 0.5f, 0.5f},          {false, 0.0f, 0.0f, 0.25f, 0.75f}, {true, 2.0f, 4.0f, -1.0f, 1.0f},
        {true, 2.0f, 4.0f, std::nanf(""), 1.0f},
    };
    std::vector<VnActorSensorDef> defs(std::size(cases));
    const VnActorSensorDef* pOwn[VN_ACTOR_SENSOR_COUNT];
    for (int k = 0; k < VN_ACTOR_SENSOR_COUNT; ++k) pOwn[k] = m_pCompanion->Perception().Sensors()[k].m_pDef;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        defs[i].m_fWarmUp = c.fWarmUp;
        defs[i].m_fCoolDown = c.fCoolDown;
        for (VnActorSensor& sensor : m_pCompanion->Perception().Sensors()) {
            sensor.m_pDef = c.bDef ? &defs[i] : nullptr;
            sensor.m_fLevel = 1.0f;
        }
        m_pCompanion->Perception().Sense(3u, c.fDt); // a relationship nobody has: no sensor is fed
        for (int k = 0; k < VN_ACTOR_SENSOR_COUNT; ++k)
            EXPECT_FLOAT_EQ(c.fLevel, m_pCompanion->Perception().Sensors()[k].m_fLevel)
                << "case " << i << " sensor " << k;
    }
    for (int k = 0; k < VN_ACTOR_SENSOR_COUNT; ++k) m_pCompanion->Perception().Sensors()[k].m_pDef = pOwn[k];
}

// A change of alert level while a sensor holds someone raises the guard's or the patrol's event for that step (an
// event not forced is said one time in two: each change is made until it is heard).
TEST_F(ActorCourse, AnAlertChangeWithSomeoneSeenRaisesTheGuardsOrThePatrolsEvent)
{
    AddDialogueNode(m_pWatcher);
    VnActorAIManager& ai = m_pWatcher->AI();
    m_pWatcher->Perception().Sensors()[0].m_detected = m_pHero;
    struct Case
    {
        int32_t iSaved;
        uint32_t uiFrom, uiTo;
        const char* pcEvent;
    };
    const Case cases[] = {{BEHAVIOUR_GUARD, ACTOR_ALERT_GREEN, ACTOR_ALERT_AMBER, "GuardGreenToAmber"},
                          {BEHAVIOUR_GUARD, ACTOR_ALERT_AMBER, ACTOR_ALERT_RED, "GuardAmberToRed"},
                          {BEHAVIOUR_GUARD, ACTOR_ALERT_RED, ACTOR_ALERT_AMBER, "GuardRedToAmber"},
                          {BEHAVIOUR_GUARD, ACTOR_ALERT_AMBER, ACTOR_ALERT_GREEN, "GuardAmberToGreen"},
                          {BEHAVIOUR_PATROL, ACTOR_ALERT_GREEN, ACTOR_ALERT_AMBER, "PatrolGreenToAmber"},
                          {BEHAVIOUR_PATROL, ACTOR_ALERT_AMBER, ACTOR_ALERT_RED, "PatrolAmberToRed"},
                          {BEHAVIOUR_PATROL, ACTOR_ALERT_RED, ACTOR_ALERT_AMBER, "PatrolRedToAmber"},
                          {BEHAVIOUR_PATROL, ACTOR_ALERT_AMBER, ACTOR_ALERT_GREEN, "PatrolAmberToGreen"}};
    for (const Case& c : cases) {
        m_pWatcher->SaveGame_Behaviour = c.iSaved;
        m_recorder.m_events.clear();
        for (int i = 0; i < 40 && m_recorder.m_events.empty(); ++i) {
            ai.SetAlertLevelQuietly(c.uiFrom);
            ai.SetAlertLevel(c.uiTo);
            EXPECT_EQ(c.uiTo, ai.AlertLevel());
        }
        EXPECT_EQ(std::vector<std::string>{std::string("Watcher:0 ") + c.pcEvent}, m_recorder.m_events);
    }
    // Any one of the six sensors holding someone counts; with none the change is silent.
    m_pWatcher->SaveGame_Behaviour = BEHAVIOUR_GUARD;
    m_pWatcher->Perception().Sensors()[0].m_detected.Release();
    for (int iSensor = -1; iSensor < VN_ACTOR_SENSOR_COUNT; ++iSensor) {
        if (iSensor >= 0) m_pWatcher->Perception().Sensors()[iSensor].m_detected = m_pHero;
        m_recorder.m_events.clear();
        for (int i = 0; i < 40 && m_recorder.m_events.empty(); ++i) {
            ai.SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
            ai.SetAlertLevel(ACTOR_ALERT_AMBER);
        }
        const std::vector<std::string> expected =
            iSensor >= 0 ? std::vector<std::string>{"Watcher:0 GuardGreenToAmber"} : std::vector<std::string>{};
        EXPECT_EQ(expected, m_recorder.m_events) << iSensor;
        if (iSensor >= 0) m_pWatcher->Perception().Sensors()[iSensor].m_detected.Release();
    }
    // A level set again as it stands is no change: nothing is said, however often.
    m_pWatcher->Perception().Sensors()[0].m_detected = m_pHero;
    m_recorder.m_events.clear();
    for (const uint32_t uiLevel : {ACTOR_ALERT_GREEN, ACTOR_ALERT_AMBER, ACTOR_ALERT_RED})
        for (int i = 0; i < 40; ++i) {
            ai.SetAlertLevelQuietly(uiLevel);
            ai.SetAlertLevel(uiLevel);
        }
    EXPECT_TRUE(m_recorder.m_events.empty());
    m_pWatcher->Perception().Sensors()[0].m_detected.Release();
}

// In a stealth area the music follows the stealth only for the actor the player controls: its stealth regained
// starts the cue tagged "Music_Enter_Stealth", its stealth lost the one tagged "Music_Chase"; another actor's stealth
// plays nothing.
TEST_F(ActorCourse, TheStealthAndChaseMusicPlayOnlyForThePlayersActor)
{
    VnTestPlayingAudio audio(m_pRoom->World().Files());
    ASSERT_TRUE(audio.IsOpen());
    ASSERT_NE(nullptr, VnGetApplication());
    VnGetApplication()->SetState(0); // the game running: its sounds take their commands
    VnSoundPcm pcm;                  // a second of a quiet tone
    pcm.m_uiRate = 44100;
    pcm.m_uiChannels = 1;
    pcm.m_aSamples.assign(44100, 800);
    const std::vector<uint8_t> wav = VnSoundWriter::WriteWav(pcm);
    for (const char* pc : {"stealth.wav", "chase.wav"}) m_pRoom->World().Write(pc, std::string(wav.begin(), wav.end()));
    // The cues are found by their tags among the application's managers' nodes: the audio manager's are listed.
    struct Linked
    {
        explicit Linked(VnManagerBase& m) : manager(m) { VnApplicationBase::GetInstance()->LinkManagerFront(&m); }
        ~Linked() { VnApplicationBase::GetInstance()->SetFirstManager(manager.GetNextManager()); }
        VnManagerBase& manager;
    } linked(audio.Manager());
    VnTNodeRef<VnDefAudioNode> stealth = audio.Manager().CreateAudioDef();
    stealth->SetAudioFilename("stealth.wav");
    stealth->SetTag("Music_Enter_Stealth");
    VnTNodeRef<VnDefAudioNode> chase = audio.Manager().CreateAudioDef();
    chase->SetAudioFilename("chase.wav");
    chase->SetTag("Music_Chase");
    auto playing = [&audio](const VnDefAudioNode* pDef) {
        for (VnSgAudioNode* p = audio.Manager().GetFirstPlaying(); p; p = p->m_pPlayNext)
            if (p->GetDefinition() == pDef && VnTestPlayingAudio::Playing(p)) return true;
        return false;
    };
    m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
    VnActorAIManager& ai = m_pHero->AI();
    for (const uint32_t uiType : {ACTOR_NPC, ACTOR_HUMAN_CONTROLLED}) {
        SCOPED_TRACE(uiType);
        audio.Manager().StopAllSounds();
        audio.Pass(1);
        m_pHero->SetCurrentActorType(uiType);
        ai.SetStealthArea(1);
        ai.SetStealth(0);
        ai.SetStealthLevel(1.0f);
        m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
        ai.UpdateAwarenessWithTime(0.1f);
        ASSERT_EQ(1u, ai.Stealth());
        audio.Pass(2);
        EXPECT_EQ(uiType == ACTOR_HUMAN_CONTROLLED, playing(stealth.Get()));
        EXPECT_FALSE(playing(chase.Get()));
        m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_AMBER);
        ai.UpdateAwarenessWithTime(0.1f);
        ASSERT_EQ(0u, ai.Stealth());
        audio.Pass(8); // the stealth cue's fade-out of 0.5 s, then the chase
        EXPECT_EQ(uiType == ACTOR_HUMAN_CONTROLLED, playing(chase.Get()));
    }
}

// The stealth level: nothing at any alert of the other side, else it recovers a quarter a second up to 1; reaching 1
// in a stealth area makes the player stealthy again, falling below takes it away; outside a stealth area the time
// spent there adds up instead.
TEST_F(ActorCourse, TheStealthLevelRecoversAQuarterASecondAndGivesTheStealthBackAtOne)
{
    m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
    VnActorAIManager& ai = m_pHero->AI();
    ai.SetStealthArea(1);
    ai.SetStealth(0);
    ai.SetStealthLevel(0.5f);
    m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
    // A frame time that is not a number, infinite or negative counts as no time.
    for (const float fBad : {std::nanf(""), std::numeric_limits<float>::infinity(), -1.0f}) {
        ai.UpdateAwarenessWithTime(fBad);
        EXPECT_EQ(0.5f, ai.StealthLevel()) << fBad;
    }
    ai.UpdateAwarenessWithTime(1.0f);
    EXPECT_EQ(0.75f, ai.StealthLevel());
    EXPECT_EQ(0u, ai.Stealth());
    // Half a second more: seven eighths of the way, still no stealth; it comes back only at the full level.
    ai.UpdateAwarenessWithTime(0.5f);
    EXPECT_EQ(0.875f, ai.StealthLevel());
    EXPECT_EQ(0u, ai.Stealth());
    ai.UpdateAwarenessWithTime(1.0f);
    EXPECT_EQ(1.0f, ai.StealthLevel());
    EXPECT_EQ(1u, ai.Stealth());
    ai.UpdateAwarenessWithTime(1.0f);
    EXPECT_EQ(1.0f, ai.StealthLevel()); // held at 1
    m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_AMBER);
    ai.UpdateAwarenessWithTime(1.0f);
    EXPECT_EQ(0.0f, ai.StealthLevel());
    EXPECT_EQ(0u, ai.Stealth());
    // Outside a stealth area the level still recovers, but the stealth is left as it is and the time outside runs.
    ai.SetStealthArea(0);
    ai.SetStealthAreaTime(2.0f);
    m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
    ai.SetStealthLevel(0.875f);
    ai.UpdateAwarenessWithTime(0.5f);
    EXPECT_EQ(1.0f, ai.StealthLevel());
    EXPECT_EQ(0u, ai.Stealth());
    EXPECT_EQ(2.5f, ai.StealthAreaTime());
    // A neutral actor takes no side: an alarmed foe leaves its level, its time outside and its last alert alone.
    m_pHero->m_uiRelationshipToHumanPlayer = ACTOR_NEUTRAL;
    m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_RED);
    ai.SetLastEnemyAlert(ACTOR_ALERT_GREEN);
    ai.UpdateAwarenessWithTime(0.5f);
    EXPECT_EQ(1.0f, ai.StealthLevel());
    EXPECT_EQ(2.5f, ai.StealthAreaTime());
    EXPECT_EQ(uint32_t(ACTOR_ALERT_GREEN), ai.LastEnemyAlert());
}

// Entering a stealth area makes the actor stealthy at once and restarts its time there; leaving it takes the stealth
// away; either, a second time over, changes nothing. The player talks about each (a one-in-two draw: tried until
// said), another actor does not.
// A player's dialogue event (what the rules say of the hero's deeds) is said only by the actor under the player's
// control; another actor asked to say it stays quiet (forty tries at even odds).
TEST_F(ActorCourse, APlayersDialogueEventIsSaidOnlyByTheActorUnderThePlayersControl)
{
    AddDialogueNode(m_pHero);
    AddDialogueNode(m_pCompanion);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    for (VnSgActorNode* p : {m_pHero, m_pCompanion}) {
        m_recorder.m_events.clear();
        for (int i = 0; i < 40 && m_recorder.m_events.empty(); ++i) p->TriggerPlayerDialogue("FoundTheKey");
        EXPECT_EQ(p == m_pHero ? std::vector<std::string>{"Hero:0 FoundTheKey"} : std::vector<std::string>{},
                  m_recorder.m_events);
    }
}

TEST_F(ActorCourse, EnteringAndLeavingAStealthAreaAreTalkedAboutByThePlayerOnly)
{
    AddDialogueNode(m_pHero);
    AddDialogueNode(m_pCompanion);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    for (VnSgActorNode* p : {m_pHero, m_pCompanion}) {
        VnActorAIManager& ai = p->AI();
        const bool bPlayer = p == m_pHero;
        m_recorder.m_events.clear();
        for (int i = 0; i < 40 && m_recorder.m_events.empty(); ++i) {
            ai.SetStealthArea(0);
            ai.SetStealth(0);
            ai.SetStealthAreaTime(7.0f);
            ai.SetFollowerStealth(0.25f);
            p->EnterStealth();
            EXPECT_EQ(1u, ai.StealthArea());
            EXPECT_EQ(1u, ai.Stealth());
            EXPECT_EQ(0.0f, ai.StealthAreaTime());
            EXPECT_EQ(1.0f, ai.FollowerStealth());
        }
        EXPECT_EQ(bPlayer ? std::vector<std::string>{"Hero:0 EnteringStealth"} : std::vector<std::string>{},
                  m_recorder.m_events);
        // Inside already: nothing changes, nothing is said.
        m_recorder.m_events.clear();
        ai.SetStealth(0);
        ai.SetStealthAreaTime(4.0f);
        for (int i = 0; i < 40; ++i) p->EnterStealth();
        EXPECT_EQ(0u, ai.Stealth());
        EXPECT_EQ(4.0f, ai.StealthAreaTime());
        EXPECT_TRUE(m_recorder.m_events.empty());
        for (int i = 0; i < 40 && m_recorder.m_events.empty(); ++i) {
            ai.SetStealthArea(1);
            ai.SetStealth(1);
            ai.SetFollowerStealth(0.25f);
            p->ExitStealth();
            EXPECT_EQ(0u, ai.StealthArea());
            EXPECT_EQ(0u, ai.Stealth());
            EXPECT_EQ(1.0f, ai.FollowerStealth());
        }
        EXPECT_EQ(bPlayer ? std::vector<std::string>{"Hero:0 ExitingStealth"} : std::vector<std::string>{},
                  m_recorder.m_events);
        // Outside already: nothing changes.
        m_recorder.m_events.clear();
        ai.SetStealth(1);
        for (int i = 0; i < 40; ++i) p->ExitStealth();
        EXPECT_EQ(1u, ai.Stealth());
        EXPECT_TRUE(m_recorder.m_events.empty());
    }
}

// The player is detected while any actor of the level is on alert, amber or red; with every one green, not.
TEST_F(ActorCourse, ThePlayerIsDetectedWhileAnyActorIsAmberOrRed)
{
    for (VnSgActorNode* p : {m_pHero, m_pWatcher, m_pCompanion}) p->AI().SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
    EXPECT_FALSE(m_pHero->IsDetected());
    for (uint32_t uiLevel : {ACTOR_ALERT_AMBER, ACTOR_ALERT_RED}) {
        m_pWatcher->AI().SetAlertLevelQuietly(uiLevel);
        EXPECT_TRUE(m_pHero->IsDetected()) << uiLevel;
        EXPECT_TRUE(m_pWatcher->IsDetected()) << uiLevel;
    }
    m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
    EXPECT_FALSE(m_pCompanion->IsDetected());
}

// An actor under the player's control senses nobody: the same watcher that sees the hero a metre in front of it
// sees nothing once it is the one controlled, and its sensors keep what they held.
TEST_F(ActorCourse, AnActorUnderThePlayersControlSensesNobody)
{
    Place(m_pCompanion, 30.0f, 30.0f);
    Place(m_pWatcher, 0.0f, -10.0f); // looking along +Z
    Place(m_pHero, 0.0f, -9.0f);
    m_pRoom->Frame();
    m_pHero->AI().SetStealthArea(1);
    m_recorder.SetControlledActor(m_pHero);
    VnActorSensor* s = m_pWatcher->Perception().Sensors().data();
    m_pWatcher->Perception().Sense(ACTOR_FRIEND, 1.0f / 30.0f);
    ASSERT_EQ(m_pHero, s[0].m_detected.Get());
    m_pWatcher->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    ASSERT_EQ(BEHAVIOUR_HUMANCONTROL, m_pWatcher->m_BehaviourMachine.TopId());
    s[0].m_detected = m_pCompanion;
    const float fLevel = s[0].m_fLevel;
    m_pWatcher->Perception().Sense(ACTOR_FRIEND, 1.0f / 30.0f);
    EXPECT_EQ(m_pCompanion, s[0].m_detected.Get());
    EXPECT_EQ(fLevel, s[0].m_fLevel);
}

// The player seen close enough to fill the sight danger is not heard as a danger as well: the hearing danger is
// only tested for a candidate heard but not in sight danger.
TEST_F(ActorCourse, APlayerInSightDangerIsNotAlsoTestedForHearingDanger)
{
    VnActorSensor* s = FoeWatchingThePlayerAMetreAhead();
    // The course's hearing danger hears nothing (distance 0): one that hears 20 m all round.
    ASSERT_NE(nullptr, s[3].m_pDef);
    VnActorSensorDef& hearing = OwnCopyOfWatcherSensor(3);
    hearing.m_fDistance = 20.0f;
    hearing.m_fFovX = 360.0f;
    m_pWatcher->Perception().Sense(ACTOR_FRIEND, 1.0f / 30.0f);
    EXPECT_EQ(m_pHero, s[0].m_detected.Get());
    EXPECT_EQ(m_pHero, s[1].m_detected.Get()); // in sight danger
    EXPECT_EQ(nullptr, s[3].m_detected.Get());
    EXPECT_EQ(0.0f, s[3].m_fLevel);
    // Out of the sight danger (behind it, 3 m off) it is heard as a danger.
    Place(m_pHero, 0.0f, -13.0f);
    m_pRoom->Frame();
    m_pWatcher->Perception().Sense(ACTOR_FRIEND, 1.0f / 30.0f);
    EXPECT_EQ(nullptr, s[1].m_detected.Get());
    EXPECT_EQ(m_pHero, s[3].m_detected.Get());
    s[3].m_pDef = m_pOwnDef;
}

// The sight danger is tested only for a candidate the sight warning sees: with a sight warning reaching half a metre,
// the player a metre ahead, well within the sight danger, fills neither.
TEST_F(ActorCourse, TheSightDangerIsTestedOnlyForACandidateInSightWarning)
{
    VnActorSensor* s = FoeWatchingThePlayerAMetreAhead();
    ASSERT_NE(nullptr, s[0].m_pDef);
    OwnCopyOfWatcherSensor(0).m_fDistance = 0.5f;
    m_pWatcher->Perception().Sense(ACTOR_FRIEND, 1.0f / 30.0f);
    EXPECT_EQ(nullptr, s[0].m_detected.Get());
    EXPECT_EQ(nullptr, s[1].m_detected.Get());
    EXPECT_EQ(0.0f, s[1].m_fLevel);
    s[0].m_pDef = m_pOwnDef;
}

// The enemy kinds ask an actor about a list of its sensors: the first of them (in the list's order) holding an actor,
// whether any has some level, whether any is full (its level at its warm-up). Indices outside 0 to 5 are passed over.
TEST_F(ActorCourse, TheSensorQuestionsWalkTheirListInOrderAndPassOverStrayIndices)
{
    VnActorSensorDef def; // a warm-up of 2 s
    const float afLevel[VN_ACTOR_SENSOR_COUNT] = {0.0f, 1.0f, 2.0f, 0.0f, 0.0f, 1.999f};
    for (int k = 0; k < VN_ACTOR_SENSOR_COUNT; ++k) {
        m_pWatcher->Perception().Sensors()[k].m_pDef = &def;
        m_pWatcher->Perception().Sensors()[k].m_fLevel = afLevel[k];
        m_pWatcher->Perception().Sensors()[k].m_detected.Release();
    }
    m_pWatcher->Perception().Sensors()[1].m_detected = m_pCompanion;
    m_pWatcher->Perception().Sensors()[4].m_detected = m_pHero;
    struct Case
    {
        std::vector<int> sensors;
        VnSgActorNode* pFound;
        bool bActive, bFull;
    };
    const Case cases[] = {
        {{4, 1}, m_pHero, true, false},      {{1, 4}, m_pCompanion, true, false}, {{0, 3}, nullptr, false, false},
        {{-1, 6, 0}, nullptr, false, false}, {{7, 4}, m_pHero, false, false},     {{3, 2}, nullptr, true, true},
        {{5}, nullptr, true, false},         {{6, 2}, nullptr, true, true},       {{}, nullptr, false, false},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.sensors.size());
        EXPECT_EQ(c.pFound, m_pWatcher->FindSensorTarget(c.sensors.data(), n)) << ::testing::PrintToString(c.sensors);
        EXPECT_EQ(c.bActive, m_pWatcher->IsAnySensorActive(c.sensors.data(), n)) << ::testing::PrintToString(c.sensors);
        EXPECT_EQ(c.bFull, m_pWatcher->IsAnySensorTriggered(c.sensors.data(), n))
            << ::testing::PrintToString(c.sensors);
    }
    // The first sensor is asked like any other: full, it is active and triggered, alone or after a stray index.
    m_pWatcher->Perception().Sensors()[0].m_fLevel = 2.0f;
    m_pWatcher->Perception().Sensors()[0].m_detected = m_pHero;
    for (const std::vector<int>& sensors : {std::vector<int>{0}, std::vector<int>{-1, 0}}) {
        EXPECT_EQ(m_pHero, m_pWatcher->FindSensorTarget(sensors.data(), static_cast<int>(sensors.size())));
        EXPECT_TRUE(m_pWatcher->IsAnySensorActive(sensors.data(), static_cast<int>(sensors.size())));
        EXPECT_TRUE(m_pWatcher->IsAnySensorTriggered(sensors.data(), static_cast<int>(sensors.size())));
    }
    for (VnActorSensor& s : m_pWatcher->Perception().Sensors()) s.m_pDef = nullptr;
}

// A patrol and a guard sense the actors of the foe side at every update, by the frame's time; a wait senses nobody,
// and neither takes a friend or a neutral. The watcher 10 m behind the companion looks along +Z at it: fed, its sight
// warning rises by the frame's 1/30 s (the companion at half its 20 m), 5/30 over five frames.
TEST_F(ActorCourse, APatrolOrAGuardSensesTheFoesInViewEveryFrame)
{
    Place(m_pHero, 30.0f, 30.0f);
    Place(m_pWatcher, 0.0f, -10.0f);
    Place(m_pCompanion, 0.0f, 0.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    struct Case
    {
        int32_t iBehaviour;
        uint32_t uiSide; // the companion's
        bool bSensed;
    };
    const Case cases[] = {{BEHAVIOUR_PATROL, ACTOR_FOE, true},
                          {BEHAVIOUR_GUARD, ACTOR_FOE, true},
                          {BEHAVIOUR_WAIT, ACTOR_FOE, false},
                          {BEHAVIOUR_PATROL, ACTOR_FRIEND, false},
                          {BEHAVIOUR_GUARD, ACTOR_NEUTRAL, false}};
    VnActorSensor& warning = m_pWatcher->Perception().Sensors()[0];
    for (const Case& c : cases) {
        m_pCompanion->m_uiRelationshipToHumanPlayer = c.uiSide;
        m_pWatcher->SaveGame_Behaviour = c.iBehaviour;
        m_pWatcher->m_BehaviourMachine.Switch(c.iBehaviour, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(c.iBehaviour, m_pWatcher->m_BehaviourMachine.TopId());
        warning.m_fLevel = 0.0f;
        warning.m_detected.Release();
        for (int i = 0; i < 5; ++i) m_pRoom->Frame();
        EXPECT_NEAR(c.bSensed ? 5.0f / 30.0f : 0.0f, warning.m_fLevel, 1e-5f) << c.iBehaviour << " " << c.uiSide;
        EXPECT_EQ(c.bSensed ? m_pCompanion : nullptr, warning.m_detected.Get()) << c.iBehaviour << " " << c.uiSide;
    }
}

// Entering the wait, an actor not in stealth walks: any action but the walk (or a drop under way) is unwound and the
// walk pushed alone; in stealth its actions are left as they are.
TEST_F(ActorCourse, TheWaitUnwindsToTheWalkUnlessInStealth)
{
    struct Case
    {
        uint32_t uiStealth;
        int32_t iBelow, iTop; // the action stack before
        int32_t iAfter;
        uint32_t uiDepth;
    };
    const Case cases[] = {{0, ACTION_MOVING, ACTION_RESTING, ACTION_MOVING, 1},
                          {1, ACTION_MOVING, ACTION_RESTING, ACTION_RESTING, 2},
                          {0, ACTION_RESTING, ACTION_MOVING, ACTION_MOVING, 2}};
    for (const Case& c : cases) {
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_FACE, ACTOR_SWITCH_REPLACE);
        m_pHero->m_ActionMachine.Switch(c.iBelow, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pHero->m_ActionMachine.Switch(c.iTop, ACTOR_SWITCH_PUSH);
        ASSERT_EQ(2u, m_pHero->m_ActionMachine.GetDepth());
        m_pHero->AI().SetStealth(c.uiStealth);
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
        EXPECT_EQ(c.iAfter, m_pHero->m_ActionMachine.TopId()) << c.uiStealth << " " << c.iTop;
        EXPECT_EQ(c.uiDepth, m_pHero->m_ActionMachine.GetDepth()) << c.uiStealth << " " << c.iTop;
    }
    m_pHero->AI().SetStealth(0);
}
