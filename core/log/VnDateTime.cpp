#include "core/log/VnDateTime.h"

#include "core/xml/VnCLocale.h"

void VnDateTime::Format(VnString& out) const
{
    VnFormatCArgs(out, "%04d_%02d_%02d_%02d_%02d_%02d_%f", m_iYear, m_iMonth, m_iDay, m_iHour, m_iMinute, m_iSecond,
                  static_cast<double>(m_fFraction));
}
