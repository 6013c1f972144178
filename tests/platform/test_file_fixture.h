// A temporary data root with a file manager joined to it, and a log catcher.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/log/VnLog.h"
#include "host/os/VnHostFile.h"
#include "platform/files/VnFileManager.h"
#include "platform/files/VnPackFileManager.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace vnfiletest
{
// Gives each test an empty temporary folder as the data root of a real file manager, with a pack
// manager attached. Tests prepare and check files directly on the host through the helpers, so the
// manager's own results are compared with what is really on disk. TearDown closes the manager
// before the packs and folders it uses go away.
class FileFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pRoot = std::make_unique<VnTestTempFolder>("vn_files");
        m_root = m_pRoot->Path();
        ASSERT_FALSE(m_root.empty());
        // Drops folder listings cached before this test's root was set.
        VnHostClearFolderCache();
        m_files.SetDataRoot(m_root.c_str());
        m_files.SetPackManager(&m_packs);
    }
    void TearDown() override
    {
        m_files.Close();
        m_files.Cleanup();
        m_packs.UnmountAll();
        m_pRoot.reset();
        m_pOutside.reset();
    }
    std::string P(const std::string& tail) const { return m_root + "/" + tail; }
    void MakeFolder(const std::string& tail) const { ASSERT_EQ(::mkdir(P(tail).c_str(), 0755), 0); }
    void Write(const std::string& tail, const std::string& bytes) const
    {
        // The temporary stream closes at the end of the statement, so the bytes can be read back
        // as soon as Write returns.
        std::ofstream(P(tail), std::ios::binary) << bytes;
    }
    static std::string ReadAll(const std::string& hostPath) { return VnTestReadWholeFile(hostPath); }
    std::string MakeOutsideFolder()
    {
        m_pOutside = std::make_unique<VnTestTempFolder>("vn_outside");
        m_outside = m_pOutside->Path();
        return m_outside;
    }

    std::unique_ptr<VnTestTempFolder> m_pRoot;
    std::unique_ptr<VnTestTempFolder> m_pOutside;
    std::string m_root;
    std::string m_outside;
    // Declared before m_files, which holds its address, and so destroyed after it.
    VnPackFileManager m_packs;
    VnFileManager m_files;
};
} // namespace vnfiletest
