// The foes' figures as the program draws them: its own start-up opens a
// prototype act whose workspace loads the ground of Data/Prototype/Enemies
// (EnemyYard, built from EnemyYard.vpc.xml), a yard of that folder hung on
// the ground's drawn scene instead of the actor room, and the project that
// hangs the yard's figures (Data/Common/Foes) below their bodies. The program
// runs on a clock of steady frames of 1/30 s. The prop yard's shark waits at
// its route's start (the clock stopped); the Kroval room's Kroval stands
// guard and says a line (the lip-sync of episode 1's SID_0301 played on its
// rig), and its head lights glow. Each picture is compared with the reference
// beside this file (prop_yard.png, kroval_room.png; VN_UPDATE_REFERENCE=1
// writes them instead: look at them before committing them).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "app/Halvix_Application.h"
#include "core/object/VnNodeCast.h"
#include "game/enemies/props/VnPropSharkNodes.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManagerBase.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnScreenshots.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestBackBuffer.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestFindNode.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestProgramStart.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestScopedEnv.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace vnfoeimages
{
constexpr uint32_t kFoeWidth = 320;
constexpr uint32_t kFoeHeight = 180;
constexpr int kFoeLoadTicks = 3000;

// Read by the audio thread through the clock while the test moves it.
std::atomic<uint64_t> g_uiFoeCounter{0};
uint64_t FoeCounter() { return g_uiFoeCounter.load(std::memory_order_relaxed); }
uint64_t FoeFrequency() { return 1000000; }

bool WriteFoeText(const std::string& path, const std::string& text)
{
    std::ofstream stream(path, std::ios::binary);
    stream << text;
    return static_cast<bool>(stream);
}

// The act: the ground, the yard on it and the yard's figures.
bool WriteFoeAct(const VnTestDataFolder& data, const char* pcYard)
{
    const std::string source = VN_TEST_SOURCE_ROOT "/Data/Prototype/Enemies/";
    std::error_code error;
    std::filesystem::create_directories(data.P("Data/Prototype/Workspace"), error);
    std::filesystem::create_directories(data.P("Data/Prototype/Enemies"), error);
    if (error) return false;
    std::filesystem::copy_file(VN_TEST_RUN_TREE "/Data/Prototype/Enemies/EnemyYard.vpc",
                               data.P("Data/Prototype/Enemies/EnemyYard.vpc"), error);
    if (error) return false;
    std::string yard = VnTestReadWholeFile(source + pcYard + ".vvp");
    const std::string room = "VSCM-VSCN:ActorRoom";
    for (size_t at = yard.find(room); at != std::string::npos; at = yard.find(room, at))
        yard.replace(at, room.size(), "VSCM-VSCN:EnemyYard:0");
    const std::string figures = VnTestReadWholeFile(source + pcYard + "Figures.vvp");
    if (yard.empty() || figures.empty()) return false;
    const std::string project = "    <D-VPRM-VMPD>\n        <VnNodeName>%s</VnNodeName>\n    </D-VPRM-VMPD>\n";
    std::string workspace = "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n";
    for (const char* pcProject : {"Episode0_Act1.vvp", "Yard.vvp", "YardFigures.vvp"}) {
        std::string record = project;
        record.replace(record.find("%s"), 2, pcProject);
        workspace += record;
    }
    workspace += "</VornicVistaProject>\n";
    return WriteFoeText(data.P("Data/Prototype/Workspace/Episode0_Act1.vvw"), workspace) &&
           WriteFoeText(data.P("Data/Prototype/Workspace/Episode0_Act1.vvp"),
                        "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n    <D-VFIM-VMDF>\n"
                        "        <VnNodeName>../Enemies/EnemyYard</VnNodeName>\n    </D-VFIM-VMDF>\n"
                        "</VornicVistaProject>\n") &&
           WriteFoeText(data.P("Data/Prototype/Workspace/Yard.vvp"), yard) &&
           WriteFoeText(data.P("Data/Prototype/Workspace/YardFigures.vvp"), figures);
}

// The default window's camera at eye, looking at target.
void PlaceFoeCamera(const VnVector4& eye, const VnVector4& target)
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetDefaultWindow() : nullptr;
    ASSERT_NE(pWindow, nullptr);
    // The program's own camera, not an actor's that a foe's start-up may have put in its place.
    VnNodeRef found;
    VnGetPlatformApplication()->FindNodeByName(found, "VnDefaultCamera");
    auto* pCamera = VnNodeAs<VnSgCameraNode>(found.Get());
    ASSERT_NE(pCamera, nullptr);
    if (pWindow->GetActiveCamera() != pCamera) pWindow->SetActiveCamera(pCamera);
    VnMatrix44* pLocal = pCamera->GetLocalMatrixForEdit();
    ASSERT_NE(pLocal, nullptr);
    auto unit = [](float fX, float fY, float fZ) {
        const float f = 1.0f / std::sqrt(fX * fX + fY * fY + fZ * fZ);
        return VnVector4(fX * f, fY * f, fZ * f, 0.0f);
    };
    const VnVector4 z = unit(target.x - eye.x, target.y - eye.y, target.z - eye.z);
    const VnVector4 x = unit(z.z, 0.0f, -z.x); // (0, 1, 0) x z
    const VnVector4 y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x, 0.0f);
    *pLocal = VnMatrix44::MakeIdentity();
    pLocal->vRowX = x;
    pLocal->vRowY = y;
    pLocal->vRowZ = z;
    pLocal->vTran.Set(eye.x, eye.y, eye.z, 1.0f);
    pCamera->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
}

// The program on the act, run by a test's steps on steady frames of 1/30 s.
class FoeYardProgram
{
public:
    explicit FoeYardProgram(const char* pcYard)
        : m_data(VN_TEST_RUN_TREE, {"Common", "Episode_1"}), m_userData("XDG_DATA_HOME", m_data.P("user"))
    {
        ::setenv("VN_HEADLESS", "1", 1);
        m_bReady =
            m_data.IsReady() && WriteFoeAct(m_data, pcYard) && m_home.WriteDisplaySettings(kFoeWidth, kFoeHeight);
    }
    ~FoeYardProgram()
    {
        if (m_program.IsStarted()) {
            m_application.GetRenderList().RemoveAll();
            m_program.Shutdown();
        }
        VnClockManager::SetCounterFunctions(nullptr, nullptr);
    }

    // With bClock false the clock stays stopped once the act is in: what moves stays at its start.
    ::testing::AssertionResult Start(bool bClock = true)
    {
        if (!m_bReady) return ::testing::AssertionFailure() << "the act's data could not be written";
        g_uiFoeCounter.store(0, std::memory_order_relaxed);
        VnClockManager::SetCounterFunctions(&FoeCounter, &FoeFrequency);
        if (m_program.StartUp(m_data.Path(), VnTestWindowSwitches(kFoeWidth, kFoeHeight) + " -Episode 0") != 1)
            return ::testing::AssertionFailure() << "the program did not start";
        // The clock stands still while the files load (on their own thread, in a number of frames that varies):
        // what moves starts from its place once the act is in.
        VnClockManager* pClock = VnClockManager::GetInstance();
        if (!pClock) return ::testing::AssertionFailure() << "no clock";
        pClock->SetTimeScale(0.0f);
        for (int i = 0; i < kFoeLoadTicks && !m_application.IsStartDone() && Frame(); ++i) {}
        if (!m_application.IsStartDone()) return ::testing::AssertionFailure() << "the act did not load";
        if (bClock) pClock->SetTimeScale(1.0f);
        return ::testing::AssertionSuccess();
    }
    bool Frame()
    {
        g_uiFoeCounter.fetch_add(33333, std::memory_order_relaxed);
        if (!m_application.Tick()) return false;
        m_application.PumpMessages();
        return true;
    }
    VnNodeBase* Find(const char* pcName) { return VnTestFindNode(m_application, pcName); }
    VnTestImage ReadBack() const
    {
        VnTestBackBuffer texture(kFoeWidth, kFoeHeight);
        VnScreenshots screenshots;
        EXPECT_EQ(screenshots.CopyBackBufferToTexture(VnGetRenderDevice(), &texture, 0), 1);
        return texture.m_image;
    }
    const VnTestDataFolder& Data() const { return m_data; }

private:
    VnTestDataFolder m_data;
    VnTestScopedEnv m_userData;
    VnTestUserHome m_home;
    bool m_bReady = false;
    VnTestProgramStart m_program{VnTestProgramStart::NO_FRONT_END};
    Halvix_Application& m_application = m_program.App();
};

} // namespace vnfoeimages

using namespace vnfoeimages;

TEST(FoeImages, TheSharkInThePropYardIsDrawnAsItsFigure)
{
    VnTestImage got;
    {
        FoeYardProgram program("PropYard");
        ASSERT_TRUE(program.Start(false));
        // The shark swam for a number of frames that varies while the files loaded: it is put back at its route's
        // start, (4, 0, 4) looking along +X, its bobbing at rest, and the clock stands still from here.
        auto* pShark = VnNodeAs<VnSgPropSharkNode>(program.Find("Shark:0"));
        ASSERT_NE(pShark, nullptr);
        pShark->m_Current = VnMatrix44::MakeIdentity();
        pShark->m_Current.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
        pShark->m_Current.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
        pShark->m_Current.vTran = VnVector4(4.0f, 0.0f, 4.0f, 1.0f);
        pShark->m_fPhaseA = pShark->m_fPhaseB = pShark->m_fPhaseC = pShark->m_fPhaseD = 0.0f;
        // The figure's parts hang below the shark's body, which the prop moves.
        auto* pPart = VnNodeAs<VnSgEntityNode>(program.Find("SharkFigureBody:0"));
        auto* pBody = VnNodeAs<VnSgEntityNode>(program.Find("SharkBody:0"));
        ASSERT_NE(pPart, nullptr);
        ASSERT_NE(pBody, nullptr);
        EXPECT_EQ(pPart->GetParent(), pBody);
        for (int i = 0; i < 6; ++i) {
            VnClockManager::GetInstance()->SetTimeScale(0.0f);
            PlaceFoeCamera(VnVector4(3.0f, 2.0f, 0.5f, 1.0f), VnVector4(4.5f, 0.0f, 4.0f, 1.0f));
            ASSERT_TRUE(program.Frame());
        }
        got = program.ReadBack();
    }
    ASSERT_EQ(got.m_uiWidth, kFoeWidth);
    if (VnTestCheckReference(VN_TEST_SOURCE_ROOT "/tests/app/prop_yard", got, 8, VnTestPixelsAllowed(got, 0)))
        GTEST_SKIP() << "reference written";
}

TEST(FoeImages, TheKrovalsHeadLightsGlowWhileItSaysALine)
{
    VnTestImage quiet, talking;
    float fBefore = -1.0f, fAfter = -1.0f;
    {
        FoeYardProgram program("KrovalRoom");
        ASSERT_TRUE(program.Start());

        // In front of the Kroval at (12, 0, 12), which looks down -Z.
        // The room stands on dry ground: the shark's pool, which reaches under it, is not drawn.
        VnNodeBase* pPool = program.Find("EnemyYard_Water:0");
        ASSERT_NE(pPool, nullptr);
        pPool->ClearBaseFlagBits(VN_BF_ENABLED);
        const VnVector4 eye(12.9f, 2.3f, 9.0f, 1.0f), target(12.0f, 1.0f, 12.0f, 1.0f);
        for (int i = 0; i < 6; ++i) {
            PlaceFoeCamera(eye, target);
            ASSERT_TRUE(program.Frame());
        }
        quiet = program.ReadBack();
        auto* pAnimator = VnNodeAs<VnSgAnimatorNode>(program.Find("VN_ANIMATOR_kroval:0"));
        auto* pLight = VnNodeAs<VnSgEntityNode>(program.Find("VN_ENTITY_LightL_On:0"));
        ASSERT_NE(pAnimator, nullptr);
        ASSERT_NE(pLight, nullptr);
        fBefore = pLight->m_Colours.ColourMul.w;
        // The line's lip-sync (episode 1's, written from its description at build time).
        auto* pFiles = dynamic_cast<VnFileManagerBase*>(VnGetPlatformApplication()->GetFileManager());
        ASSERT_NE(pFiles, nullptr);
        VnNodeRef lipSync;
        ASSERT_EQ(
            pFiles->LoadFile(lipSync, "Data/Episode_1/Scripts/Expression/SID_0301.vpc", 0, nullptr, nullptr, nullptr),
            1);
        auto* pFile = VnNodeAs<VnDefFileNode>(lipSync.Get());
        ASSERT_NE(pFile, nullptr);
        ASSERT_EQ(pFile->GetDefinitions().size(), 1u);
        auto* pStream = VnNodeAs<VnDefAnimStreamNode>(pFile->GetDefinitions()[0].Get());
        ASSERT_NE(pStream, nullptr);
        VnTNodeRef<VnSgAnimStreamNode> played;
        pAnimator->PlayAnim(played, LIPSYNC, pStream, 2, 1.0f, 0.0f, 0.0f, pStream->m_fDuration);
        // Eight frames of 1/30 s: the lights are full after 1/8 s.
        for (int i = 0; i < 8; ++i) {
            PlaceFoeCamera(eye, target);
            ASSERT_TRUE(program.Frame());
        }
        fAfter = pLight->m_Colours.ColourMul.w;
        talking = program.ReadBack();
    }
    EXPECT_FLOAT_EQ(fBefore, 0.0f);
    EXPECT_FLOAT_EQ(fAfter, 1.0f);
    ASSERT_EQ(talking.m_uiWidth, kFoeWidth);
    // The lit lights show on the dome: pixels change between the two pictures.
    EXPECT_GT(VnTestCountChangedPixels(quiet, talking, 0, 0, kFoeWidth, kFoeHeight), 20u);
    if (VnTestCheckReference(VN_TEST_SOURCE_ROOT "/tests/app/kroval_room", talking, 8,
                             VnTestPixelsAllowed(talking, 90)))
        GTEST_SKIP() << "reference written";
}
