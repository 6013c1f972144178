// A clock for the time seam that the test or benchmark moves by hand: the
// time is whole seconds plus the fraction of m_dNow (read and set from any
// thread).
//
//   VnTestClock clock;           // at 100 s
//   VnSeams::SetTime(&clock);
//   clock.m_dNow = 101.5;
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

#include "core/seams/VnSeams.h"
#include "core/seams/VnTimeSource.h"

class VnTestClock : public VnTimeSource
{
public:
    explicit VnTestClock(double dNow = 100.0) : m_dNow(dNow) {}
    void GetTime(uint32_t& uiSeconds, float& fFraction) override
    {
        const double dNow = m_dNow.load();
        uiSeconds = static_cast<uint32_t>(std::floor(dNow));
        fFraction = static_cast<float>(dNow - std::floor(dNow));
    }
    std::atomic<double> m_dNow;
};
