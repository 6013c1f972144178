// What the description fuzz targets share: a check that stops the run where the target's rule is broken (so
// that libFuzzer keeps the input), and the repository's folders that a description's files are looked for in.
#pragma once

#include <cstdlib>
#include <string>

inline void VnFuzzCheck(bool b)
{
    if (!b) std::abort();
}

// A folder of the repository this file is in, from its root ("Data", "tests/fuzz/seeds/wav").
inline std::string VnFuzzRepositoryFolder(const char* pcFromRoot)
{
    std::string path = __FILE__;
    const size_t uiSlash = path.rfind('/');
    path.resize(uiSlash == std::string::npos ? 0 : uiSlash);
    return path + "/../../" + pcFromRoot;
}
