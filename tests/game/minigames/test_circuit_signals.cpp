#include <gtest/gtest.h>

#include <map>
#include <string>

#include "TolvarTool/Siff/TolvarHash.h"
#include "game/minigames/Halvix_MiniCircuit.h"
#include "test_minigame_fixture.h"

namespace
{
// A red LED in the board's catalogue.
const char* const kLedCatalogue = "<CircuitEditor><ComponentTypes>"
                                  "<Category><name>LED</name><Components><Component><name>led</name><width>1</width>"
                                  "<height>1</height><image>led_off.tga</image><on>led_on.tga</on></Component>"
                                  "</Components></Category></ComponentTypes></CircuitEditor>";

std::map<std::string, std::string>& SignalFiles()
{
    static std::map<std::string, std::string> s_files;
    return s_files;
}

bool ReadSignalFile(const char* pcPath, std::string& out)
{
    auto it = SignalFiles().find(pcPath);
    if (it == SignalFiles().end()) return false;
    out = it->second;
    return true;
}

class CircuitSignals : public MiniGameStage
{
protected:
    void SetUp() override
    {
        MiniGameStage::SetUp();
        SignalFiles().clear();
        SignalFiles()["Data/Prototype/TolvarTool/MiniGames/Circuit/data.xml"] = kLedCatalogue;
        Halvix_MiniCircuit::SetFileReader(&ReadSignalFile);
    }
    void TearDown() override
    {
        Halvix_MiniCircuit::SetFileReader(nullptr);
        MiniGameStage::TearDown();
    }
    Halvix_MiniCircuit& Game() { return *m_mini.GameOf<Halvix_MiniCircuit>(); }
};
} // namespace

// A failure disconnects every wire and every colour goes dark, also a LED caught lit in its blink while its
// colour's wire was being drawn (that wire was never joined). Red sources at (6, 4) and (10, 4), the red LED at
// (9, 6).
TEST_F(CircuitSignals, AFailureDarkensALedCaughtLitInItsBlink)
{
    SignalFiles()["Data/Prototype/TolvarTool/MiniGames/Circuit/board1.txt"] =
        "Leds\n6,3,40\nWIRES\n3,0,0\n3,4,0\n*\nCOMPONENTS\n3,2,0,1,led,3\n";
    StartLoaded(&Game());
    const uint32_t uiDark = TolvarHash("led_off.tga"), uiLit = TolvarHash("led_on.tga");
    Mouse(Game().CellCentreX(6), Game().CellCentreY(4), true, true);
    // Frames of 0.1 s: the grab and the blink's start, then 0.1, 0.2, 0.3 s: lit on the fourth frame.
    for (int i = 0; i < 4; ++i) {
        Step(0.1f);
        Mouse(Game().CellCentreX(6), Game().CellCentreY(4), false, true);
    }
    ASSERT_EQ(Game().CellImage(9, 6), uiLit);
    ASSERT_EQ(Game().m_board.m_wires[0].m_iLink, -1);
    Game().Fail();
    EXPECT_EQ(Game().CellImage(9, 6), uiDark);
    EXPECT_EQ(Game().m_board.m_placements[0].m_component.m_iBlinkPhase, 0);
    EXPECT_EQ(Game().GetResult(), MINIGAME_RESULT_FAILURE);
}
