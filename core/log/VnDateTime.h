// The text form of a calendar date and time (the host's record), used in the
// comment line of saved documents.
#pragma once

#include "core/containers/VnString.h"
#include "host/os/VnHostTime.h"

// "year_month_day_hour_minute_second_fraction", for example
// "2009_05_17_14_03_09_0.250000" (the fraction is the milliseconds / 1000);
// formatted in the "C" locale.
void VnFormatDateTime(const VnHostDateTime& date, VnString& out);
