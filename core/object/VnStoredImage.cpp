/*
 * Reads little-endian numbers, pointer slots and text from bytes that it does not own, and keeps a
 * table of decode functions by class id. The number reads check nothing, so Has or CheckSize must
 * come first, while Slot, Text and TextAt check their own ranges and answer false. Text finds its
 * target through Slot and copies it through TextAt. The decoder table is separate from the images
 * and guarded by one lock.
 */
#include "core/object/VnStoredImage.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/log/VnLog.h"

bool VnStoredImage::CheckSize(uint32_t uiSize, const char* pcWhat, const char* pcName) const
{
    if (Has(0, uiSize)) return true;
    if (pcName)
        VnLog("%s \"%s\": %u bytes, %u needed; refused.", pcWhat, pcName, m_uiSize, uiSize);
    else
        VnLog("%s: %u bytes, %u needed; refused.", pcWhat, m_uiSize, uiSize);
    return false;
}

uint16_t VnStoredImage::U16(uint32_t uiOffset) const
{
    return static_cast<uint16_t>(m_pData[uiOffset] | (m_pData[uiOffset + 1] << 8));
}

uint32_t VnStoredImage::U32(uint32_t uiOffset) const
{
    // The bytes are widened before the shifts, because a plain byte becomes a signed int and 0x80
    // << 24 would reach its sign bit. Bytes 78 56 34 12 give 0x12345678.
    return static_cast<uint32_t>(m_pData[uiOffset]) | (static_cast<uint32_t>(m_pData[uiOffset + 1]) << 8) |
           (static_cast<uint32_t>(m_pData[uiOffset + 2]) << 16) | (static_cast<uint32_t>(m_pData[uiOffset + 3]) << 24);
}

float VnStoredImage::F32(uint32_t uiOffset) const
{
    const uint32_t uiBits = U32(uiOffset);
    float f;
    std::memcpy(&f, &uiBits, sizeof(f));
    return f;
}

bool VnStoredImage::Slot(uint32_t uiSlot, uint32_t& uiTarget, uint32_t uiMinTarget) const
{
    uiTarget = 0;
    if (!Has(uiSlot, 8)) return false;
    uiTarget = U32(uiSlot);
    // Null passes whatever the minimum is. With size 100 and minimum 16, targets 16 to 99 pass
    // while 8 and 100 fail.
    return uiTarget == 0 || (uiTarget >= uiMinTarget && uiTarget < m_uiSize);
}

bool VnStoredImage::TextAt(uint32_t uiOffset, std::string& out) const
{
    if (uiOffset >= m_uiSize) return false;
    // The search covers only the bytes left in the image, so unterminated text is not read past
    // its end.
    const void* pEnd = std::memchr(m_pData + uiOffset, 0, m_uiSize - uiOffset);
    if (!pEnd) return false;
    out.assign(reinterpret_cast<const char*>(m_pData + uiOffset),
               static_cast<const uint8_t*>(pEnd) - (m_pData + uiOffset));
    return true;
}

bool VnStoredImage::Text(uint32_t uiSlot, std::string& out, bool& bPresent, uint32_t uiMinTarget) const
{
    out.clear();
    bPresent = false;
    uint32_t uiTarget = 0;
    if (!Slot(uiSlot, uiTarget, uiMinTarget)) return false;
    if (uiTarget == 0) return true;
    bPresent = true;
    return TextAt(uiTarget, out);
}

namespace
{
struct DecoderTable
{
    std::mutex m_lock;
    std::unordered_map<VnClassId, VnImageDecodeFunction> m_map;
};

DecoderTable& Decoders()
{
    // Built at first use, so a registration made during static initialisation finds it ready.
    static DecoderTable table;
    return table;
}
} // namespace

void VnRegisterImageDecoder(VnClassId cClassId, VnImageDecodeFunction pfnDecode)
{
    DecoderTable& table = Decoders();
    std::lock_guard<std::mutex> lock(table.m_lock);
    if (pfnDecode) {
        table.m_map[cClassId] = pfnDecode;
    } else {
        table.m_map.erase(cClassId);
    }
}

VnImageDecodeFunction VnFindImageDecoder(VnClassId cClassId)
{
    DecoderTable& table = Decoders();
    std::lock_guard<std::mutex> lock(table.m_lock);
    const auto it = table.m_map.find(cClassId);
    return it == table.m_map.end() ? nullptr : it->second;
}
