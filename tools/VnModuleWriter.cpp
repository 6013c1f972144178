/*
 * Builds a tracker module image in memory from an XML description: a 1084-byte header, 1024 bytes
 * for each pattern, then the sample data in order of sample number. WriteFromDescription reads
 * <Order> before the other items, since the play order fixes how many patterns there are, then
 * walks the root's children once and fills header, patterns and samples side by side. Integer,
 * Text and Cell each handle one piece of text. A failure returns false with a message in error,
 * and out is assigned only after everything has passed.
 */
#include "tools/VnModuleWriter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/object/VnAttribute.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"

namespace vnmodulewriter
{
// The first child of that exact name wins; further ones of the same name are ignored, and null
// means there is none.
const VnAttribute* Child(const VnAttribute& e, const char* pcName)
{
    for (uint32_t i = 0; i < e.GetChildCount(); ++i)
        if (std::strcmp(e.GetChild(i)->GetName().GetCStr(), pcName) == 0) return e.GetChild(i);
    return nullptr;
}

// A missing child gives iDefault, which is not checked against the range.
bool Integer(const VnAttribute& e, const char* pcName, long iMin, long iMax, long iDefault, long& out,
             std::string& error)
{
    const VnAttribute* p = Child(e, pcName);
    if (!p) {
        out = iDefault;
        return true;
    }
    const char* pc = p->GetValueText().GetCStr();
    char* pcEnd = nullptr;
    out = std::strtol(pc, &pcEnd, 10);
    while (pcEnd && std::isspace(static_cast<unsigned char>(*pcEnd))) ++pcEnd;
    // Text after the number is refused, so "12" passes and "12x" does not. strtol pins a number
    // too large for a long to the type's limit, which lies outside every range used here.
    if (pcEnd == pc || (pcEnd && *pcEnd) || out < iMin || out > iMax) {
        error = std::string("<") + pcName + "> \"" + pc + "\" is not a whole number in " + std::to_string(iMin) +
                " .. " + std::to_string(iMax);
        return false;
    }
    return true;
}

std::string Text(const VnAttribute& e, const char* pcName)
{
    const VnAttribute* p = Child(e, pcName);
    std::string s = p ? p->GetValueText().GetCStr() : "";
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    return s.substr(b);
}

// High byte first: 428 is stored as 01 AC.
void Be16(uint8_t* p, uint32_t x)
{
    p[0] = static_cast<uint8_t>(x >> 8);
    p[1] = static_cast<uint8_t>(x);
}

// One cell "sample period effect parameter" or "-".
bool Cell(const std::string& text, uint8_t* p, std::string& error)
{
    std::istringstream in(text);
    std::string first;
    in >> first;
    // An empty cell writes nothing, so its four bytes keep the zeros of the new pattern buffer
    // unless an earlier row already set them.
    if (first.empty() || first == "-") return true;
    long iSample = std::strtol(first.c_str(), nullptr, 10);
    long iPeriod = -1;
    std::string effect, parameter;
    in >> iPeriod >> effect >> parameter;
    const long iEffect = std::strtol(effect.c_str(), nullptr, 16);
    const long iParameter = std::strtol(parameter.c_str(), nullptr, 16);
    // A period that cannot be read as a number, with text after it, fails here. A cell that ends
    // early has reached the end of the stream and is refused below, because its effect or
    // parameter is empty.
    if (!in && !in.eof()) {
        error = "cell \"" + text + "\" is not \"sample period effect parameter\"";
        return false;
    }
    if (iSample < 0 || iSample > 31 || iPeriod < 0 || iPeriod > 4095 || effect.empty() || parameter.empty() ||
        iEffect < 0 || iEffect > 15 || iParameter < 0 || iParameter > 255) {
        error = "cell \"" + text + "\" is out of range (sample 0..31, period 0..4095, effect 0..F, parameter 00..FF)";
        return false;
    }
    // The sample number is split around the period: "17 428 C 20" has sample 0x11 and period
    // 0x1AC, and gives the bytes 11 AC 1C 20.
    p[0] = static_cast<uint8_t>((iSample & 0xF0) | ((iPeriod >> 8) & 0x0F));
    p[1] = static_cast<uint8_t>(iPeriod);
    p[2] = static_cast<uint8_t>(((iSample & 0x0F) << 4) | iEffect);
    p[3] = static_cast<uint8_t>(iParameter);
    return true;
}
} // namespace vnmodulewriter

using namespace vnmodulewriter;

bool VnModuleWriter::WriteFromDescription(const char* pcXml, size_t uiLength, std::vector<uint8_t>& out,
                                          std::string& error)
{
    VnXmlDocument document;
    VnStringStream stream(VnString(pcXml ? std::string(pcXml, uiLength).c_str() : ""), "module description");
    if (document.Load(&stream) != 1) {
        error = std::string("the description is not well-formed XML: ") + document.GetErrorText().GetCStr();
        return false;
    }
    const VnAttribute& root = document.GetRoot();
    if (std::strcmp(root.GetName().GetCStr(), "VnModule") != 0) {
        error = "the description's root is not <VnModule>";
        return false;
    }
    // 20 bytes of name, 31 sample records of 30 bytes, the order length at 950, 128 order bytes
    // from 952 and the tag at 1080 make 1084.
    std::vector<uint8_t> header(1084, 0);
    const std::string name = vnmodulewriter::Text(root, "Name");
    // A longer name is cut to 20 bytes; a shorter one leaves zeros behind it.
    std::memcpy(header.data(), name.data(), std::min<size_t>(name.size(), 20));
    std::memcpy(&header[1080], "M.K.", 4);
    std::vector<long> order;
    {
        std::istringstream in(vnmodulewriter::Text(root, "Order"));
        long i;
        while (in >> i) order.push_back(i);
    }
    if (order.empty() || order.size() > 128) {
        error = "<Order> must list 1 to 128 pattern numbers";
        return false;
    }
    // The highest pattern number plus one: "0 5" gives 6 patterns, and those without a <Pattern>
    // item stay zero.
    long iPatterns = 0;
    for (long i : order) {
        if (i < 0 || i > 127) {
            error = "<Order> names a pattern outside 0..127";
            return false;
        }
        iPatterns = std::max(iPatterns, i + 1);
    }
    header[950] = static_cast<uint8_t>(order.size());
    for (size_t i = 0; i < order.size(); ++i) header[952 + i] = static_cast<uint8_t>(order[i]);
    // 64 rows of 4 channels with 4 bytes a cell make 1024 bytes a pattern.
    std::vector<uint8_t> patterns(static_cast<size_t>(iPatterns) * 1024, 0);
    std::vector<std::vector<uint8_t>> samples(31);
    for (uint32_t c = 0; c < root.GetChildCount(); ++c) {
        const VnAttribute& e = *root.GetChild(c);
        const char* pcTag = e.GetName().GetCStr();
        if (std::strcmp(pcTag, "Sample") == 0) {
            long iNumber, iWords, iVolume, iStart, iRepeat, iAmplitude;
            if (!Integer(e, "Number", 1, 31, 1, iNumber, error) || !Integer(e, "Words", 1, 32767, 32, iWords, error) ||
                !Integer(e, "Volume", 0, 64, 64, iVolume, error) ||
                !Integer(e, "RepeatStart", 0, 32767, 0, iStart, error) ||
                !Integer(e, "RepeatWords", 0, 32767, 0, iRepeat, error) ||
                !Integer(e, "Amplitude", 0, 127, 100, iAmplitude, error))
                return false;
            // Lengths are in words of two bytes: start 16 with repeat 16 fits 32 words, start 17
            // does not.
            if (iStart + iRepeat > iWords) {
                error = "sample " + std::to_string(iNumber) + ": its repeat runs past its end";
                return false;
            }
            const std::string wave = vnmodulewriter::Text(e, "Wave");
            std::vector<uint8_t>& data = samples[iNumber - 1];
            data.resize(static_cast<size_t>(iWords) * 2);
            // Seeded from the sample number, so noise comes out the same on every run; the seed is
            // never 0, a state the shifts below could not leave.
            uint32_t x = 0x9E3779B9u ^ static_cast<uint32_t>(iNumber);
            // One cycle over the sample: looped, it is a tone whose pitch the period sets.
            for (size_t i = 0; i < data.size(); ++i) {
                // p stays below 1, so the last byte does not repeat the first when the whole
                // sample is looped.
                const double p = static_cast<double>(i) / static_cast<double>(data.size());
                double v = 0.0;
                if (wave == "sine" || wave.empty())
                    v = std::sin(2.0 * 3.14159265358979 * p);
                else if (wave == "square")
                    v = p < 0.5 ? 1.0 : -1.0;
                else if (wave == "saw")
                    v = 2.0 * p - 1.0;
                else if (wave == "triangle")
                    v = p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
                else if (wave == "noise") {
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    // Maps 0..4294967295 onto -1..1.
                    v = static_cast<double>(x) / 2147483647.5 - 1.0;
                } else {
                    error = "<Wave> \"" + wave + "\" is not sine, square, saw, triangle or noise";
                    return false;
                }
                // v lies in -1..1 and the amplitude is at most 127, so the result fits a signed
                // byte: -100 is stored as 0x9C.
                data[i] = static_cast<uint8_t>(static_cast<int8_t>(std::lrint(v * static_cast<double>(iAmplitude))));
            }
            uint8_t* h = &header[20 + (iNumber - 1) * 30];
            const std::string sampleName = "sample" + std::to_string(iNumber);
            std::memcpy(h, sampleName.data(), sampleName.size());
            Be16(h + 22, static_cast<uint32_t>(iWords));
            h[25] = static_cast<uint8_t>(iVolume);
            Be16(h + 26, static_cast<uint32_t>(iStart));
            Be16(h + 28, static_cast<uint32_t>(iRepeat));
        } else if (std::strcmp(pcTag, "Pattern") == 0) {
            long iNumber;
            // The number must be below the count taken from <Order>, which keeps every cell
            // address inside patterns.
            if (!Integer(e, "Number", 0, iPatterns - 1, 0, iNumber, error)) return false;
            for (uint32_t r = 0; r < e.GetChildCount(); ++r) {
                const VnAttribute& row = *e.GetChild(r);
                if (std::strcmp(row.GetName().GetCStr(), "Row") != 0) continue;
                const std::string text = row.GetValueText().GetCStr();
                const size_t uiColon = text.find(':');
                const long iRow = std::strtol(text.c_str(), nullptr, 10);
                if (uiColon == std::string::npos || iRow < 0 || iRow > 63) {
                    error = "row \"" + text + "\" does not start with a row number 0..63 and ':'";
                    return false;
                }
                std::istringstream cells(text.substr(uiColon + 1));
                std::string cell;
                int iChannel = 0;
                while (std::getline(cells, cell, '|')) {
                    if (iChannel > 3) {
                        error = "row \"" + text + "\" has more than four cells";
                        return false;
                    }
                    // Pattern 1, row 2, channel 3 lands at 1024 + 11 * 4 = 1068.
                    uint8_t* p = &patterns[static_cast<size_t>(iNumber) * 1024 + (iRow * 4 + iChannel) * 4];
                    if (!Cell(cell, p, error)) return false;
                    ++iChannel;
                }
            }
        } else if (std::strcmp(pcTag, "Name") != 0 && std::strcmp(pcTag, "Order") != 0) {
            error = std::string("<") + pcTag + "> is not <Name>, <Order>, <Sample> or <Pattern>";
            return false;
        }
    }
    out = header;
    out.insert(out.end(), patterns.begin(), patterns.end());
    for (const std::vector<uint8_t>& s : samples) out.insert(out.end(), s.begin(), s.end());
    return true;
}
