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

namespace
{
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

std::vector<CircuitComponent> ReadCatalogue(const char* pcText, int* piResult = nullptr)
{
    VnXmlDocument document;
    VnStringStream stream(VnString(pcText), "data.xml");
    document.Load(&stream);
    std::vector<CircuitComponent> types{CircuitEmptyType()};
    const int i = CircuitReadCatalogue(document.GetRoot(), "data.xml", types);
    if (piResult) *piResult = i;
    return types;
}

std::map<std::string, std::string>& Files()
{
    static std::map<std::string, std::string> s_files;
    return s_files;
}

bool ReadTestFile(const char* pcPath, std::string& out)
{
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
        Halvix_MiniCircuit::SetFileReader(nullptr);
        MiniGameStage::TearDown();
    }
    Halvix_MiniCircuit& Game() { return *m_mini.GameOf<Halvix_MiniCircuit>(); }
    void Board(const char* pcText) { Files()["Data/Prototype/TolvarTool/MiniGames/Circuit/board1.txt"] = pcText; }
    // Drags a wire through grid cells with the mouse (button held from the first cell).
    void Drag(std::initializer_list<CircuitCell> cells, bool bRelease = true)
    {
        for (const CircuitCell& c : cells) {
            Mouse(Game().CellCentreX(c.x), Game().CellCentreY(c.y), false, true);
            Step();
        }
        if (!bRelease) return;
        NoInput();
        Step(0.0f);
    }
};

// Grid offsets of a 6 x 3 board: columns (18 - 6) >> 1 = 6, rows (12 - 3) >> 1 = 4.
// Red sources at grid (6, 4) and (6, 6); a bridge at (9, 5) with its ends at (8, 5) and (10, 5).
const char* const kBridgeBoard = "Bridge\n6,3,40\nWIRE_TYPES\nred\n*\nWIRES\n3,0,0\n3,0,2\n*\nCOMPONENTS\n"
                                 "3,1,0,3,bridge,0,-1,0,1,0\n";
} // namespace

TEST(CircuitData, CatalogueIsFoundDeepAndCategoriesReadTheirFirstName)
{
    int iResult = 0;
    const std::vector<CircuitComponent> types = ReadCatalogue(kCatalogue, &iResult);
    EXPECT_EQ(iResult, 1);
    // The empty type, bridge, fuse, heat, block; the LED category named after its first component is unknown.
    ASSERT_EQ(types.size(), 5u);
    EXPECT_EQ(types[0].m_uiImage, TolvarHash("empty.png"));
    EXPECT_EQ(types[1].m_name, "bridge");
    EXPECT_EQ(types[1].m_iKind, CIRCUIT_GATE);
    EXPECT_EQ(types[1].m_iFuse, 0);
    EXPECT_EQ(types[1].m_anim, "Fuse_Horiz");
    EXPECT_EQ(types[2].m_iFuse, 1);
    EXPECT_EQ(types[3].m_idleAnim, "Heat Idle");
    EXPECT_EQ(types[4].m_iWidth, 2); // " 2x" reads as 2
    EXPECT_EQ(types[4].m_uiImage, TolvarHash("block.tga"));
    VnTestLogCapture log;
    ReadCatalogue("<Other><ComponentTypes/></Other>", &iResult);
    EXPECT_EQ(iResult, 0);
    EXPECT_TRUE(log.Contains("not \"CircuitEditor\""));
    EXPECT_EQ(ReadCatalogue("<CircuitEditor><ComponentTypes/></CircuitEditor>", &iResult).size(), 1u);
    EXPECT_TRUE(log.Contains("holds no components"));
}

// A gate is a bridge (named so or unnamed) or a fuse; a gate of another type is skipped with a message, and the
// components after it are still read.
TEST(CircuitData, AGateOfAnUnknownBridgeTypeIsSkipped)
{
    VnTestLogCapture log;
    const std::vector<CircuitComponent> types = ReadCatalogue(
        "<CircuitEditor><ComponentTypes><Category><name>Gate</name><Components>"
        "<Component><name>valve</name><width>1</width><height>1</height><bridgeType>Valve</bridgeType></Component>"
        "<Component><name>plain</name><width>1</width><height>1</height></Component>"
        "<Component><name>fuse</name><width>1</width><height>1</height><bridgeType>Fuse</bridgeType></Component>"
        "</Components></Category></ComponentTypes></CircuitEditor>");
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[1].m_name, "plain");
    EXPECT_EQ(types[1].m_iFuse, 0);
    EXPECT_EQ(types[2].m_name, "fuse");
    EXPECT_EQ(types[2].m_iFuse, 1);
    EXPECT_TRUE(log.Contains("gate \"valve\" has the bridgeType \"Valve\" (Bridge or Fuse); skipped")) << log.GetText();
}

TEST(CircuitData, AtoiReadsLikeTheStandardLibraryAndSaturates)
{
    EXPECT_EQ(CircuitAtoi("  42abc"), 42);
    EXPECT_EQ(CircuitAtoi("-7"), -7);
    EXPECT_EQ(CircuitAtoi("x1"), 0);
    EXPECT_EQ(CircuitAtoi("5\r"), 5);
    EXPECT_EQ(CircuitAtoi("99999999999"), 2147483647);
    EXPECT_EQ(CircuitAtoi("-99999999999"), -2147483647 - 1);
}

TEST(CircuitData, BoardsReadOrRefusedLineByLine)
{
    const std::vector<CircuitComponent> types = ReadCatalogue(kCatalogue);
    struct Case
    {
        const char* pcName;
        const char* pcText;
        int iResult;
        size_t uiWires;
        size_t uiPlacements;
        const char* pcMessage; // a part of the message, or null for none
    } const cases[] = {
        {"whole", kBridgeBoard, 1, 4, 1, nullptr},
        {"double commas", "t\n6,,3,40\nWIRES\n3,,0,,0\n*\n", 1, 1, 0, nullptr},
        {"no wires section", "t\n6,3,40\nCOMPONENTS\n1,1,0,0,block\n", 1, 0, 1, nullptr},
        {"components before wires", "t\n6,3,40\nCOMPONENTS\n1,1,0,0,block\nWIRES\n3,0,0\n*\n", 0, 0, 1,
         "line 5: \"WIRES\" after the components"},
        {"no size line", "t\n", 0, 0, 0, "no size line"},
        {"too wide", "t\n19,3,40\nWIRES\n3,0,0\n*\n", 0, 0, 0, "line 2: size 19 x 3"},
        {"cell size 0", "t\n6,3,0\n", 0, 0, 0, "line 2"},
        {"header with CR", "t\r\n6,3,40\r\nWIRES\r\n3,0,0\r\n", 0, 0, 0, "line 3: \"WIRES\r\""},
        {"colour 5", "t\n6,3,40\nWIRES\n5,0,0\n3,1,1\n*\n", 1, 1, 0, "line 4: a wire's colour is 0 to 4"},
        {"wire off the board", "t\n17,3,40\nWIRES\n3,17,0\n3,16,0\n*\n", 1, 1, 0, "line 4: the wire lies off"},
        {"unknown type", "t\n6,3,40\nCOMPONENTS\n\n1,1,0,0,nothing\n", 1, 0, 0, "line 5: unknown component type"},
        {"gate to nowhere", "t\n6,3,40\nCOMPONENTS\n0,0,0,3,bridge,0,-1,0,1,0\n", 1, 0, 0, "line 4: a gate's ends"},
        {"fuse without colour", "t\n6,3,40\nCOMPONENTS\n2,1,0,3,fuse,1,-1,0,1,0\n", 1, 0, 0, "needs its colour"},
        {"kind 7", "t\n6,3,40\nCOMPONENTS\n1,1,0,7,block\n", 1, 0, 0, "the kind is 0 to 4"},
        {"block past the edge", "t\n6,3,40\nCOMPONENTS\n5,1,0,0,block\n", 1, 0, 0, "off the board"},
        {"wrong header", "t\n6,3,40\nWIRE\n", 0, 0, 0, "line 3: \"WIRE\" where a section header is due"},
        // Found by the fuzz target: coordinates at the integers' limit overflowed when moved onto the grid.
        {"wire at the limit", "t\n6,3,40\nWIRES\n3,2147483647,0\n*\n", 1, 0, 0, "line 4: the wire lies off"},
        {"component at the limit", "t\n6,3,40\nCOMPONENTS\n1,-2147483648,0,0,block\n", 1, 0, 0, "off the board"},
        // Each field count and value at its limit: one past it refused, the limit taken.
        {"wire of two fields", "t\n6,3,40\nWIRES\n3,0\n3,1,1\n*\n", 1, 1, 0, "line 4: a wire needs colour, x and y"},
        {"wire of four fields", "t\n6,3,40\nWIRES\n3,0,0,0\n*\n", 1, 0, 0, "line 4: a wire needs colour, x and y"},
        {"component of four fields", "t\n6,3,40\nCOMPONENTS\n1,1,0,0\n", 1, 0, 0,
         "line 4: a component needs x, y, rotation, kind and type"},
        {"sensor of six fields", "t\n6,3,40\nCOMPONENTS\n1,1,0,2,heat,0\n1,2,0,2,heat,0,0\n", 1, 0, 1,
         "line 4: too few fields for its kind"},
        {"led colour 5", "t\n6,3,40\nCOMPONENTS\n1,1,0,1,heat,5\n1,2,0,1,heat,4\n", 1, 0, 1,
         "line 4: the colour is 0 to 4 and the sound 0 to 2"},
        {"buzzer sound 3", "t\n6,3,40\nCOMPONENTS\n1,1,0,4,heat,0,3\n1,2,0,4,heat,0,2\n", 1, 0, 1,
         "line 4: the colour is 0 to 4 and the sound 0 to 2"},
        {"sensor subtype 1", "t\n6,3,40\nCOMPONENTS\n1,1,0,2,heat,1,0\n", 1, 0, 0,
         "line 4: only the heat sensor (subtype 0) exists"},
        {"gate of type 2", "t\n6,3,40\nCOMPONENTS\n3,1,0,3,bridge,2,-1,0,1,0\n", 1, 0, 0,
         "line 4: a gate is a bridge (0) or a fuse (1)"},
        {"fuse colour 5", "t\n6,3,40\nCOMPONENTS\n2,1,0,3,fuse,1,-1,0,1,0,5\n2,2,0,3,fuse,1,-1,0,1,0,-1\n", 1, 2, 1,
         "line 4: a fuse's colour is -1 to 4"},
    };
    for (const Case& c : cases) {
        VnTestLogCapture log;
        CircuitBoard board;
        EXPECT_EQ(CircuitReadBoard(c.pcText, std::strlen(c.pcText), "board1.txt", types, board), c.iResult) << c.pcName;
        EXPECT_EQ(board.m_wires.size(), c.uiWires) << c.pcName;
        EXPECT_EQ(board.m_placements.size(), c.uiPlacements) << c.pcName;
        if (c.pcMessage) {
            EXPECT_TRUE(log.Contains(c.pcMessage)) << c.pcName << ": " << log.GetText();
            EXPECT_TRUE(log.Contains("board1.txt")) << c.pcName;
        } else {
            EXPECT_EQ(log.GetCount(), 0u) << c.pcName << ": " << log.GetText();
        }
    }
    // The whole board: offsets 6 and 4; the gate's ends follow the sources and name its placement.
    CircuitBoard board;
    ASSERT_EQ(CircuitReadBoard(kBridgeBoard, std::strlen(kBridgeBoard), "b", types, board), 1);
    EXPECT_EQ(board.m_iColumnOffset, 6);
    EXPECT_EQ(board.m_iRowOffset, 4);
    EXPECT_EQ(board.m_wires[1].x, 6);
    EXPECT_EQ(board.m_wires[1].y, 6);
    EXPECT_EQ(board.m_wires[2].x, 8);
    EXPECT_EQ(board.m_wires[3].x, 10);
    EXPECT_EQ(board.m_wires[3].y, 5);
    EXPECT_EQ(board.m_wires[3].m_iGate, 0);
    EXPECT_EQ(board.m_placements[0].m_component.m_iWireA, 2);
    // Width 17: offset (18 - 17) >> 1 = 0.
    CircuitBoard wide;
    CircuitReadBoard("t\n17,12,40\n", 11, "b", types, wide);
    EXPECT_EQ(wide.m_iColumnOffset, 0);
}

TEST_F(CircuitGame, TwoWiresOfOneColourMeetingAtABridgeSolveTheBoard)
{
    Board(kBridgeBoard);
    m_mini.SetCallback(m_node.Get(), "Solved");
    StartLoaded(&Game());
    ASSERT_EQ(Game().m_board.m_wires.size(), 4u);
    Drag({{6, 4}, {7, 4}, {8, 4}, {8, 5}});
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, 2);
    EXPECT_EQ(Game().m_board.m_wires[0].m_path.size(), 4u);
    // Corner at (8, 4): from the left, going down: "tr" is not it; prev (7,4) next (8,5): a, b, not c: "tr".
    EXPECT_EQ(Game().CellImage(8, 4), Halvix_MiniCircuit::WireImage(4, 10));
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
    Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}, {10, 5}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_EQ(CallsTo("Solved"), 1);
}

// A hand on a mouse: the pointer moves a few pixels a frame, and the wire
// follows it into each cell it enters (the game puts the pointer on the new
// cell's centre, from where the hand goes on moving).
// Board 0 is read from board1.txt and board 1 from board2.txt; a board past them is refused with a message and the
// grid stays empty.
TEST_F(CircuitGame, TheTwoBoardsComeFromTheirOwnFilesAndAThirdIsRefused)
{
    Files()["Data/Prototype/TolvarTool/MiniGames/Circuit/board1.txt"] = "t\n6,3,40\nWIRES\n3,0,0\n*\n";
    Files()["Data/Prototype/TolvarTool/MiniGames/Circuit/board2.txt"] = kBridgeBoard;
    const struct
    {
        unsigned uiBoard;
        size_t uiWires;
    } cases[] = {{0, 1}, {1, 4}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uiBoard);
        VnTestLogCapture log;
        Game().SetBoard(c.uiBoard);
        StartLoaded(&Game());
        EXPECT_EQ(Game().m_board.m_wires.size(), c.uiWires);
        EXPECT_EQ(log.Contains("Circuit board 2 does not exist (0 or 1)"), c.uiBoard == 2) << log.GetText();
        m_mini.Reset();
    }
}

TEST_F(CircuitGame, AMouseMovedAFewPixelsAFrameDrawsTheWireCellByCell)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    const float fY = Game().CellCentreY(4);
    Mouse(Game().CellCentreX(6), fY, true, true);
    Step();
    ASSERT_EQ(Game().m_board.m_wires[0].m_path.size(), 1u);
    // 6 pixels a frame to the right, from where the game left the pointer each frame.
    for (int i = 0; i < 40; ++i) {
        const float fX = VnAdventureGame_TolvarBase::GetInput().m_fCursorX * 1.28f + 6.0f;
        Mouse(fX, fY, false, true);
        Step();
    }
    // From grid column 6 over 240 pixels: columns 7 to 11 (the board's last is 11).
    EXPECT_EQ(Game().m_board.m_wires[0].m_path.size(), 6u);
}

// The same hand as a window reads it: each frame's reading is where the hand
// was a frame before, and the hand moves 4 pixels every other frame. A frame
// that reads no movement leaves the pointer alone; the pointer goes back to
// the wire's end only for a step the board refuses.
TEST_F(CircuitGame, AHandReadAFrameLateAndPausingBetweenMovesStillDrawsTheWire)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    const float fY = Game().CellCentreY(4);
    float fHand = Game().CellCentreX(6);
    float fRead = fHand;
    Mouse(fRead, fY, true, true);
    Step();
    for (int i = 0; i < 25; ++i) {
        const float fNextRead = fHand; // what the next frame reads
        Mouse(fRead, fY, false, true);
        Step();
        // A pointer put somewhere by the game moves the hand there too.
        const float fPut = VnAdventureGame_TolvarBase::GetInput().m_fCursorX * 1.28f;
        if (std::fabs(fPut - fRead) > 0.01f) {
            fHand = fPut;
            fRead = fPut;
        } else {
            fRead = fNextRead;
        }
        if (i % 2 == 0) fHand += 4.0f;
    }
    // From a cell's centre the hand reaches the next cell 20 pixels on, read
    // in frame 10 (4 pixels every other frame, a frame late); the game puts
    // the pointer on that cell's centre and the count starts again: steps in
    // frames 10 and 20, columns 7 and 8. (Put back whenever a frame read no
    // movement, the hand never left column 6.)
    EXPECT_EQ(Game().m_board.m_wires[0].m_path.size(), 3u);

    // A refused step still puts the pointer back: up from (8, 4) leaves the board.
    Mouse(Game().CellCentreX(8), fY - 30.0f, false, true);
    Step();
    EXPECT_NEAR(VnAdventureGame_TolvarBase::GetInput().m_fCursorY * 0.72f, fY, 0.01f);
    EXPECT_EQ(Game().m_board.m_wires[0].m_path.size(), 3u);
}

TEST_F(CircuitGame, DifferentColoursAtABridgeBlowItAndFail)
{
    Board("Bridge\n6,3,40\nWIRES\n3,0,0\n0,0,2\n*\nCOMPONENTS\n3,1,0,3,bridge,0,-1,0,1,0\n");
    m_mini.SetFailCallback(m_node.Get(), "Blown");
    StartLoaded(&Game());
    Drag({{6, 4}, {7, 4}, {8, 4}, {8, 5}});
    Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}, {10, 5}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(CallsTo("Blown"), 1);
    // Every wire was disconnected; the fuse frames play, then the board starts again untouched.
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, -1);
    for (int i = 0; i < 80 && Game().GetResult() != MINIGAME_RESULT_NONE; ++i) Step(); // 23 frames of 2 updates
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_STARTING);
    EXPECT_TRUE(Game().m_board.m_wires[0].m_path.empty());
}

TEST_F(CircuitGame, AReleasedWireWindsBackACellEveryTenthOfASecond)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    Drag({{6, 4}, {7, 4}, {8, 4}});
    ASSERT_EQ(Game().m_board.m_wires[0].m_path.size(), 3u);
    // At most one cell goes in any frame; 0.05 s frames reach the 0.1 s step every other frame.
    size_t uiSize = 3;
    for (int i = 0; i < 20 && uiSize > 0; ++i) {
        Step(0.05f);
        const size_t uiNow = Game().m_board.m_wires[0].m_path.size();
        EXPECT_LE(uiSize - uiNow, 1u);
        uiSize = uiNow;
    }
    EXPECT_EQ(uiSize, 0u);
    EXPECT_EQ(Game().CellImage(8, 4), TolvarHash("empty_sq.tga"));
}

TEST_F(CircuitGame, AHeatSensorPassedByTwoLiveWiresFails)
{
    // Sensor at board (2, 1) = grid (8, 5), limit 1; red sources at (0,0),(4,0); blue at (0,2),(4,2).
    Board("Heat\n6,3,40\nWIRES\n3,0,0\n3,4,0\n0,0,2\n0,4,2\n*\nCOMPONENTS\n2,1,0,2,heat,0,1\n"
          "5,1,0,3,bridge,0,0,-1,0,1\n");
    StartLoaded(&Game());
    // Red through (7..9, 4): live and next to the sensor.
    Drag({{6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
    // One live wire is within the limit.
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, 1);
    Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
}

// A heat sensor at grid (x, 5) of width and height 1 feels the live wires through columns x - 1 to x + 1 and rows
// 4 to 6. One live red wire straight down column 7 (sources at grid (7, 4) and (7, 6)) against a limit of 0: the
// sensor at 6 or at 8 has it at its edge and fails the game; the sensor at 9 does not feel it.
TEST_F(CircuitGame, AHeatSensorFeelsTheColumnsEitherSideOfItAndNoFurther)
{
    struct Case
    {
        int iBoardX; // the sensor's board column: grid column 6 + it
        int iResult;
    };
    const Case cases[] = {{0, MINIGAME_RESULT_FAILURE}, {2, MINIGAME_RESULT_FAILURE}, {3, MINIGAME_RESULT_SUCCESS}};
    for (const Case& c : cases) {
        SCOPED_TRACE("sensor at grid column " + std::to_string(6 + c.iBoardX));
        const std::string board =
            "Edge\n6,3,40\nWIRES\n3,1,0\n3,1,2\n*\nCOMPONENTS\n" + std::to_string(c.iBoardX) + ",1,0,2,heat,0,0\n";
        Board(board.c_str());
        StartLoaded(&Game());
        Drag({{7, 4}, {7, 5}, {7, 6}});
        EXPECT_EQ(Game().GetResult(), c.iResult);
        m_mini.Reset();
    }
}

// A wire joined to a gate's end carries current only once the gate's other end is joined too. The bridge board with a
// heat sensor of limit 0 at grid (7, 5), feeling columns 6 to 8 and rows 4 to 6: the first red wire, into the bridge's
// left end past the sensor, is not live and the board plays on; the second, into its right end, makes both live.
TEST_F(CircuitGame, AWireIntoAGateIsLiveOnlyOnceTheGatesOtherEndIsJoined)
{
    Board("Bridge\n6,3,40\nWIRE_TYPES\nred\n*\nWIRES\n3,0,0\n3,0,2\n*\nCOMPONENTS\n"
          "3,1,0,3,bridge,0,-1,0,1,0\n1,1,0,2,heat,0,0\n");
    StartLoaded(&Game());
    Drag({{6, 4}, {7, 4}, {8, 4}, {8, 5}});
    ASSERT_EQ(Game().m_board.m_wires[0].m_iLink, 2);
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
    Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}, {10, 5}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
}

TEST(CircuitData, TheShippedCatalogueAndBoardsReadWithoutAMessage)
{
    const std::string folder = std::string(VN_TEST_SOURCE_ROOT) + "/Data/Prototype/TolvarTool/MiniGames/Circuit/";
    const auto read = [&folder](const char* pcName) { return VnTestReadWholeFile(folder + pcName); };
    VnTestLogCapture log;
    const std::string catalogue = read("data.xml");
    int iResult = 0;
    const std::vector<CircuitComponent> types = ReadCatalogue(catalogue.c_str(), &iResult);
    EXPECT_EQ(iResult, 1);
    EXPECT_EQ(types.size(), 8u); // the empty type and seven components
    const size_t auiPlacements[2] = {4, 5};
    const char* const apcBoards[2] = {"board1.txt", "board2.txt"};
    for (int i = 0; i < 2; ++i) {
        const std::string text = read(apcBoards[i]);
        CircuitBoard board;
        EXPECT_EQ(CircuitReadBoard(text.data(), text.size(), apcBoards[i], types, board), 1) << apcBoards[i];
        EXPECT_EQ(board.m_placements.size(), auiPlacements[i]) << apcBoards[i];
    }
    EXPECT_EQ(log.GetCount(), 0u) << log.GetText();
}

namespace
{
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
        Files()["Data/Prototype/TolvarTool/MiniGames/Circuit/data.xml"] = kKindsCatalogue;
    }
    // The pad with select held and a direction held (pressed on its first frame).
    static void PadDrag(uint32_t uiDirection) { Pad(VN_SCREEN_BUTTON_SELECT | uiDirection, 0); }
    std::vector<CircuitCell> Path(size_t i) { return Game().m_board.m_wires[i].m_path; }
};

bool SamePath(const std::vector<CircuitCell>& a, std::initializer_list<CircuitCell> b)
{
    if (a.size() != b.size()) return false;
    size_t i = 0;
    for (const CircuitCell& c : b) {
        if (a[i].x != c.x || a[i].y != c.y) return false;
        ++i;
    }
    return true;
}

std::string Cells(const std::vector<CircuitCell>& path)
{
    std::string s;
    for (const CircuitCell& c : path) s += "(" + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
    return s;
}
} // namespace

// The mouse grabs the red source at (6, 4) and flicks three cells right in one
// frame: no step (the game puts the pointer back on the wire's end), the
// cursor is the cell under the mouse, (9, 4). The pad takes over, right held:
// the wire goes on from its end, (7, 4), and not from the cursor ((10, 4),
// a wire jumping three cells).
TEST_F(CircuitKinds, ADragTheMouseStartsAndThePadGoesOnStepsFromTheWiresEnd)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    Mouse(Game().CellCentreX(6), Game().CellCentreY(4), true, true);
    Step();
    Mouse(Game().CellCentreX(9), Game().CellCentreY(4), false, true);
    Step();
    ASSERT_EQ(Game().m_iCursorX, 9);
    ASSERT_TRUE(SamePath(Path(0), {{6, 4}})) << Cells(Path(0));
    PadDrag(VN_SCREEN_PAD_RIGHT);
    Step();
    EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}})) << Cells(Path(0));
    EXPECT_EQ(Game().m_iCursorX, 7);
    EXPECT_EQ(Game().m_iCursorY, 4);
    // Held on: the next step half a second later, then down onto the bridge's end (8, 5) joins it.
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}, {8, 4}})) << Cells(Path(0));
    PadDrag(VN_SCREEN_PAD_DOWN);
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}, {8, 4}, {8, 5}})) << Cells(Path(0));
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, 2);
}

// In pad control a held direction moves the cursor once per half second, and
// never off the board (columns 6 to 11, rows 4 to 6).
TEST_F(CircuitKinds, AHeldPadDirectionMovesTheCursorEveryHalfSecondWithinTheBoard)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    Pad(VN_SCREEN_PAD_RIGHT, VN_SCREEN_PAD_RIGHT);
    Step(0.125f);
    const int iFirst = Game().m_iCursorX;
    // 1/8 s frames: the first press stepped and set the half second; a step on every fourth frame after it.
    std::vector<int> columns;
    for (int i = 0; i < 10; ++i) {
        Pad(VN_SCREEN_PAD_RIGHT, 0);
        Step(0.125f);
        columns.push_back(Game().m_iCursorX - iFirst);
    }
    const std::vector<int> expected = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2};
    EXPECT_EQ(columns, expected);
    // Far to the left and up: held at column 6 and row 4.
    for (int i = 0; i < 60; ++i) {
        Pad(VN_SCREEN_PAD_LEFT, 0);
        Step(0.1f);
    }
    for (int i = 0; i < 60; ++i) {
        Pad(VN_SCREEN_PAD_UP, 0);
        Step(0.1f);
    }
    EXPECT_EQ(Game().m_iCursorX, 6);
    EXPECT_EQ(Game().m_iCursorY, 4);
    for (int i = 0; i < 60; ++i) {
        Pad(VN_SCREEN_PAD_DOWN, 0);
        Step(0.1f);
    }
    EXPECT_EQ(Game().m_iCursorY, 6);
}

// A fuse of a colour passes that colour only; a fuse of colour -1 passes any
// single colour. Sources of the wire colour at (6, 4) and (6, 6); the fuse at
// (9, 5) with its ends at (8, 5) and (10, 5).
TEST_F(CircuitKinds, AFusePassesItsOwnColourOnlyAndAnUncolouredFuseAnyOne)
{
    const struct
    {
        int iWire, iFuse, iResult;
    } cases[] = {{2, 2, MINIGAME_RESULT_SUCCESS},
                 {3, 2, MINIGAME_RESULT_FAILURE},
                 {3, -1, MINIGAME_RESULT_SUCCESS},
                 {0, -1, MINIGAME_RESULT_SUCCESS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iWire) + " through " + std::to_string(c.iFuse));
        const std::string board = "Fuse\n6,3,40\nWIRES\n" + std::to_string(c.iWire) + ",0,0\n" +
                                  std::to_string(c.iWire) + ",0,2\n*\nCOMPONENTS\n3,1,0,3,fuse,1,-1,0,1,0," +
                                  std::to_string(c.iFuse) + "\n";
        Board(board.c_str());
        StartLoaded(&Game());
        Drag({{6, 4}, {7, 4}, {8, 4}, {8, 5}});
        EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
        Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}, {10, 5}});
        EXPECT_EQ(Game().GetResult(), c.iResult);
        m_mini.Reset();
    }
}

// A red LED at (9, 6): dark until a red wire is drawn; while one is it blinks,
// a quarter second lit and a quarter dark (0.1 s frames: three frames each);
// the closed circuit lights it, and pulling the wire back darkens it. A blue
// LED at (11, 6) never lights.
TEST_F(CircuitKinds, ALedBlinksWhileItsColourIsDrawnLightsWhenJoinedAndDarkensWhenPulledBack)
{
    // Red sources at (6, 4) and (10, 4).
    Board("Leds\n6,3,40\nWIRES\n3,0,0\n3,4,0\n*\nCOMPONENTS\n3,2,0,1,led,3\n5,2,0,1,led,0\n");
    StartLoaded(&Game());
    const uint32_t uiDark = TolvarHash("led_off.tga"), uiLit = TolvarHash("led_on.tga");
    EXPECT_EQ(Game().CellImage(9, 6), uiDark);
    Mouse(Game().CellCentreX(6), Game().CellCentreY(4), true, true);
    std::vector<int> lit;
    for (int i = 0; i < 9; ++i) {
        Step(0.1f);
        Mouse(Game().CellCentreX(6), Game().CellCentreY(4), false, true);
        lit.push_back(Game().CellImage(9, 6) == uiLit ? 1 : 0);
    }
    // The grab and the blink's start on the first frame; the timer passes 0.25 s on the fourth (0.3 s) and
    // starts again: lit for three frames, then dark.
    const std::vector<int> expected = {0, 0, 0, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(lit, expected);
    EXPECT_EQ(Game().CellImage(11, 6), uiDark);
    Drag({{6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}}, false);
    ASSERT_EQ(Game().m_board.m_wires[0].m_iLink, 1);
    NoInput();
    Step(0.1f);
    EXPECT_EQ(Game().CellImage(9, 6), uiLit);
    EXPECT_EQ(Game().CellImage(11, 6), uiDark);
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

// The wire may not enter a source of another colour, a joined terminal, a
// component's cell, another wire's path, its own terminal, a diagonal cell or
// leave the board; the pointer goes back to the wire's end each time and the
// path is unchanged. Red at (6, 4) and (11, 4), blue at (6, 6) and (8, 6); a
// block at (7, 5).
TEST_F(CircuitKinds, TheRefusedWireMovesLeaveThePathAsItWas)
{
    Board("Refused\n6,3,40\nWIRES\n3,0,0\n0,0,2\n0,2,2\n3,5,0\n*\nCOMPONENTS\n1,1,0,0,block\n");
    StartLoaded(&Game());
    EXPECT_FALSE(Game().CanExtend(7, 4)); // nothing is drawn
    // Blue joined through (7, 6).
    Drag({{6, 6}, {7, 6}, {8, 6}});
    ASSERT_EQ(Game().m_board.m_wires[1].m_iLink, 2);
    // Red from (6, 4) to (7, 4), held.
    Drag({{6, 4}, {7, 4}}, false);
    ASSERT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}}));
    const struct
    {
        int x, y;
        const char* pcWhat;
    } refused[] = {{7, 5, "the block"}, {7, 3, "off the board"}, {6, 4, "its own terminal"}, {8, 5, "a diagonal"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.pcWhat);
        Mouse(Game().CellCentreX(r.x), Game().CellCentreY(r.y), false, true);
        Step();
        EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}})) << Cells(Path(0));
        EXPECT_NEAR(VnAdventureGame_TolvarBase::GetInput().m_fCursorX * 1.28f, Game().CellCentreX(7), 0.01f);
        EXPECT_NEAR(VnAdventureGame_TolvarBase::GetInput().m_fCursorY * 0.72f, Game().CellCentreY(4), 0.01f);
    }
    EXPECT_FALSE(Game().CanExtend(6, 6)); // a joined source of another colour
    EXPECT_FALSE(Game().CanExtend(8, 6)); // the same, its partner
    EXPECT_FALSE(Game().CanExtend(7, 6)); // another wire's path
    EXPECT_FALSE(Game().CanExtend(6, 4)); // its own terminal, the path's first cell
    EXPECT_TRUE(Game().CanExtend(8, 4));
    // On to (9, 4): of its own path only the cell before its end takes it (a step back), not one further back.
    Drag({{8, 4}, {9, 4}}, false);
    ASSERT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}, {8, 4}, {9, 4}}));
    EXPECT_TRUE(Game().CanExtend(8, 4));
    EXPECT_FALSE(Game().CanExtend(7, 4));
    // On to (10, 4), then into the free red source at (11, 4): joined.
    Drag({{10, 4}, {11, 4}});
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, 3);
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

// A joined wire is pulled back from its joined end: the mouse takes the end
// it reached, the red source at (10, 4), and moves a cell back along the
// wire: the last cell goes and the two sources are no longer joined. (A blue
// pair still to join keeps the board unsolved.)
TEST_F(CircuitKinds, AJoinedWireIsPulledBackFromTheEndItReached)
{
    Board("Pull\n6,3,40\nWIRES\n3,0,0\n3,4,0\n0,0,2\n0,4,2\n*\n");
    StartLoaded(&Game());
    Drag({{6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}});
    ASSERT_EQ(Game().m_board.m_wires[0].m_iLink, 1);
    ASSERT_EQ(Game().GetResult(), MINIGAME_RESULT_NONE);
    Drag({{10, 4}, {9, 4}}, false);
    EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}, {8, 4}, {9, 4}})) << Cells(Path(0));
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, -1);
    EXPECT_EQ(Game().m_board.m_wires[1].m_iLink, -1);
}

// A leading plus sign is read over, as the standard library does.
TEST(CircuitData, AtoiReadsOverALeadingPlus)
{
    EXPECT_EQ(CircuitAtoi("+12"), 12);
    EXPECT_EQ(CircuitAtoi(" +3,4"), 3);
}

namespace
{
// A wire image by its set and name, as the board's artists name them ("wire_red_tr.tga").
uint32_t Wire(const char* pcSet, const char* pcImage)
{
    return TolvarHash(("wire_" + std::string(pcSet) + "_" + pcImage + ".tga").c_str());
}

struct CellLook
{
    int x, y;
    uint32_t uiImage;
    int iScaleX, iScaleY;
};

void ExpectCells(const Halvix_MiniCircuit& game, std::initializer_list<CellLook> cells)
{
    for (const CellLook& c : cells) {
        SCOPED_TRACE("cell (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        EXPECT_EQ(game.CellImage(c.x, c.y), c.uiImage);
        EXPECT_EQ(game.CellScaleX(c.x, c.y), c.iScaleX);
        EXPECT_EQ(game.CellScaleY(c.x, c.y), c.iScaleY);
    }
}
} // namespace

// A red wire held in the hand on an 8 x 6 board (grid offsets 5 and 3), through every kind of bend. A middle cell
// shows "horiz" or "vert" when its neighbours share a row or a column; at a bend, with a = the previous cell left of
// the next, b = the previous above the next and c = the cell off the next's column: a b give "bl" when c else "tr";
// a alone "tl" when c else "br"; b alone "br" when c else "tl"; neither "tr" when c else "bl". The source's cell
// shows "start02" along the way out (mirrored when it goes left or down), the free end "end" along the way in
// (mirrored when it comes from the right or from above).
TEST_F(CircuitGame, EachCellOfAWireShowsItsPieceTurnedItsWay)
{
    Board("Snake\n8,6,40\nWIRES\n3,0,0\n3,7,5\n*\nCOMPONENTS\n");
    StartLoaded(&Game());
    Step(); // the first running frame
    const char* r = "red";
    ExpectCells(Game(), {{5, 3, Wire(r, "start01"), 1, 1}, {12, 8, Wire(r, "start01"), 1, 1}});
    Drag({{5, 3},
          {6, 3},
          {7, 3},
          {7, 4},
          {6, 4},
          {6, 5},
          {7, 5},
          {8, 5},
          {8, 4},
          {9, 4},
          {9, 3},
          {10, 3},
          {11, 3},
          {11, 4},
          {11, 5},
          {11, 6},
          {10, 6},
          {10, 5},
          {9, 5}},
         false);
    ASSERT_EQ(Game().m_board.m_wires[0].m_path.size(), 19u);
    ExpectCells(Game(), {
                            {5, 3, Wire(r, "start02_horiz"), 1, 1},
                            {6, 3, Wire(r, "horiz"), 1, 1},
                            {7, 3, Wire(r, "tr"), 1, 1}, // from the left, down: a b, not c
                            {7, 4, Wire(r, "br"), 1, 1}, // from above, left: b, c
                            {6, 4, Wire(r, "tl"), 1, 1}, // from the right, down: b, not c
                            {6, 5, Wire(r, "bl"), 1, 1}, // from above, right: a b c
                            {7, 5, Wire(r, "horiz"), 1, 1},
                            {8, 5, Wire(r, "br"), 1, 1},  // from the left, up: a, not c
                            {8, 4, Wire(r, "tl"), 1, 1},  // from below, right: a, c
                            {11, 3, Wire(r, "tr"), 1, 1}, // from the left, down
                            {11, 4, Wire(r, "vert"), 1, 1},
                            {11, 6, Wire(r, "br"), 1, 1}, // from above, left
                            {10, 6, Wire(r, "bl"), 1, 1}, // from the right, up: neither, not c
                            {10, 5, Wire(r, "tr"), 1, 1}, // from below, left: neither, c
                            {9, 5, Wire(r, "end_horiz"), -1, 1},
                        });
    // Pulled back two cells and on again: the end comes from below.
    Drag({{10, 5}, {10, 6}, {10, 5}}, false);
    ExpectCells(Game(), {{10, 5, Wire(r, "end_vert"), 1, 1}, {9, 5, TolvarHash("empty_sq.tga"), 1, 1}});
}

// Sources joined straight down and straight left: the drawn wire's source shows "start02" its way out, the source it
// reached "start_exposed", mirrored when the wire comes in from below or from the left (here from above and from the
// right: upright).
TEST_F(CircuitGame, AWireJoinedToASourceShowsItsExposedEnd)
{
    Board("Join\n6,3,40\nWIRES\n3,0,0\n3,0,2\n0,2,0\n0,4,0\n*\nCOMPONENTS\n");
    StartLoaded(&Game());
    Drag({{6, 4}, {6, 5}, {6, 6}});
    ExpectCells(Game(), {{6, 4, Wire("red", "start02_vert"), 1, -1},
                         {6, 5, Wire("red", "vert"), 1, 1},
                         {6, 6, Wire("red", "start_exposed_vert"), 1, 1},
                         {8, 4, Wire("blu", "start01"), 1, 1}});
    Drag({{10, 4}, {9, 4}, {8, 4}});
    ExpectCells(Game(), {{10, 4, Wire("blu", "start02_horiz"), -1, 1},
                         {9, 4, Wire("blu", "horiz"), 1, 1},
                         {8, 4, Wire("blu", "start_exposed_horiz"), 1, 1}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

// A gate's ends show "fuse_horiz" in the gate's row (mirrored right of it) or "fuse_vert" in its column (mirrored
// below it), from the fuse colour's set, "blank" for a bridge. A wire that reaches an end shows "fuse_connected":
// "_horiz" coming along the gate's row, "_vert" along its column, else a corner: "horizdown..." when the wire comes
// from the gate's row or below, "...left" from left of the gate's column, mirrored for up-left and down-right; an end
// off the gate's column takes "vertdown" or "vertup" with that mirroring, one in the column drops the mirroring.
TEST_F(CircuitKinds, AGatesEndsShowTheWayTheGateLiesAndTheWayAWireComesIn)
{
    // Bridge at (9, 5) in the 6 x 3 board (offsets 6, 4), ends (8, 5) and (10, 5); red sources (6, 4) and (6, 6).
    Board(kBridgeBoard);
    StartLoaded(&Game());
    Step(); // the first running frame
    ExpectCells(Game(), {{8, 5, Wire("blank", "fuse_horiz"), 1, 1},
                         {10, 5, Wire("blank", "fuse_horiz"), -1, 1},
                         {9, 5, TolvarHash("bridge.tga"), 1, 1}});
    // Into the left end from above, off the gate's column: up, left, off the column.
    Drag({{6, 4}, {7, 4}, {8, 4}, {8, 5}});
    ExpectCells(Game(), {{8, 5, Wire("blank", "fuse_connected_corner_vertup"), -1, 1}});
    // Into the right end from below: down, right, off the column.
    Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}, {10, 5}});
    ExpectCells(Game(), {{10, 5, Wire("blank", "fuse_connected_corner_vertdown"), -1, 1}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
    m_mini.Reset();

    // The left end reached along the gate's row.
    StartLoaded(&Game());
    Drag({{6, 4}, {6, 5}, {7, 5}, {8, 5}}, false);
    ExpectCells(Game(), {{6, 4, Wire("red", "start02_vert"), 1, -1},
                         {6, 5, Wire("red", "bl"), 1, 1},
                         {8, 5, Wire("blank", "fuse_connected_horiz"), 1, 1}});
    m_mini.Reset();

    // A fuse of colour 2 ("pur") standing up at (9, 5) in an 8 x 6 board (offsets 5, 3), ends (9, 4) and (9, 6);
    // purple sources at (9, 3), above the top end, and (5, 6), left of the bottom end.
    Board("Fuse\n8,6,40\nWIRES\n2,4,0\n2,0,3\n*\nCOMPONENTS\n4,2,0,3,fuse,1,0,-1,0,1,2\n");
    StartLoaded(&Game());
    Step();
    ExpectCells(Game(), {{9, 4, Wire("pur", "fuse_vert"), 1, 1}, {9, 6, Wire("pur", "fuse_vert"), 1, -1}});
    Drag({{9, 3}, {9, 4}});
    ExpectCells(Game(), {{9, 3, Wire("pur", "start02_vert"), 1, -1}, {9, 4, Wire("pur", "fuse_connected_vert"), 1, 1}});
    // The bottom end from the left, in the gate's column: down-left, not mirrored.
    Drag({{5, 6}, {6, 6}, {7, 6}, {8, 6}, {9, 6}});
    ExpectCells(Game(), {{9, 6, Wire("pur", "fuse_connected_corner_horizdownleft"), 1, 1}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

// The components show their images on their top-left cell, scaled by their size. A heat sensor idles through its
// two frames, twenty updates each, round and round; once it fails it plays its 27 failing frames an update each.
TEST_F(CircuitGame, ComponentsShowTheirImagesAndTheHeatSensorsFramesRunByUpdates)
{
    // A 2 x 1 block at (6, 6), a heat sensor of limit 0 at (8, 5); red sources at (6, 4) and (10, 4).
    Board("Parts\n6,3,40\nWIRES\n3,0,0\n3,4,0\n*\nCOMPONENTS\n0,2,0,0,block\n2,1,0,2,heat,0,0\n");
    StartLoaded(&Game());
    const uint32_t uiIdle = TolvarHash("heatsensor.tga"), uiOn = TolvarHash("heatsensor_on.tga");
    ExpectCells(Game(), {{6, 6, TolvarHash("block.tga"), 2, 1}, {8, 5, uiIdle, 1, 1}});
    // The start's update was the first of twenty on the first frame.
    for (int i = 0; i < 18; ++i) Step();
    EXPECT_EQ(Game().CellImage(8, 5), uiIdle);
    Step();
    EXPECT_EQ(Game().CellImage(8, 5), uiOn);
    for (int i = 0; i < 19; ++i) Step();
    EXPECT_EQ(Game().CellImage(8, 5), uiOn);
    Step();
    EXPECT_EQ(Game().CellImage(8, 5), uiIdle);
    EXPECT_EQ(Game().m_bAnimating, 0); // a loop holds nothing up
    // A live wire past the sensor: it fails and plays its failing frames an update each from the start of the
    // count: "heatsensor_pop01" (frame 1) in the failing update, then "heatsensor_pop", "heatsensor_pop03".
    Drag({{6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}}, false);
    ASSERT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(Game().CellImage(8, 5), TolvarHash("heatsensor_pop01.tga"));
    EXPECT_EQ(Game().m_bAnimating, 1);
    const char* const apcNext[5] = {"heatsensor_pop.tga", "heatsensor_pop03.tga", "heatsensor_pop.tga",
                                    "heatsensor_pop01.tga", "heatsensor_blown.tga"};
    for (const char* pc : apcNext) {
        Step();
        EXPECT_EQ(Game().CellImage(8, 5), TolvarHash(pc)) << pc;
    }
    // Frame 26, the last, on the 25th update after the failing one; the animation ends on the 26th, and the result
    // follows on the next.
    for (int i = 0; i < 21; ++i) Step();
    EXPECT_EQ(Game().CellImage(8, 5), TolvarHash("heatsensor_blown.tga"));
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_FINISHING);
    Step();
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_RESULT);
}

// A blown bridge plays "fuse_01", "fuse_02", then "fuse_blown", two updates a frame, and the failure waits for all
// 23 frames before its result.
TEST_F(CircuitGame, ABlownBridgePlaysItsFramesTwoUpdatesEachBeforeTheResult)
{
    Board("Bridge\n6,3,40\nWIRES\n3,0,0\n0,0,2\n*\nCOMPONENTS\n3,1,0,3,bridge,0,-1,0,1,0\n");
    StartLoaded(&Game());
    Drag({{6, 4}, {7, 4}, {8, 4}, {8, 5}});
    Drag({{6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}, {10, 5}}, false);
    ASSERT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(Game().CellImage(9, 5), TolvarHash("fuse_01.tga"));
    Step();
    EXPECT_EQ(Game().CellImage(9, 5), TolvarHash("fuse_02.tga"));
    Step();
    EXPECT_EQ(Game().CellImage(9, 5), TolvarHash("fuse_02.tga"));
    Step();
    EXPECT_EQ(Game().CellImage(9, 5), TolvarHash("fuse_blown.tga"));
    int iUpdates = 3;
    while (Game().GetPhase() == MINIGAME_PHASE_FINISHING && iUpdates < 100) {
        Step();
        ++iUpdates;
    }
    // Frame 22, the last, on update 43; the animation ends on update 45 and the next one reports.
    EXPECT_EQ(iUpdates, 46);
}

// A solved board waits half a second before its result; then the game closes. The pointer is a hand over a free
// source only, and the arrow once the game is over.
TEST_F(CircuitGame, ASolvedBoardWaitsHalfASecondAndThePointerIsAHandOverAFreeSource)
{
    Board("Join\n6,3,40\nWIRES\n3,0,0\n3,0,2\n*\nCOMPONENTS\n");
    StartLoaded(&Game());
    const struct
    {
        int x, y, iHand;
    } points[] = {{7, 4, 0}, {6, 4, 1}, {8, 6, 0}, {6, 6, 1}};
    for (const auto& p : points) {
        Mouse(Game().CellCentreX(p.x), Game().CellCentreY(p.y), false, false);
        Step();
        EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, p.iHand) << p.x << " " << p.y;
    }
    Drag({{6, 4}, {6, 5}}, false);
    Drag({{6, 5}, {6, 6}}, false);
    ASSERT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_EQ(m_overlays.GetOverlays().m_bCursorHand, 0);
    NoInput();
    Step(0.2f);
    Step(0.2f);
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_FINISHING);
    Step(0.2f);
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_RESULT);
    Step(0.2f);
    EXPECT_EQ(Game().GetPhase(), MINIGAME_PHASE_IDLE);
}

// Pulled back from the source it reached, a joined red wire lets its LED go dark at once, and the LED starts its
// next blink from dark: the red wire still in the hand lights it a quarter second on (0.1 s frames: on the third).
TEST_F(CircuitKinds, APulledBackWireDarkensItsLedAndTheNextBlinkStartsDark)
{
    Board("Leds\n6,3,40\nWIRES\n3,0,0\n3,4,0\n0,0,2\n0,4,2\n*\nCOMPONENTS\n3,2,0,1,led,3\n");
    StartLoaded(&Game());
    const uint32_t uiDark = TolvarHash("led_off.tga"), uiLit = TolvarHash("led_on.tga");
    Drag({{6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}});
    Step();
    ASSERT_EQ(Game().CellImage(9, 6), uiLit);
    Drag({{10, 4}, {9, 4}}, false);
    ASSERT_EQ(Game().m_board.m_wires[0].m_iLink, -1);
    EXPECT_EQ(Game().CellImage(9, 6), uiDark);
    std::vector<int> lit;
    for (int i = 0; i < 7; ++i) {
        Mouse(Game().CellCentreX(9), Game().CellCentreY(4), false, true);
        Step(0.1f);
        lit.push_back(Game().CellImage(9, 6) == uiLit ? 1 : 0);
    }
    const std::vector<int> expected = {0, 0, 1, 1, 1, 0, 0};
    EXPECT_EQ(lit, expected);
}

// What the hand may take: a joined wire is not drawn on past the terminal it reached; the source a joined wire
// started from does not pull it back (only the end it reached does); a free gate end is not taken at all. (A blue
// pair still to join keeps the board unsolved.)
TEST_F(CircuitKinds, AJoinedWireGoesNoFurtherAndOnlyItsReachedEndPullsItBack)
{
    Board("Hand\n6,3,40\nWIRES\n3,0,0\n3,3,0\n0,0,2\n0,4,2\n*\nCOMPONENTS\n3,1,0,3,bridge,0,-1,0,1,0\n");
    StartLoaded(&Game());
    // Red from (6, 4) into the red source at (9, 4), then on towards (10, 4) in the same drag.
    Drag({{6, 4}, {7, 4}, {8, 4}, {9, 4}}, false);
    Drag({{10, 4}}, false);
    EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}, {8, 4}, {9, 4}})) << Cells(Path(0));
    EXPECT_EQ(Game().m_bDrawing, 0);
    // Taken at the source it started from and moved back along it: nothing moves.
    Drag({{6, 4}, {7, 4}}, false);
    EXPECT_TRUE(SamePath(Path(0), {{6, 4}, {7, 4}, {8, 4}, {9, 4}})) << Cells(Path(0));
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, 1);
    Drag({{8, 4}}); // let go
    // The bridge's free left end at (8, 5): taken, it draws nothing.
    Drag({{8, 5}, {7, 5}}, false);
    EXPECT_EQ(Game().m_bDrawing, 0);
    EXPECT_TRUE(Path(4).empty());
    EXPECT_TRUE(Path(5).empty());
}

// A pad left alone does not start the half-second wait: a direction after a quiet frame moves at once.
TEST_F(CircuitKinds, APadDirectionAfterAQuietFrameStepsAtOnce)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    Pad(VN_SCREEN_PAD_RIGHT, VN_SCREEN_PAD_RIGHT);
    Step(0.0f);
    const int iFirst = Game().m_iCursorX;
    Pad(0, 0);
    Step(0.6f); // the wait runs out
    Pad(0, 0);
    Step(0.1f); // a quiet frame
    Pad(VN_SCREEN_PAD_RIGHT, 0);
    Step(0.0f);
    EXPECT_EQ(Game().m_iCursorX, iFirst + 1);
}

// With three sources of one colour, two joined are enough for that colour.
TEST_F(CircuitGame, TwoOfThreeSourcesOfAColourJoinedSolveIt)
{
    Board("Three\n6,3,40\nWIRES\n3,0,0\n3,2,0\n3,5,2\n*\nCOMPONENTS\n");
    StartLoaded(&Game());
    Drag({{6, 4}, {7, 4}, {8, 4}});
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_SUCCESS);
}

// A component turned a quarter stands rotated by pi / 2 on its cell, the cell moved by half the extra cells of its
// turned size: a 2 x 1 block turned once is 1 x 2, its cell at (6, 5) moved down (2 - 1) x 40 x 0.5 pixels, 20 / 720
// (from 0: the start cleared the cells before this board's 40-pixel cells were read). With the pad the grid marker sits
// on the cursor's cell, 13 pixels up and left of its corner: cell (6, 4) at (6 x 40 + 333) / 1280, (4 x 40 + 155) /
// 720; with the mouse it is hidden.
TEST_F(CircuitGame, ATurnedComponentStandsTurnedAndThePadsMarkerSitsOnTheCursor)
{
    VnTestUiKeyScene scene("MINIGAME_CIRCUIT",
                           {{"MINIGAME_CIRCUIT\\07_06", {"K"}}, {"MINIGAME_CIRCUIT\\GRID_MARKER", {"K"}}});
    Board("Turned\n6,3,40\nWIRES\n3,0,0\n3,5,0\n*\nCOMPONENTS\n0,1,1,0,block\n");
    StartLoaded(&Game());
    const CObjectEntry* pCell = VnTestUiKeyScene::Entry("MINIGAME_CIRCUIT\\07_06");
    EXPECT_NEAR(pCell->m_state.fRotation, 1.5707963f, 1e-5f);
    EXPECT_NEAR(pCell->m_state.fX, 0.0f, 1e-6f);
    EXPECT_NEAR(pCell->m_state.fY, 20.0f / 720.0f, 1e-6f);
    Pad(VN_SCREEN_PAD_UP, VN_SCREEN_PAD_UP); // held against the board's top: the cursor stays in row 4
    Step();
    const CObjectEntry* pMarker = VnTestUiKeyScene::Entry("MINIGAME_CIRCUIT\\GRID_MARKER");
    EXPECT_EQ(Game().m_iCursorX, 6);
    EXPECT_EQ(Game().m_iCursorY, 4);
    EXPECT_TRUE(pMarker->m_bShown);
    EXPECT_NEAR(pMarker->m_state.fX, 573.0f / 1280.0f, 1e-6f);
    EXPECT_NEAR(pMarker->m_state.fY, 315.0f / 720.0f, 1e-6f);
    Mouse(700.0f, 300.0f, false, false);
    Step();
    EXPECT_FALSE(pMarker->m_bShown);
}

// The keys alone draw a wire: the pointer resting on the red source at (6, 4), Space held grabs it, and each
// tap of an arrow (down for one frame, Space held between) adds one cell, the taps 0.6 s apart so that the
// half-second wait has run out: right to (7, 4), right to (8, 4), down onto the bridge's end (8, 5), which
// joins the wire to it (wire 2). Between the taps the wire stays drawn as it is.
TEST_F(CircuitKinds, SpaceHeldAndTappedArrowsDrawTheWireCellByCell)
{
    Board(kBridgeBoard);
    StartLoaded(&Game());
    const float fX = Game().CellCentreX(6), fY = Game().CellCentreY(4);
    Mouse(fX, fY, false, false);
    Step();
    ASSERT_EQ(Game().m_iCursorX, 6);
    ASSERT_EQ(Game().m_iCursorY, 4);
    Keys(kKeySpace, 0, fX, fY);
    Step();
    ASSERT_EQ(Game().m_bDrawing, 1);
    ASSERT_TRUE(SamePath(Path(0), {{6, 4}})) << Cells(Path(0));
    const struct
    {
        uint32_t uiArrow;
        std::initializer_list<CircuitCell> path;
    } taps[] = {{kKeyRight, {{6, 4}, {7, 4}}},
                {kKeyRight, {{6, 4}, {7, 4}, {8, 4}}},
                {kKeyDown, {{6, 4}, {7, 4}, {8, 4}, {8, 5}}}};
    for (const auto& tap : taps) {
        Keys(kKeySpace, tap.uiArrow, fX, fY);
        Step();
        EXPECT_TRUE(SamePath(Path(0), tap.path)) << Cells(Path(0));
        for (int i = 0; i < 36; ++i) {
            Keys(kKeySpace, 0, fX, fY);
            Step();
        }
        EXPECT_TRUE(SamePath(Path(0), tap.path)) << "after the wait: " << Cells(Path(0));
    }
    EXPECT_EQ(Game().m_board.m_wires[0].m_iLink, 2);
}
