// vn_sound_writer DESCRIPTION.xml OUTPUT.(wav|ogg|mod) [--quality Q]
// Writes the sound that the description makes, as a WAVE or an Ogg Vorbis
// file, or the tracker module that a <VnModule> description makes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/VnModuleWriter.h"
#include "tools/VnSoundWriter.h"

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--quality") == 0)) {
        std::fprintf(stderr, "usage: vn_sound_writer DESCRIPTION.xml OUTPUT.(wav|ogg|mod) [--quality -0.1..1]\n");
        return 2;
    }
    const std::string input = argv[1], output = argv[2];
    float fQuality = 0.4f;
    if (argc == 5) {
        char* pcEnd = nullptr;
        fQuality = std::strtof(argv[4], &pcEnd);
        if (!pcEnd || *pcEnd || fQuality < -0.1f || fQuality > 1.0f) {
            std::fprintf(stderr, "vn_sound_writer: --quality takes a number from -0.1 to 1\n");
            return 2;
        }
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vn_sound_writer: cannot read %s\n", input.c_str());
        return 1;
    }
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t uiSlash = input.find_last_of('/');
    const std::string folder = uiSlash == std::string::npos ? "." : input.substr(0, uiSlash);
    std::string error;
    std::vector<uint8_t> bytes;
    const bool bModule = output.size() > 4 && output.compare(output.size() - 4, 4, ".mod") == 0;
    VnSoundPcm pcm;
    if (bModule) {
        if (!VnModuleWriter::WriteFromDescription(xml.data(), xml.size(), bytes, error)) {
            std::fprintf(stderr, "vn_sound_writer: %s: %s\n", input.c_str(), error.c_str());
            return 1;
        }
    } else if (!VnSoundWriter::ReadDescription(xml.data(), xml.size(), folder, pcm, error)) {
        std::fprintf(stderr, "vn_sound_writer: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    const bool bOgg = output.size() > 4 && output.compare(output.size() - 4, 4, ".ogg") == 0;
    if (bModule) {
        // written above
    } else if (bOgg) {
        if (!VnSoundWriter::WriteOgg(pcm, fQuality, bytes, error)) {
            std::fprintf(stderr, "vn_sound_writer: %s: %s\n", input.c_str(), error.c_str());
            return 1;
        }
    } else {
        bytes = VnSoundWriter::WriteWav(pcm);
    }
    const std::string temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "vn_sound_writer: cannot write %s\n", output.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "vn_sound_writer: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
