// The player's options that each profile keeps: how the mouse steers the
// camera, whether tutorials show, the three volumes and the subtitles. The
// option screens change them, the camera and the sound read them, and the game
// manager writes them to and reads them from the current profile.
#pragma once

class PlayerProfile;

class VnGameOptions
{
public:
    // The volumes' channels.
    enum Channel : int
    {
        MUSIC = 0,
        EFFECTS = 1,
        SPEECH = 2,
        CHANNEL_COUNT = 3,
    };
    // A new profile's mouse sensitivity: the middle step of the control screen's bar, where the camera turns 0.14
    // degrees a pixel of the mouse (0.07 at the lowest step, 0.25 at the highest).
    static constexpr int kNewProfileMouseSensitivity = 2;

    int GetInvertMouseX() const { return m_iInvertMouseX; }
    void SetInvertMouseX(int i) { m_iInvertMouseX = i; }
    int GetInvertMouseY() const { return m_iInvertMouseY; }
    void SetInvertMouseY(int i) { m_iInvertMouseY = i; }
    int GetMouseSensitivity() const { return m_iMouseSensitivity; }
    void SetMouseSensitivity(int i) { m_iMouseSensitivity = i; }
    int GetTutorialsOn() const { return m_iTutorialsOn; }
    void SetTutorialsOn(int i) { m_iTutorialsOn = i; }
    // 0 to 1 a channel; a channel outside the three is ignored (0 read).
    float GetVolume(int iChannel) const;
    void SetVolume(int iChannel, float f);
    const float* GetVolumes() const { return m_afVolumes; }
    int GetSubtitleType() const { return m_iSubtitleType; }
    void SetSubtitleType(int i) { m_iSubtitleType = i; }

    // The profile's entries; an entry the profile lacks reads as a new profile's option.
    void WriteTo(PlayerProfile& profile) const;
    void ReadFrom(const PlayerProfile& profile);

private:
    int m_iInvertMouseX = 0;
    int m_iInvertMouseY = 0;
    int m_iMouseSensitivity = kNewProfileMouseSensitivity;
    int m_iTutorialsOn = 1;
    float m_afVolumes[CHANNEL_COUNT] = {1.0f, 1.0f, 1.0f};
    int m_iSubtitleType = 1;
};
