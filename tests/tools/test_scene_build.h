// The scene descriptions kept in Data/Common/Scenes built into node-file bytes
// as the build writes them, and the registry of every type a scene file holds
// (made afresh: a test before may have left other types registered).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "platform/VnPlatformTypes.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/engine/VnTestVpcChunks.h"
#include "tools/VnVpcWriter.h"

inline void VnTestRegisterSceneTypes()
{
    VnTypeRecord::DestroyAll();
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
    VnRegisterRenderCoreTypes();
    VnRegisterRenderMaterialsTypes();
    VnRegisterRenderSceneTypes();
}

// pcName: the description's file name in Data/Common/Scenes, whose folder its sources are read from.
inline void VnTestBuildDataScene(const char* pcName, std::vector<uint8_t>& rBytes)
{
    const std::string folder = VN_TEST_SOURCE_ROOT "/Data/Common/Scenes";
    std::ifstream stream(folder + "/" + pcName, std::ios::binary);
    ASSERT_TRUE(stream) << folder << "/" << pcName;
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    VnVpcWriter writer;
    std::string error;
    ASSERT_TRUE(writer.ReadDescription(text.data(), text.size(), folder.c_str(), error)) << error;
    ASSERT_TRUE(writer.Build(rBytes, error)) << error;
}
