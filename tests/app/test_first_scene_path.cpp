// The first scene's camera on a path: the program's own start-up runs the
// first scene headless, the path level of Data/ is loaded over it through the
// program's file manager, and its timeline, stepped in frames of 0.25 s, moves
// the scene's camera along the path while it keeps looking at the middle of
// the scene, checked at chosen frames against positions worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Halvix_Application.h"
#include "core/object/VnApplicationBase.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "logic/VnTimeline.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraNode.h"
#include "tests/support/engine/VnTestLevelFrames.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace vnfirstscenepath
{
// Where the camera stands after a frame, and the unit vector it looks along.
struct Pose
{
    float m_afAt[3];
    float m_afLook[3];
};

TEST(FirstScenePath, TheScenesCameraFollowsThePathLookingAtTheMiddleOfTheScene)
{
    const std::string source = VN_TEST_SOURCE_ROOT;
    VnTestSceneProgram program(320, 180);
    std::error_code error;
    std::filesystem::create_directories(program.Data().P("Data/PathTest"), error);
    std::filesystem::copy_file(source + "/Data/Prototype/Logic/FirstScenePath.vvp",
                               program.Data().P("Data/PathTest/FirstScenePath.vvp"), error);
    ASSERT_FALSE(error) << error.message();

    // Frames of 0.25 s. The path event starts in frame 1 and moves 0.25 / 2 of
    // the path a frame: after frame n the camera is n - 1 metres along the 8 m
    // path, 4 m along +X from (0, 3.6, -7.6), then 4 m along +Z; the event's
    // window closes after frame 8, so frame 9 leaves the camera where it was.
    // It looks from there at (0, 0.7, 0.3): after frame 1 (0, -2.9, 7.9) / 8.41546
    // (the scene's own view); after frame 3 (-2, -2.9, 7.9) / 8.64986; after
    // frame 5 (-4, -2.9, 7.9) / 9.31773; after frame 7 (-4, -2.9, 5.9) / 7.69545.
    std::vector<Pose> got;
    std::vector<float> fovs;
    ASSERT_TRUE(program.Start());
    {
        VnApplication* pApp = VnGetPlatformApplication();
        ASSERT_NE(pApp, nullptr);
        VnNodeRef cameraRef;
        pApp->FindNodeByName(cameraRef, "FirstScene_Camera:0");
        auto* pCamera = dynamic_cast<VnSgCameraNode*>(cameraRef.Get());
        ASSERT_NE(pCamera, nullptr);
        VnNodeRef level;
        ASSERT_TRUE(program.Load(level, "Data/PathTest/FirstScenePath.vvp"));
        VnNodeRef scene, timeline;
        pApp->FindNodeByName(scene, "FirstScenePathScene");
        pApp->FindNodeByName(timeline, "FirstScenePathTimeline:0");
        auto* pScene = dynamic_cast<VnSgNode*>(scene.Get());
        ASSERT_TRUE(pScene && dynamic_cast<VnSgTimelineNode*>(timeline.Get()));
        pScene->ResetTree();
        pScene->PostLoadTree();

        // The level's frames with a fixed delta, as the window manager runs them.
        auto pFrames = std::make_unique<VnTestLevelFrames>(0.25f);
        for (int i = 0; i < 9; ++i) {
            pFrames->Step(*pScene);
            const VnMatrix44& m = *pCamera->GetLocalMatrix();
            got.push_back({{m.vTran.x, m.vTran.y, m.vTran.z}, {m.vRowZ.x, m.vRowZ.y, m.vRowZ.z}});
            fovs.push_back(pCamera->GetHorizFov());
            fovs.push_back(pCamera->GetVertFov());
            // The camera's world matrix (the scene's root does not move it) follows at once,
            // also in frame 9, when the path's end leaves both buffers at the last pose.
            const VnMatrix44& w = pCamera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
            EXPECT_NEAR(w.vTran.x, m.vTran.x, 1e-5f) << "frame " << i + 1;
            EXPECT_NEAR(w.vTran.z, m.vTran.z, 1e-5f) << "frame " << i + 1;
            VnApplicationBase::FlipBufferIndices();
        }
        for (uint32_t uiBuffer : {VnApplicationBase::GetUpdateIndex(), VnApplicationBase::GetRenderIndex()}) {
            EXPECT_NEAR(4.0f, pCamera->GetWorldMatrix(uiBuffer).vTran.x, 1e-5f) << "buffer " << uiBuffer;
            EXPECT_NEAR(-4.6f, pCamera->GetWorldMatrix(uiBuffer).vTran.z, 1e-5f) << "buffer " << uiBuffer;
        }
        pFrames.reset();
        program.Stop();
    }

    const Pose expected[] = {
        {{0, 3.6f, -7.6f}, {0, -0.34460f, 0.93875f}},         // 1: the scene's own place and view
        {{1, 3.6f, -7.6f}, {-0.11800f, -0.34220f, 0.93219f}}, // 2: (-1, -2.9, 7.9) / 8.47467
        {{2, 3.6f, -7.6f}, {-0.23122f, -0.33527f, 0.91331f}}, // 3
        {{3, 3.6f, -7.6f}, {-0.33579f, -0.32460f, 0.88424f}}, // 4: (-3, -2.9, 7.9) / 8.93420
        {{4, 3.6f, -7.6f}, {-0.42929f, -0.31123f, 0.84785f}}, // 5: the corner
        {{4, 3.6f, -6.6f}, {-0.47134f, -0.34172f, 0.81306f}}, // 6: (-4, -2.9, 6.9) / 8.48646
        {{4, 3.6f, -5.6f}, {-0.51979f, -0.37685f, 0.76669f}}, // 7
        {{4, 3.6f, -4.6f}, {-0.57484f, -0.41676f, 0.70418f}}, // 8: (-4, -2.9, 4.9) / 6.95845
        {{4, 3.6f, -4.6f}, {-0.57484f, -0.41676f, 0.70418f}}, // 9: the event is over
    };
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t i = 0; i < got.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(expected[i].m_afAt[c], got[i].m_afAt[c], 1e-4f) << "frame " << i + 1 << " axis " << c;
            EXPECT_NEAR(expected[i].m_afLook[c], got[i].m_afLook[c], 1e-4f) << "frame " << i + 1 << " axis " << c;
        }
    // The way points keep the scene camera's fields of view.
    for (float f : fovs) EXPECT_FLOAT_EQ(44.0f, f);
}
} // namespace vnfirstscenepath
