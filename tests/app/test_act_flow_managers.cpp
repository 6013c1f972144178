// The game manager's flow through an act against the program's own managers (see act_flow_fixture.h): the level's
// load, the sound bank, collectables, the clock, cut-scene events, the options and the Kroval's speech lights.
#include "tests/app/act_flow_fixture.h"

namespace vnactflow
{
// Nothing is learnt until a frame runs after the load has ended. That one frame then sets the
// episode and act, asks for the episode's title package, and writes the reached act and the
// checkpoint path.
TEST_F(ActFlow, TheLevelsLoadTeachesEpisodeAndActNotALoadedWorkspace)
{
    LoadedWorkspace("Data/Episode_3/Workspace/Episode3_Act2.vvw");
    Frames(1);
    EXPECT_EQ(m_manager.GetEpisode(), -1);
    m_manager.GetActLife().LevelLoadStarted(3, 2);
    m_manager.GetActLife().LevelLoadEnded(true);
    Frames(1);
    EXPECT_EQ(m_manager.GetEpisode(), 3);
    EXPECT_EQ(m_manager.GetAct(), 2);
    EXPECT_NE(PackageJob("Data/Episode_3/TolvarTool/titletext"), nullptr);
    // The episode goes into the key and the act into the value, as text: episode 3, act 2 gives
    // EPISODE_3 = "2".
    const ProfileEntry* pReached = m_manager.GetProfiles().GetDefault().FindEntry("EPISODE_3", false);
    ASSERT_NE(pReached, nullptr);
    EXPECT_EQ(pReached->m_value, VnString("2"));
    EXPECT_STREQ(m_manager.GetSaveCheckpointPath().GetCStr(), "C:/e3_a2_Temp.xml");
}

TEST_F(ActFlow, ALevelLoadFinishesOnceTheLoadingFlagClears)
{
    // The level's steps are noted in the same list as the tap's calls, so the pause and the load's
    // finish can be compared in one order.
    LinkedLevelSteps level(App(), &m_tap.calls);
    m_manager.GetActLife().LevelLoadStarted(1, 1);
    // The game paused while the level loads.
    VnClockManager::GetInstance()->RequestPause();
    level.NotePause();
    // With the loading flag still up, frames pass without resetting the level. LevelLoadEnded is
    // not called here, so the frame that first sees the flag down does the finishing.
    Frames(2);
    EXPECT_EQ(level.m_iResets, 0);
    m_manager.SetLoading(0);
    Frames(1);
    const std::vector<std::string> wanted = {"pause on", "pause off", "reset all", "post load"};
    // The list also holds calls of no interest here, so only the four steps are kept. Comparing
    // whole vectors then proves both their order and that each came exactly once: the pause has to
    // be lifted before the reset and the post load.
    std::vector<std::string> got;
    for (const std::string& c : m_tap.calls)
        if (c == "pause on" || c == "pause off" || c == "reset all" || c == "post load") got.push_back(c);
    EXPECT_EQ(got, wanted);
    EXPECT_EQ(m_manager.GetActLife().GetLoadState(), 0);
    EXPECT_NE(PackageJob("Data/Episode_1/TolvarTool/titletext"), nullptr);
}

// The stage moves by at most one per frame: 0 with no act known, 1 once the load is queued, 2 when
// the job is seen done, 3 on the frame after. It then stays at 3, which is what keeps the bank
// from loading again during the act.
TEST_F(ActFlow, TheSoundBankLoadsOncePerActWhileTheActIsKnown)
{
    Frames(2);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 0);
    m_manager.SetEpisodeAct(0, 1);
    Frames(1);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 1); // its load queued (on a file manager that serves nothing)
    Frames(3);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 1);
    // The file manager never completes the job, so its done flag is set by hand. Without this the
    // stage would wait at 1, as the three frames before show.
    m_manager.GetSoundBank().GetLoadJob().m_bDone.store(1);
    Frames(1);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 2);
    Frames(1);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 3);
    Frames(5);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 3);
    m_manager.Cleanup();
    EXPECT_EQ(m_manager.GetSoundBank().GetState(), 0u);
}
TEST_F(ActFlow, TheProfilesCollectablesAreMarkedAndTheirLevelNodesSwitchedOff)
{
    VnAdventureGame_CollectablesManager* pCollectables = VnAdventureGame_CollectablesManager::GetInstance();
    ASSERT_NE(pCollectables, nullptr);
    // The two cards' models in the level.
    std::vector<VnTNodeRef<VnSgNode>> models;
    for (const char* pc : {"VN_ENTITY_coin:0", "VN_ENTITY_key:0"}) {
        models.emplace_back(new VnSgNode());
        models.back()->SetName(pc);
        models.back()->SetBaseFlagBits(VN_BF_ENABLED);
        ASSERT_EQ(App().GetSceneGraphManager()->AddSgNode(models.back().Get()), 1);
    }
    PlayerProfile& profile = m_manager.GetProfiles().GetDefault();
    int iHad = 0;
    // Each record ties a card of the catalogue to the level node it was picked up from. The
    // restore needs both: the card to mark it, the node to switch it off.
    ASSERT_EQ(profile.RecordCollectable("ORLEN_01", "VN_ENTITY_coin:0", 12.0f, &iHad), 1);
    ASSERT_EQ(profile.RecordCollectable("ORLEN_02", "VN_ENTITY_key:0", 13.0f, &iHad), 1);
    ProfileEntry* pList = profile.FindEntry("Collectables", true);
    ASSERT_NE(pList, nullptr);
    ASSERT_EQ(pList->m_subEntries.size(), 2u);
    ProfileEntry* pViewed = pList->m_subEntries[1]->FindSubEntry("Viewed", false);
    ASSERT_NE(pViewed, nullptr);
    // Only the second record is turned to viewed. The first keeps what RecordCollectable wrote, so
    // the two cards take different paths through the restore.
    pViewed->m_value = "True";
    int iCategory = 0, iIndex = 0;
    for (const char* pc : {"ORLEN_01", "ORLEN_02"}) {
        VnAdventureGame_CollectableEntry* pEntry = pCollectables->FindEntry(pc, iCategory, iIndex);
        ASSERT_NE(pEntry, nullptr) << pc << " is a card of the catalogue";
        // Both flags start at values the restore may have to change: collected must go from 0 to
        // 1, and viewed falls from 1 to 0 only for a record that says "False".
        pEntry->m_uiCollected = 0;
        pEntry->m_uiViewed = 1;
    }
    m_manager.RestoreCollectables();
    const ProfileEntry* pFirstViewed = pList->m_subEntries[0]->FindSubEntry("Viewed", false);
    // The first card's expected flag is derived from its stored text. A missing Viewed entry, or
    // any text other than "False", leaves the 1 set above.
    const bool bFirstUnviewed = pFirstViewed && pFirstViewed->m_value == VnString("False");
    const VnAdventureGame_CollectableEntry* pFirst = pCollectables->FindEntry("ORLEN_01", iCategory, iIndex);
    const VnAdventureGame_CollectableEntry* pSecond = pCollectables->FindEntry("ORLEN_02", iCategory, iIndex);
    EXPECT_EQ(pFirst->m_uiCollected, 1u);
    EXPECT_EQ(pFirst->m_uiViewed, bFirstUnviewed ? 0u : 1u);
    EXPECT_EQ(pSecond->m_uiCollected, 1u);
    EXPECT_EQ(pSecond->m_uiViewed, 1u);
    for (VnTNodeRef<VnSgNode>& model : models) {
        EXPECT_EQ(model->GetBaseFlags() & VN_BF_ENABLED, 0u) << model->GetNameOrNoName();
        // The scene graph belongs to the program and outlives this test, so the models are taken
        // out again.
        App().GetSceneGraphManager()->RemoveSgNode(model.Get());
    }
}

TEST_F(ActFlow, TheClockStaysPausedWhileAnyOwnerAsksAndOnlyWhileTheGameRuns)
{
    VnClockManager& clock = *VnClockManager::GetInstance();
    // The clock's paused flag once it has carried out the requests.
    const auto paused = [&clock] {
        // Requests reach the paused flag only on a clock tick, so each check ticks first.
        clock.Tick();
        return clock.GetPausedFlag() != 0;
    };
    // Only the addresses of these matter: they are the owners' identities, and their values are
    // never read.
    int a = 0, b = 0, c = 0;
    m_manager.RequestPause(&a, true);
    EXPECT_TRUE(paused());
    m_manager.RequestPause(&b, true);
    EXPECT_TRUE(paused());
    // Two owners have asked, so one release is not enough: b still holds the pause. It ends when b
    // lets go too, with no owner left.
    m_manager.RequestPause(&a, false);
    EXPECT_TRUE(paused());
    EXPECT_TRUE(m_manager.IsPauseRequested());
    m_manager.RequestPause(&c, false); // never asked: nothing changes
    EXPECT_TRUE(paused());
    EXPECT_TRUE(m_manager.IsPauseRequested());
    m_manager.RequestPause(&b, false);
    EXPECT_FALSE(m_manager.IsPauseRequested());
    EXPECT_FALSE(paused());
    // The application not running: nothing is asked of the clock.
    App().SetState(VN_APP_PAUSED);
    // A request made while the application is paused is dropped, not kept for later: the state is
    // back to running before the checks, and still no owner is known.
    m_manager.RequestPause(&a, true);
    App().SetState(VN_APP_RUNNING);
    EXPECT_FALSE(m_manager.IsPauseRequested());
    EXPECT_FALSE(paused());
    // A level reset forgets the owners and leaves the clock alone.
    m_manager.RequestPause(&a, true);
    // The clock was asked before the reset but has not ticked since. The tick inside paused()
    // carries that request out, which shows that the reset did not withdraw it.
    m_manager.Reset();
    EXPECT_FALSE(m_manager.IsPauseRequested());
    EXPECT_TRUE(paused());
}

namespace
{
// An actor of the game manager's list that counts the cut-scenes it is told of.
class CountingActor : public VnSgActorNode
{
public:
    void OnStartActiveCutScene() override { ++m_iStarts; }
    void OnEndActiveCutScene() override { ++m_iEnds; }
    int m_iStarts = 0;
    int m_iEnds = 0;
};
} // namespace

TEST_F(ActFlow, CutSceneEventsAndTheDialogueCoolDown)
{
    // The actor joins the program's game manager while the messages go to the test's own, so the
    // cut-scene calls must reach the actors of the application's list.
    VnAdventureGameManager& game = App().GetGameManager();
    VnTNodeRef<CountingActor> actor(new CountingActor());
    ASSERT_EQ(game.AddSgNode(actor.Get()), 1);
    struct Case
    {
        uint32_t uiFlag, uiKind;
        const char* pcText;
        uint32_t uiInCutScene;
        int iStarts, iEnds;
    };
    // The rows run in order on one manager and the counts are running totals, so 1 and 1 in the
    // last three rows means the actor heard nothing new. Those rows each break one condition: the
    // flag, the message kind, the text.
    const Case cases[] = {
        {1, VN_MSG_STRING_EVENT, "OnCutSceneStart", 1, 1, 0},
        {1, VN_MSG_STRING_EVENT, "OnCutSceneEnd", 0, 1, 1},
        {0, VN_MSG_STRING_EVENT, "OnCutSceneStart", 0, 1, 1},
        {1, VN_MSG_NODE_COMMAND, "OnCutSceneStart", 0, 1, 1},
        {1, VN_MSG_STRING_EVENT, "", 0, 1, 1},
    };
    for (const Case& c : cases) {
        VnMessage message(c.uiFlag, c.uiKind, 0);
        message.SetText(c.pcText);
        m_manager.OnMessage(message);
        EXPECT_EQ(m_manager.IsInCutScene(), c.uiInCutScene != 0) << c.uiFlag << " " << c.uiKind << " " << c.pcText;
        EXPECT_EQ(actor->m_iStarts, c.iStarts) << c.uiFlag << " " << c.uiKind << " " << c.pcText;
        EXPECT_EQ(actor->m_iEnds, c.iEnds) << c.uiFlag << " " << c.uiKind << " " << c.pcText;
    }
    // Begun twice (a script and a timeline), ended twice: the actors hear each once.
    m_manager.BeginActorCutscene();
    m_manager.BeginActorCutscene();
    EXPECT_TRUE(m_manager.IsInCutScene());
    // One start from the table and one from this pair of calls; the second begin adds nothing.
    EXPECT_EQ(actor->m_iStarts, 2);
    m_manager.EndActorCutscene();
    m_manager.EndActorCutscene();
    EXPECT_FALSE(m_manager.IsInCutScene());
    EXPECT_EQ(actor->m_iEnds, 2);
    game.RemoveSgNode(actor.Get());
    m_manager.SetDialogueCooldown(0.5f);
    m_manager.UpdateFrame(0.3f, false);
    // 0.5 less 0.3 leaves 0.2. The next 0.3 would go below zero, so the cool-down stops at exactly
    // 0.
    EXPECT_FLOAT_EQ(m_manager.GetDialogueCooldown(), 0.2f);
    m_manager.UpdateFrame(0.3f, false);
    EXPECT_EQ(m_manager.GetDialogueCooldown(), 0.0f);
}

TEST_F(ActFlow, TheChannelHandsACollectablesCarrierToTheCollectables)
{
    VnAdventureGameMessageHandler& handler = m_manager.GetMessageHandler();
    EXPECT_STREQ(handler.GetName().GetCStr(), "ADVENTURE_GAME");
    ASSERT_EQ(handler.GetMessageCount(), 2u);
    EXPECT_EQ(handler.FindMessage("ADD_COLLECTABLE"), 1u);
    ASSERT_EQ(m_manager.GetHandlerCount(), 1u);
    EXPECT_EQ(m_manager.GetHandler(0), &handler);

    VnAdventureGame_CollectablesManager* pCollectables = VnAdventureGame_CollectablesManager::GetInstance();
    ASSERT_NE(pCollectables, nullptr);
    int iCategory = 0, iIndex = 0;
    VnAdventureGame_CollectableEntry* pCard = pCollectables->FindEntry("ORLEN_03", iCategory, iIndex);
    ASSERT_NE(pCard, nullptr);
    pCard->m_uiCollected = 0;
    // The card carried by an item of the level, and a plain node carrying a trigger.
    VnTNodeRef<VnSgCollectableItemNode> carrier(
        VnNodeAs<VnSgCollectableItemNode>(App().CreateNodeByTypeName("VnSgCollectableItemNode", 1)));
    ASSERT_TRUE(carrier);
    carrier->SetName("Coin");
    // The card is found by this field, not by the node name "Coin" set above: the profile's record
    // reads ORLEN_03.
    carrier->m_name = "ORLEN_03";
    VnTNodeRef<VnSgNode> trigger(new VnSgNode());
    carrier->AddChild(trigger.Get());
    VnTNodeRef<VnSgNode> plain(new VnSgNode());
    VnTNodeRef<VnSgNode> plainTrigger(new VnSgNode());
    plain->AddChild(plainTrigger.Get());
    VnTNodeRef<VnSgNode> lone(new VnSgNode());
    // The pick-up is recorded in the current profile of the program's game manager, although the
    // handler belongs to the test's own manager.
    PlayerProfile& profile = App().GetGameManager().GetProfiles().GetCurrent();
    const auto recorded = [&profile] {
        const ProfileEntry* pList = profile.FindEntry("Collectables", true);
        int i = 0;
        if (pList)
            for (const std::unique_ptr<ProfileEntry>& p : pList->m_subEntries) i += p->m_value == VnString("ORLEN_03");
        return i;
    };
    ASSERT_EQ(recorded(), 0);
    struct Case
    {
        uint32_t uiId;
        VnSgNode* pSender;
    };
    // The refused senders come first: one without a parent, the right trigger with the wrong id,
    // no sender at all, and a trigger whose parent is no collectable item. The accepted one must
    // be last, since its record stays and would hide a wrong pick-up after it.
    for (const Case& c : {Case{1, lone.Get()}, Case{0, trigger.Get()}, Case{1, nullptr}, Case{1, plainTrigger.Get()},
                          Case{1, trigger.Get()}}) {
        VnMessage message(1, VN_MSG_NONE, c.uiId);
        message.SetSender(c.pSender);
        handler.HandleMessage(message);
        // Only the last, the item's own trigger with the message's id, picks the card up.
        EXPECT_EQ(recorded(), c.pSender == trigger.Get() && c.uiId == 1 ? 1 : 0);
    }
    EXPECT_EQ(pCard->m_uiCollected, 1u);
    trigger->Unlink(1, 1);
    plainTrigger->Unlink(1, 1);
}

// The options land in managers shared by the whole suite, so the program's own must be applied
// again at the end or later tests would run with these.
TEST_F(ActFlow, TheOptionsReachTheirManagersWhenReadFromAProfile)
{
    PlayerProfile profile;
    profile.SetIntEntry("VN_AUDIO_USER_VOL_MUSIC", 40);
    profile.SetIntEntry("VN_AUDIO_USER_VOL_SFX", 0);
    profile.SetIntEntry("AreTutorialsOn", 0);
    profile.SetIntEntry("GetSubtitleType", 2);
    m_manager.ReadOptionsFromProfile(profile);
    // The profile holds volumes as whole percentages and the audio manager as fractions: 40
    // becomes 0.4. Speech has no entry in this profile and reads full volume.
    EXPECT_FLOAT_EQ(Audio().GetCategoryUserVolume(1), 0.4f); // music
    EXPECT_FLOAT_EQ(Audio().GetCategoryUserVolume(2), 0.0f); // effects
    EXPECT_FLOAT_EQ(Audio().GetCategoryUserVolume(3), 1.0f); // speech
    EXPECT_FALSE(Front().GetOverlays().AreTutorialsOn());
    EXPECT_EQ(VnSubtitleOptions::GetSubtitleType(), 2);
    // The program's own options back.
    App().GetGameManager().ApplyOptions();
}

namespace
{
// The Kroval's speech lights as the enemies would make them: each call noted.
class RecordingSpeechLights : public VnKrovalSpeechLights
{
public:
    explicit RecordingSpeechLights(std::vector<std::string>& calls) : m_calls(calls) {}
    void Clear() override { m_calls.push_back("lights clear"); }
    void Update(float fDt) override
    {
        // The step is noted in whole sixtieths of a second, rounded to the nearest: 1/60 gives 1.5
        // before the cast, so "lights 1".
        m_calls.push_back("lights " + std::to_string(static_cast<int>(fDt * 60.0f + 0.5f)));
    }

    // Held by reference, so the list must outlive the controller. Here it is the fixture's, while
    // the manager using the lights is local to the test.
    std::vector<std::string>& m_calls;
};

class RecordingSpeechMaker : public VnKrovalSpeechFactory
{
public:
    explicit RecordingSpeechMaker(std::vector<std::string>& calls) : m_calls(calls) {}
    std::unique_ptr<VnKrovalSpeechLights> CreateController() override
    {
        m_calls.push_back("lights made");
        return std::make_unique<RecordingSpeechLights>(m_calls);
    }

    std::vector<std::string>& m_calls;
};
} // namespace

TEST_F(ActFlow, TheKrovalSpeechLightsAreMadeClearedAtEachActAndSteppedWhileOneIsInPlay)
{
    RecordingSpeechMaker maker(m_tap.calls);
    // Set returns the maker it replaces. It is put back straight after OnInit, because this maker
    // is a local and the lights are made during that call.
    VnKrovalSpeechFactory* pProgramMaker = VnKrovalSpeechFactory::Set(&maker);
    m_tap.calls.clear();
    VnAdventureGameManager manager;
    manager.SetFileManager(&m_files);
    manager.OnInit();
    VnKrovalSpeechFactory::Set(pProgramMaker);
    EXPECT_EQ((std::vector<std::string>{"lights made", "lights clear"}), m_tap.calls);
    // No act known: not stepped.
    m_tap.calls.clear();
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_FALSE(m_tap.Called("lights 1"));
    // The act is known from its level's load on: stepped while it loads; the settled load's titles clear them.
    manager.GetActLife().LevelLoadStarted(1, 3);
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_EQ(0, m_tap.Count("lights clear"));
    EXPECT_EQ(1, m_tap.Count("lights 1"));
    // The frame that settles the load both clears the lights and steps them. With one step before
    // it and one after, the count reaches 3.
    manager.GetActLife().LevelLoadEnded(true);
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_EQ(1, m_tap.Count("lights clear"));
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_EQ(3, m_tap.Count("lights 1"));
    // The act's end clears them, and while the return to the menus waits (the settle period) they are not stepped.
    manager.GetActLife().End(1);
    // The last check means something only while the settle period runs, so the test stops here if
    // it has not started.
    ASSERT_NE(App().GetSettleFlag(), 0u);
    EXPECT_EQ(2, m_tap.Count("lights clear"));
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_EQ(3, m_tap.Count("lights 1"));
}
} // namespace vnactflow
