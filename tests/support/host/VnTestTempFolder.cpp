/*
 * Makes a uniquely named folder and deletes it at the end of the object's life. m_path is the only
 * state: it is non-empty just while a folder made here is still to be removed. Failures in the
 * constructor and destructor are reported as non-fatal, so the test body goes on and has to check
 * Path() itself.
 */
#include "tests/support/host/VnTestTempFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <vector>

#include "host/os/VnHostFile.h"

VnTestTempFolder::VnTestTempFolder(const char* pcPrefix)
{
    const char* pcBase = std::getenv("TMPDIR");
    // Only an absolute TMPDIR is used; an unset, empty or relative one falls back to /tmp. With
    // TMPDIR=/var/t and the default prefix the pattern becomes /var/t/vn_test_XXXXXX.
    std::string pattern = (pcBase && pcBase[0] == '/') ? pcBase : "/tmp";
    pattern += "/";
    pattern += pcPrefix ? pcPrefix : "vn_test";
    pattern += "_XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so it needs a writable,
    // null-terminated copy; pattern keeps the original for the failure message.
    std::vector<char> acTemplate(pattern.begin(), pattern.end());
    acTemplate.push_back('\0');
    if (::mkdtemp(acTemplate.data()))
        m_path = acTemplate.data();
    else
        ADD_FAILURE() << "could not make a temporary folder from " << pattern;
}

VnTestTempFolder::~VnTestTempFolder()
{
    if (!m_path.empty() && !Remove()) ADD_FAILURE() << "could not remove the temporary folder " << m_path;
}

bool VnTestTempFolder::Remove()
{
    if (m_path.empty()) return true;
    if (!VnHostDeleteTree(m_path.c_str())) return false;
    // Cleared only after the delete succeeded, so after a failed call the path is still known and
    // the destructor tries once more.
    m_path.clear();
    return true;
}
