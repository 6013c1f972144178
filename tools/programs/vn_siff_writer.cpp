// vn_siff_writer DESCRIPTION.xml OUTPUT_BASE [DESCRIPTION.xml OUTPUT_BASE ...]:
// writes OUTPUT_BASE.dat, .rel and .gpu, the UI-tool package each description
// describes. The build writes every package of the data in one run: starting
// the program costs more than writing a package.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/VnSiffWriter.h"

namespace
{
// Writes one package; false (with a message) when it cannot.
bool WritePackage(const char* pcInput, const char* pcOutputBase)
{
    std::ifstream in(pcInput, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vn_siff_writer: cannot read \"%s\"\n", pcInput);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    std::string folder = pcInput;
    const size_t uiSlash = folder.find_last_of('/');
    folder = uiSlash == std::string::npos ? std::string(".") : folder.substr(0, uiSlash);
    VnSiffWriter writer;
    std::string error;
    if (!writer.ReadDescription(xml.data(), xml.size(), folder.c_str(), error) || !writer.Write(pcOutputBase, error)) {
        std::fprintf(stderr, "vn_siff_writer: %s: %s\n", pcInput, error.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: vn_siff_writer DESCRIPTION.xml OUTPUT_BASE [DESCRIPTION.xml OUTPUT_BASE ...]\n");
        return 2;
    }
    // Every pair is tried, so that one run names every description that fails.
    int iResult = 0;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!WritePackage(argv[i], argv[i + 1])) iResult = 1;
    return iResult;
}
