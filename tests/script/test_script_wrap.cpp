// The function wrappers: tags, arity, parameter and result kinds, object
// checks, and the wait protocol of the second yield.
#include "tests/script/test_script_fixture.h"

#include "script/VnScriptWrap.h"

namespace scripttest
{
namespace
{
struct Game
{
    // The result of Find is dereferenced unchecked, so a binding of this name must be registered
    // before a wrapper asks for it. The same name appears in the messages about a wrong argument.
    static VnScriptClassBinding& ScriptBinding() { return *VnScriptClassBinding::Find("Halvix_MiniHack"); }
    int m_iLives = 3;
};
Game g_game;

// The casts drop fractions: Sum(1, '2', 3.5) adds 1, 2 and 3 to give 6.
int32_t Sum(int32_t a, uint32_t b, float c) { return a + static_cast<int32_t>(b) + static_cast<int32_t>(c); }
void Nothing() {}
// A null pointer reaches the script as nil, while the empty VnString below arrives as an empty
// string.
const char* NullText() { return nullptr; }
VnString NullString() { return VnString(); }
// Returns an integer on purpose of the test: the script must see a number here, where the bool of
// Shown becomes a boolean.
uint32_t Flag(VnScriptConstThis<VnNodeBase> self) { return self->HasBaseFlags(VN_BF_ACTIVE_RENDER) ? 1u : 0u; }
void Rename(VnScriptThis<VnNodeBase> self, const char* pcName) { self->SetName(pcName); }
const char* NameOf(VnSgNode* pNode) { return pNode->GetNameOrNoName(); }
int32_t Lives(VnScriptGame<Game> game) { return game.p->m_iLives; }
VnScriptGame<Game> TheGame() { return {&g_game}; }
VnScriptGame<Game> NoGame() { return {nullptr}; }
// Shared by Counted and the test, which fills it before the cases run and clears it afterwards so
// that the node does not outlive the test.
VnTNodeRef<VnSgNode> g_counted;
VnTNodeRef<VnSgNode> Counted() { return g_counted; }
bool IsTrue(bool b) { return b; }
// Takes the thread, so its object is a plain parameter: the second, counting the thread.
bool Shown(lua_State*, VnScriptThis<VnSgNode> self) { return self->HasBaseFlags(VN_BF_ACTIVE_RENDER); }

// Waits for as many resumes as its argument says, counting on the stack above it.
void WaitResumes(lua_State* L, int32_t iResumes)
{
    // Only the first entry pushes a zero; on a resume the count left by the previous wait is
    // already on top.
    if (!lua_isyield2(L)) {
        lua_pushnumber(L, 0);
    }
    // With iResumes 3 the first call gets 0 and the resumes get 1, 2 and 3. The first three of
    // these wait again and the last one returns.
    const double dDone = lua_tonumber(L, -1) + (lua_isyield2(L) ? 1.0 : 0.0);
    lua_pop(L, 1);
    if (dDone < iResumes) {
        // The new count must be on top when the yield happens, because the function starts again
        // from its beginning on resume and its locals are gone.
        lua_pushnumber(L, dDone);
        lua_yield2(L);
    }
}
} // namespace

using ScriptWrap = ScriptTest;

TEST(ScriptWrapTags, TagsFollowTheShape)
{
    // Across these cases the first three varying letters tell whether the function leads with an
    // object, whether that object is const and whether it returns nothing. The digit counts the
    // other parameters, the thread included, and the last letter marks a function that takes the
    // thread.
    EXPECT_STREQ(VnScriptTagOf(&Sum), "[thkfff3f]");
    EXPECT_STREQ(VnScriptTagOf(&Nothing), "[thkfft0f]");
    EXPECT_STREQ(VnScriptTagOf(&Flag), "[thkttf0f]");
    EXPECT_STREQ(VnScriptTagOf(&Rename), "[thktft1f]");
    EXPECT_STREQ(VnScriptTagOf(&WaitResumes), "[thkfft2t]");
    EXPECT_STREQ(VnScriptTagOf(&NameOf), "[thkfff1f]");
    EXPECT_STREQ(VnScriptTagOf(&Shown), "[thkfff2t]");
}

TEST_F(ScriptWrap, ConvertsCallsAndPushesByKind)
{
    lua_State* s = L();
    // Keeps the globals table on top as the target at -1, so the chunks below can call each
    // function by name.
    lua_pushvalue(s, LUA_GLOBALSINDEX);
    VnScriptRegisterFunction(s, -1, "Sum", &Sum);
    VnScriptRegisterFunction(s, -1, "NullText", &NullText);
    VnScriptRegisterFunction(s, -1, "NullString", &NullString);
    VnScriptRegisterFunction(s, -1, "Flag", &Flag);
    VnScriptRegisterFunction(s, -1, "Rename", &Rename);
    VnScriptRegisterFunction(s, -1, "NameOf", &NameOf);
    VnScriptRegisterFunction(s, -1, "Lives", &Lives);
    VnScriptRegisterFunction(s, -1, "TheGame", &TheGame);
    VnScriptRegisterFunction(s, -1, "NoGame", &NoGame);
    VnScriptRegisterFunction(s, -1, "Counted", &Counted);
    VnScriptRegisterFunction(s, -1, "IsTrue", &IsTrue);
    VnScriptRegisterFunction(s, -1, "Shown", &Shown);
    lua_pop(s, 1);
    VnTNodeRef<VnSgNode> node(new VnSgNode());
    PushNodeToScript(node.Get(), s);
    lua_setglobal(s, "node");

    // The object that leads a function is reported as arg -1, as for Rename, while an object in a
    // plain parameter is reported by its position: 1 for NameOf, 2 for Shown because the thread
    // counts first.
    const CodeCase cases[] = {
        {"return Sum(1, '2', 3.5)", "6"},
        {"return Sum(1, 2)", "error: wrong number of args for function -- expecting 3 ([thkfff3f])"},
        {"return Sum(1, 2, 3, 4)", "error: wrong number of args for function -- expecting 3 ([thkfff3f])"},
        {"return NullText() == nil", "true"},
        {"return NullString() == ''", "true"},
        {"return Flag(node)", "1"},
        {"return type(Flag(node))", "number"},
        {"Rename(node, 'Renamed') return NameOf(node)", "Renamed"},
        {"return Rename('x', 'y')", "error: arg -1 is not a Vornic object"},
        {"return NameOf(TheGame())", "error: arg 1 is not a Vornic object"},
        {"return Lives(TheGame())", "3"},
        {"return NoGame() == nil", "true"}, // no object: nil, never an object around a null
        {"return Lives(NoGame())", "error: arg 1 is not a Halvix_MiniHack [not userdata]"},
        {"return Lives(node)", "error: arg 1 is not a Halvix_MiniHack [wrong env]"},
        {"return Lives(5)", "error: arg 1 is not a Halvix_MiniHack [not userdata]"},
        {"return IsTrue(nil)", "error: arg 1 is nil but it should be bool"},
        {"return Shown(TheGame())", "error: arg 2 is not a Vornic object"},
        {"return Shown(5)", "error: arg 2 is not a Vornic object"},
        {"return type(Shown(node))", "boolean"},
        {"return NameOf(Counted())", "Counted"},
    };
    g_counted = new VnSgNode();
    g_counted->SetName("Counted");
    // Taken before any script call, so a reference still held after the collection would show as a
    // higher count.
    const uint32_t uiCount = g_counted->GetRefCount();
    for (const auto& c : cases) {
        ASSERT_EQ(luaL_loadstring(s, c.pcCode), 0) << c.pcCode;
        // One result is asked for, so the call leaves a single value either way: the result, nil
        // if there was none, or the error message.
        EXPECT_EQ(ScriptResultText(s, lua_pcall(s, 0, 1, 0)), c.pcExpected) << c.pcCode;
    }
    EXPECT_STREQ(node->GetName(), "Renamed");
    // The counted result was dropped after the push: once collected, the count is back.
    lua_gc(s, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g_counted->GetRefCount(), uiCount);
    g_counted = nullptr;
    // Removes the script's hold on the node, so the collection below can release it while the
    // local reference still keeps it alive.
    lua_pushnil(s);
    lua_setglobal(s, "node");
    lua_gc(s, LUA_GCCOLLECT, 0);
}

TEST_F(ScriptWrap, WaitsKeepStateOnTheStackAndSkipTheArityCheckOnResume)
{
    lua_State* s = L();
    lua_pushvalue(s, LUA_GLOBALSINDEX);
    VnScriptRegisterFunction(s, -1, "WaitResumes", &WaitResumes);
    lua_pop(s, 1);
    // While it waits, the stack holds the argument and the saved count, two values where one is
    // expected, so an arity check on resume would fail. Bad passes two arguments on a fresh call,
    // where the check does apply.
    VnSgLuaScriptNode* pNode = MakeInstance(MakeCompiled("Def", "global stage\nstage = 1\nWaitResumes(3)\nstage = 2\n"
                                                                "global function Bad() WaitResumes(1, 2) end\n"),
                                            "Node");
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "stage"), "1");
    pNode->Update();
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "stage"), "1");
    // The fourth update is the third resume: the count reaches 3, the wait ends and the chunk runs
    // on to its last line.
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "stage"), "2");
    // Called normally with an extra argument it fails.
    pNode->CallScriptFunction("Bad", 1);
    EXPECT_EQ(pNode->GetRunState(), VnSgLuaScriptNode::STATE_FAILED);
    // The message expects 1 although the tag says 2, since the script does not pass the thread.
    EXPECT_NE(
        std::string(pNode->GetError().GetCStr()).find("wrong number of args for function -- expecting 1 ([thkfft2t])"),
        std::string::npos)
        << pNode->GetError().GetCStr();
    // A wait inside a protected call cannot yield across it.
    VnSgLuaScriptNode* pInside =
        MakeInstance(MakeCompiled("Inside_Def", "global ok, e\nok, e = pcall(WaitResumes, 1)\n"), "Inside");
    pInside->Update();
    // The chunk's own pcall catches the error, so it is read from the global e, and one update is
    // enough because the wait fails at once.
    EXPECT_NE(EnvGlobal(pInside, "e").find("attempt to yield2 across metamethod/C-call boundary"), std::string::npos)
        << EnvGlobal(pInside, "e");
}
} // namespace scripttest
