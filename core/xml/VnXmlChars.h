// The character classes of the XML reader and writer, in one table so that
// what the writer emits is exactly what the reader accepts.
#pragma once

#include <array>
#include <cstdint>

namespace VnXmlChars
{

enum : uint8_t
{
    NAME = 1,      // may appear in a tag or attribute name
    BLANK = 2,     // XML white space: blank, tab, CR and LF (not the C locale's \v and \f)
    TEXT_STOP = 4, // ends a run of plain text: '<', '&', CR and LF
};

constexpr std::array<uint8_t, 256> MakeTable()
{
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '-' ||
            c == '.' || c == ':' || c == '_')
            table[c] |= NAME;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') table[c] |= BLANK;
        if (c == '<' || c == '&' || c == '\r' || c == '\n') table[c] |= TEXT_STOP;
    }
    return table;
}

inline constexpr std::array<uint8_t, 256> TABLE = MakeTable();

} // namespace VnXmlChars

inline bool VnXmlIsNameChar(unsigned char c) { return (VnXmlChars::TABLE[c] & VnXmlChars::NAME) != 0; }
inline bool VnXmlIsBlank(unsigned char c) { return (VnXmlChars::TABLE[c] & VnXmlChars::BLANK) != 0; }
inline bool VnXmlIsTextStop(unsigned char c) { return (VnXmlChars::TABLE[c] & VnXmlChars::TEXT_STOP) != 0; }
