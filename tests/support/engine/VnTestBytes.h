// Little-endian fields written into a byte buffer at an offset, for building
// binary records by hand in tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

inline void VnTestPut32(std::vector<uint8_t>& b, uint32_t uiAt, uint32_t v) { std::memcpy(b.data() + uiAt, &v, 4); }
inline void VnTestPutF(std::vector<uint8_t>& b, uint32_t uiAt, float f) { std::memcpy(b.data() + uiAt, &f, 4); }
inline void VnTestPut16(std::vector<uint8_t>& b, uint32_t uiAt, uint16_t v) { std::memcpy(b.data() + uiAt, &v, 2); }
