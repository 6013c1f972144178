// Text of UI-tool packages: UTF-8 decoding into 16-bit code units, and the
// measuring and wrapping of lines in a package font's texel units.
#pragma once

#include <cstddef>
#include <cstdint>

struct SiffFontRecord;
struct SiffGlyph;

// The glyph of a code (the fallback 0xFFFF glyph when the font ends with one); false without one.
bool SiffFindGlyph(const SiffFontRecord* pFont, uint16_t usCode, SiffGlyph& out);
// The pen adjustment between previous and next (0 when the pair is absent).
int32_t SiffFindKerning(const SiffFontRecord* pFont, uint16_t usNext, uint16_t usPrevious);
// Decodes zero-terminated UTF-8 into at most uiCapacity - 1 code units and a
// terminating 0; stops at the text's terminator, and a malformed or cut
// sequence becomes U+FFFD. Returns the index of the terminator.
size_t SiffDecodeUtf8(uint16_t* pOut, size_t uiCapacity, const char* pcText);
// Width up to the first line feed or the end; 0 without font or text.
int32_t SiffMeasureFirstLine(const SiffFontRecord* pFont, const uint16_t* pText);
// The widest of the lines separated by line feeds.
int32_t SiffMeasureWidestLine(const SiffFontRecord* pFont, const uint16_t* pText);
// Copies the text into pOut (which holds uiCapacity units) and turns break
// characters into line feeds so that lines fit the limit; a word longer than
// a line stays whole.
void SiffWrapText(const SiffFontRecord* pFont, const uint16_t* pText, uint16_t* pOut, size_t uiCapacity, float fLimit);
