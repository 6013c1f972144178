// Four-character class ids and the class signature that opens every stored
// node image and names its class.
#pragma once

#include <cstdint>

class VnObjectBase;

// The four bytes of the id, in memory order, are its four characters.
using VnClassId = uint32_t;

constexpr VnClassId VnMakeClassId(char c0, char c1, char c2, char c3)
{
    return static_cast<VnClassId>(static_cast<uint8_t>(c0)) | (static_cast<VnClassId>(static_cast<uint8_t>(c1)) << 8) |
           (static_cast<VnClassId>(static_cast<uint8_t>(c2)) << 16) |
           (static_cast<VnClassId>(static_cast<uint8_t>(c3)) << 24);
}

// VN_CLASSID("VCNB"): the id of a four-character literal.
constexpr VnClassId VN_CLASSID(const char (&pcText)[5])
{
    return VnMakeClassId(pcText[0], pcText[1], pcText[2], pcText[3]);
}

// Placeholder of abstract bases and of objects not yet initialised.
constexpr VnClassId VN_CLASSID_UNKNOWN = VN_CLASSID("VMUK");

// Writes the four characters and a terminator into pcOut (at least 5 bytes).
inline void VnClassIdToText(VnClassId cId, char* pcOut)
{
    for (int i = 0; i < 4; ++i) pcOut[i] = static_cast<char>((cId >> (8 * i)) & 0xFF);
    pcOut[4] = 0;
}

// Class id, stored image size, dispatch word and object size.
// The dispatch word names the class's operations: here the class's prototype,
// whose virtual operations stand for the class (CreateNew makes a new object).
struct VnClassSignature
{
    VnClassId m_cClassId = VN_CLASSID_UNKNOWN;
    uint32_t m_uiImageSize = 0; // meaningful in stored images only
    VnObjectBase* m_pDispatch = nullptr;
    uint32_t m_uiObjectSize = 0; // the stored object size of the class (not sizeof)
};
