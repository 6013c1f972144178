/*
 * Supplies the shared parts of the stream interface and its null and in-memory versions. Printf
 * goes through the virtual VPrintf, which in the string stream formats under the "C" locale and
 * ends in Write. The string stream reads and writes at one shared position, so a caller that has
 * just written must Seek back before reading the text. Its operations keep that position between
 * zero and the text length.
 */
#include "core/xml/VnStream.h"

#include <cstdio>
#include <cstring>

#include "core/xml/VnCLocale.h"

VnStream::VnStream(const char* pcName)
{
    if (pcName && pcName[0]) m_name = pcName;
}

VnStream::~VnStream() = default;

int VnStream::Printf(const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    const int iResult = VPrintf(pcFormat, args);
    va_end(args);
    return iResult;
}

int VnStream::ReadExact(size_t uiCount, void* pBuffer)
{
    size_t uiRead = 0;
    // A short read counts as failure here, though the bytes that did arrive are already in pBuffer
    // and the position has moved.
    return (Read(uiCount, pBuffer, &uiRead) && uiRead == uiCount) ? 1 : 0;
}

int VnStream::WriteExact(size_t uiCount, const void* pBuffer)
{
    size_t uiWritten = 0;
    return (Write(uiCount, pBuffer, &uiWritten) && uiWritten == uiCount) ? 1 : 0;
}

int VnStream::FormatAndWrite(const char* pcFormat, va_list args)
{
    VnString text;
    const int iLength = VnFormatC(text, pcFormat, args);
    if (iLength < 0) return -1;
    // The length, not the C string: "%c" with a zero byte writes that byte.
    if (iLength > 0 && !WriteExact(static_cast<size_t>(iLength), text.GetCStr())) return -1;
    return iLength;
}

int VnNullStream::Read(size_t, void*, size_t* puiRead)
{
    if (puiRead) *puiRead = 0;
    return 0;
}

int VnNullStream::Write(size_t, const void*, size_t* puiWritten)
{
    if (puiWritten) *puiWritten = 0;
    return 0;
}

VnStringStream::VnStringStream(const char* pcName) : VnStream(pcName) {}

VnStringStream::VnStringStream(const VnString& text, const char* pcName) : VnStream(pcName), m_text(text) {}

int VnStringStream::Seek(int64_t iPosition)
{
    // The length itself is allowed: it is the append position.
    if (iPosition < 0 || iPosition > static_cast<int64_t>(m_text.GetLength())) return 0;
    m_uiPosition = static_cast<size_t>(iPosition);
    return 1;
}

int VnStringStream::Read(size_t uiCount, void* pBuffer, size_t* puiRead)
{
    const size_t uiLength = m_text.GetLength();
    const size_t uiAvailable = m_uiPosition < uiLength ? uiLength - m_uiPosition : 0;
    const size_t uiRead = uiCount < uiAvailable ? uiCount : uiAvailable;
    if (uiRead) std::memcpy(pBuffer, m_text.GetCStr() + m_uiPosition, uiRead);
    m_uiPosition += uiRead;
    if (puiRead) *puiRead = uiRead;
    // Reading at the end succeeds with zero bytes, so callers detect the end by the count.
    return 1;
}

const char* VnStringStream::ReadInPlace(size_t uiCount)
{
    const size_t uiLength = m_text.GetLength();
    // Subtracting after the first test avoids the overflow that adding uiCount to the position
    // could cause.
    if (m_uiPosition > uiLength || uiCount > uiLength - m_uiPosition) return nullptr;
    const char* pcBytes = m_text.GetCStr() + m_uiPosition;
    m_uiPosition += uiCount;
    return pcBytes;
}

int VnStringStream::Write(size_t uiCount, const void* pBuffer, size_t* puiWritten)
{
    if (puiWritten) *puiWritten = 0;
    const size_t uiEnd = m_uiPosition + uiCount;
    if (uiEnd > 0xFFFFFFF0u) return 0; // a VnString holds at most 32-bit lengths
    if (uiCount == 0) return 1;
    // Bytes taken from this stream's own text survive the growth below.
    const char* pcOwn = m_text.GetCStr();
    if (pBuffer >= pcOwn && pBuffer < pcOwn + m_text.GetLength()) {
        // Copied by count, not as a C string: the text may hold zero bytes.
        VnString copy;
        std::memcpy(copy.GetBuffer(static_cast<uint32_t>(uiCount)), pBuffer, uiCount);
        return Write(uiCount, copy.GetCStr(), puiWritten);
    }
    const uint32_t uiOldLength = m_text.GetLength();
    // With 10 bytes held and position 4, writing 3 ends at 7 and the length stays 10; writing 8
    // ends at 12 and extends it.
    const uint32_t uiNewLength = uiEnd > uiOldLength ? static_cast<uint32_t>(uiEnd) : uiOldLength;
    // Shared text must be made unique first, because the write below goes straight into the buffer
    // and would change the other holders' text too.
    if (m_text.GetCapacity() <= uiNewLength || m_text.GetRefCount() > 1) {
        // Grow geometrically: strings past 512 bytes are otherwise sized
        // exactly, and a stream appends in small pieces.
        uint64_t uiWant = uiNewLength;
        const uint64_t uiDouble = static_cast<uint64_t>(m_text.GetCapacity()) * 2;
        if (uiWant < uiDouble) uiWant = uiDouble;
        // Near the 32-bit limit doubling is dropped and just the needed length is requested.
        if (uiWant > 0xFFFFFF00u) uiWant = uiNewLength;
        m_text.GetBuffer(static_cast<uint32_t>(uiWant)); // unique, and long enough
        m_text.SetLength(uiOldLength);
    }
    char* pcText = const_cast<char*>(m_text.GetCStr());
    std::memmove(pcText + m_uiPosition, pBuffer, uiCount);
    pcText[uiNewLength] = 0;
    m_text.SetLength(uiNewLength);
    m_uiPosition = uiEnd;
    if (puiWritten) *puiWritten = uiCount;
    return 1;
}

int VnStringStream::VPrintf(const char* pcFormat, va_list args) { return FormatAndWrite(pcFormat, args); }

int VnStringStream::GetChar()
{
    if (m_uiPosition >= m_text.GetLength()) return -1;
    // The unsigned cast keeps byte 0xFF as 255, distinct from the -1 that marks the end.
    return static_cast<unsigned char>(m_text.GetCStr()[m_uiPosition++]);
}

int VnStringStream::StepBack()
{
    // GetChar does not move at the end, so stepping back after its -1 returns to the last real
    // byte: in "ab", from position 2 to 1.
    if (m_uiPosition == 0) return 0;
    --m_uiPosition;
    return 1;
}

void VnStringStream::Clear()
{
    m_text = VnString();
    m_uiPosition = 0;
}
