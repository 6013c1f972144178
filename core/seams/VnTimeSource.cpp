#include "core/seams/VnTimeSource.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace
{

constexpr float kBelowOne = 0.99999994f; // the largest float below 1

std::atomic<VnTimeSource*> g_pTimeSource{nullptr};

VnMonotonicTimeSource& GetDefault()
{
    static VnMonotonicTimeSource s_default;
    return s_default;
}

} // namespace

void VnMonotonicTimeSource::GetTime(uint32_t& uiSeconds, float& fFraction)
{
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point s_start = Clock::now();
    const int64_t iNanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - s_start).count();
    uiSeconds = static_cast<uint32_t>(iNanoseconds / 1000000000);
    // The last few nanoseconds of a second would round up to 1.0f: keep the
    // fraction below one so that seconds + fraction never jumps ahead.
    fFraction = std::min(static_cast<float>(static_cast<double>(iNanoseconds % 1000000000) / 1e9), kBelowOne);
}

VnTimeSource* VnGetTimeSource()
{
    VnTimeSource* pSource = g_pTimeSource.load(std::memory_order_acquire);
    return pSource ? pSource : &GetDefault();
}

void VnSetTimeSource(VnTimeSource* pSource) { g_pTimeSource.store(pSource, std::memory_order_release); }
