// Definition nodes: instance creation (flags, names, manager lists, child
// instances), "Synchronise Instances", the buttons a definition ignores, the
// definition tree and the lifetime of the instances it makes.
#include <cstring>
#include <string>
#include <vector>

#include "core/object/VnAttribute.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "tests/core/test_sg_fixture.h"

using namespace vnsgtest;

namespace
{
bool InSgList(VnManagerBase* pManager, VnNodeBase* pNode)
{
    for (VnNodeBase* p = pManager->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) {
        if (p == pNode) return true;
    }
    return false;
}

// An instance class without a type record (so without a manager of its own),
// made by a definition that lives in the scene-graph manager's list.
class LooseSgNode : public VnSgNode
{
    VN_DECLARE_TYPE(LooseSgNode)

public:
    ~LooseSgNode() override { ++g_iSgDestroyed; }
};

class LooseDef : public TestDefNode
{
public:
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        VnTNodeRef<VnSgNode> instance(new LooseSgNode());
        InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
        out = instance;
        return 1;
    }
};
} // namespace

TEST_F(SgNodeTest, AnInstanceInItsDefinitionsManagerListLeavesThatListWhenItGoes)
{
    VnTNodeRef<LooseDef> def(new LooseDef());
    def->SetName("Loose");
    m_pManager->AddDefNode(def);
    m_defRoots.push_back(def);

    VnTNodeRef<VnSgNode> instance;
    def->CreateInstance(instance, 0, nullptr, nullptr, 0);
    ASSERT_TRUE(instance);
    EXPECT_EQ(nullptr, instance->GetManager());
    EXPECT_EQ(m_pManager, instance->GetListOwner());
    VnSgNode* pInstance = instance.Get();
    ASSERT_TRUE(InSgList(m_pManager, pInstance));

    const int iBefore = g_iSgDestroyed;
    instance.Release(); // the last reference: the list that holds it must let it go
    EXPECT_FALSE(InSgList(m_pManager, pInstance));
    FlushAll();
    EXPECT_EQ(iBefore + 1, g_iSgDestroyed);
    VnNodeRef found;
    EXPECT_EQ(0, m_pManager->FindSgNodeByName(found, "Loose:0"));
}

TEST_F(SgNodeTest, InstancesAreNamedAfterTheirDefinitionAndAvoidTakenNames)
{
    struct Case
    {
        const char* pcDefName;
        std::vector<const char*> taken; // names held by other instances beforehand
        std::vector<const char*> expected;
    };
    const Case aCases[] = {
        {nullptr, {}, {"NoName:0", "NoName:1"}},
        {"Door", {}, {"Door:0", "Door:1"}},
        {"Door", {"Door:1"}, {"Door:0", "Door:10"}},
        {"Door", {"Door:1", "Door:10"}, {"Door:0", "Door:100"}},
    };
    for (const Case& c : aCases) {
        auto other = MakeDef("Other");
        for (const char* pcTaken : c.taken) Instantiate(other, nullptr, pcTaken);
        auto def = MakeDef(c.pcDefName);
        for (const char* pcExpected : c.expected) {
            auto instance = Instantiate(def);
            EXPECT_STREQ(pcExpected, instance->GetName()) << (c.pcDefName ? c.pcDefName : "(unnamed)");
        }
        EXPECT_EQ(c.expected.size(), def->GetLastInstanceCount());
        // Free the names for the next case.
        for (auto& root : m_roots) root->Unlink(1, 1);
        m_roots.clear();
        FlushAll();
    }
}

TEST_F(SgNodeTest, InstanceNamesOfLongDefinitionNamesStayBounded)
{
    const std::string longName(3000, 'L');
    auto def = MakeDef(longName.c_str());
    auto first = Instantiate(def);
    const std::string firstName = first->GetName();
    EXPECT_LT(firstName.size(), 1024u);
    EXPECT_EQ(":0", firstName.substr(firstName.size() - 2));

    // A taken name still gets its "0" inside the bound.
    const std::string base = firstName.substr(0, firstName.size() - 2);
    auto other = MakeDef("Other");
    Instantiate(other, nullptr, (base + ":2").c_str());
    Instantiate(def);
    auto third = Instantiate(def);
    EXPECT_EQ(base + ":20", third->GetName());
    EXPECT_LT(std::strlen(third->GetName()), 1024u);
}

TEST_F(SgNodeTest, InstancesTakeTheDefinitionsFlagsButNotSerialisation)
{
    auto def = MakeDef("Lamp");
    const uint32_t uiDefFlags = VN_BF_SERIALISE | VN_BF_CREATION_FROM_FILE | VN_BF_PAUSED | VN_BF_ENABLED | (1u << 5);
    def->SetBaseFlags(uiDefFlags);
    def->SetExtFlags((def->GetExtFlags() & ~VN_EF_INHERITED_MASK) | 0x5u | VN_EF_ASYNC_OUT_OF_SERVICE);

    auto instance = Instantiate(def);
    EXPECT_EQ(uiDefFlags & ~(VN_BF_SERIALISE | VN_BF_CREATION_FROM_FILE), instance->GetResetFlags());
    // Base flags: the definition's (without the two) plus the instance's own
    // bits other than 0, 7 and 8.
    const uint32_t uiOwn = VN_BASE_FLAGS_DEFAULT & ~(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    EXPECT_EQ(instance->GetResetFlags() | uiOwn, instance->GetBaseFlags());
    EXPECT_EQ(0u, instance->GetBaseFlags() & (VN_BF_SERIALISE | VN_BF_CREATION_FROM_FILE));
    EXPECT_EQ(0x5u, instance->GetExtFlags() & VN_EF_INHERITED_MASK);
    EXPECT_TRUE(instance->HasExtFlags(VN_EF_TRANSFORM_CHANGED | VN_EF_ASYNC_OUT_OF_SERVICE));
    // Definition-only extended bits do not travel.
    EXPECT_EQ(0u, instance->GetExtFlags() & VN_EF_PERSISTENT);
    EXPECT_EQ(def.Get(), instance->GetDefinition());
    EXPECT_EQ(1u, def->GetInstanceCount());

    // The read-only instance count attribute reads the array's count.
    const VnAttribute* pCount = VnDefNode::ms_pTypeRecord->GetAttributes()->FindChild("m_uiInstanceCount");
    ASSERT_NE(nullptr, pCount);
    uint32_t uiCount = 0;
    std::memcpy(&uiCount, reinterpret_cast<const uint8_t*>(def.Get()) + pCount->GetMemberOffset(), sizeof(uiCount));
    EXPECT_EQ(1u, uiCount);
}

TEST_F(SgNodeTest, RegisterChoosesWhetherTheInstanceEntersAManagerList)
{
    auto def = MakeDef("Crate");
    auto registered = Instantiate(def);
    def->m_iRegister = 0;
    auto unregistered = Instantiate(def);

    EXPECT_EQ(registered.Get(), m_pManager->GetFirstSgNode());
    EXPECT_TRUE(registered->HasExtFlags(VN_EF_IN_MANAGER_LIST));
    EXPECT_FALSE(unregistered->HasExtFlags(VN_EF_IN_MANAGER_LIST));
    for (VnManagerBase* p = m_pApp->GetFirstManager(); p; p = p->GetNextManager())
        EXPECT_FALSE(InSgList(p, unregistered)) << p->GetNameOrNoName();
}

TEST_F(SgNodeTest, SynchroniseInstancesGivesEachParentInstanceOneChildInstanceOnce)
{
    auto def = MakeDef("Room");
    VnTNodeRef<VnSgNode> aInstances[3] = {Instantiate(def), Instantiate(def), Instantiate(def)};
    auto child = MakeDef("Chair", def);

    SendCommand(def, VN_CMD_SYNCHRONISE_INSTANCES);
    ASSERT_EQ(3u, child->GetInstanceCount());
    for (const auto& instance : aInstances) {
        VnSgNode* pChild = instance->GetFirstChild();
        ASSERT_NE(nullptr, pChild);
        EXPECT_EQ(child.Get(), pChild->GetDefinition());
        EXPECT_EQ(nullptr, pChild->GetNextSibling());
        // Held by the parent's child link only: the temporary reference is gone.
        EXPECT_EQ(1u, pChild->GetRefCount());
    }

    SendCommand(def, VN_CMD_SYNCHRONISE_INSTANCES);
    EXPECT_EQ(3u, child->GetInstanceCount());
}

TEST_F(SgNodeTest, SynchroniseInstancesPassesOverAnInstanceThatIsGoing)
{
    auto def = MakeDef("Room");
    auto kept = Instantiate(def);
    {
        // The last reference of this instance goes: it waits in the delete queue
        // and is still in the definition's array until it is destroyed.
        VnTNodeRef<VnSgNode> going;
        def->CreateInstance(going, 0, nullptr, nullptr, 1);
    }
    ASSERT_EQ(2u, def->GetInstanceCount());
    auto child = MakeDef("Chair", def);

    SendCommand(def, VN_CMD_SYNCHRONISE_INSTANCES);
    EXPECT_EQ(1u, child->GetInstanceCount()); // only under the instance that stays
    ASSERT_NE(nullptr, kept->GetFirstChild());
    FlushAll();
    EXPECT_EQ(1u, def->GetInstanceCount());
    EXPECT_EQ(1u, child->GetInstanceCount());
}

TEST_F(SgNodeTest, DefinitionsIgnoreTriggerStopTriggerAndReset)
{
    m_pApp->SetState(0); // a state in which the node base obeys these commands
    auto def = MakeDef("Switch");
    def->ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_RESET_PENDING);
    def->SetBaseFlagBits(VN_BF_PAUSED);
    const uint32_t uiBefore = def->GetBaseFlags();
    for (uint32_t uiId : {VN_CMD_TRIGGER, VN_CMD_STOP_TRIGGER, VN_CMD_RESET}) {
        SendCommand(def, uiId);
        EXPECT_EQ(uiBefore, def->GetBaseFlags()) << uiId;
    }
    // An instance does obey them.
    auto node = MakeNode("Lamp");
    node->ClearBaseFlagBits(VN_BF_ENABLED);
    SendCommand(node, VN_CMD_TRIGGER);
    EXPECT_TRUE(node->HasBaseFlags(VN_BF_ENABLED));
}

TEST_F(SgNodeTest, UnlinkRecursiveClearsEveryDefinitionLink)
{
    auto top = MakeDef("Top");
    auto def = MakeDef("Mid", top);
    auto a = MakeDef("A", def);
    auto b = MakeDef("B", def);
    ASSERT_EQ(a.Get(), def->GetFirstChild());
    ASSERT_EQ(b.Get(), a->GetNextSibling());
    // Held by the test, the parent link of the other child... and nothing else.
    const uint32_t uiDefCount = def->GetRefCount();

    def->Unlink(1, 1);
    EXPECT_EQ(nullptr, top->GetFirstChild());
    EXPECT_EQ(nullptr, def->GetParent());
    EXPECT_EQ(nullptr, def->GetFirstChild());
    for (VnDefNode* p : {a.Get(), b.Get()}) {
        EXPECT_EQ(nullptr, p->GetParent());
        EXPECT_EQ(nullptr, p->GetNextSibling());
        EXPECT_EQ(nullptr, p->GetPrevSibling());
        EXPECT_EQ(1u, p->GetRefCount()); // the test's reference only
    }
    EXPECT_EQ(uiDefCount - 3, def->GetRefCount()); // two parent links and the top's child link went
}

TEST_F(SgNodeTest, ChildInstancesLiveWhileTheirParentHoldsThem)
{
    auto def = MakeDef("Car");
    auto wheelDef = MakeDef("Wheel", def);
    auto car = Instantiate(def);
    VnTNodeRef<VnSgNode> wheel(car->GetFirstChild());
    ASSERT_NE(nullptr, wheel.Get());
    EXPECT_EQ(car.Get(), wheel->GetParent());
    EXPECT_EQ(2u, wheel->GetRefCount()); // the car's child link and the test

    // Dropping the last outside reference leaves it counted by the tree: it is
    // not queued, and finds still see it.
    VnSgNode* pWheel = wheel.Get();
    wheel.Release();
    EXPECT_EQ(1u, pWheel->GetRefCount());
    EXPECT_FALSE(pWheel->HasExtFlags(VN_EF_PENDING_DELETE));
    VnNodeRef found;
    EXPECT_EQ(1, m_pManager->FindSgNodeByName(found, "Wheel:0"));
    EXPECT_EQ(pWheel, found.Get());
    found.Release();
    m_pApp->EndFrame();
    m_pApp->EndFrame();
    EXPECT_EQ(0, g_iSgDestroyed);
    EXPECT_TRUE(InSgList(m_pManager, pWheel));

    // Taken out of the tree and released, both go through the delete queue.
    car->Unlink(1, 1);
    m_roots.clear();
    car.Release();
    EXPECT_EQ(0, g_iSgDestroyed); // queued, not yet destroyed
    m_pApp->EndFrame();
    m_pApp->EndFrame();
    EXPECT_EQ(2, g_iSgDestroyed);
    EXPECT_EQ(0u, def->GetInstanceCount());
    EXPECT_EQ(0u, wheelDef->GetInstanceCount());
    EXPECT_EQ(nullptr, m_pManager->GetFirstSgNode());
}

TEST_F(SgNodeTest, PreviewWithoutPreviewSceneLeavesNothingBehind)
{
    auto def = MakeDef("Statue");
    MakeDef("Plinth", def);
    SendCommand(def, VN_CMD_PREVIEW);
    FlushAll();
    EXPECT_EQ(2, g_iSgDestroyed); // the instance and its child instance
    EXPECT_EQ(0u, def->GetInstanceCount());
    EXPECT_EQ(nullptr, m_pManager->GetFirstSgNode());
}

TEST_F(SgNodeTest, PreviewShowsTheInstanceFirstInThePreviewScene)
{
    VnSceneGraphManager* pScenes = VnSceneGraphManager::GetInstance();
    ASSERT_NE(nullptr, pScenes);
    VnTNodeRef<VnSgSceneNode> scene;
    pScenes->CreateSceneNode(scene);
    ASSERT_TRUE(scene);
    m_roots.push_back(VnTNodeRef<VnSgNode>(scene.Get()));
    pScenes->SetPreviewScene(scene);
    auto earlier = MakeNode("Earlier", scene);

    auto def = MakeDef("Statue");
    MakeDef("Plinth", def);
    SendCommand(def, VN_CMD_PREVIEW);
    FlushAll();

    VnSgNode* pShown = scene->GetFirstChild();
    ASSERT_NE(nullptr, pShown);
    EXPECT_STREQ("Statue:0", pShown->GetName());
    ASSERT_NE(nullptr, pShown->GetFirstChild());
    EXPECT_STREQ("Plinth:0", pShown->GetFirstChild()->GetName());
    EXPECT_EQ(earlier.Get(), pShown->GetNextSibling());
    EXPECT_EQ(0, g_iSgDestroyed);
    EXPECT_EQ(1u, def->GetInstanceCount());
    pScenes->SetPreviewScene(nullptr);
}

TEST_F(SgNodeTest, DefinitionCleanupUnlinksItsInstances)
{
    auto def = MakeDef("Tree");
    auto parent = MakeNode("Forest");
    auto instance = Instantiate(def, parent);
    ASSERT_EQ(instance.Get(), parent->GetFirstChild());
    def->Cleanup();
    EXPECT_EQ(0u, def->GetInstanceCount());
    EXPECT_EQ(nullptr, parent->GetFirstChild());
    EXPECT_EQ(nullptr, instance->GetParent());
}

TEST(SgNodeWithoutApplication, ALinkedInstanceIsDestroyedWhenItsLastReferenceGoes)
{
    ASSERT_EQ(nullptr, VnGetApplication());
    VnSgManager manager;
    g_iSgDestroyed = 0;
    {
        VnTNodeRef<TestSgNode> node(new TestSgNode());
        ASSERT_EQ(1, manager.AddSgNode(node));
    }
    // No application means no frame to wait for: it goes at once and leaves the list.
    EXPECT_EQ(1, g_iSgDestroyed);
    EXPECT_EQ(nullptr, manager.GetFirstSgNode());
}

TEST_F(SgNodeTest, ChildrenAppendInOrderWhateverLeavesTheList)
{
    // Appending goes after the last child, also after the last one left or a
    // sibling was put after it.
    auto parent = MakeDef("Parent");
    std::vector<VnTNodeRef<TestDefNode>> children;
    for (int i = 0; i < 4; ++i) {
        children.push_back(MakeDef(("Child" + std::to_string(i)).c_str()));
        parent->AddChild(children.back());
    }
    children[3]->Unlink(0, 0); // the last leaves
    children[1]->Unlink(0, 0); // one in the middle leaves
    auto late = MakeDef("Late");
    parent->AddChild(late);
    std::vector<std::string> order;
    for (VnDefNode* p = parent->GetFirstChild(); p; p = p->GetNextSibling()) order.push_back(p->GetNameOrNoName());
    EXPECT_EQ((std::vector<std::string>{"Child0", "Child2", "Late"}), order);
    EXPECT_EQ(children[2].Get(), late->GetPrevSibling());
    // Emptied, the list starts again at its first child.
    for (VnDefNode* p = parent->GetFirstChild(); p; p = parent->GetFirstChild()) p->Unlink(0, 0);
    parent->AddChild(children[3]);
    parent->AddChild(children[1]);
    EXPECT_EQ(children[3].Get(), parent->GetFirstChild());
    EXPECT_EQ(children[1].Get(), children[3]->GetNextSibling());
    EXPECT_EQ(nullptr, children[1]->GetNextSibling());
}
