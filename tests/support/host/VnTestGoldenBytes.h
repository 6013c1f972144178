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
    // The fields every resource image starts with: 8 its class id, 12 the image size and 20 the object
    // size (each as stored, low byte first), 48 the base flags 0x40080383 of one read from a file, 52 the
    // key 'VMUK', 72 the extended flags 0x1F and 92 the reserved word -1.
    VnTestGoldenBytes& ResourceHead(std::initializer_list<uint8_t> classId, std::initializer_list<uint8_t> imageSize,
                                    std::initializer_list<uint8_t> objectSize)
    {
        return Put(8, classId)
            .Put(12, imageSize)
            .Put(20, objectSize)
            .Put(48, {0x83, 0x03, 0x08, 0x40})
            .Put(52, {'V', 'M', 'U', 'K'})
            .Put(72, {0x1F, 0, 0, 0})
            .Put(92, {0xFF, 0xFF, 0xFF, 0xFF});
    }
    // The fields every header image starts with: 8 its class id, 12 the image size, 20 the object size,
    // 24 its definition's class id and 32 where its name starts; 52 no parent chunk (-1), 56 the base
    // flags 0x40080381, 60 the extended flags 0x1F and 96 the packed word 1023.
    VnTestGoldenBytes& HeaderHead(std::initializer_list<uint8_t> classId, std::initializer_list<uint8_t> imageSize,
                                  std::initializer_list<uint8_t> objectSize,
                                  std::initializer_list<uint8_t> definitionClassId,
                                  std::initializer_list<uint8_t> nameAt)
    {
        return Put(8, classId)
            .Put(12, imageSize)
            .Put(20, objectSize)
            .Put(24, definitionClassId)
            .Put(32, nameAt)
            .Put(52, {0xFF, 0xFF, 0xFF, 0xFF})
            .Put(56, {0x81, 0x03, 0x08, 0x40})
            .Put(60, {0x1F, 0, 0, 0})
            .Put(96, {0xFF, 0x03, 0, 0});
    }
};
