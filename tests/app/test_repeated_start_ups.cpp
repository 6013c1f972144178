// The program started and shut down several times in one process: each
// shut-down gives back to the engine heap what its start-up took. The first
// start-up also builds what a process keeps once (the shader compiler's
// symbol tables and its page pool, about 4 MB); from then on every start-up
// and shut-down brings the heap back to the same level, to the byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "app/Halvix_Application.h"
#include "core/memory/VnAllocator.h"
#include "core/memory/VnMemoryManager.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestEngineHeap.h"
#include "tests/support/engine/VnTestProgramStart.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestScopedEnv.h"

namespace
{
constexpr int kStartUps = 5;
// What the first start-up may leave for the rest of the process.
constexpr uint32_t kKeptOnce = 8u << 20;

// One start-up of the program on the first scene's act, a few frames, the shut-down.
void RunOnce(const std::string& dataFolder)
{
    VnTestProgramStart program(VnTestProgramStart::NO_FRONT_END);
    Halvix_Application& application = program.App();
    ASSERT_EQ(program.StartUp(dataFolder, "-resx 64 -resy 36 -fullscreen false -Episode 0"), 1);
    EXPECT_TRUE(VnTestTickUntil(application, [&] { return application.IsStartDone(); }));
    for (int i = 0; i < 3 && application.Tick(); ++i) application.PumpMessages();
}
} // namespace

TEST(RepeatedStartUps, FiveStartUpsInOneProcessGiveTheEngineHeapBack)
{
    if (!VnMemoryManager::IsEngineHeapChosen()) GTEST_SKIP() << "built on the system's allocator";
    const VnTestHeadlessPrototype data(VN_TEST_RUN_TREE);
    ASSERT_TRUE(data.IsReady());
    const VnTestScopedEnv userData("XDG_DATA_HOME", data.P("user"));
    ASSERT_TRUE(std::ifstream(std::string(VN_TEST_RUN_TREE) + "/Data/Common/Scenes/FirstScene.vpc").good());
    VnTestUserHome home;
    ASSERT_TRUE(home.WriteDisplaySettings(64, 36));

    const uint32_t uiBefore = VnTestEngineHeap().m_uiBytesInUse;
    RunOnce(data.Path());
    if (HasFatalFailure()) return;
    const uint32_t uiLevel = VnTestEngineHeap().m_uiBytesInUse;
    EXPECT_LT(uiLevel - uiBefore, kKeptOnce) << "the first start-up kept " << (uiLevel - uiBefore) << " bytes";
    for (int i = 1; i < kStartUps; ++i) {
        RunOnce(data.Path());
        if (HasFatalFailure()) return;
        const uint32_t uiAfter = VnTestEngineHeap().m_uiBytesInUse;
        EXPECT_EQ(uiAfter, uiLevel) << "start-up " << i + 1 << " kept " << (int64_t{uiAfter} - uiLevel)
                                    << " bytes of the engine heap";
    }
}
