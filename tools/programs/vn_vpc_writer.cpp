// vn_vpc_writer DESCRIPTION OUTPUT [DESCRIPTION OUTPUT ...]: writes the binary
// node file each description in the engine's XML form asks for
// (docs/formats.md, "Writer description"). Resource files a description names
// are found beside it. The build writes every node file of the data in one run:
// starting the program costs more than writing most files.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "tools/VnVpcWriter.h"

namespace
{
// Writes one node file; false (with a message) when it cannot.
bool WriteNodeFile(const char* pcInput, const char* pcOutput)
try {
    std::ifstream stream(pcInput, std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "vn_vpc_writer: cannot read \"%s\"\n", pcInput);
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::string folder = pcInput;
    const size_t uiSlash = folder.find_last_of('/');
    folder = uiSlash == std::string::npos ? std::string(".") : folder.substr(0, uiSlash);

    VnVpcWriter writer;
    std::string error;
    if (!writer.ReadDescription(text.data(), text.size(), folder.c_str(), error) ||
        !writer.WriteFile(pcOutput, error)) {
        std::fprintf(stderr, "vn_vpc_writer: %s: %s\n", pcInput, error.c_str());
        return false;
    }
    return true;
} catch (const std::bad_alloc&) {
    // An input larger than memory holds is refused as such, not mistaken for a damaged one.
    std::fprintf(stderr, "%s: %s: the input is too large: not enough memory to write its output\n", "vn_vpc_writer",
                 pcInput);
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: vn_vpc_writer DESCRIPTION.xml OUTPUT.vpc [DESCRIPTION.xml OUTPUT.vpc ...]\n");
        return 2;
    }
    // Every pair is tried, so that one run names every description that fails.
    int iResult = 0;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!WriteNodeFile(argv[i], argv[i + 1])) iResult = 1;
    return iResult;
}
