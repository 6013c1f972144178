// Cut-scenes: the name keys and speech ids, a stream bound to the animator
// instance its name picks, a tagged stream only counted for the length, a
// forced node placed in its area, actors moved into the area and back with
// their two messages, a workspace loaded once, and a missing file refused.
#include <string>
#include <vector>

#include "anim/VnCutSceneManager.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnAttributeTrack.h"
#include "core/object/VnMessage.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/seams/VnAttributeTrackServices.h"
#include "core/seams/VnSeams.h"
#include "test_anim_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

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

// A definition whose instances are plain transform nodes.
class PropDef : public VnDefTransformNode
{
public:
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        VnTNodeRef<VnSgTransformNode> node(new VnSgTransformNode());
        InitInstance(node, uiKey, pcName, pParent, iCreateChildren, 1);
        out = node.Get();
        return 1;
    }
};

class Workspace : public VnCutSceneHost
{
public:
    int FileExists(const char* pcName) override { return std::string(pcName) == "Cuts/Hall.vpc"; }
    int LoadWorkspace(const char*, VnNodeRef& workspace, std::vector<VnNodeRef>& nodes) override
    {
        ++m_iLoads;
        workspace = m_nodes.front();
        nodes = m_nodes;
        return 1;
    }
    VnSgNode* FindArea(const char* pcKey) override
    {
        m_keys.push_back(pcKey);
        return std::string(pcKey) == "VN_AREA_Hall" ? m_pArea : nullptr;
    }
    VnSgNode* GetDefaultSceneRoot() override { return m_pRoot; }

    std::vector<VnNodeRef> m_nodes;
    std::vector<std::string> m_keys;
    VnSgNode* m_pArea = nullptr;
    VnSgNode* m_pRoot = nullptr;
    int m_iLoads = 0;
};

class CutSceneTest : public AnimTest
{
protected:
    void SetUp() override
    {
        AnimTest::SetUp();
        VnTypeRecord::AddNodeType(&Actor::ms_pTypeRecord, "VnSgActorNode", &VnSgTransformNode::ms_pTypeRecord,
                                  VN_CLASSID("VARS"), nullptr, VN_SG_TRANSFORM_NODE_OBJECT_SIZE, &Actor::CreateObject);
        VnCutSceneHost::Set(&m_host);
        m_host.m_pArea = Plain("HallArea");
        m_host.m_pRoot = Plain("SceneRoot");
    }
    void TearDown() override
    {
        VnCutSceneHost::Set(nullptr);
        m_host.m_nodes.clear();
        AnimTest::TearDown();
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

    static VnAnimationCutsceneManager& Manager() { return *VnAnimationCutsceneManager::Get(); }

    VnDefAnimationCutSceneNode* Load(const char* pcName)
    {
        EXPECT_EQ(Manager().LoadCutScene(pcName), 1);
        VnTNodeRef<VnDefAnimationCutSceneNode> cutScene;
        EXPECT_EQ(Manager().FindCutScene(cutScene, pcName), 1);
        return cutScene.Get();
    }

    Workspace m_host;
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

    VnDefAnimStreamNode* pWalk = MakeStream({}, {}, 4.0f, 1u);
    pWalk->SetName("X|Y::VN_ANIMATOR_Bob_Anim_Walk");
    VnDefAnimStreamNode* pTagged = MakeStream({}, {}, 7.0f);
    pTagged->SetName("Tagged_Anim_Idle");
    pTagged->SetTag("Rig_VN_ANIMATOR_Bob");
    m_host.m_nodes = {VnNodeRef(pWalk), VnNodeRef(pTagged)};

    VnDefAnimationCutSceneNode* pCut = Load("Cuts/Hall.vpc");
    ASSERT_NE(pCut, nullptr);
    EXPECT_FLOAT_EQ(pCut->GetLength(), 7.0f);
    ASSERT_EQ(pCut->GetEntryCount(), 1u);
    VnCutSceneEntry& entry = pCut->GetEntry(0);
    EXPECT_EQ(entry.m_target.Get(), named.Get());
    EXPECT_EQ(pWalk->m_uiFlags & 1u, 0u); // played once, whatever the file said

    ASSERT_EQ(Manager().StartCutScene("cuts/HALL.vpc"), 1); // names compare without case
    auto* pInstance = static_cast<VnSgNode*>(entry.m_instance.Get());
    EXPECT_EQ(pInstance->GetParent(), named.Get());
    EXPECT_EQ(Manager().StartCutScene("Cuts/Hall.vpc"), 1);
    EXPECT_EQ(m_host.m_iLoads, 1);
    EXPECT_EQ(Manager().EndCutScene("Cuts/Hall.vpc", 1), 1);
    EXPECT_EQ(pInstance->GetParent(), nullptr);
    EXPECT_EQ(Manager().EndCutScene("Cuts/Other.vpc", 1), 0);
}

TEST_F(CutSceneTest, ForcedNodesGoToTheirAreaAndActorsVisitTheCutScenesArea)
{
    VnTNodeRef<PropDef> crate(new PropDef());
    crate->SetName("Crate_VN_FORCEEXPORT_VN_AREA_Hall|1");
    VnTNodeRef<PropDef> lid(new PropDef());
    lid->SetName("Lid");
    crate->AddChild(lid);
    VnTNodeRef<PropDef> lamp(new PropDef());
    lamp->SetName("Lamp_VN_FORCEEXPORT_");

    // Bob's entity holds his animator and, below his own root, the actor.
    VnSgTransformNode* pBob = Plain("Bob");
    VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnMatrix44::MakeIdentity()}});
    pRig->SetName("VN_ANIMATOR_Bob");
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig, pBob);
    VnSgTransformNode* pBobRoot = Plain("BobRoot", pBob);
    auto* pActor = static_cast<Actor*>(Plain("BobActor", pBobRoot));
    VnDefAnimStreamNode* pWave = MakeStream({}, {}, 3.0f);
    pWave->SetName("VN_ANIMATOR_Bob_Anim_Wave_VN_AREA_Hall");
    m_host.m_nodes = {VnNodeRef(crate.Get()), VnNodeRef(lid.Get()), VnNodeRef(lamp.Get()), VnNodeRef(pWave)};

    VnDefAnimationCutSceneNode* pCut = Load("Cuts/Hall.vpc");
    ASSERT_NE(pCut, nullptr);
    ASSERT_EQ(pCut->GetEntryCount(), 3u); // the lid, only below a forced node, is left out
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(pCut->GetEntry(i).m_instance) << i;
    ASSERT_EQ(Manager().StartCutScene("Cuts/Hall.vpc"), 1);
    EXPECT_EQ(static_cast<VnSgNode*>(pCut->GetEntry(0).m_instance.Get())->GetParent(), m_host.m_pArea);
    EXPECT_EQ(static_cast<VnSgNode*>(pCut->GetEntry(1).m_instance.Get())->GetParent(), m_host.m_pRoot);
    EXPECT_EQ(pBobRoot->GetParent(), m_host.m_pArea);
    EXPECT_EQ(pActor->GetBaseFlags() & VN_BF_ENABLED, 0u);

    ASSERT_EQ(Manager().EndCutScene("Cuts/Hall.vpc", 0), 1);
    EXPECT_EQ(pBobRoot->GetParent(), pBob);
    EXPECT_NE(pActor->GetBaseFlags() & VN_BF_ENABLED, 0u);
    EXPECT_EQ(pActor->m_texts, (std::vector<std::string>{"StartActiveCutScene", "EndActiveCutScene"}));
    EXPECT_EQ(static_cast<VnSgNode*>(pCut->GetEntry(0).m_instance.Get())->GetParent(), nullptr);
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
    VnDefAnimStreamNode* pWave = MakeStream({}, {}, 4.0f);
    pWave->SetName("VN_ANIMATOR_Bob_Anim_Wave");
    m_host.m_nodes = {VnNodeRef(pWave)};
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

TEST_F(CutSceneTest, AMissingFileIsRefusedAndLeavesNoCutScene)
{
    VnTestLogCapture log;
    EXPECT_EQ(Manager().LoadCutScene("Cuts/Gone.vpc"), 0);
    EXPECT_EQ(Manager().StartCutScene("Cuts/Gone.vpc"), 0);
    VnTNodeRef<VnDefAnimationCutSceneNode> cutScene;
    EXPECT_EQ(Manager().FindCutScene(cutScene, "Cuts/Gone.vpc"), 0);
    EXPECT_EQ(m_host.m_iLoads, 0);
    EXPECT_TRUE(log.Contains("The cut-scene Cuts/Gone.vpc does not exist"));
}
} // namespace
} // namespace animtest
