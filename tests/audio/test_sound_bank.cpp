// The game's sound bank: the load job on the loader thread, the table's
// names, files and flags, playing by index with and without overlap, and
// unloading.
#include <chrono>
#include <filesystem>
#include <thread>

#include "audio/VnAdventureGame_AudioManager.h"
#include "audio/VnAudioManager.h"
#include "audio/VnAudioStreamReader.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "tests/audio/test_sound_bank_fixture.h"
#include "tools/VnSoundWriter.h"

using namespace vnaudiotest;

namespace
{
class SoundBank : public SoundBankFiles
{
protected:
    void SetUp() override { SetUpBank({"FrontEnd/MENU_HOVER.wav", "MiniGames/Nano/NANO_MOLECULEBLIP2.wav"}); }
};
} // namespace

TEST_F(SoundBank, LoadsOnTheLoaderThreadAndPlaysOnlyOnceSeenLoaded)
{
    m_bank.Load(&m_files);
    EXPECT_EQ(m_bank.GetState(), 1u);
    EXPECT_EQ(m_bank.PollLoaded(), 0u);
    ASSERT_EQ(m_files.Open(), 1);
    ASSERT_TRUE(WaitForJob());
    // Done, but not seen through the poll yet.
    EXPECT_EQ(m_bank.PlaySound(3, 0), nullptr);
    EXPECT_EQ(m_bank.PollLoaded(), 1u);
    EXPECT_EQ(m_bank.GetState(), 2u);

    // The table: names, shared and renamed files, flags, categories and fades.
    VnDefAudioNode* pWave = m_bank.GetDefinition(20);
    VnDefAudioNode* pTarget = m_bank.GetDefinition(21);
    ASSERT_NE(pWave, nullptr);
    ASSERT_NE(pTarget, nullptr);
    EXPECT_NE(pWave, pTarget);
    EXPECT_STREQ(pWave->GetName(), "WAVE");
    EXPECT_STREQ(pTarget->GetName(), "TARGET_WAVE");
    EXPECT_STREQ(pWave->GetAudioFilename().GetCStr(), "Data\\Common\\Audio\\MiniGames\\Beacon\\BEACON_WAVE.wav");
    EXPECT_STREQ(pTarget->GetAudioFilename().GetCStr(), pWave->GetAudioFilename().GetCStr());
    EXPECT_STREQ(m_bank.GetDefinition(38)->GetAudioFilename().GetCStr(),
                 "Data\\Common\\Audio\\MiniGames\\Nano\\NANO_MOLECULEBLIP2.wav");
    EXPECT_EQ(m_bank.GetDefinition(38)->m_data.GetChannels(), 1u); // read through the backslashes
    VnNodeRef found;
    EXPECT_EQ(m_manager.FindDefNodeByName(found, "NANO_MOLECULEBLIP2"), 0);
    const VnAudioDefData& loading = m_bank.GetDefinition(2)->m_data;
    EXPECT_EQ(loading.m_uiFlags & (VN_ADF_STREAMING | VN_ADF_PLAY_LOOPED), VN_ADF_STREAMING | VN_ADF_PLAY_LOOPED);
    EXPECT_EQ(loading.m_uiCategory, 1u);
    EXPECT_EQ(loading.m_fLeadInTime, 1.0f);
    EXPECT_STREQ(m_bank.GetDefinition(2)->GetAudioFilename().GetCStr(), "Data\\Common\\Audio\\FrontEnd\\LOADING.wav");
    EXPECT_EQ(m_bank.GetDefinition(4)->m_data.m_uiIgnorePause, 1u);
    EXPECT_EQ(m_bank.GetDefinition(6)->m_data.m_uiCategory, 5u);
    EXPECT_EQ(m_bank.GetDefinition(6)->m_data.m_fLeadOutTime, 0.0f);
    EXPECT_STREQ(m_bank.GetDefinition(77)->GetAudioFilename().GetCStr(), "Data\\Common\\Audio\\Common\\ORLEN_DIE.wav");
    EXPECT_NE(m_bank.GetInstance(2)->GetFlags() & VN_ANF_AUTO_RETRIGGER, 0u);
    EXPECT_EQ(m_bank.GetInstance(6)->GetFlags() & VN_ANF_AUTO_RETRIGGER, 0u);
    for (uint32_t i = 1; i < VN_SOUND_BANK_SLOTS; ++i)
        EXPECT_EQ(m_bank.GetInstance(i)->GetBaseFlags() & VN_BF_ENABLED, 0u) << i;

    // Playing goes through the manager's own instances; without overlap a playing sound is not doubled.
    EXPECT_EQ(m_bank.PlaySound(0, 1), nullptr);
    EXPECT_EQ(m_bank.PlaySound(78, 1), nullptr);
    VnSgAudioNode* pHover = m_bank.PlaySound(6, 0);
    ASSERT_NE(pHover, nullptr);
    EXPECT_NE(pHover, m_bank.GetInstance(6));
    EXPECT_NE(pHover->GetFlags() & VN_ANF_IS_PLAYING, 0u);
    EXPECT_EQ(m_bank.PlaySound(6, 0), nullptr);
    VnSgAudioNode* pSecond = m_bank.PlaySound(6, 1);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_NE(pSecond, pHover);
    EXPECT_EQ(m_manager.GetPlayingCount(), 2u);
    // By name through the audio manager.
    EXPECT_NE(m_manager.PlaySoundByName("MENU_HOVER", nullptr), nullptr);
}

TEST_F(SoundBank, UnloadReturnsToIdleAndALaterLoadMakesAFreshSet)
{
    m_bank.Load(&m_files);
    ASSERT_EQ(m_files.Open(), 1);
    ASSERT_TRUE(WaitForJob());
    m_bank.PollLoaded();
    VnTNodeRef<VnDefAudioNode> first(m_bank.GetDefinition(6));
    m_bank.Unload();
    EXPECT_EQ(m_bank.GetState(), 0u);
    EXPECT_EQ(m_bank.PollLoaded(), 0u);
    EXPECT_EQ(m_bank.GetDefinition(6), nullptr);
    EXPECT_EQ(m_bank.PlaySound(6, 1), nullptr);
    m_bank.Load(&m_files);
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(m_bank.PollLoaded(), 1u);
    ASSERT_NE(m_bank.GetDefinition(6), nullptr);
    EXPECT_NE(m_bank.GetDefinition(6), first.Get());
}
