#include "host/os/VnHostTime.h"

#include <ctime>

namespace
{
uint64_t NowNanoseconds(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void Fill(const tm& t, long lNanoseconds, VnHostDateTime& out)
{
    out.m_iYear = t.tm_year + 1900;
    out.m_iMonth = t.tm_mon + 1;
    out.m_iDayOfWeek = t.tm_wday;
    out.m_iDay = t.tm_mday;
    out.m_iHour = t.tm_hour;
    out.m_iMinute = t.tm_min;
    // A leap second reads as the last second of its minute.
    out.m_iSecond = t.tm_sec > 59 ? 59 : t.tm_sec;
    out.m_iMilliseconds = static_cast<int>(lNanoseconds / 1000000);
}

// Reads the wall clock and breaks it down with the given conversion (UTC or local).
void ReadWallClock(tm* (*pConvert)(const time_t*, tm*), VnHostDateTime& out)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    const time_t seconds = ts.tv_sec;
    pConvert(&seconds, &t);
    Fill(t, ts.tv_nsec, out);
}
} // namespace

uint64_t VnHostGetCounter() { return NowNanoseconds(CLOCK_MONOTONIC); }

uint64_t VnHostGetCounterFrequency() { return 1000000000ull; }

uint32_t VnHostGetTickCount() { return static_cast<uint32_t>(NowNanoseconds(CLOCK_MONOTONIC) / 1000000ull); }

void VnHostGetSystemTime(VnHostDateTime& out) { ReadWallClock(gmtime_r, out); }

void VnHostGetLocalTime(VnHostDateTime& out) { ReadWallClock(localtime_r, out); }
