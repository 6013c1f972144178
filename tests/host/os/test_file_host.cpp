// Host files and folders: case-insensitive resolution with its listing cache,
// listings, the link-safe recursive delete and the user's folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "host/os/VnHostFile.h"
#include "host/os/VnHostUserFolders.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace
{
class HostFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = m_folder.Path();
        ASSERT_FALSE(m_root.empty());
        VnHostClearFolderCache();
    }
    std::string P(const std::string& tail) const { return m_root + "/" + tail; }
    void Write(const std::string& tail, const std::string& text) const
    {
        std::ofstream(P(tail), std::ios::binary) << text;
    }
    std::string Resolve(const std::string& path) const
    {
        char ac[512];
        EXPECT_TRUE(VnHostResolvePath(path.c_str(), ac, sizeof(ac)));
        return ac;
    }

    // Links inside may point outside; the folder's delete never follows them.
    VnTestTempFolder m_folder{"vn_hostfile"};
    std::unique_ptr<VnTestTempFolder> m_pOutside;
    std::string m_root;
    std::string m_outside;
};

TEST_F(HostFileTest, ResolvesEveryComponentIgnoringCase)
{
    ASSERT_EQ(::mkdir(P("WorkSpace").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(P("WorkSpace/Levels").c_str(), 0755), 0);
    Write("WorkSpace/Levels/Act_01.Vvw", "x");

    struct Case
    {
        const char* in;
        const char* expected;
    };
    const Case cases[] = {
        {"WorkSpace/Levels/Act_01.Vvw", "WorkSpace/Levels/Act_01.Vvw"},  // exact
        {"workspace/LEVELS/act_01.vvw", "WorkSpace/Levels/Act_01.Vvw"},  // every component folded
        {"Workspace//levels/ACT_01.VVW", "WorkSpace/Levels/Act_01.Vvw"}, // doubled separator
        {"workspace/levels/new.txt", "WorkSpace/Levels/new.txt"},        // a file to create keeps its name
        {"workspace/Missing/Sub/x.txt", "WorkSpace/Missing/Sub/x.txt"},  // the rest after a miss as given
        {"workspace/levels/", "WorkSpace/Levels/"},                      // a trailing separator stays
    };
    for (const Case& c : cases) EXPECT_EQ(Resolve(P(c.in)), P(c.expected)) << c.in;
}

TEST_F(HostFileTest, CachedListingsFindNewEntriesAndForgetOnRequest)
{
    ASSERT_EQ(::mkdir(P("Data").c_str(), 0755), 0);
    Write("Data/Old.txt", "x");
    EXPECT_EQ(Resolve(P("data/old.TXT")), P("Data/Old.txt")); // the listing of Data is now cached

    // A new entry after the listing was cached is found: a miss reads the folder again.
    Write("Data/Fresh.bin", "y");
    EXPECT_EQ(Resolve(P("data/fresh.BIN")), P("Data/Fresh.bin"));

    // A rename behind the cache's back that only changes case keeps the cached
    // spelling until the folders on the path are forgotten.
    ASSERT_EQ(::rename(P("Data/Old.txt").c_str(), P("Data/OLD.TXT").c_str()), 0);
    EXPECT_EQ(Resolve(P("data/old.txt")), P("Data/Old.txt"));
    VnHostInvalidatePathFolders(P("Data/Old.txt").c_str());
    EXPECT_EQ(Resolve(P("data/old.txt")), P("Data/OLD.TXT"));
    ASSERT_EQ(::rename(P("Data/OLD.TXT").c_str(), P("Data/old.Txt").c_str()), 0);
    VnHostInvalidateFolderCache((P("Data") + "/").c_str());
    EXPECT_EQ(Resolve(P("DATA/OLD.txt")), P("Data/old.Txt"));

    // Resolving under a folder taken as it is, and a result too long for the buffer.
    char ac[512];
    ASSERT_TRUE(VnHostResolvePathUnder(m_root.c_str(), "/data//FRESH.bin", ac, sizeof(ac)));
    EXPECT_EQ(std::string(ac), P("Data/Fresh.bin"));
    char acSmall[8];
    EXPECT_FALSE(VnHostResolvePath(P("Data/Fresh.bin").c_str(), acSmall, sizeof(acSmall)));
}

TEST_F(HostFileTest, AMissIsAbsentWithoutRereadingAFolderUnchangedSinceItsSettledListing)
{
    // Data's last change an hour back (a settled listing); Fresh's just now.
    ASSERT_EQ(::mkdir(P("Data").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(P("Fresh").c_str(), 0755), 0);
    Write("Data/Old.txt", "x");
    struct stat st;
    ASSERT_EQ(::stat(P("Data").c_str(), &st), 0);
    const struct timespec old[2] = {{st.st_mtim.tv_sec - 3600, 0}, {st.st_mtim.tv_sec - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, P("Data").c_str(), old, 0), 0);
    char ac[512];
    auto resolve = [&](const char* pcTail, bool& bAbsent) {
        EXPECT_TRUE(VnHostResolvePathUnder(m_root.c_str(), pcTail, ac, sizeof(ac), &bAbsent));
        return std::string(ac);
    };
    bool bAbsent = false;
    EXPECT_EQ(resolve("data/old.TXT", bAbsent), P("Data/Old.txt"));
    EXPECT_FALSE(bAbsent);
    EXPECT_EQ(resolve("data/new.txt", bAbsent), P("Data/new.txt"));
    EXPECT_TRUE(bAbsent);
    // A file made while the folder keeps its time (as within one clock tick)
    // stays unseen: the settled listing answered without reading the folder.
    Write("Data/New.TXT", "y");
    ASSERT_EQ(::utimensat(AT_FDCWD, P("Data").c_str(), old, 0), 0);
    EXPECT_EQ(resolve("data/new.txt", bAbsent), P("Data/new.txt"));
    EXPECT_TRUE(bAbsent);
    // Once the folder's time moves, the miss reads it again and finds the file.
    ASSERT_EQ(::utimensat(AT_FDCWD, P("Data").c_str(), nullptr, 0), 0);
    EXPECT_EQ(resolve("data/new.txt", bAbsent), P("Data/New.TXT"));
    EXPECT_FALSE(bAbsent);

    // A listing read right after its folder's change is never trusted so: the same trick finds the file.
    EXPECT_EQ(resolve("fresh/a.txt", bAbsent), P("Fresh/a.txt"));
    EXPECT_TRUE(bAbsent);
    ASSERT_EQ(::stat(P("Fresh").c_str(), &st), 0);
    Write("Fresh/A.txt", "z");
    const struct timespec same[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, P("Fresh").c_str(), same, 0), 0);
    EXPECT_EQ(resolve("fresh/a.txt", bAbsent), P("Fresh/A.txt"));
    EXPECT_FALSE(bAbsent);
}

TEST_F(HostFileTest, ListingReportsRealTypes)
{
    ASSERT_EQ(::mkdir(P("Sub").c_str(), 0755), 0);
    Write("file.txt", "abc");
    Write("ro.txt", "abc");
    ASSERT_EQ(::chmod(P("ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(::symlink(P("Sub").c_str(), P("link").c_str()), 0);

    std::vector<VnHostFolderEntry> entries;
    ASSERT_TRUE(VnHostListFolder(m_root.c_str(), entries));
    ASSERT_EQ(entries.size(), 4u);
    for (const VnHostFolderEntry& e : entries) {
        SCOPED_TRACE(e.m_name);
        EXPECT_EQ(e.m_bFolder, e.m_name == "Sub" || e.m_name == "link");
        EXPECT_EQ(e.m_bLink, e.m_name == "link");
        EXPECT_EQ(e.m_bReadOnly, e.m_name == "ro.txt");
    }
    EXPECT_FALSE(VnHostListFolder(P("nothing").c_str(), entries));
    EXPECT_EQ(VnHostGetPathKind(P("file.txt").c_str()), VN_HOST_PATH_FILE);
    EXPECT_EQ(VnHostGetPathKind(P("Sub").c_str()), VN_HOST_PATH_FOLDER);
    EXPECT_EQ(VnHostGetPathKind(P("none").c_str()), VN_HOST_PATH_NONE);
    EXPECT_EQ(VnHostFileOpenRead(P("Sub").c_str()), -1); // a folder is not a readable file
}

// A named pipe where a saved file should be (a profile, the settings) is refused at once: its open once waited
// for a writer, and the game hung at start, deaf even to a polite kill. A file opens as a plain blocking one.
TEST_F(HostFileTest, OnlyAFileOpensForReadingAndAPipeIsNeverWaitedOn)
{
    Write("file.txt", "abc");
    const int iFile = VnHostFileOpenRead(P("file.txt").c_str());
    ASSERT_GE(iFile, 0);
    EXPECT_EQ(::fcntl(iFile, F_GETFL) & O_NONBLOCK, 0);
    char ac[8] = {};
    EXPECT_EQ(VnHostFileRead(iFile, ac, sizeof(ac)), 3);
    EXPECT_STREQ(ac, "abc");
    EXPECT_TRUE(VnHostFileClose(iFile));

    ASSERT_EQ(::mkfifo(P("pipe.xml").c_str(), 0644), 0);
    // With a writer present first (held here), so that an open that waits returns all the same.
    const int iWriter = ::open(P("pipe.xml").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(iWriter, 0);
    const int iWithWriter = VnHostFileOpenRead(P("pipe.xml").c_str());
    if (iWithWriter >= 0) ::close(iWithWriter);
    ::close(iWriter);
    ASSERT_EQ(iWithWriter, -1);
    // And with none.
    EXPECT_EQ(VnHostFileOpenRead(P("pipe.xml").c_str()), -1);
}

TEST_F(HostFileTest, DeleteTreeDecidesByRealTypeAndNeverFollowsLinks)
{
    m_pOutside = std::make_unique<VnTestTempFolder>("vn_outside");
    m_outside = m_pOutside->Path();
    ASSERT_FALSE(m_outside.empty());
    std::ofstream(m_outside + "/keep.txt") << "precious";

    ASSERT_EQ(::mkdir(P("Tree").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(P("Tree/v1.2").c_str(), 0755), 0); // a folder with a dot in its name
    Write("Tree/v1.2/inner.dat", "1");
    Write("Tree/README", "2"); // a file without an extension
    ASSERT_EQ(::symlink(m_outside.c_str(), P("Tree/outside").c_str()), 0);
    ASSERT_EQ(::symlink((m_outside + "/keep.txt").c_str(), P("Tree/v1.2/keep.lnk").c_str()), 0);
    ASSERT_EQ(::symlink(P("Tree").c_str(), P("TreeLink").c_str()), 0);

    // A root that is itself a link, or a file, is refused.
    EXPECT_FALSE(VnHostDeleteTree(P("TreeLink").c_str()));
    EXPECT_FALSE(VnHostDeleteTree(P("Tree/README").c_str()));
    EXPECT_EQ(VnHostGetPathKind(P("Tree/README").c_str()), VN_HOST_PATH_FILE);

    EXPECT_TRUE(VnHostDeleteTree(P("Tree").c_str()));
    EXPECT_EQ(VnHostGetPathKind(P("Tree").c_str()), VN_HOST_PATH_NONE);
    EXPECT_EQ(VnHostGetPathKind((m_outside + "/keep.txt").c_str()), VN_HOST_PATH_FILE);
}

TEST(HostUserFolders, XdgValuesCountOnlyWhenAbsolute)
{
    ASSERT_EQ(::setenv("HOME", "/home/tester", 1), 0);
    struct Case
    {
        const char* config;
        const char* data;
        const char* expectedConfig;
        const char* expectedData;
    };
    const Case cases[] = {
        {"/xdg/config", "/xdg/data", "/xdg/config", "/xdg/data"},
        {"relative/config", "", "/home/tester/.config", "/home/tester/.local/share"},
        {nullptr, nullptr, "/home/tester/.config", "/home/tester/.local/share"},
    };
    for (const Case& c : cases) {
        if (c.config)
            ::setenv("XDG_CONFIG_HOME", c.config, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        if (c.data)
            ::setenv("XDG_DATA_HOME", c.data, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(VnHostGetConfigFolder(), c.expectedConfig);
        EXPECT_EQ(VnHostGetDataFolder(), c.expectedData);
    }
    ::unsetenv("HOME"); // the password database still knows a home
    EXPECT_FALSE(VnHostGetHomeFolder().empty());
}
// A home that ends in a slash gives no doubled slash; the temporary folder
// counts only when absolute, as the XDG folders do.
TEST(HostUserFolders, AHomeEndingInASlashAndTheTemporaryFolder)
{
    const char* pcOldTmp = std::getenv("TMPDIR");
    const std::string oldTmp = pcOldTmp ? pcOldTmp : "";
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    const struct
    {
        const char* pcHome;
        const char* pcConfig;
        const char* pcCache;
    } homes[] = {{"/home/tester/", "/home/tester/.config", "/home/tester/.cache"},
                 {"/home/tester", "/home/tester/.config", "/home/tester/.cache"},
                 {"/", "/.config", "/.cache"}};
    for (const auto& h : homes) {
        ASSERT_EQ(::setenv("HOME", h.pcHome, 1), 0);
        EXPECT_EQ(VnHostGetConfigFolder(), h.pcConfig) << h.pcHome;
        EXPECT_EQ(VnHostGetCacheFolder(), h.pcCache) << h.pcHome;
    }
    const struct
    {
        const char* pcValue; // null: unset
        const char* pcWant;
    } temps[] = {{"/var/tmp", "/var/tmp"}, {"relative/tmp", "/tmp"}, {"", "/tmp"}, {nullptr, "/tmp"}};
    for (const auto& t : temps) {
        if (t.pcValue)
            ::setenv("TMPDIR", t.pcValue, 1);
        else
            ::unsetenv("TMPDIR");
        EXPECT_EQ(VnHostGetTempFolder(), t.pcWant) << (t.pcValue ? t.pcValue : "(unset)");
    }
    if (pcOldTmp)
        ::setenv("TMPDIR", oldTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}
} // namespace
