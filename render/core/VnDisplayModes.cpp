/*
 * Collects the adapter's display modes and multisample types and picks a mode by size. Enumerate
 * empties both lists, passes each mode of the wanted format to AddMode, which folds equal sizes
 * into one record, and then asks the device about multisample types. The searches work with
 * indices into the mode list, so an index holds only until the next Clear or Enumerate.
 */
#include "render/core/VnDisplayModes.h"

#include <cstdlib>

#include "host/gpu/VnGpuDevice.h"

void VnDisplayModes::Clear()
{
    m_Modes.clear();
    m_MultiSamples.clear();
    // The choice is an index into the modes, so it must go with them.
    m_iChosen = -1;
}

void VnDisplayModes::AddMode(uint32_t uiWidth, uint32_t uiHeight, uint32_t uiRate)
{
    for (VnDisplayModeRecord& r : m_Modes) {
        if (r.m_uiWidth != uiWidth || r.m_uiHeight != uiHeight) continue;
        for (uint32_t& ruiRate : r.m_auiRates) {
            // Filled slots come before the zeros, so reaching a zero proves the rate is new: 60,
            // 75, 60 leaves 60, 75 and six zeros.
            if (ruiRate == uiRate) return;
            if (ruiRate == 0) {
                ruiRate = uiRate;
                return;
            }
        }
        return; // eight rates already: further ones are dropped
    }
    VnDisplayModeRecord r;
    r.m_uiWidth = uiWidth;
    r.m_uiHeight = uiHeight;
    r.m_auiRates[0] = uiRate;
    m_Modes.push_back(r);
}

bool VnDisplayModes::Enumerate(const VnGpuDevice& rDevice)
{
    Clear();
    const uint32_t uiCount = rDevice.GetAdapterModeCount(VnGpuFmt_X8R8G8B8);
    for (uint32_t ui = 0; ui < uiCount; ++ui) {
        VnGpuDisplayMode mode;
        if (VnGpuFailed(rDevice.EnumAdapterModes(VnGpuFmt_X8R8G8B8, ui, &mode))) return false;
        if (mode.m_eFormat == VnGpuFmt_X8R8G8B8) AddMode(mode.m_uiWidth, mode.m_uiHeight, mode.m_uiRefreshRate);
    }
    m_MultiSamples.push_back({0, 0});
    m_MultiSamples.push_back({0, 1});
    for (uint32_t uiWindowed = 0; uiWindowed < 2; ++uiWindowed) {
        for (uint32_t uiType = 2; uiType <= 16; ++uiType) {
            if (!VnGpuFailed(rDevice.CheckDeviceMultiSampleType(VnGpuFmt_A8R8G8B8, uiWindowed != 0, uiType)))
                m_MultiSamples.push_back({uiType, uiWindowed});
        }
    }
    return true;
}

bool VnDisplayModes::FindNearestMode(uint32_t uiWidth, uint32_t uiHeight, int32_t* piWidth, int32_t* piHeight)
{
    int64_t iBest = -1;
    int32_t iIndex = -1;
    for (size_t ui = 0; ui < m_Modes.size(); ++ui) {
        const VnDisplayModeRecord& r = m_Modes[ui];
        if (r.m_uiWidth <= 319) continue;
        // Widening to 64 bits lets a difference go negative instead of wrapping. For 1000 x 700,
        // 800 x 600 is 300 away and 1024 x 768 is 92 away, so the latter wins.
        const int64_t iDistance =
            std::llabs(int64_t{r.m_uiWidth} - uiWidth) + std::llabs(int64_t{r.m_uiHeight} - uiHeight);
        if (iBest < 0 || iDistance < iBest) {
            iBest = iDistance;
            iIndex = static_cast<int32_t>(ui);
        }
    }
    // A failed search leaves the earlier choice in place.
    if (iIndex < 0) {
        if (piWidth) *piWidth = -1;
        if (piHeight) *piHeight = -1;
        return false;
    }
    if (piWidth) *piWidth = static_cast<int32_t>(m_Modes[iIndex].m_uiWidth);
    if (piHeight) *piHeight = static_cast<int32_t>(m_Modes[iIndex].m_uiHeight);
    m_iChosen = iIndex;
    return true;
}

int32_t VnDisplayModes::FindExactMode(uint32_t uiWidth, uint32_t uiHeight) const
{
    for (size_t ui = 0; ui < m_Modes.size(); ++ui)
        if (m_Modes[ui].m_uiWidth == uiWidth && m_Modes[ui].m_uiHeight == uiHeight) return static_cast<int32_t>(ui);
    return -1;
}
