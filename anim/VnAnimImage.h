// Little-endian field reads from a stored image, for the animation decoders.
// Callers check the range with Has before reading.
#pragma once

#include <cstdint>
#include <cstring>

class VnAnimImageReader
{
public:
    VnAnimImageReader(const uint8_t* pData, uint32_t uiSize) : m_pData(pData), m_uiSize(pData ? uiSize : 0) {}

    // True when [offset, offset + length) lies inside the image.
    bool Has(uint64_t uiOffset, uint64_t uiLength) const { return uiOffset + uiLength <= m_uiSize; }
    uint32_t GetSize() const { return m_uiSize; }

    uint16_t U16(uint32_t uiOffset) const
    {
        return static_cast<uint16_t>(m_pData[uiOffset] | (m_pData[uiOffset + 1] << 8));
    }
    uint32_t U32(uint32_t uiOffset) const
    {
        return static_cast<uint32_t>(m_pData[uiOffset]) | (static_cast<uint32_t>(m_pData[uiOffset + 1]) << 8) |
               (static_cast<uint32_t>(m_pData[uiOffset + 2]) << 16) |
               (static_cast<uint32_t>(m_pData[uiOffset + 3]) << 24);
    }
    int32_t I32(uint32_t uiOffset) const { return static_cast<int32_t>(U32(uiOffset)); }
    float F32(uint32_t uiOffset) const
    {
        const uint32_t uiBits = U32(uiOffset);
        float f;
        std::memcpy(&f, &uiBits, sizeof(f));
        return f;
    }
    const uint8_t* Bytes(uint32_t uiOffset) const { return m_pData + uiOffset; }

    // A pointer field of a stored image before fix-up: the target's offset
    // from the image start as a 32-bit word (the word after it is not read);
    // 0 is a null pointer. False when the field or its target lies outside.
    bool Slot(uint32_t uiSlotOffset, uint32_t& uiTarget) const
    {
        uiTarget = 0;
        if (!Has(uiSlotOffset, 4)) return false;
        uiTarget = U32(uiSlotOffset);
        return uiTarget == 0 || uiTarget < m_uiSize;
    }

private:
    const uint8_t* m_pData;
    uint32_t m_uiSize;
};
