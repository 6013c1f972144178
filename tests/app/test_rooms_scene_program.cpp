// The rooms scene in the program: its own start-up opens a prototype act
// whose project holds Data/Common/Scenes/Rooms (built into the run tree from
// Rooms.vpc.xml); the camera stands in room A looking through its door
// towards B, and through B's far door towards C, and the portal walk draws
// both rooms behind the doors through the program's window. The picture is
// compared with tests/app/rooms_scene.png: room A's cream brick walls, the
// crate a1 before the door, room B's blue bricks and its crate b1 through the
// door, and a sliver of room C's green beyond B's far door.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/Halvix_Application.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/visibility/VnArea.h"
#include "render/scene/visibility/VnPortal.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace vnroomsprogram
{
constexpr uint32_t kRoomsWidth = 320;
constexpr uint32_t kRoomsHeight = 180;
constexpr int kRoomsFrames = 8;

bool WriteText(const std::string& path, const char* pcText)
{
    std::ofstream stream(path, std::ios::binary);
    stream << pcText;
    return static_cast<bool>(stream);
}

// The act's workspace and project in the data folder, the project naming the rooms.
bool WriteRoomsAct(const VnTestDataFolder& data)
{
    std::error_code error;
    std::filesystem::create_directories(data.P("Data/Prototype/Workspace"), error);
    if (error) return false;
    return WriteText(data.P("Data/Prototype/Workspace/Episode0_Act1.vvw"),
                     "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n    <D-VPRM-VMPD>\n"
                     "        <VnNodeName>Episode0_Act1.vvp</VnNodeName>\n    </D-VPRM-VMPD>\n"
                     "</VornicVistaProject>\n") &&
           WriteText(data.P("Data/Prototype/Workspace/Episode0_Act1.vvp"),
                     "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n    <D-VFIM-VMDF>\n"
                     "        <VnNodeName>../../Common/Scenes/Rooms</VnNodeName>\n    </D-VFIM-VMDF>\n"
                     "</VornicVistaProject>\n");
}

// The default window's camera at (-2.5, 0, -4) in room A, looking along +z.
void PlaceCamera()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetDefaultWindow() : nullptr;
    VnSgCameraNode* pCamera = pWindow ? pWindow->GetActiveCamera() : nullptr;
    ASSERT_NE(pCamera, nullptr);
    VnMatrix44* pLocal = pCamera->GetLocalMatrixForEdit();
    ASSERT_NE(pLocal, nullptr);
    *pLocal = VnMatrix44::MakeIdentity();
    pLocal->vTran.Set(-2.5f, 0.0f, -4.0f, 1.0f);
    pCamera->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
}
} // namespace vnroomsprogram

using namespace vnroomsprogram;

TEST(RoomsSceneProgram, TheProgramWalksFromTheCamerasRoomThroughTheDoorsItSees)
{
    const std::string root = VN_TEST_RUN_TREE;
    ASSERT_TRUE(std::ifstream(root + "/Data/Common/Scenes/Rooms.vpc").good())
        << "the build writes Data/Common/Scenes/Rooms.vpc into its run tree (target vn_demo_node_files)";
    VnTestImage got;
    uint32_t uiTraversals = 0;
    std::set<std::string> rendered;
    {
        // The prototype's act is the test's own, its project naming the rooms.
        VnTestSceneProgram program(kRoomsWidth, kRoomsHeight, {"Common"});
        ASSERT_TRUE(WriteRoomsAct(program.Data()));
        ASSERT_TRUE(program.Start());
        Halvix_Application& application = program.App();
        for (int i = 0; i < kRoomsFrames && application.Tick(); ++i) {
            PlaceCamera();
            application.PumpMessages();
        }
        // One more frame from a clean slate: the marks say what this frame drew.
        VnAreaManager* pAreas = VnAreaManager::GetInstance();
        ASSERT_NE(pAreas, nullptr);
        for (VnSgAreaNode* pArea : pAreas->GetAreas()) pArea->ClearBaseFlagBits(VN_AREA_VISIBLE | VN_AREA_RENDERED);
        PlaceCamera();
        EXPECT_TRUE(application.Tick());
        if (VnPortalManager* pPortals = VnPortalManager::GetInstance()) uiTraversals = pPortals->GetLastTraversals();
        for (VnSgAreaNode* pArea : pAreas->GetAreas())
            if (pArea->HasBaseFlags(VN_AREA_RENDERED)) rendered.insert(pArea->GetNameOrNoName());
        got = program.ReadBack();
        program.Stop();
    }
    ASSERT_EQ(got.m_uiWidth, kRoomsWidth);
    // The doors' stencil punch writes no colour (its material turns every
    // channel off), even after the window's clear turned them all on: its red
    // corners never reach the screen.
    uint32_t uiRed = 0;
    for (uint32_t y = 0; y < got.m_uiHeight; ++y)
        for (uint32_t x = 0; x < got.m_uiWidth; ++x) {
            const uint8_t* p = got.At(x, y);
            if (p[0] > 200 && p[1] < 60 && p[2] < 60) ++uiRed;
        }
    EXPECT_EQ(uiRed, 0u);
    // A's door leads to B, B's far door to C: two views pushed; D's door is beside the view.
    EXPECT_EQ(uiTraversals, 2u);
    EXPECT_EQ(rendered, (std::set<std::string>{"RoomA:0", "RoomB:0", "RoomC:0"}));
    if (VnTestCheckAppReference(got, "rooms_scene", 0)) GTEST_SKIP() << "reference written";
}
