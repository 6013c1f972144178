/*
 * Hands out the installed frame services from an atomic pointer, or one shared default object
 * while that pointer is null.
 */
#include "core/seams/VnFrameServices.h"

#include <atomic>
#include <ctime>

namespace
{
std::atomic<VnFrameServices*> g_pFrameServices{nullptr};

VnDefaultFrameServices& GetDefault()
{
    static VnDefaultFrameServices s_default;
    return s_default;
}
} // namespace

void VnDefaultFrameServices::GetLocalDateTime(VnLocalDateTime& out)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    out.m_iYear = local.tm_year + 1900;
    out.m_iMonth = local.tm_mon + 1;
    out.m_iDay = local.tm_mday;
    out.m_iHour = local.tm_hour;
    out.m_iMinute = local.tm_min;
    out.m_iSecond = local.tm_sec;
    // Truncates, so 999999999 ns gives 999.
    out.m_iMilliseconds = static_cast<int>(now.tv_nsec / 1000000);
}

VnFrameServices* VnGetFrameServices()
{
    // Acquire pairs with the setter's release, making the provider's earlier setup visible here.
    VnFrameServices* pServices = g_pFrameServices.load(std::memory_order_acquire);
    return pServices ? pServices : &GetDefault();
}

void VnSetFrameServices(VnFrameServices* pServices) { g_pFrameServices.store(pServices, std::memory_order_release); }
