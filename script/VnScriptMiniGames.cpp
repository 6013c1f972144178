#include "script/VnScriptMiniGames.h"

#include <cmath>

#include "game/minigames/Halvix_MiniAssemble.h"
#include "game/minigames/Halvix_MiniBeacon.h"
#include "game/minigames/Halvix_MiniCircuit.h"
#include "game/minigames/Halvix_MiniHack.h"
#include "game/minigames/Halvix_MiniNano.h"
#include "game/minigames/Halvix_MiniPanel.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptWrap.h"

// The games cannot know the script host: their bindings are named here. A game
// object is kept as a pointer to its own class, whose base is the mini-game
// base at offset 0 (single inheritance), so "StartMiniGame" may read any of them as the base.
#define VN_MINIGAME_BINDING(Class)                                                                                     \
    template <>                                                                                                        \
    struct VnScriptGameBinding<Class>                                                                                  \
    {                                                                                                                  \
        static VnScriptClassBinding& Get() { return *VnScriptClassBinding::Find(#Class); }                             \
    };
VN_MINIGAME_BINDING(Halvix_MiniBeacon)
VN_MINIGAME_BINDING(Halvix_MiniNano)
VN_MINIGAME_BINDING(Halvix_MiniCircuit)
VN_MINIGAME_BINDING(Halvix_MiniAssemble)
VN_MINIGAME_BINDING(Halvix_MiniHack)
VN_MINIGAME_BINDING(Halvix_MiniPanel)
template <>
struct VnScriptGameBinding<VnAdventureGame_MiniGameBase>
{
    static VnScriptClassBinding& Get() { return *VnScriptClassBinding::Find("VnAdventureGame_MiniGameBase"); }
};
#undef VN_MINIGAME_BINDING

namespace
{
using Manager = VnAdventureGame_MiniGameManager;

// --- the manager ---
void SetCallback(VnScriptThis<Manager> self, VnSgLuaScriptNode* pNode, const char* pcFunction)
{
    self->SetCallback(pNode, pcFunction);
}
void SetFailCallback(VnScriptThis<Manager> self, VnSgLuaScriptNode* pNode, const char* pcFunction)
{
    self->SetFailCallback(pNode, pcFunction);
}
void StartMiniGame(VnScriptThis<Manager> self, VnScriptGame<VnAdventureGame_MiniGameBase> game)
{
    self->StartMiniGame(game.p);
}
VnScriptGame<Halvix_MiniBeacon> GetBeacon(VnScriptThis<Manager> self) { return {self->GetBeaconMiniGame()}; }
VnScriptGame<Halvix_MiniNano> GetNano(VnScriptThis<Manager> self) { return {self->GetNanoMiniGame()}; }
VnScriptGame<Halvix_MiniCircuit> GetCircuit(VnScriptThis<Manager> self) { return {self->GetCircuitMiniGame()}; }
VnScriptGame<Halvix_MiniAssemble> GetAssemble(VnScriptThis<Manager> self) { return {self->GetAssembleMiniGame()}; }
VnScriptGame<Halvix_MiniHack> GetHacking(VnScriptThis<Manager> self) { return {self->GetHackingMiniGame()}; }
VnScriptGame<Halvix_MiniPanel> GetPanel(VnScriptThis<Manager> self) { return {self->GetPanelMiniGame()}; }
void SetMiniGameID(VnScriptThis<Manager> self, const char* pcId) { self->SetMiniGameID(pcId); }
VnString GetMiniGameID(VnScriptThis<Manager> self) { return self->GetMiniGameID(); }

// A value the game cannot take: reported, and the game keeps its own.
bool Refuse(const char* pcClass, const char* pcMethod, double dValue)
{
    VnLuaScriptManager::ReportScriptError("%s:%s: %g is out of range; the value is kept\n", pcClass, pcMethod, dValue);
    return false;
}
bool FloatIn(const char* pcClass, const char* pcMethod, float f, float fMin, float fMax)
{
    return (std::isfinite(f) && f >= fMin && f <= fMax) || Refuse(pcClass, pcMethod, f);
}

// --- beacon ---
using Beacon = VnScriptGameThis<Halvix_MiniBeacon>;
#define VN_BEACON_FLOAT(Name, Member, Min, Max)                                                                        \
    float Get##Name(Beacon g) { return g.p->Member; }                                                                  \
    void Set##Name(Beacon g, float f)                                                                                  \
    {                                                                                                                  \
        if (FloatIn("Halvix_MiniBeacon", "Set" #Name, f, Min, Max)) g.p->Member = f;                                   \
    }
VN_BEACON_FLOAT(TargetFrequency, m_fTargetFrequency, 0.0f, 1.0f)
VN_BEACON_FLOAT(TargetAmplitude, m_fTargetAmplitude, 0.0f, 1.0f)
VN_BEACON_FLOAT(TargetPhaseShift, m_fTargetPhaseShift, -0.5f, 0.5f)
VN_BEACON_FLOAT(FrequencyAllowance, m_fFrequencyAllowance, 0.0f, 1.0f)
VN_BEACON_FLOAT(AmplitudeAllowance, m_fAmplitudeAllowance, 0.0f, 1.0f)
VN_BEACON_FLOAT(DangerAmplitude, m_fDangerAmplitude, 0.0f, 1000.0f)
VN_BEACON_FLOAT(WarningAllowance, m_fWarningAllowance, 0.0f, 1000.0f)
VN_BEACON_FLOAT(PhaseAllowance, m_fPhaseAllowance, 0.0f, 4.0f)
#undef VN_BEACON_FLOAT
uint32_t GetTimerActive(Beacon g) { return g.p->m_uiTimerActive; }
void SetTimerActive(Beacon g, uint32_t ui) { g.p->m_uiTimerActive = ui; }
int32_t GetMaxTimer(Beacon g) { return g.p->m_iMaxTimer; }
void SetMaxTimer(Beacon g, int32_t i)
{
    if (i >= 0 || Refuse("Halvix_MiniBeacon", "SetMaxTimer", i)) g.p->m_iMaxTimer = i;
}
int32_t GetWarningTimer(Beacon g) { return g.p->m_iWarningTimer; }
void SetWarningTimer(Beacon g, int32_t i)
{
    if (i >= 0 || Refuse("Halvix_MiniBeacon", "SetWarningTimer", i)) g.p->m_iWarningTimer = i;
}
void GenerateNewWave(Beacon g) { g.p->GenerateNewWave(); }

// --- circuit ---
using Circuit = VnScriptGameThis<Halvix_MiniCircuit>;
uint32_t GetBoard(Circuit g) { return g.p->GetBoard(); }
void SetBoard(Circuit g, uint32_t ui)
{
    if (ui <= 1 || Refuse("Halvix_MiniCircuit", "SetBoard", ui)) g.p->SetBoard(ui);
}
uint32_t GetBackground(Circuit g) { return g.p->GetBackground(); }
void SetBackground(Circuit g, uint32_t ui) { g.p->SetBackground(ui); }
uint32_t GetText(Circuit g) { return g.p->GetText(); }
void SetText(Circuit g, uint32_t ui) { g.p->SetText(ui); }

// --- hack ---
using Hack = VnScriptGameThis<Halvix_MiniHack>;
int32_t GetNumLives(Hack g) { return g.p->GetNumLives(); }
void SetNumLives(Hack g, int32_t i) { g.p->SetNumLives(i); }
int32_t GetNumGlyphs(Hack g) { return g.p->GetNumGlyphs(); }
void SetNumGlyphs(Hack g, int32_t i)
{
    if ((i >= 1 && i <= Halvix_MiniHack::MAX_GLYPHS) || Refuse("Halvix_MiniHack", "SetNumGlyphs", i))
        g.p->SetNumGlyphs(i);
}
float GetMinDelay(Hack g) { return g.p->GetMinDelay(); }
void SetMinDelay(Hack g, float f)
{
    if (FloatIn("Halvix_MiniHack", "SetMinDelay", f, 0.0f, 3600.0f)) g.p->SetMinDelay(f);
}
float GetMaxDelay(Hack g) { return g.p->GetMaxDelay(); }
void SetMaxDelay(Hack g, float f)
{
    if (FloatIn("Halvix_MiniHack", "SetMaxDelay", f, 0.0f, 3600.0f)) g.p->SetMaxDelay(f);
}
float GetGlyphSpeed(Hack g) { return g.p->GetGlyphSpeed(); }
void SetGlyphSpeed(Hack g, float f)
{
    if (FloatIn("Halvix_MiniHack", "SetGlyphSpeed", f, 0.001f, 100.0f)) g.p->SetGlyphSpeed(f);
}

// --- panel ---
using Panel = VnScriptGameThis<Halvix_MiniPanel>;
int32_t GetSequenceLength(Panel g) { return g.p->GetSequenceLength(); }
void SetSequenceLength(Panel g, int32_t i)
{
    if ((i >= 1 && i <= Halvix_MiniPanel::MAX_SEQUENCE_LENGTH) || Refuse("Halvix_MiniPanel", "SetSequenceLength", i))
        g.p->SetSequenceLength(i);
}
int32_t GetNumSequences(Panel g) { return g.p->GetNumSequences(); }
void SetNumSequences(Panel g, int32_t i)
{
    if (i >= 1 || Refuse("Halvix_MiniPanel", "SetNumSequences", i)) g.p->SetNumSequences(i);
}

// --- nano ---
using Nano = VnScriptGameThis<Halvix_MiniNano>;
void AddSingleCondition(Nano g, int32_t a, int32_t op, int32_t b)
{
    if (!g.p->AddSingleCondition(a, op, b)) Refuse("Halvix_MiniNano", "AddSingleCondition", a);
}
void AddDoubleCondition(Nano g, int32_t a, int32_t op1, int32_t b, int32_t op2, int32_t c)
{
    if (!g.p->AddDoubleCondition(a, op1, b, op2, c)) Refuse("Halvix_MiniNano", "AddDoubleCondition", a);
}
void NanoResetConditions(Nano g) { g.p->ResetConditions(); }
int32_t GetCatalystColour(Nano g, int32_t k) { return g.p->GetCatalystColour(k); }
void SetCatalystColour(Nano g, int32_t k, int32_t c)
{
    if (!g.p->SetCatalystColour(k, c)) Refuse("Halvix_MiniNano", "SetCatalystColour", k);
}
int32_t GetCatalystActive(Nano g, int32_t k) { return g.p->GetCatalystActive(k); }
void SetCatalystActive(Nano g, int32_t k, int32_t b)
{
    if (!g.p->SetCatalystActive(k, b)) Refuse("Halvix_MiniNano", "SetCatalystActive", k);
}
int32_t GetTargetColour(Nano g, int32_t r, int32_t s) { return g.p->GetTargetColour(r, s); }
void SetTargetColour(Nano g, int32_t r, int32_t s, int32_t c)
{
    if (!g.p->SetTargetColour(r, s, c)) Refuse("Halvix_MiniNano", "SetTargetColour", c);
}
int32_t GetTargetActive(Nano g, int32_t r, int32_t s) { return g.p->GetTargetActive(r, s); }
void SetTargetActive(Nano g, int32_t r, int32_t s, int32_t b)
{
    if (!g.p->SetTargetActive(r, s, b)) Refuse("Halvix_MiniNano", "SetTargetActive", s);
}
int32_t GetTargetVolatile(Nano g, int32_t r, int32_t s) { return g.p->GetTargetVolatile(r, s); }
void SetTargetVolatile(Nano g, int32_t r, int32_t s, int32_t b)
{
    if (!g.p->SetTargetVolatile(r, s, b)) Refuse("Halvix_MiniNano", "SetTargetVolatile", s);
}
float GetTargetSpeed(Nano g, int32_t r) { return g.p->GetTargetSpeed(r); }
void SetTargetSpeed(Nano g, int32_t r, float f)
{
    if (!g.p->SetTargetSpeed(r, f)) Refuse("Halvix_MiniNano", "SetTargetSpeed", f);
}
int32_t GetEnvironment(Nano g) { return g.p->GetEnvironment(); }
void SetEnvironment(Nano g, int32_t i) { g.p->SetEnvironment(i); }
void Easy(Nano g) { g.p->Easy(); }
void Medium(Nano g) { g.p->Medium(); }
void Hard(Nano g) { g.p->Hard(); }

// --- assemble ---
using Assemble = VnScriptGameThis<Halvix_MiniAssemble>;
int32_t GetMode(Assemble g) { return g.p->GetMode(); }
void SetMode(Assemble g, int32_t i) { g.p->SetMode(i); }
int32_t GetSectionActive(Assemble g, int32_t r, int32_t s) { return g.p->GetSectionActive(r, s); }
void SetSectionActive(Assemble g, int32_t r, int32_t s, int32_t b)
{
    if (!g.p->SetSectionActive(r, s, b)) Refuse("Halvix_MiniAssemble", "SetSectionActive", s);
}
int32_t GetWallActive(Assemble g, int32_t r, int32_t w) { return g.p->GetWallActive(r, w); }
void SetWallActive(Assemble g, int32_t r, int32_t w, int32_t b)
{
    if (!g.p->SetWallActive(r, w, b)) Refuse("Halvix_MiniAssemble", "SetWallActive", w);
}
void AddItem(Assemble g, float x, float y, float fRadius, int32_t iType)
{
    if (FloatIn("Halvix_MiniAssemble", "AddItem", fRadius, 1.0f, 200.0f)) g.p->AddPiece(x, y, fRadius, iType);
}
void AddHole(Assemble g, float x, float y, float fRadius)
{
    if (FloatIn("Halvix_MiniAssemble", "AddHole", fRadius, 1.0f, 200.0f)) g.p->AddSocket(x, y, fRadius);
}
void AssembleResetConditions(Assemble g) { g.p->ResetMaze(); }
int32_t GetCurrentMaze(Assemble g) { return g.p->GetCurrentMaze(); }
void SetCurrentMaze(Assemble g, int32_t i)
{
    if (!g.p->SetCurrentMaze(i)) Refuse("Halvix_MiniAssemble", "SetCurrentMaze", i);
}
} // namespace

void VnScriptAddMiniGameManagerMethods(lua_State* L)
{
    VnScriptRegisterFunction(L, -1, "SetCallback", &SetCallback);
    VnScriptRegisterFunction(L, -1, "SetFailCallback", &SetFailCallback);
    VnScriptRegisterFunction(L, -1, "StartMiniGame", &StartMiniGame);
    VnScriptRegisterFunction(L, -1, "GetBeaconMiniGame", &GetBeacon);
    VnScriptRegisterFunction(L, -1, "GetNanoMiniGame", &GetNano);
    VnScriptRegisterFunction(L, -1, "GetCircuitMiniGame", &GetCircuit);
    VnScriptRegisterFunction(L, -1, "GetAssembleMiniGame", &GetAssemble);
    VnScriptRegisterFunction(L, -1, "GetHackingMiniGame", &GetHacking);
    VnScriptRegisterFunction(L, -1, "GetPanelMiniGame", &GetPanel);
    VnScriptRegisterFunction(L, -1, "SetMiniGameID", &SetMiniGameID);
    VnScriptRegisterFunction(L, -1, "GetMiniGameID", &GetMiniGameID);
}

#define VN_REGISTER_PAIR(Name)                                                                                         \
    VnScriptRegisterFunction(L, -1, "Get" #Name, &Get##Name);                                                          \
    VnScriptRegisterFunction(L, -1, "Set" #Name, &Set##Name)

void VnScriptRegisterBeaconMethods(lua_State* L)
{
    VN_REGISTER_PAIR(TargetFrequency);
    VN_REGISTER_PAIR(TargetAmplitude);
    VN_REGISTER_PAIR(TargetPhaseShift);
    VN_REGISTER_PAIR(FrequencyAllowance);
    VN_REGISTER_PAIR(AmplitudeAllowance);
    VN_REGISTER_PAIR(DangerAmplitude);
    VN_REGISTER_PAIR(WarningAllowance);
    VN_REGISTER_PAIR(PhaseAllowance);
    VN_REGISTER_PAIR(TimerActive);
    VN_REGISTER_PAIR(MaxTimer);
    VN_REGISTER_PAIR(WarningTimer);
    VnScriptRegisterFunction(L, -1, "GenerateNewWave", &GenerateNewWave);
}

void VnScriptRegisterCircuitMethods(lua_State* L)
{
    VN_REGISTER_PAIR(Board);
    VN_REGISTER_PAIR(Background);
    VN_REGISTER_PAIR(Text);
}

void VnScriptRegisterHackMethods(lua_State* L)
{
    VN_REGISTER_PAIR(NumLives);
    VN_REGISTER_PAIR(NumGlyphs);
    VN_REGISTER_PAIR(MinDelay);
    VN_REGISTER_PAIR(MaxDelay);
    VN_REGISTER_PAIR(GlyphSpeed);
}

void VnScriptRegisterPanelMethods(lua_State* L)
{
    VN_REGISTER_PAIR(SequenceLength);
    VN_REGISTER_PAIR(NumSequences);
}

void VnScriptRegisterNanoMethods(lua_State* L)
{
    VnScriptRegisterFunction(L, -1, "AddSingleCondition", &AddSingleCondition);
    VnScriptRegisterFunction(L, -1, "AddDoubleCondition", &AddDoubleCondition);
    VnScriptRegisterFunction(L, -1, "ResetConditions", &NanoResetConditions);
    VN_REGISTER_PAIR(CatalystColour);
    VN_REGISTER_PAIR(CatalystActive);
    VN_REGISTER_PAIR(TargetColour);
    VN_REGISTER_PAIR(TargetActive);
    VN_REGISTER_PAIR(TargetVolatile);
    VN_REGISTER_PAIR(TargetSpeed);
    VN_REGISTER_PAIR(Environment);
    VnScriptRegisterFunction(L, -1, "Easy", &Easy);
    VnScriptRegisterFunction(L, -1, "Medium", &Medium);
    VnScriptRegisterFunction(L, -1, "Hard", &Hard);
}

void VnScriptRegisterAssembleMethods(lua_State* L)
{
    VN_REGISTER_PAIR(Mode);
    VN_REGISTER_PAIR(SectionActive);
    VN_REGISTER_PAIR(WallActive);
    VnScriptRegisterFunction(L, -1, "AddItem", &AddItem);
    VnScriptRegisterFunction(L, -1, "AddHole", &AddHole);
    VnScriptRegisterFunction(L, -1, "ResetConditions", &AssembleResetConditions);
    VN_REGISTER_PAIR(CurrentMaze);
}
#undef VN_REGISTER_PAIR
