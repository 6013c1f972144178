// The circuit game's files: the catalogue and its categories, boards read or refused line by line,
// and the number reader.
#include "tests/game/minigames/circuit_fixture.h"

// Text goes through two readers in turn: catalogue XML becomes a list of component types, and that
// list is handed to the board reader, which looks up the types its component lines name. The
// catalogue therefore has to be read before a board. The tests compare the returned result, the
// sizes of the filled lists and the logged messages, without starting the game. A log capture has
// to be created before the call whose message it checks.
TEST(CircuitData, CatalogueIsFoundDeepAndCategoriesReadTheirFirstName)
{
    int iResult = 0;
    const std::vector<CircuitComponent> types = ReadCatalogue(kCatalogue, &iResult);
    EXPECT_EQ(iResult, 1);
    // The empty type, bridge, fuse, heat, block; the LED category named after its first component is unknown.
    ASSERT_EQ(types.size(), 5u);
    // The empty type takes index 0, so the catalogue's own components start at index 1, in file
    // order.
    EXPECT_EQ(types[0].m_uiImage, TolvarHash("empty.png"));
    EXPECT_EQ(types[1].m_name, "bridge");
    EXPECT_EQ(types[1].m_iKind, CIRCUIT_GATE);
    // 0 for a bridge and 1 for a fuse, the same numbers a board's gate line gives after the type's
    // name.
    EXPECT_EQ(types[1].m_iFuse, 0);
    EXPECT_EQ(types[1].m_anim, "Fuse_Horiz");
    EXPECT_EQ(types[2].m_iFuse, 1);
    EXPECT_EQ(types[3].m_idleAnim, "Heat Idle");
    EXPECT_EQ(types[4].m_iWidth, 2); // " 2x" reads as 2
    EXPECT_EQ(types[4].m_uiImage, TolvarHash("block.tga"));
    // Created after the good catalogue was read, this capture holds the messages of the two bad
    // ones below.
    VnTestLogCapture log;
    ReadCatalogue("<Other><ComponentTypes/></Other>", &iResult);
    EXPECT_EQ(iResult, 0);
    EXPECT_TRUE(log.Contains("not \"CircuitEditor\""));
    // The right root element with nothing in it still gives a list of one, the empty type.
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
    // The skipped valve leaves no gap: the empty type, plain and fuse remain, and plain moves up
    // to index 1.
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
    // The carriage return of a Windows line end stops the number as a letter does, so a line's
    // last field still reads.
    EXPECT_EQ(CircuitAtoi("5\r"), 5);
    EXPECT_EQ(CircuitAtoi("99999999999"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the literal would
    // take a wider type.
    EXPECT_EQ(CircuitAtoi("-99999999999"), -2147483647 - 1);
}

// Result 0 means the board was refused for its structure: its size line, a section header or the
// order of the sections. A bad wire or component line is skipped with a message and the result
// stays 1.
TEST(CircuitData, BoardsReadOrRefusedLineByLine)
{
    const std::vector<CircuitComponent> types = ReadCatalogue(kCatalogue);
    struct Case
    {
        const char* pcName;
        const char* pcText;
        int iResult;
        // Gate ends count as wires too: in "fuse colour 5" the first fuse is refused and the
        // second kept, which gives two wires and one placement with no WIRES section at all.
        size_t uiWires;
        // A refused board keeps what was read before the fault: "components before wires" returns
        // 0 but still holds its block.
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
        // The capture and the board are new for every case, so no message or wire carries over
        // into the next one's counts.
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
    // A 6-column board is centred in 18 grid columns: (18 - 6) >> 1 = 6. Board cell (0, 2) thus
    // becomes grid cell (6, 6), the second source below.
    EXPECT_EQ(board.m_iColumnOffset, 6);
    EXPECT_EQ(board.m_iRowOffset, 4);
    EXPECT_EQ(board.m_wires[1].x, 6);
    EXPECT_EQ(board.m_wires[1].y, 6);
    // The bridge stands at grid (9, 5) and its ends are given relative to it: -1,0 is (8, 5) and
    // 1,0 is (10, 5).
    EXPECT_EQ(board.m_wires[2].x, 8);
    EXPECT_EQ(board.m_wires[3].x, 10);
    EXPECT_EQ(board.m_wires[3].y, 5);
    // The links are indices both ways: an end holds its gate's place in m_placements, and the gate
    // holds its first end's place in m_wires. Reordering either list would break them.
    EXPECT_EQ(board.m_wires[3].m_iGate, 0);
    EXPECT_EQ(board.m_placements[0].m_component.m_iWireA, 2);
    // Width 17: offset (18 - 17) >> 1 = 0.
    CircuitBoard wide;
    // 11 is the text's length in characters: 2 for the title line, 8 for the size and 1 for the
    // last line break.
    CircuitReadBoard("t\n17,12,40\n", 11, "b", types, wide);
    EXPECT_EQ(wide.m_iColumnOffset, 0);
}

TEST(CircuitData, TheShippedCatalogueAndBoardsReadWithoutAMessage)
{
    const std::string folder = std::string(VN_TEST_SOURCE_ROOT) + "/Data/Prototype/TolvarTool/MiniGames/Circuit/";
    const auto read = [&folder](const char* pcName) { return VnTestReadWholeFile(folder + pcName); };
    // One capture spans the catalogue and both boards. A skipped line still returns 1, so the log
    // and the counts are what reveal it.
    VnTestLogCapture log;
    const std::string catalogue = read("data.xml");
    int iResult = 0;
    const std::vector<CircuitComponent> types = ReadCatalogue(catalogue.c_str(), &iResult);
    EXPECT_EQ(iResult, 1);
    // This count and the placement counts below follow the data files, so adding or removing a
    // component there means changing them here.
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

// A leading plus sign is read over, as the standard library does.
TEST(CircuitData, AtoiReadsOverALeadingPlus)
{
    EXPECT_EQ(CircuitAtoi("+12"), 12);
    // The comma ends the number, so the field after it is not read in.
    EXPECT_EQ(CircuitAtoi(" +3,4"), 3);
}
