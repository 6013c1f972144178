/*
 * Runs small Lua scripts against the mini-game manager, then checks both what the scripts read
 * back and what the C++ games hold. A script reaches the manager through its global,
 * g_VnAdventureGame_MiniGameManager, and from there the six games. Refused values show up in a log
 * capture, and refused calls either there or as a Lua error left on the stack. The games belong to
 * the manager and not to a script, so what one script node sets is still there for the next node
 * of the same test. Some tests build on that, while others clear a game's state before they count
 * anything.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "game/minigames/Halvix_MiniAssemble.h"
#include "game/minigames/Halvix_MiniBeacon.h"
#include "game/minigames/Halvix_MiniCircuit.h"
#include "game/minigames/Halvix_MiniHack.h"
#include "game/minigames/Halvix_MiniNano.h"
#include "game/minigames/Halvix_MiniPanel.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/minigames/VnMiniGameScriptServices.h"
#include "game/minigames/VnMiniGamesTypes.h"
#include "test_script_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
// Adds the mini-game types to the common script fixture, and a helper that compiles a text and
// runs it once.
class ScriptMiniGames : public scripttest::ScriptTest
{
protected:
    // The scripts below index g_VnAdventureGame_MiniGameManager, so the manager's type has to be
    // registered for that global to hold anything.
    void RegisterExtraTypes() override { VnRegisterMiniGamesTypes(); }
    // Resets the mini-games before the base fixture is torn down, so that an active game or
    // changed settings are not carried into the base's teardown.
    void TearDown() override
    {
        // GetInstance can give null, for example when the set-up stopped early, and then there is
        // nothing to reset.
        if (VnAdventureGame_MiniGameManager* p = VnAdventureGame_MiniGameManager::GetInstance()) p->Reset();
        scripttest::ScriptTest::TearDown();
    }

    // The text's chunk run once by a new node: its definition "<name>_Def", its instance "<name>".
    VnSgLuaScriptNode* RunScript(const std::string& name, const std::string& text)
    {
        // Two nodes are made: the definition holds the compiled text and the instance runs it. The
        // joined name is a temporary string, which lives until the end of this whole statement, so
        // its c_str() stays valid through both calls.
        VnSgLuaScriptNode* pNode = MakeInstance(MakeCompiled((name + "_Def").c_str(), text.c_str()), name.c_str());
        // The first update runs the chunk, so its globals and functions exist when the node is
        // returned. A script error does not stop the test here; callers look for it in their log
        // capture.
        pNode->Update();
        return pNode;
    }
};

// Every game of the manager as a local named after it.
const std::string kGames = "local m = g_VnAdventureGame_MiniGameManager\n"
                           "local beacon, nano = m:GetBeaconMiniGame(), m:GetNanoMiniGame()\n"
                           "local circuit, assemble = m:GetCircuitMiniGame(), m:GetAssembleMiniGame()\n"
                           "local hack, panel = m:GetHackingMiniGame(), m:GetPanelMiniGame()\n";
} // namespace

// Goes through one game's set-up from a script, then tries three bad StartMiniGame calls, which
// must be refused without disturbing the game already running.
TEST_F(ScriptMiniGames, AScriptSetsAGameUpStartsItAndOutOfRangeValuesAreRefused)
{
    VnAdventureGame_MiniGameManager* pManager = VnAdventureGame_MiniGameManager::GetInstance();
    // Stops the test at once on a null manager, because the pointer is dereferenced further down.
    ASSERT_NE(pManager, nullptr);
    // The capture has to exist before the script runs, since the refusals are logged during the
    // node's first update.
    VnTestLogCapture log;
    // Of the three glyph counts only 6 is taken. 0 and 1024 are refused and leave the 6 in place,
    // which the script then copies into its global. Won is defined here but not called until
    // later, through the mini-game services.
    VnSgLuaScriptNode* pNode = RunScript("Starter", "global glyphs, id\n"
                                                    "local m = g_VnAdventureGame_MiniGameManager\n"
                                                    "local hack = m:GetHackingMiniGame()\n"
                                                    "hack:SetNumGlyphs(6)\n"
                                                    "hack:SetNumGlyphs(0)\n"
                                                    "hack:SetNumGlyphs(1024)\n"
                                                    "glyphs = hack:GetNumGlyphs()\n"
                                                    "m:SetMiniGameID(\"HACK_DOOR\")\n"
                                                    "id = m:GetMiniGameID()\n"
                                                    "m:StartMiniGame(hack)\n"
                                                    "global function Won() glyphs = -1 end\n");
    EXPECT_EQ(EnvGlobal(pNode, "glyphs"), "6");
    EXPECT_EQ(EnvGlobal(pNode, "id"), "HACK_DOOR");
    EXPECT_EQ(pManager->GetActiveGame(), pManager->GameOf<Halvix_MiniHack>());
    EXPECT_TRUE(log.Contains("Halvix_MiniHack:SetNumGlyphs: 0 is out of range")) << log.GetText();
    // The sequence is built whole at the start: 1023 glyphs at most.
    EXPECT_TRUE(log.Contains("Halvix_MiniHack:SetNumGlyphs: 1024 is out of range")) << log.GetText();
    // The result callback reaches the script through the script host.
    VnMiniGameScriptServices::GetInstance().CallMiniGameCallback(pNode, "Won");
    // Won overwrites the 6 with -1, a value the chunk itself does not store, so reading it proves
    // that the callback ran in this node's environment.
    EXPECT_EQ(EnvGlobal(pNode, "glyphs"), "-1");

    // No game: refused by the binding, and the running game stays.
    RunScript("Bad", "g_VnAdventureGame_MiniGameManager:StartMiniGame(nil)\n");
    // The colon call passes the manager as argument 1, so the nil is counted as argument 2.
    EXPECT_TRUE(log.Contains("arg 2 is not a VnAdventureGame_MiniGameBase [not userdata]")) << log.GetText();
    // Its manager is a plain first argument, not a 'this' pointer: the tag says so.
    RunScript("NoManager", "g_VnAdventureGame_MiniGameManager.StartMiniGame(5, nil)\n");
    // The dot call passes no manager by itself: 5 takes the place of argument 1 and is refused
    // before the nil in argument 2 is reported.
    EXPECT_TRUE(log.Contains("arg 1 is not a Vornic object")) << log.GetText();
    // The colon supplies the manager as the single argument where two are expected, so the count
    // check refuses the call.
    RunScript("Short", "g_VnAdventureGame_MiniGameManager:StartMiniGame()\n");
    // In this tag the digit 2 is already the full count, manager included. The tags of the games'
    // own methods leave the object out, so there one has to be added to the digit.
    EXPECT_TRUE(log.Contains("wrong number of args for function -- expecting 2 ([thkfft2f])")) << log.GetText();
    // After the three refused calls the hacking game from the first script must still be the
    // active one.
    EXPECT_EQ(pManager->GetActiveGame(), pManager->GameOf<Halvix_MiniHack>());
}

// Runs the script from the data folder instead of a text written here, so a starter function
// renamed or broken in that file fails this test.
TEST_F(ScriptMiniGames, ThePrototypeActsMiniGameScriptStartsEachGame)
{
    // The path is joined at compile time from adjacent string literals, so VN_TEST_SOURCE_ROOT
    // must be defined as a string literal.
    const std::string text = VnTestReadWholeFile(VN_TEST_SOURCE_ROOT "/Data/Prototype/Scripts/MiniGames.lua");
    // An empty text would define none of the starter functions, so the test ends here instead of
    // failing once for each starter.
    ASSERT_FALSE(text.empty());
    VnDefLuaScriptNode* pDefinition = MakeCompiled("MiniGames", text.c_str(), "MiniGames.lua");
    VnSgLuaScriptNode* pNode = MakeInstance(pDefinition, "MiniGames:0");
    pNode->Update();
    VnAdventureGame_MiniGameManager* pManager = VnAdventureGame_MiniGameManager::GetInstance();
    // Pairs a Lua function name with the kind its game must report; the names have to match the
    // functions in MiniGames.lua exactly.
    const struct
    {
        const char* pcFunction;
        int iKind;
    } starters[] = {{"StartBeacon", Halvix_MiniBeacon::kKind},   {"StartNano", Halvix_MiniNano::kKind},
                    {"StartCircuit", Halvix_MiniCircuit::kKind}, {"StartAssemble", Halvix_MiniAssemble::kKind},
                    {"StartHack", Halvix_MiniHack::kKind},       {"StartPanel", Halvix_MiniPanel::kKind}};
    // No reset stands between the rounds. From the second starter on, another game is still
    // active, so the loop also shows that starting a game replaces the one before it.
    for (const auto& s : starters) {
        EXPECT_TRUE(pNode->CallScriptFunction(s.pcFunction, 1)) << s.pcFunction;
        // An assertion and not an expectation, because the next line dereferences the active game.
        ASSERT_NE(pManager->GetActiveGame(), nullptr) << s.pcFunction;
        EXPECT_EQ(pManager->GetActiveGame()->GetKind(), s.iKind) << s.pcFunction;
    }
    // The result comes back to the script: the beacon solved, then the assembly failed.
    EXPECT_TRUE(pNode->CallScriptFunction("StartBeacon", 1));
    // The game is ended directly in C++, without being played. Its result then has to travel back
    // through the manager to the script node.
    pManager->GameOf<Halvix_MiniBeacon>()->Succeed();
    // The order is: end the game, run a manager frame, update the node, read the counters. A frame
    // of zero seconds is enough, so the result comes from Succeed and not from a clock running
    // out.
    pManager->UpdateFrame(0.0f);
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "MiniGamesWon"), "1");
    // Both counters are read after each ending, so a result counted on the wrong side, or on both,
    // is seen.
    EXPECT_EQ(EnvGlobal(pNode, "MiniGamesLost"), "0");
    EXPECT_TRUE(pNode->CallScriptFunction("StartAssemble", 1));
    pManager->GameOf<Halvix_MiniAssemble>()->Fail();
    pManager->UpdateFrame(0.0f);
    pNode->Update();
    EXPECT_EQ(EnvGlobal(pNode, "MiniGamesWon"), "1");
    // The second ending raises the losses to 1 and leaves the wins at 1: the counters add up over
    // games and are not cleared when a new one starts.
    EXPECT_EQ(EnvGlobal(pNode, "MiniGamesLost"), "1");
}

// Provokes the argument count error of each listed method and compares its text. The tag and the
// count in that message identify the binding that answered.
TEST_F(ScriptMiniGames, EveryGameMethodHasItsTagAndArgumentCount)
{
    // Each name stands for a getter and a setter. The loop below puts Get or Set in front, so
    // these 11 names give 22 calls.
    const char* const apcBeaconPairs[] = {"TargetFrequency",    "TargetAmplitude",    "TargetPhaseShift",
                                          "FrequencyAllowance", "AmplitudeAllowance", "PhaseAllowance",
                                          "DangerAmplitude",    "WarningAllowance",   "TimerActive",
                                          "MaxTimer",           "WarningTimer"};
    std::vector<std::pair<std::string, std::string>> calls; // "object:Method", tag
    for (const char* p : apcBeaconPairs) {
        calls.emplace_back(std::string("beacon:Get") + p, "[thktff0f]");
        // Getter and setter tags differ in a letter as well as in the digit: the getter takes 0
        // arguments, the setter 1.
        calls.emplace_back(std::string("beacon:Set") + p, "[thktft1f]");
    }
    // Generating a wave takes no argument, like a getter, but carries the letters of the setters'
    // tag. It is the 23rd beacon call.
    calls.emplace_back("beacon:GenerateNewWave", "[thktft0f]");
    const std::pair<const char*, const char*> others[] = {
        {"nano:AddSingleCondition", "[thktft3f]"},
        {"nano:AddDoubleCondition", "[thktft5f]"},
        {"nano:ResetConditions", "[thktft0f]"},
        {"nano:GetCatalystColour", "[thktff1f]"},
        {"nano:SetCatalystColour", "[thktft2f]"},
        {"nano:GetCatalystActive", "[thktff1f]"},
        {"nano:SetCatalystActive", "[thktft2f]"},
        {"nano:GetTargetColour", "[thktff2f]"},
        {"nano:SetTargetColour", "[thktft3f]"},
        {"nano:GetTargetActive", "[thktff2f]"},
        {"nano:SetTargetActive", "[thktft3f]"},
        {"nano:GetTargetVolatile", "[thktff2f]"},
        {"nano:SetTargetVolatile", "[thktft3f]"},
        {"nano:GetTargetSpeed", "[thktff1f]"},
        {"nano:SetTargetSpeed", "[thktft2f]"},
        {"nano:GetEnvironment", "[thktff0f]"},
        {"nano:SetEnvironment", "[thktft1f]"},
        {"nano:Easy", "[thktft0f]"},
        {"nano:Medium", "[thktft0f]"},
        {"nano:Hard", "[thktft0f]"},
        {"circuit:GetBoard", "[thktff0f]"},
        {"circuit:SetBoard", "[thktft1f]"},
        {"circuit:GetBackground", "[thktff0f]"},
        {"circuit:SetBackground", "[thktft1f]"},
        {"circuit:GetText", "[thktff0f]"},
        {"circuit:SetText", "[thktft1f]"},
        {"assemble:GetMode", "[thktff0f]"},
        {"assemble:SetMode", "[thktft1f]"},
        {"assemble:GetSectionActive", "[thktff2f]"},
        {"assemble:SetSectionActive", "[thktft3f]"},
        {"assemble:GetWallActive", "[thktff2f]"},
        {"assemble:SetWallActive", "[thktft3f]"},
        {"assemble:AddItem", "[thktft4f]"},
        {"assemble:AddHole", "[thktft3f]"},
        {"assemble:ResetConditions", "[thktft0f]"},
        {"assemble:GetCurrentMaze", "[thktff0f]"},
        {"assemble:SetCurrentMaze", "[thktft1f]"},
        {"hack:GetNumLives", "[thktff0f]"},
        {"hack:SetNumLives", "[thktft1f]"},
        {"hack:GetNumGlyphs", "[thktff0f]"},
        {"hack:SetNumGlyphs", "[thktft1f]"},
        {"hack:GetMinDelay", "[thktff0f]"},
        {"hack:SetMinDelay", "[thktft1f]"},
        {"hack:GetMaxDelay", "[thktff0f]"},
        {"hack:SetMaxDelay", "[thktft1f]"},
        {"hack:GetGlyphSpeed", "[thktff0f]"},
        {"hack:SetGlyphSpeed", "[thktft1f]"},
        {"panel:GetSequenceLength", "[thktff0f]"},
        {"panel:SetSequenceLength", "[thktft1f]"},
        {"panel:GetNumSequences", "[thktff0f]"},
        {"panel:SetNumSequences", "[thktft1f]"},
    };
    for (const auto& o : others) calls.emplace_back(o.first, o.second);
    // The sum is 74, in the order beacon, nano, circuit, assemble, hack, panel. A method added to
    // or dropped from the lists must be matched in its own term here.
    EXPECT_EQ(calls.size(), 23u + 20u + 6u + 11u + 10u + 4u);
    // The names beacon, nano and the rest are Lua locals and end with their chunk, so this text
    // goes in front of each call.
    const std::string& prelude = kGames;
    for (const auto& c : calls) {
        // Seven arguments and the object make eight. The longest method, AddDoubleCondition,
        // expects six, so the count is wrong for each call and no method gets to change its game.
        const std::string code = prelude + c.first + "(1, 2, 3, 4, 5, 6, 7)";
        // Compiling must succeed, so that the failure asserted next can come only from running the
        // call.
        ASSERT_EQ(luaL_loadstring(L(), code.c_str()), 0);
        ASSERT_NE(lua_pcall(L(), 0, 0, 0), 0) << c.first;
        // The message is copied into a std::string before the pop, because Lua may free its own
        // string once it is off the stack.
        const std::string error = lua_tostring(L(), -1);
        lua_pop(L(), 1);
        const std::string& tag = c.second;
        // Index 7 of the tag is its digit: "[thktft3f]" gives 3, and with the game itself the
        // message must say 4.
        const int iExpected = (tag[7] - '0') + 1; // the game itself, then the arguments
        // The count and the tag are searched for as one piece of text, so a right count beside
        // another method's tag does not pass.
        EXPECT_NE(error.find("wrong number of args for function -- expecting " + std::to_string(iExpected) + " (" +
                             tag + ")"),
                  std::string::npos)
            << c.first << ": " << error;
    }
    // A beacon method on the nano game: refused as the game it is not.
    ASSERT_EQ(luaL_loadstring(L(), (prelude + "beacon.GenerateNewWave(nano)").c_str()), 0);
    // The dot call passes one argument, which is the right count, so this failure comes from the
    // check of the object's type and not from the count.
    ASSERT_NE(lua_pcall(L(), 0, 0, 0), 0);
    EXPECT_NE(std::string(lua_tostring(L(), -1)).find("arg -1 is not a Halvix_MiniBeacon [wrong env]"),
              std::string::npos)
        << lua_tostring(L(), -1);
    // The message is popped after its last use, which leaves the Lua stack as it was before the
    // call.
    lua_pop(L(), 1);
}

namespace
{
// Each limit of the mini-games' script methods: the call, what reads the value back ("#sockets", "#pieces": the
// assembly game's counts), the value then and the refusal logged (null: taken).
struct LimitCase
{
    // The Lua call to run, written with the local names that kGames declares.
    const char* pcSet;
    const char* pcGet;
    // Compared as text, so it has to be written the way Lua prints the number: 4 and not 4.0.
    const char* pcAfter;
    // Holds the method and the refused value; the test adds the common end of the message.
    const char* pcRefusal; // null: taken
};
// The order of the rows matters, because they all work on the same games. A refusal expects the
// value left by the last row that set it, which may stand far above: SetDangerAmplitude(-0.01)
// expects the 1000 set many rows earlier. The socket and piece counts likewise grow from row to
// row. SetMode(2) is a case of its own: it is taken without a message, yet reads back as 0.
const LimitCase kLimitCases[] = {
    {"beacon:SetTargetPhaseShift(-0.5)", "beacon:GetTargetPhaseShift()", "-0.5", nullptr},
    {"beacon:SetTargetPhaseShift(-0.51)", "beacon:GetTargetPhaseShift()", "-0.5", "SetTargetPhaseShift: -0.51"},
    {"beacon:SetTargetPhaseShift(0.5)", "beacon:GetTargetPhaseShift()", "0.5", nullptr},
    {"beacon:SetTargetPhaseShift(0.51)", "beacon:GetTargetPhaseShift()", "0.5", "SetTargetPhaseShift: 0.51"},
    {"beacon:SetPhaseAllowance(4)", "beacon:GetPhaseAllowance()", "4", nullptr},
    {"beacon:SetPhaseAllowance(4.01)", "beacon:GetPhaseAllowance()", "4", "SetPhaseAllowance: 4.01"},
    {"beacon:SetTargetFrequency(0)", "beacon:GetTargetFrequency()", "0", nullptr},
    {"beacon:SetTargetFrequency(1.01)", "beacon:GetTargetFrequency()", "0", "SetTargetFrequency: 1.01"},
    {"beacon:SetTargetAmplitude(1)", "beacon:GetTargetAmplitude()", "1", nullptr},
    {"beacon:SetTargetAmplitude(-0.01)", "beacon:GetTargetAmplitude()", "1", "SetTargetAmplitude: -0.01"},
    {"beacon:SetFrequencyAllowance(1)", "beacon:GetFrequencyAllowance()", "1", nullptr},
    {"beacon:SetAmplitudeAllowance(0)", "beacon:GetAmplitudeAllowance()", "0", nullptr},
    {"beacon:SetAmplitudeAllowance(1.5)", "beacon:GetAmplitudeAllowance()", "0", "SetAmplitudeAllowance: 1.5"},
    {"beacon:SetDangerAmplitude(0)", "beacon:GetDangerAmplitude()", "0", nullptr},
    {"beacon:SetDangerAmplitude(1000)", "beacon:GetDangerAmplitude()", "1000", nullptr},
    {"beacon:SetDangerAmplitude(1000.5)", "beacon:GetDangerAmplitude()", "1000", "SetDangerAmplitude: 1000.5"},
    {"beacon:SetWarningAllowance(0)", "beacon:GetWarningAllowance()", "0", nullptr},
    {"beacon:SetWarningAllowance(-1)", "beacon:GetWarningAllowance()", "0", "SetWarningAllowance: -1"},
    {"beacon:SetWarningAllowance(1000)", "beacon:GetWarningAllowance()", "1000", nullptr},
    {"beacon:SetWarningAllowance(1000.5)", "beacon:GetWarningAllowance()", "1000", "SetWarningAllowance: 1000.5"},
    {"beacon:SetWarningTimer(0)", "beacon:GetWarningTimer()", "0", nullptr},
    {"beacon:SetWarningTimer(-1)", "beacon:GetWarningTimer()", "0", "SetWarningTimer: -1"},
    {"beacon:SetTimerActive(1)", "beacon:GetTimerActive()", "1", nullptr},
    {"beacon:SetMaxTimer(0)", "beacon:GetMaxTimer()", "0", nullptr},
    {"beacon:SetMaxTimer(-1)", "beacon:GetMaxTimer()", "0", "SetMaxTimer: -1"},
    {"panel:SetSequenceLength(1023)", "panel:GetSequenceLength()", "1023", nullptr},
    {"panel:SetSequenceLength(1024)", "panel:GetSequenceLength()", "1023", "SetSequenceLength: 1024"},
    {"panel:SetSequenceLength(1)", "panel:GetSequenceLength()", "1", nullptr},
    {"panel:SetSequenceLength(0)", "panel:GetSequenceLength()", "1", "SetSequenceLength: 0"},
    {"hack:SetNumLives(4)", "hack:GetNumLives()", "4", nullptr},
    {"hack:SetNumGlyphs(1)", "hack:GetNumGlyphs()", "1", nullptr},
    {"hack:SetNumGlyphs(0)", "hack:GetNumGlyphs()", "1", "SetNumGlyphs: 0"},
    {"hack:SetMinDelay(0)", "hack:GetMinDelay()", "0", nullptr},
    {"hack:SetMinDelay(-0.5)", "hack:GetMinDelay()", "0", "SetMinDelay: -0.5"},
    {"hack:SetMaxDelay(3600)", "hack:GetMaxDelay()", "3600", nullptr},
    {"hack:SetMaxDelay(3600.5)", "hack:GetMaxDelay()", "3600", "SetMaxDelay: 3600.5"},
    {"hack:SetGlyphSpeed(100)", "hack:GetGlyphSpeed()", "100", nullptr},
    {"hack:SetGlyphSpeed(0)", "hack:GetGlyphSpeed()", "100", "SetGlyphSpeed: 0"},
    {"panel:SetNumSequences(1)", "panel:GetNumSequences()", "1", nullptr},
    {"circuit:SetBoard(1)", "circuit:GetBoard()", "1", nullptr},
    {"circuit:SetBoard(2)", "circuit:GetBoard()", "1", "SetBoard: 2"},
    {"circuit:SetBackground(3)", "circuit:GetBackground()", "3", nullptr},
    {"circuit:SetText(2)", "circuit:GetText()", "2", nullptr},
    {"assemble:SetMode(1)", "assemble:GetMode()", "1", nullptr},
    {"assemble:SetMode(2)", "assemble:GetMode()", "0", nullptr},
    {"assemble:SetCurrentMaze(2)", "assemble:GetCurrentMaze()", "2", nullptr},
    {"assemble:SetCurrentMaze(3)", "assemble:GetCurrentMaze()", "2", "SetCurrentMaze: 3"},
    {"assemble:SetCurrentMaze(0)", "assemble:GetCurrentMaze()", "0", nullptr},
    {"assemble:SetCurrentMaze(-1)", "assemble:GetCurrentMaze()", "0", "SetCurrentMaze: -1"},
    {"nano:SetEnvironment(1)", "nano:GetEnvironment()", "1", nullptr},
    {"panel:SetNumSequences(0)", "panel:GetNumSequences()", "1", "SetNumSequences: 0"},
    {"assemble:AddHole(10, 10, 200)", "#sockets", "1", nullptr},
    {"assemble:AddHole(10, 10, 200.5)", "#sockets", "1", "AddHole: 200.5"},
    {"assemble:AddHole(10, 10, 1)", "#sockets", "2", nullptr},
    {"assemble:AddHole(10, 10, 0.9)", "#sockets", "2", "AddHole: 0.9"},
    {"assemble:AddItem(10, 10, 200, 1)", "#pieces", "1", nullptr},
    {"assemble:AddItem(10, 10, 200.5, 1)", "#pieces", "1", "AddItem: 200.5"},
    {"assemble:AddItem(10, 10, 1, 2)", "#pieces", "2", nullptr},
    {"assemble:AddItem(10, 10, 0.9, 2)", "#pieces", "2", "AddItem: 0.9"},
    {"beacon:SetTargetFrequency(1)", "beacon:GetTargetFrequency()", "1", nullptr},
    {"beacon:SetTargetFrequency(-0.01)", "beacon:GetTargetFrequency()", "1", "SetTargetFrequency: -0.01"},
    {"beacon:SetTargetAmplitude(0)", "beacon:GetTargetAmplitude()", "0", nullptr},
    {"beacon:SetTargetAmplitude(1.01)", "beacon:GetTargetAmplitude()", "0", "SetTargetAmplitude: 1.01"},
    {"beacon:SetFrequencyAllowance(0)", "beacon:GetFrequencyAllowance()", "0", nullptr},
    {"beacon:SetFrequencyAllowance(1.01)", "beacon:GetFrequencyAllowance()", "0", "SetFrequencyAllowance: 1.01"},
    {"beacon:SetFrequencyAllowance(-0.01)", "beacon:GetFrequencyAllowance()", "0", "SetFrequencyAllowance: -0.01"},
    {"beacon:SetAmplitudeAllowance(1)", "beacon:GetAmplitudeAllowance()", "1", nullptr},
    {"beacon:SetAmplitudeAllowance(-0.01)", "beacon:GetAmplitudeAllowance()", "1", "SetAmplitudeAllowance: -0.01"},
    {"beacon:SetDangerAmplitude(-0.01)", "beacon:GetDangerAmplitude()", "1000", "SetDangerAmplitude: -0.01"},
    {"beacon:SetPhaseAllowance(0)", "beacon:GetPhaseAllowance()", "0", nullptr},
    {"beacon:SetPhaseAllowance(-0.01)", "beacon:GetPhaseAllowance()", "0", "SetPhaseAllowance: -0.01"},
    {"beacon:SetTargetPhaseShift(1/0)", "beacon:GetTargetPhaseShift()", "0.5", "SetTargetPhaseShift: inf"},
    {"hack:SetMinDelay(3600)", "hack:GetMinDelay()", "3600", nullptr},
    {"hack:SetMinDelay(3600.5)", "hack:GetMinDelay()", "3600", "SetMinDelay: 3600.5"},
    {"hack:SetMaxDelay(0)", "hack:GetMaxDelay()", "0", nullptr},
    {"hack:SetMaxDelay(-0.5)", "hack:GetMaxDelay()", "0", "SetMaxDelay: -0.5"},
    {"hack:SetMaxDelay(1/0)", "hack:GetMaxDelay()", "0", "SetMaxDelay: inf"},
    // 0.001 as the game keeps it, a float.
    {"hack:SetGlyphSpeed(0.001)", "hack:GetGlyphSpeed()", "0.0010000000474975", nullptr},
    {"hack:SetGlyphSpeed(0.0009)", "hack:GetGlyphSpeed()", "0.0010000000474975", "SetGlyphSpeed: 0.0009"},
    {"hack:SetGlyphSpeed(100.5)", "hack:GetGlyphSpeed()", "0.0010000000474975", "SetGlyphSpeed: 100.5"},
    {"hack:SetNumGlyphs(1023)", "hack:GetNumGlyphs()", "1023", nullptr},
    {"hack:SetNumLives(0)", "hack:GetNumLives()", "0", nullptr},
};
} // namespace

// Each value a script sets is read back, and each limit it meets is tried at
// both of its ends: the value at an end is taken, the one past it refused
// with its message and the last value kept.
TEST_F(ScriptMiniGames, EachLimitTakesItsEndsAndRefusesPastThem)
{
    VnAdventureGame_MiniGameManager* pManager = VnAdventureGame_MiniGameManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    // The first AddHole and AddItem rows expect a count of 1, so both lists must start empty.
    pManager->GameOf<Halvix_MiniAssemble>()->m_Sockets.clear();
    pManager->GameOf<Halvix_MiniAssemble>()->m_Pieces.clear();
    for (const LimitCase& c : kLimitCases) {
        // A new capture for each row, so that a message from an earlier row can neither satisfy a
        // refusal nor spoil a row that must stay silent.
        VnTestLogCapture log;
        // The two count markers are not meant for Lua. They are recognised here, and the count is
        // then taken from the C++ game.
        const bool bSockets = std::string(c.pcGet) == "#sockets";
        const bool bPieces = std::string(c.pcGet) == "#pieces";
        // For a count row the script stores a plain 0, since "#sockets" would ask Lua for the
        // length of a variable that the script does not have.
        const std::string text =
            "global value\n" + kGames + c.pcSet + "\nvalue = " + (bSockets || bPieces ? "0" : c.pcGet) + "\n";
        // c is a reference into the table, so the pointer difference is the row's index and names
        // the nodes Limits0, Limits1 and so on. Looping over copies would break this.
        VnSgLuaScriptNode* pNode = RunScript("Limits" + std::to_string(&c - kLimitCases), text);
        const Halvix_MiniAssemble* pGame = pManager->GameOf<Halvix_MiniAssemble>();
        // The counts are read after the script has run, so they include the piece or hole that
        // this row may have added.
        const std::string value = bSockets  ? std::to_string(pGame->m_Sockets.size())
                                  : bPieces ? std::to_string(pGame->m_Pieces.size())
                                            : EnvGlobal(pNode, "value");
        EXPECT_EQ(value, c.pcAfter) << c.pcSet;
        // A refused row must log its value with the full ending, for example "SetMaxTimer: -1 is
        // out of range; the value is kept". A taken row must log nothing at all, which also
        // catches a warning given for a value that was accepted.
        if (c.pcRefusal)
            EXPECT_TRUE(log.Contains((std::string(c.pcRefusal) + " is out of range; the value is kept").c_str()))
                << log.GetText();
        else
            EXPECT_EQ(log.GetText(), "") << c.pcSet;
    }
    // A piece goes to its home at the place given, x then y.
    Halvix_MiniAssemble* pAssemble = pManager->GameOf<Halvix_MiniAssemble>();
    // The rows above leave two pieces behind. Clearing them makes the new piece the first, at
    // index 0.
    pAssemble->m_Pieces.clear();
    RunScript("Piece", "g_VnAdventureGame_MiniGameManager:GetAssembleMiniGame():AddItem(30, 70, 12, 1)\n");
    ASSERT_EQ(1u, pAssemble->m_Pieces.size());
    // 30 and 70 differ, so swapped coordinates would fail. The 12 that follows them in the call is
    // the radius.
    EXPECT_EQ(30.0f, pAssemble->m_Pieces[0].m_fHomeX);
    EXPECT_EQ(70.0f, pAssemble->m_Pieces[0].m_fHomeY);
    EXPECT_EQ(12.0f, pAssemble->m_Pieces[0].m_fRadius);
}

// Applies the three presets to the same game in the order hard, easy, medium and reads the ring
// after each. A preset that failed to clear the one before would show: hard fills place 0, which
// easy must leave empty, and easy fills place 1, which medium must leave empty.
TEST_F(ScriptMiniGames, TheNanoGamesThreeLevelsEachSetTheirOwnStartingMolecules)
{
    // The first ring's twelve places, 1 where a molecule starts, after each level's preset.
    VnSgLuaScriptNode* pNode = RunScript("Levels", "global easy, medium, hard\n"
                                                   "local n = g_VnAdventureGame_MiniGameManager:GetNanoMiniGame()\n"
                                                   "local function ring()\n"
                                                   "  local s = \"\"\n"
                                                   "  for i = 0, 11 do s = s .. n:GetTargetActive(0, i) end\n"
                                                   "  return s\n"
                                                   "end\n"
                                                   "n:Hard() hard = ring()\n"
                                                   "n:Easy() easy = ring()\n"
                                                   "n:Medium() medium = ring()\n");
    // Place 0 is the leftmost digit, because the loop appends the places in rising order. Easy
    // therefore starts with molecules in places 1, 2 and 3.
    EXPECT_EQ(EnvGlobal(pNode, "easy"), "011100000000");
    EXPECT_EQ(EnvGlobal(pNode, "medium"), "101101110000");
    EXPECT_EQ(EnvGlobal(pNode, "hard"), "100010101001");
}

// Fills the assembly game from one script and empties it from another, which works because the
// pieces and holes live in the manager's game and not in the script.
TEST_F(ScriptMiniGames, TheAssembleGamesResetConditionsTakesAwayItsPiecesAndHoles)
{
    VnAdventureGame_MiniGameManager* pManager = VnAdventureGame_MiniGameManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    Halvix_MiniAssemble* pGame = pManager->GameOf<Halvix_MiniAssemble>();
    ASSERT_NE(pGame, nullptr);
    RunScript("Pieces", "local a = g_VnAdventureGame_MiniGameManager:GetAssembleMiniGame()\n"
                        "a:AddItem(10, 20, 5, 1) a:AddItem(60, 20, 5, 2) a:AddHole(30, 40, 6)\n");
    // The counts are checked before the reset as well; without that, lists that had never been
    // filled would pass the checks for empty ones.
    EXPECT_EQ(pGame->m_Pieces.size(), 2u);
    EXPECT_EQ(pGame->m_Sockets.size(), 1u);
    RunScript("Reset", "g_VnAdventureGame_MiniGameManager:GetAssembleMiniGame():ResetConditions()\n");
    EXPECT_TRUE(pGame->m_Pieces.empty());
    EXPECT_TRUE(pGame->m_Sockets.empty());
}

// The nano game's places are read and written at the ring and slot named
// (rings 0 and 1, slots 0 to 11); a place outside them reads 0. Conditions
// keep their colours and operators in order: a op1 b op2 c, a single one with
// c and op2 none.
TEST_F(ScriptMiniGames, TheNanoGamesPlacesAndConditionsAreTakenInTheOrderGiven)
{
    Halvix_MiniNano* pNano = VnAdventureGame_MiniGameManager::GetInstance()->GameOf<Halvix_MiniNano>();
    // The size check below expects exactly the conditions this script adds, so older ones must go
    // first.
    pNano->ResetConditions();
    VnTestLogCapture log;
    // The values are chosen to tell places apart. Colour 3 is written to ring 1, slot 5, while
    // "other" reads the same slot of ring 0. "calm" reads a place that was switched on and then
    // off again. The script resets the conditions after Easy, so that only its own calls fill the
    // list.
    VnSgLuaScriptNode* pNode =
        RunScript("Places", "global colour, active, volatile, calm, other, outside, catalyst\n"
                            "local n = g_VnAdventureGame_MiniGameManager:GetNanoMiniGame()\n"
                            "n:Easy() n:ResetConditions()\n"
                            "n:SetTargetColour(1, 5, 3) n:SetTargetActive(1, 11, 1)\n"
                            "n:SetTargetVolatile(0, 2, 1) n:SetTargetVolatile(1, 4, 1) n:SetTargetVolatile(1, 4, 0)\n"
                            "colour = n:GetTargetColour(1, 5) active = n:GetTargetActive(1, 11)\n"
                            "volatile = n:GetTargetVolatile(0, 2) calm = n:GetTargetVolatile(1, 4)\n"
                            "other = n:GetTargetColour(0, 5)\n"
                            "outside = n:GetTargetColour(5, 1)\n"
                            "n:AddDoubleCondition(1, 2, 3, 4, 5) n:AddSingleCondition(6, 1, 2)\n"
                            "n:AddDoubleCondition(7, 0, 0, 0, 0)\n"
                            "n:SetCatalystColour(2, 4) n:SetCatalystColour(2, 9)\n"
                            "catalyst = n:GetCatalystColour(2)\n");
    // In the order named: colour 3, active 1, volatile 1, then 0 for the place switched off again
    // and 0 for ring 5, which is outside the rings.
    EXPECT_EQ(EnvGlobals(pNode, {"colour", "active", "volatile", "calm", "outside"}), "3 1 1 0 0");
    // Ring 0 must not have received the colour written to ring 1, as it would if the ring index
    // were ignored.
    EXPECT_NE(EnvGlobal(pNode, "other"), "3");
    // Three conditions are added but two are kept, because the last one, with colour 7, is
    // refused. The assertion also guards the two indexed reads that follow.
    ASSERT_EQ(2u, pNano->m_Conditions.size());
    // The five arguments 1 to 5 are all different, so two fields exchanged on the way would be
    // noticed.
    const NanoCondition& d = pNano->m_Conditions[0];
    EXPECT_EQ(1, d.m_iColourA);
    EXPECT_EQ(2, d.m_iOperator1);
    EXPECT_EQ(3, d.m_iColourB);
    EXPECT_EQ(4, d.m_iOperator2);
    EXPECT_EQ(5, d.m_iColourC);
    // AddSingleCondition(6, 1, 2) gives colour 6, operator 1 and colour 2. The second operator and
    // the third colour must be 0, so that it does not read as a double condition.
    const NanoCondition& e = pNano->m_Conditions[1];
    EXPECT_EQ(6, e.m_iColourA);
    EXPECT_EQ(1, e.m_iOperator1);
    EXPECT_EQ(2, e.m_iColourB);
    EXPECT_EQ(0, e.m_iOperator2);
    EXPECT_EQ(0, e.m_iColourC);
    EXPECT_TRUE(log.Contains("AddDoubleCondition: 7 is out of range; the value is kept")) << log.GetText();
    // The first call stores 4 at place 2, and the second, with colour 9, must leave it there.
    EXPECT_EQ(EnvGlobal(pNode, "catalyst"), "4");
    // The number in the message is the place, 2, and not the refused colour 9.
    EXPECT_TRUE(log.Contains("SetCatalystColour: 2 is out of range; the value is kept")) << log.GetText();
    pNano->ResetConditions();
}

// Every value a script sets lands in its own place in the game, and the getter reads that place back: the values are
// all different, so a setter or a getter on another's field shows. Assembly walls and sections and the nano game's
// catalysts and ring speeds are checked by their indices; a new wave draws a clock and a warning time of 10 s.
TEST_F(ScriptMiniGames, EveryValueLandsInItsOwnPlaceAndIsReadFromThere)
{
    VnAdventureGame_MiniGameManager* pManager = VnAdventureGame_MiniGameManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    // References to the manager's own games, so the checks after the script see what the script
    // has changed.
    Halvix_MiniBeacon& beacon = *pManager->GameOf<Halvix_MiniBeacon>();
    Halvix_MiniHack& hack = *pManager->GameOf<Halvix_MiniHack>();
    Halvix_MiniNano& nano = *pManager->GameOf<Halvix_MiniNano>();
    Halvix_MiniAssemble& assemble = *pManager->GameOf<Halvix_MiniAssemble>();
    VnTestLogCapture log;
    // The fractions used, such as 0.125, 0.3125 and -0.375, are exact in binary. They pass through
    // a float unchanged and print in full, which allows exact comparison of the text here and of
    // the fields below. Some calls, such as SetTargetSpeed(2, 1) and SetCatalystActive(8, 1), name
    // places that do not exist and must change nothing.
    VnSgLuaScriptNode* pNode = RunScript(
        "Places", "global got\n"
                  "local m = g_VnAdventureGame_MiniGameManager\n"
                  "local b, h, p = m:GetBeaconMiniGame(), m:GetHackingMiniGame(), m:GetPanelMiniGame()\n"
                  "local c, n, a = m:GetCircuitMiniGame(), m:GetNanoMiniGame(), m:GetAssembleMiniGame()\n"
                  "b:SetTargetFrequency(0.125) b:SetTargetAmplitude(0.25) b:SetTargetPhaseShift(-0.375)\n"
                  "b:SetFrequencyAllowance(0.0625) b:SetAmplitudeAllowance(0.75) b:SetPhaseAllowance(2.5)\n"
                  "b:SetDangerAmplitude(1.5) b:SetWarningAllowance(0.3125) b:SetTimerActive(1)\n"
                  "b:SetMaxTimer(240) b:SetWarningTimer(12)\n"
                  "h:SetNumLives(3) h:SetNumGlyphs(9) h:SetMinDelay(1.5) h:SetMaxDelay(6.5) h:SetGlyphSpeed(0.25)\n"
                  "p:SetSequenceLength(7) p:SetNumSequences(3)\n"
                  "c:SetBoard(1) c:SetBackground(5) c:SetText(6)\n"
                  "n:Easy() n:SetEnvironment(1) n:SetTargetSpeed(1, 0.75) n:SetTargetSpeed(2, 1)\n"
                  "n:SetCatalystActive(5, 1) n:SetCatalystActive(0, 0) n:SetCatalystActive(8, 1)\n"
                  "m:StartMiniGame(a)\n"
                  "a:SetSectionActive(1, 3, 0) a:SetWallActive(2, 0, 1)\n"
                  "a:SetSectionActive(4, 0, 1) a:SetWallActive(3, 1, 1)\n"
                  "got = table.concat({b:GetTargetFrequency(), b:GetTargetAmplitude(), b:GetTargetPhaseShift(),\n"
                  "  b:GetFrequencyAllowance(), b:GetAmplitudeAllowance(), b:GetPhaseAllowance(),\n"
                  "  b:GetDangerAmplitude(), b:GetWarningAllowance(), b:GetTimerActive(), b:GetMaxTimer(),\n"
                  "  b:GetWarningTimer(), h:GetNumLives(), h:GetNumGlyphs(), h:GetMinDelay(), h:GetMaxDelay(),\n"
                  "  h:GetGlyphSpeed(), p:GetSequenceLength(), p:GetNumSequences(), c:GetBoard(),\n"
                  "  c:GetBackground(), c:GetText(), n:GetEnvironment(), n:GetTargetSpeed(1), n:GetTargetSpeed(0),\n"
                  "  n:GetCatalystActive(5), n:GetCatalystActive(0), n:GetCatalystActive(2),\n"
                  "  a:GetSectionActive(1, 3), a:GetSectionActive(1, 1), a:GetWallActive(2, 0),\n"
                  "  a:GetWallActive(2, 2)}, ' ')\n");
    // The numbers stand in the order of the getters in the script. The second line also covers
    // neighbours that the script does not set: the speed of ring 0 is -1, catalyst 2 is 1, section
    // (1, 1) is 1 and wall (2, 2) is 0.
    EXPECT_EQ(EnvGlobal(pNode, "got"),
              "0.125 0.25 -0.375 0.0625 0.75 2.5 1.5 0.3125 1 240 12 3 9 1.5 6.5 0.25 7 3 1 5 6 "
              "1 0.75 -1 1 0 1 0 1 1 0");
    // The fields are read directly as well, because a setter and a getter that shared the same
    // wrong field would still agree with each other in the text above.
    EXPECT_EQ(beacon.m_fTargetFrequency, 0.125f);
    EXPECT_EQ(beacon.m_fTargetAmplitude, 0.25f);
    EXPECT_EQ(beacon.m_fTargetPhaseShift, -0.375f);
    EXPECT_EQ(beacon.m_fFrequencyAllowance, 0.0625f);
    EXPECT_EQ(beacon.m_fAmplitudeAllowance, 0.75f);
    EXPECT_EQ(beacon.m_fPhaseAllowance, 2.5f);
    EXPECT_EQ(beacon.m_fDangerAmplitude, 1.5f);
    EXPECT_EQ(beacon.m_fWarningAllowance, 0.3125f);
    EXPECT_EQ(beacon.m_uiTimerActive, 1u);
    EXPECT_EQ(beacon.m_iMaxTimer, 240);
    EXPECT_EQ(beacon.m_iWarningTimer, 12);
    EXPECT_EQ(hack.GetNumLives(), 3);
    EXPECT_EQ(hack.GetNumGlyphs(), 9);
    EXPECT_EQ(hack.GetMinDelay(), 1.5f);
    EXPECT_EQ(hack.GetMaxDelay(), 6.5f);
    EXPECT_EQ(hack.GetGlyphSpeed(), 0.25f);
    // The speed a script sets is stored in the starting rings, with the ring's number as the
    // index.
    EXPECT_EQ(nano.m_pStartRings[1].m_fSpeed, 0.75f);
    EXPECT_EQ(nano.m_CatalystRing.m_pSlots[5].m_bActive, 1);
    EXPECT_EQ(nano.m_CatalystRing.m_pSlots[0].m_bActive, 0);
    // The first index is the ring and the second the section, or the wall on the next line, in the
    // same order as the script's arguments.
    EXPECT_EQ(assemble.m_pRings[1].m_pSections[3].m_bActive, 0);
    EXPECT_EQ(assemble.m_pRings[2].m_pWalls[0].m_bActive, 1);
    // Places outside the games' arrays are refused with their messages.
    EXPECT_TRUE(log.Contains("SetTargetSpeed: 1 is out of range")) << log.GetText();
    EXPECT_TRUE(log.Contains("SetCatalystActive: 8 is out of range")) << log.GetText();
    // The number reported is the second argument: SetSectionActive(4, 0, 1) gives 0, not the 4.
    // Anyone searching a log for the refused ring should keep this in mind.
    EXPECT_TRUE(log.Contains("SetSectionActive: 0 is out of range")) << log.GetText();
    EXPECT_TRUE(log.Contains("SetWallActive: 1 is out of range")) << log.GetText();

    // A new wave from the script: the warning time is 10 s and the clock starts full, 180 to 360 s.
    VnAdventureGame_MiniGameBase::SeedRandom(7);
    // The generator is seeded just before, so the wave drawn here is the same in each run of the
    // test.
    RunScript("Wave", "g_VnAdventureGame_MiniGameManager:GetBeaconMiniGame():GenerateNewWave()\n");
    // The script above had set 12, so a 10 shows that the new wave replaced the warning time.
    EXPECT_EQ(beacon.m_iWarningTimer, 10);
    // The 240 set earlier also lies between 180 and 360, so these bounds alone do not prove a new
    // draw; the warning time and the target frequency do.
    EXPECT_GE(beacon.m_iMaxTimer, 180);
    EXPECT_LE(beacon.m_iMaxTimer, 360);
    // The whole-number limit is converted to float to match the running clock, and the two are
    // equal because no frame has passed since the wave was made.
    EXPECT_EQ(beacon.m_fTimeLeft, static_cast<float>(beacon.m_iMaxTimer));
    // 0.125 was the frequency set by the script, and the new wave must have replaced it.
    EXPECT_NE(beacon.m_fTargetFrequency, 0.125f);
}
