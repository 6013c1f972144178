// A binary node file written from a writer description (docs/formats.md,
// "Writer descriptions") into a folder on disk, the folders of its path made:
// the workspaces tests load through a real file manager. A program that
// includes this links vn_tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/os/VnHostFile.h"
#include "tools/VnVpcWriter.h"

// Writes folder/tail; a failure names what the writer refused.
inline ::testing::AssertionResult VnTestWriteNodeFile(const std::string& folder, const std::string& tail,
                                                      const std::string& description)
{
    VnVpcWriter writer;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!writer.ReadDescription(description.c_str(), description.size(), ".", error) || !writer.Build(bytes, error))
        return ::testing::AssertionFailure() << error;
    const std::filesystem::path path = folder + "/" + tail;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return ::testing::AssertionFailure() << "cannot write " << path;
    // The host's folder listings are cached; a new file must be seen.
    VnHostClearFolderCache();
    return ::testing::AssertionSuccess();
}
