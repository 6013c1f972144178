// Fuzz target: the circuit game's board reader. Any text must read or be
// refused with a message, never crash, hang or overrun; every wire and
// component it keeps lies on the board, and every gate's wires exist.
//
// Input: the board's text. Run with scripts/fuzz circuit_board [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/minigames/CircuitData.h"
#include "host/os/VnHostLog.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

namespace
{
std::vector<CircuitComponent> Types()
{
    std::vector<CircuitComponent> types{CircuitEmptyType()};
    const char* const apcNames[5] = {"block", "led", "heat", "bridge", "buzz"};
    for (int k = 0; k < 5; ++k) {
        CircuitComponent c;
        c.m_iKind = k;
        c.m_iWidth = 1 + k % 2;
        c.m_iHeight = 1;
        c.m_name = apcNames[k];
        types.push_back(c);
    }
    return types;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnFuzzQuietLog();
    static const std::vector<CircuitComponent> s_types = Types();
    CircuitBoard board;
    CircuitReadBoard(reinterpret_cast<const char*>(data), size, "fuzz.txt", s_types, board);
    const auto onBoard = [&](int x, int y) {
        return x >= board.m_iColumnOffset && x < board.m_iColumnOffset + board.m_iWidth && y >= board.m_iRowOffset &&
               y < board.m_iRowOffset + board.m_iHeight;
    };
    for (const CircuitWire& w : board.m_wires) {
        if (!onBoard(w.x, w.y)) std::abort();
        if (w.m_iGate >= static_cast<int>(board.m_placements.size())) std::abort();
        if (w.m_iGate < 0 && (w.m_iColour < 0 || w.m_iColour >= CIRCUIT_COLOURS)) std::abort();
    }
    for (const CircuitPlacement& p : board.m_placements) {
        if (!onBoard(p.x, p.y)) std::abort();
        const CircuitComponent& c = p.m_component;
        if (c.m_iKind == CIRCUIT_GATE && (c.m_iWireA < 0 || c.m_iWireB >= static_cast<int>(board.m_wires.size())))
            std::abort();
    }
    return 0;
}
