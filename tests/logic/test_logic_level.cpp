// The levels of Data/ end to end, loaded from their project records into the
// platform's managers. The gate level: a walker crosses the gate's trigger
// volume, which starts the gate timeline, whose event calls the gate script's
// functions (the stand-in script host) at the frames worked out below;
// "MoveCamera" moves the camera; and what the level does when the walker is
// deleted while it stands in the volume's view. The cut-scene level: one
// timeline moves the shot camera along its path, fades the screen, plays a
// sound at the figure and makes the figure wave, checked at chosen frames.
#include <gtest/gtest.h>

#include <string>

#include "anim/VnAnimTypes.h"
#include "anim/VnAnimatorNodes.h"
#include "audio/VnAudioTypes.h"
#include "audio/VnSgAudioNode.h"
#include "core/object/VnApplicationBase.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "logic/VnCameraEvents.h"
#include "logic/VnLogicTypes.h"
#include "logic/VnScreenEvents.h"
#include "logic/VnSoundEvents.h"
#include "logic/VnTimeline.h"
#include "logic/VnTimelineEvents.h"
#include "logic/VnTriggerVolume.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestRecords.h"
#include "tests/support/engine/VnTestScriptHost.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
void RegisterLogicAndScripts()
{
    VnRegisterAnimTypes();
    VnRegisterAudioTypes();
    VnRegisterLogicTypes();
    VnTestScriptHost::Register();
}

std::string ReadSource(const char* pcPath)
{
    return VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/" + pcPath);
}

class LateList : public VnWindowServices
{
public:
    void AppendLateUpdate(VnNodeBase* pNode) override { m_nodes.push_back(pNode); }
    std::vector<VnNodeBase*> m_nodes;
};

// A level of Data/Prototype/Logic loaded, reset and told its load is complete,
// with the frame services of a window manager.
class LevelTest : public ::testing::Test
{
protected:
    void LoadLevel(const char* pcFile, const char* pcScene)
    {
        m_world.Write(pcFile, ReadSource((std::string("Data/Prototype/Logic/") + pcFile).c_str()));
        m_level = m_world.Load(pcFile);
        ASSERT_TRUE(m_level);
        m_pScene = dynamic_cast<VnSgNode*>(m_world.Find(pcScene));
        ASSERT_TRUE(m_pScene);
        // The level's start: every node reset, then told the load is complete.
        m_pScene->ResetTree();
        m_pScene->PostLoadTree();
        m_pPrevFrame = VnSeams::SetFrame(&m_frames);
        m_pPrevWindows = VnSeams::SetWindows(&m_late);
        m_frames.m_fDelta = 0.25f;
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
        VnTestFinishFrame(m_frames, m_late.m_nodes);
        VnApplicationBase::FlipBufferIndices();
    }

    template <class T>
    T* Find(const char* pcName)
    {
        return dynamic_cast<T*>(m_world.Find(pcName));
    }

    VnTestRecordWorld m_world{&RegisterLogicAndScripts};
    VnNodeRef m_level;
    VnSgNode* m_pScene = nullptr;
    VnTestFrameServices m_frames;
    LateList m_late;
    VnFrameServices* m_pPrevFrame = nullptr;
    VnWindowServices* m_pPrevWindows = nullptr;
};

class GateLevel : public LevelTest
{
protected:
    void SetUp() override
    {
        LoadLevel("GateSequence.vvp", "GateScene");
        m_pWalker = dynamic_cast<VnSgTransformNode*>(m_world.Find("Walker:0"));
        m_pCamera = dynamic_cast<VnSgTransformNode*>(m_world.Find("GateCamera:0"));
        m_pTimeline = dynamic_cast<VnSgTimelineNode*>(m_world.Find("GateTimeline:0"));
        m_pGate = dynamic_cast<VnSgTriggerVolumeNode*>(m_world.Find("Gate:0"));
        ASSERT_TRUE(m_pWalker && m_pCamera && m_pTimeline && m_pGate);
        VnTestScriptHost::SetFunction("MoveCamera", [this](VnTestScriptInstance&) {
            m_pCamera->GetLocalMatrixForEdit()->SetTranslation(0, 3, -4);
        });
    }

    VnSgTransformNode* m_pWalker = nullptr;
    VnSgTransformNode* m_pCamera = nullptr;
    VnSgTimelineNode* m_pTimeline = nullptr;
    VnSgTriggerVolumeNode* m_pGate = nullptr;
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
    EXPECT_EQ(m_pWalker, VnTriggerVolumeManager::GetInstance()->GetLastTriggerNode());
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
    ASSERT_EQ(pSecond, VnTriggerVolumeManager::GetInstance()->GetLastTriggerNode());
    // Its two frame copies now hold z = 4 and z = 6: were it still tested
    // after it went, it would cross again every other frame. The trigger
    // manager's last triggering node is a counted reference (scripts read it
    // frames later); a level that deletes the node forgets it there too.
    pSecond->Unlink(1, 1);
    created.Release();
    VnTriggerVolumeManager::GetInstance()->SetLastTriggerNode(nullptr);
    m_world.App().GetDeleteQueue()->Flush(-1);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(1, m_pGate->m_iFireCount);
}

namespace
{
class CutSceneLevel : public LevelTest
{
protected:
    void SetUp() override
    {
        LoadLevel("CutScene.vvp", "ShotScene");
        m_pCamera = Find<VnSgTransformNode>("ShotCamera:0");
        m_pFade = Find<VnSgTimeLineEvent_FullScreenFade>("ShotFade:0");
        m_pSound = Find<VnSgAudioNode>("ShotSound:0");
        m_pSoundEvent = Find<VnSgTimeLineEvent_Audio>("ShotSoundEvent:0");
        m_pAnimator = Find<VnSgAnimatorNode>("FigureAnimator:0");
        m_pTimeline = Find<VnSgTimelineNode>("ShotTimeline:0");
        ASSERT_TRUE(m_pCamera && m_pFade && m_pSound && m_pSoundEvent && m_pAnimator && m_pTimeline);
    }

    VnSgTransformNode* m_pCamera = nullptr;
    VnSgTimeLineEvent_FullScreenFade* m_pFade = nullptr;
    VnSgAudioNode* m_pSound = nullptr;
    VnSgTimeLineEvent_Audio* m_pSoundEvent = nullptr;
    VnSgAnimatorNode* m_pAnimator = nullptr;
    VnSgTimelineNode* m_pTimeline = nullptr;
};
} // namespace

TEST_F(CutSceneLevel, TheCameraMovesTheScreenFadesTheSoundSwellsAndTheFigureWaves)
{
    EXPECT_FLOAT_EQ(2.0f, m_pTimeline->GetDuration());
    // Frames of 0.25 s. The events read the time the timeline had before the
    // frame: 0.25 x (frame - 1).
    struct Expect
    {
        float fCameraX;  // the path event moves 0.125 of the way a frame from frame 2
        bool bFading;    // the fade's window (1, 2]: frames 6 to 8
        uint32_t uiFade; // its colour word: black, alpha 0.5, 1, 0.5 (bytes truncated)
        float fVolume;   // the sound's window (0.5, 1.5]: frames 4 to 6, 0.5 s swell and fall
    };
    const Expect expected[] = {
        {0.0f, false, 0, 1.0f},          {0.5f, false, 0, 1.0f},          {1.0f, false, 0, 1.0f},
        {1.5f, false, 0, 0.5f},          {2.0f, false, 0, 1.0f},          {2.5f, true, 0x7F000000u, 0.5f},
        {3.0f, true, 0xFF000000u, 0.5f}, {3.5f, true, 0x7F000000u, 0.5f}, {3.5f, false, 0, 0.5f},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        Frame();
        const Expect& e = expected[i];
        EXPECT_FLOAT_EQ(e.fCameraX, m_pCamera->GetLocalMatrix()->vTran.x) << "frame " << i + 1;
        EXPECT_EQ(e.bFading, m_pFade->IsActive()) << "frame " << i + 1;
        if (e.bFading) {
            EXPECT_EQ(e.uiFade, m_pFade->GetColourWord()) << "frame " << i + 1;
        }
        EXPECT_FLOAT_EQ(e.fVolume, m_pSound->m_fVolumeMul.load()) << "frame " << i + 1;
        if (i == 1) {
            // The wave is queued on the figure's cut-scene queue for its length twice.
            VnPlayQueue& queue = m_pAnimator->GetQueue(CUTSCENE);
            ASSERT_EQ(1u, queue.GetActiveCount());
            EXPECT_FLOAT_EQ(2.0f, queue.GetFirst()->m_fDuration);
            EXPECT_EQ(static_cast<uint32_t>(OVER), queue.GetFirst()->m_uiBehaviour);
        }
        if (i == 4) {
            // The sound plays a metre above the figure at (3, 0, 6).
            const VnVector4& at = m_pSound->GetLocalMatrix()->vTran;
            EXPECT_FLOAT_EQ(3.0f, at.x);
            EXPECT_FLOAT_EQ(1.0f, at.y);
            EXPECT_FLOAT_EQ(6.0f, at.z);
        }
    }
    EXPECT_FALSE(m_pSoundEvent->m_playing); // stopped and let go at the end of its window
    EXPECT_FALSE(m_pTimeline->HasBaseFlags(VN_BF_ENABLED));
}
