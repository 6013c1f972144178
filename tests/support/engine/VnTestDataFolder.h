// A data folder for runs of the program's own start-up in tests and
// benchmarks: a temporary folder whose "Data/" links the repository's data
// folders named, so that what a run writes (the shader cache) stays out of
// the repository; its "Data/ShaderCache" is one folder for the whole test process.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "tests/support/host/VnTestTempFolder.h"

class VnTestDataFolder
{
public:
    // pcRepository: the repository's folder; apcLinked: folders of its Data/ to link (a null name links nothing).
    VnTestDataFolder(const char* pcRepository, std::initializer_list<const char*> apcLinked);
    // Also copies the repository's Data/<name> of each folder of apcCopied whole: a copy the test may damage.
    VnTestDataFolder(const char* pcRepository, std::initializer_list<const char*> apcLinked,
                     std::initializer_list<const char*> apcCopied);
    // False when the folder or a link could not be made.
    bool IsReady() const { return m_bReady; }
    const std::string& Path() const { return m_folder.Path(); }
    std::string P(const std::string& tail) const { return m_folder.P(tail); }

private:
    VnTestTempFolder m_folder;
    bool m_bReady = false;
};

// The run tree's Common and Prototype data for the program's own start-up, run headless (VN_HEADLESS set for the
// process): what the tests of a first start stand on.
class VnTestHeadlessPrototype : public VnTestDataFolder
{
public:
    explicit VnTestHeadlessPrototype(const char* pcRunTree) : VnTestDataFolder(pcRunTree, {"Common", "Prototype"})
    {
        ::setenv("VN_HEADLESS", "1", 1);
    }
};
