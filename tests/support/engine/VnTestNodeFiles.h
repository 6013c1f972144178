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
#include "tools/VnAnimWriter.h"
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

// A node-file chunk of a one-channel animation stream "Walk" (2 s; its channel "Root" on rig channel 0, keyed 1 at
// 0 s and 3 at 2 s): the stream header and its key resource; false when either could not be written.
inline bool VnTestWalkStreamChunk(VnVpcWriterChunk& chunk)
{
    VnAnimWriterStream stream;
    stream.m_name = "Walk";
    stream.m_fEndTime = 2.0f;
    stream.m_fDuration = 2.0f;
    VnAnimWriterChannel channel;
    channel.m_name = "Root";
    channel.m_uiRigChannel = 0;
    VnAnimWriterTrack track;
    track.m_aKeys = {{0.0f, 1.0f}, {2.0f, 3.0f}};
    channel.m_aTracks.push_back(track);
    stream.m_aChannels.push_back(channel);
    return VnAnimWriter::WriteStreamHeader(stream, chunk.m_aHeaderImage) &&
           VnAnimWriter::WriteStreamResource(stream, chunk.m_aResource);
}
