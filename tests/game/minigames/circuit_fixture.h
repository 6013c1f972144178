// What the circuit game's tests share: boards from text and a game set up on one.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <string>

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/minigames/CircuitData.h"
#include "game/minigames/Halvix_MiniCircuit.h"
#include "test_minigame_fixture.h"
#include "tests/support/engine/VnTestUiKeyScene.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestWholeFile.h"

// Runs the circuit game on texts held in memory: a map from path to contents stands in for the
// disk, and a reader function installed in the game looks paths up there. CircuitGame fills the
// map with a catalogue before each test, a test adds its board text, and drags then feed the game
// one mouse position per step. CircuitKinds swaps in the second catalogue under the same path. The
// free helpers at the end compare wire paths and the look of drawn cells. The map outlives a
// single test, so each set-up empties it first.
const char* const kCatalogue =
    "<CircuitEditor><Wrapper><ComponentTypes>"
    "<Category><name>Gate</name><Components>"
    "<Component><name>bridge</name><width>1</width><height>1</height><image>bridge.tga</image>"
    "<bridgeType>Bridge</bridgeType><anim>Fuse_Horiz</anim></Component>"
    "<Component><name>fuse</name><width>1</width><height>1</height><image>fuse.tga</image>"
    "<bridgeType>Fuse</bridgeType></Component></Components></Category>"
    "<Category><name>Sensor</name><Components><Component><name>heat</name><width>1</width><height>1</height>"
    "<image>heatsensor.tga</image><idle>Heat Idle</idle><fail>Heat Fail</fail></Component></Components></Category>"
    "<Category><name>Blockade</name><Components><Component><name>block</name><width> 2x</width><height>1</height>"
    "<image>block.tga</image></Component></Components></Category>"
    "<Category><Components><Component><name>led_red</name><width>1</width><height>1</height></Component>"
    "</Components><name>LED</name></Category>"
    "</ComponentTypes></Wrapper></CircuitEditor>";

// Parses catalogue text directly, without the file map or a running game. The reader's return
// value goes to piResult when one is given; the list comes back whatever that value is.
inline std::vector<CircuitComponent> ReadCatalogue(const char* pcText, int* piResult = nullptr)
{
    VnXmlDocument document;
    VnStringStream stream(VnString(pcText), "data.xml");
    document.Load(&stream);
    // The list already holds the empty type when the reader gets it, so index 0 is taken before
    // any component is read.
    std::vector<CircuitComponent> types{CircuitEmptyType()};
    const int i = CircuitReadCatalogue(document.GetRoot(), "data.xml", types);
    if (piResult) *piResult = i;
    return types;
}

// The static inside an inline function is one map for the whole test program, built on first use,
// so the fixture and the reader see the same entries.
inline std::map<std::string, std::string>& Files()
{
    static std::map<std::string, std::string> s_files;
    return s_files;
}

// The path must match a key exactly. An unknown path returns false and leaves out as it was.
inline bool ReadTestFile(const char* pcPath, std::string& out)
{
    // find, unlike operator[], adds no empty entry for a missing path, which a second lookup would
    // then report as found.
    auto it = Files().find(pcPath);
    if (it == Files().end()) return false;
    out = it->second;
    return true;
}

class CircuitGame : public MiniGameStage
{
protected:
    void SetUp() override
    {
        MiniGameStage::SetUp();
        Files().clear();
        Files()["Data/Prototype/TolvarTool/MiniGames/Circuit/data.xml"] = kCatalogue;
        Halvix_MiniCircuit::SetFileReader(&ReadTestFile);
    }
    void TearDown() override
    {
        // The reader is set through a static call, not on this fixture's game, so it is taken out
        // here rather than left for later tests.
        Halvix_MiniCircuit::SetFileReader(nullptr);
        MiniGameStage::TearDown();
    }
    Halvix_MiniCircuit& Game() { return *m_mini.GameOf<Halvix_MiniCircuit>(); }
    void Board(const char* pcText) { Files()["Data/Prototype/TolvarTool/MiniGames/Circuit/board1.txt"] = pcText; }
    // Drags a wire through grid cells with the mouse (button held from the first cell).
    void Drag(std::initializer_list<CircuitCell> cells, bool bRelease = true)
    {
        // One step per listed cell, with nothing filled in between: (6,4) then (8,4) jumps over
        // (7,4).
        for (const CircuitCell& c : cells) {
            Mouse(Game().CellCentreX(c.x), Game().CellCentreY(c.y), false, true);
            Step();
        }
        // Leaves the button held in the last cell, so a test can look at the wire mid-drag or
        // carry on with another call.
        if (!bRelease) return;
        NoInput();
        Step(0.0f);
    }
};

// Grid offsets of a 6 x 3 board: columns (18 - 6) >> 1 = 6, rows (12 - 3) >> 1 = 4.
// Red sources at grid (6, 4) and (6, 6); a bridge at (9, 5) with its ends at (8, 5) and (10, 5).
const char* const kBridgeBoard = "Bridge\n6,3,40\nWIRE_TYPES\nred\n*\nWIRES\n3,0,0\n3,0,2\n*\nCOMPONENTS\n"
                                 "3,1,0,3,bridge,0,-1,0,1,0\n";

// The shipped catalogue's kinds: a LED with its lit image, a buzzer, a bridge and a fuse.
const char* const kKindsCatalogue =
    "<CircuitEditor><ComponentTypes>"
    "<Category><name>LED</name><Components><Component><name>led</name><width>1</width><height>1</height>"
    "<image>led_off.tga</image><on>led_on.tga</on></Component></Components></Category>"
    "<Category><name>Gate</name><Components>"
    "<Component><name>bridge</name><width>1</width><height>1</height><image>bridge.tga</image>"
    "<bridgeType>Bridge</bridgeType><anim>Fuse_Horiz</anim></Component>"
    "<Component><name>fuse</name><width>1</width><height>1</height><image>fuse.tga</image>"
    "<bridgeType>Fuse</bridgeType><anim>Fuse_Vert</anim></Component></Components></Category>"
    "<Category><name>Blockade</name><Components><Component><name>block</name><width>1</width><height>1</height>"
    "<image>block.tga</image></Component></Components></Category>"
    "</ComponentTypes></CircuitEditor>";

class CircuitKinds : public CircuitGame
{
protected:
    void SetUp() override
    {
        CircuitGame::SetUp();
        // Has to follow the base set-up, which clears the map and stores kCatalogue under this
        // very path.
        Files()["Data/Prototype/TolvarTool/MiniGames/Circuit/data.xml"] = kKindsCatalogue;
    }
    // The pad with select held and a direction held (pressed on its first frame).
    static void PadDrag(uint32_t uiDirection) { Pad(VN_SCREEN_BUTTON_SELECT | uiDirection, 0); }
    // Returns a copy, so a path taken before a step can be compared with the one after it. The
    // wire must exist; the index is not checked here.
    std::vector<CircuitCell> Path(size_t i) { return Game().m_board.m_wires[i].m_path; }
};

inline bool SamePath(const std::vector<CircuitCell>& a, std::initializer_list<CircuitCell> b)
{
    // Equal lengths keep a[i] within range below. Order counts too: the same cells listed
    // backwards do not match.
    if (a.size() != b.size()) return false;
    size_t i = 0;
    for (const CircuitCell& c : b) {
        if (a[i].x != c.x || a[i].y != c.y) return false;
        ++i;
    }
    return true;
}

// Makes a path readable in a failure message: cells (6,4) and (7,4) give "(6,4)(7,4)", an empty
// path gives an empty string.
inline std::string Cells(const std::vector<CircuitCell>& path)
{
    std::string s;
    for (const CircuitCell& c : path) s += "(" + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
    return s;
}

// A wire image by its set and name, as the board's artists name them ("wire_red_tr.tga").
inline uint32_t Wire(const char* pcSet, const char* pcImage)
{
    return TolvarHash(("wire_" + std::string(pcSet) + "_" + pcImage + ".tga").c_str());
}

// What one grid cell should show. Tests fill it in by position, so the field order matters:
// column, row, image hash, then the two scales.
struct CellLook
{
    int x, y;
    uint32_t uiImage;
    int iScaleX, iScaleY;
};

inline void ExpectCells(const Halvix_MiniCircuit& game, std::initializer_list<CellLook> cells)
{
    for (const CellLook& c : cells) {
        // The expectations below sit on the same lines for every cell, so the trace is what tells
        // which cell failed. They do not stop the loop, so one run reports all mismatches.
        SCOPED_TRACE("cell (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        EXPECT_EQ(game.CellImage(c.x, c.y), c.uiImage);
        EXPECT_EQ(game.CellScaleX(c.x, c.y), c.iScaleX);
        EXPECT_EQ(game.CellScaleY(c.x, c.y), c.iScaleY);
    }
}
