#include "tests/support/engine/VnTestDataFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{
// The shader cache the program writes under "Data/ShaderCache" is shared by
// the data folders of one test process, so that the shaders are compiled at
// the process's first start and read back at its later ones, as on a player's
// machine. The folder lives (and is removed) with the process; the tests of a
// process run one after another, so no two runs write it at once.
const std::string& ProcessShaderCache()
{
    static VnTestTempFolder s_folder("vn_shader_cache");
    return s_folder.Path();
}
} // namespace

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
    bool bCacheLinked = false;
    for (const char* pc : apcLinked) bCacheLinked = bCacheLinked || (pc && std::strcmp(pc, "ShaderCache") == 0);
    const std::string& cache = ProcessShaderCache();
    if (!bCacheLinked && !cache.empty() && ::symlink(cache.c_str(), m_folder.P("Data/ShaderCache").c_str()) != 0)
        return;
    m_bReady = true;
}

VnTestDataFolder::VnTestDataFolder(const char* pcRepository, std::initializer_list<const char*> apcLinked,
                                   std::initializer_list<const char*> apcCopied)
    : VnTestDataFolder(pcRepository, apcLinked)
{
    if (!m_bReady) return;
    const std::string repository = pcRepository ? pcRepository : "";
    for (const char* pc : apcCopied) {
        std::error_code error;
        // Links inside the tree stay links, as a plain recursive copy leaves them.
        std::filesystem::copy(repository + "/Data/" + pc, m_folder.P(std::string("Data/") + pc),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                              error);
        if (error) m_bReady = false;
    }
}
