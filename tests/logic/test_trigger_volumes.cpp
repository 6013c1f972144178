// Trigger volumes: the crossing tests of each shape at their limits, the
// directions and passes, fire counts, child tags, watch groups and nodes
// that go away while watched.
#include "tests/logic/test_logic_fixture.h"

#include <algorithm>

#include "logic/VnTriggerShapes.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace logictest;

TEST(TriggerShapes, CrossingsAtTheLimitsOfEachShape)
{
    // A shape at (0, 0, 5) facing +Z: the front is z > 5.
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.SetTranslation(0, 0, 5);
    const VnVector4 front(0, 0, 6), back(0, 0, 4), on(0, 0, 5);
    const struct
    {
        const char* pcCase;
        VnVector4 a, b;
        bool bBoth, bPlane;
    } aPlane[] = {
        {"front to back", front, back, false, true},
        {"back to front one way", back, front, false, false},
        {"back to front both ways", back, front, true, true},
        {"on the plane (+0.0) to back", on, back, false, true},
        {"front to front", front, VnVector4(3, 0, 7), true, false},
        {"standing still", front, front, true, false},
    };
    for (const auto& c : aPlane) EXPECT_EQ(c.bPlane, VnTriggerShapes::Plane(m, c.a, c.b, c.bBoth)) << c.pcCase;

    // Disk of radius 2: the crossing point must lie strictly inside.
    EXPECT_TRUE(VnTriggerShapes::Disk(m, 2.0f, VnVector4(1.9f, 0, 6), VnVector4(1.9f, 0, 4), false));
    EXPECT_FALSE(VnTriggerShapes::Disk(m, 2.0f, VnVector4(2, 0, 6), VnVector4(2, 0, 4), false));
    // Quad 1 x 0.5 half-extents: the edges count.
    EXPECT_TRUE(VnTriggerShapes::Quad(m, 1.0f, 0.5f, VnVector4(1, 0.5f, 6), VnVector4(1, 0.5f, 4), false));
    EXPECT_TRUE(VnTriggerShapes::Quad(m, 1.0f, 0.5f, VnVector4(-1, -0.5f, 6), VnVector4(-1, -0.5f, 4), false));
    EXPECT_FALSE(VnTriggerShapes::Quad(m, 1.0f, 0.5f, VnVector4(1.01f, 0, 6), VnVector4(1.01f, 0, 4), false));
    EXPECT_FALSE(VnTriggerShapes::Quad(m, 1.0f, 0.5f, VnVector4(0, 0.51f, 6), VnVector4(0, 0.51f, 4), false));

    // Sphere of radius 1 around (0, 0, 5).
    const struct
    {
        const char* pcCase;
        VnVector4 a, b;
        bool bBoth, bCross;
    } aSphere[] = {
        {"entering", VnVector4(0, 0, 7), VnVector4(0, 0, 5.5f), false, true},
        {"leaving one way", VnVector4(0, 0, 5.5f), VnVector4(0, 0, 7), false, false},
        {"leaving both ways", VnVector4(0, 0, 5.5f), VnVector4(0, 0, 7), true, true},
        {"staying inside", VnVector4(0, 0, 5.5f), VnVector4(0, 0, 4.5f), true, false},
        {"passing through", VnVector4(0, 0, 8), VnVector4(0, 0, 2), false, true},
        {"passing beside", VnVector4(1.5f, 0, 8), VnVector4(1.5f, 0, 2), false, false},
        {"stopping short", VnVector4(0, 0, 9), VnVector4(0, 0, 6.5f), false, false},
        // Just outside and moving away: the line's entry lies behind the start.
        {"moving away", VnVector4(0, 0, 6.1f), VnVector4(0, 0, 8.5f), false, false},
        // The entry at either end of the step is on it: from (0, 0, 8) down to the
        // surface the entry lies 2 along a step of 2; from the surface through, at 0.
        {"stopping on the surface", VnVector4(0, 0, 8), VnVector4(0, 0, 6), false, true},
        {"from the surface through", VnVector4(0, 0, 6), VnVector4(0, 0, 3), false, true},
        // A line that only touches the sphere at (1, 0, 5) never enters it.
        {"grazing the surface", VnVector4(1, 0, 8), VnVector4(1, 0, 2), false, false},
        // A point on the surface is outside: from inside onto it is leaving.
        {"leaving onto the surface both ways", VnVector4(0, 0, 5.5f), VnVector4(0, 0, 6), true, true},
    };
    for (const auto& c : aSphere) EXPECT_EQ(c.bCross, VnTriggerShapes::Sphere(m, 1.0f, c.a, c.b, c.bBoth)) << c.pcCase;
}

namespace
{
// Switches another node off when triggered.
class Switch : public VnSgTransformNode
{
    VN_DECLARE_TYPE(Switch)

public:
    int Trigger() override
    {
        if (m_pOff) m_pOff->ClearBaseFlagBits(VN_BF_ENABLED);
        return 1;
    }
    VnNodeBase* m_pOff = nullptr;
};

class TriggerVolumes : public LogicTest
{
protected:
    void RegisterMoreTypes() override
    {
        VnTypeRecord::AddNodeType(&Switch::ms_pTypeRecord, "LogicSwitch", &VnSgTransformNode::ms_pTypeRecord,
                                  VN_CLASSID("LTSW"), nullptr, 0, &Switch::CreateObject);
    }
    // A plane volume at z = 5 facing +Z watching pWatched.
    VnSgTriggerVolumeNode* Volume(uint32_t uiShape, uint32_t uiSide, VnNodeBase* pWatched, uint32_t uiExtra = 0,
                                  float fRadius = 1.0f)
    {
        auto* pDef = Def<VnDefTriggerVolumeNode>("Gate");
        pDef->m_uiStorage = uiShape | (uiSide << VN_TRIGGER_SIDE_SHIFT) | uiExtra;
        pDef->m_fRadius = fRadius;
        pDef->m_nodeToWatch = pWatched;
        pDef->m_LocalToWorld.SetTranslation(0, 0, 5);
        auto* pVolume = Instance<VnSgTriggerVolumeNode>(pDef, "Gate:0");
        m_volumes.emplace_back(pVolume);
        return pVolume;
    }
    struct Gated
    {
        VnSgTriggerVolumeNode* pVolume;
        Recorder* pTarget;
        Recorder* pReverse;
    };
    // Two new recorders named as given, then a volume as Volume makes it, firing the first on a crossing and the
    // second on a crossing back.
    Gated Gate(uint32_t uiShape, uint32_t uiSide, VnNodeBase* pWatched, const char* pcTarget, const char* pcReverse)
    {
        Recorder* pTarget = Node(pcTarget);
        Recorder* pReverse = Node(pcReverse);
        VnSgTriggerVolumeNode* pVolume = Volume(uiShape, uiSide, pWatched);
        pVolume->m_nodeToTrigger = pTarget;
        pVolume->m_nodeToTriggerOnReverse = pReverse;
        return {pVolume, pTarget, pReverse};
    }
    // The node moved to the point, then one frame.
    void StepTo(VnSgTransformNode* pNode, float x, float y, float z)
    {
        MoveTo(pNode, x, y, z);
        Frame();
    }
    std::vector<VnNodeRef> m_volumes;
};
} // namespace

TEST_F(TriggerVolumes, AFrontPlaneFiresForwardOneWayAndItsReverseTargetTheOtherWay)
{
    Recorder* pWalker = Node("Walker", nullptr, 0, 0, 8);
    const auto [pVolume, pForward, pReverse] =
        Gate(VN_TRIGGER_SHAPE_PLANE, VN_TRIGGER_SIDE_FRONT, pWalker, "Forward", "Reverse");
    Frame();
    Frame();
    EXPECT_EQ(0, pForward->m_iTriggers);

    const float aZ[] = {6, 4, 3, 6, 7};
    const int aForward[] = {0, 1, 1, 1, 1};
    const int aReverse[] = {0, 0, 0, 1, 1};
    for (int i = 0; i < 5; ++i) {
        StepTo(pWalker, 0, 0, aZ[i]);
        EXPECT_EQ(aForward[i], pForward->m_iTriggers) << i;
        EXPECT_EQ(aReverse[i], pReverse->m_iTriggers) << i;
    }
    EXPECT_EQ(2, pVolume->m_iFireCount);
    EXPECT_EQ(pWalker, VnTriggerVolumeManager::GetInstance()->GetLastTriggerNode());
}

TEST_F(TriggerVolumes, DoubleFiresTheTargetBothWaysAndLimitsCountOncePerFrame)
{
    Recorder* pA = Node("A", nullptr, 0, 0, 8);
    const auto [pVolume, pTarget, pReverse] =
        Gate(VN_TRIGGER_SHAPE_PLANE, VN_TRIGGER_SIDE_DOUBLE, pA, "Target", "Reverse");
    Frame();
    StepTo(pA, 0, 0, 2);
    StepTo(pA, 0, 0, 9);
    EXPECT_EQ(2, pTarget->m_iTriggers);
    EXPECT_EQ(0, pReverse->m_iTriggers);

    // "MaxFireCount" 1: the first crossing fires, later ones wait for Reset.
    pVolume->m_iFireCount = 0;
    pVolume->m_iMaxFireCount = 1;
    StepTo(pA, 0, 0, 2);
    StepTo(pA, 0, 0, 9);
    EXPECT_EQ(3, pTarget->m_iTriggers);
    EXPECT_EQ(1, pVolume->m_iFireCount);
    pVolume->Reset();
    EXPECT_EQ(0, pVolume->m_iFireCount);
    EXPECT_EQ(1, pVolume->m_iMaxFireCount);
}

TEST_F(TriggerVolumes, WatchGroupsChildrenByTagAndNodesThatGoAway)
{
    // Two walkers under instances of a watch group, watched through their parents.
    auto* pGroupDef = Def<VnDefTriggerWatchGroupNode>("Walkers");
    Recorder* pA = Node("A", nullptr, 0, 0, 8);
    Recorder* pB = Node("B", nullptr, 1, 0, 8);
    Instance(pGroupDef, "Mark:A", pA);
    Instance(pGroupDef, "Mark:B", pB);
    Instance(pGroupDef, "Mark:Loose"); // no parent: skipped
    VnSgTriggerVolumeNode* pVolume =
        Volume(VN_TRIGGER_SHAPE_PLANE, VN_TRIGGER_SIDE_FRONT, pGroupDef,
               VN_TRIGGER_WATCH_NODES_PARENT | VN_TRIGGER_CHILDREN | VN_TRIGGER_CHILDREN_ON_REVERSE);
    pVolume->m_iMaxFireCount = 1;
    Recorder* pPlain = Node("Plain", pVolume);
    Recorder* pTagged = Node("Tagged", pVolume);
    pTagged->SetTag("notag");
    Recorder* pBack = Node("Back", pVolume);
    pBack->SetTag("OnReverse");
    // An event child reports the walker as its message's sender.
    auto* pEventDef = Def<VnDefEventNode>("Say");
    pEventDef->m_desc.m_uiDestination = VN_EVENT_DEST_INSTANCE;
    pEventDef->m_desc.m_recipient = pPlain;
    Instance<VnSgEventNode>(pEventDef, "Say:0", pVolume);
    Frame();

    // Both cross in one frame: both fire (the limit is looked at once a frame).
    MoveTo(pA, 0, 0, 2);
    MoveTo(pB, 1, 0, 2);
    Frame();
    EXPECT_EQ(2, pVolume->m_iFireCount);
    EXPECT_EQ(2, pPlain->m_iTriggers);
    EXPECT_EQ(2, pTagged->m_iTriggers);
    EXPECT_EQ(0, pBack->m_iTriggers);
    ASSERT_EQ(2u, m_log.size());
    // In the watch group's instance list order.
    EXPECT_EQ("AB", std::min(m_log[0].m_sender + m_log[1].m_sender, m_log[1].m_sender + m_log[0].m_sender));

    // Walker B is deleted while watched; the volume goes on with A alone.
    pVolume->m_iFireCount = 0;
    pVolume->m_iMaxFireCount = -1;
    VnTNodeRef<VnSgNode> gone(pB);
    m_roots.erase(std::remove_if(m_roots.begin(), m_roots.end(), [&](auto& r) { return r.Get() == pB; }),
                  m_roots.end());
    pB->Unlink(1, 1);
    gone.Release();
    StepTo(pA, 0, 0, 8);
    EXPECT_EQ(1, pVolume->m_iFireCount);
    EXPECT_EQ(1, pBack->m_iTriggers);
    EXPECT_EQ(2, pPlain->m_iTriggers);
}

TEST_F(TriggerVolumes, SpheresVolumesShapesWithoutSizeAndNone)
{
    Recorder* pA = Node("A", nullptr, 0, 0, 5.5f);
    const auto [pSphere, pIn, pOut] = Gate(VN_TRIGGER_SHAPE_SPHERE, VN_TRIGGER_SIDE_FRONT, pA, "In", "Out");
    Frame();
    StepTo(pA, 0, 0, 4.8f); // inside, stays inside
    EXPECT_EQ(0, pIn->m_iTriggers + pOut->m_iTriggers);
    StepTo(pA, 0, 0, 9); // leaves: only the reverse pass
    EXPECT_EQ(0, pIn->m_iTriggers);
    EXPECT_EQ(1, pOut->m_iTriggers);
    StepTo(pA, 0, 0, 1); // through within one frame: both passes
    EXPECT_EQ(1, pIn->m_iTriggers);
    EXPECT_EQ(2, pOut->m_iTriggers);

    // Never on another volume or on itself, and a "NONE" or zero-sized shape never fires.
    VnSgTriggerVolumeNode* pOther = Volume(VN_TRIGGER_SHAPE_PLANE, VN_TRIGGER_SIDE_DOUBLE, pSphere);
    pOther->m_nodeToTrigger = pIn;
    VnTestLogCapture log;
    VnSgTriggerVolumeNode* pFlat = Volume(VN_TRIGGER_SHAPE_DISK, VN_TRIGGER_SIDE_DOUBLE, pA, 0, 0.0f);
    pFlat->m_nodeToTrigger = pIn;
    VnSgTriggerVolumeNode* pNone = Volume(VN_TRIGGER_SHAPE_NONE, VN_TRIGGER_SIDE_DOUBLE, pA);
    pNone->m_nodeToTrigger = pIn;
    MoveTo(pSphere, 0, 0, -20);
    MoveTo(pA, 0, 0, 9);
    Frame();
    StepTo(pA, 0, 0, 1);
    EXPECT_EQ(0, pOther->m_iFireCount + pFlat->m_iFireCount + pNone->m_iFireCount);
    EXPECT_NE(std::string::npos, log.GetText().find("Trigger volume: a DISK needs a size above 0 and never fires"));
    EXPECT_EQ(log.GetText().find("DISK"), log.GetText().rfind("DISK")); // reported once
}

// "AABB", "OOBB" and "CYLINDER" are offered but have no crossing test: a
// node walking through one fires nothing, and the author is told once per
// volume instead of the volume doing nothing in silence.
TEST_F(TriggerVolumes, ShapesWithoutACrossingTestNeverFireAndSaySoOnce)
{
    Recorder* pA = Node("A", nullptr, 0, 0, 8);
    const struct
    {
        uint32_t uiShape;
        const char* pcName;
    } aCases[] = {
        {VN_TRIGGER_SHAPE_AABB, "AABB"}, {VN_TRIGGER_SHAPE_CYLINDER, "CYLINDER"}, {VN_TRIGGER_SHAPE_OOBB, "OOBB"}};
    for (const auto& c : aCases) {
        VnTestLogCapture log;
        const auto [pVolume, pIn, pOut] = Gate(c.uiShape, VN_TRIGGER_SIDE_FRONT, pA, "In", "Out");
        MoveTo(pA, 0, 0, 8);
        Frame();
        StepTo(pA, 0, 0, 2); // through the volume at z = 5 and back
        StepTo(pA, 0, 0, 8);
        EXPECT_EQ(0, pVolume->m_iFireCount) << c.pcName;
        EXPECT_EQ(0, pIn->m_iTriggers + pOut->m_iTriggers) << c.pcName;
        const std::string text = log.GetText();
        const std::string expected =
            std::string("Trigger volume: a ") + c.pcName + " has no crossing test and never fires";
        EXPECT_NE(std::string::npos, text.find(expected)) << c.pcName;
        EXPECT_EQ(text.find(expected), text.rfind(expected)) << c.pcName; // once
    }
}

TEST_F(TriggerVolumes, ABackPlaneFiresBackToFrontAndItsReverseTargetFrontToBack)
{
    Recorder* pWalker = Node("Walker", nullptr, 0, 0, 8);
    const auto [pVolume, pForward, pReverse] =
        Gate(VN_TRIGGER_SHAPE_PLANE, VN_TRIGGER_SIDE_BACK, pWalker, "Forward", "Reverse");
    Frame();
    const float aZ[] = {4, 6, 3};
    const int aForward[] = {0, 1, 1};
    const int aReverse[] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        StepTo(pWalker, 0, 0, aZ[i]);
        EXPECT_EQ(aForward[i], pForward->m_iTriggers) << i;
        EXPECT_EQ(aReverse[i], pReverse->m_iTriggers) << i;
    }
    EXPECT_EQ(3, pVolume->m_iFireCount);
}

TEST_F(TriggerVolumes, AQuadTakesEachSizeTimesItsOwnMultiplierAndAnEmptyQuadNeverFires)
{
    // Half extents 1 x 1, the height doubled by the instance: y = 1.5 is inside.
    Recorder* pA = Node("A", nullptr, 0, 1.5f, 8);
    const auto [pTall, pIn, pOut] = Gate(VN_TRIGGER_SHAPE_QUAD, VN_TRIGGER_SIDE_FRONT, pA, "In", "Out");
    pTall->GetVolumeDefinition()->m_fHeight = 1.0f;
    pTall->m_fHeightMul = 2.0f;
    // No width: a crossing at its very centre line does not count.
    Recorder* pB = Node("B", nullptr, 0, 0, 8);
    const auto [pThin, pThinIn, pThinOut] = Gate(VN_TRIGGER_SHAPE_QUAD, VN_TRIGGER_SIDE_FRONT, pB, "ThinIn", "ThinOut");
    pThin->GetVolumeDefinition()->m_fWidth = 0.0f;
    pThin->GetVolumeDefinition()->m_fHeight = 1.0f;
    VnTestLogCapture log;
    Frame();
    MoveTo(pA, 0, 1.5f, 2);
    MoveTo(pB, 0, 0, 2);
    Frame();
    EXPECT_EQ(1, pIn->m_iTriggers);
    EXPECT_EQ(0, pThinIn->m_iTriggers);
    EXPECT_EQ(0, pThin->m_iFireCount);
    EXPECT_TRUE(log.Contains("Trigger volume: a QUAD needs a size above 0 and never fires"));
}

TEST_F(TriggerVolumes, AWatchedNodeSwitchedOffIsNotFollowedToItsParent)
{
    auto* pGroupDef = Def<VnDefTriggerWatchGroupNode>("Walkers");
    Recorder* pA = Node("A", nullptr, 0, 0, 8);
    VnSgNode* pMark = Instance(pGroupDef, "Mark:A", pA);
    VnSgTriggerVolumeNode* pVolume =
        Volume(VN_TRIGGER_SHAPE_PLANE, VN_TRIGGER_SIDE_DOUBLE, pGroupDef, VN_TRIGGER_WATCH_NODES_PARENT);
    Recorder* pTarget = Node("Target");
    pVolume->m_nodeToTrigger = pTarget;
    pMark->ClearBaseFlagBits(VN_BF_ENABLED);
    Frame();
    StepTo(pA, 0, 0, 2);
    EXPECT_EQ(0, pTarget->m_iTriggers);
    pMark->SetBaseFlagBits(VN_BF_ENABLED);
    StepTo(pA, 0, 0, 8);
    EXPECT_EQ(1, pTarget->m_iTriggers);
}

// A volume switched off by another volume's target in the same frame tests nothing more that frame.
TEST_F(TriggerVolumes, AVolumeSwitchedOffEarlierInTheFrameDoesNotFire)
{
    Recorder* pWalker = Node("Walker", nullptr, 0, 0, 8);
    VnSgTriggerVolumeNode* pFirst = Volume(VN_TRIGGER_SHAPE_PLANE, VN_TRIGGER_SIDE_FRONT, pWalker);
    VnSgTriggerVolumeNode* pSecond = Volume(VN_TRIGGER_SHAPE_PLANE, VN_TRIGGER_SIDE_FRONT, pWalker);
    VnTNodeRef<Switch> off(new Switch());
    off->m_pOff = pSecond;
    pFirst->m_nodeToTrigger = off.Get();
    Recorder* pTarget = Node("Target");
    pSecond->m_nodeToTrigger = pTarget;
    Frame();
    StepTo(pWalker, 0, 0, 2);
    EXPECT_EQ(1, pFirst->m_iFireCount);
    EXPECT_FALSE(pSecond->HasBaseFlags(VN_BF_ENABLED));
    EXPECT_EQ(0, pSecond->m_iFireCount);
    EXPECT_EQ(0, pTarget->m_iTriggers);
}
