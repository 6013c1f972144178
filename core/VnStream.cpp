/*
 * Supplies what concrete streams share: a variadic print that forwards to VPrintf, and exact
 * transfers that build on Read and Write and turn a partial result into a failure. VnNullStream
 * moves no bytes and reports failure.
 */
#include "core/VnStream.h"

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

// Success of Read alone is not enough: 3 bytes reported for a request of 4 gives 0.
int VnStream::ReadExact(size_t uiCount, void* pBuffer)
{
    size_t uiRead = 0;
    return (Read(uiCount, pBuffer, &uiRead) && uiRead == uiCount) ? 1 : 0;
}

int VnStream::WriteExact(size_t uiCount, const void* pBuffer)
{
    size_t uiWritten = 0;
    return (Write(uiCount, pBuffer, &uiWritten) && uiWritten == uiCount) ? 1 : 0;
}

int VnStream::FormatAndWrite(const char*, va_list)
{
    return -1;
}

int VnNullStream::Read(size_t, void*, size_t* puiRead)
{
    // The count is optional, and is set to zero so that a caller does not use a stale value.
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
int VnStringStream::Seek(int64_t) { return 0; }
int VnStringStream::Read(size_t, void*, size_t*) { return 0; }
int VnStringStream::Write(size_t, const void*, size_t*) { return 0; }
int VnStringStream::VPrintf(const char*, va_list) { return -1; }
int VnStringStream::GetChar() { return -1; }
int VnStringStream::StepBack() { return 0; }
void VnStringStream::Clear() { m_text = VnString(); m_uiPosition = 0; }
