// The game's sound bank loaded from the files named, for the screens' sound tests: the screens' shared state is
// clean before, and their global sounds stopped and the bank let go after.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "audio/VnAdventureGame_AudioManager.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"
#include "tests/audio/test_sound_bank_fixture.h"

class ScreenSoundBank : public vnaudiotest::SoundBankFiles
{
protected:
    void SetUpScreenBank(std::initializer_list<const char*> files)
    {
        VnAdventureGame_TolvarBase::ResetShared();
        ASSERT_NO_FATAL_FAILURE(SetUpBank(files));
        ASSERT_TRUE(LoadAndWait(m_game.GetSoundBank()));
        ASSERT_TRUE(m_game.GetSoundBank().PollLoaded());
    }
    // n frames of the audio, a tenth of a second each (enough for a stopped sound to fade out and end): the
    // manager's turn, the device and the clock a tenth of a second on, a pass.
    void Pass(int n)
    {
        for (int i = 0; i < n; ++i) {
            m_manager.Update();
            m_manager.GetDevice()->Advance(4800);
            m_clock.m_dNow += 0.1;
            m_manager.RunPass();
        }
    }
    void TearDown() override
    {
        VnAdventureGame_TolvarBase::StopAllGlobalSounds();
        m_game.GetSoundBank().Unload();
        VnAdventureGame_TolvarBase::ResetShared();
        SoundBankFiles::TearDown();
    }

    VnAdventureGameManager m_game;
};
