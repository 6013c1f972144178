// A file manager joined to a data root in a new temporary folder (named after
// pcFolder, gone with rpRoot). Call with ASSERT_NO_FATAL_FAILURE where more
// follows: without a folder nothing below it can be written or read.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/os/VnHostFile.h"
#include "platform/files/VnFileManager.h"
#include "tests/support/host/VnTestTempFolder.h"

inline void VnTestJoinTempRoot(std::unique_ptr<VnTestTempFolder>& rpRoot, VnFileManager& rFiles, const char* pcFolder)
{
    rpRoot = std::make_unique<VnTestTempFolder>(pcFolder);
    ASSERT_FALSE(rpRoot->Path().empty()) << pcFolder;
    VnHostClearFolderCache();
    rFiles.SetDataRoot(rpRoot->Path().c_str());
}
