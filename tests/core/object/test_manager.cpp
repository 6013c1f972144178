// Manager base: node lists, finds by name, leaf name, key, tag and type,
// removal at the end of a node's life, and the application's finds across
// managers.
#include <gtest/gtest-spi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/containers/Vn_TArray.h"
#include "tests/core/object/test_node_fixture.h"
#include "tests/support/engine/VnTestStandIn.h"

using namespace vntest;

namespace
{
// A definition class whose type record is set by the test.
struct LongDef : TestDef
{
    VnTypeRecord* GetClassRecord() const override { return s_pRecord; }
    VnObjectBase* CreateNew() const override { return new LongDef(); }
    inline static VnTypeRecord* s_pRecord = nullptr;
};

std::vector<VnNodeBase*> DefOrder(VnManagerBase* pManager)
{
    std::vector<VnNodeBase*> order;
    for (VnNodeBase* p = pManager->GetFirstDefNode(); p && order.size() < 100; p = VnManagerBase::NextDef(p))
        order.push_back(p);
    return order;
}
} // namespace

TEST_F(NodeModelTest, LeafNameFindsFollowTheirCaseRules)
{
    auto def = MakeDef("A|B/Door");
    auto sg = MakeSg("A|B/Door");
    VnNodeRef found;
    EXPECT_EQ(1, m_pManager->FindDefNodeByLeafName(found, "door"));
    EXPECT_EQ(def.Get(), found.Get());
    EXPECT_EQ(2u, def->GetRefCount()); // the find hands out one count

    Vn_TArray<VnNodeBase*> all;
    EXPECT_EQ(1, m_pManager->FindDefNodesByLeafName("oo", all));
    EXPECT_EQ(def.Get(), all[0]);

    EXPECT_EQ(1, m_pManager->FindSgNodeByLeafName(found, "Door"));
    EXPECT_EQ(sg.Get(), found.Get());
    EXPECT_EQ(1u, def->GetRefCount()); // the old result was dropped
    EXPECT_EQ(0, m_pManager->FindSgNodeByLeafName(found, "door"));
    EXPECT_EQ(nullptr, found.Get());
    EXPECT_EQ(0, m_pManager->FindDefNodeByLeafName(found, nullptr));
}

TEST_F(NodeModelTest, NameFindsUseNoNameAndReturnTheFirstLiveMatch)
{
    auto unnamed = MakeDef(nullptr);
    VnNodeRef found;
    EXPECT_EQ(1, m_pManager->FindDefNodeByName(found, "noname"));
    EXPECT_EQ(unnamed.Get(), found.Get());
    found.Release();

    // Two of each with one name; the first (nearer the head) has count 0.
    TestDef* pDeadDef = new TestDef();
    pDeadDef->SetName("Twin");
    m_pManager->AddDefNode(pDeadDef);
    auto liveDef = MakeDef("Twin");
    TestSg* pDeadSg = new TestSg();
    pDeadSg->SetName("Twin");
    m_pManager->AddSgNode(pDeadSg);
    auto liveSg = MakeSg("Twin");
    ASSERT_EQ(pDeadSg, m_pManager->GetFirstSgNode());

    EXPECT_EQ(1, m_pManager->FindDefNodeByName(found, "TWIN"));
    EXPECT_EQ(liveDef.Get(), found.Get());
    EXPECT_EQ(1, m_pManager->FindSgNodeByName(found, "twin"));
    EXPECT_EQ(liveSg.Get(), found.Get());
    EXPECT_EQ(0u, pDeadDef->GetRefCount());
    EXPECT_EQ(0u, pDeadSg->GetRefCount());

    // The application's name find: definitions, then instances, first hit.
    EXPECT_EQ(1, m_pApp->FindNodeByName(found, "Twin"));
    EXPECT_EQ(liveDef.Get(), found.Get());
    EXPECT_EQ(0, m_pApp->FindNodeByName(found, "Nobody"));
    EXPECT_EQ(nullptr, found.Get());
    EXPECT_EQ(0, m_pManager->FindDefNodeByName(found, nullptr));

    // A count taken and dropped ends the unreferenced nodes through the manager.
    VnNodeRef(pDeadDef).Release();
    VnNodeRef(pDeadSg).Release();
    EXPECT_TRUE(pDeadDef->HasExtFlags(VN_EF_PENDING_DELETE));
    EXPECT_EQ(liveSg.Get(), m_pManager->GetFirstSgNode());
}

TEST_F(NodeModelTest, KeyAndTagFinds)
{
    auto a = MakeDef("A");
    auto b = MakeSg("B");
    a->SetInstanceKey(7);
    b->SetInstanceKey(7);
    a->SetTag("Lamp");
    VnNodeRef found;
    EXPECT_EQ(1, m_pManager->FindDefNodeByKey(found, 7));
    EXPECT_EQ(a.Get(), found.Get());
    EXPECT_EQ(1, m_pManager->FindSgNodeByKey(found, 7));
    EXPECT_EQ(b.Get(), found.Get());
    found.Release();

    // A definition is found by key live or not; an instance only when live.
    TestDef* pLooseDef = new TestDef();
    pLooseDef->SetInstanceKey(9);
    m_pManager->AddDefNode(pLooseDef);
    TestSg* pLooseSg = new TestSg();
    pLooseSg->SetInstanceKey(9);
    m_pManager->AddSgNode(pLooseSg);
    EXPECT_EQ(0, m_pManager->FindSgNodeByKey(found, 9));
    EXPECT_EQ(1, m_pManager->FindDefNodeByKey(found, 9));
    EXPECT_EQ(pLooseDef, found.Get());
    found.Release(); // its only count: the definition leaves through its manager
    EXPECT_TRUE(pLooseDef->HasExtFlags(VN_EF_PENDING_DELETE));

    EXPECT_EQ(1, m_pManager->FindSgNodeByTag(found, "notag"));
    EXPECT_EQ(b.Get(), found.Get());
    EXPECT_EQ(1, m_pApp->FindNodeByTag(found, "LAMP"));
    EXPECT_EQ(a.Get(), found.Get());

    Vn_TArray<VnNodeBase*> tagged;
    tagged.Add(nullptr);
    EXPECT_EQ(0, m_pManager->FindDefNodesByTag(nullptr, tagged));
    EXPECT_EQ(1u, tagged.GetCount()); // untouched
    EXPECT_EQ(1, m_pManager->FindDefNodesByTag("lamp", tagged));
    EXPECT_EQ(a.Get(), tagged[0]);
    EXPECT_EQ(1, m_pManager->FindSgNodesByTag("NoTag", tagged));
    EXPECT_EQ(b.Get(), tagged[0]);

    VnNodeRef(pLooseSg).Release();
}

TEST_F(NodeModelTest, CollectingFindsSkipNodesThatAreNotLive)
{
    auto door = MakeDef("Hall/Door");
    auto doorway = MakeDef("Hall/Doorway");
    TestDef* pUnreferenced = new TestDef();
    pUnreferenced->SetName("Hall/DoorStop");
    m_pManager->AddDefNodeLast(pUnreferenced);
    auto inst = MakeSg("Inst");

    Vn_TArray<VnNodeBase*> out;
    EXPECT_EQ(2, m_pManager->FindDefNodesByName("DOOR", out));
    EXPECT_EQ(door.Get(), out[0]);
    EXPECT_EQ(doorway.Get(), out[1]);
    EXPECT_EQ(2, m_pManager->FindDefNodesByLeafName("door", out));
    EXPECT_EQ(2, m_pManager->FindDefNodesByName("hall", out));

    EXPECT_EQ(1, m_pManager->FindSgNodesOfType(TestSg::ms_pTypeRecord, out));
    EXPECT_EQ(inst.Get(), out[0]);
    EXPECT_EQ(1, m_pManager->FindSgNodesOfType(CountedNode::ms_pTypeRecord, out));
    EXPECT_EQ(0, m_pManager->FindSgNodesOfType(TestDef::ms_pTypeRecord, out));

    VnNodeRef part;
    EXPECT_EQ(1, m_pApp->FindNodeByNamePart(part, "doorw", nullptr));
    EXPECT_EQ(doorway.Get(), part.Get());

    VnNodeRef(pUnreferenced).Release();
}

TEST_F(NodeModelTest, RemoveKeepsCountedNodesAndQueuesUnreferencedOnes)
{
    auto sg = MakeSg("Held");
    VnNodeRef second(sg.Get());
    EXPECT_EQ(2, m_pManager->RemoveSgNode(sg));
    EXPECT_EQ(sg.Get(), m_pManager->GetFirstSgNode());
    EXPECT_TRUE(sg->HasExtFlags(VN_EF_IN_MANAGER_LIST));

    TestSg* pLoose = new TestSg();
    EXPECT_EQ(0, m_pManager->RemoveSgNode(pLoose)); // not linked: nothing happens
    EXPECT_FALSE(pLoose->HasExtFlags(VN_EF_PENDING_DELETE));
    delete pLoose;
    g_iDestroyed = 0;

    second.Release();
    sg.Release();
    EXPECT_EQ(nullptr, m_pManager->GetFirstSgNode());
    FlushAll();
    EXPECT_EQ(1, g_iDestroyed.load());
}

TEST_F(NodeModelTest, MoveDefNodePlacesAfterAnAnchorDefinition)
{
    auto a = MakeDef("A");
    auto b = MakeDef("B");
    auto c = MakeDef("C");
    m_pManager->MoveDefNode(a, c);
    EXPECT_EQ((std::vector<VnNodeBase*>{a, c, b}), DefOrder(m_pManager));
    m_pManager->MoveDefNode(m_pManager, a); // a manager anchor: to the end
    EXPECT_EQ((std::vector<VnNodeBase*>{c, b, a}), DefOrder(m_pManager));
    m_pManager->MoveDefNode(nullptr, b); // no anchor: to the front
    EXPECT_EQ((std::vector<VnNodeBase*>{b, c, a}), DefOrder(m_pManager));

    // Dropping the moved node's last reference goes through RemoveDefNode.
    m_pManager->MoveDefNode(b, a);
    TestDef* pA = a.Get();
    a.Release();
    EXPECT_EQ(1, m_pManager->m_iRemoveCalls.load());
    EXPECT_TRUE(pA->HasExtFlags(VN_EF_PENDING_DELETE));
    EXPECT_EQ((std::vector<VnNodeBase*>{b, c}), DefOrder(m_pManager));
}

TEST_F(NodeModelTest, MoveDefNodeLeavesANodeOfAnotherManagersListAlone)
{
    auto a = MakeDef("A");
    auto b = MakeDef("B");
    TestManager other;
    VnTestLogCapture log;
    other.MoveDefNode(nullptr, a);
    EXPECT_EQ(1u, log.GetCount());
    EXPECT_EQ(nullptr, other.GetFirstDefNode());
    EXPECT_EQ((std::vector<VnNodeBase*>{a, b}), DefOrder(m_pManager));
    EXPECT_EQ(m_pManager, a->GetListOwner());
}

TEST_F(NodeModelTest, AddingALinkedNodeAgainIsRefused)
{
    auto a = MakeDef("A");
    auto b = MakeDef("B");
    VnTestLogCapture log;
    EXPECT_EQ(0, m_pManager->AddDefNode(a));
    EXPECT_EQ(0, m_pManager->AddNodeLast(b));
    EXPECT_EQ(2u, log.GetCount());
    EXPECT_EQ((std::vector<VnNodeBase*>{a, b}), DefOrder(m_pManager));
    // Nodes of neither list are not added.
    VnTNodeRef<CountedNode> plain(new CountedNode());
    EXPECT_EQ(0, m_pManager->AddNode(plain));
}

TEST_F(NodeModelTest, ResetSkipsNodesMarkedToBeLeftAlone)
{
    auto a = MakeDef("A");
    auto b = MakeSg("B");
    auto c = MakeSg("C");
    a->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    b->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    c->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    c->SetExtFlagBits(VN_EF_NO_RESET);
    EXPECT_EQ(1, m_pManager->Reset());
    EXPECT_TRUE(a->HasBaseFlags(VN_BF_RESET_PENDING));
    EXPECT_TRUE(b->HasBaseFlags(VN_BF_RESET_PENDING));
    EXPECT_FALSE(c->HasBaseFlags(VN_BF_RESET_PENDING));
    EXPECT_EQ(1, m_pManager->CheckNodeLists());

    // Unlinking every node leaves them unlinked for good: a later release
    // goes to the delete queue, not through stale neighbours.
    m_pManager->UnlinkAllNodes();
    EXPECT_FALSE(b->HasExtFlags(VN_EF_IN_MANAGER_LIST));
    EXPECT_EQ(nullptr, b->GetSgListLink()->m_pNext);
    b.Release();
    c.Release();
    FlushAll();
    EXPECT_EQ(2, g_iDestroyed.load());
}

TEST_F(NodeModelTest, CreateNodeNamesItAndHandsOutOneCount)
{
    VnNodeRef created;
    ASSERT_EQ(1, m_pManager->CreateNode(created, "Fresh", &TestDef::ms_pTypeRecord->GetSignature()));
    EXPECT_STREQ("Fresh", created->GetName());
    EXPECT_EQ(1u, created->GetRefCount());
    EXPECT_EQ(VN_CLASSID("VTDF"), created->GetClassId()); // initialised
    EXPECT_TRUE(created->HasExtFlags(VN_EF_IN_MANAGER_LIST));

    // Without a name the generated one is replaced by no name.
    VnNodeRef unnamed;
    ASSERT_EQ(1, m_pManager->CreateNode(unnamed, nullptr, &TestDef::ms_pTypeRecord->GetSignature()));
    EXPECT_EQ(nullptr, unnamed->GetName());

    EXPECT_EQ(0, m_pManager->CreateNode(created, "x", nullptr));
    EXPECT_EQ(nullptr, created.Get());

    // Instances go to the instance list.
    VnNodeRef inst;
    ASSERT_EQ(1, m_pManager->CreateNode(inst, "I", &TestSg::ms_pTypeRecord->GetSignature()));
    EXPECT_EQ(inst.Get(), m_pManager->GetFirstSgNode());
}

TEST_F(NodeModelTest, GeneratedDefinitionNamesAreUniqueAndBounded)
{
    VnNodeBase* pFirst = VnCreateNodeOfSameType(&TestDef::ms_pTypeRecord->GetSignature(), 1);
    VnNodeRef first(pFirst);
    EXPECT_STREQ("VnDefNode0", pFirst->GetName());
    // Take the next generated name away: "0" is appended until the name is free.
    auto blocker = MakeDef("VnDefNode1");
    auto blocker2 = MakeDef("VnDefNode10");
    VnNodeRef second(VnCreateNodeOfSameType(&TestDef::ms_pTypeRecord->GetSignature(), 1));
    EXPECT_STREQ("VnDefNode100", second->GetName());

    // A type name near the buffer's length: "0" is appended up to the
    // buffer's end, then a fresh counter value with a shortened type name.
    const std::string longName(252, 'L');
    VnTypeRecord* pLong = VnTypeRecord::AddNodeType(nullptr, longName.c_str(), &TestDef::ms_pTypeRecord,
                                                    VN_CLASSID("VLNG"), &g_pTestManager, 120, nullptr);
    LongDef::s_pRecord = pLong;
    auto taken1 = MakeDef((longName + "2").c_str());
    auto taken2 = MakeDef((longName + "20").c_str());
    auto taken3 = MakeDef((longName + "200").c_str());
    VnTNodeRef<LongDef> prototype(new LongDef());
    VnClassSignature signature = pLong->GetSignature();
    signature.m_pDispatch = prototype.Get();
    VnNodeRef longNode(VnCreateNodeOfSameType(&signature, 0));
    ASSERT_NE(nullptr, longNode->GetName());
    EXPECT_EQ(longName.substr(0, 200) + "3", longNode->GetName());
}

TEST_F(NodeModelTest, LeafNameFindsDoNotDeadlockWhenAnotherThreadDropsTheLastReference)
{
    // One thread keeps making, linking and dropping nodes whose leaf name the
    // other thread looks up; every drop may be the last reference of a node
    // the find is visiting.
    auto finder = std::async(std::launch::async, [this] {
        std::atomic<int> iDone{0};
        std::thread dropper([this, &iDone] {
            for (int i = 0; i < 20000; ++i) {
                VnTNodeRef<TestDef> def(new TestDef());
                def->SetName("Zone/Target");
                m_pManager->AddDefNodeLast(def);
                VnTNodeRef<TestSg> sg(new TestSg());
                sg->SetName("Zone/Target");
                m_pManager->AddSgNode(sg);
            }
            iDone = 1;
        });
        int iHits = 0;
        while (!iDone) {
            VnNodeRef found;
            iHits += m_pManager->FindDefNodeByLeafName(found, "target");
            iHits += m_pManager->FindSgNodeByLeafName(found, "Target");
        }
        dropper.join();
        return iHits;
    });
    if (finder.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        std::fprintf(stderr, "leaf-name find deadlocked\n");
        std::_Exit(1); // the stuck threads cannot be joined
    }
    finder.get();
    FlushAll();
    EXPECT_EQ(nullptr, m_pManager->GetFirstDefNode());
    EXPECT_EQ(nullptr, m_pManager->GetFirstSgNode());
    EXPECT_EQ(40000, g_iDestroyed.load());
}

TEST_F(NodeModelTest, NameFindsFollowRenamesMovesAndListOrder)
{
    // Front and back insertions: the first match is the one nearer the head.
    auto middle = MakeDef("Lamp"); // at the end
    auto front = MakeDef("lamp", false);
    m_pManager->AddDefNode(front); // at the head
    auto back = MakeDef("LAMP");   // at the end
    VnNodeRef found;
    ASSERT_EQ(1, m_pManager->FindDefNodeByName(found, "Lamp"));
    EXPECT_EQ(front.Get(), found.Get());

    // A rename moves the node in the index: old name gone, new name found.
    front->SetName("Shade");
    ASSERT_EQ(1, m_pManager->FindDefNodeByName(found, "lamp"));
    EXPECT_EQ(middle.Get(), found.Get());
    ASSERT_EQ(1, m_pManager->FindDefNodeByName(found, "SHADE"));
    EXPECT_EQ(front.Get(), found.Get());
    front->SetName(nullptr);
    ASSERT_EQ(1, m_pManager->FindDefNodeByName(found, "NoName"));
    EXPECT_EQ(front.Get(), found.Get());
    EXPECT_EQ(0, m_pManager->FindDefNodeByName(found, "Shade"));

    // A move puts the node after its anchor: the order follows.
    m_pManager->MoveDefNode(back, middle);
    ASSERT_EQ(1, m_pManager->FindDefNodeByName(found, "lamp"));
    EXPECT_EQ(back.Get(), found.Get());

    // A node whose last count goes leaves its list and the index.
    auto gone = MakeDef("Gone");
    gone.Release();
    EXPECT_EQ(0, m_pManager->FindDefNodeByName(found, "Gone"));
    // Emptied lists forget every name; later additions go to the end.
    auto last = MakeDef("Lamp");
    m_pManager->UnlinkAllNodes();
    EXPECT_EQ(0, m_pManager->FindDefNodeByName(found, "Lamp"));
    m_pManager->AddDefNodeLast(last);
    m_pManager->AddDefNodeLast(middle);
    ASSERT_EQ(1, m_pManager->FindDefNodeByName(found, "Lamp"));
    EXPECT_EQ(last.Get(), found.Get());
}

TEST_F(NodeModelTest, NameFindsKeepEveryNodeOfASharedNameAsOthersLeaveIt)
{
    // Six definitions of one name, linked at the end; they leave the name in
    // an order that moves the last into each freed place.
    std::vector<VnTNodeRef<TestDef>> twins;
    for (int i = 0; i < 6; ++i) twins.push_back(MakeDef("Twin"));
    struct Step
    {
        int iLeaving;
        int iFirstLeft; // -1: none left
    };
    const Step steps[] = {{0, 1}, {5, 1}, {1, 2}, {3, 2}, {2, 4}, {4, -1}};
    VnNodeRef found;
    for (const Step& step : steps) {
        twins[step.iLeaving]->SetName("Other");
        if (step.iFirstLeft < 0) {
            EXPECT_EQ(0, m_pManager->FindDefNodeByName(found, "twin"));
        } else {
            ASSERT_EQ(1, m_pManager->FindDefNodeByName(found, "twin"));
            EXPECT_EQ(twins[step.iFirstLeft].Get(), found.Get());
        }
        ASSERT_EQ(1, m_pManager->FindDefNodeByName(found, "other"));
        EXPECT_EQ(twins[0].Get(), found.Get()) << "leaving " << step.iLeaving;
    }
    // Each is still found under a name of its own; the old name holds none.
    for (int i = 0; i < 6; ++i) {
        const std::string name = "Own" + std::to_string(i);
        twins[i]->SetName(name.c_str());
        ASSERT_EQ(1, m_pManager->FindDefNodeByName(found, name.c_str()));
        EXPECT_EQ(twins[i].Get(), found.Get());
    }
    EXPECT_EQ(0, m_pManager->FindDefNodeByName(found, "other"));

    // Nodes whose last count goes leave the shared name too, in any order.
    for (int i = 0; i < 6; ++i) twins[i]->SetName("Twin");
    const Step releases[] = {{4, 0}, {0, 1}, {5, 1}, {1, 2}, {2, 3}, {3, -1}};
    for (const Step& step : releases) {
        twins[step.iLeaving].Release();
        if (step.iFirstLeft < 0) {
            EXPECT_EQ(0, m_pManager->FindDefNodeByName(found, "twin"));
        } else {
            ASSERT_EQ(1, m_pManager->FindDefNodeByName(found, "twin"));
            EXPECT_EQ(twins[step.iFirstLeft].Get(), found.Get()) << "released " << step.iLeaving;
            found = nullptr;
        }
    }
}

// A test's own manager in a manager's slot is taken out again when the test leaves early: a slot left pointing at
// the test's manager, gone with the test, would be read by every later test of the program.
namespace
{
VnManagerBase* s_pSlot = nullptr;
VnManagerBase* s_pStandIn = nullptr;

void StandInThenLeaveEarly()
{
    const VnTestStandIn standIn(s_pSlot, s_pStandIn);
    ASSERT_EQ(s_pSlot, s_pStandIn);
    FAIL() << "left early";
}
} // namespace

TEST_F(NodeModelTest, AStandInLeavesItsManagersSlotAsItWasAlsoWhenTheTestLeavesEarly)
{
    VnManagerBase programs, tests;
    s_pSlot = &programs;
    s_pStandIn = &tests;
    EXPECT_FATAL_FAILURE(StandInThenLeaveEarly(), "left early");
    EXPECT_EQ(s_pSlot, &programs);
    s_pSlot = s_pStandIn = nullptr;
}
