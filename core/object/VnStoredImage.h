// Reading the stored images of binary node files: a bounds-checked
// little-endian view of one image, and the registry of the decoders that turn
// a class's stored fields into the fields of its native object. Images are
// never used in place: the loader creates each object through the type
// registry and hands it with its image to the decoder of its class id.
//
// Inside an image a pointer occupies an 8-byte slot whose first word is the
// offset of its target from the start of the image (0: null); the second
// word is not read (docs/formats.md, "Binary node files").
#pragma once

#include <cstdint>
#include <string>

#include "core/object/VnClassId.h"

class VnObjectBase;

class VnStoredImage
{
public:
    VnStoredImage(const uint8_t* pData, uint32_t uiSize) : m_pData(pData), m_uiSize(pData ? uiSize : 0) {}

    // True when [offset, offset + length) lies inside the image.
    bool Has(uint64_t uiOffset, uint64_t uiLength) const { return uiOffset + uiLength <= m_uiSize; }
    uint32_t GetSize() const { return m_uiSize; }
    // True when the image holds the uiSize bytes of a whole record; otherwise
    // logs "<what> ["<name>"]: N bytes, uiSize needed; refused." and answers false.
    bool CheckSize(uint32_t uiSize, const char* pcWhat, const char* pcName = nullptr) const;
    const uint8_t* GetData() const { return m_pData; }

    // Field reads; the caller checks the range with Has first.
    uint16_t U16(uint32_t uiOffset) const;
    uint32_t U32(uint32_t uiOffset) const;
    int32_t I32(uint32_t uiOffset) const { return static_cast<int32_t>(U32(uiOffset)); }
    float F32(uint32_t uiOffset) const;

    // The target of the slot at uiSlot (0 for null). False when the slot lies
    // outside the image or its target lies outside [uiMinTarget, size).
    bool Slot(uint32_t uiSlot, uint32_t& uiTarget, uint32_t uiMinTarget = 0) const;
    // The zero-terminated text the slot points at; bPresent is false for a null
    // slot. False when the slot, its target or the text's end lies outside.
    bool Text(uint32_t uiSlot, std::string& out, bool& bPresent, uint32_t uiMinTarget = 0) const;
    // The text at an offset: false when no terminator follows inside the image.
    bool TextAt(uint32_t uiOffset, std::string& out) const;

private:
    const uint8_t* m_pData;
    uint32_t m_uiSize;
};

// Decodes a class's own stored fields (those after its base class's) from the
// object's image into the object. 1 on success; 0, with a logged message
// saying what was wrong, when the image is refused (the object is then thrown
// away by the loader).
using VnImageDecodeFunction = int (*)(VnObjectBase* pObject, const VnStoredImage& image);

// Each library registers the decoders of its stored classes with its types;
// a second registration for a class id replaces the first.
void VnRegisterImageDecoder(VnClassId cClassId, VnImageDecodeFunction pfnDecode);
// The decoder of the class id, or null when the class stores no fields of its own.
VnImageDecodeFunction VnFindImageDecoder(VnClassId cClassId);
