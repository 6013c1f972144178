/*
 * Collects named provider checks in one unlocked list, in order of first registration.
 */
#include "core/seams/VnLibraryServices.h"

#include <cstring>

namespace
{
std::vector<VnLibraryServiceEntry>& Services()
{
    // Built on first call, so it exists even for registrations during static initialisation.
    static std::vector<VnLibraryServiceEntry> s_services;
    return s_services;
}
} // namespace

const std::vector<VnLibraryServiceEntry>& VnGetLibraryServices() { return Services(); }

void VnAddLibraryService(const char* pcName, bool (*pfnHasProvider)())
{
    for (const VnLibraryServiceEntry& e : Services())
        if (std::strcmp(e.pcName, pcName) == 0) return;
    Services().push_back({pcName, pfnHasProvider});
}
