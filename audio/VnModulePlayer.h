// A player of four-channel tracker modules (31 samples), rendering 44100 Hz
// 16-bit stereo. Each reader owns its own player, so modules never share
// state; every number taken from the file is checked against the player's
// tables before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VnFileManagerBase;

class VnModulePlayer
{
public:
    static constexpr uint32_t RATE = 44100;
    static constexpr uint32_t TICK_FRAMES = 882; // 50 ticks a second
    static constexpr uint32_t MAX_PATTERNS = 128;
    static constexpr uint32_t SAMPLES = 31;
    static constexpr uint32_t PERIODS = 2000;

    struct Sample
    {
        uint16_t m_uiLength = 0; // bytes
        uint16_t m_uiRepeatStart = 0;
        uint16_t m_uiRepeatLength = 0;
        uint8_t m_uiVolume = 0;
        uint8_t m_uiFinetune = 0;
        std::vector<uint8_t> m_data; // unsigned 8-bit (value + 128)
    };
    struct Cell
    {
        uint8_t m_uiSample = 0;
        uint16_t m_uiPeriod = 0;
        uint8_t m_uiEffect = 0;
        uint8_t m_uiParameter = 0;
    };
    struct Channel
    {
        bool m_bActive = false;
        const Sample* m_pSample = nullptr;
        int32_t m_iVolume = 0;
        int32_t m_iPeriod = 0;
        int32_t m_iTarget = 0;
        int32_t m_iStored = 0; // portamento speed, or vibrato and tremolo parameter
        uint8_t m_uiEffect = 0;
        uint8_t m_uiParameter = 0;
        float m_fPosition = 0.0f;
        float m_fLength = 0.0f;
        float m_fRepeatStart = 0.0f;
        float m_fRepeatLength = 0.0f;
        float m_fLoopEnd = 0.0f;
        float m_fStep = 0.0f;
        int32_t m_iSlide = 0;
        uint8_t m_uiPhase = 0;
        bool m_bLooping = false;
    };

    VnModulePlayer();

    // Reads the module through the file manager; 0 (with a log line naming
    // the file) when it cannot be opened or does not fit the player.
    int LoadModule(const char* pcName, VnFileManagerBase* pFiles);
    // The same from bytes in memory (pcName only names it in messages).
    int LoadModuleBytes(const uint8_t* pData, size_t uiSize, const char* pcName);
    // Speed 6, tick counter 5, channels cleared, tables built, position 0, row -1.
    void InitPlayer(int iPrint = 1);
    // Renders frames of interleaved stereo, continuing the tick under way.
    void Render(int16_t* pOut, uint32_t uiFrames);
    // One second: 50 ticks, 176400 bytes.
    void RenderSecond(int16_t* pOut) { Render(pOut, RATE); }

    const Channel& GetChannel(int i) const { return m_aChannels[i]; }
    const Sample& GetSample(int i) const { return m_aSamples[i]; }
    uint8_t GetSpeed() const { return m_uiSpeed; }
    uint16_t GetPosition() const { return m_uiPosition; }
    int32_t GetRow() const { return m_iRow; }
    uint32_t GetPatternCount() const { return m_uiPatterns; }
    uint8_t GetSongLength() const { return m_uiSongLength; }

private:
    void Tick();
    void ReadRow();
    void RowEffects(Channel& c);
    void TickEffects(Channel& c);
    void RefreshStep(Channel& c);
    void VolumeSlide(Channel& c);
    int16_t MixChannel(Channel& c);

    char m_acName[21] = {};
    Sample m_aSamples[SAMPLES];
    uint8_t m_uiSongLength = 0;
    uint8_t m_auiOrder[128] = {};
    uint32_t m_uiPatterns = 0;
    std::vector<Cell> m_patterns; // MAX_PATTERNS x 64 rows x 4 channels
    uint16_t m_uiPosition = 0;
    uint16_t m_uiPattern = 0;
    int32_t m_iRow = -1;
    uint8_t m_uiTick = 5;
    uint8_t m_uiSpeed = 6;
    Channel m_aChannels[4];
    int16_t m_aiVolumeTable[65][256];
    float m_afFrequency[PERIODS];
    uint32_t m_uiTickFramesLeft = 0;
};
