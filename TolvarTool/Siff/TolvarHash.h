// The 32-bit id of every named thing of a UI-tool package (elements and their
// paths, scenes, key frames, texts, custom textures, packages): Bob Jenkins'
// lookup2 over the name's bytes with one fixed initial value. Names are never
// folded or normalised: "abc" and "ABC" are different ids.
#pragma once

#include <cstddef>
#include <cstdint>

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

// lookup2 over length bytes with the given initial value.
uint32_t TolvarHashBytes(const void* pData, size_t uiLength, uint32_t uiInitial);

// The id of a zero-terminated name; a null name counts as the empty one.
uint32_t TolvarHash(const char* pcText);
