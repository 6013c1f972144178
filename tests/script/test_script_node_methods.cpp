// The node methods that scripts call: flags, names, waits, the attribute
// setters, the nearest-node and tag searches, moving nodes.
#include "tests/script/test_script_fixture.h"

#include "core/object/VnAttribute.h"
#include "core/scene/VnSgTransformNode.h"

namespace scripttest
{
namespace
{
// A node with one attribute of each kind the setters handle.
class AttrNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(AttrNode)

public:
    // The base class declares its attributes first. The rows below are added when the table
    // belongs to AttrNode's own type record; for another table the method stops after the base
    // call.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override
    {
        VnSgTransformNode::DeclareAttributes(pTable, pMenu);
        if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
        pTable->AddChild(VnAttributeDesc("Word", VnAttributeType(VN_ATTR_UINT32), &m_uiWord));
        // Flag3 and Flag31 are single bits of the same word that Word covers whole, so a write
        // through one of the three shows up in the others. Clearing bit 3 of 0xFF leaves 0xF7.
        pTable->AddChild(
            VnAttributeDesc("Flag3", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT), &m_uiWord, 1, 3));
        pTable->AddChild(
            VnAttributeDesc("Flag31", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT), &m_uiWord, 1, 31));
        pTable->AddChild(VnAttributeDesc("Count", VnAttributeType(VN_ATTR_INT32), &m_iCount));
        pTable->AddChild(VnAttributeDesc("Speed", VnAttributeType(VN_ATTR_FLOAT), &m_fSpeed));
        pTable->AddChild(VnAttributeDesc("Locked", VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_READONLY), &m_fLocked));
        pTable->AddChild(VnAttributeDesc("Label", VnAttributeType(VN_ATTR_STRING), &m_label));
        pTable->AddChild(VnAttributeDesc("Pair", VnAttributeType(VN_ATTR_VECTOR2), m_afPair));
        pTable->AddChild(VnAttributeDesc("Point", VnAttributeType(VN_ATTR_VECTOR3), m_afPoint));
        pTable->AddChild(VnAttributeDesc("Quad", VnAttributeType(VN_ATTR_VECTOR4), m_afQuad));
        pTable->AddChild(VnAttributeDesc("Tint", VnAttributeType(VN_ATTR_COLOUR), &m_uiTint));
    }
    // Starts with its low eight bits set, so that clearing one flag can be told apart from
    // overwriting the word.
    uint32_t m_uiWord = 0xFFu;
    int32_t m_iCount = 0;
    float m_fSpeed = 0.0f;
    // Declared read-only and starting at 1, so a write of 5 that got through would show.
    float m_fLocked = 1.0f;
    VnString m_label;
    float m_afPair[2] = {0, 0};
    // Four floats, though the attribute is a VECTOR3: setting it from a script vector writes the
    // fourth as well. The 9 is a marker that shows whether a setter reached that element.
    float m_afPoint[4] = {0, 0, 0, 9};
    float m_afQuad[4] = {0, 0, 0, 9};
    // Alpha is the top byte, then red, green and blue, so 0x80 is the alpha that a three-float
    // write must leave alone.
    uint32_t m_uiTint = 0x80102030u;
};

class Actor : public VnSgNode
{
    VN_DECLARE_TYPE(Actor)
};

// Turns the top of the stack into text to compare. Errors and plain values go to ScriptResultText;
// a script object becomes its node's name, and a userdata that is no node becomes the word
// "userdata". The name is copied into the string before the value is popped.
std::string Result(lua_State* L, int iStatus)
{
    if (iStatus != 0 || !lua_isuserdata(L, -1)) return ScriptResultText(L, iStatus);
    VnNodeBase* pNode = nullptr;
    std::string text = GetScriptObject(L, -1, pNode) ? pNode->GetNameOrNoName() : "userdata";
    lua_pop(L, 1);
    return text;
}
} // namespace

class ScriptNodeMethods : public ScriptTest
{
protected:
    void RegisterExtraTypes() override
    {
        VnTypeRecord::AddNodeType(&AttrNode::ms_pTypeRecord, "VnTestAttrNode", &VnSgTransformNode::ms_pTypeRecord,
                                  VN_CLASSID("VTAN"), nullptr, VN_SG_TRANSFORM_NODE_OBJECT_SIZE,
                                  &AttrNode::CreateObject);
        VnTypeRecord::AddNodeType(&Actor::ms_pTypeRecord, "VnSgActorNode", &VnSgNode::ms_pTypeRecord,
                                  VN_CLASSID("VTAC"), nullptr, VN_SG_NODE_OBJECT_SIZE, &Actor::CreateObject);
    }

    // A node of the type under the parent, named, tagged, and a global of that name.
    template <typename T>
    T* Add(VnSgNode* pParent, const char* pcName, const char* pcTag = nullptr)
    {
        // The node is initialised, named and tagged before it enters the tree or is handed to Lua.
        // Its name is also the Lua global, so it has to be a valid identifier for test code to use
        // it, and a second node of the same name takes over the global.
        auto* p = static_cast<T*>(T::CreateObject());
        p->OnInit();
        p->SetName(pcName);
        if (pcTag) p->SetTag(pcTag);
        if (pParent) {
            pParent->AddChild(p);
        } else {
            m_keep.emplace_back(p);
        }
        PushNodeToScript(p, L());
        lua_setglobal(L(), pcName);
        return p;
    }

    // Compiles and runs one piece of Lua in the shared state, so globals and node changes carry
    // over to the next call. A chunk that returns nothing yields nil, which is why the setter
    // tests end in "return 1": a "1" proves that the whole chunk ran without an error.
    std::string Eval(const char* pcCode)
    {
        // The separate prefix keeps a mistake in the test's own Lua from passing as an expected
        // "error: " result. The message stays on the stack until TearDown empties it.
        if (luaL_loadstring(L(), pcCode) != 0) return std::string("syntax: ") + lua_tostring(L(), -1);
        return Result(L(), lua_pcall(L(), 0, 1, 0));
    }

    void TearDown() override
    {
        // The stack is emptied and the kept nodes are unlinked and released before the base class
        // takes down its part.
        lua_settop(L(), 0);
        for (auto& node : m_keep) node->Unlink(1, 1);
        m_keep.clear();
        ScriptTest::TearDown();
    }

    // Holds the nodes made without a parent, since no tree holds them and the tests work with raw
    // pointers.
    std::vector<VnTNodeRef<VnSgNode>> m_keep;
};

TEST_F(ScriptNodeMethods, FlagsNamesAndEquality)
{
    VnSgNode* pTop = Add<VnSgNode>(nullptr, "top");
    Add<VnSgNode>(pTop, "plain");
    // Sets the render bit without the enabled bit, so the first IsShown gives 0 and EnableNode
    // alone turns it to 1.
    pTop->SetBaseFlags(VN_BF_ACTIVE_RENDER);
    // The cases share one node and depend on their order, as each flag case starts from what the
    // earlier ones left. Wake gives 1, for example, and DisableNode right after it takes IsAwake
    // back to 0. The call with a dot passes no self, hence the argument count error.
    const CodeCase cases[] = {
        {"return top:GetName()", "top"},
        {"return top:GetTag()", "NoTag"},
        {"return top:IsShown()", "0"},
        {"top:EnableNode() return top:IsShown()", "1"},
        {"top:Hide() return top:IsShown()", "0"},
        {"top:Show() top:Sleep() return top:IsAwake()", "0"},
        {"top:Wake() return top:IsAwake()", "1"},
        {"top:DisableNode() return top:IsAwake()", "0"},
        {"return top.GetName()", "error: wrong number of args for function -- expecting 1 ([thkttf0f])"},
        {"return top == plain", "false"},
        {"return top:IsEqual(top)", "true"},
        {"return top.x", "nil"},
        {"top.x = 1 return 1", "error: attempt to index a userdata value"},
        {"return plain:FindChildNodeByPartialName('zz')", "nil"},
    };
    for (const auto& c : cases) {
        const std::string result = Eval(c.pcCode);
        // For this kind of error the test asks for a failure and leaves the interpreter's exact
        // wording open.
        if (std::string(c.pcExpected).rfind("error: attempt", 0) == 0)
            EXPECT_EQ(result.rfind("error: ", 0), 0u) << c.pcCode << " gave " << result;
        else
            EXPECT_EQ(result, c.pcExpected) << c.pcCode;
    }
    EXPECT_STREQ(m_pManager->GetMessageText(0).GetCStr(), "FindChildNodeByPartialName error: unable to find - zz\n");
    // Two objects of one node compare equal.
    PushNodeToScript(pTop, L());
    lua_setglobal(L(), "again");
    EXPECT_EQ(Eval("return again == top"), "true");
}

TEST_F(ScriptNodeMethods, AttributeSettersWriteByKind)
{
    AttrNode* pNode = Add<AttrNode>(nullptr, "thing");
    // Numbers going to integer attributes are cut toward zero, so -2.7 becomes -2. The read-only
    // name and the unknown name are passed over without an error, or the chunk would not reach its
    // return.
    ASSERT_EQ(Eval("thing:SetAttr('Flag3', 0.5) thing:SetAttr('Count', -2.7) thing:SetAttr('Speed', 1.25)\n"
                   "thing:SetAttr('Locked', 5) thing:SetAttr('Nothing', 1) thing:SetAttrString('Label', 'door')\n"
                   "thing:SetAttrVector('Point', vector(1, 2, 3)) thing:SetAttrF2('Quad', 4, 5)\n"
                   "thing:SetAttrF2('Pair', 6, 7) thing:SetAttrF3('Tint', 2, -1, 0.5) return 1"),
              "1");
    EXPECT_EQ(pNode->m_uiWord, 0xF7u); // bit 3 cleared: 0.5 truncates to 0
    EXPECT_EQ(pNode->m_iCount, -2);
    EXPECT_EQ(pNode->m_fSpeed, 1.25f);
    EXPECT_EQ(pNode->m_fLocked, 1.0f);
    EXPECT_STREQ(pNode->m_label.GetCStr(), "door");
    EXPECT_EQ(pNode->m_afPoint[0], 1.0f);
    EXPECT_EQ(pNode->m_afPoint[2], 3.0f);
    EXPECT_EQ(pNode->m_afPoint[3], 0.0f);
    EXPECT_EQ(pNode->m_afQuad[0], 4.0f);
    EXPECT_EQ(pNode->m_afQuad[1], 5.0f);
    // Two loose floats change the first two elements of a Quad and leave the rest, so the marker
    // survives here.
    EXPECT_EQ(pNode->m_afQuad[3], 9.0f);
    EXPECT_EQ(pNode->m_afPair[1], 7.0f);
    // Colour parts are held to the range 0 to 1 and then scaled by 255 and cut: 2 gives 255, -1
    // gives 0, and 0.5 gives 127.5, so 127.
    EXPECT_EQ(pNode->m_uiTint, 0x80FF007Fu); // alpha kept, red 255, green 0, blue 127
    ASSERT_EQ(Eval("thing:SetAttrF4('Tint', 0, 0, 0, 1) thing:SetAttr('Word', 7.9) return 1"), "1");
    EXPECT_EQ(pNode->m_uiTint, 0xFF000000u);
    EXPECT_EQ(pNode->m_uiWord, 7u);
    // The top bit is a bit like the others. A vector sets a pair from its first two; three loose floats do not.
    ASSERT_EQ(Eval("thing:SetAttr('Flag31', 1) thing:SetAttrVector('Pair', vector(8, 9, 10))\n"
                   "thing:SetAttrF3('Pair', 1, 2, 3) return 1"),
              "1");
    EXPECT_EQ(pNode->m_uiWord, 0x80000007u);
    EXPECT_EQ(pNode->m_afPair[0], 8.0f);
    EXPECT_EQ(pNode->m_afPair[1], 9.0f);
    ASSERT_EQ(Eval("thing:SetAttr('Flag31', 0) return 1"), "1");
    EXPECT_EQ(pNode->m_uiWord, 7u);
    // The node itself counts as an argument: this call passes two where three are expected.
    EXPECT_EQ(Eval("return thing:SetAttr('Speed')"),
              "error: wrong number of args for function -- expecting 3 ([thkfft3f])");
}

// The searches look beyond the calling node's own children: self gets sibling rather than below,
// and root does not find the Door tag on its direct child. They do go down into other branches, as
// deep is found under other before exact. Tags and partial names match in any case, so 'key' fits
// "KEY" and 'ELO' fits "below".
TEST_F(ScriptNodeMethods, NearestNodeAndTagSearchesFollowTheirOrder)
{
    VnSgNode* pRoot = Add<VnSgNode>(nullptr, "root");
    VnSgNode* pSelf = Add<VnSgNode>(pRoot, "self", "Door");
    Add<Actor>(pSelf, "below");
    Add<Actor>(pRoot, "sibling");
    VnSgNode* pOther = Add<VnSgNode>(pRoot, "other");
    Add<VnSgNode>(pOther, "deep", "KEY");
    Add<VnSgNode>(pRoot, "exact", "Key");
    const CodeCase cases[] = {
        {"return self:FindActor()", "sibling"},       {"return sibling:FindActor()", "sibling"},
        {"return self:FindNodeByTag('key')", "deep"}, {"return root:FindNodeByTag('Door')", "nil"},
        {"return self:FindTransform()", "nil"},       {"return self:FindChildNodeByPartialName('ELO')", "below"},
        {"return self:GetAncestorEntity()", "nil"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.pcCode), c.pcExpected) << c.pcCode;
    // Messages are numbered in the order they were reported, and the brackets hold the name of the
    // node that searched.
    EXPECT_STREQ(m_pManager->GetMessageText(0).GetCStr(),
                 "FindNodeByTag error: failed to find node by tag: Door (root)\n");
    EXPECT_STREQ(m_pManager->GetMessageText(1).GetCStr(),
                 "FindTransform error: failed to find transform node (self)\n");
}

TEST_F(ScriptNodeMethods, SetNodeParentMovesANodeButNeverBelowItself)
{
    VnSgNode* pRoot = Add<VnSgNode>(nullptr, "root");
    VnSgNode* pA = Add<VnSgNode>(pRoot, "a");
    VnSgNode* pB = Add<VnSgNode>(pA, "b");
    VnSgNode* pC = Add<VnSgNode>(pRoot, "c");
    EXPECT_EQ(Eval("b:SetNodeParent(c) return 1"), "1");
    EXPECT_EQ(pB->GetParent(), pC);
    EXPECT_EQ(pC->GetFirstChild(), pB);
    EXPECT_EQ(pA->GetFirstChild(), nullptr);
    // By now b hangs under c, which hangs under root, so this move would close a loop. It is
    // refused without a script error, and root stays without a parent.
    EXPECT_EQ(Eval("root:SetNodeParent(b) return 1"), "1");
    EXPECT_EQ(pRoot->GetParent(), nullptr);
    EXPECT_EQ(Eval("return b:SetNodeParent(5)"), "error: arg 2 is not a Vornic object");
}

TEST_F(ScriptNodeMethods, TriggerAndWaitWaitsWhileTheNodeStaysEnabled)
{
    VnSgNode* pDoor = Add<VnSgNode>(m_root.Get(), "door");
    // With the flags cleared, an enabled bit seen later can have come from TriggerAndWait alone.
    pDoor->SetBaseFlags(0);
    VnSgLuaScriptNode* pNode =
        MakeInstance(MakeCompiled("Def", "global stage\nstage = 1\ndoor:TriggerAndWait()\nstage = 2\n"), "Node");
    pNode->Update();
    EXPECT_TRUE(pDoor->HasBaseFlags(VN_BF_ENABLED));
    EXPECT_EQ(EnvGlobal(pNode, "stage"), "1");
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "stage"), "1");
    // Clearing the enabled bit does not resume the script by itself; the wait ends when the script
    // node is next updated.
    pDoor->StopTrigger();
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "stage"), "2");
}

TEST_F(ScriptNodeMethods, WorldPositionAndManagerGlobals)
{
    AttrNode* pNode = Add<AttrNode>(nullptr, "thing");
    // Writes the position straight into the matrix of the current update index, so the test needs
    // no scene update before the script reads it.
    pNode->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran = VnVector4(1.5f, -2.0f, 3.0f, 1.0f);
    EXPECT_EQ(Eval("local p = thing:GetWorldPosition() return p[1] .. ' ' .. p[2] .. ' ' .. p[3]"), "1.5 -2 3");
    // A scene node never gets a "g_" global, whatever its name; managers do.
    EXPECT_EQ(Eval("return rawget(_G, 'g_thing')"), "nil");
    lua_getglobal(L(), (std::string("g_") + m_pManager->GetNameOrNoName()).c_str());
    VnNodeBase* pManager = nullptr;
    EXPECT_TRUE(GetScriptObject(L(), -1, pManager));
    EXPECT_EQ(pManager, m_pManager);
    lua_pop(L(), 1);
}
} // namespace scripttest
