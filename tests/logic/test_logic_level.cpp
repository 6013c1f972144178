// The gate level of Data/ end to end: loaded from its project records into
// the platform's managers, a walker crosses the gate's trigger volume, which
// starts the gate timeline, whose event calls the gate script's functions
// (the stand-in script host) at the frames worked out below; "MoveCamera"
// moves the camera. Also what the level does when the walker is deleted while
// it stands in the volume's view.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/object/VnApplicationBase.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSeams.h"
#include "logic/VnLogicTypes.h"
#include "logic/VnTimeline.h"
#include "logic/VnTimelineEvents.h"
#include "logic/VnTriggerVolume.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestRecords.h"
#include "tests/support/engine/VnTestScriptHost.h"

namespace
{
void RegisterLogicAndScripts()
{
    VnRegisterLogicTypes();
    VnTestScriptHost::Register();
}

std::string ReadSource(const char* pcPath)
{
    std::ifstream in(std::string(VN_TEST_SOURCE_ROOT) + "/" + pcPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LateList : public VnWindowServices
{
public:
    void AppendLateUpdate(VnNodeBase* pNode) override { m_nodes.push_back(pNode); }
    std::vector<VnNodeBase*> m_nodes;
};

class GateLevel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_world.Write("GateSequence.vvp", ReadSource("Data/Prototype/Logic/GateSequence.vvp"));
        m_level = m_world.Load("GateSequence.vvp");
        ASSERT_TRUE(m_level);
        m_pScene = dynamic_cast<VnSgNode*>(m_world.Find("GateScene"));
        m_pWalker = dynamic_cast<VnSgTransformNode*>(m_world.Find("Walker:0"));
        m_pCamera = dynamic_cast<VnSgTransformNode*>(m_world.Find("GateCamera:0"));
        m_pTimeline = dynamic_cast<VnSgTimelineNode*>(m_world.Find("GateTimeline:0"));
        m_pGate = dynamic_cast<VnSgTriggerVolumeNode*>(m_world.Find("Gate:0"));
        ASSERT_TRUE(m_pScene && m_pWalker && m_pCamera && m_pTimeline && m_pGate);
        // The level's start: every node reset, then told the load is complete.
        m_pScene->ResetTree();
        m_pScene->PostLoadTree();
        m_pPrevFrame = VnSeams::SetFrame(&m_frames);
        m_pPrevWindows = VnSeams::SetWindows(&m_late);
        m_frames.m_fDelta = 0.25f;
        VnTestScriptHost::SetFunction("MoveCamera", [this](VnTestScriptInstance&) {
            m_pCamera->GetLocalMatrixForEdit()->SetTranslation(0, 3, -4);
        });
    }

    void TearDown() override
    {
        VnSeams::SetFrame(m_pPrevFrame);
        VnSeams::SetWindows(m_pPrevWindows);
        VnTestScriptHost::Clear();
    }

    // One frame as the window manager runs it: the scene's update walk, the
    // transforms, the late updates, the buffer flip.
    void Frame()
    {
        ++m_frames.m_uiFrame;
        m_pScene->UpdateTree(VN_UPDATE_MASK);
        for (VnSgNode* pNode : m_frames.m_transforms) {
            pNode->UpdateWorldMatrix();
            pNode->OnTransformUpdated();
        }
        m_frames.m_transforms.clear();
        std::vector<VnNodeBase*> late;
        late.swap(m_late.m_nodes);
        for (VnNodeBase* pNode : late) pNode->LateUpdate();
        VnApplicationBase::FlipBufferIndices();
    }

    VnTestRecordWorld m_world{&RegisterLogicAndScripts};
    VnNodeRef m_level;
    VnSgNode* m_pScene = nullptr;
    VnSgTransformNode* m_pWalker = nullptr;
    VnSgTransformNode* m_pCamera = nullptr;
    VnSgTimelineNode* m_pTimeline = nullptr;
    VnSgTriggerVolumeNode* m_pGate = nullptr;
    VnTestFrameServices m_frames;
    LateList m_late;
    VnFrameServices* m_pPrevFrame = nullptr;
    VnWindowServices* m_pPrevWindows = nullptr;
};
} // namespace

TEST_F(GateLevel, TheWalkerCrossesTheGateAndTheTimelineCallsTheScriptOnTime)
{
    EXPECT_FLOAT_EQ(1.5f, m_pTimeline->GetDuration());
    EXPECT_FALSE(m_pTimeline->HasBaseFlags(VN_BF_ENABLED));

    // Frames 1 to 3 at z = 8, 7, 6 (in front of the gate); frame 4 at z = 4:
    // the crossing, whose late update triggers the timeline. The timeline's
    // event reads the time the timeline reached the frame before: 0 (frame
    // 5), 0.25, 0.5, then 0.75 in frame 8, inside the window (0.5, 1.5]:
    // "OpenGate". It reads 1.5 in frame 11: "MoveCamera", and the timeline
    // ends and switches off in the same frame.
    const float aZ[] = {8, 7, 6, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5};
    for (float z : aZ) {
        m_pWalker->GetLocalMatrixForEdit()->SetTranslation(0, 0, z);
        Frame();
    }
    EXPECT_EQ(1, m_pGate->m_iFireCount);
    EXPECT_EQ(m_pWalker, VnTriggerVolumeManager::Get()->GetLastTriggerNode());
    const auto& calls = VnTestScriptHost::Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("OpenGate", calls[0].m_function);
    EXPECT_EQ(8u, calls[0].m_uiFrame);
    EXPECT_EQ("MoveCamera", calls[1].m_function);
    EXPECT_EQ(11u, calls[1].m_uiFrame);
    EXPECT_EQ("GateScript:0", calls[0].m_instance);
    EXPECT_EQ("GateEvent:0", calls[0].m_sender);
    EXPECT_FALSE(m_pTimeline->HasBaseFlags(VN_BF_ENABLED));
    EXPECT_FLOAT_EQ(0.0f, m_pTimeline->GetLocalTimeValue());
    // The camera moved in frame 11; its world position follows in frame 12.
    const VnVector4& at = m_pCamera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex() ^ 1u).vTran;
    EXPECT_FLOAT_EQ(0.0f, at.x);
    EXPECT_FLOAT_EQ(3.0f, at.y);
    EXPECT_FLOAT_EQ(-4.0f, at.z);

    // Walking back through does nothing: the gate fires once.
    m_pWalker->GetLocalMatrixForEdit()->SetTranslation(0, 0, 9);
    Frame();
    m_pWalker->GetLocalMatrixForEdit()->SetTranslation(0, 0, 2);
    Frame();
    EXPECT_EQ(1, m_pGate->m_iFireCount);
    EXPECT_EQ(2u, calls.size());
}

TEST_F(GateLevel, AWalkerDeletedAfterCrossingIsNeverTestedAgain)
{
    // A second walker of the watched definition, held by the scene alone.
    auto* pWalkerDef = dynamic_cast<VnDefNode*>(m_world.Find("Walker"));
    ASSERT_NE(nullptr, pWalkerDef);
    VnTNodeRef<VnSgNode> created;
    pWalkerDef->CreateInstance(created, 0, "Walker:1", m_pScene, 0);
    auto* pSecond = dynamic_cast<VnSgTransformNode*>(created.Get());
    ASSERT_NE(nullptr, pSecond);
    m_pGate->m_iMaxFireCount = -1;
    pSecond->GetLocalMatrixForEdit()->SetTranslation(1, 0, 4); // crosses: fires
    Frame();
    pSecond->GetLocalMatrixForEdit()->SetTranslation(1, 0, 6); // back in front
    Frame();
    ASSERT_EQ(1, m_pGate->m_iFireCount);
    ASSERT_EQ(pSecond, VnTriggerVolumeManager::Get()->GetLastTriggerNode());
    // Its two frame copies now hold z = 4 and z = 6: were it still tested
    // after it went, it would cross again every other frame. The trigger
    // manager's last triggering node is a counted reference (scripts read it
    // frames later); a level that deletes the node forgets it there too.
    pSecond->Unlink(1, 1);
    created.Release();
    VnTriggerVolumeManager::Get()->SetLastTriggerNode(nullptr);
    m_world.App().GetDeleteQueue()->Flush(-1);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(1, m_pGate->m_iFireCount);
}
