#include "core/seams/VnLibraryServices.h"

namespace
{
std::vector<VnLibraryServiceEntry>& Services()
{
    static std::vector<VnLibraryServiceEntry> s_services;
    return s_services;
}
} // namespace

const std::vector<VnLibraryServiceEntry>& VnGetLibraryServices() { return Services(); }

bool VnAddLibraryService(const char* pcName, bool (*pfnHasProvider)())
{
    Services().push_back({pcName, pfnHasProvider});
    return true;
}
