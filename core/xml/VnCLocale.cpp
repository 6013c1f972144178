/*
 * Formats and parses text under one shared "C" locale. The formatting functions switch only the
 * calling thread, through a scope object that restores the earlier locale on every return path,
 * while parsing hands the locale straight to strtof_l. If the locale cannot be created, both run
 * in whatever locale is current.
 */
#include "core/xml/VnCLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <utility>

namespace
{

locale_t GetCLocale()
{
    // Created once on first use and kept, since every later scope and parse shares it.
    static const locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return s_cLocale;
}

// Switches the calling thread to the "C" locale for its lifetime.
class CLocaleScope
{
public:
    CLocaleScope() : m_old(GetCLocale() ? uselocale(GetCLocale()) : static_cast<locale_t>(0)) {}
    ~CLocaleScope()
    {
        // Null means the constructor switched nothing, so there is nothing to restore.
        if (m_old) uselocale(m_old);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old;
};

} // namespace

int VnFormatC(VnString& out, const char* pcFormat, va_list args)
{
    CLocaleScope scope;
    char acSmall[256];
    va_list copy;
    // Formatting uses up an argument list, so the first pass takes a copy and leaves args for the
    // second.
    va_copy(copy, args);
    const int iLength = std::vsnprintf(acSmall, sizeof(acSmall), pcFormat, copy);
    va_end(copy);
    if (iLength < 0) return -1;
    // 255 characters still fit beside the terminator; 256 take the two-pass path below.
    if (static_cast<size_t>(iLength) < sizeof(acSmall)) {
        out = VnString(acSmall, static_cast<uint32_t>(iLength));
        // A zero byte from "%c" stops the counted copy early; keep the bytes.
        if (out.GetLength() != static_cast<uint32_t>(iLength)) {
            out = VnString();
            char* pcText = out.GetBuffer(static_cast<uint32_t>(iLength));
            for (int i = 0; i < iLength; ++i) pcText[i] = acSmall[i];
            pcText[iLength] = 0;
        }
        return iLength;
    }
    // Formatted into a new string first: an argument may be out's own text.
    VnString text;
    char* pcText = text.GetBuffer(static_cast<uint32_t>(iLength));
    std::vsnprintf(pcText, static_cast<size_t>(iLength) + 1, pcFormat, args);
    out = std::move(text);
    return iLength;
}

int VnFormatCArgs(VnString& out, const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    const int iResult = VnFormatC(out, pcFormat, args);
    va_end(args);
    return iResult;
}

int VnSnprintfC(char* pcBuffer, size_t uiSize, const char* pcFormat, ...)
{
    if (!pcBuffer || uiSize == 0) return -1;
    CLocaleScope scope;
    va_list args;
    va_start(args, pcFormat);
    const int iResult = std::vsnprintf(pcBuffer, uiSize, pcFormat, args);
    va_end(args);
    pcBuffer[uiSize - 1] = 0;
    // On truncation this is the full length wanted, so a result of uiSize or more means the text
    // was cut.
    return iResult;
}

int VnParseFloatC(const char* pcText, float& fOut, const char** ppEnd)
{
    if (!pcText) return 0;
    char* pcEnd = nullptr;
    const float fValue = GetCLocale() ? strtof_l(pcText, &pcEnd, GetCLocale()) : std::strtof(pcText, &pcEnd);
    // Nothing was consumed, so fOut and *ppEnd keep their old values.
    if (pcEnd == pcText) return 0;
    fOut = fValue;
    if (ppEnd) *ppEnd = pcEnd;
    return 1;
}
