// Act 2 started again: a death before any checkpoint, the act played again from the menus with the heap
// at its level, each act started by its switches, damaged projects left out, and the sentry after its alarm.
#include "audio/VnAudioManager.h"
#include "tests/app/act2_play_fixture.h"

// The red + green + blue at the screen's centre (-1 when the screen cannot be read).
static int ScreenCentre()
{
    const VnTestImage image = Screen(kPlayWidth, kPlayHeight);
    if (image.m_uiWidth == 0) return -1;
    const uint8_t* p = image.At(kPlayWidth / 2, kPlayHeight / 2);
    return p[0] + p[1] + p[2];
}
// Whether the front end's fade is shown (true without the front end).
static bool FadeShown()
{
    auto* pFront = dynamic_cast<VnFrontEnd*>(&VnGameScreenServices::GetInstance());
    return pFront ? pFront->GetOverlays().GetOverlays().m_bFadeShown != 0 : true;
}

// Act 2 started from the episode menu (no saved game yet): she dies before the key's checkpoint, and the act
// starts over. The death's fade covers the camp while the 5 s run; after the restart the fade is lifted within
// 2 s (60 frames) and the camp shows again, she is alive at the act's start, and W walks her on.
TEST_F(ActTwoPlay, ADeathBeforeAnyCheckpointStartsTheActOverWithTheScreenFadedIn)
{
    VnTestLogCapture capture;
    VnTestActPlay& play = OpenAct(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    // The scene is drawn from four frames before the camp's picture until the walk after the restart: the frames
    // between (the fade, the restart) are read.
    play.m_bDrawScene = false;
    ASSERT_TRUE(play.IsReady());
    bool bSavedGameAtStart = true, bDied = false, bFadedOut = false, bDeadAfter = true;
    int iCentreBefore = -1, iCentreDark = -1, iCentreAfter = -1, iFramesToFadeIn = -1, iFrames = 0;
    uint32_t uiStartsAtDeath = 0;
    float fFromStart = -1.0f, fWalked = -1.0f;
    VnVector4 afterRestart(0, -100, 0, 1);
    VnTestWalkUp walk;
    enum
    {
        CAMP,
        DYING,
        RESTARTED,
        WALK
    } phase = CAMP;
    // The screen's centre read before the death, with the fade down, after the restart.
    WalkInto(
        2,
        [&](Halvix_Application& app) -> bool {
            VnAdventureGameManager& game = app.GetGameManager();
            bSavedGameAtStart = game.GetSavedGames().Exists(game.GetProfiles().GetCurrentIndex(), 1);
            return true;
        },
        [&](Halvix_Application& app) {
            VnAdventureGameManager& game = app.GetGameManager();
            auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
            if (!pHero) return phase == WALK;
            switch (phase) {
            case CAMP:
                // A second of the camp, 3 m up from her start; then she dies there.
                if (++iFrames == 2) PutActor(*pHero, 0.0f, 3.0f);
                if (iFrames == 26) play.DrawScene(true);
                if (iFrames < 30) return false;
                iCentreBefore = ScreenCentre();
                uiStartsAtDeath = game.GetActLife().GetLevelStarts();
                pHero->Die("");
                VnClockManager::GetInstance()->SetTimeScale(4.0f);
                phase = DYING;
                iFrames = 0;
                return false;
            case DYING:
                if (pHero->m_BehaviourMachine.TopId() == BEHAVIOUR_DEAD) bDied = true;
                if (game.GetActLife().IsDying() && FadeShown() &&
                    SceneManager::GetInstance().IsAnimFinishedByHash(TolvarHash("POPUP\\FADE"))) {
                    bFadedOut = true;
                    iCentreDark = ScreenCentre();
                }
                if (!LevelRestarted(app, uiStartsAtDeath)) return ++iFrames > 30 * 30;
                VnClockManager::GetInstance()->SetTimeScale(1.0f);
                afterRestart = Place(app, "HeroBody:0");
                fFromStart = Distance(afterRestart, 0.0f, 0.0f, 0.0f);
                bDeadAfter = pHero->m_BehaviourMachine.TopId() == BEHAVIOUR_DEAD;
                phase = RESTARTED;
                iFrames = 0;
                return false;
            case RESTARTED:
                // The fade lifted and its animation over: the camp shows again.
                if ((FadeShown() || !SceneManager::GetInstance().IsAnimFinishedByHash(TolvarHash("POPUP\\FADE"))) &&
                    ++iFrames < 60)
                    return false;
                if (!FadeShown()) iFramesToFadeIn = iFrames;
                iCentreAfter = ScreenCentre();
                play.DrawScene(false);
                walk.Begin(app, Facing(afterRestart.x, afterRestart.z, 0.0f, 1.0f),
                           VnVector4(afterRestart.x, 0.0f, afterRestart.z + 10.0f, 1.0f), 0.5f, 30);
                phase = WALK;
                return false;
            case WALK:
                if (!walk.Step(app)) return false;
                fWalked = LevelDistance(Place(app, "HeroBody:0"), afterRestart);
                return true;
            }
            return true;
        });

    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    EXPECT_FALSE(bSavedGameAtStart);
    EXPECT_TRUE(bDied);
    // The fade covered the camp: the centre nearly black.
    EXPECT_TRUE(bFadedOut);
    EXPECT_GT(iCentreBefore, 60);
    EXPECT_GE(iCentreDark, 0);
    EXPECT_LT(iCentreDark, 15);
    // The act started over: she is alive at her start, and the fade was lifted within 60 frames of it.
    EXPECT_LT(fFromStart, 0.05f);
    EXPECT_FALSE(bDeadAfter);
    EXPECT_GE(iFramesToFadeIn, 0) << "the screen stayed black after the restart";
    EXPECT_LT(iFramesToFadeIn, 60);
    EXPECT_GT(iCentreAfter, 60) << "the centre after the restart: " << iCentreAfter << ", before the death "
                                << iCentreBefore;
    // 30 frames of W held: she walks on (at least 0.5 m).
    EXPECT_GT(fWalked, 0.5f);
    EXPECT_TRUE(play.m_bDone) << capture.GetText();
}

// A damaged props project (cut short in the middle of a record), the sentry's record with a damaged parent and
// the guard's figure file cut short: all are reported, the shark, the sentry and the guard's figure are left out
// (the sentry's figure stands), and the camp still plays: the guard patrols unseen, the
// act's script takes its steps, and Tamsin sneaks up the camp while W is held (a key down each frame, as the
// keyboard reads a held key).
TEST_F(ActTwoPlay, ADamagedPropsProjectAndSentryAreLeftOutAndTheCampStillPlays)
{
    VnTestDataFolder data(VN_TEST_RUN_TREE, {"Common"}, {"Episode_1"});
    ASSERT_TRUE(data.IsReady());
    const std::string episode = data.P("Data/Episode_1");
    std::ofstream(episode + "/Workspace/Act2Props.vvp", std::ios::trunc)
        << "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n    <D-VETM-VMDE>\n        <VnNodeName>SharkBo";
    std::string foes = VnTestReadWholeFile(episode + "/Workspace/Act2Foes.vvp");
    const std::string sentryParent =
        "<VnNodeName>Sentry:0</VnNodeName>\n        <VnParent>VETM-VSEN:SentryBody:0</VnParent>";
    const size_t uiAt = foes.find(sentryParent);
    ASSERT_NE(uiAt, std::string::npos);
    foes.replace(uiAt, sentryParent.size(),
                 "<VnNodeName>Sentry:0</VnNodeName>\n        <VnParent>VETM-VSEN SentryBody:0</VnParent>");
    // The guard's figure file cut short: its parts are left out, the guard patrols unseen.
    const std::string figure = "../../Common/Foes/Metraman";
    const size_t uiFigure = foes.find(figure);
    ASSERT_NE(uiFigure, std::string::npos);
    foes.replace(uiFigure, figure.size(), "../Damaged/Metraman");
    std::filesystem::create_directories(episode + "/Damaged");
    const std::string whole = VnTestReadWholeFile(std::string(VN_TEST_RUN_TREE) + "/Data/Common/Foes/Metraman.vpc");
    ASSERT_GT(whole.size(), 1000u);
    std::ofstream(episode + "/Damaged/Metraman.vpc", std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::ofstream(episode + "/Workspace/Act2Foes.vvp", std::ios::trunc) << foes;
    VnTestLogCapture capture;
    // 1/30 s a frame whatever the machine's load: under load the camp's first seconds came in a few long frames,
    // and the shark's cruise measured short.
    VnTestActPlay& play = OpenAct(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    ASSERT_TRUE(play.m_bHomeReady);
    bool bShark = true, bSentry = true, bGuard = false, bHero = false, bGuardFigure = true, bSentryFigure = false;
    std::string step;
    float fGuardMoved = 0.0f, fBasinMost = 0.0f;
    int iSneakFrames = 0, iAction = -1;
    VnTestWalkUp basinWalk;
    VnVector4 hero(0, -100, 0, 1);
    play.Run(
        data.Path(), 2,
        [&](Halvix_Application& app) -> bool {
            bShark = Find(app, "Shark:0") != nullptr;
            bSentry = VnNodeAs<Corvane_SgMetramatActorNode>(Find(app, "Sentry:0")) != nullptr;
            bGuard = VnNodeAs<Corvane_SgMetramanActorNode>(Find(app, "Guard:0")) != nullptr;
            bHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0")) != nullptr;
            // A part drawn has its mesh's definition.
            auto drawn = [&](const char* pcName) {
                auto* pPart = VnNodeAs<VnSgNode>(Find(app, pcName));
                return pPart && pPart->GetDefinition() != nullptr;
            };
            bGuardFigure = drawn("GuardFigureTorso:0");
            bSentryFigure = drawn("SentryFigureDrum:0");
            return true;
        },
        [&](Halvix_Application& app) {
            hero = Place(app, "HeroBody:0");
            auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
            if (pHero && hero.z < 2.0f && ++iSneakFrames < 1200) {
                PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_W);
                iAction = pHero->m_ActionMachine.TopId();
                return false;
            }
            PressKey(app, SDL_KEYUP, SDL_SCANCODE_W);
            // How long the guard stands at its first way point varies from run to run: its farthest from there.
            if (Find(app, "GuardBody:0"))
                fGuardMoved = std::max(fGuardMoved, Distance(Place(app, "GuardBody:0"), 5.0f, 0.0f, 12.0f));
            if (app.GetGameManager().GetPlayTimeRef() < 3.0f) return false;
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
            if (!pScript) return true;
            if (step.empty()) {
                pScript->CallScriptFunction("CrossCamp", 1);
                step = ScriptGlobal(*pScript, "Act2Step");
                // With the shark left out, W held north from 1.5 m south of the basin's water (z 18): she stops at
                // its edge.
                basinWalk.Begin(app, Facing(8.0f, 16.5f, 0.0f, 1.0f), VnVector4(8.0f, 0.0f, 26.0f, 1.0f), 0.5f, 60);
                return false;
            }
            fBasinMost = std::max(fBasinMost, Place(app, "HeroBody:0").z);
            return basinWalk.Step(app);
        });
    ASSERT_TRUE(play.m_bReachedAct) << "act 2 did not load\n" << capture.GetText();
    EXPECT_TRUE(play.m_bDone);
    EXPECT_FALSE(bShark);
    EXPECT_FALSE(bSentry);
    EXPECT_TRUE(bGuard && bHero);
    EXPECT_FALSE(bGuardFigure);
    EXPECT_TRUE(bSentryFigure);
    EXPECT_TRUE(capture.Contains("Binary node file \"Data\\Episode_1\\Damaged\\Metraman.vpc\": chunk "))
        << capture.GetText();
    EXPECT_GT(fGuardMoved, 0.5f);
    EXPECT_EQ(step, "find_key");
    // The basin's water holds walkers over its whole extent, its south 2 m too (z 18 to 20 were floor).
    EXPECT_GT(fBasinMost, 17.0f);
    EXPECT_LT(fBasinMost, 18.0f);
    // In the camp she walks in stealth: the sneaking walk took her 2 m up the camp.
    EXPECT_GE(hero.z, 2.0f) << hero.x << " " << hero.z;
    EXPECT_EQ(iAction, static_cast<int>(ACTION_STEALTH));
    EXPECT_TRUE(capture.Contains("Act2Props.vvp\" is not a readable record file; nothing loaded from it."))
        << capture.GetText();
    EXPECT_TRUE(
        capture.Contains("record <I-VAGM-MTMS> \"Sentry:0\" has a VnParent that is not MMMM-CCCC:name; skipped."))
        << capture.GetText();
}

// Act 2 played three times in one program run, back to the menus after each (the first from the episode menu, then
// from the menus' own start of the act), the heap taken two seconds into each play and two seconds after each
// return, with the blocks the main and loader threads hold freed in their caches given back first (how many the
// loader held depended on what it had loaded last: one more script function left the menus 67 kB and 87 blocks
// higher, all of them freed). At the menus the act is over (no act, its level "Act2Level:0" gone) and the heap is at
// one level: the three returns within 64 kB and 16 blocks of the first, and at least 1 MB below the camp's play (the
// level's nodes, textures and meshes). (The menus learnt the act again from its workspace, still loaded as they came:
// the game ran as if in the act, and the whole level stayed alive at the menus until the next act's load.)
namespace
{
// No sound plays: the act's last sounds (a step of the hero's, say) play to their end on the audio thread in real time,
// however few frames the menus took to come, and their instances and buffers are let go only then. (Read while one
// still played, the menus' heap was 13 kB and 3 blocks higher, and more on a busier machine.) The menus play none here.
bool NoSoundPlays()
{
    const VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    return !pAudio || pAudio->GetPlayingCount() == 0;
}
} // namespace

TEST_F(ActTwoPlay, ActTwoPlayedAgainFromTheMenusLeavesTheHeapAtItsLevel)
{
    if (!VnMemoryManager::IsEngineHeapChosen()) GTEST_SKIP() << "built on the system's allocator";
    VnTestLogCapture capture;
    VnTestActPlay& play = OpenAct(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    ASSERT_TRUE(play.IsReady());
    constexpr int kPlays = 3;
    VnMemoryStats inAct[kPlays], atMenus[kPlays];
    int aiActAtMenus[kPlays] = {0, 0, 0};
    bool abLevelAtMenus[kPlays] = {true, true, true};
    int iPlays = 1, iFrames = 0;
    bool bAtMenus = false;
    // Each wait (the act in, the menus back) ends once what it loads has come in, however many frames that takes on
    // a busy machine: an act ended with its screens' packages still on their way left the menus 63 kB and 100 blocks
    // higher. The clock bounds the waits.
    constexpr auto kWaitLimit = std::chrono::seconds(120);
    auto giveUp = std::chrono::steady_clock::now() + kWaitLimit;
    auto waitedTooLong = [&] { return std::chrono::steady_clock::now() > giveUp; };
    WalkInto(2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
        ++iFrames;
        if (bAtMenus) {
            // Back at the menus (60 frames of 1/30 s, and their loads in): the heap, then the act again.
            if (app.GetGameManager().GetActLife().IsLeaving() || iFrames < 60 || !LoadsSettled(app) || !NoSoundPlays())
                return waitedTooLong();
            atMenus[iPlays - 1] = VnTestEngineHeap(app);
            aiActAtMenus[iPlays - 1] = app.GetGameManager().GetAct();
            abLevelAtMenus[iPlays - 1] = Find(app, "Act2Level:0") != nullptr;
            if (iPlays == kPlays) return true;
            app.LoadEpisodeAct(1, 2);
            ++iPlays;
            bAtMenus = false;
            iFrames = 0;
            giveUp = std::chrono::steady_clock::now() + kWaitLimit;
            return false;
        }
        // The act in and settled (60 frames, and its loads in): the heap, then back to the menus.
        if (!ActIsIn(app, 2) || !LoadsSettled(app)) return waitedTooLong();
        if (iFrames < 60) return false;
        inAct[iPlays - 1] = VnTestEngineHeap(app);
        app.GetGameManager().GetActLife().End(0);
        bAtMenus = true;
        iFrames = 0;
        giveUp = std::chrono::steady_clock::now() + kWaitLimit;
        return false;
    });
    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    ASSERT_TRUE(play.m_bDone) << "act 2 did not come back to the menus " << kPlays << " times\n" << capture.GetText();
    for (int i = 0; i < kPlays; ++i) {
        SCOPED_TRACE("play " + std::to_string(i + 1));
        ::testing::Test::RecordProperty("heap_act_" + std::to_string(i + 1),
                                        std::to_string(inAct[i].m_uiBytesInUse) + " B " +
                                            std::to_string(inAct[i].m_uiLiveAllocations) + " blocks");
        ::testing::Test::RecordProperty("heap_menus_" + std::to_string(i + 1),
                                        std::to_string(atMenus[i].m_uiBytesInUse) + " B " +
                                            std::to_string(atMenus[i].m_uiLiveAllocations) + " blocks");
        EXPECT_EQ(aiActAtMenus[i], -1) << "the menus took up the act again";
        EXPECT_FALSE(abLevelAtMenus[i]) << "the act's level is still there at the menus";
        ASSERT_GT(atMenus[i].m_uiBytesInUse, 0u);
        EXPECT_LE(atMenus[i].m_uiBytesInUse + 1024u * 1024u, inAct[i].m_uiBytesInUse)
            << "at the menus " << atMenus[i].m_uiBytesInUse << " B, in the act " << inAct[i].m_uiBytesInUse;
        EXPECT_LE(atMenus[i].m_uiBytesInUse, atMenus[0].m_uiBytesInUse + 64u * 1024u)
            << "at the menus " << atMenus[i].m_uiBytesInUse << " B, after the first play " << atMenus[0].m_uiBytesInUse;
        EXPECT_GE(atMenus[i].m_uiBytesInUse + 64u * 1024u, atMenus[0].m_uiBytesInUse);
        EXPECT_LE(atMenus[i].m_uiLiveAllocations, atMenus[0].m_uiLiveAllocations + 16u);
        EXPECT_GE(atMenus[i].m_uiLiveAllocations + 16u, atMenus[0].m_uiLiveAllocations);
    }
}

// The episode's acts started by their switches ("-Episode 1 -Act n", as the guide shows) look as they do when
// reached through the front end: the night sky behind the walls is black, not the renderer's grey (162, 162, 162)
// that showed when no front-end screen had cleared the window before. The sky is read at the picture's upper right
// corner (5% in from the right, 3% down), above every act's walls.
TEST_F(ActTwoPlay, EachActStartedByItsSwitchesShowsTheBlackSkyOfTheMenuRoute)
{
    constexpr uint32_t kWidth = 320, kHeight = 180;
    for (const char* pcAct : {"1", "2", "3"}) {
        SCOPED_TRACE(std::string("act ") + pcAct);
        VnTestLogCapture capture;
        VnTestSceneProgram program(kWidth, kHeight, pcAct, 1);
        ASSERT_TRUE(program.Start()) << capture.GetText();
        program.Frames(3);
        const VnTestImage image = program.ReadBack();
        ASSERT_EQ(image.m_uiWidth, kWidth);
        const uint8_t* p = image.At(kWidth * 95 / 100, kHeight * 3 / 100);
        EXPECT_LT(p[0], 40);
        EXPECT_LT(p[1], 40);
        EXPECT_LT(p[2], 40);
    }
}

// The sentry's alarm is not the end of it: 5 s on it guards its spot again, so its alert falls once she is out of its
// sight and it raises the alarm again when she walks back in front of it. (Left attacking, it stayed red to the act's
// end and never saw her again.)
TEST_F(ActTwoPlay, TheSentryGuardsAgainAfterItsAlarmAndSeesHerOnceMore)
{
    VnTestLogCapture capture;
    VnTestActPlay& play = OpenAct(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    ASSERT_TRUE(play.IsReady());
    enum
    {
        BEGIN,
        SEEN,
        AWAY,
        BACK
    } phase = BEGIN;
    int iFrames = 0;
    std::string firstAlarms, afterAway, secondAlarms, behaviourAway;
    uint32_t uiAlertSeen = 0, uiAlertAway = 9;
    WalkInto(2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
        auto* pSentry = VnNodeAs<Corvane_SgMetramatActorNode>(Find(app, "Sentry:0"));
        auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
        if (!pScript || !pSentry || !pHero) return true;
        ++iFrames;
        // 4 m in front of the sentry (at (-6, 0, 14), looking east), inside its 5 m danger sight; and 15.2 m from it
        // at the camp's start, beyond its 10 m sight.
        const VnMatrix44 inFront = Facing(-2.0f, 14.0f, 0.0f, 1.0f), atTheStart = Facing(0.0f, 0.0f, 0.0f, 1.0f);
        switch (phase) {
        case BEGIN:
            if (iFrames < 60) return false;
            pHero->PlaceAt(inFront);
            iFrames = 0;
            phase = SEEN;
            return false;
        case SEEN:
            // At most 10 s (30 frames a second) for the alarm.
            if (ScriptGlobal(*pScript, "Alarms") == "0" && iFrames < 300) return false;
            firstAlarms = ScriptGlobal(*pScript, "Alarms");
            uiAlertSeen = pSentry->AI().AlertLevel();
            pHero->PlaceAt(atTheStart);
            iFrames = 0;
            phase = AWAY;
            return false;
        case AWAY:
            // 8 s away: past the 5 s to its guard and its sight's 2 s cool-down.
            if (iFrames < 240) return false;
            afterAway = ScriptGlobal(*pScript, "Alarms");
            uiAlertAway = pSentry->AI().AlertLevel();
            behaviourAway = pSentry->GetBehaviour();
            pHero->PlaceAt(inFront);
            iFrames = 0;
            phase = BACK;
            return false;
        case BACK:
            if (ScriptGlobal(*pScript, "Alarms") == afterAway && iFrames < 300) return false;
            secondAlarms = ScriptGlobal(*pScript, "Alarms");
            return true;
        }
        return true;
    });
    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    EXPECT_EQ(firstAlarms, "1");
    EXPECT_EQ(uiAlertSeen, 2u);
    EXPECT_EQ(afterAway, "1");
    EXPECT_EQ(behaviourAway, "guard");
    EXPECT_EQ(uiAlertAway, 0u);
    EXPECT_EQ(secondAlarms, "2");
}
