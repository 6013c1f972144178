// What a player meets of the saved games and profiles, played through the program's own start-up: a saved game
// that cannot be read (Continue goes on from the last act reached and says so), a fresh start of an act (a death
// before its first checkpoint starts it again, never an older session's checkpoint), an act started by its
// switches (one profile, "Default", holds its checkpoints and progress), a card collected in an earlier run
// (the collections show it after a restart), and an act entered by Continue (its end credits are there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "game/rules/PlayerProfile.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "host/os/VnHostFile.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestProfiles.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/engine/VnTestSdlPlayer.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestWholeFile.h"

using namespace vn_test_act;
namespace fs = std::filesystem;

namespace
{
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;

// An older session's checkpoint in act 3 of episode 1.
const char* const kActThreeSave =
    "<VornicVistaProject><Stage><episode>1</episode><act>3</act></Stage></VornicVistaProject>\n";

// The first run of a play that enters act 2 by Continue: act 2 from the episode menu, a checkpoint saved at its 30th
// frame and the program quit at its 41st; the next run's walk then takes Continue. Answers whether act 2 came in.
bool SaveInActTwoForContinue(VnTestActPlay& play)
{
    int iFrames = 0;
    play.Run(play.Data().Path(), 2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
        if (++iFrames == 30) app.GetGameManager().GetSavedGames().SaveCheckpoint(0);
        return iFrames > 40;
    });
    play.m_log = VnTestWalkLog();
    play.m_log.iEpisodeItem = Halvix_EpisodeMenu::ITEM_CONTINUE;
    return play.m_bReachedAct;
}
} // namespace

// The player's saved game is cut short on the disk. Continue cannot read it: the episode goes on from the start of
// the last act the profile reached (act 2 here, not act 3), a pop-up says so, the file is left as it is, and the
// profile still records act 2 as the last act reached.
TEST(FrontEndSaves, AnUnreadableSavedGameContinuesAtTheLastActReachedAndSaysSo)
{
    VnTestLogCapture capture;
    VnTestActPlay play(kWidth, kHeight, VnTestSteadyAct{2, 120.0, Halvix_EpisodeMenu::ITEM_CONTINUE});
    ASSERT_TRUE(play.IsReady());
    const std::string profiles = play.m_home.GameFolder() + "Profiles/";
    const std::string save = profiles + "Ria_Profile/SavedGames/Episode1.xml";
    const std::string damaged = "<VornicVistaProject><AdventureGameManager><Time>5";
    // Once the new profile is chosen, its saved game is there, damaged.
    play.m_onWalkFrame = [&](Halvix_Application& app) {
        if (!fs::exists(save) && app.GetGameManager().GetProfiles().GetCurrentIndex() >= 0)
            VnTestWriteTextFile(save, damaged);
    };
    // The pop-up's package comes on the file thread: frames while it is on its way do not count.
    SettledFrameWait wait(300);
    std::string notices, noticeLines;
    play.Run(play.Data().Path(), 2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
        // The notice may come up in the act's first frames, where the walk reads and closes it; else here.
        VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
        if (pOverlays && pOverlays->GetOverlays().IsGenericOpen()) {
            notices = "[" + ShownText("POPUP\\HEADER_GENERIC") + "]";
            noticeLines = ShownText("POPUP\\DESC_GENERIC") + " / " + ShownText("POPUP\\STRING_GENERIC");
            return true;
        }
        return !play.m_log.notices.empty() || wait.TooLong(app);
    });
    if (notices.empty()) {
        notices = play.m_log.notices;
        noticeLines = play.m_log.noticeLines;
    }
    ASSERT_TRUE(play.m_bReachedAct) << "act 2 was not started by Continue\n" << capture.GetText();
    EXPECT_EQ(notices, "[SAVED GAME NOT READ]");
    EXPECT_EQ(noticeLines, "The episode's saved game could not be read; it is left as it is. / The episode goes on "
                           "from the start of act 2, the last act reached.");
    EXPECT_EQ(VnTestReadWholeFile(save), damaged);
    EXPECT_EQ(ProfileValue(VnTestReadWholeFile(profiles + "Ria_Profile/Ria_Profile.xml"), "EPISODE_1"), "2");
    EXPECT_TRUE(capture.Contains("could not be read; it is left as it is")) << capture.GetText();
}

// Act 2 chosen on the episode menu over an older checkpoint in act 3 ("If the episode has a saved game, this replaces
// it"): the old saved game is gone, and a death before the act's first checkpoint starts act 2 again.
TEST(FrontEndSaves, AFreshStartOfAnActReplacesTheEpisodesSavedGame)
{
    VnTestLogCapture capture;
    // The profile has reached act 3; the player chooses act 2.
    VnTestActPlay play(kWidth, kHeight, VnTestSteadyAct{3, 120.0, Halvix_EpisodeMenu::ITEM_ACT2});
    ASSERT_TRUE(play.IsReady());
    const std::string save = play.m_home.GameFolder() + "Profiles/Ria_Profile/SavedGames/Episode1.xml";
    bool bWritten = false;
    play.m_onWalkFrame = [&](Halvix_Application& app) {
        if (!bWritten && app.GetGameManager().GetProfiles().GetCurrentIndex() >= 0) {
            VnTestWriteTextFile(save, kActThreeSave);
            bWritten = true;
        }
    };
    bool bSaveGone = false;
    int iFrames = 0, iActAfterDeath = -1;
    play.Run(
        play.Data().Path(), 2,
        [&](Halvix_Application& app) {
            bSaveGone = !fs::exists(save);
            app.GetGameManager().GetActLife().Reload();
            return true;
        },
        [&](Halvix_Application& app) {
            if (++iFrames < 60) return false;
            iActAfterDeath = app.GetGameManager().GetAct();
            return true;
        });
    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    EXPECT_TRUE(bSaveGone);
    EXPECT_EQ(iActAfterDeath, 2) << capture.GetText();
    EXPECT_TRUE(capture.Contains("is replaced")) << capture.GetText();
}

namespace
{
// While it lives, the host's removal of one file fails as a folder that cannot be written makes it fail; every
// other call is the system's.
class UnremovableFile
{
public:
    explicit UnremovableFile(std::string path)
    {
        s_path = std::move(path);
        static const VnHostFileCalls s_calls = [] {
            VnHostFileCalls calls = VnHostGetSystemFileCalls();
            calls.m_pfnUnlink = [](const char* pcPath) {
                if (s_path != pcPath) return VnHostGetSystemFileCalls().m_pfnUnlink(pcPath);
                errno = EACCES;
                return -1;
            };
            return calls;
        }();
        m_pPrevious = VnHostSetFileCalls(&s_calls);
    }
    ~UnremovableFile() { VnHostSetFileCalls(m_pPrevious); }
    UnremovableFile(const UnremovableFile&) = delete;
    UnremovableFile& operator=(const UnremovableFile&) = delete;

private:
    static inline std::string s_path;
    const VnHostFileCalls* m_pPrevious = nullptr;
};
} // namespace

// Act 2 chosen over an older checkpoint in act 3 that cannot be removed (its folder cannot be written): the player
// is told as act 2 starts that his progress is not kept, and a death before the act's first checkpoint starts act 2
// again rather than loading act 3 of the older session. A checkpoint of act 2 that is then written is what the next
// death loads.
TEST(FrontEndSaves, AnOldSavedGameThatCannotBeRemovedIsToldAtTheActsStartAndNeverLoadedByADeath)
{
    VnTestLogCapture capture;
    VnTestActPlay play(kWidth, kHeight, VnTestSteadyAct{3, 120.0, Halvix_EpisodeMenu::ITEM_ACT2});
    ASSERT_TRUE(play.IsReady());
    const std::string save = play.m_home.GameFolder() + "Profiles/Ria_Profile/SavedGames/Episode1.xml";
    UnremovableFile unremovable(save);
    bool bWritten = false;
    play.m_onWalkFrame = [&](Halvix_Application& app) {
        if (!bWritten && app.GetGameManager().GetProfiles().GetCurrentIndex() >= 0) {
            VnTestWriteTextFile(save, kActThreeSave);
            bWritten = true;
        }
    };
    SettledFrameWait wait(300);
    std::string notices;
    int iStep = 0, iFrames = 0, iActAfterFirstDeath = -1;
    bool bCheckpoint = false;
    play.Run(play.Data().Path(), 2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
        VnAdventureGameManager& game = app.GetGameManager();
        // The notice comes up once the act plays (the walk reads it when it came up in the act's first frames).
        if (iStep == 0) {
            if (AnswerPopUp(&notices) || !play.m_log.notices.empty() || wait.TooLong(app)) iStep = 1;
            return false;
        }
        if (iStep == 1) {
            if (AnswerPopUp()) return false;
            game.GetActLife().Reload();
            iStep = 2;
            return false;
        }
        if (iStep == 2) {
            // Until an act is in again (an act loaded from a saved game takes its time).
            if (++iFrames < 60 || (!ActIsIn(app, 2) && !ActIsIn(app, 3) && iFrames < 1800)) return false;
            iActAfterFirstDeath = game.GetAct();
            // A checkpoint of act 2 now written replaces the stale one: the next death loads it.
            bCheckpoint = game.GetSavedGames().SaveCheckpoint(0) == 1;
            iStep = 3;
            return false;
        }
        return true;
    });
    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    if (notices.empty()) notices = play.m_log.notices;
    EXPECT_EQ(notices, "[PROGRESS NOT SAVED]") << capture.GetText();
    EXPECT_EQ(iActAfterFirstDeath, 2) << capture.GetText();
    EXPECT_TRUE(bCheckpoint);
    EXPECT_NE(VnTestReadWholeFile(save).find("<act>2</act>"), std::string::npos);
    EXPECT_TRUE(capture.Contains("could not be removed; a death before the first checkpoint starts the act again"))
        << capture.GetText();
}

// "-Episode 1 -Act 2" twice: the act plays as the profile "Default", whose folder holds its progress and its
// checkpoints alike; the older session's checkpoint is replaced, so a death before the first checkpoint starts act
// 2 again; and nothing goes to a second folder ("DEFAULT_PROFILE_Profile").
TEST(FrontEndSaves, AnActStartedByItsSwitchesPlaysFromItsStartAsTheProfileDefault)
{
    VnTestLogCapture capture;
    VnTestSceneProgram program(kWidth, kHeight, "2", 1);
    program.m_bWithFrontEnd = true;
    program.m_bDrawScene = false;
    const char* pcData = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(pcData, nullptr);
    const std::string profiles = std::string(pcData) + "/Corvane/Profiles/";
    const std::string save = profiles + "Default_Profile/SavedGames/Episode1.xml";
    VnTestWriteTextFile(save, kActThreeSave);
    ASSERT_TRUE(program.Start());
    program.Frames(10);
    VnAdventureGameManager& game = program.App().GetGameManager();
    EXPECT_FALSE(fs::exists(save));
    const int iProfile = game.GetProfiles().GetCurrentIndex();
    ASSERT_GE(iProfile, 0);
    const ProfileEntry* pName = game.GetProfiles().Get(iProfile).FindEntry("Name", true);
    ASSERT_NE(pName, nullptr);
    EXPECT_STREQ(pName->m_value.GetCStr(), "Default");

    game.GetActLife().Reload();
    program.Frames(60);
    EXPECT_EQ(game.GetAct(), 2) << capture.GetText();
    EXPECT_EQ(program.App().GetAct(), 2);

    EXPECT_EQ(game.GetSavedGames().SaveCheckpoint(0), 1);
    EXPECT_TRUE(fs::exists(save));
    EXPECT_EQ(ProfileValue(VnTestReadWholeFile(profiles + "Default_Profile/Default_Profile.xml"), "EPISODE_1"), "2");
    program.Stop();
    EXPECT_FALSE(fs::exists(profiles + "DEFAULT_PROFILE_Profile"));
    EXPECT_FALSE(capture.Contains("Default_Profile.xml\" could not be read")) << capture.GetText();
}

// A card collected in an earlier run is in the profile's file: after a restart, once the profile is chosen, the card
// counts as collected at the main menu (whose collections showed only card backs), and the collections screen
// opened in the act shows the card's face with its written name; the card looked at is then viewed in the profile.
TEST(FrontEndSaves, ACardCollectedInAnEarlierRunShowsAfterARestart)
{
    VnTestLogCapture capture;
    VnTestActPlay play(kWidth, kHeight, VnTestSteadyAct{1, 120.0});
    ASSERT_TRUE(play.IsReady());
    {
        PlayerProfile profile = VnTestNamedProfile("Ria");
        int iHad = 0;
        ASSERT_TRUE(profile.RecordCollectable("ENEMY_01", "CardOnTheStone", 12.0f, &iHad));
        const std::string folder = play.m_home.GameFolder() + "Profiles/Ria_Profile/";
        fs::create_directories(folder);
        ASSERT_EQ(profile.Save(folder.c_str()), 1);
    }
    // At the main menu, before any act: the collections the menu's tile opens draw from these marks.
    bool bMarkedAtMenu = false, bMarked = false;
    play.m_onWalkFrame = [&](Halvix_Application&) {
        auto* pCards = VnAdventureGame_CollectablesManager::GetInstance();
        if (play.CurrentMenu() == VnAdventureGame_MenuManager::MENU_MAIN && pCards)
            bMarkedAtMenu = bMarkedAtMenu || pCards->GetCard(3, 0).m_uiCollected == 1;
    };
    std::string cardName;
    int iFrames = 0;
    // The collections screen's package comes on the file thread: frames while it is on its way do not count.
    SettledFrameWait wait(600);
    play.Run(
        play.Data().Path(), 1,
        [&](Halvix_Application&) {
            auto* pCards = VnAdventureGame_CollectablesManager::GetInstance();
            bMarked = pCards && pCards->GetCard(3, 0).m_uiCollected == 1;
            if (pCards) pCards->OpenCollections(0, 1);
            return true;
        },
        [&](Halvix_Application& app) {
            VnAdventureGame_Collectables* pScreen = VnAdventureGame_Collectables::GetInstance();
            ++iFrames;
            const bool bTooLong = wait.TooLong(app);
            if (!pScreen || !pScreen->IsShown() || pScreen->m_bTransition) return bTooLong;
            // The enemies' tab, clicked as the player would.
            VnTestPlayer player(app.GetHWnd()->GetSdlWindow());
            if (pScreen->m_iCurrentCategory != 3) {
                player.MoveTo(static_cast<int>(238.8f * kWidth / 1280.0f), static_cast<int>(289.4f * kHeight / 720.0f));
                if (iFrames % 20 == 10) player.Click();
                return bTooLong;
            }
            cardName = ShownText("COLLECTIONS\\STRING_CARDNAME");
            return cardName == "The Kroval" || bTooLong;
        });
    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    EXPECT_TRUE(bMarkedAtMenu);
    EXPECT_TRUE(bMarked);
    EXPECT_EQ(cardName, "The Kroval");
    // Looked at, the card is viewed in the profile (it stayed "False").
    EXPECT_EQ(
        ProfileValue(VnTestReadWholeFile(play.m_home.GameFolder() + "Profiles/Ria_Profile/Ria_Profile.xml"), "Viewed"),
        "True");
}

// Each act started from the episode menu, a checkpoint saved a second in, and the program quit; then started again
// and the act entered by Continue. Neither start logs a "DEBUG_ASSERT": Continue reset the act's screens as its
// workspace came in, before the answers' package had loaded, and the four answer buttons were asked to animate
// (four "object not found" lines entering act 2).
TEST(FrontEndSaves, EveryActStartsQuietlyFromTheEpisodeMenuAndByContinue)
{
    for (int iAct = 1; iAct <= 3; ++iAct) {
        SCOPED_TRACE("act " + std::to_string(iAct));
        VnTestActPlay play(kWidth, kHeight, VnTestSteadyAct{iAct, 120.0});
        ASSERT_TRUE(play.IsReady());
        int iFrames = 0, iSaved = 0, iContinuedAct = -1;
        {
            VnTestLogCapture capture;
            play.Run(play.Data().Path(), iAct, LeaveTheActAsItIs, [&](Halvix_Application& app) {
                if (++iFrames == 30) iSaved = app.GetGameManager().GetSavedGames().SaveCheckpoint(0);
                return iFrames > 40;
            });
            ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
            EXPECT_EQ(iSaved, 1);
            EXPECT_FALSE(capture.Contains("DEBUG_ASSERT")) << "from the episode menu\n" << capture.GetText();
        }
        VnTestLogCapture capture;
        play.m_log = VnTestWalkLog();
        play.m_log.iEpisodeItem = Halvix_EpisodeMenu::ITEM_CONTINUE;
        iFrames = 0;
        play.Run(
            play.Data().Path(), iAct,
            [&](Halvix_Application& app) {
                iContinuedAct = app.GetGameManager().GetAct();
                return true;
            },
            [&](Halvix_Application&) { return ++iFrames > 30; });
        ASSERT_TRUE(play.m_bReachedAct) << "Continue did not enter the act\n" << capture.GetText();
        EXPECT_EQ(iContinuedAct, iAct);
        EXPECT_FALSE(capture.Contains("DEBUG_ASSERT")) << "by Continue\n" << capture.GetText();
    }
}

// Act 2 entered by Continue while the mouse moves, 10 pixels right each frame for as long as the load screen shows
// (also once the act is in behind it), and then not at all: the act comes up with the camera behind her (yaw 0, as
// Continue puts it) and it stays there over the act's first 20 frames. (The camera behind the load screen took
// the motion: the act came up turned and went on turning, 13 degrees for 14 frames of motion, so that the first
// turn in play differed from one run to the next.)
TEST(FrontEndSaves, MouseMotionWhileTheLoadScreenShowsDoesNotTurnTheCamera)
{
    VnTestActPlay play(kWidth, kHeight, VnTestSteadyAct{2, 120.0});
    ASSERT_TRUE(play.IsReady());
    ASSERT_TRUE(SaveInActTwoForContinue(play));
    // The level bearing of the camera drawn, in degrees.
    auto yaw = []() {
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        VnSgWindowNode* pWindow = pWindows ? pWindows->GetDefaultWindow() : nullptr;
        VnSgCameraNode* p = pWindow ? pWindow->GetActiveCamera() : nullptr;
        if (!p) return 999.0f;
        const VnMatrix44 m = p->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
        return std::atan2(m.vRowZ.x, m.vRowZ.z) * 57.29578f;
    };
    int iMoves = 0, iMovesWithTheActIn = 0;
    play.m_onWalkFrame = [&](Halvix_Application& app) {
        if (play.CurrentMenu() != VnAdventureGame_MenuManager::MENU_LOAD) return;
        ++iMoves;
        if (app.IsStartDone() && app.GetAct() == 2) ++iMovesWithTheActIn;
        SDL_WarpMouseInWindow(app.GetHWnd()->GetSdlWindow(), 100 + 10 * (iMoves % 40), kHeight / 2);
    };
    float fFarthest = 0.0f;
    int iFrames = 0;
    play.Run(
        play.Data().Path(), 2,
        [&](Halvix_Application&) {
            fFarthest = std::fabs(yaw());
            return true;
        },
        [&](Halvix_Application&) {
            fFarthest = std::max(fFarthest, std::fabs(yaw()));
            return ++iFrames > 20;
        });
    ASSERT_TRUE(play.m_bReachedAct) << "Continue did not enter act 2";
    EXPECT_TRUE(play.m_bDone);
    EXPECT_GE(iMovesWithTheActIn, 3);
    EXPECT_LT(fFarthest, 0.5f);
}

// Continue asks for the act's screen packages twice as it comes in (once as the act is learnt, once as its load
// settles), the second time before the first request has loaded. The act then has one credits package, and the
// end credits' scene is that package's, made ready to show. (The second request made a second job of the path;
// both installed in one pass of the loader's steps, the scene kept the first job's registration, and the first
// job's release took it away: the act's end showed no credits.)
TEST(FrontEndSaves, AnActEnteredByContinueHasItsEndCreditsScene)
{
    VnTestActPlay play(kWidth, kHeight, VnTestSteadyAct{2, 120.0});
    ASSERT_TRUE(play.IsReady());
    ASSERT_TRUE(SaveInActTwoForContinue(play));
    SettledFrameWait wait(3);
    bool bCreditsLoaded = false, bSceneFound = false, bSceneOfTheJob = false, bInstantiated = false;
    size_t uiCreditsJobs = 0, uiPending = 99;
    play.Run(play.Data().Path(), 2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
        if (!wait.TooLong(app)) return false;
        const auto* pJob = static_cast<const TolvarToolFileJob*>(app.GetGameManager().Titles().GetCreditsJob());
        bCreditsLoaded = pJob && pJob->IsLoaded();
        const VnTolvarToolNode* pScreens = VnTolvarToolNode::GetInstance();
        if (pScreens) {
            uiPending = pScreens->GetPendingReleaseCount();
            for (const TolvarToolFileJob* p : pScreens->GetJobs())
                if (p->GetName().ends_with("/TolvarTool/endcredits")) ++uiCreditsJobs;
        }
        const ToolScene* pScene = SceneManager::GetInstance().FindScene(TolvarHash("END_CREDITS"));
        bSceneFound = pScene != nullptr;
        bSceneOfTheJob = pScene && pJob && pScene->m_pPackage == pJob->GetPackage();
        bInstantiated = SceneManager::GetInstance().IsSceneInstantiated(TolvarHash("END_CREDITS"));
        return true;
    });
    ASSERT_TRUE(play.m_bReachedAct) << "Continue did not enter act 2";
    ASSERT_TRUE(play.m_bDone);
    EXPECT_TRUE(bCreditsLoaded);
    EXPECT_EQ(uiCreditsJobs, 1u);
    EXPECT_EQ(uiPending, 0u);
    EXPECT_TRUE(bSceneFound);
    EXPECT_TRUE(bSceneOfTheJob);
    EXPECT_TRUE(bInstantiated);
}
