// vn_vpc_writer DESCRIPTION OUTPUT: writes the binary node file a description
// in the engine's XML form asks for (docs/formats.md, "Writer description").
// Resource files the description names are found beside it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "tools/VnVpcWriter.h"

int main(int argc, char** argv)
try {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vn_vpc_writer DESCRIPTION.xml OUTPUT.vpc\n");
        return 2;
    }
    std::ifstream stream(argv[1], std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "vn_vpc_writer: cannot read \"%s\"\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::string folder = argv[1];
    const size_t uiSlash = folder.find_last_of('/');
    folder = uiSlash == std::string::npos ? std::string(".") : folder.substr(0, uiSlash);

    VnVpcWriter writer;
    std::string error;
    if (!writer.ReadDescription(text.data(), text.size(), folder.c_str(), error) || !writer.WriteFile(argv[2], error)) {
        std::fprintf(stderr, "vn_vpc_writer: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
} catch (const std::bad_alloc&) {
    // An input larger than memory holds is refused as such, not mistaken for a damaged one.
    std::fprintf(stderr, "%s: the input is too large: not enough memory to write its output\n", "vn_vpc_writer");
    return 1;
}
