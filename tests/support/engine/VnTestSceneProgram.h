// The program's own start-up for the image tests: headless, on the run tree's
// Common and Prototype data, with the settings of a user whose screen is the
// picture's size, run until its first scene is in. The test then adds what it
// draws, runs frames and reads the back buffer. Stopping (or the destructor)
// empties the render list, shuts the program down and destroys the type
// records, in that order, as the program ends.
//
//   Drawer drawer;                        // outlives the program
//   VnTestSceneProgram program(320, 180);
//   ASSERT_TRUE(program.Start());
//   program.App().AddRenderManager(&drawer);
//   program.Frames(6);
//   const VnTestImage got = program.ReadBack();
//
// Only the application tests use it (they link the program's own library).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/Halvix_Application.h"
#include "app/VnFrontEndSetup.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/object/VnTypeRecord.h"
#include "game/ui/menus/VnFrontEnd.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnFileManagerBase.h"
#include "render/core/VnScreenshots.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestBackBuffer.h"
#include "tests/support/engine/VnTestCleanScreens.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestFindNode.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestProgramStart.h"
#include "tests/support/engine/VnTestUserHome.h"

// Compares a picture with tests/app/<name>.png, 8 a channel, allowing the pixels over it that VnTestPixelsAllowed
// gives for the most seen in repeated runs, or writes the reference when asked to (VnTestCheckReference: true then).
inline bool VnTestCheckAppReference(const VnTestImage& got, const char* pcName, uint32_t uiMostSeen)
{
    return VnTestCheckReference(std::string(VN_TEST_SOURCE_ROOT) + "/tests/app/" + pcName, got, 8,
                                VnTestPixelsAllowed(got, uiMostSeen));
}

// Runs the program's frames until done() or until the clock's limit, whichever comes first; whether done() holds.
// Waits on the file thread (a package, an act, the first scene) are bounded by the clock, not by a count of frames:
// frames that draw nothing come so quickly that any count of them can end before the disk has answered.
template <typename Done>
bool VnTestTickUntil(Halvix_Application& application, Done done, std::chrono::seconds limit = std::chrono::seconds(120))
{
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < giveUp && application.Tick()) application.PumpMessages();
    return done();
}

class VnTestSceneProgram
{
public:
    // pcAct: the prototype act to start on ("1" the first scene; "2" the storm yard). iEpisode: another episode
    // whose act is started instead (its data folder "Episode_<n>" beside Common, and the prototype's, from which an
    // episode takes the mini-games it does not change, as the run tree has it).
    // pcSwitches: more of the program's switches (" -Drive").
    VnTestSceneProgram(uint32_t uiWidth, uint32_t uiHeight, const char* pcAct = "1", int iEpisode = 0,
                       const char* pcSwitches = "")
        : m_uiWidth(uiWidth), m_uiHeight(uiHeight), m_act(pcAct), m_iEpisode(iEpisode), m_switches(pcSwitches),
          m_episodeFolder(iEpisode == 0 ? "Prototype" : "Episode_" + std::to_string(iEpisode)),
          m_data(VN_TEST_RUN_TREE, {"Common", m_episodeFolder.c_str(), iEpisode == 0 ? nullptr : "Prototype"})
    {
        ::setenv("VN_HEADLESS", "1", 1);
    }
    // The prototype's act on a data folder that links only the run tree's folders named: the test writes the rest
    // (an act of its own) into Data() before Start.
    VnTestSceneProgram(uint32_t uiWidth, uint32_t uiHeight, std::initializer_list<const char*> apcLinked)
        : m_uiWidth(uiWidth), m_uiHeight(uiHeight), m_act("1"), m_iEpisode(0), m_data(VN_TEST_RUN_TREE, apcLinked)
    {
        ::setenv("VN_HEADLESS", "1", 1);
    }
    ~VnTestSceneProgram() { Stop(); }
    VnTestSceneProgram(const VnTestSceneProgram&) = delete;
    VnTestSceneProgram& operator=(const VnTestSceneProgram&) = delete;

    // Starts the program on the act named (the prototype's first scene unless another was named) and runs it until it
    // is in.
    ::testing::AssertionResult Start()
    {
        if (!m_data.IsReady()) return ::testing::AssertionFailure() << "the run tree's data could not be linked";
        if (!m_home.WriteDisplaySettings(m_uiWidth, m_uiHeight))
            return ::testing::AssertionFailure() << "the settings could not be written";
        m_pProgram.reset();
        m_pProgram = std::make_unique<VnTestProgramStart>(m_bWithFrontEnd ? VnTestProgramStart::WITH_FRONT_END
                                                                          : VnTestProgramStart::NO_FRONT_END);
        m_pApplication = &m_pProgram->App();
        m_pFrontEnd = m_pProgram->FrontEnd();
        const std::string commandLine = "-resx " + std::to_string(m_uiWidth) + " -resy " + std::to_string(m_uiHeight) +
                                        " -fullscreen false -Episode " + std::to_string(m_iEpisode) + " -Act " + m_act +
                                        m_switches;
        if (m_pProgram->StartUp(m_data.Path(), commandLine) != 1)
            return ::testing::AssertionFailure() << "the program did not start";
        m_pUndrawn = std::make_unique<VnTestSceneLeftUndrawn>(!m_bDrawScene);
        if (!VnTestTickUntil(
                *m_pApplication, [&] { return m_pApplication->IsStartDone(); }, kStartSeconds))
            return ::testing::AssertionFailure()
                   << "the first scene was not in after " << kStartSeconds.count() << " s of frames";
        return ::testing::AssertionSuccess();
    }

    // Start for a helper that returns what it read, where ASSERT cannot stand: false, and a failure of the test, when
    // the program did not start.
    bool StartOrFail()
    {
        const ::testing::AssertionResult started = Start();
        if (!started) ADD_FAILURE() << started.message();
        return started;
    }

    // Starts the act as a player meets it, with the program's front end over it and the scene's meshes left out,
    // and runs iFrames frames (by 60 the act's script has run its start and the hero stands).
    ::testing::AssertionResult StartPlaying(int iFrames)
    {
        m_bWithFrontEnd = true;
        m_bDrawScene = false;
        ::testing::AssertionResult started = Start();
        if (started) Frames(iFrames);
        return started;
    }

    Halvix_Application& App() { return *m_pApplication; }
    const VnTestDataFolder& Data() const { return m_data; }

    // Set before Start: the program's front end (its menus, pop-ups and pause menu) is installed, as the game's
    // own start-up does; without it an act plays with no screens over it.
    bool m_bWithFrontEnd = false;
    // Set before Start: the frames draw the scene's meshes, as an image test needs; a test that reads no picture
    // may leave them out (VnTestSceneLeftUndrawn), and a picture read without them fails.
    bool m_bDrawScene = true;
    // After Start: the frames from here on draw the scene's meshes or leave them out, whatever m_bDrawScene said. A
    // test that reads a picture late in a long play draws only the frames before the read, and leaves the meshes out
    // again after it (DrawScene(m_bDrawScene)).
    void DrawScene(bool bDraw)
    {
        // The filter kept for the end is the one from before Start: the old guard puts it back first.
        m_pUndrawn.reset();
        m_pUndrawn = std::make_unique<VnTestSceneLeftUndrawn>(!bDraw);
    }
    // The installed front end (m_bWithFrontEnd).
    VnFrontEnd& FrontEnd() { return *m_pFrontEnd; }

    // The program's clock stands still from here on: what the test stepped stays where it is.
    static void StopClock()
    {
        VnClockManager* pClock = VnClockManager::GetInstance();
        ASSERT_NE(pClock, nullptr);
        pClock->SetTimeScale(0.0f);
        pClock->ClearFrameDelta();
    }

    // Loads a file of the program's data ("Data/Prototype/Logic/CutScene.vvp") at once through its file manager;
    // the ref keeps what it loaded.
    ::testing::AssertionResult Load(VnNodeRef& loaded, const char* pcPath)
    {
        auto* pFiles = dynamic_cast<VnFileManagerBase*>(m_pApplication->GetFileManager());
        if (!pFiles) return ::testing::AssertionFailure() << "the program has no file manager";
        if (pFiles->LoadFile(loaded, pcPath, 0, nullptr, nullptr, nullptr) != 1)
            return ::testing::AssertionFailure() << pcPath << " did not load";
        return ::testing::AssertionSuccess();
    }

    // Runs up to iFrames frames (fewer if the program ends).
    void Frames(int iFrames)
    {
        for (int i = 0; i < iFrames && m_pApplication->Tick(); ++i) m_pApplication->PumpMessages();
    }
    // The same, calling beforeEach before each frame (a step the test drives itself, such as the UI's).
    void Frames(int iFrames, const std::function<void()>& beforeEach)
    {
        for (int i = 0; i < iFrames; ++i) {
            beforeEach();
            if (!m_pApplication->Tick()) break;
            m_pApplication->PumpMessages();
        }
    }

    // A node of the program by name (null when there is none).
    VnNodeBase* Find(const char* pcName) { return VnTestFindNode(*m_pApplication, pcName); }

    // The back buffer as the last frame left it.
    VnTestImage ReadBack() const
    {
        VnTestBackBuffer texture(m_uiWidth, m_uiHeight);
        VnScreenshots screenshots;
        EXPECT_EQ(screenshots.CopyBackBufferToTexture(VnGetRenderDevice(), &texture, 0), 1);
        return texture.m_image;
    }

    // Runs iFrames frames with the scene's meshes drawn and reads the back buffer, then goes on as m_bDrawScene says:
    // a play that leaves the meshes out reads its pictures so, with the frames before each drawn.
    VnTestImage DrawnFramesThenReadBack(int iFrames)
    {
        DrawScene(true);
        Frames(iFrames);
        VnTestImage image = ReadBack();
        DrawScene(m_bDrawScene);
        return image;
    }
    // The same, calling beforeEach before each frame (as Frames does).
    VnTestImage DrawnFramesThenReadBack(int iFrames, const std::function<void()>& beforeEach)
    {
        DrawScene(true);
        Frames(iFrames, beforeEach);
        VnTestImage image = ReadBack();
        DrawScene(m_bDrawScene);
        return image;
    }
    // The first scene's mirrors reach the back buffer over the frames before the one read: the mirror ball's cube
    // map, and the screen's picture of the yard with that ball in it. This many drawn frames before a read give the
    // picture of a run drawn throughout, pixel for pixel.
    static constexpr int kFirstSceneDrawnFrames = 4;

    void Stop()
    {
        if (m_pProgram && m_pProgram->IsStarted()) {
            m_pApplication->GetRenderList().RemoveAll();
            m_pProgram->Shutdown();
        }
        m_pUndrawn.reset();
        m_pFrontEnd = nullptr;
        m_pApplication = nullptr;
        m_pProgram.reset();
    }

private:
    // The first scene is in within a few frames; past this the start-up has hung. Bounded by the clock, not by a
    // count of frames: the file thread loads the scene at its own pace, however quickly undrawn frames go by.
    static constexpr std::chrono::seconds kStartSeconds{120};
    // First, so that it goes last: the screens' shared state clean for the program, as a new process of the game has
    // it, and clean again once the program has gone.
    const VnTestCleanScreens m_cleanScreens;
    uint32_t m_uiWidth, m_uiHeight;
    std::string m_act;
    int m_iEpisode;
    std::string m_switches;
    std::string m_episodeFolder;
    VnTestDataFolder m_data;
    VnTestUserHome m_home;
    std::unique_ptr<VnTestProgramStart> m_pProgram;
    Halvix_Application* m_pApplication = nullptr;
    VnFrontEnd* m_pFrontEnd = nullptr;
    std::unique_ptr<VnTestSceneLeftUndrawn> m_pUndrawn;
};
