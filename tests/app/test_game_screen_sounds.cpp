// The screens' sound bank over the game's own: loaded state, playing by index
// with and without overlap, the entry an instance came from, and stopping,
// pausing and resuming what a screen started.
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/VnGameServices.h"
#include "audio/VnAudioManager.h"
#include "audio/VnAudioStreamReader.h"
#include "audio/VnSgAudioNode.h"
#include "audio/VnSoundBank.h"
#include "tests/audio/test_sound_bank_fixture.h"
#include "tools/VnSoundWriter.h"

using namespace vnaudiotest;

namespace
{
class GameScreenSounds : public SoundBankFiles
{
protected:
    void SetUp() override { SetUpBank({"FrontEnd/MENU_HOVER.wav"}); }
    void TearDown() override
    {
        VnAdventureGame_TolvarBase::StopAllGlobalSounds();
        VnAdventureGame_TolvarBase::SetSoundBank(nullptr);
        SoundBankFiles::TearDown();
    }
    bool LoadBank()
    {
        m_bank.Load(&m_files);
        return m_files.Open() == 1 && WaitForJob();
    }

    VnGameScreenSounds m_sounds{m_bank};
};
} // namespace

TEST_F(GameScreenSounds, PlaysTheBanksEntriesAndKnowsWhereAnInstanceCameFrom)
{
    EXPECT_FALSE(m_sounds.IsLoaded());
    EXPECT_EQ(m_sounds.Play(6, true), nullptr);
    ASSERT_TRUE(LoadBank());
    EXPECT_TRUE(m_sounds.IsLoaded());

    VnNodeBase* pHover = m_sounds.Play(6, false);
    ASSERT_NE(pHover, nullptr);
    EXPECT_EQ(m_sounds.GetEntryOf(pHover), 6);
    EXPECT_TRUE(m_sounds.IsPlaying(pHover));
    // Without overlap a playing entry is not started twice; with it, it is.
    EXPECT_EQ(m_sounds.Play(6, false), nullptr);
    VnNodeBase* pSecond = m_sounds.Play(6, true);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_NE(pSecond, pHover);
    EXPECT_EQ(m_sounds.GetEntryOf(pSecond), 6);
    // Indexes outside the table and nodes that are no bank sound.
    EXPECT_EQ(m_sounds.Play(-1, true), nullptr);
    EXPECT_EQ(m_sounds.Play(0, true), nullptr);
    EXPECT_EQ(m_sounds.Play(78, true), nullptr);
    EXPECT_EQ(m_sounds.GetEntryOf(nullptr), -1);
    EXPECT_EQ(m_sounds.GetEntryOf(&m_manager), -1);
    EXPECT_FALSE(m_sounds.IsPlaying(nullptr));

    m_sounds.Pause(pHover);
    EXPECT_EQ(static_cast<VnSgAudioNode*>(pHover)->IsPaused(), 1);
    m_sounds.Resume(pHover);
    EXPECT_EQ(static_cast<VnSgAudioNode*>(pHover)->IsPaused(), 0);
    m_sounds.Stop(pHover);
    EXPECT_FALSE(m_sounds.IsPlaying(pHover));
    m_sounds.Stop(pSecond);
}

TEST_F(GameScreenSounds, TheScreensPlayThroughItOnceInstalled)
{
    ASSERT_TRUE(LoadBank());
    EXPECT_EQ(VnAdventureGame_TolvarBase::PlayGlobalSound(6), nullptr);
    VnAdventureGame_TolvarBase::SetSoundBank(&m_sounds);
    VnNodeBase* pHover = VnAdventureGame_TolvarBase::PlayGlobalSound(6);
    ASSERT_NE(pHover, nullptr);
    EXPECT_TRUE(m_sounds.IsPlaying(pHover));
    VnAdventureGame_TolvarBase::StopAllGlobalSounds();
    EXPECT_FALSE(m_sounds.IsPlaying(pHover));
}

TEST_F(GameScreenSounds, ProfileVolumesReachTheUserVolumesHeldToTheirRange)
{
    VnGameServices services;
    const float afVolumes[3] = {0.4f, 2.5f, -1.0f}; // music, effects, speech
    services.ApplyVolumes(afVolumes);
    EXPECT_FLOAT_EQ(m_manager.GetCategoryUserVolume(1), 0.4f); // MUSIC
    EXPECT_FLOAT_EQ(m_manager.GetCategoryUserVolume(2), 1.0f); // SFX
    EXPECT_FLOAT_EQ(m_manager.GetCategoryUserVolume(3), 0.0f); // SPEECH
}
