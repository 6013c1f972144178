/*
 * Runs TolvarHashBytes over a name's bytes up to, not including, its terminator.
 */
#include "TolvarTool/Siff/TolvarHash.h"

#include <cstring>

uint32_t TolvarHash(const char* pcText)
{
    if (!pcText) return TolvarHashBytes("", 0, TOLVAR_HASH_INITIAL);
    return TolvarHashBytes(pcText, std::strlen(pcText), TOLVAR_HASH_INITIAL);
}
