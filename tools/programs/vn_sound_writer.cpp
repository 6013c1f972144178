// vn_sound_writer [--quality Q] DESCRIPTION.xml OUTPUT.(wav|ogg|mod) [DESCRIPTION.xml OUTPUT ...]
// Writes the sound that each description makes, as a WAVE or an Ogg Vorbis
// file, or the tracker module that a <VnModule> description makes. The build
// writes every sound of the data in one run: starting the program costs more
// than writing a sound.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/VnModuleWriter.h"
#include "tools/VnSoundWriter.h"

namespace
{
bool EndsWith(const std::string& text, const char* pcEnd)
{
    const size_t uiLength = std::strlen(pcEnd);
    return text.size() > uiLength && text.compare(text.size() - uiLength, uiLength, pcEnd) == 0;
}

// Writes one sound; false (with a message) when it cannot.
bool WriteSound(const std::string& input, const std::string& output, float fQuality)
{
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vn_sound_writer: cannot read %s\n", input.c_str());
        return false;
    }
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t uiSlash = input.find_last_of('/');
    const std::string folder = uiSlash == std::string::npos ? "." : input.substr(0, uiSlash);
    std::string error;
    std::vector<uint8_t> bytes;
    VnSoundPcm pcm;
    if (EndsWith(output, ".mod")) {
        if (!VnModuleWriter::WriteFromDescription(xml.data(), xml.size(), bytes, error)) {
            std::fprintf(stderr, "vn_sound_writer: %s: %s\n", input.c_str(), error.c_str());
            return false;
        }
    } else if (!VnSoundWriter::ReadDescription(xml.data(), xml.size(), folder, pcm, error)) {
        std::fprintf(stderr, "vn_sound_writer: %s: %s\n", input.c_str(), error.c_str());
        return false;
    } else if (EndsWith(output, ".ogg")) {
        if (!VnSoundWriter::WriteOgg(pcm, fQuality, bytes, error)) {
            std::fprintf(stderr, "vn_sound_writer: %s: %s\n", input.c_str(), error.c_str());
            return false;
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
            return false;
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "vn_sound_writer: cannot write %s\n", output.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    float fQuality = 0.4f;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quality") != 0) {
            files.emplace_back(argv[i]);
            continue;
        }
        char* pcEnd = nullptr;
        fQuality = i + 1 < argc ? std::strtof(argv[++i], &pcEnd) : 2.0f;
        if (!pcEnd || *pcEnd || fQuality < -0.1f || fQuality > 1.0f) {
            std::fprintf(stderr, "vn_sound_writer: --quality takes a number from -0.1 to 1\n");
            return 2;
        }
    }
    if (files.empty() || files.size() % 2 != 0) {
        std::fprintf(stderr, "usage: vn_sound_writer [--quality -0.1..1] DESCRIPTION.xml OUTPUT.(wav|ogg|mod) "
                             "[DESCRIPTION.xml OUTPUT ...]\n");
        return 2;
    }
    // Every pair is tried, so that one run names every description that fails.
    int iResult = 0;
    for (size_t i = 0; i < files.size(); i += 2)
        if (!WriteSound(files[i], files[i + 1], fQuality)) iResult = 1;
    return iResult;
}
