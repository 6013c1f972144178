// The front end's music and jingle with the game's bank in (each bank sound a tenth of a second, the audio's clock
// standing still so that what started keeps playing): the splash starts the front-end music once as its animation
// passes frame 213, and the load screen ends the music as it opens, plays its jingle while up and ends it, with
// its own sounds, once closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "audio/VnAdventureGame_AudioManager.h"
#include "audio/VnSgAudioNode.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_LoadScreen.h"
#include "game/ui/menus/Halvix_SplashScreen.h"
#include "game/ui/menus/VnFrontEndPreparation.h"
#include "tests/audio/test_sound_bank_fixture.h"
#include "tests/game/ui/screen_sound_bank_fixture.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

namespace
{
// The bank's entries as the screens name them.
constexpr int kMusic = 1;   // MENU_MUSIC
constexpr int kLoading = 2; // MENU_LOADING
constexpr int kHover = 6;   // MENU_HOVER

class FrontEndSounds : public ScreenSoundBank
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            SetUpScreenBank({"FrontEnd/MENU_MUSIC.wav", "FrontEnd/LOADING.wav", "FrontEnd/MENU_HOVER.wav"}));
    }
    // The bank entries playing on or fading in (not fading out), in increasing order.
    std::vector<int> Playing()
    {
        std::vector<int> out;
        for (VnSgAudioNode* p = m_manager.GetFirstPlaying(); p; p = p->m_pPlayNext)
            if (p->GetState() == static_cast<uint32_t>(Vn_SgAn_Playing) ||
                p->GetState() == static_cast<uint32_t>(Vn_SgAn_LeadIn))
                out.push_back(m_game.GetSoundBank().GetEntryOf(p));
        std::sort(out.begin(), out.end());
        return out;
    }

    // The splash's pause needs nothing: its animation is never let finish here.
    struct NoPreparation : VnFrontEndPreparation
    {
        bool HasGameNode() override { return true; }
        bool LoadGameNode(const char*) override { return true; }
        bool IsBankRequested() override { return true; }
        void RequestBank() override {}
        bool IsBankLoaded() override { return true; }
        void Finish() override {}
    };
};

class LoadedLoadScreen : public VnTestLoaded<Halvix_LoadScreen>
{
public:
    using VnAdventureGame_TolvarBase::GetStartedSoundCount;
};
} // namespace

// Frame 213 of the splash's animation starts the front-end music, once per passing: frames before it play nothing,
// and frames after it that did not come from below it start nothing again.
TEST_F(FrontEndSounds, TheSplashStartsTheMusicAsItsAnimationPassesFrame213)
{
    const char* pcAnim = "SPLASH\\SPLASH_ANIM";
    // Keys 10 frames apart: "OSTELPAUSE" at frame 300, past the cue.
    std::vector<std::string> keys = {"ANIM_START"};
    for (int i = 1; i < 30; ++i) keys.push_back("K" + std::to_string(i));
    keys.push_back("OSTELPAUSE");
    keys.push_back("ANIM_END");
    VnTestUiKeyScene scene("SPLASH", {{pcAnim, keys}});
    NoPreparation preparation;
    VnTestLoaded<Halvix_SplashScreen> splash;
    splash.SetPreparation(&preparation);
    splash.Open();
    splash.MarkLoaded();
    splash.UpdateFrame(0.016f, 0.016f);
    ASSERT_EQ(scene.Range(pcAnim), "ANIM_START-OSTELPAUSE");
    CObjectEntry* pEntry = ToolFindObjectByHash(TolvarHash(pcAnim));
    ASSERT_NE(pEntry, nullptr);
    const auto at = [&](uint32_t uiFrame) {
        ASSERT_TRUE(VnTestUiKeyScene::Playing(pcAnim));
        pEntry->m_uiCurrentFrame = uiFrame;
        splash.UpdateFrame(0.016f, 0.016f);
    };
    at(100);
    at(212);
    EXPECT_TRUE(Playing().empty());
    at(213);
    EXPECT_EQ(Playing(), std::vector<int>{kMusic});
    // Stopped and faded out, it is not started again by later frames: they did not pass the cue.
    VnAdventureGame_TolvarBase::StopAllGlobalSounds();
    Pass(40);
    ASSERT_EQ(m_manager.GetFirstPlaying(), nullptr);
    at(214);
    at(290);
    EXPECT_TRUE(Playing().empty());
    // Back below the cue and over it again (in one step): a second passing, a second start.
    at(50);
    at(260);
    EXPECT_EQ(Playing(), std::vector<int>{kMusic});
}

// Opening, the load screen stops the global sounds (the front-end music); in, it plays its jingle as a global sound;
// closing, both play on under the fade-out; closed, it stops its jingle and its own sounds.
TEST_F(FrontEndSounds, TheLoadScreenEndsTheMusicPlaysItsJingleAndEndsIt)
{
    const char* pcFade = "LOADING\\FADEPOLY";
    VnTestUiKeyScene scene("LOADING", {{pcFade, {"ANIMIN_START", "ANIMIN_END"}}});
    ASSERT_NE(VnAdventureGame_TolvarBase::PlayGlobalSound(kMusic), nullptr);
    ASSERT_EQ(Playing(), std::vector<int>{kMusic});
    LoadedLoadScreen load;
    load.Open();
    EXPECT_TRUE(Playing().empty());
    load.MarkLoaded();
    load.UpdateFrame(0.016f, 0.016f);
    ASSERT_EQ(load.GetState(), MENU_RUNNING);
    EXPECT_EQ(Playing(), std::vector<int>{kLoading});
    // The jingle is not the screen's own: a sound of its own beside it.
    ASSERT_NE(load.PlaySound(kHover, true), nullptr);
    EXPECT_EQ(load.GetStartedSoundCount(), 1);
    EXPECT_EQ(Playing(), (std::vector<int>{kLoading, kHover}));
    VnTestUiKeyScene::FinishAll({pcFade});
    load.UpdateFrame(0.016f, 0.016f); // the game is not loading: the fade-out starts
    ASSERT_EQ(load.GetState(), MENU_CLOSING);
    VnTestUiKeyScene::FinishAll({pcFade});
    load.UpdateFrame(0.016f, 0.016f);
    ASSERT_EQ(load.GetState(), MENU_CLOSED);
    EXPECT_EQ(Playing(), (std::vector<int>{kLoading, kHover}));
    load.UpdateFrame(0.016f, 0.016f); // closed: hidden, unloaded, every sound of it ended
    EXPECT_TRUE(Playing().empty());
    EXPECT_EQ(load.GetStartedSoundCount(), 0);
}
