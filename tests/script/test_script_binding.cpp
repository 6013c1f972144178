// Bound objects: counted pushes, kinds, method tables by type, script nodes'
// own tables, and script objects that outlive their node.
#include "tests/script/test_script_fixture.h"

#include "script/VnScriptBinding.h"

namespace scripttest
{
namespace
{
class Plain : public VnSgNode
{
    VN_DECLARE_TYPE(Plain)
};
} // namespace

using ScriptBinding = ScriptTest;

TEST_F(ScriptBinding, EachPushCountsTheNodeAndCollectionGivesTheCountsBack)
{
    VnTNodeRef<VnSgNode> node(new VnSgNode());
    const uint32_t uiBefore = node->GetRefCount();
    PushNodeToScript(node.Get(), L());
    PushNodeToScript(node.Get(), L());
    EXPECT_EQ(node->GetRefCount(), uiBefore + 2);
    EXPECT_FALSE(lua_rawequal(L(), -1, -2));
    EXPECT_TRUE(lua_equal(L(), -1, -2)); // same engine object
    VnNodeBase* pOut = nullptr;
    EXPECT_TRUE(GetScriptObject(L(), -1, pOut));
    EXPECT_EQ(pOut, node.Get());
    EXPECT_EQ(lua_gettop(L()), 2);
    lua_pop(L(), 2);
    lua_gc(L(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(node->GetRefCount(), uiBefore);
    PushNodeToScript(nullptr, L());
    EXPECT_TRUE(lua_isnil(L(), -1));
    lua_pop(L(), 1);
}

TEST_F(ScriptBinding, KindsKeepEngineObjectsAndMiniGameObjectsApart)
{
    VnScriptClassBinding* pBase = VnScriptClassBinding::Find("VnAdventureGame_MiniGameBase");
    VnScriptClassBinding* pHack = VnScriptClassBinding::Find("Halvix_MiniHack");
    VnScriptClassBinding* pNano = VnScriptClassBinding::Find("Halvix_MiniNano");
    ASSERT_TRUE(pBase && pHack && pNano);
    EXPECT_EQ(pHack->m_pParent, pBase);
    // Eleven records (the decision, overlay and menu managers' the last), numbered 1 to 11 in the order they are
    // made; the six games scripts reach are children of the base, the seventh game has no record.
    int iCount = 0;
    for (VnScriptClassBinding* p = VnScriptClassBinding::GetFirst(); p; p = p->m_pNext) ++iCount;
    EXPECT_EQ(iCount, 11);
    const struct
    {
        const char* pcName;
        uint32_t uiIndex;
    } records[] = {{"Vornic object", 1},
                   {"VnAdventureGame_MiniGameBase", 2},
                   {"Halvix_MiniBeacon", 3},
                   {"Halvix_MiniNano", 4},
                   {"Halvix_MiniCircuit", 5},
                   {"Halvix_MiniAssemble", 6},
                   {"Halvix_MiniHack", 7},
                   {"Halvix_MiniPanel", 8},
                   {"VnAdventureGame_DecisionManager", 9},
                   {"VnAdventureGame_OverlayManager", 10},
                   {"VnAdventureGame_MenuManager", 11}};
    for (const auto& r : records) {
        const VnScriptClassBinding* p = VnScriptClassBinding::Find(r.pcName);
        ASSERT_NE(p, nullptr) << r.pcName;
        EXPECT_EQ(p->m_uiClassIndex, r.uiIndex) << r.pcName;
        if (r.uiIndex >= 3 && r.uiIndex <= 8) {
            EXPECT_EQ(p->m_pParent, pBase) << r.pcName;
        }
    }
    EXPECT_EQ(VnScriptClassBinding::Find("Halvix_MiniSimpleOsc"), nullptr);
    // A mini-game object made as the bindings make them.
    auto* pObject = static_cast<VnScriptObject*>(lua_newuserdata(L(), sizeof(VnScriptObject)));
    *pObject = VnScriptObject{pHack->m_uiClassIndex, 0, pObject, 0};
    lua_rawgeti(L(), LUA_REGISTRYINDEX, pHack->m_iKindTableRef);
    lua_setfenv(L(), -2);
    VnNodeBase* pOut = nullptr;
    EXPECT_FALSE(GetScriptObject(L(), -1, pOut));
    EXPECT_NE(GetBoundObjectOfClass(L(), -1, *pBase), nullptr); // derived from the base
    EXPECT_NE(GetBoundObjectOfClass(L(), -1, *pHack), nullptr);
    EXPECT_EQ(GetBoundObjectOfClass(L(), -1, *pNano), nullptr);
    VnTNodeRef<VnSgNode> node(new VnSgNode());
    PushNodeToScript(node.Get(), L());
    EXPECT_EQ(GetBoundObjectOfClass(L(), -1, *pBase), nullptr);
    lua_pushstring(L(), "not an object");
    EXPECT_FALSE(GetScriptObject(L(), -1, pOut));
    lua_settop(L(), 0);
    lua_gc(L(), LUA_GCCOLLECT, 0);
}

class ScriptBindingTypes : public ScriptTest
{
protected:
    void RegisterExtraTypes() override
    {
        VnTypeRecord::AddNodeType(&Plain::ms_pTypeRecord, "VnTestPlainNode", &VnSgNode::ms_pTypeRecord,
                                  VN_CLASSID("VTPN"), nullptr, VN_SG_NODE_OBJECT_SIZE, &Plain::CreateObject);
    }
};

TEST_F(ScriptBindingTypes, TypesTakeTheNearestAncestorsMethodTable)
{
    // The test type has no table of its own: the scene node's serves.
    VnTNodeRef<VnSgNode> node(static_cast<VnSgNode*>(Plain::CreateObject()));
    PushNodeToScript(node.Get(), L());
    ASSERT_TRUE(lua_getmetatable(L(), -1));
    lua_rawgeti(L(), LUA_REGISTRYINDEX,
                m_pManager->m_aiOwnTypeTableRefs[static_cast<size_t>(VnSgNode::ms_pTypeRecord->GetTypeIndex())]);
    EXPECT_TRUE(lua_rawequal(L(), -1, -2));
    EXPECT_EQ(m_pManager->m_aiOwnTypeTableRefs[static_cast<size_t>(Plain::ms_pTypeRecord->GetTypeIndex())],
              VN_SCRIPT_NOREF);
    lua_settop(L(), 0);
    // Assigning a field of a bound object is an error of the runtime.
    PushNodeToScript(node.Get(), L());
    lua_setglobal(L(), "obj");
    EXPECT_NE(luaL_dostring(L(), "obj.x = 1"), 0);
    lua_settop(L(), 0);
    lua_pushnil(L());
    lua_setglobal(L(), "obj");
    lua_gc(L(), LUA_GCCOLLECT, 0);
}

TEST_F(ScriptBinding, ScriptNodeObjectsFindTheNodeTableFirstAndHoldNoCount)
{
    VnSgLuaScriptNode* pNode = MakeInstance(MakeCompiled("Def", "global x\nx = 1\n"), "Node");
    pNode->Update();
    const uint32_t uiCount = pNode->GetRefCount();
    PushNodeToScript(pNode, L());
    EXPECT_EQ(pNode->GetRefCount(), uiCount);
    lua_getfield(L(), -1, "script"); // from T
    lua_rawgeti(L(), LUA_REGISTRYINDEX, pNode->GetEnvironmentRef());
    EXPECT_TRUE(lua_rawequal(L(), -1, -2));
    lua_pop(L(), 2);
    lua_getfield(L(), -1, "IsEqual"); // from the class methods behind T
    EXPECT_TRUE(lua_isfunction(L(), -1));
    lua_settop(L(), 0);
}

TEST_F(ScriptBinding, ObjectOfAFreedScriptNodeNoLongerReachesIt)
{
    VnDefLuaScriptNode* pDefinition = MakeCompiled("Def", "global x\n");
    VnSgLuaScriptNode* pKeeper = MakeInstance(pDefinition, "Keeper");
    pKeeper->Update();
    VnNodeBase* pGone = nullptr;
    {
        VnTNodeRef<VnSgNode> out;
        pDefinition->CreateInstance(out, 0, "Short", m_root.Get(), 0);
        pGone = out.Get();
        // The keeper's script holds the short-lived node in its globals.
        SetEnvNode(pKeeper, "held", pGone);
        out->Unlink(1, 1);
    }
    m_pApp->GetDeleteQueue()->Flush(-1);
    lua_rawgeti(L(), LUA_REGISTRYINDEX, pKeeper->GetEnvironmentRef());
    lua_getfield(L(), -1, "held");
    VnNodeBase* pOut = nullptr;
    EXPECT_FALSE(GetScriptObject(L(), -1, pOut));
    EXPECT_EQ(pOut, nullptr);
    lua_settop(L(), 0);
}
} // namespace scripttest
