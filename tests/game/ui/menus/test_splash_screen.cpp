#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_MenuBG.h"
#include "game/ui/menus/Halvix_SplashScreen.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "host/os/VnHostTime.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiKeyScene.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
class Splash : public VnTestScreens
{
protected:
    void SetUp() override
    {
        VnTestScreens::SetUp();
        m_preparation.m_pTest = this;
    }

    // The pause's steps, recorded.
    struct Steps : VnFrontEndPreparation
    {
        bool HasGameNode() override { return m_pTest->m_bGameNode; }
        bool LoadGameNode(const char* pcPath) override
        {
            m_pTest->m_steps.push_back(std::string("load ") + pcPath);
            m_pTest->m_bGameNode = m_pTest->m_bWorkspaceLoads;
            return m_pTest->m_bWorkspaceLoads;
        }
        bool IsBankRequested() override { return m_pTest->m_bBankRequested; }
        void RequestBank() override
        {
            m_pTest->m_steps.push_back("bank");
            m_pTest->m_bBankRequested = true;
        }
        bool IsBankLoaded() override { return m_pTest->m_bBankLoaded; }
        void Finish() override { m_pTest->m_steps.push_back("finish"); }
        Splash* m_pTest = nullptr;
    };
    Steps m_preparation;

    bool m_bGameNode = false;
    bool m_bWorkspaceLoads = true;
    bool m_bBankRequested = false;
    bool m_bBankLoaded = false;
    std::vector<std::string> m_steps;
};
} // namespace

TEST_F(Splash, SetUpForTheSplashPackageWithoutBackground)
{
    Halvix_SplashScreen splash;
    EXPECT_EQ(splash.GetSceneId(), TolvarHash("SPLASH"));
    EXPECT_STREQ(splash.GetScenePath().GetCStr(), "Data/Common/TolvarTool/SplashScreen/SplashScreen");
    EXPECT_EQ(splash.m_bFrontEnd, 0);
    EXPECT_EQ(splash.m_iMenuIndex, 1);
    Halvix_MenuBG background;
    EXPECT_EQ(background.GetSceneId(), TolvarHash("LOGO"));
    EXPECT_EQ(background.m_bFrontEnd, 1);
}

TEST_F(Splash, PreparesOneStepPerFrameAndHoldsAtThePauseUntilTheBankHasLoaded)
{
    Halvix_SplashScreen splash;
    splash.SetPreparation(&m_preparation);
    splash.Open();
    EXPECT_EQ(splash.m_iNextMenu, 0);
    // No package in the test: the animation counts as finished at once.
    splash.SetState(MENU_RUNNING);
    m_bWorkspaceLoads = false;
    splash.UpdateFrame(0.016f, 0.016f);
    splash.UpdateFrame(0.016f, 0.016f); // tried again every frame
    m_bWorkspaceLoads = true;
    splash.UpdateFrame(0.016f, 0.016f);
    splash.UpdateFrame(0.016f, 0.016f);
    for (int i = 0; i < 5; ++i) splash.UpdateFrame(0.016f, 0.016f); // slow bank
    EXPECT_EQ(splash.m_bSecondHalf, 0);
    EXPECT_EQ(splash.GetState(), MENU_RUNNING);
    m_bBankLoaded = true;
    splash.UpdateFrame(0.016f, 0.016f);
    EXPECT_EQ(splash.m_bSecondHalf, 1);
    const std::string ws = std::string("load ") + g_FrontEndCutsceneWorkspace;
    const std::vector<std::string> want = {ws, ws, ws, "bank", "finish"};
    EXPECT_EQ(m_steps, want);
    splash.UpdateFrame(0.016f, 0.016f); // second half over: close
    EXPECT_EQ(splash.GetState(), MENU_CLOSING);
    splash.UpdateFrame(0.016f, 0.016f); // closing lasts one frame
    EXPECT_EQ(splash.GetState(), MENU_CLOSED);
}

// Closing, the splash waits for the front end's background to run, so the menus never show over a bare window; a
// background that never comes up is given up on after 300 frames.
TEST_F(Splash, ClosingWaitsForTheBackgroundToRunOrThreeHundredFrames)
{
    VnAdventureGame_MenuManager menus;
    menus.SetBackground(std::make_unique<Halvix_MenuBG>());
    for (const bool bBackgroundRuns : {true, false}) {
        SCOPED_TRACE(bBackgroundRuns ? "background running" : "background not up");
        menus.GetBackground()->SetState(bBackgroundRuns ? MENU_RUNNING : MENU_OPENING);
        Halvix_SplashScreen splash;
        splash.SetPreparation(&m_preparation);
        splash.Open();
        splash.SetState(MENU_CLOSING);
        const int iFrames = bBackgroundRuns ? 1 : 300;
        for (int i = 1; i < iFrames; ++i) {
            splash.UpdateFrame(0.016f, 0.016f);
            ASSERT_EQ(splash.GetState(), MENU_CLOSING) << "frame " << i;
        }
        splash.UpdateFrame(0.016f, 0.016f);
        EXPECT_EQ(splash.GetState(), MENU_CLOSED);
    }
}

TEST_F(Splash, BackgroundCountsAsAPopupWhileOpenAndClosesWhenItsLogoIsOut)
{
    Halvix_MenuBG background;
    background.Open();
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    background.Open(); // counted once
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    background.UpdateFrame(0.016f, 0.016f);
    EXPECT_EQ(background.GetState(), MENU_OPENING); // the package is not in
    EXPECT_EQ(background.m_iNextMenu, -1);
    background.Close();
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
    background.UpdateFrame(0.016f, 0.016f);
    EXPECT_EQ(background.GetState(), MENU_CLOSED);
}

// The front end's background runs once its package is in: the logo comes in (from its in-start key to its in-end
// key) and its loop sound (bank entry 5) is asked for once, and a close plays the logo back out the other way; the
// background is closed when the logo is out.
TEST_F(Splash, TheBackgroundsLogoComesInAsItRunsAndGoesOutBackwardsBeforeItCloses)
{
    using LoadedBackground = VnTestLoaded<Halvix_MenuBG>;
    // The logo is a group: what it holds keeps its own animation (the title's shine is not run by the logo's keys).
    const char *pcLogo = "LOGO\\LOGO_ANIM", *pcTitle = "LOGO\\GAMETITLE";
    VnTestUiKeyScene scene("LOGO", {{pcLogo, {"ANIMIN_START", "ANIMIN_END"}}, {pcTitle, {"SHINE_START", "SHINE_END"}}},
                           {}, {}, {}, {{pcLogo, {pcTitle}}});
    LoadedBackground background;
    background.Open();
    background.MarkLoaded();
    background.UpdateFrame(0.016f, 0.016f);
    ASSERT_EQ(background.GetState(), MENU_RUNNING);
    EXPECT_EQ(background.m_iNextMenu, 0);
    EXPECT_EQ(scene.Range(pcLogo), "ANIMIN_START-ANIMIN_END");
    EXPECT_TRUE(VnTestUiKeyScene::Playing(pcLogo));
    EXPECT_FALSE(VnTestUiKeyScene::Playing(pcTitle));
    EXPECT_EQ(background.GetSoundsAsked(), 1);
    EXPECT_EQ(background.GetLastSoundAsked(), 5);
    EXPECT_FALSE(background.GetLastSoundOverlaps()); // the loop never doubles
    VnTestUiKeyScene::FinishAll({pcLogo});

    background.Close();
    EXPECT_EQ(scene.Range(pcLogo), "ANIMIN_END-ANIMIN_START");
    EXPECT_FALSE(VnTestUiKeyScene::Playing(pcTitle));
    background.UpdateFrame(0.016f, 0.016f);
    EXPECT_EQ(background.GetState(), MENU_CLOSING); // the logo is still going out
    VnTestUiKeyScene::FinishAll({pcLogo});
    background.UpdateFrame(0.016f, 0.016f);
    EXPECT_EQ(background.GetState(), MENU_CLOSED);
}

TEST_F(Splash, ItsOwnPreparationWaitsTenSecondsForTheGameManagersBankThenGoesOnSilent)
{
    // The preparation on a clock the test moves: ten seconds are 10 x the host counter's frequency.
    struct Clocked : VnFrontEndPreparation
    {
        uint64_t m_uiNow = 5000;
        uint64_t Counter() const override { return m_uiNow; }
    };
    const uint64_t uiSecond = VnHostGetCounterFrequency();
    ASSERT_GT(uiSecond, 0u);
    // No application: there is no workspace to load into, so that step is done.
    Clocked prep;
    EXPECT_TRUE(prep.HasGameNode());
    VnAdventureGameManager game;
    EXPECT_FALSE(prep.IsBankRequested());
    prep.RequestBank(); // no file manager: the bank never loads
    EXPECT_TRUE(prep.IsBankRequested());
    VnTestLogCapture capture;
    // However many frames go by, the wait holds until ten seconds have passed since the bank was asked for.
    for (int i = 0; i < 5000; ++i) ASSERT_FALSE(prep.IsBankLoaded()) << "frame " << i;
    prep.m_uiNow = 5000 + 10 * uiSecond - 1;
    EXPECT_FALSE(prep.IsBankLoaded());
    EXPECT_FALSE(capture.Contains("sound bank did not load"));
    prep.m_uiNow = 5000 + 10 * uiSecond;
    EXPECT_TRUE(prep.IsBankLoaded());
    prep.m_uiNow = 0;                 // a counter read earlier than the ask changes nothing once given up
    EXPECT_TRUE(prep.IsBankLoaded()); // and stays given up
    const std::vector<std::string> lines = capture.GetLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("sound bank did not load") != line.npos; }),
              1)
        << capture.GetText();
}

// Once its package is in the splash runs: its animation plays from its start to the publisher's pause, the menu it
// leads on to is the profiles, and once the pause's preparation is over the animation plays on from the pause to its
// end, still leading to the profiles.
TEST_F(Splash, ItPlaysToThePauseThenOnToItsEndAndLeadsToTheProfiles)
{
    using LoadedSplash = VnTestLoaded<Halvix_SplashScreen>;
    const char* pcAnim = "SPLASH\\SPLASH_ANIM";
    VnTestUiKeyScene scene("SPLASH", {{pcAnim, {"ANIM_START", "OSTELPAUSE", "ANIM_END"}}});
    LoadedSplash splash;
    splash.SetPreparation(&m_preparation);
    splash.Open();
    splash.MarkLoaded();
    splash.UpdateFrame(0.016f, 0.016f);
    ASSERT_EQ(splash.GetState(), MENU_RUNNING);
    EXPECT_EQ(splash.m_iNextMenu, 2);
    EXPECT_EQ(scene.Range(pcAnim), "ANIM_START-OSTELPAUSE");
    EXPECT_TRUE(VnTestUiKeyScene::Playing(pcAnim));
    splash.UpdateFrame(0.016f, 0.016f);
    EXPECT_TRUE(m_steps.empty()); // nothing prepared while the first half plays
    VnTestUiKeyScene::FinishAll({pcAnim});
    m_bGameNode = m_bBankRequested = m_bBankLoaded = true;
    splash.UpdateFrame(0.016f, 0.016f);
    EXPECT_EQ(scene.Range(pcAnim), "OSTELPAUSE-ANIM_END");
    EXPECT_TRUE(VnTestUiKeyScene::Playing(pcAnim));
    EXPECT_EQ(splash.GetState(), MENU_RUNNING);
    EXPECT_EQ(splash.m_iNextMenu, 2);
}
