// The screens play the game manager's own sound bank: nothing before it has
// loaded, entries by index with and without overlap, the entry an instance came
// from, and stopping, pausing and resuming what a screen started; and the
// profile's volumes reach the audio manager.

#include "audio/VnAdventureGame_AudioManager.h"
#include "audio/VnAudioManager.h"
#include "audio/VnAudioStreamReader.h"
#include "audio/VnSgAudioNode.h"
#include "game/minigames/Halvix_MiniCircuit.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"
#include "tests/audio/test_sound_bank_fixture.h"

using namespace vnaudiotest;

namespace
{
class GameScreenSounds : public SoundBankFiles
{
protected:
    void SetUp() override { SetUpBank({"FrontEnd/MENU_HOVER.wav"}); }
    void TearDown() override
    {
        VnAdventureGame_TolvarBase::StopAllGlobalSounds();
        m_game.GetSoundBank().Unload();
        SoundBankFiles::TearDown();
    }
    bool LoadBank() { return LoadAndWait(m_game.GetSoundBank()); }

    VnAdventureGameManager m_game;
};

// A screen that shows what it started.
class SoundScreen : public VnAdventureGame_TolvarBase
{
public:
    using VnAdventureGame_TolvarBase::GetStartedSoundCount;
};
} // namespace

TEST_F(GameScreenSounds, TheBankKnowsWhereAnInstanceCameFromAndDrivesItsInstances)
{
    VnAdventureGame_AudioManager& bank = m_game.GetSoundBank();
    ASSERT_TRUE(LoadBank());
    ASSERT_TRUE(bank.PollLoaded());
    VnNodeBase* pHover = bank.PlaySound(6, 0);
    ASSERT_NE(pHover, nullptr);
    EXPECT_EQ(bank.GetEntryOf(pHover), 6);
    EXPECT_TRUE(VnAdventureGame_AudioManager::IsPlaying(pHover));
    // Without overlap a playing entry is not started twice; with it, it is.
    EXPECT_EQ(bank.PlaySound(6, 0), nullptr);
    VnNodeBase* pSecond = bank.PlaySound(6, 1);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_NE(pSecond, pHover);
    EXPECT_EQ(bank.GetEntryOf(pSecond), 6);
    // Indexes outside the table and nodes that are no bank sound.
    EXPECT_EQ(bank.PlaySound(0, 1), nullptr);
    EXPECT_EQ(bank.PlaySound(78, 1), nullptr);
    EXPECT_EQ(bank.GetEntryOf(nullptr), -1);
    EXPECT_EQ(bank.GetEntryOf(&m_manager), -1);
    EXPECT_FALSE(VnAdventureGame_AudioManager::IsPlaying(nullptr));
    EXPECT_FALSE(VnAdventureGame_AudioManager::IsPlaying(&m_manager));

    VnAdventureGame_AudioManager::Pause(pHover);
    EXPECT_EQ(static_cast<VnSgAudioNode*>(pHover)->IsPaused(), 1);
    VnAdventureGame_AudioManager::Resume(pHover);
    EXPECT_EQ(static_cast<VnSgAudioNode*>(pHover)->IsPaused(), 0);
    VnAdventureGame_AudioManager::Stop(pHover);
    EXPECT_FALSE(VnAdventureGame_AudioManager::IsPlaying(pHover));
    VnAdventureGame_AudioManager::Stop(pSecond);
    VnAdventureGame_AudioManager::Stop(&m_manager); // no sound: left alone
}

TEST_F(GameScreenSounds, TheScreensPlayTheGameManagersBankOnceItHasLoaded)
{
    SoundScreen screen;
    EXPECT_EQ(VnAdventureGame_TolvarBase::PlayGlobalSound(6), nullptr); // not loaded yet
    EXPECT_EQ(screen.PlaySound(6, true), nullptr);
    ASSERT_TRUE(LoadBank());
    VnNodeBase* pHover = VnAdventureGame_TolvarBase::PlayGlobalSound(6);
    ASSERT_NE(pHover, nullptr);
    EXPECT_TRUE(VnAdventureGame_AudioManager::IsPlaying(pHover));
    EXPECT_EQ(screen.PlaySound(-1, true), nullptr);
    VnNodeBase* pMine = screen.PlaySound(6, true);
    ASSERT_NE(pMine, nullptr);
    EXPECT_EQ(screen.GetStartedSoundCount(), 1);
    screen.StopSound(6);
    EXPECT_FALSE(VnAdventureGame_AudioManager::IsPlaying(pMine));
    VnAdventureGame_TolvarBase::StopAllGlobalSounds();
    EXPECT_FALSE(VnAdventureGame_AudioManager::IsPlaying(pHover));
}

TEST_F(GameScreenSounds, ProfileVolumesReachTheUserVolumesHeldToTheirRange)
{
    // music, effects, speech
    m_game.GetOptions().SetVolume(0, 0.4f);
    m_game.GetOptions().SetVolume(1, 2.5f);
    m_game.GetOptions().SetVolume(2, -1.0f);
    m_game.ApplyOptions();
    EXPECT_FLOAT_EQ(m_manager.GetCategoryUserVolume(1), 0.4f); // MUSIC
    EXPECT_FLOAT_EQ(m_manager.GetCategoryUserVolume(2), 1.0f); // SFX
    EXPECT_FLOAT_EQ(m_manager.GetCategoryUserVolume(3), 0.0f); // SPEECH
}

namespace
{
const char* const kBuzzerCatalogue =
    "<CircuitEditor><ComponentTypes><Category><name>Buzzer</name><Components><Component><name>buzzer</name>"
    "<width>1</width><height>1</height><image>buzzer.tga</image></Component></Components></Category>"
    "</ComponentTypes></CircuitEditor>";
// Red sources at grid (6, 4) and (8, 4), blue ones at (10, 4) and (11, 6) (left unjoined, so the board stays
// unsolved), a red buzzer (sound 0, "BEACON_SIGNAL_UP") at (7, 6) and a blue one (sound 1, "BEACON_SIGNAL_DW") at
// (9, 6).
const char* const kBuzzerBoard =
    "Buzz\n6,3,40\nWIRES\n3,0,0\n3,2,0\n0,4,0\n0,5,2\n*\nCOMPONENTS\n1,2,0,4,buzzer,3,0\n3,2,0,4,buzzer,0,1\n";

bool ReadBuzzerFile(const char* pcPath, std::string& out)
{
    const std::string path = pcPath;
    if (path.find("data.xml") != std::string::npos)
        out = kBuzzerCatalogue;
    else if (path.find("board1.txt") != std::string::npos)
        out = kBuzzerBoard;
    else
        return false;
    return true;
}

void HoldMouseAt(const Halvix_MiniCircuit& game, int x, int y)
{
    VnScreenInput in;
    in.m_bMousePresent = true;
    in.m_fCursorX = game.CellCentreX(x) / 1.28f;
    in.m_fCursorY = game.CellCentreY(y) / 0.72f;
    in.m_uiMouseHeld = VN_SCREEN_BUTTON_SELECT;
    VnAdventureGame_TolvarBase::SetInput(in);
    VnAdventureGame_TolvarBase::UpdateMouseMode();
}
} // namespace

// In the circuit game a closed circuit starts the buzzers of its colour (the
// bank's "BEACON_SIGNAL_UP" for sound 0, not twice at once) and a buzzer of
// another colour stays silent; pulling the wire back stops them.
TEST_F(GameScreenSounds, ACircuitsBuzzersSoundWhileTheirColourIsJoined)
{
    SetUpBank({"MiniGames/Beacon/BEACON_SIGNAL_UP.wav", "MiniGames/Beacon/BEACON_SIGNAL_DW.wav"});
    ASSERT_TRUE(LoadBank());
    VnAdventureGame_AudioManager& bank = m_game.GetSoundBank();
    ASSERT_TRUE(bank.PollLoaded());
    VnAdventureGame_HudManager hud;
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_MiniGameManager mini;
    Halvix_MiniCircuit::SetFileReader(&ReadBuzzerFile);
    Halvix_MiniCircuit& game = *mini.GameOf<Halvix_MiniCircuit>();
    mini.StartMiniGame(&game);
    game.AssumeLoaded();
    mini.UpdateFrame(1.0f / 60.0f);
    ASSERT_EQ(game.m_board.m_wires.size(), 4u);
    for (int x : {6, 7, 8}) {
        HoldMouseAt(game, x, 4);
        mini.UpdateFrame(1.0f / 60.0f);
    }
    ASSERT_EQ(game.m_board.m_wires[0].m_iLink, 1);
    // Entry 24 plays: a second start without overlap is refused.
    EXPECT_EQ(bank.PlaySound(24, 0), nullptr);
    // The blue buzzer's entry (23) is not playing: it starts when asked.
    VnNodeBase* pBlue = bank.PlaySound(23, 0);
    EXPECT_NE(pBlue, nullptr);
    if (pBlue) VnAdventureGame_AudioManager::Stop(pBlue);
    // Released, taken again at the joined end (8, 4) and pulled back a cell: disconnected, the buzzer stops (the
    // entry starts again when asked).
    VnAdventureGame_TolvarBase::SetInput(VnScreenInput{});
    mini.UpdateFrame(1.0f / 60.0f);
    for (int x : {8, 7}) {
        HoldMouseAt(game, x, 4);
        mini.UpdateFrame(1.0f / 60.0f);
    }
    EXPECT_EQ(game.m_board.m_wires[0].m_iLink, -1);
    VnNodeBase* pAgain = bank.PlaySound(24, 0);
    EXPECT_NE(pAgain, nullptr);
    if (pAgain) VnAdventureGame_AudioManager::Stop(pAgain);
    Halvix_MiniCircuit::SetFileReader(nullptr);
    mini.Reset();
    VnAdventureGame_TolvarBase::ResetShared();
}
