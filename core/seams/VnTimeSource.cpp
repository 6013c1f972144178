#include "core/seams/VnTimeSource.h"

#include <algorithm>

#include "host/os/VnHostTime.h"

namespace
{
constexpr float kBelowOne = 0.99999994f; // the largest float below 1
} // namespace

void VnTimeSource::GetTime(uint32_t& uiSeconds, float& fFraction)
{
    static const uint64_t s_uiStart = VnHostGetCounter();
    static const uint64_t s_uiFrequency = VnHostGetCounterFrequency();
    const uint64_t uiCounts = VnHostGetCounter() - s_uiStart;
    uiSeconds = static_cast<uint32_t>(uiCounts / s_uiFrequency);
    // The last counts of a second would round up to 1.0f: keep the fraction
    // below one so that seconds + fraction never jumps ahead.
    const double dFraction = static_cast<double>(uiCounts % s_uiFrequency) / static_cast<double>(s_uiFrequency);
    fFraction = std::min(static_cast<float>(dFraction), kBelowOne);
}
