// A temporary data root with a file manager joined to it, where the audio
// tests write their sound files, and a log catcher.
#pragma once

#include <gtest/gtest.h>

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
} // namespace vnaudiotest
