// Instance nodes: the update and render walks (order, loading nodes, reset
// pending, render-once and render-subtree nodes, the debug drawing of nodes
// whose debug rendering is on, the filtered walk, context node and transform
// queue), unlinking, the time frames and the time stamp.
#include <cmath>
#include <string>
#include <vector>

#include "core/scene/VnSgNodeSearch.h"
#include "tests/core/test_sg_fixture.h"

using namespace vnsgtest;

namespace
{
std::vector<std::string> Events()
{
    std::vector<std::string> events = g_events;
    g_events.clear();
    return events;
}
using Ev = std::vector<std::string>;

// Draws a debug view of its own (and keeps its switch on, as the engine's debug views do).
class DebugDrawnSgNode : public TestSgNode
{
public:
    void DebugRender() override { Record('G', this); }
};

// Records each Reset it is given.
class ResetCountingSgNode : public TestSgNode
{
public:
    int Reset() override
    {
        Record('X', this);
        return TestSgNode::Reset();
    }
};

class ByNameFilter : public VnSgUpdateFilter
{
public:
    explicit ByNameFilter(std::string refused) : m_refused(std::move(refused)) {}
    uint32_t Filter(VnSgNode* pNode, uint32_t) override { return m_refused == pNode->GetNameOrNoName() ? 0u : 0x100u; }
    std::string m_refused;
};
} // namespace

TEST_F(SgNodeTest, UpdateRunsChildrenBeforeTheirParentAndRenderParentsFirst)
{
    auto root = MakeNode("P");
    auto a = MakeNode("A", root);
    MakeNode("A1", a);
    MakeNode("B", root);

    root->UpdateTree(VN_UPDATE_MASK);
    EXPECT_EQ((Ev{"U:A1", "U:A", "U:B", "U:P"}), Events());
    root->RenderTree(VN_RENDER_MASK);
    EXPECT_EQ((Ev{"R:P", "R:A", "R:A1", "R:B"}), Events());

    // A node lacking a bit of the mask is left out, its subtree with it.
    a->ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    root->UpdateTree(VN_UPDATE_MASK);
    EXPECT_EQ((Ev{"U:B", "U:P"}), Events());
}

TEST_F(SgNodeTest, ALoadingNodeHidesOnlyItsOwnSubtree)
{
    auto scene = MakeNode("Scene");
    auto loading = MakeNode("Loading", scene);
    MakeNode("Inside", loading);
    MakeNode("Second", scene);
    MakeNode("Third", scene);
    loading->SetExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);

    scene->UpdateTree(VN_UPDATE_MASK);
    EXPECT_EQ((Ev{"U:Second", "U:Third", "U:Scene"}), Events());
    scene->RenderTree(VN_RENDER_MASK);
    EXPECT_EQ((Ev{"R:Scene", "R:Second", "R:Third"}), Events());

    loading->ClearExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
    scene->UpdateTree(VN_UPDATE_MASK);
    EXPECT_EQ((Ev{"U:Inside", "U:Loading", "U:Second", "U:Third", "U:Scene"}), Events());
}

TEST_F(SgNodeTest, AResetNodeSkipsOneRenderAndGetsPostResetInTheNextUpdate)
{
    auto node = MakeNode("Door");
    node->SetResetFlags(VN_BASE_FLAGS_DEFAULT & ~VN_BF_RESET_PENDING);
    node->SetLocalTimeValue(3.0f);
    ASSERT_EQ(1, node->Reset());
    EXPECT_TRUE(node->HasBaseFlags(VN_BF_RESET_PENDING));
    EXPECT_EQ(0.0f, node->GetLocalTimeValue());

    node->RenderTree(VN_RENDER_MASK);
    EXPECT_TRUE(Events().empty());
    node->UpdateTree(VN_UPDATE_MASK);
    EXPECT_EQ((Ev{"U:Door", "P:Door"}), Events());
    EXPECT_FALSE(node->HasBaseFlags(VN_BF_RESET_PENDING));
    node->UpdateTree(VN_UPDATE_MASK);
    EXPECT_EQ((Ev{"U:Door"}), Events()); // PostReset once only
    node->RenderTree(VN_RENDER_MASK);
    EXPECT_EQ((Ev{"R:Door"}), Events());
}

TEST_F(SgNodeTest, RenderOnceAndRenderSubtreeNodes)
{
    auto root = MakeNode("Root");
    auto once = MakeNode("Once", root);
    MakeNode("Under", once);
    auto own = MakeNode("Own", root);
    MakeNode("OwnChild", own);
    MakeNode("Last", root);

    // Bit 12: rendered once, then bit 9 is gone and the mask 0x281 leaves it out.
    once->SetBaseFlagBits(VN_BF_RENDER_ONCE);
    // Extended bit 9: the node renders itself and its subtree through RenderSubtree.
    own->SetExtFlagBits(VN_EF_RENDERS_SUBTREE);

    root->RenderTree(VN_RENDER_MASK);
    EXPECT_EQ((Ev{"R:Root", "R:Once", "R:Under", "S:Own", "R:Own", "R:OwnChild", "R:Last"}), Events());
    EXPECT_FALSE(once->HasBaseFlags(VN_BF_RENDER_PASS));
    root->RenderTree(VN_RENDER_MASK);
    EXPECT_EQ((Ev{"R:Root", "S:Own", "R:Own", "R:OwnChild", "R:Last"}), Events());
}

TEST_F(SgNodeTest, TheRenderWalkDrawsTheDebugViewOfNodesWhoseDebugRenderingIsOn)
{
    auto root = MakeNode("Root");
    auto drawn = MakeNode<DebugDrawnSgNode>("Drawn", root);
    MakeNode("Under", drawn);
    VnTNodeRef<VnSgNode> plain(new VnSgNode());
    plain->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    root->AddChild(plain);

    // Off: no debug view.
    root->RenderTree(VN_RENDER_MASK);
    EXPECT_EQ((Ev{"R:Root", "R:Drawn", "R:Under"}), Events());
    // On: drawn after the node's own render, before its children, every walk while it stays on.
    drawn->SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    for (int i = 0; i < 2; ++i) {
        root->RenderTree(VN_RENDER_MASK);
        EXPECT_EQ((Ev{"R:Root", "R:Drawn", "G:Drawn", "R:Under"}), Events()) << i;
    }
    // The base view draws nothing and switches itself off; the update walk draws no debug view.
    plain->SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    root->UpdateTree(VN_UPDATE_MASK);
    EXPECT_TRUE(plain->HasBaseFlags(VN_BF_ACTIVE_DEBUG_RENDER));
    Events();
    root->RenderTree(VN_RENDER_MASK);
    EXPECT_FALSE(plain->HasBaseFlags(VN_BF_ACTIVE_DEBUG_RENDER));
    EXPECT_TRUE(drawn->HasBaseFlags(VN_BF_ACTIVE_DEBUG_RENDER));
}

TEST_F(SgNodeTest, UpdateTreeFilteredStopsAtTheClassAndAsksTheFilter)
{
    auto root = MakeNode("Root");
    auto stop = MakeNode<StopSgNode>("Stop", root);
    MakeNode("Below", stop);
    MakeNode("Sibling", root);

    root->UpdateTreeFiltered(VN_UPDATE_MASK, nullptr, VN_CLASSID("VTSS"));
    EXPECT_EQ((Ev{"U:Stop", "U:Sibling", "U:Root"}), Events());

    // Without a filter bit 8 of the mask decides.
    root->UpdateTreeFiltered(VN_BF_ENABLED, nullptr, 0);
    EXPECT_TRUE(Events().empty());

    // The filter's answer decides for the node it is asked about; the siblings
    // of the first node are walked without it.
    ByNameFilter filter("Stop");
    root->UpdateTreeFiltered(VN_UPDATE_MASK, &filter, 0);
    EXPECT_EQ((Ev{"U:Below", "U:Sibling", "U:Root"}), Events());
}

TEST_F(SgNodeTest, ContextNodeAndTransformQueue)
{
    auto root = MakeNode("Root");
    auto context = MakeNode("Context", root);
    auto inner = MakeNode("Inner", context);
    auto transform = MakeNode("Transform", root);
    auto plain = MakeNode("Plain", transform);
    context->SetExtFlagBits(VN_EF_CONTEXT_NODE);
    transform->SetExtFlagBits(VN_EF_TRANSFORM_NODE | VN_EF_TRANSFORM_CHANGED);
    root->ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    context->ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED);

    root->UpdateTree(VN_UPDATE_MASK);
    EXPECT_EQ(context.Get(), inner->m_pContextSeen);
    EXPECT_EQ(nullptr, context->m_pContextSeen); // the node itself updates after its children
    EXPECT_EQ(nullptr, VnGetUpdateContextNode());
    EXPECT_EQ((std::vector<VnSgNode*>{transform.Get()}), m_services.m_transforms);
    // The change passes to the child, which drops it again as it is no transform node.
    EXPECT_FALSE(plain->HasExtFlags(VN_EF_TRANSFORM_CHANGED));

    // The filtered walk queues transform nodes whether they changed or not.
    m_services.m_transforms.clear();
    transform->ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    root->UpdateTree(VN_UPDATE_MASK);
    EXPECT_TRUE(m_services.m_transforms.empty());
    root->UpdateTreeFiltered(VN_UPDATE_MASK, nullptr, 0);
    EXPECT_EQ((std::vector<VnSgNode*>{transform.Get()}), m_services.m_transforms);
}

TEST_F(SgNodeTest, UnlinkWithoutRecursionDetachesButKeepsChildren)
{
    auto root = MakeNode("Root");
    auto node = MakeNode("Node", root);
    auto a = MakeNode("A", node);
    MakeNode("A1", a);
    auto b = MakeNode("B", node);
    auto after = MakeNode("After", root);

    node->Unlink(0, 1);
    EXPECT_EQ((Ev{"D:Node", "D:A", "D:A1", "D:B"}), Events());
    EXPECT_EQ(a.Get(), node->GetFirstChild());
    EXPECT_EQ(node.Get(), a->GetParent());
    EXPECT_EQ(node.Get(), b->GetParent());
    EXPECT_EQ(nullptr, node->GetParent());
    EXPECT_EQ(0u, node->GetSgFlags() & VN_SGF_LINKED);
    EXPECT_EQ(after.Get(), root->GetFirstChild());
    EXPECT_EQ(nullptr, after->GetPrevSibling());
    m_roots.push_back(node);

    // Recursive: every node comes apart; flag 0 calls no OnDetach.
    node->Unlink(1, 0);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(nullptr, node->GetFirstChild());
    EXPECT_EQ(nullptr, a->GetParent());
    EXPECT_EQ(nullptr, b->GetPrevSibling());
}

TEST_F(SgNodeTest, ChildLinkingOperations)
{
    auto root = MakeNode("Root");
    auto b = MakeNode("B", root);
    auto a = MakeNode("A");
    root->AddChildFirst(a);
    m_roots.pop_back(); // a is in root's tree now
    auto c = MakeNode("C");
    b->InsertSiblingAfter(c);
    m_roots.pop_back();
    EXPECT_EQ(a.Get(), root->GetFirstChild());
    EXPECT_EQ(b.Get(), a->GetNextSibling());
    EXPECT_EQ(c.Get(), b->GetNextSibling());
    EXPECT_EQ(b.Get(), c->GetPrevSibling());
    EXPECT_EQ(root.Get(), c->GetParent());
    EXPECT_TRUE(c->GetSgFlags() & VN_SGF_LINKED);

    // A child that has a parent is not added again.
    auto other = MakeNode("Other");
    other->AddChild(a);
    other->AddChildFirst(a);
    EXPECT_EQ(nullptr, other->GetFirstChild());
    EXPECT_EQ(root.Get(), a->GetParent());

    // Nor is a node its own child, at either end.
    auto lone = MakeNode("Lone");
    lone->AddChild(lone);
    lone->AddChildFirst(lone);
    EXPECT_EQ(nullptr, lone->GetFirstChild());
    EXPECT_EQ(nullptr, lone->GetParent());

    VnNodeRef found;
    EXPECT_EQ(1, root->FindChildOfClass(found, VN_CLASSID("VCSN"))); // through the parent types
    EXPECT_EQ(a.Get(), found.Get());
    EXPECT_EQ(0, root->FindChildOfClass(found, VN_CLASSID("VTSS")));
    EXPECT_EQ(root.Get(), c->FindAncestorOfType(TestSgNode::ms_pTypeRecord));
    EXPECT_EQ(nullptr, c->FindAncestorOfType(StopSgNode::ms_pTypeRecord));
}

TEST_F(SgNodeTest, TimeFrames)
{
    m_services.m_fDelta = 0.5f;
    m_time.m_uiSeconds = 100;
    m_time.m_fFraction = 0.25f;
    auto parent = MakeNode("Parent");
    parent->SetLocalTimeValue(10.0f);
    parent->SetLocalTimeScale(4.0f); // parent delta 2.0 (LOCAL)
    auto child = MakeNode("Child", parent);
    child->SetLocalTimeValue(1.0f);
    child->SetLocalTimeScale(2.0f); // own delta 1.0
    auto orphan = MakeNode("Orphan");
    orphan->SetLocalTimeValue(1.0f);
    orphan->SetLocalTimeScale(2.0f);

    struct Case
    {
        uint32_t uiFrame;
        float fChildTime, fChildDelta, fOrphanTime, fOrphanDelta;
    };
    const Case aCases[] = {
        {VN_TIMEFRAME_LOCAL, 1.0f, 1.0f, 1.0f, 1.0f},
        {VN_TIMEFRAME_GLOBAL, 100.25f, 0.5f, 100.25f, 0.5f},
        {VN_TIMEFRAME_PARENT, 10.0f, 2.0f, 0.0f, 0.0f},
        // Without a parent the delta is the node's own, not its local time.
        {VN_TIMEFRAME_PARENT_PLUS_LOCAL, 11.0f, 2.0f, 1.0f, 1.0f},
        {VN_TIMEFRAME_GLOBAL_PLUS_LOCAL, 101.25f, 0.5f, 101.25f, 0.5f},
        {VN_TIMEFRAME_GLOBAL_PLUS_PARENT_PLUS_LOCAL, 111.25f, 0.5f, 101.25f, 1.0f},
        {6, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : aCases) {
        child->SetTimeFrame(c.uiFrame);
        orphan->SetTimeFrame(c.uiFrame);
        EXPECT_FLOAT_EQ(c.fChildTime, child->GetLocalTime()) << c.uiFrame;
        EXPECT_FLOAT_EQ(c.fChildDelta, child->GetTimeDelta()) << c.uiFrame;
        EXPECT_FLOAT_EQ(c.fOrphanTime, orphan->GetLocalTime()) << c.uiFrame;
        EXPECT_FLOAT_EQ(c.fOrphanDelta, orphan->GetTimeDelta()) << c.uiFrame;
    }

    orphan->SetTimeFrame(VN_TIMEFRAME_LOCAL);
    orphan->SetBaseFlagBits(VN_BF_PAUSED);
    EXPECT_EQ(0.0f, orphan->GetDeltaTime());
    EXPECT_EQ(0.0f, orphan->GetTimeDelta());
}

TEST_F(SgNodeTest, TimeStampFormatsTheLocalDateAndStampsTheSubtree)
{
    m_services.m_now = VnHostDateTime{};
    m_services.m_now.m_iYear = 2009;
    m_services.m_now.m_iMonth = 5;
    m_services.m_now.m_iDay = 17;
    m_services.m_now.m_iHour = 14;
    m_services.m_now.m_iMinute = 3;
    m_services.m_now.m_iSecond = 9;
    m_services.m_now.m_iMilliseconds = 250;
    auto root = MakeNode("Root");
    auto a = MakeNode("A", root);
    auto a1 = MakeNode("A1", a);
    auto b = MakeNode("B", root);
    auto outside = MakeNode("Outside");

    root->SetTimeStamp(nullptr, 1);
    for (VnSgNode* p : {root.Get(), a.Get(), a1.Get(), b.Get()})
        EXPECT_STREQ("2009:05:17_14:03:09_0.2500", p->GetTimeStamp().GetCStr()) << p->GetName();
    EXPECT_TRUE(outside->GetTimeStamp().IsEmpty());

    a->SetTimeStamp("given", 0);
    EXPECT_STREQ("given", a->GetTimeStamp().GetCStr());
    EXPECT_STREQ("2009:05:17_14:03:09_0.2500", a1->GetTimeStamp().GetCStr());
}

TEST_F(SgNodeTest, SyncDataFromDefAndCommitBaseFlags)
{
    auto def = MakeDef("Fan");
    auto instance = Instantiate(def);
    def->SetBaseFlags(VN_BF_SERIALISE | VN_BF_PAUSED | VN_BF_ENABLED);
    instance->SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER | VN_BF_ACTIVE_RENDER);
    SendCommand(instance, VN_CMD_SYNC_DATA_FROM_DEF);
    EXPECT_EQ(VN_BF_PAUSED | VN_BF_ENABLED, instance->GetResetFlags());
    EXPECT_TRUE(instance->HasBaseFlags(VN_BF_PAUSED | VN_BF_ENABLED | VN_BF_ACTIVE_DEBUG_RENDER));
    EXPECT_FALSE(instance->HasBaseFlags(VN_BF_ACTIVE_RENDER));
    EXPECT_FALSE(instance->HasBaseFlags(VN_BF_SERIALISE));

    SendCommand(instance, VN_CMD_COMMIT_BASE_FLAGS);
    EXPECT_EQ(instance->GetBaseFlags() & ~VN_BF_ACTIVE_DEBUG_RENDER, instance->GetResetFlags());

    SendCommand(instance, VN_CMD_GOTO_DEFINITION);
    EXPECT_EQ(def.Get(), m_pApp->GetSelectedNode());
    m_pApp->SetSelectedNode(nullptr, 0);
}

// The depth-first search visits a node, then all below it, then its next sibling (unlike the row-by-row searches):
// below the root A (with A1 and A2 below it, A11 below A1) and B, the visits are A, A1, A11, A2, B, and the first
// match of a test true for A11 and B is A11.
TEST_F(SgNodeTest, TheDepthFirstSearchVisitsEachSubtreeBeforeTheNextSibling)
{
    VnTNodeRef<TestSgNode> root = MakeNode("Root");
    VnTNodeRef<TestSgNode> a = MakeNode("A", root.Get());
    VnTNodeRef<TestSgNode> a1 = MakeNode("A1", a.Get());
    MakeNode("A11", a1.Get());
    MakeNode("A2", a.Get());
    MakeNode("B", root.Get());
    std::vector<std::string> visits;
    const auto visitAll = [&](VnSgNode* p) {
        visits.emplace_back(p->GetNameOrNoName());
        return false;
    };
    EXPECT_EQ(VnFindDescendantDepthFirst(root.Get(), visitAll), nullptr);
    EXPECT_EQ(visits, (std::vector<std::string>{"A", "A1", "A11", "A2", "B"}));
    visits.clear();
    const VnSgNode* pFound = VnFindDescendantDepthFirst(root.Get(), [&](VnSgNode* p) {
        visits.emplace_back(p->GetNameOrNoName());
        const std::string name = p->GetNameOrNoName();
        return name == "A11" || name == "B";
    });
    ASSERT_NE(pFound, nullptr);
    EXPECT_STREQ(pFound->GetNameOrNoName(), "A11");
    EXPECT_EQ(visits, (std::vector<std::string>{"A", "A1", "A11"}));
    // A leaf has nothing below it, and no root nothing at all.
    EXPECT_EQ(VnFindDescendantDepthFirst(root->GetFirstChild()->GetNextSibling(), visitAll), nullptr);
    EXPECT_EQ(VnFindDescendantDepthFirst(nullptr, visitAll), nullptr);
}

// A child added after the parent's last child moved elsewhere goes to the end
// of this parent's own list, not after the moved child.
TEST_F(SgNodeTest, AChildAddedAfterTheLastChildMovedAwayStaysWithItsParent)
{
    auto root = MakeNode("Root");
    auto first = MakeNode("First", root);
    auto last = MakeNode("Last", root);
    auto other = MakeNode("Other");
    last->Unlink(0, 0);
    other->AddChild(last);
    auto added = MakeNode("Added", root);
    EXPECT_EQ(first.Get(), root->GetFirstChild());
    EXPECT_EQ(added.Get(), first->GetNextSibling());
    EXPECT_EQ(first.Get(), added->GetPrevSibling());
    EXPECT_EQ(nullptr, added->GetNextSibling());
    EXPECT_EQ(root.Get(), added->GetParent());
    EXPECT_EQ(last.Get(), other->GetFirstChild());
    EXPECT_EQ(nullptr, last->GetNextSibling());
}

// A reset reaches every node of the tree once, parents before their children
// and each child's subtree before its next sibling.
TEST_F(SgNodeTest, AResetOfTheTreeResetsEachNodeOnce)
{
    auto root = MakeNode<ResetCountingSgNode>("Root");
    auto a = MakeNode<ResetCountingSgNode>("A", root);
    MakeNode<ResetCountingSgNode>("A1", a);
    MakeNode<ResetCountingSgNode>("A2", a);
    MakeNode<ResetCountingSgNode>("B", root);
    MakeNode<ResetCountingSgNode>("C", root);
    Events();
    root->ResetTree();
    EXPECT_EQ((Ev{"X:Root", "X:A", "X:A1", "X:A2", "X:B", "X:C"}), Events());
}

// The tag search looks at a whole row of siblings before anything below them, and the rows below the later
// siblings before those below the earlier ones; tags compare ignoring case and an untagged node counts as "NoTag".
// Below Root: A (tag "Lid", with A1 "Pivot" below it, A11 "Deep" below A1), B (no tag, with B1 "pivot" below it)
// and C (tag "PIVOT").
TEST_F(SgNodeTest, TheTagSearchLooksAtARowOfSiblingsBeforeTheNodesBelowThem)
{
    VnTNodeRef<TestSgNode> root = MakeNode("Root");
    VnTNodeRef<TestSgNode> a = MakeNode("A", root.Get());
    VnTNodeRef<TestSgNode> a1 = MakeNode("A1", a.Get());
    VnTNodeRef<TestSgNode> a11 = MakeNode("A11", a1.Get());
    VnTNodeRef<TestSgNode> b = MakeNode("B", root.Get());
    VnTNodeRef<TestSgNode> b1 = MakeNode("B1", b.Get());
    VnTNodeRef<TestSgNode> c = MakeNode("C", root.Get());
    a->SetTag("Lid");
    a1->SetTag("Pivot");
    a11->SetTag("Deep");
    b1->SetTag("pivot");
    c->SetTag("PIVOT");
    const struct
    {
        const VnSgNode* pFrom;
        const char* pcTag;
        const char* pcFound; // null: nothing found
    } cases[] = {
        {root.Get(), "pivot", "C"},  // the row below the root first
        {a.Get(), "PIVOT", "A1"},    // below A only
        {root.Get(), "deep", "A11"}, // two rows down
        {root.Get(), "notag", "B"},  // the first untagged node of the row
        {b.Get(), "Lid", nullptr},   // a sibling is not below
        {root.Get(), nullptr, nullptr},
    };
    for (const auto& row : cases) {
        const VnSgNode* pFound = row.pFrom->FindDescendantByTag(row.pcTag);
        EXPECT_STREQ(pFound ? pFound->GetNameOrNoName() : nullptr, row.pcFound) << (row.pcTag ? row.pcTag : "null");
        EXPECT_EQ(VnFindDescendantByTag(row.pFrom, row.pcTag), pFound);
    }
    // Without C, the row of A and B holds no "pivot": the rows below are searched from the last sibling's back,
    // so B1 comes before A1 (a search through each subtree in turn would find A1).
    c->Unlink(0, 0);
    const VnSgNode* pFound = root->FindDescendantByTag("pivot");
    EXPECT_STREQ(pFound ? pFound->GetNameOrNoName() : nullptr, "B1");
}
