// CPU per frame of each mini-game while it runs, starting and closing a game,
// and the circuit's rules (live wires, sensors, gates, the solved test) on the
// largest board. Without the UI packages every element call misses its lookup,
// so the frame figures are an upper bound of the games' own work beyond the draws.
#include <benchmark/benchmark.h>

#include "game/minigames/Halvix_MiniAssemble.h"
#include "game/minigames/Halvix_MiniBeacon.h"
#include "game/minigames/Halvix_MiniCircuit.h"
#include "game/minigames/Halvix_MiniHack.h"
#include "game/minigames/Halvix_MiniNano.h"
#include "game/minigames/Halvix_MiniPanel.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"

namespace
{
struct Stage
{
    Stage()
    {
        VnAdventureGame_TolvarBase::ResetShared();
        VnAdventureGame_MiniGameBase::SeedRandom(7);
        VnScreenInput in;
        in.m_bMousePresent = true;
        in.m_fCursorX = 500.0f;
        in.m_fCursorY = 500.0f;
        VnAdventureGame_TolvarBase::SetInput(in);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
    }
    ~Stage() { VnAdventureGame_TolvarBase::ResetShared(); }
    void Run(VnAdventureGame_MiniGameBase* pGame)
    {
        mini.StartMiniGame(pGame);
        pGame->AssumeLoaded();
        mini.UpdateFrame(1.0f / 60.0f);
    }
    VnAdventureGameManager game;
    VnAdventureGame_HudManager hud;
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_MiniGameManager mini;
};

// The game keeps running: whenever it finishes, it is started again (not timed).
template <typename Game, typename Prepare>
void FrameOf(benchmark::State& state, Prepare prepare)
{
    Stage stage;
    Game* pGame = stage.mini.GameOf<Game>();
    prepare(*pGame);
    stage.Run(pGame);
    for (auto _ : state) {
        stage.mini.UpdateFrame(1.0f / 60.0f);
        if (pGame->GetPhase() != MINIGAME_PHASE_RUNNING) {
            state.PauseTiming();
            stage.mini.Reset();
            prepare(*pGame);
            stage.Run(pGame);
            state.ResumeTiming();
        }
    }
}

// The largest board: 18 x 12 with five colours, two sources each joined by a path
// across the board, two heat sensors (limit 10) and a bridge.
void LargestBoard(Halvix_MiniCircuit& c)
{
    CircuitBoard& b = c.m_board;
    b = CircuitBoard();
    b.m_iWidth = 18;
    b.m_iHeight = 12;
    b.m_iCellSize = 20;
    for (int colour = 0; colour < 5; ++colour) {
        const int y = colour * 2;
        CircuitWire from, to;
        from.x = 0;
        from.y = to.y = y;
        to.x = 17;
        from.m_iColour = to.m_iColour = colour;
        for (int x = 0; x < 18; ++x) from.m_path.push_back({x, y});
        const int iFrom = static_cast<int>(b.m_wires.size());
        from.m_iLink = iFrom + 1;
        to.m_iLink = iFrom;
        b.m_wires.push_back(from);
        b.m_wires.push_back(to);
        c.m_abColourPresent[colour] = 1;
    }
    for (int i = 0; i < 2; ++i) {
        CircuitPlacement p;
        p.x = 4 + 8 * i;
        p.y = 11;
        p.m_component.m_iKind = CIRCUIT_SENSOR;
        p.m_component.m_iWidth = p.m_component.m_iHeight = 1;
        p.m_component.m_iHeatLimit = 10;
        b.m_placements.push_back(p);
    }
    c.m_iDrawnWire = -1;
}
} // namespace

static void BM_MiniGameStartAndClose(benchmark::State& state)
{
    Stage stage;
    Halvix_MiniHack* pHack = stage.mini.GameOf<Halvix_MiniHack>();
    for (auto _ : state) {
        stage.mini.StartMiniGame(pHack);
        stage.mini.Reset();
    }
}
BENCHMARK(BM_MiniGameStartAndClose);

static void BM_BeaconFrame(benchmark::State& state)
{
    FrameOf<Halvix_MiniBeacon>(state, [](Halvix_MiniBeacon& g) {
        g.m_fTargetFrequency = g.m_fTargetAmplitude = 0.5f;
        g.m_uiTimerActive = 1;
        g.m_fTimeLeft = 1e6f;
    });
}
BENCHMARK(BM_BeaconFrame);

static void BM_HackFrame(benchmark::State& state)
{
    FrameOf<Halvix_MiniHack>(state, [](Halvix_MiniHack& g) {
        g.SetNumGlyphs(1000);
        g.SetMinDelay(0.5f);
        g.SetMaxDelay(0.5f);
    });
}
BENCHMARK(BM_HackFrame);

static void BM_PanelFrame(benchmark::State& state)
{
    FrameOf<Halvix_MiniPanel>(state, [](Halvix_MiniPanel& g) { g.SetSequenceLength(1000); });
}
BENCHMARK(BM_PanelFrame);

static void BM_NanoFrame(benchmark::State& state)
{
    FrameOf<Halvix_MiniNano>(state, [](Halvix_MiniNano& g) { g.Medium(); });
}
BENCHMARK(BM_NanoFrame);

static void BM_AssembleFrame(benchmark::State& state)
{
    FrameOf<Halvix_MiniAssemble>(state, [](Halvix_MiniAssemble& g) { g.SetCurrentMaze(2); });
}
BENCHMARK(BM_AssembleFrame);

static void BM_CircuitFrameLargestBoard(benchmark::State& state)
{
    Stage stage;
    Halvix_MiniCircuit* pCircuit = stage.mini.GameOf<Halvix_MiniCircuit>();
    stage.Run(pCircuit);
    LargestBoard(*pCircuit);
    for (auto _ : state) {
        pCircuit->Update();
        // Solved boards end the run: keep it running.
        pCircuit->SetFrameStep(1.0f / 60.0f);
        if (pCircuit->GetPhase() != MINIGAME_PHASE_RUNNING) {
            state.PauseTiming();
            stage.Run(pCircuit);
            LargestBoard(*pCircuit);
            pCircuit->m_abColourPresent[0] = 1;
            pCircuit->m_board.m_wires[0].m_iLink = -1;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_CircuitFrameLargestBoard);

// The rules alone (power flow): live wires past the sensors, gates, LEDs, winding back, the solved test.
static void BM_CircuitPowerFlowLargestBoard(benchmark::State& state)
{
    Stage stage;
    Halvix_MiniCircuit* pCircuit = stage.mini.GameOf<Halvix_MiniCircuit>();
    stage.Run(pCircuit);
    for (auto _ : state) {
        state.PauseTiming();
        LargestBoard(*pCircuit);
        pCircuit->SetFrameStep(1.0f / 60.0f);
        state.ResumeTiming();
        pCircuit->StepRules();
        benchmark::DoNotOptimize(pCircuit->GetResult());
    }
}
BENCHMARK(BM_CircuitPowerFlowLargestBoard);
