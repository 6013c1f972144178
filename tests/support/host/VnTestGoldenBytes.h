// Bytes of a stored record typed by hand: a zero-filled image of a size with
// fields put at their offsets, each with the layout page's meaning in a comment.
//
//   VnTestGoldenBytes g(144);
//   g.Put(8, {'V', 'M', 'T', 'R'})   // 8: class id
//       .Put(12, {0x90, 0, 0, 0});   // 12: image size 144
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

struct VnTestGoldenBytes
{
    std::vector<uint8_t> b;
    explicit VnTestGoldenBytes(size_t uiSize) : b(uiSize, 0) {}
    VnTestGoldenBytes& Put(size_t uiOffset, std::initializer_list<uint8_t> bytes)
    {
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(uiOffset));
        return *this;
    }
};
