/*
 * Turns UTF-8 into 16-bit units and lays such text out against a package font. The glyph and
 * kerning lookups tolerate a null font, and the measuring and wrapping loops build on them,
 * summing advances and kerning into a pen position. Widths come out in unscaled font units, so the
 * caller applies the font's scale. No state is kept between calls.
 */
#include "TolvarTool/Siff/SiffText.h"

#include "TolvarTool/Siff/SiffPackage.h"

bool SiffFindGlyph(const SiffFontRecord* pFont, uint16_t usCode, SiffGlyph& out)
{
    return pFont && pFont->usGlyphCount && pFont->FindGlyph(usCode, out);
}

int32_t SiffFindKerning(const SiffFontRecord* pFont, uint16_t usNext, uint16_t usPrevious)
{
    return (pFont && pFont->usKerningCount) ? pFont->Kerning(usPrevious, usNext) : 0;
}

size_t SiffDecodeUtf8(uint16_t* pOut, size_t uiCapacity, const char* pcText)
{
    if (!uiCapacity) return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pcText ? pcText : "");
    size_t n = 0;
    auto continuation = [](uint8_t b) { return (b & 0xC0) == 0x80; };
    // One unit stays free for the terminator, so a capacity of 1 yields just the 0.
    while (*p && n + 1 < uiCapacity) {
        const uint8_t b = *p;
        if (b < 0x80) {
            pOut[n++] = b;
            ++p;
        } else if ((b & 0xE0) == 0xC0 && continuation(p[1])) {
            // C3 A9 gives 3 << 6 | 0x29 = 0xE9. A terminator is no continuation byte, so the
            // condition also stops a cut sequence from being read past its end.
            pOut[n++] = uint16_t((b & 0x1F) << 6 | (p[1] & 0x3F));
            p += 2;
        } else if ((b & 0xF0) == 0xE0 && continuation(p[1]) && continuation(p[2])) {
            pOut[n++] = uint16_t((b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
            p += 3;
        } else {
            // A stray, cut or four-byte sequence: one replacement character, and
            // never a step past the terminator.
            pOut[n++] = 0xFFFD;
            ++p;
            while (*p && continuation(*p)) ++p;
        }
    }
    pOut[n] = 0;
    return n;
}

namespace
{
int32_t Measure(const SiffFontRecord* pFont, const uint16_t* pText, bool bAllLines)
{
    if (!pFont || !pText) return 0;
    int32_t iWidth = 0, iWidest = 0;
    bool bPrevious = false;
    uint16_t usPrevious = 0;
    for (const uint16_t* p = pText; *p; ++p) {
        if (*p == 10) {
            if (!bAllLines) break;
            if (iWidth > iWidest) iWidest = iWidth;
            iWidth = 0;
            continue;
        }
        SiffGlyph g;
        // A code without a glyph adds no width and does not become the previous code, so kerning
        // joins its neighbours.
        if (!SiffFindGlyph(pFont, *p, g)) continue;
        if (bPrevious) iWidth += SiffFindKerning(pFont, *p, usPrevious);
        iWidth += g.sAdvance;
        usPrevious = *p;
        bPrevious = true;
    }
    return iWidth > iWidest ? iWidth : iWidest;
}
} // namespace

int32_t SiffMeasureFirstLine(const SiffFontRecord* pFont, const uint16_t* pText)
{
    return Measure(pFont, pText, false);
}
int32_t SiffMeasureWidestLine(const SiffFontRecord* pFont, const uint16_t* pText)
{
    return Measure(pFont, pText, true);
}

void SiffWrapText(const SiffFontRecord* pFont, const uint16_t* pText, uint16_t* pOut, size_t uiCapacity, float fLimit)
{
    if (!uiCapacity) return;
    size_t n = 0;
    for (; pText && pText[n] && n + 1 < uiCapacity; ++n) pOut[n] = pText[n];
    pOut[n] = 0;
    if (!pFont) return;
    const int32_t iLimit = int32_t(fLimit);
    int32_t iPen = 0, iBreakPen = 0;
    size_t uiBreak = 0;
    for (size_t p = 0; pOut[p]; ++p) {
        const uint16_t c = pOut[p];
        if (c == 10) iPen = 0;
        if (c < 33) {
            uiBreak = p;
            iBreakPen = iPen;
        }
        SiffGlyph g;
        if (!SiffFindGlyph(pFont, c, g)) continue;
        if (p > 0) iPen += SiffFindKerning(pFont, c, pOut[p - 1]);
        if (iLimit <= iPen + g.sXOffset + g.usWidth) {
            // Zero means no break with text before it on this line; the search then runs to the
            // end of the current word. If that is the end of the text, nothing is replaced.
            if (iBreakPen == 0) {
                uiBreak = p;
                if (c >= 33)
                    while (pOut[uiBreak] > 32) ++uiBreak;
            }
            if (pOut[uiBreak] != 0) {
                pOut[uiBreak] = 10;
                // Going back to the break scans the characters after it again, now as part of the
                // new line.
                p = uiBreak;
                iBreakPen = 0;
                iPen = 0;
            }
        }
        iPen += g.sAdvance;
    }
}
