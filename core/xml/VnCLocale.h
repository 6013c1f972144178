// Number formatting and parsing in the "C" locale, whatever locale the process
// or a script switched to: the engine's texts (attribute values, documents) are
// file formats, so a decimal comma must never reach them.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/VnBase.h"
#include "core/containers/VnString.h"

// printf-style formatting into out (replacing its text) in the "C" locale.
// Returns the number of characters (zero bytes from "%c" included), or -1.
int VnFormatC(VnString& out, const char* pcFormat, va_list args);
int VnFormatCArgs(VnString& out, const char* pcFormat, ...) VN_PRINTF_FORMAT(2, 3);

// Bounded formatting into a buffer in the "C" locale (always terminated).
int VnSnprintfC(char* pcBuffer, size_t uiSize, const char* pcFormat, ...) VN_PRINTF_FORMAT(3, 4);

// Parses a float as scanf's "%f" does (leading blanks skipped), in the "C"
// locale. Returns 1 and sets *ppEnd past the number, or 0 when none is there.
int VnParseFloatC(const char* pcText, float& fOut, const char** ppEnd);
