/*
 * Drives a VnAdventureGameManager frame by frame and checks what it asks of the rest of the
 * program as acts end, the player dies, levels load and profile data is restored. One recorder
 * stands in for the manager's own services and for the screen and script services, so calls made
 * through all three land in a single ordered list. A fixture test typically sets the recorder's
 * answers, steps the manager with Frames or UpdateFrame, then reads the list and the manager's
 * state. The list grows from SetUp on, so a count covers the whole test unless the test clears it
 * first. The last three tests use other managers than the fixture's, for type registration, the
 * real clock and the speech lights.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGameServices.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/rules/VnKrovalSpeechLights.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestUserHome.h"

namespace
{
// Records every call the manager makes of the rest of the program, in order,
// and answers its questions as the test sets them.
class RecordingServices : public VnAdventureGameServices, public VnGameScreenServices, public VnGameScriptServices
{
public:
    // Commands are noted here as text with their arguments built in. Questions such as
    // IsResetSettling leave no entry, so a test can compare the whole list however often the
    // manager polls. Volumes, tutorials and subtitles go into fields of their own and are not
    // noted either.
    std::vector<std::string> calls;
    // The starting answers describe a running game with a visible window and nothing that holds
    // the manager back, so a test switches on just the condition it is about.
    bool bRunning = true, bClockPaused = false, bGamePause = false, bSettling = false, bHidden = false;
    bool bGameNode = false, bPausingPopup = false, bLetterBoxOver = true, bActiveMenu = false, bPauseMenu = false;
    bool bScriptHalted = false, bPackagesLoaded = false;
    const char* pcWorkspace = nullptr;
    // No test passes in -1, so a field still at -1 means its Apply call did not come. A real 0,
    // such as a muted volume, stays distinct from that.
    float afVolumes[3] = {-1.0f, -1.0f, -1.0f};
    int iTutorials = -1, iSubtitles = -1;
    int iJobs = 0;
    // Only the addresses of these bytes matter: they serve as non-null package handles that differ
    // from each other.
    char acJobs[4] = {};

    void Note(const std::string& s) { calls.push_back(s); }
    bool Called(const std::string& s) const
    {
        for (const std::string& c : calls)
            if (c == s) return true;
        return false;
    }
    int Count(const std::string& s) const
    {
        int i = 0;
        for (const std::string& c : calls) i += c == s ? 1 : 0;
        return i;
    }

    bool IsApplicationRunning() override { return bRunning; }
    float GetFrameSeconds() override { return 0.0f; }
    bool IsClockPaused() override { return bClockPaused; }
    void SetGamePause(bool bOn) override { Note(bOn ? "pause on" : "pause off"); }
    bool IsGamePauseOn() override { return bGamePause; }
    void ResetAllManagers() override { Note("reset all"); }
    void PostLoadAll() override { Note("post load"); }
    void CheckManagerNodeLists() override { Note("check lists"); }
    bool IsMainWindowHidden() override { return bHidden; }
    bool IsResetSettling() override { return bSettling; }
    void ResetGameWords() override { Note("reset game words"); }
    bool HasGameNode() override { return bGameNode; }
    void LoadFrontEndCutscene(const char* pcPath) override { Note(std::string("cutscene ") + pcPath); }
    void DisableMirrorOutput() override { Note("mirror off"); }
    // A null workspace becomes an empty name, from which the manager learns no episode or act. The
    // sound bank test steps two frames this way and the stage stays 0.
    std::string FindLoadedWorkspaceName() override { return pcWorkspace ? pcWorkspace : ""; }
    bool DisableNodeByName(const char* pcName) override
    {
        Note(std::string("disable ") + pcName);
        return true;
    }
    void ReleaseCameras() override { Note("release cameras"); }
    void AddCameraToScene() override { Note("camera to scene"); }
    void RemoveAllBodies() override { Note("remove bodies"); }
    void CollectScriptGarbage() override { Note("gc"); }
    bool IsScriptHalted() override { return bScriptHalted; }
    // The state is kept as well as noted, so IsScriptHalted answers with the manager's last
    // request and a test can see that the halt made at an act's end was lifted again.
    void SetScriptHalted(bool bOn) override
    {
        bScriptHalted = bOn;
        Note(bOn ? "halt scripts" : "resume scripts");
    }
    void StopAllSounds() override { Note("stop sounds"); }
    void PlayDeathSound() override { Note("death sound"); }
    void ApplyVolumes(const float* pf) override
    {
        // Reads exactly three floats, so the caller's array must hold at least three. They are
        // copied because the test looks at them after the call has ended.
        for (int i = 0; i < 3; ++i) afVolumes[i] = pf[i];
    }
    void ApplyTutorials(int i) override { iTutorials = i; }
    void ApplySubtitleType(int i) override { iSubtitles = i; }
    void OpenLoadScreen(int iEpisode) override { Note("load screen " + std::to_string(iEpisode)); }
    void SetMenu(int iMenu) override { Note("menu " + std::to_string(iMenu)); }
    bool HasActiveMenu() override { return bActiveMenu; }
    bool IsPausingPopupOpen() override { return bPausingPopup; }
    void HideLetterBox() override { Note("hide letterbox"); }
    bool IsLetterBoxTransitionOver() override { return bLetterBoxOver; }
    void ShowEpisodeEnd() override { Note("episode end"); }
    void ShowFade() override { Note("fade"); }
    void SetOverlayFade(bool bOn) override { Note(bOn ? "overlay fade on" : "overlay fade off"); }
    bool IsPauseMenuOpen() override { return bPauseMenu; }
    void SkipAllSubtitles() override { Note("skip subtitles"); }
    void ResetLevelManagers() override { Note("reset level managers"); }
    void ResetGameManagers() override { Note("reset game managers"); }
    void ReleaseInventory() override { Note("release inventory"); }
    void MarkCollected(const char* pcId, bool bUnviewed) override
    {
        // The suffix makes an unviewed collectable a different entry: Called compares whole
        // strings, so "collected COLL_A" does not match "collected COLL_A unviewed".
        Note(std::string("collected ") + pcId + (bUnviewed ? " unviewed" : ""));
    }
    void AddCollectable(VnNodeBase* pNode) override
    {
        Note(std::string("add collectable ") + pNode->GetNameOrNoName());
    }
    void BeginActorCutscene() override { Note("cutscene start"); }
    void EndActorCutscene() override { Note("cutscene end"); }
    void PostProgressReport(PlayerProfile&) override { Note("progress report"); }
    void* LoadUiPackage(const char* pcPath) override
    {
        Note(std::string("load ") + pcPath);
        // The mask wraps the index after four loads: the fifth handle would equal the first. A
        // test that needs more than four distinct packages must enlarge both the array and the
        // mask.
        return &acJobs[iJobs++ & 3];
    }
    bool IsUiPackageLoaded(void*) override { return bPackagesLoaded; }
    void ReleaseUiPackage(void*) override { Note("release package"); }
    void InstantiateUiScene(const char* pcScene) override { Note(std::string("scene ") + pcScene); }
    void ShowUiElement(const char* pcElement, bool bShow) override
    {
        Note(std::string(bShow ? "show " : "hide ") + pcElement);
    }
    void ShowUiTree(const char* pcElement, bool bShow) override
    {
        Note(std::string(bShow ? "show all " : "hide all ") + pcElement);
    }
    void PlayUiAnimation(const char* pcElement, const char* pcFrom, const char* pcTo) override
    {
        Note(std::string("play ") + pcElement + " " + pcFrom + " " + pcTo);
    }
};

class AdventureGameActFlow : public ::testing::Test
{
protected:
    // The recorder is in place in all three roles before OnInit runs, so whatever initialisation
    // asks for reaches it. No speech factory is set here, and OnInit then leaves the list empty,
    // which tests comparing the whole list rely on.
    void SetUp() override
    {
        m_manager.SetServices(&m_services);
        VnGameScreenServices::Set(&m_services);
        VnGameScriptServices::Set(&m_services);
        m_manager.OnInit();
        // Stands in for a real level load: it notes the request and at once makes that episode and
        // act the manager's current ones.
        m_manager.SetActLoader([this](int iEpisode, int iAct) {
            m_loads.emplace_back(iEpisode, iAct);
            m_manager.SetEpisodeAct(iEpisode, iAct);
        });
    }
    // Runs before the fixture's members are destroyed, so the shared service slots are given up
    // while the recorder still exists.
    void TearDown() override
    {
        VnGameScreenServices::Remove(&m_services);
        VnGameScriptServices::Remove(&m_services);
    }
    // Frames of the game at 60 per second.
    void Frames(int i)
    {
        while (i-- > 0) m_manager.UpdateFrame(1.0f / 60.0f, false);
    }

    // The order of these members matters. They are destroyed in reverse, so the manager goes
    // before the recorder it points to, and the test's home folder outlives both.
    VnTestUserHome m_home;
    RecordingServices m_services;
    VnAdventureGameManager m_manager;
    std::vector<std::pair<int, int>> m_loads;
};
} // namespace

TEST_F(AdventureGameActFlow, EndingActOneOrTwoReopensTheLoadScreenAndStartsTheNextActTenFramesLater)
{
    for (int iEpisode = 0; iEpisode <= 4; ++iEpisode) {
        for (int iAct = 1; iAct <= 2; ++iAct) {
            // Both lists start afresh on each of the ten passes, so the counts below belong to one
            // act end and not to the sum of them.
            m_services.calls.clear();
            m_loads.clear();
            m_manager.SetEpisodeAct(iEpisode, iAct);
            // The argument 1 means the act was completed; the next test passes 0 for an act that
            // was not. Everything checked up to the settle period happens inside this call, before
            // a frame is stepped.
            m_manager.EndAct(1);
            EXPECT_TRUE(m_manager.IsReturnToMenusPending());
            EXPECT_TRUE(m_services.Called("reset game words"));
            EXPECT_TRUE(m_services.Called("halt scripts"));
            EXPECT_TRUE(m_services.Called("stop sounds"));
            EXPECT_TRUE(m_services.Called("release inventory"));
            EXPECT_EQ(m_manager.GetSoundBankStage(), 1);
            // The application's settle period holds the return back.
            m_services.bSettling = true;
            Frames(3);
            EXPECT_TRUE(m_manager.IsReturnToMenusPending());
            EXPECT_FALSE(m_services.Called("load screen " + std::to_string(iEpisode)));
            m_services.bSettling = false;
            // With the settle period over, this single frame does the whole return: it resumes the
            // scripts, removes the bodies, opens the load screen and sets the countdown going.
            Frames(1);
            EXPECT_FALSE(m_manager.IsReturnToMenusPending());
            EXPECT_FALSE(m_services.bScriptHalted);
            EXPECT_TRUE(m_services.Called("remove bodies"));
            EXPECT_EQ(m_services.Count("load screen " + std::to_string(iEpisode)), 1) << iEpisode << " " << iAct;
            // The return's own frame counts the first of the ten.
            EXPECT_EQ(m_manager.GetStartCountdown(), 9);
            // The countdown stands at 9, so eight more frames bring it to 1 with nothing loaded
            // yet, and the ninth brings it to 0 and calls the act loader.
            Frames(8);
            EXPECT_TRUE(m_loads.empty());
            Frames(1);
            ASSERT_EQ(m_loads.size(), 1u) << iEpisode << " " << iAct;
            // Ending episode 2, act 1 must load (2, 2). The passes stop at act 2 because the end
            // of act 3 takes another path, tested further down.
            EXPECT_EQ(m_loads[0], std::make_pair(iEpisode, iAct + 1));
        }
    }
    // The script's garbage was collected on every frame of the wait (four per act end).
    EXPECT_EQ(m_services.Count("gc"), 4);
}

TEST_F(AdventureGameActFlow, TheActTimeGoesIntoTheProfileAndAnActNotCompletedForgetsTheAct)
{
    m_manager.SetEpisodeAct(2, 1);
    // The half second tells cutting off from rounding: 75.5 must be stored as "75", not "76".
    m_manager.GetPlayTimeRef() = 75.5f;
    m_manager.EndAct(1);
    // The time is handed over to the profile and starts again from zero, so the next act does not
    // inherit it.
    EXPECT_EQ(m_manager.GetPlayTime(), 0.0f);
    const ProfileEntry* pTime = m_manager.GetDefaultProfile().FindEntry("ACT_1_TIME", true);
    ASSERT_NE(pTime, nullptr);
    EXPECT_EQ(pTime->m_value, VnString("75"));
    EXPECT_EQ(m_manager.GetEpisode(), 2); // completed: kept until the next act is learnt

    VnAdventureGameManager other;
    RecordingServices services;
    // A hidden window cuts the act end short: not even the sound stop or the inventory release is
    // asked for, which the empty list below confirms.
    services.bHidden = true;
    other.SetServices(&services);
    VnGameScreenServices::Set(&services);
    VnGameScriptServices::Set(&services);
    other.SetEpisodeAct(1, 3);
    other.EndAct(0);
    EXPECT_EQ(other.GetEpisode(), -1);
    EXPECT_EQ(other.GetAct(), -1);
    // A hidden main window keeps the level: no return to the menus.
    EXPECT_FALSE(other.IsReturnToMenusPending());
    EXPECT_TRUE(services.calls.empty());
    // The second recorder is local to this test, so the fixture's goes back into the shared slots
    // before the local one is destroyed and TearDown removes its own.
    VnGameScreenServices::Set(&m_services);
    VnGameScriptServices::Set(&m_services);
}

TEST_F(AdventureGameActFlow, TheScriptsEndActRequestEndsTheActInTheNextFrame)
{
    m_manager.SetEpisodeAct(1, 2);
    // The request is only remembered; the next UpdateFrame turns it into an act end. A script can
    // therefore ask in the middle of a frame without the level being torn down under it.
    m_manager.RequestEndAct();
    EXPECT_FALSE(m_manager.IsReturnToMenusPending());
    // Without the settle period the same frame could also finish the return, and the pending state
    // would be gone before the test looks.
    m_services.bSettling = true;
    Frames(1);
    EXPECT_TRUE(m_manager.IsReturnToMenusPending());
    EXPECT_TRUE(m_services.Called("reset game words"));
    // Play time stands still while the return waits.
    m_manager.UpdateFrame(2.0f, false);
    EXPECT_EQ(m_manager.GetPlayTime(), 0.0f);
}

TEST_F(AdventureGameActFlow, EndingActThreeRunsTheEpisodeEndAndReturnsToTheMainMenu)
{
    // After act 3 the act number goes on as a step counter for the episode end: 4 and 5 are its
    // steps, and -1 means it is over and no act is known.
    m_manager.SetEpisodeAct(3, 3);
    ASSERT_TRUE(m_manager.AddProfile([] {
        PlayerProfile p;
        p.SetEntry("Name", PROFILE_STRING, "Ada", false);
        return p;
    }()));
    // The progress report is handed a PlayerProfile, so a profile is added and selected before the
    // episode ends.
    m_manager.SetCurrentProfileIndex(0);
    m_manager.EndAct(1);
    // A pop-up that holds the game keeps the episode end at its first step.
    m_services.bPausingPopup = true;
    Frames(1);
    EXPECT_TRUE(m_services.Called("cutscene Data/Common/WorkSpace/Cutscene_FE_01.Vvw"));
    EXPECT_EQ(m_manager.GetAct(), 4);
    // -1 means no act start is scheduled. The episode end must not leave a countdown behind that
    // would load a fourth act.
    EXPECT_EQ(m_manager.GetStartCountdown(), -1);
    m_services.bPausingPopup = false;
    // Hiding the letterbox and waiting for its transition are separate steps: the step moves on to
    // 5 in the frame that asks for the hiding, although the transition is not over.
    m_services.bLetterBoxOver = false;
    Frames(1);
    EXPECT_TRUE(m_services.Called("hide letterbox"));
    EXPECT_EQ(m_manager.GetAct(), 5);
    m_services.bLetterBoxOver = true;
    m_services.bActiveMenu = true;
    // During these two frames a menu is up and there is no game node. The test then changes both
    // answers together, so it shows that the pair releases the step, not which of them held it.
    Frames(2);
    EXPECT_EQ(m_manager.GetAct(), 5);
    m_services.bActiveMenu = false;
    m_services.bGameNode = true;
    Frames(1);
    EXPECT_EQ(m_manager.GetAct(), -1);
    // The list has not been cleared since the act began, so a count of 1 also proves that the
    // waiting frames repeated none of these calls.
    for (const char* pc : {"progress report", "mirror off", "overlay fade off", "menu 3", "episode end"})
        EXPECT_EQ(m_services.Count(pc), 1) << pc;
    EXPECT_TRUE(m_loads.empty());
}

TEST_F(AdventureGameActFlow, AnActEndOfAnEpisodeWithoutATileGoesBackToTheMainMenu)
{
    m_manager.SetEpisodeAct(7, 1);
    m_manager.EndAct(1);
    // Twelve frames are more than the return and a ten-frame countdown need, so an act start
    // wrongly scheduled would have shown up in m_loads.
    Frames(12);
    EXPECT_TRUE(m_services.Called("menu 3"));
    EXPECT_FALSE(m_services.Called("load screen 7"));
    EXPECT_EQ(m_manager.GetStartCountdown(), -1);
    EXPECT_TRUE(m_loads.empty());
}

TEST_F(AdventureGameActFlow, OneDeathReloadsTheLevelOnceAfterFiveSeconds)
{
    m_manager.SetEpisodeAct(1, 1);
    m_manager.m_fPursueDelay = 10.0f;
    m_manager.m_fGuardDelay = 1.5f;
    // A death is ignored while the clock is paused and likewise while the game pause is on. The
    // two are checked one at a time, each with the other one off.
    m_services.bClockPaused = true;
    m_manager.OnPlayerDeath();
    EXPECT_FALSE(m_manager.IsDeathTimerRunning());
    m_services.bClockPaused = false;
    m_services.bGamePause = true;
    m_manager.OnPlayerDeath();
    EXPECT_FALSE(m_manager.IsDeathTimerRunning());
    m_services.bGamePause = false;
    m_manager.OnPlayerDeath();
    // The second death arrives while the timer runs and changes nothing, hence single counts for
    // the sound, the subtitles and the fade.
    m_manager.OnPlayerDeath();
    EXPECT_TRUE(m_manager.IsDeathTimerRunning());
    EXPECT_EQ(m_services.Count("death sound"), 1);
    EXPECT_EQ(m_services.Count("skip subtitles"), 1);
    EXPECT_EQ(m_services.Count("fade"), 1);
    // The delays are capped, not set: 10 comes down to the limit of 6, while 1.5 is already below
    // its own limit and must not be raised.
    EXPECT_EQ(m_manager.m_fPursueDelay, 6.0f);
    EXPECT_EQ(m_manager.m_fGuardDelay, 1.5f);
    // 4.5 and 0.5 are exact in binary and add up to exactly 5.0, so the next step tests the
    // boundary itself: reaching five seconds is enough to reload.
    m_manager.UpdateFrame(4.5f, false);
    EXPECT_FALSE(m_services.Called("reset all"));
    m_manager.UpdateFrame(0.5f, false); // exactly 5.0 s
    EXPECT_EQ(m_services.Count("reset all"), 1);
    EXPECT_EQ(m_services.Count("post load"), 1);
    EXPECT_FALSE(m_manager.IsDeathTimerRunning());
    // One large frame is enough.
    m_manager.OnPlayerDeath();
    m_manager.UpdateFrame(30.0f, false);
    EXPECT_EQ(m_services.Count("reset all"), 2);
}

TEST_F(AdventureGameActFlow, TitleAndCreditPackagesLoadPerEpisodeAndShowOnceLoaded)
{
    m_manager.StartTitleLoads(); // no episode: nothing
    EXPECT_TRUE(m_services.calls.empty());
    m_manager.SetEpisodeAct(2, 1);
    m_manager.StartTitleLoads();
    EXPECT_TRUE(m_services.Called("load Data/Episode_2/TolvarTool/titletext"));
    EXPECT_TRUE(m_services.Called("load Data/Episode_2/TolvarTool/endcredits"));
    EXPECT_TRUE(m_manager.IsTitleLoadPending());
    // Asking for a title before its package is in has no visible effect now, and the request is
    // not kept for later: the scenes are created by the frames below, and the title is shown when
    // asked for again.
    m_manager.ShowTitle(1);
    m_manager.ShowEndCredits();
    EXPECT_FALSE(m_services.Called("show TITLETXT\\TITLETXT"));
    m_services.bPackagesLoaded = true;
    // The second frame proves that a loaded package creates its scene once and not on every frame.
    Frames(2);
    EXPECT_EQ(m_services.Count("scene TITLETXT"), 1);
    EXPECT_EQ(m_services.Count("scene END_CREDITS"), 1);
    m_services.calls.clear();
    // The argument decides about the WRITER element, which is switched before the title itself is
    // shown. Showing with 1 and then 0 proves that an earlier choice is undone.
    m_manager.ShowTitle(1);
    m_manager.ShowTitle(0);
    m_manager.ShowEndCredits();
    const std::vector<std::string> expected = {
        "show TITLETXT\\TITLETXT\\WRITER",
        "show TITLETXT\\TITLETXT",
        "play TITLETXT\\TITLETXT ANIM_START ANIM_END",
        "hide TITLETXT\\TITLETXT\\WRITER",
        "show TITLETXT\\TITLETXT",
        "play TITLETXT\\TITLETXT ANIM_START ANIM_END",
        "show all END_CREDITS\\ALLCREDITS",
        "play END_CREDITS\\ALLCREDITS ANIM_START ANIM_STOP",
    };
    EXPECT_EQ(m_services.calls, expected);
    // The act's end lets both packages go.
    m_manager.EndAct(1);
    EXPECT_EQ(m_services.Count("release package"), 2);
    EXPECT_EQ(m_manager.GetTitleJob(), nullptr);
    m_services.calls.clear();
    // With its job gone the title request must do nothing, though the recorder still reports
    // packages as loaded.
    m_manager.ShowTitle(0);
    EXPECT_TRUE(m_services.calls.empty());
}

TEST_F(AdventureGameActFlow, TheLoadedWorkspaceTeachesEpisodeAndActOnceThePauseMenuIsClosed)
{
    // The episode and act are read from the file name, Episode3_Act2, giving 3 and 2. The same two
    // numbers return in the profile entry and in the checkpoint's name, e3_a2.
    m_services.pcWorkspace = "Data/Episode_3/Workspace/Episode3_Act2.vvw";
    m_services.bPauseMenu = true;
    Frames(1);
    EXPECT_EQ(m_manager.GetEpisode(), -1);
    m_services.bPauseMenu = false;
    Frames(1);
    EXPECT_EQ(m_manager.GetEpisode(), 3);
    EXPECT_EQ(m_manager.GetAct(), 2);
    EXPECT_EQ(m_services.Count("reset level managers"), 1);
    EXPECT_TRUE(m_services.Called("load Data/Episode_3/TolvarTool/titletext"));
    EXPECT_EQ(m_manager.GetDefaultProfile().FindEntry("EPISODE_3", false)->m_value, VnString("2"));
    EXPECT_STREQ(m_manager.m_saveCheckpoint.GetCStr(), "C:/e3_a2_Temp.xml");
}

TEST_F(AdventureGameActFlow, ALevelLoadFinishesOnceTheLoadingFlagClears)
{
    m_manager.SetEpisodeAct(1, 1);
    m_manager.SetLoading(1);
    m_manager.SetLevelLoading(1);
    // While the loading flag is up, frames pass without finishing the load, however many there
    // are.
    Frames(2);
    EXPECT_FALSE(m_services.Called("reset all"));
    m_manager.SetLoading(0);
    m_services.pcWorkspace = "Episode1_Act1.vvw";
    Frames(1);
    const std::vector<std::string> wanted = {"pause off", "reset all", "post load"};
    // The finishing frame also makes other calls, such as the title package loads, so the three
    // that must keep their order are picked out first. The reset has to come before the post-load
    // step that builds on it.
    std::vector<std::string> got;
    for (const std::string& c : m_services.calls)
        if (c == "pause off" || c == "reset all" || c == "post load") got.push_back(c);
    EXPECT_EQ(got, wanted);
    EXPECT_EQ(m_manager.GetLoadState(), 0);
    EXPECT_TRUE(m_services.Called("load Data/Episode_1/TolvarTool/titletext"));
}

TEST_F(AdventureGameActFlow, TheSoundBankLoadsOncePerActWhileTheActIsKnown)
{
    // No act is known yet, so there is no bank to choose and the stage stays at 0.
    Frames(2);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 0);
    m_manager.SetEpisodeAct(0, 1);
    Frames(1);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 1); // its load started (no file manager here)
    Frames(3);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 1);
    // The test plays the loader here. Until the job is marked done the stage waits at 1;
    // afterwards it moves one stage a frame, 2 and then 3, and stays there for the rest of the
    // act.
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

TEST_F(AdventureGameActFlow, TheProfilesCollectablesAreMarkedAndTheirLevelNodesSwitchedOff)
{
    PlayerProfile& profile = m_manager.GetDefaultProfile();
    int iHad = 0;
    ASSERT_EQ(profile.RecordCollectable("COLL_A", "VN_ENTITY_coin:0", 12.0f, &iHad), 1);
    ASSERT_EQ(profile.RecordCollectable("COLL_B", "VN_ENTITY_key:0", 13.0f, &iHad), 1);
    ProfileEntry* pList = profile.FindEntry("Collectables", true);
    ASSERT_NE(pList, nullptr);
    ASSERT_EQ(pList->m_subEntries.size(), 2u);
    ProfileEntry* pViewed = pList->m_subEntries[1]->FindSubEntry("Viewed", false);
    ASSERT_NE(pViewed, nullptr);
    // Only the second collectable is marked as viewed, so the restore has to carry the state of
    // each entry separately.
    pViewed->m_value = "True";
    m_manager.RestoreCollectables();
    const ProfileEntry* pFirstViewed = pList->m_subEntries[0]->FindSubEntry("Viewed", false);
    // The expected text follows what the profile holds for the first entry, so the test does not
    // depend on the value a new collectable starts with.
    const bool bFirstUnviewed = pFirstViewed && pFirstViewed->m_value == VnString("False");
    EXPECT_TRUE(m_services.Called(bFirstUnviewed ? "collected COLL_A unviewed" : "collected COLL_A"));
    EXPECT_TRUE(m_services.Called("collected COLL_B"));
    EXPECT_TRUE(m_services.Called("disable VN_ENTITY_coin:0"));
    EXPECT_TRUE(m_services.Called("disable VN_ENTITY_key:0"));
}

TEST_F(AdventureGameActFlow, TheClockStaysPausedWhileAnyOwnerAsksAndOnlyWhileTheGameRuns)
{
    // Owners are told apart by address alone; the values of these integers are not used.
    int a = 0, b = 0, c = 0;
    m_manager.RequestPause(&a, true);
    m_manager.RequestPause(&b, true);
    // The first owner lets go while the second still asks, so the pause is sent on again. Each
    // request passes on the resulting state: on for a, on for b, on as a leaves, on for the
    // stranger c, off as b leaves.
    m_manager.RequestPause(&a, false);
    EXPECT_TRUE(m_manager.IsPauseRequested());
    m_manager.RequestPause(&c, false); // never asked: nothing changes
    EXPECT_TRUE(m_manager.IsPauseRequested());
    m_manager.RequestPause(&b, false);
    EXPECT_FALSE(m_manager.IsPauseRequested());
    EXPECT_EQ(m_services.calls,
              (std::vector<std::string>{"pause on", "pause on", "pause on", "pause on", "pause off"}));
    m_services.bRunning = false;
    // A request made while the application is not running is dropped altogether: no owner is
    // remembered and the clock hears nothing.
    m_manager.RequestPause(&a, true);
    EXPECT_FALSE(m_manager.IsPauseRequested());
    EXPECT_EQ(m_services.calls.size(), 5u);
    // A level reset forgets the owners and leaves the clock alone.
    m_services.bRunning = true;
    m_manager.RequestPause(&a, true);
    // The reset sends no "pause off", so the last entry is still the request before it.
    m_manager.Reset();
    EXPECT_FALSE(m_manager.IsPauseRequested());
    EXPECT_EQ(m_services.calls.back(), "pause on");
}

TEST_F(AdventureGameActFlow, CutSceneEventsAndTheDialogueCoolDown)
{
    struct Case
    {
        uint32_t uiFlag, uiKind;
        const char* pcText;
        uint32_t uiInCutScene;
    };
    // One manager goes through all the rows, so the state carries over. The first row sets the
    // flag, the second clears it, and the others, each with one part wrong, must leave it at 0.
    const Case cases[] = {
        {1, VN_MSG_STRING_EVENT, "OnCutSceneStart", 1},
        {1, VN_MSG_STRING_EVENT, "OnCutSceneEnd", 0},
        {0, VN_MSG_STRING_EVENT, "OnCutSceneStart", 0},
        {1, VN_MSG_NODE_COMMAND, "OnCutSceneStart", 0},
        {1, VN_MSG_STRING_EVENT, "", 0},
    };
    for (const Case& c : cases) {
        VnMessage message(c.uiFlag, c.uiKind, 0);
        message.SetText(c.pcText);
        m_manager.OnMessage(message);
        EXPECT_EQ(m_manager.m_iInCutScene, c.uiInCutScene) << c.uiFlag << " " << c.uiKind << " " << c.pcText;
    }
    EXPECT_EQ(m_services.calls, (std::vector<std::string>{"cutscene start", "cutscene end"}));
    // Begun twice (a script and a timeline), ended twice: the actors hear each once.
    m_services.calls.clear();
    m_manager.BeginActorCutscene();
    m_manager.BeginActorCutscene();
    // The value stays 1 after the second begin: it is a flag and not a depth.
    EXPECT_EQ(m_manager.m_iInCutScene, 1u);
    m_manager.EndActorCutscene();
    m_manager.EndActorCutscene();
    EXPECT_EQ(m_manager.m_iInCutScene, 0u);
    EXPECT_EQ(m_services.calls, (std::vector<std::string>{"cutscene start", "cutscene end"}));
    m_manager.m_fDialogueCooldown = 0.5f;
    m_manager.UpdateFrame(0.3f, false);
    EXPECT_FLOAT_EQ(m_manager.m_fDialogueCooldown, 0.2f);
    // 0.2 less 0.3 would be below zero. The cool-down stops at exactly 0, which is why this check
    // compares exactly and the one before allows for rounding.
    m_manager.UpdateFrame(0.3f, false);
    EXPECT_EQ(m_manager.m_fDialogueCooldown, 0.0f);
}

TEST_F(AdventureGameActFlow, TheChannelHandsACollectablesCarrierToTheCollectables)
{
    VnAdventureGameMessageHandler& handler = m_manager.GetMessageHandler();
    EXPECT_STREQ(handler.GetName().GetCStr(), "ADVENTURE_GAME");
    ASSERT_EQ(handler.GetMessageCount(), 2u);
    // The number is the message's place in the list and also the id that HandleMessage acts on in
    // the cases below.
    EXPECT_EQ(handler.FindMessage("ADD_COLLECTABLE"), 1u);
    ASSERT_EQ(m_manager.GetHandlerCount(), 1u);
    EXPECT_EQ(m_manager.GetHandler(0), &handler);

    VnTNodeRef<VnSgNode> carrier(new VnSgNode());
    carrier->SetName("Coin");
    VnTNodeRef<VnSgNode> trigger(new VnSgNode());
    carrier->AddChild(trigger.Get());
    VnTNodeRef<VnSgNode> lone(new VnSgNode());
    struct Case
    {
        uint32_t uiId;
        VnSgNode* pSender;
    };
    // The sender is the trigger, and what is handed on is its parent, the node named Coin. A
    // sender without a parent, another message id or no sender at all must add nothing.
    for (const Case& c : {Case{1, trigger.Get()}, Case{1, lone.Get()}, Case{0, trigger.Get()}, Case{1, nullptr}}) {
        VnMessage message(1, VN_MSG_NONE, c.uiId);
        message.SetSender(c.pSender);
        handler.HandleMessage(message);
    }
    EXPECT_EQ(m_services.calls, (std::vector<std::string>{"add collectable Coin"}));
    // Takes the trigger out of its parent before the references to both nodes are dropped.
    trigger->Unlink(1, 1);
}

TEST_F(AdventureGameActFlow, TheOptionsReachTheirManagersWhenReadFromAProfile)
{
    PlayerProfile profile;
    profile.SetIntEntry("VN_AUDIO_USER_VOL_MUSIC", 40);
    profile.SetIntEntry("VN_AUDIO_USER_VOL_SFX", 0);
    profile.SetIntEntry("AreTutorialsOn", 0);
    profile.SetIntEntry("GetSubtitleType", 2);
    // Volumes are stored as percentages and applied as fractions, so 40 becomes 0.4. A stored 0
    // must arrive as 0, while the third volume, which has no entry, falls back to full.
    m_manager.ReadOptionsFromProfile(profile);
    EXPECT_FLOAT_EQ(m_services.afVolumes[0], 0.4f);
    EXPECT_FLOAT_EQ(m_services.afVolumes[1], 0.0f);
    EXPECT_FLOAT_EQ(m_services.afVolumes[2], 1.0f);
    EXPECT_EQ(m_services.iTutorials, 0);
    EXPECT_EQ(m_services.iSubtitles, 2);
}

TEST(AdventureGameManagerType, IsRegisteredAsTheGamesManagerAndMadeWithTheOthers)
{
    std::unique_ptr<VnApplication> app;
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterGameRulesTypes}), 0);
    // The test makes no manager itself: the instance must come from starting the registered types.
    VnAdventureGameManager* pManager = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    ASSERT_NE(pManager->GetClassRecord(), nullptr);
    EXPECT_STREQ(pManager->GetClassRecord()->GetName(), "VnAdventureGameManager");
    EXPECT_EQ(pManager->GetClassRecord()->GetClassId(), VnMakeClassId('V', 'A', 'G', 'M'));
    EXPECT_EQ(pManager->GetEpisode(), -1);
    // The stored properties, with their starting values.
    VnAttribute* pTable = pManager->GetClassRecord()->GetAttributes();
    ASSERT_NE(pTable, nullptr);
    // The properties are looked up by their text as spelled here, "FadeOutActorRadiusOutter"
    // included, so renaming one in the table makes this check fail.
    for (const char* pc : {"Load_Checkpoint", "Save_Checkpoint", "FadeOutActorRadiusInner", "FadeOutActorRadiusOutter",
                           "InCutScene", "PursueDelay", "GuardDelay", "AUD", "OffBlackOrAlpha"})
        EXPECT_NE(pTable->FindChild(pc), nullptr) << pc;
    EXPECT_STREQ(pManager->GetClassRecord()->GetCategory(), "AdventureGame");
    EXPECT_EQ(pManager->m_afAUD[0], 46.0f);
    EXPECT_EQ(pManager->m_fFadeOutActorRadiusOutter, 0.75f);
    VnTestRegistryEnd(app.get());
}

TEST(AdventureGameManagerClock, PauseRequestsReachTheGameClock)
{
    VnClockManager clock;
    // The clock is on the stack, so the previous instance must be back in place before the
    // function ends. The checks are EXPECT for that reason: a failed ASSERT would return early and
    // leave the pointer to a dead clock.
    VnManagerBase* pPrevious = VnClockManager::ms_pInstance;
    VnClockManager::ms_pInstance = &clock;
    // No services are set on this manager, so the requests take its own default path to the clock
    // instead of a recorder.
    VnAdventureGameManager manager;
    int iOwner = 0;
    manager.RequestPause(&iOwner, true);
    clock.Tick();
    EXPECT_TRUE(clock.IsPaused());
    manager.RequestPause(&iOwner, false);
    clock.Tick();
    EXPECT_FALSE(clock.IsPaused());
    VnClockManager::ms_pInstance = pPrevious;
}

namespace
{
// The Kroval's speech lights as the enemies would make them: each call noted.
class RecordingSpeechLights : public VnKrovalSpeechLights
{
public:
    explicit RecordingSpeechLights(RecordingServices& services) : m_services(services) {}
    void Clear() override { m_services.Note("lights clear"); }
    void Update(float fDt) override
    {
        // Turns the time step back into a whole number of frames at 60 per second: 1/60 gives 1.5
        // before the cut and is noted as "lights 1". Fixed text like this can be counted where a
        // printed float could not.
        m_services.Note("lights " + std::to_string(static_cast<int>(fDt * 60.0f + 0.5f)));
    }

    // Not owned. The lights belong to the manager that asked for them, so the recorder must
    // outlive that manager.
    RecordingServices& m_services;
};

class RecordingSpeechMaker : public VnKrovalSpeechFactory
{
public:
    explicit RecordingSpeechMaker(RecordingServices& services) : m_services(services) {}
    std::unique_ptr<VnKrovalSpeechLights> CreateController() override
    {
        m_services.Note("lights made");
        return std::make_unique<RecordingSpeechLights>(m_services);
    }

    RecordingServices& m_services;
};
} // namespace

TEST_F(AdventureGameActFlow, TheKrovalSpeechLightsAreMadeClearedAtEachActAndSteppedWhileOneIsInPlay)
{
    RecordingSpeechMaker maker(m_services);
    // The factory has to be set before OnInit, which is where the lights are made; that is why
    // this test needs a second manager. It can be removed straight afterwards, since the manager
    // keeps the lights it got.
    VnKrovalSpeechFactory::Set(&maker);
    VnAdventureGameManager manager;
    manager.SetServices(&m_services);
    manager.OnInit();
    VnKrovalSpeechFactory::Remove(&maker);
    EXPECT_EQ((std::vector<std::string>{"lights made", "lights clear"}), m_services.calls);
    // No act known: not stepped.
    m_services.calls.clear();
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_FALSE(m_services.Called("lights 1"));
    // The act is learnt in this frame (its titles' loads clear the lights), stepped from the next.
    m_services.pcWorkspace = "Data/Episode_1/Workspace/Episode1_Act3.vvw";
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_EQ(1, m_services.Count("lights clear"));
    EXPECT_EQ(0, m_services.Count("lights 1"));
    // Two frames with a known act give two steps, against none in the frame that learnt it.
    manager.UpdateFrame(1.0f / 60.0f, false);
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_EQ(2, m_services.Count("lights 1"));
    // The act's end clears them, and while the return to the menus waits they are not stepped.
    m_services.bSettling = true;
    manager.EndAct(1);
    // The count of 2 is one clearing from the frame that learnt the act and one from its end; the
    // clearing at initialisation went when the list was emptied.
    EXPECT_EQ(2, m_services.Count("lights clear"));
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_EQ(2, m_services.Count("lights 1"));
}
