// The game's sound bank over an audio manager on the virtual device, its
// sounds written into the audio tests' temporary data root: the menus' hover
// sound, and any other a test names.
#pragma once

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>

#include "audio/VnAdventureGame_AudioManager.h"
#include "audio/VnAudioManager.h"
#include "audio/VnAudioStreamReader.h"
#include "tests/audio/test_audio_fixture.h"
#include "tests/support/engine/VnTestAudioClock.h"
#include "tools/VnSoundWriter.h"

namespace vnaudiotest
{
class SoundBankFiles : public AudioFiles
{
protected:
    // The bank's files written with a tenth of a second of sound each.
    void SetUpBank(std::initializer_list<const char*> files)
    {
        AudioFiles::SetUp();
        ASSERT_EQ(OpenVirtualAudio(m_manager, m_clock, m_files), 1);
        VnSoundPcm pcm;
        pcm.m_uiRate = 22050;
        pcm.m_aSamples.assign(2205, 4000);
        for (const char* pcFile : files) {
            const std::string path = std::string("Data/Common/Audio/") + pcFile;
            std::filesystem::create_directories(std::filesystem::path(m_pRoot->P(path)).parent_path());
            Write(path, VnSoundWriter::WriteWav(pcm));
        }
    }
    void TearDown() override
    {
        m_bank.Unload();
        m_manager.StopAllSounds();
        CloseVirtualAudio(m_manager);
        AudioFiles::TearDown();
    }
    // Waits for the load job without polling the bank, bounded by the clock: a generous bound, since the file
    // thread of a loaded machine (or of a sanitizer build on two cores) can take many seconds to come to it.
    bool WaitForJob() { return WaitForJob(m_bank); }
    static bool WaitForJob(VnAdventureGame_AudioManager& bank)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!bank.GetLoadJob().m_bDone.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return bank.GetLoadJob().m_bDone.load() != 0;
    }
    // Loads a bank (the game's own, say) from the files written, and waits for its job.
    bool LoadAndWait(VnAdventureGame_AudioManager& bank)
    {
        bank.Load(&m_files);
        return m_files.Open() == 1 && WaitForJob(bank);
    }

    VnTestAudioClock m_clock;
    VnAudioManager m_manager;
    VnAdventureGame_AudioManager m_bank;
};
} // namespace vnaudiotest
