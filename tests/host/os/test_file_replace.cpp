// Writes that replace a file: the data is flushed before the rename and the
// folder after it, every failure is reported and leaves the previous file as it
// was, and a leftover of a killed save is never written through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/os/VnHostFile.h"
#include "tests/support/host/VnTestFileFaults.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Writes the whole text as a saver does; false at the first failed write.
bool WriteAll(int iFile, const std::string& text)
{
    size_t uiDone = 0;
    while (uiDone < text.size()) {
        const int64_t iDone = VnHostFileWrite(iFile, text.data() + uiDone, text.size() - uiDone);
        if (iDone <= 0) return false;
        uiDone += static_cast<size_t>(iDone);
    }
    return true;
}

class FileReplaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.Path().empty());
        std::ofstream(m_target, std::ios::binary) << "previous contents";
    }
    VnTestTempFolder m_folder{"vn_replace"};
    const std::string m_target = m_folder.P("Doc.xml");
    const std::string m_temporary = m_folder.P("Doc.xml.saving");
};

TEST_F(FileReplaceTest, FlushesTheDataBeforeTheRenameAndTheFolderAfterIt)
{
    VnTestFileFaults faults;
    const int iFile = VnHostFileOpenReplacement(m_temporary.c_str());
    ASSERT_GE(iFile, 0);
    ASSERT_TRUE(WriteAll(iFile, "new contents"));
    EXPECT_EQ(VnTestReadWholeFile(m_target), "previous contents"); // untouched until the commit
    EXPECT_TRUE(VnHostFileCommitReplacement(iFile, m_temporary.c_str(), m_target.c_str()));
    EXPECT_EQ(faults.Calls(), (std::vector<std::string>{"write", "sync", "close", "rename", "sync"}));
    EXPECT_EQ(VnTestReadWholeFile(m_target), "new contents");
    EXPECT_FALSE(Exists(m_temporary));
}

struct Fault
{
    const char* pcName;
    void (*pfnArm)(VnTestFileFaults&);
    std::vector<std::string> calls; // what the save did, in order
};

class FileReplaceFaults : public FileReplaceTest, public ::testing::WithParamInterface<Fault>
{};

// The saver gives up at a failed write; a failed flush, close or rename fails the
// commit. Either way the previous file is whole and no temporary file is left.
TEST_P(FileReplaceFaults, AFailedStepFailsTheSaveAndKeepsThePreviousFile)
{
    VnTestFileFaults faults;
    GetParam().pfnArm(faults);
    const int iFile = VnHostFileOpenReplacement(m_temporary.c_str());
    ASSERT_GE(iFile, 0);
    bool bSaved = false;
    if (WriteAll(iFile, "new contents"))
        bSaved = VnHostFileCommitReplacement(iFile, m_temporary.c_str(), m_target.c_str());
    else
        VnHostFileAbandonReplacement(iFile, m_temporary.c_str());
    EXPECT_FALSE(bSaved);
    EXPECT_EQ(faults.Calls(), GetParam().calls);
    EXPECT_EQ(VnTestReadWholeFile(m_target), "previous contents");
    EXPECT_FALSE(Exists(m_temporary));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FileReplaceFaults,
    ::testing::Values(
        Fault{"WritePartWay", [](VnTestFileFaults& f) { f.FailWritesAfter(5, EIO); }, {"write", "write!", "close"}},
        Fault{"DiskFull", [](VnTestFileFaults& f) { f.FailWritesAfter(0, ENOSPC); }, {"write!", "close"}},
        Fault{"Flush", [](VnTestFileFaults& f) { f.FailSync(EIO); }, {"write", "sync!", "close"}},
        Fault{"Close", [](VnTestFileFaults& f) { f.FailClose(EIO); }, {"write", "sync", "close!"}},
        Fault{"Rename", [](VnTestFileFaults& f) { f.FailRename(EXDEV); }, {"write", "sync", "close", "rename!"}}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.pcName); });

// The rename has happened, but the folder entry may not survive a power cut: the
// save is still reported as failed, with the new data in place.
TEST_F(FileReplaceTest, AFailedFolderFlushIsReportedAsAFailedSave)
{
    VnTestFileFaults faults;
    faults.FailSync(EIO, 1);
    const int iFile = VnHostFileOpenReplacement(m_temporary.c_str());
    ASSERT_GE(iFile, 0);
    ASSERT_TRUE(WriteAll(iFile, "new contents"));
    EXPECT_FALSE(VnHostFileCommitReplacement(iFile, m_temporary.c_str(), m_target.c_str()));
    EXPECT_EQ(faults.Calls(), (std::vector<std::string>{"write", "sync", "close", "rename", "sync!"}));
    EXPECT_EQ(VnTestReadWholeFile(m_target), "new contents");
}

// A killed save leaves "<name>.saving" behind, perhaps half written; a damaged
// leftover may even be a link. The next save removes it and writes a new file,
// never through it.
TEST_F(FileReplaceTest, ALeftoverTemporaryFileIsReplacedNeverWrittenThrough)
{
    std::ofstream(m_temporary, std::ios::binary) << "half a docu";
    int iFile = VnHostFileOpenReplacement(m_temporary.c_str());
    ASSERT_GE(iFile, 0);
    EXPECT_EQ(VnTestReadWholeFile(m_temporary), ""); // a fresh file, not the leftover's bytes
    VnHostFileAbandonReplacement(iFile, m_temporary.c_str());
    EXPECT_FALSE(Exists(m_temporary));
    EXPECT_EQ(VnTestReadWholeFile(m_target), "previous contents");

    ASSERT_EQ(::symlink(m_target.c_str(), m_temporary.c_str()), 0);
    iFile = VnHostFileOpenReplacement(m_temporary.c_str());
    ASSERT_GE(iFile, 0);
    EXPECT_EQ(VnTestReadWholeFile(m_target), "previous contents"); // not truncated through the link
    ASSERT_TRUE(WriteAll(iFile, "new contents"));
    EXPECT_EQ(VnTestReadWholeFile(m_target), "previous contents");
    ASSERT_TRUE(VnHostFileCommitReplacement(iFile, m_temporary.c_str(), m_target.c_str()));
    EXPECT_EQ(VnTestReadWholeFile(m_target), "new contents");
    struct stat st;
    ASSERT_EQ(::lstat(m_target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_FALSE(Exists(m_temporary));
}

TEST(HostFileReplace, RefusesWhatCannotBeAReplacement)
{
    VnTestTempFolder folder("vn_replace");
    EXPECT_EQ(VnHostFileOpenReplacement(nullptr), -1);
    EXPECT_EQ(VnHostFileOpenReplacement(""), -1);
    EXPECT_EQ(VnHostFileOpenReplacement(folder.P("missing/Doc.xml.saving").c_str()), -1);
    EXPECT_FALSE(VnHostFileCommitReplacement(-1, folder.P("a").c_str(), folder.P("b").c_str()));
    EXPECT_FALSE(VnHostFileClose(-1));
}

} // namespace
