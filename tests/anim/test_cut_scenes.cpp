// Cut-scenes: the name keys and speech ids, a stream bound to the animator
// instance its name picks, a tagged stream only counted for the length, a
// forced node placed in its area, actors moved into the area and back with
// their two messages, a workspace loaded once, and a missing or unreadable
// file refused. The workspaces are node files written into the data root of
// a real file manager; the areas and the default scene are the real managers'.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "anim/VnCutSceneManager.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnAttributeTrack.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/seams/VnAttributeTrackServices.h"
#include "core/seams/VnSeams.h"
#include "host/os/VnHostFile.h"
#include "platform/VnPlatformTypes.h"
#include "platform/files/VnFileManager.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/visibility/VnArea.h"
#include "test_anim_fixture.h"
#include "tests/support/engine/VnTestNodeFiles.h"
#include "tests/support/engine/VnTestTempDataRoot.h"
#include "tests/support/engine/VnTestWindowStage.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace animtest
{
namespace
{
// Stands in for the actor class (class id VARS); records its two messages.
class Actor : public VnSgTransformNode
{
    VN_DECLARE_TYPE(Actor)

public:
    void OnMessage(VnMessage& message) override { m_texts.push_back(message.GetText().GetCStr()); }
    std::vector<std::string> m_texts;
};

// A stream of the length with one still channel (the reader refuses a stream
// without channels), and more of its elements.
std::string StreamXml(const std::string& name, const std::string& seconds, const std::string& more = "")
{
    return "<AnimStream><Name>" + name + "</Name><EndTime>" + seconds + "</EndTime><Duration>" + seconds +
           "</Duration>" + more + "<Channel><Name>Root</Name><Track><Keys>0 0</Keys></Track></Channel></AnimStream>";
}

// The core, platform, scene and animation types on the platform's application
// (its cached managers filled),
// whose file manager reads a temporary data root; an area "Hall_VN_AREA_Hall"
// with one instance.
class CutSceneTest : public AnimTest
{
protected:
    void StartTypes() override
    {
        VnTestStageApplication* pApp = nullptr;
        ASSERT_GT(VnTestStartTypes(pApp, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes,
                                          VnRegisterRenderSceneTypes, VnRegisterAnimTypes,
                                          [] {
                                              VnTypeRecord::AddNodeType(
                                                  &Actor::ms_pTypeRecord, "VnSgActorNode",
                                                  &VnSgTransformNode::ms_pTypeRecord, VN_CLASSID("VARS"), nullptr,
                                                  VN_SG_TRANSFORM_NODE_OBJECT_SIZE, &Actor::CreateObject);
                                          }}),
                  0);
        m_pApp = pApp;
        m_pPlatformApp = pApp;
        pApp->FillCached(); // the file manager the cut-scenes ask is the application's
        m_pFiles = VnFileManager::GetInstance();
        ASSERT_NE(m_pFiles, nullptr);
        ASSERT_NO_FATAL_FAILURE(VnTestJoinTempRoot(m_pRoot, *m_pFiles, "vn_cut_scenes"));
    }
    void SetUp() override
    {
        AnimTest::SetUp();
        ASSERT_NE(VnAreaManager::GetInstance(), nullptr);
        m_hall = new VnDefAreaNode();
        m_hall->SetName("Hall_VN_AREA_Hall");
        ASSERT_EQ(VnAreaManager::GetInstance()->AddDefNodeLast(m_hall.Get()), 1);
        VnTNodeRef<VnSgNode> area;
        ASSERT_EQ(m_hall->CreateInstance(area, 0, "Hall", nullptr, 0), 1);
        m_pArea = area.Get();
        m_roots.emplace_back(area.Get());
        // The default scene is made as the scene-graph manager initialises.
        ASSERT_NE(VnSceneGraphManager::GetInstance(), nullptr);
        VnSceneGraphManager::GetInstance()->OnInit();
        ASSERT_NE(VnCutSceneDefaultSceneRoot(), nullptr);
    }
    void TearDown() override
    {
        if (m_hall && VnAreaManager::GetInstance()) VnAreaManager::GetInstance()->RemoveDefNode(m_hall.Get());
        m_hall.Release();
        if (m_pFiles) m_pFiles->Close();
        if (m_pPlatformApp) m_pPlatformApp->ForgetCached();
        AnimTest::TearDown();
        VnSeams::ResetAll();
        m_pRoot.reset();
    }

    // Writes the node file of a writer description below the data root.
    void WriteWorkspace(const std::string& tail, const std::string& description)
    {
        ASSERT_TRUE(VnTestWriteNodeFile(m_pRoot->Path(), tail, description));
    }
    void WriteBytes(const std::string& tail, const std::string& bytes)
    {
        VnTestWriteTextFile(m_pRoot->Path() + "/" + tail, bytes);
        VnHostClearFolderCache();
    }
    void RemoveFile(const std::string& tail)
    {
        std::filesystem::remove(m_pRoot->Path() + "/" + tail);
        VnHostClearFolderCache();
    }

    VnSgTransformNode* Plain(const char* pcName, VnSgNode* pParent = nullptr)
    {
        VnTNodeRef<VnSgTransformNode> node(
            pcName && std::string(pcName).find("Actor") != std::string::npos ? new Actor() : new VnSgTransformNode());
        node->SetName(pcName);
        node->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        if (pParent)
            pParent->AddChild(node);
        else
            m_roots.emplace_back(node.Get());
        return node.Get();
    }

    static VnAnimationCutsceneManager& Manager() { return *VnAnimationCutsceneManager::GetInstance(); }

    VnDefAnimationCutSceneNode* Load(const char* pcName)
    {
        EXPECT_EQ(Manager().LoadCutScene(pcName), 1);
        VnTNodeRef<VnDefAnimationCutSceneNode> cutScene;
        EXPECT_EQ(Manager().FindCutScene(cutScene, pcName), 1);
        return cutScene.Get();
    }

    VnTestStageApplication* m_pPlatformApp = nullptr;
    VnFileManager* m_pFiles = nullptr;
    std::unique_ptr<VnTestTempFolder> m_pRoot;
    VnTNodeRef<VnDefAreaNode> m_hall;
    VnSgNode* m_pArea = nullptr;
};
TEST_F(CutSceneTest, NamesGiveTheirKeysAndSoundFilesTheirSpeechIds)
{
    EXPECT_STREQ(VnCutSceneAnimatorKey("X|Y::VN_ANIMATOR_Bob_Anim_Walk").GetCStr(), "VN_ANIMATOR_Bob");
    EXPECT_STREQ(VnCutSceneAnimatorKey("Cam|Pole_Anim_Fly").GetCStr(), "Pole");
    EXPECT_STREQ(VnCutSceneAnimatorKey("Plain").GetCStr(), "Plain");
    EXPECT_STREQ(VnCutSceneAreaKey("Crate_VN_FORCEEXPORT_VN_AREA_Hall|1").GetCStr(), "VN_AREA_Hall");
    EXPECT_STREQ(VnCutSceneAreaKey("Crate").GetCStr(), "VN_AREA_Crate");
    EXPECT_EQ(VnCutSceneSpeechId("Data/SID_1234.wav"), 1234);
    EXPECT_EQ(VnCutSceneSpeechId("Data\\Speech\\sid_0042.wav"), 42);
    EXPECT_EQ(VnCutSceneSpeechId("Data/Music.wav"), 0);
}

// Two streams: the walk (4 s, looped in the file) and a 7 s idle tagged with
// the rig's name.
const std::string kHallWalk = "<VnNodeFile>" + StreamXml("X|Y::VN_ANIMATOR_Bob_Anim_Walk", "4", "<Flags>1</Flags>") +
                              StreamXml("Tagged_Anim_Idle", "7", "<Tag>Rig_VN_ANIMATOR_Bob</Tag>") + "</VnNodeFile>";

TEST_F(CutSceneTest, AStreamPlaysOnTheAnimatorItsNamePicksAndEndsDetached)
{
    VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnMatrix44::MakeIdentity()}});
    pRig->SetName("Rig_VN_ANIMATOR_Bob");
    VnTNodeRef<VnSgAnimatorNode> first = MakeAnimator(pRig);
    first->SetName("Other");
    VnTNodeRef<VnSgAnimatorNode> named = MakeAnimator(pRig);
    named->SetName("VN_ANIMATOR_Bob_0:1");
    VnTNodeRef<VnSgAnimatorNode> later = MakeAnimator(pRig);
    later->SetName("VN_ANIMATOR_Bobby");
    ASSERT_NO_FATAL_FAILURE(WriteWorkspace("Cuts/Hall.vpc", kHallWalk));

    VnDefAnimationCutSceneNode* pCut = Load("Cuts/Hall.vpc");
    ASSERT_NE(pCut, nullptr);
    EXPECT_FLOAT_EQ(pCut->GetLength(), 7.0f);
    ASSERT_EQ(pCut->GetEntryCount(), 1u);
    VnCutSceneEntry& entry = pCut->GetEntry(0);
    EXPECT_EQ(entry.m_target.Get(), named.Get());
    auto* pWalk = VnNodeAs<VnDefAnimStreamNode>(entry.m_definition.Get());
    ASSERT_NE(pWalk, nullptr);
    EXPECT_STREQ(pWalk->GetName(), "X|Y::VN_ANIMATOR_Bob_Anim_Walk");
    EXPECT_EQ(pWalk->m_uiFlags & 1u, 0u); // played once, whatever the file said

    ASSERT_EQ(Manager().StartCutScene("cuts/HALL.vpc"), 1); // names compare without case
    auto* pInstance = static_cast<VnSgNode*>(entry.m_instance.Get());
    EXPECT_EQ(pInstance->GetParent(), named.Get());
    // Loaded once: started again with its file gone, it plays the same entry.
    RemoveFile("Cuts/Hall.vpc");
    EXPECT_EQ(Manager().StartCutScene("Cuts/Hall.vpc"), 1);
    ASSERT_EQ(pCut->GetEntryCount(), 1u);
    EXPECT_EQ(pCut->GetEntry(0).m_instance.Get(), pInstance);
    EXPECT_EQ(Manager().EndCutScene("Cuts/Hall.vpc", 1), 1);
    EXPECT_EQ(pInstance->GetParent(), nullptr);
    EXPECT_EQ(Manager().EndCutScene("Cuts/Other.vpc", 1), 0);
}

// A forced crate for the hall with a lid below it, a forced lamp for no area,
// and Bob's wave in the hall.
const std::string kHallForced = R"(<VnNodeFile>
    <Chunk><Header>VCHB</Header><Class>VFLD</Class><Name>Crate_VN_FORCEEXPORT_VN_AREA_Hall|1</Name></Chunk>
    <Chunk><Header>VCHB</Header><Class>VFLD</Class><Name>Lid</Name><Parent>0</Parent></Chunk>
    <Chunk><Header>VCHB</Header><Class>VFLD</Class><Name>Lamp_VN_FORCEEXPORT_</Name></Chunk>)" +
                                StreamXml("VN_ANIMATOR_Bob_Anim_Wave_VN_AREA_Hall", "3") + "</VnNodeFile>";

TEST_F(CutSceneTest, ForcedNodesGoToTheirAreaAndActorsVisitTheCutScenesArea)
{
    // Bob's entity holds his animator and, below his own root, the actor.
    VnSgTransformNode* pBob = Plain("Bob");
    VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnMatrix44::MakeIdentity()}});
    pRig->SetName("VN_ANIMATOR_Bob");
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig, pBob);
    VnSgTransformNode* pBobRoot = Plain("BobRoot", pBob);
    auto* pActor = static_cast<Actor*>(Plain("BobActor", pBobRoot));
    ASSERT_NO_FATAL_FAILURE(WriteWorkspace("Cuts/Hall.vpc", kHallForced));

    VnDefAnimationCutSceneNode* pCut = Load("Cuts/Hall.vpc");
    ASSERT_NE(pCut, nullptr);
    ASSERT_EQ(pCut->GetEntryCount(), 3u); // the lid, only below a forced node, is left out
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(pCut->GetEntry(i).m_instance) << i;
    EXPECT_STREQ(pCut->GetEntry(0).m_definition->GetName(), "Crate_VN_FORCEEXPORT_VN_AREA_Hall|1");
    EXPECT_STREQ(pCut->GetEntry(1).m_definition->GetName(), "Lamp_VN_FORCEEXPORT_");
    ASSERT_EQ(Manager().StartCutScene("Cuts/Hall.vpc"), 1);
    EXPECT_EQ(static_cast<VnSgNode*>(pCut->GetEntry(0).m_instance.Get())->GetParent(), m_pArea);
    EXPECT_EQ(static_cast<VnSgNode*>(pCut->GetEntry(1).m_instance.Get())->GetParent(), VnCutSceneDefaultSceneRoot());
    EXPECT_EQ(pBobRoot->GetParent(), m_pArea);
    EXPECT_EQ(pActor->GetBaseFlags() & VN_BF_ENABLED, 0u);

    ASSERT_EQ(Manager().EndCutScene("Cuts/Hall.vpc", 0), 1);
    EXPECT_EQ(pBobRoot->GetParent(), pBob);
    EXPECT_NE(pActor->GetBaseFlags() & VN_BF_ENABLED, 0u);
    EXPECT_EQ(pActor->m_texts, (std::vector<std::string>{"StartActiveCutScene", "EndActiveCutScene"}));
    EXPECT_EQ(static_cast<VnSgNode*>(pCut->GetEntry(0).m_instance.Get())->GetParent(), nullptr);
    EXPECT_EQ(static_cast<VnSgNode*>(pCut->GetEntry(1).m_instance.Get())->GetParent(), nullptr);
}

// The nodes whose tracks advance every frame, as the thread manager lists them.
class TrackList : public VnAttributeTrackServices
{
public:
    void ForEachTrackNode(void (*pfnVisit)(VnNodeBase*, void*), void* pUser) override
    {
        for (VnNodeBase* pNode : m_nodes) pfnVisit(pNode, pUser);
    }
    std::vector<VnNodeBase*> m_nodes;
};

TEST_F(CutSceneTest, AtItsEndTracksThatLoopOverAStreamsLengthTakeTheStreamsTime)
{
    VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnMatrix44::MakeIdentity()}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    animator->SetName("VN_ANIMATOR_Bob:0");
    VnSgTransformNode* pArm = Plain("Arm", animator);
    ASSERT_NO_FATAL_FAILURE(WriteWorkspace(
        "Cuts/Hall.vpc", "<VnNodeFile>" + StreamXml("VN_ANIMATOR_Bob_Anim_Wave", "4") + "</VnNodeFile>"));
    // A lamp whose glow loops over the wave's 4 s, one over 3 s, one with a fixed glow.
    const float afTimes4[] = {0.0f, 4.0f}, afTimes3[] = {0.0f, 3.0f}, afValues[] = {0.0f, 1.0f};
    VnSgTransformNode* pWith = Plain("LampWithTheWave");
    VnSgTransformNode* pOther = Plain("LampOfItsOwn");
    VnSgTransformNode* pFixed = Plain("LampFixed");
    pWith->SetAttributeTracks(VnAttributeTrack::CreateKeyed("Glow", VN_ATTR_FLOAT, 4.0f, 2, afTimes4, afValues, false));
    pOther->SetAttributeTracks(
        VnAttributeTrack::CreateKeyed("Glow", VN_ATTR_FLOAT, 3.0f, 2, afTimes3, afValues, false));
    pFixed->SetAttributeTracks(VnAttributeTrack::CreateFixed("Glow", VN_ATTR_FLOAT, &afTimes4[1]));
    TrackList list;
    list.m_nodes = {pWith, pOther, pFixed};
    VnSeams::SetAttributeTracks(&list);

    VnDefAnimationCutSceneNode* pCut = Load("Cuts/Hall.vpc");
    ASSERT_NE(pCut, nullptr);
    ASSERT_EQ(pCut->GetEntryCount(), 1u);
    ASSERT_EQ(pCut->GetEntry(0).m_target.Get(), animator.Get());
    ASSERT_EQ(Manager().StartCutScene("Cuts/Hall.vpc"), 1);
    auto* pStream = static_cast<VnSgNode*>(pCut->GetEntry(0).m_instance.Get());
    pArm->SetAnimatorChannel(0); // the wave drives the arm
    pStream->SetLocalTimeValue(2.5f);
    ASSERT_EQ(Manager().EndCutScene("Cuts/Hall.vpc", 0), 1);
    EXPECT_EQ(-1, pArm->GetAnimatorChannel()); // left at the wave's last pose
    EXPECT_FLOAT_EQ(2.5f, pWith->GetAttributeTracks()->GetPlayTime());
    EXPECT_FLOAT_EQ(0.0f, pOther->GetAttributeTracks()->GetPlayTime());
    EXPECT_FLOAT_EQ(0.0f, pFixed->GetAttributeTracks()->GetPlayTime());

    // Played again with nothing driven by a channel: no track moves.
    ASSERT_EQ(Manager().StartCutScene("Cuts/Hall.vpc"), 1);
    pStream->SetLocalTimeValue(1.0f);
    ASSERT_EQ(Manager().EndCutScene("Cuts/Hall.vpc", 1), 1);
    EXPECT_FLOAT_EQ(2.5f, pWith->GetAttributeTracks()->GetPlayTime());
    VnSeams::RemoveAttributeTracks(&list);
}

TEST_F(CutSceneTest, AMissingOrUnreadableFileIsRefusedAndLeavesNoCutScene)
{
    ASSERT_NO_FATAL_FAILURE(WriteBytes("Cuts/Torn.vpc", "VMDF and nothing a node file holds"));
    struct Case
    {
        const char* m_pcName;
        const char* m_pcMessage;
        const char* m_pcNotSaid; // a missing file is not read at all
    };
    const Case cases[] = {
        {"Cuts/Gone.vpc", "The cut-scene Cuts/Gone.vpc does not exist", "could not be loaded"},
        {"Cuts/Torn.vpc", "The cut-scene Cuts/Torn.vpc could not be loaded", "does not exist"},
    };
    for (const Case& c : cases) {
        VnTestLogCapture log;
        EXPECT_EQ(Manager().LoadCutScene(c.m_pcName), 0) << c.m_pcName;
        EXPECT_EQ(Manager().StartCutScene(c.m_pcName), 0) << c.m_pcName;
        VnTNodeRef<VnDefAnimationCutSceneNode> cutScene;
        EXPECT_EQ(Manager().FindCutScene(cutScene, c.m_pcName), 0) << c.m_pcName;
        EXPECT_TRUE(log.Contains(c.m_pcMessage)) << log.GetText();
        EXPECT_FALSE(log.Contains(c.m_pcNotSaid)) << log.GetText();
    }
}
} // namespace
} // namespace animtest
