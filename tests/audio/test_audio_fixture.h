// A temporary data root with a file manager joined to it, where the audio
// tests write their sound files, and a log catcher.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/VnAudioManager.h"
#include "audio/VnAudioStreamReader.h"
#include "host/os/VnHostFile.h"
#include "platform/files/VnFileManager.h"
#include "tests/support/engine/VnTestTempDataRoot.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace vnaudiotest
{
class AudioFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(VnTestJoinTempRoot(m_pRoot, m_files, "vn_audio")); }
    void TearDown() override
    {
        m_files.Close();
        m_files.Cleanup();
        m_pRoot.reset();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(m_pRoot->P(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        VnHostClearFolderCache();
    }

    std::unique_ptr<VnTestTempFolder> m_pRoot;
    VnFileManager m_files;
    VnTestLogCapture m_log;
};

// Little-endian bytes of a value, for files typed by hand.
inline void Le32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
inline void Le16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Tag(std::vector<uint8_t>& v, const char* pc) { v.insert(v.end(), pc, pc + 4); }
// Opens the manager on the virtual device, its passes run by hand, on the given
// clock and files; it becomes the manager the game reaches. Returns Open's answer.
inline int OpenVirtualAudio(VnAudioManager& manager, VnAudioClock& clock, VnFileManagerBase& files)
{
    VnSetAudioFileManager(&files);
    manager.SetClock(&clock);
    manager.SetThreadEnabled(false);
    manager.UseDevice(VnHostSoundDevice::Create(VnHostSoundOutput::VIRTUAL));
    VnAudioManagerBase::ms_pInstance = &manager;
    return manager.Open();
}

inline void CloseVirtualAudio(VnAudioManager& manager)
{
    manager.Cleanup();
    VnAudioManagerBase::ms_pInstance = nullptr;
    VnSetAudioFileManager(nullptr);
}

// A clock the test sets: its time, pause, suspension and frame.
class TestClock : public VnAudioClock
{
public:
    double Now() override { return m_dNow.load(); }
    bool IsPaused() override { return m_bPaused.load(); }
    bool IsSuspended() override { return m_bSuspended.load(); }
    uint32_t GetFrame() override { return m_uiFrame.load(); }
    float GetFrameTime() override { return 0.1f; }

    std::atomic<double> m_dNow{1.0};
    std::atomic<bool> m_bPaused{false};
    std::atomic<bool> m_bSuspended{false};
    std::atomic<uint32_t> m_uiFrame{1};
};

// A manager opened on the virtual device with the test's clock, over the files.
class OpenedAudio : public AudioFiles
{
protected:
    void SetUp() override
    {
        AudioFiles::SetUp();
        ASSERT_EQ(OpenVirtualAudio(m_manager, m_clock, m_files), 1);
    }
    void TearDown() override
    {
        CloseVirtualAudio(m_manager);
        AudioFiles::TearDown();
    }

    TestClock m_clock;
    VnAudioManager m_manager;
};
} // namespace vnaudiotest
