// The figure of Data/Prototype/Logic: its rig, streams and animation
// controller written into a node file (the controller's animations reach their
// streams by name, found when the file is linked), and the switch from idle to
// walk on the messages of the level's timeline, checked by the channel
// matrices at chosen frames worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "anim/VnAnimControllerNodes.h"
#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimTypes.h"
#include "anim/VnAnimatorNodes.h"
#include "audio/VnAudioTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnMessageManager.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "logic/VnLogicTypes.h"
#include "logic/VnTimeline.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestRecords.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestWholeFile.h"
#include "tools/VnVpcWriter.h"

namespace
{
void RegisterAnimAndLogic()
{
    VnRegisterAnimTypes();
    VnRegisterAudioTypes();
    VnRegisterLogicTypes();
}

std::string ReadSource(const std::string& path) { return VnTestReadWholeFile(VN_TEST_SOURCE_ROOT "/" + path); }

class FigureRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The node file as the build writes it, beside the project that names it.
        const std::string folder = std::string(VN_TEST_SOURCE_ROOT) + "/Data/Prototype/Logic";
        const std::string description = ReadSource("Data/Prototype/Logic/Figure.vpc.xml");
        ASSERT_FALSE(description.empty());
        VnVpcWriter writer;
        std::string error;
        ASSERT_TRUE(writer.ReadDescription(description.data(), description.size(), folder.c_str(), error)) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(writer.Build(bytes, error)) << error;
        m_world.Write("Figure.vpc", std::string(bytes.begin(), bytes.end()));
        m_world.Write("FigureWalk.vvp", ReadSource("Data/Prototype/Logic/FigureWalk.vvp"));
        m_level = m_world.Load("FigureWalk.vvp");
        ASSERT_TRUE(m_level);
        m_pScene = dynamic_cast<VnSgNode*>(m_world.Find("FigureScene"));
        m_pAnimator = dynamic_cast<VnSgAnimatorNode*>(m_world.Find("FigureRig:0"));
        m_pController = dynamic_cast<VnSgAnimControllerNode*>(m_world.Find("FigureController:0"));
        m_pTimeline = dynamic_cast<VnSgTimelineNode*>(m_world.Find("FigureTimeline:0"));
        ASSERT_TRUE(m_pScene && m_pAnimator && m_pController && m_pTimeline);
        m_pScene->ResetTree();
        m_pScene->PostLoadTree();
        m_pPrevFrame = VnSeams::SetFrame(&m_frames);
        m_frames.m_fDelta = 0.25f;
    }
    void TearDown() override { VnSeams::SetFrame(m_pPrevFrame); }

    void Frame()
    {
        ++m_frames.m_uiFrame;
        m_written = VnApplicationBase::GetUpdateIndex();
        m_pScene->UpdateTree(VN_UPDATE_MASK);
        VnApplicationBase::FlipBufferIndices();
    }

    // The message a level's event sends the controller.
    void Send(const char* pcState)
    {
        VnMessage message;
        message.SetTarget(m_pController);
        message.SetText(pcState);
        message.Send();
    }

    VnTestRecordWorld m_world{&RegisterAnimAndLogic};
    VnNodeRef m_level;
    VnSgNode* m_pScene = nullptr;
    VnSgAnimatorNode* m_pAnimator = nullptr;
    VnSgAnimControllerNode* m_pController = nullptr;
    VnSgTimelineNode* m_pTimeline = nullptr;
    VnTestFrameServices m_frames;
    VnFrameServices* m_pPrevFrame = nullptr;
    uint32_t m_written = 0;
};
} // namespace

TEST_F(FigureRig, TheControllerComesFromTheNodeFileWithItsStreamsLinkedByName)
{
    auto* pController = dynamic_cast<VnDefAnimControllerNode*>(m_pController->GetDefinition());
    ASSERT_NE(nullptr, pController);
    EXPECT_NE(0u, pController->GetBaseFlags() & VN_BF_CREATION_FROM_FILE); // made by a chunk of Figure.vpc
    // Two states in the file's order, each with one looped animation (flag word 4) of its stream.
    const char* const aStates[][3] = {{"Idle", "IdleBreathe", "FigureIdle"}, {"Walk", "WalkCycle", "FigureWalk"}};
    VnDefNode* pState = pController->GetFirstChild();
    for (const auto& expect : aStates) {
        ASSERT_NE(nullptr, pState);
        EXPECT_STREQ(expect[0], pState->GetNameOrNoName());
        auto* pAnim = dynamic_cast<VnDefACAnimNode*>(pState->GetFirstChild());
        ASSERT_NE(nullptr, pAnim);
        EXPECT_STREQ(expect[1], pAnim->GetNameOrNoName());
        EXPECT_EQ(4u, pAnim->m_uiFlagStorage);
        ASSERT_TRUE(pAnim->m_animNode);
        EXPECT_STREQ(expect[2], pAnim->m_animNode->GetNameOrNoName());
        EXPECT_NE(nullptr, dynamic_cast<VnDefAnimStreamNode*>(pAnim->m_animNode.Get()));
        EXPECT_EQ(nullptr, pAnim->GetNextSibling());
        pState = pState->GetNextSibling();
    }
    EXPECT_EQ(nullptr, pState);
}

TEST(FigureRigFile, AnAnimationNamingAStreamNotLoadedIsLeftWithoutOneAndSaysSo)
{
    const char* pcXml = "<VnNodeFile><Controller><Name>Lost</Name><State><Name>S</Name><Anim><Name>A</Name>"
                        "<Stream>NoSuchStream</Stream><Flags>4</Flags></Anim></State></Controller></VnNodeFile>";
    VnVpcWriter writer;
    std::string error;
    ASSERT_TRUE(writer.ReadDescription(pcXml, std::strlen(pcXml), "", error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes, error)) << error;
    VnTestRecordWorld world{&RegisterAnimAndLogic};
    world.Write("Lost.vpc", std::string(bytes.begin(), bytes.end()));
    VnTestLogCapture log;
    VnNodeRef file = world.Load("Lost.vpc");
    ASSERT_TRUE(file);
    auto* pAnim = dynamic_cast<VnDefACAnimNode*>(world.Find("A"));
    ASSERT_NE(nullptr, pAnim);
    EXPECT_FALSE(pAnim->m_animNode);
    EXPECT_EQ(4u, pAnim->m_uiFlagStorage); // the rest of the chunk is taken
    EXPECT_TRUE(log.Contains("\"m_AnimNode\" names \"NoSuchStream\", which is not loaded; left unset"))
        << log.GetText();
}

TEST_F(FigureRig, TheFigureSwitchesFromIdleToWalkOnTheLevelsMessages)
{
    EXPECT_FLOAT_EQ(2.0f, m_pTimeline->GetDuration());
    // Frames of 0.25 s. The timeline's events read the time it had before the
    // frame, 0.25 (n - 1) in frame n, and open once it is past their start:
    // "Idle" in frame 2 (0.25 > 0), "Walk" in frame 7 (1.5 > 1.25). A stream's
    // time and the channel matrices move in the animator's update, before the
    // controller below it: a state started in frame n shows from frame n + 1,
    // 0.25 s in. Idle: the arm at 1 + 0.4 t up to t = 0.5, then back. Walk:
    // the root at z = 2 t, the arm at x = 0.8 t up to t = 0.5, then back, above
    // the root. Both loop after a second.
    struct Expect
    {
        float fRootZ;
        float fArmX, fArmY;
    };
    const Expect expected[] = {
        {0.0f, 0.0f, 1.0f}, // the rig's own pose: the arm a metre above the root
        {0.0f, 0.0f, 1.0f}, // "Idle" taken and started at 0
        {0.0f, 0.0f, 1.1f}, // idle at 0.25
        {0.0f, 0.0f, 1.2f}, // 0.5
        {0.0f, 0.0f, 1.1f}, // 0.75
        {0.0f, 0.0f, 1.0f}, // 1.0: looped to 0
        {0.0f, 0.0f, 1.1f}, // idle at 0.25; "Walk" taken: the walk starts and the idle stops
        {0.5f, 0.2f, 1.0f}, // walk at 0.25
        {1.0f, 0.4f, 1.0f}, // 0.5
        {1.5f, 0.2f, 1.0f}, // 0.75
        {0.0f, 0.0f, 1.0f}, // 1.0: looped to 0
        {0.5f, 0.2f, 1.0f}, // 0.25 again
    };
    VnAnimControllerState* pIdle = nullptr;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expect& e = expected[i];
        Frame();
        if (i == 1) pIdle = m_pController->GetActiveHead();
        const VnMatrix44* pMatrices = m_pAnimator->GetChannelMatrices(m_written);
        ASSERT_NE(nullptr, pMatrices) << "frame " << i + 1;
        const VnMatrix44& root = pMatrices[0];
        const VnMatrix44& arm = pMatrices[1];
        // No rotation or scale anywhere: identity 3 x 3 parts.
        for (const VnMatrix44* pM : {&root, &arm}) {
            EXPECT_NEAR(1.0f, pM->vRowX.x, 1e-6f);
            EXPECT_NEAR(1.0f, pM->vRowY.y, 1e-6f);
            EXPECT_NEAR(1.0f, pM->vRowZ.z, 1e-6f);
            EXPECT_NEAR(0.0f, pM->vRowX.y + pM->vRowX.z + pM->vRowY.x + pM->vRowY.z + pM->vRowZ.x + pM->vRowZ.y, 1e-6f);
        }
        EXPECT_NEAR(0.0f, root.vTran.x, 1e-6f) << "frame " << i + 1;
        EXPECT_NEAR(0.0f, root.vTran.y, 1e-6f) << "frame " << i + 1;
        EXPECT_NEAR(e.fRootZ, root.vTran.z, 1e-6f) << "frame " << i + 1;
        EXPECT_NEAR(e.fArmX, arm.vTran.x, 1e-6f) << "frame " << i + 1;
        EXPECT_NEAR(e.fArmY, arm.vTran.y, 1e-6f) << "frame " << i + 1;
        EXPECT_NEAR(e.fRootZ, arm.vTran.z, 1e-6f) << "frame " << i + 1;
    }
    // The walk alone plays; the idle's record went back to its pool and its stream was let go.
    ASSERT_NE(nullptr, pIdle);
    EXPECT_STREQ("Idle", pIdle->m_pDefinition->GetNameOrNoName());
    VnAnimControllerState* pWalk = m_pController->GetActiveHead();
    ASSERT_NE(nullptr, pWalk);
    EXPECT_STREQ("Walk", pWalk->m_pDefinition->GetNameOrNoName());
    EXPECT_EQ(static_cast<uint32_t>(VN_AC_RUNNING), pWalk->m_uiState);
    EXPECT_EQ(1u, m_pController->GetActiveCount());
    EXPECT_EQ(static_cast<uint32_t>(VN_AC_IDLE), pIdle->m_uiState);
    EXPECT_EQ(nullptr, pIdle->m_aAnims[0].m_stream->GetParent());
}

TEST_F(FigureRig, AMessageNamingNoStateChangesNothingAndItsParameterIsThePlayMode)
{
    m_pTimeline->ClearBaseFlagBits(VN_BF_ENABLED); // the test sends the messages
    Send("Walk");
    Frame();
    Frame();
    Send("Swim");
    EXPECT_EQ(0u, m_pController->GetPendingCount());
    Frame();
    ASSERT_NE(nullptr, m_pController->GetActiveHead());
    EXPECT_STREQ("Walk", m_pController->GetActiveHead()->m_pDefinition->GetNameOrNoName());
    // A message with the parameter 2 follows: the looped walk never ends, so the idle waits.
    VnMessage message;
    message.SetTarget(m_pController);
    message.SetText("Idle");
    message.SetParameter(VN_AC_MODE_FOLLOW);
    message.Send();
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NE(nullptr, m_pController->GetNextState());
    EXPECT_EQ(static_cast<uint32_t>(VN_AC_IDLE), m_pController->GetNextState()->m_uiState);
    EXPECT_EQ(1u, m_pController->GetActiveCount());
}
