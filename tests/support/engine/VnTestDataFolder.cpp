#include "tests/support/engine/VnTestDataFolder.h"

#include <sys/stat.h>
#include <unistd.h>

VnTestDataFolder::VnTestDataFolder(const char* pcRepository, std::initializer_list<const char*> apcLinked)
    : m_folder("vn_data")
{
    if (m_folder.Path().empty() || ::mkdir(m_folder.P("Data").c_str(), 0755) != 0) return;
    const std::string repository = pcRepository ? pcRepository : "";
    for (const char* pc : apcLinked) {
        if (!pc) continue;
        const std::string target = repository + "/Data/" + pc;
        if (::symlink(target.c_str(), m_folder.P(std::string("Data/") + pc).c_str()) != 0) return;
    }
    m_bReady = true;
}
