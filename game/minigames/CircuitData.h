// The circuit game's authored data: the catalogue of component types
// ("data.xml", the engine's XML form, root "CircuitEditor") and the boards
// ("board1.txt", "board2.txt": comma-separated text in sections).
//
// Both readers take the file's bytes and never trust them: every number that
// becomes a cell, a colour, a sound or an index is checked, and a line that
// fails a check is refused with a message naming the file and the line (the
// rest of the board is kept, as the format's own rules keep a board whose
// later sections are out of order). They allocate in proportion to the input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VnAttribute;

enum CircuitComponentKind : int
{
    CIRCUIT_BLOCKADE = 0,
    CIRCUIT_LED = 1,
    CIRCUIT_SENSOR = 2,
    CIRCUIT_GATE = 3,
    CIRCUIT_BUZZER = 4,
};

inline constexpr int CIRCUIT_GRID_COLUMNS = 18;
inline constexpr int CIRCUIT_GRID_ROWS = 12;
inline constexpr int CIRCUIT_COLOURS = 5;
// The largest cell the 1280 x 720 screen can show a full grid of.
inline constexpr int CIRCUIT_MAX_CELL_SIZE = 60;

// One record layout for every kind (the kind fields of the others stay at their defaults).
struct CircuitComponent
{
    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iKind = CIRCUIT_BLOCKADE;
    uint32_t m_uiImage = 0;
    std::string m_name;
    // LED and buzzer
    int m_iColour = -1;
    uint32_t m_uiLitImage = 0;
    int m_iBlinkPhase = 0;
    float m_fBlinkTimer = 0.0f;
    int m_bBlinking = 0;
    int m_bLit = 0;
    // Sensor
    int m_iHeatLimit = -1;
    std::string m_idleAnim;
    std::string m_failAnim;
    // Gate
    int m_aiEndA[2] = {0, 0};
    int m_aiEndB[2] = {0, 0};
    int m_iWireA = -1;
    int m_iWireB = -1;
    int m_iFuse = 0; // 0 bridge, 1 fuse
    std::string m_anim;
    int m_iFuseColour = -1;
    // Buzzer
    int m_iSound = -1;
};

struct CircuitCell
{
    int x = 0;
    int y = 0;
    bool operator==(const CircuitCell& o) const { return x == o.x && y == o.y; }
};

// A terminal on the board and the wire drawn from it.
struct CircuitWire
{
    int x = 0;
    int y = 0;
    std::vector<CircuitCell> m_path; // from the terminal cell itself; empty when nothing is drawn
    int m_iLink = -1;                // the joined terminal's index (both sides point at each other)
    int m_iGate = -1;                // the gate placement this end belongs to; -1 for a coloured source
    int m_iColour = -1;              // -1 for a gate end
};

struct CircuitPlacement
{
    int m_iRotation = 0;
    int x = 0;
    int y = 0;
    CircuitComponent m_component;
};

struct CircuitBoard
{
    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iCellSize = 0;
    int m_iColumnOffset = 0;
    int m_iRowOffset = 0;
    std::vector<CircuitWire> m_wires;
    std::vector<CircuitPlacement> m_placements;
};

// atoi's reading: blanks skipped, a sign, digits up to the first other character; 0 when none.
// Saturates instead of overflowing.
int CircuitAtoi(const char* pcText);

// Appends the catalogue's types (after the caller's empty type) from a loaded
// document; answers 0 when the root's name is neither empty nor "CircuitEditor".
// Messages go to the log with the file's name.
int CircuitReadCatalogue(const VnAttribute& root, const char* pcFileName, std::vector<CircuitComponent>& types);
// The empty type every catalogue starts with.
CircuitComponent CircuitEmptyType();
// Reads a board's text into the board (appending wires and placements). 1 when
// the whole text was read; 0 when the size line is missing or refused or a
// section header is out of place (what was read before stays).
int CircuitReadBoard(const char* pcText, size_t uiLength, const char* pcFileName,
                     const std::vector<CircuitComponent>& types, CircuitBoard& board);
// The first type whose name is byte-for-byte the given one, or null.
const CircuitComponent* CircuitFindType(const std::vector<CircuitComponent>& types, const char* pcName);
