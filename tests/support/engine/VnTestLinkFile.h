// A decoded node file linked into the engine through the program's file manager under the name given, as a load
// links it; null, with a failure that says so, where the program has no file manager.
//
//   VnTNodeRef<VnDefFileNode> file = VnTestLinkFile(std::move(decoded), "cam");
//   ASSERT_TRUE(file);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "core/object/VnNodeRef.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManager.h"

inline VnTNodeRef<VnDefFileNode> VnTestLinkFile(std::unique_ptr<VnBinaryNodeFile> decoded, const char* pcName,
                                                uint32_t uiFlags = 0)
{
    VnFileManager* pFiles = VnFileManager::GetInstance();
    if (!pFiles) {
        ADD_FAILURE() << "no file manager to link \"" << pcName << "\" through";
        return {};
    }
    return VnDefFileNode::Link(*pFiles, pcName, std::move(decoded), uiFlags, nullptr, nullptr, nullptr);
}
