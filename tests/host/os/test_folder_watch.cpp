// Folder watches over inotify: polled without blocking, one watch per folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/os/VnHostFolderWatch.h"
#include "tests/support/host/VnTestTempFolder.h"

TEST(HostFolderWatch, ReportsChangedNamesAndSharesOneFolder)
{
    VnTestTempFolder folder("vn_watch");
    const std::string root = folder.Path();
    ASSERT_FALSE(root.empty());

    VnHostFolderWatcher watcher;
    ASSERT_TRUE(watcher.IsValid());
    const int iWatch = watcher.AddWatch(root.c_str());
    ASSERT_GE(iWatch, 0);
    // The same folder by another spelling of its path is the same watch.
    EXPECT_EQ(watcher.AddWatch((root + "/.").c_str()), iWatch);
    VnHostFolderIdentity a, b;
    ASSERT_TRUE(VnHostGetFolderIdentity(root.c_str(), a));
    ASSERT_TRUE(VnHostGetFolderIdentity((root + "/./").c_str(), b));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(VnHostGetFolderIdentity((root + "/none").c_str(), a));
    EXPECT_EQ(watcher.AddWatch((root + "/none").c_str()), -1);

    std::vector<std::string> names;
    auto Collect = [&](int iWhich, const char* pcName) {
        EXPECT_EQ(iWhich, iWatch);
        names.emplace_back(pcName);
    };
    EXPECT_EQ(watcher.Poll(Collect), 0); // nothing pending: returns at once

    std::ofstream(root + "/Level.vpc") << "data";
    EXPECT_GT(watcher.Poll(Collect), 0);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) EXPECT_EQ(name, "Level.vpc");

    watcher.RemoveWatch(iWatch);
    watcher.Poll([](int, const char*) {}); // drains the removal notice
    names.clear();
    std::ofstream(root + "/Other.vpc") << "data";
    EXPECT_EQ(watcher.Poll(Collect), 0);
}
