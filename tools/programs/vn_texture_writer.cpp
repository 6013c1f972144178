// vn_texture_writer [--dxt1 | --dxt5] [--no-mips] [--name NAME] [--tag TAG]
//                   [--sampling WORD] IMAGE.png OUTPUT.vpc
// Writes a binary node file holding one texture (docs/formats.md, "Textures")
// made from a PNG image: its levels (unless --no-mips), uncompressed ARGB8888
// or DXT1 / DXT5 blocks, with the sampling state word given (330 by default).
// The texture is named NAME, by default the image's file name without its
// folder and extension.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tools/VnTextureWriter.h"
#include "tools/VnVpcWriter.h"

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: vn_texture_writer [--dxt1 | --dxt5] [--no-mips] [--name NAME] [--tag TAG] "
                         "[--sampling WORD] IMAGE.png OUTPUT.vpc\n");
    return 2;
}

std::string DefaultName(const std::string& path)
{
    std::string name = path;
    const size_t uiSlash = name.find_last_of('/');
    if (uiSlash != std::string::npos) name.erase(0, uiSlash + 1);
    const size_t uiDot = name.find_last_of('.');
    if (uiDot != std::string::npos && uiDot > 0) name.erase(uiDot);
    return name;
}
} // namespace

int main(int argc, char** argv)
try {
    VnTextureWriterOptions options;
    const char* apcFiles[2] = {nullptr, nullptr};
    int iFiles = 0;
    bool bNamed = false;
    for (int i = 1; i < argc; ++i) {
        const char* pc = argv[i];
        if (!std::strcmp(pc, "--dxt1")) {
            options.m_eFormat = VnTextureWriterFormat::DXT1;
        } else if (!std::strcmp(pc, "--dxt5")) {
            options.m_eFormat = VnTextureWriterFormat::DXT5;
        } else if (!std::strcmp(pc, "--no-mips")) {
            options.m_bMips = false;
        } else if (!std::strcmp(pc, "--name") && i + 1 < argc) {
            options.m_name = argv[++i];
            bNamed = true;
        } else if (!std::strcmp(pc, "--tag") && i + 1 < argc) {
            options.m_tag = argv[++i];
        } else if (!std::strcmp(pc, "--sampling") && i + 1 < argc) {
            char* pcEnd = nullptr;
            const unsigned long ul = std::strtoul(argv[++i], &pcEnd, 0);
            if (!pcEnd || *pcEnd || ul > 0xFFFFFFFFul) return Usage();
            options.m_uiSamplingState = static_cast<uint32_t>(ul);
        } else if (pc[0] == '-' || iFiles == 2) {
            return Usage();
        } else {
            apcFiles[iFiles++] = pc;
        }
    }
    if (iFiles != 2) return Usage();
    if (!bNamed) options.m_name = DefaultName(apcFiles[0]);

    VnTextureWriterImage image;
    if (!VnTextureWriter::ReadPngFile(apcFiles[0], image)) {
        std::fprintf(stderr, "vn_texture_writer: \"%s\" is not a readable PNG image\n", apcFiles[0]);
        return 1;
    }
    VnVpcWriterChunk chunk;
    if (!VnTextureWriter::WriteChunk(image, options, chunk)) {
        std::fprintf(stderr, "vn_texture_writer: \"%s\" cannot be written as a texture\n", apcFiles[0]);
        return 1;
    }
    VnVpcWriter writer;
    writer.AddChunk(chunk);
    std::string error;
    if (!writer.WriteFile(apcFiles[1], error)) {
        std::fprintf(stderr, "vn_texture_writer: %s: %s\n", apcFiles[1], error.c_str());
        return 1;
    }
    return 0;
} catch (const std::bad_alloc&) {
    // An input larger than memory holds is refused as such, not mistaken for a damaged one.
    std::fprintf(stderr, "%s: the input is too large: not enough memory to write its output\n", "vn_texture_writer");
    return 1;
}
