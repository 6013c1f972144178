/*
 * Writes a date record as underscore-joined text, zero-padding the whole-number fields so that
 * month 5 becomes 05.
 */
#include "core/log/VnDateTime.h"

#include "core/xml/VnCLocale.h"

void VnFormatDateTime(const VnHostDateTime& date, VnString& out)
{
    const float fFraction = static_cast<float>(date.m_iMilliseconds) / 1000.0f;
    VnFormatCArgs(out, "%04d_%02d_%02d_%02d_%02d_%02d_%f", date.m_iYear, date.m_iMonth, date.m_iDay, date.m_iHour,
                  date.m_iMinute, date.m_iSecond, static_cast<double>(fFraction));
}
