// How far a run of random draws reached: the lowest and the highest value
// added. A test checks each draw's bounds itself as it comes, then that the
// draws spread towards both ends.
//
//   VnTestSpread waits;
//   for (...) { EXPECT_GE(f, 20.0f); waits.Add(f); }
//   EXPECT_LT(waits.m_fLowest, 25.0f);
#pragma once

#include <algorithm>
#include <limits>

struct VnTestSpread
{
    void Add(float f)
    {
        m_fLowest = std::min(m_fLowest, f);
        m_fHighest = std::max(m_fHighest, f);
    }
    float m_fLowest = std::numeric_limits<float>::infinity();
    float m_fHighest = -std::numeric_limits<float>::infinity();
};
