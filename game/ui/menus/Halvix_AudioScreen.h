// The audio screen: music, effects and voice volumes on three bars of fifths,
// each change heard at once through the audio manager's user volumes, and the
// subtitles switched on or off in a dropdown box.
#pragma once

#include "game/ui/menus/Halvix_OptionScreen.h"

class Halvix_AudioScreen : public Halvix_OptionScreen
{
public:
    enum : int
    {
        MUSIC_LEFT = 0, // segments 1 to 5, then the right arrow
        MUSIC_RIGHT = 6,
        SFX_LEFT = 7,
        SFX_RIGHT = 13,
        VOICE_LEFT = 14,
        VOICE_RIGHT = 20,
        BOX_SUBTITLES = 21,
        ITEM_SUBTITLES_ON = 22,
        ITEM_SUBTITLES_OFF = 23,
        ITEM_BACK = 24,
        CONTROL_COUNT = 25,
    };
    enum : int
    {
        BAR_MUSIC = 0,
        BAR_SFX = 1,
        BAR_VOICE = 2,
    };

    Halvix_AudioScreen();
    void Setup() override;
    void Open() override;
    void OnButton(int iIndex) override;

    void LoadValues();
    void SetMusic(float fValue) { SetVolume(BAR_MUSIC, fValue); }
    void SetSfx(float fValue) { SetVolume(BAR_SFX, fValue); }
    void SetVoice(float fValue) { SetVolume(BAR_VOICE, fValue); }
    void ShowMusic() { ShowBar(BAR_MUSIC); }
    void ShowSfx() { ShowBar(BAR_SFX); }
    void ShowVoice() { ShowBar(BAR_VOICE); }
    void SetSubtitles(int iValue);
    void OpenDropdown();
    void CloseDropdown();

    // The stored value: above 1 is 1, below 0.2 is 0 (the first fifth switches the sound off).
    static float ClampVolume(float fValue);
    float GetVolume(int iBar) const { return m_afVolume[iBar]; }

    // music, effects, voice
    float m_afVolume[3] = {0.0f, 0.0f, 0.0f};
    int m_bSubtitlesOn = 0;
    int m_iOpenDropdown = -1;

protected:
    void OnIntroStarted() override;
    FocusMark FocusMarkOf(int iIndex) const override;
    void OnClosed() override;
    bool OpenListControls(int* piFirst, int* piLast) const override;
    bool IsKeyStop(int iIndex) const override;

private:
    void SetVolume(int iBar, float fValue);
    void ShowBar(int iBar);
};
