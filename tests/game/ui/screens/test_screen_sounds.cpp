// A screen's sounds once the game's bank is in (each bank sound a tenth of a second): a global sound is not started
// again while it plays; a screen keeps what it started while it plays and lets it go once it has ended; pausing,
// resuming and stopping reach only the screen's own sounds; and the act's titles play the theme while the card is up.
#include <gtest/gtest.h>

#include <vector>

#include "audio/VnAdventureGame_AudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnAdventureGame_Overlays.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"
#include "tests/audio/test_sound_bank_fixture.h"
#include "tests/game/ui/screen_sound_bank_fixture.h"

namespace
{
class ScreenSounds : public ScreenSoundBank
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            SetUpScreenBank({"FrontEnd/MENU_HOVER.wav", "FrontEnd/MENU_SELECT.wav", "FrontEnd/THEME.wav"}));
    }
    static bool Paused(VnNodeBase* p) { return static_cast<VnSgAudioNode*>(p)->IsPaused() != 0; }
};

class SoundScreen : public VnAdventureGame_TolvarBase
{
public:
    using VnAdventureGame_TolvarBase::GetStartedSoundCount;
};
} // namespace

TEST_F(ScreenSounds, AGlobalSoundIsNotStartedAgainWhilePlayingButAScreensSoundMayOverlap)
{
    VnNodeBase* pHover = VnAdventureGame_TolvarBase::PlayGlobalSound(VnAdventureGame_TolvarBase::SOUND_HOVER);
    ASSERT_NE(pHover, nullptr);
    EXPECT_EQ(VnAdventureGame_TolvarBase::PlayGlobalSound(VnAdventureGame_TolvarBase::SOUND_HOVER), nullptr);
    SoundScreen screen;
    VnNodeBase* pMine = screen.PlaySound(VnAdventureGame_TolvarBase::SOUND_HOVER, true);
    ASSERT_NE(pMine, nullptr);
    EXPECT_NE(pMine, pHover);
    // Without overlap the screen's second start is refused too, and nothing is listed for it.
    EXPECT_EQ(screen.PlaySound(VnAdventureGame_TolvarBase::SOUND_HOVER, false), nullptr);
    EXPECT_EQ(screen.GetStartedSoundCount(), 1);
}

// Two sounds started, the list pruned at each update: both stay while they play, and go once they have ended.
TEST_F(ScreenSounds, AScreenKeepsItsSoundsWhileTheyPlayAndLetsThemGoOnceEnded)
{
    SoundScreen screen;
    VnNodeBase* pHover = screen.PlaySound(VnAdventureGame_TolvarBase::SOUND_HOVER, true);
    VnNodeBase* pSelect = screen.PlaySound(VnAdventureGame_TolvarBase::SOUND_SELECT, true);
    ASSERT_NE(pHover, nullptr);
    ASSERT_NE(pSelect, nullptr);
    screen.Update();
    EXPECT_EQ(screen.GetStartedSoundCount(), 2);
    ASSERT_TRUE(VnAdventureGame_AudioManager::IsPlaying(pHover));
    int iFrames = 0;
    for (; iFrames < 20 && VnAdventureGame_AudioManager::IsPlaying(pHover); ++iFrames) {
        screen.Update();
        EXPECT_EQ(screen.GetStartedSoundCount(), 2) << iFrames;
        Pass(1);
    }
    ASSERT_FALSE(VnAdventureGame_AudioManager::IsPlaying(pHover));
    ASSERT_FALSE(VnAdventureGame_AudioManager::IsPlaying(pSelect));
    screen.Update();
    EXPECT_EQ(screen.GetStartedSoundCount(), 0);
}

// Pausing and resuming a screen reaches each of its sounds and no global one; a stop by entry stops only that
// entry's sound, and stopping them all leaves the screen with none.
TEST_F(ScreenSounds, PausingResumingAndStoppingReachOnlyTheScreensOwnSounds)
{
    SoundScreen screen;
    VnNodeBase* pGlobal = VnAdventureGame_TolvarBase::PlayGlobalSound(VnAdventureGame_TolvarBase::SOUND_SELECT);
    VnNodeBase* pHover = screen.PlaySound(VnAdventureGame_TolvarBase::SOUND_HOVER, true);
    VnNodeBase* pSelect = screen.PlaySound(VnAdventureGame_TolvarBase::SOUND_SELECT, true);
    ASSERT_NE(pHover, nullptr);
    ASSERT_NE(pSelect, nullptr);
    ASSERT_NE(pGlobal, nullptr);
    screen.PauseSounds();
    EXPECT_TRUE(Paused(pHover));
    EXPECT_TRUE(Paused(pSelect));
    EXPECT_FALSE(Paused(pGlobal));
    screen.ResumeSounds();
    EXPECT_FALSE(Paused(pHover));
    EXPECT_FALSE(Paused(pSelect));
    screen.StopSound(VnAdventureGame_TolvarBase::SOUND_SELECT);
    EXPECT_FALSE(VnAdventureGame_AudioManager::IsPlaying(pSelect));
    EXPECT_TRUE(VnAdventureGame_AudioManager::IsPlaying(pHover));
    EXPECT_TRUE(VnAdventureGame_AudioManager::IsPlaying(pGlobal));
    screen.StopAllSounds();
    EXPECT_FALSE(VnAdventureGame_AudioManager::IsPlaying(pHover));
    EXPECT_EQ(screen.GetStartedSoundCount(), 0);
    EXPECT_TRUE(VnAdventureGame_AudioManager::IsPlaying(pGlobal));
}

// The titles card starts the looped theme (bank entry 3) as the only global sound, the same card shown again starts
// it no second time, and the card's end fades it out.
TEST_F(ScreenSounds, TheTitlesPlayTheThemeWhileTheCardIsUp)
{
    VnNodeBase* pHover = VnAdventureGame_TolvarBase::PlayGlobalSound(VnAdventureGame_TolvarBase::SOUND_HOVER);
    ASSERT_NE(pHover, nullptr);
    const auto playing = [this] {
        std::vector<VnNodeBase*> out;
        for (VnSgAudioNode* p = m_manager.GetFirstPlaying(); p; p = p->m_pPlayNext)
            if (VnAdventureGame_AudioManager::IsPlaying(p)) out.push_back(p);
        return out;
    };
    VnAdventureGame_Overlays overlays;
    overlays.ShowTitles();
    EXPECT_FALSE(VnAdventureGame_AudioManager::IsPlaying(pHover));
    const std::vector<VnNodeBase*> theme = playing();
    ASSERT_EQ(theme.size(), 1u);
    EXPECT_EQ(m_game.GetSoundBank().GetEntryOf(theme[0]), 3);
    overlays.ShowTitles();
    EXPECT_EQ(playing(), theme);
    EXPECT_EQ(static_cast<VnSgAudioNode*>(theme[0])->GetState(), static_cast<uint32_t>(Vn_SgAn_Playing));
    overlays.EndTitles();
    // Told to stop, the theme fades over its lead-out rather than being cut.
    EXPECT_TRUE(VnAdventureGame_AudioManager::IsPlaying(theme[0]));
    EXPECT_EQ(static_cast<VnSgAudioNode*>(theme[0])->GetState(), static_cast<uint32_t>(Vn_SgAn_LeadOut));
}

// The theme is a music row that the bank loads to be held by the game's pause; once a screen plays it, it plays on
// through the pause, as every sound a screen starts does (a load screen or a pause menu holds the clock).
TEST_F(ScreenSounds, WhatAScreenPlaysGoesOnWhileTheGameIsPaused)
{
    ASSERT_EQ(m_game.GetSoundBank().GetDefinition(VnAdventureGame_Overlays::SOUND_THEME)->m_data.m_uiIgnorePause, 0u);
    VnNodeBase* pTheme = VnAdventureGame_TolvarBase::PlayGlobalSound(VnAdventureGame_Overlays::SOUND_THEME);
    SoundScreen screen;
    VnNodeBase* pHover = screen.PlaySound(VnAdventureGame_TolvarBase::SOUND_HOVER, true);
    ASSERT_NE(pTheme, nullptr);
    ASSERT_NE(pHover, nullptr);
    m_clock.m_bPaused = true;
    Pass(1);
    EXPECT_FALSE(Paused(pTheme));
    EXPECT_TRUE(VnAdventureGame_AudioManager::IsPlaying(pTheme));
    EXPECT_FALSE(Paused(pHover));
    m_clock.m_bPaused = false;
}
