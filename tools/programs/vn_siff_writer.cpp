// vn_siff_writer DESCRIPTION.xml OUTPUT_BASE: writes OUTPUT_BASE.dat, .rel and
// .gpu, the UI-tool package the description describes.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/VnSiffWriter.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vn_siff_writer DESCRIPTION.xml OUTPUT_BASE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vn_siff_writer: cannot read \"%s\"\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    std::string folder = argv[1];
    const size_t uiSlash = folder.find_last_of('/');
    folder = uiSlash == std::string::npos ? std::string(".") : folder.substr(0, uiSlash);
    VnSiffWriter writer;
    std::string error;
    if (!writer.ReadDescription(xml.data(), xml.size(), folder.c_str(), error) || !writer.Write(argv[2], error)) {
        std::fprintf(stderr, "vn_siff_writer: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
