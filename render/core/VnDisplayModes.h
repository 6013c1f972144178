// The display modes and multisample types the display settings are chosen
// from: full-screen modes of the adapter in the 32-bit format, each size once
// with up to eight refresh rates, and the multisample types the adapter takes
// windowed and full screen.
#pragma once

#include <cstdint>
#include <vector>

class VnGpuDevice;

struct VnDisplayModeRecord
{
    static constexpr uint32_t kMaxRates = 8;
    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
    uint32_t m_uiBitsPerPixel = 32;
    uint32_t m_auiRates[kMaxRates] = {}; // distinct rates in the order first seen; 0 = empty
};

struct VnMultiSampleEntry
{
    uint32_t m_uiType;
    uint32_t m_uiWindowed;
};

class VnDisplayModes
{
public:
    // Fills both lists from the adapter. A failing mode enumeration ends the
    // whole operation (the multisample list stays empty); false then.
    bool Enumerate(const VnGpuDevice& rDevice);
    void Clear();
    // Adds one enumerated mode: its rate joins a record of the same size, or a new record is appended.
    void AddMode(uint32_t uiWidth, uint32_t uiHeight, uint32_t uiRate);

    // Over the modes wider than 319 pixels, the first with the smallest
    // |width - W| + |height - H|; it becomes the chosen mode. False (outputs
    // -1) when none qualifies.
    bool FindNearestMode(uint32_t uiWidth, uint32_t uiHeight, int32_t* piWidth, int32_t* piHeight);
    // Index of the first mode of exactly that size, or -1.
    int32_t FindExactMode(uint32_t uiWidth, uint32_t uiHeight) const;

    const std::vector<VnDisplayModeRecord>& GetModes() const { return m_Modes; }
    const std::vector<VnMultiSampleEntry>& GetMultiSamples() const { return m_MultiSamples; }
    int32_t GetChosen() const { return m_iChosen; }
    void SetChosen(int32_t i) { m_iChosen = i; }

private:
    std::vector<VnDisplayModeRecord> m_Modes;
    std::vector<VnMultiSampleEntry> m_MultiSamples;
    int32_t m_iChosen = -1;
};
