// Fuzz target: the level values a script gives a mini-game before it starts it (the hack game's lives, glyphs
// and delays, the panel's sequences, the beacon's wave and timers, the nano game's catalysts, targets and
// conditions, the assembly maze's sections, walls, items and holes, the circuit's board). Whatever values a
// script passes, the binding takes or refuses each with a message, and the game then starts and plays two
// seconds of pointer input without crashing, hanging or overrunning; the manager's reset closes it.
//
// Input: byte 0 chooses the game; then commands of a method byte and its argument bytes (each an index into a
// table of values, the edges among them); what is left is the pointer's path, three bytes a frame.
// Run with scripts/fuzz minigame_levels [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Common/Source/lua-src/src/lua.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/minigames/VnMiniGamesTypes.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"
#include "host/os/VnHostLog.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "tests/fuzz/VnFuzzScriptHost.h"

namespace
{

// A method a script may call on a game: its name and its arguments, 'i' an integer and 'f' a number.
struct Method
{
    const char* pcName;
    const char* pcArgs;
};

struct Game
{
    const char* pcGetter;
    Method aMethods[16];
};

const Game kGames[] = {
    {"GetHackingMiniGame",
     {{"SetNumLives", "i"}, {"SetNumGlyphs", "i"}, {"SetMinDelay", "f"}, {"SetMaxDelay", "f"}, {"SetGlyphSpeed", "f"}}},
    {"GetPanelMiniGame", {{"SetSequenceLength", "i"}, {"SetNumSequences", "i"}}},
    {"GetBeaconMiniGame",
     {{"SetTargetFrequency", "f"},
      {"SetTargetAmplitude", "f"},
      {"SetTargetPhaseShift", "f"},
      {"SetFrequencyAllowance", "f"},
      {"SetAmplitudeAllowance", "f"},
      {"SetDangerAmplitude", "f"},
      {"SetWarningAllowance", "f"},
      {"SetPhaseAllowance", "f"},
      {"SetTimerActive", "i"},
      {"SetMaxTimer", "i"},
      {"SetWarningTimer", "i"},
      {"GenerateNewWave", ""}}},
    {"GetNanoMiniGame",
     {{"AddSingleCondition", "iii"},
      {"AddDoubleCondition", "iiiii"},
      {"ResetConditions", ""},
      {"SetCatalystColour", "ii"},
      {"SetCatalystActive", "ii"},
      {"SetTargetColour", "iii"},
      {"SetTargetActive", "iii"},
      {"SetTargetVolatile", "iii"},
      {"SetTargetSpeed", "if"},
      {"SetEnvironment", "i"},
      {"Easy", ""},
      {"Medium", ""},
      {"Hard", ""}}},
    {"GetAssembleMiniGame",
     {{"SetMode", "i"},
      {"SetSectionActive", "iii"},
      {"SetWallActive", "iii"},
      {"AddItem", "fffi"},
      {"AddHole", "fff"},
      {"ResetConditions", ""},
      {"SetCurrentMaze", "i"}}},
    {"GetCircuitMiniGame", {{"SetBoard", "i"}, {"SetBackground", "i"}, {"SetText", "i"}}},
};

const char* const kIntegers[] = {"0",   "1",    "2",     "3",          "4",           "5",          "7",    "-1", "-2",
                                 "100", "1000", "65536", "2147483647", "-2147483648", "4294967295", "1e12", "0.5"};
const char* const kNumbers[] = {"0",   "0.001", "0.25", "0.5", "1",     "2",     "-0.5",  "-1",    "3.9",
                                "100", "999",   "3600", "1e9", "-1e30", "1e-40", "(0/0)", "(1/0)", "(-1/0)"};

template <size_t N>
const char* Pick(const char* const (&table)[N], uint8_t b)
{
    return table[b % N];
}

// One opened script host with the mini-game manager.
struct World
{
    World()
    {
        pApp = VnFuzzStartScripts({VnRegisterMiniGamesTypes}, [] { return 1.0f / 30.0f; });
        pScripts = VnLuaScriptManager::GetInstance();
        pGames = VnAdventureGame_MiniGameManager::GetInstance();
        if (!pScripts || !pGames) std::abort();
        pScripts->OnInit();
        pScripts->Open();
        pGames->OnInit();
        root = new VnSgNode();
        root->SetName("Root");
    }
    VnFuzzScriptApp* pApp;
    VnLuaScriptManager* pScripts;
    VnAdventureGame_MiniGameManager* pGames;
    VnTNodeRef<VnSgNode> root;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* s_pWorld = new World();
    World& w = *s_pWorld;
    if (size == 0) return 0;
    const Game& game = kGames[data[0] % (sizeof(kGames) / sizeof(kGames[0]))];
    size_t uiMethods = 0;
    while (uiMethods < 16 && game.aMethods[uiMethods].pcName) ++uiMethods;

    // The script: the game's values, then the start.
    std::string text = "local m = g_VnAdventureGame_MiniGameManager\nlocal g = m:";
    text += game.pcGetter;
    text += "()\nm:SetMiniGameID(\"FUZZ\")\n";
    size_t i = 1;
    for (int iCommand = 0; iCommand < 24 && i < size && data[i] != 0xFF; ++iCommand) {
        const Method& method = game.aMethods[data[i++] % uiMethods];
        text += "g:";
        text += method.pcName;
        text += "(";
        for (const char* pc = method.pcArgs; *pc; ++pc) {
            const uint8_t b = i < size ? data[i++] : 0;
            if (pc != method.pcArgs) text += ", ";
            text += *pc == 'i' ? Pick(kIntegers, b) : Pick(kNumbers, b);
        }
        text += ")\n";
    }
    if (i < size) ++i; // the end of the commands
    text += "m:StartMiniGame(g)\n";

    auto* pDefinition =
        static_cast<VnDefLuaScriptNode*>(w.pScripts->CreateNodeOfClass(VnMakeClassId('V', 'S', 'L', 'D'), 1));
    if (!pDefinition) std::abort();
    pDefinition->SetName("Levels_Def");
    pDefinition->CompileFromText(text.c_str());
    VnTNodeRef<VnSgNode> script;
    pDefinition->CreateInstance(script, 0, "Levels", w.root.Get(), 0);
    if (script) {
        script->Reset();
        script->Update();
    }

    // Two seconds of play with the pointer moving and pressing as the rest of the input says.
    VnScreenInput input;
    input.m_bMousePresent = true;
    for (int iFrame = 0; iFrame < 60; ++iFrame) {
        if (i + 2 < size) {
            input.m_fCursorX = static_cast<float>(data[i]) * (1000.0f / 255.0f);
            input.m_fCursorY = static_cast<float>(data[i + 1]) * (1000.0f / 255.0f);
            const uint32_t uiHeld = (data[i + 2] & 1) ? 0x20u : 0u;
            input.m_uiMousePressed = uiHeld & ~input.m_uiMouseHeld;
            input.m_uiMouseHeld = uiHeld;
            i += 3;
        } else {
            input.m_uiMousePressed = 0;
        }
        VnAdventureGame_TolvarBase::SetInput(input);
        w.pGames->UpdateFrame(1.0f / 30.0f);
    }
    w.pGames->Reset();
    if (w.pGames->GetActiveGame()) std::abort();
    if (script) script->Unlink(1, 1);
    script = VnTNodeRef<VnSgNode>();
    pDefinition->Unlink(1, 1);
    lua_gc(w.pScripts->GetMainState(), LUA_GCCOLLECT, 0);
    return 0;
}
