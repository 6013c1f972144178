// The 32-bit id of every named thing of a UI-tool package (elements and their
// paths, scenes, key frames, texts, custom textures, packages): Bob Jenkins'
// lookup2 over the name's bytes with one fixed initial value. Names are never
// folded or normalised: "abc" and "ABC" are different ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint32_t TOLVAR_HASH_INITIAL = 0x04C11DB7u;

// lookup2's mixing step on three words, in place.
inline void TolvarHashMix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= b;
    a -= c;
    a ^= c >> 13;
    b -= c;
    b -= a;
    b ^= a << 8;
    c -= a;
    c -= b;
    c ^= b >> 13;
    a -= b;
    a -= c;
    a ^= c >> 12;
    b -= c;
    b -= a;
    b ^= a << 16;
    c -= a;
    c -= b;
    c ^= b >> 5;
    a -= b;
    a -= c;
    a ^= c >> 3;
    b -= c;
    b -= a;
    b ^= a << 10;
    c -= a;
    c -= b;
    c ^= b >> 15;
}

// lookup2 over length bytes with the given initial value (inline, so that
// hashes of many names overlap in the processor).
inline uint32_t TolvarHashBytes(const void* pData, size_t uiLength, uint32_t uiInitial)
{
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    auto word = [](const uint8_t* q) {
        uint32_t v;
        std::memcpy(&v, q, 4); // little-endian host
        return v;
    };
    uint32_t a = 0x9E3779B9u;
    uint32_t b = 0x9E3779B9u;
    uint32_t c = uiInitial;
    size_t uiLeft = uiLength;
    while (uiLeft >= 12) {
        a += word(p);
        b += word(p + 4);
        c += word(p + 8);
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

// The id of a zero-terminated name; a null name counts as the empty one.
uint32_t TolvarHash(const char* pcText);
