// The size of the game's window: "-fullscreen false" keeps the game in a window, which takes
// the display size stored in the settings document, unless the same command line gives a
// width or a height of its own; a size given so is this run's and is not stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/Halvix_Application.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestProgramStart.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/engine/VnTestUserHome.h"

TEST(WindowSize, AWindowTakesTheStoredSizeUnlessTheCommandLineGivesOne)
{
    const VnTestHeadlessPrototype data(VN_TEST_RUN_TREE);
    ASSERT_TRUE(data.IsReady());
    const struct
    {
        const char* pcSwitches;
        int iWidth, iHeight; // the window's and the back buffer's
    } aCases[] = {
        {"-fullscreen false", 200, 120},                   // the stored size, not the program's 1280 x 720
        {"-resx 160 -resy 90 -fullscreen false", 160, 90}, // the command line's size
        {"-resx 144 -fullscreen false", 144, 120},         // its width, the stored height
        {"-resx 5 -resy 7 -fullscreen false", 200, 120},   // refused values change nothing
        {"-fullscreen false -resy 8", 200, 8},             // the least height a window takes
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pcSwitches);
        VnTestUserHome home;
        ASSERT_TRUE(home.WriteDisplaySettings(200, 120, 1));
        {
            VnTestProgramStart program(VnTestProgramStart::NO_FRONT_END);
            Halvix_Application& application = program.App();
            ASSERT_EQ(program.StartUp(data.Path(), std::string(c.pcSwitches) + " -Episode 0"), 1);
            ASSERT_TRUE(VnTestTickUntil(application, [&] { return application.IsStartDone(); }));
            // Frames after the start: the window's first events reset the device to the window's size.
            for (int i = 0; i < 3 && application.Tick(); ++i) application.PumpMessages();
            int iWidth = 0, iHeight = 0;
            application.GetHWnd()->GetClientSize(iWidth, iHeight);
            EXPECT_EQ(iWidth, c.iWidth);
            EXPECT_EQ(iHeight, c.iHeight);
            VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
            ASSERT_NE(pWindows, nullptr);
            EXPECT_EQ(pWindows->GetBackBufferWidth(), static_cast<uint32_t>(c.iWidth));
            EXPECT_EQ(pWindows->GetBackBufferHeight(), static_cast<uint32_t>(c.iHeight));
            // Storing the settings again (as a quality chosen in the options does) keeps the stored size.
            application.SaveSettings();
            const std::string settings = VnTestReadWholeFile(home.GameFolder() + "settings.xml");
            EXPECT_NE(settings.find("<m_uiWidth>200</m_uiWidth>"), std::string::npos) << settings;
            EXPECT_NE(settings.find("<m_uiHeight>120</m_uiHeight>"), std::string::npos) << settings;
            // A size the player picks is stored, whatever the command line gave.
            application.GetDisplaySettings()->m_uiWidth = 256;
            application.GetDisplaySettings()->m_uiHeight = 144;
            application.SaveSettings();
            const std::string picked = VnTestReadWholeFile(home.GameFolder() + "settings.xml");
            EXPECT_NE(picked.find("<m_uiWidth>256</m_uiWidth>"), std::string::npos) << picked;
            EXPECT_NE(picked.find("<m_uiHeight>144</m_uiHeight>"), std::string::npos) << picked;
            program.Shutdown();
        }
    }
}
