// A calendar date and time as the clock manager reports it (UTC), and its text
// form, used in the comment line of saved documents.
#pragma once

#include "core/containers/VnString.h"

struct VnDateTime
{
    float m_fFraction = 0.0f; // milliseconds / 1000
    int m_iSecond = 0;
    int m_iMinute = 0;
    int m_iHour = 0;
    int m_iMonth = 0;
    int m_iYear = 0;
    int m_iDayOfWeek = 0;
    int m_iDay = 0;

    // "year_month_day_hour_minute_second_fraction", for example
    // "2009_05_17_14_03_09_0.250000"; formatted in the "C" locale.
    void Format(VnString& out) const;
};
