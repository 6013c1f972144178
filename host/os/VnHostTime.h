#pragma once
// Time services of the host layer: a high-resolution counter, a millisecond
// tick count and the calendar date and time.
#include <cstdint>

// The high-resolution counter (monotonic; counts of VnHostGetCounterFrequency per second).
uint64_t VnHostGetCounter();
// Counts per second of VnHostGetCounter.
uint64_t VnHostGetCounterFrequency();

// Milliseconds since an unspecified start, wrapping at 2^32.
uint32_t VnHostGetTickCount();

// A calendar date and time of day.
struct VnHostDateTime
{
    int m_iYear = 0;
    int m_iMonth = 0;     // 1-12
    int m_iDayOfWeek = 0; // 0 Sunday - 6 Saturday
    int m_iDay = 0;       // 1-31
    int m_iHour = 0;
    int m_iMinute = 0;
    int m_iSecond = 0;
    int m_iMilliseconds = 0;
};

// The current time in UTC.
void VnHostGetSystemTime(VnHostDateTime& out);
// The current local time.
void VnHostGetLocalTime(VnHostDateTime& out);
