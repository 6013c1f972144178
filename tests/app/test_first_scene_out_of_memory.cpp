// The program running the first scene, headless, is asked to load a second
// scene file while memory runs out at one request after another of that load:
// each load is refused with a message naming the file, the program keeps
// drawing its frames, and once the loads stop the frame is still the first
// scene as it was drawn before.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Halvix_Application.h"
#include "core/memory/VnMemoryManager.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManagerBase.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/host/VnTestLogCapture.h"

// Named: the unity batch puts this file beside others with a width and height of their own.
namespace vnoutofmemoryscene
{
constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 90;
// As the first scene's own test: a channel may differ by this much, and this many pixels by more.
constexpr uint32_t kTolerance = 8;
constexpr uint32_t kPixelsAllowed = kWidth * kHeight / 500;
} // namespace vnoutofmemoryscene

TEST(FirstSceneOutOfMemory, LoadsThatRunOutOfMemoryAreRefusedAndTheSceneIsStillDrawn)
{
    const std::string root = VN_TEST_RUN_TREE;
    VnTestSceneProgram program(vnoutofmemoryscene::kWidth, vnoutofmemoryscene::kHeight);
    // The second scene: the first one's file under another name.
    std::ifstream in(root + "/Data/Common/Scenes/FirstScene.vpc", std::ios::binary);
    ASSERT_TRUE(in.good()) << "the build writes the first scene into its run tree (target vn_demo_node_files)";
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(program.Data().P("Data/Second.vpc"), std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(program.Start());
    {
        Halvix_Application& application = program.App();
        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(application.Tick(), 1);
            application.PumpMessages();
        }
        const VnTestImage before = program.ReadBack();

        auto* pFiles = static_cast<VnFileManagerBase*>(application.GetFileManager());
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        ASSERT_NE(pFiles, nullptr);
        ASSERT_NE(pWindows, nullptr);
        // Requests failed one after another at first, then further apart: on the system's allocator a load
        // makes thousands.
        int iRefusals = 0;
        bool bLoaded = false;
        for (uint32_t n = 1; n < 100000 && !bLoaded; n += 1 + n / 16) {
            VnTestLogCapture log;
            VnNodeRef file;
            VnMemoryManager::FailRequestAfter(n);
            pFiles->LoadFile(file, "Data/Second.vpc", VN_LOAD_INSTANTIATE, pWindows->GetDefaultWindow(), nullptr,
                             nullptr);
            VnMemoryManager::FailRequestAfter(0);
            if (file) {
                // Loaded whole at last: taken away again, so that the frame can be compared.
                bLoaded = true;
                static_cast<VnDefFileNode*>(file.Get())->Cleanup();
            } else {
                ++iRefusals;
                EXPECT_TRUE(log.Contains("Second") && log.Contains("memory")) << n << ": " << log.GetText();
            }
            // The program goes on drawing.
            ASSERT_EQ(application.Tick(), 1) << n;
            application.PumpMessages();
        }
        EXPECT_TRUE(bLoaded);
        EXPECT_GE(iRefusals, 1);

        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(application.Tick(), 1);
            application.PumpMessages();
        }
        const VnTestImage after = program.ReadBack();
        const VnTestImageDiff diff = VnTestCompareImages(after, before, vnoutofmemoryscene::kTolerance);
        ASSERT_TRUE(diff.m_bSameSize);
        EXPECT_LE(diff.m_uiPixelsOver, vnoutofmemoryscene::kPixelsAllowed)
            << "the frame changed; the largest channel difference is " << diff.m_uiMaxDelta;
        program.Stop();
    }
}
