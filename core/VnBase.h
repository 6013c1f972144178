// Basic definitions shared by every engine file.
#pragma once

#include <cstddef>
#include <cstdint>

// Consistency checks stay on in optimised builds; they report and abort.
#define VN_ASSERT(cond)                                                                                                \
    do {                                                                                                               \
        if (!(cond)) ::VnAssertFailed(#cond, __FILE__, __LINE__);                                                      \
    } while (0)

[[noreturn]] void VnAssertFailed(const char* pcExpr, const char* pcFile, int iLine);

// printf-style format checking for engine functions.
#define VN_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
