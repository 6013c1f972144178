// Saved script globals: the writer's tree, a round trip through a saved file,
// the pending load, and the reader's refusals.
#include "tests/script/test_script_fixture.h"

#include <memory>

#include "core/object/VnAttribute.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "script/VnLuaData.h"

namespace scripttest
{
namespace
{
// Exercises the saving and loading of script globals against one live "Door_Script" instance,
// which the fixture makes from this chunk. Run changes the instance's environment and SaveState
// writes it out as "Globals" entries below "LuaData". Reading goes one of two ways: LoadLuaData
// applies a tree at once or returns false with a message, while the manager's LoadState leaves a
// load pending for its later Update steps to finish. Add and Entry build trees by hand for the
// reader. Init counts its runs in inits, which the chunk leaves unset, so a test can tell whether
// Init ran before or after the saved values came back.
const char* const kDoorScript = "global open, count, name, shared, alias, nested, fn, self, tiny, half, inits\n"
                                "open = false\ncount = 0\nname = 'start'\n"
                                "shared, alias, nested, fn, self, tiny, half = 0, 0, 0, 0, 0, 0, 0\n"
                                "global function Init() inits = (inits or 0) + 1 end\n";

// Builds an element tree from a compact description: "tag" or "tag=text",
// children in braces.
VnAttribute* Add(VnAttribute* pParent, const char* pcTag, const char* pcText = nullptr)
{
    VnAttribute* p = pParent->AddElement(pcTag);
    if (pcText) p->SetValueText(pcText);
    // Returning the new element lets calls nest: Add(Add(t, "key"), "string", "k") gives a key
    // element holding a string element with the text k.
    return p;
}
} // namespace

// Adds to the base fixture a door script that has already run, so each test starts with an
// environment that can be saved and changed.
class ScriptData : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        m_pDoor = MakeInstance(MakeCompiled("Door_Def", kDoorScript), "Door_Script");
        // With no load pending, this one step runs the chunk and then Init, so inits is 1 when a
        // test body starts.
        m_pDoor->Update();
    }

    // Runs code as part of the door's script: compiled and run with its environment as globals.
    void Run(const char* pcCode)
    {
        // The thread shares the registry with the main state but has its own globals slot, so
        // swapping that slot leaves the main state's globals alone. It stays on the main stack
        // until the final pop, which keeps the collector from taking it while the code runs.
        lua_State* pThread = lua_newthread(L());
        lua_rawgeti(pThread, LUA_REGISTRYINDEX, m_pDoor->GetEnvironmentRef());
        // Must come before the load: a loaded chunk takes as its environment the globals table the
        // thread has at that moment.
        lua_replace(pThread, LUA_GLOBALSINDEX);
        ASSERT_EQ(luaL_loadstring(pThread, pcCode), 0) << lua_tostring(pThread, -1);
        ASSERT_EQ(lua_pcall(pThread, 0, 0, 0), 0) << lua_tostring(pThread, -1);
        lua_pop(L(), 1);
    }

    // A document with one "Globals" entry for the node, whose inner element the caller fills.
    VnAttribute* Entry(VnXmlDocument& doc, const char* pcNode)
    {
        VnAttribute* pLuaData = doc.GetRoot().FindChild("LuaData");
        // An existing "LuaData" is reused, so a second call on the same document adds a second
        // entry beside the first instead of a second root element.
        if (!pLuaData) pLuaData = Add(&doc.GetRoot(), "LuaData");
        VnAttribute* pEntry = Add(pLuaData, "Globals");
        Add(pEntry, "Node", pcNode);
        // The inner element has the same tag as the entry around it. It is returned empty, and the
        // caller puts the "table" element in it.
        return Add(pEntry, "Globals");
    }

    // Not owned here: MakeInstance stores a reference in m_instances, which keeps the node until
    // TearDown.
    VnSgLuaScriptNode* m_pDoor = nullptr;
};

TEST_F(ScriptData, WriterGivesTheTypedTreeWithSharedTablesAsRefs)
{
    Run("open = true\nshared = {1}\nalias = shared\nnested = {inner = shared}\nfn = print\ntiny = 0.1\nhalf = 1/3\n");
    VnXmlDocument doc;
    m_pManager->SaveState(&doc.GetRoot());
    VnAttribute* pLuaData = doc.GetRoot().FindChild("LuaData");
    ASSERT_NE(pLuaData, nullptr);
    ASSERT_EQ(pLuaData->GetChildCount(), 1u);
    VnAttribute* pEntry = pLuaData->GetChild(0);
    EXPECT_STREQ(pEntry->GetChild(0)->GetName().GetCStr(), "Node");
    EXPECT_STREQ(pEntry->GetChild(0)->GetValueText().GetCStr(), "Door_Script");
    // The entry's second child is the inner "Globals" element, and that one's first child is the
    // table of the whole environment.
    VnAttribute* pTable = pEntry->GetChild(1)->GetChild(0);
    ASSERT_STREQ(pTable->GetName().GetCStr(), "table");
    // Only values at the top level are counted. Which occurrence of the shared table is written in
    // full depends on the order of the walk: if nested comes first, shared and alias are both refs
    // (1 table, 2 refs), otherwise one of them is the table (2 tables, 1 ref). The sum is 3 either
    // way, so the test checks that.
    int iRefs = 0, iTables = 0, iEmptyValues = 0;
    bool bOpen = false, bNode = false;
    std::string count, tiny, half;
    // Keys and values alternate as siblings, so a pair is children i and i + 1, and the step is 2.
    for (uint32_t i = 0; i + 1 < pTable->GetChildCount(); i += 2) {
        const VnAttribute* pKey = pTable->GetChild(i)->GetChild(0);
        const VnAttribute* pValue = pTable->GetChild(i + 1);
        if (pValue->GetChildCount() == 0) {
            ++iEmptyValues; // fn and __node are not kept
            continue;
        }
        const VnAttribute* pV = pValue->GetChild(0);
        if (pV->GetName() == "ref") ++iRefs;
        if (pV->GetName() == "table") ++iTables;
        if (pKey->GetValueText() == "open") bOpen = pV->GetName() == "bool" && pV->GetValueText() == "true";
        // Numbers are written with six decimals when those give the value back, else in full.
        if (pKey->GetValueText() == "count") count = pV->GetValueText().GetCStr();
        if (pKey->GetValueText() == "tiny") tiny = pV->GetValueText().GetCStr();
        if (pKey->GetValueText() == "half") half = pV->GetValueText().GetCStr();
        // A node is saved by name and class, as two children in that order, which is what the
        // reader needs to find it again and check its type.
        if (pKey->GetValueText() == "script_node") {
            bNode = pV->GetName() == "node" && pV->GetChild(0)->GetValueText() == "Door_Script" &&
                    pV->GetChild(1)->GetValueText() == "VnSgLuaScriptNode";
        }
    }
    EXPECT_TRUE(bOpen);
    EXPECT_TRUE(bNode);
    // Numbers are written with six decimals when those give the value back, else in full.
    EXPECT_EQ(count, "0.000000");
    // 0.1 passes the six-decimal check because the text 0.100000 parses to the very same double.
    EXPECT_EQ(tiny, "0.100000");
    // 0.333333 would parse to a different double than 1/3, so 17 significant digits are written.
    EXPECT_EQ(half, "0.33333333333333331");
    EXPECT_EQ(iEmptyValues, 3); // fn, __node and Init are not kept
    // shared is written once in full; its other two occurrences are refs (one
    // at the top level, one inside nested, which is itself a table).
    EXPECT_EQ(iTables + iRefs, 3);
}

TEST_F(ScriptData, AnInstanceOutsideTheSceneIsNotWritten)
{
    VnTNodeRef<VnSgNode> loose;
    // Created directly because MakeInstance puts a null parent under the scene root, and this node
    // must have no parent at all.
    MakeCompiled("Loose_Def", "global v\nv = 1\n")->CreateInstance(loose, 0, "Loose", nullptr, 0);
    auto* pLoose = dynamic_cast<VnSgLuaScriptNode*>(loose.Get());
    ASSERT_NE(pLoose, nullptr);
    pLoose->Reset();
    pLoose->Update();
    // Shows that the instance has an environment that could be saved, so its absence from the tree
    // below comes from its place outside the scene.
    ASSERT_GE(pLoose->GetEnvironmentRef(), 0);
    VnXmlDocument doc;
    m_pManager->SaveState(&doc.GetRoot());
    VnAttribute* pLuaData = doc.GetRoot().FindChild("LuaData");
    ASSERT_NE(pLuaData, nullptr);
    ASSERT_EQ(pLuaData->GetChildCount(), 1u);
    EXPECT_STREQ(pLuaData->GetChild(0)->GetChild(0)->GetValueText().GetCStr(), "Door_Script");
    // This instance is not in m_instances, so TearDown would not unlink it.
    loose->Unlink(1, 1);
}

TEST_F(ScriptData, RoundTripThroughASavedFileRestoresValuesSharingAndNodes)
{
    // The values are picked for their edge cases: markup characters and quotes in name, a numeric
    // key beside a string key, one table reached by three paths, and a tiny that six decimals
    // would turn into 0.000000.
    Run("open = true\ncount = 42.5\nname = 'a<b>&\"c\"'\nshared = {x = 1, [2] = 'two'}\nalias = shared\n"
        "nested = {inner = shared, deep = {{{1}}}}\ntiny = 0.0000001\nhalf = 0.5\nself = script_node\n");
    const std::string path = "Episode1.xml";
    {
        VnXmlDocument doc;
        doc.GetRoot().SetName("SaveGame");
        m_pManager->SaveState(&doc.GetRoot());
        VnFileManager* pFiles = VnFileManager::GetInstance();
        VnStream* pStream = pFiles->OpenReplacement(path.c_str());
        ASSERT_NE(pStream, nullptr);
        const int iWritten = doc.Save(pStream);
        ASSERT_EQ(pFiles->CloseReplacement(pStream, iWritten), 1);
    }
    // Fresh globals, as after a restart of the scripts.
    Run("open = false\ncount = 0\nname = 'start'\nshared = nil\nalias = nil\nnested = nil\nself = nil\n");
    VnXmlDocument doc;
    std::unique_ptr<VnStream> pStream(VnFileManager::GetInstance()->OpenRead(path.c_str(), 0));
    ASSERT_TRUE(pStream);
    ASSERT_EQ(doc.Load(pStream.get()), 1);
    // Nothing is applied yet. The globals wait until the scripts have run their chunks, since a
    // chunk's own assignments such as count = 0 would otherwise overwrite them.
    m_pManager->LoadState(&doc.GetRoot());
    EXPECT_EQ(m_pManager->IsLoadComplete(), 0);
    m_pDoor->Update(); // the reset chunk runs; Init waits for the saved globals
    EXPECT_EQ(EnvGlobal(m_pDoor, "inits"), "nil");
    // This single step ends the load. inits was nil before it; the saved 1 is put back first and
    // Init then adds 1, which gives 2. Had Init run before the values returned, the result would
    // be 1.
    m_pManager->Update();
    EXPECT_EQ(m_pManager->IsLoadComplete(), 1);
    // Init ran once, after the saved count (1, from the first run) was back.
    EXPECT_EQ(EnvGlobals(m_pDoor, {"inits", "open", "count", "name", "tiny", "half"}),
              "2 true 42.5 a<b>&\"c\" 1e-07 0.5");
    // rawequal compares identity, so two equal copies of the shared table would fail here. deep is
    // three tables around the number 1, hence three index steps.
    Run("global same, deepv, selfok\nsame = rawequal(shared, alias) and rawequal(nested.inner, shared)\n"
        "deepv = nested.deep[1][1][1]\nselfok = self == script_node\n");
    EXPECT_EQ(EnvGlobals(m_pDoor, {"same", "deepv", "selfok"}), "true 1 true");
    // A function global is not saved: the one the fresh chunk defined stays.
    EXPECT_EQ(EnvGlobal(m_pDoor, "Init"), "function");
}

// A busy script holds the pending load and a failed one does not, as a failed script would never
// settle.
TEST_F(ScriptData, PendingLoadWaitsForWaitingScriptsButNotForFailedOnes)
{
    VnSgLuaScriptNode* pWaiter = MakeInstance(
        MakeCompiled("Wait_Def", "global hold\nhold = true\nwhile hold do coroutine.yield() end\n"), "Waiter");
    VnSgLuaScriptNode* pBroken = MakeInstance(MakeCompiled("Broken_Def", "error('broken')\n"), "Broken");
    VnXmlDocument doc;
    // The table gets a lone key, an odd count that LoadLuaData refuses (see the "odd" case below).
    // This test looks only at when the load ends, not at any value.
    Add(Add(Entry(doc, "Door_Script"), "table"), "key");
    m_pManager->LoadState(&doc.GetRoot());
    for (VnSgLuaScriptNode* p : {m_pDoor, pWaiter, pBroken}) p->Update();
    EXPECT_EQ(pBroken->GetRunStatus(), VnSgLuaScriptNode::STATUS_FAILED);
    m_pManager->Update();
    EXPECT_EQ(m_pManager->IsLoadComplete(), 0); // the waiter is busy
    // Clears hold in the waiter's environment from outside, so its loop ends at the next Update.
    // setfield pops the value and the last pop removes the environment, which leaves the stack as
    // it was.
    lua_rawgeti(L(), LUA_REGISTRYINDEX, pWaiter->GetEnvironmentRef());
    lua_pushboolean(L(), 0);
    lua_setfield(L(), -2, "hold");
    lua_pop(L(), 1);
    pWaiter->Update();
    m_pManager->Update();
    EXPECT_EQ(m_pManager->IsLoadComplete(), 1);
}

TEST_F(ScriptData, AScriptThatNeverSettlesHoldsTheLoadOnlyForABoundedTime)
{
    VnSgLuaScriptNode* pLoop = MakeInstance(MakeCompiled("Loop_Def", "while true do coroutine.yield() end\n"), "Loop");
    VnXmlDocument doc;
    Add(Add(Entry(doc, "Door_Script"), "table"), "key");
    m_pManager->LoadState(&doc.GetRoot());
    // Starting at 1 gives PENDING_LOAD_FRAMES - 1 manager steps, one short of the limit. The load
    // must still be pending after them and end with the next step.
    for (uint32_t i = 1; i < VnLuaScriptManager::PENDING_LOAD_FRAMES; ++i) {
        pLoop->Update();
        m_pManager->Update();
    }
    EXPECT_EQ(m_pManager->IsLoadComplete(), 0);
    m_pManager->Update();
    EXPECT_EQ(m_pManager->IsLoadComplete(), 1);
    // Giving up ends the wait, not the script: the loop is still busy.
    EXPECT_EQ(pLoop->GetRunStatus(), VnSgLuaScriptNode::STATUS_BUSY);
}

// Only a script that can still make progress may hold a load. Each case makes a busy looping
// instance and sees whether one manager step ends the load.
TEST_F(ScriptData, ABusyScriptThatCannotRunDoesNotHoldTheLoad)
{
    VnDefLuaScriptNode* pLoop = MakeCompiled("Loop_Def", "while true do coroutine.yield() end\n");
    VnTNodeRef<VnSgNode> off(new VnSgNode());
    off->SetName("Off");
    m_root->AddChild(off.Get());
    const struct
    {
        const char* pcCase;
        VnSgNode* pParent;
        uint32_t uiExtFlags;
        int iComplete; // after one manager step
    } cases[] = {
        {"busy and running", nullptr, 0, 0},
        {"below a disabled node", off.Get(), 0, 1},
        {"with its updates switched off", nullptr, VN_EF_DISABLE_UPDATE, 1},
    };
    off->ClearBaseFlagBits(VN_BF_ENABLED);
    for (const auto& c : cases) {
        VnSgLuaScriptNode* pNode = MakeInstance(pLoop, c.pcCase, c.pParent);
        // Called directly, the node runs even below the disabled parent, so each case really
        // starts out busy.
        pNode->Update();
        ASSERT_EQ(pNode->GetRunStatus(), VnSgLuaScriptNode::STATUS_BUSY) << c.pcCase;
        // Set only after the node has become busy. The value 0 in the first two cases sets
        // nothing.
        pNode->SetExtFlagBits(c.uiExtFlags);
        VnXmlDocument doc;
        Add(Entry(doc, "Door_Script"), "table");
        m_pManager->LoadState(&doc.GetRoot());
        m_pDoor->Update(); // the door's chunk runs to its end and settles
        pNode->Update();
        m_pManager->Update();
        EXPECT_EQ(m_pManager->IsLoadComplete(), c.iComplete) << c.pcCase;
        // Out of the way of the next case.
        pNode->SetExtFlagBits(VN_EF_DISABLE_UPDATE);
        // Lets the first case's load finish before the next begins. The loop is bounded by the
        // longest wait a load may take and does nothing when the load has already ended.
        for (uint32_t i = 0; i < VnLuaScriptManager::PENDING_LOAD_FRAMES && !m_pManager->IsLoadComplete(); ++i)
            m_pManager->Update();
        ASSERT_EQ(m_pManager->IsLoadComplete(), 1) << c.pcCase;
    }
}

TEST_F(ScriptData, ANewLoadWaitsItsWholeTimeAgain)
{
    VnSgLuaScriptNode* pLoop = MakeInstance(MakeCompiled("Loop_Def", "while true do coroutine.yield() end\n"), "Loop");
    VnXmlDocument doc;
    Add(Entry(doc, "Door_Script"), "table");
    m_pManager->LoadState(&doc.GetRoot());
    // Settles the door, so the looping script is the one left holding the load.
    m_pDoor->Update();
    for (uint32_t i = 1; i < VnLuaScriptManager::PENDING_LOAD_FRAMES; ++i) {
        pLoop->Update();
        m_pManager->Update();
    }
    // A second load just before the first would give up: its count starts from the beginning.
    m_pManager->LoadState(&doc.GetRoot());
    m_pDoor->Update();
    pLoop->Update();
    m_pManager->Update();
    // Had the count gone on from the first load, this step would have been number
    // PENDING_LOAD_FRAMES and ended the wait.
    EXPECT_EQ(m_pManager->IsLoadComplete(), 0);
    // Starts at 2 because the step above was the first of the new count. The loop brings it to
    // PENDING_LOAD_FRAMES - 1, and the single Update after it reaches the limit.
    for (uint32_t i = 2; i < VnLuaScriptManager::PENDING_LOAD_FRAMES; ++i) {
        pLoop->Update();
        m_pManager->Update();
    }
    EXPECT_EQ(m_pManager->IsLoadComplete(), 0);
    m_pManager->Update();
    EXPECT_EQ(m_pManager->IsLoadComplete(), 1);
}

// An occurrence of a table inside itself is dropped, unlike a second occurrence elsewhere, which
// becomes a ref. The table's other fields survive.
TEST_F(ScriptData, SelfContainingTableIsWrittenWithoutItsInnerOccurrence)
{
    Run("shared = {}\nshared.me = shared\nshared.v = 3\n");
    VnXmlDocument doc;
    m_pManager->SaveState(&doc.GetRoot());
    // Cleared so that the v read below can only come from the loaded tree.
    Run("shared = nil\n");
    VnString error;
    ASSERT_TRUE(LoadLuaData(&doc.GetRoot(), error)) << error.GetCStr();
    Run("global v, me\nv = shared.v\nme = shared.me\n");
    EXPECT_EQ(EnvGlobal(m_pDoor, "v"), "3");
    EXPECT_EQ(EnvGlobal(m_pDoor, "me"), "nil");
}

TEST_F(ScriptData, BadDocumentsAreRefusedWholeWithTheirMessage)
{
    using Fill = void (*)(VnAttribute * pTable);
    const struct
    {
        const char* pcName;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        Fill pfnFill;
        const char* pcError;
    } cases[] = {
        {"bool case",
         [](VnAttribute* t) {
             Add(Add(t, "key"), "string", "k");
             Add(Add(t, "value"), "bool", "True");
         },
         "invalid bool value \"True\"."},
        {"number",
         [](VnAttribute* t) {
             Add(Add(t, "key"), "string", "k");
             Add(Add(t, "value"), "number", "1x");
         },
         "invalid number \"1x\"."},
        {"ref",
         [](VnAttribute* t) {
             // The digits stop at g, so text is left over after the hexadecimal part and the whole
             // ref is refused.
             Add(Add(t, "key"), "string", "k");
             Add(Add(t, "value"), "ref", "0x1g");
         },
         "bad ref \"0x1g\"."},
        {"tag",
         [](VnAttribute* t) {
             Add(Add(t, "key"), "string", "k");
             Add(Add(t, "value"), "float", "1");
         },
         "unknown xml-node type \"float\"."},
        {"key",
         [](VnAttribute* t) {
             Add(Add(t, "kee"), "string", "k");
             Add(Add(t, "value"), "nil");
         },
         "expected \"key\" attribute, got \"kee\"."},
        {"value",
         [](VnAttribute* t) {
             Add(Add(t, "key"), "string", "k");
             Add(Add(t, "val"), "nil");
         },
         "expected \"value\" attribute, got \"val\"."},
        {"odd", [](VnAttribute* t) { Add(Add(t, "key"), "string", "k"); },
         "xml-node for table has invalid number of xml-elements"},
        {"missing node",
         [](VnAttribute* t) {
             Add(Add(t, "key"), "string", "k");
             VnAttribute* n = Add(Add(t, "value"), "node");
             Add(n, "name", "Nowhere");
             Add(n, "type", "VnSgNode");
         },
         "failed to find node \"Nowhere\"."},
        {"wrong type",
         [](VnAttribute* t) {
             Add(Add(t, "key"), "string", "k");
             VnAttribute* n = Add(Add(t, "value"), "node");
             // The name is found, but the node's class is not the one the document asks for.
             Add(n, "name", "Door_Script");
             Add(n, "type", "VnSgActorNode");
         },
         "expected type \"VnSgActorNode\", got class \"VnSgLuaScriptNode\" for node \"Door_Script\"."},
        {"node children",
         [](VnAttribute* t) {
             Add(Add(t, "key"), "string", "k");
             VnAttribute* n = Add(Add(t, "value"), "node");
             Add(n, "name", "Door_Script");
             // Children are counted from 0 in the message: name is #0, and kind stands where type
             // is expected at #1.
             Add(n, "kind", "x");
         },
         "Expected \"type\" for xml-child #1 of \"node\", got \"kind\"."},
    };
    for (const auto& c : cases) {
        // Puts count back to 0, so a 7 seen after the load could only come from the good entry.
        Run("open = false\ncount = 0\n");
        VnXmlDocument doc;
        // A good first entry that must not be applied when a later one fails.
        VnAttribute* pGood = Add(Entry(doc, "Door_Script"), "table");
        Add(Add(pGood, "key"), "string", "count");
        Add(Add(pGood, "value"), "number", "7.000000");
        VnAttribute* pBad = Add(Entry(doc, "Door_Script"), "table");
        c.pfnFill(pBad);
        VnString error;
        EXPECT_FALSE(LoadLuaData(&doc.GetRoot(), error)) << c.pcName;
        EXPECT_STREQ(error.GetCStr(), c.pcError) << c.pcName;
        EXPECT_EQ(EnvGlobal(m_pDoor, "count"), "0") << c.pcName;
        // A refused load must also leave the main Lua stack empty, whatever depth the reader had
        // reached.
        EXPECT_EQ(lua_gettop(L()), 0) << c.pcName;
    }
}

TEST_F(ScriptData, EntriesMustNameScriptInstancesWithTwoChildren)
{
    // A node with this name exists, but it is a definition and has no running instance's globals,
    // so it gets a different message from a name that is not found.
    MakeDefinition("Plain_Def");
    const struct
    {
        const char* pcNode;
        const char* pcError;
    } cases[] = {{"Nobody", "failed to find script node \"Nobody\"."},
                 {"Plain_Def", "\"Plain_Def\" is VnDefLuaScriptNode; should be a VnSgLuaScriptNode."}};
    for (const auto& c : cases) {
        VnXmlDocument doc;
        Add(Entry(doc, c.pcNode), "table");
        VnString error;
        EXPECT_FALSE(LoadLuaData(&doc.GetRoot(), error));
        EXPECT_STREQ(error.GetCStr(), c.pcError);
    }
    VnXmlDocument doc;
    // Built by hand because Entry adds both children, and this entry must have only its "Node".
    VnAttribute* pEntry = Add(Add(&doc.GetRoot(), "LuaData"), "Globals");
    Add(pEntry, "Node", "Door_Script");
    VnString error;
    EXPECT_FALSE(LoadLuaData(&doc.GetRoot(), error));
    EXPECT_STREQ(error.GetCStr(), "Expected 2 xml-children for \"Globals\", got 1.");
    // No "LuaData" at all: nothing to do.
    VnXmlDocument empty;
    EXPECT_TRUE(LoadLuaData(&empty.GetRoot(), error));
}

TEST_F(ScriptData, PairsThatCannotBeKeptAreSkippedAndTheRestIsRead)
{
    VnXmlDocument doc;
    // An element of another kind before the entry is passed over.
    Add(Add(&doc.GetRoot(), "LuaData"), "Other", "x");
    VnAttribute* pTable = Add(Entry(doc, "Door_Script"), "table");
    // A null tag or value leaves that element empty, while the pair itself stays complete, so the
    // table keeps an even number of children. The key is returned so that the caller can add a
    // second value to it.
    const auto Pair = [pTable](const char* pcKeyTag, const char* pcKey, const char* pcValue) {
        VnAttribute* pKey = Add(pTable, "key");
        if (pcKeyTag) Add(pKey, pcKeyTag, pcKey);
        VnAttribute* pValue = Add(pTable, "value");
        if (pcValue) Add(pValue, "number", pcValue);
        return pKey;
    };
    Pair("nil", nullptr, "2");                    // a nil key cannot index a table
    Pair("number", "nan", "3");                   // nor can NaN
    Pair("string", "d", nullptr);                 // a value that was not kept (a function)
    Pair(nullptr, nullptr, "5");                  // a key that was not kept
    Add(Pair("string", "b", "4"), "string", "c"); // a key of two values is no key
    Pair("string", "a", "1 ");                    // blanks may follow a number
    Pair("string", "count", "7");
    VnString error;
    ASSERT_TRUE(LoadLuaData(&doc.GetRoot(), error)) << error.GetCStr();
    EXPECT_EQ(EnvGlobals(m_pDoor, {"count", "a", "b", "c", "d"}), "7 1 nil nil nil");
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptData, DeepNestingIsBoundedOnBothSides)
{
    // nested keeps the outermost table while t moves inward, which makes a chain of 150 tables
    // below it.
    Run("local t = {}\nnested = t\nfor i = 1, 150 do t.n = {}; t = t.n end\n");
    VnXmlDocument doc;
    doc.GetRoot().SetName("SaveGame");
    m_pManager->SaveState(&doc.GetRoot());
    EXPECT_EQ(VnXmlDocument::CanWrite(doc.GetRoot()), 1);
    VnString error;
    // The chain is deeper than the 100 levels the reader allows, yet the saved tree loads, so the
    // writer has cut it off within the reader's limit.
    EXPECT_TRUE(LoadLuaData(&doc.GetRoot(), error)) << error.GetCStr();

    VnXmlDocument deep;
    VnAttribute* p = Add(Entry(deep, "Door_Script"), "table");
    // Each round hangs a table under the key n of the previous one, giving 120 levels below the
    // entry's own table. Nothing here passes through the writer, so the reader has to apply the
    // limit itself.
    for (int i = 0; i < 120; ++i) {
        Add(Add(p, "key"), "string", "n");
        p = Add(Add(p, "value"), "table");
    }
    EXPECT_FALSE(LoadLuaData(&deep.GetRoot(), error));
    EXPECT_STREQ(error.GetCStr(), "tables nested deeper than 100 levels.");
}
} // namespace scripttest
