// A temporary data root with a file manager joined to it, and a log catcher.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/log/VnLog.h"
#include "host/os/VnHostFile.h"
#include "platform/VnFileManager.h"
#include "platform/VnPackFileManager.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace vnfiletest
{
class FileFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char acTemplate[] = "/tmp/vn_files_XXXXXX";
        ASSERT_NE(::mkdtemp(acTemplate), nullptr);
        m_root = acTemplate;
        VnHostClearFolderCache();
        m_files.SetDataRoot(m_root.c_str());
        m_files.SetPackManager(&m_packs);
    }
    void TearDown() override
    {
        m_files.Close();
        m_files.Cleanup();
        m_packs.UnmountAll();
        for (const std::string& folder : {m_root, m_outside})
            if (!folder.empty()) {
                ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
            }
    }
    std::string P(const std::string& tail) const { return m_root + "/" + tail; }
    void MakeFolder(const std::string& tail) const { ASSERT_EQ(::mkdir(P(tail).c_str(), 0755), 0); }
    void Write(const std::string& tail, const std::string& bytes) const
    {
        std::ofstream(P(tail), std::ios::binary) << bytes;
    }
    static std::string ReadAll(const std::string& hostPath)
    {
        std::ifstream in(hostPath, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string MakeOutsideFolder()
    {
        char acTemplate[] = "/tmp/vn_outside_XXXXXX";
        EXPECT_NE(::mkdtemp(acTemplate), nullptr);
        m_outside = acTemplate;
        return m_outside;
    }

    std::string m_root;
    std::string m_outside;
    VnPackFileManager m_packs;
    VnFileManager m_files;
};
} // namespace vnfiletest
