// Host time services: the counter moves forward at its stated rate; the
// calendar fields are in range.
#include <gtest/gtest.h>

#include "host/os/VnHostThread.h"
#include "host/os/VnHostTime.h"

TEST(HostTime, CounterAdvancesAtItsFrequency)
{
    const uint64_t uiFrequency = VnHostGetCounterFrequency();
    ASSERT_GT(uiFrequency, 0u);
    // Both clocks are read before the sleep and again after it, so each span contains the whole
    // sleep.
    const uint64_t uiStart = VnHostGetCounter();
    const uint32_t uiTickStart = VnHostGetTickCount();
    VnHostSleep(20);
    const uint64_t uiEnd = VnHostGetCounter();
    const double dSeconds = static_cast<double>(uiEnd - uiStart) / static_cast<double>(uiFrequency);
    // Ticks divided by ticks per second give seconds; a 20 ms sleep should give about 0.020, and
    // the bound leaves 1 ms for rounding.
    EXPECT_GE(dSeconds, 0.019);
    EXPECT_GE(VnHostGetTickCount() - uiTickStart, 19u);
}

TEST(HostTime, CalendarFieldsAreInRange)
{
    VnHostDateTime utc, local;
    VnHostGetSystemTime(utc);
    VnHostGetLocalTime(local);
    for (const VnHostDateTime* p : {&utc, &local}) {
        EXPECT_GE(p->m_iYear, 2020);
        EXPECT_GE(p->m_iMonth, 1);
        EXPECT_LE(p->m_iMonth, 12);
        EXPECT_GE(p->m_iDay, 1);
        EXPECT_LE(p->m_iDay, 31);
        // Days of the week count from 0, so the seventh is 6.
        EXPECT_LE(p->m_iDayOfWeek, 6);
        EXPECT_LE(p->m_iHour, 23);
        EXPECT_LE(p->m_iSecond, 59);
        EXPECT_LE(p->m_iMilliseconds, 999);
    }
}
