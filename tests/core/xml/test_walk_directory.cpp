// The directory walk: files and directories reported depth first, hidden files too, a link back to
// the top reported but not followed, a flat walk, and a folder that is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/xml/VnWalkDirectory.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace
{

class PathList : public VnWalkDirectoryCallback
{
public:
    void OnPath(const char* pcPath) override { m_paths.push_back(pcPath); }
    std::vector<std::string> m_paths;
};

} // namespace

TEST(WalkDirectory, ReportsFilesAndDirectoriesAndStopsAtLinks)
{
    namespace fs = std::filesystem;
    VnTestTempFolder folder("vn_walk");
    ASSERT_FALSE(folder.Path().empty());
    const fs::path root = folder.Path();
    fs::create_directories(root / "sub" / "deeper");
    std::ofstream(root / "a.txt") << "a";
    std::ofstream(root / ".hidden") << "h";
    std::ofstream(root / "sub" / "b.txt") << "b";
    std::ofstream(root / "sub" / "deeper" / "c.txt") << "c";
    std::error_code error;
    fs::create_directory_symlink(root, root / "sub" / "loop", error); // a cycle back to the top
    const std::string base = root.string() + "/";

    PathList directories, files;
    VnWalkDirectory(base.c_str(), &directories, &files, true);
    std::vector<std::string> expectedFiles = {base + ".hidden", base + "a.txt", base + "/sub/b.txt",
                                              base + "/sub//deeper/c.txt"};
    std::vector<std::string> expectedDirectories = {base + "/sub/", base + "/sub//deeper/"};
    if (!error) expectedDirectories.push_back(base + "/sub//loop/");
    EXPECT_EQ(files.m_paths, expectedFiles);
    EXPECT_EQ(directories.m_paths, expectedDirectories);

    PathList flat;
    VnWalkDirectory(base.c_str(), nullptr, &flat, false);
    EXPECT_EQ(flat.m_paths, (std::vector<std::string>{base + ".hidden", base + "a.txt"}));
    PathList none;
    VnWalkDirectory((base + "missing/").c_str(), &none, &none, true);
    EXPECT_TRUE(none.m_paths.empty());
}
