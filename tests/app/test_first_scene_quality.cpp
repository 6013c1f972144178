// The graphics quality decides whether the first scene's sun casts its
// cascaded shadows, although the settings apply it while the window manager
// opens, before the shadow manager exists: the game runs headless on the first
// scene from a first start (no settings document) and from stored qualities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/Halvix_Application.h"
#include "core/object/VnApplicationBase.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/lights/VnShadowManager.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestProgramStart.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/engine/VnTestUserHome.h"

namespace
{
TEST(FirstSceneQuality, AFirstStartDrawsNoCascadedShadowsAndTheHighestQualityDrawsThem)
{
    const VnTestHeadlessPrototype data(VN_TEST_RUN_TREE);
    ASSERT_TRUE(data.IsReady());
    struct Case
    {
        int iStoredQuality; // -1: no settings document (a first start)
        uint32_t uiApplied;
        uint32_t uiShadows;
        uint32_t uiCascades; // cascade windows drawn a frame (the scene's three splits rise)
    };
    // A first start on shader model 3 applies quality 1, which draws no cascaded
    // shadow maps; quality 3 draws them. (The other qualities are the shadow
    // manager's own tests; each start here costs seconds.)
    const Case aCases[] = {{-1, 1, 0, 0}, {3, 3, 1, 3}};
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.iStoredQuality);
        VnTestUserHome home;
        if (rCase.iStoredQuality >= 0) {
            ASSERT_TRUE(home.WriteDisplaySettings(320, 180, rCase.iStoredQuality));
        }
        {
            VnTestProgramStart program(VnTestProgramStart::NO_FRONT_END);
            Halvix_Application& application = program.App();
            ASSERT_EQ(program.StartUp(data.Path(), "-resx 320 -resy 180 -fullscreen false -Episode 0"), 1);
            ASSERT_TRUE(VnTestTickUntil(application, [&] { return application.IsStartDone(); }));
            for (int i = 0; i < 3 && application.Tick(); ++i) application.PumpMessages();
            VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
            VnShadowManager* pShadows = VnShadowManager::GetInstance();
            ASSERT_TRUE(pWindows && pShadows);
            EXPECT_EQ(pWindows->GetGraphicsSettings().m_uiAppliedQuality, rCase.uiApplied);
            EXPECT_EQ(pShadows->m_uiEnableShadowMapping, rCase.uiShadows);
            EXPECT_EQ(pShadows->GetSubmittedCount(VnApplicationBase::GetUpdateIndex()), rCase.uiCascades);
            program.Shutdown();
        }
    }
}
} // namespace
