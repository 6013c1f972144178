#include "TolvarTool/Siff/TolvarHash.h"

#include <cstring>

namespace
{
inline uint32_t Word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

uint32_t TolvarHashBytes(const void* pData, size_t uiLength, uint32_t uiInitial)
{
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    uint32_t a = 0x9E3779B9u;
    uint32_t b = 0x9E3779B9u;
    uint32_t c = uiInitial;
    size_t uiLeft = uiLength;
    while (uiLeft >= 12) {
        a += Word(p);
        b += Word(p + 4);
        c += Word(p + 8);
        TolvarHashMix(a, b, c);
        p += 12;
        uiLeft -= 12;
    }
    c += static_cast<uint32_t>(uiLength);
    // The tail: the lowest byte of c is left to the length.
    switch (uiLeft) {
    case 11:
        c += uint32_t(p[10]) << 24;
        [[fallthrough]];
    case 10:
        c += uint32_t(p[9]) << 16;
        [[fallthrough]];
    case 9:
        c += uint32_t(p[8]) << 8;
        [[fallthrough]];
    case 8:
        b += uint32_t(p[7]) << 24;
        [[fallthrough]];
    case 7:
        b += uint32_t(p[6]) << 16;
        [[fallthrough]];
    case 6:
        b += uint32_t(p[5]) << 8;
        [[fallthrough]];
    case 5:
        b += p[4];
        [[fallthrough]];
    case 4:
        a += uint32_t(p[3]) << 24;
        [[fallthrough]];
    case 3:
        a += uint32_t(p[2]) << 16;
        [[fallthrough]];
    case 2:
        a += uint32_t(p[1]) << 8;
        [[fallthrough]];
    case 1:
        a += p[0];
        break;
    default:
        break;
    }
    TolvarHashMix(a, b, c);
    return c;
}

uint32_t TolvarHash(const char* pcText)
{
    if (!pcText) return TolvarHashBytes("", 0, TOLVAR_HASH_INITIAL);
    return TolvarHashBytes(pcText, std::strlen(pcText), TOLVAR_HASH_INITIAL);
}
