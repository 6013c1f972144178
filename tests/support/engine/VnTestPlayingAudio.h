// An audio manager that plays on the virtual sound device while the object lives, its passes run by hand on a clock
// stepped a tenth of a second each; the game reaches it as its audio. It reads its sounds through the file manager
// given, or through one of its own over a temporary data root where Tone writes them.
//
//   VnTestPlayingAudio audio;
//   ASSERT_TRUE(audio.IsOpen());
//   audio.Tone("music.wav", 44100); // a second
//   ...
//   audio.Pass(2);                  // the play queue's turn, then the start
//   EXPECT_TRUE(VnTestPlayingAudio::Playing(pSound));
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/VnAudioManager.h"
#include "audio/VnSgAudioNode.h"
#include "core/object/VnNodeRef.h"
#include "host/os/VnHostFile.h"
#include "platform/files/VnFileManager.h"
#include "tests/audio/test_audio_fixture.h"
#include "tests/support/engine/VnTestAudioClock.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tools/VnSoundWriter.h"

class VnTestPlayingAudio
{
public:
    // Over a temporary data root of its own.
    VnTestPlayingAudio() : m_pRoot(std::make_unique<VnTestTempFolder>("vn_playing_audio"))
    {
        EXPECT_FALSE(m_pRoot->Path().empty());
        VnHostClearFolderCache();
        m_pOwnFiles = std::make_unique<VnFileManager>();
        m_pOwnFiles->SetDataRoot(m_pRoot->Path().c_str());
        m_iOpened = vnaudiotest::OpenVirtualAudio(*m_pAudio, m_clock, *m_pOwnFiles);
    }
    explicit VnTestPlayingAudio(VnFileManagerBase& files)
    {
        m_iOpened = vnaudiotest::OpenVirtualAudio(*m_pAudio, m_clock, files);
    }
    // Closed however the test ends: the game's audio must not be left pointing at this one.
    ~VnTestPlayingAudio()
    {
        m_pAudio->StopAllSounds();
        vnaudiotest::CloseVirtualAudio(*m_pAudio);
        if (m_pOwnFiles) {
            m_pOwnFiles->Close();
            m_pOwnFiles->Cleanup();
        }
    }
    VnTestPlayingAudio(const VnTestPlayingAudio&) = delete;
    VnTestPlayingAudio& operator=(const VnTestPlayingAudio&) = delete;

    bool IsOpen() const { return m_iOpened == 1; }
    VnAudioManager& Manager() { return *m_pAudio; }

    // A mono tone of the given frames at 44100 a second, in the own data root.
    void Tone(const char* pcName, uint32_t uiFrames)
    {
        ASSERT_TRUE(m_pRoot);
        VnSoundPcm pcm;
        pcm.m_uiRate = 44100;
        pcm.m_uiChannels = 1;
        pcm.m_aSamples.assign(uiFrames, 8000);
        const std::vector<uint8_t> bytes = VnSoundWriter::WriteWav(pcm);
        std::ofstream(m_pRoot->P(pcName), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        VnHostClearFolderCache();
    }
    // n game frames, each the play queue's turn then an audio pass a tenth of a second on.
    void Pass(int n)
    {
        for (int i = 0; i < n; ++i) {
            m_pAudio->Update();
            m_clock.m_dNow += 0.1;
            m_pAudio->RunPass();
        }
    }
    static bool Playing(const VnSgAudioNode* p) { return p && (p->GetFlags() & VN_ANF_IS_PLAYING) != 0; }
    static bool Paused(const VnSgAudioNode* p) { return p && (p->GetFlags() & VN_ANF_IS_PAUSED) != 0; }

private:
    std::unique_ptr<VnTestTempFolder> m_pRoot;
    std::unique_ptr<VnFileManager> m_pOwnFiles;
    VnTestAudioClock m_clock{0.1f};
    // A counted node on the heap: the sounds count it too, and the last to let it go deletes it.
    VnTNodeRef<VnAudioManager> m_pAudio{new VnAudioManager()};
    int m_iOpened = 0;
};
