// Script nodes: compiling, the run states, waits, the instruction limit,
// error reports, function calls and messages, require.
#include "tests/script/test_script_fixture.h"

#include "core/memory/VnMemoryManager.h"
#include "core/object/VnMessage.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace scripttest
{
namespace
{
// A native wait of the second yield kind: waits while the global "hold" is true.
int WaitWhileHeld(lua_State* L)
{
    // The global is found in the calling script's own environment, where the script's "global
    // hold" put it.
    lua_getglobal(L, "hold");
    const bool bHold = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    if (bHold) {
        // After this kind of yield the function is called again on the next step rather than
        // continued past the call. That is how it can test "hold" afresh and keep waiting for as
        // many steps as it takes.
        lua_yield2(L);
        return -1;
    }
    return 0;
}

// Calls the named function on the calling script's own node while its script runs.
int CallOwnNode(lua_State* L)
{
    // A script finds its own node as a raw pointer under "__node". The value is popped before the
    // call, so the node is entered with the stack as it was.
    lua_getglobal(L, "__node");
    auto* pNode = static_cast<VnSgLuaScriptNode*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    lua_pushboolean(L, pNode->CallScriptFunction(luaL_checkstring(L, 1), 1));
    return 1;
}
// Resets the calling script's own node while its script runs.
int ResetOwnNode(lua_State* L)
{
    lua_getglobal(L, "__node");
    // The script that called this goes on running after the reset, so the node has to tell the old
    // run's outcome from its new state.
    static_cast<VnSgLuaScriptNode*>(lua_touserdata(L, -1))->Reset();
    lua_pop(L, 1);
    return 0;
}
} // namespace

class ScriptNodes : public ScriptTest
{
protected:
    // The node's global "stage" as the function called on it (after one step of its chunk) leaves it, then after
    // one step more: "<after the call> / <after the step>".
    std::string StagesAroundCall(VnSgLuaScriptNode* pNode, const char* pcFunction)
    {
        pNode->Update();
        EXPECT_TRUE(pNode->CallScriptFunction(pcFunction, 1)) << pcFunction;
        const std::string afterCall = EnvGlobal(pNode, "stage");
        // If the chunk were still parked at a yield, or the call had queued a function, it would
        // run in this step and change the stage.
        pNode->Update();
        return afterCall + " / " + EnvGlobal(pNode, "stage");
    }
};

TEST(ScriptExtension, ForcesLuaExtensionUnlessPresentInAnyCase)
{
    // A name that contains ".lua" anywhere, in any case, is left as it is, even "old.lua.bak".
    // Otherwise the name is cut at its first dot and ".lua" is added, so "a.b.c" becomes "a.lua"
    // and ".hidden" becomes ".lua". An empty name stays empty.
    const struct
    {
        const char* pcIn;
        const char* pcOut;
    } cases[] = {{"intro", "intro.lua"},
                 {"intro.txt", "intro.lua"},
                 {"a.b.c", "a.lua"},
                 {"Door.LUA", "Door.LUA"},
                 {"old.lua.bak", "old.lua.bak"},
                 {"", ""},
                 {"Scripts/x.Lua", "Scripts/x.Lua"},
                 {".hidden", ".lua"}};
    for (const auto& c : cases)
        EXPECT_STREQ(VnDefLuaScriptNode::ForceLuaExtension(VnString(c.pcIn)).GetCStr(), c.pcOut) << c.pcIn;
}

TEST_F(ScriptNodes, CompilesFromFileAndReportsFileAndSyntaxFailuresWithoutRunning)
{
    WriteFile("good.lua", "global ran\nran = true\n");
    VnDefLuaScriptNode* pGood = MakeDefinition("Good_Def");
    pGood->SetScriptFilename("good.lua");
    VnSgLuaScriptNode* pNode = MakeInstance(pGood, "Good");
    pNode->Update(); // compiles on the first step, then runs the chunk
    EXPECT_EQ(pGood->GetCompileState(), VnDefLuaScriptNode::COMPILE_OK);
    EXPECT_EQ(EnvGlobal(pNode, "ran"), "true");
    EXPECT_EQ(pNode->GetRunStatus(), VnSgLuaScriptNode::STATUS_IDLE);

    VnDefLuaScriptNode* pMissing = MakeDefinition("Missing_Def");
    pMissing->SetScriptFilename("absent.lua");
    // Compiling directly shows the result without an instance: 0 for failure, with the reason kept
    // on the definition.
    EXPECT_EQ(pMissing->CompileScript(), 0);
    EXPECT_STREQ(pMissing->GetCompileError().GetCStr(), "couldn't open file.");
    EXPECT_EQ(pMissing->GetCompileState(), VnDefLuaScriptNode::COMPILE_FAILED);

    // The mistake is on the second line, which the ":2:" looked for in the compile error points
    // to.
    WriteFile("bad.lua", "global x\nx = = 1\n");
    VnDefLuaScriptNode* pBad = MakeDefinition("Bad_Def");
    pBad->SetScriptFilename("bad.lua");
    VnSgLuaScriptNode* pBadNode = MakeInstance(pBad, "Bad");
    pBadNode->Update();
    EXPECT_EQ(pBad->GetCompileState(), VnDefLuaScriptNode::COMPILE_FAILED);
    EXPECT_NE(std::string(pBad->GetCompileError().GetCStr()).find(":2:"), std::string::npos)
        << pBad->GetCompileError().GetCStr();
    // Never runs, and nothing is shown.
    EXPECT_EQ(pBadNode->GetRunState(), VnSgLuaScriptNode::STATE_START_CHUNK);
    EXPECT_TRUE(m_pManager->GetMessageText(0).IsEmpty());
}

// A script file that cannot get its memory, failed at each request in turn, is refused by name (or by the
// compiler's own memory message) and never runs; the program goes on to compile it whole, and a script
// compiled before keeps its chunk when compiling it again runs out of memory.
TEST_F(ScriptNodes, AScriptThatCannotGetItsMemoryIsRefusedByNameAndACompiledOneStays)
{
    // The script adds up 0 to 199, which makes 19900. Its length makes compiling it ask for memory
    // many times, and the sum proves at the end that no line was lost.
    std::string text = "global total\ntotal = 0\n";
    for (int i = 0; i < 200; ++i) text += "total = total + " + std::to_string(i) + "\n";
    WriteFile("long.lua", text);
    int iRefusals = 0;
    VnDefLuaScriptNode* pCompiled = nullptr;
    // Each round lets a later memory request fail, until n is larger than the number of requests a
    // compile makes and the compile succeeds. The 5000 merely bounds the loop; reaching it leaves
    // pCompiled null and fails the assertion below.
    for (uint32_t n = 1; n < 5000 && !pCompiled; ++n) {
        // A new definition for each round, so that no round starts from what a refused compile
        // left behind.
        VnDefLuaScriptNode* pDefinition = MakeDefinition(("Long_" + std::to_string(n)).c_str());
        pDefinition->SetScriptFilename("long.lua");
        VnTestLogCapture log;
        VnMemoryManager::FailRequestAfter(n);
        const int iResult = pDefinition->CompileScript();
        // Switched off straight after the call, so that the planned failure falls on CompileScript
        // and not on the checks that follow.
        VnMemoryManager::FailRequestAfter(0);
        if (iResult) {
            pCompiled = pDefinition;
            break;
        }
        ++iRefusals;
        EXPECT_EQ(pDefinition->GetCompileState(), VnDefLuaScriptNode::COMPILE_FAILED) << n;
        const std::string error = pDefinition->GetCompileError().GetCStr();
        // The refusal takes one of two forms, depending on which request failed: a log line naming
        // the file, or the compiler's own error text, which mentions memory.
        EXPECT_TRUE(log.Contains("Script \"long.lua\": not enough memory") || error.find("memory") != std::string::npos)
            << n << ": " << error << " / " << log.GetText();
    }
    ASSERT_NE(pCompiled, nullptr);
    // Without a refusal the loop would have tested nothing but a normal compile.
    EXPECT_GE(iRefusals, 1);

    // The reference to the compiled chunk has to stay the same through a recompile that is refused
    // before the compiler runs out of memory itself.
    const int iChunk = pCompiled->GetChunkRef();
    for (uint32_t n = 1; n < 5000; ++n) {
        VnTestLogCapture log;
        VnMemoryManager::FailRequestAfter(n);
        const int iResult = pCompiled->CompileScript();
        VnMemoryManager::FailRequestAfter(0);
        // The loop ends on a compile that succeeded, which leaves the definition usable for the
        // instance made below.
        if (iResult) break;
        if (!log.Contains("not enough memory")) continue; // the compiler's own refusal: a failed compile
        EXPECT_EQ(pCompiled->GetCompileState(), VnDefLuaScriptNode::COMPILE_OK) << n;
        EXPECT_EQ(pCompiled->GetChunkRef(), iChunk) << n;
    }
    VnSgLuaScriptNode* pNode = MakeInstance(pCompiled, "Long");
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "total"), "19900");
}

TEST_F(ScriptNodes, NewInstanceIsIdleUntilResetThenRunsChunkAndInit)
{
    VnDefLuaScriptNode* pDefinition =
        MakeCompiled("Def", "global inits, order\n"
                            "inits = 0\norder = 'chunk'\n"
                            "global function Init() inits = inits + 1; order = order .. ',init' end\n");
    // The last argument leaves out the start that the other tests rely on, so the node stays idle
    // until Reset is called.
    VnSgLuaScriptNode* pNode = MakeInstance(pDefinition, "Node", nullptr, false);
    EXPECT_EQ(pNode->GetRunState(), VnSgLuaScriptNode::STATE_IDLE);
    pNode->Update();
    // The update of an idle node did not even run the chunk, or "order" would have a value.
    EXPECT_EQ(EnvGlobal(pNode, "order"), "nil");
    pNode->Reset();
    // One step runs the chunk and then Init. The order matters, because the chunk defines Init and
    // sets the counter that Init raises.
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "order"), "chunk,init");
    EXPECT_EQ(EnvGlobal(pNode, "inits"), "1");
}

TEST_F(ScriptNodes, InstancesKeepSeparateGlobalsAndUpvaluesAndLeaveSharedGlobalsAlone)
{
    // The counter is a local of the chunk, so it is separate for two instances only if the chunk
    // runs once for each of them. Were it shared, B's single call after A's two would give 3
    // instead of 1.
    VnDefLuaScriptNode* pDefinition = MakeCompiled("Def", "local n = 0\nglobal count\n"
                                                          "global function Bump() n = n + 1; count = n end\n");
    VnSgLuaScriptNode* pA = MakeInstance(pDefinition, "A");
    VnSgLuaScriptNode* pB = MakeInstance(pDefinition, "B");
    pA->Update();
    pB->Update();
    pA->CallScriptFunction("Bump", 1);
    pA->CallScriptFunction("Bump", 1);
    pB->CallScriptFunction("Bump", 1);
    EXPECT_EQ(EnvGlobal(pA, "count"), "2");
    EXPECT_EQ(EnvGlobal(pB, "count"), "1");
    // Read from the shared state, not from a node's environment: what a script declares global
    // must not appear here.
    lua_getglobal(L(), "count");
    EXPECT_TRUE(lua_isnil(L(), -1));
    lua_pop(L(), 1);
    // Another script reads a node's globals through its "script" entry.
    VnSgLuaScriptNode* pProbe =
        MakeInstance(MakeCompiled("Probe_Def", "global other, seen\nseen = other.script.count\n"), "Probe");
    // Has to come before the update, since the chunk reads "other" in its first step. Declaring
    // the name with "global" in the script does not clear the value put there.
    SetEnvNode(pProbe, "other", pA);
    pProbe->Update();
    EXPECT_EQ(EnvGlobal(pProbe, "seen"), "2");
}

TEST_F(ScriptNodes, EndlessLoopStopsAtTheLimitWithFileNodeAndLineMessage)
{
    VnDefLuaScriptNode* pDefinition = MakeCompiled("Def", "while true do end\n", "Scripts\\intro.lua");
    VnSgLuaScriptNode* pNode = MakeInstance(pDefinition, "Door_Script");
    // A small limit, so that the endless loop is cut off soon within a single Update.
    pNode->SetMaxNumInstrs(500);
    VnSgLuaScriptNode* pOther = MakeInstance(MakeCompiled("Other_Def", "global alive\nalive = 1\n"), "Other");
    pNode->Update();
    // Runs after the other node was stopped, to show that the failure leaves the shared Lua state
    // usable.
    pOther->Update();
    EXPECT_EQ(pNode->GetRunState(), VnSgLuaScriptNode::STATE_FAILED);
    EXPECT_EQ(pNode->GetRunStatus(), VnSgLuaScriptNode::STATUS_FAILED);
    EXPECT_STREQ(pNode->GetError().GetCStr(), "script ran for too long, possibly stuck in an infinite loop");
    // The message ends after "line " because the shown part is what follows the first colon of the
    // error, and the error for the instruction limit has no colon.
    EXPECT_STREQ(m_pManager->GetMessageText(0).GetCStr(), "intro.lua(Door_Script):line ");
    // Nothing else was disturbed, and a failed node stays put.
    EXPECT_EQ(EnvGlobal(pOther, "alive"), "1");
    // A failed node is not started again by an update.
    pNode->Update();
    EXPECT_EQ(pNode->GetRunState(), VnSgLuaScriptNode::STATE_FAILED);
}

TEST_F(ScriptNodes, RuntimeErrorIsShownWithTheTextAfterTheFirstColon)
{
    std::string text;
    for (int i = 1; i < 12; ++i) text += "-- line\n";
    text += "error('the door is stuck')\n";
    VnSgLuaScriptNode* pNode = MakeInstance(MakeCompiled("Def", text.c_str()), "Door_Script");
    pNode->Update();
    EXPECT_EQ(pNode->GetRunState(), VnSgLuaScriptNode::STATE_FAILED);
    // Lua puts the source name and the line before the text, so what follows the first colon is
    // "12: the door is stuck". That supplies both the line number and the text of the message.
    EXPECT_STREQ(m_pManager->GetMessageText(0).GetCStr(), "intro.lua(Door_Script):line 12: the door is stuck");
    // The node keeps the longer error, with the source prefix still in front of the line number.
    EXPECT_NE(std::string(pNode->GetError().GetCStr()).find(":12: the door is stuck"), std::string::npos);
}

TEST_F(ScriptNodes, AnEmptyFileIsAScriptThatDoesNothingAndErrorsNameTheLastPartOfThePath)
{
    WriteFile("empty.lua", "");
    VnDefLuaScriptNode* pEmpty = MakeDefinition("Empty_Def");
    pEmpty->SetScriptFilename("empty.lua");
    // A file of no bytes has to count as read and compiled, unlike a file that cannot be opened.
    EXPECT_EQ(pEmpty->CompileScript(), 1) << pEmpty->GetCompileError().GetCStr();
    EXPECT_EQ(pEmpty->GetCompileState(), VnDefLuaScriptNode::COMPILE_OK);
    // A message names the file by what follows the last backslash of its path.
    VnSgLuaScriptNode* pNode =
        MakeInstance(MakeCompiled("Def", "error('stuck')\n", "Scripts\\Act1\\door.lua"), "Door_Script");
    pNode->Update();
    EXPECT_STREQ(m_pManager->GetMessageText(0).GetCStr(), "door.lua(Door_Script):line 1: stuck");
}

TEST_F(ScriptNodes, IdleFunctionRunsEverySecondStep)
{
    VnSgLuaScriptNode* pNode =
        MakeInstance(MakeCompiled("Def", "global n\nn = 0\nglobal function Idle() n = n + 1 end\n"), "Node");
    pNode->Update(); // chunk
    // Six further steps give three calls. An even number of steps makes the count the same
    // whichever step of a pair runs Idle.
    for (int i = 0; i < 6; ++i) pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "n"), "3");
}

TEST_F(ScriptNodes, BothYieldKindsWaitAndResumeOnLaterSteps)
{
    // Registered in the shared globals, which a script reaches for names that its own environment
    // lacks.
    lua_register(L(), "WaitWhileHeld", &WaitWhileHeld);
    VnSgLuaScriptNode* pNode = MakeInstance(MakeCompiled("Def", "global stage, hold\nstage = 1\nhold = true\n"
                                                                "coroutine.yield()\nstage = 2\n"
                                                                "WaitWhileHeld()\nstage = 3\n"),
                                            "Node");
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "stage"), "1");
    // A script waiting at a yield counts as busy, not idle.
    EXPECT_EQ(pNode->GetRunStatus(), VnSgLuaScriptNode::STATUS_BUSY);
    // The first of these two steps passes the plain yield, sets the stage to 2 and starts the
    // native wait. The second finds "hold" still true, so the stage stays at 2.
    pNode->Update();
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "stage"), "2");
    // The value is changed in the node's environment, because that is where the script declared
    // "hold" and where the wait reads it. Setting the field takes the value off the stack, and the
    // pop below removes the table.
    lua_rawgeti(L(), LUA_REGISTRYINDEX, pNode->GetEnvironmentRef());
    lua_pushboolean(L(), 0);
    lua_setfield(L(), -2, "hold");
    lua_pop(L(), 1);
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "stage"), "3");
    EXPECT_EQ(pNode->GetRunStatus(), VnSgLuaScriptNode::STATUS_IDLE);
}

TEST_F(ScriptNodes, CallScriptFunctionAbandonsAWaitingChunkWithinTheFrame)
{
    VnSgLuaScriptNode* pNode =
        MakeInstance(MakeCompiled("Def", "global stage\nglobal function Open() stage = 'open' end\n"
                                         "stage = 'waiting'\ncoroutine.yield()\nstage = 'resumed'\n"),
                     "Node");
    // The first "open" shows that the function ran inside the call itself, without waiting for a
    // step. The second shows that the waiting chunk was dropped, since resuming it would have set
    // "resumed".
    EXPECT_EQ(StagesAroundCall(pNode, "Open"), "open / open");
    EXPECT_FALSE(pNode->CallScriptFunction("Missing", 1));
    EXPECT_STREQ(m_pManager->GetMessageText(0).GetCStr(),
                 "Unable to find function: \"Missing\" (Node) - Please note that script functions cannot be found "
                 "if the node is disabled\n");
}

TEST_F(ScriptNodes, FunctionCalledOnItsOwnRunningNodeStartsAfterTheStep)
{
    lua_register(L(), "CallOwnNode", &CallOwnNode);
    VnSgLuaScriptNode* pNode =
        MakeInstance(MakeCompiled("Def", "global stage\nstage = 'chunk'\n"
                                         "global function Later() stage = 'later' end\n"
                                         "global function Start() CallOwnNode('Later'); stage = 'after call' end\n"),
                     "Node");
    // Start runs at once, but its call to Later is held back because the node is already running.
    // Had Later run inside Start, the line after it would have overwritten the stage, and the
    // second value would be "after call" as well.
    EXPECT_EQ(StagesAroundCall(pNode, "Start"), "after call / later");
}

TEST_F(ScriptNodes, NodeResetByItsOwnRunningScriptStartsAfresh)
{
    lua_register(L(), "ResetOwnNode", &ResetOwnNode);
    VnSgLuaScriptNode* pNode = MakeInstance(
        MakeCompiled("Def", "global function Again() ResetOwnNode(); error('after the reset') end\n"), "Node");
    pNode->Update();
    // The call reports success although the function ends in an error, because the reset has
    // already cut the node loose from that run.
    EXPECT_TRUE(pNode->CallScriptFunction("Again", 1));
    // The abandoned run's error belongs to no run of the node any more.
    EXPECT_EQ(pNode->GetRunState(), VnSgLuaScriptNode::STATE_START_CHUNK);
    EXPECT_TRUE(pNode->GetError().IsEmpty());
    // The chunk runs from its beginning again and ends normally, leaving the node idle.
    pNode->Update();
    EXPECT_EQ(pNode->GetRunStatus(), VnSgLuaScriptNode::STATUS_IDLE);
}

TEST_F(ScriptNodes, TriggerReportsAMissingFunctionAndStopTriggerDoesNot)
{
    VnSgLuaScriptNode* pNode = MakeInstance(MakeCompiled("Def", "global x\n"), "Node");
    pNode->Update();
    // Starts disabled and paused, so that each of the flags checked after Trigger shows a real
    // change.
    pNode->ClearBaseFlagBits(VN_BF_ENABLED);
    pNode->SetBaseFlagBits(VN_BF_PAUSED);
    // The script has no Trigger function. The flags are still set and the result is still 1; the
    // missing function is merely reported.
    EXPECT_EQ(pNode->Trigger(), 1);
    EXPECT_TRUE(pNode->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE));
    EXPECT_FALSE(pNode->HasBaseFlags(VN_BF_PAUSED));
    EXPECT_NE(std::string(m_pManager->GetMessageText(0).GetCStr()).find("\"Trigger\" (Node)"), std::string::npos);
    EXPECT_EQ(pNode->StopTrigger(), 1);
    EXPECT_FALSE(pNode->HasBaseFlags(VN_BF_ENABLED));
    // StopTrigger finds no function of its own either, but adds no second message.
    EXPECT_TRUE(m_pManager->GetMessageText(1).IsEmpty());
}

TEST_F(ScriptNodes, LuaChannelMessagesRunFunctionsAndReportAMissingName)
{
    VnSgLuaScriptNode* pNode = MakeInstance(
        MakeCompiled("Def", "global hits\nhits = 0\nglobal function Hit() hits = hits + 1 end\n"), "Door_Script");
    // The chunk has to run first, because it defines Hit and sets the counter.
    pNode->Update();
    VnMessage message(0, VN_MSG_NONE, VnLuaScriptMessageHandler::MSG_FUNCTION);
    // The message number alone does not say which channel it belongs to; the handler does.
    message.SetHandler(m_pManager->GetMessageHandler());
    message.SetText("Hit");
    pNode->OnMessage(message);
    EXPECT_EQ(EnvGlobal(pNode, "hits"), "1");
    // With an empty name no function is run and the count stays at 1. The report names the sender
    // as NoName because the test sets no sender.
    message.SetText("");
    pNode->OnMessage(message);
    EXPECT_EQ(EnvGlobal(pNode, "hits"), "1");
    EXPECT_STREQ(m_pManager->GetMessageText(0).GetCStr(),
                 "Lua function message sent but missing function name, sent from NoName to Door_Script\n");
    EXPECT_STREQ(m_pManager->GetMessageHandler()->GetName().GetCStr(), "LUA");
    EXPECT_EQ(m_pManager->GetMessageHandler()->FindMessage(VnString("CALLBACK")), 2u);
}

TEST_F(ScriptNodes, PassesChannelMessagesToChildrenWhenAsked)
{
    VnDefLuaScriptNode* pParentDef = MakeCompiled("Parent_Def", "global x\n");
    // Passing messages on is a setting of the definition, not of the instance.
    pParentDef->SetPassUnhandledMessagesToChildren(1);
    VnSgLuaScriptNode* pParent = MakeInstance(pParentDef, "Parent");
    VnSgLuaScriptNode* pChild = MakeInstance(
        MakeCompiled("Child_Def", "global got\nglobal function Ping() got = true end\n"), "Child", pParent);
    // Both chunks run before a message is sent, or the child would not have its Ping function yet.
    pParent->Update();
    pChild->Update();
    VnMessage message(0, VN_MSG_NONE, VnLuaScriptMessageHandler::MSG_CALLBACK);
    message.SetHandler(m_pManager->GetMessageHandler());
    message.SetText("Ping");
    pParent->OnMessage(message); // CALLBACK: the parent does not act on it itself
    EXPECT_EQ(EnvGlobal(pChild, "got"), "nil");
    // The same message with FUNCTION in place of CALLBACK. The parent's script has no Ping, so the
    // message goes on to the child, which does.
    message.SetWord(0, VN_MSG_NONE, VnLuaScriptMessageHandler::MSG_FUNCTION);
    pParent->OnMessage(message);
    EXPECT_EQ(EnvGlobal(pChild, "got"), "true");
}

TEST_F(ScriptNodes, PausedClockHoldsStepsAndQueuedFunctionsUntilItGoesOn)
{
    VnSgLuaScriptNode* pNode =
        MakeInstance(MakeCompiled("Def", "global n\nn = 0\nglobal function Hit() n = n + 1 end\n"), "Node");
    pNode->Update();
    g_bPaused = true;
    // While the clock is paused the call still finds the function and returns true, but queues it
    // instead of running it at once.
    EXPECT_TRUE(pNode->CallScriptFunction("Hit", 1));
    EXPECT_EQ(pNode->GetRunState(), VnSgLuaScriptNode::STATE_START_FUNCTION);
    // A step under the paused clock neither runs the queued function nor drops it, so the count is
    // still 0 and the next step after the pause makes it 1.
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "n"), "0");
    g_bPaused = false;
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "n"), "1");
}

TEST_F(ScriptNodes, RequireFindsOnlyLibraryNodesByName)
{
    // A module name is looked up as a node called "library_" plus the name, so require('util')
    // finds this one. The value its script returns is what require gives back.
    auto* pLibrary = MakeDefinition<VnDefLuaLibraryScriptNode>("library_util", "VSLL");
    WriteFile("util.lua", "return { answer = 42 }\n");
    pLibrary->SetScriptFilename("util.lua");
    // Has a matching name but is an ordinary script definition, to show that the name alone is not
    // enough.
    MakeCompiled("library_plain", "return 1\n");
    // A file of the module's name is never read.
    WriteFile("nofile.lua", "return 7\n");
    // The failing calls go through pcall, so their messages land in e1 to e3 and the chunk runs on
    // to its end.
    VnSgLuaScriptNode* pNode = MakeInstance(MakeCompiled("Def", "global a, e1, e2, e3\n"
                                                                "a = require('util').answer\n"
                                                                "local ok\n"
                                                                "ok, e1 = pcall(require, 'nofile')\n"
                                                                "ok, e2 = pcall(require, 'plain')\n"
                                                                "ok, e3 = pcall(require, string.rep('m', 300))\n"),
                                            "Node");
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "a"), "42");
    EXPECT_NE(EnvGlobal(pNode, "e1").find("could not find node \"library_nofile\"."), std::string::npos)
        << EnvGlobal(pNode, "e1");
    EXPECT_NE(EnvGlobal(pNode, "e2").find("node \"library_plain\" is not a script library node."), std::string::npos)
        << EnvGlobal(pNode, "e2");
    // The name of 300 letters must give a normal error. The check covers just its start, so it
    // does not settle how much of a long name the message keeps.
    EXPECT_NE(EnvGlobal(pNode, "e3").find("could not find node \"library_mmmm"), std::string::npos);
}

TEST_F(ScriptNodes, LibraryThatCannotCompileGivesTheInvalidScriptMessage)
{
    auto* pLibrary = MakeDefinition<VnDefLuaLibraryScriptNode>("library_broken", "VSLL");
    // No such file is written, so the compile fails when require asks for the script. The script
    // sees the general "invalid script" message rather than the reason.
    pLibrary->SetScriptFilename("broken.lua");
    VnSgLuaScriptNode* pNode =
        MakeInstance(MakeCompiled("Def", "global e\nlocal ok\nok, e = pcall(require, 'broken')\n"), "Node");
    pNode->Update();
    EXPECT_NE(EnvGlobal(pNode, "e").find("node \"library_broken\" has invalid script."), std::string::npos)
        << EnvGlobal(pNode, "e");
    VnTNodeRef<VnSgNode> none;
    // A library definition makes no instance: the call returns 0 and leaves the reference empty.
    EXPECT_EQ(pLibrary->CreateInstance(none, 0, "X", nullptr, 0), 0);
    EXPECT_FALSE(none);
}
} // namespace scripttest
